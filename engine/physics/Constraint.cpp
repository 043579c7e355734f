// The constraint base: registration with the bodies, the joint's life, its frames, the
// collision switch between the two bodies, and the physics group root with its filter table.

#include "physics/Constraint.h"

#include "core/Logging.h"
#include "physics/BulletInternals.h"
#include "physics/PhysicsGroupRoot.h"
#include "physics/PhysicsWorld.h"
#include "physics/RigidBody.h"
#include "scene/GameObject.h"
#include "scene/Transform.h"

#include <algorithm>

using qx::physics::ToBt;

// Normalises what RotationOf returns, since the quaternion goes on to build joint frames that
// expect unit length.
qx::Quaternion GetRot(const qx::Matrix4& matrix)
{
    qx::Quaternion q = Transform::RotationOf(matrix, matrix.ScaleVector3D());
    const float length2 = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    // Written as a negated comparison so that NaN as well as zero length ends in the identity
    // rotation.
    if (!(length2 > 0.0f))
        return qx::Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
    const float inverse = 1.0f / std::sqrt(length2);
    return qx::Quaternion(q.x * inverse, q.y * inverse, q.z * inverse, q.w * inverse);
}

namespace
{
/// The joint frame on one body in the body's origin frame: the attachment's world frame
/// without scale, or the origin itself.
btTransform OriginFrame(const std::shared_ptr<Transform>& attachment, const RigidBody& body)
{
    if (!attachment)
        return btTransform::getIdentity();
    // Brings the attachment into the body's space: with an unrotated body at (1, 0, 0) and an
    // attachment at (1, 2, 0), the joint sits at (0, 2, 0). The translation is the matrix's fourth
    // column.
    const qx::Matrix4 local = body.GetTransform().Inverse() * attachment->GetMatrix();
    btQuaternion rotation = ToBt(GetRot(local));
    return btTransform(rotation, btVector3(local(0, 3), local(1, 3), local(2, 3)));
}

// A constraint that is not in the list is no error, so Unregister may run again in the destructor
// after OnDisable.
void RemoveFirst(std::vector<Constraint*>& list, Constraint* constraint)
{
    const auto it = std::find(list.begin(), list.end(), constraint);
    if (it != list.end())
        list.erase(it);
}
} // namespace

Constraint::Constraint() = default;

Constraint::~Constraint()
{
    // The bodies and the world hold raw pointers to this constraint and its joint, so both must be
    // withdrawn before the members are destroyed.
    TryToRemoveConstraint();
    Unregister();
}

Constraint::Constraint(const Constraint& other)
    : Component(other)
{
    *this = other;
}

// The joint, its world and the registrations stay out of the copy: the joint has a single owner,
// and the bodies' lists hold addresses of particular constraints.
Constraint& Constraint::operator=(const Constraint& other)
{
    if (this == &other)
        return *this;
    Component::operator=(other);
    attachment1 = other.attachment1;
    attachment2 = other.attachment2;
    rigidBody1 = other.rigidBody1;
    rigidBody2 = other.rigidBody2;
    disableCollision = other.disableCollision;
    return *this;
}

void Constraint::OnEnable()
{
    // Registration comes before the attempt and does not depend on it: if a body is not built yet,
    // it can find this constraint in its list later and ask for the joint then.
    if (rigidBody1)
        rigidBody1->constraints.push_back(this);
    if (rigidBody2)
        rigidBody2->constraints.push_back(this);
    TryToCreateConstraint();
}

void Constraint::OnDisable()
{
    TryToRemoveConstraint();
    Unregister();
}

void Constraint::Unregister()
{
    // Looks in the bodies the fields name now, so they must still be the ones OnEnable registered
    // with.
    if (rigidBody1)
        RemoveFirst(rigidBody1->constraints, this);
    if (rigidBody2)
        RemoveFirst(rigidBody2->constraints, this);
}

void Constraint::TryToCreateConstraint()
{
    // Makes repeated calls harmless: whichever body is built last completes the joint, and further
    // requests find it present.
    if (constraint || !rigidBody1 || !rigidBody2)
        return;
    RigidBodyBulletState* state1 = rigidBody1->GetBulletState();
    RigidBodyBulletState* state2 = rigidBody2->GetBulletState();
    PhysicsWorld* target = rigidBody1->GetWorld();
    // A joint can only link bodies simulated by the same world, so differing worlds count as not
    // ready.
    if (!state1 || !state2 || !target || target != rigidBody2->GetWorld() || !target->GetImpl())
        return;
    if (rigidBody1 == rigidBody2)
    {
        LOG_WARNING("Constraint on '%s': both bodies are the same, no joint", gameObject() ? gameObject()->GetDbgName().c_str() : "");
        return;
    }
    // The library keeps each body at its centre of mass: the frames move there from the origin.
    const btTransform frame1 = state1->offsetInverse * OriginFrame(attachment1, *rigidBody1);
    const btTransform frame2 = state2->offsetInverse * OriginFrame(attachment2, *rigidBody2);
    // The derived class picks the kind of joint; a null result leaves this constraint without one,
    // and world stays unset.
    constraint = CreateConstraintInternal(*state1->body, frame1, *state2->body, frame2);
    if (!constraint)
        return;
    world = target;
    // The false leaves the library's own switch for linked bodies off; collision between the two
    // is decided by the group filter below.
    world->GetImpl()->world->addConstraint(constraint.get(), false);
    // Sleeping bodies would not respond to the new joint, so both are woken by force.
    state1->body->activate(true);
    state2->body->activate(true);
    if (disableCollision)
        DisableCollisionBetweenBodies();
}

// Relies on TryToCreateConstraint having checked both bullet states and set world. The joint stays
// in place when one of the checks here gives up; only the collision switch is skipped.
void Constraint::DisableCollisionBetweenBodies()
{
    RigidBodyBulletState* a = rigidBody1->GetBulletState();
    RigidBodyBulletState* b = rigidBody2->GetBulletState();
    if (!a->groupFilter)
    {
        LOG_WARNING("Can't disable collision, no filter for bodyA");
        return;
    }
    if (!b->groupFilter)
    {
        LOG_WARNING("Can't disable collision, no filter for bodyB");
        return;
    }
    // Subgroup ids are indices into one root's table, so they mean nothing between bodies of
    // different filters or groups.
    if (a->groupFilter != b->groupFilter || a->groupId != b->groupId)
    {
        LOG_WARNING("Can't disable collision, different filters for bodyA and bodyB");
        return;
    }
    a->groupFilter->DisableCollision(a->subGroupId, b->subGroupId);
    // The broadphase keeps pairs it found: a pair that overlaps now leaves at once (its
    // contact ends with its manifold).
    PhysicsWorld::Impl& impl = *world->GetImpl();
    // A body without a broadphase proxy has no overlapping pairs to drop.
    btBroadphaseProxy* proxyA = a->body->getBroadphaseHandle();
    btBroadphaseProxy* proxyB = b->body->getBroadphaseHandle();
    if (proxyA && proxyB)
        impl.world->getPairCache()->removeOverlappingPair(proxyA, proxyB, impl.dispatcher.get());
}

void Constraint::TryToRemoveConstraint()
{
    if (!constraint)
        return;
    // The world keeps a raw pointer to the joint, so it must let go before reset destroys it.
    if (world && world->GetImpl())
        world->GetImpl()->world->removeConstraint(constraint.get());
    constraint.reset();
    world = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Groups

PhysicsGroupFilter::PhysicsGroupFilter(uint32_t subGroupCount)
{
    Grow(subGroupCount);
}

// Enlarges the square table and never shrinks it. Rows are stored end to end, so a new width moves
// the entries: growing from 2 to 4 takes pair (1, 0) from index 2 to index 4. New pairs start at
// 0, which lets them collide.
void PhysicsGroupFilter::Grow(uint32_t newCount)
{
    if (newCount <= count)
        return;
    std::vector<uint8_t> grown(size_t(newCount) * newCount, 0);
    for (uint32_t a = 0; a < count; ++a)
        for (uint32_t b = 0; b < count; ++b)
            grown[size_t(a) * newCount + b] = disabled[size_t(a) * count + b];
    disabled = std::move(grown);
    count = newCount;
}

void PhysicsGroupFilter::DisableCollision(uint32_t a, uint32_t b)
{
    // Ids 2 and 5 need a table of at least 6. Both mirrored cells are written so that a lookup
    // gives the same answer in either order.
    Grow(std::max(a, b) + 1);
    disabled[size_t(a) * count + b] = 1;
    disabled[size_t(b) * count + a] = 1;
}

void PhysicsGroupFilter::EnableCollision(uint32_t a, uint32_t b)
{
    // Pairs outside the table already count as enabled, so there is nothing to clear and no reason
    // to grow.
    if (a >= count || b >= count)
        return;
    disabled[size_t(a) * count + b] = 0;
    disabled[size_t(b) * count + a] = 0;
}

bool PhysicsGroupFilter::IsCollisionEnabled(uint32_t a, uint32_t b) const
{
    // Equal subgroup ids never collide, whatever the table holds; ids beyond the table do.
    if (a == b)
        return false;
    if (a >= count || b >= count)
        return true;
    return disabled[size_t(a) * count + b] == 0;
}

PhysicsGroupRoot::PhysicsGroupRoot()
    : group_filter(std::make_shared<PhysicsGroupFilter>(kInitialSubGroups))
{
}

// The copy gets a fresh table rather than sharing the source's, so pairs disabled in one group do
// not affect the other.
PhysicsGroupRoot::PhysicsGroupRoot(const PhysicsGroupRoot& other)
    : Component(other)
    , group_filter(std::make_shared<PhysicsGroupFilter>(kInitialSubGroups))
{
}

PhysicsGroupRoot& PhysicsGroupRoot::operator=(const PhysicsGroupRoot& other)
{
    // This root keeps its own table, group id and count, because bodies already added refer to
    // them.
    Component::operator=(other);
    return *this;
}

void PhysicsGroupRoot::AddRigidBody(RigidBody* body)
{
    // The id is taken on the first call; 0 marks a root that has none yet.
    if (groupId == 0)
        groupId = nextFreeGroupId++;
    RigidBodyBulletState* state = body ? body->GetBulletState() : nullptr;
    if (!state)
        return;
    // A group of more bodies than the table holds gets a larger table.
    if (bodiesCount >= group_filter->GetSubGroupCount())
        group_filter->Grow(std::max(bodiesCount + 1, group_filter->GetSubGroupCount() * 2));
    // Bodies share the filter object itself, so a later Grow or DisableCollision reaches those
    // added earlier.
    state->groupFilter = group_filter;
    state->groupId = groupId;
    // Subgroup ids run from 0 in order of adding: the third body gets 2, and the count becomes 3.
    state->subGroupId = bodiesCount;
    ++bodiesCount;
}
