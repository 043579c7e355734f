#pragma once
// Text measurement without quads. TextMetrics adds up the width and height UTF-8 text takes in
// given fonts; TextLineMetrics counts a text's lines and cuts out a range of them, for text
// that is scrolled or paged line by line.

#include "ui/font/FontHandles.h"
#include "ui/font/FontInfo.h"

#include <cstdint>
#include <string_view>

class FontManager;

class TextMetrics
{
public:
    explicit TextMetrics(FontManager* fontManager);

    /// Adds the extent of UTF-8 text in the font (continuing the last line).
    void appendText(FontHandle font, const char* string);
    /// Back to nothing measured.
    void clearText();
    /// The widest line.
    float getWidth() const { return m_width; }
    /// The height of all lines.
    float getHeight() const { return m_height; }

private:
    FontManager* m_fontManager = nullptr;
    float m_width = 0.0f;
    float m_height = 0.0f;
    float m_x = 0.0f;
    float m_lineHeight = 0.0f;
    float m_lineGap = 0.0f;
};

class TextLineMetrics
{
public:
    /// Lines of a font: ascender - descender + line gap high.
    explicit TextLineMetrics(const FontInfo& fontInfo);

    /// The height of one line.
    float getLineHeight() const { return m_lineHeight; }
    /// 1 + the number of line feeds (1 for an empty text).
    uint32_t getLineCount(std::string_view text) const;
    /// [outBegin, outEnd) of text holding lines firstLine to lastLine - 1 with their line feeds.
    void getSubText(std::string_view text, uint32_t firstLine, uint32_t lastLine, const char*& outBegin, const char*& outEnd) const;

private:
    float m_lineHeight = 0.0f;
};
