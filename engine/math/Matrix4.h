#pragma once
// Matrix4: the engine's 4x4 transform, four Vector4 columns (column-major, 16 floats).
// Element (row, col) is storage index row + 4·col; column 3 holds the translation and
// columns 0..2 the scaled local axes. Vectors are columns: M·v, and lhs·rhs applies rhs
// first. A default matrix is the identity.

#include "core/ReflectionMacros.h"
#include "math/AffineTransform.h"
#include "math/Matrix3.h"
#include "math/Vector4.h"

#include <type_traits>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace qx
{
struct Matrix4
{
    REFLECTED_STRUCT(Matrix4)

    Vector4 data_[4] = {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f},
                        {0.0f, 0.0f, 0.0f, 1.0f}};

    constexpr Matrix4() = default;
    /// Reads 16 floats in storage (column-major) order.
    explicit Matrix4(const float* p)
    {
        for (int i = 0; i < 4; ++i)
            data_[i] = Vector4(p[4 * i], p[4 * i + 1], p[4 * i + 2], p[4 * i + 3]);
    }
    /// The diagonal matrix with d on the diagonal (Matrix4(1) is the identity).
    constexpr explicit Matrix4(float d)
        : data_{{d, 0.0f, 0.0f, 0.0f}, {0.0f, d, 0.0f, 0.0f}, {0.0f, 0.0f, d, 0.0f}, {0.0f, 0.0f, 0.0f, d}}
    {
    }

    /// Column i (column 3 is the translation).
    const Vector4& GetColumn(int i) const { return data_[i]; }
    /// Replaces column i.
    void SetColumn(int i, const Vector4& v) { data_[i] = v; }
    /// The float at storage index i.
    float& operator()(int i) { return (&data_[i >> 2].x)[i & 3]; }
    /// The float at storage index i.
    float operator()(int i) const { return (&data_[i >> 2].x)[i & 3]; }
    /// Element at (row, col).
    float& operator()(int row, int col) { return (&data_[col].x)[row]; }
    /// Element at (row, col).
    float operator()(int row, int col) const { return (&data_[col].x)[row]; }

    /// The identity matrix.
    static constexpr Matrix4 Identity() { return Matrix4(); }
    /// The all-zero matrix.
    static constexpr Matrix4 Zero() { return Matrix4(0.0f); }

    /// Translation · rotation · scale: column j = rotation column j · scale[j], column 3 = (position, 1).
    static constexpr Matrix4 Transform(const Vector3& position, const Matrix3& rotation, const Vector3& scale)
    {
        Matrix4 m;
        m.data_[0] = Vector4(rotation.data_[0] * scale.x, 0.0f);
        m.data_[1] = Vector4(rotation.data_[1] * scale.y, 0.0f);
        m.data_[2] = Vector4(rotation.data_[2] * scale.z, 0.0f);
        m.data_[3] = Vector4(position, 1.0f);
        return m;
    }
    /// The upper-left 3x3 of m, not normalised (divide each column by ScaleVector3D to remove scale).
    static constexpr Matrix3 ToRotationMatrix(const Matrix4& m)
    {
        Matrix3 r;
        r.data_[0] = m.data_[0].xyz();
        r.data_[1] = m.data_[1].xyz();
        r.data_[2] = m.data_[2].xyz();
        return r;
    }
    /// The top three rows of m.
    static constexpr AffineTransform ToAffineTransform(const Matrix4& m)
    {
        AffineTransform a;
        for (int r = 0; r < 3; ++r)
            a.data_[r] = Vector4(Row(m, r, 0), Row(m, r, 1), Row(m, r, 2), Row(m, r, 3));
        return a;
    }
    /// The matrix whose top three rows are a's rows and whose bottom row is (0, 0, 0, 1).
    static constexpr Matrix4 FromAffineTransform(const AffineTransform& a)
    {
        const Vector4* rows = a.data_;
        Matrix4 m;
        m.data_[0] = Vector4(rows[0].x, rows[1].x, rows[2].x, 0.0f);
        m.data_[1] = Vector4(rows[0].y, rows[1].y, rows[2].y, 0.0f);
        m.data_[2] = Vector4(rows[0].z, rows[1].z, rows[2].z, 0.0f);
        m.data_[3] = Vector4(rows[0].w, rows[1].w, rows[2].w, 1.0f);
        return m;
    }

    /// The lengths of the xyz of columns 0, 1 and 2 (always positive).
    Vector3 ScaleVector3D() const
    {
        return {data_[0].xyz().Length(), data_[1].xyz().Length(), data_[2].xyz().Length()};
    }
    /// The general inverse; a singular matrix logs an error and gives the zero matrix.
    Matrix4 Inverse() const;
    /// Element (r, c) swapped with (c, r).
    constexpr Matrix4 Transpose() const
    {
        Matrix4 t;
        for (int c = 0; c < 4; ++c)
            t.data_[c] = Vector4(Row(*this, c, 0), Row(*this, c, 1), Row(*this, c, 2), Row(*this, c, 3));
        return t;
    }

    /// Exact comparison of all 16 floats.
    constexpr bool operator==(const Matrix4& o) const
    {
        for (int c = 0; c < 4; ++c)
        {
            const Vector4& a = data_[c];
            const Vector4& b = o.data_[c];
            if (a.x != b.x || a.y != b.y || a.z != b.z || a.w != b.w)
                return false;
        }
        return true;
    }
    constexpr bool operator!=(const Matrix4& o) const { return !(*this == o); }

private:
    // Element (row, col) in a constant expression.
    static constexpr float Row(const Matrix4& m, int row, int col)
    {
        const Vector4& c = m.data_[col];
        return row == 0 ? c.x : row == 1 ? c.y : row == 2 ? c.z : c.w;
    }
};

/// col0·v.x + col1·v.y + col2·v.z + col3·v.w.
constexpr Vector4 operator*(const Matrix4& m, const Vector4& v)
{
    const Vector4* c = m.data_;
    return {c[0].x * v.x + c[1].x * v.y + c[2].x * v.z + c[3].x * v.w,
            c[0].y * v.x + c[1].y * v.y + c[2].y * v.z + c[3].y * v.w,
            c[0].z * v.x + c[1].z * v.y + c[2].z * v.z + c[3].z * v.w,
            c[0].w * v.x + c[1].w * v.y + c[2].w * v.z + c[3].w * v.w};
}

/// Transforms the point p (w = 1) and divides by the resulting w (always, so a projection
/// gives normalised device coordinates; a bottom row that makes w = 0 gives infinities).
constexpr Vector3 operator*(const Matrix4& m, const Vector3& p)
{
    const Vector4 r = m * Vector4(p, 1.0f);
    return {r.x / r.w, r.y / r.w, r.z / r.w};
}

/// lhs·rhs: the transform that applies rhs first, then lhs.
constexpr Matrix4 operator*(const Matrix4& lhs, const Matrix4& rhs)
{
    Matrix4 r;
#if defined(__SSE__)
    if (!std::is_constant_evaluated())
    {
        // Each result column is lhs's columns weighted by one column of rhs, four lanes at once.
        const __m128 c0 = _mm_loadu_ps(&lhs.data_[0].x);
        const __m128 c1 = _mm_loadu_ps(&lhs.data_[1].x);
        const __m128 c2 = _mm_loadu_ps(&lhs.data_[2].x);
        const __m128 c3 = _mm_loadu_ps(&lhs.data_[3].x);
        for (int i = 0; i < 4; ++i)
        {
            const Vector4& v = rhs.data_[i];
            __m128 sum = _mm_mul_ps(c0, _mm_set1_ps(v.x));
            sum = _mm_add_ps(sum, _mm_mul_ps(c1, _mm_set1_ps(v.y)));
            sum = _mm_add_ps(sum, _mm_mul_ps(c2, _mm_set1_ps(v.z)));
            sum = _mm_add_ps(sum, _mm_mul_ps(c3, _mm_set1_ps(v.w)));
            _mm_storeu_ps(&r.data_[i].x, sum);
        }
        return r;
    }
#endif
    r.data_[0] = lhs * rhs.data_[0];
    r.data_[1] = lhs * rhs.data_[1];
    r.data_[2] = lhs * rhs.data_[2];
    r.data_[3] = lhs * rhs.data_[3];
    return r;
}
} // namespace qx
