#pragma once
// TextureImporter: the importer of image files ("dds", "png", "tga", "exr", "hdr"). Each
// source is converted once by the texture converter into a GPU-ready image, kept in the
// library as an LZ4 blob ("texture": the 40 description bytes and the texel data) beside a
// freshness record ("meta": a TextureLibraryMeta); every later load only decompresses the
// blob and creates the GPU texture. A stale record (another importer version, a changed
// source or ".meta" file) or a damaged blob converts again when conversion is allowed.
// Pictures inside other assets (the model importer's) come through
// Texture::ImportTextureFromRawContainer with a sublocation that prefixes their library ids.

#include "assets/AssetDatabase.h"
#include "render/Texture.h"
#include "render/TextureCConvert.h"
#include "serialization/AssetImporter.h"

#include <image/image.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

/// Rebuilds a converted image from the bytes of a library blob (LZ4 of the 40 description
/// bytes and the texel data); null with the reason in outDamage when it cannot be used. The
/// caller owns the result (image::imageFree).
image::ImageContainer* ReadTextureLibraryBlob(std::vector<uint8_t> bytes, std::string& outDamage);

class TextureImporter : public AssetImporter
{
public:
    /// Written into every freshness record; a record of another version is stale.
    static constexpr int32_t kImporterVersion = 15;

    /// "dds", "png", "tga", "exr", "hdr".
    std::vector<std::string> GetListOfAcceptableFileExtentions() const override;
    /// Appends {Texture, "texture"}.
    void GetListOfObjectInfos(std::vector<ObjectInfo>& outObjectInfos,
                              const AssetDatabase_BinaryImporterHandle& databaseHandle) override;
    /// Imports the handle's file with the settings of its ".meta" file (defaults without
    /// one); true when a texture was produced.
    bool ImportAll(AssetDatabase_BinaryImporterHandle& databaseHandle) override;
    /// TextureMeta.
    ReflectedTypeBase* GetMetaType() const override;

    /// The texture object with its GPU texture, registered as sublocation + "texture" (the
    /// part after the last '/' or '\'). A null buffer with size 0: the handle's file is the
    /// source. Null on failure, and a texture already loaded there keeps its image.
    std::shared_ptr<Texture> ImportInternal(const char* buffer, size_t bufferSize, const TextureMeta& meta, std::string_view sublocation,
                                            AssetDatabase_BinaryImporterHandle& databaseHandle);
    /// The converted image: from the library when its record is fresh, else converted (and
    /// written). The caller frees it with image::imageFree.
    image::ImageContainer* LoadTexture(int32_t importerVersion, AssetDatabase_BinaryImporterHandle& databaseHandle, std::string_view subpath,
                                       const TextureMeta& meta, const char* existingBuffer, size_t existingBufferSize);
    /// Converts the source and writes the blob as outLibraryId; the caller owns the result.
    image::ImageContainer* ConvertTextureFile(AssetDatabase_BinaryImporterHandle& databaseHandle, const std::string& outLibraryId,
                                              std::string_view subpath, const char* existingBuffer, size_t existingBufferSize,
                                              const TextureMeta& meta);

    /// Sampler flags of a wrap mode (Repeat 0, Clamp 0x2A, Mirror 0x15); out of range: 0 and
    /// an error.
    static int WrapModeStrToFlags(TextureWrapMode mode);
    /// Sampler flags of a sampling mode (Linear 0x280, Point 0x540); out of range: 0 and an
    /// error.
    static int SamplingModeStrToFlags(TextureSamplingMode mode);

    /// The converter options for meta under the database configuration: the platform rules,
    /// then the fallback of a format this build cannot encode (BC7 to BC3, BC6H to RGBA16F,
    /// ETC, EAC, PTC and ATC to RGBA8). outFallbackWarning names both formats when the
    /// fallback applied, and stays empty otherwise.
    static texturec::Options MakeConvertOptions(const TextureMeta& meta, const AssetDatabaseConfig& config,
                                                std::string* outFallbackWarning = nullptr);
    /// The format a texture of format is encoded in by this build (format itself when it has
    /// an encoder or no fallback).
    static TextureFormat FallbackFormat(TextureFormat format);
};
