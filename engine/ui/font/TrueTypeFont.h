#pragma once
// TrueTypeFont: one face of a TrueType file at one pixel size, read and rasterised with
// stb_truetype. init checks the file's table directory and the tables stb_truetype reads
// blindly against the file size before it lets stb_truetype at the bytes, so a damaged file
// is refused instead of read past its end. The font bakes a glyph's coverage bitmap, or a
// padded distance field of it, into a caller's buffer.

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

    /// Checks the table directory of face fontIndex and the tables stb_truetype reads without
    /// bounds; false with the reason when the file is short or inconsistent. outOffset is the
    /// face's offset.
    static bool checkFile(const uint8_t* buffer, uint32_t bufferSize, int32_t fontIndex, uint32_t& outOffset, std::string& outError);

private:
    stbtt_fontinfo m_font{};
    float m_scale = 0.0f;
    int16_t m_widthPadding = 6;
    int16_t m_heightPadding = 6;
};
