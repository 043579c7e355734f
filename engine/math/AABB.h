#pragma once
// AABB: an axis-aligned bounding box (min and max corners, both inclusive). The default
// box is empty (min = +largest float, max = its negation) so that the first Expand makes it
// the expanded point or box. Culling, octrees, meshes and physics queries share it.
// The corner order and the face tables below are shared with OBB:
//   corner 0 (-,+,+), 1 (-,-,+), 2 (+,-,+), 3 (+,+,+), 4 (+,+,-), 5 (+,-,-), 6 (-,-,-), 7 (-,+,-)
// where - is the minimum and + the maximum of the axis (x, y, z). Faces wind outwards.

#include "core/ReflectionMacros.h"
#include "math/Vector3.h"

#include <array>
#include <cstdint>

struct OBB;

struct AABB
{
    REFLECTED_STRUCT(AABB)

    qx::Vector3 min = Vector3_max;
    qx::Vector3 max = -Vector3_max;

    constexpr AABB() = default;
    constexpr AABB(const qx::Vector3& inMin, const qx::Vector3& inMax) : min(inMin), max(inMax) {}

    /// Grows the box to hold p.
    void Expand(const qx::Vector3& p)
    {
        min = {p.x < min.x ? p.x : min.x, p.y < min.y ? p.y : min.y, p.z < min.z ? p.z : min.z};
        max = {p.x > max.x ? p.x : max.x, p.y > max.y ? p.y : max.y, p.z > max.z ? p.z : max.z};
    }
    /// Grows the box to hold box.
    void Expand(const AABB& box)
    {
        Expand(box.min);
        Expand(box.max);
    }

    /// max − min with negative components clamped to 0 (an empty box has size 0).
    constexpr qx::Vector3 GetSize() const
    {
        const qx::Vector3 s = max - min;
        return {s.x > 0.0f ? s.x : 0.0f, s.y > 0.0f ? s.y : 0.0f, s.z > 0.0f ? s.z : 0.0f};
    }
    /// max − min, unclamped.
    constexpr qx::Vector3 GetSignedSize() const { return max - min; }
    /// The product of the clamped size.
    constexpr float GetVolume() const
    {
        const qx::Vector3 s = GetSize();
        return s.x * s.y * s.z;
    }
    /// (min + max) / 2.
    constexpr qx::Vector3 GetCenter() const { return (min + max) * 0.5f; }

    /// True when p lies inside or on the boundary.
    constexpr bool Contains(const qx::Vector3& p) const
    {
        return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z && p.z <= max.z;
    }
    /// True when the boxes share at least one point (touching boxes overlap).
    constexpr bool IsOverlapping(const AABB& o) const
    {
        return o.max.x >= min.x && max.x >= o.min.x && o.max.y >= min.y && max.y >= o.min.y && o.max.z >= min.z &&
               max.z >= o.min.z;
    }

    /// The eight corners in the shared corner order.
    std::array<qx::Vector3, 8> GetVertices() const;
    /// The 12 outward-wound triangles of the six faces (36 corner indices).
    static const std::array<uint16_t, 36>& GetTriangleIndices();
    /// The six faces as outward-wound quads (24 corner indices).
    static const std::array<uint16_t, 24>& GetQuadIndices();

    /// The same box as an OBB: identity frame moved to the centre, size GetSize().
    OBB ToOBB() const;
};
