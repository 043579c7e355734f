#pragma once
// Audio over OpenAL Soft. AudioSystemInternal opens the default playback device and one
// context when the engine starts (before the asset database, so clips know whether they get
// a buffer) and closes them when it ends; AudioSystem plays fire-and-forget sounds at a world
// position and deletes their sources once they have finished:
//
//     AudioSystem::Get()->PlayOneShot(settings->hitSound, hitPoint, 1.0f, 1.0f);
//
// While `audioInited` is false (headless runs, no sound device) every audio call does
// nothing, so the game runs on silently. OpenAL itself is reached only from this folder.

#include "core/System.h"
#include "math/Vector3.h"

#include <cstdint>
#include <memory>
#include <vector>

class AudioClip;
struct ALCdevice_struct;
struct ALCcontext_struct;

/// True while a device and a context are open; set by a successful AudioSystemInternal::Init
/// and cleared by AudioSystemInternal::Term.
extern bool audioInited;

/// One playing OpenAL source: its name and the sound's own factors.
struct AudioSystemIntermalExtraSourceInfo
{
    uint32_t sourceId = 0; ///< OpenAL source name.
    float pitch = 1.0f;    ///< The sound's own pitch factor.
    float gain = 1.0f;     ///< The sound's own gain factor.
    bool looping = false;
};

/// The device and context owner, and the keeper of buffers that cannot be deleted yet.
class AudioSystemInternal : public System<AudioSystemInternal>
{
public:
    static constexpr int32_t updateOrder = -1001;
    /// The buffer name of a clip without a buffer.
    static constexpr uint32_t kNoBuffer = 0xFFFFFFFFu;

    /// Opens the default device and a context unless "headless"; false only when audio is
    /// missing and "treatNoAudioAsError" is true.
    bool Init() override;
    /// Deletes the buffers still waiting, releases the context and closes the device.
    void Term() override;

    /// Generates one source into outSource; false when OpenAL refuses (one warning per run of
    /// refusals). Nothing while audio is off.
    static bool GenSource(uint32_t& outSource);
    /// Deletes buffer now, or as soon as no source holds it any more. Nothing for kNoBuffer
    /// or while audio is off.
    static void ReleaseBuffer(uint32_t buffer);
    /// Tries again to delete the buffers that sources still held.
    void DeleteRetiredBuffers();
    /// The buffers released while sources still held them.
    const std::vector<uint32_t>& GetRetiredBuffers() const { return m_retiredBuffers; }

    ALCdevice_struct* device = nullptr;
    ALCcontext_struct* context = nullptr;

private:
    /// The result of a start-up without audio.
    static bool FailInit();

    std::vector<uint32_t> m_retiredBuffers;
    bool m_refusingSources = false;
};

/// Fire-and-forget sounds at a point.
class AudioSystem : public System<AudioSystem>
{
    REFLECTED_CLASS(AudioSystem, SystemBase)

public:
    static constexpr int32_t updateOrder = 0;

    /// Plays clip once at world position pos with the given gain and pitch factors; nothing
    /// for a null clip, while audio is off or when OpenAL has no source left.
    void PlayOneShot(std::shared_ptr<AudioClip> clip, qx::Vector3 pos, float gain, float pitch);
    /// Deletes the sources of finished sounds and the buffers no source holds any more.
    void Update() override;
    /// Deletes the sources of every sound still listed.
    void Term() override;

    std::vector<AudioSystemIntermalExtraSourceInfo> oneShotSources;
};
