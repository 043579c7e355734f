// Texture format table: block sizes, bits per pixel and names of every texture format, and
// the storage arithmetic built on them (mip extents, mip sizes, calcTextureSize).

#include "Context.h"

#include <algorithm>

namespace gfx::detail
{
namespace
{
// name, bpp, block w, block h, block bytes, min blocks x, min blocks y, depth, stencil, compressed
constexpr FormatInfo kFormats[TextureFormat::Count + 1] = {
    {"BC1", 4, 4, 4, 8, 1, 1, 0, 0, true},
    {"BC2", 8, 4, 4, 16, 1, 1, 0, 0, true},
    {"BC3", 8, 4, 4, 16, 1, 1, 0, 0, true},
    {"BC4", 4, 4, 4, 8, 1, 1, 0, 0, true},
    {"BC5", 8, 4, 4, 16, 1, 1, 0, 0, true},
    {"BC6H", 8, 4, 4, 16, 1, 1, 0, 0, true},
    {"BC7", 8, 4, 4, 16, 1, 1, 0, 0, true},
    {"ETC1", 4, 4, 4, 8, 1, 1, 0, 0, true},
    {"ETC2", 4, 4, 4, 8, 1, 1, 0, 0, true},
    {"ETC2A", 8, 4, 4, 16, 1, 1, 0, 0, true},
    {"ETC2A1", 4, 4, 4, 8, 1, 1, 0, 0, true},
    {"EACR11", 4, 4, 4, 8, 1, 1, 0, 0, true},
    {"EACR11S", 4, 4, 4, 8, 1, 1, 0, 0, true},
    {"EACRG11", 8, 4, 4, 16, 1, 1, 0, 0, true},
    {"EACRG11S", 8, 4, 4, 16, 1, 1, 0, 0, true},
    {"PTC12", 2, 8, 4, 8, 2, 2, 0, 0, true},
    {"PTC14", 4, 4, 4, 8, 2, 2, 0, 0, true},
    {"PTC12A", 2, 8, 4, 8, 2, 2, 0, 0, true},
    {"PTC14A", 4, 4, 4, 8, 2, 2, 0, 0, true},
    {"PTC22", 2, 8, 4, 8, 2, 2, 0, 0, true},
    {"PTC24", 4, 4, 4, 8, 2, 2, 0, 0, true},
    {"ATC", 4, 4, 4, 8, 1, 1, 0, 0, true},
    {"ATCE", 8, 4, 4, 16, 1, 1, 0, 0, true},
    {"ATCI", 8, 4, 4, 16, 1, 1, 0, 0, true},
    {"ASTC4x4", 8, 4, 4, 16, 1, 1, 0, 0, true},
    {"ASTC5x4", 6, 5, 4, 16, 1, 1, 0, 0, true},
    {"ASTC5x5", 5, 5, 5, 16, 1, 1, 0, 0, true},
    {"ASTC6x5", 4, 6, 5, 16, 1, 1, 0, 0, true},
    {"ASTC6x6", 4, 6, 6, 16, 1, 1, 0, 0, true},
    {"ASTC8x5", 3, 8, 5, 16, 1, 1, 0, 0, true},
    {"ASTC8x6", 3, 8, 6, 16, 1, 1, 0, 0, true},
    {"ASTC8x8", 2, 8, 8, 16, 1, 1, 0, 0, true},
    {"ASTC10x5", 3, 10, 5, 16, 1, 1, 0, 0, true},
    {"ASTC10x6", 2, 10, 6, 16, 1, 1, 0, 0, true},
    {"ASTC10x8", 2, 10, 8, 16, 1, 1, 0, 0, true},
    {"ASTC10x10", 1, 10, 10, 16, 1, 1, 0, 0, true},
    {"ASTC12x10", 1, 12, 10, 16, 1, 1, 0, 0, true},
    {"ASTC12x12", 1, 12, 12, 16, 1, 1, 0, 0, true},
    {"Unknown", 0, 1, 1, 0, 1, 1, 0, 0, false},
    {"R1", 1, 8, 1, 1, 1, 1, 0, 0, false},
    {"A8", 8, 1, 1, 1, 1, 1, 0, 0, false},
    {"R8", 8, 1, 1, 1, 1, 1, 0, 0, false},
    {"R8I", 8, 1, 1, 1, 1, 1, 0, 0, false},
    {"R8U", 8, 1, 1, 1, 1, 1, 0, 0, false},
    {"R8S", 8, 1, 1, 1, 1, 1, 0, 0, false},
    {"R16", 16, 1, 1, 2, 1, 1, 0, 0, false},
    {"R16I", 16, 1, 1, 2, 1, 1, 0, 0, false},
    {"R16U", 16, 1, 1, 2, 1, 1, 0, 0, false},
    {"R16F", 16, 1, 1, 2, 1, 1, 0, 0, false},
    {"R16S", 16, 1, 1, 2, 1, 1, 0, 0, false},
    {"R32I", 32, 1, 1, 4, 1, 1, 0, 0, false},
    {"R32U", 32, 1, 1, 4, 1, 1, 0, 0, false},
    {"R32F", 32, 1, 1, 4, 1, 1, 0, 0, false},
    {"RG8", 16, 1, 1, 2, 1, 1, 0, 0, false},
    {"RG8I", 16, 1, 1, 2, 1, 1, 0, 0, false},
    {"RG8U", 16, 1, 1, 2, 1, 1, 0, 0, false},
    {"RG8S", 16, 1, 1, 2, 1, 1, 0, 0, false},
    {"RG16", 32, 1, 1, 4, 1, 1, 0, 0, false},
    {"RG16I", 32, 1, 1, 4, 1, 1, 0, 0, false},
    {"RG16U", 32, 1, 1, 4, 1, 1, 0, 0, false},
    {"RG16F", 32, 1, 1, 4, 1, 1, 0, 0, false},
    {"RG16S", 32, 1, 1, 4, 1, 1, 0, 0, false},
    {"RG32I", 64, 1, 1, 8, 1, 1, 0, 0, false},
    {"RG32U", 64, 1, 1, 8, 1, 1, 0, 0, false},
    {"RG32F", 64, 1, 1, 8, 1, 1, 0, 0, false},
    {"RGB8", 24, 1, 1, 3, 1, 1, 0, 0, false},
    {"RGB8I", 24, 1, 1, 3, 1, 1, 0, 0, false},
    {"RGB8U", 24, 1, 1, 3, 1, 1, 0, 0, false},
    {"RGB8S", 24, 1, 1, 3, 1, 1, 0, 0, false},
    {"RGB9E5F", 32, 1, 1, 4, 1, 1, 0, 0, false},
    {"BGRA8", 32, 1, 1, 4, 1, 1, 0, 0, false},
    {"RGBA8", 32, 1, 1, 4, 1, 1, 0, 0, false},
    {"RGBA8I", 32, 1, 1, 4, 1, 1, 0, 0, false},
    {"RGBA8U", 32, 1, 1, 4, 1, 1, 0, 0, false},
    {"RGBA8S", 32, 1, 1, 4, 1, 1, 0, 0, false},
    {"RGBA16", 64, 1, 1, 8, 1, 1, 0, 0, false},
    {"RGBA16I", 64, 1, 1, 8, 1, 1, 0, 0, false},
    {"RGBA16U", 64, 1, 1, 8, 1, 1, 0, 0, false},
    {"RGBA16F", 64, 1, 1, 8, 1, 1, 0, 0, false},
    {"RGBA16S", 64, 1, 1, 8, 1, 1, 0, 0, false},
    {"RGBA32I", 128, 1, 1, 16, 1, 1, 0, 0, false},
    {"RGBA32U", 128, 1, 1, 16, 1, 1, 0, 0, false},
    {"RGBA32F", 128, 1, 1, 16, 1, 1, 0, 0, false},
    {"B5G6R5", 16, 1, 1, 2, 1, 1, 0, 0, false},
    {"R5G6B5", 16, 1, 1, 2, 1, 1, 0, 0, false},
    {"BGRA4", 16, 1, 1, 2, 1, 1, 0, 0, false},
    {"RGBA4", 16, 1, 1, 2, 1, 1, 0, 0, false},
    {"BGR5A1", 16, 1, 1, 2, 1, 1, 0, 0, false},
    {"RGB5A1", 16, 1, 1, 2, 1, 1, 0, 0, false},
    {"RGB10A2", 32, 1, 1, 4, 1, 1, 0, 0, false},
    {"RG11B10F", 32, 1, 1, 4, 1, 1, 0, 0, false},
    {"UnknownDepth", 0, 1, 1, 0, 1, 1, 0, 0, false},
    {"D16", 16, 1, 1, 2, 1, 1, 16, 0, false},
    {"D24", 32, 1, 1, 4, 1, 1, 24, 0, false},
    {"D24S8", 32, 1, 1, 4, 1, 1, 24, 8, false},
    {"D32", 32, 1, 1, 4, 1, 1, 32, 0, false},
    {"D16F", 16, 1, 1, 2, 1, 1, 16, 0, false},
    {"D24F", 32, 1, 1, 4, 1, 1, 24, 0, false},
    {"D32F", 32, 1, 1, 4, 1, 1, 32, 0, false},
    {"D0S8", 8, 1, 1, 1, 1, 1, 0, 8, false},
    {"Count", 0, 1, 1, 0, 1, 1, 0, 0, false},
};
static_assert(sizeof(kFormats) / sizeof(kFormats[0]) == TextureFormat::Count + 1);
} // namespace

const FormatInfo& GetFormatInfo(TextureFormat::Enum format)
{
    const uint32_t index = uint32_t(format) < uint32_t(TextureFormat::Count) ? uint32_t(format) : uint32_t(TextureFormat::Count);
    return kFormats[index];
}

bool IsDepthFormat(TextureFormat::Enum format) { return format > TextureFormat::UnknownDepth && format < TextureFormat::Count; }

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
    uint32_t w = std::max<uint32_t>(1, width >> mip);
    uint32_t h = std::max<uint32_t>(1, height >> mip);
    if (info.compressed)
    {
        w = std::max<uint32_t>(info.blockWidth * info.minBlockX, (w + info.blockWidth - 1) / info.blockWidth * info.blockWidth);
        h = std::max<uint32_t>(info.blockHeight * info.minBlockY, (h + info.blockHeight - 1) / info.blockHeight * info.blockHeight);
    }
    outWidth = w;
    outHeight = h;
}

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
    const uint32_t d = cubeMap ? 1 : std::max<uint32_t>(1, depth);
    const uint32_t layers = std::max<uint32_t>(1, numLayers);
    const uint8_t mips = hasMips ? CountMips(w, h, d) : 1;
    const uint32_t sides = cubeMap ? 6 : 1;

    uint64_t total = 0;
    for (uint8_t mip = 0; mip < mips; ++mip)
    {
        const uint32_t mw = std::max<uint32_t>(1, w >> mip);
        const uint32_t mh = std::max<uint32_t>(1, h >> mip);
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
    info.storageSize = total > UINT32_MAX ? UINT32_MAX : uint32_t(total);
}

const char* getName(TextureFormat::Enum format) { return GetFormatInfo(format).name; }

} // namespace gfx
