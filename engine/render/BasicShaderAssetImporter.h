#pragma once
// BasicShaderAssetImporter: the importer of shader sources (".vs", ".fs", ".sh"). This file
// holds its side of the shader compiler: which compiler profile and cache folder name a
// renderer type maps to, and CallShaderc, which runs our shaderc tool from the tools folder on
// one stage with the engine's include folders, the defines and the varying definition file.
// The tool runs as a child process with an argument vector, so no path or define is ever
// seen by a shell.

#include "render/ShaderDefine.h"

#include <gfx/gfx.h>

#include <string_view>
#include <vector>

class BasicShaderAssetImporter
{
public:
    /// The cache folder name (outShaderPath) and the compiler profile (outCompilerProfile,
    /// empty for renderer types without one) of a renderer type.
    static void RenderTypeToCompilerProfile(gfx::RendererType::Enum inRenderType, const char*& outShaderPath,
                                            const char*& outCompilerProfile);

    /// Compiles one stage with the shader compiler tool; true when it ran and exited with 0.
    /// The binary goes to outputSystemFilePath, the dependency file beside it (+ ".d") and,
    /// with disasm, the final text (+ ".disasm"). A define whose name is not an identifier
    /// is refused before the tool runs, since ";" or "=" in it would make other defines.
    static bool CallShaderc(std::string_view inputSystemFilePath, std::string_view outputSystemFilePath,
                            gfx::RendererType::Enum renderType, bool isVertex, bool isDebug, std::vector<ShaderDefine> allDefines,
                            std::string_view varyingDefSystemPath, bool disasm);
};
