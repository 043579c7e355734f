// The engine's shader assets on the OpenGL device: every program links, the blit shader
// copies a texture texel for texel, and the ImGui shader fills an ImGui window's rectangle.

#include "TestGl.h"

#include <catch2/catch.hpp>

#include "render/ImGuiGlue.h"
#include "render/Shader.h"

#include "ShaderAssetTestSupport.h"

#include <imgui.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace shader_asset_test;

namespace
{
// A GL device for the test, or a skip where no GL 4.5 context can be had (a failure under
// llvmpipe, where one is expected).
bool GlAvailable(const Device& device)
{
    if (device.ok)
        return true;
    QX_REPORT_NO_GL_CONTEXT();
    return false;
}

// Runs up to eight frames until gfx::frame() returns number n or a later one. These calls also
// play the draws queued before them, so no test needs a frame call of its own between submit and
// ReadBack.
bool FrameUntil(uint32_t n)
{
    for (int i = 0; i < 8; ++i)
        if (gfx::frame() >= n)
            return true;
    return false;
}

// Returns the texture of fb at four bytes a pixel, so fb must be RGBA8 and width and height its
// real size. gfx::readTexture only queues the copy and returns the frame number at which the data
// has arrived; the vector must stay alive until then, hence the wait before the return.
std::vector<uint8_t> ReadBack(gfx::FrameBufferHandle fb, uint32_t width, uint32_t height)
{
    std::vector<uint8_t> pixels(size_t(width) * height * 4, 0xee);
    const uint32_t ready = gfx::readTexture(gfx::getTexture(fb), pixels.data());
    REQUIRE(FrameUntil(ready));
    return pixels;
}

// The workspace targets Noop by default; a GL device needs the library built for OpenGL instead.
WorkspaceOptions GlTarget()
{
    WorkspaceOptions options;
    options.targets = {gfx::RendererType::OpenGL};
    return options;
}
} // namespace

TEST_CASE("Every engine shader program links on the GL device", "[render][gl]")
{
    // The device comes first and is therefore destroyed last: the workspace and the shader go
    // while it still runs.
    Device device(gfx::RendererType::OpenGL);
    if (!GlAvailable(device))
        return;
    ShaderWorkspace w("engine-gl", GlTarget());
    for (const std::string& asset : EngineShaderAssets())
    {
        INFO(asset);
        const std::shared_ptr<Shader> shader = w.Load(asset);
        REQUIRE(shader);
        REQUIRE_FALSE(shader->variantsCompiled.empty());
        for (const ShaderVariantCompiled& entry : shader->variantsCompiled)
            CHECK(gfx::isValid(entry.program));
    }
    CHECK(w.log.Count(LogLevel::Error) == 0);
    CHECK(ShaderWorkspace::LibraryIds("engine/shaders/blit.asset").front().starts_with("glsl_variant_0_quality_0_"));
}

TEST_CASE("The blit shader copies a texture texel for texel, times its tint", "[render][gl]")
{
    Device device(gfx::RendererType::OpenGL);
    if (!GlAvailable(device))
        return;
    ShaderWorkspace w("blit-gl", GlTarget());
    const std::shared_ptr<Shader> blit = w.Load("engine/shaders/blit.asset");
    REQUIRE(gfx::isValid(blit->GetProgram(0)));

    constexpr uint16_t kSize = 8;
    std::vector<uint8_t> texels(kSize * kSize * 4);
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x)
        {
            // Red depends on x alone and green on y alone, and the four formulas differ, so a
            // flipped, transposed or channel-swapped picture fails. Texel (1, 2) is 35, 69, 51,
            // 253.
            uint8_t* t = texels.data() + (y * kSize + x) * 4;
            t[0] = uint8_t(x * 32 + 3);
            t[1] = uint8_t(y * 32 + 5);
            t[2] = uint8_t((x ^ y) * 17);
            t[3] = uint8_t(255 - x * y);
        }
    // Source and target are both 8 x 8 and sampling is by point, so a pixel takes one unfiltered
    // texel; filtering would blur the exact values.
    const gfx::TextureHandle source = gfx::createTexture2D(kSize, kSize, false, 1, gfx::TextureFormat::RGBA8,
                                                           gfx::GFX_SAMPLER_POINT | gfx::GFX_SAMPLER_UVW_CLAMP,
                                                           gfx::copy(texels.data(), uint32_t(texels.size())));
    const gfx::FrameBufferHandle fb = gfx::createFrameBuffer(kSize, kSize, gfx::TextureFormat::RGBA8);
    const gfx::UniformHandle sampler = gfx::createUniform("s_texColor", gfx::UniformType::Sampler);
    const gfx::UniformHandle tint = gfx::createUniform("u_tint", gfx::UniformType::Vec4);

    struct Vertex
    {
        float x, y, z, u, v;
    };
    gfx::VertexLayout layout;
    layout.begin().add(gfx::Attrib::Position, 3, gfx::AttribType::Float).add(gfx::Attrib::TexCoord0, 2, gfx::AttribType::Float).end();
    const Vertex vertices[4] = {{-1, -1, 0, 0, 0}, {1, -1, 0, 1, 0}, {1, 1, 0, 1, 1}, {-1, 1, 0, 0, 1}};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    const gfx::VertexBufferHandle vb = gfx::createVertexBuffer(gfx::copy(vertices, sizeof(vertices)), layout);
    const gfx::IndexBufferHandle ib = gfx::createIndexBuffer(gfx::copy(indices, sizeof(indices)));

    gfx::setViewFrameBuffer(0, fb);
    gfx::setViewRect(0, 0, 0, kSize, kSize);
    gfx::setViewClear(0, gfx::GFX_CLEAR_COLOR, 0x000000ff);
    gfx::setVertexBuffer(0, vb);
    gfx::setIndexBuffer(ib);
    // White copies; a tint scales each channel (as the texture packers draw their pictures).
    for (const bool white : {true, false})
    {
        INFO((white ? "white tint" : "tint (1, 0.5, 0, 1)"));
        const float tintValue[4] = {1.0f, white ? 1.0f : 0.5f, white ? 1.0f : 0.0f, 1.0f};
        gfx::setVertexBuffer(0, vb);
        gfx::setIndexBuffer(ib);
        gfx::setTexture(0, sampler, source);
        gfx::setUniform(tint, tintValue);
        // No blend bits: the texel's alpha, down to 206 at (7, 7), is stored as it is and not
        // mixed with the clear colour.
        gfx::setState(gfx::GFX_STATE_WRITE_RGB | gfx::GFX_STATE_WRITE_A);
        gfx::submit(0, blit->GetProgram(0));

        const std::vector<uint8_t> pixels = ReadBack(fb, kSize, kSize);
        for (size_t i = 0; i < pixels.size(); ++i)
        {
            INFO("texel " << i / 4 % kSize << "," << i / 4 / kSize << " channel " << i % 4);
            // With the tint, red and alpha stay, green is halved and blue becomes 0. A green of 37
            // (y = 1) gives 18.5, rounded here to 19 where the device may store 18, so this pass
            // allows a difference of 1; the white one allows none.
            const int expected = white || i % 4 == 0 || i % 4 == 3 ? int(texels[i]) : i % 4 == 1 ? int(std::lround(texels[i] * 0.5)) : 0;
            REQUIRE(std::abs(int(pixels[i]) - expected) <= (white ? 0 : 1));
        }
    }

    gfx::destroy(vb);
    gfx::destroy(ib);
    gfx::destroy(tint);
    gfx::destroy(sampler);
    gfx::destroy(fb);
    gfx::destroy(source);
    gfx::frame();
}

TEST_CASE("The ImGui shader fills an ImGui window's rectangle at exact pixels", "[render][gl]")
{
    Device device(gfx::RendererType::OpenGL);
    if (!GlAvailable(device))
        return;
    ShaderWorkspace w("imgui-gl", GlTarget());
    const std::shared_ptr<Shader> imgui = w.Load("engine/shaders/imgui.asset");
    REQUIRE(gfx::isValid(imgui->GetProgram(0)));

    // Ties ImGui's global state to the scope. A failed REQUIRE throws, so the destructor is what
    // makes sure of the Destroy; glue is declared after the shader and the device and so goes
    // before them.
    struct Glue
    {
        Glue(gfx::ProgramHandle program)
        {
            ImGuiGlue::Create();
            ok = ImGuiGlue::imguiCreate(13.0f, program);
        }
        ~Glue() { ImGuiGlue::Destroy(); }
        bool ok = false;
    } glue(imgui->GetProgram(0));
    REQUIRE(glue.ok);
    ImGuiStyle& style = ImGui::GetStyle();
    // Rounded corners, a border or antialiased edges would give pixels that are neither pure red
    // nor background. ImGui's default minimum window size of 32 x 32 would stretch the 24 high
    // window, hence the 1 x 1 minimum below.
    style.WindowRounding = 0.0f;
    style.WindowBorderSize = 0.0f;
    style.WindowPadding = ImVec2(0.0f, 0.0f);
    style.AntiAliasedFill = false;
    style.WindowMinSize = ImVec2(1.0f, 1.0f);

    constexpr uint16_t kSize = 64;
    const gfx::FrameBufferHandle fb = gfx::createFrameBuffer(kSize, kSize, gfx::TextureFormat::RGBA8);
    gfx::setViewFrameBuffer(ImGuiGlue::kViewId, fb);
    gfx::setViewClear(ImGuiGlue::kViewId, gfx::GFX_CLEAR_COLOR, 0x000000ff);

    ImGuiGlue::BeginFrame(kSize, kSize, 1.0f / 60.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(255, 0, 0, 255));
    ImGui::SetNextWindowPos(ImVec2(8.0f, 8.0f));
    ImGui::SetNextWindowSize(ImVec2(40.0f, 24.0f));
    ImGui::Begin("filled", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                     ImGuiWindowFlags_NoSavedSettings);
    ImGui::End();
    ImGui::PopStyleColor();
    ImGuiGlue::EndFrame();

    const std::vector<uint8_t> pixels = ReadBack(fb, kSize, kSize);
    // The window covers x 8..47 and y 8..31 from the top; rows may come bottom row first.
    auto at = [&](uint32_t x, uint32_t row) {
        const uint8_t* p = pixels.data() + (size_t(row) * kSize + x) * 4;
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    };
    // Window row 8 is the probe: with the bottom row first it sits at 64 - 1 - 8 = 55, while in a
    // top-first picture row 55 lies below the window and is background. The loop then turns either
    // order into y from the top.
    const bool bottomFirst = at(8, kSize - 1 - 8) == 0xff0000ffu;
    int red = 0;
    for (uint32_t row = 0; row < kSize; ++row)
    {
        const uint32_t y = bottomFirst ? kSize - 1 - row : row;
        for (uint32_t x = 0; x < kSize; ++x)
        {
            INFO("pixel " << x << "," << y);
            const bool inside = x >= 8 && x < 48 && y >= 8 && y < 32;
            REQUIRE(at(x, row) == (inside ? 0xff0000ffu : 0x000000ffu));
            red += inside ? 1 : 0;
        }
    }
    CHECK(red == 40 * 24);
    gfx::destroy(fb);
    gfx::frame();
}
