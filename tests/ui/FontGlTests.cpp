// Text on the OpenGL device: "Hg" at 48 pixels drawn with the basic program into a 128 x 64
// target over black and read back; every pixel must be stb_truetype's coverage of the glyph
// at its layout position (the atlas channel and the cube-map addressing right), and a red
// text red times that coverage.

#include "ui/font/TextBufferManager.h"

#include "FontTestSupport.h"

#include "TestGl.h"

#include <catch2/catch.hpp>

#include <stb_image_write.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

using namespace fonttest;

namespace
{
constexpr int kWidth = 128;
constexpr int kHeight = 64;

// Runs frames until the number returned by gfx::frame reaches n, the frame at which a queued read
// has arrived. With n = 5 and frames numbered 3, 4, 5 it succeeds on the third call. After eight
// frames it gives up, so a lost read fails the test instead of hanging it.
bool FrameUntil(uint32_t n)
{
    for (int i = 0; i < 8; ++i)
        if (gfx::frame() >= n)
            return true;
    return false;
}

/// The coverage image the text should leave: each glyph quad's atlas texels at its corner.
std::vector<uint8_t> ExpectedCoverage(const FontManager& fonts, const TextBuffer& text, FontHandle font, const char* string)
{
    (void)font;
    std::vector<uint8_t> coverage(kWidth * kHeight, 0);
    const Atlas& atlas = *fonts.getAtlas();
    uint32_t quad = 0;
    // Walks characters and quads in step, so each character of the string must have made a quad,
    // in order. A character that draws nothing would shift the quads after it.
    for (const char* c = string; *c; ++c, ++quad)
    {
        const Quad q = QuadAt(text, quad);
        // A quad off the pixel grid would be sampled between texels, and the image could not equal
        // the atlas bytes.
        REQUIRE(q.x0 == std::floor(q.x0));
        REQUIRE(q.y0 == std::floor(q.y0));
        // getGlyphInfo bakes on demand and so is not const. The text was laid out from these
        // glyphs already, so this lookup finds them and leaves the atlas as it is.
        const GlyphInfo* glyph = const_cast<FontManager&>(fonts).getGlyphInfo(font, CodePoint(*c));
        REQUIRE(glyph != nullptr);
        const AtlasRegion& region = atlas.getRegion(glyph->regionIndex);
        for (uint32_t y = 0; y < region.height; ++y)
            for (uint32_t x = 0; x < region.width; ++x)
            {
                const int px = int(q.x0) + int(x), py = int(q.y0) + int(y);
                // The bounds are checked before px and py index the image.
                REQUIRE(px >= 0);
                REQUIRE(px < kWidth);
                REQUIRE(py >= 0);
                REQUIRE(py < kHeight);
                // Where quads overlap, the stronger coverage stays: 200 under a later glyph's
                // empty 0 remains 200.
                coverage[py * kWidth + px] = std::max(coverage[py * kWidth + px],
                                                      TexelByte(atlas, region.getFaceIndex(), region.x + x, region.y + y, region.getComponentIndex()));
            }
    }
    return coverage;
}

// Saves an image for a person to look at. The folder is made first because stb_image_write does
// not make it, and the write's result is ignored, so a failed save does not fail the test.
void WritePng(const std::string& name, const std::vector<uint8_t>& rgba)
{
    const std::filesystem::path folder = std::filesystem::path(QX_TEST_SCRATCH_DIR) / "ui";
    std::filesystem::create_directories(folder);
    stbi_write_png((folder / name).string().c_str(), kWidth, kHeight, 4, rgba.data(), kWidth * 4);
}
} // namespace

TEST_CASE("Coverage text reads back as stb_truetype's coverage at its layout position", "[ui][gl]")
{
    gfx::Init init;
    init.type = gfx::RendererType::OpenGL;
    init.resolution.width = kWidth;
    init.resolution.height = kHeight;
    const bool started = gfx::init(init);
    // Shuts the device down when the test ends, also when a failed REQUIRE throws. It is declared
    // outside the block below, so the objects there that use the device are destroyed first.
    struct Shutdown
    {
        ~Shutdown() { gfx::shutdown(); }
    } shutdown;
    if (!started)
    {
        QX_REPORT_NO_GL_CONTEXT();
        return;
    }

    struct Case
    {
        const char* name;
        uint32_t rgba;
        int channels[3]; // 1 where the channel carries the coverage
    };
    // The text colour has red in its lowest byte, so 0xFF0000FF is opaque red and only the first
    // channel should carry coverage.
    const Case cases[] = {{"white", 0xFFFFFFFF, {1, 1, 1}}, {"red", 0xFF0000FF, {1, 0, 0}}};
    {
        FontManager fonts(512);
        const TrueTypeHandle ttf = fonts.createTtf(UiFontBytes().data(), uint32_t(UiFontBytes().size()));
        const FontHandle font = fonts.createFontByPixelSize(ttf, 0, 48, FONT_TYPE_ALPHA, 8, 8);
        REQUIRE(isValid(font));
        // Declared after the font manager it points to, and so destroyed before it.
        TextBufferManager texts(&fonts);
        const gfx::FrameBufferHandle fb = gfx::createFrameBuffer(kWidth, kHeight, gfx::TextureFormat::RGBA8);
        REQUIRE(gfx::isValid(fb));

        for (const Case& c : cases)
        {
            INFO(c.name);
            const TextBufferHandle handle = texts.createTextBuffer(FONT_TYPE_ALPHA, BufferType::Transient);
            texts.setTextColor(handle, c.rgba);
            // A whole pen position keeps the quads on the pixel grid, and 6 leaves some room at
            // the left edge.
            texts.setPenPosition(handle, 6, 0);
            texts.appendText(handle, font, "Hg");
            const TextBuffer& text = *texts.getTextBuffer(handle);
            REQUIRE(text.getVertexCount() == 8);
            // Taken while the text buffer still exists, since the quads are read from it; it is
            // destroyed further down.
            const std::vector<uint8_t> expected = ExpectedCoverage(fonts, text, font, "Hg");

            float proj[16];
            // One unit is one pixel, with y running down from 0 at the top as in the layout. The
            // depth range follows what the renderer reports.
            gfx::mtxOrtho(proj, 0.0f, float(kWidth), float(kHeight), 0.0f, -1.0f, 1.0f, 0.0f, gfx::getCaps()->homogeneousDepth);
            gfx::setViewFrameBuffer(0, fb);
            gfx::setViewRect(0, 0, 0, kWidth, kHeight);
            // Opaque black: over it, white text leaves exactly its coverage in the colour
            // channels.
            gfx::setViewClear(0, gfx::GFX_CLEAR_COLOR, 0x000000ff);
            gfx::setViewTransform(0, nullptr, proj);
            texts.submitTextBuffer(handle, 0);

            // Filled with a value that is neither the background nor full coverage, so a read that
            // never arrives does not pass for black.
            std::vector<uint8_t> pixels(kWidth * kHeight * 4, 0xEE);
            // This queues the read; the pixels arrive during later frames. The vector must
            // therefore neither move nor die before FrameUntil returns.
            const uint32_t ready = gfx::readTexture(gfx::getTexture(fb), pixels.data());
            REQUIRE(FrameUntil(ready));
            texts.destroyTextBuffer(handle);

            // Rows top-down, as laid out.
            std::vector<uint8_t> actual(pixels.size());
            for (int y = 0; y < kHeight; ++y)
            {
                // With a bottom-left origin the first row read is the lowest: layout row 0 is then
                // row 63 of the buffer.
                const int row = gfx::getCaps()->originBottomLeft ? kHeight - 1 - y : y;
                std::memcpy(&actual[size_t(y) * kWidth * 4], &pixels[size_t(row) * kWidth * 4], kWidth * 4);
            }
            std::vector<uint8_t> expectedRgba(actual.size());
            for (int i = 0; i < kWidth * kHeight; ++i)
            {
                // A coverage of 200 gives 200, 200, 200 for the white text and 200, 0, 0 for the
                // red.
                for (int k = 0; k < 3; ++k)
                    expectedRgba[i * 4 + k] = uint8_t(c.channels[k] * expected[i]);
                expectedRgba[i * 4 + 3] = 255;
            }
            // Both images are saved ahead of the checks, so they are there to compare when a check
            // fails.
            WritePng(std::string("text_") + c.name + ".png", actual);
            WritePng(std::string("text_") + c.name + "_expected.png", expectedRgba);

            int worst = 0, covered = 0;
            for (int i = 0; i < kWidth * kHeight; ++i)
            {
                covered += expected[i] > 128;
                for (int k = 0; k < 3; ++k)
                    worst = std::max(worst, std::abs(int(actual[i * 4 + k]) - int(expectedRgba[i * 4 + k])));
            }
            // Keeps the comparison from passing on nothing: two black images would differ by 0 as
            // well.
            CHECK(covered > 200);
            // One step is allowed for rounding in the blend and the 8-bit target.
            CHECK(worst <= 1);
        }
        gfx::destroy(fb);
    }
    // Runs a last frame after the target and the managers are gone, ahead of the guard's shutdown.
    gfx::frame();
}

TEST_CASE("Every atlas face reads back the right way round through its cube direction", "[ui][gl]")
{
    // The target is 6 x 32 = 192 pixels wide, one square for each face.
    constexpr int kSide = 32;
    gfx::Init init;
    init.type = gfx::RendererType::OpenGL;
    init.resolution.width = 6 * kSide;
    init.resolution.height = kSide;
    const bool started = gfx::init(init);
    struct Shutdown
    {
        ~Shutdown() { gfx::shutdown(); }
    } shutdown;
    if (!started)
    {
        QX_REPORT_NO_GL_CONTEXT();
        return;
    }
    {
        // Six faces, each with a pattern of its own in byte 0: a 29 x 29 region per face.
        Atlas atlas(kSide, 16);
        // 29 + 1 gutter is the whole free width of a 32 face, 32 - 2 = 30, so each region fills
        // its face and the next must open another.
        std::vector<uint8_t> pattern(29 * 29);
        for (uint32_t face = 0; face < 6; ++face)
        {
            // The slopes along x and y differ, so a mirrored, turned or transposed face gives
            // other values, and the face term tells faces apart. Sums past 255 wrap: the last
            // texel of face 5 is 357, stored as 101. Neighbours in x still differ by far more than
            // the tolerance.
            for (int y = 0; y < 29; ++y)
                for (int x = 0; x < 29; ++x)
                    pattern[y * 29 + x] = uint8_t(40 + x * 7 + y * 2 + face * 13);
            REQUIRE(atlas.getRegion(atlas.addRegion(29, 29, pattern.data(), AtlasRegion::TYPE_GRAY, 0)).getFaceIndex() == face);
        }
        // The manager works on the atlas filled above, which is declared first and so outlives it.
        FontManager fonts(&atlas);
        TextBufferManager texts(&fonts);
        const TextBufferHandle handle = texts.createTextBuffer(FONT_TYPE_ALPHA, BufferType::Transient);
        for (uint16_t face = 0; face < 6; ++face)
        {
            // Moves the pen 32 pixels a face, which puts the six quads edge to edge.
            texts.setPenPosition(handle, float(face * kSide), 0);
            texts.appendAtlasFace(handle, face);
        }
        REQUIRE(texts.getTextBuffer(handle)->getVertexCount() == 24);

        const gfx::FrameBufferHandle fb = gfx::createFrameBuffer(6 * kSide, kSide, gfx::TextureFormat::RGBA8);
        float proj[16];
        gfx::mtxOrtho(proj, 0.0f, float(6 * kSide), float(kSide), 0.0f, -1.0f, 1.0f, 0.0f, gfx::getCaps()->homogeneousDepth);
        gfx::setViewFrameBuffer(0, fb);
        gfx::setViewRect(0, 0, 0, 6 * kSide, kSide);
        gfx::setViewClear(0, gfx::GFX_CLEAR_COLOR, 0x000000ff);
        gfx::setViewTransform(0, nullptr, proj);
        texts.submitTextBuffer(handle, 0);
        std::vector<uint8_t> pixels(6 * kSide * kSide * 4, 0xEE);
        // The read and its wait come before the destroy calls below, because the target and the
        // text are in use until those frames have run.
        REQUIRE(FrameUntil(gfx::readTexture(gfx::getTexture(fb), pixels.data())));
        texts.destroyTextBuffer(handle);
        gfx::destroy(fb);

        for (int y = 0; y < kSide; ++y)
        {
            const int row = gfx::getCaps()->originBottomLeft ? kSide - 1 - y : y;
            for (int x = 0; x < 6 * kSide; ++x)
            {
                // Pixel x = 70 belongs to face 2 and column 6. The whole face is compared, with
                // its border and gutter, whose texels are 0.
                const uint32_t face = uint32_t(x / kSide);
                const int expected = TexelByte(atlas, face, uint32_t(x % kSide), uint32_t(y), 0);
                const uint8_t* p = &pixels[(size_t(row) * 6 * kSide + x) * 4];
                INFO("pixel " << x << "," << y << " of face " << face);
                // Blue, green and red all carry the white quad's alpha: byte 0 of the texel.
                REQUIRE(std::abs(int(p[0]) - expected) <= 1);
                REQUIRE(std::abs(int(p[2]) - expected) <= 1);
            }
        }
    }
    gfx::frame();
}
