#pragma once
// Color: the engine's colour value, red, green, blue and alpha as floats. Nominally in
// [0, 1] but never clamped, since values above 1 act as intensities for lights, tints and
// fog. Packs to and from 32-bit integers (8 bits per channel, rounded and clamped),
// converts between gamma and linear space (power 2.2) and interpolates. Its text form is a
// map "r", "g", "b", "a" (reflected as the custom type "Color").

#include "core/ReflectionMacros.h"

#include <cstdint>

class TextSerializer;

struct Color
{
    REFLECTED_STRUCT(Color)

    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    constexpr Color() = default;
    constexpr Color(float inR, float inG, float inB, float inA) : r(inR), g(inG), b(inB), a(inA) {}

    /// Channel i (0 r, 1 g, 2 b, 3 a).
    float& operator[](int i) { return (&r)[i]; }
    /// Channel i (0 r, 1 g, 2 b, 3 a).
    float operator[](int i) const { return (&r)[i]; }

    /// Unpacks R<<24 | G<<16 | B<<8 | A, each byte divided by 255.
    static Color FromIntRGBA(uint32_t v);
    /// R<<24 | G<<16 | B<<8 | A.
    uint32_t ToIntRGBA() const;
    /// A<<24 | R<<16 | G<<8 | B.
    uint32_t ToIntARGB() const;
    /// A<<24 | B<<16 | G<<8 | R.
    uint32_t ToIntABGR() const;

    /// r, g and b raised to 2.2 (gamma to linear); alpha kept.
    static Color ToLinear(const Color& col);
    /// r, g and b raised to 1/2.2 (linear to gamma); alpha kept.
    static Color ToGamma(const Color& col);
    /// Writes the colour as a map "r", "g", "b", "a".
    static bool Serialize(TextSerializer& serializer, const Color& color);
    /// Reads a map of channels, a sequence of up to four channels, or a scalar packed as RGBA.
    static bool Deserialize(const TextSerializer& serializer, Color& color);

    /// a + (b − a)·t on all four channels, t clamped to [0, 1].
    static constexpr Color Lerp(const Color& from, const Color& to, float t)
    {
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        return {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t,
                from.a + (to.a - from.a) * t};
    }
};

constexpr bool operator==(const Color& x, const Color& y)
{
    return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
}
constexpr bool operator!=(const Color& x, const Color& y)
{
    return !(x == y);
}
/// Channel-by-channel product, alpha included.
constexpr Color operator*(const Color& x, const Color& y)
{
    return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a};
}
/// All four channels scaled, alpha included.
constexpr Color operator*(const Color& c, float s)
{
    return {c.r * s, c.g * s, c.b * s, c.a * s};
}

namespace Colors
{
inline constexpr Color white(1.0f, 1.0f, 1.0f, 1.0f);
inline constexpr Color black(0.0f, 0.0f, 0.0f, 1.0f);
inline constexpr Color red(1.0f, 0.0f, 0.0f, 1.0f);
inline constexpr Color green(0.0f, 1.0f, 0.0f, 1.0f);
} // namespace Colors
