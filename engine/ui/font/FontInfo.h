#pragma once
// The metrics the font library hands to text layout: FontInfo for a whole font, GlyphInfo for
// one cached glyph, and the font types that decide how glyphs are baked and drawn.

#include <cstdint>

/// A Unicode code point.
using CodePoint = uint32_t;

/// Font types, given at font creation: coverage bitmaps (0x100) or distance fields (the rest);
/// types with 0x2000 set are drawn with a drop shadow.
enum FontType : uint32_t
{
    FONT_TYPE_ALPHA = 0x100,
    FONT_TYPE_DISTANCE = 0x400,
    FONT_TYPE_DISTANCE_SUBPIXEL = 0x500,
    FONT_TYPE_DISTANCE_OUTLINE = 0x600,
    FONT_TYPE_DISTANCE_OUTLINE_IMAGE = 0x1600,
    FONT_TYPE_DISTANCE_DROP_SHADOW = 0x2700,
    FONT_TYPE_DISTANCE_DROP_SHADOW_IMAGE = 0x3800,
    FONT_TYPE_DISTANCE_OUTLINE_DROP_SHADOW_IMAGE = 0x3900,
    FONT_TYPE_DROP_SHADOW_BIT = 0x2000,
};

/// True for the seven distance-field types.
inline bool isDistanceFieldFontType(uint32_t fontType)
{
    switch (fontType)
    {
    case FONT_TYPE_DISTANCE:
    case FONT_TYPE_DISTANCE_SUBPIXEL:
    case FONT_TYPE_DISTANCE_OUTLINE:
    case FONT_TYPE_DISTANCE_OUTLINE_IMAGE:
    case FONT_TYPE_DISTANCE_DROP_SHADOW:
    case FONT_TYPE_DISTANCE_DROP_SHADOW_IMAGE:
    case FONT_TYPE_DISTANCE_OUTLINE_DROP_SHADOW_IMAGE: return true;
    default: return false;
    }
}

/// The metrics of one font, in pixels.
struct FontInfo
{
    uint16_t pixelSize = 0;
    int16_t fontType = 0;
    float ascender = 0.0f;           ///< above the baseline
    float descender = 0.0f;          ///< below the baseline (negative)
    float lineGap = 0.0f;
    float maxAdvanceWidth = 0.0f;    ///< the bounding box width
    float underlineThickness = 0.0f; ///< bounding box width / 24
    float underlinePosition = 0.0f;  ///< half the descender
    float scale = 1.0f;              ///< 1 for a font made from a file; size / base size for a scaled font
};

/// One cached glyph, in pixels; y runs downwards from the pen on the baseline.
struct GlyphInfo
{
    int32_t glyphIndex = 0; ///< the font's glyph of the code point (kerning looks pairs up by it)
    float width = 0.0f;
    float height = 0.0f;
    float offset_x = 0.0f;
    float offset_y = 0.0f;
    float advance_x = 0.0f;
    float advance_y = 0.0f;
    float bitmapScale = 1.0f;     ///< the extra scale of an image glyph
    uint16_t regionIndex = 0xFFFF; ///< the atlas region; 0xFFFF: the glyph keeps its advance and draws nothing
};
