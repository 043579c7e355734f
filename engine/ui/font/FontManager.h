#pragma once
// FontManager: the owner of the glyph atlas, of copies of TrueType files and of the fonts made
// from them. A glyph is baked the first time a code point of a font is asked for, placed in the
// atlas and cached by code point; text layout then reads its metrics and region from the
// cache. Fonts can also be scaled copies of another font that reuse its bitmaps.
//
//     FontManager fonts(512);
//     TrueTypeHandle file = fonts.createTtf(bytes.data(), uint32_t(bytes.size()));
//     FontHandle font = fonts.createFontByPixelSize(file, 0, 48, FONT_TYPE_ALPHA, 8, 8);
//     const GlyphInfo* a = fonts.getGlyphInfo(font, 'a');
//
// Files, fonts and glyphs are named by handles from pools of 64; an invalid or stale handle
// makes every call a no-op. A glyph the atlas cannot take keeps its metrics with no region.

#include "ui/font/Atlas.h"
#include "ui/font/FontHandles.h"
#include "ui/font/FontInfo.h"

#include <tsl/robin_map.h>

#include <cstdint>
#include <memory>
#include <vector>

class TrueTypeFont;

class FontManager
{
public:
    /// Files and fonts a manager holds at most.
    static constexpr uint16_t kMaxFiles = 64;
    static constexpr uint16_t kMaxFonts = 64;
    /// Bytes of the scratch bitmap glyphs are baked into; larger glyphs get no region.
    static constexpr uint32_t kScratchSize = 0x100000;

    /// A manager with its own atlas of textureSideWidth texels per face (4096 regions).
    explicit FontManager(uint16_t textureSideWidth = 512);
    /// A manager drawing into a given atlas, which it does not own.
    explicit FontManager(Atlas* atlas);
    ~FontManager();
    FontManager(const FontManager&) = delete;
    FontManager& operator=(const FontManager&) = delete;

    /// Keeps a copy of a TrueType file; invalid (one error) when the file is not a font or
    /// every file slot is taken.
    TrueTypeHandle createTtf(const uint8_t* buffer, uint32_t size);
    /// Frees a file copy; refused (one error, the file stays) while a font made from it lives,
    /// since the font reads the copy.
    void destroyTtf(TrueTypeHandle handle);
    /// A font of a face of the file at pixelSize (the em square); invalid (one log line) for
    /// a bad file, face or a full font table.
    FontHandle createFontByPixelSize(TrueTypeHandle ttf, uint32_t typefaceIndex, uint32_t pixelSize, uint32_t fontType = FONT_TYPE_ALPHA,
                                     uint16_t glyphWidthPadding = 6, uint16_t glyphHeightPadding = 6);
    /// A font that reuses base's glyph bitmaps at another pixel size.
    FontHandle createScaledFontToPixelSize(FontHandle base, uint32_t pixelSize);
    /// Forgets a font and its cached glyphs (their atlas regions stay taken).
    void destroyFont(FontHandle handle);

    /// Makes sure the glyph of a code point is cached; false when it cannot be had.
    bool preloadGlyph(FontHandle handle, CodePoint codePoint);
    /// Preloads every character of a zero-terminated wide string, stopping at the first
    /// failure; false at once for a scaled font.
    bool preloadGlyph(FontHandle handle, const wchar_t* string);
    /// The cached glyph, preloaded when needed; null when it cannot be had. The pointer lasts
    /// until the next glyph of the font is cached.
    const GlyphInfo* getGlyphInfo(FontHandle handle, CodePoint codePoint);
    /// Caches a colour image (4 bytes per texel, rows pitch bytes apart) as a code point's glyph.
    bool addGlyphBitmap(FontHandle handle, CodePoint codePoint, uint16_t width, uint16_t height, uint16_t pitch, float extraScale,
                        const uint8_t* bitmapBuffer, float glyphOffsetX, float glyphOffsetY);
    /// Puts a one-byte-per-texel bitmap of the glyph's size into the atlas and stores its region.
    bool addBitmap(GlyphInfo& ioGlyph, const uint8_t* data);

    /// The font's metrics; a zeroed record for an invalid handle.
    const FontInfo& getFontInfo(FontHandle handle) const;
    /// The kerning between two code points in pixels; 0 for an invalid handle.
    float getKerning(FontHandle handle, CodePoint previous, CodePoint codePoint);
    /// The same between two cached glyphs of the font, by their glyph indices.
    float getGlyphKerning(FontHandle handle, const GlyphInfo& previous, const GlyphInfo& glyph) const;

    /// The atlas glyphs live in.
    const Atlas* getAtlas() const { return m_atlas; }
    /// The solid patch decorations and backgrounds are drawn with.
    const GlyphInfo& getBlackGlyph() const { return m_blackGlyph; }
    /// True when the handle names a live font / file.
    bool isValidFont(FontHandle handle) const { return m_fontHandles.isValid(handle.idx); }
    bool isValidTtf(TrueTypeHandle handle) const { return m_filesHandles.isValid(handle.idx); }

private:
    struct CachedFont
    {
        FontInfo fontInfo;
        tsl::robin_map<int32_t, GlyphInfo> cachedGlyphs;
        std::unique_ptr<TrueTypeFont> trueTypeFont;
        FontHandle masterFontHandle;
        TrueTypeHandle fileHandle; ///< the file a font with its own TrueType font reads
    };
    struct CachedFile
    {
        std::vector<uint8_t> buffer;
        uint32_t bufferSize = 0;
    };

    void init();
    uint16_t addGlyphRegion(GlyphInfo& glyph, bool bitmapFits, CodePoint codePoint);

    bool m_ownAtlas = false;
    Atlas* m_atlas = nullptr;
    FontHandlePool<kMaxFonts> m_fontHandles;
    std::vector<CachedFont> m_cachedFonts;
    FontHandlePool<kMaxFiles> m_filesHandles;
    std::vector<CachedFile> m_cachedFiles;
    GlyphInfo m_blackGlyph;
    std::vector<uint8_t> m_buffer;
    std::vector<uint8_t> m_distanceScratch;
    FontInfo m_invalidFontInfo;
};
