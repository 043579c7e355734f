// The process-wide SplitMix64 generator: its published output stream, the float and integer
// ranges (the maximum is exclusive, an empty integer range gives its minimum) and the
// rejection sampling of the unit ball. Every test restores the generator's state.

#include "MathTestHelpers.h"
#include "TestLogCapture.h"

#include "core/Logging.h"
#include "math/Random.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

namespace
{
// Saves the process-wide state and puts it back, so tests do not leak draws into each other.
struct RandomStateGuard
{
    uint64_t saved = Random::GetSeed();
    ~RandomStateGuard() { Random::SetSeed(saved); }
};

uint64_t InverseOdd(uint64_t c)
{
    uint64_t inv = c; // Newton's iteration doubles the correct low bits each step
    for (int i = 0; i < 6; ++i)
        inv *= 2 - c * inv;
    return inv;
}

uint64_t UndoXorShift(uint64_t z, int shift)
{
    uint64_t x = z;
    for (int i = 0; i < 64 / shift + 1; ++i)
        x = z ^ (x >> shift);
    return x;
}

// The state after which the next draw returns exactly `output` (the mixer is a bijection).
uint64_t StateBefore(uint64_t output)
{
    uint64_t z = UndoXorShift(output, 31);
    z = UndoXorShift(z * InverseOdd(0x94D049BB133111EBull), 27);
    z = UndoXorShift(z * InverseOdd(0xBF58476D1CE4E5B9ull), 30);
    return z - 0x9E3779B97F4A7C15ull;
}
} // namespace

TEST_CASE("SplitMix64 gives the published stream for seed 0", "[math]")
{
    RandomStateGuard guard;
    const uint64_t expected[] = {0xE220A8397B1DCDAFull, 0x6E789E6AA1B965F4ull, 0x06C45D188009454Full,
                                 0xF88BB8A8724C81ECull};
    Random::SetSeed(0);
    CHECK(Random::GetSeed() == 0);
    for (const uint64_t e : expected)
        CHECK(Random::generator.next() == e);
    CHECK(Random::GetSeed() == 4 * 0x9E3779B97F4A7C15ull);
    CHECK(SplitMix64RandGenerator::max() == UINT64_MAX);

    // The first float and integer draws after a reset are fixed too.
    Random::SetSeed(0);
    CHECK(Random::Range(0.0f, 1.0f) == float(double(expected[0]) * 0x1p-64));
    CHECK(Random::Range(0, 1000) == int(expected[1] % 1000));
    CHECK(Random::Range(-5, 5) == -5 + int(expected[2] % 10));

    SplitMix64RandGenerator local;
    CHECK(StateBefore(expected[0]) == 0); // the test's own inversion is sound
    local.seed(StateBefore(12345));
    CHECK(local.next() == 12345);
}

TEST_CASE("Float draws are the output times 2^-64 rounded to double, then to float", "[math]")
{
    RandomStateGuard guard;
    // Ties and near-ties of the rounding to 53 bits on both sides of 2^63, and the ends.
    const uint64_t draws[] = {0,
                              1,
                              (1ull << 53) + 1,
                              (1ull << 63) + (1ull << 10),
                              (1ull << 63) + (3ull << 10),
                              (1ull << 63) + (1ull << 10) + 1,
                              (1ull << 63) - 1,
                              (1ull << 62) + (1ull << 9),
                              0xFFFFFFFF00000000ull + 0x7FF,
                              // just off a float tie: the double rounding decides, as before
                              (1ull << 63) + (1ull << 39) + 1,
                              (1ull << 63) + (3ull << 39) - 1,
                              0xFFFFFFFFull,
                              UINT64_MAX - 1024,
                              UINT64_MAX};
    for (const uint64_t draw : draws)
    {
        INFO(draw);
        Random::SetSeed(StateBefore(draw));
        CHECK(Random::Range(0.0f, 1.0f) == std::min(float(double(draw) * 0x1p-64), std::nextafter(1.0f, 0.0f)));
    }
    // And a long stretch of the stream itself.
    Random::SetSeed(0);
    SplitMix64RandGenerator stream;
    int mismatches = 0;
    for (int i = 0; i < 200000; ++i)
        mismatches += Random::Range(0.0f, 1.0f) == std::min(float(double(stream.next()) * 0x1p-64), std::nextafter(1.0f, 0.0f)) ? 0 : 1;
    CHECK(mismatches == 0);
}

TEST_CASE("Float Range never returns its exclusive maximum", "[math]")
{
    RandomStateGuard guard;
    struct Case
    {
        const char* name;
        uint64_t draw;
        float min, max;
    };
    const Case cases[] = {
        {"draw rounds to 1", UINT64_MAX, 0.0f, 1.0f},
        {"draw rounds to 1, offset range", UINT64_MAX - 1000, -3.0f, 7.5f},
        {"sum rounds up to max", (~0ull) << 40, 1.0f, 2.0f}, // u = 1 - 2^-24, 1 + u rounds to 2
        {"reversed range", UINT64_MAX, 4.0f, -4.0f},
        {"huge range", UINT64_MAX, -3.4e38f, 3.4e38f},
    };
    for (const Case& c : cases)
    {
        INFO(c.name);
        Random::SetSeed(StateBefore(c.draw));
        const float r = Random::Range(c.min, c.max);
        CHECK(r != c.max);
        CHECK(std::isfinite(r));
        if (c.max > c.min)
            CHECK((r >= c.min && r < c.max));
        else
            CHECK((r <= c.min && r > c.max));
    }
    Random::SetSeed(StateBefore(0));
    CHECK(Random::Range(2.0f, 3.0f) == 2.0f); // a zero draw gives the inclusive minimum
    CHECK(Random::Range(5.0f, 5.0f) == 5.0f);
    Random::SetSeed(StateBefore(UINT64_MAX / 2));
    CHECK(Random::Range(-3.4e38f, 3.4e38f) == Approx(0.0f).margin(1e32)); // no overflow to inf or NaN
}

TEST_CASE("Integer Range covers [min, max) and survives empty ranges", "[math]")
{
    RandomStateGuard guard;
    Random::SetSeed(0);
    bool seen[1000] = {};
    int distinct = 0;
    for (int i = 0; i < 20000; ++i)
    {
        const int v = Random::Range(0, 1000);
        REQUIRE((v >= 0 && v < 1000));
        distinct += seen[v] ? 0 : 1;
        seen[v] = true;
    }
    CHECK(distinct == 1000);

    for (int i = 0; i < 1000; ++i)
    {
        const int v = Random::Range(INT_MIN, INT_MAX); // width 2^32 - 1 does not overflow
        REQUIRE(v < INT_MAX);
    }
    Random::SetSeed(StateBefore(UINT64_MAX - 1)); // remainder 2^32 - 2: the top of the range
    CHECK(Random::Range(INT_MIN, INT_MAX) == INT_MAX - 1);

    qxtest::LogCapture log;
    const uint64_t before = Random::GetSeed();
    CHECK(Random::Range(7, 7) == 7);
    CHECK(log.Empty());
    CHECK(Random::Range(9, 3) == 9);
    CHECK(log.Size() == 1);
    // Each call is one draw, whatever its arguments, so streams stay aligned.
    SplitMix64RandGenerator twoSteps;
    twoSteps.seed(before);
    twoSteps.next();
    twoSteps.next();
    CHECK(Random::GetSeed() == twoSteps.x);
}

TEST_CASE("InsideUnitSphere samples the ball by rejection, three draws per attempt", "[math]")
{
    RandomStateGuard guard;
    Random::SetSeed(42);
    SplitMix64RandGenerator mirror;
    mirror.seed(42);
    auto unit = [&mirror] { return 2.0f * float(double(mirror.next()) * 0x1p-64) - 1.0f; };
    qx::Vector3 mean;
    for (int i = 0; i < 2000; ++i)
    {
        const qx::Vector3 p = Random::InsideUnitSphere();
        REQUIRE(p.LengthSquared() <= 1.0f);
        qx::Vector3 expected;
        do
        {
            expected.x = unit();
            expected.y = unit();
            expected.z = unit();
        } while (expected.LengthSquared() > 1.0f);
        REQUIRE(p == expected);
        mean += p * (1.0f / 2000.0f);
    }
    CHECK(mean.Length() < 0.05f);
}
