// TrueType files: the face's checks, its metrics, and glyphs baked as coverage and as distance
// fields (ASCII, a few accented and symbol code points, and two the input's first bytes name),
// with kerning between them. Seed: the UI font the build copies.

#include "FuzzSupport.h"

#include "ui/font/TrueTypeFont.h"

#include <string>
#include <vector>

namespace
{
std::vector<qx_fuzz::Seed> MakeSeeds()
{
    return {{"ui_font.ttf", qx_fuzz::ReadFile(QX_FUZZ_UI_FONT)}};
}
} // namespace

QX_FUZZ_INITIALIZE_WITH_SEEDS(&MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes(data, data + size);
    uint32_t offset = 0;
    std::string error;
    if (!TrueTypeFont::checkFile(bytes.data(), uint32_t(bytes.size()), 0, offset, error))
        return 0;
    TrueTypeFont font;
    if (!font.init(bytes.data(), uint32_t(bytes.size()), 0, 24, 4, 4, &error))
        return 0;
    font.getFontInfo();
    std::vector<uint8_t> bitmap(64 * 64);
    std::vector<uint8_t> scratch;
    std::vector<CodePoint> codePoints = {0x20AC, 0xE9, 0x416, 0x2603, 0x1F600, 0xFFFF};
    for (CodePoint c = 32; c < 127; ++c)
        codePoints.push_back(c);
    if (size >= 4)
        codePoints.push_back(CodePoint(data[size - 1] | data[size - 2] << 8 | (data[size - 3] & 1) << 16));
    int32_t previous = 0;
    for (CodePoint c : codePoints)
    {
        GlyphInfo glyph;
        font.bakeGlyphAlpha(c, glyph, bitmap.data(), bitmap.size());
        font.bakeGlyphDistance(c, glyph, bitmap.data(), bitmap.size(), scratch);
        font.getGlyphKernAdvance(previous, glyph.glyphIndex);
        previous = glyph.glyphIndex;
    }
    font.getKernAdvance('A', 'V');
    return 0;
}
