// The shipped HUD prefab drawn by the scene passes on the OpenGL device, over a 640 x 360 game
// view (a layout of 320 x 180 at the canvas's scale of 2): the ammunition display shows the
// start gun's "30" inside its box in the top right corner, and the touch sticks' rings show in
// the bottom corners while touch mode is active and not otherwise. Pictures go to the scratch
// folder "game-hud".

#include "../input/InputTestSupport.h"
#include "../mesh/SceneDrawSupport.h"
#include "../render/RenderSystemTestSupport.h"
#include "../ui/FontTestSupport.h"
#include "content/GameContent.h"
#include "TestGl.h"
#include "TestLogCapture.h"

#include "Gun.h"
#include "PlayerController.h"
#include "TouchGamepads.h"

#include "mesh/Mesh.h"
#include "render/Camera.h"
#include "render/DefaultRenderAssets.h"
#include "render/RenderSettings.h"
#include "scene/GameObject.h"
#include "scene/Scene.h"
#include "ui/UIComponents.h"
#include "ui/UIDebugTextSystem.h"
#include "ui/UISystem.h"

#include <stb_image_write.h>

using namespace render_system_tests;

namespace
{
constexpr int kWidth = 640;
constexpr int kHeight = 360;

/// A box of drawing pixels (rows from the top), ends excluded.
struct PixelBox
{
    int x0, y0, x1, y1;
    bool Holds(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// The prefab's rectangles in drawing pixels: layout units times 2, y turned down.
constexpr PixelBox kTextBox = {400, 16, 624, 80};
constexpr PixelBox kLeftStick = {40, 80, 280, 320};
constexpr PixelBox kRightStick = {360, 80, 600, 320};

uint32_t At(const std::vector<uint8_t>& p, int x, int y)
{
    const uint8_t* q = p.data() + (size_t(y) * kWidth + size_t(x)) * 4;
    return uint32_t(q[0]) << 24 | uint32_t(q[1]) << 16 | uint32_t(q[2]) << 8 | uint32_t(q[3]);
}

/// The pixels of box that are not the background colour.
int DrawnIn(const std::vector<uint8_t>& pixels, const PixelBox& box, uint32_t background)
{
    int drawn = 0;
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x)
            drawn += At(pixels, x, y) != background ? 1 : 0;
    return drawn;
}

void WritePng(const std::string& name, const std::vector<uint8_t>& rgba)
{
    const fs::path folder = fs::path(QX_TEST_SCRATCH_DIR) / "game-hud";
    fs::create_directories(folder);
    stbi_write_png((folder / name).string().c_str(), kWidth, kHeight, 4, rgba.data(), kWidth * 4);
}
} // namespace

TEST_CASE("The shipped HUD draws the ammunition in its box and the touch sticks only in touch mode", "[game][gl]")
{
    RenderRun run("game-hud", gfx::RendererType::OpenGL, false, [](gfx::Init& init) {
        init.resolution.width = kWidth;
        init.resolution.height = kHeight;
    });
    if (!run.deviceOk)
    {
        QX_REPORT_NO_GL_CONTEXT();
        return;
    }
    run.workspace.SetConfig(game_content::MountGameFamilies({"prefabs", "textures", "guns"}));
    run.convertForDevice = true;
    run.Start();
    VertexLayoutSystem vertexLayouts;
    REQUIRE(vertexLayouts.Init());
    qxtest::LogCapture log;
    Render& render = *run.render;
    scene_draw_tests::PlainFrameSettings(*render.renderSettings);
    render.renderSettings->fullResUI = false;
    render.gameViewMin = {0, 0};
    render.gameViewMax = {kWidth, kHeight};

    input_tests::InputFixture input;
    Render::RenderData data;
    render.InitRenderData(data, qx::Vector2Int(kWidth, kHeight), qx::Vector2Int(kWidth, kHeight), 0, BackBufferFormat::Rgba8, true);
    REQUIRE(data.IsValid());
    {
        auto scene = std::make_shared<Scene>();
        scene->Init(false);
        auto* ui = static_cast<UISystemImpl*>(scene->GetSystem<UISystem>());
        REQUIRE(ui);
        REQUIRE(ui->renderer.EnsureCreated(false));
        const std::vector<uint8_t>& font = fonttest::UiFontBytes();
        REQUIRE(ui->renderer.LoadFontFromMemory(font.data(), uint32_t(font.size())));

        const std::shared_ptr<GameObject> prefab = run.database->Load<GameObject>("prefabs/hud.asset");
        REQUIRE(prefab);
        const std::shared_ptr<GameObject> hud = Object::Instantiate(prefab);
        REQUIRE(hud);
        // What the player controller writes for the start gun.
        const std::shared_ptr<Gun> startGun = Object::Instantiate(run.database->Load<Gun>("guns/startGun.asset"));
        REQUIRE(startGun);
        std::shared_ptr<UIText> display;
        for (const std::shared_ptr<GameObject>& child : hud->GetDirectChildren())
            if (child->tag == "PlayerBulletsUIText")
                display = child->GetComponent<UIText>();
        REQUIRE(display);
        display->text = PlayerController::AmmoText(startGun->GetCurrentAmmoInMagazine(), startGun->GetCurrentAmmoNotInMagazine());
        REQUIRE(display->text == "30");
        scene->AddGameObject(hud);

        ManualCamera camera;
        camera.viewMatrix = qx::Matrix4::Identity();
        camera.projectionMatrix = qx::Matrix4::Identity();
        camera.color = Color(0.25f, 0.25f, 0.25f, 1.0f);
        Render::DrawSceneParams params = scene_draw_tests::TestDrawParams(scene, camera);
        params.forceClearColorFromCamera = false;
        params.isGameView = true;
        // The debug text system installs the drawing of the scenes' UI into the scene passes.
        UIDebugTextSystemImpl texts;
        REQUIRE(texts.Init());
        const auto frame = [&](bool touchMode) {
            Input::FixedState().isTouchModeActive = touchMode;
            input.input.Update();
            Input::FixedState().isTouchModeActive = touchMode;
            scene->Update();
            render.BeginFrame();
            input_tests::ScopedRenderQuery::renderTick = true;
            input.input.RenderUpdate();
            render.DrawSceneToTexture(data, params);
            input_tests::ScopedRenderQuery::renderTick = false;
            std::vector<uint8_t> pixels = ReadOutput(render, data, render.defaultAssets->simpleBlitMat, {kWidth, kHeight});
            REQUIRE(pixels.size() == size_t(kWidth) * kHeight * 4);
            return pixels;
        };

        for (const bool touchMode : {false, true, false})
        {
            INFO("touch mode " << touchMode);
            std::vector<uint8_t> pixels = frame(touchMode);
            WritePng(std::string("hud_") + (touchMode ? "touch" : "mouse") + ".png", pixels);
            const uint32_t background = 0x404040ffu;
            CHECK(At(pixels, kWidth / 2, 8) == background);
            // The "30": bright glyph pixels inside the box, nothing above it or to its left.
            const int text = DrawnIn(pixels, kTextBox, background);
            CHECK(text > 100);
            CHECK(text < (kTextBox.x1 - kTextBox.x0) * (kTextBox.y1 - kTextBox.y0) / 4);
            CHECK(DrawnIn(pixels, PixelBox{0, 0, kTextBox.x0, kTextBox.y0 + 40}, background) == 0);
            int bright = 0;
            for (int y = kTextBox.y0; y < kTextBox.y1; ++y)
                for (int x = kTextBox.x0; x < kTextBox.x1; ++x)
                    bright += (At(pixels, x, y) >> 24) > 0xc0 ? 1 : 0;
            CHECK(bright > 50);
            // The sticks' rings and knobs, only in touch mode.
            for (const PixelBox& stick : {kLeftStick, kRightStick})
            {
                const int drawn = DrawnIn(pixels, stick, background);
                if (touchMode)
                    CHECK(drawn > 2000);
                else
                    CHECK(drawn == 0);
            }
        }
        scene->Term();
    }
    render.TermRenderData(data);
    vertexLayouts.Term();
    CHECK(log.Count(LogLevel::Error) == 0);
}
