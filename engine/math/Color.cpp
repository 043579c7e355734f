// Colour packing and the gamma/linear conversions.

#include "math/Color.h"

#include <cmath>

namespace
{
// 255·v rounded with halves up, clamped to 0..255. Clamped in float before the conversion so
// that huge, infinite and NaN channels (NaN gives 0) never reach an out-of-range cast.
uint32_t ToByte(float v)
{
    const float f = std::floor(v * 255.0f + 0.5f);
    if (!(f > 0.0f))
        return 0;
    if (f >= 255.0f)
        return 255;
    return static_cast<uint32_t>(f);
}
} // namespace

Color Color::FromIntRGBA(uint32_t v)
{
    return {float(v >> 24) / 255.0f, float((v >> 16) & 255u) / 255.0f, float((v >> 8) & 255u) / 255.0f,
            float(v & 255u) / 255.0f};
}

uint32_t Color::ToIntRGBA() const
{
    return ToByte(r) << 24 | ToByte(g) << 16 | ToByte(b) << 8 | ToByte(a);
}

uint32_t Color::ToIntARGB() const
{
    return ToByte(a) << 24 | ToByte(r) << 16 | ToByte(g) << 8 | ToByte(b);
}

uint32_t Color::ToIntABGR() const
{
    return ToByte(a) << 24 | ToByte(b) << 16 | ToByte(g) << 8 | ToByte(r);
}

Color Color::ToLinear(const Color& col)
{
    return {std::pow(col.r, 2.2f), std::pow(col.g, 2.2f), std::pow(col.b, 2.2f), col.a};
}

Color Color::ToGamma(const Color& col)
{
    constexpr float kInvGamma = 0.45454544f; // 1 / 2.2
    return {std::pow(col.r, kInvGamma), std::pow(col.g, kInvGamma), std::pow(col.b, kInvGamma), col.a};
}
