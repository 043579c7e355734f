// The font manager: file copies, fonts, glyph baking and the glyph cache.

#include "ui/font/FontManager.h"

#include "core/Logging.h"
#include "ui/font/TrueTypeFont.h"

#include <cmath>
#include <cstring>
#include <string>

// Holds file copies and fonts in fixed tables indexed by handle and turns code points into cached
// glyph records. A request goes from getGlyphInfo to preloadGlyph, which bakes into the scratch
// buffer m_buffer, hands the bitmap to the atlas and stores the metrics under the code point. A
// scaled font has no TrueType font of its own: it asks its master for the glyph and stores a
// resized record with the same atlas region. The scratch buffer is shared by all fonts and nothing
// here locks, so calls on one manager must not overlap.
FontManager::FontManager(uint16_t textureSideWidth)
    : m_ownAtlas(true)
    , m_atlas(new Atlas(textureSideWidth, 4096))
{
    init();
}

FontManager::FontManager(Atlas* atlas)
    : m_ownAtlas(false)
    , m_atlas(atlas)
{
    init();
}

// Runs after m_atlas is set, because it already places the white patch there. The tables get their
// full size here and do not grow later, so references to slots stay good while other fonts are
// created or glyphs are cached.
void FontManager::init()
{
    m_cachedFonts.resize(kMaxFonts);
    m_cachedFiles.resize(kMaxFiles);
    m_buffer.assign(kScratchSize, 0);
    // A 3 x 3 white square whose 1 x 1 centre is the region: sampling it never bleeds.
    const uint8_t white[9] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    m_blackGlyph.width = 3;
    m_blackGlyph.height = 3;
    m_blackGlyph.regionIndex = m_atlas ? m_atlas->addRegion(3, 3, white, AtlasRegion::TYPE_GRAY, 1) : Atlas::kInvalidRegion;
}

// Fonts go before files, since a TrueType font reads the file copy it was made from.
FontManager::~FontManager()
{
    m_cachedFonts.clear();
    m_cachedFiles.clear();
    if (m_ownAtlas)
        delete m_atlas;
}

// The file is checked before a slot is taken, so a rejected file uses up no handle. The bytes are
// copied, so the caller may release its buffer afterwards.
TrueTypeHandle FontManager::createTtf(const uint8_t* buffer, uint32_t size)
{
    std::string error;
    uint32_t offset = 0;
    if (!TrueTypeFont::checkFile(buffer, size, 0, offset, error))
    {
        LOG_ERROR("Cannot use a TrueType file of %u bytes: %s", size, error.c_str());
        return {};
    }
    const uint16_t idx = m_filesHandles.alloc();
    if (idx == 0xFFFF)
    {
        LOG_ERROR("Cannot keep another TrueType file: all %u file slots are taken", unsigned(kMaxFiles));
        return {};
    }
    CachedFile& file = m_cachedFiles[idx];
    file.buffer.assign(buffer, buffer + size);
    file.bufferSize = size;
    return {idx};
}

void FontManager::destroyTtf(TrueTypeHandle handle)
{
    if (!m_filesHandles.isValid(handle.idx))
        return;
    // Only fonts with their own TrueType font hold a file back. Scaled fonts carry an empty file
    // handle and depend on their master instead.
    for (uint16_t i = 0; i < kMaxFonts; ++i)
    {
        if (m_fontHandles.isValid(i) && m_cachedFonts[i].trueTypeFont && m_cachedFonts[i].fileHandle.idx == handle.idx)
        {
            LOG_ERROR("TrueType file %u is not freed: font %u is still made from it", unsigned(handle.idx), unsigned(i));
            return;
        }
    }
    CachedFile& file = m_cachedFiles[handle.idx];
    // Swapping with an empty vector releases the memory at once; clear() would keep the capacity
    // for as long as the slot exists.
    std::vector<uint8_t>().swap(file.buffer);
    file.bufferSize = 0;
    m_filesHandles.free(handle.idx);
}

FontHandle FontManager::createFontByPixelSize(TrueTypeHandle ttf, uint32_t typefaceIndex, uint32_t pixelSize, uint32_t fontType,
                                              uint16_t glyphWidthPadding, uint16_t glyphHeightPadding)
{
    if (!m_filesHandles.isValid(ttf.idx))
        return {};
    const CachedFile& file = m_cachedFiles[ttf.idx];
    // The font is built in a local pointer first and a slot is taken only once init succeeds. If
    // init fails or the table is full, the pointer frees the font and no slot is left half filled.
    auto font = std::make_unique<TrueTypeFont>();
    std::string error;
    if (!font->init(file.buffer.data(), file.bufferSize, int32_t(typefaceIndex), pixelSize, int16_t(glyphWidthPadding),
                    int16_t(glyphHeightPadding), &error))
    {
        LOG_ERROR("Cannot make a font of face %u of a TrueType file: %s", typefaceIndex, error.c_str());
        return {};
    }
    const uint16_t idx = m_fontHandles.alloc();
    if (idx == 0xFFFF)
    {
        LOG_ERROR("Cannot make another font: all %u font slots are taken", unsigned(kMaxFonts));
        return {};
    }
    CachedFont& slot = m_cachedFonts[idx];
    slot.fontInfo = font->getFontInfo();
    // These two fields are set from the request after the copy from the TrueType font. The largest
    // type, 0x3900, still fits a signed 16-bit field.
    slot.fontInfo.fontType = int16_t(fontType);
    slot.fontInfo.pixelSize = uint16_t(pixelSize);
    slot.trueTypeFont = std::move(font);
    slot.cachedGlyphs.clear();
    slot.masterFontHandle = {};
    slot.fileHandle = ttf;
    return {idx};
}

FontHandle FontManager::createScaledFontToPixelSize(FontHandle base, uint32_t pixelSize)
{
    if (!m_fontHandles.isValid(base.idx))
        return {};
    const FontInfo& baseInfo = m_cachedFonts[base.idx].fontInfo;
    // A base size of 0 would make the division below meaningless.
    if (baseInfo.pixelSize == 0)
        return {};
    const uint16_t idx = m_fontHandles.alloc();
    if (idx == 0xFFFF)
    {
        LOG_ERROR("Cannot make another font: all %u font slots are taken", unsigned(kMaxFonts));
        return {};
    }
    // A 48 pixel base scaled to 24 gives 0.5, so an ascender of 40 becomes 20. The factor relates
    // to the direct base, even if that is itself a scaled font.
    const float factor = float(pixelSize) / float(baseInfo.pixelSize);
    CachedFont& slot = m_cachedFonts[idx];
    slot.fontInfo = baseInfo;
    slot.fontInfo.pixelSize = uint16_t(pixelSize);
    slot.fontInfo.ascender *= factor;
    slot.fontInfo.descender *= factor;
    slot.fontInfo.lineGap *= factor;
    slot.fontInfo.maxAdvanceWidth *= factor;
    slot.fontInfo.underlineThickness *= factor;
    slot.fontInfo.underlinePosition *= factor;
    slot.fontInfo.scale = factor;
    slot.trueTypeFont.reset();
    slot.cachedGlyphs.clear();
    slot.masterFontHandle = base;
    slot.fileHandle = {};
    return {idx};
}

// The slot is emptied before its index is freed, so the next font to get it starts without old
// glyphs. Dropping the TrueType font also lifts the block on destroyTtf. Scaled fonts made from
// this one keep the glyphs they have already cached.
void FontManager::destroyFont(FontHandle handle)
{
    if (!m_fontHandles.isValid(handle.idx))
        return;
    CachedFont& slot = m_cachedFonts[handle.idx];
    slot.trueTypeFont.reset();
    slot.cachedGlyphs.clear();
    slot.masterFontHandle = {};
    slot.fileHandle = {};
    slot.fontInfo = FontInfo{};
    m_fontHandles.free(handle.idx);
}

// Expects the size as baked, before any scaling, because it describes the bitmap in m_buffer.
// Fractions are rounded up to whole texels: 10.2 x 7.5 takes 11 x 8. The result is the invalid
// region when the bitmap did not fit the scratch buffer, there is no atlas, or the atlas refuses
// it.
uint16_t FontManager::addGlyphRegion(GlyphInfo& glyph, bool bitmapFits, CodePoint codePoint)
{
    const uint16_t region = bitmapFits && m_atlas ? m_atlas->addRegion(uint16_t(std::ceil(glyph.width)), uint16_t(std::ceil(glyph.height)),
                                                                       m_buffer.data(), AtlasRegion::TYPE_GRAY, 0)
                                                  : Atlas::kInvalidRegion;
    if (region == Atlas::kInvalidRegion)
        LOG_WARNING("Glyph U+%04X (%g x %g) has no room in the glyph atlas: it is laid out but not drawn", codePoint,
                    double(glyph.width), double(glyph.height));
    return region;
}

bool FontManager::preloadGlyph(FontHandle handle, CodePoint codePoint)
{
    if (!m_fontHandles.isValid(handle.idx))
        return false;
    CachedFont& font = m_cachedFonts[handle.idx];
    if (font.cachedGlyphs.find(int32_t(codePoint)) != font.cachedGlyphs.end())
        return true;

    if (font.trueTypeFont)
    {
        GlyphInfo glyph;
        bool fits = true;
        // The detour through uint16_t keeps a negative field value from being sign-extended into
        // the upper bits.
        const uint32_t type = uint32_t(uint16_t(font.fontInfo.fontType));
        if (type == FONT_TYPE_ALPHA)
            fits = font.trueTypeFont->bakeGlyphAlpha(codePoint, glyph, m_buffer.data(), m_buffer.size());
        else if (isDistanceFieldFontType(type))
            fits = font.trueTypeFont->bakeGlyphDistance(codePoint, glyph, m_buffer.data(), m_buffer.size(), m_distanceScratch);
        // The region must be made before the metrics are scaled below, or its size would no longer
        // match the baked bitmap.
        glyph.regionIndex = addGlyphRegion(glyph, fits, codePoint);
        const float scale = font.fontInfo.scale;
        glyph.width *= scale;
        glyph.height *= scale;
        glyph.offset_x *= scale;
        glyph.offset_y *= scale;
        glyph.advance_x *= scale;
        glyph.advance_y *= scale;
        // The record is stored even without a region. Later requests then find it, so the glyph is
        // not baked again and the warning is not repeated.
        font.cachedGlyphs[int32_t(codePoint)] = glyph;
        return true;
    }

    const FontHandle master = font.masterFontHandle;
    // The master caches the glyph first, and may pass the request on if it is scaled too. A font
    // that named itself as master would recurse without end, hence the index check.
    if (!m_fontHandles.isValid(master.idx) || master.idx == handle.idx || !preloadGlyph(master, codePoint))
        return false;
    // The master's table may have grown: look both up again.
    CachedFont& scaled = m_cachedFonts[handle.idx];
    // at() finds the entry, because preloadGlyph returns true only when the code point is in the
    // table.
    const GlyphInfo& base = m_cachedFonts[master.idx].cachedGlyphs.at(int32_t(codePoint));
    // The copy keeps the region and glyph index of the master, so both fonts draw the same texels
    // at different quad sizes. bitmapScale is not touched: layout multiplies it with the scaled
    // width and height.
    GlyphInfo glyph = base;
    const float scale = scaled.fontInfo.scale;
    glyph.width *= scale;
    glyph.height *= scale;
    glyph.offset_x *= scale;
    glyph.offset_y *= scale;
    glyph.advance_x *= scale;
    glyph.advance_y *= scale;
    scaled.cachedGlyphs[int32_t(codePoint)] = glyph;
    return true;
}

bool FontManager::preloadGlyph(FontHandle handle, const wchar_t* string)
{
    if (!m_fontHandles.isValid(handle.idx) || !m_cachedFonts[handle.idx].trueTypeFont)
        return false;
    if (!string)
        return true;
    // Each wchar_t is taken as one code point. Glyphs cached before a failure stay cached.
    for (const wchar_t* c = string; *c; ++c)
        if (!preloadGlyph(handle, CodePoint(*c)))
            return false;
    return true;
}

const GlyphInfo* FontManager::getGlyphInfo(FontHandle handle, CodePoint codePoint)
{
    if (!m_fontHandles.isValid(handle.idx))
        return nullptr;
    {
        const auto& glyphs = m_cachedFonts[handle.idx].cachedGlyphs;
        const auto cached = glyphs.find(int32_t(codePoint));
        if (cached != glyphs.end())
            return &cached->second;
    }
    if (!preloadGlyph(handle, codePoint))
        return nullptr;
    // Looked up afresh, because storing a glyph can move the records of the table.
    const auto& glyphs = m_cachedFonts[handle.idx].cachedGlyphs;
    const auto found = glyphs.find(int32_t(codePoint));
    return found != glyphs.end() ? &found->second : nullptr;
}

bool FontManager::addGlyphBitmap(FontHandle handle, CodePoint codePoint, uint16_t width, uint16_t height, uint16_t pitch, float extraScale,
                                 const uint8_t* bitmapBuffer, float glyphOffsetX, float glyphOffsetY)
{
    if (!m_fontHandles.isValid(handle.idx))
        return false;
    CachedFont& font = m_cachedFonts[handle.idx];
    // The first glyph stored for a code point wins: a second image is ignored and still reports
    // success.
    if (font.cachedGlyphs.find(int32_t(codePoint)) != font.cachedGlyphs.end())
        return true;
    const size_t rowBytes = size_t(width) * 4;
    if (!bitmapBuffer || pitch < rowBytes)
    {
        LOG_ERROR("Cannot add an image glyph U+%04X: rows of %u bytes are shorter than %zu", codePoint, unsigned(pitch), rowBytes);
        return false;
    }
    // The limit is 1048576 bytes, so a 512 x 512 image just fits and a 513 x 512 one does not.
    const bool fits = rowBytes * height <= m_buffer.size();
    // Rows are packed tightly for the atlas. With a width of 10 and a pitch of 64, row 2 is read
    // at byte 128 and written at byte 80.
    if (fits)
        for (uint32_t row = 0; row < height; ++row)
            std::memcpy(m_buffer.data() + row * rowBytes, bitmapBuffer + size_t(row) * pitch, rowBytes);
    GlyphInfo glyph;
    // Width and height stay in image texels, while offsets and advances are scaled here; layout
    // applies bitmapScale to the size when it draws. A 32 texel wide image at scale 0.5 keeps
    // width 32, advances 16 and is drawn 16 wide.
    glyph.width = float(width);
    glyph.height = float(height);
    glyph.offset_x = glyphOffsetX * extraScale;
    glyph.offset_y = glyphOffsetY * extraScale;
    glyph.advance_x = float(width) * extraScale;
    glyph.advance_y = float(height) * extraScale;
    glyph.bitmapScale = extraScale;
    glyph.regionIndex = fits && m_atlas ? m_atlas->addRegion(width, height, m_buffer.data(), AtlasRegion::TYPE_BGRA8, 0) : Atlas::kInvalidRegion;
    if (glyph.regionIndex == Atlas::kInvalidRegion)
        LOG_WARNING("Image glyph U+%04X (%u x %u) has no room in the glyph atlas: it is laid out but not drawn", codePoint,
                    unsigned(width), unsigned(height));
    font.cachedGlyphs[int32_t(codePoint)] = glyph;
    return true;
}

// Only the region index changes, and nothing is cached: the caller keeps the record. The data must
// hold the width times the height, both rounded up, in bytes. When the atlas refuses it, the index
// becomes the invalid region; with no atlas it keeps its old value.
bool FontManager::addBitmap(GlyphInfo& ioGlyph, const uint8_t* data)
{
    if (!m_atlas)
        return false;
    ioGlyph.regionIndex = m_atlas->addRegion(uint16_t(std::ceil(ioGlyph.width)), uint16_t(std::ceil(ioGlyph.height)), data,
                                             AtlasRegion::TYPE_GRAY, 0);
    return ioGlyph.regionIndex != Atlas::kInvalidRegion;
}

// The reference points into the font's slot, so its contents change once the font is destroyed or
// the slot is used again.
const FontInfo& FontManager::getFontInfo(FontHandle handle) const
{
    return m_fontHandles.isValid(handle.idx) ? m_cachedFonts[handle.idx].fontInfo : m_invalidFontInfo;
}

float FontManager::getKerning(FontHandle handle, CodePoint previous, CodePoint codePoint)
{
    if (!m_fontHandles.isValid(handle.idx))
        return 0.0f;
    const CachedFont& font = m_cachedFonts[handle.idx];
    if (font.trueTypeFont)
        return float(font.trueTypeFont->getKernAdvance(previous, codePoint)) * font.trueTypeFont->getScale();
    if (!m_fontHandles.isValid(font.masterFontHandle.idx))
        return 0.0f;
    const CachedFont& master = m_cachedFonts[font.masterFontHandle.idx];
    if (!master.trueTypeFont)
        return 0.0f;
    return float(master.trueTypeFont->getKernAdvance(previous, codePoint)) * master.trueTypeFont->getScale() * font.fontInfo.scale;
}

// Both records must come from this font or its master, since a glyph index means nothing in
// another font.
float FontManager::getGlyphKerning(FontHandle handle, const GlyphInfo& previous, const GlyphInfo& glyph) const
{
    if (!m_fontHandles.isValid(handle.idx))
        return 0.0f;
    const CachedFont& font = m_cachedFonts[handle.idx];
    if (font.trueTypeFont)
        return float(font.trueTypeFont->getGlyphKernAdvance(previous.glyphIndex, glyph.glyphIndex)) * font.trueTypeFont->getScale();
    if (!m_fontHandles.isValid(font.masterFontHandle.idx))
        return 0.0f;
    const CachedFont& master = m_cachedFonts[font.masterFontHandle.idx];
    if (!master.trueTypeFont)
        return 0.0f;
    return float(master.trueTypeFont->getGlyphKernAdvance(previous.glyphIndex, glyph.glyphIndex)) * master.trueTypeFont->getScale() *
           font.fontInfo.scale;
}
