// Mathf helpers whose exact definition other systems rely on: wrapping, powers of two,
// rounding, clamped interpolation, angle helpers and the decomposition of transform matrices.

#include "MathTestHelpers.h"

#include "math/Mathf.h"

#include <cmath>
#include <limits>

using mathtest::Near;
using mathtest::SameRotation;

// Fixes the results at the edges where similar helpers commonly differ: negative input, zero
// periods, halves, NaN and values beyond the range. Most cases are single calls with literal
// results. The last one instead builds matrices from a seeded generator, takes them apart and
// changes one component at a time, checking that the others survive.
TEST_CASE("Repeat and PingPong wrap into their period", "[math]")
{
    struct Case
    {
        float t, length, repeat;
    };
    // The result stays within the period for negative input too: -0.5 with length 2 becomes 1.5,
    // where fmod would keep -0.5.
    const Case cases[] = {
        {2.5f, 2.0f, 0.5f}, {-0.5f, 2.0f, 1.5f}, {-4.0f, 2.0f, 0.0f}, {7.0f, 3.0f, 1.0f},
        {1.0f, 2.0f, 1.0f}, {3.0f, 0.0f, 3.0f}, // a zero period leaves t as it is (no NaN)
    };
    for (const Case& c : cases)
    {
        CAPTURE(c.t, c.length);
        CHECK(Mathf::Repeat(c.t, c.length) == Approx(c.repeat).margin(1e-6));
    }
    CHECK(Mathf::PingPong(0.5f, 1.0f) == Approx(0.5f));
    CHECK(Mathf::PingPong(1.5f, 1.0f) == Approx(0.5f));
    CHECK(Mathf::PingPong(2.25f, 1.0f) == Approx(0.25f));
}

TEST_CASE("Powers of two and integer logarithms", "[math]")
{
    struct Case
    {
        int n, ceil, floor;
    };
    // Everything below 1 maps to 1. The next power above INT_MAX does not fit in an int, so there
    // CeilToPow2 returns 2^30, which is less than its argument.
    const Case cases[] = {{-5, 1, 1}, {0, 1, 1}, {1, 1, 1}, {2, 2, 2}, {3, 4, 2},
                          {17, 32, 16}, {1024, 1024, 1024}, {1025, 2048, 1024}, {INT_MAX, 1 << 30, 1 << 30}};
    for (const Case& c : cases)
    {
        CAPTURE(c.n);
        CHECK(Mathf::CeilToPow2(c.n) == c.ceil);
        CHECK(Mathf::FloorToPow2(c.n) == c.floor);
    }
    // The three arrays are read in parallel by index. Zero has no logarithm and is defined as 0
    // here. The two functions agree on exact powers and differ by one elsewhere, as 1025 shows
    // with 10 and 11.
    const uint32_t values[] = {0, 1, 2, 3, 4, 5, 1023, 1024, 1025, 0xFFFFFFFFu};
    const int floors[] = {0, 0, 1, 1, 2, 2, 9, 10, 10, 31};
    const int ceils[] = {0, 0, 1, 2, 2, 3, 10, 10, 11, 32};
    for (int i = 0; i < 10; ++i)
    {
        CAPTURE(values[i]);
        CHECK(Mathf::Log2Floor(values[i]) == floors[i]);
        CHECK(Mathf::Log2Ceil(values[i]) == ceils[i]);
    }
}

TEST_CASE("Rounding, clamping and interpolation helpers", "[math]")
{
    // Round and RoundToInt disagree on negative halves, so one cannot replace the other.
    CHECK(Mathf::Round(2.5f) == 3.0f);
    CHECK(Mathf::Round(-2.5f) == -2.0f); // floor(x + 0.5)
    CHECK(Mathf::RoundToInt(-2.5f) == -3); // halves away from zero
    CHECK(Mathf::RoundToInt(2.5f) == 3);
    CHECK(Mathf::FloorToInt(-0.5f) == -1);
    CHECK(Mathf::CeilToInt(-0.5f) == 0);
    CHECK(Mathf::Fract(-1.25f) == 0.75f);

    CHECK(Mathf::Lerp(2.0f, 4.0f, 1.5f) == 4.0f);
    CHECK(Mathf::Lerp(2.0f, 4.0f, -1.0f) == 2.0f);
    CHECK(Mathf::LerpUnclamped(2.0f, 4.0f, 1.5f) == 5.0f);
    CHECK(Mathf::Lerp(qx::Vector3(0, 0, 0), qx::Vector3(2, 2, 2), 3.0f) == qx::Vector3(2, 2, 2));
    CHECK(Mathf::Lerp(Colors::black, Colors::white, 0.5f) == Color(0.5f, 0.5f, 0.5f, 1));
    // InverseLerp does not clamp: (5 - 2) / (4 - 2) = 1.5.
    CHECK(Mathf::InverseLerp(2.0f, 4.0f, 5.0f) == 1.5f);
    CHECK(Mathf::InverseLerp(3.0f, 3.0f, 3.0f) == 0.0f); // no 0/0
    CHECK(Mathf::Remap(5.0f, 0.0f, 10.0f, 100.0f, 200.0f) == 150.0f);
    CHECK(Mathf::Clamp01(std::numeric_limits<float>::quiet_NaN()) == 0.0f);
    CHECK(Mathf::Clamp(7, 0, 5) == 5);
    CHECK(Mathf::Min(3.0f, -1.0f, 2.0f) == -1.0f);
    CHECK(Mathf::Max(qx::Vector3(1, 5, 0), qx::Vector3(2, 0, 0)) == qx::Vector3(2, 5, 0));
    // Rounding can push a dot product just above 1, where plain acos returns NaN, so the argument
    // has to be clamped.
    CHECK(Mathf::Acos(1.0000001f) == 0.0f);
    CHECK(Mathf::Abs(-0.0f) == 0.0f);

    CHECK(Mathf::ClampLength({3, 0, 4}, 2.5f) == qx::Vector3(1.5f, 0, 2));
    CHECK(Mathf::ClampLength({3, 0, 4}, 6.0f) == qx::Vector3(3, 0, 4));
    CHECK(Mathf::MoveTowards(1.0f, 5.0f, 1.5f) == 2.5f);
    CHECK(Mathf::MoveTowards(1.0f, 2.0f, 1.5f) == 2.0f);
    CHECK(Mathf::MoveTowards(qx::Vector3(0, 0, 0), qx::Vector3(0, 10, 0), 4.0f) == qx::Vector3(0, 4, 0));

    CHECK(Mathf::NormalizedFloatToByte(0.5f) == 128);
    CHECK(Mathf::NormalizedFloatToByte(2.0f) == 255);
    CHECK(Mathf::NormalizedFloatToByte(-1.0f) == 0);
    CHECK(Mathf::ByteToNormalizedFloat(255) == 1.0f);
}

TEST_CASE("Angle helpers work in radians along the shorter way", "[math]")
{
    const float pi = Mathf::pi;
    // The raw difference is about 6.08, more than half a turn, so a full turn is subtracted and
    // -0.2 remains.
    CHECK(Mathf::DeltaAngle(0.1f, 2 * pi - 0.1f) == Approx(-0.2f).margin(1e-5));
    CHECK(Mathf::DeltaAngle(-3.0f, 3.0f) == Approx(6.0f - 2 * pi).margin(1e-5));
    CHECK(Mathf::DeltaAngle(1.0f, 1.0f + 4 * pi) == Approx(0.0f).margin(1e-5));
    CHECK(Mathf::MoveTowardsAngle(0.1f, 2 * pi - 0.1f, 0.05f) == Approx(0.05f));
    // The step exceeds the 0.2 that is left, so it stops at the target. The answer is -0.1 and not
    // 2 * pi - 0.1, because it continues from the current angle without wrapping.
    CHECK(Mathf::MoveTowardsAngle(0.1f, 2 * pi - 0.1f, 1.0f) == Approx(-0.1f).margin(1e-5));
    CHECK(Mathf::SignedAngle({1, 0}, {0, 1}) == Approx(pi / 2));
    CHECK(Mathf::SignedAngle({1, 0}, {0, -1}) == Approx(-pi / 2));
    CHECK(Mathf::RadToDeg(pi) == Approx(180.0f));
    CHECK(Mathf::DegToRad(qx::Vector3(90, 0, -180)).z == Approx(-pi));
}

TEST_CASE("Transform matrices decompose into position, rotation and scale", "[math]")
{
    mathtest::TestRng rng(5);
    for (int i = 0; i < 20; ++i)
    {
        const qx::Vector3 pos = rng.InBox({-9, -9, -9}, {9, 9, 9});
        const qx::Quaternion rot = rng.Rotation();
        // Scales stay positive and well above zero, since a zero axis loses its direction and a
        // negative one could not be told apart from a rotation.
        const qx::Vector3 scale = rng.InBox({0.2f, 0.2f, 0.2f}, {4, 4, 4});
        qx::Matrix4 m = qx::Matrix4::Transform(pos, rot.ToMatrix(), scale);
        CHECK(Mathf::GetPos(m) == pos);
        CHECK(Near(Mathf::GetScale(m), scale, 1e-5f));
        CHECK(SameRotation(Mathf::GetRot(m), rot, 1e-5f));

        const qx::Quaternion other = rng.Rotation();
        // The setters act on the same matrix in turn, so each check also covers what earlier calls
        // wrote.
        Mathf::SetRot(m, other);
        CHECK(SameRotation(Mathf::GetRot(m), other, 1e-5f));
        CHECK(Near(Mathf::GetScale(m), scale, 1e-5f));
        Mathf::SetScale(m, {1, 2, 3});
        CHECK(Near(Mathf::GetScale(m), {1, 2, 3}, 1e-5f));
        CHECK(SameRotation(Mathf::GetRot(m), other, 1e-5f));
        Mathf::SetPos(m, {4, 5, 6});
        CHECK(Mathf::GetPos(m) == qx::Vector3(4, 5, 6));
        CHECK(m(3, 3) == 1.0f);
    }
    // A collapsed axis gives a finite rotation.
    const qx::Quaternion flat = Mathf::GetRot(qx::Matrix4::Transform({}, qx::Matrix3::Identity(), {1, 0, 1}));
    // One sum is enough, because a NaN or infinity in any component makes it non-finite.
    CHECK(std::isfinite(flat.x + flat.y + flat.z + flat.w));
}
