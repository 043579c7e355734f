#pragma once
// Ray: an origin and a unit direction, for picking and raycasts. The constructor
// normalises the direction (a direction shorter than 1e-6 is kept as given).

#include "math/Vector3.h"

struct Ray
{
    qx::Vector3 origin;
    qx::Vector3 dir;

    Ray(const qx::Vector3& inOrigin, const qx::Vector3& inDir) : origin(inOrigin), dir(inDir.Normalized()) {}

    /// The point at distance t along the ray.
    constexpr qx::Vector3 GetPoint(float t) const { return origin + dir * t; }
};
