// The source and listener components: OpenAL sources and the listener kept at their objects.

#include "audio/AudioClip.h"
#include "audio/AudioListenerComponent.h"
#include "audio/AudioSourceComponent.h"
#include "audio/AudioSystem.h"
#include "core/Logging.h"
#include "core/TinyProfiler.h"
#include "math/Matrix4.h"
#include "scene/GameObject.h"
#include "scene/Transform.h"

#include <AL/al.h>

// AudioSourceComponent -----------------------------------------------------------------------

AudioSourceComponent::AudioSourceComponent(const AudioSourceComponent& other)
    : Component(other)
    , clip(other.clip)
    , gain(other.gain)
    , pitch(other.pitch)
    , looping(other.looping)
{
}

// extraSources is left out on purpose: if two components listed the same OpenAL source names, the
// first to delete them would silence the other's sounds and leave it with dead names.
AudioSourceComponent& AudioSourceComponent::operator=(const AudioSourceComponent& other)
{
    if (this == &other)
        return *this;
    Component::operator=(other);
    clip = other.clip;
    gain = other.gain;
    pitch = other.pitch;
    looping = other.looping;
    return *this;
}

AudioSourceComponent::~AudioSourceComponent()
{
    // Sounds started while the component was disabled are still held here.
    DeleteAllSources();
}

const qx::Matrix4* AudioSourceComponent::FindWorldMatrix() const
{
    const std::shared_ptr<GameObject> owner = gameObject();
    const std::shared_ptr<Transform> transform = owner ? owner->transform() : nullptr;
    // The transform lives as long as its object holds it, which outlasts this call.
    return transform ? &transform->GetMatrix() : nullptr;
}

void AudioSourceComponent::UpdateSource(const AudioSystemIntermalExtraSourceInfo& source) const
{
    if (!audioInited)
        return;
    ApplyToSource(source, FindWorldMatrix());
}

// The component's values multiply those given when the sound was started, so a component gain of
// 0.5 and a sound gain of 0.8 play at 0.4. The stored entry is not modified, which lets this run
// each tick without the factors piling up.
void AudioSourceComponent::ApplyToSource(const AudioSystemIntermalExtraSourceInfo& source,
                                         const qx::Matrix4* worldMatrix) const
{
    const ALuint id = source.sourceId;
    alSourcef(id, AL_PITCH, pitch * source.pitch);
    alSourcef(id, AL_GAIN, gain * source.gain);
    // Without a matrix the source keeps the position and direction it had, while pitch, gain and
    // looping are still applied.
    if (worldMatrix)
    {
        // Column 3 of the world matrix is the translation and column 2 the object's Z axis in
        // world space.
        const qx::Vector4& position = worldMatrix->GetColumn(3);
        const qx::Vector4& forward = worldMatrix->GetColumn(2);
        alSource3f(id, AL_POSITION, position.x, position.y, position.z);
        alSource3f(id, AL_DIRECTION, forward.x, forward.y, forward.z);
    }
    else
    {
        LOG_ERROR("no transform");
    }
    // A zero velocity keeps OpenAL from adding a Doppler shift when the object moves.
    alSource3f(id, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    // Looping comes from the sound's own entry. Changing the component's looping field therefore
    // affects the next start in OnEnable, not sounds already playing.
    alSourcei(id, AL_LOOPING, source.looping ? AL_TRUE : AL_FALSE);
}

void AudioSourceComponent::PlayOneShot(std::shared_ptr<AudioClip> playedClip, float gainMult, float pitchMult, bool loop)
{
    if (!audioInited || !playedClip)
        return;
    QX_PROFILE_FUNCTION();
    uint32_t id = 0;
    // The source is obtained before an entry is added, so a refusal leaves no entry without a
    // source in the list.
    if (!AudioSystemInternal::GenSource(id))
        return;
    AudioSystemIntermalExtraSourceInfo& entry = extraSources.emplace_back();
    entry.sourceId = id;
    entry.pitch = pitchMult;
    entry.gain = gainMult;
    entry.looping = loop;
    // Pose, gain and pitch are set before alSourcePlay, so the sound does not begin at OpenAL's
    // defaults and jump on the next tick.
    UpdateSource(entry);
    // The entry does not keep the clip alive. If the clip is destroyed while this source holds its
    // buffer, AudioSystemInternal::ReleaseBuffer puts the buffer aside until the source is gone.
    alSourcei(id, AL_BUFFER, static_cast<ALint>(playedClip->buffer));
    alSourcePlay(id);
}

void AudioSourceComponent::OnEnable()
{
    if (!audioInited)
        return;
    Update();
    if (clip)
        PlayOneShot(clip, 1.0f, 1.0f, looping);
}

void AudioSourceComponent::Update()
{
    if (!audioInited || extraSources.empty())
        return;
    QX_PROFILE_FUNCTION();
    const qx::Matrix4* worldMatrix = FindWorldMatrix();
    // A finished entry is replaced by the last one and i stays put, because the entry moved in has
    // not been looked at yet: with A stopped in {A, B, C}, the list becomes {C, B} and index 0 is
    // visited again. The order of the list carries no meaning.
    for (size_t i = 0; i < extraSources.size();)
    {
        // A failed query leaves the state as it is: such a source counts as stopped.
        ALint state = AL_STOPPED;
        alGetSourcei(extraSources[i].sourceId, AL_SOURCE_STATE, &state);
        if (state == AL_STOPPED)
        {
            // The name must be deleted before the entry is overwritten, since the list holds the
            // record of it.
            alDeleteSources(1, &extraSources[i].sourceId);
            extraSources[i] = extraSources.back();
            extraSources.pop_back();
        }
        else
        {
            ApplyToSource(extraSources[i], worldMatrix);
            ++i;
        }
    }
}

void AudioSourceComponent::OnDisable()
{
    DeleteAllSources();
}

// OpenAL stops a playing source when it is deleted, so no separate stop is needed. With audio off
// the names belong to no live context, and the list is just emptied.
void AudioSourceComponent::DeleteAllSources()
{
    if (audioInited)
        for (AudioSystemIntermalExtraSourceInfo& entry : extraSources)
            alDeleteSources(1, &entry.sourceId);
    extraSources.clear();
}

// AudioListenerComponent ---------------------------------------------------------------------

void AudioListenerComponent::Update()
{
    if (!audioInited)
        return;
    const std::shared_ptr<GameObject> owner = gameObject();
    const std::shared_ptr<Transform> transform = owner ? owner->transform() : nullptr;
    if (!transform)
    {
        LOG_ERROR("no transform");
        return;
    }
    const qx::Matrix4& world = transform->GetMatrix();
    const qx::Vector4& position = world.GetColumn(3);
    const qx::Vector4& forward = world.GetColumn(2);
    const qx::Vector4& up = world.GetColumn(1);
    alListener3f(AL_POSITION, position.x, position.y, position.z);
    alListenerf(AL_GAIN, gain);
    alListener3f(AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    // OpenAL expects the viewing direction first, then up. The direction is the negated Z axis, so
    // an unrotated object gives (0, 0, -1) and (0, 1, 0), the same orientation
    // AudioSystemInternal::Init sets.
    const ALfloat orientation[6] = {-forward.x, -forward.y, -forward.z, up.x, up.y, up.z};
    alListenerfv(AL_ORIENTATION, orientation);
}
