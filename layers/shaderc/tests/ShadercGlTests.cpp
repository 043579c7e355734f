// The tool's binaries on the OpenGL device: a program from the compiled vertex and fragment
// stages links and draws a quad whose pixels read back exactly, with a uniform array, a mat3
// and vec4 uniforms from the include files reaching the draw.

#include <catch2/catch.hpp>

#include <gfx/gfx.h>

#include "ShadercTestSupport.h"

#include <cstdlib>
#include <cstring>

using namespace shadercompilertest;

namespace
{
struct Vertex
{
    float x, y, z;
    uint32_t abgr;
};

// Runs frames until the one numbered n has run (bounded).
bool FrameUntil(uint32_t n)
{
    for (int i = 0; i < 8; ++i)
        if (gfx::frame() >= n)
            return true;
    return false;
}

gfx::ShaderHandle LoadShader(const std::string& path)
{
    const std::string bytes = ReadText(path);
    return gfx::createShader(gfx::copy(bytes.data(), uint32_t(bytes.size())));
}
} // namespace

TEST_CASE("Programs from the tool's binaries link on the GL device and draw a quad that reads back exactly", "[shaderc][gl]")
{
    StageFixture f("gl");
    const std::string vsOut = f.scratch / "quad_vertex";
    const std::string fsOut = f.scratch / "quad_fragment";
    const ToolRun vsRun = RunTool(f.Args(true, vsOut));
    const ToolRun fsRun = RunTool(f.Args(false, fsOut));
    INFO(vsRun.output << fsRun.output);
    REQUIRE(vsRun.Succeeded());
    REQUIRE(fsRun.Succeeded());

    gfx::Init init;
    init.type = gfx::RendererType::OpenGL;
    init.resolution.width = 32;
    init.resolution.height = 32;
    init.debug = true;
    const bool started = gfx::init(init);
    struct Shutdown
    {
        ~Shutdown() { gfx::shutdown(); }
    } shutdown;
    if (!started)
    {
        const char* driver = std::getenv("GALLIUM_DRIVER");
        if (driver && std::strcmp(driver, "llvmpipe") == 0)
            FAIL("no OpenGL 4.5 context although llvmpipe is expected");
        WARN("no OpenGL 4.5 context here: skipped");
        return;
    }
    REQUIRE(gfx::getRendererType() == gfx::RendererType::OpenGL);

    const gfx::ProgramHandle program = gfx::createProgram(LoadShader(vsOut), LoadShader(fsOut), true);
    REQUIRE(gfx::isValid(program));
    const gfx::UniformHandle tint = gfx::createUniform("u_tint", gfx::UniformType::Vec4);
    const gfx::UniformHandle light = gfx::createUniform("u_light", gfx::UniformType::Vec4);
    const gfx::UniformHandle scale = gfx::createUniform("u_scale", gfx::UniformType::Vec4);
    const gfx::UniformHandle offset = gfx::createUniform("u_offset", gfx::UniformType::Vec4);
    const gfx::UniformHandle xform = gfx::createUniform("u_xform", gfx::UniformType::Mat4, 2);
    const gfx::UniformHandle colorMatrix = gfx::createUniform("u_colorMatrix", gfx::UniformType::Mat3);
    const gfx::FrameBufferHandle fb = gfx::createFrameBuffer(32, 32, gfx::TextureFormat::RGBA8);
    REQUIRE(gfx::isValid(fb));

    gfx::VertexLayout layout;
    layout.begin().add(gfx::Attrib::Position, 3, gfx::AttribType::Float).add(gfx::Attrib::Color0, 4, gfx::AttribType::Uint8, true).end();
    // A red quad over the left half in clip space (x -1..0, all of y).
    const Vertex vertices[4] = {{-1, -1, 0, 0xff0000ff}, {0, -1, 0, 0xff0000ff}, {0, 1, 0, 0xff0000ff}, {-1, 1, 0, 0xff0000ff}};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    const gfx::VertexBufferHandle vb = gfx::createVertexBuffer(gfx::copy(vertices, sizeof(vertices)), layout);
    const gfx::IndexBufferHandle ib = gfx::createIndexBuffer(gfx::copy(indices, sizeof(indices)));

    gfx::setViewFrameBuffer(0, fb);
    gfx::setViewRect(0, 0, 0, 32, 32);
    gfx::setViewClear(0, gfx::GFX_CLEAR_COLOR, 0x000000ff);
    // u_xform[0] is all zero: only the second matrix of the array, the identity, keeps the quad.
    const float matrices[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The colour matrix moves red into blue (column-major: column 0 is (0, 0, 1)).
    const float swap[9] = {0, 0, 1, 0, 1, 0, 1, 0, 0};
    const float ones[4] = {1, 1, 1, 1};
    const float tintValue[4] = {1, 0, 1, 1};
    const float zero[4] = {0, 0, 0, 0};
    gfx::setUniform(tint, tintValue);
    gfx::setUniform(light, ones);
    gfx::setUniform(scale, ones);
    gfx::setUniform(offset, zero);
    gfx::setUniform(xform, matrices, 2);
    gfx::setUniform(colorMatrix, swap);
    gfx::setVertexBuffer(0, vb);
    gfx::setIndexBuffer(ib);
    gfx::setState(gfx::GFX_STATE_WRITE_RGB | gfx::GFX_STATE_WRITE_A);
    gfx::submit(0, program);

    std::vector<uint8_t> pixels(32 * 32 * 4, 0xee);
    const uint32_t ready = gfx::readTexture(gfx::getTexture(fb), pixels.data());
    REQUIRE(FrameUntil(ready));
    auto at = [&](int x, int y) {
        const uint8_t* p = pixels.data() + (size_t(y) * 32 + x) * 4;
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    };
    for (int y = 0; y < 32; ++y)
    {
        for (int x = 0; x < 32; ++x)
        {
            INFO("pixel " << x << "," << y);
            // Blue (0, 0, 255, 255) on the left half, the clear colour on the right.
            REQUIRE(at(x, y) == (x < 16 ? 0x0000ffffu : 0x000000ffu));
        }
    }

    gfx::destroy(program);
    for (gfx::UniformHandle u : {tint, light, scale, offset, xform, colorMatrix})
        gfx::destroy(u);
    gfx::destroy(vb);
    gfx::destroy(ib);
    gfx::destroy(fb);
    gfx::frame();
}
