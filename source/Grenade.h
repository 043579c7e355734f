#pragma once
// Grenade: a thrown grenade. The thrower copies the prefab, places the copy, tells it where to
// land (ThrowAt) and adds it to the scene; when enabled it gives its RigidBody the ballistic
// velocity that reaches the target after explodeDelay seconds (at most 45° up and at most
// startSpeed fast) and a spin. When the fuse runs out, or at its first contact with a body other
// than the player's when explodeOnCollision is set, it explodes: every body in radius but the
// player's is pushed away and creatures among them lose hit points, both falling off with the
// squared distance; a copy of explosionEffect marks the blast and the grenade leaves the scene.
//
//     std::shared_ptr<GameObject> copy = Object::Instantiate(grenadePrefab);
//     copy->transform()->SetPosition(hand);
//     copy->GetComponent<Grenade>()->ThrowAt(aimPoint);
//     scene->AddGameObject(copy);

#include "core/GameEvent.h"
#include "math/Vector3.h"
#include "scene/Component.h"

#include <cstdint>
#include <memory>

class GameObject;
class RigidBody;
struct OnCollisionEvent;

class Grenade : public Component
{
    REFLECTED_CLASS(Grenade, Component)

public:
    ~Grenade() override = default;

    /// Launches the body toward throwTarget; listens for contacts when explodeOnCollision is set.
    void OnEnable() override;
    /// Stops listening for contacts.
    void OnDisable() override;
    /// Counts the fuse down and explodes when it has run out (or after a contact).
    void Update() override;

    /// The world point to land on; set before the grenade is enabled.
    void ThrowAt(const qx::Vector3& target) { throwTarget = target; }
    /// Pushes and hurts everything in radius but the player, spawns the effect and leaves the scene.
    void Explode();

    float radius = 1.0f;
    float pushImpulse = 1.0f;
    bool explodeOnCollision = false;
    float explodeDelay = -1.0f;
    float startSpeed = 1.0f;
    int32_t damage = 1;
    std::shared_ptr<GameObject> explosionEffect;

    float explodeTimer = 0.0f;
    qx::Vector3 throwTarget = qx::Vector3(0.0f, 0.0f, 0.0f);

private:
    /// Notes a contact with anything but the player's body.
    void OnCollisionEnter(const OnCollisionEvent& event);

    /// The grenade's own handler on its body's contact event. A copy of a grenade (the
    /// component copied whole) is not subscribed: it subscribes when it is enabled itself.
    struct Subscription
    {
        Subscription() = default;
        Subscription(const Subscription&) {}
        Subscription& operator=(const Subscription&) { return *this; }
        /// Leaves the body's event, if subscribed.
        void Leave();
        ~Subscription() { Leave(); }

        std::shared_ptr<RigidBody> body;
        GameEventHandle handle;
    };

    Subscription m_collision;
    bool m_touched = false;
};
