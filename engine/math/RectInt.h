#pragma once
// RectInt: an integer rectangle with both corners inclusive, for texture atlases, UI
// layout and screen regions. The default rectangle is (-1, -1) to (1, 1). Reflected as
// "RectInt" with the fields min and max, written field by field.

#include "core/ReflectionMacros.h"
#include "math/Vector2Int.h"

struct RectInt
{
    REFLECTED_STRUCT(RectInt)

    qx::Vector2Int min = {-1, -1};
    qx::Vector2Int max = {1, 1};

    constexpr RectInt() = default;
    constexpr RectInt(const qx::Vector2Int& inMin, const qx::Vector2Int& inMax) : min(inMin), max(inMax) {}

    /// True when the rectangles share at least one cell: the x ranges and the y ranges both
    /// intersect (bounds inclusive), also for rectangles that cross without sharing a corner.
    constexpr bool IsOverlapping(const RectInt& o) const
    {
        return min.x <= o.max.x && o.min.x <= max.x && min.y <= o.max.y && o.min.y <= max.y;
    }
    /// True when p lies inside or on the border.
    constexpr bool Contains(const qx::Vector2Int& p) const
    {
        return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y;
    }
    constexpr bool operator==(const RectInt& o) const { return min == o.min && max == o.max; }
    constexpr bool operator!=(const RectInt& o) const { return !(*this == o); }
};
