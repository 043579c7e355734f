#pragma once
// AudioListenerComponent: carries the one OpenAL listener. Each fixed tick it moves the
// listener to its object's position and turns it to the object's orientation (looking down
// the object's -Z axis, Y up). The listener keeps its last state when the component is
// disabled or destroyed; with several enabled listeners the last one updated wins.

#include "scene/Component.h"

class AudioListenerComponent : public Component
{
    REFLECTED_CLASS(AudioListenerComponent, Component)

public:
    /// Sets the listener from the object's transform.
    void Update() override;
    void OnEnable() override {}
    void OnDisable() override {}

    float gain = 1.0f; ///< The listener's master gain.
};
