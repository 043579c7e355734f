// The shader importer's call of the shader compiler tool.

#include "render/BasicShaderAssetImporter.h"

#include "assets/AssetDatabase.h"
#include "serialization/Config.h"
#include "core/ExternalProgram.h"
#include "core/Logging.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace
{
bool IsIdentifier(std::string_view text)
{
    if (text.empty())
        return false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        if (!letter && !(i > 0 && c >= '0' && c <= '9'))
            return false;
    }
    return true;
}
} // namespace

void BasicShaderAssetImporter::RenderTypeToCompilerProfile(gfx::RendererType::Enum inRenderType, const char*& outShaderPath,
                                                           const char*& outCompilerProfile)
{
    outCompilerProfile = "";
    switch (inRenderType)
    {
    case gfx::RendererType::Noop: outShaderPath = "noop"; break;
    case gfx::RendererType::Agc: outShaderPath = "???"; break;
    case gfx::RendererType::Direct3D11: outShaderPath = "dx11"; outCompilerProfile = "s_5_0"; break;
    case gfx::RendererType::Direct3D12: outShaderPath = "dx12"; outCompilerProfile = "s_5_0"; break;
    case gfx::RendererType::Gnm: outShaderPath = "pssl"; break;
    case gfx::RendererType::Metal: outShaderPath = "metal"; break;
    case gfx::RendererType::Nvn: outShaderPath = "nvn"; break;
    case gfx::RendererType::OpenGLES: outShaderPath = "essl"; outCompilerProfile = "300_es"; break;
    case gfx::RendererType::OpenGL: outShaderPath = "glsl"; outCompilerProfile = "430"; break;
    case gfx::RendererType::Vulkan: outShaderPath = "spirv"; outCompilerProfile = "spirv15-12"; break;
    case gfx::RendererType::WebGPU: outShaderPath = "webgpu"; outCompilerProfile = "wgsl"; break;
    default: outShaderPath = "???"; break;
    }
}

bool BasicShaderAssetImporter::CallShaderc(std::string_view inputSystemFilePath, std::string_view outputSystemFilePath,
                                           gfx::RendererType::Enum renderType, bool isVertex, bool isDebug,
                                           std::vector<ShaderDefine> allDefines, std::string_view varyingDefSystemPath, bool disasm)
{
    const char* shaderPath = nullptr;
    const char* profile = nullptr;
    RenderTypeToCompilerProfile(renderType, shaderPath, profile);

    std::string defineList;
    for (const ShaderDefine& define : allDefines)
    {
        if (!IsIdentifier(define.name))
        {
            LOG_ERROR("Shader define '%s' of '%.*s' is not an identifier: not compiled", define.name.c_str(),
                      int(inputSystemFilePath.size()), inputSystemFilePath.data());
            return false;
        }
        char value[16];
        std::snprintf(value, sizeof(value), "%d", int(define.intValue));
        if (!defineList.empty())
            defineList += ";";
        defineList += define.name + "=" + value;
    }

    std::vector<std::string> args = {"-f", std::string(inputSystemFilePath), "-o", std::string(outputSystemFilePath),
                                     "--type", isVertex ? "v" : "f", "--platform", "linux"};
    args.push_back("-i");
    args.push_back(CfgGet("engineRootFolder", std::string("engine")) + "/assets/engine/shaders/include");
    std::error_code error;
    const std::filesystem::path secondInclude = std::filesystem::canonical("../assets/engine/shaders/include", error);
    if (!error)
    {
        args.push_back("-i");
        args.push_back(secondInclude.string());
    }
    args.push_back("-p");
    args.push_back(profile);
    args.push_back("--depends");
    const size_t defineIndex = args.size() + 1;
    if (!allDefines.empty())
    {
        args.push_back("--define");
        args.push_back(defineList);
    }
    if (isDebug)
        args.push_back("--debug");
    args.push_back("-O");
    args.push_back(isDebug ? "0" : "3");
    args.push_back("--varyingdef");
    args.push_back(std::string(varyingDefSystemPath));
    if (disasm)
        args.push_back("--disasm");

    std::string commandLine;
    for (size_t i = 0; i < args.size(); ++i)
    {
        if (i > 0)
            commandLine += " ";
        const bool isDefineList = !allDefines.empty() && i == defineIndex;
        commandLine += isDefineList ? "\"" + args[i] + "\"" : args[i];
    }
    LOG("Compiling shader '%.*s'...", int(inputSystemFilePath.size()), inputSystemFilePath.data());
    LOG("shaderc cmd:");
    LOG("%s", commandLine.c_str());

    const AssetDatabase* database = AssetDatabase::Get();
    if (!database)
    {
        LOG_ERROR("Cannot compile shader '%.*s': no asset database gives the tools folder", int(inputSystemFilePath.size()),
                  inputSystemFilePath.data());
        return false;
    }
    return ExternalProgram::CallApp(database->GetToolPath("shaderc"), args);
}
