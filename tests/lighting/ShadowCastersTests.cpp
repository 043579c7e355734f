// The shadow renderer's casters drawn through the renderer's own mesh drawing on the Recording
// device: the static pass draws static casters, the dynamic pass dynamic ones, each into its
// split view with the depth-only shader; renderers that cast no shadow are left out.

#include <catch2/catch.hpp>

#include "mesh/MeshDrawingTestSupport.h"

#include "lighting/Light.h"
#include "lighting/ShadowRenderer.h"
#include "lighting/ShadowSettings.h"
#include "lighting/ShadowmapBuffer.h"

#include <memory>
#include <string>
#include <vector>

using namespace mesh_drawing_tests;

TEST_CASE("Shadow casters go through the mesh drawing: static and dynamic passes, casters only", "[lighting]")
{
    Run run("shadow-casters");
    REQUIRE(run.device.ok);
    REQUIRE(ShadowCasters::Get() == nullptr);
    const std::shared_ptr<Shader> shader = run.UnlitShader();
    shader->depthOnlyShader = run.UnlitShader("depth");
    const std::shared_ptr<Material> material = run.MakeMaterial(shader);
    const auto cube = MakeCube();
    run.Add(cube, material, {0.0f, 0.5f, 3.0f}, true, 0, "static");
    run.Add(cube, material, {1.5f, 0.5f, 3.0f}, false, 0, "dynamic");
    const auto noShadow = run.Add(cube, material, {-1.5f, 0.5f, 3.0f}, false, 0, "no shadow");
    noShadow->SetEnabled(false); // the caster tree takes the flag as the renderer is enabled
    noShadow->castsShadows = false;
    noShadow->SetEnabled(true);

    auto atlas = std::make_shared<ShadowmapBuffer>();
    atlas->Init(1024);
    Render::RenderData data;
    data.shadowmap = atlas;
    data.gBuffer.size = {64, 64};
    auto settings = std::make_shared<ShadowSettings>();
    settings->resolutionDynamic = settings->resolutionStatic = 256;
    ShadowRenderer staticRenderer, dynamicRenderer;
    staticRenderer.settings = dynamicRenderer.settings = settings;

    auto go = scene_tests::MakeObject("sun");
    go->AddComponent<Transform>()->SetRotation(qx::Quaternion::FromEulerAngles({0.9f, 0.3f, 0.0f}));
    auto sun = go->AddComponent<DirLight>();
    run.scene->AddGameObject(go);

    Time::BeginRenderFrame(0.0);
    staticRenderer.Draw(&data, sun.get(), run.camera, run.scene, true);
    dynamicRenderer.Draw(&data, sun.get(), run.camera, run.scene, false);
    gfx::frame();

    const gfx::RecordedFrame* frame = gfx::getRecordedFrame();
    REQUIRE(frame);
    std::vector<const gfx::RecordedView*> splitViews;
    for (const gfx::RecordedView& view : frame->views)
        if (view.name == "Shadowmap view 1")
            splitViews.push_back(&view);
    REQUIRE(splitViews.size() == 2); // the static pass's, then the dynamic pass's
    const auto instances = [](const gfx::RecordedView& view) {
        uint32_t n = 0;
        for (const gfx::RecordedDraw& draw : view.draws)
        {
            CHECK(draw.drawn);
            CHECK(draw.numIndices == kCubeLodIndices[0]);
            n += draw.numInstances;
        }
        return n;
    };
    CHECK(instances(*splitViews[0]) == 1);
    CHECK(instances(*splitViews[1]) == 1);
    CHECK(splitViews[0]->frameBuffer.idx == atlas->shadowmap.idx);
    // Depth only: the draws write depth and no colour.
    for (const gfx::RecordedView* view : splitViews)
        for (const gfx::RecordedDraw& draw : view->draws)
        {
            CHECK((draw.state & gfx::GFX_STATE_WRITE_Z) != 0);
            CHECK((draw.state & gfx::GFX_STATE_WRITE_RGB) == 0);
        }
    // The static split covers the box of everything drawn (the default whole-scene split).
    const qx::Vector4 params = atlas->params.at(staticRenderer.GetRegions(sun.get())[0]);
    CHECK(params.z == Approx(run.render.CalcRenderAABB(run.scene, false).GetSize().Length() * 100.0f));

    staticRenderer.Term(&data);
    dynamicRenderer.Term(&data);
    atlas->Term();
    shader->depthOnlyShader.reset();
}
