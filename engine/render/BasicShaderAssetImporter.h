#pragma once
// BasicShaderAssetImporter: the importer of shader sources. Vertex stages (".vs"), fragment
// stages (".fs") and include files (".sh") become VertexShader, PixelShader and ShaderInclude
// assets; nothing is converted at import time. A Shader asset compiles its stages when it is
// loaded, through LoadShader: each stage of each (quality, variant, renderer type) keeps its
// binary in the Shader asset's library folder beside a freshness record (ShaderLibraryMeta,
// ".meta") and the compiler's dependency file (".d"), so a load whose sources, includes and
// defines are unchanged compiles nothing.
//
// The compiler is our shaderc tool from the tools folder (CallShaderc), run as a child
// process with an argument vector, so no path or define is ever seen by a shell.

#include "render/Shader.h"
#include "render/ShaderDefine.h"
#include "serialization/AssetImporter.h"
#include "serialization/Object.h"

#include <gfx/gfx.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class AssetDatabase_BinaryImporterHandle;

/// The freshness record of one compiled shader stage.
class ShaderLibraryMeta : public Object
{
    REFLECTED_CLASS(ShaderLibraryMeta, Object)

public:
    /// Every asset file the binary was built from with its time at build time: the stage's
    /// own source first, then the files of the dependency file in its order.
    std::vector<AssetWithModificationDate> modificationDates;
    /// The stage loader's version when the record was written.
    int32_t importerVersion = 0;
    /// Every define the binary was compiled with, in command-line order.
    std::vector<ShaderDefine> defines;
};

class BasicShaderAssetImporter : public AssetImporter
{
public:
    /// Written into every freshness record; a record of another version is stale.
    static constexpr int32_t kImporterVersion = 11;

    /// "vs", "fs", "sh".
    std::vector<std::string> GetListOfAcceptableFileExtentions() const override;
    /// Appends {VertexShader, "shader"}, {PixelShader, "shader"} or {ShaderInclude,
    /// "shaderInclude"} by the extension of the handle's file; nothing for another one.
    void GetListOfObjectInfos(std::vector<ObjectInfo>& outObjectInfos,
                              const AssetDatabase_BinaryImporterHandle& databaseHandle) override;
    /// Registers the source object of the handle's file (new or reset); true in every case.
    bool ImportAll(AssetDatabase_BinaryImporterHandle& databaseHandle) override;
    /// None: shader sources have no import settings.
    ReflectedTypeBase* GetMetaType() const override;

    /// Brings the binary of one stage into outBuffer, from the library when its record is
    /// fresh, else compiled (when conversion is allowed), and the asset files the stage depends
    /// on into outDependsOn. shaderSystemPath is the stage source's real path, defines the
    /// shader's own; canHaveDebugCode adds "HAS_DEBUG"; variantIndex is the combination's
    /// position (it names the cache files). True when outBuffer holds a binary the device reads.
    static bool LoadShader(std::string_view shaderSystemPath, gfx::RendererType::Enum renderType, std::vector<uint8_t>& outBuffer,
                           std::vector<std::string>& outDependsOn, AssetDatabase_BinaryImporterHandle& databaseHandle, bool isVertex,
                           bool isDebug, const std::vector<ShaderDefine>& defines, bool canHaveDebugCode, const ShaderVariant& variant,
                           int variantIndex, ShaderQuality shaderQuality);

    /// The id of a stage's binary in the library ("glsl_variant_1_quality_3_fragment").
    static std::string StageId(gfx::RendererType::Enum renderType, int variantIndex, ShaderQuality quality, bool isVertex, bool isDebug);
    /// The full define list of a stage: the shader's, the global ones, the variant's,
    /// "HAS_DEBUG" (when canHaveDebugCode) and "SHADER_QUALITY".
    static std::vector<ShaderDefine> FullDefineList(const std::vector<ShaderDefine>& defines, const ShaderVariant& variant,
                                                    bool canHaveDebugCode, ShaderQuality quality);
    /// The included file names of a compiler dependency file: the first line is about the
    /// output and skipped; every later line is one name after one separator character. Every
    /// line but the file's last ends with the continuation " \", which is cut; the last line
    /// has none, so its name is kept whole even when it ends in a backslash. Empty names, and
    /// bytes after the last '\n', are skipped.
    static std::vector<std::string> ParseDependencyFile(std::string_view text);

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
