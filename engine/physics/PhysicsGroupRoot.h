#pragma once
// PhysicsGroupRoot: a component that puts every rigid body below it in the hierarchy (a
// ragdoll, a vehicle) into one collision group, each body in a sub-group of its own. Bodies of
// different groups always collide; within a group a pair collides unless the group's filter
// table disables it (a constraint's disableCollision does). The table grows with the bodies.

#include "reflection/Reflection.h"
#include "scene/Component.h"

#include <cstdint>
#include <memory>
#include <vector>

class RigidBody;

/// Which pairs of a group's sub-groups collide. Sub-groups outside the table collide with
/// everything; a sub-group never collides with itself.
class PhysicsGroupFilter
{
public:
    explicit PhysicsGroupFilter(uint32_t subGroupCount);
    /// Makes room for count sub-groups, every new pair colliding.
    void Grow(uint32_t count);
    void DisableCollision(uint32_t subGroupA, uint32_t subGroupB);
    void EnableCollision(uint32_t subGroupA, uint32_t subGroupB);
    bool IsCollisionEnabled(uint32_t subGroupA, uint32_t subGroupB) const;
    uint32_t GetSubGroupCount() const { return count; }

private:
    uint32_t count = 0;
    std::vector<uint8_t> disabled; ///< count × count, symmetric.
};

class PhysicsGroupRoot : public Component
{
    REFLECTED_CLASS(PhysicsGroupRoot, Component)

public:
    /// The sub-groups a new table has room for.
    static constexpr uint32_t kInitialSubGroups = 16;

    PhysicsGroupRoot();
    /// A copy starts a group of its own.
    PhysicsGroupRoot(const PhysicsGroupRoot& other);
    PhysicsGroupRoot& operator=(const PhysicsGroupRoot& other);

    /// Gives a built body the group and the next sub-group (a body without one is skipped).
    void AddRigidBody(RigidBody* body);
    /// Makes group ids start at 1 again (the physics system does when it starts).
    static void ResetGroupIds() { nextFreeGroupId = 1; }

    uint32_t bodiesCount = 0;
    uint32_t groupId = 0;
    std::shared_ptr<PhysicsGroupFilter> group_filter;

private:
    static inline uint32_t nextFreeGroupId = 1;
};
