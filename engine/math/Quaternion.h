#pragma once
// Quaternion: rotations as (x, y, z, w) with w the scalar part, combined with the Hamilton
// product (a·b applies b first). Rotation quaternions are unit length; Inverse and the
// vector rotation assume so. Euler angles are radians applied X first, then Y, then Z
// (R = Rz·Ry·Rx). A default quaternion is the identity (0, 0, 0, 1).

#include "core/ReflectionMacros.h"
#include "math/Matrix3.h"
#include "math/Vector3.h"

namespace qx
{
struct Quaternion
{
    REFLECTED_STRUCT(Quaternion)

    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    constexpr Quaternion() = default;
    constexpr Quaternion(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}
    /// From the scalar part and the vector part.
    constexpr Quaternion(float inW, const Vector3& v) : x(v.x), y(v.y), z(v.z), w(inW) {}

    /// The scalar part w.
    constexpr float scalar() const { return w; }
    /// Sets the scalar part w.
    constexpr void set_scalar(float inW) { w = inW; }
    /// The vector part (x, y, z).
    constexpr Vector3 vector() const { return {x, y, z}; }
    /// Sets the vector part (x, y, z).
    constexpr void set_vector(const Vector3& v)
    {
        x = v.x;
        y = v.y;
        z = v.z;
    }

    /// The rotation of a rotation matrix (Shepperd's method on the largest diagonal term); not normalised.
    static Quaternion FromMatrix(const Matrix3& m);
    /// The rotation by e.x about X, then e.y about Y, then e.z about Z (radians).
    static Quaternion FromEulerAngles(const Vector3& e);
    /// The rotation by angle (radians) about axis; the axis is normalised unless shorter than 1e-6.
    static Quaternion FromAngleAxis(float angle, const Vector3& axis);
    /// The rotation that maps +Z to forward, with +Y as close to up as possible.
    static Quaternion LookAt(const Vector3& forward, const Vector3& up);
    /// Spherical interpolation along the shorter arc; the fraction is not clamped.
    static Quaternion Slerp(const Quaternion& a, const Quaternion& b, float fraction);

    /// The rotation matrix of this (unit) quaternion.
    Matrix3 ToMatrix() const;
    /// The Euler angles (radians) that FromEulerAngles turns back into this rotation.
    Vector3 ToEulerAngles() const;
    /// Angle (radians, in [0, 2π]) and unit axis; either output may be null.
    void ToAngleAxis(float* outAngle, Vector3* outAxis) const;
    /// The conjugate, which inverts a unit quaternion.
    constexpr Quaternion Inverse() const { return {-x, -y, -z, w}; }
    /// Scales to unit length in place and returns the former length; a zero quaternion stays as is.
    float Normalize();

    /// Hamilton product: the rotation that applies o first, then this.
    constexpr Quaternion operator*(const Quaternion& o) const
    {
        return {w * o.x + o.w * x + (y * o.z - z * o.y), w * o.y + o.w * y + (z * o.x - x * o.z),
                w * o.z + o.w * z + (x * o.y - y * o.x), w * o.w - (x * o.x + y * o.y + z * o.z)};
    }
    /// Rotates v (this quaternion must be unit length).
    constexpr Vector3 operator*(const Vector3& v) const
    {
        const Vector3 u(x, y, z);
        return u * (2.0f * Vector3::DotProduct(u, v)) + v * (2.0f * w * w - 1.0f) +
               Vector3::CrossProduct(u, v) * (2.0f * w);
    }
    /// Power: the same axis with the rotation angle multiplied by f.
    Quaternion operator*(float f) const;
};
} // namespace qx

inline constexpr qx::Quaternion Quaternion_identity(0.0f, 0.0f, 0.0f, 1.0f);
