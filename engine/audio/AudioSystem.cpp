// The audio device and context, one-shot sounds, the buffers waiting for their sources, and
// the static registration of the audio unit.

#include "audio/AudioSystem.h"

#include "audio/AudioClip.h"
#include "audio/AudioListenerComponent.h"
#include "audio/AudioSourceComponent.h"
#include "core/Logging.h"
#include "core/TinyProfiler.h"
#include "reflection/GetReflectedType.h"
#include "reflection/Reflection.h"
#include "serialization/Config.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <type_traits>

static_assert(std::is_same_v<ALCdevice, ALCdevice_struct> && std::is_same_v<ALCcontext, ALCcontext_struct>,
              "the forward declarations of AudioSystem.h name OpenAL's device and context types");
// Source and buffer names are stored as uint32_t and their addresses are passed straight to
// OpenAL, which needs the two types to be identical.
static_assert(std::is_same_v<ALuint, uint32_t>);

// True from a successful Init until Term. The audio code tests it before calling OpenAL, so a
// headless run or one without a device goes through the same calls and does nothing.
bool audioInited = false;

// Registration, in this order: the one-shot system and its type, the clip importer and the
// clip type, the device system, then the two component types.
static SystemRegistrator<AudioSystem> audioSystemRegistrator("AudioSystem");

REFLECT_BEGIN(AudioSystem)
REFLECT_END()

static BinaryAssetImporterRegistrator<AudioClipImporter> BinaryAssetImporterRegistrator_AudioClip(AudioClip::TypeOf());

// The buffer name is not registered as a field: it is valid for the running OpenAL device and is
// made anew at import.
REFLECT_BEGIN(AudioClip)
REFLECT_END()

static SystemRegistrator<AudioSystemInternal> audioSystemInternalRegistrator("AudioSystemInternal");

REFLECT_BEGIN(AudioListenerComponent)
    REFLECT_COMPONENT_ATTRIBUTE();
    REFLECT_FIELD(gain);
REFLECT_END()

REFLECT_BEGIN(AudioSourceComponent)
    REFLECT_COMPONENT_ATTRIBUTE();
    // The settings are registered, but extraSources is not, as its source names mean nothing
    // outside the running context.
    REFLECT_FIELD(clip);
    REFLECT_FIELD(gain);
    REFLECT_FIELD(pitch);
    REFLECT_FIELD(looping);
REFLECT_END()

// AudioSystemInternal ------------------------------------------------------------------------

bool AudioSystemInternal::FailInit()
{
    // The result becomes Init's result. With the setting absent or false it is true and the
    // program runs on in silence; with the setting true it is false and the missing audio counts
    // as a failed start.
    bool treatNoAudioAsError = false;
    const bool defined = CfgTryGet("treatNoAudioAsError", &treatNoAudioAsError, GetReflectedType<bool>());
    return !(defined && treatNoAudioAsError);
}

bool AudioSystemInternal::Init()
{
    QX_PROFILE_FUNCTION();
    // State left from an earlier run is dropped, so the first refused source is logged again and
    // no old buffer names are deleted in a new context.
    m_refusingSources = false;
    m_retiredBuffers.clear();

    bool headless = false;
    // A headless start succeeds without opening a device. audioInited stays false, which turns the
    // rest of the audio code off.
    if (CfgTryGet("headless", &headless, GetReflectedType<bool>()) && headless)
        return true;

    device = alcOpenDevice(nullptr);
    if (!device)
    {
        LOG_ERROR("Failed to find audio device. Openalerror: 0x%x", static_cast<unsigned>(alcGetError(nullptr)));
        return FailInit();
    }

    context = alcCreateContext(device, nullptr);
    // Creating the context is not enough: OpenAL calls act on the current context, so failing to
    // make it current is treated like having none.
    if (!context || alcMakeContextCurrent(context) != ALC_TRUE)
    {
        LOG_ERROR("Failed to create audio context");
        if (context)
            alcDestroyContext(context);
        context = nullptr;
        // Without a context the device is of no use: it is not kept open.
        alcCloseDevice(device);
        device = nullptr;
        return FailInit();
    }

    // Set only after the context is current, because code that sees the flag calls OpenAL at once.
    // The listener values below hold until an AudioListenerComponent updates.
    audioInited = true;
    alListener3f(AL_POSITION, 0.0f, 0.0f, 1.0f);
    alListener3f(AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    const ALfloat orientation[6] = {0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f};
    alListenerfv(AL_ORIENTATION, orientation);
    return true;
}

// The order matters. Deleting buffers needs the current context, a context should not be current
// when it is destroyed, and a device cannot be closed while it still has contexts. Clearing
// audioInited makes a later ReleaseBuffer, from a clip that outlives the system, return without
// touching OpenAL.
void AudioSystemInternal::Term()
{
    QX_PROFILE_FUNCTION();
    if (!audioInited)
        return;
    // The sources are gone by now (the scenes and AudioSystem end first), so the buffers
    // they held can go too.
    DeleteRetiredBuffers();
    m_retiredBuffers.clear();
    alcMakeContextCurrent(nullptr);
    if (context)
        alcDestroyContext(context);
    if (device)
        alcCloseDevice(device);
    context = nullptr;
    device = nullptr;
    audioInited = false;
}

bool AudioSystemInternal::GenSource(uint32_t& outSource)
{
    outSource = 0;
    if (!audioInited)
        return false;
    // OpenAL keeps an error until it is read. Reading it here discards one left by earlier calls,
    // which would otherwise be taken for a refusal of this source.
    alGetError();
    ALuint source = 0;
    alGenSources(1, &source);
    const ALenum error = alGetError();
    AudioSystemInternal* self = Get();
    if (error != AL_NO_ERROR)
    {
        // Only the first refusal in a row is logged, since a game out of sources may ask many
        // times a second. Three refusals, a success and another refusal give two warnings.
        if (!self || !self->m_refusingSources)
            LOG_WARNING("OpenAL refused a new source (error 0x%x): the sound is not played", static_cast<unsigned>(error));
        if (self)
            self->m_refusingSources = true;
        return false;
    }
    if (self)
        self->m_refusingSources = false;
    outSource = source;
    return true;
}

// Deletion is tried at once and, if a source still holds the buffer, left to DeleteRetiredBuffers.
// The caller gives the name up in both cases and must not use it again.
void AudioSystemInternal::ReleaseBuffer(uint32_t buffer)
{
    // Zero is OpenAL's name for no buffer and kNoBuffer is the clip's own, so neither has anything
    // to delete.
    if (!audioInited || buffer == kNoBuffer || buffer == 0)
        return;
    alGetError();
    alDeleteBuffers(1, &buffer);
    // If the deletion failed but the name is no buffer at all, retrying could not succeed, so it
    // is not queued.
    if (alGetError() == AL_NO_ERROR || !alIsBuffer(buffer))
        return;
    // OpenAL keeps a buffer that a source still holds, playing or stopped.
    if (AudioSystemInternal* self = Get())
        self->m_retiredBuffers.push_back(buffer);
}

// Tries each waiting buffer again and keeps those a source still holds. It is useful after sources
// have been deleted, which is when AudioSystem's Update and Term call it.
void AudioSystemInternal::DeleteRetiredBuffers()
{
    if (!audioInited || m_retiredBuffers.empty())
        return;
    QX_PROFILE_FUNCTION();
    alGetError();
    auto stillHeld = [](ALuint buffer) {
        alDeleteBuffers(1, &buffer);
        // Reading the error also clears it, so one refused buffer does not make the next one look
        // refused.
        const bool refused = alGetError() != AL_NO_ERROR;
        return refused && alIsBuffer(buffer);
    };
    // The predicate does the deleting itself. That works because remove_if applies it exactly once
    // to each element; an algorithm that asked twice would try to delete the same name again.
    m_retiredBuffers.erase(std::remove_if(m_retiredBuffers.begin(), m_retiredBuffers.end(),
                                          [&](ALuint buffer) { return !stillHeld(buffer); }),
                           m_retiredBuffers.end());
}

// AudioSystem --------------------------------------------------------------------------------

void AudioSystem::PlayOneShot(std::shared_ptr<AudioClip> clip, qx::Vector3 pos, float gain, float pitch)
{
    if (!audioInited || !clip)
        return;
    QX_PROFILE_FUNCTION();
    uint32_t source = 0;
    if (!AudioSystemInternal::GenSource(source))
        return;
    AudioSystemIntermalExtraSourceInfo& entry = oneShotSources.emplace_back();
    entry.sourceId = source;
    entry.pitch = pitch;
    entry.gain = gain;
    // A looping source would not reach AL_STOPPED by itself, and Update frees a one-shot source
    // only in that state.
    entry.looping = false;

    // Position, gain and pitch are set once, here. Update does not apply them again, so a one-shot
    // stays where it was started.
    alSourcef(source, AL_PITCH, pitch);
    alSourcef(source, AL_GAIN, gain);
    alSource3f(source, AL_POSITION, pos.x, pos.y, pos.z);
    alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    alSourcei(source, AL_LOOPING, AL_FALSE);
    alSourcei(source, AL_BUFFER, static_cast<ALint>(clip->buffer));
    alSourcePlay(source);
}

void AudioSystem::Update()
{
    if (!audioInited)
        return;
    QX_PROFILE_FUNCTION();
    // The last entry fills the gap of a removed one, so i advances only past a source that is
    // kept. Otherwise the entry moved in would be skipped this time.
    for (size_t i = 0; i < oneShotSources.size();)
    {
        // A failed query leaves the state as it is: such a source counts as stopped.
        ALint state = AL_STOPPED;
        alGetSourcei(oneShotSources[i].sourceId, AL_SOURCE_STATE, &state);
        if (state == AL_STOPPED)
        {
            alDeleteSources(1, &oneShotSources[i].sourceId);
            oneShotSources[i] = oneShotSources.back();
            oneShotSources.pop_back();
        }
        else
        {
            ++i;
        }
    }
    // This comes after the loop because a stopped source holds its buffer until it is deleted. A
    // buffer whose last source was removed above can thus go in the same call.
    if (AudioSystemInternal* internal = AudioSystemInternal::Get())
        internal->DeleteRetiredBuffers();
}

// Sources are deleted whether or not they have finished, and before the retired buffers are tried,
// as those may be held by them. AudioSystemInternal must still be running, because its context is
// needed for both.
void AudioSystem::Term()
{
    if (audioInited)
        for (AudioSystemIntermalExtraSourceInfo& entry : oneShotSources)
            alDeleteSources(1, &entry.sourceId);
    oneShotSources.clear();
    // The scenes have ended before this system: the buffers their sounds held can go now.
    if (AudioSystemInternal* internal = AudioSystemInternal::Get())
        internal->DeleteRetiredBuffers();
}
