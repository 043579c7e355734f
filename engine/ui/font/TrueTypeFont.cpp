// One TrueType face over stb_truetype: the file checks, metrics and glyph baking.

#include "ui/font/TrueTypeFont.h"

#include "core/Logging.h"
#include "ui/font/DistanceField.h"

#include <cmath>
#include <cstring>

namespace
{
// Takes a TrueType face from raw bytes to metrics, glyph bitmaps, distance fields and kerning,
// with stb_truetype doing the rasterising. checkFile and init both pass the file through
// ReadLayout; init keeps the offsets it found, and the later lookups rely on those checks, so init
// must succeed first. Baking maps a character to a glyph, checks its outline and has it drawn; the
// distance variant starts from that coverage bitmap. Kerning is read here from pair positioning if
// the face has it, otherwise by stb_truetype. The font bytes are referenced, not copied, and must
// outlive the object.
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
int16_t S16(const uint8_t* p) { return int16_t(U16(p)); }
// Each byte is widened to unsigned before the shift, as a top byte of 0x80 or more would not fit a
// signed int.
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
// The step through uint8_t keeps the result the same whether char is signed or not.
constexpr uint32_t Tag(const char* t) { return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 | uint8_t(t[3]); }

// Halves go up, also below zero: 2.5 gives 3 and -3.5 gives -3.
float Round(float value) { return std::floor(value + 0.5f); }

// A table may be listed with length 0, so presence is kept apart from length.
struct Table
{
    uint32_t offset = 0;
    uint32_t length = 0;
    bool present = false;
};

// Returns false so that a check can set the reason and leave in one statement.
bool Fail(std::string& outError, const char* reason)
{
    outError = reason;
    return false;
}

/// Where one face's tables lie, as the checks found them.
struct FaceLayout
{
    uint32_t offset = 0;
    uint32_t numGlyphs = 0;
    // Counted from the start of the file, not of the cmap table, and 0 while no usable map has
    // been found.
    uint32_t charMap = 0;
    uint32_t charMapLength = 0;
    Table loca, glyf, gpos;
    bool longLoca = false;
};

/// The work one glyph may give stb_truetype, counted through every level of its components:
/// a point costs 1, a component 256 (stb_truetype walks components recursively and copies
/// their points at each level).
constexpr uint32_t kOutlineBudget = 1u << 18;
// At this price the budget of 262144 ends a glyph after 1024 components at the latest, even if
// none of them has a point.
constexpr uint32_t kComponentCost = 256;
/// Levels of composite glyphs made of composite glyphs.
constexpr uint32_t kMaxComponentDepth = 8;

// Walks from the file header to the table directory and then through the tables, refusing at the
// first check that fails. Sums of offsets and lengths are taken in 64 bits, since two 32-bit
// values from the file could wrap around and seem to fit. On failure out may be partly filled, so
// callers use it only after true.
bool ReadLayout(const uint8_t* buffer, uint32_t size, int32_t fontIndex, FaceLayout& out, std::string& outError)
{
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
        // The offset of face i is the four bytes at 12 + 4 * i: face 2 is read at 20 and needs a
        // file of at least 24 bytes. The face count alone does not prove that the entry is there.
        if (12 + 4 * (uint64_t(fontIndex) + 1) > size)
            return Fail(outError, "the collection header is cut short");
        offset = U32(buffer + 12 + 4 * fontIndex);
    }
    else if (fontIndex != 0)
    {
        // Without a collection header the face starts at offset 0, and 0 is the one valid index.
        return Fail(outError, "the file holds one face only");
    }
    if (uint64_t(offset) + 12 > size)
        return Fail(outError, "the table directory lies past the end of the file");
    const uint32_t version = U32(buffer + offset);
    if (version != 0x00010000 && version != Tag("true") && version != Tag("OTTO") && version != Tag("typ1") &&
        version != Tag("1\0\0\0"))
        return Fail(outError, "the file is not a TrueType or OpenType font");
    const uint32_t numTables = U16(buffer + offset + 4);
    // The directory is 12 bytes and then 16 per table, so the loop below can read whole records
    // without further checks.
    if (uint64_t(offset) + 12 + 16 * uint64_t(numTables) > size)
        return Fail(outError, "the table directory is cut short");

    Table head, hhea, maxp, hmtx, loca, glyf, cmap, kern, gpos;
    struct Wanted
    {
        uint32_t tag;
        Table* table;
    };
    const Wanted wanted[] = {{Tag("head"), &head}, {Tag("hhea"), &hhea}, {Tag("maxp"), &maxp}, {Tag("hmtx"), &hmtx},
                             {Tag("loca"), &loca}, {Tag("glyf"), &glyf}, {Tag("cmap"), &cmap}, {Tag("kern"), &kern},
                             {Tag("GPOS"), &gpos}};
    for (uint32_t i = 0; i < numTables; ++i)
    {
        const uint8_t* record = buffer + offset + 12 + 16 * i;
        const uint32_t tableOffset = U32(record + 8);
        const uint32_t tableLength = U32(record + 12);
        // This holds for each listed table, also those not used here; one bad record refuses the
        // file.
        if (uint64_t(tableOffset) + tableLength > size)
            return Fail(outError, "a table lies past the end of the file");
        for (const Wanted& w : wanted)
            if (U32(record) == w.tag && !w.table->present)
                *w.table = {tableOffset, tableLength, true};
    }
    // The minimum lengths reach past the fixed fields read below, such as the location form at 50
    // in head and the metrics count at 34 in hhea.
    if (!head.present || head.length < 54 || !hhea.present || hhea.length < 36 || !maxp.present || maxp.length < 6 ||
        !hmtx.present || !cmap.present || cmap.length < 4)
        return Fail(outError, "a required table is missing or too short");
    // Every scale divides by the em square.
    if (U16(buffer + head.offset + 18) == 0)
        return Fail(outError, "the em square is 0 units");
    // Only TrueType outlines are read: stb_truetype's CFF reader stops the process on
    // damaged offsets instead of refusing them.
    if (!glyf.present)
        return Fail(outError, "the file has no TrueType outlines");

    const uint32_t numGlyphs = U16(buffer + maxp.offset + 4);
    const uint32_t numLongMetrics = U16(buffer + hhea.offset + 34);
    if (numLongMetrics == 0 && numGlyphs > 0)
        return Fail(outError, "the horizontal metrics are empty");
    // Long metrics take 4 bytes; the glyphs after them share the last advance and store a 2-byte
    // bearing only. With 10 glyphs and 4 long metrics that is 16 + 12 = 28 bytes.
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
        // stb_truetype's choice, which the lookup keeps: the last Unicode or Microsoft
        // Unicode subtable.
        const uint16_t platform = U16(record);
        const uint16_t encoding = U16(record + 2);
        const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
        // Eight bytes cover the form and the length field, which lies at 2 in the short forms and
        // at 4 in forms 12 and 13.
        if (uint64_t(subOffset) + 8 > cmap.length)
            return Fail(outError, "a character map lies outside its table");
        const uint8_t* sub = buffer + cmap.offset + subOffset;
        const uint16_t format = U16(sub);
        uint64_t subLength = 0;
        if (format == 0 || format == 2 || format == 4 || format == 6)
            subLength = U16(sub + 2);
        else if (format == 12 || format == 13)
            subLength = U32(sub + 4);
        // 6 header bytes and one glyph byte for each of 256 codes.
        if (format == 0 && subLength < 262)
            return Fail(outError, "a character map is cut short");
        if (format == 4 && subLength < 16)
            return Fail(outError, "a character map is cut short");
        if (format == 4)
        {
            const uint64_t segCount = U16(sub + 6) / 2;
            // Four arrays of 2-byte entries per segment follow 16 fixed bytes in total, so 3
            // segments need 40. findGlyph reads these arrays without checking again.
            if (16 + 8 * segCount > subLength)
                return Fail(outError, "a character map is cut short");
        }
        if (format == 12 || format == 13)
        {
            if (subLength < 16 || 16 + 12 * uint64_t(U32(sub + 12)) > subLength)
                return Fail(outError, "a character map is cut short");
        }
        if (format == 6 && (subLength < 10 || 10 + 2 * uint64_t(U16(sub + 8)) > subLength))
            return Fail(outError, "a character map is cut short");
        if (uint64_t(subOffset) + subLength > cmap.length)
            return Fail(outError, "a character map lies outside its table");
        if (unicode)
        {
            // Later matches overwrite earlier ones, which makes the last one win.
            out.charMap = cmap.offset + subOffset;
            // Forms whose length was not read above have subLength 0 and get the rest of the
            // table.
            out.charMapLength = uint32_t(subLength ? subLength : cmap.length - subOffset);
        }
    }
    if (!out.charMap)
        return Fail(outError, "the file has no Unicode character map");

    // Glyph outlines: every location within the glyph table.
    if (glyf.present)
    {
        if (!loca.present)
            return Fail(outError, "the glyph locations are missing");
        const bool longOffsets = U16(buffer + head.offset + 50) != 0;
        const uint32_t entrySize = longOffsets ? 4 : 2;
        // There is one entry more than there are glyphs: a glyph ends where the next begins, and
        // the extra entry ends the last one.
        if (uint64_t(numGlyphs + 1) * entrySize > loca.length)
            return Fail(outError, "the glyph locations are cut short");
        for (uint32_t g = 0; g <= numGlyphs; ++g)
        {
            const uint8_t* p = buffer + loca.offset + g * entrySize;
            // Short entries hold half the offset, so a stored 75 means byte 150. Whether the
            // locations ascend is left to isOutlineReadable, so one bad glyph does not refuse the
            // face.
            const uint64_t location = longOffsets ? U32(p) : uint64_t(U16(p)) * 2;
            if (location > glyf.length)
                return Fail(outError, "a glyph lies outside the glyph table");
        }
    }
    if (kern.present && kern.length >= 4 && U16(buffer + kern.offset + 2) >= 1)
    {
        // 18 bytes are the table header and the first subtable's header; each pair after them
        // takes 6.
        if (kern.length < 18 || 18 + 6 * uint64_t(U16(buffer + kern.offset + 10)) > kern.length)
            return Fail(outError, "the kerning table is cut short");
    }
    out.offset = offset;
    out.numGlyphs = numGlyphs;
    out.loca = loca;
    out.glyf = glyf;
    out.gpos = gpos;
    out.longLoca = U16(buffer + head.offset + 50) != 0;
    return true;
}
} // namespace

// Runs the same checks as init without keeping anything. outOffset is 0 on failure but also for a
// file with a single face, so only the return value tells them apart.
bool TrueTypeFont::checkFile(const uint8_t* buffer, uint32_t size, int32_t fontIndex, uint32_t& outOffset, std::string& outError)
{
    FaceLayout layout;
    outOffset = 0;
    if (!ReadLayout(buffer, size, fontIndex, layout, outError))
        return false;
    outOffset = layout.offset;
    return true;
}

// A file refused by ReadLayout leaves the object as it was. outError may be null.
bool TrueTypeFont::init(const uint8_t* buffer, uint32_t bufferSize, int32_t fontIndex, uint32_t pixelHeight, int16_t widthPadding,
                        int16_t heightPadding, std::string* outError)
{
    std::string error;
    FaceLayout layout;
    if (!ReadLayout(buffer, bufferSize, fontIndex, layout, error))
    {
        if (outError)
            *outError = error;
        return false;
    }
    m_data = buffer;
    m_numGlyphs = layout.numGlyphs;
    m_charMap = layout.charMap;
    m_charMapLength = layout.charMapLength;
    m_loca = layout.loca.offset;
    m_glyf = layout.glyf.offset;
    m_glyfLength = layout.glyf.length;
    m_longLoca = layout.longLoca;
    m_gpos = layout.gpos.offset;
    // Length 0 stands for no pair positioning, and getGlyphKernAdvance chooses its source by it.
    m_gposLength = layout.gpos.present ? layout.gpos.length : 0;
    const uint16_t format = U16(buffer + m_charMap);
    // An unread form is no error: findGlyph falls to its default case and gives glyph 0 for each
    // character, while metrics still work.
    if (format != 0 && format != 4 && format != 6 && format != 12 && format != 13)
        LOG_WARNING("The TrueType face's character map has form %u, which is not read: its characters draw nothing", unsigned(format));
    if (!stbtt_InitFont(&m_font, buffer, int(layout.offset)))
    {
        if (outError)
            *outError = "stb_truetype cannot read the font";
        m_font = stbtt_fontinfo{};
        return false;
    }
    // Pair adjustments are read by our own checked code: stb_truetype follows the table's
    // offsets without bounds.
    m_font.gpos = 0;
    // Pixels per font unit: 32 pixels over an em of 2048 units give 1/64, so an advance of 1229
    // units is 19.2 pixels and rounds to 19.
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
    // The width of the box around the face's glyphs stands in for the widest advance; the
    // underline thickness is taken from it too, unrounded.
    info.maxAdvanceWidth = Round(float(x1 - x0) * m_scale);
    info.underlineThickness = float(x1 - x0) * m_scale / 24.0f;
    // Half way down the already rounded descender: -7 gives -3.5, which rounds to -3.
    info.underlinePosition = Round(info.descender * 0.5f);
    info.scale = 1.0f;
    return info;
}

// Looks the character up in the map chosen by ReadLayout, whose size checks cover the fixed arrays
// read here. Glyph 0 is the answer for characters that are not mapped, map forms that are not read
// and indices beyond the face's glyphs.
int32_t TrueTypeFont::findGlyph(CodePoint codePoint) const
{
    if (!m_data)
        return 0;
    const uint8_t* map = m_data + m_charMap;
    const uint32_t length = m_charMapLength;
    uint32_t glyph = 0;
    switch (U16(map))
    {
    case 0:
        if (codePoint < 256)
            glyph = map[6 + codePoint];
        break;
    case 4:
    {
        // This form stores 16-bit codes; a larger code point has no entry.
        if (codePoint > 0xFFFF)
            break;
        const uint32_t segCount = U16(map + 6) / 2u;
        // The first segment ending at or after the code point (ends ascend).
        uint32_t low = 0;
        uint32_t high = segCount;
        while (low < high)
        {
            const uint32_t mid = (low + high) / 2;
            if (U16(map + 14 + 2 * mid) < codePoint)
                low = mid + 1;
            else
                high = mid;
        }
        // No segment ends at or after the code point, so there is no start to read at this index.
        if (low == segCount)
            break;
        const uint32_t start = U16(map + 16 + 2 * segCount + 2 * low);
        if (start > codePoint)
            break;
        const uint16_t delta = U16(map + 16 + 4 * segCount + 2 * low);
        const uint32_t rangeAt = 16 + 6 * segCount + 2 * low;
        const uint32_t rangeOffset = U16(map + rangeAt);
        if (rangeOffset == 0)
        {
            // The sum wraps at 16 bits, which lets delta act as a negative number: code 66 with
            // delta 65507 gives 65573, and masked 37.
            glyph = (codePoint + delta) & 0xFFFFu;
            break;
        }
        // The range offset counts from its own place in the map. With 2 segments and segment 0 it
        // stands at 28; a value of 4 and the fourth code of the segment lead to 28 + 4 + 6 = 38.
        // This target is free data from the file, hence the check against the map's length.
        const uint64_t at = uint64_t(rangeAt) + rangeOffset + 2 * uint64_t(codePoint - start);
        if (at + 2 > length)
            break;
        glyph = U16(map + at);
        // A stored 0 means no glyph and must stay 0, so delta is not added to it.
        if (glyph != 0)
            glyph = (glyph + delta) & 0xFFFFu;
        break;
    }
    case 6:
    {
        const uint32_t first = U16(map + 6);
        const uint32_t count = U16(map + 8);
        if (codePoint >= first && codePoint - first < count)
            glyph = U16(map + 10 + 2 * (codePoint - first));
        break;
    }
    case 12:
    case 13:
    {
        const uint32_t groups = U32(map + 12);
        uint32_t low = 0;
        uint32_t high = groups;
        while (low < high)
        {
            const uint32_t mid = low + (high - low) / 2;
            const uint8_t* group = map + 16 + 12 * size_t(mid);
            if (codePoint < U32(group))
                high = mid;
            else if (codePoint > U32(group + 4))
                low = mid + 1;
            else
            {
                const uint32_t startGlyph = U32(group + 8);
                // Form 12 counts glyphs up along the group; form 13 gives the whole group one
                // glyph.
                glyph = U16(map) == 12 ? startGlyph + (codePoint - U32(group)) : startGlyph;
                break;
            }
        }
        break;
    }
    default: break;
    }
    return glyph < m_numGlyphs ? int32_t(glyph) : 0;
}

// Each call starts with a full budget, which the recursion then shares by reference. A component
// used many times is paid for each time, as stb_truetype would also walk it each time.
bool TrueTypeFont::isGlyphReadable(int32_t glyph) const
{
    uint32_t budget = kOutlineBudget;
    return m_data && glyph >= 0 && isOutlineReadable(uint32_t(glyph), 0, budget);
}

// Tells whether stb_truetype can be given this glyph. It walks the outline by the library's own
// reading rules and refuses data that runs past the glyph or points outside its box. An empty
// glyph is readable. The glyph count was checked against the location table, so the entry at glyph
// + 1 exists.
bool TrueTypeFont::isOutlineReadable(uint32_t glyph, uint32_t depth, uint32_t& ioBudget) const
{
    if (glyph >= m_numGlyphs)
        return false;
    const uint8_t* loca = m_data + m_loca;
    const uint64_t start = m_longLoca ? U32(loca + 4 * glyph) : uint64_t(U16(loca + 2 * glyph)) * 2;
    const uint64_t end = m_longLoca ? U32(loca + 4 * glyph + 4) : uint64_t(U16(loca + 2 * glyph + 2)) * 2;
    if (start == end)
        return true; // no outline
    // An outline begins with 10 bytes: the contour count and the four box values.
    if (end < start || end > m_glyfLength || end - start < 10)
        return false;
    const uint8_t* p = m_data + m_glyf + start;
    const uint64_t length = end - start;
    const int32_t contours = S16(p);
    if (contours > 0)
    {
        // The header, one 2-byte end per contour and the 2-byte instruction length.
        uint64_t at = 10 + 2 * uint64_t(contours) + 2;
        if (at > length)
            return false;
        // Contour ends ascend: stb_truetype walks them alongside the points.
        for (int32_t c = 1; c < contours; ++c)
            if (U16(p + 10 + 2 * c) <= U16(p + 8 + 2 * c))
                return false;
        // Contour ends are point indices, so the last one plus 1 is the count: ends 3 and 7 make 8
        // points.
        const uint32_t points = 1u + U16(p + 10 + 2 * (contours - 1));
        if (points > ioBudget)
            return false;
        ioBudget -= points;
        // Skips the instructions to reach the flags.
        at += U16(p + 10 + 2 * contours);
        // Flags, run-length coded the way stb_truetype reads them, then the coordinates.
        const uint64_t flagsAt = at;
        uint64_t xBytes = 0, yBytes = 0;
        uint8_t flags = 0;
        uint32_t repeat = 0;
        for (uint32_t i = 0; i < points; ++i)
        {
            if (repeat == 0)
            {
                if (at >= length)
                    return false;
                flags = p[at++];
                if (flags & 8)
                {
                    if (at >= length)
                        return false;
                    // The byte counts further points with the same flags: a flag followed by 3
                    // covers 4 points.
                    repeat = p[at++];
                }
            }
            else
                --repeat;
            // An x takes one byte if bit 2 is set, none if bit 16 alone says it is unchanged, else
            // two; y uses bits 4 and 32 alike. The sums are needed because the y values start only
            // after the last x.
            xBytes += (flags & 2) ? 1 : (flags & 16) ? 0 : 2;
            yBytes += (flags & 4) ? 1 : (flags & 32) ? 0 : 2;
        }
        if (at + xBytes + yBytes > length)
            return false;
        // Every point within the glyph's box: stb_truetype sizes the bitmap by the box, and its
        // rasteriser stops the process on edges outside it.
        const int32_t xMin = S16(p + 2), yMin = S16(p + 4), xMax = S16(p + 6), yMax = S16(p + 8);
        if (xMin > xMax || yMin > yMax)
            return false;
        // The second pass repeats the same flag walk, so its reads stay within what the first pass
        // measured and need no checks.
        uint64_t flagAt = flagsAt, xAt = at, yAt = at + xBytes;
        int32_t x = 0, y = 0;
        repeat = 0;
        for (uint32_t i = 0; i < points; ++i)
        {
            if (repeat == 0)
            {
                flags = p[flagAt++];
                if (flags & 8)
                    repeat = p[flagAt++];
            }
            else
                --repeat;
            // For a one-byte step bit 16 is the sign, set for plus; for the two-byte form the same
            // bit means no step at all.
            if (flags & 2)
                x += (flags & 16) ? int32_t(p[xAt++]) : -int32_t(p[xAt++]);
            else if (!(flags & 16))
                x += S16(p + xAt), xAt += 2;
            if (flags & 4)
                y += (flags & 32) ? int32_t(p[yAt++]) : -int32_t(p[yAt++]);
            else if (!(flags & 32))
                y += S16(p + yAt), yAt += 2;
            const int32_t storedX = int16_t(x), storedY = int16_t(y); // as stb_truetype keeps them
            if (storedX < xMin || storedX > xMax || storedY < yMin || storedY > yMax)
                return false;
        }
        return true;
    }
    if (contours == 0)
        return true;
    // A composite: components placed by offsets (stb_truetype cannot place one by matching
    // points), each readable in turn.
    if (depth >= kMaxComponentDepth)
        return false;
    const float box[4] = {float(S16(p + 2)), float(S16(p + 4)), float(S16(p + 6)), float(S16(p + 8))};
    uint64_t at = 10;
    for (;;)
    {
        // The 4 bytes are flags and component index. The cost is taken before the component is
        // entered.
        if (at + 4 > length || ioBudget < kComponentCost)
            return false;
        ioBudget -= kComponentCost;
        const uint16_t flags = U16(p + at);
        const uint16_t component = U16(p + at + 2);
        at += 4;
        // Without bit 2 the arguments are point numbers to match, not offsets.
        if (!(flags & 2))
            return false;
        const uint64_t argsAt = at;
        at += (flags & 1) ? 4 : 2;
        const uint64_t scaleAt = at;
        // The scale that follows is one value, two, a full 2 by 2 matrix or absent, at 2 bytes a
        // value.
        at += (flags & 8) ? 2 : (flags & 64) ? 4 : (flags & 128) ? 8 : 0;
        // stb_truetype reads the index as signed.
        if (at > length || component >= 0x8000 || !isOutlineReadable(component, depth + 1, ioBudget))
            return false;
        // The component's box placed as stb_truetype places its points must lie within this
        // glyph's box (its points are converted to 16 bits there).
        float m[6] = {1, 0, 0, 1, 0, 0};
        m[4] = (flags & 1) ? float(S16(p + argsAt)) : float(int8_t(p[argsAt]));
        m[5] = (flags & 1) ? float(S16(p + argsAt + 2)) : float(int8_t(p[argsAt + 1]));
        if (flags & 8)
            m[0] = m[3] = float(S16(p + scaleAt)) / 16384.0f;
        else if (flags & 64)
            m[0] = float(S16(p + scaleAt)) / 16384.0f, m[3] = float(S16(p + scaleAt + 2)) / 16384.0f;
        else if (flags & 128)
            for (int k = 0; k < 4; ++k)
                m[k] = float(S16(p + scaleAt + 2 * k)) / 16384.0f;
        // The lengths of the matrix rows multiply the offset and, once more, the scaled point.
        // With scale 0.5, offset 10 and x = 100 this gives 0.5 * (50 + 10) = 30.
        const float sx = std::sqrt(m[0] * m[0] + m[1] * m[1]);
        const float sy = std::sqrt(m[2] * m[2] + m[3] * m[3]);
        const uint8_t* loca = m_data + m_loca;
        const uint64_t componentAt = m_longLoca ? U32(loca + 4 * component) : uint64_t(U16(loca + 2 * component)) * 2;
        const uint64_t componentEnd = m_longLoca ? U32(loca + 4 * component + 4) : uint64_t(U16(loca + 2 * component + 2)) * 2;
        // An empty component has no box to read. For others the recursive call above has already
        // proved that the header is there.
        if (componentEnd > componentAt)
        {
            const uint8_t* c = m_data + m_glyf + componentAt;
            const float cx[2] = {float(S16(c + 2)), float(S16(c + 6))};
            const float cy[2] = {float(S16(c + 4)), float(S16(c + 8))};
            // The placement is affine, so if the four corners land inside, whatever lies in the
            // component's box does too.
            for (float px : cx)
                for (float py : cy)
                {
                    const float x = sx * (m[0] * px + m[2] * py + m[4]);
                    const float y = sy * (m[1] * px + m[3] * py + m[5]);
                    // One unit of slack allows for rounding when points become whole numbers.
                    if (!(x >= box[0] - 1.0f && x <= box[2] + 1.0f && y >= box[1] - 1.0f && y <= box[3] + 1.0f))
                        return false;
                }
        }
        // Bit 32 announces another component; the first without it ends the glyph.
        if (!(flags & 32))
            return true;
    }
}

// Fills outGlyph and writes tightly packed coverage rows of width bytes. The metrics come first,
// so a glyph with a damaged outline keeps its advance, has size 0 and still counts as success.
// False means that the bitmap does not fit the capacity; outGlyph then already holds the size it
// wanted.
bool TrueTypeFont::bakeGlyphAlpha(CodePoint codePoint, GlyphInfo& outGlyph, uint8_t* outBuffer, size_t capacity)
{
    int ascent = 0, descent = 0, lineGap = 0;
    stbtt_GetFontVMetrics(&m_font, &ascent, &descent, &lineGap);
    const int32_t glyph = findGlyph(codePoint);
    int advance = 0, leftSideBearing = 0;
    stbtt_GetGlyphHMetrics(&m_font, glyph, &advance, &leftSideBearing);
    outGlyph.glyphIndex = glyph;
    outGlyph.advance_x = Round(float(advance) * m_scale);
    outGlyph.advance_y = Round(float(ascent + descent + lineGap) * m_scale);
    outGlyph.offset_x = 0.0f;
    outGlyph.offset_y = 0.0f;
    outGlyph.width = 0.0f;
    outGlyph.height = 0.0f;
    if (!isGlyphReadable(glyph))
    {
        LOG_WARNING("Glyph %d of the TrueType face (code point U+%04X) has a damaged outline: it draws nothing", int(glyph),
                    unsigned(codePoint));
        return true;
    }
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBox(&m_font, glyph, m_scale, m_scale, &x0, &y0, &x1, &y1);
    const int width = x1 - x0;
    const int height = y1 - y0;
    // The bitmap box is relative to the pen on the baseline with y growing downwards, so offset_y
    // is negative for parts above the baseline.
    outGlyph.offset_x = float(x0);
    outGlyph.offset_y = float(y0);
    outGlyph.width = float(width);
    outGlyph.height = float(height);
    if (width < 0 || height < 0 || size_t(width) * size_t(height) > capacity)
        return false;
    // Blank glyphs such as a space have an empty box and nothing to draw.
    if (width > 0 && height > 0)
        stbtt_MakeGlyphBitmap(&m_font, outBuffer, width, height, width, m_scale, m_scale, glyph);
    return true;
}

// Bakes the coverage into outBuffer, copies it with a margin into the scratch image and then
// overwrites outBuffer with the distance field. The margin gives the field room to fall off
// outside the shape. ioScratch only grows, so passing the same vector again saves allocations.
bool TrueTypeFont::bakeGlyphDistance(CodePoint codePoint, GlyphInfo& outGlyph, uint8_t* outBuffer, size_t capacity,
                                     std::vector<uint8_t>& ioScratch)
{
    // Negative padding counts as 0; the cast alone would turn it into a huge size.
    const uint32_t padX = uint32_t(m_widthPadding > 0 ? m_widthPadding : 0);
    const uint32_t padY = uint32_t(m_heightPadding > 0 ? m_heightPadding : 0);
    // The coverage bitmap, then the padded image, must fit as well as the field itself.
    if (!bakeGlyphAlpha(codePoint, outGlyph, outBuffer, capacity))
        return false;
    const uint32_t width = uint32_t(outGlyph.width);
    const uint32_t height = uint32_t(outGlyph.height);
    // Blank and damaged glyphs leave here unpadded, with size 0.
    if (width * height == 0)
        return true;
    const uint32_t nw = width + 2 * padX;
    const uint32_t nh = height + 2 * padY;
    // The padded size is larger than the one already checked: 11 by 12 with padding 6 becomes 23
    // by 24, so 552 bytes instead of 132.
    if (size_t(nw) * nh > capacity)
        return false;

    // Rounded up to a multiple of 16, here 552 to 560, so that the work area behind the image
    // starts at an aligned distance from the buffer's start.
    const size_t imageBytes = (size_t(nw) * nh + 15) & ~size_t(15);
    const size_t needed = imageBytes + sdfScratchSize(nw, nh);
    if (ioScratch.size() < needed)
        ioScratch.resize(needed);
    uint8_t* image = ioScratch.data();
    // A reused scratch buffer still holds the previous glyph, and its remains in the margin would
    // count as shape.
    std::memset(image, 0, size_t(nw) * nh);
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(image + size_t(y + padY) * nw + padX, outBuffer + size_t(y) * width, width);
    sdfBuildDistanceFieldNoAlloc(outBuffer, nw, 8.0f, image, nw, nh, nw, ioScratch.data() + imageBytes);

    // The image grew by the padding on each side, so its corner moves back by as much and the
    // shape stays in place: offset 1 with padding 6 becomes -5. The advance is unchanged.
    outGlyph.offset_x -= float(padX);
    outGlyph.offset_y -= float(padY);
    outGlyph.width = float(nw);
    outGlyph.height = float(nh);
    return true;
}

// The result is in font units and not scaled: -120 at a scale of 1/64 is -1.875 pixels. If the
// face has a pair positioning table, that table alone decides, and a pair it lacks gives 0 without
// a look at the kern table.
int32_t TrueTypeFont::getGlyphKernAdvance(int32_t previousGlyph, int32_t glyph) const
{
    if (!m_data || previousGlyph < 0 || glyph < 0 || uint32_t(previousGlyph) >= m_numGlyphs || uint32_t(glyph) >= m_numGlyphs)
        return 0;
    if (m_gposLength)
        return pairAdjustment(uint32_t(previousGlyph), uint32_t(glyph));
    return stbtt_GetGlyphKernAdvance(&m_font, previousGlyph, glyph);
}

int32_t TrueTypeFont::pairAdjustment(uint32_t first, uint32_t second) const
{
    // The x advance adjustments of pair positioning lookups (type 2), of the forms stb_truetype
    // reads (value formats 4 and 0), found as it finds them; every read is within the table,
    // and a read past it ends the search with no adjustment.
    const uint8_t* table = m_data + m_gpos;
    const uint64_t length = m_gposLength;
    bool outside = false;
    const auto at = [&](uint64_t offset) -> uint32_t {
        // The 0 returned here could pass for real data, so code that uses a value tests outside
        // before it gives out a result.
        if (offset + 2 > length)
        {
            outside = true;
            return 0;
        }
        return U16(table + offset);
    };
    // Gives a glyph's position in a coverage table, or -1 if it is not covered. Form 1 is a sorted
    // glyph list and the position is the index in it. Form 2 holds ranges with a first position:
    // glyph 43 in the range 40 to 50 that starts at 7 gives 10.
    const auto coverageIndex = [&](uint64_t coverage, uint32_t glyph) -> int64_t {
        const uint32_t format = at(coverage);
        const int64_t count = at(coverage + 2);
        for (int64_t low = 0, high = count - 1; low <= high && !outside;)
        {
            const int64_t mid = (low + high) / 2;
            const uint64_t record = coverage + 4 + uint64_t(mid) * (format == 1 ? 2 : 6);
            const uint32_t start = at(record);
            const uint32_t end = format == 1 ? start : at(record + 2);
            if (format != 1 && format != 2)
                return -1;
            if (glyph < start)
                high = mid - 1;
            else if (glyph > end)
                low = mid + 1;
            else
                return format == 1 ? mid : int64_t(at(record + 4)) + glyph - start;
        }
        return -1;
    };
    // Gives a glyph's class. Class 0 is a real class, meant for glyphs that are not listed, so
    // only -1 marks an unknown form.
    const auto glyphClass = [&](uint64_t classDef, uint32_t glyph) -> int64_t {
        const uint32_t format = at(classDef);
        if (format == 1)
        {
            const uint32_t start = at(classDef + 2);
            const uint32_t count = at(classDef + 4);
            return glyph >= start && glyph < start + count ? int64_t(at(classDef + 6 + 2 * uint64_t(glyph - start))) : 0;
        }
        if (format != 2)
            return -1;
        const int64_t count = at(classDef + 2);
        for (int64_t low = 0, high = count - 1; low <= high && !outside;)
        {
            const int64_t mid = (low + high) / 2;
            const uint64_t record = classDef + 4 + uint64_t(mid) * 6;
            if (glyph < at(record))
                high = mid - 1;
            else if (glyph > at(record + 2))
                low = mid + 1;
            else
                return at(record + 4);
        }
        return 0;
    };

    // Only version 1.0 is read; a table of another version gives no adjustment.
    if (at(0) != 1 || at(2) != 0)
        return 0;
    const uint64_t lookupList = at(8);
    const uint32_t lookupCount = at(lookupList);
    for (uint32_t i = 0; i < lookupCount && !outside; ++i)
    {
        // Offsets nest: a lookup counts from the lookup list, a subtable from its lookup, and
        // coverage, classes and pair sets from their subtable.
        const uint64_t lookup = lookupList + at(lookupList + 2 + 2 * uint64_t(i));
        if (at(lookup) != 2)
            continue;
        const uint32_t subtableCount = at(lookup + 4);
        for (uint32_t k = 0; k < subtableCount && !outside; ++k)
        {
            const uint64_t subtable = lookup + at(lookup + 6 + 2 * uint64_t(k));
            const uint32_t posFormat = at(subtable);
            const int64_t coverage = coverageIndex(subtable + at(subtable + 2), first);
            // Not covered here, so a later subtable may still hold the glyph.
            if (coverage < 0 || outside)
                continue;
            // Once a subtable covers the first glyph, other value formats end the search instead
            // of passing on to the next subtable. The record sizes used below hold for these two
            // formats only.
            if ((posFormat != 1 && posFormat != 2) || at(subtable + 4) != 4 || at(subtable + 6) != 0)
                return 0;
            if (posFormat == 1)
            {
                if (coverage >= int64_t(at(subtable + 8)))
                    return 0;
                const uint64_t pairSet = subtable + at(subtable + 10 + 2 * uint64_t(coverage));
                const int64_t pairCount = at(pairSet);
                for (int64_t low = 0, high = pairCount - 1; low <= high && !outside;)
                {
                    const int64_t mid = (low + high) / 2;
                    // A pair is 4 bytes, the second glyph and its advance, and the pairs are
                    // sorted by that glyph.
                    const uint64_t pair = pairSet + 2 + 4 * uint64_t(mid);
                    const uint32_t other = at(pair);
                    if (second < other)
                        high = mid - 1;
                    else if (second > other)
                        low = mid + 1;
                    else
                    {
                        // The stored 16 bits are signed: 65416 is -120.
                        const int16_t advance = int16_t(at(pair + 2));
                        return outside ? 0 : advance;
                    }
                }
                // A missing pair leaves the search open to later subtables. The class form below
                // always settles it, even with an adjustment of 0.
                continue;
            }
            const int64_t class1 = glyphClass(subtable + at(subtable + 8), first);
            const int64_t class2 = glyphClass(subtable + at(subtable + 10), second);
            const int64_t class1Count = at(subtable + 12);
            const int64_t class2Count = at(subtable + 14);
            if (class1 < 0 || class1 >= class1Count || class2 < 0 || class2 >= class2Count)
                return 0;
            // The matrix lies row by row, one row per first class. With 5 second classes, class
            // pair (2, 3) is entry 13 and is read at 16 + 26 = 42 in the subtable.
            const int16_t advance = int16_t(at(subtable + 16 + 2 * uint64_t(class1 * class2Count + class2)));
            return outside ? 0 : advance;
        }
    }
    return 0;
}

// Characters without a glyph count as glyph 0 here, and the result is in font units.
int32_t TrueTypeFont::getKernAdvance(CodePoint previous, CodePoint codePoint) const
{
    return getGlyphKernAdvance(findGlyph(previous), findGlyph(codePoint));
}
