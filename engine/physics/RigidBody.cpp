// RigidBody: building the body from the object's colliders, the pose written back each tick,
// the setters on the live body, and the type objects of the body and its event records.

#include "physics/RigidBody.h"

#include "core/Logging.h"
#include "math/Matrix3.h"
#include "math/Quaternion.h"
#include "physics/BulletInternals.h"
#include "physics/Collider.h"
#include "physics/Constraint.h"
#include "physics/PhysicsDebugRenderer.h"
#include "physics/PhysicsGroupRoot.h"
#include "physics/PhysicsSystem.h"
#include "physics/PhysicsWorld.h"
#include "render/EditorDebugDraw.h"
#include "scene/GameObject.h"
#include "scene/RequireComponentAttribute.h"
#include "scene/Scene.h"
#include "scene/Time.h"
#include "scene/Transform.h"

#include <algorithm>
#include <cmath>

using qx::physics::FromBt;
using qx::physics::ToBt;

namespace
{
// NaN and both infinities fail in any component; the setters test with it before a value can reach
// the solver, where one NaN would spread to whatever the body touches.
bool Finite(const qx::Vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Walks all sixteen elements by linear index, so a bad value in the bottom row is caught as well.
bool FiniteMatrix(const qx::Matrix4& m)
{
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(m(i)))
            return false;
    return true;
}

/// The rotation of a matrix with its column scales divided out.
qx::Quaternion RotationOfMatrix(const qx::Matrix4& m)
{
    return Transform::RotationOf(m, m.ScaleVector3D());
}

// Builds a rigid pose without scale; Bullet transforms of bodies must be pure rotation and
// translation.
btTransform PoseOf(const qx::Vector3& position, const qx::Quaternion& rotation)
{
    btQuaternion q = ToBt(rotation);
    // Written as "not greater" so that NaN lands here too, not only zero length; normalizing
    // either would give a NaN rotation, so identity stands in.
    if (!(q.length2() > 0))
        q = btQuaternion::getIdentity();
    q.normalize();
    return btTransform(q, ToBt(position));
}

/// Bullet damps by (1 - d)^dt per step; the engine's rule is max(0, 1 - c·dt) per step.
btScalar BulletDamping(float perSecond)
{
    // The conversion depends on the tick length at the moment of the call: the result is exact
    // only for steps of that length.
    double dt = Time::deltaTime();
    if (!(dt > 0.0))
        dt = 1.0 / 60.0;
    // Infinity and NaN count as no damping, just like zero and negative values.
    if (!std::isfinite(perSecond) || perSecond <= 0.0f)
        return 0;
    // The factor of velocity left after one step. With c = 3 and dt = 1/60 it is 0.95, so d = 1 -
    // 0.95^60, about 0.954, and Bullet's (1 - d)^(1/60) gives 0.95 back. From c = 60 on nothing is
    // left and 1 is returned.
    const double kept = 1.0 - static_cast<double>(perSecond) * dt;
    if (kept <= 0.0)
        return 1;
    // Bullet keeps d as a float: a kept factor below about 0.76 per 1/60 s step rounds d to
    // 1 (a full stop); the strongest damping short of that is used instead.
    const btScalar d = static_cast<btScalar>(1.0 - std::pow(kept, 1.0 / dt));
    return std::min(d, std::nextafter(btScalar(1), btScalar(0)));
}

std::string DbgNameOf(const RigidBody& rb)
{
    // The component may outlive its object or not be attached yet, so warnings can still print a
    // name.
    const std::shared_ptr<GameObject> owner = rb.gameObject();
    return owner ? owner->GetDbgName() : std::string("<no object>");
}

/// The warning of a refused non-finite value.
void WarnNotFinite(const RigidBody& rb, const char* what)
{
    LOG_WARNING("RigidBody on '%s': refused %s that is not finite", DbgNameOf(rb).c_str(), what);
}
} // namespace

RigidBody::RigidBody() = default;

// Joints refer to the Bullet body, so they are taken down before DestroyBody frees it.
RigidBody::~RigidBody()
{
    for (Constraint* constraint : constraints)
        if (constraint)
            constraint->TryToRemoveConstraint();
    // A body destroyed while still in a world leaves it (normally OnDisable did that already).
    DestroyBody();
}

RigidBody::RigidBody(const RigidBody& other)
    : Component(other)
    , IOnAfterDeserializeCallback(other)
{
    *this = other;
}

// Only settings are copied. Contacts, event subscribers, constraints, the body handle and the
// world stay with each instance, and a live body on the left side keeps its old shape and mass
// until it is next built. A new setting has to be added here as well as in the reflection list at
// the end.
RigidBody& RigidBody::operator=(const RigidBody& other)
{
    if (this == &other)
        return *this;
    Component::operator=(other);
    mass = other.mass;
    isStatic = other.isStatic;
    isKinematic = other.isKinematic;
    friction = other.friction;
    restitution = other.restitution;
    centerOfMass = other.centerOfMass;
    layer = other.layer;
    linearDamping = other.linearDamping;
    angularDamping = other.angularDamping;
    activateOnCreation = other.activateOnCreation;
    isTrigger = other.isTrigger;
    allowedDOFs = other.allowedDOFs;
    gravityFactor = other.gravityFactor;
    useLinearCastQuality = other.useLinearCastQuality;
    return *this;
}

// Collects the colliders, checks scale, mass and pose, computes the mass frame, then creates the
// body and adds it to the world. Everything is assembled in a local state, and the members are set
// only once the body exists, so each early return leaves the component with no body.
void RigidBody::OnEnable()
{
    // Enabling twice in a row must not leave the earlier body in the world; without a body this
    // only resets members.
    DestroyBody();
    PhysicsWorld* targetWorld = SceneSystem<PhysicsWorld>::Get(this);
    const std::shared_ptr<GameObject> owner = gameObject();
    if (!targetWorld || !targetWorld->GetImpl() || !owner)
        return;

    // Raw pointers suffice, since they are used only within this call while the owner holds the
    // components.
    std::vector<const Collider*> colliders;
    for (const std::shared_ptr<Component>& component : owner->GetComponents())
        if (component && ReflectedTypeBase::IsAssignable(Collider::TypeOf(), component->GetType()))
            colliders.push_back(static_cast<const Collider*>(component.get()));
    if (colliders.empty())
        return;
    const std::shared_ptr<Transform> objectTransform = owner->transform();
    if (!objectTransform)
        return;

    // Scale is baked into the shapes, because the body's pose cannot carry it; a zero axis would
    // flatten them and leave no usable volume or inertia.
    const qx::Vector3 s = objectTransform->GetScale();
    if (!Finite(s) || s.x == 0.0f || s.y == 0.0f || s.z == 0.0f)
    {
        LOG_ERROR("RigidBody on '%s': the object's scale (%g, %g, %g) is zero or not finite: no body",
                  DbgNameOf(*this).c_str(), s.x, s.y, s.z);
        return;
    }
    // Bullet reads mass 0 as static, so a dynamic body with mass 0 would silently never move. NaN
    // fails the test too; static bodies skip it because their mass is ignored.
    if (!isStatic && !(std::isfinite(mass) && mass > 0.0f))
    {
        LOG_ERROR("RigidBody on '%s': field 'mass' must be positive and finite on a dynamic body (%g): no body",
                  DbgNameOf(*this).c_str(), mass);
        return;
    }
    const qx::Matrix4& world4 = objectTransform->GetMatrix();
    if (!FiniteMatrix(world4))
    {
        LOG_ERROR("RigidBody on '%s': the object's pose is not finite: no body", DbgNameOf(*this).c_str());
        return;
    }

    auto state = std::make_unique<RigidBodyBulletState>();
    for (const Collider* collider : colliders)
    {
        // A collider that yields no shape is skipped; the others still form the body.
        std::unique_ptr<btCollisionShape> shape = collider->CreateShape(s);
        if (!shape)
            continue;
        // The library's triangle meshes collide only as static geometry.
        if (!isStatic && shape->isConcave())
        {
            LOG_WARNING("RigidBody on '%s': a triangle mesh collider works on static bodies only, left out",
                        DbgNameOf(*this).c_str());
            continue;
        }
        // The centre scales with the shape: centre (0, 0.5, 0) on an object scaled (1, 4, 1) sits
        // at (0, 2, 0) from the origin.
        const qx::Vector3 c = collider->center * s;
        // Poses and shapes are pushed together and share an index; the loops below and
        // SetCenterOfMassOffset rely on that pairing.
        state->childPoses.push_back(btTransform(btQuaternion::getIdentity(), ToBt(c)));
        state->childShapes.push_back(std::move(shape));
    }
    if (state->childShapes.empty())
        return;

    // The centre of mass on principal axes; every child then sits relative to it.
    const btVector3 comOffset = ToBt(centerOfMass * s);
    // Zero mass with zero inertia is how Bullet recognises a static body.
    const btScalar bodyMass = isStatic ? btScalar(0) : btScalar(mass);
    btVector3 inertia(0, 0, 0);
    // One collider and no offset of the centre of mass: the primitive's own frame is already
    // its centre of mass on principal axes, so the shape goes in bare with the body frame at
    // its centre (the library's continuous collision only works on such convex bodies).
    const bool bare = state->childShapes.size() == 1 && comOffset.fuzzyZero();
    if (bare)
    {
        // The body frame is moved onto the collider's centre, so the shape needs no pose of its
        // own and no compound around it.
        state->principal = state->childPoses[0];
        if (bodyMass > 0)
            state->childShapes[0]->calculateLocalInertia(bodyMass, inertia);
    }
    else
    {
        // A temporary compound in object coordinates, used only to compute the mass frame; it does
        // not own its children, so its end leaves them intact.
        btCompoundShape placed(false, static_cast<int>(state->childShapes.size()));
        btScalar totalVolume = 0;
        std::vector<btScalar> masses;
        masses.reserve(state->childShapes.size());
        for (size_t i = 0; i < state->childShapes.size(); ++i)
        {
            placed.addChildShape(state->childPoses[i], state->childShapes[i].get());
            masses.push_back(qx::physics::ShapeVolume(state->childShapes[i].get()));
            totalVolume += masses.back();
        }
        // The principal axis computation divides by the total mass, so a static body is given a
        // nominal mass of 1 for it.
        const btScalar massForSplit = bodyMass > 0 ? bodyMass : btScalar(1);
        // Mass is shared out by volume: volumes 1 and 3 with mass 8 get 2 and 6. When no child has
        // volume, each gets an equal part.
        for (btScalar& m : masses)
            m = totalVolume > 0 ? m / totalVolume * massForSplit : massForSplit / static_cast<btScalar>(masses.size());
        btVector3 principalInertia;
        placed.calculatePrincipalAxisTransform(masses.data(), state->principal, principalInertia);
        // A static body keeps the zero inertia set above.
        if (bodyMass > 0)
            inertia = principalInertia;
    }
    // offset leads from the object's origin to the body frame, whose origin is the centre of mass.
    // Two equal boxes at x = 0 and x = 2 with a centre of mass offset of (0, 0.5, 0) give a
    // principal origin of (1, 0, 0) and an offset origin of (1, 0.5, 0). Throughout, body pose =
    // origin * offset and origin = body pose * offsetInverse.
    state->offset = state->principal;
    state->offset.setOrigin(state->principal.getOrigin() + comOffset);
    state->offsetInverse = state->offset.inverse();

    btCollisionShape* root = state->childShapes[0].get();
    if (!bare)
    {
        // Each child is stored relative to the centre of mass; multiplied by the body pose, the
        // two offsets cancel and the collider lands at origin * childPose, where the object
        // expects it.
        state->compound = std::make_unique<btCompoundShape>(false, static_cast<int>(state->childShapes.size()));
        for (size_t i = 0; i < state->childShapes.size(); ++i)
            state->compound->addChildShape(state->offsetInverse * state->childPoses[i], state->childShapes[i].get());
        root = state->compound.get();
    }

    // Translation comes from the fourth column and rotation with the scale removed, since the
    // scale is already in the shapes.
    const btTransform origin = PoseOf(qx::Vector3(world4(0, 3), world4(1, 3), world4(2, 3)), RotationOfMatrix(world4));
    // No motion state is passed: Update reads the body's transform itself, which is where the
    // origin offset is undone.
    btRigidBody::btRigidBodyConstructionInfo info(bodyMass, nullptr, root, inertia);
    info.m_startWorldTransform = origin * state->offset;
    info.m_friction = friction;
    info.m_restitution = restitution;
    info.m_linearDamping = BulletDamping(linearDamping);
    info.m_angularDamping = BulletDamping(angularDamping);
    info.m_linearSleepingThreshold = PhysicsSystem::kLinearSleepThreshold;
    info.m_angularSleepingThreshold = PhysicsSystem::kAngularSleepThreshold;
    state->body = std::make_unique<btRigidBody>(info);
    btRigidBody* body = state->body.get();
    // Keeps the Bullet world from writing its own gravity into the body when it is added, which
    // would override the gravityFactor that ApplyGravity applies.
    body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    // Contacts of a trigger are still detected, but the solver does not push the bodies apart.
    if (isTrigger)
        body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    // A body that is one triangle mesh smooths its contacts on the mesh's inner edges.
    if (root->getShapeType() == SCALED_TRIANGLE_MESH_SHAPE_PROXYTYPE)
        body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    // Continuous collision is sized from the thinnest half extent, so a fast body cannot skip
    // through thin geometry. Bounds of 1 by 0.2 by 1 give 0.1: sweeping starts above 0.05 of
    // motion per step, with a sphere of radius 0.09 that stays inside the shape. Static bodies do
    // not move and need none.
    if (useLinearCastQuality && !isStatic)
    {
        btVector3 lo, hi;
        root->getAabb(btTransform::getIdentity(), lo, hi);
        const btVector3 extent = (hi - lo) * btScalar(0.5);
        const btScalar smallest = std::min(extent.x(), std::min(extent.y(), extent.z()));
        body->setCcdMotionThreshold(smallest * btScalar(0.5));
        body->setCcdSweptSphereRadius(smallest * btScalar(0.9));
    }
    // The way back from a Bullet body to its component; GetContactedObjects casts this pointer to
    // RigidBody.
    body->setUserPointer(this);

    // These members come before the Apply calls, which return without effect while bullet (or, for
    // gravity, world) is null. The raw body pointer stays valid, as moving the state moves only
    // its ownership.
    bullet = std::move(state);
    world = targetWorld;
    transform = objectTransform.get();
    ApplyDOFs();
    // Without a physics system the body goes to layer 0.
    const int layerIndex = PhysicsSystem::Get() ? PhysicsSystem::Get()->GetLayerIndex(layer) : 0;
    pBody = world->GetImpl()->AddBody(body, layerIndex, activateOnCreation);
    ApplyGravity();

    // The group first, then the joints that may reach into it.
    if (const std::shared_ptr<Component> root = owner->GetComponentInParent(PhysicsGroupRoot::TypeOf()))
        static_cast<PhysicsGroupRoot*>(root.get())->AddRigidBody(this);
    for (Constraint* constraint : constraints)
        if (constraint)
            constraint->TryToCreateConstraint();

    // Cleared first, because a rebuild may turn a static body into a dynamic one that needs its
    // updates again.
    SetFlag(Flags::IgnoreUpdate, false);
    SetFlag(Flags::IgnoreRenderUpdate, false);
    const std::shared_ptr<Scene> scene = owner->GetScene();
    // A static body has no pose to write back in play mode, so its updates are switched off to
    // save the calls; in edit mode they stay on.
    if (isStatic && scene && !scene->IsInEditMode())
    {
        SetFlag(Flags::IgnoreUpdate, true);
        SetFlag(Flags::IgnoreRenderUpdate, true);
    }
}

void RigidBody::OnDisable()
{
    for (Constraint* constraint : constraints)
        if (constraint)
            constraint->TryToRemoveConstraint();
    DestroyBody();
}

// May be called repeatedly or without a body. The order matters: the world lets go of the body and
// the debug renderer forgets the shapes while they still exist, and only then is the state freed.
void RigidBody::DestroyBody()
{
    if (bullet && bullet->body && world && world->GetImpl())
        world->GetImpl()->RemoveBody(pBody);
    // The debug drawing's meshes of the shapes go with them.
    if (bullet)
        if (PhysicsSystem* system = PhysicsSystem::Get(); system && system->debugRenderer)
            for (const std::unique_ptr<btCollisionShape>& shape : bullet->childShapes)
                system->debugRenderer->ForgetShape(shape.get());
    bullet.reset();
    // Partners lost their entries with the manifolds; this body starts with no contacts, so
    // a rebuilt body hears a new enter.
    bodiesInContact.clear();
    // The id, world and transform are cleared together, so no later call reaches a world or
    // Transform this body no longer belongs to.
    pBody = kInvalidBodyId;
    world = nullptr;
    transform = nullptr;
}

// After this the world pointer is null, so a later OnDisable or destructor does not touch the
// world that has gone.
void RigidBody::DetachFromWorld()
{
    // Joints go before the bodies they hold.
    for (Constraint* constraint : constraints)
        if (constraint)
            constraint->TryToRemoveConstraint();
    DestroyBody();
}

void RigidBody::OnAfterDeserializeCallback()
{
    // A disabled component needs nothing here: OnEnable reads the fields afresh when it builds the
    // body.
    if (!IsEnabled())
        return;
    // Shape, mass, layer and trigger state are read only while building, so a full rebuild is
    // needed; the new body starts at rest, without the old velocities.
    OnDisable();
    OnEnable();
}

// Carries the simulation result to the scene: the body's pose is turned back into the origin's
// pose and written over the Transform, so moving the Transform in play mode does not move a
// dynamic body.
void RigidBody::Update()
{
    if (!bullet || isStatic || !transform)
        return;
    const std::shared_ptr<GameObject> owner = gameObject();
    const std::shared_ptr<Scene> scene = owner ? owner->GetScene() : nullptr;
    // In edit mode the Transform is left as the user placed it.
    if (!scene || scene->IsInEditMode())
        return;
    // A sleeping body has not moved since its pose was last copied (unless it was placed):
    // while the Transform still holds that copy, the two agree. One that code (or a parent)
    // moved meanwhile gets the body's pose back, as in every other tick.
    if (!bullet->body->isActive() && !bullet->poseChanged && transform->GetMatrix() == bullet->copiedPose)
        return;
    // Cleared only when the copy really happens, so a pose set on a sleeping body is not lost.
    bullet->poseChanged = false;
    const btTransform origin = bullet->body->getWorldTransform() * bullet->offsetInverse;
    const qx::Vector3 p = FromBt(origin.getOrigin());
    const qx::Quaternion q = FromBt(origin.getRotation());
    // The body knows no scale, so the Transform's own is put back in.
    transform->SetMatrix(qx::Matrix4::Transform(p, q.ToMatrix(), transform->GetScale()));
    // Read back instead of kept from the computation, so that the exact comparison above is made
    // against what the Transform itself returns.
    bullet->copiedPose = transform->GetMatrix();
}

void RigidBody::OnDrawGizmos()
{
    if (!bullet || !world)
        return;
    const std::shared_ptr<GameObject> owner = gameObject();
    const std::shared_ptr<Scene> scene = owner ? owner->GetScene() : nullptr;
    if (!scene || !IsEditorDebugDrawEnabled(scene, DebugDrawOptions::RigidBodies))
        return;
    world->DebugDrawBody(Component::ToShared(this));
}

qx::Vector3 RigidBody::GetLinearVelocity() const
{
    return bullet ? FromBt(bullet->body->getLinearVelocity()) : qx::Vector3(0.0f, 0.0f, 0.0f);
}

// Without a body the value is dropped, not stored for a later one.
void RigidBody::SetLinearVelocity(const qx::Vector3& velocity)
{
    if (!Finite(velocity))
        return WarnNotFinite(*this, "a linear velocity");
    if (!bullet)
        return;
    bullet->body->setLinearVelocity(ToBt(velocity));
    // Sleeping bodies are not integrated, so without waking it the new velocity would have no
    // effect.
    bullet->body->activate(true);
}

qx::Vector3 RigidBody::GetAngularVelocity() const
{
    return bullet ? FromBt(bullet->body->getAngularVelocity()) : qx::Vector3(0.0f, 0.0f, 0.0f);
}

void RigidBody::SetAngularVelocity(const qx::Vector3& velocity)
{
    if (!Finite(velocity))
        return WarnNotFinite(*this, "an angular velocity");
    if (!bullet)
        return;
    bullet->body->setAngularVelocity(ToBt(velocity));
    bullet->body->activate(true);
}

void RigidBody::Activate()
{
    if (bullet)
        bullet->body->activate(true);
}

qx::Vector3 RigidBody::GetPosition() const
{
    // Bullet's transform sits at the centre of mass. With an offset of (0, 1, 0) and no rotation,
    // a body at (5, 3, 0) has its origin at (5, 2, 0).
    if (bullet)
        return FromBt((bullet->body->getWorldTransform() * bullet->offsetInverse).getOrigin());
    const std::shared_ptr<GameObject> owner = gameObject();
    const std::shared_ptr<Transform> t = owner ? owner->transform() : nullptr;
    return t ? t->GetPosition() : qx::Vector3(0.0f, 0.0f, 0.0f);
}

qx::Matrix4 RigidBody::GetTransform() const
{
    if (bullet)
    {
        const btTransform origin = bullet->body->getWorldTransform() * bullet->offsetInverse;
        return qx::Matrix4::Transform(FromBt(origin.getOrigin()), FromBt(origin.getRotation()).ToMatrix(),
                                      qx::Vector3(1.0f, 1.0f, 1.0f));
    }
    const std::shared_ptr<GameObject> owner = gameObject();
    const std::shared_ptr<Transform> t = owner ? owner->transform() : nullptr;
    return t ? t->GetMatrix() : qx::Matrix4::Identity();
}

namespace
{
/// Puts the body at the origin pose and refreshes its bounds at once.
void PlaceBody(PhysicsWorld* world, RigidBodyBulletState& state, const btTransform& origin)
{
    // Callers pass the origin's pose; the inverse of the conversion in Update. Velocities are left
    // as they are.
    const btTransform pose = origin * state.offset;
    state.body->setWorldTransform(pose);
    // The interpolation pose has to follow, or Bullet would keep working with a pose from before
    // the jump.
    state.body->setInterpolationWorldTransform(pose);
    // The body is not woken, so this flag is what makes Update copy the new pose even while it
    // sleeps.
    state.poseChanged = true;
    if (world && world->GetImpl())
        world->GetImpl()->world->updateSingleAabb(state.body.get());
}
} // namespace

void RigidBody::SetPosition(const qx::Vector3& position)
{
    if (!Finite(position))
        return WarnNotFinite(*this, "a position");
    if (!bullet)
        return;
    // The rotation is taken from the live body and not from the Transform, which may lag behind
    // it.
    btTransform origin = bullet->body->getWorldTransform() * bullet->offsetInverse;
    origin.setOrigin(ToBt(position));
    PlaceBody(world, *bullet, origin);
}

void RigidBody::SetTransform(const qx::Matrix4& matrix)
{
    if (!FiniteMatrix(matrix))
        return WarnNotFinite(*this, "a transform");
    if (!bullet)
        return;
    // Any scale in the matrix is divided out; the shapes keep the scale they were built with.
    PlaceBody(world, *bullet, PoseOf(qx::Vector3(matrix(0, 3), matrix(1, 3), matrix(2, 3)), RotationOfMatrix(matrix)));
}

// Bullet sets both values in one call, so a change to one converts the other again as well.
void RigidBody::ApplyDamping()
{
    if (bullet)
        bullet->body->setDamping(BulletDamping(linearDamping), BulletDamping(angularDamping));
}

void RigidBody::SetLinearDamping(float damping)
{
    // Stored even without a body, so the next build picks it up; a negative or non-finite value is
    // kept in the field but acts as no damping.
    linearDamping = damping;
    ApplyDamping();
}

void RigidBody::SetAngularDamping(float damping)
{
    angularDamping = damping;
    ApplyDamping();
}

float RigidBody::GetFriction() const
{
    return bullet ? bullet->body->getFriction() : 0.0f;
}

void RigidBody::SetFriction(float inFriction)
{
    // The field is written as well, so the value survives a rebuild of the body.
    friction = inFriction;
    if (bullet)
        bullet->body->setFriction(inFriction);
}

// Gravity is held per body: world gravity (0, -10, 0) with a factor of 0.5 gives (0, -5, 0).
// Static bodies have no use for it.
void RigidBody::ApplyGravity()
{
    if (!bullet || !world || bullet->body->isStaticObject())
        return;
    bullet->body->setGravity(ToBt(world->GetGravity() * gravityFactor));
}

void RigidBody::SetGravityFactor(float factor)
{
    // Checked before the field is written, so a refused factor leaves the old one in force.
    if (!std::isfinite(factor))
        return WarnNotFinite(*this, "a gravity factor");
    gravityFactor = factor;
    ApplyGravity();
}

// Each flag becomes a factor of 1 or 0 on one axis, and a 0 cancels the solver's impulses along
// it. Plane2D = 35 = 1 + 2 + 32 gives linear (1, 1, 0) and angular (0, 0, 1): movement in XY and
// turning about Z.
void RigidBody::ApplyDOFs()
{
    if (!bullet)
        return;
    const auto bits = static_cast<uint32_t>(allowedDOFs);
    auto on = [bits](AllowedDOFs flag) { return (bits & static_cast<uint32_t>(flag)) ? btScalar(1) : btScalar(0); };
    bullet->body->setLinearFactor(
        btVector3(on(AllowedDOFs::TranslationX), on(AllowedDOFs::TranslationY), on(AllowedDOFs::TranslationZ)));
    bullet->body->setAngularFactor(
        btVector3(on(AllowedDOFs::RotationX), on(AllowedDOFs::RotationY), on(AllowedDOFs::RotationZ)));
}

void RigidBody::SetAllowedDOFs(AllowedDOFs inAllowedDOFs)
{
    allowedDOFs = inAllowedDOFs;
    ApplyDOFs();
}

void RigidBody::SetCenterOfMassOffset(const qx::Vector3& offset)
{
    if (!Finite(offset))
        return WarnNotFinite(*this, "a centre of mass offset");
    // Stored before the check for a body, so that an offset set early is used when the body is
    // built.
    centerOfMass = offset;
    if (!bullet || !transform)
        return;
    RigidBodyBulletState& state = *bullet;
    // Must be read with the old offset, before it is replaced below; otherwise the object would
    // jump by the difference.
    const btTransform origin = state.body->getWorldTransform() * state.offsetInverse;

    // Starts from principal again and not from the current offset, so repeated calls replace each
    // other and do not add up.
    state.offset = state.principal;
    state.offset.setOrigin(state.principal.getOrigin() + ToBt(offset * transform->GetScale()));
    state.offsetInverse = state.offset.inverse();
    // A new compound around the same children; the mass properties stay as they were.
    auto compound = std::make_unique<btCompoundShape>(false, static_cast<int>(state.childShapes.size()));
    // Children are re-posed around the new centre so that they stay put relative to the origin. A
    // body that was built bare gets its first compound here.
    for (size_t i = 0; i < state.childShapes.size(); ++i)
        compound->addChildShape(state.offsetInverse * state.childPoses[i], state.childShapes[i].get());
    // The body is pointed at the new compound before the next line frees the old one, which it
    // would otherwise still refer to.
    state.body->setCollisionShape(compound.get());
    state.compound = std::move(compound);
    // The pairs' cached algorithms and manifolds belong to the old shape.
    if (world && world->GetImpl() && state.body->getBroadphaseHandle())
    {
        PhysicsWorld::Impl& w = *world->GetImpl();
        w.world->getPairCache()->cleanProxyFromPairs(state.body->getBroadphaseHandle(), w.dispatcher.get());
    }
    // Uses the new offset with the saved origin: the centre of mass moves and the object stays in
    // place.
    PlaceBody(world, state, origin);
}

qx::Vector3 RigidBody::GetCenterOfMassWorld() const
{
    return bullet ? FromBt(bullet->body->getCenterOfMassPosition()) : qx::Vector3(0.0f, 0.0f, 0.0f);
}

void RigidBody::ApplyLinearImpulse(qx::Vector3 impulse)
{
    if (!Finite(impulse))
        return WarnNotFinite(*this, "an impulse");
    if (!bullet)
        return;
    bullet->body->applyCentralImpulse(ToBt(impulse));
    // A sleeping body would not act on the impulse, so it is woken here as well.
    bullet->body->activate(true);
}

void RigidBody::ApplyLinearImpulse(qx::Vector3 impulse, qx::Vector3 worldPos)
{
    if (!Finite(impulse) || !Finite(worldPos))
        return WarnNotFinite(*this, "an impulse");
    if (!bullet)
        return;
    // Bullet wants the point relative to the centre of mass: with the centre at (0, 1, 0), the
    // world point (0, 2, 0) becomes (0, 1, 0). An off-centre point also makes the body spin.
    bullet->body->applyImpulse(ToBt(impulse), ToBt(worldPos) - bullet->body->getCenterOfMassPosition());
    bullet->body->activate(true);
}

std::vector<std::shared_ptr<GameObject>> RigidBody::GetContactedObjects() const
{
    std::vector<std::shared_ptr<GameObject>> objects;
    if (!world || !world->GetImpl())
        return objects;
    for (const BodyAndCount& entry : bodiesInContact)
    {
        // An id may no longer name a body in the world; such entries are left out.
        btRigidBody* other = world->GetImpl()->FindBody(entry.mBodyID);
        auto* rb = other ? static_cast<RigidBody*>(other->getUserPointer()) : nullptr;
        if (!rb)
            continue;
        // Each touching body is listed once, however many sub-shape pairs mCount holds. The
        // pointer can be empty, so callers check it.
        objects.push_back(rb->gameObject());
    }
    return objects;
}

REFLECT_BEGIN(OnTriggerEnterEvent)
REFLECT_FIELD(bodyA);
REFLECT_FIELD(bodyB);
REFLECT_END()

REGISTER_REFLECTED_TYPE(AllowedDOFs)

REFLECT_BEGIN(RigidBody)
REFLECT_COMPONENT_ATTRIBUTE();
// Lets the body exist in the editor too, for instance for drawing it; Update returns early there.
REFLECT_CLASS_ATTRIBUTE(ExecuteInEditModeAttribute());
// OnEnable builds no body without a Transform, since it supplies both pose and scale.
REFLECT_CLASS_ATTRIBUTE(RequireComponentAttribute(Transform::TypeOf()));
// The minimum of 0 is still refused by OnEnable on a dynamic body, which needs a positive mass.
// The fields listed from here on are the same ones that operator= copies.
REFLECT_FIELD(mass, RangeAttribute::Min(0.0f));
REFLECT_FIELD(isStatic);
REFLECT_FIELD(isKinematic);
REFLECT_FIELD(friction, RangeAttribute::Range(0.0f, 1.0f));
REFLECT_FIELD(restitution, RangeAttribute::Range(0.0f, 1.0f));
REFLECT_FIELD(centerOfMass);
REFLECT_FIELD(layer);
REFLECT_FIELD(linearDamping);
REFLECT_FIELD(angularDamping);
REFLECT_FIELD(activateOnCreation);
REFLECT_FIELD(isTrigger);
REFLECT_FIELD(allowedDOFs);
REFLECT_FIELD(gravityFactor);
REFLECT_FIELD(useLinearCastQuality);
REFLECT_METHOD(GetLinearVelocity);
REFLECT_METHOD(SetLinearVelocity, "");
REFLECT_METHOD(SetAngularVelocity, "");
REFLECT_METHOD(Activate);
REFLECT_METHOD(GetPosition);
REFLECT_METHOD(SetPosition, "");
REFLECT_METHOD(GetTransform);
REFLECT_METHOD(SetTransform, "");
REFLECT_END()
