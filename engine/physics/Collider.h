#pragma once
// Colliders: components that each describe one piece of a rigid body's shape. They do
// nothing by themselves: a RigidBody on the same object asks each of them for a fresh shape
// (already scaled by the object's scale) when it builds its body, and places it at `center`
// times that scale. Sizes are read only then; edits reach the body when it is built again.
// A size that is zero, negative or not finite gives no shape and one error naming the
// object and the field.

#include "math/AABB.h"
#include "math/Vector3.h"
#include "reflection/Reflection.h"
#include "scene/Component.h"

#include <memory>

class btCollisionShape;

class Collider : public Component
{
    REFLECTED_CLASS(Collider, Component)

public:
    ~Collider() override;
    /// A new shape centred on the origin at the given object scale; null (with an error) for bad sizes.
    virtual std::unique_ptr<btCollisionShape> CreateShape(const qx::Vector3& scale) const = 0;

    /// Position of the shape in the object's unscaled local space.
    qx::Vector3 center = qx::Vector3(0.0f, 0.0f, 0.0f);

protected:
    /// Logs the error of a bad size of field.
    void LogBadField(const char* field, const char* what) const;
};

class SphereCollider : public Collider
{
    REFLECTED_CLASS(SphereCollider, Collider)

public:
    ~SphereCollider() override;
    /// A sphere whose radius grows with the largest scale component.
    std::unique_ptr<btCollisionShape> CreateShape(const qx::Vector3& scale) const override;

    float radius = 1.0f;
};

class BoxCollider : public Collider
{
    REFLECTED_CLASS(BoxCollider, Collider)

public:
    ~BoxCollider() override;
    /// A box of full edge lengths size × scale, its convex radius inside it.
    std::unique_ptr<btCollisionShape> CreateShape(const qx::Vector3& scale) const override;
    /// The box in the object's local space before its transform.
    AABB GetAABBWithoutTransform() const;

    qx::Vector3 size = qx::Vector3(1.0f, 1.0f, 1.0f);
};

class CapsuleCollider : public Collider
{
    REFLECTED_CLASS(CapsuleCollider, Collider)

public:
    ~CapsuleCollider() override;
    /// A capsule along local Y; height is the middle without the caps (0 makes a sphere).
    std::unique_ptr<btCollisionShape> CreateShape(const qx::Vector3& scale) const override;

    float radius = 1.0f;
    float height = 1.0f;
};

class CylinderCollider : public Collider
{
    REFLECTED_CLASS(CylinderCollider, Collider)

public:
    ~CylinderCollider() override;
    /// A cylinder along local Y of full height, its convex radius inside it.
    std::unique_ptr<btCollisionShape> CreateShape(const qx::Vector3& scale) const override;

    float radius = 1.0f;
    float height = 1.0f;
};
