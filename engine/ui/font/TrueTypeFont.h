#pragma once
// TrueTypeFont: one face of a TrueType file at one pixel size, read and rasterised with
// stb_truetype. init checks the file's table directory and the tables stb_truetype reads
// blindly against the file size before it lets stb_truetype at the bytes, so a damaged file
// is refused instead of read past its end. Code points are mapped to glyphs by our own checked
// character-map lookup, and each glyph's outline is checked against its glyph table entry
// before stb_truetype reads it: a glyph stb_truetype cannot read safely draws nothing. The
// font bakes a glyph's coverage bitmap, or a padded distance field of it, into a caller's
// buffer.

#include "ui/font/FontInfo.h"

#include <stb_truetype.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TrueTypeFont
{
public:
    TrueTypeFont() = default;

    /// Reads the face fontIndex of the file (the bytes must outlive the font) at pixelHeight
    /// (the em square); false with the reason in outError for a file that is not a complete
    /// TrueType or OpenType font.
    bool init(const uint8_t* buffer, uint32_t bufferSize, int32_t fontIndex, uint32_t pixelHeight, int16_t widthPadding,
              int16_t heightPadding, std::string* outError = nullptr);
    /// The font's metrics at its size (scale 1).
    FontInfo getFontInfo() const;
    /// Fills glyph with the code point's metrics and, when its bitmap fits capacity bytes,
    /// rasterises it into outBuffer (width x height bytes); false when it does not fit.
    bool bakeGlyphAlpha(CodePoint codePoint, GlyphInfo& outGlyph, uint8_t* outBuffer, size_t capacity);
    /// The same as a distance field padded by the paddings on every side (radius 8); the
    /// coverage image and the transform's scratch come from ioScratch, grown when needed.
    bool bakeGlyphDistance(CodePoint codePoint, GlyphInfo& outGlyph, uint8_t* outBuffer, size_t capacity, std::vector<uint8_t>& ioScratch);
    /// stb_truetype's kern advance between two code points, in font units.
    int32_t getKernAdvance(CodePoint previous, CodePoint codePoint) const;
    /// The same between two glyph indices (GlyphInfo::glyphIndex), sparing the character map.
    int32_t getGlyphKernAdvance(int32_t previousGlyph, int32_t glyph) const;
    /// The em-to-pixels scale.
    float getScale() const { return m_scale; }
    /// The glyph the character map gives the code point, 0 (the missing glyph) when it has
    /// none or names a glyph the font does not hold.
    int32_t findGlyph(CodePoint codePoint) const;
    /// True when stb_truetype may read the glyph's outline: the index is below the glyph count
    /// and the outline (and those of its components) lies within its glyph table entry in a
    /// form stb_truetype reads.
    bool isGlyphReadable(int32_t glyph) const;

    /// Checks the table directory of face fontIndex and the tables stb_truetype reads without
    /// bounds; false with the reason when the file is short or inconsistent. outOffset is the
    /// face's offset.
    static bool checkFile(const uint8_t* buffer, uint32_t bufferSize, int32_t fontIndex, uint32_t& outOffset, std::string& outError);

private:
    bool isOutlineReadable(uint32_t glyph, uint32_t depth, uint32_t& ioBudget) const;
    /// The pair adjustment of the glyph positioning table between two glyphs, in font units.
    int32_t pairAdjustment(uint32_t first, uint32_t second) const;

    stbtt_fontinfo m_font{};
    const uint8_t* m_data = nullptr;
    uint32_t m_numGlyphs = 0;
    uint32_t m_charMap = 0;       ///< file offset of the character map subtable stb_truetype would pick
    uint32_t m_charMapLength = 0; ///< its length, bounded by its table
    uint32_t m_loca = 0;
    uint32_t m_glyf = 0;
    uint32_t m_glyfLength = 0;
    bool m_longLoca = false;
    uint32_t m_gpos = 0;       ///< file offset of the glyph positioning table
    uint32_t m_gposLength = 0; ///< its length; 0 without one
    float m_scale = 0.0f;
    int16_t m_widthPadding = 6;
    int16_t m_heightPadding = 6;
};
