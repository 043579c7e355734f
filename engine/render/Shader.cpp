// The shader asset: its reflected records, the compiled state and its owner, loading every
// combination through the shader importer, and the variant lookup at the current quality.

#include "render/Shader.h"

#include "assets/AssetDatabase.h"
#include "core/Logging.h"
#include "core/StringUtils.h"
#include "render/BasicShaderAssetImporter.h"
#include "render/Render.h"
#include "render/ShaderPreprocessedView.h"
#include "render/Texture.h"
#include "serialization/BinarySerializer.h"
#include "serialization/EditorButtonAttribute.h"
#include "serialization/FieldAttributes.h"
#include "serialization/TextSerializer.h"
#include "serialization/TextSerializerContext.h"

#include <algorithm>

// Turns a shader's text description into device programs and picks the matching one for a draw. A
// text load reads the reflected fields, lets Unload size an empty table from them, then compiles
// quality by quality and variant by variant into that flat table, which the lookup indexes in the
// same order. The table holds plain handles while a shared set owns them, so copies of a shader
// stay usable until the last holder lets go. The global defines kept here are a separate list,
// edited by name through two static methods.
std::vector<ShaderDefine> g_globalShaderDefines;

// Registered in this order; the importer's registrator follows in BasicShaderAssetImporter.cpp.
REGISTER_REFLECTED_TYPE(ShaderVariant::Condition)

REFLECT_BEGIN(AssetWithModificationDate)
REFLECT_FIELD(assetPath);
REFLECT_FIELD(modificationDate);
REFLECT_END()

REFLECT_BEGIN(ShaderDefine)
REFLECT_FIELD(name);
REFLECT_FIELD(intValue);
REFLECT_END()

REFLECT_BEGIN(ShaderVariant)
REFLECT_FIELD(condition);
REFLECT_FIELD(defines);
REFLECT_END()

REFLECT_BEGIN(ShaderLibraryMeta)
REFLECT_FIELD(modificationDates);
REFLECT_FIELD(importerVersion);
REFLECT_FIELD(defines);
REFLECT_END()

REFLECT_BEGIN(ShaderInclude)
REFLECT_END()

REFLECT_BEGIN(VertexShader)
REFLECT_END()

REFLECT_BEGIN(PixelShader)
REFLECT_END()

REFLECT_BEGIN(Shader)
REFLECT_FIELD(depthOnlyShader);
REFLECT_FIELD(fs, DependOnObjectFieldAttribute());
REFLECT_FIELD(vs, DependOnObjectFieldAttribute());
REFLECT_FIELD(isAlphaBlending);
REFLECT_FIELD(disableCulling);
REFLECT_FIELD(defaultParameters);
REFLECT_FIELD(defines);
REFLECT_FIELD(variants);
REFLECT_FIELD(shaderQualities);
REFLECT_METHOD(OpenInVsCode).AddAttribute<EditorButtonAttribute>("OpenInVsCode");
REFLECT_END()

REFLECT_BEGIN(MaterialProperty_Vector)
REFLECT_FIELD(name);
REFLECT_FIELD(value);
REFLECT_END()

REFLECT_BEGIN(MaterialProperty_Texture)
REFLECT_FIELD(name);
REFLECT_FIELD(value);
REFLECT_END()

REFLECT_BEGIN(ShaderParameters)
REFLECT_FIELD(vectors);
REFLECT_FIELD(textures, DependOnObjectFieldAttribute());
REFLECT_END()

/// The device objects one load of a shader made. Copies of the shader hold the same set; the
/// last one to let go destroys the objects (when a device still runs: after a shutdown the
/// handles name nothing any more and are dropped).
struct ShaderCompiledSet
{
    std::vector<ShaderVariantCompiled> entries;

    ShaderCompiledSet() = default;
    // Copying is forbidden because two sets with the same handles would each destroy them.
    ShaderCompiledSet(const ShaderCompiledSet&) = delete;
    ShaderCompiledSet& operator=(const ShaderCompiledSet&) = delete;
    ~ShaderCompiledSet()
    {
        if (!gfx::isInitialized())
            return;
        for (ShaderVariantCompiled& entry : entries)
        {
            // Each handle is tested on its own, since a combination that failed to compile leaves
            // its slot invalid, and one whose program failed still has both stages to release.
            if (gfx::isValid(entry.program))
                gfx::destroy(entry.program);
            if (gfx::isValid(entry.fsHandle))
                gfx::destroy(entry.fsHandle);
            if (gfx::isValid(entry.vsHandle))
                gfx::destroy(entry.vsHandle);
        }
    }
};

Shader::Shader()
{
    // One default variant gives every quality at least one combination. With no variants the table
    // would have no slots and each lookup would return an empty result.
    variants.emplace_back();
}

Shader::~Shader()
{
    Unload();
}

Shader::Shader(const Shader& other)
    : Object(other)
    , ISerializable(other)
{
    *this = other;
}

// Copies the description and joins the source's compiled set without compiling anything. Fields
// are listed by hand, so a new member must be added here too, or copies silently keep their old
// value.
Shader& Shader::operator=(const Shader& other)
{
    if (this == &other)
        return *this;
    Object::operator=(other);
    variants = other.variants;
    shaderQualities = other.shaderQualities;
    depthOnlyShader = other.depthOnlyShader;
    defaultParameters = other.defaultParameters;
    defines = other.defines;
    disableCulling = other.disableCulling;
    wireframe = other.wireframe;
    isAlphaBlending = other.isAlphaBlending;
    fs = other.fs;
    vs = other.vs;
    debugName = other.debugName;
    m_compiledShaderQualities = other.m_compiledShaderQualities;
    // Shared, never duplicated: the handles have one owner, the set, released with its last holder.
    variantsCompiled = other.variantsCompiled;
    // Replacing the pointer drops this shader's hold on its former set, which destroys those
    // objects if no other copy uses them. It must travel together with variantsCompiled, whose
    // handles it keeps alive.
    m_compiledSet = other.m_compiledSet;
    return *this;
}

// Returns the shader to a state with no programs but with tables sized for the current variants
// and shaderQualities. Call it after either list changes and before Compile, which writes only
// into slots that exist here.
void Shader::Unload()
{
    // Destroys the objects when this was their last holder.
    m_compiledSet.reset();

    // An empty quality list counts as one, matching the single Lowest entry added below. Three
    // listed qualities and two variants give 3 * 2 = 6 slots. The count is taken before duplicates
    // are removed, so a repeated quality only leaves unused invalid slots at the end.
    const size_t qualityCount = shaderQualities.empty() ? 1 : shaderQualities.size();
    variantsCompiled.assign(qualityCount * variants.size(), ShaderVariantCompiled());

    m_compiledShaderQualities = shaderQualities;
    if (m_compiledShaderQualities.empty())
        m_compiledShaderQualities.push_back(ShaderQuality::Lowest);
    for (size_t j = 0; j < m_compiledShaderQualities.size(); ++j)
    {
        for (size_t k = j + 1; k < m_compiledShaderQualities.size();)
        {
            if (m_compiledShaderQualities[k] == m_compiledShaderQualities[j])
            {
                // The last element fills the gap, so k stays put: the element just moved in has
                // not been compared yet. The order this disturbs is restored by the sort below.
                m_compiledShaderQualities[k] = m_compiledShaderQualities.back();
                m_compiledShaderQualities.pop_back();
            }
            else
                ++k;
        }
    }
    // Highest value first. GetCompiledVariant relies on this, as it takes the first quality that
    // does not exceed the current one.
    std::sort(m_compiledShaderQualities.begin(), m_compiledShaderQualities.end(),
              [](ShaderQuality a, ShaderQuality b) { return int32_t(a) > int32_t(b); });
}

bool Shader::Deserialize(const TextSerializer& serializer)
{
    // The fields come first because Unload and Compile read variants, shaderQualities and defines.
    // The result reports the field reading alone; a failed compile is only logged and leaves
    // invalid handles.
    const bool read = GetType()->DeserializeFields(serializer, this);
    Unload();
    Compile(serializer);
    return read;
}

// Loads both stages for every target renderer, quality and variant, but makes device objects only
// for the renderer that is running. The early returns leave the empty table from Unload, so
// lookups then yield invalid handles.
void Shader::Compile(const TextSerializer& serializer)
{
    if (serializer.IsResetting() || !serializer.context)
        return;
    auto* handle = dynamic_cast<AssetDatabase_BinaryImporterHandle*>(serializer.context->databaseHandle);
    if (!handle || !handle->database)
        return;
    AssetDatabase& database = *handle->database;

    // The stages' asset file paths: the part of each address before "$".
    auto stagePath = [&](const char* key, std::string& outAssetPath) {
        std::string address;
        const TextSerializer child = serializer.Child(key);
        if (child.IsDefined())
            child >> address;
        // For an address such as "a/b$c" this keeps "a/b". Without a "$", find gives npos and the
        // whole address is kept.
        outAssetPath = address.substr(0, address.find('$'));
        return outAssetPath.empty() ? std::string() : database.AssetFilePathToSystemPath(outAssetPath);
    };
    std::string vsAssetPath, fsAssetPath;
    const std::string vsSystemPath = stagePath("vs", vsAssetPath);
    const std::string fsSystemPath = stagePath("fs", fsAssetPath);
    if (vsSystemPath.empty() || fsSystemPath.empty())
    {
        LOG_ERROR("no shader");
        return;
    }

    const AssetDatabaseConfig& config = database.GetConfig();
    const bool deviceRuns = gfx::isInitialized();
    const gfx::RendererType::Enum runningType = deviceRuns ? gfx::getRendererType() : gfx::RendererType::Count;
    auto set = std::make_shared<ShaderCompiledSet>();
    std::vector<uint8_t> fsBinary, vsBinary;
    std::vector<std::string> fsDepends, vsDepends;
    for (const AssetDatabaseConfig::BgfxRendererTypeFwd typeValue : config.targetRendererTypes)
    {
        const auto renderType = static_cast<gfx::RendererType::Enum>(typeValue);
        // Restarts for each renderer, so a combination has the same index on all of them.
        // Qualities form the outer loop and variants the inner one: with two variants, quality 1
        // and variant 0 get index 2.
        int index = 0;
        for (const ShaderQuality quality : m_compiledShaderQualities)
        {
            for (const ShaderVariant& variant : variants)
            {
                const int entryIndex = index++;
                // Null when no shared_ptr owns this shader; the dependencies are then not
                // recorded.
                const std::shared_ptr<Shader> self = std::static_pointer_cast<Shader>(weak_from_this().lock());
                fsBinary.clear();
                vsBinary.clear();
                fsDepends.clear();
                vsDepends.clear();
                const bool fsLoaded = BasicShaderAssetImporter::LoadShader(fsSystemPath, renderType, fsBinary, fsDepends, *handle, false,
                                                                           false, defines, config.targetHasEditor, variant, entryIndex,
                                                                           quality);
                const bool vsLoaded = BasicShaderAssetImporter::LoadShader(vsSystemPath, renderType, vsBinary, vsDepends, *handle, true,
                                                                           false, defines, config.targetHasEditor, variant, entryIndex,
                                                                           quality);
                if (self)
                {
                    for (const std::string& path : fsDepends)
                        handle->AddDependsOn(self, path);
                    for (const std::string& path : vsDepends)
                        handle->AddDependsOn(self, path);
                }
                // Tested only after loading, so the other target renderers still go through the
                // importer and their dependencies are recorded even with no device running.
                if (!deviceRuns || renderType != runningType)
                    continue;

                gfx::ShaderHandle fsHandle;
                // The bytes are copied because the vectors are cleared and refilled for the next
                // combination.
                if (fsLoaded && !fsBinary.empty())
                    fsHandle = gfx::createShader(gfx::copy(fsBinary.data(), uint32_t(fsBinary.size())));
                if (!gfx::isValid(fsHandle))
                {
                    LOG_ERROR("fs shader failed");
                    continue;
                }
                gfx::ShaderHandle vsHandle;
                if (vsLoaded && !vsBinary.empty())
                    vsHandle = gfx::createShader(gfx::copy(vsBinary.data(), uint32_t(vsBinary.size())));
                if (!gfx::isValid(vsHandle))
                {
                    LOG_ERROR("vs shader failed");
                    // The pixel stage is not in the table yet, so nothing else would release it.
                    gfx::destroy(fsHandle);
                    continue;
                }
                if (size_t(entryIndex) >= variantsCompiled.size())
                {
                    gfx::destroy(fsHandle);
                    gfx::destroy(vsHandle);
                    continue;
                }
                ShaderVariantCompiled& entry = variantsCompiled[size_t(entryIndex)];
                entry.fsHandle = fsHandle;
                entry.vsHandle = vsHandle;
                // The last argument leaves the stages alive when the program is destroyed;
                // ShaderCompiledSet destroys them itself. They are stored before the program is
                // checked, so they are released even if linking fails.
                entry.program = gfx::createProgram(vsHandle, fsHandle, false);
                gfx::setName(fsHandle, fsAssetPath.c_str(), int32_t(fsAssetPath.size()));
                gfx::setName(vsHandle, vsAssetPath.c_str(), int32_t(vsAssetPath.size()));
                if (!gfx::isValid(entry.program))
                {
                    LOG_ERROR("failed to create shader program");
                    continue;
                }
                debugName = FormatString("%s + %s", vsAssetPath.c_str(), fsAssetPath.c_str());
                gfx::setName(entry.program, debugName.c_str(), int32_t(debugName.size()));
            }
        }
    }
    // The new handles get their owner only here. That is why the loop skips a bad combination with
    // continue: a return from inside it would leave the handles made so far without an owner.
    set->entries = variantsCompiled;
    m_compiledSet = std::move(set);
}

bool Shader::Serialize(TextSerializer& serializer) const
{
    return GetType()->SerializeFields(serializer, this);
}

// Consumes nothing from the stream and reports success; programs are made by the text path alone.
bool Shader::Deserialize(const BinarySerializer& /*serializer*/)
{
    return true;
}

bool Shader::Serialize(BinarySerializer& /*serializer*/) const
{
    return true;
}

// Uses the quality the renderer is drawing with, or Highest when there is no renderer.
ShaderVariantCompiled Shader::GetCompiledVariant(int variantIndex) const
{
    const Render* render = Render::Get();
    return GetCompiledVariant(variantIndex, render ? render->currentShaderQuality : ShaderQuality::Highest);
}

// Picks the best compiled quality not above currentQuality, falling back to the lowest one
// compiled. With compiled values 3 and 1 and a current value of 2, it skips 3 and takes i = 1;
// with two variants, variant 1 is then entry 1 * 2 + 1 = 3. A bad variant index gives an empty
// result.
ShaderVariantCompiled Shader::GetCompiledVariant(int variantIndex, ShaderQuality currentQuality) const
{
    const size_t count = m_compiledShaderQualities.size();
    const int variantCount = int(variants.size());
    for (size_t i = 0; i < count; ++i)
    {
        // The last quality is accepted even when it is above the current one, so a shader compiled
        // only at a high quality still draws.
        if (int32_t(currentQuality) < int32_t(m_compiledShaderQualities[i]) && i + 1 != count)
            continue;
        if (variantIndex < 0 || variantIndex >= variantCount)
            return {};
        const size_t entry = i * size_t(variantCount) + size_t(variantIndex);
        if (entry >= variantsCompiled.size())
            return {};
        return variantsCompiled[entry];
    }
    return {};
}

gfx::ProgramHandle Shader::GetProgram(int variantIndex) const
{
    return GetCompiledVariant(variantIndex).program;
}

std::string Shader::GetDbgName() const
{
    return debugName;
}

bool Shader::IsPublicShaderUniformName(std::string_view name)
{
    return name.starts_with(uniformParameterPrefix) || name.starts_with(samplerParameterPrefix);
}

// Overwrites the value when the name is already listed, so names added this way stay unique and
// RemoveGlobalDefine can stop at its first match.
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

void Shader::RemoveGlobalDefine(std::string_view defineName)
{
    for (size_t i = 0; i < g_globalShaderDefines.size(); ++i)
    {
        if (g_globalShaderDefines[i].name == defineName)
        {
            // Fills the gap with the last define instead of shifting the rest, so order is not
            // kept: removing A from A, B, C leaves C, B. An unknown name changes nothing.
            g_globalShaderDefines[i] = g_globalShaderDefines.back();
            g_globalShaderDefines.pop_back();
            return;
        }
    }
}

void Shader::OpenInVsCode()
{
    // A stage that is not set is skipped, so one window can open without the other.
    if (vs)
        OpenPreprocessedShader(vs.get(), true);
    if (fs)
        OpenPreprocessedShader(fs.get(), false);
}
