#pragma once
// FlyCameraMovement: a plain keyboard fly component for game objects (a camera rig, a debug
// observer). Every fixed tick W, S, A, D, E and Q move the object along its own forward, back,
// left, right, up and down axes at `speed` units per second, and the left and right arrow keys
// turn it about the world's up axis at `rotationSpeed` radians per second. It runs in play
// mode only and keeps the object's scale.

#include "reflection/Reflection.h"
#include "scene/Component.h"

class FlyCameraMovement : public Component
{
    REFLECTED_CLASS(FlyCameraMovement, Component)

public:
    /// One fixed-tick step of keyboard flight.
    void Update() override;

    /// Units per second.
    float speed = 5.0f;
    /// Yaw speed in radians per second.
    float rotationSpeed = 0.1f;
};
