// The grenade: its ballistic launch, its fuse and its blast.

#include "Grenade.h"

#include "Health.h"

#include "math/Mathf.h"
#include "math/Quaternion.h"
#include "physics/PhysicsSystem.h"
#include "physics/PhysicsWorld.h"
#include "physics/RigidBody.h"
#include "scene/GameObject.h"
#include "scene/Scene.h"
#include "scene/Time.h"
#include "scene/Transform.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Launches the body when enabled, then waits in Update for the fuse or a contact and calls
// Explode, which ends the grenade. The two modes exclude each other: with explodeOnCollision the
// body starts at rest and the timer is not counted down, without it contacts are not listened to.
// ThrowAt has to come before OnEnable, which reads throwTarget once.
constexpr float kPi = 3.14159265358979f;
constexpr std::string_view kPlayerTag = "Player";
} // namespace

void Grenade::Subscription::Leave()
{
    if (body)
        body->onCollisionEnter.Unsubscribe(handle);
    // Cleared so that a second call, such as the destructor's after OnDisable, does nothing.
    body = nullptr;
    handle = GameEventHandle();
}

void Grenade::OnEnable()
{
    const std::shared_ptr<GameObject> go = gameObject();
    const std::shared_ptr<RigidBody> rb = go ? go->GetComponent<RigidBody>() : nullptr;
    m_touched = false;
    if (explodeOnCollision && rb)
    {
        // Enabling twice in a row would otherwise overwrite the old handle and leave its handler
        // subscribed.
        m_collision.Leave();
        m_collision.body = rb;
        m_collision.handle = rb->onCollisionEnter.Subscribe([this](const OnCollisionEvent& event) { OnCollisionEnter(event); });
    }

    const float flightTime = explodeOnCollision ? std::numeric_limits<float>::max() : explodeDelay;
    explodeTimer = flightTime;
    if (!rb || !go->transform())
        return;
    if (explodeOnCollision)
    {
        // A flight of "forever" needs no speed; computing it would overflow into NaN.
        rb->SetLinearVelocity(qx::Vector3(0.0f, 0.0f, 0.0f));
        rb->SetAngularVelocity(qx::Vector3(0.0f, 0.0f, 0.0f));
        return;
    }
    // Also keeps 0 out of the division below. The timer is 0 too, so the first update with time
    // passed brings it below 0 and explodes.
    if (flightTime == 0.0f)
        return; // no flight at all: it explodes where it lies

    const qx::Vector3 gravity = Physics::GetGravity();
    const qx::Vector3 start = go->transform()->GetPosition();
    // Solves target = start + v·t + g·t²/2 for v. With a target 10 units away at the same height,
    // t = 2 and gravity -10, v is 5 across and 10 up; the limit below cuts the rise to 5, so such
    // a throw lands short.
    qx::Vector3 velocity = ((throwTarget - start) - gravity * (0.5f * flightTime * flightTime)) / flightTime;
    // At most 45° above the horizontal, and never faster than the throw allows.
    velocity.y = std::min(velocity.y, std::sqrt(velocity.x * velocity.x + velocity.z * velocity.z));
    velocity = Mathf::ClampLength(velocity, startSpeed);
    rb->SetLinearVelocity(velocity);

    const qx::Vector3 axis = qx::Vector3(velocity.z, velocity.y, -velocity.x).Normalized();
    // Uses the speed left after both limits, so a slower throw also spins more slowly.
    rb->SetAngularVelocity(qx::Quaternion::FromAngleAxis(kPi * 0.5f, axis).ToEulerAngles() * velocity.Length() / 2.0f);
}

void Grenade::OnDisable()
{
    m_collision.Leave();
}

void Grenade::OnCollisionEnter(const OnCollisionEvent& event)
{
    const std::shared_ptr<GameObject> other = event.bodyB ? event.bodyB->gameObject() : nullptr;
    // Just a note for Update; contacts with the player or with a body without an owner do not
    // count.
    if (other && other->tag != kPlayerTag)
        m_touched = true;
}

void Grenade::Update()
{
    if (explodeOnCollision)
    {
        // Contacts arrive inside the world's step; the blast waits for this update.
        if (m_touched)
            Explode();
        return;
    }
    explodeTimer -= static_cast<float>(Time::deltaTime());
    if (explodeTimer < 0.0f)
        Explode();
}

void Grenade::Explode()
{
    const std::shared_ptr<GameObject> go = gameObject();
    const std::shared_ptr<Scene> scene = go ? go->GetScene() : nullptr;
    const std::shared_ptr<Transform> ownTransform = go ? go->transform() : nullptr;
    if (!scene || !ownTransform)
        return;
    const qx::Vector3 center = ownTransform->GetPosition();

    if (PhysicsWorld* world = scene->GetSystem<PhysicsWorld>())
    {
        const std::vector<RigidBody*> bodies = world->OverlapSphere(center, radius, -1);
        const std::shared_ptr<GameObject> player = scene->FindGameObjectByTag(kPlayerTag);
        const float radiusSquared = radius * radius;
        for (auto it = bodies.begin(); it != bodies.end(); ++it)
        {
            // A body of several colliders is listed once per part: each body takes one blast.
            RigidBody* body = *it;
            if (!body || std::find(bodies.begin(), it, body) != it)
                continue;
            const std::shared_ptr<GameObject> owner = body->gameObject();
            if (!owner || owner == player)
                continue;
            const qx::Vector3 offset = body->GetCenterOfMassWorld() - center;
            // 0 at the centre, 1 at the radius: with radius 4 a body 2 units away gets 4 / 16 =
            // 0.25, so it takes three quarters of the push and of the damage. A body that merely
            // reaches into the sphere can have its centre of mass outside; the clamp then gives it
            // neither, instead of a pull and negative damage.
            const float falloff = Mathf::Clamp01(offset.LengthSquared() / radiusSquared);
            body->ApplyLinearImpulse(offset.Normalized() * Mathf::Lerp(pushImpulse, 0.0f, falloff));
            if (const std::shared_ptr<Health> health = owner->GetComponent<Health>())
                health->DoDamage(static_cast<int>(Mathf::Round(static_cast<float>(damage) * (1.0f - falloff))));
        }
    }

    if (const std::shared_ptr<GameObject> effect = Object::Instantiate(explosionEffect))
    {
        if (const std::shared_ptr<Transform> effectTransform = effect->transform())
            effectTransform->SetPosition(center);
        scene->AddGameObject(effect);
    }
    // Comes last, after the effect has its place; the local pointer go keeps the grenade's object
    // alive until the function returns.
    scene->RemoveGameObject(go);
}

REFLECT_BEGIN(Grenade)
REFLECT_COMPONENT_ATTRIBUTE();
// throwTarget and explodeTimer are not in the list: they belong to one throw and are set at run
// time.
REFLECT_FIELD(radius);
REFLECT_FIELD(pushImpulse);
REFLECT_FIELD(explodeOnCollision);
REFLECT_FIELD(explodeDelay);
REFLECT_FIELD(startSpeed);
REFLECT_FIELD(damage);
REFLECT_FIELD(explosionEffect);
REFLECT_END()
