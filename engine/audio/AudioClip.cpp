// The WAV importer: SDL decodes the file, OpenAL gets the samples in a buffer of the clip.

#include "audio/AudioClip.h"

#include "assets/AssetDatabase.h"
#include "audio/AudioSystem.h"
#include "core/Logging.h"
#include "core/StringUtils.h"
#include "core/TinyProfiler.h"

#include <AL/al.h>
#include <SDL.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

AudioClip::~AudioClip()
{
    AudioSystemInternal::ReleaseBuffer(buffer);
}

std::vector<std::string> AudioClipImporter::GetListOfAcceptableFileExtentions() const
{
    return {"wav"};
}

void AudioClipImporter::GetListOfObjectInfos(std::vector<ObjectInfo>& outObjectInfos,
                                             const AssetDatabase_BinaryImporterHandle& databaseHandle)
{
    (void)databaseHandle;
    outObjectInfos.emplace_back(AudioClip::TypeOf(), "clip");
}

namespace
{
/// The OpenAL format of decoded samples: 8-bit or signed 16-bit, one or two channels; 0 for
/// anything else. SDL's format value keeps the sample size in its low byte, signedness in
/// 0x8000.
ALenum ChooseBufferFormat(int channels, SDL_AudioFormat format)
{
    if ((format & 0x0008) != 0)
        return channels == 1 ? AL_FORMAT_MONO8 : channels == 2 ? AL_FORMAT_STEREO8 : 0;
    if ((format & 0x8000) != 0 && (format & 0x0010) != 0)
        return channels == 1 ? AL_FORMAT_MONO16 : channels == 2 ? AL_FORMAT_STEREO16 : 0;
    return 0;
}

/// Frees SDL's decoded samples when it leaves its scope.
struct WavData
{
    ~WavData()
    {
        if (bytes)
            SDL_FreeWAV(bytes);
    }
    Uint8* bytes = nullptr;
    Uint32 length = 0;
};

uint32_t ReadLe32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
} // namespace

bool AudioClipImporter::CheckWavChunks(const uint8_t* data, size_t size, std::string& outWhy)
{
    // SDL reads chunks after a RIFF header, or straight after a bare "WAVE" signature; other
    // files are SDL's to refuse.
    size_t at = 0;
    if (data && size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WAVE", 4) == 0)
        at = 12;
    else if (data && size >= 4 && std::memcmp(data, "WAVE", 4) == 0)
        at = 4;
    else
        return true;
    while (size - at >= 8)
    {
        const uint32_t length = ReadLe32(data + at + 4);
        const size_t left = size - at - 8;
        if (length > left)
        {
            outWhy = FormatString("chunk '%.4s' at %zu declares %u bytes, %zu are left", reinterpret_cast<const char*>(data + at), at,
                                  unsigned(length), left);
            return false;
        }
        // Chunks are padded to even lengths; a missing last pad byte is tolerated.
        at += 8 + size_t(length) + (length & 1u);
        if (at >= size)
            break;
    }
    return true;
}

bool AudioClipImporter::ImportAll(AssetDatabase_BinaryImporterHandle& databaseHandle)
{
    QX_PROFILE_FUNCTION();
    SDL_RWops* stream = databaseHandle.ReadAssetAsRWops();
    if (!stream)
    {
        LOG_ERROR("Failed to create rwops");
        return false;
    }

    // The whole file first: its chunks are checked against its size before SDL reads them.
    std::vector<uint8_t> file;
    {
        uint8_t block[16384];
        size_t got = 0;
        while ((got = SDL_RWread(stream, block, 1, sizeof(block))) > 0)
            file.insert(file.end(), block, block + got);
    }
    // A refused file is reported as SDL's own refusals are.
    std::string why;
    if (!CheckWavChunks(file.data(), file.size(), why))
    {
        SDL_RWclose(stream);
        databaseHandle.LogError("SDL_LoadWAV_IO error");
        databaseHandle.LogError(why);
        return false;
    }
    if (SDL_RWseek(stream, 0, RW_SEEK_SET) != 0)
    {
        SDL_RWclose(stream);
        databaseHandle.LogError("SDL_LoadWAV_IO error");
        databaseHandle.LogError(SDL_GetError());
        return false;
    }

    // The stream is closed by SDL on every path.
    SDL_AudioSpec wavFormat{};
    WavData wav;
    if (!SDL_LoadWAV_RW(stream, 1, &wavFormat, &wav.bytes, &wav.length))
    {
        databaseHandle.LogError("SDL_LoadWAV_IO error");
        databaseHandle.LogError(SDL_GetError());
        return false;
    }

    // A reload resets the loaded clip in place: its old buffer is taken over first and
    // released when the import ends, whatever its outcome (after the new buffer was made, so
    // the two never share a name).
    struct OldBuffer
    {
        ~OldBuffer() { AudioSystemInternal::ReleaseBuffer(name); }
        uint32_t name = AudioSystemInternal::kNoBuffer;
    } oldBuffer;
    if (databaseHandle.database)
        if (const std::shared_ptr<Object> loaded = databaseHandle.database->GetLoaded(
                AssetPathDescriptor(databaseHandle.GetAssetFilePath(), "clip"), AudioClip::TypeOf()))
            oldBuffer.name = static_cast<AudioClip&>(*loaded).buffer;
    const std::shared_ptr<AudioClip> clip = databaseHandle.AddAssetNewToLoaded<AudioClip>("clip");

    if (!audioInited)
        return true;

    const ALenum format = ChooseBufferFormat(wavFormat.channels, wavFormat.format);
    if (format == 0)
    {
        databaseHandle.LogError(FormatString("Unsupported sound format: %d channels, SDL audio format 0x%04x",
                                             static_cast<int>(wavFormat.channels), static_cast<unsigned>(wavFormat.format)));
        return false;
    }

    alGetError();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    if (const ALenum error = alGetError(); error != AL_NO_ERROR)
    {
        databaseHandle.LogError(FormatString("OpenAL refused a new buffer (error 0x%x)", static_cast<unsigned>(error)));
        return false;
    }
    // OpenAL takes whole sample frames only.
    const int bytesPerSample = (format == AL_FORMAT_MONO8 || format == AL_FORMAT_STEREO8) ? 1 : 2;
    const Uint32 frameSize = static_cast<Uint32>(bytesPerSample * wavFormat.channels);
    const Uint32 length = wav.length - wav.length % frameSize;
    alBufferData(buffer, format, wav.bytes, static_cast<ALsizei>(length), wavFormat.freq);
    if (const ALenum error = alGetError(); error != AL_NO_ERROR)
    {
        databaseHandle.LogError(FormatString("OpenAL refused the samples (error 0x%x)", static_cast<unsigned>(error)));
        alDeleteBuffers(1, &buffer);
        return false;
    }
    clip->buffer = buffer;
    return true;
}
