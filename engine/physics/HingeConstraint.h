#pragma once
// HingeConstraint: a joint that lets the second body turn about one axis against the first:
// the attachment frame's Y axis (its X axis is the normal from which angles count), within
// [limitsMin, limitsMax] radians (the whole turn is free), with an optional spring that softens
// the limits and a friction torque that brakes the turning. The motor settings are stored
// with the hinge; nothing starts the motor.
//
// SpringSettings, MotorSettings and SpringMode keep the reflected names "JPH::SpringSettings",
// "JPH::MotorSettings" and "JPH::ESpringMode" that scene files use.

#include "physics/Constraint.h"

#include <cfloat>
#include <cstdint>

enum class SpringMode : uint8_t
{
    FrequencyAndDamping = 0,
    StiffnessAndDamping = 1,
};
REFLECT_ENUM(SpringMode, "JPH::ESpringMode", FrequencyAndDamping, StiffnessAndDamping)

/// A spring: by frequency (Hz) and damping ratio, or by stiffness (in mFrequency) and damping.
struct SpringSettings
{
    REFLECTED_STRUCT(SpringSettings)

public:
    SpringMode mMode = SpringMode::FrequencyAndDamping;
    float mFrequency = 0.0f; ///< Hz; the stiffness with StiffnessAndDamping.
    float mDamping = 0.0f;
};

/// A motor: its spring and its force and torque limits.
struct MotorSettings
{
    REFLECTED_STRUCT(MotorSettings)

public:
    SpringSettings mSpringSettings{SpringMode::FrequencyAndDamping, 2.0f, 1.0f};
    float mMinForceLimit = -FLT_MAX;
    float mMaxForceLimit = FLT_MAX;
    float mMinTorqueLimit = -FLT_MAX;
    float mMaxTorqueLimit = FLT_MAX;
};

class HingeConstraint : public Constraint
{
    REFLECTED_CLASS(HingeConstraint, Constraint)

public:
    static constexpr float kPi = 3.14159265f;

    ~HingeConstraint() override;
    /// A six-axis joint with five axes locked and the turn about the hinge axis limited.
    std::unique_ptr<btTypedConstraint> CreateConstraintInternal(btRigidBody& body1, const btTransform& frame1,
                                                                btRigidBody& body2, const btTransform& frame2) const override;

    SpringSettings limitsSpringSettings;
    MotorSettings motorSettings;
    float limitsMin = -kPi;
    float limitsMax = kPi;
    float maxFrictionTorque = 0.0f;
};
