// The cost of laying out cached glyphs: TextBuffer::appendText of 1,000 glyphs, against a
// plain loop that writes the same quads from a prepared array of glyphs and coordinates.

#include "ui/font/TextBuffer.h"

#include "FontTestSupport.h"

#include <catch2/catch.hpp>

#include <cstring>
#include <string>

using namespace fonttest;

// Catch2 hides tests tagged !benchmark from a default run; this one has to be asked for.
TEST_CASE("Laying out 1,000 cached glyphs", "[ui][!benchmark]")
{
    FontFixture f;
    std::string string;
    for (int i = 0; i < 1000; ++i)
        string.push_back(char('a' + i % 26));
    TextBuffer text(&f.fonts);
    text.appendText(f.font, string.c_str()); // bakes the 26 glyphs
    // Four vertices a glyph: each of the 1,000 made a quad, so both loops write the same amount.
    REQUIRE(text.getVertexCount() == 4000);

    // The plain loop's input: each glyph's metrics and its four packed coordinates.
    struct Prepared
    {
        GlyphInfo glyph;
        // Four corners of four int16, matching the stride of 8 passed to packUV.
        int16_t uv[4][4];
    };
    std::vector<Prepared> prepared(string.size());
    for (size_t i = 0; i < string.size(); ++i)
    {
        prepared[i].glyph = *f.fonts.getGlyphInfo(f.font, CodePoint(string[i]));
        f.fonts.getAtlas()->packUV(prepared[i].glyph.regionIndex, reinterpret_cast<uint8_t*>(prepared[i].uv), 0, 8);
    }
    const float ascender = f.fonts.getFontInfo(f.font).ascender;
    std::vector<TextBuffer::TextVertex> vertices(4000);
    // Six indices a quad; the highest vertex, 3999, fits 16 bits.
    std::vector<uint16_t> indices(6000);

    BENCHMARK("TextBuffer::appendText")
    {
        // Without this the vertices would pile up from run to run.
        text.clearTextBuffer();
        text.appendText(f.font, string.c_str());
        // Returning a result keeps the optimiser from dropping the measured work.
        return text.getVertexCount();
    };
    BENCHMARK("plain loop over prepared glyphs")
    {
        float pen = 0.0f;
        uint32_t v = 0, n = 0;
        for (const Prepared& p : prepared)
        {
            const float x0 = pen + p.glyph.offset_x, y0 = ascender + p.glyph.offset_y;
            const float x1 = x0 + p.glyph.width, y1 = y0 + p.glyph.height;
            // The corner order must match packUV's: top left, bottom left, bottom right, top
            // right.
            const float xs[4] = {x0, x0, x1, x1}, ys[4] = {y0, y1, y1, y0};
            for (int k = 0; k < 4; ++k)
            {
                TextBuffer::TextVertex& vertex = vertices[v + k];
                std::memset(&vertex, 0, sizeof(vertex));
                vertex.x = xs[k];
                vertex.y = ys[k];
                // Copies u, v, w and t at once, which relies on their being adjacent.
                std::memcpy(&vertex.u, p.uv[k], 8);
                vertex.rgba = 0xFFFFFFFF;
            }
            // Two triangles share the diagonal from corner 0 to corner 2.
            const uint16_t quad[6] = {uint16_t(v), uint16_t(v + 1), uint16_t(v + 2), uint16_t(v), uint16_t(v + 2), uint16_t(v + 3)};
            std::memcpy(&indices[n], quad, sizeof(quad));
            v += 4;
            n += 6;
            pen += p.glyph.advance_x;
        }
        return vertices[v - 1].x;
    };
}
