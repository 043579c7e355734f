// Measuring text and counting its lines.

#include "ui/font/TextMetrics.h"

#include "ui/font/FontManager.h"
#include "ui/font/Utf8Decoder.h"

#include <algorithm>

// Measures UTF-8 text without building quads, and cuts texts into ranges of lines. appendText
// decodes the bytes, looks up glyphs through the font manager and advances a pen; the pen, line
// height and line gap persist between calls, so successive calls extend one line, even in
// different fonts, until clearText resets them. TextLineMetrics works on line feeds alone and
// needs no glyphs.
TextMetrics::TextMetrics(FontManager* fontManager)
    : m_fontManager(fontManager)
{
}

void TextMetrics::clearText()
{
    m_width = 0.0f;
    m_height = 0.0f;
    m_x = 0.0f;
    m_lineHeight = 0.0f;
    m_lineGap = 0.0f;
}

void TextMetrics::appendText(FontHandle font, const char* string)
{
    if (!string || !m_fontManager || !m_fontManager->isValidFont(font))
        return;
    const FontInfo& info = m_fontManager->getFontInfo(font);
    m_lineGap = std::max(m_lineGap, info.lineGap);
    const float fontHeight = info.ascender - info.descender;
    // Only the excess is added, so fonts mixed on a line count by the tallest: heights 10 then 14
    // give 14.
    if (fontHeight > m_lineHeight)
    {
        m_height += fontHeight - m_lineHeight;
        m_lineHeight = fontHeight;
    }
    uint32_t state = kUtf8Accept;
    uint32_t codePoint = 0;
    for (const char* p = string; *p;)
    {
        const uint32_t before = state;
        const uint32_t after = utf8_decode(&state, &codePoint, uint8_t(*p));
        if (after == kUtf8Reject)
        {
            // A byte that breaks off a started sequence is decoded again as a possible first byte;
            // one refused from the accept state is skipped, so the loop moves on.
            state = kUtf8Accept;
            if (before != kUtf8Accept && before != kUtf8Reject)
                continue;
        }
        ++p;
        if (after != kUtf8Accept)
            continue;
        const GlyphInfo* glyph = m_fontManager->getGlyphInfo(font, codePoint);
        if (!glyph)
            continue;
        if (codePoint == L'\n')
        {
            // A new line starts at 0 and then takes the line feed's own advance, as any glyph.
            m_height += m_lineGap + info.ascender - info.descender;
            m_lineGap = info.lineGap;
            m_lineHeight = fontHeight;
            m_x = 0.0f;
        }
        m_x += glyph->advance_x;
        m_width = std::max(m_width, m_x);
    }
}

TextLineMetrics::TextLineMetrics(const FontInfo& fontInfo)
    : m_lineHeight(fontInfo.ascender - fontInfo.descender + fontInfo.lineGap)
{
}

uint32_t TextLineMetrics::getLineCount(std::string_view text) const
{
    return 1 + uint32_t(std::count(text.begin(), text.end(), '\n'));
}

void TextLineMetrics::getSubText(std::string_view text, uint32_t firstLine, uint32_t lastLine, const char*& outBegin,
                                 const char*& outEnd) const
{
    // Just after the n-th line feed, or the end of the text.
    const auto afterLineFeed = [&](uint32_t n) {
        const char* p = text.data();
        const char* end = text.data() + text.size();
        for (uint32_t count = 0; count < n && p < end; ++p)
            if (*p == '\n' && ++count == n)
                return p + 1;
        return n == 0 ? text.data() : end;
    };
    outBegin = afterLineFeed(firstLine);
    outEnd = afterLineFeed(lastLine);
    // A reversed range becomes empty.
    if (outEnd < outBegin)
        outEnd = outBegin;
}
