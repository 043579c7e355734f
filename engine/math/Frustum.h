#pragma once
// Frustum: the six planes of a camera's view volume, derived from its view-projection
// matrix, with the conservative overlap tests that culling and octree queries use.
// Each plane is (normal xyz, distance w), normalised, with the normal pointing inwards:
// p is on the inner side when dot(n, p) + d >= 0. Planes are stored left, right, bottom,
// top, near, far.

#include "math/AABB.h"
#include "math/Matrix4.h"
#include "math/OBB.h"
#include "math/Sphere.h"
#include "math/Vector4.h"

struct Frustum
{
    qx::Matrix4 matrix;             ///< The view-projection the planes were built from.
    qx::Vector4 frustumPlanes[6];   ///< Left, right, bottom, top, near, far.

    /// Keeps vp and derives the six inward-facing, normalised planes.
    void SetFromViewProjection(const qx::Matrix4& vp);
    /// The view-projection the planes were built from.
    const qx::Matrix4& GetMatrix() const { return matrix; }

    /// False as soon as the sphere lies wholly outside one plane; true otherwise (conservative).
    bool IsOverlapingSphere(const Sphere& s) const
    {
        // All six planes are tested without early exit: culling mixed scenes mispredicts
        // the branches of an early exit more than the extra planes cost.
        bool outside = false;
        for (const qx::Vector4& p : frustumPlanes)
            outside |= p.x * s.pos.x + p.y * s.pos.y + p.z * s.pos.z + p.w + s.radius < 0.0f;
        return !outside;
    }
    /// True only when the sphere lies wholly inside all six planes.
    bool ContainsSphere(const Sphere& s) const
    {
        for (const qx::Vector4& p : frustumPlanes)
            if (s.radius > p.x * s.pos.x + p.y * s.pos.y + p.z * s.pos.z + p.w)
                return false;
        return true;
    }
    /// False as soon as the box lies wholly behind one plane (its corner farthest along the
    /// normal is outside); true otherwise (conservative near the frustum's edges).
    bool IsOverlappingAABB(const AABB& b) const
    {
        for (const qx::Vector4& p : frustumPlanes)
        {
            const float x = p.x < 0.0f ? b.min.x : b.max.x;
            const float y = p.y < 0.0f ? b.min.y : b.max.y;
            const float z = p.z < 0.0f ? b.min.z : b.max.z;
            if (p.x * x + p.y * y + p.z * z + p.w < 0.0f)
                return false;
        }
        return true;
    }
    /// The AABB test on the box's axis-aligned bounds.
    bool IsOverlappingOBB(const OBB& o) const { return IsOverlappingAABB(o.ToAABB()); }
};
