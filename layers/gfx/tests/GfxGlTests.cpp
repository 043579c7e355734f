// Tests of the OpenGL device on an offscreen context: exact pixels of a quad drawn into a
// render target, read-back and screenshot delivery, blits, MSAA targets, cube and 3D textures,
// compressed uploads, instancing with transient and dynamic buffers, debug text, the SDL window
// path, and the benchmark of many small draws against a plain GL loop.
// Where no GL 4.5 context can be made the cases are skipped with a warning, except when the
// environment names Mesa's llvmpipe (as CI does): then a missing context is a failure.

#include <catch2/catch.hpp>

#include "GfxTestUtils.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <cstring>

using namespace gfxtest;

namespace
{
// True only when GALLIUM_DRIVER is exactly "llvmpipe". The variable may be unset, in which case
// getenv gives null, so the pointer is tested before strcmp reads it.
bool GlRequired()
{
    const char* driver = std::getenv("GALLIUM_DRIVER");
    return driver && std::strcmp(driver, "llvmpipe") == 0;
}

// An offscreen GL device for one test.
struct GlDevice
{
    // Holds the result of gfx::init. REQUIRE_GL reads it before a test makes its first device
    // object.
    bool ok = false;
    explicit GlDevice(uint32_t width = 64, uint32_t height = 64, bool debug = true)
    {
        gfx::Init init;
        init.type = gfx::RendererType::OpenGL;
        init.resolution.width = width;
        init.resolution.height = height;
        init.debug = debug;
        ok = gfx::init(init);
    }
    // Shutdown runs whether or not init succeeded. Locals declared after the device, such as a
    // LogCapture, are destroyed before it, so messages logged during shutdown are not among those
    // the tests count.
    ~GlDevice() { gfx::shutdown(); }
    // A copy would bring a second destructor and with it a second gfx::shutdown for one init, so
    // copying is ruled out.
    GlDevice(const GlDevice&) = delete;
    GlDevice& operator=(const GlDevice&) = delete;
};

// This has to be a macro because its return must leave the calling test case. FAIL throws, so when
// GL is required the warning and the return are never reached. The do/while wrapper makes it a
// single statement that takes a semicolon.
#define REQUIRE_GL(started)                                                                                            \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!(started))                                                                                                \
        {                                                                                                              \
            if (GlRequired())                                                                                          \
                FAIL("no OpenGL 4.5 context although llvmpipe is expected");                                           \
            WARN("no OpenGL 4.5 context here: skipped");                                                               \
            return;                                                                                                    \
        }                                                                                                              \
    } while (false)

// The text carries no #version line, so whoever compiles it must put one in front, as the plain GL
// half of the benchmark does with its own header.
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
// The tint multiplies the interpolated vertex colour channel by channel, so white leaves the
// colour as it is and 0.4 in one channel scales only that one.
const char* const kQuadFs = R"(
in vec4 v_color;
uniform vec4 u_tint;
out vec4 o_color;
void main() { o_color = v_color * u_tint; }
)";

// Only u_tint is declared here. The tests never set u_modelViewProj by hand; it follows from the
// view transform and, in the benchmark, from setTransform.
gfx::ProgramHandle QuadProgram() { return MakeProgram(kQuadVs, {}, kQuadFs, {{"u_tint", gfx::UniformType::Vec4, 1}}); }

// Four corners of a rectangle in pixels (y down) with one colour, and its two triangles.
struct Quad
{
    PosColorVertex vertices[4];
    // Corners run top left, top right, bottom right, bottom left, so both triangles share the
    // diagonal from corner 0 to corner 2. The wireframe test counts that diagonal as a fifth line.
    static constexpr uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    // The colour has red in its lowest byte: 0xff0000ff is opaque red and 0xffff0000 opaque blue.
    // Pixel returns red in the highest byte, so the same blue reads back as 0x0000ffff; only some
    // colours, such as this red, look alike in both orders.
    Quad(float x0, float y0, float x1, float y1, float z, uint32_t abgr)
        : vertices{{x0, y0, z, abgr}, {x1, y0, z, abgr}, {x1, y1, z, abgr}, {x0, y1, z, abgr}}
    {
    }
};

// Orthographic projection of a width x height pixel view, y down, depth 0 to 1.
void PixelOrtho(float* proj, float width, float height)
{
    // Passing the height as bottom and 0 as top is what turns y downwards. The last argument
    // follows the device's clip depth convention, so that a vertex z of 0.25 also ends up as 0.25
    // in the depth buffer, which the MSAA test relies on.
    gfx::mtxOrtho(proj, 0.0f, width, height, 0.0f, 0.0f, 1.0f, 0.0f, gfx::getCaps()->homogeneousDepth);
}

// The RGBA bytes of pixel (x, y) counted from the top of an image read back from the device.
uint32_t Pixel(const std::vector<uint8_t>& rgba, int width, int height, int x, int yTop)
{
    // With a bottom-left origin the first row in memory is the lowest one. For a 64-pixel-high
    // image, row 16 from the top is then memory row 64 - 1 - 16 = 47.
    const int row = gfx::getCaps()->originBottomLeft ? height - 1 - yTop : yTop;
    const uint8_t* p = rgba.data() + (size_t(row) * width + x) * 4;
    // The bytes are packed with red highest and alpha lowest, the same order the clear colours
    // use, so a clear value can be compared with a pixel directly.
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Runs frames until the one numbered n has run (bounded).
void FrameUntil(uint32_t n)
{
    // The argument is the frame number readTexture returned, and the destination buffer must stay
    // alive and unresized until this function comes back. Calling frame() here also submits
    // whatever the test has queued so far.
    for (int i = 0; i < 8; ++i)
    {
        // The comparison is not an equality because frame() may return a number already past n.
        if (gfx::frame() >= n)
            return;
    }
    // FAIL throws, so a read-back that never completes ends the test after eight frames instead of
    // hanging it or letting it compare stale pixels.
    FAIL("frame " << n << " never came");
}

// Stores the latest screenshot for the test to inspect. The device is given a pointer to it
// through Init::callback, so the tests declare it before the device and it is destroyed after the
// device.
struct ScreenShotCapture : gfx::CallbackI
{
    std::string path;
    std::vector<uint8_t> pixels;
    uint32_t width = 0, height = 0, pitch = 0;
    bool yflip = false;
    gfx::TextureFormat::Enum format = gfx::TextureFormat::Unknown;
    // Counts deliveries. Tests require the expected count before reading the pixels, which tells a
    // new screenshot from none at all and from an earlier one still stored here.
    int count = 0;
    void screenShot(const char* filePath, uint32_t w, uint32_t h, uint32_t p, gfx::TextureFormat::Enum f, const void* data, uint32_t size,
                    bool flip) override
    {
        path = filePath;
        width = w;
        height = h;
        pitch = p;
        format = f;
        yflip = flip;
        // The pixels are copied, so they can be read after the call has returned. assign replaces
        // the old content, so a second screenshot leaves nothing of the first.
        pixels.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        ++count;
    }
};

// Positions are taken as clip coordinates with no matrix, so views drawn with this shader need a
// rectangle but no transform.
const char* const kFullScreenVs = R"(
in vec3 a_position;
void main() { gl_Position = vec4(a_position.xy, 0.0, 1.0); }
)";

// One triangle that covers the whole view.
gfx::VertexBufferHandle FullScreenTriangle()
{
    // Each vertex is three tightly packed floats, so the nine floats below make three vertices.
    // The caller owns the returned handle.
    gfx::VertexLayout layout;
    layout.begin().add(gfx::Attrib::Position, 3, gfx::AttribType::Float).end();
    // The long side runs from (3, -1) to (-1, 3) along x + y = 2 and so just touches the view
    // corner (1, 1). The whole -1 to 1 square lies inside, and there is no inner edge between two
    // triangles.
    const float vertices[9] = {-1, -1, 0, 3, -1, 0, -1, 3, 0};
    return gfx::createVertexBuffer(gfx::copy(vertices, sizeof(vertices)), layout);
}
} // namespace

// Three views work on one frame buffer: red goes in through view 0, a copy is taken in view 1, and
// blue is added in view 2. The target must therefore show both quads and the copy only the red
// one, which checks the order of replay as well as the pixels.
TEST_CASE("A coloured quad drawn into a 64x64 render target reads back exactly", "[gfx][gl]")
{
    ScreenShotCapture callback;
    gfx::Init init;
    init.type = gfx::RendererType::OpenGL;
    init.resolution.width = 64;
    init.resolution.height = 64;
    init.callback = &callback;
    init.debug = true;
    ScopedDevice device(init);
    REQUIRE_GL(device.ok);
    // The capture starts after init has succeeded, so the final error count covers the test's own
    // calls and not the messages of context creation.
    LogCapture log;
    CHECK(gfx::getRendererType() == gfx::RendererType::OpenGL);
    CHECK(gfx::getCaps()->limits.maxTextureSize >= 4096);
    CHECK((gfx::getCaps()->supported & gfx::GFX_CAPS_TEXTURE_BLIT) != 0);

    const gfx::ProgramHandle program = QuadProgram();
    const gfx::UniformHandle tint = gfx::createUniform("u_tint", gfx::UniformType::Vec4);
    const gfx::FrameBufferHandle fb = gfx::createFrameBuffer(64, 64, gfx::TextureFormat::RGBA8);
    // The copy needs both flags: it is written by a blit and then read back by the CPU.
    const gfx::TextureHandle copyTarget = gfx::createTexture2D(64, 64, false, 1, gfx::TextureFormat::RGBA8,
                                                               gfx::GFX_TEXTURE_BLIT_DST | gfx::GFX_TEXTURE_READ_BACK);
    REQUIRE((gfx::isValid(program) && gfx::isValid(fb) && gfx::isValid(copyTarget)));
    const gfx::VertexLayout layout = PosColorLayout();
    // Pixels are covered when their centre lies inside, so this quad fills columns 8 to 39 and
    // rows 16 to 47. The blue one fills columns 32 to 47 and rows 8 to 23, and the two overlap in
    // columns 32 to 39, rows 16 to 23.
    const Quad red(8, 16, 40, 48, 0.5f, 0xff0000ff);
    const Quad blue(32, 8, 48, 24, 0.5f, 0xffff0000);
    const gfx::VertexBufferHandle redVb = gfx::createVertexBuffer(gfx::copy(red.vertices, sizeof(red.vertices)), layout);
    const gfx::VertexBufferHandle blueVb = gfx::createVertexBuffer(gfx::copy(blue.vertices, sizeof(blue.vertices)), layout);
    const gfx::IndexBufferHandle ib = gfx::createIndexBuffer(gfx::copy(Quad::indices, sizeof(Quad::indices)));

    float proj[16];
    PixelOrtho(proj, 64, 64);
    // View 1 is left out because it holds nothing but the blit, which needs no frame buffer,
    // rectangle or matrix.
    for (gfx::ViewId v : {0, 2})
    {
        gfx::setViewFrameBuffer(v, fb);
        gfx::setViewRect(v, 0, 0, 64, 64);
        gfx::setViewTransform(v, nullptr, proj);
    }
    // Only view 0 clears. A clear on view 2 would wipe out the red quad before the blue one is
    // drawn.
    gfx::setViewClear(0, gfx::GFX_CLEAR_COLOR | gfx::GFX_CLEAR_DEPTH, 0x000000ff);
    const float white[4] = {1, 1, 1, 1};
    const float halfBlue[4] = {1, 1, 0.4f, 1};

    // View 2 is submitted first but replays after view 0 (which clears) and view 1 (the blit).
    gfx::setUniform(tint, halfBlue);
    gfx::setVertexBuffer(0, blueVb);
    gfx::setIndexBuffer(ib);
    gfx::setState(gfx::GFX_STATE_WRITE_RGB | gfx::GFX_STATE_WRITE_A);
    gfx::submit(2, program);
    gfx::setUniform(tint, white);
    gfx::setVertexBuffer(0, redVb);
    gfx::setIndexBuffer(ib);
    gfx::setState(gfx::GFX_STATE_WRITE_RGB | gfx::GFX_STATE_WRITE_A);
    gfx::submit(0, program);
    gfx::blit(1, copyTarget, 0, 0, gfx::getTexture(fb));
    // Destroyed right after their submits: they still draw in this frame.
    gfx::destroy(blueVb);
    gfx::destroy(program);

    // Both buffers start with a filler byte that appears in none of the expected colours, so
    // pixels that were never written cannot pass for a result.
    std::vector<uint8_t> target(64 * 64 * 4, 0xee), copied(64 * 64 * 4, 0xee);
    const uint32_t ready = gfx::readTexture(gfx::getTexture(fb), target.data());
    const uint32_t readyCopy = gfx::readTexture(copyTarget, copied.data());
    gfx::requestScreenShot(fb, "quad");
    // The read-back is deferred: right after the call the buffer must still hold its filler. The
    // data arrives only while FrameUntil runs frames.
    CHECK(target[0] == 0xee);
    // The two reads may become ready in different frames, so the later of the two numbers is
    // awaited.
    FrameUntil(std::max(ready, readyCopy));

    // A pixel position counted from the top left, with the colour expected there in the render
    // target and in the copy taken before the blue draw.
    struct Probe
    {
        int x, y;
        uint32_t target, copy;
    };
    // The blue quad is drawn with 0.4 in the blue channel of its tint: 255 * 0.4 = 102 = 0x66,
    // hence 0x000066ff.
    const uint32_t kRed = 0xff0000ff, kBlack = 0x000000ff, kBlue = 0x000066ff;
    // Most points sit in pairs on either side of an edge, so a shift of one pixel is caught:
    // column 39 is the last red one and column 40 is already black. At (35, 20) the quads overlap,
    // so the target is blue and the copy still red; at (32, 8) the copy has only the background.
    const Probe probes[] = {
        {8, 16, kRed, kRed},     {31, 47, kRed, kRed},    {39, 30, kRed, kRed},    {7, 16, kBlack, kBlack}, {40, 30, kBlack, kBlack},
        {8, 15, kBlack, kBlack}, {8, 48, kBlack, kBlack}, {0, 0, kBlack, kBlack},  {63, 63, kBlack, kBlack}, {32, 8, kBlue, kBlack},
        {47, 23, kBlue, kBlack}, {35, 20, kBlue, kRed},   {48, 20, kBlack, kBlack}, {39, 24, kRed, kRed},   {40, 24, kBlack, kBlack},
    };
    for (const Probe& p : probes)
    {
        INFO("pixel " << p.x << "," << p.y);
        CHECK(Pixel(target, 64, 64, p.x, p.y) == p.target);
        CHECK(Pixel(copied, 64, 64, p.x, p.y) == p.copy);
    }

    REQUIRE(callback.count == 1);
    CHECK(callback.path == "quad");
    CHECK(callback.width == 64);
    CHECK(callback.height == 64);
    // 64 pixels of 4 bytes give rows of 256 bytes without padding.
    CHECK(callback.pitch == 256);
    CHECK(callback.format == gfx::TextureFormat::RGBA8);
    CHECK(callback.yflip == gfx::getCaps()->originBottomLeft);
    // The raw bytes are compared without going through Pixel, so the screenshot and readTexture
    // must agree on row order as well as on colour.
    CHECK(callback.pixels == target);
    CHECK(log.Count(gfx::LogLevel::Error) == 0);

    gfx::destroy(redVb);
    gfx::destroy(ib);
    gfx::destroy(tint);
    gfx::destroy(fb);
    gfx::destroy(copyTarget);
    // The destroys are queued, so one more frame runs before the texture count is read. The count
    // must be zero, which includes the texture the frame buffer made for itself.
    gfx::frame();
    CHECK(gfx::getStats()->numTextures == 0);
}

TEST_CASE("MSAA render targets are clamped to the device, resolved, and their depth can be blitted", "[gfx][gl]")
{
    GlDevice device;
    REQUIRE_GL(device.ok);
    LogCapture log;
    // Sixteen samples may be more than the device offers. Creation must still succeed, which the
    // REQUIRE on the handles checks.
    const uint64_t msaa = gfx::GFX_TEXTURE_RT_MSAA_X16 | gfx::GFX_SAMPLER_U_CLAMP | gfx::GFX_SAMPLER_V_CLAMP;
    const gfx::TextureHandle color = gfx::createTexture2D(32, 32, false, 1, gfx::TextureFormat::RGBA8, msaa);
    const gfx::TextureHandle depth = gfx::createTexture2D(32, 32, false, 1, gfx::TextureFormat::D32F, msaa | gfx::GFX_SAMPLER_POINT);
    const gfx::TextureHandle both[2] = {color, depth};
    // The final true hands both textures over to the frame buffer, which is why the cleanup
    // destroys fb and never color or depth.
    const gfx::FrameBufferHandle fb = gfx::createFrameBuffer(2, both, true);
    // The copy has the same depth format as its source but a single sample per pixel, so the blit
    // has to resolve the samples, and the result can be read as plain floats.
    const gfx::TextureHandle depthCopy = gfx::createTexture2D(32, 32, false, 1, gfx::TextureFormat::D32F, gfx::GFX_TEXTURE_BLIT_DST | gfx::GFX_TEXTURE_RT);
    REQUIRE((gfx::isValid(color) && gfx::isValid(depth) && gfx::isValid(fb) && gfx::isValid(depthCopy)));

    const gfx::ProgramHandle program = QuadProgram();
    const gfx::UniformHandle tint = gfx::createUniform("u_tint", gfx::UniformType::Vec4);
    const gfx::VertexLayout layout = PosColorLayout();
    // The near quad covers 4 to 20 and the far one 12 to 28 in both directions, so they overlap in
    // the square from 12 to 20, where depth decides the colour.
    const Quad nearQuad(4, 4, 20, 20, 0.25f, 0xff0000ff);
    const Quad farQuad(12, 12, 28, 28, 0.75f, 0xff00ff00);
    const gfx::VertexBufferHandle nearVb = gfx::createVertexBuffer(gfx::copy(nearQuad.vertices, sizeof(nearQuad.vertices)), layout);
    const gfx::VertexBufferHandle farVb = gfx::createVertexBuffer(gfx::copy(farQuad.vertices, sizeof(farQuad.vertices)), layout);
    const gfx::IndexBufferHandle ib = gfx::createIndexBuffer(gfx::copy(Quad::indices, sizeof(Quad::indices)));

    float proj[16];
    PixelOrtho(proj, 32, 32);
    gfx::setViewFrameBuffer(0, fb);
    gfx::setViewRect(0, 0, 0, 32, 32);
    gfx::setViewTransform(0, nullptr, proj);
    // Depth is cleared to 1.0, the farthest value, so the far quad at 0.75 still passes the
    // less-than test where it stands alone.
    gfx::setViewClear(0, gfx::GFX_CLEAR_COLOR | gfx::GFX_CLEAR_DEPTH, 0x000000ff, 1.0f);
    // Sequential mode keeps the submission order, near quad first. The far quad must then be
    // turned away by the depth test; in the opposite order the overlap would come out red even
    // with no depth test at all.
    gfx::setViewMode(0, gfx::ViewMode::Sequential);
    const float white[4] = {1, 1, 1, 1};
    for (gfx::VertexBufferHandle vb : {nearVb, farVb})
    {
        gfx::setUniform(tint, white);
        gfx::setVertexBuffer(0, vb);
        gfx::setIndexBuffer(ib);
        gfx::setState(gfx::GFX_STATE_WRITE_RGB | gfx::GFX_STATE_WRITE_A | gfx::GFX_STATE_WRITE_Z | gfx::GFX_STATE_DEPTH_TEST_LESS | gfx::GFX_STATE_MSAA);
        gfx::submit(0, program);
    }
    // The blit sits in view 1 so that it runs after both draws of view 0 have written their depth.
    gfx::blit(1, depthCopy, 0, 0, depth);
    std::vector<uint8_t> pixels(32 * 32 * 4);
    // The buffer starts at -1, which lies outside the depth range, so a texel that was never
    // written cannot match an expected depth.
    std::vector<float> depths(32 * 32, -1.0f);
    const uint32_t ready = std::max(gfx::readTexture(color, pixels.data()), gfx::readTexture(depthCopy, depths.data()));
    FrameUntil(ready);

    CHECK(Pixel(pixels, 32, 32, 10, 10) == 0xff0000ff); // near quad
    CHECK(Pixel(pixels, 32, 32, 16, 16) == 0xff0000ff); // overlap: the far quad fails the depth test
    CHECK(Pixel(pixels, 32, 32, 24, 24) == 0x00ff00ff); // far quad alone
    CHECK(Pixel(pixels, 32, 32, 1, 30) == 0x000000ff);
    // Pixel reads four colour bytes and cannot be used on floats, so the row is flipped here by
    // the same rule: row 10 from the top is memory row 21 when the origin is at the bottom.
    const int row = gfx::getCaps()->originBottomLeft ? 31 - 10 : 10;
    CHECK(depths[size_t(row) * 32 + 10] == Approx(0.25f).margin(1e-6));
    const int farRow = gfx::getCaps()->originBottomLeft ? 31 - 24 : 24;
    CHECK(depths[size_t(farRow) * 32 + 24] == Approx(0.75f).margin(1e-6));
    // Element 0 is the top-left or the bottom-left corner depending on the origin. Neither quad
    // reaches either corner, so the cleared depth is expected in both cases.
    CHECK(depths[0] == 1.0f);
    CHECK(log.Count(gfx::LogLevel::Error) == 0);

    gfx::destroy(fb);
    gfx::destroy(depthCopy);
    gfx::destroy(program);
    gfx::destroy(tint);
    gfx::destroy(nearVb);
    gfx::destroy(farVb);
    gfx::destroy(ib);
}

// Each sample becomes one pixel of a frame buffer one row high. View i draws only pixel i, and
// u_select tells the shader which texture to read, so a single read-back carries all the results.
TEST_CASE("Cube, 3D, sRGB and compressed textures sample their uploaded texels", "[gfx][gl]")
{
    GlDevice device;
    REQUIRE_GL(device.ok);
    LogCapture log;
    // Values 0 to 5 pick a cube direction, 6 and 7 a slice of the volume, and 8 the 2D texture.
    // The volume is two texels deep, so 0.25 and 0.75 are the exact centres of its slices.
    const char* const fs = R"(
uniform samplerCube s_cube;
uniform sampler3D s_volume;
uniform sampler2D s_tex;
uniform vec4 u_select;
out vec4 o_color;
void main()
{
    int i = int(u_select.x);
    const vec3 dirs[6] = vec3[6](vec3(1, 0, 0), vec3(-1, 0, 0), vec3(0, 1, 0), vec3(0, -1, 0), vec3(0, 0, 1), vec3(0, 0, -1));
    if (i < 6)
        o_color = texture(s_cube, dirs[i]);
    else if (i < 8)
        o_color = texture(s_volume, vec3(0.5, 0.5, i == 6 ? 0.25 : 0.75));
    else
        o_color = texture(s_tex, vec2(0.5));
}
)";
    const gfx::ProgramHandle program = MakeProgram(kFullScreenVs, {}, fs,
                                                   {{"s_cube", gfx::UniformType::Sampler, 1},
                                                    {"s_volume", gfx::UniformType::Sampler, 1},
                                                    {"s_tex", gfx::UniformType::Sampler, 1},
                                                    {"u_select", gfx::UniformType::Vec4, 1}});
    REQUIRE(gfx::isValid(program));
    const gfx::UniformHandle sCube = gfx::createUniform("s_cube", gfx::UniformType::Sampler);
    const gfx::UniformHandle sVolume = gfx::createUniform("s_volume", gfx::UniformType::Sampler);
    const gfx::UniformHandle sTex = gfx::createUniform("s_tex", gfx::UniformType::Sampler);
    const gfx::UniformHandle select = gfx::createUniform("u_select", gfx::UniformType::Vec4);
    const gfx::VertexBufferHandle triangle = FullScreenTriangle();

    // Cube faces +X, -X, +Y, -Y, +Z, -Z; face 2 is replaced by an update.
    const uint8_t faces[6][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {9, 9, 9, 255}, {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};
    // The six faces are one texel each and lie one after another in the data, 24 bytes in all.
    const gfx::TextureHandle cube = gfx::createTextureCube(1, false, 1, gfx::TextureFormat::RGBA8, gfx::GFX_SAMPLER_POINT, gfx::copy(faces, sizeof(faces)));
    const uint8_t newFace[4] = {0, 0, 255, 255};
    // Only face 2 is replaced. Its first colour, grey 9, 9, 9, would show up in sample 2 if the
    // update were lost or went to another face, because blue is expected there.
    gfx::updateTextureCube(cube, 0, 2, 0, 0, 0, 1, 1, gfx::copy(newFace, 4));
    const uint8_t slices[2][4] = {{10, 20, 30, 255}, {200, 100, 50, 255}};
    const gfx::TextureHandle volume = gfx::createTexture3D(1, 1, 2, false, gfx::TextureFormat::RGBA8, gfx::GFX_SAMPLER_POINT, gfx::copy(slices, sizeof(slices)));

    // 4x4 blocks of one colour each.
    const uint8_t bc1[8] = {0x00, 0xf8, 0x00, 0x00, 0, 0, 0, 0};
    const uint8_t bc4[8] = {200, 0, 0, 0, 0, 0, 0, 0};
    const uint8_t bc5[16] = {10, 0, 0, 0, 0, 0, 0, 0, 250, 0, 0, 0, 0, 0, 0, 0};
    const uint8_t astc[16] = {0xfc, 0xfd, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x80, 0x80, 0xff, 0xff};
    // All four channels hold 128. Sampled as sRGB, 128 / 255 = 0.502 becomes about 0.216 linear,
    // which is stored as 55 = 0x37. Alpha is not converted and stays 0x80, hence the expected
    // 0x37373780. The tolerance of 1 allows for rounding in the conversion.
    std::vector<uint8_t> srgb(4 * 4 * 4, 128);
    // One 4x4 texture and the colour its centre must give. The expected value is in the order
    // Pixel returns, and the tolerance applies to each channel separately.
    struct Flat
    {
        gfx::TextureFormat::Enum format;
        const void* data;
        uint32_t size;
        uint64_t flags;
        uint32_t expected;
        int tolerance;
    };
    // The position in this table matters: entry i becomes flatTextures[i], is drawn by view 8 + i
    // and is read back from pixel 8 + i.
    const Flat flats[] = {
        {gfx::TextureFormat::BC1, bc1, sizeof(bc1), 0, 0xff0000ff, 0},
        {gfx::TextureFormat::BC4, bc4, sizeof(bc4), 0, 0xc80000ff, 0},
        {gfx::TextureFormat::BC5, bc5, sizeof(bc5), 0, 0x0afa00ff, 0},
        {gfx::TextureFormat::ASTC4x4, astc, sizeof(astc), 0, 0xff0080ff, 0},
        {gfx::TextureFormat::RGBA8, srgb.data(), uint32_t(srgb.size()), gfx::GFX_TEXTURE_SRGB, 0x37373780, 1},
    };
    std::vector<gfx::TextureHandle> flatTextures;
    for (const Flat& f : flats)
    {
        INFO(gfx::getName(f.format));
        // Support is required here, so a device without one of these formats fails the test and
        // does not skip it.
        REQUIRE(gfx::isTextureValid(1, false, 1, f.format, f.flags));
        flatTextures.push_back(gfx::createTexture2D(4, 4, false, 1, f.format, f.flags | gfx::GFX_SAMPLER_POINT, gfx::copy(f.data, f.size)));
        REQUIRE(gfx::isValid(flatTextures.back()));
    }
    REQUIRE((gfx::isValid(cube) && gfx::isValid(volume)));
    // A texture made without data, then given its centre texel by a rectangle update with
    // padded rows (pitch 12 bytes for a 2-texel-wide rectangle).
    const gfx::TextureHandle updated = gfx::createTexture2D(4, 4, false, 1, gfx::TextureFormat::RGBA8, gfx::GFX_SAMPLER_POINT);
    const uint8_t rect[2][12] = {{1, 2, 3, 255, 4, 5, 6, 255, 0xee, 0xee, 0xee, 0xee}, {7, 8, 9, 255, 90, 80, 70, 255, 0xee, 0xee, 0xee, 0xee}};
    // The size leaves out the padding after the last row: one full row of 12 bytes plus 8 bytes of
    // texels is 20. The rectangle starts at texel (1, 1) and is 2x2, so its last texel (90, 80,
    // 70) lands on (2, 2).
    gfx::updateTexture2D(updated, 0, 0, 1, 1, 2, 2, gfx::copy(rect, sizeof(rect) - 4), 12);
    // Appended after the table's textures, so it is the last one drawn and its result is in pixel
    // 8 + 5 = 13.
    flatTextures.push_back(updated);

    // Eight cube and volume samples plus six 2D textures make 14 pixels, and as many views.
    const uint16_t count = uint16_t(8 + flatTextures.size());
    const gfx::FrameBufferHandle fb = gfx::createFrameBuffer(count, 1, gfx::TextureFormat::RGBA8);
    for (uint16_t i = 0; i < count; ++i)
    {
        gfx::setViewFrameBuffer(i, fb);
        // The one-pixel view rectangle confines the full-screen triangle to pixel i, so the draws
        // cannot overwrite each other's results.
        gfx::setViewRect(i, i, 0, 1, 1);
        // From view 8 on the selector stays at 8, because the shader has a single branch for 2D
        // textures and the binding below decides which one it reads.
        const float which[4] = {float(std::min<int>(i, 8)), 0, 0, 0};
        gfx::setUniform(select, which);
        gfx::setTexture(0, sCube, cube);
        gfx::setTexture(1, sVolume, volume);
        // The first eight draws do not sample s_tex but still get a valid texture, so that all
        // three samplers are bound in each draw.
        gfx::setTexture(2, sTex, i >= 8 ? flatTextures[i - 8] : flatTextures[0]);
        gfx::setVertexBuffer(0, triangle);
        gfx::setState(gfx::GFX_STATE_WRITE_RGB | gfx::GFX_STATE_WRITE_A);
        gfx::submit(i, program);
    }
    std::vector<uint8_t> pixels(size_t(count) * 4);
    FrameUntil(gfx::readTexture(gfx::getTexture(fb), pixels.data()));

    const uint32_t expected[8] = {0xff0000ff, 0x00ff00ff, 0x0000ffff, 0xffff00ff, 0x00ffffff, 0xff00ffff, 0x0a141eff, 0xc86432ff};
    for (int i = 0; i < 8; ++i)
    {
        INFO("cube/volume sample " << i);
        CHECK(Pixel(pixels, count, 1, i, 0) == expected[i]);
    }
    for (size_t i = 0; i < std::size(flats); ++i)
    {
        INFO(gfx::getName(flats[i].format));
        const uint32_t got = Pixel(pixels, count, 1, int(8 + i), 0);
        // Channels are compared one by one because a tolerance on the packed 32-bit value would
        // let a carry from one channel pass into the next.
        for (int shift = 0; shift < 32; shift += 8)
        {
            const int a = int((got >> shift) & 0xff), b = int((flats[i].expected >> shift) & 0xff);
            CHECK(std::abs(a - b) <= flats[i].tolerance);
        }
    }
    // The sample at the centre reads texel (2, 2): the second texel of the rectangle's second row.
    CHECK(Pixel(pixels, count, 1, int(8 + std::size(flats)), 0) == 0x5a5046ff);
    CHECK(log.Count(gfx::LogLevel::Error) == 0);
}

TEST_CASE("Instances from frame memory and from a growing dynamic buffer draw where their data says", "[gfx][gl]")
{
    GlDevice device;
    REQUIRE_GL(device.ok);
    LogCapture log;
    // The matrix is u_viewProj, with no model part: each instance places itself through i_data0,
    // and i_data1 is its colour.
    const char* const vs = R"(
in vec3 a_position;
in vec4 i_data0;
in vec4 i_data1;
uniform mat4 u_viewProj;
out vec4 v_color;
void main()
{
    gl_Position = u_viewProj * vec4(a_position + i_data0.xyz, 1.0);
    v_color = i_data1;
}
)";
    const char* const fs = "in vec4 v_color; out vec4 o_color; void main() { o_color = v_color; }\n";
    const gfx::ProgramHandle program = MakeProgram(vs, {}, fs, {});
    REQUIRE(gfx::isValid(program));
    const gfx::FrameBufferHandle fb = gfx::createFrameBuffer(32, 32, gfx::TextureFormat::RGBA8);
    float proj[16];
    PixelOrtho(proj, 32, 32);
    for (gfx::ViewId v : {0, 1})
    {
        gfx::setViewFrameBuffer(v, fb);
        gfx::setViewRect(v, 0, 0, 32, 32);
        gfx::setViewTransform(v, nullptr, proj);
    }
    // The grey background differs from all instance colours, whose channels are either 0 or 255,
    // so a missing instance cannot be mistaken for a drawn one.
    gfx::setViewClear(0, gfx::GFX_CLEAR_COLOR, 0x808080ff);

    gfx::VertexLayout layout;
    layout.begin().add(gfx::Attrib::Position, 3, gfx::AttribType::Float).end();
    gfx::VertexLayout instanceLayout;
    // TexCoord7 feeds i_data0 and TexCoord6 feeds i_data1, so the descending order matches the
    // Instance struct: offset first, colour second. Swapping the two would use colours as
    // positions.
    instanceLayout.begin().add(gfx::Attrib::TexCoord7, 4, gfx::AttribType::Float).add(gfx::Attrib::TexCoord6, 4, gfx::AttribType::Float).end();
    // The buffer is created for one record. The resize flag is what permits the later update to
    // write four.
    const gfx::DynamicVertexBufferHandle dynamicInstances = gfx::createDynamicVertexBuffer(1, instanceLayout, gfx::GFX_BUFFER_ALLOW_RESIZE);

    // Two groups of four floats, 32 bytes, without padding. It has to stay in step with
    // instanceLayout and with the stride given to allocInstanceDataBuffer, since it is copied byte
    // for byte.
    struct Instance
    {
        float offset[4];
        float color[4];
    };
    // Row 0 from frame memory, row 1 from the dynamic buffer (grown from one record to four).
    Instance instances[2][4];
    // The colour encodes the place: bit 0 of i gives red, bit 1 gives green and the row gives
    // blue. Row 1, i = 3 is therefore white at (24, 16), and row 0, i = 0 is black at (0, 0).
    for (int row = 0; row < 2; ++row)
    {
        for (int i = 0; i < 4; ++i)
            instances[row][i] = Instance{{float(i * 8), float(row * 16), 0, 0}, {i & 1 ? 1.0f : 0.0f, i & 2 ? 1.0f : 0.0f, float(row), 1}};
    }
    gfx::TransientVertexBuffer tvb;
    gfx::TransientIndexBuffer tib;
    // Transient memory belongs to the current frame, so the data is written and both draws are
    // submitted before frame() is called.
    REQUIRE(gfx::allocTransientBuffers(&tvb, layout, 4, &tib, 6));
    // A square of 4x4 pixels. Instances stand 8 pixels apart, which leaves a gap of 4 where the
    // background must remain; pixel (6, 2) is checked for it.
    const float corners[12] = {0, 0, 0, 4, 0, 0, 4, 4, 0, 0, 4, 0};
    std::memcpy(tvb.data, corners, sizeof(corners));
    std::memcpy(tib.data, Quad::indices, sizeof(Quad::indices));
    gfx::InstanceDataBuffer idb;
    REQUIRE(gfx::allocInstanceDataBuffer(&idb, 4, sizeof(Instance)));
    std::memcpy(idb.data, instances[0], sizeof(instances[0]));
    gfx::update(dynamicInstances, 0, gfx::copy(instances[1], sizeof(instances[1])));

    gfx::setVertexBuffer(0, &tvb);
    gfx::setIndexBuffer(&tib);
    gfx::setInstanceDataBuffer(&idb);
    gfx::setState(gfx::GFX_STATE_WRITE_RGB | gfx::GFX_STATE_WRITE_A);
    gfx::submit(0, program);
    gfx::setVertexBuffer(0, &tvb);
    gfx::setIndexBuffer(&tib);
    // Starts at record 1 and draws 3, so the squares of row 1 appear at x = 8, 16 and 24 while the
    // place at x = 0 keeps the background.
    gfx::setInstanceDataBuffer(dynamicInstances, 1, 3);
    gfx::setState(gfx::GFX_STATE_WRITE_RGB | gfx::GFX_STATE_WRITE_A);
    gfx::submit(1, program);
    std::vector<uint8_t> pixels(32 * 32 * 4);
    FrameUntil(gfx::readTexture(gfx::getTexture(fb), pixels.data()));

    for (int row = 0; row < 2; ++row)
    {
        for (int i = 0; i < 4; ++i)
        {
            const uint32_t r = i & 1 ? 0xff : 0, g = i & 2 ? 0xff : 0, b = row ? 0xff : 0;
            // Record 0 of the dynamic buffer was skipped (start 1).
            const uint32_t expect = (row == 1 && i == 0) ? 0x808080ff : (r << 24 | g << 16 | b << 8 | 0xff);
            INFO("row " << row << " instance " << i);
            // Two pixels in from the corner of a 4x4 square is well inside it, so the check does
            // not depend on how edges are rasterised.
            CHECK(Pixel(pixels, 32, 32, i * 8 + 2, row * 16 + 2) == expect);
        }
    }
    CHECK(Pixel(pixels, 32, 32, 6, 2) == 0x808080ff);
    // An instanced draw counts once however many instances it has: there are two draws here,
    // though seven squares appear.
    CHECK(gfx::getStats()->numDraw == 2);
    CHECK(log.Count(gfx::LogLevel::Error) == 0);
    gfx::destroy(program);
    gfx::destroy(fb);
    gfx::destroy(dynamicInstances);
}

TEST_CASE("Debug text shows on the back buffer and unknown renderers fall back to OpenGL", "[gfx][gl]")
{
    ScreenShotCapture callback;
    // Declared before the device, unlike in the other tests, because the fallback message is
    // logged during init and would otherwise be missed.
    LogCapture log;
    gfx::Init init;
    init.type = gfx::RendererType::Vulkan;
    init.resolution.width = 128;
    init.resolution.height = 64;
    // At scale 2 a character cell measures 16x32 pixels, so the 128x64 back buffer holds 8 columns
    // and 2 rows, as the stats checks below expect.
    init.resolution.debugTextScale = 2;
    init.callback = &callback;
    ScopedDevice device(init);
    REQUIRE_GL(device.ok);
    CHECK(log.Contains("Vulkan is not available here, using OpenGL"));
    CHECK(gfx::getRendererType() == gfx::RendererType::OpenGL);
    CHECK(std::string(gfx::getRendererName(gfx::getRendererType())) == "OpenGL");
    CHECK(gfx::getStats()->textWidth == 8);
    CHECK(gfx::getStats()->textHeight == 2);

    gfx::setDebug(gfx::GFX_DEBUG_TEXT);
    gfx::dbgTextClear();
    // Five characters from column 0 take up x = 0 to 79 of the upper row. The last two bytes lie
    // outside printable ASCII, and the test puts no demand on what they look like, only that they
    // stay within their cells.
    gfx::dbgTextPrintf(0, 0, 0x0f, "WWW\x01\xff");
    // A space has no lit glyph pixels, so only the background colour of the attribute shows.
    // Column 6, row 1 is the block from x = 96 to 111 and y = 32 to 63.
    gfx::dbgTextPrintf(6, 1, 0x40, " ");
    // A default-constructed handle names no frame buffer and stands for the back buffer.
    gfx::requestScreenShot(gfx::FrameBufferHandle{}, "screen");
    gfx::frame();
    REQUIRE(callback.count == 1);
    REQUIRE(callback.width == 128);
    REQUIRE(callback.height == 64);
    int whiteInFirstCells = 0, litElsewhere = 0, redInCell = 0;
    for (int y = 0; y < 64; ++y)
    {
        for (int x = 0; x < 128; ++x)
        {
            const uint32_t p = Pixel(callback.pixels, 128, 64, x, y);
            // These are the three W cells. The two cells after them, up to x = 80, are exempted
            // separately in the last branch below.
            const bool firstCells = y < 32 && x < 48;
            const bool redCell = y >= 32 && x >= 96 && x < 112;
            if (p == 0xffffffff && firstCells)
                ++whiteInFirstCells;
            else if (p == 0xaa0000ff && redCell)
                ++redInCell;
            else if (p != 0x000000ff && !firstCells && !(y < 32 && x < 80))
                ++litElsewhere;
        }
    }
    // A loose lower bound: it shows that the letters are there without tying the test to the exact
    // shape of the font.
    CHECK(whiteInFirstCells > 50);
    // The whole cell of 16 * 32 = 512 pixels must have the background colour, so a cell of the
    // wrong size or place fails, and any lit pixel outside it is counted in litElsewhere.
    CHECK(redInCell == 16 * 32);
    CHECK(litElsewhere == 0);

    // Without the debug flag the text is not drawn.
    gfx::setDebug(gfx::GFX_DEBUG_NONE);
    // The back buffer may still hold the text of the previous frame. Clearing it makes black the
    // proof that no text was drawn again.
    gfx::setViewClear(0, gfx::GFX_CLEAR_COLOR, 0x000000ff);
    gfx::setViewRect(0, 0, 0, 128, 64);
    // View 0 has no draws, so touch is needed to have its clear carried out.
    gfx::touch(0);
    gfx::requestScreenShot(gfx::FrameBufferHandle{}, "screen");
    gfx::frame();
    // A count of 2 shows that the pixels below come from the second screenshot and not from the
    // first.
    REQUIRE(callback.count == 2);
    bool allBlack = true;
    // Only the three colour bytes are examined; alpha does not matter for whether text is visible.
    for (size_t i = 0; i < callback.pixels.size(); i += 4)
        allBlack = allBlack && callback.pixels[i] == 0 && callback.pixels[i + 1] == 0 && callback.pixels[i + 2] == 0;
    CHECK(allBlack);
}

TEST_CASE("Debug-draw lines reach the render target", "[gfx][gl]")
{
    GlDevice device;
    REQUIRE_GL(device.ok);
    // The debug-draw module keeps device objects, so it is started after the device and shut down
    // explicitly before the device's destructor runs.
    gfx::ddInit();
    const gfx::FrameBufferHandle fb = gfx::createFrameBuffer(16, 16, gfx::TextureFormat::RGBA8);
    float proj[16];
    PixelOrtho(proj, 16, 16);
    gfx::setViewFrameBuffer(0, fb);
    gfx::setViewRect(0, 0, 0, 16, 16);
    gfx::setViewTransform(0, nullptr, proj);
    gfx::setViewClear(0, gfx::GFX_CLEAR_COLOR | gfx::GFX_CLEAR_DEPTH, 0x000000ff);
    gfx::DebugDrawEncoder dd;
    dd.begin(0);
    dd.setState(false, false, true);
    dd.setColor(0xff0000ff); // ABGR: opaque red
    // y = 8.5 is the centre line of pixel row 8. On a whole number the line would fall on the
    // border between two rows, and which one is lit would depend on rounding. Row 4 is checked to
    // stay black.
    const gfx::DdVertex line[2] = {{0.0f, 8.5f, 0.5f}, {16.0f, 8.5f, 0.5f}};
    dd.drawLineList(2, line);
    dd.end();
    std::vector<uint8_t> pixels(16 * 16 * 4);
    FrameUntil(gfx::readTexture(gfx::getTexture(fb), pixels.data()));
    CHECK(Pixel(pixels, 16, 16, 8, 8) == 0xff0000ff);
    CHECK(Pixel(pixels, 16, 16, 8, 4) == 0x000000ff);
    gfx::ddShutdown();
    gfx::destroy(fb);
}

TEST_CASE("The OpenGL device draws into an SDL window and presents it", "[gfx][gl]")
{
    // The offscreen driver is tried first so that no display is needed. SDL picks its driver
    // during SDL_InitSubSystem, so the hint has to be set before the call, and it is replaced
    // before the second attempt.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        {
            WARN("no SDL video driver here: skipped (" << SDL_GetError() << ")");
            return;
        }
    }
    // Created only once the video subsystem has started, so each successful init gets exactly one
    // quit. Locals are destroyed in reverse order: first the device, then the window, and video
    // last, so the GL context never outlives what it was made on.
    struct SdlVideo
    {
        ~SdlVideo() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
    } video;
    // The window must be created with the OpenGL flag to be able to carry a context. It stays
    // hidden, so running the tests shows nothing on a desktop.
    SDL_Window* window = SDL_CreateWindow("gfx test", 0, 0, 48, 32, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window)
    {
        WARN("no GL window here: skipped (" << SDL_GetError() << ")");
        return;
    }
    struct Window
    {
        SDL_Window* w;
        ~Window() { SDL_DestroyWindow(w); }
    } windowGuard{window};

    ScreenShotCapture callback;
    gfx::Init init;
    init.type = gfx::RendererType::OpenGL;
    // Handing over the window is what makes the device draw to it and present; the other tests
    // leave this unset and get an offscreen context.
    init.platformData.sdlWindow = window;
    init.resolution.width = 48;
    init.resolution.height = 32;
    init.callback = &callback;
    ScopedDevice device(init);
    REQUIRE_GL(device.ok);
    // The size stays the same and only the flags change, so this exercises a reset to a
    // multisampled back buffer with vsync before the first frame. The screenshot then has to
    // deliver single-sample pixels.
    gfx::reset(48, 32, gfx::GFX_RESET_MSAA_X4 | gfx::GFX_RESET_VSYNC);
    gfx::setViewRect(0, 0, 0, 48, 32);
    gfx::setViewClear(0, gfx::GFX_CLEAR_COLOR | gfx::GFX_CLEAR_DEPTH, 0x3366ccff);
    gfx::touch(0);
    gfx::requestScreenShot(gfx::FrameBufferHandle{}, "window");
    // The first frame is numbered 1, and the reset before it does not use up a number.
    CHECK(gfx::frame() == 1);
    REQUIRE(callback.count == 1);
    // Two opposite corners are enough to show that the clear reached the full 48x32 area.
    CHECK(Pixel(callback.pixels, 48, 32, 0, 0) == 0x3366ccff);
    CHECK(Pixel(callback.pixels, 48, 32, 47, 31) == 0x3366ccff);
}

// Catch hides tests with the benchmark tag from a default run, so this one has to be selected
// explicitly. Both halves draw the same quads with the same shaders, matrices and tints into
// targets of equal size and format.
TEST_CASE("10,000 small draws: the GL device against a plain GL loop", "[gfx][gl][!benchmark]")
{
    // Debug is off here, unlike in the other tests, so that checking and message output do not
    // distort the timing.
    GlDevice device(256, 256, false);
    REQUIRE_GL(device.ok);
    constexpr int kDraws = 10000;
    const gfx::ProgramHandle program = QuadProgram();
    const gfx::UniformHandle tint = gfx::createUniform("u_tint", gfx::UniformType::Vec4);
    const gfx::FrameBufferHandle fb = gfx::createFrameBuffer(256, 256, gfx::TextureFormat::RGBA8);
    const Quad quad(0, 0, 2, 2, 0.5f, 0xffffffff);
    const gfx::VertexBufferHandle vb = gfx::createVertexBuffer(gfx::copy(quad.vertices, sizeof(quad.vertices)), PosColorLayout());
    const gfx::IndexBufferHandle ib = gfx::createIndexBuffer(gfx::copy(Quad::indices, sizeof(Quad::indices)));
    float proj[16];
    PixelOrtho(proj, 256, 256);
    gfx::setViewFrameBuffer(0, fb);
    gfx::setViewRect(0, 0, 0, 256, 256);
    gfx::setViewTransform(0, nullptr, proj);
    // One column-major matrix and one tint per draw are prepared up front, so filling them is not
    // part of either measurement.
    std::vector<float> models(size_t(kDraws) * 16, 0.0f);
    std::vector<float> tints(size_t(kDraws) * 4, 1.0f);
    for (int i = 0; i < kDraws; ++i)
    {
        float* m = &models[size_t(i) * 16];
        m[0] = m[5] = m[10] = m[15] = 1.0f;
        // Elements 12 and 13 hold the translation. The largest offset is 253, and a 2-pixel quad
        // there ends at 255, still inside the 256-pixel target. Draw 100, for example, goes to x =
        // 300 % 254 = 46 and y = 100 / 85 = 1.
        m[12] = float((i * 3) % 254);
        m[13] = float((i / 85) % 254);
        // Neighbouring draws always get a different red value, so the tint cannot be skipped as
        // unchanged.
        tints[size_t(i) * 4] = float(i % 7) / 7.0f;
    }
    const uint64_t state = gfx::GFX_STATE_WRITE_RGB | gfx::GFX_STATE_WRITE_A;

    BENCHMARK("gfx device: 10,000 draws and frame()")
    {
        for (int i = 0; i < kDraws; ++i)
        {
            gfx::setTransform(&models[size_t(i) * 16]);
            gfx::setUniform(tint, &tints[size_t(i) * 4]);
            gfx::setVertexBuffer(0, vb);
            gfx::setIndexBuffer(ib);
            gfx::setState(state);
            gfx::submit(0, program);
        }
        const uint32_t n = gfx::frame();
        // Waits until GL has finished the work. Without it the timing would stop at queued
        // commands, and the two loops could not be compared.
        glFinish();
        return n;
    };

    // The same work issued straight to GL in the device's context.
    const std::string header = "#version 450 core\n";
    // The shader texts have no version line, so the header goes in front. The source string only
    // has to live until glShaderSource returns, because GL keeps its own copy.
    auto compile = [&](GLenum type, const char* text) {
        const GLuint s = glCreateShader(type);
        const std::string source = header + text;
        const char* src = source.c_str();
        glShaderSource(s, 1, &src, nullptr);
        glCompileShader(s);
        return s;
    };
    const GLuint vs = compile(GL_VERTEX_SHADER, kQuadVs), fs = compile(GL_FRAGMENT_SHADER, kQuadFs);
    const GLuint glProgram = glCreateProgram();
    glAttachShader(glProgram, vs);
    glAttachShader(glProgram, fs);
    glLinkProgram(glProgram);
    const GLint mvpLoc = glGetUniformLocation(glProgram, "u_modelViewProj");
    const GLint tintLoc = glGetUniformLocation(glProgram, "u_tint");
    GLuint buffers[2], vao, texture, fbo;
    glCreateBuffers(2, buffers);
    glNamedBufferData(buffers[0], sizeof(quad.vertices), quad.vertices, GL_STATIC_DRAW);
    glNamedBufferData(buffers[1], sizeof(Quad::indices), Quad::indices, GL_STATIC_DRAW);
    glCreateVertexArrays(1, &vao);
    glVertexArrayVertexBuffer(vao, 0, buffers[0], 0, sizeof(PosColorVertex));
    glVertexArrayElementBuffer(vao, buffers[1]);
    const GLint posLoc = glGetAttribLocation(glProgram, "a_position"), colorLoc = glGetAttribLocation(glProgram, "a_color0");
    glVertexArrayAttribFormat(vao, GLuint(posLoc), 3, GL_FLOAT, GL_FALSE, 0);
    // The colour follows three floats, hence the offset of 12. Normalising maps a byte of 255 to
    // 1.0, which the shader's vec4 expects.
    glVertexArrayAttribFormat(vao, GLuint(colorLoc), 4, GL_UNSIGNED_BYTE, GL_TRUE, 12);
    // Both attributes read from binding point 0, which was given the vertex buffer and its stride
    // above.
    glVertexArrayAttribBinding(vao, GLuint(posLoc), 0);
    glVertexArrayAttribBinding(vao, GLuint(colorLoc), 0);
    glEnableVertexArrayAttrib(vao, GLuint(posLoc));
    glEnableVertexArrayAttrib(vao, GLuint(colorLoc));
    glCreateTextures(GL_TEXTURE_2D, 1, &texture);
    glTextureStorage2D(texture, 1, GL_RGBA8, 256, 256);
    glCreateFramebuffers(1, &fbo);
    glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, texture, 0);

    BENCHMARK("plain GL: 10,000 draws")
    {
        // The device has used this same context and left its own state behind, so the loop sets
        // everything it depends on and does not assume GL defaults.
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
        glViewport(0, 0, 256, 256);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glUseProgram(glProgram);
        glBindVertexArray(vao);
        float mvp[16];
        for (int i = 0; i < kDraws; ++i)
        {
            const float* m = &models[size_t(i) * 16];
            // The model matrix is applied first and then the projection. This product is computed
            // once per draw inside the timed loop, since the shader takes the combined matrix. For
            // a pure translation it gives mvp[12] = m[12] * proj[0] + m[13] * proj[4] + proj[12].
            for (int r = 0; r < 4; ++r)
            {
                for (int c = 0; c < 4; ++c)
                    mvp[r * 4 + c] = m[r * 4 + 0] * proj[c] + m[r * 4 + 1] * proj[4 + c] + m[r * 4 + 2] * proj[8 + c] + m[r * 4 + 3] * proj[12 + c];
            }
            glUniformMatrix4fv(mvpLoc, 1, GL_FALSE, mvp);
            glUniform4fv(tintLoc, 1, &tints[size_t(i) * 4]);
            // The null pointer is an offset of 0 into the element buffer that is attached to the
            // bound vertex array.
            glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
        }
        glBindVertexArray(0);
        glFinish();
        return mvp[0];
    };

    // The raw GL objects are unknown to the device, so they are deleted here, while its context
    // still exists.
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &texture);
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(2, buffers);
    glDeleteProgram(glProgram);
    glDeleteShader(vs);
    glDeleteShader(fs);
    gfx::destroy(program);
    gfx::destroy(tint);
    gfx::destroy(fb);
    gfx::destroy(vb);
    gfx::destroy(ib);
}

// The two quads stand in different quarters of the target, so each can be examined alone. The
// second draw differs in state only by lacking the wireframe flag, which shows that the flag does
// not leak into later draws.
TEST_CASE("A wireframe draw outlines its own triangles; the next draw fills again", "[gfx][gl]")
{
    GlDevice device;
    REQUIRE_GL(device.ok);
    LogCapture log;
    const gfx::ProgramHandle program = QuadProgram();
    const gfx::UniformHandle tint = gfx::createUniform("u_tint", gfx::UniformType::Vec4);
    const gfx::FrameBufferHandle fb = gfx::createFrameBuffer(64, 64, gfx::TextureFormat::RGBA8);
    const gfx::VertexLayout layout = PosColorLayout();
    const Quad outlined(4, 4, 28, 28, 0.5f, 0xff0000ff);
    const Quad filled(36, 36, 60, 60, 0.5f, 0xff00ff00);
    const gfx::VertexBufferHandle outlinedVb = gfx::createVertexBuffer(gfx::copy(outlined.vertices, sizeof(outlined.vertices)), layout);
    const gfx::VertexBufferHandle filledVb = gfx::createVertexBuffer(gfx::copy(filled.vertices, sizeof(filled.vertices)), layout);
    const gfx::IndexBufferHandle ib = gfx::createIndexBuffer(gfx::copy(Quad::indices, sizeof(Quad::indices)));
    float proj[16];
    PixelOrtho(proj, 64, 64);
    gfx::setViewFrameBuffer(0, fb);
    gfx::setViewRect(0, 0, 0, 64, 64);
    gfx::setViewTransform(0, nullptr, proj);
    gfx::setViewClear(0, gfx::GFX_CLEAR_COLOR, 0x000000ff);
    const float white[4] = {1, 1, 1, 1};
    gfx::setUniform(tint, white);
    gfx::setVertexBuffer(0, outlinedVb);
    gfx::setIndexBuffer(ib);
    gfx::setState(gfx::GFX_STATE_WRITE_RGB | gfx::GFX_STATE_WRITE_A | gfx::GFX_STATE_WIREFRAME);
    gfx::submit(0, program);
    gfx::setUniform(tint, white);
    gfx::setVertexBuffer(0, filledVb);
    gfx::setIndexBuffer(ib);
    gfx::setState(gfx::GFX_STATE_WRITE_RGB | gfx::GFX_STATE_WRITE_A);
    gfx::submit(0, program);
    std::vector<uint8_t> pixels(64 * 64 * 4);
    FrameUntil(gfx::readTexture(gfx::getTexture(fb), pixels.data()));

    // The outlined quad: lines along its edges and its diagonal, nothing inside the triangles.
    int outline = 0;
    // The scanned 32x32 corner contains the whole outlined quad, which ends at 28, and nothing of
    // the filled one, which starts at 36.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            outline += Pixel(pixels, 64, 64, x, y) == 0xff0000ffu ? 1 : 0;
    INFO("outline pixels " << outline);
    // About 24 pixels for each of the four edges and the diagonal (117 on llvmpipe); filled
    // triangles would cover 576.
    CHECK(outline >= 4 * 24);
    // The bounds are 96 and 125. They leave room for drivers that treat line ends and shared
    // corners differently, yet stay far below the 576 pixels of a filled quad.
    CHECK(outline <= 5 * 25);
    // The diagonal runs along x = y, so (20, 10) lies inside the upper right triangle and (10, 20)
    // inside the lower left one. Both must still show the clear colour.
    CHECK(Pixel(pixels, 64, 64, 20, 10) == 0x000000ffu);
    CHECK(Pixel(pixels, 64, 64, 10, 20) == 0x000000ffu);
    // The filled quad after it is whole.
    for (const auto& p : {std::pair{37, 37}, std::pair{58, 40}, std::pair{48, 48}, std::pair{40, 58}})
        CHECK(Pixel(pixels, 64, 64, p.first, p.second) == 0x00ff00ffu);
    CHECK(log.Count(gfx::LogLevel::Error) == 0);
    gfx::destroy(program);
    gfx::destroy(tint);
    gfx::destroy(outlinedVb);
    gfx::destroy(filledVb);
    gfx::destroy(ib);
    gfx::destroy(fb);
}

TEST_CASE("Samplers of different types left unbound in a draw do not share a unit", "[gfx][gl]")
{
    GlDevice device;
    REQUIRE_GL(device.ok);
    LogCapture log;
    // A 2D texture bound, a cube map, a shadow and an integer sampler not: GL refuses a draw
    // in which two sampler types point at one unit, and all of them start at unit 0.
    const char* const fs = R"(
uniform sampler2D s_color;
uniform samplerCube s_cube;
uniform sampler2DShadow s_shadow;
uniform usampler2D s_table;
out vec4 o_color;
void main()
{
    vec4 c = texture(s_color, vec2(0.5));
    vec4 unused = texture(s_cube, vec3(1.0, 0.0, 0.0)) + vec4(texture(s_shadow, vec3(0.5, 0.5, 0.5))) +
                  vec4(texelFetch(s_table, ivec2(0), 0));
    o_color = vec4(c.rgb, min(c.a + abs(unused.x) * 1e-6, 1.0));
}
)";
    // All four samplers are declared to the program, but only s_color gets a uniform handle and a
    // texture. The shader feeds the other three into alpha with a weight of 1e-6, so their reads
    // are used and cannot be dropped as dead code.
    const gfx::ProgramHandle program = MakeProgram(kFullScreenVs, {}, fs,
                                                   {{"s_color", gfx::UniformType::Sampler, 1},
                                                    {"s_cube", gfx::UniformType::Sampler, 1},
                                                    {"s_shadow", gfx::UniformType::Sampler, 1},
                                                    {"s_table", gfx::UniformType::Sampler, 1}});
    const gfx::UniformHandle color = gfx::createUniform("s_color", gfx::UniformType::Sampler);
    const uint32_t green = 0xff00ff00; // ABGR in memory order R, G, B, A = 0, 255, 0, 255
    const gfx::TextureHandle texture =
        gfx::createTexture2D(1, 1, false, 1, gfx::TextureFormat::RGBA8, gfx::GFX_TEXTURE_NONE, gfx::copy(&green, sizeof(green)));
    const gfx::FrameBufferHandle fb = gfx::createFrameBuffer(8, 8, gfx::TextureFormat::RGBA8);
    const gfx::VertexBufferHandle triangle = FullScreenTriangle();
    REQUIRE(gfx::isValid(program));

    gfx::setViewFrameBuffer(0, fb);
    gfx::setViewRect(0, 0, 0, 8, 8);
    gfx::setViewClear(0, gfx::GFX_CLEAR_COLOR, 0x000000ff);
    gfx::setTexture(0, color, texture);
    gfx::setVertexBuffer(0, triangle);
    gfx::setState(gfx::GFX_STATE_WRITE_RGB | gfx::GFX_STATE_WRITE_A);
    gfx::submit(0, program);
    std::vector<uint8_t> pixels(8 * 8 * 4, 0);
    FrameUntil(gfx::readTexture(gfx::getTexture(fb), pixels.data()));
    // The colour comes from s_color alone. Its alpha is already 1.0 and the shader caps the sum at
    // 1.0, so whatever the unbound samplers return leaves the pixel unchanged.
    CHECK(Pixel(pixels, 8, 8, 4, 4) == 0x00ff00ffu);
    // A draw that GL refuses is reported as an error, so this check is needed alongside the pixel.
    CHECK(log.Count(gfx::LogLevel::Error) == 0);

    gfx::destroy(triangle);
    gfx::destroy(fb);
    gfx::destroy(texture);
    gfx::destroy(color);
    gfx::destroy(program);
}

TEST_CASE("Anisotropic sampling is asked of a hardware driver only, never of Mesa's software rasteriser", "[gfx][gl]")
{
    GlDevice device;
    REQUIRE_GL(device.ok);
    LogCapture log;
    // The sampler a mipmapped texture of the linear (anisotropic) import mode is drawn with
    // while the reset flags ask for anisotropy.
    gfx::reset(64, 64, gfx::GFX_RESET_MAXANISOTROPY);
    const char* const fs = R"(
uniform sampler2D s_color;
out vec4 o_color;
void main() { o_color = texture(s_color, gl_FragCoord.xy / 64.0); }
)";
    const gfx::ProgramHandle program = MakeProgram(kFullScreenVs, {}, fs, {{"s_color", gfx::UniformType::Sampler, 1}});
    const gfx::UniformHandle color = gfx::createUniform("s_color", gfx::UniformType::Sampler);
    // A full mip chain of an 8x8 texture: 64 + 16 + 4 + 1 = 85 texels. All are the same green, so
    // the pixel check holds whichever levels the filter mixes.
    std::vector<uint32_t> texels(8 * 8 + 4 * 4 + 2 * 2 + 1, 0xff00ff00);
    const gfx::TextureHandle texture =
        gfx::createTexture2D(8, 8, true, 1, gfx::TextureFormat::RGBA8, gfx::GFX_SAMPLER_MIN_ANISOTROPIC | gfx::GFX_SAMPLER_MAG_ANISOTROPIC,
                             gfx::copy(texels.data(), uint32_t(texels.size() * sizeof(uint32_t))));
    const gfx::FrameBufferHandle fb = gfx::createFrameBuffer(64, 64, gfx::TextureFormat::RGBA8);
    const gfx::VertexBufferHandle triangle = FullScreenTriangle();
    REQUIRE(gfx::isValid(program));
    gfx::setViewFrameBuffer(0, fb);
    gfx::setViewRect(0, 0, 0, 64, 64);
    gfx::setTexture(0, color, texture);
    gfx::setVertexBuffer(0, triangle);
    gfx::setState(gfx::GFX_STATE_WRITE_RGB | gfx::GFX_STATE_WRITE_A);
    gfx::submit(0, program);
    std::vector<uint8_t> pixels(64 * 64 * 4, 0);
    FrameUntil(gfx::readTexture(gfx::getTexture(fb), pixels.data()));
    CHECK(Pixel(pixels, 64, 64, 32, 32) == 0x00ff00ffu);

    // The sampler is inspected through GL itself, which works because the device's context is
    // current on this thread. It relies on unit 0 keeping the sampler of the last draw, so nothing
    // may be drawn between the read-back and these queries.
    GLint sampler = 0, minFilter = 0;
    // Anisotropy starts at 0, which neither branch below accepts, so a query that writes nothing
    // cannot pass.
    GLfloat anisotropy = 0.0f, driverMost = 1.0f;
    // GL_SAMPLER_BINDING is answered for the active unit, and s_color was bound to unit 0.
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
    // Zero would mean that no sampler object is bound, and the parameter queries below need a real
    // one.
    REQUIRE(sampler != 0);
    glGetSamplerParameterfv(GLuint(sampler), GL_TEXTURE_MAX_ANISOTROPY, &anisotropy);
    glGetSamplerParameteriv(GLuint(sampler), GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &driverMost);
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    INFO("renderer " << (renderer ? renderer : "?"));
    // Trilinear filtering is expected on each driver, so turning anisotropy off must not also lose
    // the blending between mip levels.
    CHECK(minFilter == GL_LINEAR_MIPMAP_LINEAR);
    // The names are searched for as substrings because the renderer string holds more than the
    // driver name. glGetString can return null, so the pointer is tested first. An anisotropy of
    // 1.0 means the filter is off; other drivers must get the most they offer.
    if (renderer && (std::strstr(renderer, "llvmpipe") || std::strstr(renderer, "softpipe")))
        CHECK(anisotropy == 1.0f);
    else
        CHECK(anisotropy == driverMost);
    CHECK(log.Count(gfx::LogLevel::Error) == 0);

    gfx::destroy(triangle);
    gfx::destroy(fb);
    gfx::destroy(texture);
    gfx::destroy(color);
    gfx::destroy(program);
}
