// Pixels of the debug draw on the OpenGL device: lines drawn by Dbg::DrawAll in a view over a
// 64x64 colour-and-depth target holding an opaque quad at mid depth. See-through lines show
// faintly behind the quad, the others not at all; lines in front show in full, and
// consecutive segments of alternating colours keep their own colours.
// Where no GL 4.5 context can be made the case is skipped with a warning, except when the
// environment names Mesa's llvmpipe (as CI does): then a missing context is a failure.

#include "TestGl.h"

#include <catch2/catch.hpp>

#include "DbgTestSupport.h"

#include <stb/stb_image_write.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

using namespace dbg_tests;

namespace
{
constexpr int kSize = 64;
constexpr gfx::ViewId kSceneView = 0;
constexpr gfx::ViewId kDrawView = 1;

const char* const kQuadVs = R"(
in vec3 a_position;
in vec4 a_color0;
uniform mat4 u_modelViewProj;
out vec4 v_color;
void main()
{
    gl_Position = u_modelViewProj * vec4(a_position, 1.0);
    v_color = a_color0;
}
)";
const char* const kQuadFs = R"(
in vec4 v_color;
out vec4 o_color;
void main() { o_color = v_color; }
)";

gfx::ProgramHandle QuadProgram()
{
    const std::vector<uint8_t> vs = gfx::writeShaderBinary(gfx::ShaderStage::Vertex, {}, kQuadVs);
    const std::vector<uint8_t> fs = gfx::writeShaderBinary(gfx::ShaderStage::Fragment, {}, kQuadFs);
    return gfx::createProgram(gfx::createShader(gfx::copy(vs.data(), uint32_t(vs.size()))),
                              gfx::createShader(gfx::copy(fs.data(), uint32_t(fs.size()))), true);
}

struct RGB
{
    int r, g, b;
};

/// The colour of pixel (x, y) counted from the top of the read-back target.
RGB PixelAt(const std::vector<uint8_t>& rgba, int x, int yTop)
{
    const int row = gfx::getCaps()->originBottomLeft ? kSize - 1 - yTop : yTop;
    const uint8_t* p = rgba.data() + (size_t(row) * kSize + x) * 4;
    return {p[0], p[1], p[2]};
}

/// Writes the target, top row first and eight times enlarged, for a person to look at.
void WritePicture(const std::vector<uint8_t>& rgba, const std::string& name)
{
    constexpr int kScale = 8;
    std::vector<uint8_t> big(size_t(kSize * kScale) * kSize * kScale * 3);
    for (int y = 0; y < kSize * kScale; ++y)
    {
        for (int x = 0; x < kSize * kScale; ++x)
        {
            const RGB c = PixelAt(rgba, x / kScale, y / kScale);
            uint8_t* out = big.data() + (size_t(y) * kSize * kScale + x) * 3;
            out[0] = uint8_t(c.r);
            out[1] = uint8_t(c.g);
            out[2] = uint8_t(c.b);
        }
    }
    const std::filesystem::path folder = std::filesystem::path(QX_TEST_SCRATCH_DIR) / "render";
    std::filesystem::create_directories(folder);
    stbi_write_png((folder / name).string().c_str(), kSize * kScale, kSize * kScale, 3, big.data(), kSize * kScale * 3);
}
} // namespace

TEST_CASE("Dbg lines over a quad at mid depth: faint behind it when see-through, full in front", "[render][gl]")
{
    DbgDevice device(true, gfx::RendererType::OpenGL);
    if (!device.ok)
    {
        QX_REPORT_NO_GL_CONTEXT();
        return;
    }
    const gfx::TextureHandle color = gfx::createTexture2D(kSize, kSize, false, 1, gfx::TextureFormat::RGBA8, gfx::GFX_TEXTURE_RT);
    const gfx::TextureHandle depth = gfx::createTexture2D(kSize, kSize, false, 1, gfx::TextureFormat::D32F, gfx::GFX_TEXTURE_RT);
    const gfx::TextureHandle attachments[2] = {color, depth};
    const gfx::FrameBufferHandle fb = gfx::createFrameBuffer(2, attachments, true);
    const gfx::ProgramHandle program = QuadProgram();
    REQUIRE((gfx::isValid(fb) && gfx::isValid(program)));

    // Pixel coordinates, y down, view depth 0 (near) to 1 (far).
    float proj[16];
    gfx::mtxOrtho(proj, 0.0f, float(kSize), float(kSize), 0.0f, 0.0f, 1.0f, 0.0f, gfx::getCaps()->homogeneousDepth);
    for (const gfx::ViewId view : {kSceneView, kDrawView})
    {
        gfx::setViewFrameBuffer(view, fb);
        gfx::setViewRect(view, 0, 0, kSize, kSize);
        gfx::setViewTransform(view, nullptr, proj);
    }
    gfx::setViewClear(kSceneView, gfx::GFX_CLEAR_COLOR | gfx::GFX_CLEAR_DEPTH, 0x000000ff, 1.0f);
    gfx::setViewName(kDrawView, "dbg draw");

    // The scene: an opaque blue quad over columns 16 to 47, at depth 0.5.
    struct Vertex
    {
        float x, y, z;
        uint32_t abgr;
    };
    const Vertex quad[6] = {{16, 0, 0.5f, 0xffff0000u},  {48, 0, 0.5f, 0xffff0000u},  {48, 64, 0.5f, 0xffff0000u},
                            {16, 0, 0.5f, 0xffff0000u},  {48, 64, 0.5f, 0xffff0000u}, {16, 64, 0.5f, 0xffff0000u}};
    gfx::VertexLayout layout;
    layout.begin().add(gfx::Attrib::Position, 3, gfx::AttribType::Float).add(gfx::Attrib::Color0, 4, gfx::AttribType::Uint8, true).end();
    gfx::TransientVertexBuffer tvb;
    REQUIRE(gfx::allocTransientVertexBuffer(&tvb, 6, layout));
    std::memcpy(tvb.data, quad, sizeof(quad));
    gfx::setVertexBuffer(0, &tvb);
    gfx::setState(gfx::GFX_STATE_WRITE_RGB | gfx::GFX_STATE_WRITE_A | gfx::GFX_STATE_WRITE_Z | gfx::GFX_STATE_DEPTH_TEST_LESS);
    gfx::submit(kSceneView, program);

    // Row 8: see-through, behind the quad. Row 20: see-through off, behind the quad.
    // Row 32: in front. Row 44: in front, eight-pixel segments alternating red and green.
    Dbg::DrawLine({0, 8.5f, 0.75f}, {64, 8.5f, 0.75f}, Colors::red);
    Dbg::SetSeeThroughEnabled(false);
    Dbg::DrawLine({0, 20.5f, 0.75f}, {64, 20.5f, 0.75f}, Colors::red);
    Dbg::SetSeeThroughEnabled(true);
    Dbg::DrawLine({0, 32.5f, 0.25f}, {64, 32.5f, 0.25f}, Colors::red);
    for (int i = 0; i < 8; ++i)
        Dbg::DrawLine({float(8 * i), 44.5f, 0.25f}, {float(8 * i + 8), 44.5f, 0.25f}, i % 2 ? Colors::green : Colors::red);
    Dbg::DrawAll(kDrawView);

    std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4, 0xee);
    const uint32_t ready = gfx::readTexture(color, pixels.data());
    uint32_t done = 0;
    for (int i = 0; i < 8 && done < ready; ++i)
        done = gfx::frame();
    REQUIRE(done >= ready);
    WritePicture(pixels, "dbg_lines_over_quad.png");

    struct Probe
    {
        int x, y;
        RGB expected;
        const char* what;
    };
    const RGB red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, black{0, 0, 0};
    // A tenth of red over blue: 255 × 0.1 and 255 × 0.9 (the alpha byte is 26 of 255).
    const RGB faint{26, 0, 229};
    const Probe probes[] = {
        {8, 8, red, "see-through line where nothing hides it"},
        {24, 8, faint, "see-through line behind the quad"},
        {40, 8, faint, "see-through line behind the quad"},
        {56, 8, red, "see-through line where nothing hides it"},
        {8, 20, red, "depth-tested line where nothing hides it"},
        {24, 20, blue, "depth-tested line behind the quad"},
        {40, 20, blue, "depth-tested line behind the quad"},
        {56, 20, red, "depth-tested line where nothing hides it"},
        {8, 32, red, "line in front"},
        {30, 32, red, "line in front of the quad"},
        {4, 44, red, "alternating colours"},
        {12, 44, green, "alternating colours"},
        {20, 44, red, "alternating colours over the quad"},
        {28, 44, green, "alternating colours over the quad"},
        {52, 44, red, "alternating colours"},
        {60, 44, green, "alternating colours"},
        {8, 14, black, "no line"},
        {24, 14, blue, "the quad alone"},
    };
    for (const Probe& p : probes)
    {
        INFO(p.what << " at " << p.x << "," << p.y);
        const RGB got = PixelAt(pixels, p.x, p.y);
        INFO("got " << got.r << " " << got.g << " " << got.b);
        CHECK(std::abs(got.r - p.expected.r) <= 2);
        CHECK(std::abs(got.g - p.expected.g) <= 2);
        CHECK(std::abs(got.b - p.expected.b) <= 2);
    }

    gfx::destroy(program);
    gfx::destroy(fb);
}
