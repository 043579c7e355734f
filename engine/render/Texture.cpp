// Texture settings: the reflected formats, wrap and sampling modes and TextureMeta, and the
// converter options made from them.

#include "render/Texture.h"

#include <image/image.h>

static_assert(uint32_t(TextureFormat::Count) == uint32_t(image::TextureFormat::Count));
static_assert(uint32_t(TextureFormat::ASTC12x12) == uint32_t(image::TextureFormat::ASTC12x12));

REFLECT_BEGIN(TextureMeta)
REFLECT_FIELD(hasMips);
REFLECT_FIELD(wrapMode);
REFLECT_FIELD(formatEnum);
REFLECT_FIELD(isNormalMap);
REFLECT_FIELD(isDirectXNormal);
REFLECT_FIELD(samplingMode);
REFLECT_FIELD(isCubemap);
REFLECT_FIELD(isSrgbIn);
REFLECT_FIELD(isSrgbOut);
REFLECT_FIELD(maxSize);
REFLECT_FIELD(preMultiplyAlpha);
REFLECT_FIELD(sameSizeForAllPlatforms);
REFLECT_FIELD(enableReadOnCPUInEditor);
REFLECT_END()

REGISTER_REFLECTED_TYPE(TextureWrapMode)
REGISTER_REFLECTED_TYPE(TextureSamplingMode)
REGISTER_REFLECTED_TYPE(TextureFormat)

bool SupportsSrgb(TextureFormat format)
{
    switch (format)
    {
    case TextureFormat::BC1:
    case TextureFormat::BC2:
    case TextureFormat::BC3:
    case TextureFormat::BC7:
    case TextureFormat::ETC2:
    case TextureFormat::ETC2A:
    case TextureFormat::ETC2A1:
    case TextureFormat::PTC12:
    case TextureFormat::PTC14:
    case TextureFormat::PTC12A:
    case TextureFormat::PTC14A:
    case TextureFormat::ASTC4x4:
    case TextureFormat::ASTC5x4:
    case TextureFormat::ASTC5x5:
    case TextureFormat::ASTC6x5:
    case TextureFormat::ASTC6x6:
    case TextureFormat::ASTC8x6:
    case TextureFormat::ASTC8x8:
    case TextureFormat::ASTC10x5:
    case TextureFormat::ASTC10x6:
    case TextureFormat::ASTC10x8:
    case TextureFormat::ASTC10x10:
    case TextureFormat::ASTC12x10:
    case TextureFormat::ASTC12x12:
    case TextureFormat::RGB8:
    case TextureFormat::RGBA8: return true;
    default: return false;
    }
}

texturec::Options TextureConvertOptions(const TextureMeta& meta, const TextureOptionsConfig& config)
{
    int32_t maxSize = meta.maxSize;
    TextureFormat format = meta.formatEnum;
    const bool mobile = config.targetPlatform == Platform::Web || config.targetPlatform == Platform::Android;
    if (config.applyPlatformRules && mobile && image::isCompressed(image::TextureFormat::Enum(format)))
    {
        const int32_t cap = config.maxCompressedImageSize;
        if (!meta.sameSizeForAllPlatforms && cap > 0 && !(maxSize > 0 && maxSize < cap))
            maxSize = cap;
        if (format < TextureFormat::ASTC4x4 || format > TextureFormat::ASTC12x12)
            format = TextureFormat::ASTC4x4;
    }

    texturec::Options options;
    options.maxSize = maxSize > 0 ? uint32_t(maxSize) : UINT32_MAX;
    options.mipSkip = 0;
    options.edge = 0.0f;
    options.format = image::TextureFormat::Enum(format);
    options.quality = image::Quality::Default;
    options.radiance = meta.isCubemap ? image::LightingModel::Ggx : image::LightingModel::Count;
    options.mips = meta.hasMips;
    options.normalMap = meta.isNormalMap;
    options.flipY = meta.isNormalMap && meta.isDirectXNormal;
    options.pma = meta.preMultiplyAlpha;
    options.linearIn = !meta.isSrgbIn || meta.isNormalMap;
    options.linearOut = (!meta.isSrgbOut || meta.isNormalMap) ? true : !SupportsSrgb(format);
    return options;
}
