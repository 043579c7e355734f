#pragma once
// Sphere: a bounding sphere (centre and radius), the volume the octrees, culling and
// picking test first. Combine grows one sphere to enclose another.

#include "math/AABB.h"
#include "math/Vector3.h"

struct Sphere
{
    qx::Vector3 pos;
    float radius = 0.0f;

    constexpr Sphere() = default;
    constexpr Sphere(const qx::Vector3& inPos, float inRadius) : pos(inPos), radius(inRadius) {}

    /// The smallest sphere enclosing both; when one holds the other, the larger one.
    static Sphere Combine(const Sphere& a, const Sphere& b)
    {
        const qx::Vector3 d = a.pos - b.pos;
        if (d.LengthSquared() == 0.0f)
            return Sphere(a.pos, a.radius > b.radius ? a.radius : b.radius);
        const float l = d.Length();
        const qx::Vector3 n = d.Normalized();
        const float ra = a.radius > b.radius - l ? a.radius : b.radius - l;
        const qx::Vector3 pa = a.pos + n * ra;
        const float rb = b.radius > a.radius - l ? b.radius : a.radius - l;
        const qx::Vector3 pb = b.pos - n * rb;
        return Sphere((pa + pb) * 0.5f, (pa - pb).Length() * 0.5f);
    }

    /// True when p lies inside or on the surface.
    constexpr bool Contains(const qx::Vector3& p) const { return (p - pos).LengthSquared() <= radius * radius; }
    /// Grows the sphere to hold p.
    void Expand(const qx::Vector3& p) { *this = Combine(*this, Sphere(p, 0.0f)); }
    /// The axis-aligned box around the sphere.
    constexpr AABB ToAABB() const
    {
        const qx::Vector3 r(radius, radius, radius);
        return AABB(pos - r, pos + r);
    }
};
