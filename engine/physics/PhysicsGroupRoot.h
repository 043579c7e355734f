#pragma once
// PhysicsGroupRoot: a component that gathers the rigid bodies below it in the hierarchy
// (a ragdoll, a vehicle) so that they can be treated as one group. Bodies report to the
// nearest root above them when they are built.

#include "reflection/Reflection.h"
#include "scene/Component.h"

class RigidBody;

class PhysicsGroupRoot : public Component
{
    REFLECTED_CLASS(PhysicsGroupRoot, Component)

public:
    /// Takes a newly built body into the group (groups hold nothing in this build yet).
    void AddRigidBody(RigidBody* body) { (void)body; }
};
