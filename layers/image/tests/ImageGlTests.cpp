// GL test of the image layer's encoders: a BC3 and an ASTC 4x4 texture encoded here, sampled
// texel by texel on the OpenGL device (Mesa's llvmpipe in CI), match the layer's own decode.
// Skipped with a warning where no GL 4.5 context exists, except when llvmpipe is expected.

#include <catch2/catch.hpp>

#include "ImageTestUtils.h"

#include <gfx/gfx.h>

#include <cstdlib>
#include <cstring>

using namespace imagetest;
using image::TextureFormat;

namespace
{
// Draws a compressed texture into a framebuffer of the same size, one fragment per texel, and
// compares the pixels read back with the layer's decode of the same blocks. GlDevice owns the
// device for the length of the test and Shader builds both stages. Program, sampler and triangle
// are shared by the two formats, while texture and framebuffer are made anew for each. A missing
// context fails the test if GALLIUM_DRIVER is llvmpipe; otherwise the test warns and returns.
bool GlRequired()
{
    const char* driver = std::getenv("GALLIUM_DRIVER");
    return driver && std::strcmp(driver, "llvmpipe") == 0;
}

// Ties the device to a scope, so shutdown also runs when a failing REQUIRE leaves the test by
// exception. Copying is deleted because each copy would shut the device down again.
struct GlDevice
{
    // Must be checked before any other gfx call is made.
    bool ok = false;
    GlDevice()
    {
        gfx::Init init;
        init.type = gfx::RendererType::OpenGL;
        init.resolution.width = 64;
        init.resolution.height = 64;
        ok = gfx::init(init);
    }
    ~GlDevice() { gfx::shutdown(); }
    GlDevice(const GlDevice&) = delete;
    GlDevice& operator=(const GlDevice&) = delete;
};

gfx::ShaderHandle Shader(gfx::ShaderStage stage, const char* glsl, const std::vector<gfx::ShaderUniformDesc>& uniforms)
{
    // The binary is a local that dies on return, so its bytes are handed over through gfx::copy.
    const std::vector<uint8_t> binary = gfx::writeShaderBinary(stage, uniforms, glsl);
    return gfx::createShader(gfx::copy(binary.data(), uint32_t(binary.size())));
}
} // namespace

TEST_CASE("BC3 and ASTC 4x4 textures sampled by the GPU match the layer's decode", "[image][gl]")
{
    GlDevice device;
    if (!device.ok)
    {
        if (GlRequired())
            FAIL("no OpenGL 4.5 context although llvmpipe is expected");
        WARN("no OpenGL 4.5 context here: skipped");
        return;
    }
    const char* vs = R"(
in vec3 a_position;
void main() { gl_Position = vec4(a_position.xy, 0.0, 1.0); }
)";
    // texelFetch takes integer coordinates and does no filtering or wrapping. The fragment centre
    // (x + 0.5, y + 0.5) is cut down to texel (x, y).
    const char* fs = R"(
uniform sampler2D s_tex;
out vec4 o_color;
void main() { o_color = texelFetch(s_tex, ivec2(gl_FragCoord.xy), 0); }
)";
    const gfx::ProgramHandle program =
        gfx::createProgram(Shader(gfx::ShaderStage::Vertex, vs, {}), Shader(gfx::ShaderStage::Fragment, fs, {{"s_tex", gfx::UniformType::Sampler, 1}}),
                           true);
    REQUIRE(gfx::isValid(program));
    const gfx::UniformHandle sampler = gfx::createUniform("s_tex", gfx::UniformType::Sampler);
    gfx::VertexLayout layout;
    layout.begin().add(gfx::Attrib::Position, 3, gfx::AttribType::Float).end();
    // One oversized triangle covers the whole viewport: its long edge from (3, -1) to (-1, 3)
    // passes through the corner (1, 1).
    const float vertices[9] = {-1, -1, 0, 3, -1, 0, -1, 3, 0};
    const gfx::VertexBufferHandle triangle = gfx::createVertexBuffer(gfx::copy(vertices, sizeof(vertices)), layout);

    const uint32_t w = 32, h = 16;
    const std::vector<uint8_t> picture = MakePicture(w, h);
    gfx::ViewId view = 0;
    for (const TextureFormat::Enum format : {TextureFormat::BC3, TextureFormat::ASTC4x4})
    {
        INFO(image::getName(format));
        // Both formats store 16 bytes for each 4x4 block, so 32x16 texels make 8 * 4 = 32 blocks,
        // or 512 bytes.
        std::vector<uint8_t> blocks(image::imageGetSize(nullptr, w, h, 1, false, false, 1, format));
        image::Error err;
        REQUIRE(image::imageEncodeFromRgba8(nullptr, blocks.data(), picture.data(), w, h, 1, format, image::Quality::Default, &err));
        std::vector<uint8_t> ours(size_t(w) * h * 4);
        // The reference comes from the encoded blocks and not from the picture, so the loss of the
        // encoder does not count as a difference.
        REQUIRE(image::imageDecodeToRgba8(nullptr, ours.data(), blocks.data(), w, h, w * 4, format));

        const gfx::TextureHandle texture = gfx::createTexture2D(uint16_t(w), uint16_t(h), false, 1, format,
                                                                gfx::GFX_SAMPLER_POINT, gfx::copy(blocks.data(), uint32_t(blocks.size())));
        REQUIRE(gfx::isValid(texture));
        const gfx::FrameBufferHandle fb = gfx::createFrameBuffer(uint16_t(w), uint16_t(h), gfx::TextureFormat::RGBA8);
        gfx::setViewFrameBuffer(view, fb);
        gfx::setViewRect(view, 0, 0, uint16_t(w), uint16_t(h));
        gfx::setTexture(0, sampler, texture);
        gfx::setVertexBuffer(0, triangle);
        // Only colour and alpha writes are on, with no blending, so the framebuffer receives the
        // fetched values. Alpha must be written because the comparison covers it.
        gfx::setState(gfx::GFX_STATE_WRITE_RGB | gfx::GFX_STATE_WRITE_A);
        gfx::submit(view, program);
        // The filler value makes a read-back that wrote nothing show up as a large difference.
        std::vector<uint8_t> sampled(size_t(w) * h * 4, 0xEE);
        // Returns the frame number at which the data is there. Until frame() has reached it, the
        // vector must neither be resized nor destroyed.
        const uint32_t ready = gfx::readTexture(gfx::getTexture(fb), sampled.data());
        bool done = false;
        for (int i = 0; i < 8 && !done; ++i)
            done = gfx::frame() >= ready;
        REQUIRE(done);
        // Fragment (x, y) fetched texel (x, y), and read-back rows come in the same order.
        CHECK(MaxDifference(ours, sampled) <= 1);
        CHECK(MaxDifference(picture, sampled) > 0); // the GPU saw the compressed texels, not the source
        gfx::destroy(fb);
        gfx::destroy(texture);
        // The second format draws into a view of its own, with its own framebuffer and rectangle.
        ++view;
    }
    // These go before the device does: it was declared first and so is destroyed last.
    gfx::destroy(triangle);
    gfx::destroy(sampler);
    gfx::destroy(program);
}
