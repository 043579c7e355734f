// Textures and sprites, the reflected texture settings and the converter options made from
// them. The unit registers the texture side of the render folder: the enums, TextureMeta,
// TextureLibraryMeta, Texture and Sprite, in that order (the importer registers itself in
// TextureImporter.cpp).

#include "render/Texture.h"

#include "assets/AssetDatabase.h"
#include "core/Logging.h"
#include "render/Render.h"
#include "render/TextureImporter.h"

#include <image/image.h>

#include <algorithm>
#include <cstring>
#include <utility>

// Registers the texture types for reflection, manages what a texture owns and turns reflected
// settings into converter options. A Texture holds a device handle and optionally a CPU image;
// moving empties the source, and Release frees what is left, so each resource is freed once.
// Sprite derives its size and ImGui id from the texture it refers to. TextureConvertOptions
// applies the platform rules first, since the colour space choice depends on the final format.
static_assert(uint32_t(TextureFormat::Count) == uint32_t(image::TextureFormat::Count));
// TextureFormat is cast to the image library's enum by value, so the two must keep the same order.
// These checks catch a changed count or a shifted ASTC end, but not two formats swapped in
// between.
static_assert(uint32_t(TextureFormat::ASTC12x12) == uint32_t(image::TextureFormat::ASTC12x12));

REGISTER_REFLECTED_TYPE(TextureWrapMode)
REGISTER_REFLECTED_TYPE(TextureSamplingMode)
REGISTER_REFLECTED_TYPE(TextureFormat)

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

REFLECT_BEGIN(TextureLibraryMeta)
REFLECT_FIELD(importerVersion);
REFLECT_FIELD(changeDate);
REFLECT_FIELD(metaChangeDate);
REFLECT_END()

REFLECT_BEGIN(Texture)
REFLECT_METHOD(GetSize);
REFLECT_END()

REFLECT_BEGIN(Sprite)
REFLECT_FIELD(texture);
REFLECT_FIELD(uvMin);
REFLECT_FIELD(uvMax);
REFLECT_METHOD(GetSize);
REFLECT_METHOD(GetWidth);
REFLECT_METHOD(GetHeight);
REFLECT_METHOD(ToImguiId);
REFLECT_END()

// Texture -------------------------------------------------------------------------------------

namespace texture_detail
{
// Does nothing without a renderer, so callers need not check for one.
void DbgRegisterTexture(gfx::TextureHandle handle, std::string_view name)
{
    if (Render* render = Render::Get())
        render->DbgRegisterTexture(handle, name);
}

void DbgUnregisterTexture(gfx::TextureHandle handle)
{
    if (Render* render = Render::Get())
        render->DbgUnregisterTexture(handle);
}
} // namespace texture_detail

// The handle and the CPU image are exchanged for empty values, so the destructor of the moved-from
// texture has nothing to free. The plain fields are just copied.
Texture::Texture(Texture&& other) noexcept
    : Object(other)
    , handle(std::exchange(other.handle, gfx::TextureHandle{}))
    , size(other.size)
    , mipCount(other.mipCount)
    , isCubemap(other.isCubemap)
    , isLinear(other.isLinear)
    , hasAlpha(other.hasAlpha)
    , rawRGBA32F(std::exchange(other.rawRGBA32F, nullptr))
    , format(other.format)
{
}

Texture& Texture::operator=(Texture&& other) noexcept
{
    // Without this check a self-move would release the very resources it is about to take.
    if (this == &other)
        return *this;
    Release();
    handle = std::exchange(other.handle, gfx::TextureHandle{});
    size = other.size;
    mipCount = other.mipCount;
    isCubemap = other.isCubemap;
    isLinear = other.isLinear;
    hasAlpha = other.hasAlpha;
    rawRGBA32F = std::exchange(other.rawRGBA32F, nullptr);
    format = other.format;
    return *this;
}

Texture::~Texture()
{
    Release();
}

// Both members are reset after being freed, so a second call does nothing. The destructor and move
// assignment rely on that.
void Texture::Release()
{
    if (gfx::isValid(handle))
    {
        // Without a renderer the device is gone or going: its textures go with it.
        if (Render::Get())
        {
            // Unregistered while the handle is still live, before the device can give its index to
            // another texture.
            texture_detail::DbgUnregisterTexture(handle);
            gfx::destroy(handle);
        }
        handle = gfx::TextureHandle{};
    }
    if (rawRGBA32F)
    {
        // The CPU image does not belong to the device, so it is freed even when there is no
        // renderer.
        image::imageFree(rawRGBA32F);
        rawRGBA32F = nullptr;
    }
}

// Works only while the CPU image is held, and leaves outColor untouched when it returns false. The
// coordinates are texels, not 0 to 1 values, and it reads the top mip of the first side.
bool Texture::Sample(qx::Vector2Int uv, Color& outColor) const
{
    if (!rawRGBA32F || size.x <= 0 || size.y <= 0)
        return false;
    image::ImageMip mip;
    if (!image::imageGetRawData(*rawRGBA32F, 0, 0, rawRGBA32F->data, rawRGBA32F->size, mip))
        return false;
    // Clamped while still signed: a negative coordinate turned into size_t would become a huge
    // offset. Outside coordinates give the nearest edge texel.
    const int32_t x = std::clamp(uv.x, 0, size.x - 1);
    const int32_t y = std::clamp(uv.y, 0, size.y - 1);
    const size_t bytesPerTexel = mip.bitsPerPixel / 8;
    // For a texture 4 wide with 16 bytes per texel, (1, 2) gives (2 * 4 + 1) * 16 = 144, and the
    // read needs 160 bytes in the mip.
    const size_t offset = (size_t(y) * size_t(size.x) + size_t(x)) * bytesPerTexel;
    // Rejects texels smaller than four floats and reads past the end of the mip. Wider checks on
    // the format are not made, so the bytes are taken as floats.
    if (bytesPerTexel < sizeof(float) * 4 || offset + sizeof(float) * 4 > mip.size)
        return false;
    float texel[4];
    std::memcpy(texel, mip.data + offset, sizeof(texel));
    outColor = Color(texel[0], texel[1], texel[2], texel[3]);
    return true;
}

std::shared_ptr<Texture> Texture::ImportTextureFromRawContainer(const char* buffer, size_t bufferSize, std::string_view virtualLocation,
                                                                AssetDatabase_BinaryImporterHandle& databaseHandle, const TextureMeta& meta)
{
    if (!databaseHandle.database)
    {
        databaseHandle.LogError("No asset database to import a texture with");
        return nullptr;
    }
    // The importer registered for "png" is used whatever container the buffer holds. The cast
    // gives null both for a missing importer and for one of another type, so one check covers
    // both.
    const std::shared_ptr<AssetImporter> importer = databaseHandle.database->GetAssetImporter("png");
    auto* textureImporter = dynamic_cast<TextureImporter*>(importer.get());
    if (!textureImporter)
    {
        databaseHandle.LogError("No texture importer is registered for 'png'");
        return nullptr;
    }
    return textureImporter->ImportInternal(buffer, bufferSize, meta, virtualLocation, databaseHandle);
}

// Sprite --------------------------------------------------------------------------------------

qx::Vector2 Sprite::GetSize() const
{
    if (!texture)
        return qx::Vector2(0.0f, 0.0f);
    // The uv span scaled to pixels: u from 0.25 to 0.75 on a texture 256 wide gives 128. A flipped
    // rectangle, with uvMax below uvMin, gives a negative size.
    return (uvMax - uvMin) * qx::Vector2(texture->GetSize());
}

int Sprite::ToImguiId() const
{
    // The texture index sits in the low bits, the alpha blend flag in bit 16 and the mip from bit
    // 24 up. Index 5 gives 5 + 65536 = 65541; without a texture the invalid index is packed
    // instead.
    const uint32_t index = texture ? texture->handle.idx : gfx::kInvalidHandle;
    constexpr uint32_t kAlphaBlend = 1u << 16;
    constexpr uint32_t mip = 0;
    return int(uint32_t(index) | kAlphaBlend | (mip << 24));
}

// A format not listed here gets linear output from TextureConvertOptions, even when the settings
// ask for sRGB.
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
    // Uncompressed formats keep their own size and format on each platform.
    if (config.applyPlatformRules && mobile && image::isCompressed(image::TextureFormat::Enum(format)))
    {
        const int32_t cap = config.maxCompressedImageSize;
        // With a cap of 1024, a maxSize of 0 (no limit) or 4096 becomes 1024, while 512 stays. A
        // cap of 0 or less changes nothing.
        if (!meta.sameSizeForAllPlatforms && cap > 0 && !(maxSize > 0 && maxSize < cap))
            maxSize = cap;
        // An ASTC block size chosen in the settings is kept; other compressed formats, such as
        // BC7, become ASTC4x4. This happens even when sameSizeForAllPlatforms skips the size cap.
        if (format < TextureFormat::ASTC4x4 || format > TextureFormat::ASTC12x12)
            format = TextureFormat::ASTC4x4;
    }

    texturec::Options options;
    // Zero and negative sizes mean no limit; the converter is given the largest value instead.
    options.maxSize = maxSize > 0 ? uint32_t(maxSize) : UINT32_MAX;
    options.mipSkip = 0;
    options.edge = 0.0f;
    options.format = image::TextureFormat::Enum(format);
    options.quality = image::Quality::Default;
    options.radiance = meta.isCubemap ? image::LightingModel::Ggx : image::LightingModel::Count;
    options.mips = meta.hasMips;
    options.normalMap = meta.isNormalMap;
    // The flip needs both flags, so isDirectXNormal has no effect on a texture that is not a
    // normal map.
    options.flipY = meta.isNormalMap && meta.isDirectXNormal;
    options.pma = meta.preMultiplyAlpha;
    // Normal maps hold directions, not colours, so they stay linear on both sides whatever the
    // sRGB flags say.
    options.linearIn = !meta.isSrgbIn || meta.isNormalMap;
    // Tests the format left by the platform rules, not the one in the settings, because replacing
    // it with ASTC can change whether sRGB is possible.
    options.linearOut = (!meta.isSrgbOut || meta.isNormalMap) ? true : !SupportsSrgb(format);
    return options;
}
