#pragma once
// TextBuffer: UTF-8 (or wide) text laid out into textured quads over the glyph atlas. Glyphs
// follow a pen with kerning; a line feed returns the pen to the origin one line lower; a
// font reaching higher or lower than the line so far in the middle of a line takes over the
// line's metrics and moves the line's quads by the change of ascender. Decorations (background,
// underline, overline, strike-through) and drop shadows are quads of their own. Everything
// lives in CPU arrays allocated once at full capacity, so appending never allocates; the text
// buffer manager uploads and draws them.

#include "ui/font/FontHandles.h"
#include "ui/font/FontInfo.h"

#include <cstdint>
#include <vector>

class FontManager;

/// Where a text buffer's GPU copy lives.
struct BufferType
{
    enum Enum
    {
        Static,    ///< made at the first submit, never updated
        Dynamic,   ///< made at the first submit, updated at every later one
        Transient, ///< copied into this frame's transient buffers at every submit
    };
};

/// Decoration bits; each vertex carries the bit of its quad (0 for glyphs and shadows).
enum TextStyleFlags : uint32_t
{
    STYLE_NORMAL = 0,
    STYLE_OVERLINE = 1,
    STYLE_UNDERLINE = 2,
    STYLE_STRIKE_THROUGH = 4,
    STYLE_BACKGROUND = 8,
};

/// The extent of a text from the buffer's origin.
struct TextRectangle
{
    float width = 0.0f;
    float height = 0.0f;
};

class TextBuffer
{
public:
    /// One vertex: position, three normalised int16 atlas coordinate sets (coverage glyphs
    /// and decorations, colour images, drop shadows) and two colours (R, G, B, A bytes).
    struct TextVertex
    {
        float x, y;
        int16_t u, v, w, t;
        int16_t u1, v1, w1, t1;
        int16_t u2, v2, w2, t2;
        uint32_t rgba;
        uint32_t rgbaOutline;
    };
    static_assert(sizeof(TextVertex) == 40);

    /// Quads a buffer holds at most, and its vertex and index capacity.
    static constexpr uint32_t kMaxQuads = 8187;
    static constexpr uint32_t kMaxVertices = kMaxQuads * 4;
    static constexpr uint32_t kMaxIndices = kMaxQuads * 6;

    explicit TextBuffer(FontManager* fontManager);

    /// Decoration bits (TextStyleFlags) of the following glyphs.
    void setStyle(uint32_t flags) { m_styleFlags = flags; }
    /// Colours as 0xRRGGBBAA.
    void setTextColor(uint32_t rgba) { m_textColor = toABGR(rgba); }
    void setBackgroundColor(uint32_t rgba) { m_backgroundColor = toABGR(rgba); }
    void setOverlineColor(uint32_t rgba) { m_overlineColor = toABGR(rgba); }
    void setUnderlineColor(uint32_t rgba) { m_underlineColor = toABGR(rgba); }
    void setStrikeThroughColor(uint32_t rgba) { m_strikeThroughColor = toABGR(rgba); }
    void setOutlineColor(uint32_t rgba) { m_outlineColor = toABGR(rgba); }
    void setDropShadowColor(uint32_t rgba) { m_dropShadowColor = toABGR(rgba); }
    /// Outline width of outline fonts.
    void setOutlineWidth(float outlineWidth) { m_outlineWidth = outlineWidth; }
    /// Offset of drop-shadow quads from their glyph.
    void setDropShadowOffset(float u, float v)
    {
        m_dropShadowOffset[0] = u;
        m_dropShadowOffset[1] = v;
    }
    /// Softness of drop shadows.
    void setDropShadowSoftener(float smoother) { m_dropShadowSoftener = smoother; }
    /// Where the next glyph goes (the top of its line).
    void setPenPosition(float x, float y)
    {
        m_penX = x;
        m_penY = y;
    }
    /// The pen.
    void getPenPosition(float* outX, float* outY) const
    {
        *outX = m_penX;
        *outY = m_penY;
    }

    /// Lays out UTF-8 text up to end (null: the terminating zero); an invalid byte is skipped.
    void appendText(FontHandle font, const char* string, const char* end = nullptr);
    /// Lays out wide text, one code point per character.
    void appendText(FontHandle font, const wchar_t* string, const wchar_t* end = nullptr);
    /// A quad showing a whole atlas face at the pen, in the background colour.
    void appendAtlasFace(uint16_t faceIndex);
    /// Lays out one code point; shadow lays out its drop-shadow quad instead.
    void appendGlyph(FontHandle font, CodePoint codePoint, bool shadow);
    /// Moves the current line's quads down by dy and puts its backgrounds at [top, bottom].
    void verticalCenterLastLine(float dy, float top, float bottom);
    /// Forgets the text (colours and style stay).
    void clearTextBuffer();

    const uint8_t* getVertexBuffer() const { return reinterpret_cast<const uint8_t*>(m_vertexBuffer.data()); }
    const TextVertex* getVertices() const { return m_vertexBuffer.data(); }
    uint32_t getVertexCount() const { return m_vertexCount; }
    uint32_t getVertexSize() const { return sizeof(TextVertex); }
    const uint16_t* getIndexBuffer() const { return m_indexBuffer.data(); }
    uint32_t getIndexCount() const { return m_indexCount; }
    const uint8_t* getStyleBuffer() const { return m_styleBuffer.data(); }
    uint32_t getTextColor() const { return m_textColor; }
    uint32_t getDropShadowColor() const { return m_dropShadowColor; }
    float getOutlineWidth() const { return m_outlineWidth; }
    float getDropShadowSoftener() const { return m_dropShadowSoftener; }
    TextRectangle getRectangle() const { return m_rectangle; }

    /// 0xRRGGBBAA byte-reversed: R, G, B, A in memory, alpha in the top byte.
    static uint32_t toABGR(uint32_t rgba)
    {
        return ((rgba >> 24) & 0xFF) | (((rgba >> 16) & 0xFF) << 8) | (((rgba >> 8) & 0xFF) << 16) | ((rgba & 0xFF) << 24);
    }

private:
    template <class Char>
    void appendCodePoints(FontHandle font, const Char* string, const Char* end);
    /// A text appended to an empty buffer starts its first line at the pen.
    void beginTextIfEmpty();
    uint32_t beginQuad();
    void setQuad(uint32_t v, float x0, float y0, float x1, float y1, uint32_t rgba, uint8_t style);

    uint32_t m_styleFlags = STYLE_NORMAL;
    uint32_t m_textColor = 0xFFFFFFFF;
    uint32_t m_backgroundColor = 0xFFFFFFFF;
    uint32_t m_overlineColor = 0xFFFFFFFF;
    uint32_t m_underlineColor = 0xFFFFFFFF;
    uint32_t m_strikeThroughColor = 0xFFFFFFFF;
    float m_outlineWidth = 3.0f;
    // Stored (byte-reversed) forms, as the setters store them.
    uint32_t m_outlineColor = 0x000000FF;
    float m_dropShadowOffset[2] = {0.0f, 0.0f};
    uint32_t m_dropShadowColor = 0x0000005A;
    float m_dropShadowSoftener = 1.0f;
    float m_penX = 0.0f;
    float m_penY = 0.0f;
    float m_originX = 0.0f;
    float m_originY = 0.0f;
    float m_lineAscender = 0.0f;
    float m_lineDescender = 0.0f;
    float m_lineGap = 0.0f;
    CodePoint m_previousCodePoint = 0;
    FontHandle m_previousFont;
    GlyphInfo m_previousGlyph;
    TextRectangle m_rectangle;
    FontManager* m_fontManager = nullptr;
    std::vector<TextVertex> m_vertexBuffer;
    std::vector<uint16_t> m_indexBuffer;
    std::vector<uint8_t> m_styleBuffer;
    uint32_t m_indexCount = 0;
    uint32_t m_lineStartIndex = 0;
    uint32_t m_vertexCount = 0;
};
