// The in-game UI on the OpenGL device drawn by the scene passes: a scene with a canvas rendered
// through DrawSceneToTexture with the engine's own shaders (ImGui program, blit and
// post-processing materials), the UI reaching the passes through the drawing the debug text
// system installs, and the render data's output read back from a 256 x 128 target.

#include "render/RenderSystemTestSupport.h"
#include "../input/InputTestSupport.h"
#include "FontTestSupport.h"

#include "mesh/Mesh.h"
#include "render/Camera.h"
#include "render/DefaultRenderAssets.h"
#include "render/RenderSettings.h"
#include "render/Texture.h"
#include "scene/Scene.h"
#include "ui/UIComponents.h"
#include "ui/UIDebugTextSystem.h"
#include "ui/UISystem.h"
#include "TestGl.h"

#include <stb_image_write.h>

using namespace render_system_tests;

namespace
{
constexpr int kWidth = 256;
constexpr int kHeight = 128;

std::shared_ptr<GameObject> Element(const std::shared_ptr<GameObject>& parent, Rect rect)
{
    auto go = std::make_shared<GameObject>();
    auto t = std::make_shared<UITransform>();
    t->pivotMin = {0, 0};
    t->pivotMax = {0, 0};
    t->offsetMin = rect.min;
    t->offsetMax = {-rect.max.x, -rect.max.y};
    go->AddComponent(t);
    go->SetParent(parent);
    return go;
}

uint32_t At(const std::vector<uint8_t>& p, int x, int y)
{
    const uint8_t* q = p.data() + (size_t(y) * kWidth + size_t(x)) * 4;
    return uint32_t(q[0]) << 24 | uint32_t(q[1]) << 16 | uint32_t(q[2]) << 8 | uint32_t(q[3]);
}

void WritePng(const std::string& name, const std::vector<uint8_t>& rgba)
{
    const fs::path folder = fs::path(QX_TEST_SCRATCH_DIR) / "ui";
    fs::create_directories(folder);
    stbi_write_png((folder / name).string().c_str(), kWidth, kHeight, 4, rgba.data(), kWidth * 4);
}
} // namespace

TEST_CASE("DrawSceneToTexture on OpenGL: a canvas's panel, button and a debug text line drawn with the engine's ImGui shader",
          "[ui][gl]")
{
    RenderRun run("gl-ui-scene-passes", gfx::RendererType::OpenGL, false, [](gfx::Init& init) {
        init.resolution.width = kWidth;
        init.resolution.height = kHeight;
    });
    if (!run.deviceOk)
    {
        QX_REPORT_NO_GL_CONTEXT();
        return;
    }
    run.MountEngineAssets();
    run.Start();
    // The materials' answers to the renderer (the blits draw with the engine's materials).
    VertexLayoutSystem vertexLayouts;
    REQUIRE(vertexLayouts.Init());
    Render& render = *run.render;
    REQUIRE(render.defaultAssets);
    REQUIRE(render.defaultAssets->defaultImguiShader);
    REQUIRE(gfx::isValid(render.defaultAssets->defaultImguiShader->GetProgram(0)));
    REQUIRE(render.defaultAssets->simpleBlitMat);
    REQUIRE(render.defaultAssets->uberPostProcess);
    RenderSettings& settings = *render.renderSettings;
    settings.preset.reset();
    settings.debugType = RenderDebugDrawType::None;
    settings.zPrepass = false;
    settings.ssao = false;
    settings.dofFocusScale = 0.0f;
    settings.fullResUI = false;
    render.gameViewMin = {0, 0};
    render.gameViewMax = {kWidth, kHeight};

    input_tests::InputFixture input;
    Render::RenderData data;
    render.InitRenderData(data, qx::Vector2Int(kWidth, kHeight), qx::Vector2Int(kWidth, kHeight), 0, BackBufferFormat::Rgba8, true);
    REQUIRE(data.IsValid());
    {
        const uint32_t whiteTexel = 0xFFFFFFFFu;
        auto white = std::make_shared<Texture>();
        white->handle = gfx::createTexture2D(2, 2, false, 1, gfx::TextureFormat::RGBA8, gfx::GFX_SAMPLER_POINT,
                                             gfx::copy(std::vector<uint32_t>(4, whiteTexel).data(), 16));
        white->size = {2, 2};
        white->isLinear = true;
        Sprite sprite;
        sprite.texture = white;

        auto scene = std::make_shared<Scene>();
        scene->Init(false);
        auto* ui = static_cast<UISystemImpl*>(scene->GetSystem<UISystem>());
        REQUIRE(ui);
        // The renderer's own objects, with the test's copy of the UI font (the resources of
        // this workspace hold none); the quads take the engine's ImGui program.
        REQUIRE(ui->renderer.EnsureCreated(false));
        const std::vector<uint8_t>& font = fonttest::UiFontBytes();
        REQUIRE(ui->renderer.LoadFontFromMemory(font.data(), uint32_t(font.size())));

        auto root = std::make_shared<GameObject>();
        root->tag = "canvas";
        root->AddComponent(std::make_shared<UICanvas>());
        // Panel: drawing (16, 16)-(96, 64), tinted in whole steps of 1/255.
        auto panel = Element(root, Rect{{16, 64}, {96, 112}});
        auto panelImage = std::make_shared<UIImage>();
        panelImage->sprite = sprite;
        panelImage->tint = Color(0.2f, 0.4f, 0.8f, 1.0f);
        panel->AddComponent(panelImage);
        // Button: drawing (16, 80)-(96, 112).
        auto buttonGo = Element(root, Rect{{16, 16}, {96, 48}});
        auto buttonImage = std::make_shared<UIImage>();
        buttonImage->sprite = sprite;
        buttonGo->AddComponent(buttonImage);
        buttonGo->AddComponent(std::make_shared<UIButton>());
        auto colors = std::make_shared<UISimpleButtonColors>();
        colors->defaultTint = Color(0, 0, 1, 1);
        colors->hoveredTint = Color(1, 1, 0, 1);
        colors->heldTint = Color(1, 0, 1, 1);
        buttonGo->AddComponent(colors);
        scene->AddGameObject(root);

        ManualCamera camera;
        camera.viewMatrix = qx::Matrix4::Identity();
        camera.projectionMatrix = qx::Matrix4::Identity();
        Render::DrawSceneParams params;
        params.scene = scene;
        params.camera = &camera;
        params.drawDynamic = params.drawStatic = true;
        params.applyPostProcessing = true;
        params.isGameView = true;

        UIDebugTextSystemImpl texts;
        REQUIRE(texts.Init());
        const auto draw = [&]() {
            render.BeginFrame();
            input_tests::ScopedRenderQuery::renderTick = true;
            input.input.RenderUpdate();
            render.DrawSceneToTexture(data, params);
            input_tests::ScopedRenderQuery::renderTick = false;
            std::vector<uint8_t> pixels = ReadOutput(render, data, render.defaultAssets->simpleBlitMat, {kWidth, kHeight});
            REQUIRE(pixels.size() == size_t(kWidth) * kHeight * 4);
            return pixels;
        };
        const auto fixed = [&]() {
            input.input.Update();
            scene->Update();
            texts.Update();
        };

        struct Row
        {
            const char* what;
            bool postProcess;
            bool fxaa;
        };
        for (const Row row : {Row{"without post-processing", false, false}, Row{"after exposure and FXAA", true, true}})
        {
            INFO(row.what);
            settings.disablePostProcess = !row.postProcess;
            settings.fxaa = row.fxaa;
            const std::string suffix = row.postProcess ? "_post.png" : ".png";
            // A grey the tone mapping leaves as some other grey: the background is read where
            // nothing is drawn, the bottom-right corner.
            camera.color = Color(0.25f, 0.25f, 0.25f, 1.0f);
            fixed();
            std::vector<uint8_t> pixels = draw();
            WritePng("scene_passes_ui_default" + suffix, pixels);
            const uint32_t background = At(pixels, kWidth - 1, kHeight - 1);
            if (!row.postProcess)
                CHECK(background == 0x404040ffu);
            CHECK((background >> 24) == ((background >> 16) & 0xff));
            CHECK((background >> 24) != 0);
            // The panel fills its rect in its tint; the background shows outside it.
            for (const auto& [x, y] : {std::pair{16, 16}, std::pair{95, 63}, std::pair{50, 40}})
                CHECK(At(pixels, x, y) == 0x3366ccffu);
            for (const auto& [x, y] : {std::pair{15, 16}, std::pair{96, 40}, std::pair{50, 15}, std::pair{50, 70}, std::pair{200, 100}})
                CHECK(At(pixels, x, y) == background);
            // The button in its default tint.
            CHECK(At(pixels, 50, 96) == 0x0000ffffu);

            // Hovered after a render and the fixed tick after it, held while pressed, default
            // after it leaves.
            input_tests::InputFixture::Motion(50, 96, 0, 0);
            draw();
            fixed();
            pixels = draw();
            WritePng("scene_passes_ui_hovered" + suffix, pixels);
            CHECK(At(pixels, 50, 96) == 0xffff00ffu);
            input_tests::InputFixture::MouseButton(SDL_BUTTON_LEFT, true, 50, 96);
            draw();
            fixed();
            pixels = draw();
            CHECK(At(pixels, 50, 96) == 0xff00ffffu);
            input_tests::InputFixture::MouseButton(SDL_BUTTON_LEFT, false, 200, 120);
            input_tests::InputFixture::Motion(200, 120, 0, 0);
            draw();
            fixed();
            draw();
            fixed();
            pixels = draw();
            CHECK(At(pixels, 50, 96) == 0x0000ffffu);

            // A debug line of a fixed tick: white glyphs over a box that darkens the top-left
            // corner by 20 %.
            Dbg::Text("Dbg");
            pixels = draw();
            WritePng("scene_passes_ui_debug_text" + suffix, pixels);
            const uint32_t dark = At(pixels, 5, 5);
            const auto darkened = [](uint32_t c, int shift) { return int(c >> shift & 0xff); };
            for (const int shift : {24, 16, 8})
                CHECK(std::abs(darkened(dark, shift) - darkened(background, shift) * 8 / 10) <= 1);
            int whiteGlyphPixels = 0;
            for (int y = 8; y < 40; ++y)
                for (int x = 8; x < 80; ++x)
                    whiteGlyphPixels += At(pixels, x, y) == 0xffffffffu ? 1 : 0;
            CHECK(whiteGlyphPixels > 10);
            fixed();
            // The line lived for its fixed tick.
            pixels = draw();
            CHECK(At(pixels, 5, 5) == background);
        }
        texts.Term();
        scene->Term();
        gfx::destroy(white->handle);
        white->handle = gfx::TextureHandle{};
    }
    render.TermRenderData(data);
    vertexLayouts.Term();
}
