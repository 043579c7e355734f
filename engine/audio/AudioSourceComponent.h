#pragma once
// AudioSourceComponent: sounds that follow a game object. The component's own clip starts
// each time it is enabled; game code starts further sounds on it with PlayOneShot. Every
// fixed tick the component moves its sounds to its object, re-applies its gain and pitch to
// them and deletes the sources of those that have finished; disabling it silences them all.

#include "audio/AudioSystem.h"
#include "scene/Component.h"

#include <memory>
#include <vector>

class AudioClip;

namespace qx
{
struct Matrix4;
}

class AudioSourceComponent : public Component
{
    REFLECTED_CLASS(AudioSourceComponent, Component)

public:
    AudioSourceComponent() = default;
    /// Copies the settings; the copy plays none of the original's sounds.
    AudioSourceComponent(const AudioSourceComponent& other);
    /// Takes the settings; the sounds this component plays stay its own.
    AudioSourceComponent& operator=(const AudioSourceComponent& other);
    /// Deletes the sources still held (sounds started while disabled included).
    ~AudioSourceComponent() override;

    /// Refreshes the playing sounds and deletes the finished ones.
    void Update() override;
    /// Refreshes what is left from before, then starts clip.
    void OnEnable() override;
    /// Deletes every source.
    void OnDisable() override;

    /// Starts clip on a new source of this component: gain = gain × gainMult, pitch = pitch ×
    /// pitchMult, both re-applied every fixed tick. Nothing for a null clip, while audio is
    /// off or when OpenAL has no source left.
    void PlayOneShot(std::shared_ptr<AudioClip> clip, float gainMult, float pitchMult, bool looping);
    /// Applies the component's current state and its object's pose to one of its sources.
    void UpdateSource(const AudioSystemIntermalExtraSourceInfo& source) const;

    std::shared_ptr<AudioClip> clip; ///< Started when the component is enabled.
    float gain = 1.0f;               ///< Multiplies the gain of every sound.
    float pitch = 1.0f;              ///< Multiplies the pitch of every sound.
    bool looping = false;            ///< Whether clip loops.

    /// The sounds not yet found stopped.
    std::vector<AudioSystemIntermalExtraSourceInfo> extraSources;

private:
    /// UpdateSource with the object's world matrix already looked up (null: no transform).
    void ApplyToSource(const AudioSystemIntermalExtraSourceInfo& source, const qx::Matrix4* worldMatrix) const;
    /// The world matrix of the object's transform, or null.
    const qx::Matrix4* FindWorldMatrix() const;
    /// Deletes every listed source and empties the list.
    void DeleteAllSources();
};
