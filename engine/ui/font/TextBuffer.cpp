// Text layout into glyph, decoration and drop-shadow quads.

#include "ui/font/TextBuffer.h"

#include "ui/font/FontManager.h"
#include "ui/font/Utf8Decoder.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <cwchar>

namespace
{
// A decoration is drawn only when its colour is not fully transparent.
bool Visible(uint32_t storedColor) { return storedColor > 0x00FFFFFF; }
} // namespace

// All three buffers get their full size here and are not grown while text is appended. beginQuad
// writes without a check, so its callers test for room first. m_styleBuffer runs parallel to the
// vertices and tells verticalCenterLastLine which quads are backgrounds.
TextBuffer::TextBuffer(FontManager* fontManager)
    : m_fontManager(fontManager)
    , m_vertexBuffer(kMaxVertices)
    , m_indexBuffer(kMaxIndices)
    , m_styleBuffer(kMaxVertices)
{
}

template <class Char>
void TextBuffer::appendCodePoints(FontHandle font, const Char* string, const Char* end)
{
    // Shadows get a pass of their own, so all shadow quads of this call come before its glyph
    // quads and a shadow cannot cover a neighbouring letter. Other font types start at pass 1.
    const bool shadowPass = (uint32_t(uint16_t(m_fontManager->getFontInfo(font).fontType)) & FONT_TYPE_DROP_SHADOW_BIT) != 0;
    for (int pass = shadowPass ? 0 : 1; pass < 2; ++pass)
    {
        const bool shadow = pass == 0;
        // The glyph pass lays the text out once more from where the shadow pass began; the line
        // metrics the shadow pass found stay, so the glyphs land on the shadows' baseline.
        const float penX = m_penX, penY = m_penY;
        // The kerning state is saved along with the pen, so the first glyph gets the same kerning
        // in both passes.
        const CodePoint previous = m_previousCodePoint;
        const FontHandle previousFont = m_previousFont;
        const GlyphInfo previousGlyph = m_previousGlyph;
        const TextRectangle rectangle = m_rectangle;
        const uint32_t lineStart = m_lineStartIndex;

        // Single-byte text is decoded as UTF-8; in wide text each unit is one code point. Both
        // loops stop at a zero character even if the end lies further on.
        if constexpr (sizeof(Char) == 1)
        {
            uint32_t state = kUtf8Accept;
            uint32_t codePoint = 0;
            for (const Char* p = string; p < end && *p;)
            {
                const uint32_t before = state;
                const uint32_t after = utf8_decode(&state, &codePoint, uint8_t(*p));
                if (after == kUtf8Accept)
                {
                    appendGlyph(font, codePoint, shadow);
                }
                else if (after == kUtf8Reject)
                {
                    // Start over; a byte that broke an unfinished sequence may begin the next one.
                    state = kUtf8Accept;
                    // The byte is tried again from the accept state, so a second rejection falls
                    // through to the increment and the loop cannot hang. In E2 41 the second byte
                    // breaks the sequence and is then decoded as 'A'; a lone FF is skipped. Broken
                    // sequences add no glyph.
                    if (before != kUtf8Accept && before != kUtf8Reject)
                        continue;
                }
                ++p;
            }
        }
        else
        {
            for (const Char* p = string; p < end && *p; ++p)
                appendGlyph(font, CodePoint(*p), shadow);
        }

        if (shadow)
        {
            m_penX = penX;
            m_penY = penY;
            m_previousCodePoint = previous;
            m_previousFont = previousFont;
            m_previousGlyph = previousGlyph;
            m_rectangle = rectangle;
            m_lineStartIndex = lineStart;
        }
    }
}

// The pen position at the first append becomes the origin to which a line break returns. Emptiness
// is judged by vertices, so text that has produced no quad so far still counts as empty.
void TextBuffer::beginTextIfEmpty()
{
    if (m_vertexCount != 0)
        return;
    m_originX = m_penX;
    m_originY = m_penY;
    m_lineAscender = 0.0f;
    m_lineDescender = 0.0f;
    m_lineGap = 0.0f;
    m_previousCodePoint = 0;
}

void TextBuffer::appendText(FontHandle font, const char* string, const char* end)
{
    if (!string || !m_fontManager || !m_fontManager->isValidFont(font))
        return;
    beginTextIfEmpty();
    // Without an end pointer the string must be zero-terminated.
    if (!end)
        end = string + std::strlen(string);
    appendCodePoints(font, string, end);
}

void TextBuffer::appendText(FontHandle font, const wchar_t* string, const wchar_t* end)
{
    if (!string || !m_fontManager || !m_fontManager->isValidFont(font))
        return;
    beginTextIfEmpty();
    if (!end)
        end = string + std::wcslen(string);
    appendCodePoints(font, string, end);
}

// The caller must have checked that four vertices and six indices are free. Clearing the vertices
// matters, because a quad fills only one set of texture coordinates and the others have to be
// zero, not left from earlier text. For v = 4 the two triangles are 4, 5, 6 and 4, 6, 7.
uint32_t TextBuffer::beginQuad()
{
    const uint32_t v = m_vertexCount;
    // Plain stores: a string instruction costs more than four zeroed vertices.
    TextVertex* vertices = &m_vertexBuffer[v];
    for (uint32_t i = 0; i < 4; ++i)
        vertices[i] = TextVertex{};
    uint16_t* index = &m_indexBuffer[m_indexCount];
    index[0] = uint16_t(v);
    index[1] = uint16_t(v + 1);
    index[2] = uint16_t(v + 2);
    index[3] = uint16_t(v);
    index[4] = uint16_t(v + 2);
    index[5] = uint16_t(v + 3);
    m_indexCount += 6;
    m_vertexCount += 4;
    return v;
}

// Corners run top left, bottom left, bottom right, top right, with y pointing down;
// verticalCenterLastLine relies on that order. Texture coordinates are left as packUV wrote them.
void TextBuffer::setQuad(uint32_t v, float x0, float y0, float x1, float y1, uint32_t rgba, uint8_t style)
{
    const float xs[4] = {x0, x0, x1, x1};
    const float ys[4] = {y0, y1, y1, y0};
    for (uint32_t i = 0; i < 4; ++i)
    {
        TextVertex& vertex = m_vertexBuffer[v + i];
        vertex.x = xs[i];
        vertex.y = ys[i];
        vertex.rgba = rgba;
        m_styleBuffer[v + i] = style;
    }
}

// Lays out one code point: looks up the glyph, checks room for all its quads, adapts the line's
// metrics, applies kerning, then writes the quads and advances the pen. The pen's y is the top of
// the line; the baseline lies m_lineAscender below it.
void TextBuffer::appendGlyph(FontHandle font, CodePoint codePoint, bool shadow)
{
    if (!m_fontManager || !m_fontManager->isValidFont(font))
        return;
    // A tab becomes four spaces: three through recursion and the fourth by carrying on with this
    // call.
    if (codePoint == L'\t')
    {
        for (int i = 0; i < 3; ++i)
            appendGlyph(font, L' ', shadow);
        codePoint = L' ';
    }

    const GlyphInfo* found = m_fontManager->getGlyphInfo(font, codePoint);
    // A missing glyph leaves the pen where it is and breaks the kerning chain, so the next glyph
    // is not kerned against the one before the gap.
    if (!found)
    {
        m_previousCodePoint = 0;
        return;
    }
    const GlyphInfo glyph = *found;
    const FontInfo& info = m_fontManager->getFontInfo(font);
    const Atlas* atlas = m_fontManager->getAtlas();

    if (codePoint == L'\n')
    {
        m_penX = m_originX;
        // The descender is negative, so subtracting it adds to the step: gap 4, ascender 38 and
        // descender -10 move the pen down by 52. The step uses the old line's metrics and so must
        // precede the assignments below.
        m_penY += m_lineGap + m_lineAscender - m_lineDescender;
        m_lineGap = info.lineGap;
        m_lineDescender = info.descender;
        m_lineAscender = info.ascender;
        m_lineStartIndex = m_vertexCount;
        m_previousCodePoint = 0;
        return;
    }

    // Every quad of the glyph must fit, or none is added.
    const bool hasRegion = atlas && atlas->isValidRegion(glyph.regionIndex);
    const bool isImage = hasRegion && atlas->getRegion(glyph.regionIndex).getType() == AtlasRegion::TYPE_BGRA8;
    const GlyphInfo& solid = m_fontManager->getBlackGlyph();
    const bool hasSolid = atlas && atlas->isValidRegion(solid.regionIndex);
    const bool background = hasSolid && (m_styleFlags & STYLE_BACKGROUND) && Visible(m_backgroundColor);
    const bool underline = hasSolid && (m_styleFlags & STYLE_UNDERLINE) && Visible(m_underlineColor);
    const bool overline = hasSolid && (m_styleFlags & STYLE_OVERLINE) && Visible(m_overlineColor);
    const bool strikeThrough = hasSolid && (m_styleFlags & STYLE_STRIKE_THROUGH) && Visible(m_strikeThroughColor);
    // This count must match the beginQuad calls further down, since they rely on it for room. An
    // underlined glyph needs two quads, or eight vertices. An image glyph casts no shadow and
    // counts as none in the shadow pass.
    const uint32_t quads = shadow ? uint32_t(hasRegion && !isImage)
                                  : uint32_t(background) + uint32_t(underline) + uint32_t(overline) + uint32_t(strikeThrough) + uint32_t(hasRegion);
    if (m_vertexCount + quads * 4 > kMaxVertices)
    {
        // A glyph dropped for lack of room does not advance the pen either.
        m_previousCodePoint = 0;
        return;
    }

    // The line takes the metrics of a font that reaches above or below it: the lower
    // descender, and this font's ascender and gap. The backgrounds laid so far span from one
    // ascender above the pen to the line's bottom.
    if (info.ascender > m_lineAscender || info.descender < m_lineDescender)
    {
        // Taken before m_lineAscender is overwritten. When a font with ascender 30 joins a line at
        // 20, the quads already on the line move down by 10 and share the new baseline.
        const float dy = info.ascender - m_lineAscender;
        m_lineDescender = std::min(m_lineDescender, info.descender);
        m_lineAscender = info.ascender;
        m_lineGap = info.lineGap;
        verticalCenterLastLine(dy, m_penY - m_lineAscender, m_penY + m_lineAscender - m_lineDescender + m_lineGap);
    }

    // Kerning by glyph index when the previous glyph was of the same font.
    float kerning = 0.0f;
    if (m_previousCodePoint != 0)
    {
        // Glyph indices can be compared only within one font. After a font change the pair is
        // looked up by code point in the current font.
        if (font.idx == m_previousFont.idx)
            kerning = m_fontManager->getGlyphKerning(font, m_previousGlyph, glyph);
        else
            kerning = m_fontManager->getKerning(font, m_previousCodePoint, codePoint);
    }
    m_penX += kerning;

    if (shadow)
    {
        if (hasRegion && !isImage)
        {
            const uint32_t v = beginQuad();
            // Shadows use the coordinates at u2, image glyphs those at u1, and other glyphs and
            // decorations those at u.
            atlas->packUV(glyph.regionIndex, reinterpret_cast<uint8_t*>(m_vertexBuffer.data()), v * sizeof(TextVertex) + offsetof(TextVertex, u2),
                          sizeof(TextVertex));
            const float x0 = m_penX + glyph.offset_x + m_dropShadowOffset[0];
            const float y0 = m_penY + m_lineAscender + glyph.offset_y + m_dropShadowOffset[1];
            // The shadow fades with the text, as the two alphas are multiplied: 128 and 128 give
            // 64. The shift divides by 256, so 255 and 255 give 254.
            const uint32_t alpha = ((m_textColor >> 24) * (m_dropShadowColor >> 24)) >> 8;
            setQuad(v, x0, y0, x0 + glyph.width, y0 + glyph.height, (m_dropShadowColor & 0x00FFFFFF) | (alpha << 24), STYLE_NORMAL);
        }
        m_penX += glyph.advance_x;
    }
    else
    {
        uint8_t* vertices = reinterpret_cast<uint8_t*>(m_vertexBuffer.data());
        // Decorations start at the pen before kerning. With the pen at 100, kerning -2 and advance
        // 12 they span 100 to 112, while the glyph is placed from 98 and the pen ends at 110.
        const float left = m_penX - kerning;
        const float right = left + glyph.advance_x;
        const auto decoration = [&](float y0, float y1, uint32_t color, uint8_t style) {
            const uint32_t v = beginQuad();
            atlas->packUV(solid.regionIndex, vertices, v * sizeof(TextVertex) + offsetof(TextVertex, u), sizeof(TextVertex));
            setQuad(v, left, y0, right, y1, color, style);
        };
        // Quads are drawn in the order they are added, so the background comes first and the
        // glyph, added last, lies on top of the decorations.
        if (background)
            decoration(m_penY, m_penY + m_lineAscender - m_lineDescender + m_lineGap, m_backgroundColor, STYLE_BACKGROUND);
        if (underline)
        {
            // Half the descender below the baseline: with ascender 38 and descender -10 the line
            // starts 43 below the pen.
            const float y0 = m_penY + m_lineAscender - m_lineDescender * 0.5f;
            decoration(y0, y0 + info.underlineThickness, m_underlineColor, STYLE_UNDERLINE);
        }
        if (overline)
            decoration(m_penY, m_penY + info.underlineThickness, m_overlineColor, STYLE_OVERLINE);
        if (strikeThrough)
        {
            const float y0 = m_penY + 0.666667f * info.ascender;
            decoration(y0, y0 + info.underlineThickness, m_strikeThroughColor, STYLE_STRIKE_THROUGH);
        }

        if (hasRegion)
        {
            const uint32_t v = beginQuad();
            if (isImage)
            {
                atlas->packUV(glyph.regionIndex, vertices, v * sizeof(TextVertex) + offsetof(TextVertex, u1), sizeof(TextVertex));
                const float x0 = m_penX + glyph.offset_x;
                // Images are centred between ascender and descender, and offset_y is not used.
                // With 38 and -10, an image 64 high at scale 0.5 starts (48 - 32) / 2 = 8 below
                // the pen.
                const float y0 = m_penY + (info.ascender - info.descender - glyph.bitmapScale * glyph.height) * 0.5f;
                setQuad(v, x0, y0, x0 + glyph.bitmapScale * glyph.width, y0 + glyph.bitmapScale * glyph.height, m_textColor, STYLE_NORMAL);
            }
            else
            {
                atlas->packUV(glyph.regionIndex, vertices, v * sizeof(TextVertex) + offsetof(TextVertex, u), sizeof(TextVertex));
                const float x0 = m_penX + glyph.offset_x;
                const float y0 = m_penY + m_lineAscender + glyph.offset_y;
                setQuad(v, x0, y0, x0 + glyph.width, y0 + glyph.height, m_textColor, STYLE_NORMAL);
                for (uint32_t i = 0; i < 4; ++i)
                    m_vertexBuffer[v + i].rgbaOutline = m_outlineColor;
            }
        }
        m_penX += glyph.advance_x;
    }

    // These are the furthest pen and line positions, not distances from the origin: text that
    // starts at x = 50 and advances 30 gives a width of 80.
    m_rectangle.width = std::max(m_rectangle.width, m_penX);
    m_rectangle.height = std::max(m_rectangle.height, m_penY + m_lineAscender - m_lineDescender + m_lineGap);
    m_previousCodePoint = codePoint;
    m_previousFont = font;
    m_previousGlyph = glyph;
}

// Draws a whole atlas face at one pixel per texel, in the background colour. Neither the pen nor
// the rectangle moves, and a face that is not in use yet is ignored.
void TextBuffer::appendAtlasFace(uint16_t faceIndex)
{
    const Atlas* atlas = m_fontManager ? m_fontManager->getAtlas() : nullptr;
    if (!atlas || m_vertexCount + 4 > kMaxVertices || faceIndex >= atlas->getUsedFaces())
        return;
    const float size = float(atlas->getTextureSize());
    const uint32_t v = beginQuad();
    atlas->packFaceLayerUV(faceIndex, reinterpret_cast<uint8_t*>(m_vertexBuffer.data()), v * sizeof(TextVertex) + offsetof(TextVertex, u),
                           sizeof(TextVertex));
    setQuad(v, m_penX, m_penY, m_penX + size, m_penY + size, m_backgroundColor, STYLE_NORMAL);
}

void TextBuffer::verticalCenterLastLine(float dy, float top, float bottom)
{
    // Starts at the first quad of the current line, so earlier lines stay in place. Backgrounds
    // are stretched to the new bounds, while all other quads keep their size and shift by dy.
    for (uint32_t i = m_lineStartIndex; i + 3 < m_vertexCount; i += 4)
    {
        if (m_styleBuffer[i] == STYLE_BACKGROUND)
        {
            m_vertexBuffer[i].y = top;
            m_vertexBuffer[i + 1].y = bottom;
            m_vertexBuffer[i + 2].y = bottom;
            m_vertexBuffer[i + 3].y = top;
        }
        else
        {
            for (uint32_t k = 0; k < 4; ++k)
                m_vertexBuffer[i + k].y += dy;
        }
    }
}

// Resetting the counts is enough, because beginQuad clears each vertex before it is used again.
// The previous font and glyph may stay, as they are not read while m_previousCodePoint is 0.
// Colours and style flags carry over to the next text.
void TextBuffer::clearTextBuffer()
{
    m_penX = 0.0f;
    m_penY = 0.0f;
    m_originX = 0.0f;
    m_originY = 0.0f;
    m_vertexCount = 0;
    m_indexCount = 0;
    m_lineStartIndex = 0;
    m_lineAscender = 0.0f;
    m_lineDescender = 0.0f;
    m_lineGap = 0.0f;
    m_previousCodePoint = 0;
    m_rectangle = TextRectangle{};
}
