#pragma once
// Textures: Texture, the object every image asset becomes (it owns one GPU texture and,
// on request, an RGBA32F copy of its first mip for the CPU), and Sprite, a rectangle of a
// texture in UV space. Beside them the texture settings: the texel formats (numbered as the
// render device's), the sampler wrap and filter modes, TextureMeta (the import settings of
// one image, kept in its ".meta" file) and TextureLibraryMeta (the freshness record written
// beside each converted texture). TextureConvertOptions turns a TextureMeta into the
// converter's options (TextureCConvert.h); the texture importer (TextureImporter.h) and the
// "convert_texture" command both go through it.

#include "core/Platform.h"
#include "math/Color.h"
#include "math/Vector2.h"
#include "math/Vector2Int.h"
#include "reflection/Reflection.h"
#include "render/TextureCConvert.h"
#include "serialization/Object.h"

#include <gfx/gfx.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

class AssetDatabase_BinaryImporterHandle;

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

/// The freshness record of one converted texture: the importer version that wrote the blob
/// and the modification times of the source and of its ".meta" file at that moment.
class TextureLibraryMeta : public Object
{
    REFLECTED_CLASS(TextureLibraryMeta, Object)

public:
    int32_t importerVersion = 0;
    uint64_t changeDate = 0;
    uint64_t metaChangeDate = 0;
};

/// One imported image on the GPU. A texture owns its GPU texture and its CPU copy, so it is
/// never copied; moving hands both over, and a texture moved onto releases its own first
/// (that is how a re-import refills the loaded object). The importer fills the fields.
class Texture : public Object
{
    REFLECTED_CLASS(Texture, Object)

public:
    Texture() = default;
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;
    /// Takes other's GPU texture and CPU copy; other is left empty.
    Texture(Texture&& other) noexcept;
    /// Releases this texture's own GPU texture and CPU copy, then takes other's.
    Texture& operator=(Texture&& other) noexcept;
    /// Releases the GPU texture (only while the renderer exists) and the CPU copy.
    ~Texture() override;

    qx::Vector2Int GetSize() const { return size; }
    int GetWidth() const { return size.x; }
    int GetHeight() const { return size.y; }
    int GetMipCount() const { return mipCount; }
    bool IsCubemap() const { return isCubemap; }

    /// Reads texel uv (clamped to the texture) of the CPU copy into outColor; false, the
    /// colour untouched, without a CPU copy.
    bool Sample(qx::Vector2Int uv, Color& outColor) const;

    /// Imports an image held in memory (or, with a null buffer and size 0, the handle's own
    /// file) as a further texture of the asset being imported; virtualLocation keeps its
    /// object id and library files apart from the asset's others. Null on failure.
    static std::shared_ptr<Texture> ImportTextureFromRawContainer(const char* buffer, size_t bufferSize, std::string_view virtualLocation,
                                                                  AssetDatabase_BinaryImporterHandle& databaseHandle,
                                                                  const TextureMeta& meta);

    /// Gives up the GPU texture (removed from the renderer's debug registry, then destroyed,
    /// while the renderer exists) and frees the CPU copy; the texture is empty afterwards.
    void Release();

    /// The GPU texture this object owns.
    gfx::TextureHandle handle;
    /// Texels of the largest mip as imported (skipping mips at creation leaves it alone).
    qx::Vector2Int size;
    /// Mip levels of the imported image.
    int mipCount = 0;
    bool isCubemap = false;
    /// The texels are not sRGB-encoded.
    bool isLinear = false;
    /// The image has meaningful alpha (the converter's alpha scan).
    bool hasAlpha = false;
    /// Optional CPU copy of mip 0 in RGBA32F, owned.
    image::ImageContainer* rawRGBA32F = nullptr;
    TextureFormat format = TextureFormat::RGBA8;
};

/// A rectangle of a texture in UV space, as the UI draws it. Copies share the texture.
struct Sprite
{
    REFLECTED_STRUCT(Sprite)

    const std::shared_ptr<Texture>& GetTexture() const { return texture; }
    qx::Vector2 GetUVMin() const { return uvMin; }
    qx::Vector2 GetUVMax() const { return uvMax; }
    /// A texture is set and its handle is valid.
    bool IsValid() const { return texture && gfx::isValid(texture->handle); }
    /// (uvMax - uvMin) times the texture's size in texels; (0, 0) without a texture.
    qx::Vector2 GetSize() const;
    float GetWidth() const { return GetSize().x; }
    float GetHeight() const { return GetSize().y; }
    /// The ImGui texture id: handle index | alpha blending (bit 16) | mip 0 << 24; 0x1FFFF
    /// without a texture.
    int ToImguiId() const;

    std::shared_ptr<Texture> texture;
    qx::Vector2 uvMin{0.0f, 0.0f};
    qx::Vector2 uvMax{1.0f, 1.0f};
};

namespace texture_detail
{
/// Hands a live GPU texture to the renderer's debug texture registry under name, and takes it
/// back before it is destroyed. The registry belongs to the Render system; while none runs
/// (headless tools, tests without a renderer) both do nothing.
void DbgRegisterTexture(gfx::TextureHandle handle, std::string_view name);
void DbgUnregisterTexture(gfx::TextureHandle handle);
} // namespace texture_detail
