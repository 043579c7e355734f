#pragma once
// CollidersGenerator: turns drawn level geometry into static collision when a scene plays.
// Placed on the root of a piece of level, it gives every object below it (itself included)
// that draws a mesh and has neither a MeshCollider nor a RigidBody a triangle MeshCollider of
// the drawn mesh and a static RigidBody on physicsLayer. It does nothing in edit mode.

#include "reflection/Reflection.h"
#include "scene/Component.h"

#include <string>

class CollidersGenerator : public Component
{
    REFLECTED_CLASS(CollidersGenerator, Component)

public:
    /// Adds the colliders and bodies, each object before its children.
    void OnEnable() override;

    std::string physicsLayer;
};
