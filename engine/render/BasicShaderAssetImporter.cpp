// The shader importer: the source assets it registers, the stage loader with its library
// cache and freshness records, and its call of the shader compiler tool.

#include "render/BasicShaderAssetImporter.h"

#include "assets/AssetDatabase.h"
#include "serialization/Config.h"
#include "core/ExternalProgram.h"
#include "core/Logging.h"

#include <cstdio>
#include <filesystem>
#include <string>

// Compiles shader sources with the external shaderc tool and keeps the results in the asset
// library, so that a later load can skip the compiler. LoadShader drives the work: FullDefineList
// and StageId settle what is compiled and under which library id, the stored record decides
// whether the binary still fits, and CallShaderc runs when it does not or when a rebuild is
// forced. Three library files share one stage id: the binary, the ".d" dependency list and the
// ".meta" record, which is written last.
static BinaryAssetImporterRegistrator<BasicShaderAssetImporter> BinaryAssetImporterRegistrator_Shader(PixelShader::TypeOf());

namespace
{
// Accepts ASCII letters, underscores and, after the first character, digits: "_A1" passes, while
// "1A", "A=B" and an empty name fail. CallShaderc relies on this to keep ";" and "=" out of the
// names it joins into one list.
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

// Gives the folder name used in library ids and the compiler profile for a renderer. Both results
// point to string literals, so the caller frees nothing.
void BasicShaderAssetImporter::RenderTypeToCompilerProfile(gfx::RendererType::Enum inRenderType, const char*& outShaderPath,
                                                           const char*& outCompilerProfile)
{
    // Several cases set no profile; this default keeps the pointer non-null, which CallShaderc
    // needs to build a std::string from it.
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

// Compiles one stage and returns what the tool call reports. It fails before starting the tool
// when a define name is not an identifier or there is no asset database.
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
    // The error_code overload does not throw, so this second include folder, looked up relative to
    // the working directory, is simply left out when it does not exist.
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
    // Index of the define list, one past the "--define" switch that comes next: with 13 arguments
    // so far, the switch lands at 13 and the list at 14. It must be taken before the switch is
    // pushed.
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

    // Text for the log only; the tool gets args as separate strings. The define list is quoted
    // because a shell would take its ";" as the end of a command if the line were pasted there.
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

std::vector<std::string> BasicShaderAssetImporter::GetListOfAcceptableFileExtentions() const
{
    return {"vs", "fs", "sh"};
}

// The types and ids are the same ones ImportAll adds for each extension, so change both methods
// together.
void BasicShaderAssetImporter::GetListOfObjectInfos(std::vector<ObjectInfo>& outObjectInfos,
                                                    const AssetDatabase_BinaryImporterHandle& databaseHandle)
{
    const std::string_view extension = AssetDatabase::GetFileExtension(databaseHandle.GetAssetFilePath());
    if (extension == "vs")
        outObjectInfos.emplace_back(VertexShader::TypeOf(), "shader");
    else if (extension == "fs")
        outObjectInfos.emplace_back(PixelShader::TypeOf(), "shader");
    else if (extension == "sh")
        outObjectInfos.emplace_back(ShaderInclude::TypeOf(), "shaderInclude");
}

// An extension that matches no branch adds no object and still returns true.
bool BasicShaderAssetImporter::ImportAll(AssetDatabase_BinaryImporterHandle& databaseHandle)
{
    const std::string_view extension = AssetDatabase::GetFileExtension(databaseHandle.GetAssetFilePath());
    if (extension == "vs")
        databaseHandle.AddAssetNewToLoaded<VertexShader>("shader");
    else if (extension == "fs")
        databaseHandle.AddAssetNewToLoaded<PixelShader>("shader");
    else if (extension == "sh")
        databaseHandle.AddAssetNewToLoaded<ShaderInclude>("shaderInclude");
    return true;
}

ReflectedTypeBase* BasicShaderAssetImporter::GetMetaType() const
{
    return nullptr;
}

// Builds the library id of one compiled stage. Vulkan, variant 2, quality 1, fragment and debug
// give "spirv_variant_2_quality_1_fragment_debug". Define values are not part of the id, so
// LoadShader compares them through the record. After a change of the format, files stored under
// the old ids are no longer found.
std::string BasicShaderAssetImporter::StageId(gfx::RendererType::Enum renderType, int variantIndex, ShaderQuality quality, bool isVertex,
                                              bool isDebug)
{
    const char* folder = nullptr;
    const char* profile = nullptr;
    RenderTypeToCompilerProfile(renderType, folder, profile);
    char numbers[64];
    std::snprintf(numbers, sizeof(numbers), "_variant_%d_quality_%d", variantIndex, int(quality));
    return std::string(folder) + numbers + (isVertex ? "_vertex" : "_fragment") + (isDebug ? "_debug" : "");
}

// Joins the lists in a fixed order and keeps duplicates. The result goes both to the compiler and
// into the freshness record, so a changed global define makes stored binaries stale.
std::vector<ShaderDefine> BasicShaderAssetImporter::FullDefineList(const std::vector<ShaderDefine>& defines, const ShaderVariant& variant,
                                                                   bool canHaveDebugCode, ShaderQuality quality)
{
    std::vector<ShaderDefine> all;
    all.reserve(defines.size() + g_globalShaderDefines.size() + variant.defines.size() + 2);
    all.insert(all.end(), defines.begin(), defines.end());
    all.insert(all.end(), g_globalShaderDefines.begin(), g_globalShaderDefines.end());
    all.insert(all.end(), variant.defines.begin(), variant.defines.end());
    if (canHaveDebugCode)
        all.push_back({"HAS_DEBUG", 1});
    all.push_back({"SHADER_QUALITY", int32_t(quality)});
    return all;
}

std::vector<std::string> BasicShaderAssetImporter::ParseDependencyFile(std::string_view text)
{
    std::vector<std::string> names;
    const size_t firstNewline = text.find('\n');
    if (firstNewline == std::string_view::npos)
        return names;
    // Each later line is one separator character, then the name; the continuation " \\" ends
    // every line but the last (the tool writes it so), and only a blank and a backslash are
    // one.
    size_t start = firstNewline + 2;
    for (size_t i = firstNewline + 1; i < text.size(); ++i)
    {
        if (text[i] != '\n')
            continue;
        size_t end = i;
        const bool last = i + 1 == text.size();
        // The i >= 2 test keeps text[i - 2] in range. The last line is not trimmed, so a name that
        // itself ends in a blank and a backslash stays whole there.
        if (!last && i >= 2 && text[i - 1] == '\\' && text[i - 2] == ' ')
            end = i - 2;
        // An empty line leaves start one past end; skipping it also keeps end - start from
        // wrapping around.
        if (start < end)
            names.emplace_back(text.substr(start, end - start));
        start = i + 2;
    }
    return names;
}

namespace
{
const ShaderDefine* FindFirst(const std::vector<ShaderDefine>& list, const std::string& name)
{
    for (const ShaderDefine& define : list)
        if (define.name == name)
            return &define;
    return nullptr;
}

// Every define of a has a first namesake in b with the same value.
bool CoveredBy(const std::vector<ShaderDefine>& a, const std::vector<ShaderDefine>& b)
{
    for (const ShaderDefine& define : a)
    {
        const ShaderDefine* other = FindFirst(b, define.name);
        if (!other || other->intValue != define.intValue)
            return false;
    }
    return true;
}

// A binary the device reads, of the expected stage (an older format of the tool is refused).
bool IsReadableBinary(const std::vector<uint8_t>& buffer, bool isVertex)
{
    gfx::ShaderStage stage = gfx::ShaderStage::Vertex;
    std::vector<gfx::ShaderUniformDesc> uniforms;
    std::string glsl;
    if (buffer.empty() || !gfx::readShaderBinary(buffer.data(), uint32_t(buffer.size()), stage, uniforms, glsl))
        return false;
    return stage == (isVertex ? gfx::ShaderStage::Vertex : gfx::ShaderStage::Fragment);
}
} // namespace

// Fills outBuffer with the binary of one stage, from the library while it is fresh, otherwise from
// a new compile. When conversion is not allowed, the stored binary is used without looking at the
// record, and a missing or unreadable one is an error. Returns true only with a binary that
// IsReadableBinary has accepted for the wanted stage.
bool BasicShaderAssetImporter::LoadShader(std::string_view shaderSystemPath, gfx::RendererType::Enum renderType,
                                          std::vector<uint8_t>& outBuffer, std::vector<std::string>& outDependsOn,
                                          AssetDatabase_BinaryImporterHandle& databaseHandle, bool isVertex, bool isDebug,
                                          const std::vector<ShaderDefine>& defines, bool canHaveDebugCode, const ShaderVariant& variant,
                                          int variantIndex, ShaderQuality shaderQuality)
{
    AssetDatabase* database = databaseHandle.database;
    const std::string assetPath(databaseHandle.GetAssetFilePath());
    if (!database)
    {
        LOG_ERROR("Failed to load shader '%s': no asset database", assetPath.c_str());
        return false;
    }
    const bool conversionAllowed = databaseHandle.ConvertionAllowed();
    const bool forceReconvert = database->GetConfig().forceReconvert;

    const std::vector<ShaderDefine> allDefines = FullDefineList(defines, variant, canHaveDebugCode, shaderQuality);
    const std::string stageId = StageId(renderType, variantIndex, shaderQuality, isVertex, isDebug);
    const std::string recordId = stageId + ".meta";

    bool rebuild = forceReconvert;
    if (conversionAllowed && !forceReconvert)
    {
        ShaderLibraryMeta record;
        // Without a readable record nothing shows that the binary is fresh, and a new
        // kImporterVersion makes records with another version stale.
        if (!databaseHandle.ReadMeta(true, &record, ShaderLibraryMeta::TypeOf(), recordId) || record.importerVersion != kImporterVersion)
            rebuild = true;
        else
        {
            for (const AssetWithModificationDate& entry : record.modificationDates)
            {
                // Added before the check is finished, because a rebuild clears the list and fills
                // it again.
                outDependsOn.push_back(entry.assetPath);
                const uint64_t time = database->GetLastModificationTime(entry.assetPath);
                // Any difference counts, not just a later time, so putting back an older copy of a
                // file also rebuilds. A current time of 0 is not taken as a change.
                if (time != 0 && time != entry.modificationDate)
                {
                    rebuild = true;
                    break;
                }
            }
            if (!rebuild && record.defines.size() != allDefines.size())
                rebuild = true;
            // Order does not matter, but both directions do: {A=1, A=1} and {A=1, B=2} have equal
            // sizes and the first is covered by the second, yet B has no match the other way
            // round.
            if (!rebuild && (!CoveredBy(allDefines, record.defines) || !CoveredBy(record.defines, allDefines)))
                rebuild = true;
        }
    }

    if (!rebuild)
    {
        if (databaseHandle.ReadFromLibraryFile(stageId, outBuffer) && IsReadableBinary(outBuffer, isVertex))
            return true;
        // A binary of an older format of the tool (or a damaged one) is stale when it can be rebuilt.
        if (!conversionAllowed)
        {
            LOG_ERROR("Failed to load shader '%s': previous conversion failed", assetPath.c_str());
            return false;
        }
        rebuild = true;
    }
    // Reached only with forceReconvert set: without it, a load that may not convert has already
    // returned above.
    if (!conversionAllowed)
    {
        LOG_ERROR("Failed to load shader '%s': previous conversion failed", assetPath.c_str());
        return false;
    }

    // Drops the entries gathered by the freshness check and the bytes of a stored binary that
    // could not be used, so the outputs describe only the new build.
    outDependsOn.clear();
    outBuffer.clear();
    databaseHandle.EnsureForderForLibraryFileExists(stageId);
    const std::string varyingDef = database->AssetFilePathToSystemPath("engine/shaders/varying.def.sc");
    const std::string outputPath = databaseHandle.GetLibrarySystemPathFromId(stageId);
    // The outputs of an earlier build go first, so that nothing stale is read back as the new one.
    std::error_code removeError;
    if (!outputPath.empty())
    {
        // With an error_code, a file that does not exist yet, as on a first build, causes no
        // exception.
        std::filesystem::remove(outputPath, removeError);
        std::filesystem::remove(outputPath + ".d", removeError);
    }
    if (outputPath.empty() ||
        !CallShaderc(shaderSystemPath, outputPath, renderType, isVertex, isDebug, allDefines, varyingDef, false))
    {
        databaseHandle.LogError("Failed to compile shader. See log for errors");
        return false;
    }

    std::vector<std::string> dependencies;
    // The source itself goes in first, so the record notices an edit of it even when the
    // dependency file is missing or empty, which does not fail the build.
    dependencies.push_back(database->SystemPathToAssetFileName(shaderSystemPath));
    std::vector<uint8_t> dependencyFile;
    if (databaseHandle.ReadFromLibraryFile(stageId + ".d", dependencyFile) && !dependencyFile.empty())
    {
        const std::string_view text(reinterpret_cast<const char*>(dependencyFile.data()), dependencyFile.size());
        for (const std::string& name : ParseDependencyFile(text))
        {
            // Names are turned into asset paths, the form in which the freshness check later
            // passes them to GetLastModificationTime.
            std::string dependency = database->SystemPathToAssetFileName(name);
            outDependsOn.push_back(dependency);
            dependencies.push_back(std::move(dependency));
        }
    }

    // The record is written only for a binary that was read back whole: a compiler that
    // reported success without output must not leave a record that fails every later load.
    if (!databaseHandle.ReadFromLibraryFile(stageId, outBuffer) || !IsReadableBinary(outBuffer, isVertex))
    {
        LOG_ERROR("Failed to convert shader '%s'", assetPath.c_str());
        outBuffer.clear();
        return false;
    }

    ShaderLibraryMeta record;
    record.importerVersion = kImporterVersion;
    record.modificationDates.reserve(dependencies.size());
    for (const std::string& dependency : dependencies)
        record.modificationDates.push_back({dependency, database->GetLastModificationTime(dependency)});
    record.defines = allDefines;
    // Only a warning, because outBuffer already holds the checked binary. If no record exists, the
    // next load that may convert compiles again.
    if (!databaseHandle.WriteLibraryMeta(&record, ShaderLibraryMeta::TypeOf(), recordId))
        LOG_WARNING("Failed to write the freshness record of shader '%s'", assetPath.c_str());
    LOG("Converted shader '%s'", assetPath.c_str());
    return true;
}
