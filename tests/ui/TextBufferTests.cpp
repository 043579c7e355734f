// Text layout with the UI font: tabs, line feeds, mixed sizes on one line, decorations,
// drop shadows, image glyphs, invalid UTF-8, the capacity of a buffer, line counting and
// measuring.

#include "ui/font/TextBuffer.h"
#include "ui/font/TextMetrics.h"
#include "ui/font/Utf8Decoder.h"

#include "FontTestSupport.h"

#include <catch2/catch.hpp>

#include <fstream>
#include <iterator>

using namespace fonttest;

namespace
{
// The state carries over from byte to byte, and a code point is stored each time the decoder
// returns to accept. A sequence cut off at the end of the input adds nothing.
std::vector<uint32_t> Decode(const std::string& bytes)
{
    std::vector<uint32_t> out;
    uint32_t state = kUtf8Accept, codePoint = 0;
    for (unsigned char c : bytes)
        if (utf8_decode(&state, &codePoint, c) == kUtf8Accept)
            out.push_back(codePoint);
    return out;
}
} // namespace

TEST_CASE("The UTF-8 decoder takes every length and refuses overlongs, surrogates and stray bytes", "[ui]")
{
    // One character of each length from one to four bytes. For the second, C3 A9 gives (3 << 6) |
    // 0x29 = 0xE9.
    CHECK(Decode("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80") == std::vector<uint32_t>{'a', 0xE9, 0x20AC, 0x1F600});
    // In order: a lone continuation byte, a two-byte and a three-byte overlong form of '/', the
    // surrogate D800, the value 0x110000 just above the Unicode range, and two bytes that never
    // occur in UTF-8.
    const char* rejected[] = {"\x80", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xF5", "\xFF"};
    for (const char* bytes : rejected)
    {
        INFO(bytes);
        uint32_t state = kUtf8Accept, codePoint = 0;
        uint32_t last = 0;
        // Stops at the first refusal, so a sequence counts as refused whichever of its bytes gives
        // it away.
        for (const char* p = bytes; *p && last != kUtf8Reject; ++p)
            last = utf8_decode(&state, &codePoint, uint8_t(*p));
        CHECK(last == kUtf8Reject);
    }
}

TEST_CASE("Text layout: tabs, line feeds and kerning-free pen moves", "[ui]")
{
    FontFixture f;
    const GlyphInfo a = *f.fonts.getGlyphInfo(f.font, 'A');
    const GlyphInfo b = *f.fonts.getGlyphInfo(f.font, 'B');
    const GlyphInfo space = *f.fonts.getGlyphInfo(f.font, ' ');
    const FontInfo& info = f.fonts.getFontInfo(f.font);

    SECTION("a tab is four spaces")
    {
        TextBuffer text(&f.fonts);
        text.appendText(f.font, "A\tB");
        REQUIRE(text.getVertexCount() == 6 * 4); // A, four spaces, B
        const Quad qa = QuadAt(text, 0);
        // Quad 0 is A and quads 1 to 4 are the spaces, which have quads of their own, so B is quad
        // 5.
        const Quad qb = QuadAt(text, 5);
        CHECK(qa.x0 == a.offset_x);
        // Six glyphs make five neighbouring pairs: A and space, three times space and space, then
        // space and B.
        const float kerning = f.fonts.getKerning(f.font, 'A', ' ') + 3 * f.fonts.getKerning(f.font, ' ', ' ') +
                              f.fonts.getKerning(f.font, ' ', 'B');
        // Subtracting a glyph's offset from its quad's left edge gives the pen position, so this
        // compares the two pen positions.
        CHECK(qb.x0 - b.offset_x == (qa.x0 - a.offset_x) + a.advance_x + 4 * space.advance_x + kerning);
        // The pen's y is the top of the line; the baseline lies one ascender below it, and the
        // glyph's offset counts from the baseline.
        CHECK(qa.y0 == info.ascender + a.offset_y);
        CHECK(qa.x1 - qa.x0 == a.width);
        CHECK(qa.rgba == 0xFFFFFFFF);
        const uint16_t* indices = text.getIndexBuffer();
        // The second quad starts at vertex 4 and is split into triangles 4-5-6 and 4-6-7, which
        // share its first and third corners.
        CHECK(std::vector<uint16_t>(indices + 6, indices + 12) == std::vector<uint16_t>{4, 5, 6, 4, 6, 7});
    }
    SECTION("a line feed returns to the origin one line lower")
    {
        TextBuffer text(&f.fonts);
        // An origin other than zero tells a return to the starting x apart from a return to 0.
        text.setPenPosition(10, 5);
        text.appendText(f.font, "ab\ncd");
        // The line feed moves the pen but adds no quad, so c is quad 2.
        REQUIRE(text.getVertexCount() == 4 * 4);
        const GlyphInfo ga = *f.fonts.getGlyphInfo(f.font, 'a');
        const GlyphInfo gc = *f.fonts.getGlyphInfo(f.font, 'c');
        const Quad qa = QuadAt(text, 0);
        const Quad qc = QuadAt(text, 2);
        // The descender is negative, so subtracting it adds the part of the line below the
        // baseline.
        const float lineHeight = info.ascender - info.descender + info.lineGap;
        CHECK(qc.x0 == 10 + gc.offset_x);
        CHECK(qc.y0 - gc.offset_y == qa.y0 - ga.offset_y + lineHeight);
        // The height is measured from y = 0, not from the pen's start, so the initial 5 counts on
        // top of the two lines.
        CHECK(text.getRectangle().height == 5 + 2 * lineHeight);
        float x = 0, y = 0;
        text.getPenPosition(&x, &y);
        // The pen rests at the top of the second line, not below it.
        CHECK(y == 5 + lineHeight);
    }
    SECTION("the wide form lays out the same quads")
    {
        TextBuffer narrow(&f.fonts), wide(&f.fonts);
        narrow.appendText(f.font, "x\xC3\xA9y");
        wide.appendText(f.font, L"x\u00E9y");
        REQUIRE(narrow.getVertexCount() == 12);
        REQUIRE(wide.getVertexCount() == 12);
        CHECK(std::memcmp(narrow.getVertexBuffer(), wide.getVertexBuffer(), 12 * sizeof(TextBuffer::TextVertex)) == 0);
    }
    SECTION("an invalid byte is skipped, and the rest of the text stays")
    {
        TextBuffer text(&f.fonts), clean(&f.fonts);
        // The literal is split because a hex escape takes all hex digits that follow it, b and c
        // included. \xE2 opens a three-byte sequence that c cannot continue; c must still be laid
        // out, not swallowed along with the broken sequence.
        text.appendText(f.font, "a\xFF" "b\xE2" "c");
        clean.appendText(f.font, "abc");
        REQUIRE(text.getVertexCount() == 12);
        CHECK(std::memcmp(text.getVertexBuffer(), clean.getVertexBuffer(), 12 * sizeof(TextBuffer::TextVertex)) == 0);
    }
    SECTION("an invalid font appends nothing; clearing keeps colours")
    {
        TextBuffer text(&f.fonts);
        text.appendText(FontHandle{}, "abc");
        // Handle 9 was never created, unlike the default handle, which is invalid by value.
        text.appendText(FontHandle{9}, "abc");
        CHECK(text.getVertexCount() == 0);
        text.setTextColor(0x11223344);
        text.appendText(f.font, "abc");
        text.clearTextBuffer();
        CHECK(text.getVertexCount() == 0);
        CHECK(text.getIndexCount() == 0);
        CHECK(text.getRectangle().width == 0);
        // Colours are given as RGBA and stored with their bytes reversed: 0x11223344 becomes
        // 0x44332211. Clearing drops the quads and the rectangle but not this.
        CHECK(text.getTextColor() == 0x44332211);
    }
}

TEST_CASE("A larger font on a line moves the line's quads down and puts their backgrounds from its ascender above the pen", "[ui]")
{
    FontFixture f;
    const FontHandle big = f.fonts.createFontByPixelSize(f.ttf, 0, 96);
    const FontInfo& small = f.fonts.getFontInfo(f.font);
    const FontInfo& large = f.fonts.getFontInfo(big);
    TextBuffer text(&f.fonts);
    text.setStyle(STYLE_BACKGROUND);
    text.setBackgroundColor(0x102030FF);
    text.appendText(f.font, "a");
    // One glyph takes two quads: its background first, so that it lies beneath, then the glyph
    // itself.
    REQUIRE(text.getVertexCount() == 8);
    const Quad backgroundBefore = QuadAt(text, 0);
    const Quad glyphBefore = QuadAt(text, 1);
    CHECK(backgroundBefore.style == STYLE_BACKGROUND);
    CHECK(backgroundBefore.rgba == 0xFF302010);
    CHECK(backgroundBefore.y0 == 0);
    CHECK(backgroundBefore.y1 == small.ascender - small.descender + small.lineGap);

    text.appendText(big, "b");
    REQUIRE(text.getVertexCount() == 16);
    const Quad backgroundAfter = QuadAt(text, 0);
    const Quad glyphAfter = QuadAt(text, 1);
    const Quad bigBackground = QuadAt(text, 2);
    // Appending to a line can rewrite quads already in the buffer: the small glyph moves down by
    // the difference of the ascenders, while its x stays put.
    CHECK(glyphAfter.y0 == glyphBefore.y0 + (large.ascender - small.ascender));
    CHECK(glyphAfter.y1 == glyphBefore.y1 + (large.ascender - small.ascender));
    CHECK(glyphAfter.x0 == glyphBefore.x0);
    // The backgrounds already on the line reach one ascender above the pen; the new glyph's
    // own starts at the pen. Both end at the line's new bottom.
    CHECK(backgroundAfter.y0 == -large.ascender);
    CHECK(backgroundAfter.y1 == large.ascender - large.descender + large.lineGap);
    CHECK(bigBackground.y0 == 0);
    CHECK(bigBackground.y1 == backgroundAfter.y1);
    // Both glyphs now share one baseline.
    const GlyphInfo ga = *f.fonts.getGlyphInfo(f.font, 'a');
    const GlyphInfo gb = *f.fonts.getGlyphInfo(big, 'b');
    // Without its offset, a quad's top is its baseline. Quad 3 is the large b, after its
    // background in quad 2.
    CHECK(glyphAfter.y0 - ga.offset_y == QuadAt(text, 3).y0 - gb.offset_y);
}

TEST_CASE("A font reaching lower but not higher gives the line its ascender, gap and descender", "[ui]")
{
    FontFixture f;
    // The test needs this system font. If the file is missing, the stream yields no bytes and the
    // size check below fails.
    std::ifstream file("/usr/share/fonts/truetype/dejavu/DejaVuMathTeXGyre.ttf", std::ios::binary);
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    REQUIRE(bytes.size() > 1000);
    const TrueTypeHandle mathTtf = f.fonts.createTtf(bytes.data(), uint32_t(bytes.size()));
    const FontInfo& ui = f.fonts.getFontInfo(f.font);
    // A size of the other font whose descender is lower and whose ascender is lower too.
    FontHandle deep;
    // Tries sizes upwards and keeps the first match, so the test does not depend on a size fixed
    // in advance.
    for (uint32_t size = 8; size <= 96 && !isValid(deep); ++size)
    {
        const FontHandle candidate = f.fonts.createFontByPixelSize(mathTtf, 0, size);
        const FontInfo& info = f.fonts.getFontInfo(candidate);
        // Descenders are negative, so a smaller value reaches further below the baseline.
        if (info.descender < ui.descender && info.ascender < ui.ascender)
            deep = candidate;
    }
    REQUIRE(isValid(deep));
    const FontInfo& deepInfo = f.fonts.getFontInfo(deep);

    TextBuffer text(&f.fonts);
    text.setStyle(STYLE_BACKGROUND);
    text.appendText(f.font, "a");
    const Quad glyphBefore = QuadAt(text, 1);
    text.appendText(deep, "b");
    REQUIRE(text.getVertexCount() == 16);
    const float dy = deepInfo.ascender - ui.ascender;
    // The shift is negative: the glyph already on the line moves up, the reverse of the
    // larger-font case.
    REQUIRE(dy < 0);
    CHECK(QuadAt(text, 1).y0 == glyphBefore.y0 + dy);
    CHECK(QuadAt(text, 0).y0 == -deepInfo.ascender);
    // The line takes all three metrics from the deeper font, even though its ascender is the
    // smaller one. Both backgrounds and the rectangle end at this value.
    const float bottom = deepInfo.ascender - deepInfo.descender + deepInfo.lineGap;
    CHECK(QuadAt(text, 0).y1 == bottom);
    CHECK(QuadAt(text, 2).y1 == bottom);
    CHECK(text.getRectangle().height == bottom);
}

TEST_CASE("A new buffer's outline and drop-shadow colours, in their stored forms", "[ui]")
{
    FontFixture f;
    TextBuffer text(&f.fonts);
    // Read before any setter runs, so this is the default itself.
    CHECK(text.getDropShadowColor() == 0x0000005A);
    text.appendText(f.font, "x");
    REQUIRE(text.getVertexCount() == 4);
    CHECK(text.getVertices()[0].rgbaOutline == 0x000000FF);

    // The shadow quad of a drop-shadow font takes the default colour, its alpha (0) scaled by the text's.
    const FontHandle shadowed = f.fonts.createFontByPixelSize(f.ttf, 0, 48, FONT_TYPE_DISTANCE_DROP_SHADOW, 8, 8);
    TextBuffer shadows(&f.fonts);
    shadows.appendText(shadowed, "x");
    // One character gives two quads here, the shadow and then the glyph, so vertex 4 below is the
    // glyph's first corner.
    REQUIRE(shadows.getVertexCount() == 8);
    CHECK(QuadAt(shadows, 0).rgba == 0x0000005A);
    CHECK(shadows.getVertices()[4].rgbaOutline == 0x000000FF);
}

TEST_CASE("Decorations are quads of the solid patch, drawn only with a visible colour", "[ui]")
{
    FontFixture f;
    const FontInfo& info = f.fonts.getFontInfo(f.font);
    const GlyphInfo x = *f.fonts.getGlyphInfo(f.font, 'x');
    TextBuffer text(&f.fonts);
    text.setStyle(STYLE_UNDERLINE);
    text.setUnderlineColor(0xFF000000); // alpha 0
    text.appendText(f.font, "x");
    // The underline was requested, but with alpha 0 its quad is left out, and only the glyph
    // remains.
    CHECK(text.getVertexCount() == 4);
    CHECK(QuadAt(text, 0).style == STYLE_NORMAL);

    text.clearTextBuffer();
    // The style is set again after the clear, so this half does not rely on it being kept.
    text.setStyle(STYLE_UNDERLINE | STYLE_OVERLINE | STYLE_STRIKE_THROUGH | STYLE_BACKGROUND);
    text.setUnderlineColor(0xFF0000FF);
    text.setOverlineColor(0x00FF00FF);
    text.setStrikeThroughColor(0x0000FFFF);
    text.setBackgroundColor(0x80808080);
    text.appendText(f.font, "x");
    // Four decorations and the glyph, which comes last, in quad 4.
    REQUIRE(text.getVertexCount() == 5 * 4);
    const Quad background = QuadAt(text, 0), under = QuadAt(text, 1), over = QuadAt(text, 2), strike = QuadAt(text, 3);
    CHECK(background.style == STYLE_BACKGROUND);
    CHECK(under.style == STYLE_UNDERLINE);
    CHECK(over.style == STYLE_OVERLINE);
    CHECK(strike.style == STYLE_STRIKE_THROUGH);
    // 0xFF0000FF reads the same in both byte orders, so the stored form equals the given one.
    CHECK(under.rgba == 0xFF0000FF);
    // The baseline is at y = ascender. The descender is negative, so subtracting half of it puts
    // the underline below the baseline.
    CHECK(under.y0 == info.ascender - 0.5f * info.descender);
    CHECK(under.y1 == Approx(under.y0 + info.underlineThickness));
    CHECK(over.y0 == 0);
    CHECK(strike.y0 == Approx(0.666667f * info.ascender));
    CHECK(under.x0 == 0);
    // The underline spans the whole advance, not just the glyph's quad, so the underlines of
    // neighbouring letters join up.
    CHECK(under.x1 == x.advance_x);
    // Decorations sample the solid patch's centre texel.
    const TextBuffer::TextVertex& v = text.getVertices()[4];
    // Room for four corners of 8 bytes each. Only the first is compared, with vertex 4, which is
    // the first corner of the underline quad.
    uint8_t expected[4 * 8];
    f.fonts.getAtlas()->packUV(f.fonts.getBlackGlyph().regionIndex, expected, 0, 8);
    CHECK(std::memcmp(&v.u, expected, 8) == 0);
}

TEST_CASE("Drop-shadow fonts lay out shadow quads first; image glyphs use the second coordinates", "[ui]")
{
    FontFixture f;
    const FontHandle shadowed = f.fonts.createFontByPixelSize(f.ttf, 0, 48, FONT_TYPE_DISTANCE_DROP_SHADOW, 8, 8);
    TextBuffer text(&f.fonts);
    text.setDropShadowOffset(2, 3);
    text.setDropShadowColor(0x11223380);
    text.setTextColor(0xFFFFFF80);
    text.appendText(shadowed, "ab");
    // Both shadows come first, in quads 0 and 1, and then both glyphs, in quads 2 and 3, so no
    // shadow covers a neighbouring letter.
    REQUIRE(text.getVertexCount() == 4 * 4);
    const Quad shadowA = QuadAt(text, 0);
    const Quad glyphA = QuadAt(text, 2);
    CHECK(shadowA.x0 == glyphA.x0 + 2);
    CHECK(shadowA.y0 == glyphA.y0 + 3);
    // The shadow's alpha is scaled by the text's: 0x80 * 0x80 = 0x4000, shifted right by 8 gives
    // 0x40, so the stored colour is 0x40332211.
    CHECK(shadowA.rgba == ((((0x80u * 0x80u) >> 8) << 24) | 0x332211u));
    const TextBuffer::TextVertex& shadowVertex = text.getVertices()[0];
    const TextBuffer::TextVertex& glyphVertex = text.getVertices()[8];
    // A shadow vertex fills u2 and leaves u at zero, and a glyph vertex does the opposite. Both
    // point at the same atlas region.
    CHECK(shadowVertex.u == 0);
    CHECK(shadowVertex.u2 != 0);
    CHECK(glyphVertex.u2 == 0);
    CHECK(glyphVertex.u == shadowVertex.u2);
    float penX = 0, penY = 0;
    text.getPenPosition(&penX, &penY);
    // The width follows the pen, so the shadow's offset of 2 does not widen the text.
    CHECK(penX == text.getRectangle().width);

    std::vector<uint8_t> image(4 * 4 * 4, 0xAB);
    REQUIRE(f.fonts.addGlyphBitmap(f.font, 0xE000, 4, 4, 16, 2.0f, image.data(), 0, 0));
    TextBuffer images(&f.fonts);
    // The three bytes are the UTF-8 form of 0xE000, the code point the bitmap was registered
    // under.
    images.appendText(f.font, "\xEE\x80\x80");
    REQUIRE(images.getVertexCount() == 4);
    const Quad q = QuadAt(images, 0);
    // The bitmap is 4 wide and was added with scale 2, so its quad is 8 wide.
    CHECK(q.x1 - q.x0 == 8);
    CHECK(images.getVertices()[0].u == 0);
    CHECK(images.getVertices()[0].u1 != 0);
}

TEST_CASE("A full text buffer drops whole glyphs and never writes past its arrays", "[ui]")
{
    FontFixture f;
    TextBuffer text(&f.fonts);
    text.setStyle(STYLE_UNDERLINE | STYLE_OVERLINE | STYLE_STRIKE_THROUGH | STYLE_BACKGROUND);
    // Ten appends of 200 letters ask for 2000 glyphs, more than the buffer can hold in this style.
    const std::string line(200, 'w');
    for (int i = 0; i < 10; ++i)
        text.appendText(f.font, line.c_str());
    // Five quads a glyph: 1637 glyphs fill 32740 vertices; the next one would need 20 of the 8 left.
    CHECK(text.getVertexCount() == 1637 * 20);
    CHECK(text.getIndexCount() == 1637 * 30);
    // A glyph of one quad still fits, then nothing more.
    text.setStyle(STYLE_NORMAL);
    // Without decorations a glyph needs only 4 vertices, so the 8 left take two of these four
    // letters and the others are dropped.
    text.appendText(f.font, "wwww");
    CHECK(text.getVertexCount() == TextBuffer::kMaxVertices);
    CHECK(text.getIndexCount() == TextBuffer::kMaxIndices);
    // An atlas face obeys the same limit as text and adds nothing to a full buffer.
    text.appendAtlasFace(0);
    CHECK(text.getVertexCount() == TextBuffer::kMaxVertices);
    const uint16_t* indices = text.getIndexBuffer();
    // The last index must name the last vertex, which shows that the 16-bit indices did not wrap
    // on the way to a full buffer.
    CHECK(indices[TextBuffer::kMaxIndices - 1] == TextBuffer::kMaxVertices - 1);
}

TEST_CASE("Line counts, sub-texts and text metrics", "[ui]")
{
    FontFixture f;
    const FontInfo& info = f.fonts.getFontInfo(f.font);
    TextLineMetrics lines(info);
    CHECK(lines.getLineHeight() == info.ascender - info.descender + info.lineGap);
    // Empty text still counts as one line.
    CHECK(lines.getLineCount("") == 1);
    const std::string text = "a\nb\n";
    // Each line feed opens a line, so the final one adds an empty third line.
    CHECK(lines.getLineCount(text) == 3);
    const char* begin = nullptr;
    const char* end = nullptr;
    // The first line is included and the end line is not, and a line keeps its line feed. The
    // results point into the text without copying it, so the text must outlive them.
    lines.getSubText(text, 1, 2, begin, end);
    CHECK(std::string(begin, end) == "b\n");
    lines.getSubText(text, 0, 1, begin, end);
    CHECK(std::string(begin, end) == "a\n");
    lines.getSubText(text, 2, 9, begin, end);
    CHECK(std::string(begin, end) == "");
    lines.getSubText(text, 0, 9, begin, end);
    CHECK(std::string(begin, end) == text);

    TextMetrics metrics(&f.fonts);
    metrics.appendText(f.font, "ab");
    // A single line has no gap; the check after the second append shows that the gap counts only
    // between lines.
    CHECK(metrics.getHeight() == info.ascender - info.descender);
    CHECK(metrics.getWidth() == f.fonts.getGlyphInfo(f.font, 'a')->advance_x + f.fonts.getGlyphInfo(f.font, 'b')->advance_x);
    metrics.appendText(f.font, "\nc");
    CHECK(metrics.getHeight() == 2 * (info.ascender - info.descender) + info.lineGap);
    // The width is that of the widest line, still "ab". Writing it as twice the advance of a
    // relies on the UI font being monospaced.
    CHECK(metrics.getWidth() == 2 * f.fonts.getGlyphInfo(f.font, 'a')->advance_x);
    // The line feed's own advance starts the new line.
    const float lineFeed = f.fonts.getGlyphInfo(f.font, '\n')->advance_x;
    REQUIRE(lineFeed > 0);
    metrics.clearText();
    metrics.appendText(f.font, "\n");
    CHECK(metrics.getWidth() == lineFeed);
    metrics.appendText(f.font, "ccc");
    CHECK(metrics.getWidth() == lineFeed + 3 * f.fonts.getGlyphInfo(f.font, 'c')->advance_x);
    metrics.clearText();
    CHECK(metrics.getWidth() == 0);
    // An invalid font leaves the metrics at zero.
    metrics.appendText(FontHandle{}, "abc");
    CHECK(metrics.getHeight() == 0);
}

TEST_CASE("Kerning moves the pen between pairs the font kerns", "[ui]")
{
    // Only the device is taken from the support header: the fixture's font is monospaced, and this
    // test needs one that kerns.
    RecordingDevice device;
    std::ifstream file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    REQUIRE(bytes.size() > 1000);
    FontManager fonts(512);
    const FontHandle font = fonts.createFontByPixelSize(fonts.createTtf(bytes.data(), uint32_t(bytes.size())), 0, 48);
    const FontHandle half = fonts.createScaledFontToPixelSize(font, 24);
    const float kerning = fonts.getKerning(font, 'A', 'V');
    // The value is negative, so V is pulled back towards A. The margin of half a pixel rules out a
    // mere rounding error.
    CHECK(kerning < -0.5f);
    // Copies: a pointer from getGlyphInfo lasts until the next glyph of the font is cached.
    const GlyphInfo a = *fonts.getGlyphInfo(font, 'A');
    const GlyphInfo v = *fonts.getGlyphInfo(font, 'V');
    const GlyphInfo halfA = *fonts.getGlyphInfo(half, 'A');
    const GlyphInfo halfV = *fonts.getGlyphInfo(half, 'V');
    CHECK(a.glyphIndex != v.glyphIndex);
    // The glyph index belongs to the font file, so the scaled font finds the same index as its
    // base.
    CHECK(halfA.glyphIndex == a.glyphIndex);
    // Lookup by cached glyphs must agree with lookup by code points.
    CHECK(fonts.getGlyphKerning(font, a, v) == kerning);
    // The scaled font is 24 pixels against 48, so its kerning is exactly half.
    CHECK(fonts.getGlyphKerning(half, halfA, halfV) == kerning * 0.5f);

    TextBuffer text(&fonts);
    text.appendText(font, "AV");
    CHECK(QuadAt(text, 1).x0 == a.advance_x + kerning + v.offset_x);
    // A glyph of another font breaks the pair: no kerning between fonts.
    TextBuffer mixed(&fonts);
    mixed.appendText(font, "A");
    mixed.appendText(half, "V");
    CHECK(QuadAt(mixed, 1).x0 == a.advance_x + fonts.getKerning(half, 'A', 'V') + fonts.getGlyphInfo(half, 'V')->offset_x);
}
