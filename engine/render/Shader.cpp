// The shader asset's reflected type, its program lookup and the global defines.

#include "render/Shader.h"

REFLECT_BEGIN(Shader)
REFLECT_END()

std::vector<ShaderDefine> g_globalShaderDefines;

gfx::ProgramHandle Shader::GetProgram(int /*variantIndex*/) const
{
    // Nothing is compiled yet: there is no program to hand out.
    return {};
}

void Shader::AddGlobalDefine(const ShaderDefine& define)
{
    for (ShaderDefine& existing : g_globalShaderDefines)
    {
        if (existing.name == define.name)
        {
            existing.intValue = define.intValue;
            return;
        }
    }
    g_globalShaderDefines.push_back(define);
}
