// The probe grid drawer on the Recording device: nothing with the default debug values; at
// scale 1 one white sphere per probe the field has, at its cell corner and half a cell across;
// the field's debug cell alone; the depth view's split sphere and uniform; the freshly placed
// positions of "draw calc poses" (none for a locked field); and the rebake of the current scene
// at most once a second of injected time.

#include "LightingBakeTestSupport.h"

#include "lighting/LightingBake.h"
#include "lighting/bake/ProbeGridDrawerSystem.h"
#include "render/DefaultRenderAssets.h"
#include "scene/SceneManager.h"
#include "scene/Time.h"
#include "serialization/DbgVars.h"

#include <catch2/catch.hpp>

#include <array>

using namespace lighting_bake_tests;

namespace
{
/// Puts the drawer's debug variables back to their defaults.
struct DebugValues
{
    DebugValues() { Reset(); }
    ~DebugValues() { Reset(); }
    static void Reset()
    {
        dbg_drawProbesScale = 0.0f;
        dbg_drawProbesDepth = false;
        dbg_drawCalcPoses = false;
        dbg_rebakeEveryFrame = false;
    }
};

/// Counts the environment bakes the buttons ask for.
struct CountingBake final : ILightingBake
{
    CountingBake() { LightingBake::Set(this); }
    ~CountingBake() override { LightingBake::Set(nullptr); }
    bool BakeEnvironment(const std::shared_ptr<SceneEnvironment>&, const std::shared_ptr<Scene>& scene, bool clean) override
    {
        scenes.push_back(scene);
        cleans.push_back(clean);
        times.push_back(Time::unscaledTime());
        return true;
    }
    bool BakeField(const std::shared_ptr<SHField>&, const std::shared_ptr<Scene>&, bool) override
    {
        ++fieldBakes;
        return true;
    }
    std::vector<std::shared_ptr<Scene>> scenes;
    std::vector<bool> cleans;
    std::vector<double> times;
    int fieldBakes = 0;
};

/// A 3 × 3-tile irradiance texture whose CPU copy holds a probe in every tile but those listed.
std::shared_ptr<Texture> TilesTexture(const std::vector<int>& emptyTiles)
{
    constexpr int width = 3 * SHField::pixelsPerIrradianceProbe;
    auto texture = std::make_shared<Texture>();
    texture->size = {width, width};
    std::vector<float> texels(size_t(width) * width * 4, 1.0f);
    for (int tile : emptyTiles)
        texels[(size_t((tile / 3) * 8) * width + size_t((tile % 3) * 8)) * 4 + 3] = 0.0f;
    texture->rawRGBA32F =
        image::imageAlloc(image::getDefaultAllocator(), image::TextureFormat::RGBA32F, width, width, 1, 1, false, false, texels.data());
    return texture;
}

/// The translation and the scale on x of an instance.
std::pair<qx::Vector3, float> PlaceOf(const InstancedMeshRenderer::InstanceInfo& instance)
{
    const qx::Matrix4 m = qx::Matrix4::FromAffineTransform(instance.transform);
    return {m.GetColumn(3).xyz(), m.GetColumn(0).xyz().Length()};
}

/// The drawer material's "uparam_giPreviewSettings" (9s when it has none).
std::array<float, 4> PreviewSettings(const ProbeGridDrawerSystem& drawer)
{
    const qx::Vector4 v = drawer.meshRenderer.material->params.GetVector4("uparam_giPreviewSettings", qx::Vector4(9, 9, 9, 9));
    return {v.x, v.y, v.z, v.w};
}

/// A drawer of the run's scene, the field a 2 × 2 × 2 grid of cell size 2 from (1, 0, −1)
/// whose tile 3 (cell (0, 1, 1)) holds no probe.
struct DrawerRun
{
    explicit DrawerRun(const std::string& name)
        : b("drawer-" + name)
    {
        if (!b.run.device.ok)
            return;
        b.field->gridSize = {2, 2, 2};
        b.field->cellSize = 2.0f;
        b.field->boundingBox = AABB(qx::Vector3(1.0f, 0.0f, -1.0f), qx::Vector3(5.0f, 4.0f, 3.0f));
        b.field->irradianceTexture = TilesTexture({3});
        drawer.scene = b.run.scene;
        REQUIRE(drawer.Init());
    }
    ~DrawerRun() { drawer.Term(); }

    DebugValues debug;
    BakeRun b;
    ProbeGridDrawerSystem drawer;
};
} // namespace

TEST_CASE("Probe grid drawer: the spheres of the field's probes, steered by the debug variables", "[lighting]")
{
    DrawerRun d("spheres");
    REQUIRE(d.b.run.device.ok);
    const DefaultRenderAssets& assets = *d.b.run.render->GetDefaultAssets();
    CountingBake bake;
    const std::vector<InstancedMeshRenderer::InstanceInfo>& instances = d.drawer.meshRenderer.instances;

    SECTION("default values: no instance and no bake")
    {
        d.drawer.RenderUpdate();
        CHECK(instances.empty());
        CHECK(bake.scenes.empty());
        CHECK(bake.fieldBakes == 0);
    }
    SECTION("scale 1: one white sphere per probe, at its cell corner, half a cell across")
    {
        dbg_drawProbesScale = 1.0f;
        d.drawer.RenderUpdate();
        std::vector<qx::Vector3> expected;
        for (int x = 0; x < 2; ++x)
            for (int y = 0; y < 2; ++y)
                for (int z = 0; z < 2; ++z)
                    if (!(x == 0 && y == 1 && z == 1))
                        expected.emplace_back(1.0f + 2.0f * float(x), 2.0f * float(y), -1.0f + 2.0f * float(z));
        REQUIRE(instances.size() == expected.size());
        for (size_t i = 0; i < instances.size(); ++i)
        {
            CAPTURE(i);
            const auto [position, scale] = PlaceOf(instances[i]);
            CHECK(position == expected[i]);
            CHECK(scale == Approx(1.0f));
            CHECK(instances[i].color == Color(1.0f, 1.0f, 1.0f, 1.0f));
        }
        REQUIRE(assets.unitSphere);
        CHECK(d.drawer.meshRenderer.mesh == assets.unitSphere);
        CHECK(d.drawer.meshRenderer.IsFrustumCullingEnabled());
        REQUIRE(d.drawer.meshRenderer.material);
        CHECK(PreviewSettings(d.drawer) == std::array<float, 4>{0.0f, 0.0f, 0.0f, 0.0f});
        // The renderer draws with the scene's instanced renderers.
        const std::vector<InstancedMeshRenderer*>& list = d.b.run.scene->enabledInstancedMeshRenderers;
        CHECK(std::count(list.begin(), list.end(), &d.drawer.meshRenderer) == 1);

        // A new frame starts from nothing.
        d.drawer.RenderUpdate();
        CHECK(instances.size() == expected.size());
        dbg_drawProbesScale = 0.5f;
        d.drawer.RenderUpdate();
        CHECK(PlaceOf(instances[0]).second == Approx(0.5f));
        dbg_drawProbesScale = 0.0f;
        d.drawer.RenderUpdate();
        CHECK(instances.empty());
    }
    SECTION("the field's debug cell alone")
    {
        dbg_drawProbesScale = 1.0f;
        d.b.field->dbgSphere = {1, 0, 1};
        d.drawer.RenderUpdate();
        REQUIRE(instances.size() == 1);
        CHECK(PlaceOf(instances[0]).first == qx::Vector3(3.0f, 0.0f, 1.0f));
        d.b.field->dbgSphere = {0, 1, 1}; // no probe there
        d.drawer.RenderUpdate();
        CHECK(instances.empty());
    }
    SECTION("the depth view: the split flipped sphere at 0.01, the visibility uniform, culling off")
    {
        dbg_drawProbesScale = 1.0f;
        dbg_drawProbesDepth = true;
        d.drawer.RenderUpdate();
        REQUIRE(instances.size() == 7);
        CHECK(PlaceOf(instances[0]).second == Approx(0.01f));
        REQUIRE(assets.unitSplitFlippedSphere != assets.unitSphere);
        CHECK(d.drawer.meshRenderer.mesh == assets.unitSplitFlippedSphere);
        CHECK(PreviewSettings(d.drawer) == std::array<float, 4>{1.0f, 0.0f, 0.0f, 0.0f});
        CHECK_FALSE(d.drawer.meshRenderer.IsFrustumCullingEnabled());
    }
    SECTION("no environment, no field or an empty grid: nothing")
    {
        dbg_drawProbesScale = 1.0f;
        d.b.field->gridSize = {2, 0, 2};
        d.drawer.RenderUpdate();
        CHECK(instances.empty());
        d.b.field->gridSize = {2, 2, 2};
        d.b.env->shField.reset();
        d.drawer.RenderUpdate();
        CHECK(instances.empty());
        d.b.run.scene->environment.reset();
        d.drawer.RenderUpdate();
        CHECK(instances.empty());
    }
}

TEST_CASE("Probe grid drawer: \"draw calc poses\" shows a fresh placement, none for a locked field", "[lighting]")
{
    DrawerRun d("calc-poses");
    REQUIRE(d.b.run.device.ok);
    d.b.AddFloor();
    // Every cell holds a probe: a texture without a CPU copy.
    d.b.field->irradianceTexture = std::make_shared<Texture>();
    d.b.field->cellSize = 1.0f;
    d.b.field->useSubdiv = false;
    qx::Vector3 corner(0.0f, 0.0f, 0.0f);
    qx::Vector3Int grid(0, 0, 0);
    const ProbePlacement fresh = CalcProbePlacement(d.b.run.scene, d.b.field->probesOriginShift, 1.0f, corner, grid, false, false, true);
    REQUIRE(fresh.allPositions.size() > 1);
    d.b.field->gridSize = grid;
    // The field's own box lies elsewhere, so the two views differ.
    d.b.field->boundingBox = AABB(qx::Vector3(100.0f, 0.0f, 0.0f), qx::Vector3(101.0f, 1.0f, 1.0f));
    dbg_drawProbesScale = 1.0f;
    dbg_drawCalcPoses = true;
    const std::vector<InstancedMeshRenderer::InstanceInfo>& instances = d.drawer.meshRenderer.instances;

    d.drawer.RenderUpdate();
    REQUIRE(instances.size() == fresh.allPositions.size());
    for (size_t i = 0; i < instances.size(); ++i)
        CHECK(PlaceOf(instances[i]).first == fresh.allPositions[i]);
    // Kept while the view stays on, dropped when it goes off.
    CHECK(d.drawer.calcPlacement.allPositions.size() == fresh.allPositions.size());
    dbg_drawCalcPoses = false;
    d.drawer.RenderUpdate();
    CHECK(d.drawer.calcPlacement.allPositions.empty());
    CHECK(PlaceOf(instances[0]).first == qx::Vector3(100.0f, 0.0f, 0.0f));

    // A locked field places on its empty grid: nothing to show.
    d.b.field->lockPlacement = true;
    dbg_drawCalcPoses = true;
    d.drawer.RenderUpdate();
    CHECK(instances.empty());
}

TEST_CASE("Probe grid drawer: the rebake mode bakes the current scene at most once a second", "[lighting]")
{
    DrawerRun d("rebake");
    REQUIRE(d.b.run.device.ok);
    CountingBake bake;
    SceneManager manager;
    manager.currentScene = d.b.run.scene;
    // A second scene with its own environment and drawer, not the current one.
    auto other = scene_tests::MakeScene();
    other->environment = d.b.env;
    ProbeGridDrawerSystem otherDrawer;
    otherDrawer.scene = other;
    REQUIRE(otherDrawer.Init());

    Time time;
    time.settings = std::make_shared<TimeSettings>();
    time.settings->updatesPerSecond = 10;
    const double start = Time::unscaledTime();
    d.drawer.prevBakeTime = start;
    otherDrawer.prevBakeTime = start;
    dbg_rebakeEveryFrame = true;
    int ticks = 0;
    while (Time::unscaledTime() - start < 3.55)
    {
        time.Update();
        d.drawer.RenderUpdate();
        otherDrawer.RenderUpdate();
        ++ticks;
    }
    CHECK(ticks > 20);
    REQUIRE(bake.times.size() == 3);
    for (size_t i = 0; i < bake.times.size(); ++i)
    {
        CAPTURE(i);
        CHECK(bake.scenes[i] == d.b.run.scene);
        CHECK(bake.cleans[i]);
        CHECK(bake.times[i] - (i == 0 ? start : bake.times[i - 1]) > 1.0);
        CHECK(bake.times[i] - (i == 0 ? start : bake.times[i - 1]) < 1.2);
    }
    otherDrawer.Term();
    other->Term();
}
