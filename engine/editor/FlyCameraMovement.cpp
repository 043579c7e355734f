// Keyboard flight of a game object in fixed ticks.

#include "editor/FlyCameraMovement.h"

#include "input/Input.h"
#include "scene/GameObject.h"
#include "scene/Time.h"
#include "scene/Transform.h"

// Each Update reads the transform, sums the held movement keys into a direction, applies the arrow
// keys' yaw and writes position, rotation and scale back as one matrix. Both speeds are reflected
// fields and are scaled by the tick's delta time. Without a game object or transform the step does
// nothing.
REFLECT_BEGIN(FlyCameraMovement)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_FIELD(speed);
REFLECT_FIELD(rotationSpeed);
REFLECT_END()

void FlyCameraMovement::Update()
{
    const std::shared_ptr<GameObject> go = gameObject();
    const std::shared_ptr<Transform> transform = go ? go->transform() : nullptr;
    if (!transform)
        return;
    const qx::Matrix4 matrix = transform->GetMatrix();
    qx::Quaternion rotation = transform->GetRotation();

    struct KeyAxis
    {
        SDL_Scancode key;
        qx::Vector3 axis;
    };
    static constexpr KeyAxis kMoves[] = {
        {SDL_SCANCODE_W, {0.0f, 0.0f, 1.0f}},  {SDL_SCANCODE_S, {0.0f, 0.0f, -1.0f}}, {SDL_SCANCODE_A, {-1.0f, 0.0f, 0.0f}},
        {SDL_SCANCODE_D, {1.0f, 0.0f, 0.0f}},  {SDL_SCANCODE_E, {0.0f, 1.0f, 0.0f}},  {SDL_SCANCODE_Q, {0.0f, -1.0f, 0.0f}},
    };
    // The direction uses the rotation from before this step's turn.
    qx::Vector3 direction(0.0f, 0.0f, 0.0f);
    for (const KeyAxis& move : kMoves)
    {
        // Opposite keys cancel out, while the sum is not normalized: W and D together move about
        // 1.41 times as fast as W alone.
        if (Input::GetKey(move.key))
            direction = direction + rotation * move.axis;
    }

    const float dt = float(Time::deltaTime());
    // Multiplying on the left turns about the world's up axis; on the right it would turn about
    // the object's own, tilted one.
    if (Input::GetKey(SDL_SCANCODE_LEFT))
        rotation = qx::Quaternion::FromEulerAngles(qx::Vector3(0.0f, -rotationSpeed * dt, 0.0f)) * rotation;
    if (Input::GetKey(SDL_SCANCODE_RIGHT))
        rotation = qx::Quaternion::FromEulerAngles(qx::Vector3(0.0f, rotationSpeed * dt, 0.0f)) * rotation;
    // The result is read back next tick, so rounding errors would otherwise build up.
    rotation.Normalize();

    const qx::Vector3 position = matrix.GetColumn(3).xyz() + direction * (speed * dt);
    transform->SetMatrix(qx::Matrix4::Transform(position, rotation.ToMatrix(), matrix.ScaleVector3D()));
}
