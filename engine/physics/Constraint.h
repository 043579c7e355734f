#pragma once
// Constraint: the base of components that join two rigid bodies with a joint. It names the
// two bodies and, on each, an optional attachment Transform whose frame (without scale) is
// the joint's frame on that body; without one the body's origin frame is used. The joint
// exists while the constraint is enabled and both bodies have live bodies, whichever comes
// last: bodies ask their constraints to create the joint when they are built and to remove
// it before they go. With disableCollision the two bodies stop colliding with each other,
// which needs both under one PhysicsGroupRoot.
//
//     auto hinge = door->AddComponent<HingeConstraint>();
//     hinge->rigidBody1 = frameBody;  hinge->rigidBody2 = doorBody;  hinge->attachment2 = hingeTransform;

#include "math/Matrix4.h"
#include "math/Quaternion.h"
#include "reflection/Reflection.h"
#include "scene/Component.h"

#include <memory>

class RigidBody;
class Transform;
class PhysicsWorld;
class btRigidBody;
class btTransform;
class btTypedConstraint;

/// The rotation of a matrix with its scale divided out, normalised.
qx::Quaternion GetRot(const qx::Matrix4& matrix);

class Constraint : public Component
{
    REFLECTED_CLASS(Constraint, Component)

public:
    Constraint();
    ~Constraint() override;
    /// Copies the fields, never the live joint.
    Constraint(const Constraint& other);
    Constraint& operator=(const Constraint& other);

    /// Registers with both bodies, then tries to create the joint.
    void OnEnable() override;
    /// Removes the joint and the registrations.
    void OnDisable() override;

    /// Creates the joint when it does not exist and both bodies have live bodies.
    void TryToCreateConstraint();
    /// Removes the joint when it exists; the registrations stay.
    void TryToRemoveConstraint();
    /// The live joint, or null.
    btTypedConstraint* GetJoint() const { return constraint.get(); }

    /// Builds the joint between the two bodies; frames are given in each body's own frame as
    /// the library keeps it (its centre of mass on principal axes).
    virtual std::unique_ptr<btTypedConstraint> CreateConstraintInternal(btRigidBody& body1, const btTransform& frame1,
                                                                        btRigidBody& body2,
                                                                        const btTransform& frame2) const = 0;

    std::shared_ptr<Transform> attachment1;
    std::shared_ptr<Transform> attachment2;
    std::shared_ptr<RigidBody> rigidBody1;
    std::shared_ptr<RigidBody> rigidBody2;
    bool disableCollision = false;

private:
    void Unregister();
    void DisableCollisionBetweenBodies();

    std::unique_ptr<btTypedConstraint> constraint;
    PhysicsWorld* world = nullptr;
};
