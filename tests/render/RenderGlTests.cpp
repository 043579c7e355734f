// The Render system on the OpenGL device: blits read back pixel by pixel (offscreen), the solid
// default textures' texels, and frames of the renderer in a window under xvfb-run.

#include "render/RenderSystemTestSupport.h"
#include "render/RenderTestSupport.h"

#include "render/DefaultRenderAssets.h"
#include "render/Texture.h"

#include <SDL.h>
#include <image/image.h>

#include <cstdlib>
#include <cstring>

namespace render_system_tests
{
namespace
{
// Reads the texture's pixels back (RGBA8, rows as the device returns them).
std::vector<uint8_t> ReadBack(gfx::TextureHandle texture, int width, int height)
{
    // Four bytes per pixel, so a 64 x 64 target needs 16384. The buffer must stay alive and
    // unmoved until the loop below ends, because the device writes into it after readTexture has
    // returned. The 0xEE fill makes a pixel that was never written read as 0xeeeeeeee, which
    // matches none of the colours expected here.
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4, 0xEE);
    // This only queues the copy and returns the number of the frame by which the data will have
    // arrived.
    const uint32_t ready = gfx::readTexture(texture, pixels.data());
    REQUIRE(ready != UINT32_MAX);
    bool done = false;
    // Each gfx::frame() submits what is queued, including a blit the caller has just issued, and
    // returns a frame number. The loop stops at the first number that reaches `ready`; eight
    // frames without reaching it fail the test instead of hanging it.
    for (int i = 0; i < 8 && !done; ++i)
        done = gfx::frame() >= ready;
    REQUIRE(done);
    return pixels;
}

// Packs red into the top byte and alpha into the lowest, so the bytes 255, 0, 0, 255 become
// 0xff0000ff. The caller keeps x below width and y within the rows that were read.
uint32_t PixelAt(const std::vector<uint8_t>& pixels, int width, int x, int y)
{
    // Rows are tightly packed: at width 64, pixel (32, 1) starts at byte (64 + 32) * 4 = 384.
    const uint8_t* p = pixels.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Leaves an image for a person to look at. Nothing is written if the encoding fails, and neither
// failure reaches the test's result.
void SavePng(const std::string& path, const std::vector<uint8_t>& pixels, int width, int height)
{
    std::vector<uint8_t> bytes;
    image::Error error;
    if (image::imageWritePng(bytes, uint32_t(width), uint32_t(height), uint32_t(width) * 4, pixels.data(), image::TextureFormat::RGBA8,
                             false, &error))
        image::writeFileAtomically(path, bytes.data(), bytes.size(), &error);
}
} // namespace

TEST_CASE("Graphics: a 2x2 four-colour texture blitted into 64x64 reads back the right way up", "[render][gl]")
{
    RenderRun run("gl-blit", gfx::RendererType::OpenGL, false);
    REQUIRE(run.deviceOk);
    REQUIRE(gfx::getRendererType() == gfx::RendererType::OpenGL);
    run.Start();
    Render& render = *run.render;
    TestMaterials materials;
    const gfx::ProgramHandle program = BlitProgram();
    const std::shared_ptr<Material> material = materials.Make(program);

    // Rows top first: red, green over blue, white.
    const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    // Point sampling keeps the edge between texels hard. Pixel 31 samples at 31.5 / 64 * 2 = 0.98,
    // still texel 0, and pixel 32 at 1.02, texel 1; a linear filter would mix the two colours
    // there and break the checks beside the edge.
    const gfx::TextureHandle source = gfx::createTexture2D(2, 2, false, 1, gfx::TextureFormat::RGBA8,
                                                           gfx::GFX_SAMPLER_POINT | gfx::GFX_SAMPLER_UVW_CLAMP, gfx::copy(texels, 16));
    // The render target flag lets the blit draw into it, and the read-back flag lets ReadBack copy
    // it out; both are needed.
    const gfx::TextureHandle target =
        gfx::createTexture2D(64, 64, false, 1, gfx::TextureFormat::RGBA8, gfx::GFX_TEXTURE_RT | gfx::GFX_TEXTURE_READ_BACK);
    REQUIRE(gfx::isValid(source));
    REQUIRE(gfx::isValid(target));

    struct Row
    {
        const char* what;
        Color tint;
        uint32_t topLeft, topRight, bottomLeft, bottomRight;
    };
    // Half of 255 is 127.5, written here as 0x80. Green and blue have no red to halve, so the
    // second row changes only the red and white quadrants.
    const Row rows[] = {
        {"white tint", Color(1, 1, 1, 1), 0xff0000ff, 0x00ff00ff, 0x0000ffff, 0xffffffff},
        {"half red tint", Color(0.5f, 1, 1, 1), 0x800000ff, 0x00ff00ff, 0x0000ffff, 0x80ffffff},
    };
    for (const Row& row : rows)
    {
        INFO(row.what);
        render.BeginFrame();
        // The final false leaves the texture out of the frame buffer's ownership: destroying the
        // buffer must not take `target` along, since the next row draws into it again.
        const gfx::FrameBufferHandle buffer = gfx::createFrameBuffer(1, &target, false);
        REQUIRE(Graphics::Blit(material, source, buffer, qx::Vector2Int(64, 64), qx::Vector2{0, 0}, qx::Vector2{1, 1}, qx::Vector2{0, 0},
                               qx::Vector2{1, 1}, row.tint));
        const std::vector<uint8_t> pixels = ReadBack(target, 64, 64);
        gfx::destroy(buffer);
        SavePng("blit.png", pixels, 64, 64);
        // Each source texel covers one 32 x 32 quadrant, sampled at its centre.
        for (const auto& [x, y, expected] :
             std::vector<std::tuple<int, int, uint32_t>>{{0, 0, row.topLeft},   {31, 31, row.topLeft},   {32, 0, row.topRight},
                                                         {63, 31, row.topRight}, {0, 32, row.bottomLeft}, {31, 63, row.bottomLeft},
                                                         {32, 32, row.bottomRight}, {63, 63, row.bottomRight}})
        {
            // The two points per colour are opposite corners of its quadrant, so a shifted edge
            // shows up as well as a flip, which would put blue at (0, 0).
            INFO("pixel " << x << ", " << y);
            const uint32_t got = PixelAt(pixels, 64, x, y);
            INFO("read 0x" << std::hex << got);
            // The tint's 0.5 may round either way.
            const int red = int(got >> 24), expectedRed = int(expected >> 24);
            CHECK(std::abs(red - expectedRed) <= 1);
            CHECK((got & 0x00ffffff) == (expected & 0x00ffffff));
        }
    }
    gfx::destroy(target);
    gfx::destroy(source);
    gfx::destroy(program);
}

TEST_CASE("Render: the solid default textures hold their colours on the GPU", "[render][gl]")
{
    RenderRun run("gl-solids", gfx::RendererType::OpenGL, false);
    REQUIRE(run.deviceOk);
    run.Start();
    Render& render = *run.render;
    TestMaterials materials;
    const gfx::ProgramHandle program = BlitProgram();
    const std::shared_ptr<Material> material = materials.Make(program);
    const std::shared_ptr<DefaultRenderAssets> assets = render.GetDefaultAssets();
    REQUIRE(assets);
    const gfx::TextureHandle target =
        gfx::createTexture2D(4, 4, false, 1, gfx::TextureFormat::RGBA8, gfx::GFX_TEXTURE_RT | gfx::GFX_TEXTURE_READ_BACK);
    struct Row
    {
        const char* name;
        std::shared_ptr<Texture> texture;
        uint32_t rgba;
    };
    const Row rows[] = {
        {"black", assets->blackTexture, 0x000000ff},
        {"white", assets->whiteTexture, 0xffffffff},
        {"defaultMetalic", assets->defaultMetalic, 0x00ffffff},
        {"normal", assets->defaultNormalTexture, 0x8080ffff},
    };
    for (const Row& row : rows)
    {
        INFO(row.name);
        REQUIRE(row.texture);
        render.BeginFrame();
        // The target texture is passed directly, so no frame buffer has to be made or destroyed
        // here.
        REQUIRE(Graphics::Blit(material, row.texture->handle, target, qx::Vector2Int(4, 4)));
        const std::vector<uint8_t> pixels = ReadBack(target, 4, 4);
        // All 16 pixels must match exactly in all four channels, alpha included, with no tolerance
        // for rounding.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                CHECK(PixelAt(pixels, 4, x, y) == row.rgba);
    }
    gfx::destroy(target);
    gfx::destroy(program);
}

TEST_CASE("Render: frames run in a window under X11", "[render][gl]")
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
    {
        // An unset or empty DISPLAY ends the case with a warning and not a failure.
        WARN("no X display here: skipped");
        return;
    }
    render_tests::BackendRun backend("render-window", {"linuxDisplayServer=x11"});
    REQUIRE(backend.Start());
    REQUIRE(backend.backend->window);
    REQUIRE(gfx::getRendererType() == gfx::RendererType::OpenGL);
    {
        // Capturing starts before Init so that the renderer line Init logs can be counted. The
        // enclosing block destroys Render while the backend and its window still exist.
        qxtest::LogCapture log;
        Render render;
        REQUIRE(render.Init());
        CHECK(log.CountExact("Using bgfx renderer 'OpenGL'") == 1);
        int width = 0, height = 0;
        // The drawable size is in pixels and can differ from the window's size on scaled displays.
        SDL_GL_GetDrawableSize(backend.backend->window, &width, &height);
        CHECK(render.windowSizeInPixels == qx::Vector2Int(width, height));
        CHECK(render.m_renderData.gBuffer.size == qx::Vector2Int(width, height));
        for (int frame = 0; frame < 3; ++frame)
        {
            // The ImGui frame opens before the render frame and closes before SubmitFrame.
            ImGuiGlue::BeginFrame(width, height, 1.0f / 60.0f);
            render.BeginFrame();
            render.DrawMain();
            ImGuiGlue::EndFrame();
            render.SubmitFrame();
        }
        CHECK(std::string(SDL_GetWindowTitle(backend.backend->window)) == "Varnholt Engine - ");
        CHECK(render.gameViewMin == qx::Vector2Int(0, 0));
        CHECK(render.gameViewMax == render.windowSize);
        CHECK(render.IsGameViewHovered());
        CHECK(render.GetLastRenderedFrameNum() != 0xFFFFFFFF);
        const gfx::Stats* stats = gfx::getStats();
        CHECK(stats->width == width);
        CHECK(stats->height == height);
        // Counted before Term, so it covers Init and the three frames but not the shutdown.
        CHECK(log.CountAtLeast(LogLevel::Error) == 0);
        render.Term();
    }
}
} // namespace render_system_tests
