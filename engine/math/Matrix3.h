#pragma once
// Matrix3: a 3x3 matrix of three column vectors, used for rotations and the linear part
// of transforms. Column-major: element (row, col) is storage index row + 3·col, and
// M·v = col0·v.x + col1·v.y + col2·v.z. A default matrix is the identity.

#include "math/Vector3.h"

namespace qx
{
struct Matrix3
{
    Vector3 data_[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};

    constexpr Matrix3() = default;
    /// Nine elements in storage order, column by column (the first three form column 0).
    constexpr Matrix3(float m11, float m21, float m31, float m12, float m22, float m32, float m13, float m23,
                      float m33)
        : data_{{m11, m21, m31}, {m12, m22, m32}, {m13, m23, m33}}
    {
    }

    /// Element at (row, col).
    float& operator()(int row, int col) { return (&data_[col].x)[row]; }
    /// Element at (row, col).
    float operator()(int row, int col) const { return (&data_[col].x)[row]; }
    /// The float at storage index i (row i % 3 of column i / 3).
    float& operator[](int i) { return (&data_[i / 3].x)[i % 3]; }
    /// The float at storage index i (row i % 3 of column i / 3).
    float operator[](int i) const { return (&data_[i / 3].x)[i % 3]; }
    /// Column i.
    const Vector3& GetColumn(int i) const { return data_[i]; }

    /// The 3x3 identity.
    static constexpr Matrix3 Identity() { return Matrix3(); }

    /// The look frame from eye towards at: rows are x = up × z, y = z × x, z = at − eye (all
    /// normalised), so the matrix maps world directions into the look frame.
    static Matrix3 LookAt(const Vector3& at, const Vector3& eye, const Vector3& up)
    {
        const Vector3 z = (at - eye).Normalized();
        const Vector3 x = Vector3::CrossProduct(up, z).Normalized();
        const Vector3 y = Vector3::CrossProduct(z, x);
        return Matrix3(x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z);
    }

    /// Element (r, c) swapped with (c, r).
    constexpr Matrix3 Transpose() const
    {
        return Matrix3(data_[0].x, data_[1].x, data_[2].x, data_[0].y, data_[1].y, data_[2].y, data_[0].z,
                       data_[1].z, data_[2].z);
    }

    /// M·v.
    constexpr Vector3 operator*(const Vector3& v) const { return data_[0] * v.x + data_[1] * v.y + data_[2] * v.z; }
};
} // namespace qx
