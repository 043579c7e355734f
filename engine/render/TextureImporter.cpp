// The texture importer: conversion into library blobs with freshness records, the blob
// reader, and the creation of GPU textures from converted images.

#include "render/TextureImporter.h"

#include "core/BinaryBuffer.h"
#include "core/Compression.h"
#include "core/Logging.h"
#include "core/StringUtils.h"
#include "core/TinyProfiler.h"
#include "serialization/DbgVars.h"

#include <gfx/gfx.h>

#include <algorithm>
#include <cstring>
#include <new>

// Turns an image file, or bytes handed over by another asset, into a registered Texture with a GPU
// handle. ImportAll reads the settings and calls ImportInternal, which gets a converted image from
// LoadTexture; that either rebuilds it from the library through ReadLibraryBlob or runs
// ConvertTextureFile and then stores a freshness record. The image is one heap object whose
// ownership passes along this chain by release() until the device takes it and hands it to
// ReleaseImage. The blob layout ties writer and reader together: ConvertTextureFile writes the
// description and then the texels, and ReadLibraryBlob expects that order.
static BinaryAssetImporterRegistrator<TextureImporter> BinaryAssetImporterRegistrator_Texture(Texture::TypeOf());

namespace
{
struct ImageDeleter
{
    void operator()(image::ImageContainer* img) const { image::imageFree(img); }
};
using ImagePtr = std::unique_ptr<image::ImageContainer, ImageDeleter>;

/// The allocator conversions and library reads hand to the image layer (stateless).
image::Allocator* Allocator()
{
    // Has to give the same allocator on every call: BlockGuard and imageFree return blocks that
    // were obtained through an earlier call.
    return image::getDefaultAllocator();
}

/// The layout of an image read from the library, one block of the allocator: the container,
/// then the 40 description bytes as decompressed, then the data, which starts 16-aligned.
constexpr size_t kBlobDataOffset = (sizeof(image::ImageContainer) + image::kDescriptionSize + 15) & ~size_t(15);
// The description ends exactly where the data begins, so one contiguous decompression puts both in
// place. If the container took 72 bytes, the data would start at (72 + 40 + 15) & ~15 = 112 and
// the description at 72.
constexpr size_t kBlobDescriptionOffset = kBlobDataOffset - image::kDescriptionSize;
// The container is later constructed at the start of the same block, so it must end before the
// payload begins.
static_assert(sizeof(image::ImageContainer) <= kBlobDescriptionOffset);

/// Why a library blob cannot be used; empty when it can.
struct BlobResult
{
    // Set only when every check has passed; damage is then empty.
    ImagePtr image;
    // Separates a broken compression stream from the other kinds of damage; LoadTexture picks its
    // error text by it when it may not convert.
    bool decompressFailed = false;
    std::string damage;
};

/// Frees a block of the allocator when it leaves its scope.
struct BlockGuard
{
    // Covers the early returns of ReadLibraryBlob. On success the block has been handed to the
    // image and the pointer is null, so nothing is freed here.
    ~BlockGuard()
    {
        if (block)
            Allocator()->Free(block);
    }
    void* block = nullptr;
};

/// Rebuilds the converted image from a library blob (the 40 description bytes, then the
/// texel data): the payload is decompressed straight into the image's own block.
BlobResult ReadLibraryBlob(std::vector<uint8_t>&& bytes)
{
    // Checks run from the outside in: decompression, room for a description, a valid description,
    // enough texel data, and enough data for the device. Each failure returns a reason and no
    // image, and the guard frees the block.
    QX_PROFILE_FUNCTION();
    BlobResult result;
    BinaryBuffer compressed;
    compressed.buffer = std::move(bytes);
    size_t payloadSize = 0;
    // The size is needed before decompressing because the image's final block is allocated from
    // it.
    if (!Compression::GetDecompressedSize(compressed, payloadSize))
    {
        result.decompressFailed = true;
        result.damage = "it does not decompress";
        return result;
    }
    BlockGuard guard;
    // Room for the container comes on top of the payload. The 16-byte alignment of the block is
    // what makes kBlobDataOffset an aligned address.
    guard.block = Allocator()->Alloc(kBlobDescriptionOffset + payloadSize, 16);
    if (!guard.block)
    {
        result.damage = "out of memory";
        return result;
    }
    uint8_t* payload = static_cast<uint8_t*>(guard.block) + kBlobDescriptionOffset;
    if (!Compression::DecompressInto(compressed, payload, payloadSize))
    {
        result.decompressFailed = true;
        result.damage = "it does not decompress";
        return result;
    }
    // Must come before the description is read, and also keeps the unsigned subtraction of
    // kDescriptionSize further down from wrapping.
    if (payloadSize < image::kDescriptionSize)
    {
        result.damage = "it is shorter than a texture description";
        return result;
    }
    image::ImageContainer desc;
    if (!image::readDescription(payload, desc))
    {
        result.damage = "its description names no valid image";
        return result;
    }
    // Surplus bytes are accepted, missing ones are not. A payload of 1000 bytes holds 960 data
    // bytes, so a description asking for 1024 is refused.
    if (payloadSize - image::kDescriptionSize < desc.size)
    {
        result.damage = FormatString("it holds %zu data bytes of the %u its description needs", payloadSize - image::kDescriptionSize, desc.size);
        return result;
    }
    // The device takes a full chain whenever there is more than one mip: data for fewer mips
    // than that would be refused at creation.
    gfx::TextureInfo info;
    // Any mip count above one is measured as a full chain. A 4x4 RGBA8 image with two mips has 64
    // + 16 = 80 bytes, while the chain down to 1x1 needs 84, so that blob is rejected.
    gfx::calcTextureSize(info, uint16_t(desc.width), uint16_t(desc.height), uint16_t(desc.depth), desc.cubeMap, desc.numMips > 1,
                         desc.numLayers, gfx::TextureFormat::Enum(desc.format));
    if (info.storageSize > desc.size)
    {
        result.damage = FormatString("its %u data bytes are too short for the device's %u", desc.size, info.storageSize);
        return result;
    }

    // Builds the container in the unused front of the block, from the local copy of the
    // description. Its allocator and data pointer are then set to this block, so header and texels
    // live and die together.
    auto* image = new (guard.block) image::ImageContainer(desc);
    image->allocator = Allocator();
    image->data = static_cast<uint8_t*>(guard.block) + kBlobDataOffset;
    // The image owns the block from here on; leaving the guard armed would free it a second time.
    guard.block = nullptr;
    result.image.reset(image);
    return result;
}

/// Frees the converted image once the device is done with its data.
void ReleaseImage(void* data, void* userData)
{
    (void)data;
    // The container travels as userData because the data pointer leads into the middle of its
    // block and cannot be freed itself.
    image::imageFree(static_cast<image::ImageContainer*>(userData));
}

/// True when some alpha byte of the source's first image is not 255.
bool SourceHasAlpha(const std::vector<uint8_t>& source)
{
    // Works on the source bytes, not on the converted image, so the output encoding has no
    // influence on the answer. A source that cannot be parsed or decoded counts as having no
    // alpha.
    image::Allocator* allocator = Allocator();
    ImagePtr parsed(image::imageParse(allocator, source.data(), uint32_t(source.size()), image::TextureFormat::Count, nullptr));
    if (!parsed)
        return false;
    const size_t count = size_t(parsed->width) * parsed->height;
    // Four bytes a texel with alpha last: a 2x2 image gives 16 bytes, and the loop looks at
    // offsets 3, 7, 11 and 15.
    std::vector<uint8_t> bgra(count * 4);
    if (!image::imageDecodeToBgra8(allocator, bgra.data(), parsed->data, parsed->width, parsed->height, parsed->width * 4, parsed->format))
        return false;
    for (size_t i = 0; i < count; ++i)
        if (bgra[i * 4 + 3] != 255)
            return true;
    return false;
}
} // namespace

image::ImageContainer* ReadTextureLibraryBlob(std::vector<uint8_t> bytes, std::string& outDamage)
{
    // outDamage is overwritten on success too, with an empty string, so a reused string keeps no
    // old reason.
    BlobResult blob = ReadLibraryBlob(std::move(bytes));
    outDamage = blob.damage;
    return blob.image.release();
}

std::vector<std::string> TextureImporter::GetListOfAcceptableFileExtentions() const
{
    return {"dds", "png", "tga", "exr", "hdr"};
}

void TextureImporter::GetListOfObjectInfos(std::vector<ObjectInfo>& outObjectInfos, const AssetDatabase_BinaryImporterHandle& databaseHandle)
{
    (void)databaseHandle;
    // The id has to match the one ImportInternal builds for an empty sublocation, which is also
    // "texture".
    outObjectInfos.emplace_back(Texture::TypeOf(), "texture");
}

ReflectedTypeBase* TextureImporter::GetMetaType() const
{
    return TextureMeta::TypeOf();
}

bool TextureImporter::ImportAll(AssetDatabase_BinaryImporterHandle& databaseHandle)
{
    QX_PROFILE_FUNCTION();
    TextureMeta meta;
    if (databaseHandle.ReadMeta(false, &meta, TextureMeta::TypeOf(), "meta"))
        meta.isLoaded = true;
    // The null buffer and empty sublocation together select the handle's own file as the source.
    // Without a readable ".meta" the default-constructed settings are used.
    return ImportInternal(nullptr, 0, meta, std::string_view(), databaseHandle) != nullptr;
}

int TextureImporter::WrapModeStrToFlags(TextureWrapMode mode)
{
    // One mode covers all three axes. An out-of-range value is logged and then acts like Repeat,
    // since both give 0.
    switch (mode)
    {
    case TextureWrapMode::Repeat: return 0;
    case TextureWrapMode::Clamp: return int(gfx::GFX_SAMPLER_U_CLAMP | gfx::GFX_SAMPLER_V_CLAMP | gfx::GFX_SAMPLER_W_CLAMP);
    case TextureWrapMode::Mirror: return int(gfx::GFX_SAMPLER_U_MIRROR | gfx::GFX_SAMPLER_V_MIRROR | gfx::GFX_SAMPLER_W_MIRROR);
    default: LOG_ERROR("Unknown wrapMode '%d'", int(mode)); return 0;
    }
}

int TextureImporter::SamplingModeStrToFlags(TextureSamplingMode mode)
{
    // Point also sets the mip filter, Linear only the minifying and magnifying ones. An unknown
    // value yields 0, which matches neither case.
    switch (mode)
    {
    case TextureSamplingMode::Linear: return int(gfx::GFX_SAMPLER_MIN_ANISOTROPIC | gfx::GFX_SAMPLER_MAG_ANISOTROPIC);
    case TextureSamplingMode::Point:
        return int(gfx::GFX_SAMPLER_MIN_POINT | gfx::GFX_SAMPLER_MAG_POINT | gfx::GFX_SAMPLER_MIP_POINT);
    default: LOG_ERROR("Unknown samplingMode '%d'", int(mode)); return 0;
    }
}

TextureFormat TextureImporter::FallbackFormat(TextureFormat format)
{
    // The casts between the two format enums rely on equal numeric values. With an encoder present
    // nothing below applies, so the outcome depends on the build.
    if (image::hasEncoder(image::TextureFormat::Enum(format)))
        return format;
    switch (format)
    {
    // BC3 carries colour and alpha like BC7. BC6H holds half-float colour, so its substitute is a
    // half-float format, as 8-bit channels would lose values above one.
    case TextureFormat::BC7: return TextureFormat::BC3;
    case TextureFormat::BC6H: return TextureFormat::RGBA16F;
    default: break;
    }
    // These are ranges over enum order: a format inserted between the named ends falls back to
    // RGBA8 as well.
    if ((format >= TextureFormat::ETC1 && format <= TextureFormat::EACRG11S) || (format >= TextureFormat::PTC12 && format <= TextureFormat::PTC24) ||
        (format >= TextureFormat::ATC && format <= TextureFormat::ATCI))
        return TextureFormat::RGBA8;
    // Returning the same format tells MakeConvertOptions that no fallback took place.
    return format;
}

texturec::Options TextureImporter::MakeConvertOptions(const TextureMeta& meta, const AssetDatabaseConfig& config,
                                                      std::string* outFallbackWarning)
{
    TextureOptionsConfig optionsConfig;
    optionsConfig.applyPlatformRules = true;
    optionsConfig.targetPlatform = config.targetPlatform;
    optionsConfig.maxCompressedImageSize = config.maxCompressedImageSize;
    // The settings and platform rules decide everything first; the fallback below then replaces
    // the format alone.
    texturec::Options options = TextureConvertOptions(meta, optionsConfig);

    // The sRGB choice stays the one made for the requested format.
    const TextureFormat requested = TextureFormat(options.format);
    const TextureFormat fallback = FallbackFormat(requested);
    if (fallback != requested)
    {
        options.format = image::TextureFormat::Enum(fallback);
        if (outFallbackWarning)
            *outFallbackWarning = FormatString("No encoder for texture format %s: converted as %s instead",
                                               image::getName(image::TextureFormat::Enum(requested)),
                                               image::getName(image::TextureFormat::Enum(fallback)));
    }
    else if (outFallbackWarning)
    {
        // ConvertTextureFile takes a non-empty string as a warning to log, so text left from an
        // earlier call must go.
        outFallbackWarning->clear();
    }
    return options;
}

std::shared_ptr<Texture> TextureImporter::ImportInternal(const char* buffer, size_t bufferSize, const TextureMeta& meta,
                                                         std::string_view sublocation, AssetDatabase_BinaryImporterHandle& databaseHandle)
{
    QX_PROFILE_FUNCTION();
    // The database object is fetched only after the GPU texture exists, so a failure in any step
    // before that leaves an already loaded texture untouched.
    ImagePtr image(LoadTexture(kImporterVersion, databaseHandle, sublocation, meta, buffer, bufferSize));
    if (!image)
    {
        databaseHandle.LogError("Failed to load texture");
        return nullptr;
    }

    ImagePtr cpuCopy;
    if (meta.enableReadOnCPUInEditor)
    {
        QX_PROFILE_SCOPE("Getting ReadOnCPU");
        // Has to happen before the image is given to the device. The copy has one layer, no cube
        // faces and no mips, at 16 bytes a texel: 1024x1024 takes 16 MiB. If decoding fails the
        // copy is dropped and the import goes on without it.
        cpuCopy.reset(image::imageAlloc(Allocator(), image::TextureFormat::RGBA32F, uint16_t(image->width), uint16_t(image->height),
                                        uint16_t(image->depth), 1, false, false));
        image::Error error;
        if (cpuCopy && !image::imageEncode(Allocator(), cpuCopy->data, image->data, image->format, image->width, image->height, image->depth,
                                           image::TextureFormat::RGBA32F, image::Quality::Default, &error))
            cpuCopy.reset();
    }

    // These values are copied out because the container is released to the device below and may
    // not be read after that.
    const auto format = gfx::TextureFormat::Enum(image->format);
    const uint32_t width = image->width;
    const uint32_t height = image->height;
    const uint32_t depth = image->depth;
    const uint16_t numLayers = image->numLayers;
    const uint8_t numMips = image->numMips;
    const bool hasAlpha = image->hasAlpha;
    const bool cubeMap = image->cubeMap;
    const bool srgb = image->srgb;

    // Tested without flags first, so that a refusal in the sRGB test below can be put down to the
    // flag and not to the format.
    if (!gfx::isTextureValid(1, meta.isCubemap, numLayers, format, 0))
    {
        databaseHandle.LogError("!bgfx::isTextureValid");
        return nullptr;
    }

    // The step through uint32_t stops a negative int from being sign-extended into the upper 32
    // flag bits.
    uint64_t flags = uint64_t(uint32_t(WrapModeStrToFlags(meta.wrapMode))) | uint64_t(uint32_t(SamplingModeStrToFlags(meta.samplingMode)));
    if (srgb)
    {
        flags |= gfx::GFX_TEXTURE_SRGB;
        if (!gfx::isTextureValid(1, meta.isCubemap, numLayers, format, flags))
        {
            databaseHandle.LogWarning("srgb for this format is not supported");
            // Only the sRGB flag is removed; the texture is still created, with its sampler flags
            // intact.
            flags &= ~gfx::GFX_TEXTURE_SRGB;
        }
    }

    // The device reads the converted image in place and frees it when done.
    const uint32_t dataSize = image->size;
    void* data = image->data;
    // Size and pointer were read into locals beforehand because image is null once release() has
    // run, and the evaluation order of arguments is not fixed.
    const gfx::Memory* memory = gfx::makeRef(data, dataSize, &ReleaseImage, image.release());
    const bool hasMips = numMips > 1;
    gfx::TextureHandle handle;
    // A cube map passes one edge length, and a 3D texture has no layer count. Only the 2D path
    // honours the debug mip skip; the clamp makes 300 become 255, where a bare cast to uint8_t
    // would give 44.
    if (meta.isCubemap)
        handle = gfx::createTextureCube(uint16_t(width), hasMips, numLayers, format, flags, memory);
    else if (depth != 1)
        handle = gfx::createTexture3D(uint16_t(width), uint16_t(height), uint16_t(depth), hasMips, format, flags, memory);
    else
        handle = gfx::createTexture2D(uint16_t(width), uint16_t(height), hasMips, numLayers, format, flags, memory,
                                      uint8_t(std::clamp(dbg_skippedTextureMips, 0, 255)));
    if (!gfx::isValid(handle))
    {
        databaseHandle.LogError("!bgfx::isValid");
        return nullptr;
    }

    // The id is the last part of the sublocation (a model's pictures live in its folders).
    std::string assetId = std::string(sublocation) + "texture";
    // For example, the sublocation "textures/wood_" gives "textures/wood_texture", which is cut to
    // "wood_texture". The library ids in LoadTexture keep the full prefix.
    if (const size_t slash = assetId.find_last_of("/\\"); slash != std::string::npos)
        assetId.erase(0, slash + 1);

    // A re-import refills the loaded object: its move assignment gives up the old GPU
    // texture and CPU copy first.
    std::shared_ptr<Texture> texture = databaseHandle.AddAssetNewToLoaded<Texture>(assetId);
    // Without an object from the database the caller still gets a usable texture of its own.
    if (!texture)
        texture = std::make_shared<Texture>();
    texture->handle = handle;
    texture->size = qx::Vector2Int(int32_t(width), int32_t(height));
    texture->mipCount = numMips;
    texture->isCubemap = cubeMap;
    texture->isLinear = !srgb;
    texture->hasAlpha = hasAlpha;
    // Ownership of the CPU copy moves to the texture; null when it was not requested or could not
    // be made.
    texture->rawRGBA32F = cpuCopy.release();
    texture->format = TextureFormat(format);

    const std::string name = std::string(databaseHandle.GetAssetFilePath()) + assetId;
    texture_detail::DbgRegisterTexture(handle, name);
    databaseHandle.AddDependsOn(texture, std::string(databaseHandle.GetAssetFilePath()) + ".meta");
    gfx::setName(handle, name.c_str(), int32_t(name.size()));
    return texture;
}

image::ImageContainer* TextureImporter::LoadTexture(int32_t importerVersion, AssetDatabase_BinaryImporterHandle& databaseHandle,
                                                    std::string_view subpath, const TextureMeta& meta, const char* existingBuffer,
                                                    size_t existingBufferSize)
{
    QX_PROFILE_FUNCTION();
    // The outcome rests on three things: whether conversion is allowed, whether it is forced, and
    // whether this is a picture inside a container without its bytes. They decide if the library
    // is tried first; whatever it cannot deliver is converted, or is an error when conversion is
    // not allowed.
    const bool allowed = databaseHandle.ConvertionAllowed();
    // A picture inside another asset, asked for without its bytes, is converted by that
    // asset's own conversion (which has just written it when reconversion is forced): it is
    // read from the library, never converted from the container file.
    const bool forceSetting = databaseHandle.database && databaseHandle.database->GetConfig().forceReconvert;
    const bool containerPicture = !existingBuffer && !subpath.empty();
    // A forced load skips the library entirely, so when conversion is not allowed it ends in the
    // error below.
    const bool forced = forceSetting && !containerPicture;
    const std::string textureId = std::string(subpath) + "texture";
    const std::string metaId = std::string(subpath) + "meta";
    TextureLibraryMeta expected;

    bool readLibrary = false;
    if (forceSetting && containerPicture)
    {
        readLibrary = true; // its forced record is the zero one: no freshness to compare
    }
    else if (!forced && allowed)
    {
        // Without a database expected keeps all its defaults, the importer version included, and
        // the stored record is compared with those.
        if (databaseHandle.database)
        {
            const std::string assetPath(databaseHandle.GetAssetFilePath());
            expected.importerVersion = importerVersion;
            // Both dates belong to the asset file, even for a picture inside it, so touching a
            // container makes the records of all its pictures stale.
            expected.changeDate = databaseHandle.database->GetLastModificationTime(assetPath);
            expected.metaChangeDate = databaseHandle.database->GetLastModificationTime(assetPath + ".meta");
        }
        TextureLibraryMeta stored;
        // Dates are compared for equality, not order: putting back an older source file also
        // triggers a conversion.
        readLibrary = databaseHandle.ReadMeta(true, &stored, TextureLibraryMeta::TypeOf(), metaId) &&
                      stored.importerVersion == expected.importerVersion && stored.changeDate == expected.changeDate &&
                      stored.metaChangeDate == expected.metaChangeDate;
    }
    else if (!forced)
    {
        // With conversion not allowed a stale blob could not be replaced, so it is used without
        // looking at its record.
        readLibrary = true;
    }

    if (readLibrary)
    {
        std::vector<uint8_t> bytes;
        // A blob that cannot be read is no error yet; control falls through to the conversion
        // below.
        if (databaseHandle.ReadFromLibraryFile(textureId, bytes))
        {
            BlobResult blob = ReadLibraryBlob(std::move(bytes));
            // A blob of another kind than the settings ask for would be uploaded as a texture
            // that says it is what it is not.
            if (blob.image && blob.image->cubeMap != meta.isCubemap)
            {
                blob.damage = blob.image->cubeMap ? "it holds a cube map, the settings a 2D texture" : "it holds a 2D texture, the settings a cube map";
                blob.image.reset();
            }
            if (blob.image)
                return blob.image.release();
            if (!allowed)
            {
                databaseHandle.LogError(blob.decompressFailed ? "Failed to decompress buffer" : "Failed to load texture");
                return nullptr;
            }
            // A damaged blob would fail every load until the record went stale: convert anew.
            databaseHandle.LogWarning(FormatString("The library texture '%s' is damaged (%s): converting it again", textureId.c_str(),
                                                   blob.damage.c_str()));
        }
    }

    if (!allowed)
    {
        databaseHandle.LogError("Failed to load texture");
        return nullptr;
    }
    // Must precede the conversion, which writes the blob into that folder.
    databaseHandle.EnsureForderForLibraryFileExists(textureId);
    image::ImageContainer* converted = ConvertTextureFile(databaseHandle, textureId, subpath, existingBuffer, existingBufferSize, meta);
    // The record is written after the blob, so a conversion that stops halfway leaves no fresh
    // record behind. After a forced conversion expected was never filled, and its default values
    // are what is stored.
    if (converted)
        databaseHandle.WriteLibraryMeta(&expected, TextureLibraryMeta::TypeOf(), metaId);
    else
        databaseHandle.LogError("!convertedTexture");
    return converted;
}

image::ImageContainer* TextureImporter::ConvertTextureFile(AssetDatabase_BinaryImporterHandle& databaseHandle, const std::string& outLibraryId,
                                                           std::string_view subpath, const char* existingBuffer, size_t existingBufferSize,
                                                           const TextureMeta& meta)
{
    QX_PROFILE_FUNCTION();
    // Gathers the source, derives the options, tries up to three conversions, and stores the
    // result under the id LoadTexture reads from.
    const std::string name = std::string(databaseHandle.GetAssetFilePath()) + std::string(subpath);
    LOG("converting texture '%s'", name.c_str());
    const TextureMeta settings = meta;

    std::vector<uint8_t> source;
    // Bytes passed in take precedence over the file; both end up in one vector so the rest has a
    // single path.
    if (existingBuffer)
        source.assign(existingBuffer, existingBuffer + existingBufferSize);
    else if (!databaseHandle.ReadAssetAsBinary(source))
    {
        LOG_ERROR("Failed to convert texture '%s' : failed to read file", name.c_str());
        return nullptr;
    }
    if (source.empty())
    {
        LOG_ERROR("Failed to load texture buffer");
        return nullptr;
    }
    // The converter takes a 32-bit size. A source of 4294967297 bytes would be cast to 1 further
    // down.
    if (source.size() > UINT32_MAX)
    {
        databaseHandle.LogError("texturec error: the source is larger than 4 GiB");
        return nullptr;
    }

    std::string fallbackWarning;
    texturec::Options options =
        MakeConvertOptions(settings, databaseHandle.database ? databaseHandle.database->GetConfig() : AssetDatabaseConfig(), &fallbackWarning);
    if (!fallbackWarning.empty())
        databaseHandle.LogWarning(fallbackWarning);

    const uint32_t sourceSize = uint32_t(source.size());
    image::Error error;
    ImagePtr image(textureCConvert(Allocator(), source.data(), sourceSize, options, &error));
    if (!image)
    {
        // Only cube maps have other layouts to try, so for a 2D texture the first failure is
        // final.
        if (!settings.isCubemap)
        {
            databaseHandle.LogError("texturec error: " + error.getMessage());
            return nullptr;
        }
        // A cube map may come as a panorama or as a strip of faces.
        image::Error equirectError;
        // The same options are reused for the retries, so equirect is cleared again before strip
        // is set: each attempt names one layout.
        options.equirect = true;
        image.reset(textureCConvert(Allocator(), source.data(), sourceSize, options, &equirectError));
        if (!image)
        {
            image::Error stripError;
            options.equirect = false;
            options.strip = true;
            image.reset(textureCConvert(Allocator(), source.data(), sourceSize, options, &stripError));
            if (!image)
            {
                // When all three attempts fail, the panorama and strip errors are logged; the
                // first attempt's error is not.
                LOG_ERROR("texturec error: %s", equirectError.getMessage().c_str());
                LOG_ERROR("texturec error: %s", stripError.getMessage().c_str());
                return nullptr;
            }
        }
    }

    {
        QX_PROFILE_SCOPE("calculate hasAlpha");
        // Set before the description is written, so that the flag is stored in the blob and a
        // later load need not decode the source. Formats without alpha skip that second decode
        // altogether.
        image->hasAlpha = image::supportsAlpha(image->format) && SourceHasAlpha(source);
    }

    // The layout ReadLibraryBlob expects, with no padding between the parts: a single 4x4 RGBA8
    // level gives 40 + 64 = 104 bytes before compression.
    std::vector<uint8_t> payload(image::kDescriptionSize + size_t(image->size));
    image::writeDescription(*image, payload.data());
    std::memcpy(payload.data() + image::kDescriptionSize, image->data, image->size);
    BinaryBuffer raw;
    raw.buffer = std::move(payload);
    BinaryBuffer compressed;
    // A failed compression or write is logged but does not fail the conversion: the image in
    // memory is still returned, and this load can use it.
    if (!Compression::Compress(raw, compressed) || !databaseHandle.WriteToLibraryFile(outLibraryId, compressed.buffer))
        databaseHandle.LogError(FormatString("Failed to write the library texture '%s'", outLibraryId.c_str()));
    else
        LOG("texture converted '%s'", name.c_str());
    return image.release();
}
