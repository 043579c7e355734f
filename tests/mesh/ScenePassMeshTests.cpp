// The scene passes drawing a scene's mesh renderers on the Recording device: the depth pre-pass
// draws them with the depth-only shader writing depth alone, the geometry view draws them in
// colour without writing depth again; without the pre-pass the geometry view writes depth.

#include "MeshDrawingTestSupport.h"

#include "render/RenderSettings.h"

using namespace mesh_drawing_tests;

TEST_CASE("DrawSceneToTexture draws the scene's renderers: depth alone in the pre-pass, colour over it in the geometry view",
          "[meshes]")
{
    Run run("scene-passes");
    REQUIRE(run.device.ok);
    const auto shader = run.UnlitShader();
    const auto depthOnly = run.UnlitShader("depth");
    run.render.defaultAssets->depthOnlyShaderDefault = depthOnly;
    run.Add(MakeCube(), run.MakeMaterial(shader), {0, 0, 10});
    Render& render = run.render;
    // The light uniforms the geometry view is given (the renderer of the fixture is not started).
    render.u_dirLightDirHandle = gfx::createUniform("u_lightDir", gfx::UniformFreq::View, gfx::UniformType::Vec4);
    render.u_dirLightColorHandle = gfx::createUniform("u_lightColor", gfx::UniformFreq::View, gfx::UniformType::Vec4);
    render.renderSettings = std::make_shared<RenderSettings>();
    RenderSettings& settings = *render.renderSettings;
    settings.ssao = false;
    settings.fxaa = false;
    Render::RenderData data;
    render.InitRenderData(data, qx::Vector2Int(64, 64), qx::Vector2Int(64, 64), 0, BackBufferFormat::Rgba8, false);
    REQUIRE(data.IsValid());
    Render::DrawSceneParams params;
    params.scene = run.scene;
    params.camera = &run.camera;
    params.drawDynamic = params.drawStatic = true;

    for (const bool prepass : {true, false})
    {
        INFO((prepass ? "with the depth pre-pass" : "without it"));
        settings.zPrepass = prepass;
        Time::BeginRenderFrame(0.0);
        render.DrawSceneToTexture(data, params);
        gfx::frame();
        const gfx::RecordedFrame* frame = gfx::getRecordedFrame();
        REQUIRE(frame);
        const gfx::RecordedView* depth = nullptr;
        const gfx::RecordedView* geometry = nullptr;
        for (const gfx::RecordedView& view : frame->views)
        {
            if (view.name == "DrawSceneToTexture_DepthPrepass")
                depth = &view;
            else if (view.name == "DrawSceneToTexture_Geometry")
                geometry = &view;
        }
        REQUIRE(geometry);
        REQUIRE(geometry->draws.size() == 1);
        const gfx::RecordedDraw& lit = geometry->draws[0];
        CHECK(lit.program == shader->GetCompiledVariant(0).program);
        CHECK(lit.numIndices == 36);
        CHECK((lit.state & gfx::GFX_STATE_WRITE_RGB) == gfx::GFX_STATE_WRITE_RGB);
        CHECK(((lit.state & gfx::GFX_STATE_WRITE_Z) != 0) == !prepass);
        if (!prepass)
        {
            CHECK(depth == nullptr);
            continue;
        }
        REQUIRE(depth);
        REQUIRE(depth->draws.size() == 1);
        const gfx::RecordedDraw& z = depth->draws[0];
        CHECK(z.program == depthOnly->GetCompiledVariant(0).program);
        CHECK(z.numIndices == 36);
        CHECK((z.state & (gfx::GFX_STATE_WRITE_RGB | gfx::GFX_STATE_WRITE_A)) == 0);
        CHECK((z.state & gfx::GFX_STATE_WRITE_Z) != 0);
    }
    render.TermRenderData(data);
}
