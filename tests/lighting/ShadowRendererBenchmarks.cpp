// The dynamic shadow pass of one light with four splits over 2,000 casters on the Noop device,
// against CollectMeshesForDrawAll + DrawAllMeshes into four views alone: what the cascade
// fitting, views and region bookkeeping cost on top of the caster drawing they run.

#include <catch2/catch.hpp>

#include "mesh/MeshDrawingTestSupport.h"

#include "lighting/Light.h"
#include "lighting/ShadowRenderer.h"
#include "lighting/ShadowSettings.h"
#include "lighting/ShadowmapBuffer.h"

#include <memory>
#include <vector>

using namespace mesh_drawing_tests;

// Catch2 hides test cases with the !benchmark tag from a default run, so this one has to be
// selected by name or tag.
TEST_CASE("Shadow renderer: dynamic pass of 4 splits over 2,000 casters against the mesh drawing alone", "[lighting][!benchmark]")
{
    // Recording is switched off so that the cost of storing draws doesn't enter the timings.
    Run run("shadow-benchmark", gfx::RendererType::Noop, [](gfx::Init& init) { init.recording = false; });
    REQUIRE(run.device.ok);
    const std::shared_ptr<Shader> shader = run.UnlitShader();
    shader->depthOnlyShader = run.UnlitShader("depth");
    const std::shared_ptr<Material> material = run.MakeMaterial(shader);
    const auto cube = MakeCube();
    // A grid of 50 by 40 cubes: x runs from −25 to 24 and z from 2 to 41.
    for (int i = 0; i < 2000; ++i)
        run.Add(cube, material, {float(i % 50) - 25.0f, 0.5f, float(i / 50) + 2.0f}, false);

    auto atlas = std::make_shared<ShadowmapBuffer>();
    atlas->Init(2048);
    Render::RenderData data;
    data.shadowmap = atlas;
    data.gBuffer.size = {64, 64};
    auto settings = std::make_shared<ShadowSettings>();
    settings->resolutionDynamic = 512;
    settings->numSplits = 4;
    // One near plane for each of the four splits, in rising order.
    settings->splitNearPlanes = {0.0f, 5.0f, 15.0f, 30.0f};
    ShadowRenderer renderer;
    renderer.settings = settings;
    auto go = scene_tests::MakeObject("sun");
    auto sunTransform = go->AddComponent<Transform>();
    auto sun = go->AddComponent<DirLight>();
    run.scene->AddGameObject(go);
    sunTransform->SetRotation(qx::Quaternion::FromEulerAngles({0.9f, 0.3f, 0.0f}));

    // Both benchmarks run their bodies through this wrapper, so the frame overhead is the same in
    // both. Setting the view counter back to 1 keeps the ids from climbing over the many
    // iterations.
    const auto frame = [&](auto&& body) {
        Time::BeginRenderFrame(0.0);
        run.render.currentFreeViewId = 1;
        body();
        gfx::frame();
    };
    // One frame ahead of the timing lets the renderer take its four regions, so the benchmark
    // measures frames that already have them.
    frame([&]() { renderer.Draw(&data, sun.get(), run.camera, run.scene, false); });
    REQUIRE(renderer.GetRegions(sun.get()).size() == 4);

    BENCHMARK("ShadowRenderer::Draw, dynamic, 4 splits")
    {
        frame([&]() { renderer.Draw(&data, sun.get(), run.camera, run.scene, false); });
        // Returning a value keeps the optimiser from dropping the measured work.
        return renderer.lastRenderedFrame;
    };
    // Declared outside the benchmark, so its storage can be reused between iterations.
    std::vector<Render::MeshRendererToDraw> list;
    BENCHMARK("CollectMeshesForDrawAll + DrawAllMeshes into 4 views")
    {
        frame([&]() {
            for (int i = 0; i < 4; ++i)
            {
                const gfx::ViewId view = run.render.GetNextFreeViewId("caster view");
                // Collects again for each view, so the baseline pays for four collections as well
                // as four draws.
                run.render.CollectMeshesForDrawAll(list, run.camera, run.camera, run.scene, true, 0.0f, false);
                run.render.DrawAllMeshes(view, run.camera, list, run.scene, true, Render::GetDepthOnlyShader, true, true, true, false,
                                         false, false);
            }
        });
        return list.size();
    };
    // The renderer hands its regions back to the atlas, so it has to finish before the atlas does.
    renderer.Term(&data);
    atlas->Term();
    shader->depthOnlyShader.reset();
}
