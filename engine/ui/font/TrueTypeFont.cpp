// One TrueType face over stb_truetype: the file checks, metrics and glyph baking.

#include "ui/font/TrueTypeFont.h"

#include "ui/font/DistanceField.h"

#include <cmath>
#include <cstring>

namespace
{
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
constexpr uint32_t Tag(const char* t) { return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 | uint8_t(t[3]); }

float Round(float value) { return std::floor(value + 0.5f); }

struct Table
{
    uint32_t offset = 0;
    uint32_t length = 0;
    bool present = false;
};

bool Fail(std::string& outError, const char* reason)
{
    outError = reason;
    return false;
}
} // namespace

bool TrueTypeFont::checkFile(const uint8_t* buffer, uint32_t size, int32_t fontIndex, uint32_t& outOffset, std::string& outError)
{
    outOffset = 0;
    if (!buffer || size < 12)
        return Fail(outError, "the file is shorter than a font header");
    if (fontIndex < 0)
        return Fail(outError, "the face index is negative");
    uint32_t offset = 0;
    if (U32(buffer) == Tag("ttcf"))
    {
        const uint32_t numFonts = U32(buffer + 8);
        if (uint32_t(fontIndex) >= numFonts)
            return Fail(outError, "the collection has no face of that index");
        if (12 + 4 * (uint64_t(fontIndex) + 1) > size)
            return Fail(outError, "the collection header is cut short");
        offset = U32(buffer + 12 + 4 * fontIndex);
    }
    else if (fontIndex != 0)
    {
        return Fail(outError, "the file holds one face only");
    }
    if (uint64_t(offset) + 12 > size)
        return Fail(outError, "the table directory lies past the end of the file");
    const uint32_t version = U32(buffer + offset);
    if (version != 0x00010000 && version != Tag("true") && version != Tag("OTTO") && version != Tag("typ1") &&
        version != Tag("1\0\0\0"))
        return Fail(outError, "the file is not a TrueType or OpenType font");
    const uint32_t numTables = U16(buffer + offset + 4);
    if (uint64_t(offset) + 12 + 16 * uint64_t(numTables) > size)
        return Fail(outError, "the table directory is cut short");

    Table head, hhea, maxp, hmtx, loca, glyf, cmap, kern;
    struct Wanted
    {
        uint32_t tag;
        Table* table;
    };
    const Wanted wanted[] = {{Tag("head"), &head}, {Tag("hhea"), &hhea}, {Tag("maxp"), &maxp}, {Tag("hmtx"), &hmtx},
                             {Tag("loca"), &loca}, {Tag("glyf"), &glyf}, {Tag("cmap"), &cmap}, {Tag("kern"), &kern}};
    for (uint32_t i = 0; i < numTables; ++i)
    {
        const uint8_t* record = buffer + offset + 12 + 16 * i;
        const uint32_t tableOffset = U32(record + 8);
        const uint32_t tableLength = U32(record + 12);
        if (uint64_t(tableOffset) + tableLength > size)
            return Fail(outError, "a table lies past the end of the file");
        for (const Wanted& w : wanted)
            if (U32(record) == w.tag && !w.table->present)
                *w.table = {tableOffset, tableLength, true};
    }
    if (!head.present || head.length < 54 || !hhea.present || hhea.length < 36 || !maxp.present || maxp.length < 6 ||
        !hmtx.present || !cmap.present || cmap.length < 4)
        return Fail(outError, "a required table is missing or too short");

    const uint32_t numGlyphs = U16(buffer + maxp.offset + 4);
    const uint32_t numLongMetrics = U16(buffer + hhea.offset + 34);
    if (numLongMetrics == 0 && numGlyphs > 0)
        return Fail(outError, "the horizontal metrics are empty");
    const uint64_t hmtxNeeded = 4 * uint64_t(numLongMetrics) + (numGlyphs > numLongMetrics ? 2 * uint64_t(numGlyphs - numLongMetrics) : 0);
    if (hmtx.length < hmtxNeeded)
        return Fail(outError, "the horizontal metrics are cut short");

    // The character map stb_truetype picks: a Unicode or Microsoft subtable within the table.
    const uint32_t numMaps = U16(buffer + cmap.offset + 2);
    if (4 + 8 * uint64_t(numMaps) > cmap.length)
        return Fail(outError, "the character map directory is cut short");
    for (uint32_t i = 0; i < numMaps; ++i)
    {
        const uint8_t* record = buffer + cmap.offset + 4 + 8 * i;
        const uint32_t subOffset = U32(record + 4);
        if (uint64_t(subOffset) + 8 > cmap.length)
            return Fail(outError, "a character map lies outside its table");
        const uint8_t* sub = buffer + cmap.offset + subOffset;
        const uint16_t format = U16(sub);
        uint64_t subLength = 0;
        if (format == 0 || format == 2 || format == 4 || format == 6)
            subLength = U16(sub + 2);
        else if (format == 12 || format == 13)
            subLength = U32(sub + 4);
        if (format == 0 && subLength < 262)
            return Fail(outError, "a character map is cut short");
        if (format == 4 && subLength >= 14)
        {
            const uint64_t segCount = U16(sub + 6) / 2;
            if (16 + 8 * segCount > subLength)
                return Fail(outError, "a character map is cut short");
        }
        if (format == 12 || format == 13)
        {
            if (subLength < 16 || 16 + 12 * uint64_t(U32(sub + 12)) > subLength)
                return Fail(outError, "a character map is cut short");
        }
        if (uint64_t(subOffset) + subLength > cmap.length)
            return Fail(outError, "a character map lies outside its table");
    }

    // Glyph outlines: every location within the glyph table.
    if (glyf.present)
    {
        if (!loca.present)
            return Fail(outError, "the glyph locations are missing");
        const bool longOffsets = U16(buffer + head.offset + 50) != 0;
        const uint32_t entrySize = longOffsets ? 4 : 2;
        if (uint64_t(numGlyphs + 1) * entrySize > loca.length)
            return Fail(outError, "the glyph locations are cut short");
        for (uint32_t g = 0; g <= numGlyphs; ++g)
        {
            const uint8_t* p = buffer + loca.offset + g * entrySize;
            const uint64_t location = longOffsets ? U32(p) : uint64_t(U16(p)) * 2;
            if (location > glyf.length)
                return Fail(outError, "a glyph lies outside the glyph table");
        }
    }
    if (kern.present && kern.length >= 4 && U16(buffer + kern.offset + 2) >= 1)
    {
        if (kern.length < 18 || 18 + 6 * uint64_t(U16(buffer + kern.offset + 10)) > kern.length)
            return Fail(outError, "the kerning table is cut short");
    }
    outOffset = offset;
    return true;
}

bool TrueTypeFont::init(const uint8_t* buffer, uint32_t bufferSize, int32_t fontIndex, uint32_t pixelHeight, int16_t widthPadding,
                        int16_t heightPadding, std::string* outError)
{
    std::string error;
    uint32_t offset = 0;
    if (!checkFile(buffer, bufferSize, fontIndex, offset, error))
    {
        if (outError)
            *outError = error;
        return false;
    }
    if (!stbtt_InitFont(&m_font, buffer, int(offset)))
    {
        if (outError)
            *outError = "stb_truetype cannot read the font";
        m_font = stbtt_fontinfo{};
        return false;
    }
    m_scale = stbtt_ScaleForMappingEmToPixels(&m_font, float(pixelHeight));
    m_widthPadding = widthPadding;
    m_heightPadding = heightPadding;
    return true;
}

FontInfo TrueTypeFont::getFontInfo() const
{
    int ascent = 0, descent = 0, lineGap = 0;
    stbtt_GetFontVMetrics(&m_font, &ascent, &descent, &lineGap);
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetFontBoundingBox(&m_font, &x0, &y0, &x1, &y1);
    FontInfo info;
    info.ascender = Round(float(ascent) * m_scale);
    info.descender = Round(float(descent) * m_scale);
    info.lineGap = Round(float(lineGap) * m_scale);
    info.maxAdvanceWidth = Round(float(x1 - x0) * m_scale);
    info.underlineThickness = float(x1 - x0) * m_scale / 24.0f;
    info.underlinePosition = Round(info.descender * 0.5f);
    info.scale = 1.0f;
    return info;
}

bool TrueTypeFont::bakeGlyphAlpha(CodePoint codePoint, GlyphInfo& outGlyph, uint8_t* outBuffer, size_t capacity)
{
    int ascent = 0, descent = 0, lineGap = 0;
    stbtt_GetFontVMetrics(&m_font, &ascent, &descent, &lineGap);
    int advance = 0, leftSideBearing = 0;
    stbtt_GetCodepointHMetrics(&m_font, int(codePoint), &advance, &leftSideBearing);
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetCodepointBitmapBox(&m_font, int(codePoint), m_scale, m_scale, &x0, &y0, &x1, &y1);
    const int width = x1 - x0;
    const int height = y1 - y0;
    outGlyph.glyphIndex = stbtt_FindGlyphIndex(&m_font, int(codePoint));
    outGlyph.offset_x = float(x0);
    outGlyph.offset_y = float(y0);
    outGlyph.width = float(width);
    outGlyph.height = float(height);
    outGlyph.advance_x = Round(float(advance) * m_scale);
    outGlyph.advance_y = Round(float(ascent + descent + lineGap) * m_scale);
    if (width < 0 || height < 0 || size_t(width) * size_t(height) > capacity)
        return false;
    if (width > 0 && height > 0)
        stbtt_MakeCodepointBitmap(&m_font, outBuffer, width, height, width, m_scale, m_scale, int(codePoint));
    return true;
}

bool TrueTypeFont::bakeGlyphDistance(CodePoint codePoint, GlyphInfo& outGlyph, uint8_t* outBuffer, size_t capacity,
                                     std::vector<uint8_t>& ioScratch)
{
    const uint32_t padX = uint32_t(m_widthPadding > 0 ? m_widthPadding : 0);
    const uint32_t padY = uint32_t(m_heightPadding > 0 ? m_heightPadding : 0);
    // The coverage bitmap, then the padded image, must fit as well as the field itself.
    if (!bakeGlyphAlpha(codePoint, outGlyph, outBuffer, capacity))
        return false;
    const uint32_t width = uint32_t(outGlyph.width);
    const uint32_t height = uint32_t(outGlyph.height);
    if (width * height == 0)
        return true;
    const uint32_t nw = width + 2 * padX;
    const uint32_t nh = height + 2 * padY;
    if (size_t(nw) * nh > capacity)
        return false;

    const size_t imageBytes = (size_t(nw) * nh + 15) & ~size_t(15);
    const size_t needed = imageBytes + sdfScratchSize(nw, nh);
    if (ioScratch.size() < needed)
        ioScratch.resize(needed);
    uint8_t* image = ioScratch.data();
    std::memset(image, 0, size_t(nw) * nh);
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(image + size_t(y + padY) * nw + padX, outBuffer + size_t(y) * width, width);
    sdfBuildDistanceFieldNoAlloc(outBuffer, nw, 8.0f, image, nw, nh, nw, ioScratch.data() + imageBytes);

    outGlyph.offset_x -= float(padX);
    outGlyph.offset_y -= float(padY);
    outGlyph.width = float(nw);
    outGlyph.height = float(nh);
    return true;
}

int32_t TrueTypeFont::getGlyphKernAdvance(int32_t previousGlyph, int32_t glyph) const
{
    return stbtt_GetGlyphKernAdvance(&m_font, previousGlyph, glyph);
}

int32_t TrueTypeFont::getKernAdvance(CodePoint previous, CodePoint codePoint) const
{
    return stbtt_GetCodepointKernAdvance(&m_font, int(previous), int(codePoint));
}
