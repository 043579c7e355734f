#pragma once
// Vector2Int: a pair of 32-bit integers for pixel positions, grid cells and integer rectangles.
// A plain value (trivially copyable, no heap); the default value is (0, 0).

#include "core/ReflectionMacros.h"

#include <cstdint>

namespace qx
{
struct Vector2Int
{
    REFLECTED_STRUCT(Vector2Int)

    int32_t x = 0;
    int32_t y = 0;

    constexpr Vector2Int() = default;
    constexpr Vector2Int(int32_t inX, int32_t inY) : x(inX), y(inY) {}

    /// Component-wise sum.
    constexpr Vector2Int operator+(const Vector2Int& o) const { return {x + o.x, y + o.y}; }
    /// Component-wise difference.
    constexpr Vector2Int operator-(const Vector2Int& o) const { return {x - o.x, y - o.y}; }
    constexpr bool operator==(const Vector2Int& o) const { return x == o.x && y == o.y; }
    constexpr bool operator!=(const Vector2Int& o) const { return !(*this == o); }
};
} // namespace qx
