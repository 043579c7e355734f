#pragma once
// Vector4Int: four 32-bit integers, such as an (x, y, width, height) texel rectangle.
// A plain value; the default value is (0, 0, 0, 0).

#include <cstdint>

namespace qx
{
struct Vector4Int
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
    int32_t w = 0;

    constexpr Vector4Int() = default;
    constexpr Vector4Int(int32_t inX, int32_t inY, int32_t inZ, int32_t inW) : x(inX), y(inY), z(inZ), w(inW) {}
    constexpr bool operator==(const Vector4Int& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    constexpr bool operator!=(const Vector4Int& o) const { return !(*this == o); }
};
} // namespace qx
