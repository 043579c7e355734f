#pragma once
// Shared helpers of the math tests: tolerant comparisons with readable failure output, and a
// local deterministic generator so that the tests never touch the process-wide Random state.

#include "math/Matrix4.h"
#include "math/Quaternion.h"
#include "math/Random.h"
#include "math/Vector3.h"

#include <catch2/catch.hpp>

#include <cmath>
#include <sstream>
#include <string>

namespace mathtest
{
inline std::string Str(const qx::Vector3& v)
{
    std::ostringstream s;
    s << "(" << v.x << ", " << v.y << ", " << v.z << ")";
    return s.str();
}

inline std::string Str(const qx::Quaternion& q)
{
    std::ostringstream s;
    s << "(" << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ")";
    return s.str();
}

inline bool Near(const qx::Vector3& a, const qx::Vector3& b, float tol)
{
    return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol;
}

/// True when a and b are the same rotation (q and −q included).
inline bool SameRotation(const qx::Quaternion& a, const qx::Quaternion& b, float tol)
{
    const float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    return std::fabs(std::fabs(d) - 1.0f) <= tol;
}

/// Largest absolute element difference.
inline float MaxDiff(const qx::Matrix4& a, const qx::Matrix4& b)
{
    float m = 0.0f;
    for (int i = 0; i < 16; ++i)
        m = std::fmax(m, std::fabs(a(i) - b(i)));
    return m;
}

/// A GL-style perspective projection for a camera looking down +Z (clip depth -1..1).
inline qx::Matrix4 Perspective(float fovY, float aspect, float n, float f)
{
    const float h = 1.0f / std::tan(fovY * 0.5f);
    qx::Matrix4 m = qx::Matrix4::Zero();
    m(0, 0) = h / aspect;
    m(1, 1) = h;
    m(2, 2) = (f + n) / (f - n);
    m(2, 3) = -2.0f * f * n / (f - n);
    m(3, 2) = 1.0f;
    return m;
}

/// A deterministic uniform source local to one test.
struct TestRng
{
    SplitMix64RandGenerator gen;
    explicit TestRng(uint64_t seed) { gen.seed(seed); }
    /// Uniform in [lo, hi].
    float Uniform(float lo, float hi) { return lo + (hi - lo) * float(double(gen.next() >> 11) * 0x1p-53); }
    qx::Vector3 InBox(const qx::Vector3& lo, const qx::Vector3& hi)
    {
        const float x = Uniform(lo.x, hi.x);
        const float y = Uniform(lo.y, hi.y);
        const float z = Uniform(lo.z, hi.z);
        return {x, y, z};
    }
    /// A random unit quaternion.
    qx::Quaternion Rotation()
    {
        const float x = Uniform(-1, 1), y = Uniform(-1, 1), z = Uniform(-1, 1), w = Uniform(-1, 1);
        qx::Quaternion q(x, y, z, w);
        if (q.Normalize() < 1e-3f)
            return qx::Quaternion();
        return q;
    }
};
} // namespace mathtest
