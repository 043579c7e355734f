// The in-game UI on the OpenGL device: a canvas with a tinted panel, a text and a hovered
// button drawn by UISystemImpl::DrawTo into a 256 x 128 target and read back. The quads use a
// small program of the test standing in for the engine's ImGui shader (vertex colour times
// the texture), since the scene passes that normally host DrawTo are not part of this build.

#include "../input/InputTestSupport.h"
#include "../scene/SceneTestSupport.h"
#include "FontTestSupport.h"

#include "render/Camera.h"
#include "render/Dbg.h"
#include "ui/UIDebugTextSystem.h"
#include "ui/UIComponents.h"
#include "ui/UISystem.h"

#include "TestGl.h"

#include <gfx/ShaderBinary.h>
#include <stb_image_write.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace
{
// Draws a small canvas through the UI system on a real device and compares single pixels with
// exact colours. Every stage follows one path: an input event, a render that samples the pointer,
// a fixed tick that updates the scene, and a second render that shows the result. The target is
// read back after each render and turned top-down, so the checks use the same coordinates as the
// pointer events. The device outlives the scene, which lives in an inner scope of the test.
constexpr int kWidth = 256;
constexpr int kHeight = 128;
constexpr int kView = 1;

const char* const kVs = R"(
in vec2 a_position;
in vec2 a_texcoord0;
in vec4 a_color0;
uniform mat4 u_modelViewProj;
out vec2 v_uv;
out vec4 v_color;
void main()
{
    gl_Position = u_modelViewProj * vec4(a_position, 0.0, 1.0);
    v_uv = a_texcoord0;
    v_color = a_color0;
}
)";
const char* const kFs = R"(
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D s_tex;
uniform vec4 u_imageTint;
uniform vec4 u_imageLodEnabled;
out vec4 o_color;
void main() { o_color = texture(s_tex, v_uv) * v_color * u_imageTint; }
)";

// The uniform names listed for the fragment stage repeat those declared in kFs, so a rename has to
// be made in both places.
gfx::ProgramHandle MakeProgram()
{
    const auto make = [](gfx::ShaderStage stage, const char* glsl, const std::vector<gfx::ShaderUniformDesc>& uniforms) {
        const std::vector<uint8_t> binary = gfx::writeShaderBinary(stage, uniforms, glsl);
        return gfx::createShader(gfx::copy(binary.data(), uint32_t(binary.size())));
    };
    return gfx::createProgram(make(gfx::ShaderStage::Vertex, kVs, {}),
                              make(gfx::ShaderStage::Fragment, kFs,
                                   {{"s_tex", gfx::UniformType::Sampler, 1},
                                    {"u_imageTint", gfx::UniformType::Vec4, 1},
                                    {"u_imageLodEnabled", gfx::UniformType::Vec4, 1}}),
                              true);
}

// Places a child by a rect measured from the canvas's bottom-left corner with y upwards, while the
// pixel checks count from the top. With a height of 128, a rect from y 64 to 112 is drawn from row
// 128 - 112 = 16 to row 128 - 64 = 64. The far corner goes into offsetMax negated.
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

// Advances at most eight frames until the frame number reaches n. The limit turns a readback that
// never completes into a failed check instead of an endless loop.
bool FrameUntil(uint32_t n)
{
    for (int i = 0; i < 8; ++i)
        if (gfx::frame() >= n)
            return true;
    return false;
}

/// Rows top-down.
std::vector<uint8_t> ReadTarget(gfx::FrameBufferHandle fb)
{
    // The filler matches no colour the test expects, so pixels the readback did not write cannot
    // pass a colour check.
    std::vector<uint8_t> pixels(kWidth * kHeight * 4, 0xEE);
    const uint32_t ready = gfx::readTexture(gfx::getTexture(fb), pixels.data());
    // The buffer holds valid pixels only once the frame number returned by readTexture is reached,
    // so it must stay alive and unread until then.
    REQUIRE(FrameUntil(ready));
    std::vector<uint8_t> rows(pixels.size());
    for (int y = 0; y < kHeight; ++y)
    {
        // With a bottom-left origin the first row in memory is the lowest one, so output row 0
        // comes from row 127.
        const int row = gfx::getCaps()->originBottomLeft ? kHeight - 1 - y : y;
        std::memcpy(&rows[size_t(y) * kWidth * 4], &pixels[size_t(row) * kWidth * 4], kWidth * 4);
    }
    return rows;
}

// Packs a pixel as 0xRRGGBBAA, the same layout as the clear colour, so expected values can be
// written as one literal. There is no range check: x must be below kWidth and y below kHeight.
uint32_t At(const std::vector<uint8_t>& p, int x, int y)
{
    const uint8_t* q = p.data() + (size_t(y) * kWidth + size_t(x)) * 4;
    return uint32_t(q[0]) << 24 | uint32_t(q[1]) << 16 | uint32_t(q[2]) << 8 | uint32_t(q[3]);
}

// Keeps a picture for looking at after a run. No check depends on the file.
void WritePng(const std::string& name, const std::vector<uint8_t>& rgba)
{
    const std::filesystem::path folder = std::filesystem::path(QX_TEST_SCRATCH_DIR) / "ui";
    std::filesystem::create_directories(folder);
    stbi_write_png((folder / name).string().c_str(), kWidth, kHeight, 4, rgba.data(), kWidth * 4);
}
} // namespace

TEST_CASE("UI on OpenGL: a tinted panel, a text and a hovered button read back", "[ui][gl]")
{
    gfx::Init init;
    init.type = gfx::RendererType::OpenGL;
    init.resolution.width = kWidth;
    init.resolution.height = kHeight;
    const bool started = gfx::init(init);
    // Declared ahead of the other resources so that it is destroyed last, also when a REQUIRE
    // throws or the test returns early.
    struct Shutdown
    {
        ~Shutdown() { gfx::shutdown(); }
    } shutdown;
    if (!started)
    {
        QX_REPORT_NO_GL_CONTEXT();
        return;
    }
    const gfx::FrameBufferHandle fb = gfx::createFrameBuffer(kWidth, kHeight, gfx::TextureFormat::RGBA8);
    REQUIRE(gfx::isValid(fb));
    const gfx::ProgramHandle program = MakeProgram();
    const uint32_t whiteTexel = 0xFFFFFFFFu;
    {
        // This scope ends the scene, the fixtures and the shared texture before the program and
        // the target are destroyed and the device shuts down.
        scene_tests::RegistryScope registry;
        input_tests::InputFixture input;
        input_tests::ScopedRenderQuery renderQuery;
        auto white = std::make_shared<Texture>();
        // A single white texel leaves the tint unchanged when multiplied, so the panel and button
        // pixels can be compared exactly.
        white->handle = gfx::createTexture2D(1, 1, false, 1, gfx::TextureFormat::RGBA8, gfx::GFX_SAMPLER_POINT, gfx::copy(&whiteTexel, 4));
        white->isLinear = true;
        Sprite sprite;
        sprite.texture = white;

        auto scene = scene_tests::MakeScene();
        auto* ui = static_cast<UISystemImpl*>(scene->GetSystem<UISystem>());
        REQUIRE(ui);
        // The view has the size of the target, so one canvas unit covers one pixel.
        ui->SetGameView({0, 0}, {float(kWidth), float(kHeight)});
        REQUIRE(ui->renderer.EnsureCreated(false));
        ui->renderer.SetProgram(program);
        const std::vector<uint8_t>& font = fonttest::UiFontBytes();
        REQUIRE(ui->renderer.LoadFontFromMemory(font.data(), uint32_t(font.size())));

        auto root = scene_tests::MakeObject("canvas");
        root->AddComponent(std::make_shared<UICanvas>());
        // Panel: drawing (16, 16)-(96, 64), red.
        auto panel = Element(root, Rect{{16, 64}, {96, 112}});
        auto panelImage = std::make_shared<UIImage>();
        panelImage->sprite = sprite;
        panelImage->tint = Color(1, 0, 0, 1);
        panel->AddComponent(panelImage);
        // Text: drawing (112, 16)-(250, 64), green.
        auto textGo = Element(root, Rect{{112, 64}, {250, 112}});
        auto text = std::make_shared<UIText>();
        text->text = "Hg";
        text->size = 40;
        text->color = Color(0, 1, 0, 1);
        text->verticalAlign = TextAlignVertical::Top;
        textGo->AddComponent(text);
        // Button: drawing (16, 80)-(96, 112).
        auto buttonGo = Element(root, Rect{{16, 16}, {96, 48}});
        auto buttonImage = std::make_shared<UIImage>();
        buttonImage->sprite = sprite;
        buttonGo->AddComponent(buttonImage);
        buttonGo->AddComponent(std::make_shared<UIButton>());
        auto colors = std::make_shared<UISimpleButtonColors>();
        // Three distinct tints let one pixel tell which state the button is in.
        colors->defaultTint = Color(0, 0, 1, 1);
        colors->hoveredTint = Color(1, 1, 0, 1);
        colors->heldTint = Color(1, 0, 1, 1);
        buttonGo->AddComponent(colors);
        scene->AddGameObject(root);

        ManualCamera camera;
        camera.viewMatrix = qx::Matrix4::Identity();
        camera.projectionMatrix = qx::Matrix4::Identity();
        // The render flag is set only around the input update and DrawTo, so the fixed ticks
        // between renders run with it off.
        const auto render = [&](bool drawDebug = false) {
            gfx::setViewFrameBuffer(kView, fb);
            gfx::setViewRect(kView, 0, 0, kWidth, kHeight);
            gfx::setViewClear(kView, gfx::GFX_CLEAR_COLOR, 0x202020ff);
            gfx::touch(kView);
            input_tests::ScopedRenderQuery::renderTick = true;
            input.input.RenderUpdate();
            ui->DrawTo(kView, kView + 1, drawDebug, camera);
            input_tests::ScopedRenderQuery::renderTick = false;
            return ReadTarget(fb);
        };
        // Input goes first so that the scene's update sees the state of this same tick.
        const auto fixed = [&]() {
            input.input.Update();
            scene->Update();
        };

        fixed(); // default tint
        std::vector<uint8_t> pixels = render();
        WritePng("ui_default.png", pixels);
        // The panel fills its rect in its tint; the background shows outside it.
        CHECK(At(pixels, 16, 16) == 0xff0000ff);
        // The last pixel inside the rect is (95, 63). Column 96 already shows the background, as
        // does column 15 on the other side.
        CHECK(At(pixels, 95, 63) == 0xff0000ff);
        CHECK(At(pixels, 15, 16) == 0x202020ff);
        CHECK(At(pixels, 96, 40) == 0x202020ff);
        CHECK(At(pixels, 50, 70) == 0x202020ff);
        // The button in its default tint.
        CHECK(At(pixels, 50, 96) == 0x0000ffff);
        // Text glyph pixels are green and lie inside the text's rect.
        int green = 0, outside = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
            {
                const uint32_t p = At(pixels, x, y);
                // Tests green above 0x80 with red and blue below 0x40. The background's green is
                // only 0x20 and the panel and button have none, so only text passes; faint glyph
                // edges are not counted.
                const bool greenish = ((p >> 16) & 0xff) > 0x80 && (p >> 24) < 0x40 && ((p >> 8) & 0xff) < 0x40;
                if (!greenish)
                    continue;
                ++green;
                if (x < 112 || x >= 250 || y < 16 || y >= 64)
                    ++outside;
            }
        CHECK(green > 50);
        CHECK(outside == 0);

        // Hovered after a render and the fixed tick after it, held while pressed, default after it leaves.
        input_tests::InputFixture::Motion(50, 96, 0, 0);
        // The pixels of this render are dropped: it only lets the UI see the new pointer position,
        // which the next tick turns into a tint.
        render();
        fixed();
        pixels = render();
        WritePng("ui_hovered.png", pixels);
        CHECK(At(pixels, 50, 96) == 0xffff00ff);
        input_tests::InputFixture::MouseButton(SDL_BUTTON_LEFT, true, 50, 96);
        render();
        fixed();
        pixels = render();
        CHECK(At(pixels, 50, 96) == 0xff00ffff);
        // Released away from it: the latches of the last render over it still count once.
        input_tests::InputFixture::MouseButton(SDL_BUTTON_LEFT, false, 200, 120);
        // One round is not enough here, because the first tick still acts on the pointer state
        // latched over the button. The second round brings the default tint back.
        render();
        fixed();
        render();
        fixed();
        pixels = render();
        WritePng("ui_left.png", pixels);
        CHECK(At(pixels, 50, 96) == 0x0000ffff);

        // A debug line: white glyphs over a box that darkens the top-left corner by 20 %.
        UIDebugTextSystemImpl texts;
        REQUIRE(texts.Init());
        Dbg::Text("Dbg");
        // Rendering without debug drawing comes first and leaves the queued line in place, so the
        // next render can still show it.
        pixels = render(false);
        CHECK(At(pixels, 5, 5) == 0x202020ff); // only the game view's render draws it
        pixels = render(true);
        WritePng("ui_debug_text.png", pixels);
        const uint32_t dark = At(pixels, 5, 5);
        // 0x20 is 32, and 80 % of it is 25.6, which rounds to 26 or 0x1a.
        CHECK(dark == 0x1a1a1aff);
        int whiteGlyphPixels = 0;
        // Only fully white pixels near the corner count, so neither the darkened box nor softened
        // glyph edges can satisfy the check.
        for (int y = 8; y < 40; ++y)
            for (int x = 8; x < 80; ++x)
                whiteGlyphPixels += At(pixels, x, y) == 0xffffffff ? 1 : 0;
        CHECK(whiteGlyphPixels > 10);
        // Both systems end while the device is still running.
        texts.Term();
        scene->Term();
    }
    gfx::destroy(program);
    gfx::destroy(fb);
}
