#pragma once
// TopDownCameraRig: sits on the game camera's object and follows the object tagged targetTag
// from above at offset. A lagged free position trails the target at lerpT per second; the rig
// follows the free position at collisionLerpT per second, and when a sphere sweep from the
// target's depth to the free position meets the static level geometry it is pulled in front of
// the wall instead. For half a second after it is enabled the rig stands at its goal. The rig
// moves only its position: its orientation is whatever the scene gives the object.

#include "math/Vector3.h"
#include "scene/Component.h"

#include <string>

class TopDownCameraRig : public Component
{
    REFLECTED_CLASS(TopDownCameraRig, Component)

public:
    /// How long after OnEnable the rig stands at its goal, in seconds of game time.
    static constexpr float snapDuration = 0.5f;
    /// The radius of the wall sweep.
    static constexpr float sweepRadius = 0.5f;
    /// How far in front of a wall, along its normal, the rig is pulled.
    static constexpr float wallPushOut = 0.5f;

    /// Places the rig and its free position at the target's goal and starts the snap window.
    void OnEnable() override;
    /// Moves the free position and the rig one fixed tick towards the target.
    void Update() override;

    float lerpT = 1.0f;
    float collisionLerpT = 10.0f;
    bool sphereCast = true;
    qx::Vector3 offset = qx::Vector3(0.0f, 0.0f, 0.0f);
    std::string targetTag;
    qx::Vector3 currentPosWithoutCollision = qx::Vector3(0.0f, 0.0f, 0.0f);
    float startTime = -1.0f;
};
