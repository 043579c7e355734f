// The per-scene physics world over Bullet: creation and stepping, body bookkeeping, the
// contact events of a step, the layer filter, and the queries (exact primitive ray tests
// over the broadphase, sphere sweeps and overlaps).

#include "physics/PhysicsWorld.h"

#include "core/Logging.h"
#include "core/TinyProfiler.h"
#include "physics/BulletInternals.h"
#include "physics/PhysicsDebugRenderer.h"
#include "physics/PhysicsGroupRoot.h"
#include "physics/PhysicsSettings.h"
#include "physics/RigidBody.h"
#include "reflection/Reflection.h"
#include "scene/Scene.h"
#include "scene/Time.h"
#include "serialization/DbgVars.h"

#include <BulletCollision/CollisionDispatch/btConvexConvexAlgorithm.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/CollisionShapes/btCylinderShape.h>

#include <algorithm>
#include <cmath>
#include <limits>


using qx::physics::FromBt;
using qx::physics::MaskAdmits;
using qx::physics::RayCandidate;
using qx::physics::ToBt;

namespace
{
// The user pointer must hold a RigidBody or null, since the cast cannot check it. The temporary
// probe objects of the queries have none and give null.
RigidBody* RigidBodyOf(const btCollisionObject* object)
{
    return object ? static_cast<RigidBody*>(object->getUserPointer()) : nullptr;
}

uint32_t BodyIdOf(const btCollisionObject* object)
{
    // User index 2 carries the id that AddBody handed out; user index 1 carries the layer.
    return static_cast<uint32_t>(object->getUserIndex2());
}

bool IsSensor(const btCollisionObject* object)
{
    return (object->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) != 0;
}

/// Counts one more (or one fewer) touching sub-shape pair with other in rb's list; true when
/// the pair was not listed.
bool ChangeContact(RigidBody* rb, uint32_t other, bool increase)
{
    // One body pair can touch through several manifolds, for example one for each part of a
    // compound. With three manifolds the entry's count is 3, and the entry goes away when the
    // third one ends, so the pair counts as one contact throughout.
    std::vector<RigidBody::BodyAndCount>& list = rb->bodiesInContact;
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (list[i].mBodyID != other)
            continue;
        if (increase)
            ++list[i].mCount;
        else if (--list[i].mCount <= 0)
        {
            // Fills the gap with the last entry instead of shifting the rest, so the order of the
            // list is not stable.
            list[i] = list.back();
            list.pop_back();
        }
        return false;
    }
    // An unknown body being decreased changes nothing, though the function still returns true.
    if (increase)
        list.push_back({other, 1});
    return true;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Shared callbacks

namespace qx::physics
{
// Bullet calls this when a manifold gets its first contact point. The callback is shared by all
// worlds, so the right one is found through the bodies. Pairs without two components in the same
// world are dropped.
void OnManifoldStarted(btPersistentManifold* const& manifold)
{
    RigidBody* rb0 = RigidBodyOf(manifold->getBody0());
    RigidBody* rb1 = RigidBodyOf(manifold->getBody1());
    if (!rb0 || !rb1 || !rb0->GetWorld() || rb0->GetWorld() != rb1->GetWorld())
        return;
    rb0->GetWorld()->GetImpl()->Started(manifold, rb0, rb1);
}

// Bullet calls this when a manifold loses its last point or is cleared. Both bodies must still
// report their world here, otherwise the counts made by Started are not taken back.
void OnManifoldEnded(btPersistentManifold* const& manifold)
{
    RigidBody* rb0 = RigidBodyOf(manifold->getBody0());
    RigidBody* rb1 = RigidBodyOf(manifold->getBody1());
    if (!rb0 || !rb1 || !rb0->GetWorld() || rb0->GetWorld() != rb1->GetWorld())
        return;
    rb0->GetWorld()->GetImpl()->Ended(manifold, rb0, rb1);
}

// The group filter decides just for bodies that share both the filter object and the group id,
// such as the parts of one jointed figure. Any other pair is allowed, leaving the decision to the
// layer table.
bool GroupsCollide(const btCollisionObject* a, const btCollisionObject* b)
{
    const RigidBody* ra = RigidBodyOf(a);
    const RigidBody* rb = RigidBodyOf(b);
    const RigidBodyBulletState* sa = ra ? ra->GetBulletState() : nullptr;
    const RigidBodyBulletState* sb = rb ? rb->GetBulletState() : nullptr;
    if (!sa || !sb || !sa->groupFilter || sa->groupFilter != sb->groupFilter || sa->groupId != sb->groupId)
        return true;
    return sa->groupFilter->IsCollisionEnabled(sa->subGroupId, sb->subGroupId);
}

// Decides whether two overlapping boxes become a pair at all: first the layer indices, then the
// static rule, then the layer mask, and last the group filter. A pair refused here gets no
// contacts and no events.
bool LayerPairFilter::needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const
{
    const auto* a = static_cast<const btCollisionObject*>(proxy0->m_clientObject);
    const auto* b = static_cast<const btCollisionObject*>(proxy1->m_clientObject);
    if (!a || !b || !settings)
        return false;
    const int count = static_cast<int>(settings->runtimeLayers.size());
    const int la = a->getUserIndex();
    const int lb = b->getUserIndex();
    // The index is used to address the table below, so a body whose layer lies outside it collides
    // with nothing.
    if (la < 0 || lb < 0 || la >= count || lb >= count)
    {
        LOG_WARNING("unknown layer index");
        return false;
    }
    const PhysicsLayer& layerA = settings->runtimeLayers[static_cast<size_t>(la)];
    const PhysicsLayer& layerB = settings->runtimeLayers[static_cast<size_t>(lb)];
    // Static bodies (and bodies of static layers) live in the fixed part of the broadphase
    // and never pair with each other.
    const bool staticA = a->isStaticObject() || layerA.isStatic;
    const bool staticB = b->isStaticObject() || layerB.isStatic;
    if (staticA && staticB)
        return false;
    // Only A's mask is read. The result is independent of the order in which the broadphase passes
    // the proxies as long as the masks in the table are symmetric.
    if (((static_cast<uint32_t>(layerA.mask) >> (lb % 32)) & 1u) == 0)
        return false;
    return GroupsCollide(a, b);
}

namespace
{
/// The first body a continuous body's swept sphere meets: never itself, only bodies the
/// layer table pairs it with that respond to contacts, and not those it moves away from.
struct ContinuousSweepCallback final : public btCollisionWorld::ClosestConvexResultCallback
{
    // Takes the filter bits from the body's broadphase proxy, so the body must already be in the
    // world.
    ContinuousSweepCallback(btRigidBody* inMe, const btVector3& from, const btVector3& to, btOverlappingPairCache* inPairs,
                            btDispatcher* inDispatcher, btScalar inAllowedPenetration)
        : ClosestConvexResultCallback(from, to)
        , me(inMe)
        , pairs(inPairs)
        , dispatcher(inDispatcher)
        , allowedPenetration(inAllowedPenetration)
    {
        m_collisionFilterGroup = me->getBroadphaseHandle()->m_collisionFilterGroup;
        m_collisionFilterMask = me->getBroadphaseHandle()->m_collisionFilterMask;
    }

    // Runs the tests from cheap to costly: the body itself and the filter bits, then the world's
    // pair filter with its layers and groups, and last the dispatcher, which refuses pairs that do
    // not collide or do not respond to contacts.
    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        auto* other = static_cast<btCollisionObject*>(proxy->m_clientObject);
        if (other == me || !ClosestConvexResultCallback::needsCollision(proxy))
            return false;
        if (pairs->getOverlapFilterCallback() && !pairs->needsBroadphaseCollision(proxy, me->getBroadphaseHandle()))
            return false;
        return dispatcher->needsCollision(me, other) && dispatcher->needsResponse(me, other);
    }

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override
    {
        // Returning 1 without calling the base class leaves m_closestHitFraction as it was, so the
        // hit is ignored and the sweep goes on.
        if (result.m_hitCollisionObject == me || !result.m_hitCollisionObject->hasContactResponse())
            return 1;
        const btVector3 normal = normalInWorldSpace
                                     ? result.m_hitNormalLocal
                                     : result.m_hitCollisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        // A hit counts when the motion goes against the surface normal. For motion (2, 0, 0), a
        // normal of (-1, 0, 0) gives -2 and is kept, while (1, 0, 0) gives 2 and is ignored.
        // Without this test, a body leaving a surface it touches would be held at fraction 0.
        if (normal.dot(m_convexToWorld - m_convexFromWorld) >= -allowedPenetration)
            return 1;
        return ClosestConvexResultCallback::addSingleResult(result, normalInWorldSpace);
    }

    btRigidBody* me;
    btOverlappingPairCache* pairs;
    btDispatcher* dispatcher;
    btScalar allowedPenetration;
};
} // namespace

// Bullet's own continuous sweep covers convex shapes only. This override sweeps a sphere for the
// other shapes before the normal integration, then lets the base class move everything and pulls
// the bodies that hit something back to their first touch.
void DynamicsWorld::integrateTransforms(btScalar timeStep)
{
    // Cleared even when continuous detection is off, so that clamps of an earlier step are not
    // applied again.
    m_clamps.clear();
    if (getDispatchInfo().m_useContinuous)
    {
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i)
        {
            btRigidBody* body = m_nonStaticRigidBodies[i];
            // Skips bodies without a motion threshold, bodies that do not move by themselves, and
            // convex shapes, which the base class sweeps itself.
            if (body->getCcdSquareMotionThreshold() <= 0 || !body->isActive() || body->isStaticOrKinematicObject() ||
                body->getCollisionShape()->isConvex())
                continue;
            btTransform predicted;
            body->predictIntegratedTransform(timeStep, predicted);
            const btVector3 from = body->getWorldTransform().getOrigin();
            // Both sides are squared lengths. A body that moves no further than its threshold in
            // this step needs no sweep.
            if ((predicted.getOrigin() - from).length2() <= body->getCcdSquareMotionThreshold())
                continue;
            btSphereShape sphere(body->getCcdSweptSphereRadius());
            btTransform to = predicted;
            // The sphere is swept without turning, so only the translation of the predicted pose
            // matters.
            to.setBasis(body->getWorldTransform().getBasis());
            ContinuousSweepCallback sweep(body, from, predicted.getOrigin(), getBroadphase()->getOverlappingPairCache(),
                                          getDispatcher(), getDispatchInfo().m_allowedCcdPenetration);
            convexSweepTest(&sphere, body->getWorldTransform(), to, sweep);
            // The start pose is stored by value, because the base class overwrites the body's
            // transform before the clamp is applied.
            if (sweep.hasHit() && sweep.m_closestHitFraction < 1)
                m_clamps.push_back({body, body->getWorldTransform(), sweep.m_closestHitFraction});
        }
    }
    btDiscreteDynamicsWorld::integrateTransforms(timeStep);
    // The clamped bodies move only as far as their first touch.
    for (const Clamp& clamp : m_clamps)
    {
        btRigidBody* body = clamp.body;
        // Goes back to the start and integrates a shorter time with the same velocities. With a
        // step of 1/60 s and a hit at fraction 0.25, the body advances by 1/240 s. Rotation is
        // shortened along with the translation.
        body->setWorldTransform(clamp.start);
        btTransform moved;
        body->predictIntegratedTransform(timeStep * clamp.fraction, moved);
        body->proceedToTransform(moved);
    }
}

// Volume in cubic world units for the four primitive shapes. A box with half extents (0.5, 1, 2)
// gives 8. A capsule of radius 0.5 and half height 1 gives about 1.57 for its cylinder part plus
// 0.52 for its two half spheres, 2.09 in total.
btScalar ShapeVolume(const btCollisionShape* shape)
{
    constexpr btScalar pi = SIMD_PI;
    switch (shape->getShapeType())
    {
    case SPHERE_SHAPE_PROXYTYPE: {
        const btScalar r = static_cast<const btSphereShape*>(shape)->getRadius();
        return btScalar(4.0 / 3.0) * pi * r * r * r;
    }
    case BOX_SHAPE_PROXYTYPE: {
        const btVector3 h = static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin();
        return 8 * h.x() * h.y() * h.z();
    }
    case CAPSULE_SHAPE_PROXYTYPE: {
        const auto* capsule = static_cast<const btCapsuleShape*>(shape);
        const btScalar r = capsule->getRadius();
        return pi * r * r * (2 * capsule->getHalfHeight()) + btScalar(4.0 / 3.0) * pi * r * r * r;
    }
    case CYLINDER_SHAPE_PROXYTYPE: {
        const btVector3 h = static_cast<const btCylinderShape*>(shape)->getHalfExtentsWithMargin();
        // Takes x as the radius and y as the half height, so the cylinder must stand along Y with
        // equal x and z extents.
        return pi * h.x() * h.x() * 2 * h.y();
    }
    default:
        // Compounds, meshes and other types report 0, so a caller has to handle that value before
        // dividing by it.
        return 0;
    }
}
} // namespace qx::physics

namespace qx::physics
{
// Gives all living worlds the same pair of pools. The first caller creates them, later callers
// share them, and they are freed when the last holder lets go.
std::shared_ptr<ContactPools> AcquireContactPools()
{
    // A quarter of Bullet's default size keeps the layout cheap; contacts past it come from the
    // heap. Only a cache: the pools live while a world holds them, so no engine run's state
    // outlives it here.
    constexpr int kPoolSize = 1024;
    // A weak pointer, so this static does not keep the pools alive by itself. Once it has expired,
    // the next call builds a new set.
    static std::weak_ptr<ContactPools> alive;
    if (std::shared_ptr<ContactPools> pools = alive.lock())
        return pools;

    // The element sizes Bullet gives its own pools (the algorithm pool's is that of the largest
    // algorithm it makes), read from a configuration with pools of one element.
    btDefaultCollisionConstructionInfo probeInfo;
    // The probe exists just to ask for the element sizes, so its own pools are made as small as
    // possible. It is destroyed at the end of the function, and no memory of it is kept.
    probeInfo.m_defaultMaxPersistentManifoldPoolSize = 1;
    probeInfo.m_defaultMaxCollisionAlgorithmPoolSize = 1;
    btDefaultCollisionConfiguration probe(probeInfo);

    auto pools = std::make_shared<ContactPools>();
    pools->manifolds = std::make_unique<btPoolAllocator>(probe.getPersistentManifoldPool()->getElementSize(), kPoolSize);
    pools->algorithms = std::make_unique<btPoolAllocator>(probe.getCollisionAlgorithmPool()->getElementSize(), kPoolSize);
    alive = pools;
    return pools;
}
} // namespace qx::physics

// ---------------------------------------------------------------------------------------------
// Impl

PhysicsWorld::Impl::Impl()
    : contactPools(qx::physics::AcquireContactPools())
{
    // The configuration uses the pools passed in here without owning them, so contactPools has to
    // outlive it.
    btDefaultCollisionConstructionInfo pools;
    pools.m_persistentManifoldPool = contactPools->manifolds.get();
    pools.m_collisionAlgorithmPool = contactPools->algorithms.get();
    configuration = std::make_unique<btDefaultCollisionConfiguration>(pools);
    dispatcher = std::make_unique<btCollisionDispatcher>(configuration.get());
    trianglePenetrationSolver = std::make_unique<btGjkEpaPenetrationDepthSolver>();
    // A separate algorithm for convex shapes against triangles, with its own penetration solver.
    // The perturbation settings make Bullet probe slightly rotated poses, up to 3 times, while the
    // manifold holds fewer than 3 points, which gives a shape resting on a triangle more points to
    // stand on.
    auto convexTriangle = std::make_unique<btConvexConvexAlgorithm::CreateFunc>(trianglePenetrationSolver.get());
    convexTriangle->m_numPerturbationIterations = 3;
    convexTriangle->m_minimumPointsPerturbationThreshold = 3;
    for (int type = 0; type < CONCAVE_SHAPES_START_HERE; ++type)
    {
        // Registered for both argument orders, since Bullet looks the function up by the ordered
        // pair of shape types. The dispatcher keeps raw pointers, so the function object is stored
        // in a member below and destroyed after the dispatcher.
        dispatcher->registerCollisionCreateFunc(type, TRIANGLE_SHAPE_PROXYTYPE, convexTriangle.get());
        dispatcher->registerCollisionCreateFunc(TRIANGLE_SHAPE_PROXYTYPE, type, convexTriangle.get());
    }
    convexTriangleCreateFunc = std::move(convexTriangle);
    broadphase = std::make_unique<btDbvtBroadphase>();
    solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    world = std::make_unique<qx::physics::DynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(),
                                                         configuration.get());
    // The cache keeps a raw pointer to pairFilter. The filter refuses every pair until
    // PhysicsWorld::Init gives it its settings.
    world->getPairCache()->setOverlapFilterCallback(&pairFilter);
    // No bounce from slow contacts: a resting body must not hop.
    world->getSolverInfo().m_restitutionVelocityThreshold = 1.0f;
}

PhysicsWorld::Impl::~Impl()
{
    // The world goes first: it still points at the dispatcher, broadphase and solver.
    world.reset();
    solver.reset();
    broadphase.reset();
    dispatcher.reset();
    convexTriangleCreateFunc.reset();
    trianglePenetrationSolver.reset();
    configuration.reset();
}

// Registers a body and returns its id. The caller keeps ownership of the body; this object and
// Bullet's world hold raw pointers, so RemoveBody must run before the body is deleted.
uint32_t PhysicsWorld::Impl::AddBody(btRigidBody* body, int layer, bool awake)
{
    const uint32_t id = nextBodyId++;
    // Keeps the invalid id from being handed out when the counter reaches it, and restarts the
    // numbering at 1.
    if (nextBodyId == kInvalidBodyId)
        nextBodyId = 1;
    // Layer and id must be set before addRigidBody, because adding the body can already run the
    // pair filter, which reads the layer index.
    body->setUserIndex(layer);
    body->setUserIndex2(static_cast<int>(id));
    world->addRigidBody(body);
    // Forced, because Bullet's ordinary state setter is ignored for bodies whose deactivation is
    // disabled. Static bodies do not take part in sleeping.
    if (!awake && !body->isStaticObject())
        body->forceActivationState(ISLAND_SLEEPING);
    bodies[id] = body;
    return id;
}

// An unknown id is ignored, so a second removal does nothing. The component must still report its
// world during the call, because OnManifoldEnded finds this object through it.
void PhysicsWorld::Impl::RemoveBody(uint32_t id)
{
    const auto it = bodies.find(id);
    if (it == bodies.end())
        return;
    btRigidBody* body = it->second;
    // The id is forgotten before Bullet lets go of the body, so FindBody already returns null for
    // it while the contacts are being ended.
    bodies.erase(it);
    // Removing the body releases its manifolds, which ends their contacts on both sides.
    world->removeRigidBody(body);
}

btRigidBody* PhysicsWorld::Impl::FindBody(uint32_t id) const
{
    const auto it = bodies.find(id);
    return it == bodies.end() ? nullptr : it->second;
}

// Runs inside Bullet's step, so the contact is only counted and queued here. Handlers run later in
// DeliverEvents, when they are free to change the world.
void PhysicsWorld::Impl::Started(btPersistentManifold* manifold, RigidBody* rb0, RigidBody* rb1)
{
    startedManifolds.insert(manifold);
    const bool isNew = ChangeContact(rb0, rb1->GetBodyHandle(), true);
    ChangeContact(rb1, rb0->GetBodyHandle(), true);

    QueuedContact contact;
    // The shared pointers keep both components alive until their events have been delivered, even
    // if a body is removed in between.
    contact.a = Component::ToShared(rb0);
    contact.b = Component::ToShared(rb1);
    contact.manifold = manifold;
    contact.sensor = IsSensor(manifold->getBody0()) || IsSensor(manifold->getBody1());
    // True just for the first manifold between the two bodies; further manifolds of the same pair
    // are queued with false and cause no enter event.
    contact.isNew = isNew;
    // Stores the position, which stays valid because the queue only grows until DeliverEvents
    // empties it together with this map.
    queuedByManifold[manifold] = queued.size();
    queued.push_back(std::move(contact));
}

void PhysicsWorld::Impl::Ended(btPersistentManifold* manifold, RigidBody* rb0, RigidBody* rb1)
{
    // Only manifolds that began count: a released predictive manifold ends without starting.
    if (startedManifolds.erase(manifold) == 0)
        return;
    ChangeContact(rb0, rb1->GetBodyHandle(), false);
    ChangeContact(rb1, rb0->GetBodyHandle(), false);
    const auto it = queuedByManifold.find(manifold);
    if (it != queuedByManifold.end())
    {
        // The manifold may be released after this, so the queued contact must not point at it any
        // longer. The event is still delivered, with a zero impulse.
        queued[it->second].manifold = nullptr;
        queuedByManifold.erase(it);
    }
}

// Called after the step. It first collects the impulses while the manifolds still exist, then
// moves the queue aside and calls the handlers in three passes: collision enter, collision,
// trigger enter.
void PhysicsWorld::Impl::DeliverEvents()
{
    if (queued.empty())
        return;
    // Read the impulses the solver applied to the step's new contacts.
    for (QueuedContact& contact : queued)
    {
        contact.impulseA = qx::Vector3(0.0f, 0.0f, 0.0f);
        // Ended contacts have no manifold left to read, and sensors produce no response, so both
        // keep the zero impulse.
        if (!contact.manifold || contact.sensor)
            continue;
        btVector3 impulse(0, 0, 0);
        for (int i = 0; i < contact.manifold->getNumContacts(); ++i)
        {
            const btManifoldPoint& point = contact.manifold->getContactPoint(i);
            // Sums the normal and the two friction impulses over the points. Bullet's normal
            // points from body B towards body A, so the sum is the impulse acting on A. Example:
            // two points with normal (0, 1, 0) and impulses 3 and 2 give (0, 5, 0).
            impulse += point.m_normalWorldOnB * point.m_appliedImpulse +
                       point.m_lateralFrictionDir1 * point.m_appliedImpulseLateral1 +
                       point.m_lateralFrictionDir2 * point.m_appliedImpulseLateral2;
        }
        contact.impulseA = FromBt(impulse);
    }
    // Handlers may add or remove bodies: the queue they could touch is a fresh one.
    delivering.swap(queued);
    queued.clear();
    queuedByManifold.clear();

    // Sends one event to both bodies. Each receiver sees itself as bodyA, because Flip exchanges
    // the sides between the two calls.
    auto deliverCollision = [](GameEvent<const OnCollisionEvent&> RigidBody::*event, const QueuedContact& contact) {
        OnCollisionEvent e{contact.a, contact.b, contact.impulseA};
        if (e.bodyA)
            (e.bodyA.get()->*event).Invoke(e);
        e.Flip();
        if (e.bodyA)
            (e.bodyA.get()->*event).Invoke(e);
    };
    for (const QueuedContact& contact : delivering)
        if (contact.isNew && !contact.sensor)
            deliverCollision(&RigidBody::onCollisionEnter, contact);
    // Goes to each queued contact, including further manifolds of a pair that already touches, and
    // sensor contacts. It fires in the step in which a manifold begins, not for as long as it
    // lasts.
    for (const QueuedContact& contact : delivering)
        deliverCollision(&RigidBody::onCollision, contact);
    for (const QueuedContact& contact : delivering)
    {
        if (!contact.isNew || !contact.sensor)
            continue;
        OnTriggerEnterEvent e;
        e.bodyA = contact.a;
        e.bodyB = contact.b;
        if (e.bodyA)
            e.bodyA->onTriggerEnter.Invoke(e);
        e.Flip();
        if (e.bodyA)
            e.bodyA->onTriggerEnter.Invoke(e);
    }
    delivering.clear();
}

// ---------------------------------------------------------------------------------------------
// PhysicsWorld

PhysicsWorld::PhysicsWorld() = default;

// Term does nothing when it has already run, so an explicit Term followed by destruction is fine.
PhysicsWorld::~PhysicsWorld()
{
    Term();
}

// A second call returns true and keeps the existing world. Without a physics system or its
// settings, the world builds its own default settings so that the layer filter has a table to work
// with.
bool PhysicsWorld::Init()
{
    QX_PROFILE_SCOPE("PhysicsWorld::Init");
    if (impl)
        return true;
    impl = std::make_unique<Impl>();
    PhysicsSystem* system = PhysicsSystem::Get();
    impl->settings = system ? system->settings : nullptr;
    if (!impl->settings)
    {
        impl->settings = std::make_shared<PhysicsSettings>();
        impl->settings->BuildLayerTable();
    }
    // A raw pointer next to the shared one in impl->settings. The two must be changed together, as
    // Update does.
    impl->pairFilter.settings = impl->settings.get();
    // SetGravity returns early without impl, so this call has to come after impl is created.
    SetGravity(system && system->settings ? system->settings->gravity : qx::Vector3(0.0f, -9.8f, 0.0f));
    return true;
}

// Steps the world and then delivers the events of that step. Scenes in edit mode are not
// simulated, so they produce no events either.
void PhysicsWorld::Update()
{
    if (!impl)
        return;
    const std::shared_ptr<Scene> owner = GetScene();
    if (!owner || owner->IsInEditMode())
        return;
    QX_PROFILE_SCOPE("PhysicsWorld::Update");
    // Settings read again after an edit take effect from the next step.
    if (PhysicsSystem* system = PhysicsSystem::Get(); system && system->settings && system->settings != impl->settings)
    {
        impl->settings = system->settings;
        impl->pairFilter.settings = impl->settings.get();
    }
    const btScalar dt = static_cast<btScalar>(Time::deltaTime());
    // With 0 as the maximum number of substeps, Bullet makes one step of exactly dt instead of
    // dividing time into fixed steps. A dt of zero makes no step.
    impl->world->stepSimulation(dt, 0, dt);
    impl->DeliverEvents();
}

// Draws all bodies of this world while the debug switch is on, in edit mode too, since the scene's
// mode is not tested here.
void PhysicsWorld::RenderUpdate()
{
    if (!impl || !dbg_drawPhysShapes)
        return;
    PhysicsSystem* system = PhysicsSystem::Get();
    const std::shared_ptr<Scene> owner = GetScene();
    if (!system || !system->debugRenderer || !owner)
        return;
    QX_PROFILE_SCOPE("PhysicsWorld::RenderUpdate debug drawing");
    // Last frame's shapes make room for this frame's.
    system->debugRenderer->ReclaimStale(*owner);
    for (const auto& [id, body] : impl->bodies)
        system->debugRenderer->DrawBody(*body, id, impl->settings->debugDrawSettings, *owner);
}

// Draws one body on demand, whatever the debug switch says. The body must be simulated by this
// very world.
void PhysicsWorld::DebugDrawBody(const std::shared_ptr<RigidBody>& body)
{
    if (!impl || !body || !body->GetBulletState() || body->GetWorld() != this)
        return;
    PhysicsSystem* system = PhysicsSystem::Get();
    const std::shared_ptr<Scene> owner = GetScene();
    if (!system || !system->debugRenderer || !owner)
        return;
    system->debugRenderer->DrawBody(*body->GetBulletState()->body, body->GetBodyHandle(), impl->settings->debugDrawSettings,
                                    *owner);
}

void PhysicsWorld::Term()
{
    if (!impl)
        return;
    QX_PROFILE_SCOPE("PhysicsWorld::Term");
    // Bodies still in the world (their objects outlive the scene) let go of it first.
    std::vector<RigidBody*> remaining;
    // Collected into a separate list first, because RemoveBody erases from `bodies`, and erasing
    // during the loop would invalidate its iterator.
    for (const auto& [id, body] : impl->bodies)
        if (RigidBody* rb = RigidBodyOf(body))
            remaining.push_back(rb);
    for (RigidBody* rb : remaining)
        rb->DetachFromWorld();
    // Comes after the detaching, so that components can still reach the world while they leave it.
    impl.reset();
}

void PhysicsWorld::OnAfterSceneLoaded()
{
    if (!impl)
        return;
    // Bodies added one at a time can leave the broadphase tree unbalanced. Rebuilding it once
    // after loading makes later queries and pair searches cheaper.
    if (auto* dbvt = dynamic_cast<btDbvtBroadphase*>(impl->broadphase.get()))
        dbvt->optimize();
}

qx::Vector3 PhysicsWorld::GetGravity() const
{
    return impl ? impl->gravity : qx::Vector3(0.0f, 0.0f, 0.0f);
}

void PhysicsWorld::SetGravity(const qx::Vector3& gravity)
{
    if (!impl)
        return;
    // A NaN or infinity would spread from the velocities into the positions of all moving bodies,
    // so the old gravity stays in place.
    if (!std::isfinite(gravity.x) || !std::isfinite(gravity.y) || !std::isfinite(gravity.z))
    {
        LOG_WARNING("PhysicsWorld: refused a gravity that is not finite");
        return;
    }
    impl->gravity = gravity;
    impl->world->setGravity(ToBt(gravity));
    for (const auto& [id, body] : impl->bodies)
        if (RigidBody* rb = RigidBodyOf(body); rb && !body->isStaticObject())
            body->setGravity(ToBt(gravity * rb->GetGravityFactor()));
}

// An unknown id, or a world that is not initialised, gives a default-constructed box. Otherwise
// the box is computed from the current pose, not taken from the broadphase.
AABB PhysicsWorld::GetBodyBounds(uint32_t bodyId) const
{
    AABB box;
    btRigidBody* body = impl ? impl->FindBody(bodyId) : nullptr;
    if (!body)
        return box;
    btVector3 lo, hi;
    body->getCollisionShape()->getAabb(body->getWorldTransform(), lo, hi);
    box.min = FromBt(lo);
    box.max = FromBt(hi);
    return box;
}

// False for an unknown id as well, so false alone does not prove that the body exists.
bool PhysicsWorld::IsBodySleeping(uint32_t bodyId) const
{
    btRigidBody* body = impl ? impl->FindBody(bodyId) : nullptr;
    return body && body->getActivationState() == ISLAND_SLEEPING;
}

size_t PhysicsWorld::GetBodyCount() const
{
    return impl ? impl->bodies.size() : 0;
}

// ---------------------------------------------------------------------------------------------
// Queries

namespace
{
constexpr btScalar kNoHit = std::numeric_limits<btScalar>::infinity();

/// Entry distance of a ray (origin o, unit direction d) into a sphere at the origin; 0 inside.
btScalar RaySphere(const btVector3& o, const btVector3& d, btScalar r, btVector3& outNormal)
{
    // Solves t² + 2bt + c = 0 for a unit direction. From (0, 0, -5) along +Z with radius 1: c =
    // 24, b = -5, disc = 1, so t = 4 and the normal is (0, 0, -1).
    const btScalar c = o.length2() - r * r;
    if (c <= 0)
    {
        outNormal = -d;
        return 0;
    }
    const btScalar b = o.dot(d);
    // The origin is outside and the ray points away from the centre or past it at a right angle,
    // so there is nothing to hit ahead.
    if (b >= 0)
        return kNoHit;
    const btScalar disc = b * b - c;
    if (disc < 0)
        return kNoHit;
    const btScalar t = -b - std::sqrt(disc);
    outNormal = (o + d * t).normalized();
    return std::max(t, btScalar(0));
}

/// Entry distance into an origin-centred box of half extents h; 0 inside.
btScalar RayBox(const btVector3& o, const btVector3& d, const btVector3& h, btVector3& outNormal)
{
    // Cuts the ray with the three pairs of parallel faces. The box is entered at the latest entry
    // and left at the earliest exit. From (-5, 0, 0) along +X with half extents of 1, the X faces
    // give 4 and 6, so the distance is 4 and the normal (-1, 0, 0).
    btScalar tEnter = -kNoHit, tExit = kNoHit;
    int enterAxis = -1;
    btScalar enterSign = 0;
    for (int i = 0; i < 3; ++i)
    {
        // A ray parallel to these faces cannot cross them: it misses when it starts outside them,
        // otherwise this axis sets no limit. It also avoids the division by zero.
        if (std::fabs(d[i]) < btScalar(1e-12))
        {
            if (o[i] < -h[i] || o[i] > h[i])
                return kNoHit;
            continue;
        }
        const btScalar inv = 1 / d[i];
        btScalar t0 = (-h[i] - o[i]) * inv;
        btScalar t1 = (h[i] - o[i]) * inv;
        btScalar sign = -1;
        // A ray going in the negative direction meets the positive face first, so the distances
        // are exchanged and the normal's sign becomes positive.
        if (t0 > t1)
        {
            std::swap(t0, t1);
            sign = 1;
        }
        if (t0 > tEnter)
        {
            tEnter = t0;
            enterAxis = i;
            enterSign = sign;
        }
        tExit = std::min(tExit, t1);
        if (tEnter > tExit)
            return kNoHit;
    }
    if (tExit < 0)
        return kNoHit;
    // The origin is inside or on the box. As in the other shape tests, the distance is 0 and the
    // normal faces back along the ray.
    if (tEnter <= 0 || enterAxis < 0)
    {
        outNormal = -d;
        return 0;
    }
    outNormal = btVector3(0, 0, 0);
    outNormal[enterAxis] = enterSign;
    return tEnter;
}

/// Entry distance into the side of an infinite Y cylinder of radius r (kNoHit when none);
/// sets inside when o is within the radius.
btScalar RayCylinderSide(const btVector3& o, const btVector3& d, btScalar r, bool& outInside)
{
    // The sphere equation without Y. The direction's XZ part is not of unit length, so its squared
    // length `a` stays in the formula and divides the result.
    const btScalar a = d.x() * d.x() + d.z() * d.z();
    const btScalar c = o.x() * o.x() + o.z() * o.z() - r * r;
    outInside = c <= 0;
    // From within the radius a ray can only leave through the side, and a ray along Y does not
    // meet it. The caps or end spheres decide in both cases.
    if (outInside || a < btScalar(1e-12))
        return kNoHit;
    const btScalar b = o.x() * d.x() + o.z() * d.z();
    if (b >= 0)
        return kNoHit;
    const btScalar disc = b * b - a * c;
    if (disc < 0)
        return kNoHit;
    return (-b - std::sqrt(disc)) / a;
}

// The upright cylinder is the side, limited to the half height hh, plus two flat caps. The nearest
// of these hits wins.
btScalar RayCylinder(const btVector3& o, const btVector3& d, btScalar r, btScalar hh, btVector3& outNormal)
{
    bool insideRadius = false;
    const btScalar tSide = RayCylinderSide(o, d, r, insideRadius);
    if (insideRadius && std::fabs(o.y()) <= hh)
    {
        outNormal = -d;
        return 0;
    }
    btScalar best = kNoHit;
    if (tSide != kNoHit)
    {
        const btVector3 p = o + d * tSide;
        if (std::fabs(p.y()) <= hh)
        {
            best = tSide;
            outNormal = btVector3(p.x(), 0, p.z()).normalized();
        }
    }
    if (std::fabs(d.y()) > btScalar(1e-12))
    {
        for (const btScalar capY : {hh, -hh})
        {
            const btScalar t = (capY - o.y()) / d.y();
            // Skips caps behind the origin and caps no nearer than the hit found so far.
            if (t < 0 || t >= best)
                continue;
            const btVector3 p = o + d * t;
            if (p.x() * p.x() + p.z() * p.z() <= r * r)
            {
                best = t;
                outNormal = btVector3(0, capY > 0 ? 1 : -1, 0);
            }
        }
    }
    return best;
}

// A capsule is the side of a cylinder between -hh and hh plus a sphere at each end. The origin is
// known to be outside after the first test, so the smallest of the three entry distances is the
// entry into the whole.
btScalar RayCapsule(const btVector3& o, const btVector3& d, btScalar r, btScalar hh, btVector3& outNormal)
{
    // Inside: within r of the segment.
    const btScalar clampedY = std::clamp(o.y(), -hh, hh);
    if ((o - btVector3(0, clampedY, 0)).length2() <= r * r)
    {
        outNormal = -d;
        return 0;
    }
    btScalar best = kNoHit;
    bool insideRadius = false;
    const btScalar tSide = RayCylinderSide(o, d, r, insideRadius);
    if (tSide != kNoHit)
    {
        const btVector3 p = o + d * tSide;
        if (std::fabs(p.y()) <= hh)
        {
            best = tSide;
            outNormal = btVector3(p.x(), 0, p.z()).normalized();
        }
    }
    for (const btScalar capY : {hh, -hh})
    {
        btVector3 n;
        const btVector3 centre(0, capY, 0);
        const btScalar t = RaySphere(o - centre, d, r, n);
        if (t < best)
        {
            best = t;
            outNormal = n;
        }
    }
    return best;
}

/// The exact entry distance of a world ray into a shape placed at pose; kNoHit when none.
btScalar RayShape(const btCollisionShape* shape, const btTransform& pose, const btVector3& from, const btVector3& dir,
                  btScalar maxDistance, btVector3& outNormal)
{
    const btMatrix3x3& basis = pose.getBasis();
    // The ray is moved into the shape's space. The transposed basis is its inverse for a pure
    // rotation, which also keeps distances unchanged, so t needs no conversion back.
    const btVector3 o = basis.transpose() * (from - pose.getOrigin());
    const btVector3 d = basis.transpose() * dir;
    btVector3 n(0, 0, 0);
    btScalar t = kNoHit;
    switch (shape->getShapeType())
    {
    case SPHERE_SHAPE_PROXYTYPE:
        t = RaySphere(o, d, static_cast<const btSphereShape*>(shape)->getRadius(), n);
        break;
    case BOX_SHAPE_PROXYTYPE:
        t = RayBox(o, d, static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin(), n);
        break;
    case CAPSULE_SHAPE_PROXYTYPE: {
        const auto* capsule = static_cast<const btCapsuleShape*>(shape);
        t = RayCapsule(o, d, capsule->getRadius(), capsule->getHalfHeight(), n);
        break;
    }
    case CYLINDER_SHAPE_PROXYTYPE: {
        const btVector3 h = static_cast<const btCylinderShape*>(shape)->getHalfExtentsWithMargin();
        t = RayCylinder(o, d, h.x(), h.y(), n);
        break;
    }
    case COMPOUND_SHAPE_PROXYTYPE: {
        const auto* compound = static_cast<const btCompoundShape*>(shape);
        for (int i = 0; i < compound->getNumChildShapes(); ++i)
        {
            btVector3 childNormal;
            // The child's pose is combined with the parent's, so the recursive call works in world
            // space and its normal is already a world normal. The limit shrinks to the nearest hit
            // so far, which lets later children be rejected early.
            const btScalar tc = RayShape(compound->getChildShape(i), pose * compound->getChildTransform(i), from, dir,
                                         std::min(t, maxDistance), childNormal);
            if (tc < t)
            {
                t = tc;
                outNormal = childNormal;
            }
        }
        // Returns here because the shared ending below would rotate the normal a second time.
        return t <= maxDistance ? t : kNoHit;
    }
    default: {
        // Shapes without an exact test go through the library's own ray test.
        btCollisionObject probe;
        // The cast drops const because Bullet's setter asks for it; the probe is a local object
        // used for this single ray test.
        probe.setCollisionShape(const_cast<btCollisionShape*>(shape));
        probe.setWorldTransform(pose);
        const btVector3 to = from + dir * maxDistance;
        btCollisionWorld::ClosestRayResultCallback result(from, to);
        btTransform fromPose = btTransform::getIdentity(), toPose = btTransform::getIdentity();
        fromPose.setOrigin(from);
        toPose.setOrigin(to);
        btCollisionWorld::rayTestSingle(fromPose, toPose, &probe, shape, pose, result);
        if (!result.hasHit())
            return kNoHit;
        outNormal = result.m_hitNormalWorld;
        // The library returns a fraction of the segment, which is turned into a distance like that
        // of the exact tests.
        return result.m_closestHitFraction * maxDistance;
    }
    }
    if (t > maxDistance)
        return kNoHit;
    outNormal = basis * n;
    return t;
}

/// Broadphase walk of a ray: collects the candidates on the mask with their boxes' entry
/// distances, so they can be tested exactly nearest first.
struct RayCandidatesCallback final : public btBroadphaseRayCallback
{
    RayCandidatesCallback(const btVector3& inFrom, const btVector3& inDir, btScalar inLength, int inMask,
                          std::vector<RayCandidate>& outCandidates)
        : from(inFrom)
        , mask(inMask)
        , candidates(outCandidates)
    {
        // Bullet's tree walk reads these three base class fields, so they must be filled before
        // rayTest. A zero component gets a large finite number instead of infinity, since infinity
        // times zero would give NaN.
        for (int i = 0; i < 3; ++i)
        {
            m_rayDirectionInverse[i] = inDir[i] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : 1 / inDir[i];
            m_signs[i] = m_rayDirectionInverse[i] < 0 ? 1u : 0u;
        }
        m_lambda_max = inLength;
    }

    bool process(const btBroadphaseProxy* proxy) override
    {
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (!object || !MaskAdmits(mask, object))
            return true;
        btScalar entry = 0;
        for (int i = 0; i < 3; ++i)
        {
            // The distance to the face the ray meets first on this axis: the maximum face when
            // travelling in the negative direction, otherwise the minimum face. The largest of the
            // three, but at least 0, is the entry. A box from x = 3 to 5, seen from x = 0 along
            // +X, gives 3.
            const btScalar near = ((m_signs[i] ? proxy->m_aabbMax[i] : proxy->m_aabbMin[i]) - from[i]) * m_rayDirectionInverse[i];
            entry = std::max(entry, near);
        }
        candidates.push_back({entry, object});
        return true;
    }

    btVector3 from;
    int mask;
    std::vector<RayCandidate>& candidates;
};

bool Finite(const qx::Vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

/// Contacts of a query sphere, one per body part at distance ≤ 0, under a layer mask.
struct OverlapCallback final : public btCollisionWorld::ContactResultCallback
{
    OverlapCallback(const btCollisionObject* inSelf, int inMask)
        : self(inSelf)
        , mask(inMask)
    {
    }

    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        return MaskAdmits(mask, static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }

    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* wrap0, int, int,
                             const btCollisionObjectWrapper* wrap1, int, int) override
    {
        // Bullet also reports points that are near but still apart; those have a positive distance
        // and do not count as overlap.
        if (cp.getDistance() > 0)
            return 0;
        // Bullet may pass the query sphere as either object, and its normal points away from the
        // second one. The side is determined here so the normal can be turned to the same meaning.
        const bool otherIsOne = wrap0->getCollisionObject() == self;
        const btCollisionObjectWrapper* other = otherIsOne ? wrap1 : wrap0;
        const Part part{other->getCollisionObject(), other->m_index};
        // The first contact reported for a part supplies its normal and depth. The three vectors
        // grow together and share one index.
        if (std::find(parts.begin(), parts.end(), part) != parts.end())
            return 0;
        parts.push_back(part);
        // The normal points from the hit body towards the query sphere.
        normals.push_back(otherIsOne ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB);
        depths.push_back(cp.getDistance());
        return 0;
    }

    struct Part
    {
        const btCollisionObject* object;
        int index;
        bool operator==(const Part&) const = default;
    };
    const btCollisionObject* self;
    int mask;
    std::vector<Part> parts;
    std::vector<btVector3> normals;
    std::vector<btScalar> depths;
};

struct SweepCallback final : public btCollisionWorld::ClosestConvexResultCallback
{
    SweepCallback(const btVector3& from, const btVector3& to, int inMask)
        : ClosestConvexResultCallback(from, to)
        , mask(inMask)
    {
    }
    // Replaces the base class test of group and mask bits, so the layer mask alone decides what
    // the sweep can hit.
    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        return MaskAdmits(mask, static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }
    int mask;
};
} // namespace

// Collects the boxes along the ray from the broadphase, sorts them by entry distance and tests the
// real shapes nearest first. outHit is written only when something was hit.
bool PhysicsWorld::Raycast(Physics::RaycastHit& outHit, Ray ray, float maxDistance, int layerMask)
{
    if (!impl || layerMask == 0 || !Finite(ray.origin) || !Finite(ray.dir) || !std::isfinite(maxDistance))
        return false;
    const btVector3 from = ToBt(ray.origin);
    // The direction need not be of unit length. With a direction of length 2 and maxDistance 10,
    // the ray is 20 long; a hit after 5 units gives fraction 0.25 and the point origin + dir *
    // 2.5.
    const btVector3 delta = ToBt(ray.dir) * maxDistance;
    const btScalar length = delta.length();
    if (!(length > 0))
        return false;
    const btVector3 unit = delta / length;
    // A scratch buffer kept in impl to avoid an allocation for each ray. Two raycasts on the same
    // world must therefore not run at the same time.
    std::vector<RayCandidate>& candidates = impl->rayCandidates;
    candidates.clear();
    RayCandidatesCallback callback(from, unit, length, layerMask, candidates);
    impl->broadphase->rayTest(from, from + delta, callback);
    // Nearest box first; a box that starts beyond the best hit cannot hold a nearer one.
    std::sort(candidates.begin(), candidates.end(), [](const RayCandidate& a, const RayCandidate& b) {
        // Equal entries are ordered by body id, so the result does not depend on the order in
        // which the tree was walked.
        return a.entry < b.entry || (a.entry == b.entry && BodyIdOf(a.object) < BodyIdOf(b.object));
    });
    btScalar bestDistance = kNoHit;
    btVector3 bestNormal(0, 0, 0);
    const btCollisionObject* best = nullptr;
    for (const RayCandidate& candidate : candidates)
    {
        // A shape lies within its box, so the box entry is a lower bound for the hit distance. As
        // the list is sorted, no later candidate can be nearer either.
        if (candidate.entry > bestDistance)
            break;
        btVector3 n;
        const btScalar t = RayShape(candidate.object->getCollisionShape(), candidate.object->getWorldTransform(), from,
                                    unit, std::min(length, bestDistance), n);
        // A strict comparison: of two bodies hit at the same distance, the one tested first is
        // kept.
        if (t < bestDistance)
        {
            bestDistance = t;
            bestNormal = n;
            best = candidate.object;
        }
    }
    if (!best)
        return false;
    outHit.fraction = static_cast<float>(bestDistance / length);
    outHit.point = ray.origin + ray.dir * (outHit.fraction * maxDistance);
    outHit.normal = FromBt(bestNormal.fuzzyZero() ? btVector3(0, 0, 0) : bestNormal.normalized());
    outHit.rigidBody = RigidBodyOf(best);
    return true;
}

// Works in two stages: an overlap test at the start, then the sweep. A maxDistance of 0 still
// reports a body overlapping the start. outHit is written only on success.
bool PhysicsWorld::SphereCast(Physics::RaycastHit& outHit, Ray ray, float radius, float maxDistance, int layerMask)
{
    if (!impl || layerMask == 0 || !Finite(ray.origin) || !Finite(ray.dir) || !std::isfinite(maxDistance) ||
        !(radius > 0) || !std::isfinite(radius))
        return false;
    btSphereShape sphere(radius);
    const btVector3 from = ToBt(ray.origin);
    const btVector3 to = from + ToBt(ray.dir) * maxDistance;

    // The library's sweep misses bodies the sphere already overlaps; those count as solid,
    // hit at the start.
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    btTransform start = btTransform::getIdentity();
    start.setOrigin(from);
    probe.setWorldTransform(start);
    OverlapCallback overlap(&probe, layerMask);
    impl->world->contactTest(&probe, overlap);
    if (!overlap.parts.empty())
    {
        // Overlap depths are zero or negative, so the smallest value is the deepest. Of -0.1 and
        // -0.4, the second is chosen.
        const size_t deepest = static_cast<size_t>(
            std::min_element(overlap.depths.begin(), overlap.depths.end()) - overlap.depths.begin());
        outHit.fraction = 0.0f;
        outHit.point = ray.origin;
        const btVector3 n = overlap.normals[deepest];
        outHit.normal = FromBt(n.fuzzyZero() ? btVector3(0, 0, 0) : n.normalized());
        outHit.rigidBody = RigidBodyOf(overlap.parts[deepest].object);
        return true;
    }

    if (!((to - from).length2() > 0))
        return false;
    btTransform end = btTransform::getIdentity();
    end.setOrigin(to);
    SweepCallback sweep(from, to, layerMask);
    impl->world->convexSweepTest(&sphere, start, end, sweep, 0);
    if (!sweep.hasHit())
        return false;
    outHit.fraction = sweep.m_closestHitFraction;
    // This is the centre of the sphere at the moment of touch, not the point on the surface that
    // was touched.
    outHit.point = ray.origin + ray.dir * (outHit.fraction * maxDistance);
    outHit.normal = FromBt(sweep.m_hitNormalWorld.fuzzyZero() ? btVector3(0, 0, 0) : sweep.m_hitNormalWorld.normalized());
    outHit.rigidBody = RigidBodyOf(sweep.m_hitCollisionObject);
    return true;
}

// Returns an empty list for a zero mask, a position that is not finite or a radius that is not
// positive. The negated comparison also rejects NaN.
std::vector<RigidBody*> PhysicsWorld::OverlapSphere(const qx::Vector3& pos, float radius, int layerMask)
{
    std::vector<RigidBody*> result;
    if (!impl || layerMask == 0 || !Finite(pos) || !(radius > 0) || !std::isfinite(radius))
        return result;
    btSphereShape sphere(radius);
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    btTransform pose = btTransform::getIdentity();
    pose.setOrigin(ToBt(pos));
    probe.setWorldTransform(pose);
    OverlapCallback overlap(&probe, layerMask);
    impl->world->contactTest(&probe, overlap);
    result.reserve(overlap.parts.size());
    // One entry for each overlapped part, so a compound body touched on two of its children
    // appears twice. Callers that act once per body have to allow for that.
    for (const OverlapCallback::Part& part : overlap.parts)
        result.push_back(RigidBodyOf(part.object));
    return result;
}

REFLECT_BEGIN(PhysicsWorld)
REFLECT_END()

static SceneSystemRegistrator<PhysicsWorld> physicsWorldRegistrator("PhysicsWorld");
