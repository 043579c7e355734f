#pragma once
// The physics subsystem's private meeting point with the Bullet library: conversions, the
// per-world state behind PhysicsWorld, the Bullet side of a rigid body, and the contact
// callbacks every world shares. Included only by the physics subsystem's own .cpp files;
// no header of this or any other folder includes it.

#include "math/Matrix4.h"
#include "math/Quaternion.h"
#include "math/Vector3.h"
#include "physics/PhysicsWorld.h"

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/NarrowPhaseCollision/btConvexPenetrationDepthSolver.h>
#include <LinearMath/btPoolAllocator.h>
#include <tsl/robin_map.h>
#include <tsl/robin_set.h>

#include <memory>
#include <vector>

class RigidBody;
class PhysicsGroupFilter;
class PhysicsSettings;

namespace qx::physics
{
/// Bullet's contact pools (persistent manifolds and collision algorithms), shared by every
/// world alive: laying a pool out touches every element, so each new world would otherwise
/// fault in a megabyte it rarely uses.
struct ContactPools
{
    std::unique_ptr<btPoolAllocator> manifolds;
    std::unique_ptr<btPoolAllocator> algorithms;
};

/// The pools of the worlds alive, or new ones when there are none.
std::shared_ptr<ContactPools> AcquireContactPools();

inline btVector3 ToBt(const qx::Vector3& v)
{
    return btVector3(v.x, v.y, v.z);
}
inline qx::Vector3 FromBt(const btVector3& v)
{
    return qx::Vector3(v.x(), v.y(), v.z());
}
inline btQuaternion ToBt(const qx::Quaternion& q)
{
    return btQuaternion(q.x, q.y, q.z, q.w);
}
inline qx::Quaternion FromBt(const btQuaternion& q)
{
    return qx::Quaternion(q.x(), q.y(), q.z(), q.w());
}

/// Called by Bullet when a manifold gets its first point (routed to the bodies' world).
void OnManifoldStarted(btPersistentManifold* const& manifold);
/// Called by Bullet when a manifold loses its last point or is cleared.
void OnManifoldEnded(btPersistentManifold* const& manifold);

/// The library's contact-added hook: contacts on a triangle mesh's inner edges get the
/// neighbouring face's normal.
bool AdjustMeshContact(btManifoldPoint& cp, const btCollisionObjectWrapper* wrap0, int partId0, int index0,
                       const btCollisionObjectWrapper* wrap1, int partId1, int index1);

/// The enclosed volume of a primitive shape as built (0 for shapes it does not know).
btScalar ShapeVolume(const btCollisionShape* shape);

/// Whether two collision objects' groups let them collide: bodies of different groups (or in
/// none) always do; within one group, as its filter table says.
bool GroupsCollide(const btCollisionObject* a, const btCollisionObject* b);

/// Layer filter of a world's broadphase pairs: the layer table by index, never two static bodies.
struct LayerPairFilter final : public btOverlapFilterCallback
{
    bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override;
    const PhysicsSettings* settings = nullptr;
};

/// The dynamics world of a scene. The library clamps the motion of fast continuous bodies
/// only when their shape is convex; this world gives bodies made of several parts the same
/// clamping, by the same swept sphere about their centre of mass.
class DynamicsWorld final : public btDiscreteDynamicsWorld
{
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

protected:
    void integrateTransforms(btScalar timeStep) override;

private:
    struct Clamp
    {
        btRigidBody* body;
        btTransform start;
        btScalar fraction;
    };
    std::vector<Clamp> m_clamps; ///< Scratch of integrateTransforms, kept between steps.
};

/// A broadphase candidate of a ray: its box's entry distance along the ray.
struct RayCandidate
{
    btScalar entry;
    const btCollisionObject* object;
};

/// Whether the query mask admits a collision object (by its layer index).
inline bool MaskAdmits(int layerMask, const btCollisionObject* object)
{
    return ((static_cast<uint32_t>(layerMask) >> (static_cast<uint32_t>(object->getUserIndex()) % 32u)) & 1u) != 0;
}
} // namespace qx::physics

/// The Bullet side of one rigid body: the body, its shapes and its centre-of-mass frame.
struct RigidBodyBulletState
{
    std::unique_ptr<btRigidBody> body;
    std::vector<std::unique_ptr<btCollisionShape>> childShapes; ///< One per collider that gave a shape.
    std::vector<btTransform> childPoses;                        ///< Each child in the object's origin frame.
    std::unique_ptr<btCompoundShape> compound;                  ///< Null when one child goes in bare.
    btTransform principal = btTransform::getIdentity();         ///< Centre of mass on principal axes, in the origin frame.
    btTransform offset = btTransform::getIdentity();            ///< The body frame in the origin frame.
    btTransform offsetInverse = btTransform::getIdentity();
    bool poseChanged = true; ///< Placed since the Transform last got the pose.
    qx::Matrix4 copiedPose;  ///< The world matrix the Transform last got from the body.
    /// The collision group of the body (no filter: in no group).
    std::shared_ptr<PhysicsGroupFilter> groupFilter;
    uint32_t groupId = 0;
    uint32_t subGroupId = 0;
};

struct PhysicsWorld::Impl
{
    /// One collision of this step, waiting for the solver's impulse and for delivery.
    struct QueuedContact
    {
        std::shared_ptr<RigidBody> a;
        std::shared_ptr<RigidBody> b;
        btPersistentManifold* manifold = nullptr; ///< Null once the manifold ended.
        bool sensor = false;
        bool isNew = false; ///< The pair's first contact: an enter (or a trigger enter for a sensor).
        qx::Vector3 impulseA;
    };

    Impl();
    ~Impl();

    /// Adds body on layer, awake or asleep; returns the new body id.
    uint32_t AddBody(btRigidBody* body, int layer, bool awake);
    /// Takes the body of id out of the world (its manifolds end); nothing for an unknown id.
    void RemoveBody(uint32_t id);
    /// The body of id, or null.
    btRigidBody* FindBody(uint32_t id) const;

    void Started(btPersistentManifold* manifold, RigidBody* rb0, RigidBody* rb1);
    void Ended(btPersistentManifold* manifold, RigidBody* rb0, RigidBody* rb1);
    /// Reads the impulses of the step's new manifolds and raises the queued events.
    void DeliverEvents();

    /// Declared before the configuration, which uses the pools until it is destroyed.
    std::shared_ptr<qx::physics::ContactPools> contactPools;
    std::unique_ptr<btDefaultCollisionConfiguration> configuration;
    /// Convex shapes against the triangles of a mesh: several contact points at once, so a
    /// body landing flat on a triangle stays flat (one point a step tips it over).
    std::unique_ptr<btConvexPenetrationDepthSolver> trianglePenetrationSolver;
    std::unique_ptr<btCollisionAlgorithmCreateFunc> convexTriangleCreateFunc;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btBroadphaseInterface> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    qx::physics::LayerPairFilter pairFilter;
    std::shared_ptr<PhysicsSettings> settings;
    qx::Vector3 gravity = qx::Vector3(0.0f, -9.8f, 0.0f);

    uint32_t nextBodyId = 1;
    tsl::robin_map<uint32_t, btRigidBody*> bodies;

    /// Manifolds that began with a contact and have not ended. The solver's predictive
    /// contacts of fast (continuous) bodies live in manifolds of their own that never start
    /// but do end when they are released at the next step: those ends are not contacts ending.
    tsl::robin_set<const btPersistentManifold*> startedManifolds;
    std::vector<QueuedContact> queued;
    tsl::robin_map<const btPersistentManifold*, size_t> queuedByManifold;
    std::vector<QueuedContact> delivering;
    std::vector<qx::physics::RayCandidate> rayCandidates; ///< Scratch of Raycast, kept between calls.
};
