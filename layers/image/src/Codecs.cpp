// Block codecs: BC1-BC5 through libsquish (stb_dxt for the fastest quality, where it measures
// faster: see ImageBenchmarks.cpp), ASTC through libastcenc.

#include "ImageInternal.h"

#include <astcenc.h>
#include <squish.h>
#include <stb/stb_dxt.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace image
{
namespace
{
// Turns one image level of RGBA8 texels (or float texels, for ASTC encoding) into BC or ASTC
// blocks and back. The BC entry points map the format to a libsquish flag, where zero means the
// format is not BC1 to BC5, and then choose a coder: stb_dxt for the fastest qualities, the local
// BC4/BC5 decoder for those two formats, libsquish for the rest. The ASTC entry points look up the
// block footprint, build a context for the single call and free it before returning. No state
// survives between calls, and the caller supplies an output buffer large enough for the whole
// result.
int SquishFormatFlag(TextureFormat::Enum format)
{
    switch (format)
    {
    case TextureFormat::BC1: return squish::kDxt1;
    case TextureFormat::BC2: return squish::kDxt3;
    case TextureFormat::BC3: return squish::kDxt5;
    case TextureFormat::BC4: return squish::kBc4;
    case TextureFormat::BC5: return squish::kBc5;
    default: return 0;
    }
}

// Each normal-map quality shares the fit of its plain counterpart. Both default qualities fall
// through to the cluster fit, which costs more than the range fit and less than the iterative one.
int SquishFitFlag(Quality::Enum quality)
{
    switch (quality)
    {
    case Quality::Fastest:
    case Quality::NormalMapFastest: return squish::kColourRangeFit;
    case Quality::Highest:
    case Quality::NormalMapHighest: return squish::kColourIterativeClusterFit;
    default: return squish::kColourClusterFit;
    }
}

// Relies on the ASTC formats being contiguous in the enum between the two bounds. On false the
// outputs are left untouched, so callers must test the result before using them.
bool AstcBlock(TextureFormat::Enum format, unsigned& outX, unsigned& outY)
{
    if (format < TextureFormat::ASTC4x4 || format > TextureFormat::ASTC12x12)
        return false;
    const ImageBlockInfo& info = getBlockInfo(format);
    outX = info.blockWidth;
    outY = info.blockHeight;
    return true;
}

// In encodeAstc this decides the error metric, the channel swizzle and the colour profile
// together, so a new normal-map quality has to be added here as well as in the preset and fit
// switches.
bool IsNormalQuality(Quality::Enum quality)
{
    return quality == Quality::NormalMapDefault || quality == Quality::NormalMapHighest || quality == Quality::NormalMapFastest;
}

float AstcPreset(Quality::Enum quality)
{
    switch (quality)
    {
    case Quality::Fastest:
    case Quality::NormalMapFastest: return ASTCENC_PRE_FASTEST;
    case Quality::Highest:
    case Quality::NormalMapHighest: return ASTCENC_PRE_THOROUGH;
    default: return ASTCENC_PRE_MEDIUM;
    }
}
} // namespace

namespace
{
bool IsFastest(Quality::Enum quality) { return quality == Quality::Fastest || quality == Quality::NormalMapFastest; }

/// True when a texel of the 4x4 RGBA8 block has alpha below 128.
bool HasPunchThrough(const uint8_t* block)
{
    // Starts at the highest alpha, so a fully opaque block ends at 255 and fails the test. Alpha
    // 128 still counts as opaque and 127 does not.
    uint8_t lowest = 255;
    for (uint32_t i = 0; i < 16; ++i)
        lowest = std::min(lowest, block[i * 4 + 3]);
    return lowest < 128;
}

/// BC1, BC3, BC4 and BC5 through stb_dxt, block by block (edge blocks repeat the last row and
/// column). A BC1 block with alpha below 128 goes to libsquish, which keeps its punch-through
/// texels as the other qualities do (stb_dxt ignores alpha in BC1).
void EncodeBcStb(const uint8_t* rgba8, uint32_t width, uint32_t height, uint8_t* dst, TextureFormat::Enum format)
{
    // Rounds up to whole blocks: a width of 5 gives (5 + 3) / 4 = 2 blocks.
    const uint32_t blocksX = (width + 3) / 4;
    const uint32_t blocksY = (height + 3) / 4;
    for (uint32_t by = 0; by < blocksY; ++by)
        for (uint32_t bx = 0; bx < blocksX; ++bx)
        {
            uint8_t block[64];
            // Blocks that lie fully inside the image are copied four texels (16 bytes) at a time;
            // only blocks crossing the right or bottom edge need the clamped copy per texel.
            if (bx * 4 + 4 <= width && by * 4 + 4 <= height)
                for (uint32_t row = 0; row < 4; ++row)
                    std::memcpy(block + row * 16, rgba8 + ((size_t(by) * 4 + row) * width + bx * 4) * 4, 16);
            else
                for (uint32_t i = 0; i < 16; ++i)
                {
                    // With width 6 and bx 1 the four columns read x = 4, 5, 5, 5. The subtraction
                    // needs a width and height of at least 1, which encodeBc checks before
                    // calling.
                    const uint32_t x = std::min(bx * 4 + i % 4, width - 1);
                    const uint32_t y = std::min(by * 4 + i / 4, height - 1);
                    std::memcpy(block + i * 4, rgba8 + (size_t(y) * width + x) * 4, 4);
                }
            switch (format)
            {
            case TextureFormat::BC1:
                // Both branches write one 8-byte block, so the advance of dst is the same
                // whichever library encoded it.
                if (HasPunchThrough(block))
                    squish::Compress(block, dst, squish::kDxt1 | squish::kColourRangeFit);
                else
                    stb_compress_dxt_block(dst, block, 0, STB_DXT_NORMAL);
                dst += 8;
                break;
            case TextureFormat::BC3:
                // The third argument asks for an alpha block too, which makes the output 16 bytes
                // instead of 8.
                stb_compress_dxt_block(dst, block, 1, STB_DXT_NORMAL);
                dst += 16;
                break;
            case TextureFormat::BC4:
            {
                // The BC4 encoder takes 16 tightly packed single-channel values, so red is pulled
                // out of the RGBA texels first.
                uint8_t red[16];
                for (uint32_t i = 0; i < 16; ++i)
                    red[i] = block[i * 4];
                stb_compress_bc4_block(dst, red);
                dst += 8;
                break;
            }
            // Only BC5 gets here: encodeBc sends BC2 to libsquish and has already rejected formats
            // without a flag.
            default: // BC5
            {
                // The BC5 encoder takes red and green interleaved, two bytes a texel.
                uint8_t redGreen[32];
                for (uint32_t i = 0; i < 16; ++i)
                {
                    redGreen[i * 2] = block[i * 4];
                    redGreen[i * 2 + 1] = block[i * 4 + 1];
                }
                stb_compress_bc5_block(dst, redGreen);
                dst += 16;
                break;
            }
            }
        }
}
} // namespace

bool encodeBc(const uint8_t* rgba8, uint32_t width, uint32_t height, void* dst, TextureFormat::Enum format, Quality::Enum quality)
{
    // Checked before anything is written, so a false result leaves dst unchanged.
    const int flag = SquishFormatFlag(format);
    if (!flag)
        return false;
    // BC2 has no case in EncodeBcStb and would be written as BC5 there, so it stays with libsquish
    // at every quality. Empty images are kept out because the edge clamp subtracts 1 from the
    // size.
    if (IsFastest(quality) && format != TextureFormat::BC2 && width > 0 && height > 0)
    {
        EncodeBcStb(rgba8, width, height, static_cast<uint8_t*>(dst), format);
        return true;
    }
    // libsquish weighs red, green and blue alike (no metric given), as normal maps need.
    squish::CompressImage(rgba8, int(width), int(height), int(width * 4), dst, flag | SquishFitFlag(quality));
    return true;
}

namespace
{
/// One 8-byte BC4 block into 16 values (row-major).
void DecodeBc4Block(const uint8_t* block, uint8_t out[16])
{
    // The order of the two endpoints selects the palette. When the first is larger, six values are
    // interpolated: endpoints 255 and 0 give (6 * 255 + 0 + 3) / 7 = 219 as entry 2.
    const uint32_t e0 = block[0];
    const uint32_t e1 = block[1];
    uint8_t palette[8];
    palette[0] = uint8_t(e0);
    palette[1] = uint8_t(e1);
    if (e0 > e1)
        for (uint32_t i = 1; i < 7; ++i)
            palette[i + 1] = uint8_t(((7 - i) * e0 + i * e1 + 3) / 7);
    else
    {
        // Otherwise four values are interpolated and the last two entries are fixed at 0 and 255.
        // Endpoints 0 and 255 give (0 + 255 + 2) / 5 = 51 as entry 2. Adding half the divisor
        // rounds to nearest.
        for (uint32_t i = 1; i < 5; ++i)
            palette[i + 1] = uint8_t(((5 - i) * e0 + i * e1 + 2) / 5);
        palette[6] = 0;
        palette[7] = 255;
    }
    // Sixteen 3-bit indices fill the remaining six bytes, lowest bits first, so texel 5 sits at
    // bits 15 to 17 and straddles two bytes. Joining all 48 bits in one integer avoids handling
    // that split.
    uint64_t indices = 0;
    for (int i = 0; i < 6; ++i)
        indices |= uint64_t(block[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i)
        out[i] = palette[(indices >> (3 * i)) & 7];
}

/// BC4 and BC5 levels (libsquish's decoder reads these blocks as BC1).
void DecodeBc45(uint8_t* rgba8, uint32_t width, uint32_t height, const uint8_t* blocks, bool twoChannels)
{
    const uint32_t blocksX = std::max<uint32_t>(1, (width + 3) / 4);
    const uint32_t blocksY = std::max<uint32_t>(1, (height + 3) / 4);
    const uint32_t blockBytes = twoChannels ? 16 : 8;
    for (uint32_t by = 0; by < blocksY; ++by)
        for (uint32_t bx = 0; bx < blocksX; ++bx)
        {
            const uint8_t* block = blocks + (size_t(by) * blocksX + bx) * blockBytes;
            uint8_t red[16];
            // Zeroed so that BC4, which never fills it, yields green 0 in the texel loop.
            uint8_t green[16] = {};
            DecodeBc4Block(block, red);
            // A BC5 block is two BC4 blocks in a row, red first and green 8 bytes later.
            if (twoChannels)
                DecodeBc4Block(block + 8, green);
            for (uint32_t i = 0; i < 16; ++i)
            {
                const uint32_t x = bx * 4 + i % 4;
                const uint32_t y = by * 4 + i / 4;
                // Blocks on the right and bottom edges hold texels beyond the image; writing them
                // would spill into the next row or past the buffer.
                if (x >= width || y >= height)
                    continue;
                uint8_t* texel = rgba8 + (size_t(y) * width + x) * 4;
                // The GPU reads missing channels as 0 (green, blue) and 1 (alpha).
                texel[0] = red[i];
                texel[1] = green[i];
                texel[2] = 0;
                texel[3] = 255;
            }
        }
}
} // namespace

bool decodeBc(uint8_t* rgba8, uint32_t width, uint32_t height, const void* src, TextureFormat::Enum format)
{
    // Must come before the flag lookup, because SquishFormatFlag accepts BC4 and BC5 too and would
    // pass them on to libsquish's decoder.
    if (format == TextureFormat::BC4 || format == TextureFormat::BC5)
    {
        DecodeBc45(rgba8, width, height, static_cast<const uint8_t*>(src), format == TextureFormat::BC5);
        return true;
    }
    const int flag = SquishFormatFlag(format);
    if (!flag)
        return false;
    squish::DecompressImage(rgba8, int(width), int(height), int(width * 4), src, flag);
    return true;
}

bool encodeAstc(const void* src, bool srcIsFloat, uint32_t width, uint32_t height, uint32_t depth, void* dst, TextureFormat::Enum format,
                Quality::Enum quality, bool srgb, Error* err)
{
    unsigned blockX = 0;
    unsigned blockY = 0;
    if (!AstcBlock(format, blockX, blockY))
    {
        QX_IMAGE_ERROR(err, "no encoder for texture format %s", getName(format));
        return false;
    }
    // Normal maps hold directions rather than colours, so the sRGB profile is used only when the
    // quality is not a normal-map one, even if srgb is set.
    const bool normal = IsNormalQuality(quality);
    astcenc_config config;
    const unsigned flags = normal ? ASTCENC_FLG_MAP_NORMAL : 0;
    astcenc_error status =
        astcenc_config_init(srgb && !normal ? ASTCENC_PRF_LDR_SRGB : ASTCENC_PRF_LDR, blockX, blockY, 1, AstcPreset(quality), flags, &config);
    if (status != ASTCENC_SUCCESS)
    {
        QX_IMAGE_ERROR(err, "astc encoder: %s", astcenc_get_error_string(status));
        return false;
    }
    astcenc_context* context = nullptr;
    // Allocated for one thread, which is why the compress call below uses thread index 0.
    status = astcenc_context_alloc(&config, 1, &context);
    if (status != ASTCENC_SUCCESS)
    {
        QX_IMAGE_ERROR(err, "astc encoder: %s", astcenc_get_error_string(status));
        return false;
    }
    // A float texel takes 16 bytes and an 8-bit one 4; slices must follow each other without
    // padding.
    const size_t sliceBytes = size_t(width) * height * (srcIsFloat ? 16 : 4);
    std::vector<void*> slices(depth);
    // astcenc takes one pointer per slice, and its image struct has no const form. The cast is
    // only for that type, as compression reads the texels without changing them.
    for (uint32_t z = 0; z < depth; ++z)
        slices[z] = const_cast<uint8_t*>(static_cast<const uint8_t*>(src) + z * sliceBytes);
    astcenc_image image{width, height, depth, srcIsFloat ? ASTCENC_TYPE_F32 : ASTCENC_TYPE_U8, slices.data()};
    // Normal maps keep X in red, green and blue and Y in alpha, the layout the normal-map
    // error metric expects.
    const astcenc_swizzle swizzle = normal ? astcenc_swizzle{ASTCENC_SWZ_R, ASTCENC_SWZ_R, ASTCENC_SWZ_R, ASTCENC_SWZ_G}
                                           : astcenc_swizzle{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    const size_t outBytes = mipSize(format, width, height, depth);
    status = astcenc_compress_image(context, &image, &swizzle, static_cast<uint8_t*>(dst), outBytes, 0);
    // Freed before the status is tested, so both outcomes release the context.
    astcenc_context_free(context);
    if (status != ASTCENC_SUCCESS)
    {
        QX_IMAGE_ERROR(err, "astc encoder: %s", astcenc_get_error_string(status));
        return false;
    }
    return true;
}

bool decodeAstc(uint8_t* rgba8, uint32_t width, uint32_t height, uint32_t depth, const void* src, TextureFormat::Enum format)
{
    unsigned blockX = 0;
    unsigned blockY = 0;
    if (!AstcBlock(format, blockX, blockY))
        return false;
    astcenc_config config;
    // The preset only steers compression and has no effect on the decoded texels. The block depth
    // of 1 matches encodeAstc, which also uses 2D blocks for volumes.
    if (astcenc_config_init(ASTCENC_PRF_LDR, blockX, blockY, 1, ASTCENC_PRE_FASTEST, ASTCENC_FLG_DECOMPRESS_ONLY, &config) !=
        ASTCENC_SUCCESS)
        return false;
    astcenc_context* context = nullptr;
    if (astcenc_context_alloc(&config, 1, &context) != ASTCENC_SUCCESS)
        return false;
    std::vector<void*> slices(depth);
    for (uint32_t z = 0; z < depth; ++z)
        slices[z] = rgba8 + size_t(z) * width * height * 4;
    astcenc_image image{width, height, depth, ASTCENC_TYPE_U8, slices.data()};
    // Channels come out as stored. A normal map written by encodeAstc therefore decodes with X in
    // red, green and blue and Y in alpha.
    const astcenc_swizzle swizzle{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    const astcenc_error status =
        astcenc_decompress_image(context, static_cast<const uint8_t*>(src), mipSize(format, width, height, depth), &image, &swizzle, 0);
    astcenc_context_free(context);
    return status == ASTCENC_SUCCESS;
}

} // namespace image
