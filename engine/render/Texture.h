#pragma once
// Texture settings: the texel formats (numbered as the render device's), the sampler wrap and
// filter modes, and TextureMeta, the import settings of one image kept in its ".meta" file.
// TextureConvertOptions turns a TextureMeta into the converter's options (TextureCConvert.h);
// the texture importer and the "convert_texture" command both go through it.

#include "core/Platform.h"
#include "reflection/Reflection.h"
#include "render/TextureCConvert.h"
#include "serialization/Object.h"

#include <gfx/gfx.h>

#include <cstdint>

/// Texel formats, with the render device's names and numbers (a value converts to
/// gfx::TextureFormat and image::TextureFormat by number).
enum class TextureFormat : uint32_t
{
    BC1, BC2, BC3, BC4, BC5, BC6H, BC7,
    ETC1, ETC2, ETC2A, ETC2A1, EACR11, EACR11S, EACRG11, EACRG11S,
    PTC12, PTC14, PTC12A, PTC14A, PTC22, PTC24,
    ATC, ATCE, ATCI,
    ASTC4x4, ASTC5x4, ASTC5x5, ASTC6x5, ASTC6x6, ASTC8x5, ASTC8x6, ASTC8x8,
    ASTC10x5, ASTC10x6, ASTC10x8, ASTC10x10, ASTC12x10, ASTC12x12,
    Unknown,
    R1, A8, R8, R8I, R8U, R8S, R16, R16I, R16U, R16F, R16S, R32I, R32U, R32F,
    RG8, RG8I, RG8U, RG8S, RG16, RG16I, RG16U, RG16F, RG16S, RG32I, RG32U, RG32F,
    RGB8, RGB8I, RGB8U, RGB8S, RGB9E5F, BGRA8, RGBA8, RGBA8I, RGBA8U, RGBA8S,
    RGBA16, RGBA16I, RGBA16U, RGBA16F, RGBA16S, RGBA32I, RGBA32U, RGBA32F,
    B5G6R5, R5G6B5, BGRA4, RGBA4, BGR5A1, RGB5A1, RGB10A2, RG11B10F,
    UnknownDepth,
    D16, D24, D24S8, D32, D16F, D24F, D32F, D0S8,
    Count
};
static_assert(uint32_t(TextureFormat::RGBA8) == 71 && uint32_t(TextureFormat::RGBA8) == uint32_t(gfx::TextureFormat::RGBA8));
static_assert(uint32_t(TextureFormat::RGBA32F) == 82 && uint32_t(TextureFormat::UnknownDepth) == 91);
static_assert(uint32_t(TextureFormat::D0S8) == 99 && uint32_t(TextureFormat::D0S8) == uint32_t(gfx::TextureFormat::D0S8));
static_assert(uint32_t(TextureFormat::Count) == uint32_t(gfx::TextureFormat::Count));

REFLECT_ENUM(TextureFormat, "TextureFormat", BC1, BC2, BC3, BC4, BC5, BC6H, BC7, ETC1, ETC2, ETC2A, ETC2A1, EACR11, EACR11S, EACRG11,
             EACRG11S, PTC12, PTC14, PTC12A, PTC14A, PTC22, PTC24, ATC, ATCE, ATCI, ASTC4x4, ASTC5x4, ASTC5x5, ASTC6x5, ASTC6x6, ASTC8x5,
             ASTC8x6, ASTC8x8, ASTC10x5, ASTC10x6, ASTC10x8, ASTC10x10, ASTC12x10, ASTC12x12, Unknown, R1, A8, R8, R8I, R8U, R8S, R16,
             R16I, R16U, R16F, R16S, R32I, R32U, R32F, RG8, RG8I, RG8U, RG8S, RG16, RG16I, RG16U, RG16F, RG16S, RG32I, RG32U, RG32F, RGB8,
             RGB8I, RGB8U, RGB8S, RGB9E5F, BGRA8, RGBA8, RGBA8I, RGBA8U, RGBA8S, RGBA16, RGBA16I, RGBA16U, RGBA16F, RGBA16S, RGBA32I,
             RGBA32U, RGBA32F, B5G6R5, R5G6B5, BGRA4, RGBA4, BGR5A1, RGB5A1, RGB10A2, RG11B10F, UnknownDepth, D16, D24, D24S8, D32, D16F,
             D24F, D32F, D0S8)

/// Sampler addressing of a texture.
enum class TextureWrapMode : uint32_t
{
    Repeat = 0,
    Clamp = 1,
    Mirror = 2,
    Count = 3
};
REFLECT_ENUM(TextureWrapMode, "TextureWrapMode", Repeat, Clamp, Mirror)

/// Sampler filtering of a texture.
enum class TextureSamplingMode : uint32_t
{
    Linear = 0,
    Point = 1,
    Count = 2
};
REFLECT_ENUM(TextureSamplingMode, "TextureSamplingMode", Linear, Point)

/// True for the formats that have an sRGB variant on the GPU.
bool SupportsSrgb(TextureFormat format);

/// The import settings of one image, kept in its ".meta" file (keys in reflected order).
class TextureMeta : public Object
{
    REFLECTED_CLASS(TextureMeta, Object)

public:
    bool hasMips = true;
    TextureFormat formatEnum = TextureFormat::RGBA8;
    TextureWrapMode wrapMode = TextureWrapMode::Repeat;
    TextureSamplingMode samplingMode = TextureSamplingMode::Linear;
    bool isNormalMap = false;
    bool isDirectXNormal = false;
    /// Set when the settings were read from the asset's ".meta" file (not reflected).
    bool isLoaded = false;
    bool isSrgbIn = true;
    bool isSrgbOut = true;
    bool isCubemap = false;
    int32_t maxSize = 0;
    bool preMultiplyAlpha = false;
    bool sameSizeForAllPlatforms = false;
    bool enableReadOnCPUInEditor = false;
};

/// What the options depend on besides the meta: whether the platform rules apply (the
/// importer) or not (the command), and the target platform's cap on compressed images.
struct TextureOptionsConfig
{
    bool applyPlatformRules = false;
    Platform targetPlatform = Platform::Linux;
    int32_t maxCompressedImageSize = 0;
};

/// The converter's options for meta under config (a pure function).
texturec::Options TextureConvertOptions(const TextureMeta& meta, const TextureOptionsConfig& config);
