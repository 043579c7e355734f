// The inspector's pages for particular classes: a mesh renderer with its level-of-detail
// statistics, objects made by an importer (their import settings above them), script property
// sets (GenericObject) and shader parameter sets, one row per public uniform of the shader.

#include "editor/InspectorUtils.h"

#include "assets/AssetDatabase.h"
#include "editor/EditorAssetDatabase.h"
#include "math/Color.h"
#include "math/Vector4.h"
#include "mesh/Material.h"
#include "mesh/MeshRenderer.h"
#include "reflection/GetReflectedType.h"
#include "render/Camera.h"
#include "render/GameplayRenderData.h"
#include "render/Shader.h"
#include "render/ShaderParameters.h"
#include "render/Texture.h"
#include "scene/GameObject.h"
#include "serialization/AssetImporter.h"
#include "serialization/GenericObject.h"
#include "serialization/Object.h"
#include "serialization/TextSerializer.h"

#include <gfx/gfx.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>
#include <vector>

namespace InspectorUtils
{
namespace
{
/// Default import settings of a file without a ".meta", kept while the page shows them.
struct KeptImportSettings
{
    std::string metaPath;
    std::shared_ptr<Object> settings;
    int32_t ticksSinceReferenced = 0;
};
std::vector<KeptImportSettings> g_keptImportSettings;

/// The kept defaults for metaPath, made (with the hint that creates the file on the first
/// applied edit) when there are none yet.
std::shared_ptr<Object> KeptDefaults(const std::string& metaPath, const std::string& systemPath, ReflectedTypeBase* metaType)
{
    for (KeptImportSettings& kept : g_keptImportSettings)
        if (kept.metaPath == metaPath && kept.settings->GetType() == metaType)
        {
            kept.ticksSinceReferenced = 0;
            return kept.settings;
        }
    const std::shared_ptr<void> made = metaType->MakeShared();
    if (!made)
        return nullptr;
    const std::shared_ptr<Object> settings(made, static_cast<Object*>(made.get()));
    editor_utils::AddAssetCreationPathHint(settings, metaPath, systemPath);
    g_keptImportSettings.push_back({metaPath, settings, 0});
    return settings;
}

/// The shader whose uniforms a parameter set stands for: the root itself, or a material's.
const Shader* ShaderOfRoot(const std::shared_ptr<Object>& root)
{
    if (const auto* shader = dynamic_cast<const Shader*>(root.get()))
        return shader;
    if (const auto* material = dynamic_cast<const Material*>(root.get()))
        return material->shader.get();
    return nullptr;
}

/// The position of the last entry named name, or the list's length.
template <class Entry>
int LastEntryNamed(const std::vector<Entry>& entries, std::string_view name)
{
    for (size_t i = entries.size(); i-- > 0;)
        if (entries[i].name == name)
            return static_cast<int>(i);
    return static_cast<int>(entries.size());
}

/// The entry at index, appended (named name) when index is the list's length.
template <class Entry>
Entry& EntryToWrite(std::vector<Entry>& entries, int index, std::string_view name)
{
    if (static_cast<size_t>(index) == entries.size())
        entries.emplace_back();
    Entry& entry = entries[static_cast<size_t>(index)];
    entry.name = std::string(name);
    return entry;
}

/// One uniform's row on a local copy; the entry is written and reported only on a change.
void DrawUniformRow(ShaderParameters& params, const Shader& shader, const gfx::UniformInfo& info, const editor_utils::VarInfo& varInfo,
                    const SkipSerializationHelper& skipSerializationHelper)
{
    const std::string_view name(info.name);
    // The nested editor reports on a path without a root: only the entry's report records.
    const editor_utils::VarInfo detached = editor_utils::VarInfo().Child(name);
    if (info.type == gfx::UniformType::Sampler)
    {
        std::shared_ptr<Texture> value = shader.defaultParameters.GetTexture(name, nullptr);
        const int index = LastEntryNamed(params.textures, name);
        if (static_cast<size_t>(index) < params.textures.size())
            value = params.textures[static_cast<size_t>(index)].value;
        const ValueChangeInfo result = DrawInspector(&value, GetReflectedType<std::shared_ptr<Texture>>(), nullptr, detached,
                                                     skipSerializationHelper.GetChild("textures").GetChild(index), true, {});
        if (!result.valueChanged && !result.finishedChanging)
            return;
        EntryToWrite(params.textures, index, name).value = value;
        GenericFieldChange(varInfo.Child("textures").Child(index), result.valueChanged, result.finishedChanging);
        return;
    }

    const bool isColor = name.find("Tint") != std::string_view::npos || name.find("Col") != std::string_view::npos;
    const int index = LastEntryNamed(params.vectors, name);
    const bool stored = static_cast<size_t>(index) < params.vectors.size();
    const SkipSerializationHelper entrySkip = skipSerializationHelper.GetChild("vectors").GetChild(index);
    ValueChangeInfo result;
    qx::Vector4 value;
    if (isColor)
    {
        Color color = shader.defaultParameters.GetColor(name, Color(0.0f, 0.0f, 0.0f, 0.0f));
        if (stored)
        {
            const qx::Vector4& held = params.vectors[static_cast<size_t>(index)].value;
            color = Color(held.x, held.y, held.z, held.w);
        }
        result = DrawInspector(&color, Color::TypeOf(), nullptr, detached, entrySkip, true, {});
        value = qx::Vector4(color.r, color.g, color.b, color.a);
    }
    else
    {
        value = stored ? params.vectors[static_cast<size_t>(index)].value
                       : shader.defaultParameters.GetVector4(name, qx::Vector4(0.0f, 0.0f, 0.0f, 0.0f));
        result = DrawInspector(&value, qx::Vector4::TypeOf(), nullptr, detached, entrySkip, true, {});
    }
    if (!result.valueChanged && !result.finishedChanging)
        return;
    EntryToWrite(params.vectors, index, name).value = value;
    GenericFieldChange(varInfo.Child("vectors").Child(index), result.valueChanged, result.finishedChanging);
}
} // namespace

void AgeDefaultImportSettings(int32_t passes)
{
    for (KeptImportSettings& kept : g_keptImportSettings)
        kept.ticksSinceReferenced += passes;
    for (size_t i = 0; i < g_keptImportSettings.size();)
    {
        if (g_keptImportSettings[i].ticksSinceReferenced <= 2)
        {
            ++i;
            continue;
        }
        editor_utils::RemoveAssetCreationPathHint(g_keptImportSettings[i].settings);
        g_keptImportSettings[i] = std::move(g_keptImportSettings.back());
        g_keptImportSettings.pop_back();
    }
}

std::vector<std::pair<std::string, std::shared_ptr<Object>>> GetDefaultImportSettings()
{
    std::vector<std::pair<std::string, std::shared_ptr<Object>>> result;
    for (const KeptImportSettings& kept : g_keptImportSettings)
        result.emplace_back(kept.metaPath, kept.settings);
    return result;
}

void DrawInspectorMeshRenderer(MeshRenderer& object, ReflectedTypeBase* type, std::string_view fieldName,
                               const editor_utils::VarInfo& varInfo, const SkipSerializationHelper& prevSerializationInfo)
{
    DrawInspectorObjectWithFieldsOrCustomFunction(&object, type, fieldName, varInfo, prevSerializationInfo, true);

    ImGui::SetNextItemOpen(true, ImGuiCond_Once);
    ImGui::PushItemFlag(ImGuiItemFlags_ReadOnly, true);
    if (ImGui::TreeNode("stats"))
    {
        const std::shared_ptr<GameObject> owner = object.gameObject();
        const std::shared_ptr<Camera> camera = Camera::GetMain(owner ? owner->GetScene() : nullptr);
        if (!camera)
            ImGui::TextUnformatted("no stats");
        else
        {
            const float coverage = camera->CalcApproxScreenCoverage(object);
            const GameplayRenderData* renderData = SceneSystem<GameplayRenderData>::Get(camera.get());
            const RectInt rect = renderData ? renderData->GetWindowRect() : RectInt({0, 0}, {0, 0});
            const float width = static_cast<float>(rect.max.x - rect.min.x);
            const float height = static_cast<float>(rect.max.y - rect.min.y);
            ImGui::Text("LodFloat %.3f", static_cast<double>(ICamera::ScreenCoverageToMeshLodFloat(coverage)));
            ImGui::Text("Current Lod %.3f", static_cast<double>(object.currentLodFloat));
            ImGui::Text("Pixels coverage %.1f", static_cast<double>(width * coverage * height));
        }
        ImGui::TreePop();
    }
    ImGui::PopItemFlag();
}

void DrawInspectorWithImporter(Object* object, AssetImporter* importer, ReflectedTypeBase* /*type*/, const std::string& fieldName,
                               const editor_utils::VarInfo& varInfo, const SkipSerializationHelper& prevSerializationInfo)
{
    AssetDatabase* database = AssetDatabase::Get();
    const std::string assetPath(database && object ? database->GetAssetFilePath(varInfo.rootObject) : std::string_view());
    if (assetPath.empty())
        return;
    if (ReflectedTypeBase* metaType = importer ? importer->GetMetaType() : nullptr)
    {
        const std::string metaPath = assetPath + ".meta";
        std::shared_ptr<Object> settings;
        for (const KeptImportSettings& kept : g_keptImportSettings)
            if (kept.metaPath == metaPath)
                settings = kept.settings;
        // Asked of the database only when the file is there: a missing one would warn every frame.
        if (!settings && database->GetLastModificationTime(metaPath) != 0)
            settings = EditorAssetDatabase::Load(metaPath, metaType);
        // Without a file the defaults are kept between frames, so that edits on their copy last.
        if (!settings)
            settings = KeptDefaults(metaPath, database->AssetFilePathToSystemPath(assetPath) + ".meta", metaType);
        else
            for (KeptImportSettings& kept : g_keptImportSettings)
                if (kept.settings == settings)
                    kept.ticksSinceReferenced = 0;
        DrawInspectorObject(settings);
    }

    ImGui::PushItemFlag(ImGuiItemFlags_ReadOnly, true);
    DrawInspectorObjectWithFieldsOrCustomFunction(object, object->GetType(), fieldName, varInfo, prevSerializationInfo, true);
    ImGui::PopItemFlag();
}

void DrawInspectorGenericObject(GenericObject& object, const std::string& fieldName, const editor_utils::VarInfo& varInfo,
                                const SkipSerializationHelper& prevSerializationInfo)
{
    if (!object.type || !object.data)
        return;
    // Held: a finished edit re-reads the value, which then gets new storage (and maybe a type).
    const std::shared_ptr<ReflectedGenericObject> type = object.type;
    void* const data = object.data;
    ImGui::SetNextItemOpen(true, ImGuiCond_Once);
    if (!ImGui::TreeNode(fieldName.c_str()))
        return;
    // Edited in place, on the path of the stored layout ("data" then the field): a report
    // re-serializes the changed value, and a field the entry does not list yet is forced in.
    const editor_utils::VarInfo dataPath = varInfo.Child("data");
    const SkipSerializationHelper dataSkip = prevSerializationInfo.GetChild("data");
    for (const ReflectedField& field : type->fields)
    {
        // After a re-read the remaining rows wait for the next frame and the new storage.
        if (object.type != type || object.data != data)
            break;
        DrawInspector(field.GetPtr(data), field.type, &field, dataPath.Child(field.name), dataSkip.GetChild(field.name), true, {});
    }
    ImGui::TreePop();
}

bool UniformShouldBeExposedToInspector(const gfx::UniformInfo& info)
{
    return info.num == 1 && Shader::IsPublicShaderUniformName(info.name) &&
           (info.type == gfx::UniformType::Sampler || info.type == gfx::UniformType::Vec4);
}

void DrawInspectorShaderParams(ShaderParameters& params, const editor_utils::VarInfo& varInfo, const std::string& fieldName,
                               const SkipSerializationHelper& skipSerializationHelper)
{
    ImGui::SetNextItemOpen(true, ImGuiCond_Once);
    if (!ImGui::TreeNode(fieldName.c_str()))
        return;
    const Shader* shader = ShaderOfRoot(varInfo.rootObject);
    const ShaderVariantCompiled compiled = shader ? shader->GetCompiledVariant(0) : ShaderVariantCompiled();
    if (shader && gfx::isValid(compiled.vsHandle) && gfx::isValid(compiled.fsHandle))
    {
        // A shader has a few dozen uniforms at most.
        constexpr uint16_t kMaxUniforms = 128;
        gfx::UniformHandle handles[kMaxUniforms];
        const uint16_t count = std::min(gfx::getShaderUniforms(compiled.fsHandle), kMaxUniforms);
        gfx::getShaderUniforms(compiled.fsHandle, handles, count);
        for (uint16_t i = 0; i < count; ++i)
        {
            gfx::UniformInfo info;
            gfx::getUniformInfo(handles[i], info);
            if (UniformShouldBeExposedToInspector(info))
                DrawUniformRow(params, *shader, info, varInfo, skipSerializationHelper);
        }
    }
    DrawInspectorObjectWithFieldsOrCustomFunction(&params, ShaderParameters::TypeOf(), "raw", varInfo, skipSerializationHelper, true);
    ImGui::TreePop();
}
} // namespace InspectorUtils
