#pragma once
// Constraint: the base of components that join two rigid bodies with a joint. A rigid body
// asks each of its constraints to create its joint once the body exists and to remove it
// before the body goes. The joints themselves come with the constraint components; this base
// only holds the two calls.

#include "reflection/Reflection.h"
#include "scene/Component.h"

class Constraint : public Component
{
    REFLECTED_CLASS(Constraint, Component)

public:
    /// Creates the joint when both of its bodies exist (no joints in this build yet).
    virtual void TryToCreateConstraint() {}
    /// Removes the joint when it exists (no joints in this build yet).
    virtual void TryToRemoveConstraint() {}
};
