// Block codecs: BC1-BC5 through libsquish, ASTC through libastcenc.

#include "ImageInternal.h"

#include <astcenc.h>
#include <squish.h>

#include <vector>

namespace image
{
namespace
{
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

bool AstcBlock(TextureFormat::Enum format, unsigned& outX, unsigned& outY)
{
    if (format < TextureFormat::ASTC4x4 || format > TextureFormat::ASTC12x12)
        return false;
    const ImageBlockInfo& info = getBlockInfo(format);
    outX = info.blockWidth;
    outY = info.blockHeight;
    return true;
}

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

bool encodeBc(const uint8_t* rgba8, uint32_t width, uint32_t height, void* dst, TextureFormat::Enum format, Quality::Enum quality)
{
    const int flag = SquishFormatFlag(format);
    if (!flag)
        return false;
    squish::CompressImage(rgba8, int(width), int(height), int(width * 4), dst, flag | SquishFitFlag(quality));
    return true;
}

bool decodeBc(uint8_t* rgba8, uint32_t width, uint32_t height, const void* src, TextureFormat::Enum format)
{
    const int flag = SquishFormatFlag(format);
    if (!flag)
        return false;
    squish::DecompressImage(rgba8, int(width), int(height), int(width * 4), src, flag);
    if (format == TextureFormat::BC4 || format == TextureFormat::BC5)
    {
        // The GPU reads missing channels as 0 (green, blue) and 1 (alpha).
        for (size_t i = 0; i < size_t(width) * height; ++i)
        {
            if (format == TextureFormat::BC4)
                rgba8[i * 4 + 1] = 0;
            rgba8[i * 4 + 2] = 0;
            rgba8[i * 4 + 3] = 255;
        }
    }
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
    status = astcenc_context_alloc(&config, 1, &context);
    if (status != ASTCENC_SUCCESS)
    {
        QX_IMAGE_ERROR(err, "astc encoder: %s", astcenc_get_error_string(status));
        return false;
    }
    const size_t sliceBytes = size_t(width) * height * (srcIsFloat ? 16 : 4);
    std::vector<void*> slices(depth);
    for (uint32_t z = 0; z < depth; ++z)
        slices[z] = const_cast<uint8_t*>(static_cast<const uint8_t*>(src) + z * sliceBytes);
    astcenc_image image{width, height, depth, srcIsFloat ? ASTCENC_TYPE_F32 : ASTCENC_TYPE_U8, slices.data()};
    // Normal maps keep X in red, green and blue and Y in alpha, the layout the normal-map
    // error metric expects.
    const astcenc_swizzle swizzle = normal ? astcenc_swizzle{ASTCENC_SWZ_R, ASTCENC_SWZ_R, ASTCENC_SWZ_R, ASTCENC_SWZ_G}
                                           : astcenc_swizzle{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    const size_t outBytes = mipSize(format, width, height, depth);
    status = astcenc_compress_image(context, &image, &swizzle, static_cast<uint8_t*>(dst), outBytes, 0);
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
    const astcenc_swizzle swizzle{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    const astcenc_error status =
        astcenc_decompress_image(context, static_cast<const uint8_t*>(src), mipSize(format, width, height, depth), &image, &swizzle, 0);
    astcenc_context_free(context);
    return status == ASTCENC_SUCCESS;
}

} // namespace image
