#pragma once
// GeomUtils: intersection tests between the bounding volumes that have no natural owner.

#include "math/Ray.h"
#include "math/Sphere.h"

struct GeomUtils
{
    /// True when the line through the ray (both directions, also behind the origin) passes
    /// within the sphere's radius of its centre. A cheap rejection test for picking.
    static bool IsOverlapping(const Sphere& sphere, const Ray& ray)
    {
        const qx::Vector3 c = sphere.pos - ray.origin;
        const float s = qx::Vector3::DotProduct(c, ray.dir);
        return (c - ray.dir * s).Length() <= sphere.radius;
    }
};
