// Damaged TrueType files against the face's own checks: a small font built here (a square, and
// glyphs each test case reshapes) shows every form stb_truetype would read past its data, assert
// on or divide by zero with, and what the face does instead. The UI font checks the character
// map lookup against stb_truetype's own.

#include "ui/font/TrueTypeFont.h"

#include "FontTestSupport.h"

#include <catch2/catch.hpp>

#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace fonttest;

namespace
{
using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, uint32_t v)
{
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
void Put32(Bytes& b, uint32_t v)
{
    Put16(b, v >> 16);
    Put16(b, v & 0xFFFF);
}
void Set16(Bytes& b, size_t at, uint32_t v)
{
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}

/// A glyph header: contour count and a 0..500 x 0..700 box.
Bytes GlyphHeader(int16_t contours)
{
    Bytes g;
    Put16(g, uint16_t(contours));
    for (uint32_t v : {0u, 0u, 500u, 700u})
        Put16(g, v);
    return g;
}

/// A 500 x 700 square: one contour of four on-curve points with word deltas.
Bytes Square()
{
    Bytes g = GlyphHeader(1);
    Put16(g, 3); // last point of the contour
    Put16(g, 0); // no instructions
    for (int i = 0; i < 4; ++i)
        g.push_back(0x01);
    for (uint32_t dx : {0u, 500u, 0u, uint32_t(uint16_t(-500))})
        Put16(g, dx);
    for (uint32_t dy : {0u, 0u, 700u, 0u})
        Put16(g, dy);
    return g;
}

/// A composite of one component placed by byte offsets (flags 0x02) or by the given flags.
Bytes Composite(uint16_t component, uint16_t flags = 0x02)
{
    Bytes g = GlyphHeader(-1);
    Put16(g, flags);
    Put16(g, component);
    g.push_back(0);
    g.push_back(0);
    return g;
}

/// A face of four glyphs (0 empty, 1 the square, 2 and 3 as the case sets them), 'A' to 'C'
/// mapped to 1 to 3 and 'D' through a glyph index array entry, in a format 4 character map.
struct FontBuilder
{
    std::vector<Bytes> glyphs{{}, Square(), Square(), Square()};
    uint32_t unitsPerEm = 1000;
    Bytes charMap; ///< replaces the format 4 subtable when set
    std::map<std::string, Bytes> extra; ///< further tables, as they are
    std::map<std::string, uint32_t> offsets;

    static Bytes Format4()
    {
        // Segments 'A'-'C' (delta), 'D' (through the array) and the closing 0xFFFF.
        const uint32_t segCount = 3;
        Bytes s;
        Put16(s, 4);
        Put16(s, 16 + 8 * segCount + 2);
        Put16(s, 0);
        Put16(s, 2 * segCount);
        Put16(s, 4);
        Put16(s, 1);
        Put16(s, 2);
        for (uint32_t end : {uint32_t('C'), uint32_t('D'), 0xFFFFu})
            Put16(s, end);
        Put16(s, 0);
        for (uint32_t start : {uint32_t('A'), uint32_t('D'), 0xFFFFu})
            Put16(s, start);
        for (uint32_t delta : {uint32_t(uint16_t(1 - 'A')), 0u, 1u})
            Put16(s, delta);
        for (uint32_t range : {0u, 4u, 0u}) // 'D': two entries on, the glyph index array
            Put16(s, range);
        Put16(s, 1); // glyph index array: 'D' is glyph 1
        return s;
    }

    Bytes Build()
    {
        const uint32_t numGlyphs = uint32_t(glyphs.size());
        std::map<std::string, Bytes> tables;
        Bytes& cmap = tables["cmap"];
        Put16(cmap, 0);
        Put16(cmap, 1);
        Put16(cmap, 3);
        Put16(cmap, 1);
        Put32(cmap, 12);
        const Bytes sub = charMap.empty() ? Format4() : charMap;
        cmap.insert(cmap.end(), sub.begin(), sub.end());

        Bytes& glyf = tables["glyf"];
        Bytes& loca = tables["loca"];
        for (const Bytes& g : glyphs)
        {
            Put32(loca, uint32_t(glyf.size()));
            glyf.insert(glyf.end(), g.begin(), g.end());
            while (glyf.size() % 4)
                glyf.push_back(0);
        }
        Put32(loca, uint32_t(glyf.size()));

        Bytes& head = tables["head"];
        head.assign(54, 0);
        Set16(head, 18, unitsPerEm);
        Set16(head, 40, 500);
        Set16(head, 42, 700);
        Set16(head, 50, 1); // long glyph locations
        Bytes& hhea = tables["hhea"];
        hhea.assign(36, 0);
        Set16(hhea, 4, 800);
        Set16(hhea, 6, uint16_t(-200));
        Set16(hhea, 34, numGlyphs);
        Bytes& hmtx = tables["hmtx"];
        for (uint32_t g = 0; g < numGlyphs; ++g)
        {
            Put16(hmtx, 600);
            Put16(hmtx, 0);
        }
        Bytes& maxp = tables["maxp"];
        Put32(maxp, 0x00005000);
        Put16(maxp, numGlyphs);
        for (const auto& [tag, bytes] : extra)
            tables[tag] = bytes;

        Bytes file;
        Put32(file, 0x00010000);
        Put16(file, uint32_t(tables.size()));
        Put16(file, 0);
        Put16(file, 0);
        Put16(file, 0);
        uint32_t at = 12 + 16 * uint32_t(tables.size());
        for (const auto& [tag, bytes] : tables)
        {
            file.insert(file.end(), tag.begin(), tag.end());
            Put32(file, 0);
            Put32(file, at);
            Put32(file, uint32_t(bytes.size()));
            offsets[tag] = at;
            at += (uint32_t(bytes.size()) + 3) & ~3u;
        }
        for (const auto& [tag, bytes] : tables)
        {
            file.insert(file.end(), bytes.begin(), bytes.end());
            while (file.size() % 4)
                file.push_back(0);
        }
        return file;
    }
};

struct Baked
{
    bool made = false;
    GlyphInfo glyph;
    int warnings = 0;
};

/// Makes a 64-pixel face of the bytes and bakes the code point.
Baked Bake(const Bytes& file, CodePoint codePoint)
{
    qxtest::LogCapture log;
    Baked out;
    TrueTypeFont font;
    std::string error;
    out.made = font.init(file.data(), uint32_t(file.size()), 0, 64, 6, 6, &error);
    if (out.made)
    {
        std::vector<uint8_t> bitmap(256 * 256);
        font.bakeGlyphAlpha(codePoint, out.glyph, bitmap.data(), bitmap.size());
    }
    out.warnings = log.Count(LogLevel::Warning);
    return out;
}
} // namespace

TEST_CASE("A TrueType face maps, measures and draws only glyphs stb_truetype can read within the file", "[ui]")
{
    struct Case
    {
        const char* name;
        std::function<void(FontBuilder&)> shape;
        std::function<void(FontBuilder&, Bytes&)> patch;
        CodePoint codePoint;
        int32_t glyphIndex;
        bool draws;
        int warnings;
    };
    const Case cases[] = {
        {"the square", {}, {}, 'A', 1, true, 0},
        {"a glyph index array entry", {}, {}, 'D', 1, true, 0},
        {"a composite placed by offsets", [](FontBuilder& b) { b.glyphs[2] = Composite(1); }, {}, 'B', 2, true, 0},
        {"a character map naming a glyph past the glyph count",
         {},
         [](FontBuilder& b, Bytes& f) { Set16(f, b.offsets["cmap"] + 12 + 16 + 2 * 3 * 2, uint16_t(40000 - 'A')); },
         'A', 0, false, 0},
        {"a glyph index array entry outside the character map",
         {},
         // 'D''s range offset lands on the glyph table's first word (the square's contour count).
         [](FontBuilder& b, Bytes& f) {
             const uint32_t rangeAt = b.offsets["cmap"] + 12 + 16 + 6 * 3 + 2;
             Set16(f, rangeAt, b.offsets["glyf"] + 4 * 0 - rangeAt);
         },
         'D', 0, false, 0},
        {"a simple glyph claiming 2,000 points in 20 bytes",
         [](FontBuilder& b) {
             Bytes g = GlyphHeader(1);
             Put16(g, 1999);
             Put16(g, 0);
             g.resize(20, 0x01);
             b.glyphs[2] = g;
         },
         {}, 'B', 2, false, 1},
        {"contour ends that do not ascend",
         [](FontBuilder& b) {
             Bytes g = GlyphHeader(2);
             Put16(g, 3);
             Put16(g, 1);
             Put16(g, 0);
             g.resize(40, 0x37);
             b.glyphs[2] = g;
         },
         {}, 'B', 2, false, 1},
        {"a composite placed by matching points", [](FontBuilder& b) { b.glyphs[2] = Composite(1, 0x00); }, {}, 'B', 2, false, 1},
        {"a composite made of itself", [](FontBuilder& b) { b.glyphs[2] = Composite(2); }, {}, 'B', 2, false, 1},
        {"a composite of a glyph past the glyph count", [](FontBuilder& b) { b.glyphs[2] = Composite(900); }, {}, 'B', 2, false, 1},
        {"a composite placing its component outside its box",
         [](FontBuilder& b) {
             b.glyphs[2] = Composite(1);
             b.glyphs[2][b.glyphs[2].size() - 2] = 100; // moved 100 units right, past the box's 500
         },
         {}, 'B', 2, false, 1},
        {"a simple glyph with a point outside its box",
         [](FontBuilder& b) {
             Bytes g = Square();
             Set16(g, 6, 400); // the box ends at 400, the square at 500
             b.glyphs[2] = g;
         },
         {}, 'B', 2, false, 1},
        {"a composite cut short",
         [](FontBuilder& b) {
             b.glyphs[2] = Composite(1, 0x22); // more components follow, but the glyph ends
         },
         {}, 'B', 2, false, 1},
        {"a glyph shorter than its header", [](FontBuilder& b) { b.glyphs[2] = Bytes(6, 0); }, {}, 'B', 2, false, 1},
        {"a character map of form 2",
         [](FontBuilder& b) {
             Bytes s;
             Put16(s, 2);
             Put16(s, 6 + 512 + 8);
             Put16(s, 0);
             s.resize(6 + 512 + 8, 0);
             b.charMap = s;
         },
         {}, 'A', 0, false, 1},
    };
    for (const Case& c : cases)
    {
        INFO(c.name);
        FontBuilder builder;
        if (c.shape)
            c.shape(builder);
        Bytes file = builder.Build();
        if (c.patch)
            c.patch(builder, file);
        const Baked baked = Bake(file, c.codePoint);
        REQUIRE(baked.made);
        CHECK(baked.glyph.glyphIndex == c.glyphIndex);
        CHECK((baked.glyph.width > 0 && baked.glyph.height > 0) == c.draws);
        CHECK(baked.glyph.advance_x == 38.0f); // every glyph advances 600 units
        CHECK(baked.warnings == c.warnings);
        if (c.draws)
        {
            CHECK(baked.glyph.width == Approx(500 * 64 / 1000.0).margin(2));
            CHECK(baked.glyph.height == Approx(700 * 64 / 1000.0).margin(2));
        }
    }
}

TEST_CASE("A TrueType face with an em square of 0 units is refused", "[ui]")
{
    FontBuilder builder;
    builder.unitsPerEm = 0;
    const Bytes file = builder.Build();
    uint32_t offset = 0;
    std::string error;
    CHECK_FALSE(TrueTypeFont::checkFile(file.data(), uint32_t(file.size()), 0, offset, error));
    CHECK(error == "the em square is 0 units");
    CHECK_FALSE(Bake(file, 'A').made);
}

TEST_CASE("Kerning refuses glyph indices the face does not hold and reads the positioning table within it", "[ui]")
{
    // A glyph positioning table whose lookup list lies 65,000 bytes past it.
    FontBuilder builder;
    builder.extra["GPOS"] = {0, 1, 0, 0, 0, 0, 0, 0, 0xFD, 0xE8, 0, 0};
    const Bytes file = builder.Build();
    TrueTypeFont font;
    REQUIRE(font.init(file.data(), uint32_t(file.size()), 0, 64, 6, 6));
    CHECK(font.getGlyphKernAdvance(1, 4) == 0);
    CHECK(font.getGlyphKernAdvance(-1, 1) == 0);
    CHECK(font.getGlyphKernAdvance(70000, 1) == 0);
    CHECK(font.getKernAdvance('A', 'B') == 0);
}

TEST_CASE("The character map lookup gives stb_truetype's glyphs for the UI font", "[ui]")
{
    const std::vector<uint8_t>& bytes = UiFontBytes();
    TrueTypeFont font;
    REQUIRE(font.init(bytes.data(), uint32_t(bytes.size()), 0, 32, 6, 6));
    stbtt_fontinfo info;
    REQUIRE(stbtt_InitFont(&info, bytes.data(), 0));
    int mapped = 0;
    int unreadable = 0;
    for (CodePoint c = 0; c < 0x30000; ++c)
    {
        const int expected = stbtt_FindGlyphIndex(&info, int(c));
        if (font.findGlyph(c) != expected)
        {
            INFO("U+" << std::hex << c);
            CHECK(font.findGlyph(c) == expected);
            break;
        }
        mapped += expected != 0;
        unreadable += !font.isGlyphReadable(expected);
    }
    CHECK(mapped > 1000);
    CHECK(unreadable == 0);
}

TEST_CASE("Kerning from the glyph positioning table matches stb_truetype's for sound fonts", "[ui]")
{
    // The UI font, and the proportional face of the same family (installed with it), whose
    // glyph positioning table kerns many pairs.
    std::ifstream proportional("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    REQUIRE(proportional);
    const std::vector<uint8_t> sans((std::istreambuf_iterator<char>(proportional)), std::istreambuf_iterator<char>());
    for (const std::vector<uint8_t>* bytes : {&UiFontBytes(), &sans})
    {
        TrueTypeFont font;
        REQUIRE(font.init(bytes->data(), uint32_t(bytes->size()), 0, 32, 6, 6));
        stbtt_fontinfo info;
        REQUIRE(stbtt_InitFont(&info, bytes->data(), 0));
        int kerned = 0, differing = 0;
        for (CodePoint a = 32; a < 127; ++a)
            for (CodePoint b = 32; b < 127; ++b)
            {
                const int expected = stbtt_GetCodepointKernAdvance(&info, int(a), int(b));
                kerned += expected != 0;
                differing += font.getKernAdvance(a, b) != expected;
            }
        CHECK(differing == 0);
        if (bytes == &sans)
            CHECK(kerned > 100);
    }
}
