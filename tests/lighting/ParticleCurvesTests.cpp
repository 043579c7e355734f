// Curves and random distributions of the particle emitter.

#include "lighting/ParticleCurves.h"
#include "math/Random.h"

#include <catch2/catch.hpp>

#include <cmath>
#include <limits>

using Catch::Matchers::WithinAbs;

namespace
{
// Checks curve evaluation against tables of keys and results, and random distributions by their
// range and their use of the generator. Keys builds a curve from a literal list and keeps its
// order, so that unsorted and empty curves can be tested too. The distribution test compares the
// global generator's seed before and after a sample to see whether a number was drawn.
FloatCurve Keys(std::initializer_list<FloatCurveKeyValue> keys)
{
    FloatCurve c;
    c.keyValues = keys;
    return c;
}
} // namespace

TEST_CASE("FloatCurve evaluation follows the key table", "[effects]")
{
    struct Row
    {
        FloatCurve curve;
        float t;
        float expected;
    };
    // NaN is not below any key, so no key counts as lying above it and the last key's value, 10,
    // results.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Outside the keys the nearest end value holds, and an empty curve gives 0. Between keys the
    // value is linear: at 0.75, halfway from (0.5, 4) to (1, 10), it is 4 + 0.5 * 6 = 7. In the
    // unsorted row the key at 1 is already above 0.25, so the third key plays no part.
    const Row rows[] = {
        {FloatCurve(1, 1), -5.0f, 1.0f},
        {FloatCurve(1, 1), 0.5f, 1.0f},
        {FloatCurve(1, 1), 7.0f, 1.0f},
        {FloatCurve(0, 0), 0.5f, 0.0f},
        {Keys({{0.5f, 3.0f}}), -1.0f, 3.0f},
        {Keys({{0.5f, 3.0f}}), 0.5f, 3.0f},
        {Keys({{0.5f, 3.0f}}), 2.0f, 3.0f},
        {Keys({{0.0f, 0.0f}, {1.0f, 10.0f}}), 0.25f, 2.5f},
        {Keys({{0.0f, 0.0f}, {1.0f, 10.0f}}), 1.0f, 10.0f},
        {Keys({{0.0f, 0.0f}, {1.0f, 10.0f}}), 2.0f, 10.0f},
        {Keys({{0.0f, 0.0f}, {1.0f, 10.0f}}), -1.0f, 0.0f},
        {Keys({{0.0f, 0.0f}, {1.0f, 10.0f}}), nan, 10.0f},
        // A key hit exactly yields its own value.
        {Keys({{0.0f, 0.0f}, {0.5f, 4.0f}, {1.0f, 10.0f}}), 0.5f, 4.0f},
        {Keys({{0.0f, 0.0f}, {0.5f, 4.0f}, {1.0f, 10.0f}}), 0.75f, 7.0f},
        // Unsorted keys: the first key above t, interpolated from its predecessor.
        {Keys({{0.0f, 0.0f}, {1.0f, 10.0f}, {0.5f, 20.0f}}), 0.25f, 2.5f},
        {Keys({}), 0.3f, 0.0f},
    };
    for (const Row& row : rows)
    {
        INFO("t = " << row.t << ", keys " << row.curve.keyValues.size());
        CHECK_THAT(row.curve.Evaluate(row.t), WithinAbs(row.expected, 1e-6));
    }
}

TEST_CASE("ColorCurve evaluation: empty is white, inner keys interpolate all channels", "[effects]")
{
    ColorCurve empty;
    CHECK(empty.Evaluate(0.3f) == Colors::white);

    ColorCurve ramp;
    ramp.keyValues = {{0.0f, Color(0, 0, 0, 0)}, {1.0f, Color(1, 1, 1, 1)}};
    CHECK(ramp.Evaluate(0.5f) == Color(0.5f, 0.5f, 0.5f, 0.5f));
    CHECK(ramp.Evaluate(-1.0f) == Color(0, 0, 0, 0));
    CHECK(ramp.Evaluate(3.0f) == Color(1, 1, 1, 1));

    ColorCurveKeyValue defaultKey;
    CHECK(defaultKey.value == Colors::white);
}

TEST_CASE("Random distributions stay in range and draw only when uniform", "[effects]")
{
    // A fixed seed makes the sampled extremes below the same in every run.
    Random::SetSeed(1234);

    RandomDistribution d{5.0f, 2.0f, RandomDistributionType::Uniform};
    // Both start outside the possible range, so the first sample replaces them.
    float lo = 100.0f, hi = -100.0f;
    for (int i = 0; i < 2000; ++i)
    {
        const uint64_t before = Random::GetSeed();
        const float s = d.Sample();
        REQUIRE(Random::GetSeed() != before);
        lo = std::min(lo, s);
        hi = std::max(hi, s);
    }
    // Uniform means value ± randomness, here 5 ± 2.
    CHECK(lo >= 3.0f);
    CHECK(hi <= 7.0f);
    CHECK(lo < 3.1f); // the spread is really used
    CHECK(hi > 6.9f);

    d.type = RandomDistributionType::FixedValue;
    const uint64_t before = Random::GetSeed();
    for (int i = 0; i < 10; ++i)
        CHECK(d.Sample() == 5.0f);
    CHECK(Random::GetSeed() == before);

    RandomDistributionVector3 v{{0.0f, 1.0f, 0.0f}, 2.0f, RandomDistributionType::Uniform};
    float farthest = 0.0f;
    for (int i = 0; i < 2000; ++i)
    {
        const qx::Vector3 s = v.Sample();
        // Distance from the centre (0, 1, 0): randomness is the radius around it, not a range for
        // each axis.
        const float dist = std::sqrt(s.x * s.x + (s.y - 1.0f) * (s.y - 1.0f) + s.z * s.z);
        farthest = std::max(farthest, dist);
    }
    CHECK(farthest <= 2.0f + 1e-5f);
    CHECK(farthest > 1.8f);

    v.randomness = 0.0f;
    const uint64_t beforeZero = Random::GetSeed();
    const qx::Vector3 same = v.Sample();
    CHECK(same.x == 0.0f);
    CHECK(same.y == 1.0f);
    CHECK(same.z == 0.0f);
    CHECK(Random::GetSeed() != beforeZero); // randomness 0 still advances the generator

    v.type = RandomDistributionType::FixedValue;
    // The spread is set back to 2, so that the exact value below can only come from the fixed type
    // and not from a zero radius.
    v.randomness = 2.0f;
    const uint64_t beforeFixed = Random::GetSeed();
    CHECK(v.Sample().y == 1.0f);
    CHECK(Random::GetSeed() == beforeFixed);
}
