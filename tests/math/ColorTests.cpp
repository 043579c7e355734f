// Colour packing (rounding and clamping per channel, the three byte orders), unpacking,
// gamma conversion and the clamped interpolation.

#include <catch2/catch.hpp>

#include "math/Color.h"

#include <cmath>
#include <limits>

// Expected values are worked out by hand as hex words or floats, so the cases pin down byte order
// and rounding instead of repeating the library's formula. Exact comparison is used where results
// are exactly representable, and Approx where pow is involved. The cases share no state.
TEST_CASE("Colour packing rounds halves up and clamps each channel", "[math]")
{
    struct Case
    {
        Color c;
        uint32_t rgba, argb, abgr;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Row three gives every channel a different byte, so a swapped channel shows up: 0.1 * 255 =
    // 25.5 rounds to 0x1A, and the others give 0x33, 0x66 and 0x99. Words such as 0xFF0000FF read
    // the same in both directions and cannot tell RGBA from ABGR. In the last row NaN must become
    // 0.
    const Case cases[] = {
        {{1, 0.5f, 0, 1}, 0xFF8000FFu, 0xFFFF8000u, 0xFF0080FFu},        // 127.5 rounds to 128
        {{2, -1, 0.001f, 1}, 0xFF0000FFu, 0xFFFF0000u, 0xFF0000FFu},     // clamped; 0.255 rounds to 0
        {{0.1f, 0.2f, 0.4f, 0.6f}, 0x1A336699u, 0x991A3366u, 0x9966331Au},
        {{0.998f, 0.002f, 0, 0}, 0xFE010000u, 0x00FE0100u, 0x000001FEu}, // 254.49 -> 254, 0.51 -> 1
        {{inf, -inf, nan, 1e30f}, 0xFF0000FFu, 0xFFFF0000u, 0xFF0000FFu}, // no out-of-range conversion
    };
    for (const Case& c : cases)
    {
        CAPTURE(c.c.r, c.c.g, c.c.b, c.c.a);
        CHECK(c.c.ToIntRGBA() == c.rgba);
        CHECK(c.c.ToIntARGB() == c.argb);
        CHECK(c.c.ToIntABGR() == c.abgr);
    }
    CHECK(Colors::red.ToIntRGBA() == 0xFF0000FFu);
    CHECK(Colors::black.ToIntARGB() == 0xFF000000u);
}

TEST_CASE("Unpacking inverts packing for every byte value", "[math]")
{
    const Color red = Color::FromIntRGBA(0xFF0000FFu);
    CHECK(red == Colors::red);
    for (uint32_t v = 0; v < 256; ++v)
    {
        // 7 and 13 are odd, so modulo 256 each channel runs through all 256 bytes, in a different
        // order. For v = 2 the bytes are 2, 253, 14 and 31, which is 0x02FD0E1F.
        const uint32_t packed = v << 24 | (255 - v) << 16 | ((v * 7) & 255) << 8 | ((v * 13 + 5) & 255);
        const Color c = Color::FromIntRGBA(packed);
        CHECK(c.r == float(v) / 255.0f);
        REQUIRE(c.ToIntRGBA() == packed);
    }
}

TEST_CASE("Gamma and linear conversions keep alpha and invert each other", "[math]")
{
    const Color c(0.5f, 0.25f, 1.0f, 0.3f);
    const Color linear = Color::ToLinear(c);
    CHECK(linear.r == Approx(std::pow(0.5f, 2.2f)));
    CHECK(linear.b == 1.0f);
    CHECK(linear.a == 0.3f);
    CHECK(Color::ToGamma(c).g == Approx(std::pow(0.25f, 1.0f / 2.2f)));
    CHECK(Color::ToGamma(c).a == 0.3f);
    for (int i = 0; i <= 20; ++i)
    {
        const float v = float(i) / 20.0f;
        const Color back = Color::ToGamma(Color::ToLinear(Color(v, v * 0.5f, 1 - v, v)));
        CAPTURE(v);
        // The absolute margin matters at zero, where a purely relative tolerance would allow no
        // error. Alpha skips pow and is compared exactly.
        CHECK(back.r == Approx(v).margin(1e-5));
        CHECK(back.g == Approx(v * 0.5f).margin(1e-5));
        CHECK(back.b == Approx(1 - v).margin(1e-5));
        CHECK(back.a == v);
    }
}

TEST_CASE("Colour interpolation clamps t and products include alpha", "[math]")
{
    struct Case
    {
        float t;
        Color expected;
    };
    const Case cases[] = {{2.0f, Colors::white},
                          {-1.0f, Colors::black},
                          {0.5f, {0.5f, 0.5f, 0.5f, 1.0f}},
                          {0.25f, {0.25f, 0.25f, 0.25f, 1.0f}}};
    for (const Case& c : cases)
    {
        CAPTURE(c.t);
        CHECK(Color::Lerp(Colors::black, Colors::white, c.t) == c.expected);
    }
    // Scaling by a number also scales alpha, unlike the Lerp above, whose two opaque ends keep
    // alpha at 1.
    CHECK(Colors::white * 0.5f == Color(0.5f, 0.5f, 0.5f, 0.5f));
    CHECK(Color(1, 2, 3, 4) * Color(2, 0.5f, 1, 0.25f) == Color(2, 1, 3, 1));
    Color c;
    CHECK(c == Color(0, 0, 0, 0));
    c[2] = 0.7f;
    CHECK(c.b == 0.7f);
    CHECK(Colors::green != Colors::red);
}
