#pragma once
// Vector2: two floats for screen positions, UVs and planar directions.
// A plain value (trivially copyable, no heap); the default value is (0, 0).

#include "core/ReflectionMacros.h"
#include "math/Vector2Int.h"

#include <cmath>

namespace qx
{
struct Vector2
{
    REFLECTED_STRUCT(Vector2)

    float x = 0.0f;
    float y = 0.0f;

    constexpr Vector2() = default;
    constexpr Vector2(float inX, float inY) : x(inX), y(inY) {}
    /// Converts integer components to float.
    constexpr explicit Vector2(const Vector2Int& v) : x(float(v.x)), y(float(v.y)) {}

    constexpr Vector2 operator+(const Vector2& o) const { return {x + o.x, y + o.y}; }
    constexpr Vector2 operator-(const Vector2& o) const { return {x - o.x, y - o.y}; }
    constexpr Vector2 operator-() const { return {-x, -y}; }
    /// Component-wise product.
    constexpr Vector2 operator*(const Vector2& o) const { return {x * o.x, y * o.y}; }
    constexpr Vector2 operator*(float s) const { return {x * s, y * s}; }
    constexpr bool operator==(const Vector2& o) const { return x == o.x && y == o.y; }
    constexpr bool operator!=(const Vector2& o) const { return !(*this == o); }

    /// Euclidean length.
    float Length() const { return std::sqrt(x * x + y * y); }
    /// Distance between two points.
    static float Distance(const Vector2& a, const Vector2& b) { return (a - b).Length(); }
    /// Squared distance between two points.
    static constexpr float DistanceSquared(const Vector2& a, const Vector2& b)
    {
        const Vector2 d = a - b;
        return d.x * d.x + d.y * d.y;
    }
};
} // namespace qx
