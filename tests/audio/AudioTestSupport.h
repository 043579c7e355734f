#pragma once
// Fixtures of the audio tests: WAV files written byte by byte, an open audio device (the two
// audio systems of one engine run, driven by hand), an asset database that imports "wav"
// files from a scratch folder, and bounded polls of OpenAL source states. Every CTest entry
// runs with ALSOFT_DRIVERS=null: a real device mixed in real time into silence.

#include "assets/AssetDatabase.h"
#include "assets/AssetTestSupport.h"
#include "audio/AudioClip.h"
#include "audio/AudioSourceComponent.h"
#include "audio/AudioSystem.h"
#include "serialization/SerializationInfoStorage.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <catch2/catch.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace audio_test
{
/// The bytes of a WAV file: "fmt " chunk of formatTag (1 PCM, 3 IEEE float), then frames
/// sample frames of a saw wave in the data chunk.
inline std::string MakeWav(uint16_t formatTag, uint16_t channels, uint32_t sampleRate, uint16_t bitsPerSample,
                           uint32_t frames)
{
    std::string out;
    auto u16 = [&](uint16_t v) {
        out.push_back(static_cast<char>(v & 0xFF));
        out.push_back(static_cast<char>(v >> 8));
    };
    auto u32 = [&](uint32_t v) {
        u16(static_cast<uint16_t>(v & 0xFFFF));
        u16(static_cast<uint16_t>(v >> 16));
    };
    const uint16_t blockAlign = static_cast<uint16_t>(channels * bitsPerSample / 8);
    const uint32_t dataSize = frames * blockAlign;
    out += "RIFF";
    u32(36 + dataSize);
    out += "WAVEfmt ";
    u32(16);
    u16(formatTag);
    u16(channels);
    u32(sampleRate);
    u32(sampleRate * blockAlign);
    u16(blockAlign);
    u16(bitsPerSample);
    out += "data";
    u32(dataSize);
    for (uint32_t i = 0; i < dataSize; ++i)
        out.push_back(static_cast<char>((i * 7) & 0xFF));
    return out;
}

/// A mono 16-bit PCM file of the given length.
inline std::string MonoWav16(uint32_t sampleRate, uint32_t frames)
{
    return MakeWav(1, 1, sampleRate, 16, frames);
}

/// The two audio systems of an engine run, Init on construction and Term on destruction (in
/// the engine's order: the one-shot system ends first).
class AudioDevice
{
public:
    AudioDevice()
    {
        internal = std::make_unique<AudioSystemInternal>();
        system = std::make_unique<AudioSystem>();
        initResult = internal->Init();
        system->Init();
    }
    ~AudioDevice()
    {
        system->Term();
        internal->Term();
    }
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    std::unique_ptr<AudioSystemInternal> internal;
    std::unique_ptr<AudioSystem> system;
    bool initResult = false;
};

/// The state of an OpenAL source (0 when the query fails).
inline ALint SourceState(ALuint source)
{
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
}

/// Polls until done() holds or ten seconds have passed, yielding in between; the result of
/// the last try.
template <class Done>
bool PollUntil(Done done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return done();
        std::this_thread::yield();
    }
    return true;
}

/// Polls until source has stopped playing.
inline bool WaitStopped(ALuint source)
{
    return PollUntil([&] { return SourceState(source) == AL_STOPPED; });
}

/// A float property of a source.
inline float SourceFloat(ALuint source, ALenum property)
{
    ALfloat value = -1.0f;
    alGetSourcef(source, property, &value);
    return value;
}

/// A three-float property of a source.
inline std::vector<float> Source3f(ALuint source, ALenum property)
{
    ALfloat v[3] = {-99.0f, -99.0f, -99.0f};
    alGetSourcefv(source, property, v);
    return {v[0], v[1], v[2]};
}

/// An integer property of a buffer.
inline ALint BufferInt(ALuint buffer, ALenum property)
{
    ALint value = -1;
    alGetBufferi(buffer, property, &value);
    return value;
}

/// The registry of the clip workspaces: the clip type with its importer, and the source
/// component for assets that refer to clips.
inline SerializationInfoStorage& ClipTypes()
{
    static SerializationInfoStorage types;
    if (types.GetAllTypes().empty())
    {
        types.Register(AudioClip::TypeOf(), std::make_shared<AudioClipImporter>());
        types.Register(AudioSourceComponent::TypeOf());
    }
    return types;
}

/// A scratch folder with "game" mounted as the assets and a database that imports "wav"
/// files; the given YAML lines are added to its configuration.
class ClipWorkspace
{
public:
    explicit ClipWorkspace(std::string_view name, std::string_view extraConfig = "")
        : workspace(name, std::string("mountAssets: [game]\nmountLibraries: [library]\n") + std::string(extraConfig))
    {
        std::filesystem::create_directories("game");
        database.SetTypeRegistry(&ClipTypes());
        REQUIRE(database.Init());
    }
    ~ClipWorkspace() { database.Term(); }
    ClipWorkspace(const ClipWorkspace&) = delete;
    ClipWorkspace& operator=(const ClipWorkspace&) = delete;

    /// Writes bytes as the asset file path.
    void Write(const std::string& path, const std::string& bytes) const { assets_test::WriteFile("game/" + path, bytes); }
    /// Writes bytes as path and loads its clip.
    std::shared_ptr<AudioClip> WriteAndLoad(const std::string& path, const std::string& bytes)
    {
        Write(path, bytes);
        return database.Load<AudioClip>(path);
    }

    assets_test::ScratchWorkspace workspace;
    AssetDatabase database{AssetDatabaseConfig()};
    assets_test::LogCapture log;
};
} // namespace audio_test

namespace audio_test
{
/// A clip made without the importer: a mono 16-bit buffer of frames samples at sampleRate.
inline std::shared_ptr<AudioClip> MakeClip(uint32_t frames, uint32_t sampleRate)
{
    auto clip = std::make_shared<AudioClip>();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    const std::vector<int16_t> samples(frames, 1000);
    alBufferData(buffer, AL_FORMAT_MONO16, samples.data(), static_cast<ALsizei>(frames * 2), static_cast<ALsizei>(sampleRate));
    REQUIRE(alGetError() == AL_NO_ERROR);
    clip->buffer = buffer;
    return clip;
}

/// A clip of about 25 ms.
inline std::shared_ptr<AudioClip> ShortClip()
{
    return MakeClip(200, 8000);
}

/// A clip of a minute, which no test waits for.
inline std::shared_ptr<AudioClip> LongClip()
{
    return MakeClip(60000, 1000);
}
} // namespace audio_test
