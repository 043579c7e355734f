#pragma once
// Fixtures of the probe rendering tests: a device of the test's choice (its Noop caps adjustable),
// a shader workspace that compiles the engine's shaders for it, a running renderer with the
// material access and the scene environment system installed, a scene, unlit static boxes, and
// a watcher of the frames the probe rendering submits (through its frame function) that keeps
// what each recorded frame held.

#include "mesh/MeshDrawingTestSupport.h"
#include "render/ShaderAssetTestSupport.h"
#include "scene/SceneTestSupport.h"

#include "lighting/SceneEnvironmentSystem.h"
#include "lighting/bake/ProbePlacement.h"
#include "lighting/bake/SceneEnvironmentRenderer.h"
#include "mesh/Material.h"
#include "render/DefaultRenderAssets.h"
#include "render/Render.h"
#include "render/RenderInterfaces.h"
#include "scene/Transform.h"

#include <catch2/catch.hpp>
#include <gfx/gfx.h>
#include <image/image.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace probe_render_tests
{
/// What one frame the probe rendering ended held (Recording device only).
struct WatchedFrame
{
    uint32_t numReadBacks = 0;
    std::vector<gfx::RecordedView> views;
};

/// Watches (and, when starving, withholds) the frames the probe rendering ends.
struct FrameWatch
{
    FrameWatch() { s_current = this; SetProbeRenderFrameFunction(&Frame); }
    ~FrameWatch() { SetProbeRenderFrameFunction(nullptr); s_current = nullptr; }
    FrameWatch(const FrameWatch&) = delete;
    FrameWatch& operator=(const FrameWatch&) = delete;

    static uint32_t Frame()
    {
        const uint32_t number = gfx::frame();
        FrameWatch* watch = s_current;
        if (const gfx::RecordedFrame* recorded = gfx::getRecordedFrame())
            watch->frames.push_back(WatchedFrame{recorded->numReadBacks, recorded->views});
        else
            watch->frames.emplace_back();
        return watch->starve ? 0 : number;
    }

    /// The blits of the views of that name, frame after frame.
    std::vector<gfx::RecordedBlit> Blits(const std::string& viewName) const
    {
        std::vector<gfx::RecordedBlit> blits;
        for (const WatchedFrame& frame : frames)
            for (const gfx::RecordedView& view : frame.views)
                if (view.name == viewName)
                    blits.insert(blits.end(), view.blits.begin(), view.blits.end());
        return blits;
    }

    static inline FrameWatch* s_current = nullptr;
    std::vector<WatchedFrame> frames;
    bool starve = false;
};

/// Device, workspace, renderer and scene of one probe test.
class ProbeRun
{
public:
    explicit ProbeRun(const std::string& name, gfx::RendererType::Enum type = gfx::RendererType::Noop,
                      const std::function<void(gfx::Init&)>& adjust = {})
        : device(type, adjust, 64)
    {
        if (!device.ok)
            return;
        shader_asset_test::WorkspaceOptions options;
        options.targets = {type};
        workspace = std::make_unique<shader_asset_test::ShaderWorkspace>("probes-" + name, options);
        RenderInterfaces::SetMaterials(&material_render::Access());
        render = std::make_unique<Render>();
        REQUIRE(render->Init());
        REQUIRE(render->GetDefaultAssets());
        REQUIRE(environments.Init());
        scene = scene_tests::MakeScene();
    }
    ~ProbeRun()
    {
        if (!device.ok)
            return;
        objects.clear();
        scene->Term();
        scene.reset();
        unlit.reset();
        environments.Term();
        render->Term();
        render.reset();
        RenderInterfaces::SetMaterials(nullptr);
        workspace.reset();
    }
    ProbeRun(const ProbeRun&) = delete;
    ProbeRun& operator=(const ProbeRun&) = delete;

    /// A static box of colour at center with the given size, drawn unlit.
    void AddBox(const qx::Vector3& center, const qx::Vector3& size, const Color& color)
    {
        if (!unlit)
        {
            workspace->WriteGame("unlit.vs", mesh_drawing_tests::InstancedVs());
            workspace->WriteGame("unlit.fs", "#include \"common.sh\"\nuniform vec4 uparam_tint;\nvoid main() { o_color = uparam_tint; }\n");
            workspace->WriteGame("unlit.asset", shader_asset_test::ShaderAssetText("unlit.vs", "unlit.fs"));
            unlit = workspace->Load("unlit.asset");
            REQUIRE(unlit);
            REQUIRE(gfx::isValid(unlit->GetCompiledVariant(0).program));
            cube = mesh_drawing_tests::MakeCube();
        }
        auto material = std::make_shared<Material>();
        material->shader = unlit;
        material->SetColor("uparam_tint", color);
        auto go = scene_tests::MakeObject("level");
        auto transform = go->AddComponent<Transform>();
        transform->SetPosition(center);
        transform->SetScale(size);
        transform->SetTeleportedFlag();
        go->SetStatic(true);
        auto renderer = go->AddComponent<MeshRenderer>();
        scene->AddGameObject(go);
        renderer->SetMesh(cube);
        renderer->SetMaterial(material);
        objects.push_back(go);
    }

    /// A sky of one colour whose linear value is linear.
    void SetSky(const Color& linear)
    {
        scene->environment = std::make_shared<SceneEnvironment>();
        scene->environment->skyboxType = SkyboxType::Color;
        scene->environment->skyboxColor = Color::ToGamma(linear);
    }

    scene_tests::RegistryScope registry;
    mesh_drawing_tests::Run::Device device;
    std::unique_ptr<shader_asset_test::ShaderWorkspace> workspace;
    std::unique_ptr<Render> render;
    SceneEnvironmentSystem environments;
    std::shared_ptr<Scene> scene;
    std::shared_ptr<Shader> unlit;
    std::shared_ptr<Mesh> cube;
    std::vector<std::shared_ptr<GameObject>> objects;
};

/// A placement of the given positions, those listed in disabled turned off.
inline ProbePlacement Placement(const std::vector<qx::Vector3>& positions, const std::vector<size_t>& disabled = {}, float cellSize = 1.0f)
{
    ProbePlacement placement;
    placement.cellSize = cellSize;
    for (size_t t = 0; t < positions.size(); ++t)
    {
        const bool enabled = std::find(disabled.begin(), disabled.end(), t) == disabled.end();
        placement.allPositions.push_back(positions[t]);
        placement.isPositionEnabled.push_back(enabled);
        if (enabled)
            placement.enabledPositions.push_back(positions[t]);
    }
    return placement;
}

/// The floats of an image container.
inline const float* Floats(const image::ImageContainer* img)
{
    return static_cast<const float*>(img->data) + img->offset / sizeof(float);
}

/// The direction an irradiance tile texel stands for, as the convolution shaders and the
/// lighting lookup take it: the octahedral map spread over the tile's inner six texels.
inline qx::Vector3 TileTexelDirection(int x, int y)
{
    float px = (float(x) - 0.5f) / 6.0f * 2.0f - 1.0f, py = (float(y) - 0.5f) / 6.0f * 2.0f - 1.0f;
    if (std::fabs(px) > 1.0f)
        px = std::copysign(2.0f, px) - px, py = -py;
    if (std::fabs(py) > 1.0f)
        py = std::copysign(2.0f, py) - py, px = -px;
    qx::Vector3 n(px, py, 1.0f - std::fabs(px) - std::fabs(py));
    if (n.z < 0.0f)
    {
        const float nx = (1.0f - std::fabs(n.y)) * (n.x >= 0.0f ? 1.0f : -1.0f);
        const float ny = (1.0f - std::fabs(n.x)) * (n.y >= 0.0f ? 1.0f : -1.0f);
        n.x = nx, n.y = ny;
    }
    return n.Normalized();
}
} // namespace probe_render_tests
