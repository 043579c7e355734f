// The storage arithmetic of texture formats (mip extents, mip sizes, calcTextureSize) over the
// shared format table (gfx/TextureFormat.h).

#include "Context.h"

#include <algorithm>

namespace gfx::detail
{
const FormatInfo& GetFormatInfo(TextureFormat::Enum format) { return getTextureFormatInfo(format); }

// Depth formats sit in one contiguous run of the enum, so two comparisons suffice. Both bounds are
// exclusive: the UnknownDepth marker and Count are not depth formats.
bool IsDepthFormat(TextureFormat::Enum format) { return format > TextureFormat::UnknownDepth && format < TextureFormat::Count; }

// Counts the halvings of the largest side down to 1, plus the base level. 256x64x1 gives 9 and
// 5x3x1 gives 3 (5, 2, 1); an extent of all zeros still gives 1.
uint8_t CountMips(uint32_t width, uint32_t height, uint32_t depth)
{
    uint32_t largest = std::max(width, std::max(height, depth));
    uint8_t mips = 1;
    while (largest > 1)
    {
        largest >>= 1;
        ++mips;
    }
    return mips;
}

void MipExtent(TextureFormat::Enum format, uint32_t width, uint32_t height, uint32_t mip, uint32_t& outWidth, uint32_t& outHeight)
{
    const FormatInfo& info = GetFormatInfo(format);
    // Each level is shifted from the base extent, not from the previous level, and stops at 1 so
    // that the short side of a narrow texture never reaches 0.
    uint32_t w = std::max<uint32_t>(1, width >> mip);
    uint32_t h = std::max<uint32_t>(1, height >> mip);
    if (info.compressed)
    {
        // Rounds up to whole blocks after the shift, then applies the format's minimum block
        // count. With 4-texel blocks and a minimum of one, width 10 at mip 2 becomes 2 and then 4;
        // a minimum of two makes it 8.
        w = std::max<uint32_t>(info.blockWidth * info.minBlockX, (w + info.blockWidth - 1) / info.blockWidth * info.blockWidth);
        h = std::max<uint32_t>(info.blockHeight * info.minBlockY, (h + info.blockHeight - 1) / info.blockHeight * info.blockHeight);
    }
    outWidth = w;
    outHeight = h;
}

// Takes the extents of the level itself, already shifted by the caller, and rounds them up to
// blocks here. Depth counts whole slices, and 0 is treated as 1.
uint32_t MipSize(TextureFormat::Enum format, uint32_t width, uint32_t height, uint32_t depth)
{
    const FormatInfo& info = GetFormatInfo(format);
    const uint32_t blocksX = std::max<uint32_t>(info.minBlockX, (width + info.blockWidth - 1) / info.blockWidth);
    const uint32_t blocksY = std::max<uint32_t>(info.minBlockY, (height + info.blockHeight - 1) / info.blockHeight);
    return blocksX * blocksY * info.blockSize * std::max<uint32_t>(1, depth);
}

} // namespace gfx::detail

namespace gfx
{
using namespace detail;

void calcTextureSize(TextureInfo& info, uint16_t width, uint16_t height, uint16_t depth, bool cubeMap, bool hasMips,
                     uint16_t numLayers, TextureFormat::Enum format)
{
    const uint32_t w = std::max<uint32_t>(1, width);
    const uint32_t h = std::max<uint32_t>(1, height);
    // A cube map ignores the depth argument; its six faces are counted through sides instead.
    const uint32_t d = cubeMap ? 1 : std::max<uint32_t>(1, depth);
    const uint32_t layers = std::max<uint32_t>(1, numLayers);
    const uint8_t mips = hasMips ? CountMips(w, h, d) : 1;
    const uint32_t sides = cubeMap ? 6 : 1;

    uint64_t total = 0;
    for (uint8_t mip = 0; mip < mips; ++mip)
    {
        const uint32_t mw = std::max<uint32_t>(1, w >> mip);
        const uint32_t mh = std::max<uint32_t>(1, h >> mip);
        // Depth shrinks with each level, whereas layers and cube faces do not, so those are
        // multiplied in once after the loop.
        const uint32_t md = std::max<uint32_t>(1, d >> mip);
        total += MipSize(format, mw, mh, md);
    }
    total *= sides * layers;

    info.format = format;
    info.width = uint16_t(w);
    info.height = uint16_t(h);
    info.depth = uint16_t(d);
    info.numLayers = uint16_t(layers);
    info.numMips = mips;
    info.bitsPerPixel = GetFormatInfo(format).bitsPerPixel;
    info.cubeMap = cubeMap;
    // The sum is kept in 64 bits so that a total too large for the field saturates at UINT32_MAX
    // instead of wrapping to a small number.
    info.storageSize = total > UINT32_MAX ? UINT32_MAX : uint32_t(total);
}

const char* getName(TextureFormat::Enum format) { return GetFormatInfo(format).name; }

} // namespace gfx
