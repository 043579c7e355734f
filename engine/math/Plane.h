#pragma once
// Plane: a point on the plane and its normal, for ray casts against ground and gizmo planes.

#include "math/Ray.h"
#include "math/Vector3.h"

#include <cmath>

struct Plane
{
    qx::Vector3 origin;
    qx::Vector3 normal;

    constexpr Plane(const qx::Vector3& inOrigin, const qx::Vector3& inNormal) : origin(inOrigin), normal(inNormal) {}

    /// The distance t along the ray to the plane; true only for a finite hit in front of the
    /// origin (t > 0). A ray parallel to the plane never hits it.
    bool Raycast(const Ray& ray, float& t) const
    {
        const float denom = qx::Vector3::DotProduct(ray.dir, normal);
        if (denom == 0.0f)
            return false;
        const float dist = qx::Vector3::DotProduct(origin - ray.origin, normal) / denom;
        if (!std::isfinite(dist))
            return false;
        t = dist;
        return t > 0.0f;
    }

    /// v minus its component along the normal.
    constexpr qx::Vector3 ProjectVector(const qx::Vector3& v) const
    {
        const float nn = qx::Vector3::DotProduct(normal, normal);
        if (nn == 0.0f)
            return v;
        return v - normal * (qx::Vector3::DotProduct(v, normal) / nn);
    }
};
