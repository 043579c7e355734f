#pragma once
// AudioClip: one sound, decoded from a WAV file straight into an OpenAL buffer each time the
// file is loaded. A WAV file yields the one object "clip", so components and settings refer
// to a sound by the file's path. Reloading a changed file fills the same AudioClip object with
// a new buffer; the old buffer is deleted once no source plays it any more.

#include "serialization/AssetImporter.h"
#include "serialization/Object.h"

#include <cstdint>

class AudioClip : public Object
{
    REFLECTED_CLASS(AudioClip, Object)

public:
    AudioClip() = default;
    // A clip owns its buffer: clips are never copied. Assignment exists for the reset in
    // place of a reload, whose importer takes the old buffer over before it runs.
    AudioClip(const AudioClip&) = delete;
    AudioClip& operator=(const AudioClip&) = default;
    /// Releases the buffer.
    ~AudioClip() override;

    /// OpenAL buffer name; 0xFFFFFFFF while the clip has none.
    uint32_t buffer = 0xFFFFFFFFu;
};

/// The importer of "wav" files: PCM 8 and 16-bit, mono and stereo.
class AudioClipImporter : public AssetImporter
{
public:
    /// The single extension "wav".
    std::vector<std::string> GetListOfAcceptableFileExtentions() const override;
    /// Appends the one object {AudioClip, "clip"}.
    void GetListOfObjectInfos(std::vector<ObjectInfo>& outObjectInfos,
                              const AssetDatabase_BinaryImporterHandle& databaseHandle) override;
    /// Decodes the file and uploads it into the clip's new buffer; false on a file that
    /// cannot be opened or decoded, an unsupported format or a refused upload.
    bool ImportAll(AssetDatabase_BinaryImporterHandle& databaseHandle) override;
    /// No import settings.
    ReflectedTypeBase* GetMetaType() const override { return nullptr; }
    /// Walks the chunks of a WAV file (after its RIFF header, or its bare "WAVE" signature, as
    /// SDL reads them): false with the reason when a chunk declares more bytes than the file
    /// has left (SDL would allocate the declared size before reading). Other files pass, for
    /// SDL to refuse.
    static bool CheckWavChunks(const uint8_t* data, size_t size, std::string& outWhy);
};
