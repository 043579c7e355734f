#pragma once
// RigidBody: the component that gives a game object one body in its scene's physics world.
// When enabled it joins every collider on the same object (enabled or not; children are not
// searched) into one shape, places the body at the object's Transform and adds it; in every
// fixed tick of play mode it writes the body's pose back into the Transform (update order
// 100, after the world stepped at 0). Poses in and out are always the object's origin, even
// though the body turns about its centre of mass. Contacts reach other components through
// onCollisionEnter, onCollision and onTriggerEnter:
//
//     rb->onCollisionEnter.Subscribe([](const OnCollisionEvent& e) { /* e.bodyA is rb */ });

#include "core/GameEvent.h"
#include "math/Matrix4.h"
#include "math/Vector3.h"
#include "reflection/Reflection.h"
#include "scene/Component.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Constraint;
class GameObject;
class PhysicsWorld;
class RigidBody;
class Transform;
struct RigidBodyBulletState;

/// A contact between two bodies as seen by bodyA.
struct OnCollisionEvent
{
    std::shared_ptr<RigidBody> bodyA;
    std::shared_ptr<RigidBody> bodyB;
    qx::Vector3 impulseA; ///< The solver's impulse on bodyA in the step the contact began.

    /// The same contact seen by the other body.
    void Flip()
    {
        std::swap(bodyA, bodyB);
        impulseA = -impulseA;
    }
};

/// A body touching a sensor (or a sensor touching a body), as seen by bodyA.
struct OnTriggerEnterEvent
{
    REFLECTED_STRUCT(OnTriggerEnterEvent)

public:
    std::shared_ptr<RigidBody> bodyA;
    std::shared_ptr<RigidBody> bodyB;

    /// The same entry seen by the other body.
    void Flip() { std::swap(bodyA, bodyB); }
};

/// Degrees of freedom a body may move in.
enum class AllowedDOFs : uint8_t
{
    None = 0,
    TranslationX = 1,
    TranslationY = 2,
    TranslationZ = 4,
    RotationX = 8,
    RotationY = 16,
    RotationZ = 32,
    Plane2D = 35,
    All = 63,
};
REFLECT_FLAGS_ENUM(AllowedDOFs, "AllowedDOFs", None, TranslationX, TranslationY, TranslationZ, RotationX, RotationY,
                   RotationZ, Plane2D, All)

class RigidBody : public Component, public IOnAfterDeserializeCallback
{
    REFLECTED_CLASS(RigidBody, Component)

public:
    static constexpr int32_t updateOrder = 100;
    static constexpr uint32_t kInvalidBodyId = 0xFFFFFFFFu;

    /// A body this one touches and how many sub-shape pairs touch.
    struct BodyAndCount
    {
        uint32_t mBodyID = kInvalidBodyId;
        int32_t mCount = 0;
    };

    RigidBody();
    ~RigidBody() override;
    /// Copies the fields, never the live body.
    RigidBody(const RigidBody& other);
    RigidBody& operator=(const RigidBody& other);

    void RenderUpdate() override {}
    /// Copies the body's pose into the Transform (play mode, dynamic bodies).
    void Update() override;
    /// Builds the body from the object's colliders and adds it to the world.
    void OnEnable() override;
    /// Removes the body, its joints first, and forgets every contact.
    void OnDisable() override;
    /// Asks the editor whether to draw the body.
    void OnDrawGizmos() override;
    /// Rebuilds an enabled body from the new field values.
    void OnAfterDeserializeCallback() override;

    qx::Vector3 GetLinearVelocity() const;
    /// Sets the velocity and wakes the body; refused (warning) when not finite.
    void SetLinearVelocity(const qx::Vector3& velocity);
    qx::Vector3 GetAngularVelocity() const;
    /// Sets the angular velocity and wakes the body; refused (warning) when not finite.
    void SetAngularVelocity(const qx::Vector3& velocity);
    /// Wakes the body.
    void Activate();
    /// The origin's world position (the Transform's without a body).
    qx::Vector3 GetPosition() const;
    /// Moves the origin, keeping the rotation; the bounds follow at once; no wake.
    void SetPosition(const qx::Vector3& position);
    /// The origin's world pose without scale (the Transform's matrix without a body).
    qx::Matrix4 GetTransform() const;
    /// Places the origin at the matrix's translation and rotation; no wake.
    void SetTransform(const qx::Matrix4& matrix);

    float GetLinearDamping() const { return linearDamping; }
    float GetAngularDamping() const { return angularDamping; }
    void SetLinearDamping(float damping);
    void SetAngularDamping(float damping);
    /// The body's friction, 0 without a body.
    float GetFriction() const;
    void SetFriction(float inFriction);
    float GetGravityFactor() const { return gravityFactor; }
    void SetGravityFactor(float factor);
    AllowedDOFs GetAllowedDOFs() const { return allowedDOFs; }
    void SetAllowedDOFs(AllowedDOFs inAllowedDOFs);
    const qx::Vector3& GetCenterOfMassOffset() const { return centerOfMass; }
    /// Moves the centre of mass, keeping the origin where it is; the body's contacts restart.
    void SetCenterOfMassOffset(const qx::Vector3& offset);
    /// The centre of mass in world space.
    qx::Vector3 GetCenterOfMassWorld() const;
    /// An impulse at the centre of mass; wakes the body; refused (warning) when not finite.
    void ApplyLinearImpulse(qx::Vector3 impulse);
    /// An impulse at a world point; wakes the body; refused (warning) when not finite.
    void ApplyLinearImpulse(qx::Vector3 impulse, qx::Vector3 worldPos);
    float GetMass() const { return mass; }
    /// Takes effect when the body is next built.
    void SetIsStatic(bool inIsStatic) { isStatic = inIsStatic; }
    /// Takes effect when the body is next built.
    void SetLayer(std::string_view inLayer) { layer = std::string(inLayer); }
    uint32_t& GetBodyHandle() { return pBody; }
    const uint32_t& GetBodyHandle() const { return pBody; }
    /// The game objects of the bodies this one touches (empty pointers for objects gone).
    std::vector<std::shared_ptr<GameObject>> GetContactedObjects() const;
    /// The world the body is in, or null.
    PhysicsWorld* GetWorld() const { return world; }
    /// The Bullet side (physics subsystem only).
    RigidBodyBulletState* GetBulletState() const { return bullet.get(); }
    /// Called by a world that goes away while the body is still in it.
    void DetachFromWorld();

    float mass = 1.0f;
    bool isStatic = false;
    bool isKinematic = false;
    float friction = 0.5f;
    float restitution = 0.0f;
    qx::Vector3 centerOfMass = qx::Vector3(0.0f, 0.0f, 0.0f);
    std::string layer;
    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    bool activateOnCreation = false;
    bool isTrigger = false;
    AllowedDOFs allowedDOFs = AllowedDOFs::All;
    float gravityFactor = 1.0f;
    bool useLinearCastQuality = false;

    std::vector<BodyAndCount> bodiesInContact;
    GameEvent<const OnCollisionEvent&> onCollisionEnter;
    GameEvent<const OnCollisionEvent&> onCollision;
    GameEvent<const OnTriggerEnterEvent&> onTriggerEnter;
    std::vector<Constraint*> constraints;
    uint32_t pBody = kInvalidBodyId;
    Transform* transform = nullptr;

private:
    void DestroyBody();
    void ApplyDamping();
    void ApplyGravity();
    void ApplyDOFs();

    PhysicsWorld* world = nullptr;
    std::unique_ptr<RigidBodyBulletState> bullet;
};
