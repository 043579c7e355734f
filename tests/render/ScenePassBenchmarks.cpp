// Benchmarks of the scene passes.
//
// On the Recording device: DrawSceneToTexture with every pass on (depth pre-pass and its copy,
// SSAO and its blur, the gradient sky, depth of field, exposure, FXAA, the debug view, the UI
// views and the presentation) against a plain sequence of the same device calls written out by
// hand, each inside the renderer's BeginFrame and SubmitFrame. The difference is what the pass
// logic itself costs on the CPU.
//
// On OpenGL (llvmpipe under Xvfb): one 1280 x 720 frame in a window with the shipped sky,
// blit and post-processing shaders: a gradient sky, a grid of 1,000 debug lines, the exposure
// and FXAA passes and the presentation to the back buffer, swapped to the window.

#include "render/RenderSystemTestSupport.h"
#include "render/RenderTestSupport.h"

#include "mesh/Mesh.h"
#include "render/Camera.h"
#include "render/DefaultRenderAssets.h"
#include "render/RenderBackend.h"
#include "render/RenderSettings.h"
#include "render/Texture.h"
#include "scene/Scene.h"
#include "TestGl.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

using namespace render_system_tests;

namespace
{
/// The scene's environment: a gradient sky.
class GradientSky final : public IRenderEnvironment
{
public:
    // The constructor registers this object's own address with RenderInterfaces, so the sky has to
    // stay alive and in place for as long as frames are drawn. The destructor sets the environment
    // to null and does not restore an earlier one, so two of these must not overlap.
    GradientSky()
    {
        environment.skyboxType = RenderEnvironment::Gradient;
        const float sky[4] = {0.3f, 0.5f, 0.9f, 1.0f}, ground[4] = {0.2f, 0.15f, 0.1f, 1.0f};
        // The clear colour and the sky colour are the same. As 8-bit RGBA, (0.3, 0.5, 0.9, 1) is
        // 0x4d80e6ff, the value the written-out sequence passes to setViewClear; change one and
        // the other must follow.
        std::memcpy(environment.skyboxColorForClear, sky, sizeof(sky));
        std::memcpy(environment.skyboxColor, sky, sizeof(sky));
        std::memcpy(environment.groundColor, ground, sizeof(ground));
        RenderInterfaces::SetEnvironment(this);
    }
    ~GradientSky() override { RenderInterfaces::SetEnvironment(nullptr); }
    // Answers the same for whichever scene is asked about, which lets the tests draw an empty
    // Scene and still get a sky.
    bool GetEnvironment(const Scene&, RenderEnvironment& out) const override
    {
        out = environment;
        return true;
    }
    void ApplyViewUniforms(gfx::ViewId, const Scene*) const override {}
    RenderEnvironment environment;
};

/// A UI that draws nothing, so the UI path runs without UI work.
class NoUI final : public IRenderUI
{
public:
    NoUI() { RenderInterfaces::SetUI(this); }
    ~NoUI() override { RenderInterfaces::SetUI(nullptr); }
    void DrawTo(const Scene&, gfx::ViewId, gfx::ViewId, bool, ICamera&) override {}
};

/// A unit cube around the origin (the sky box).
std::shared_ptr<Mesh> MakeCube()
{
    // Bits 0, 1 and 2 of the index choose the sign of x, y and z: corner 5 (binary 101) is (1, -1,
    // 1). The corners lie at -1 and 1, so a side is 2 long.
    std::vector<RawVertexData> vertices(8);
    for (int i = 0; i < 8; ++i)
        vertices[size_t(i)].pos = qx::Vector3(i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f);
    // Two triangles for each of the six faces, 36 indices in all; the written-out sky draw passes
    // that 36 as its index count.
    const std::vector<uint32_t> indices = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                                           2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    return Mesh::CreateFromRaw(vertices, indices);
}

/// A shader whose variant 0 is program.
std::shared_ptr<Shader> ShaderOf(gfx::ProgramHandle program)
{
    // variantsCompiled[0] must exist by the time the handle is written, and the resize and Unload
    // come before that write. Keep this order, or the handle may have no slot to go to.
    auto shader = std::make_shared<Shader>();
    shader->variants.resize(1);
    shader->Unload();
    shader->variantsCompiled[0].program = program;
    return shader;
}

/// The screen quad of the blits and the SSAO passes, in transient memory.
void Quad(float x0, float y0, float x1, float y1)
{
    // The layout is built once, on the first call: its stride is 0 until then. Three position
    // floats and two texture coordinates make five floats a vertex, hence the 20 floats for four
    // corners.
    static gfx::VertexLayout layout;
    if (layout.getStride() == 0)
        layout.begin().add(gfx::Attrib::Position, 3, gfx::AttribType::Float).add(gfx::Attrib::TexCoord0, 2, gfx::AttribType::Float).end();
    gfx::TransientVertexBuffer vb;
    gfx::TransientIndexBuffer ib;
    // Transient memory lasts for one frame, so the quad is filled again for each draw. When there
    // is no room, the function returns with no buffers bound.
    if (!gfx::allocTransientBuffers(&vb, layout, 4, &ib, 6))
        return;
    const float v[20] = {x0, y0, 0, 0, 0, x1, y0, 0, 1, 0, x1, y1, 0, 1, 1, x0, y1, 0, 0, 1};
    std::memcpy(vb.data, v, sizeof(v));
    // Both triangles share the diagonal between corners 1 and 3, and together they cover the
    // rectangle.
    const uint16_t order[6] = {1, 3, 2, 1, 0, 3};
    std::memcpy(ib.data, order, sizeof(order));
    gfx::setVertexBuffer(0, &vb);
    gfx::setIndexBuffer(&ib);
}

/// One blit as the renderer makes it: the quad, the source, a view of its own.
void PlainBlit(gfx::ViewId view, const char* name, gfx::TextureHandle source, gfx::FrameBufferHandle target, uint16_t w, uint16_t h,
               gfx::UniformHandle s_texColor, gfx::UniformHandle u_tint, gfx::ProgramHandle program, const float* proj, bool zwrite)
{
    // A null name leaves the view's name alone, for a caller that has already set it, as the blit
    // to the screen does.
    if (name)
        gfx::setViewName(view, name, INT32_MAX);
    gfx::setTexture(0, s_texColor, source);
    // The depth test passes for each pixel whatever the target's depth holds. Depth is written
    // only when zwrite is set, which here is the case for the final blit to the back buffer.
    gfx::setState(gfx::GFX_STATE_WRITE_RGB | gfx::GFX_STATE_WRITE_A | gfx::GFX_STATE_DEPTH_TEST_ALWAYS | (zwrite ? gfx::GFX_STATE_WRITE_Z : 0));
    // The corners at -0.5 and 0.5 match the orthographic volume of blitProj, so the quad fills the
    // view exactly. That is also why the view needs no clear below.
    Quad(-0.5f, 0.5f, 0.5f, -0.5f);
    gfx::setViewTransform(view, nullptr, proj);
    gfx::setViewFrameBuffer(view, target);
    gfx::setViewRect(view, 0, 0, w, h);
    gfx::setViewClear(view, gfx::GFX_CLEAR_NONE, 0, 1.0f, 0);
    const float white[4] = {1, 1, 1, 1};
    gfx::setUniform(u_tint, white);
    // Discarding everything after the draw keeps its texture, state and buffers from reaching the
    // next one. A caller that needs a second texture must set it before each call, as the
    // post-processing loop does with the depth texture in slot 1.
    gfx::submit(view, program, 0, gfx::GFX_DISCARD_ALL);
}
} // namespace

// One real frame first tells which views are used, then the same calls are written out in plain()
// and both are timed. The third benchmark times the frame bracket alone, which both others
// contain, so it can be subtracted from each. What is checked is the number of views, not each
// call.
TEST_CASE("DrawSceneToTexture with every pass on against the same device calls written out", "[render][!benchmark]")
{
    RenderRun run("bench-passes");
    REQUIRE(run.deviceOk);
    run.Start();
    Render& render = *run.render;
    TestMaterials materials;
    // One program serves all the materials and the sky shader, so the written-out sequence can
    // submit this handle for each pass.
    const gfx::ProgramHandle program = BlitProgram();
    DefaultRenderAssets& assets = *render.defaultAssets;
    assets.simpleBlitMat = materials.Make(program);
    assets.uberPostProcess = materials.Make(program);
    assets.ssao = materials.Make(program);
    assets.ssaoBlurX = materials.Make(program);
    assets.ssaoBlurY = materials.Make(program);
    assets.skyboxShader = ShaderOf(program);
    assets.skyboxMesh = MakeCube();
    RenderSettings& settings = *render.renderSettings;
    settings.preset.reset();
    settings.debugType = RenderDebugDrawType::None;
    // These switches decide how many views a frame takes. Changing one also means changing the
    // expected 12 and the matching part of plain().
    settings.zPrepass = true;
    settings.ssao = true;
    settings.fxaa = true;
    settings.dofFocusScale = 0.5f;
    settings.disablePostProcess = false;
    settings.fullResUI = false;
    // Both register themselves for the rest of the test. Being declared after run, they are
    // destroyed and unregistered before it.
    GradientSky sky;
    NoUI ui;

    Render::RenderData data;
    render.InitRenderData(data, qx::Vector2Int(1280, 720), qx::Vector2Int(1280, 720), 0, BackBufferFormat::Rgba8, true);
    REQUIRE(data.IsValid());
    // The window gets the same size as the game view, so the presentation covers 1280 x 720, the
    // rectangle plain() uses.
    render.windowSizeInPixels = qx::Vector2Int(1280, 720);
    ManualCamera camera;
    float proj[16];
    gfx::mtxProj(proj, 60.0f, 16.0f / 9.0f, 0.1f, 1000.0f, gfx::getCaps()->homogeneousDepth, gfx::Handedness::Left);
    camera.projectionMatrix = qx::Matrix4(proj);
    camera.viewMatrix = qx::Matrix4::Identity();
    Render::DrawSceneParams params;
    params.scene = std::make_shared<Scene>();
    params.camera = &camera;
    params.drawDynamic = params.drawStatic = params.applyPostProcessing = params.drawGizmos = params.isGameView = true;

    // Every pass is on: the views of the sequence, in order.
    render.BeginFrame();
    // plain() starts at this same id. The minus one cancels out in the count: if the peeked value
    // goes from 5 to 17, first is 4 and taken is 12.
    const int first = render.PeekNextFreeViewId() - 1;
    render.DrawSceneToTexture(data, params);
    const int taken = render.PeekNextFreeViewId() - 1 - first;
    render.SubmitFrame();
    // Twelve views: depth, its copy, SSAO, blur and geometry (5), three post-processing passes,
    // the debug view, and three for the UI and the screen. The test stops here on another number,
    // since the written-out sequence would no longer be a fair match.
    REQUIRE(taken == 12);

    const Render::GBuffer& g = data.gBuffer;
    const gfx::UniformHandle s_texColor = render.s_texColor, s_texSceneDepth = render.s_texSceneDepth;
    // The uniforms are looked up by name once, outside plain(), so these lookups do not count in
    // its time.
    const gfx::UniformHandle u_tint = render.GetOrCreateVectorUniform("u_tint");
    const gfx::UniformHandle u_dofParams = render.GetOrCreateVectorUniform("u_dofParams");
    const gfx::UniformHandle u_dofParams2 = render.GetOrCreateVectorUniform("u_dofParams2");
    const gfx::UniformHandle s_reflectionProbe = render.GetOrCreateTextureUniform("s_reflectionProbe");
    const gfx::UniformHandle u_skyboxSettings = render.GetOrCreateVectorUniform("uparam_skyboxSettings");
    const gfx::UniformHandle u_skyboxColor = render.GetOrCreateVectorUniform("u_skyboxColor");
    const gfx::UniformHandle u_groundboxColor = render.GetOrCreateVectorUniform("u_groundboxColor");
    const gfx::TextureHandle defaultCube = assets.defaultCubemap->handle;
    const Mesh& cube = *assets.skyboxMesh;
    // Writes the views straight to fixed ids from first on, without taking them from the renderer,
    // and returns the id after the last one used so that the caller can compare the count.
    const auto plain = [&] {
        gfx::ViewId v = gfx::ViewId(first);
        // Each declarator is finished before the next begins, so the ids rise from left to right:
        // depth gets first and geometry gets first + 4, although geometry is set up before the
        // others below.
        const gfx::ViewId depth = v++, depthBlit = v++, ssao = v++, blurX = v++, geometry = v++;
        gfx::setViewName(depth, "DrawSceneToTexture_DepthPrepass", INT32_MAX);
        gfx::setViewName(depthBlit, "DrawSceneToTexture_DepthPrepassBlit", INT32_MAX);
        gfx::setViewName(ssao, "DrawSceneToTexture_SSAO", INT32_MAX);
        gfx::setViewName(blurX, "DrawSceneToTexture_SSAOBlurX", INT32_MAX);
        gfx::setViewName(geometry, "DrawSceneToTexture_Geometry", INT32_MAX);
        const qx::Matrix4& view = camera.viewMatrix;
        const qx::Matrix4& projection = camera.projectionMatrix;
        gfx::setViewFrameBuffer(geometry, g.buffer);
        gfx::setViewRect(geometry, 0, 0, 1280, 720);
        // The scene is empty and has no light, so the light's direction and colour are both zero.
        const float zero[4] = {0, 0, 0, 0};
        gfx::setViewUniform(geometry, render.u_dirLightDirHandle, zero);
        gfx::setViewUniform(geometry, render.u_dirLightColorHandle, zero);
        // The clear flags are 0, so this view keeps the depth that the pre-pass view has cleared,
        // and the colour given here is not applied.
        gfx::setViewClear(geometry, 0, 0x4d80e6ff, 1.0f, 0);
        gfx::setViewTransform(geometry, &view, &projection);
        gfx::touch(geometry);
        // No mesh is drawn in the pre-pass, and a view without a draw needs a touch for its clear
        // to happen.
        gfx::touch(depth);
        gfx::setViewFrameBuffer(depth, g.buffer);
        gfx::setViewRect(depth, 0, 0, 1280, 720);
        gfx::setViewClear(depth, gfx::GFX_CLEAR_DEPTH, 0, 1.0f, 0);
        gfx::setViewTransform(depth, &view, &projection);
        // The copy gives later passes a depth texture to read while g.buffer, with the original
        // depth, is the target they draw into.
        gfx::blit(depthBlit, g.depthTextureCopy, 0, 0, g.depthTexture);
        const qx::Matrix4 viewProj = projection * view;
        const qx::Matrix4 viewProjInv = viewProj.Inverse(), viewInv = view.Inverse(), projInv = projection.Inverse();
        gfx::setUniform(render.u_gameViewProjInv, &viewProjInv);
        gfx::setUniform(render.u_gameViewInv, &viewInv);
        gfx::setUniform(render.u_gameProjInv, &projInv);
        gfx::setUniform(render.u_gameProj, &projection);
        gfx::setUniform(render.u_gameView, &view);
        gfx::setUniform(render.u_gameViewProj, &viewProj);
        const float ssaoParams[4] = {1, 1, 0.1f, 1.0001f};
        gfx::setUniform(render.u_ssaoParams, ssaoParams);
        float ortho[16];
        gfx::mtxOrtho(ortho, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 100.0f, 0.0f, gfx::getCaps()->homogeneousDepth, gfx::Handedness::Left);
        // SSAO and its blur share the projection and the size aoSize, which may differ from 1280 x
        // 720. They differ in target: the blur reads the texture that SSAO has written.
        for (gfx::ViewId pass : {ssao, blurX})
        {
            gfx::setViewTransform(pass, nullptr, ortho);
            gfx::setViewRect(pass, 0, 0, uint16_t(g.aoSize.x), uint16_t(g.aoSize.y));
            gfx::setViewClear(pass, gfx::GFX_CLEAR_NONE, 0, 1.0f, 0);
        }
        gfx::setViewFrameBuffer(ssao, g.ambientOcclusionBufferNonBlured);
        gfx::setViewFrameBuffer(blurX, g.ambientOcclusionBuffer);
        Quad(-0.5f, 0.5f, 0.5f, -0.5f);
        gfx::setTexture(0, s_texSceneDepth, g.depthTexture);
        gfx::setState(gfx::GFX_STATE_WRITE_R);
        gfx::submit(ssao, program);
        // The submit before this used up the buffers and the state, so the quad, the textures and
        // the write mask are set again.
        Quad(-0.5f, 0.5f, 0.5f, -0.5f);
        gfx::setTexture(0, s_texColor, g.ambientOcclusionTextureNonBlured);
        gfx::setTexture(1, s_texSceneDepth, g.depthTexture);
        gfx::setState(gfx::GFX_STATE_WRITE_R);
        gfx::submit(blurX, program);
        // The sky.
        gfx::setTexture(0, s_reflectionProbe, defaultCube);
        const float skySettings[4] = {3, 0, 0, 0};
        gfx::setUniform(u_skyboxSettings, skySettings);
        gfx::setUniform(u_skyboxColor, sky.environment.skyboxColor);
        gfx::setUniform(u_groundboxColor, sky.environment.groundColor);
        // Scaled by 500, the cube's corners are about 866 from the camera at the origin, within
        // the far plane at 1000. A larger scale could get the sky clipped.
        const qx::Matrix4 model = qx::Matrix4::Transform(qx::Vector3(0, 0, 0), qx::Matrix3::Identity(), qx::Vector3(500, 500, 500));
        gfx::setTransform(&model);
        // The sky is tested against depth but does not write it, so it fills only what nearer
        // geometry leaves free and the depth stays as it was.
        gfx::setState(gfx::GFX_STATE_WRITE_RGB | gfx::GFX_STATE_WRITE_A | gfx::GFX_STATE_DEPTH_TEST_LEQUAL);
        gfx::setIndexBuffer(cube.indexBuffer, 0, 36);
        gfx::setVertexBuffer(0, cube.vertexBuffer);
        gfx::submit(geometry, program);
        // Depth of field, exposure, FXAA.
        float blitProj[16];
        gfx::mtxOrtho(blitProj, -0.5f, 0.5f, -0.5f, 0.5f, 0.0f, 100.0f, 0.0f, gfx::getCaps()->homogeneousDepth, gfx::Handedness::Left);
        const float dof[4] = {0, 0.5f, 0.1f, 1.0001f}, dof2[4] = {1.0f / 0.55f, 1, 1, 0};
        gfx::setUniform(u_dofParams, dof);
        gfx::setUniform(u_dofParams2, dof2);
        const float passes[3][4] = {{0, 0, 2, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}};
        gfx::FrameBufferHandle from = g.buffer;
        for (const float* pass : passes)
        {
            gfx::setUniform(render.u_postProcessSettings, pass);
            // The passes swap between two buffers: buffer to buffer2, back to buffer, then to
            // buffer2. With three passes the result ends in buffer2, which is why the debug view
            // draws into buffer2WithDepth; a different number of passes could end in the other
            // buffer.
            const gfx::FrameBufferHandle to = from == g.buffer ? g.buffer2 : g.buffer;
            // A pass that draws into g.buffer reads the depth copy, so that it does not sample the
            // depth attached to its own target.
            gfx::setTexture(1, s_texSceneDepth, from == g.buffer ? g.depthTexture : g.depthTextureCopy);
            PlainBlit(v++, "Blit test shader 2", gfx::getTexture(from, 0), to, 1280, 720, s_texColor, u_tint, program, blitProj, false);
            from = to;
        }
        const gfx::ViewId dbg = v++;
        gfx::setViewName(dbg, "dbg draw", INT32_MAX);
        gfx::setViewFrameBuffer(dbg, g.buffer2WithDepth);
        gfx::setViewRect(dbg, 0, 0, 1280, 720);
        gfx::setViewTransform(dbg, &view, &projection);
        // preUI only gets a name and no draw, but its id must still be taken, or the two views
        // after it would move down by one.
        const gfx::ViewId preUI = v++, toScreen = v++, drawUI = v++;
        gfx::setViewName(preUI, "Pr-DrawUI Blit game view to full res", INT32_MAX);
        gfx::setViewName(toScreen, "blitToScreen", INT32_MAX);
        gfx::setViewName(drawUI, "DrawUI", INT32_MAX);
        gfx::setViewFrameBuffer(drawUI, from);
        gfx::setViewRect(drawUI, 0, 0, 1280, 720);
        gfx::setViewClear(drawUI, gfx::GFX_CLEAR_NONE, 0, 1.0f, 0);
        // The default frame buffer handle stands for the back buffer. The name is null because
        // toScreen was named above.
        PlainBlit(toScreen, nullptr, gfx::getTexture(from, 0), gfx::FrameBufferHandle{}, 1280, 720, s_texColor, u_tint, program, blitProj,
                  true);
        return v;
    };
    render.BeginFrame();
    // One untimed run proves that the sequence ends on the same view id as the renderer's frame
    // did, before its time is compared.
    CHECK(plain() == gfx::ViewId(first + taken));
    render.SubmitFrame();

    BENCHMARK("DrawSceneToTexture, every pass")
    {
        render.BeginFrame();
        render.DrawSceneToTexture(data, params);
        render.SubmitFrame();
        // Returning a value from the body gives the benchmark a result to keep, so the work cannot
        // be optimised away.
        return data.outputTexture.idx;
    };
    BENCHMARK("the same device calls written out")
    {
        render.BeginFrame();
        const gfx::ViewId end = plain();
        render.SubmitFrame();
        return end;
    };
    BENCHMARK("BeginFrame and SubmitFrame alone")
    {
        render.BeginFrame();
        render.SubmitFrame();
        return render.PeekNextFreeViewId();
    };
    // The buffers are released while run still holds the device. plain() reads them through g, so
    // it must not be called after this.
    render.TermRenderData(data);
    gfx::destroy(program);
}

TEST_CASE("A 1280 x 720 frame in a window on OpenGL: gradient sky, 1,000 debug lines, exposure, FXAA and the present",
          "[render][gl][!benchmark]")
{
    const char* display = std::getenv("DISPLAY");
    // An unset and an empty DISPLAY are treated alike: the test warns and returns without failing,
    // as it needs a real window.
    if (!display || !*display)
    {
        WARN("no X display here: skipped");
        return;
    }
    // Declared before the backend, so it is destroyed after it: the type registry outlives the
    // backend and its settings.
    render_tests::TypeRegistryScope types;
    render_tests::BackendRun backend("bench-frame", {});
    // The engine's own assets (the sky, blit and post-processing shaders), compiled for the
    // running device.
    std::ofstream(backend.folder / "config.yaml")
        << "onlyLuaConsoleLogs: true\nmountAssets: [\"" << QX_TEST_ENGINE_ROOT << "/assets\"]\nmountLibraries: [library]\n"
        << "engineRootFolder: \"" << QX_TEST_ENGINE_ROOT << "\"\ntoolsDir: \"" << QX_TEST_TOOLS_DIR << "\"\nassetConvertionEnabled: true\n";
    // BackendRun has already read the short config.yaml it wrote itself, so the file replaced
    // above takes effect only through this second read. It must come before Start, which creates
    // the window at the forced size.
    backend.ReadConfig({"linuxDisplayServer=x11", "forcedInitialScreenWidth=1280", "forcedInitialScreenHeight=720"});
    REQUIRE(backend.Start());
    REQUIRE(backend.backend->window);
    // On another renderer the figures would not be those of OpenGL, so the test stops rather than
    // time the wrong device.
    REQUIRE(gfx::getRendererType() == gfx::RendererType::OpenGL);
    AssetDatabase database;
    REQUIRE(database.Init());
    VertexLayoutSystem vertexLayouts;
    REQUIRE(vertexLayouts.Init());
    {
        // The inner scope makes render and the log capture end before the vertex layouts and the
        // database are shut down. The capture begins before Render's Init, so complaints from
        // loading the shaders count too.
        qxtest::LogCapture log;
        Render render;
        REQUIRE(render.Init());
        REQUIRE(render.m_renderData.gBuffer.size == qx::Vector2Int(1280, 720));
        DefaultRenderAssets& assets = *render.defaultAssets;
        REQUIRE(assets.simpleBlitMat);
        REQUIRE(assets.uberPostProcess);
        REQUIRE(assets.skyboxShader);
        // Having the shader object is not enough: this shows that its variant 0 gave a program the
        // device accepts.
        REQUIRE(gfx::isValid(assets.skyboxShader->GetProgram(0)));
        assets.skyboxMesh = MakeCube();
        RenderSettings& settings = *render.renderSettings;
        settings.preset.reset();
        settings.debugType = RenderDebugDrawType::None;
        // With the pre-pass, SSAO and depth of field off, exposure and FXAA are the two
        // post-processing passes left to time.
        settings.zPrepass = false;
        settings.ssao = false;
        settings.fxaa = true;
        settings.dofFocusScale = 0.0f;
        settings.disablePostProcess = false;
        GradientSky sky;

        // Looking down at the grid from 10 up and 30 back.
        ManualCamera camera;
        float proj[16];
        gfx::mtxProj(proj, 60.0f, 16.0f / 9.0f, 0.1f, 1000.0f, gfx::getCaps()->homogeneousDepth, gfx::Handedness::Left);
        camera.projectionMatrix = qx::Matrix4(proj);
        // The pitch is about 0.32 radians, with cosine 0.949 and sine 0.316. The direction (0,
        // -0.316, 0.949) leads from (0, 10, -30) to the origin after some 31.6 units, so the
        // camera looks at the middle of the grid.
        const float pitch = std::atan2(10.0f, 30.0f), c = std::cos(pitch), sn = std::sin(pitch);
        const qx::Matrix3 down(1.0f, 0.0f, 0.0f, 0.0f, c, sn, 0.0f, -sn, c);
        // The transform places the camera in the world; its inverse takes world points into the
        // camera's space, which is what a view matrix does.
        camera.viewMatrix = qx::Matrix4::Transform(qx::Vector3(0.0f, 10.0f, -30.0f), down, qx::Vector3(1.0f, 1.0f, 1.0f)).Inverse();
        Render::DrawSceneParams params;
        params.scene = std::make_shared<Scene>();
        params.camera = &camera;
        // The lines are added anew each frame, so clearGizmos is set here, unlike in the first
        // test, which adds none.
        params.drawDynamic = params.drawStatic = params.applyPostProcessing = params.drawGizmos = params.clearGizmos = true;
        params.isGameView = true;

        // The lines are added after the renderer's BeginFrame and before DrawSceneToTexture, which
        // draws them. The ImGui frame is closed before SubmitFrame ends the whole frame.
        const auto frame = [&] {
            ImGuiGlue::BeginFrame(1280, 720, 1.0f / 60.0f);
            render.BeginFrame();
            // 500 lines along x and 500 along z, one unit apart.
            for (int i = 0; i < 500; ++i)
            {
                // The positions run from -250 to 249, and each step adds one line in each
                // direction, 1,000 in all.
                const float at = float(i) - 250.0f;
                Dbg::DrawLine(qx::Vector3(-250.0f, 0.0f, at), qx::Vector3(250.0f, 0.0f, at), Color(0.9f, 0.9f, 0.9f, 1.0f));
                Dbg::DrawLine(qx::Vector3(at, 0.0f, -250.0f), qx::Vector3(at, 0.0f, 250.0f), Color(0.9f, 0.9f, 0.9f, 1.0f));
            }
            render.DrawSceneToTexture(render.m_renderData, params);
            ImGuiGlue::EndFrame();
            render.SubmitFrame();
            return render.GetLastRenderedFrameNum();
        };
        // The back buffer of a warm-up frame, for a person to look at (bench_frame.png).
        gfx::requestScreenShot(gfx::FrameBufferHandle{}, "bench_frame");
        // The screenshot is requested before these frames, so that it and any first-use work fall
        // outside the timed ones.
        for (int i = 0; i < 3; ++i)
            frame();
        // The sky, two post passes and the present ran without a complaint.
        CHECK(log.CountAtLeast(LogLevel::Error) == 0);
        // Both checks come before the benchmark, so they cover start-up and the three warm-up
        // frames, not the timed ones.
        CHECK(log.CountAtLeast(LogLevel::Warning) == 0);

        // The time includes adding the 1,000 lines and the empty ImGui frame, not just the
        // drawing.
        BENCHMARK("one 1280 x 720 frame") { return frame(); };
        // Shutdown runs in the reverse order of start-up: the renderer, then the vertex layouts,
        // then the database. The backend goes last, in its destructor, so the device is still
        // there for all three.
        render.Term();
    }
    vertexLayouts.Term();
    database.Term();
}
