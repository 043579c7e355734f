// Quaternion conversions to and from matrices, Euler angles and angle-axis form, and the
// interpolation and power operations.

#include "math/Quaternion.h"

#include <cmath>

namespace qx
{
// Converts rotations between quaternion, matrix, Euler and angle-axis form, with several
// operations built on others: LookAt goes through FromMatrix, ToEulerAngles reads its angles from
// ToMatrix, and the power operator runs ToAngleAxis followed by FromAngleAxis. ToMatrix expects a
// unit quaternion and does not normalise, while Slerp normalises its own result. FromMatrix
// divides by a component that its branch keeps away from zero.
Quaternion Quaternion::FromMatrix(const Matrix3& m)
{
    const float t = m(0, 0) + m(1, 1) + m(2, 2);
    if (t > 0.0f)
    {
        // The trace is 4w² − 1, so s = 4w. A 90° turn about Z has trace 1, s ≈ 2.828 and z = w ≈
        // 0.7071.
        const float s = 2.0f * std::sqrt(t + 1.0f);
        return {(m(2, 1) - m(1, 2)) / s, (m(0, 2) - m(2, 0)) / s, (m(1, 0) - m(0, 1)) / s, s * 0.25f};
    }
    if (m(0, 0) > m(1, 1) && m(0, 0) > m(2, 2))
    {
        // With w possibly zero, the largest diagonal term picks the divisor, here s = 4x. diag(1,
        // −1, −1), a half turn about X, gives s = 4 and (1, 0, 0, 0).
        const float s = 2.0f * std::sqrt(1.0f + m(0, 0) - m(1, 1) - m(2, 2));
        return {s * 0.25f, (m(0, 1) + m(1, 0)) / s, (m(0, 2) + m(2, 0)) / s, (m(2, 1) - m(1, 2)) / s};
    }
    if (m(1, 1) > m(2, 2))
    {
        const float s = 2.0f * std::sqrt(1.0f + m(1, 1) - m(0, 0) - m(2, 2));
        return {(m(0, 1) + m(1, 0)) / s, s * 0.25f, (m(1, 2) + m(2, 1)) / s, (m(0, 2) - m(2, 0)) / s};
    }
    const float s = 2.0f * std::sqrt(1.0f + m(2, 2) - m(0, 0) - m(1, 1));
    return {(m(0, 2) + m(2, 0)) / s, (m(1, 2) + m(2, 1)) / s, s * 0.25f, (m(1, 0) - m(0, 1)) / s};
}

Quaternion Quaternion::FromEulerAngles(const Vector3& e)
{
    const float sx = std::sin(e.x * 0.5f), cx = std::cos(e.x * 0.5f);
    const float sy = std::sin(e.y * 0.5f), cy = std::cos(e.y * 0.5f);
    const float sz = std::sin(e.z * 0.5f), cz = std::cos(e.z * 0.5f);
    // qz·qy·qx expanded.
    return {sx * cy * cz - cx * sy * sz, sx * cy * sz + cx * sy * cz, cx * cy * sz - sx * sy * cz,
            cx * cy * cz + sx * sy * sz};
}

Quaternion Quaternion::FromAngleAxis(float angle, const Vector3& axis)
{
    const float half = angle * 0.5f;
    return Quaternion(std::cos(half), axis.Normalized() * std::sin(half));
}

Quaternion Quaternion::LookAt(const Vector3& forward, const Vector3& up)
{
    // Matrix3::LookAt has the frame axes as rows; transposing makes them columns, so +Z maps to
    // forward.
    return FromMatrix(Matrix3::LookAt(forward, Vector3_zero, up).Transpose());
}

Quaternion Quaternion::Slerp(const Quaternion& a, const Quaternion& b, float fraction)
{
    float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // q and −q are the same rotation, so negating b's weight when the dot product is negative
    // takes the shorter arc.
    const float sign = d < 0.0f ? -1.0f : 1.0f;
    d = std::fabs(d);
    float wa;
    float wb;
    // Close to parallel, sin(theta) nears zero, so plain linear weights take over. This also keeps
    // a d rounded above 1 out of acos.
    if (1.0f - d > 1e-4f)
    {
        const float theta = std::acos(d);
        const float invSin = 1.0f / std::sin(theta);
        wa = std::sin((1.0f - fraction) * theta) * invSin;
        wb = sign * std::sin(fraction * theta) * invSin;
    }
    else
    {
        wa = 1.0f - fraction;
        wb = sign * fraction;
    }
    Quaternion r(wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w);
    r.Normalize();
    return r;
}

Matrix3 Quaternion::ToMatrix() const
{
    const float xx = x * x, yy = y * y, zz = z * z;
    const float xy = x * y, xz = x * z, yz = y * z;
    const float xw = x * w, yw = y * w, zw = z * w;
    return Matrix3(1.0f - 2.0f * (yy + zz), 2.0f * (xy + zw), 2.0f * (xz - yw),  // column 0
                   2.0f * (xy - zw), 1.0f - 2.0f * (xx + zz), 2.0f * (yz + xw),  // column 1
                   2.0f * (xz + yw), 2.0f * (yz - xw), 1.0f - 2.0f * (xx + yy)); // column 2
}

Vector3 Quaternion::ToEulerAngles() const
{
    const Matrix3 r = ToMatrix();
    // This is cos² of the Y angle, since r(0, 0) = cos y·cos z and r(1, 0) = cos y·sin z.
    const float c2 = r(0, 0) * r(0, 0) + r(1, 0) * r(1, 0);
    if (c2 < 1e-6f)
    {
        // Gimbal lock: the X and Z rotations share an axis, so all of it goes into Z.
        const float y = r(2, 0) < 0.0f ? 1.5707964f : -1.5707964f;
        // With X set to 0, r(0, 1) = −sin z and r(1, 1) = cos z.
        return {0.0f, y, -std::atan2(r(0, 1), r(1, 1))};
    }
    return {std::atan2(r(2, 1), r(2, 2)), std::atan2(-r(2, 0), std::sqrt(c2)), std::atan2(r(1, 0), r(0, 0))};
}

void Quaternion::ToAngleAxis(float* outAngle, Vector3* outAxis) const
{
    const Vector3 v(x, y, z);
    const float length = v.Length();
    // A zero vector part has no direction, so X stands in to keep the axis unit length.
    if (outAxis)
        *outAxis = length == 0.0f ? Vector3_right : v.Normalized();
    if (outAngle)
        *outAngle = 2.0f * std::atan2(length, w);
}

float Quaternion::Normalize()
{
    const float length = std::sqrt(x * x + y * y + z * z + w * w);
    if (length == 0.0f)
        return 0.0f;
    const float inv = 1.0f / length;
    x *= inv;
    y *= inv;
    z *= inv;
    w *= inv;
    return length;
}

Quaternion Quaternion::operator*(float f) const
{
    // The angle can exceed π when w is negative: w ≈ −0.7071 gives 3π/2, and f = 0.5 then turns by
    // 3π/4, not −π/4.
    float angle = 0.0f;
    Vector3 axis;
    ToAngleAxis(&angle, &axis);
    return FromAngleAxis(angle * f, axis);
}
} // namespace qx
