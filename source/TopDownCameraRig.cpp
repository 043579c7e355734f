// The top-down camera rig: the lagged free position, the wall sweep and the snap window.

#include "TopDownCameraRig.h"

#include "math/Ray.h"
#include "physics/PhysicsSystem.h"
#include "physics/PhysicsWorld.h"
#include "scene/GameObject.h"
#include "scene/Scene.h"
#include "scene/Time.h"
#include "scene/Transform.h"

#include <algorithm>

namespace
{
/// The step a rate (per second) makes in one fixed tick, as a clamped lerp factor.
float StepOf(float rate)
{
    return std::clamp(static_cast<float>(Time::deltaTime() * static_cast<double>(rate)), 0.0f, 1.0f);
}

qx::Vector3 Lerp(const qx::Vector3& a, const qx::Vector3& b, float t)
{
    return a + (b - a) * t;
}

/// The transform of the object tagged tag in owner's scene, or null.
std::shared_ptr<Transform> FindTarget(const std::shared_ptr<GameObject>& owner, const std::string& tag)
{
    const std::shared_ptr<Scene> scene = owner ? owner->GetScene() : nullptr;
    const std::shared_ptr<GameObject> target = scene ? scene->FindGameObjectByTag(tag) : nullptr;
    return target ? target->transform() : nullptr;
}
} // namespace

void TopDownCameraRig::OnEnable()
{
    const std::shared_ptr<GameObject> owner = gameObject();
    const std::shared_ptr<Transform> target = FindTarget(owner, targetTag);
    const std::shared_ptr<Transform> self = owner ? owner->transform() : nullptr;
    if (!target || !self)
        return;
    self->SetPosition(target->GetPosition() + offset);
    currentPosWithoutCollision = self->GetPosition();
    startTime = static_cast<float>(Time::time());
}

void TopDownCameraRig::Update()
{
    const std::shared_ptr<GameObject> owner = gameObject();
    const std::shared_ptr<Transform> target = FindTarget(owner, targetTag);
    const std::shared_ptr<Transform> self = owner ? owner->transform() : nullptr;
    if (!target || !self)
        return;

    const qx::Vector3 targetPos = target->GetPosition();
    const qx::Vector3 goal = targetPos + offset;
    if (static_cast<double>(startTime + snapDuration) > Time::time())
    {
        self->SetPosition(goal);
        currentPosWithoutCollision = self->GetPosition();
    }
    currentPosWithoutCollision = Lerp(currentPosWithoutCollision, goal, StepOf(lerpT));

    // Sweep from the free position's height and side, level with the target in depth, back to
    // the free position: a wall in between means the camera would look at it from behind.
    qx::Vector3 safePos = currentPosWithoutCollision;
    safePos.z = targetPos.z;
    const qx::Vector3 toFree = currentPosWithoutCollision - safePos;
    const Ray ray(safePos, toFree);
    const float length = toFree.Length();

    Physics::RaycastHit hit;
    PhysicsWorld* world = sphereCast ? SceneSystem<PhysicsWorld>::Get(this) : nullptr;
    const float step = StepOf(collisionLerpT);
    // A free position level with the target in depth has nothing to sweep.
    if (world && length > 0.0f && world->SphereCast(hit, ray, sweepRadius, length, Physics::GetLayerAsMask("staticGeom")))
        self->SetPosition(Lerp(self->GetPosition(), hit.point + hit.normal * wallPushOut, step));
    else
        self->SetPosition(Lerp(self->GetPosition(), currentPosWithoutCollision, step));
}

REFLECT_BEGIN(TopDownCameraRig)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_FIELD(targetTag);
REFLECT_FIELD(lerpT);
REFLECT_FIELD(collisionLerpT);
REFLECT_FIELD(offset);
REFLECT_FIELD(sphereCast);
REFLECT_END()
