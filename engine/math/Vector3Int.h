#pragma once
// Vector3Int: three 32-bit integers for voxel and grid coordinates.
// The comparison operators hold only when they hold for all three components, so they
// answer "is this cell inside that range", not an ordering; do not sort by them.

#include "core/ReflectionMacros.h"

#include <cstdint>

namespace qx
{
struct Vector3Int
{
    REFLECTED_STRUCT(Vector3Int)

    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;

    constexpr Vector3Int() = default;
    /// All three components set to v.
    constexpr explicit Vector3Int(int32_t v) : x(v), y(v), z(v) {}
    constexpr Vector3Int(int32_t inX, int32_t inY, int32_t inZ) : x(inX), y(inY), z(inZ) {}

    /// Component-wise sum.
    constexpr Vector3Int operator+(const Vector3Int& o) const { return {x + o.x, y + o.y, z + o.z}; }
    /// Scales every component.
    constexpr Vector3Int& operator*=(int32_t s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    /// Scaled copy.
    constexpr Vector3Int operator*(int32_t s) const { return {x * s, y * s, z * s}; }

    constexpr bool operator==(const Vector3Int& o) const { return x == o.x && y == o.y && z == o.z; }
    constexpr bool operator!=(const Vector3Int& o) const { return !(*this == o); }
    /// True when every component is >= the other's.
    constexpr bool operator>=(const Vector3Int& o) const { return x >= o.x && y >= o.y && z >= o.z; }
    /// True when every component is <= the other's.
    constexpr bool operator<=(const Vector3Int& o) const { return x <= o.x && y <= o.y && z <= o.z; }
    /// True when every component is < the other's.
    constexpr bool operator<(const Vector3Int& o) const { return x < o.x && y < o.y && z < o.z; }
    /// True when every component is > the other's.
    constexpr bool operator>(const Vector3Int& o) const { return x > o.x && y > o.y && z > o.z; }
};
} // namespace qx
