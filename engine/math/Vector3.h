#pragma once
// Vector3: the engine's point and direction type (three floats, default (0, 0, 0)).
// Axes: +X right, +Y up, +Z forward; the cross product uses the right-handed formula.
// Normalising a vector shorter than 1e-6 leaves it unchanged instead of dividing by
// (nearly) zero, so degenerate directions stay finite.

#include "core/ReflectionMacros.h"
#include "math/Vector2.h"

#include <cmath>

namespace qx
{
struct Vector3
{
    REFLECTED_STRUCT(Vector3)

    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vector3() = default;
    constexpr Vector3(float inX, float inY, float inZ) : x(inX), y(inY), z(inZ) {}
    /// Reads three consecutive floats.
    constexpr explicit Vector3(const float* p) : x(p[0]), y(p[1]), z(p[2]) {}

    constexpr Vector3& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    constexpr Vector3& operator/=(float s) { return *this *= 1.0f / s; }
    constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
    constexpr Vector3 operator+(const Vector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vector3& operator+=(const Vector3& o)
    {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    constexpr Vector3 operator-(const Vector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vector3& operator-=(const Vector3& o)
    {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    constexpr Vector3 operator-() const { return {-x, -y, -z}; }
    /// Component-wise product.
    constexpr Vector3 operator*(const Vector3& o) const { return {x * o.x, y * o.y, z * o.z}; }
    /// Component-wise quotient.
    constexpr Vector3 operator/(const Vector3& o) const { return {x / o.x, y / o.y, z / o.z}; }
    constexpr bool operator==(const Vector3& o) const { return x == o.x && y == o.y && z == o.z; }
    constexpr bool operator!=(const Vector3& o) const { return !(*this == o); }

    /// Euclidean length.
    float Length() const { return std::sqrt(LengthSquared()); }
    /// Squared length (no square root).
    constexpr float LengthSquared() const { return x * x + y * y + z * z; }

    /// Distance between two points.
    static float Distance(const Vector3& a, const Vector3& b) { return (a - b).Length(); }
    /// Squared distance between two points.
    static constexpr float DistanceSquared(const Vector3& a, const Vector3& b) { return (a - b).LengthSquared(); }
    /// Dot product.
    static constexpr float DotProduct(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    /// Right-handed cross product a × b.
    static constexpr Vector3 CrossProduct(const Vector3& a, const Vector3& b)
    {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    /// a + (b − a)·t; t is not clamped.
    static constexpr Vector3 Lerp(const Vector3& a, const Vector3& b, float t) { return a + (b - a) * t; }

    /// Scales to unit length in place and returns the former length; shorter than 1e-6 stays as is.
    float Normalize()
    {
        const float length = Length();
        if (length >= 1e-6f)
            *this *= 1.0f / length;
        return length;
    }
    /// A unit-length copy; shorter than 1e-6 is returned unchanged.
    Vector3 Normalized() const
    {
        Vector3 copy = *this;
        copy.Normalize();
        return copy;
    }

    constexpr Vector2 xy() const { return {x, y}; }
    constexpr Vector2 xz() const { return {x, z}; }
};

/// Scalar on the left: s·v.
constexpr Vector3 operator*(float s, const Vector3& v) { return v * s; }
} // namespace qx

inline constexpr qx::Vector3 Vector3_zero(0.0f, 0.0f, 0.0f);
inline constexpr qx::Vector3 Vector3_one(1.0f, 1.0f, 1.0f);
inline constexpr qx::Vector3 Vector3_up(0.0f, 1.0f, 0.0f);
inline constexpr qx::Vector3 Vector3_right(1.0f, 0.0f, 0.0f);
inline constexpr qx::Vector3 Vector3_forward(0.0f, 0.0f, 1.0f);
/// The largest float in all three components (the seed of empty bounds).
inline constexpr qx::Vector3 Vector3_max(3.4028235e38f, 3.4028235e38f, 3.4028235e38f);
