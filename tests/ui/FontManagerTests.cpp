// The font manager with the UI font: handles and their reuse, the solid patch, baking once,
// empty glyphs, scaled fonts, distance-field glyphs, damaged files, full pools and a full
// atlas.

#include "ui/font/DistanceField.h"
#include "ui/font/FontManager.h"
#include "ui/font/TextBuffer.h"

#include "FontTestSupport.h"

#include <catch2/catch.hpp>

#include <cstring>

#include <stb_truetype.h>

using namespace fonttest;

TEST_CASE("Files and fonts get the lowest free handle; the solid patch is region 0", "[ui]")
{
    FontFixture f;
    CHECK(f.ttf.idx == 0);
    CHECK(f.font.idx == 0);
    // Slot 0 is taken, so this font gets 1. Once slot 0 is freed, the next font must take it
    // rather than go on to 2.
    const FontHandle second = f.fonts.createFontByPixelSize(f.ttf, 0, 24);
    CHECK(second.idx == 1);
    f.fonts.destroyFont(f.font);
    const FontHandle again = f.fonts.createFontByPixelSize(f.ttf, 0, 32);
    CHECK(again.idx == 0);
    // The size belongs to the new font; nothing of the 48 pixel one may linger in the reused slot.
    CHECK(f.fonts.getFontInfo(again).pixelSize == 32);

    // The file stays while fonts read it; once they are gone it is freed and its handle reused.
    f.fonts.destroyTtf(f.ttf);
    CHECK(f.log.Count(LogLevel::Error, "still made from it") == 1);
    CHECK(f.fonts.isValidTtf(f.ttf));
    // 'q' has not been baked in this font, so its outline must come from the file, which proves
    // that the bytes are still there.
    CHECK(f.fonts.getGlyphInfo(again, 'q') != nullptr);
    f.fonts.destroyFont(again);
    f.fonts.destroyFont(second);
    f.fonts.destroyTtf(f.ttf);
    CHECK_FALSE(f.fonts.isValidTtf(f.ttf));
    CHECK(f.fonts.createTtf(UiFontBytes().data(), uint32_t(UiFontBytes().size())).idx == 0);
    // Drops the error provoked above, so that the last check covers what follows it alone.
    f.log.Clear();

    const GlyphInfo& solid = f.fonts.getBlackGlyph();
    CHECK(solid.regionIndex == 0);
    // The glyph keeps the 3 x 3 size of its bitmap, while the region is the centre texel. The
    // white ring around that texel, checked below, means filtering at its edge still meets full
    // coverage.
    CHECK(solid.width == 3);
    const AtlasRegion& patch = f.fonts.getAtlas()->getRegion(0);
    CHECK(patch.width == 1);
    CHECK(patch.height == 1);
    CHECK(TexelByte(*f.fonts.getAtlas(), 0, patch.x, patch.y, 0) == 255);
    CHECK(TexelByte(*f.fonts.getAtlas(), 0, patch.x - 1, patch.y - 1, 0) == 255);
    CHECK(f.log.CountAtLeast(LogLevel::Warning) == 0);
}

TEST_CASE("A glyph is baked once; its metrics and bitmap follow stb_truetype", "[ui]")
{
    FontFixture f;
    const FontInfo& info = f.fonts.getFontInfo(f.font);
    CHECK(info.pixelSize == 48);
    CHECK(info.fontType == FONT_TYPE_ALPHA);
    CHECK(info.scale == 1.0f);
    CHECK(info.ascender > 30);
    CHECK(info.descender < 0);
    // A whole ascender puts the baseline of a line at a whole position on a whole pixel.
    CHECK(info.ascender == std::floor(info.ascender));
    CHECK(info.underlineThickness > 0);

    // Regions exist before any glyph is baked, the solid patch among them, so the checks count
    // from here.
    const uint16_t regionsBefore = f.fonts.getAtlas()->getRegionCount();
    const GlyphInfo* g = f.fonts.getGlyphInfo(f.font, 'g');
    REQUIRE(g != nullptr);
    // Copied, so that the comparisons below do not hang on what the pointer shows after further
    // lookups.
    const GlyphInfo first = *g;
    CHECK(f.fonts.getAtlas()->getRegionCount() == regionsBefore + 1);
    CHECK(first.regionIndex == regionsBefore);
    CHECK(first.width > 10);
    CHECK(first.height > 20);
    CHECK(first.offset_y < 0);
    CHECK(first.advance_x > 20);
    const GlyphInfo* again = f.fonts.getGlyphInfo(f.font, 'g');
    REQUIRE(again != nullptr);
    CHECK(again->regionIndex == first.regionIndex);
    CHECK(f.fonts.getAtlas()->getRegionCount() == regionsBefore + 1);
    // Neither the glyph already in the cache nor its repeat in the string may add a region.
    CHECK(f.fonts.preloadGlyph(f.font, L"gg"));
    CHECK(f.fonts.getAtlas()->getRegionCount() == regionsBefore + 1);

    // The region's texels are stb_truetype's coverage of the glyph, in byte 0.
    stbtt_fontinfo stb;
    // stb_truetype keeps a pointer to the font data instead of copying it, so the bytes must
    // outlive stb.
    REQUIRE(stbtt_InitFont(&stb, UiFontBytes().data(), 0));
    // The pixel size is the height of the em square. Scaling by ascent minus descent, the other
    // common reading, would give a bitmap of another size.
    const float scale = stbtt_ScaleForMappingEmToPixels(&stb, 48);
    int w = 0, h = 0, xoff = 0, yoff = 0;
    unsigned char* bitmap = stbtt_GetCodepointBitmap(&stb, scale, scale, 'g', &w, &h, &xoff, &yoff);
    REQUIRE(bitmap != nullptr);
    CHECK(w == int(first.width));
    CHECK(h == int(first.height));
    CHECK(xoff == int(first.offset_x));
    CHECK(yoff == int(first.offset_y));
    const AtlasRegion& region = f.fonts.getAtlas()->getRegion(first.regionIndex);
    // Mismatches are counted and checked after the bitmap is freed; a REQUIRE in the loop would
    // throw past stbtt_FreeBitmap.
    int differing = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            differing += TexelByte(*f.fonts.getAtlas(), region.getFaceIndex(), region.x + x, region.y + y, 0) != bitmap[y * w + x];
    stbtt_FreeBitmap(bitmap, nullptr);
    CHECK(differing == 0);

    // A space has no bitmap but an advance; its region holds nothing.
    const GlyphInfo* space = f.fonts.getGlyphInfo(f.font, ' ');
    REQUIRE(space != nullptr);
    CHECK(space->width == 0);
    CHECK(space->advance_x > 0);
    REQUIRE(f.fonts.getAtlas()->isValidRegion(space->regionIndex));
    CHECK(f.fonts.getAtlas()->getRegion(space->regionIndex).width == 0);
    CHECK(f.log.CountAtLeast(LogLevel::Warning) == 0);
}

TEST_CASE("A scaled font halves the metrics and reuses the base glyphs' regions", "[ui]")
{
    FontFixture f;
    // 24 of the base's 48 pixels gives the scale 0.5. A half is exact in binary floating point,
    // which is why the metrics below can be compared with ==.
    const FontHandle half = f.fonts.createScaledFontToPixelSize(f.font, 24);
    REQUIRE(isValid(half));
    const FontInfo& base = f.fonts.getFontInfo(f.font);
    const FontInfo& scaled = f.fonts.getFontInfo(half);
    CHECK(scaled.scale == 0.5f);
    CHECK(scaled.pixelSize == 24);
    CHECK(scaled.ascender == base.ascender * 0.5f);
    CHECK(scaled.descender == base.descender * 0.5f);
    CHECK(scaled.fontType == base.fontType);

    // The scaled font is asked first, so this lookup has to bake 'W' in the base font. The base's
    // own lookup then finds it there and the region count stays put.
    const GlyphInfo* small = f.fonts.getGlyphInfo(half, 'W');
    REQUIRE(small != nullptr);
    const GlyphInfo smallCopy = *small;
    const uint16_t regions = f.fonts.getAtlas()->getRegionCount();
    const GlyphInfo* big = f.fonts.getGlyphInfo(f.font, 'W');
    REQUIRE(big != nullptr);
    CHECK(f.fonts.getAtlas()->getRegionCount() == regions);
    CHECK(smallCopy.regionIndex == big->regionIndex);
    CHECK(smallCopy.width == big->width * 0.5f);
    CHECK(smallCopy.advance_x == big->advance_x * 0.5f);
    CHECK(smallCopy.offset_y == big->offset_y * 0.5f);
    CHECK(f.fonts.getKerning(half, 'A', 'V') == f.fonts.getKerning(f.font, 'A', 'V') * 0.5f);
    // A scaled font has no file of its own to preload a string from.
    CHECK_FALSE(f.fonts.preloadGlyph(half, L"W"));

    // A scaled font whose base is gone has no glyphs.
    const FontHandle orphan = f.fonts.createScaledFontToPixelSize(f.font, 12);
    f.fonts.destroyFont(f.font);
    CHECK(f.fonts.getGlyphInfo(orphan, 'Q') == nullptr);
}

TEST_CASE("Distance-field glyphs are padded, offset and split at 128 along the coverage edge", "[ui]")
{
    FontFixture f;
    const FontHandle field = f.fonts.createFontByPixelSize(f.ttf, 0, 48, FONT_TYPE_DISTANCE, 8, 8);
    REQUIRE(isValid(field));
    const GlyphInfo coverage = *f.fonts.getGlyphInfo(f.font, 'R');
    const GlyphInfo distance = *f.fonts.getGlyphInfo(field, 'R');
    // Eight texels of padding on each side add 16 to both dimensions. The offsets move back by 8
    // so that the letter stays where the coverage font puts it, and the advance does not change.
    CHECK(distance.width == coverage.width + 16);
    CHECK(distance.height == coverage.height + 16);
    CHECK(distance.offset_x == coverage.offset_x - 8);
    CHECK(distance.offset_y == coverage.offset_y - 8);
    CHECK(distance.advance_x == coverage.advance_x);

    const Atlas& atlas = *f.fonts.getAtlas();
    const AtlasRegion& c = atlas.getRegion(coverage.regionIndex);
    const AtlasRegion& d = atlas.getRegion(distance.regionIndex);
    int wrong = 0, inside = 0;
    for (uint32_t y = 0; y < d.height; ++y)
        for (uint32_t x = 0; x < d.width; ++x)
        {
            // Maps a field texel to the coverage texel under it, 8 less each way. The tests on x
            // and y come first because the subtraction is unsigned and is used just where this
            // holds; the padding counts as coverage 0.
            const bool inBitmap = x >= 8 && y >= 8 && x < 8u + c.width && y < 8u + c.height;
            const uint8_t cover = inBitmap ? TexelByte(atlas, c.getFaceIndex(), c.x + x - 8, c.y + y - 8, 0) : 0;
            const uint8_t value = TexelByte(atlas, d.getFaceIndex(), d.x + x, d.y + y, 0);
            inside += cover >= 128;
            // A covered texel must lie above 128 and an uncovered one below. 128 itself is wrong
            // for both, since the edge runs between texels.
            wrong += cover >= 128 ? value <= 128 : value >= 128;
        }
    // Without covered texels the comparison would say nothing about the inside.
    CHECK(inside > 50);
    CHECK(wrong == 0);
    // The padding's outer ring is more than eight texels out for most of it: it saturates low.
    CHECK(TexelByte(atlas, d.getFaceIndex(), d.x, d.y, 0) < 30);

    // Another font type bakes nothing: a zero-size glyph.
    const FontHandle plain = f.fonts.createFontByPixelSize(f.ttf, 0, 48, 0x42, 8, 8);
    const GlyphInfo* none = f.fonts.getGlyphInfo(plain, 'R');
    REQUIRE(none != nullptr);
    CHECK(none->width == 0);
    CHECK(none->advance_x == 0);
}

TEST_CASE("The distance transform is exact on the texel grid", "[ui]")
{
    // One inside texel in the middle of a 9 x 9 image: every other texel lies sqrt(dx^2+dy^2)
    // from it, less half a texel.
    std::vector<uint8_t> image(81, 0);
    image[4 * 9 + 4] = 255;
    std::vector<uint8_t> out(81, 0);
    // The caller provides the working memory, because the transform allocates none itself; its
    // size depends on the image's.
    std::vector<uint8_t> scratch(sdfScratchSize(9, 9));
    REQUIRE(sdfBuildDistanceFieldNoAlloc(out.data(), 9, 8.0f, image.data(), 9, 9, 9, scratch.data()));
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
        {
            INFO(x << "," << y);
            // For texel 7, 8 the offsets are 3 and 4 and the distance 5, so inner is -4.5 and the
            // value 128 - 4.5 * 127 / 8 = 56.6, rounded to 57. The centre lies half a texel inside
            // and gives 136.
            const float inner = x == 4 && y == 4 ? 0.5f : -(std::sqrt(float((x - 4) * (x - 4) + (y - 4) * (y - 4))) - 0.5f);
            const int expected = int(std::clamp(std::round(128.0f + inner * 127.0f / 8.0f), 0.0f, 255.0f));
            CHECK(int(out[y * 9 + x]) == expected);
        }
    // A radius of 0 would be a divisor, so it is refused.
    CHECK_FALSE(sdfBuildDistanceFieldNoAlloc(out.data(), 9, 0.0f, image.data(), 9, 9, 9, scratch.data()));
}

TEST_CASE("A damaged TrueType file gives the invalid handle and one error", "[ui]")
{
    RecordingDevice device;
    qxtest::LogCapture log;
    FontManager fonts(64);
    const std::vector<uint8_t>& whole = UiFontBytes();

    // The end of the last table: one byte less cuts a table short.
    const auto u32 = [&](size_t at) { return uint32_t(whole[at]) << 24 | uint32_t(whole[at + 1]) << 16 | uint32_t(whole[at + 2]) << 8 | whole[at + 3]; };
    uint32_t tablesEnd = 0;
    // The table count is at byte 4, and the 16-byte records start at byte 12 with the offset at 8
    // and the length at 12 inside each. The largest sum of the two is used instead of the file
    // size, because bytes after the last table could be lost without damage.
    for (uint32_t i = 0; i < uint32_t(whole[4] << 8 | whole[5]); ++i)
        tablesEnd = std::max(tablesEnd, u32(12 + 16 * i + 8) + u32(12 + 16 * i + 12));
    REQUIRE(tablesEnd <= whole.size());
    // 0, 4 and 11 end inside the 12-byte header, and 12 leaves a header without its directory. The
    // others cut the directory or the tables, down to a single byte missing.
    for (uint32_t size : {0u, 4u, 11u, 12u, 100u, 400u, uint32_t(whole.size() / 3), uint32_t(whole.size() / 2), tablesEnd - 1})
    {
        INFO("truncated to " << size);
        log.Clear();
        // A copy of exactly that size, so the sanitizer sees any read past it.
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + size);
        const TrueTypeHandle ttf = fonts.createTtf(cut.empty() ? nullptr : cut.data(), size);
        CHECK_FALSE(isValid(ttf));
        CHECK(log.Count(LogLevel::Error) == 1);
        // Together with the line above: one error, and no warning beside it.
        CHECK(log.CountAtLeast(LogLevel::Warning) == 1);
    }

    // A directory entry pointing past the end, and a glyph location past the glyph table.
    std::vector<uint8_t> bad = whole;
    // This is the top byte of the first record's offset, which then points at least 0x7F000000
    // bytes into the file.
    bad[12 + 8] = 0x7F;
    log.Clear();
    CHECK_FALSE(isValid(fonts.createTtf(bad.data(), uint32_t(bad.size()))));
    CHECK(log.Count(LogLevel::Error, "past the end") == 1);

    // Starts again from the whole file, so that the glyph location is the one thing damaged.
    bad = whole;
    const uint16_t numTables = uint16_t(bad[4] << 8 | bad[5]);
    for (uint32_t i = 0; i < numTables; ++i)
    {
        uint8_t* record = bad.data() + 12 + 16 * i;
        // A tag is four bytes without a terminator, hence memcmp.
        if (std::memcmp(record, "loca", 4) == 0)
        {
            const uint32_t offset = uint32_t(record[8]) << 24 | uint32_t(record[9]) << 16 | uint32_t(record[10]) << 8 | record[11];
            // Byte 8 begins an entry in either format of the table: entry 4 where entries take two
            // bytes, entry 2 where they take four.
            std::memset(bad.data() + offset + 8, 0x7F, 2);
        }
    }
    log.Clear();
    CHECK_FALSE(isValid(fonts.createTtf(bad.data(), uint32_t(bad.size()))));
    CHECK(log.Count(LogLevel::Error, "glyph") == 1);

    // A sound file with a face that is not there gives no font, and one error.
    const TrueTypeHandle ttf = fonts.createTtf(whole.data(), uint32_t(whole.size()));
    REQUIRE(isValid(ttf));
    log.Clear();
    CHECK_FALSE(isValid(fonts.createFontByPixelSize(ttf, 1, 48)));
    CHECK(log.Count(LogLevel::Error) == 1);
}

TEST_CASE("Full handle pools give invalid handles, and invalid handles are no-ops", "[ui]")
{
    FontFixture f;
    std::vector<FontHandle> fonts{f.font};
    // The fixture's font holds slot 0, so 63 more fill the pool of 64, in rising order.
    for (int i = 1; i < 64; ++i)
    {
        fonts.push_back(f.fonts.createFontByPixelSize(f.ttf, 0, 10 + i));
        REQUIRE(fonts.back().idx == i);
    }
    f.log.Clear();
    const FontHandle extra = f.fonts.createFontByPixelSize(f.ttf, 0, 12);
    CHECK_FALSE(isValid(extra));
    // Scaled fonts draw on the same pool, so this fails too and brings the second error.
    CHECK_FALSE(isValid(f.fonts.createScaledFontToPixelSize(f.font, 12)));
    CHECK(f.log.Count(LogLevel::Error) == 2);
    CHECK(f.fonts.getGlyphInfo(extra, 'a') == nullptr);
    CHECK_FALSE(f.fonts.preloadGlyph(extra, 'a'));
    CHECK(f.fonts.getFontInfo(extra).pixelSize == 0);
    CHECK(f.fonts.getKerning(extra, 'A', 'V') == 0.0f);
    // 200 is not the invalid marker but lies past the 64 slots, so lookups have to check the range
    // as well.
    CHECK(f.fonts.getGlyphInfo(FontHandle{200}, 'a') == nullptr);
    // Destroying an invalid handle must free nothing: after the next line, 63 is the one free
    // slot, and the new font gets it.
    f.fonts.destroyFont(extra);
    f.fonts.destroyFont(FontHandle{63});
    CHECK(f.fonts.createFontByPixelSize(f.ttf, 0, 12).idx == 63);

    // File 0 is the fixture's, and the fonts above were all made from it. The files added here
    // have none, so file 5 can be destroyed below and its slot given out again.
    for (int i = 1; i < 64; ++i)
        REQUIRE(f.fonts.createTtf(UiFontBytes().data(), uint32_t(UiFontBytes().size())).idx == i);
    f.log.Clear();
    CHECK_FALSE(isValid(f.fonts.createTtf(UiFontBytes().data(), uint32_t(UiFontBytes().size()))));
    CHECK(f.log.Count(LogLevel::Error) == 1);
    f.fonts.destroyTtf(TrueTypeHandle{5});
    f.fonts.destroyTtf(TrueTypeHandle{0xFFFF});
    CHECK(f.fonts.createTtf(UiFontBytes().data(), uint32_t(UiFontBytes().size())).idx == 5);
    CHECK_FALSE(isValid(f.fonts.createFontByPixelSize(TrueTypeHandle{}, 0, 12)));
}

TEST_CASE("A glyph the atlas or the scratch bitmap cannot take keeps its advance and draws nothing", "[ui]")
{
    RecordingDevice device;
    qxtest::LogCapture log;
    SECTION("a full atlas")
    {
        // A 32 face has 30 free texels each way, gutter included, too few for an 'M' at 48 pixels.
        FontManager fonts(32);
        const TrueTypeHandle ttf = fonts.createTtf(UiFontBytes().data(), uint32_t(UiFontBytes().size()));
        const FontHandle font = fonts.createFontByPixelSize(ttf, 0, 48);
        const GlyphInfo* m = fonts.getGlyphInfo(font, 'M');
        REQUIRE(m != nullptr);
        CHECK(m->regionIndex == Atlas::kInvalidRegion);
        CHECK(m->advance_x > 20);
        CHECK(log.Count(LogLevel::Warning, "U+004D") == 1);
        // The failed glyph is cached like any other: a second lookup neither tries again nor warns
        // again.
        fonts.getGlyphInfo(font, 'M');
        CHECK(log.Count(LogLevel::Warning) == 1);

        TextBuffer text(&fonts);
        text.appendText(font, "MM");
        CHECK(text.getVertexCount() == 0);
        // Both letters moved the pen by their advance although neither made a vertex, so the text
        // around a missing glyph keeps its place.
        CHECK(text.getRectangle().width == 2 * m->advance_x);
    }
    SECTION("a glyph larger than the scratch bitmap")
    {
        FontManager fonts(512);
        const TrueTypeHandle ttf = fonts.createTtf(UiFontBytes().data(), uint32_t(UiFontBytes().size()));
        const FontHandle huge = fonts.createFontByPixelSize(ttf, 0, 2000);
        const GlyphInfo* m = fonts.getGlyphInfo(huge, 'M');
        REQUIRE(m != nullptr);
        // Confirms what the section rests on: the metrics are filled in although the bitmap was
        // never made, and they exceed the scratch bitmap.
        CHECK(m->width * m->height > float(FontManager::kScratchSize));
        CHECK(m->regionIndex == Atlas::kInvalidRegion);
        CHECK(log.Count(LogLevel::Warning) == 1);
        // Its padding takes a distance field past the scratch bitmap too (the sanitizer run sees any
        // write past it).
        const FontHandle padded = fonts.createFontByPixelSize(ttf, 0, 1100, FONT_TYPE_DISTANCE, 300, 300);
        const GlyphInfo* p = fonts.getGlyphInfo(padded, 'M');
        REQUIRE(p != nullptr);
        CHECK(p->regionIndex == Atlas::kInvalidRegion);
        CHECK(log.Count(LogLevel::Warning) == 2);
    }
}

TEST_CASE("Colour images become glyphs of their own face", "[ui]")
{
    FontFixture f;
    // Three rows 12 bytes apart, of which 2 x 4 = 8 are pixels. The four spare bytes stay 0, so
    // reading the rows as if they were packed would give wrong texels.
    std::vector<uint8_t> image(3 * 12 + 4, 0);
    for (int row = 0; row < 3; ++row)
        for (int b = 0; b < 8; ++b)
            image[row * 12 + b] = uint8_t(row * 16 + b);
    // The scale of 2 applies to the metrics and not to the stored image: the advance is 2 * 2 = 4
    // and the vertical offset -4 * 2 = -8.
    CHECK(f.fonts.addGlyphBitmap(f.font, 0xE000, 2, 3, 12, 2.0f, image.data(), 1.0f, -4.0f));
    const GlyphInfo* glyph = f.fonts.getGlyphInfo(f.font, 0xE000);
    REQUIRE(glyph != nullptr);
    CHECK(glyph->bitmapScale == 2.0f);
    CHECK(glyph->advance_x == 4.0f);
    CHECK(glyph->offset_y == -8.0f);
    const AtlasRegion& region = f.fonts.getAtlas()->getRegion(glyph->regionIndex);
    CHECK(region.getType() == AtlasRegion::TYPE_BGRA8);
    CHECK(region.getFaceIndex() == 1);
    // Byte 3 of the texel at column 1, row 2 is byte 7 of the third row: 2 * 16 + 7 = 39.
    CHECK(TexelByte(*f.fonts.getAtlas(), 1, region.x + 1, region.y + 2, 3) == 2 * 16 + 7);
    // Rows shorter than the image are refused.
    CHECK_FALSE(f.fonts.addGlyphBitmap(f.font, 0xE001, 4, 3, 12, 1.0f, image.data(), 0, 0));
}
