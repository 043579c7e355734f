#pragma once
// PhysicsWorld: the physics simulation of one scene, a scene system at update order 0. In
// every fixed tick of play mode it steps the scene's bodies once by exactly the tick's delta
// time, then hands the contact events of the step to the bodies (collision enters, then
// collisions, then trigger enters). It answers layer-masked queries: a ray, a sphere cast
// and a sphere overlap. Rigid bodies add and remove themselves through its private side;
// the scene calls OnAfterSceneLoaded once its first objects are in.
//
//     PhysicsWorld* world = SceneSystem<PhysicsWorld>::Get(component);
//     Physics::RaycastHit hit;
//     if (world->Raycast(hit, Ray(from, dir), 50.0f, Physics::GetLayerCollisionMask("playerBullet")))
//         hit.GetRigidBody()->ApplyLinearImpulse(dir * 5.0f);

#include "core/System.h"
#include "math/AABB.h"
#include "math/Ray.h"
#include "math/Vector3.h"
#include "physics/PhysicsSystem.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class RigidBody;

class PhysicsWorld : public SceneSystem<PhysicsWorld>
{
    REFLECTED_CLASS(PhysicsWorld)

public:
    static constexpr int32_t updateOrder = 0;
    /// The id of no body.
    static constexpr uint32_t kInvalidBodyId = 0xFFFFFFFFu;

    PhysicsWorld();
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    /// Creates the simulation with the settings' gravity; never fails.
    bool Init() override;
    /// One step of exactly the fixed delta time, then the step's events; nothing in edit mode.
    void Update() override;
    /// Draws the bodies while the debug variable asks for it.
    void RenderUpdate() override;
    /// Takes every remaining body out and deletes the simulation.
    void Term() override;
    /// Optimises the broadphase once the scene's first objects are in.
    void OnAfterSceneLoaded() override;

    /// The world's gravity.
    qx::Vector3 GetGravity() const;
    /// Sets the world's gravity (each body gets it times its gravity factor).
    void SetGravity(const qx::Vector3& gravity);

    /// The nearest body the ray meets within maxDistance (dir as given, not normalised) on
    /// the layers of layerMask; a ray starting inside a body hits it at fraction 0.
    bool Raycast(Physics::RaycastHit& outHit, Ray ray, float maxDistance, int layerMask);
    /// The first body a sphere of radius meets moving from ray.origin by dir × maxDistance;
    /// point is the sphere's centre then. A start overlapping a body hits it at fraction 0.
    bool SphereCast(Physics::RaycastHit& outHit, Ray ray, float radius, float maxDistance, int layerMask);
    /// Every body part within radius of pos (distance ≤ 0), one entry per part, unsorted.
    std::vector<RigidBody*> OverlapSphere(const qx::Vector3& pos, float radius, int layerMask);

    /// Draws one body by the debug-draw settings (nothing for a body without a live body).
    void DebugDrawBody(const std::shared_ptr<RigidBody>& body);

    /// Writes every body's pose, velocities and sleep state to the file (replaced whole); false,
    /// with an error naming the file, when it cannot be written.
    bool DumpWorldState(std::string_view filename) const;
    /// Restores a dump of this world. The file is checked whole (same bodies, same shapes and
    /// masses) before anything changes; a file that cannot be read, is short or belongs to
    /// another world gives one error naming it and leaves the world as it was. The library's
    /// contact caches cannot be stored, so they start empty: bodies are re-added in id order
    /// and the solver's seed is reset, and every restore of one dump steps alike.
    bool LoadWorldState(std::string_view filename);

    /// The world bounds of the body of id (empty box for an unknown id).
    AABB GetBodyBounds(uint32_t bodyId) const;
    /// True while the body of id is asleep.
    bool IsBodySleeping(uint32_t bodyId) const;
    /// The number of bodies in the world.
    size_t GetBodyCount() const;

    struct Impl;
    /// The Bullet side; used by the physics subsystem's own files only.
    Impl* GetImpl() const { return impl.get(); }

private:
    std::unique_ptr<Impl> impl;
};
