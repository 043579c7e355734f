// The in-game UI drawn by the scene passes: with the debug text system running, a scene draw
// submits the scene's canvases into its "DrawUI" view, over the game image; without it the
// view stays empty.

#include "render/RenderSystemTestSupport.h"
#include "../input/InputTestSupport.h"

#include "render/Camera.h"
#include "render/RenderSettings.h"
#include "render/Texture.h"
#include "scene/Scene.h"
#include "ui/UIComponents.h"
#include "ui/UIDebugTextSystem.h"
#include "ui/UISystem.h"

#include <gfx/ShaderBinary.h>

using namespace render_system_tests;

// The same scene is drawn three times: before the debug text system is started, while it runs and
// after it has ended. The expected number of UI draws is 0, 1 and 0, so the system's Init and Term
// alone switch the canvas drawing on and off.
TEST_CASE("Scene passes: the scene's UI is drawn into the DrawUI view once the debug text system runs", "[ui]")
{
    RenderRun run("ui-scene-passes");
    REQUIRE(run.deviceOk);
    run.Start();
    Render& render = *run.render;
    render.renderSettings->fullResUI = false;
    input_tests::InputFixture input;
    input_tests::ScopedRenderQuery renderQuery;

    // A UI program whose uniform table names the UI renderer's uniforms, and a white texture.
    const std::vector<gfx::ShaderUniformDesc> uniforms = {{"s_tex", gfx::UniformType::Sampler, 1},
                                                          {"u_imageLodEnabled", gfx::UniformType::Vec4, 1},
                                                          {"u_imageTint", gfx::UniformType::Vec4, 1}};
    // The shader bodies can stay empty because the test reads recorded draws and no pixels.
    const gfx::ProgramHandle program = gfx::createProgram(MakeShader(gfx::ShaderStage::Vertex, "void main() {}", uniforms),
                                                          MakeShader(gfx::ShaderStage::Fragment, "void main() {}", uniforms), true);
    auto white = std::make_shared<Texture>();
    const uint32_t texel = 0xFFFFFFFFu;
    white->handle = gfx::createTexture2D(1, 1, false, 1, gfx::TextureFormat::RGBA8, gfx::GFX_TEXTURE_NONE, gfx::copy(&texel, 4));
    white->size = {1, 1};
    white->isLinear = true;

    auto scene = std::make_shared<Scene>();
    scene->Init(false);
    auto* ui = static_cast<UISystemImpl*>(scene->GetSystem<UISystem>());
    REQUIRE(ui);
    ui->SetGameView({0.0f, 0.0f}, {320.0f, 240.0f});
    REQUIRE(ui->renderer.EnsureCreated(false));
    // The renderer gets the test's own texture and program, so the recorded draw can be compared
    // with known handles.
    ui->renderer.SetWhiteTexture(white);
    ui->renderer.SetProgram(program);
    // A canvas holding one 100 x 50 image.
    auto root = std::make_shared<GameObject>();
    root->tag = "canvas";
    root->AddComponent(std::make_shared<UICanvas>());
    auto panel = std::make_shared<GameObject>();
    auto rect = std::make_shared<UITransform>();
    rect->pivotMin = {0.0f, 0.0f};
    rect->pivotMax = {0.0f, 0.0f};
    rect->offsetMin = {0.0f, 0.0f};
    // With both pivots at zero the far corner is stored negated, so (-100, -50) puts the rect's
    // max at (100, 50).
    rect->offsetMax = {-100.0f, -50.0f};
    panel->AddComponent(rect);
    auto image = std::make_shared<UIImage>();
    image->sprite.texture = white;
    panel->AddComponent(image);
    panel->SetParent(root);
    scene->AddGameObject(root);

    ManualCamera camera;
    camera.viewMatrix = qx::Matrix4::Identity();
    camera.projectionMatrix = qx::Matrix4::Identity();
    Render::DrawSceneParams params;
    params.scene = scene;
    params.camera = &camera;
    params.drawDynamic = params.drawStatic = true;
    // The UI's draws in the frame's "DrawUI" view.
    const auto uiDraws = [&] {
        render.BeginFrame();
        input_tests::ScopedRenderQuery::renderTick = true;
        input.input.RenderUpdate();
        render.DrawSceneToTexture(render.m_renderData, params);
        input_tests::ScopedRenderQuery::renderTick = false;
        render.SubmitFrame();
        // Read after SubmitFrame, so that it holds the frame just drawn.
        const gfx::RecordedFrame* frame = gfx::getRecordedFrame();
        REQUIRE(frame);
        for (const gfx::RecordedView& view : frame->views)
            if (view.name == "DrawUI")
            {
                // Over the game image: no post passes, so the first colour buffer.
                CHECK(view.frameBuffer == render.m_renderData.gBuffer.buffer);
                // A clear here would wipe the game image that the UI is laid over.
                CHECK(view.clearFlags == 0);
                return view.draws;
            }
        return std::vector<gfx::RecordedDraw>{};
    };

    CHECK(uiDraws().empty());
    {
        UIDebugTextSystemImpl system;
        REQUIRE(system.Init());
        const std::vector<gfx::RecordedDraw> draws = uiDraws();
        // The canvas's one image makes one draw. No debug line was added, so the overlay adds
        // neither box nor text.
        REQUIRE(draws.size() == 1);
        CHECK(draws[0].program == program);
        REQUIRE_FALSE(draws[0].textures.empty());
        CHECK(draws[0].textures[0].texture == white->handle);
        // Ends the system while it is still alive; the last draw then shows that the UI drawing
        // went with it.
        system.Term();
    }
    CHECK(uiDraws().empty());

    // The scene goes first, as its image and UI renderer use the texture and program destroyed
    // next. The handle is then reset, so the Texture object, which lives on until the end of the
    // test, doesn't keep a destroyed one.
    scene->Term();
    gfx::destroy(white->handle);
    white->handle = gfx::TextureHandle{};
    gfx::destroy(program);
}
