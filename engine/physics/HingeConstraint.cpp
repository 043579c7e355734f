// The hinge over the library's six-axis spring joint, and the type objects of the constraint
// unit: the spring and motor settings, the group root, the constraint base and the hinge.

#include "physics/HingeConstraint.h"

#include "physics/BulletInternals.h"
#include "physics/PhysicsGroupRoot.h"
#include "physics/RigidBody.h"
#include "scene/Time.h"
#include "scene/Transform.h"

#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>

#include <algorithm>
#include <cmath>

namespace
{
/// The joint's frame with the hinge axis (the frame's Y) first, then Z, then the normal (X),
/// so that the library's free first rotation is the turn about the hinge.
btTransform HingeFirst(const btTransform& frame)
{
    const btMatrix3x3& b = frame.getBasis();
    const btVector3 normal = b.getColumn(0), axis = b.getColumn(1), third = b.getColumn(2);
    btMatrix3x3 basis(axis.x(), third.x(), normal.x(), axis.y(), third.y(), normal.y(), axis.z(), third.z(), normal.z());
    return btTransform(basis, frame.getOrigin());
}

/// The six-axis joint of a hinge. With a limit spring its turn has no hard stops: each step,
/// past a limit, a spring pulls it back to that limit (the library's soft stops soften the
/// locked axes with it).
class HingeJoint final : public btGeneric6DofSpring2Constraint
{
public:
    HingeJoint(btRigidBody& a, btRigidBody& b, const btTransform& frameA, const btTransform& frameB)
        : btGeneric6DofSpring2Constraint(a, b, frameA, frameB, RO_XYZ)
    {
    }

    void SetLimitSpring(btScalar lo, btScalar hi, btScalar stiffness, btScalar damping)
    {
        springLo = lo;
        springHi = hi;
        hasLimitSpring = true;
        setAngularLowerLimit(btVector3(1, 0, 0));
        setAngularUpperLimit(btVector3(-1, 0, 0));
        setStiffness(3, stiffness);
        setDamping(3, damping);
    }

    void getInfo1(btConstraintInfo1* info) override
    {
        if (hasLimitSpring)
        {
            calculateTransforms();
            const btScalar angle = getAngle(0);
            const bool below = angle < springLo, above = angle > springHi;
            enableSpring(3, below || above);
            if (below || above)
                setEquilibriumPoint(3, below ? springLo : springHi);
        }
        btGeneric6DofSpring2Constraint::getInfo1(info);
    }

private:
    btScalar springLo = 0, springHi = 0;
    bool hasLimitSpring = false;
};

/// Of a body, the inverse inertia about a world axis.
btScalar InverseInertiaAbout(const btRigidBody& body, const btVector3& axis)
{
    return axis.dot(body.getInvInertiaTensorWorld() * axis);
}
} // namespace

HingeConstraint::~HingeConstraint() = default;

std::unique_ptr<btTypedConstraint> HingeConstraint::CreateConstraintInternal(btRigidBody& body1, const btTransform& frame1,
                                                                             btRigidBody& body2,
                                                                             const btTransform& frame2) const
{
    const btTransform a = HingeFirst(frame1);
    const btTransform b = HingeFirst(frame2);
    auto joint = std::make_unique<HingeJoint>(body1, body2, a, b);
    joint->setLinearLowerLimit(btVector3(0, 0, 0));
    joint->setLinearUpperLimit(btVector3(0, 0, 0));
    // A lower limit above the upper one leaves the axis free: the whole turn is.
    const bool free = limitsMin <= -kPi && limitsMax >= kPi;
    joint->setAngularLowerLimit(btVector3(free ? 1 : limitsMin, 0, 0));
    joint->setAngularUpperLimit(btVector3(free ? -1 : limitsMax, 0, 0));

    // A spring on the limits: past a limit the turn is pulled back by a spring instead of a
    // hard stop, its stiffness and damping from the axis's inertia.
    const btVector3 axis = body1.getWorldTransform().getBasis() * a.getBasis().getColumn(0);
    const btScalar inverseInertia = InverseInertiaAbout(body1, axis) + InverseInertiaAbout(body2, axis);
    if (!free && inverseInertia > 0 && limitsSpringSettings.mFrequency > 0)
    {
        const double inertia = 1.0 / inverseInertia;
        double k = limitsSpringSettings.mFrequency, c = limitsSpringSettings.mDamping;
        if (limitsSpringSettings.mMode == SpringMode::FrequencyAndDamping)
        {
            const double omega = 2.0 * 3.14159265358979 * limitsSpringSettings.mFrequency;
            k = inertia * omega * omega;
            c = 2.0 * inertia * limitsSpringSettings.mDamping * omega;
        }
        joint->SetLimitSpring(limitsMin, limitsMax, static_cast<btScalar>(k), static_cast<btScalar>(c));
    }
    // Friction: a motor that holds the turn still, with at most the friction torque.
    if (maxFrictionTorque > 0.0f)
    {
        joint->enableMotor(3, true);
        joint->setTargetVelocity(3, 0);
        joint->setMaxMotorForce(3, maxFrictionTorque);
    }
    return joint;
}

REGISTER_REFLECTED_TYPE(SpringMode)

QX_REFLECT_REGISTRAR(&SpringSettings::TypeOf)
QX_REFLECT_BODY(SpringSettings, ::ReflectedType<SpringSettings>, "JPH::SpringSettings")
REFLECT_FIELD(mMode);
REFLECT_FIELD(mFrequency);
REFLECT_FIELD(mDamping);
REFLECT_END()

QX_REFLECT_REGISTRAR(&MotorSettings::TypeOf)
QX_REFLECT_BODY(MotorSettings, ::ReflectedType<MotorSettings>, "JPH::MotorSettings")
REFLECT_FIELD(mSpringSettings);
REFLECT_FIELD(mMinForceLimit);
REFLECT_FIELD(mMaxForceLimit);
REFLECT_FIELD(mMinTorqueLimit);
REFLECT_FIELD(mMaxTorqueLimit);
REFLECT_END()

REFLECT_BEGIN(PhysicsGroupRoot)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_END()

REFLECT_BEGIN(Constraint)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_FIELD(attachment1);
REFLECT_FIELD(attachment2);
REFLECT_FIELD(rigidBody1);
REFLECT_FIELD(rigidBody2);
REFLECT_FIELD(disableCollision);
REFLECT_END()

REFLECT_BEGIN(HingeConstraint)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_FIELD(limitsSpringSettings);
REFLECT_FIELD(motorSettings);
REFLECT_FIELD(limitsMin);
REFLECT_FIELD(limitsMax);
REFLECT_FIELD(maxFrictionTorque);
REFLECT_END()
