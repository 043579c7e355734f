#pragma once
// Fixtures of the lighting bake tests: a probe run whose database also reads scene
// environments and probe fields, a game asset "lighting/env.asset" holding an environment and
// its field, a static floor to place probes over, a host that records what the bake asks of the
// editor (field edits go on into the asset's tree) and an asset-actions host that keeps the
// performed actions.

#include "ProbeRenderTestSupport.h"

#include "assets/UndoableAssetActions.h"
#include "core/EngineClock.h"
#include "core/ProgressModalWindow.h"
#include "core/System.h"
#include "lighting/SHField.h"
#include "lighting/bake/LightingBakeHost.h"
#include "lighting/bake/ProbeFieldBake.h"
#include "render/DefaultRenderAssets.h"
#include "render/RenderSettings.h"
#include "render/Texture.h"
#include "scene/Scene.h"
#include "scene/SceneEnvironment.h"
#include "serialization/SerializationInfoStorage.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lighting_bake_tests
{
namespace fs = std::filesystem;

/// Shaders, textures, materials, scene environments and probe fields.
inline SerializationInfoStorage& BakeTypes()
{
    static SerializationInfoStorage types;
    if (types.GetAllTypes().empty())
    {
        types.Register(mesh_drawing_tests::ShaderTextureMaterialTypes());
        types.Register(SceneEnvironment::TypeOf());
        types.Register(SHField::TypeOf());
    }
    return types;
}

/// What the bake asked of the editor, in order: frame snapshots by name, "begin", "end", the
/// names of recorded field edits, "save".
struct RecordingHost final : ILightingBakeHost
{
    RecordingHost() { LightingBakeHost::Set(this); }
    ~RecordingHost() override { LightingBakeHost::Set(nullptr); }
    RecordingHost(const RecordingHost&) = delete;
    RecordingHost& operator=(const RecordingHost&) = delete;

    void BeginAtomicAction() override { calls.emplace_back("begin"); }
    void EndAtomicAction() override { calls.emplace_back("end"); }
    void ApplyFieldChange(const std::shared_ptr<Object>& object, std::string_view fieldName) override
    {
        calls.emplace_back(fieldName);
        editor_utils::undoable_actions::execute::ApplyFieldChange(object, fieldName, nullptr);
    }
    void SaveAllDirty() override { calls.emplace_back("save"); }
    void SaveCurrentFrame(std::string_view name) override { calls.emplace_back(name); }
    std::shared_ptr<Texture> LoadTexture(std::string_view assetPath) override { return AssetDatabase::Get()->Load<Texture>(assetPath); }

    std::vector<std::string> calls;
};

/// Keeps the actions the asset actions performed.
struct AssetActionsRecorder final : editor_utils::IAssetActionsHost
{
    AssetActionsRecorder() { editor_utils::SetAssetActionsHost(this); }
    ~AssetActionsRecorder() override { editor_utils::SetAssetActionsHost(nullptr); }
    AssetActionsRecorder(const AssetActionsRecorder&) = delete;
    AssetActionsRecorder& operator=(const AssetActionsRecorder&) = delete;

    void SetDirty(std::string_view assetFilePath) override { dirty.emplace_back(assetFilePath); }
    void AddDoneAction(std::unique_ptr<editor_utils::UndoableAction> action) override { actions.push_back(std::move(action)); }
    void BeginAtomicAction() override {}
    void EndAtomicAction() override {}

    /// The performed actions of type T.
    template <class T>
    int CountOf() const
    {
        return int(std::count_if(actions.begin(), actions.end(), [](const auto& a) { return dynamic_cast<const T*>(a.get()) != nullptr; }));
    }

    std::vector<std::string> dirty;
    std::vector<std::unique_ptr<editor_utils::UndoableAction>> actions;
};

/// A probe run at 16 texels a face (64 probes to a bulk) over a static 3 × 0.2 × 3 floor, with
/// the asset "lighting/env.asset" (an environment and its field of cell size 1) in the scene.
class BakeRun
{
public:
    static constexpr const char* kEnvAsset = "lighting/env.asset";
    static constexpr const char* kIrradiance = "game/lighting/env_irradiance_texture.dds";
    static constexpr const char* kVisibility = "game/lighting/env_visibility_texture.dds";

    explicit BakeRun(const std::string& name, gfx::RendererType::Enum type = gfx::RendererType::Noop, int resolution = 16)
        : run("bake-" + name, type, [](gfx::Init& init) { init.noopCaps.maxTextureSize = 1024; })
    {
        if (!run.device.ok)
            return;
        run.workspace->database->SetTypeRegistry(&BakeTypes());
        if (!run.render->renderSettings)
            run.render->renderSettings = std::make_shared<RenderSettings>();
        run.render->renderSettings->probeSampleResolution = resolution;
        // The probe grid drawer's two spheres: stand-in cubes (the fixture's database imports no models).
        DefaultRenderAssets& assets = *run.render->GetDefaultAssets();
        assets.unitSphere = mesh_drawing_tests::MakeCube();
        assets.unitSplitFlippedSphere = mesh_drawing_tests::MakeCube();
        run.workspace->WriteGame(kEnvAsset, "SceneEnvironment$env:\n  shField: $field\n  skyboxColor: [0.5, 0.5, 0.5, 1]\n"
                                            "SHField$field:\n  cellSize: 1\n  searchForFallbackProbePosition: false\n");
        run.workspace->WriteGame("lighting/bare.asset", "SceneEnvironment$env:\n  skyboxColor: [0.5, 0.5, 0.5, 1]\n");
        env = run.workspace->database->Load<SceneEnvironment>(std::string(kEnvAsset) + "$env");
        REQUIRE(env);
        REQUIRE(env->shField);
        field = env->shField;
        run.scene->environment = env;
    }

    /// The floor the probes stand over.
    void AddFloor(const Color& color = Color(1.0f, 1.0f, 1.0f, 1.0f))
    {
        run.AddBox(qx::Vector3(0.0f, 0.0f, 0.0f), qx::Vector3(3.0f, 0.2f, 3.0f), color);
    }

    probe_render_tests::ProbeRun run;
    std::shared_ptr<SceneEnvironment> env;
    std::shared_ptr<SHField> field;
};

/// The calls of a first bake of a field that already has its asset.
inline std::vector<std::string> FirstBakeCalls()
{
    return {"Baking SH", "begin", "boundingBox", "gridSize", "fallback", "bakedIntensityMultiplier", "end",
            "irradianceTexture", "visibilityTexture", "save"};
}
} // namespace lighting_bake_tests
