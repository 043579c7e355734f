#pragma once
// Vector4: four floats, used for homogeneous points, matrix columns and rows, and planes
// (normal xyz, distance w). The default value is (0, 0, 0, 0).

#include "core/ReflectionMacros.h"
#include "math/Vector3.h"

namespace qx
{
struct Vector4
{
    REFLECTED_STRUCT(Vector4)

    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    constexpr Vector4() = default;
    constexpr Vector4(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}
    constexpr Vector4(const Vector3& v, float inW) : x(v.x), y(v.y), z(v.z), w(inW) {}

    constexpr Vector4& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        w *= s;
        return *this;
    }
    constexpr Vector4& operator+=(const Vector4& o)
    {
        x += o.x;
        y += o.y;
        z += o.z;
        w += o.w;
        return *this;
    }
    /// Four-component dot product.
    static constexpr float DotProduct(const Vector4& a, const Vector4& b)
    {
        return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    }
    /// The first three components.
    constexpr Vector3 xyz() const { return {x, y, z}; }

    /// Component i (0 x, 1 y, 2 z, 3 w).
    float& operator[](int i) { return (&x)[i]; }
    /// Component i (0 x, 1 y, 2 z, 3 w).
    float operator[](int i) const { return (&x)[i]; }
};
} // namespace qx
