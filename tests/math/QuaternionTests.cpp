// Quaternion conventions: Hamilton product order, Euler angles X then Y then Z with the
// gimbal-lock branch, the four branches of FromMatrix, short-path Slerp, angle-axis and power.

#include "MathTestHelpers.h"

#include "math/Matrix3.h"
#include "math/Quaternion.h"

#include <cmath>
#include <vector>

using mathtest::Near;
using mathtest::SameRotation;
using mathtest::Str;

namespace
{
constexpr float kHalfPi = 1.5707964f;

qx::Matrix3 RotX(float a)
{
    return qx::Matrix3(1, 0, 0, 0, std::cos(a), std::sin(a), 0, -std::sin(a), std::cos(a));
}
qx::Matrix3 RotY(float a)
{
    return qx::Matrix3(std::cos(a), 0, -std::sin(a), 0, 1, 0, std::sin(a), 0, std::cos(a));
}
qx::Matrix3 RotZ(float a)
{
    return qx::Matrix3(std::cos(a), std::sin(a), 0, -std::sin(a), std::cos(a), 0, 0, 0, 1);
}
qx::Matrix3 Mul(const qx::Matrix3& a, const qx::Matrix3& b)
{
    qx::Matrix3 r;
    for (int c = 0; c < 3; ++c)
        r.data_[c] = a * b.data_[c];
    return r;
}

// Rotations agree when they move a few independent vectors the same way.
bool RotatesAlike(const qx::Quaternion& a, const qx::Quaternion& b, float tol)
{
    const qx::Vector3 probes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.3f, -0.5f, 0.8f}};
    for (const qx::Vector3& p : probes)
        if (!Near(a * p, b * p, tol))
            return false;
    return true;
}
} // namespace

TEST_CASE("Quaternion product applies the right operand first and matches the matrices", "[math]")
{
    mathtest::TestRng rng(7);
    for (int i = 0; i < 50; ++i)
    {
        const qx::Quaternion a = rng.Rotation();
        const qx::Quaternion b = rng.Rotation();
        const qx::Vector3 v = rng.InBox({-2, -2, -2}, {2, 2, 2});
        INFO(Str(a) << " " << Str(b) << " " << Str(v));
        CHECK(Near((a * b) * v, a * (b * v), 1e-4f));
        CHECK(Near(a.ToMatrix() * v, a * v, 1e-4f));
        CHECK(Near(a.Inverse() * (a * v), v, 1e-4f));
    }
    // 90 degrees about +Y turns +Z (forward) to +X (right).
    CHECK(Near(qx::Quaternion::FromAngleAxis(kHalfPi, Vector3_up) * Vector3_forward, Vector3_right, 1e-6f));
}

TEST_CASE("FromEulerAngles rotates about X first, then Y, then Z", "[math]")
{
    const qx::Vector3 angles[] = {{0.3f, 0, 0}, {0, 0.4f, 0}, {0, 0, -0.7f}, {0.3f, -1.1f, 2.5f}, {-2.9f, 1.2f, 0.1f}};
    for (const qx::Vector3& e : angles)
    {
        INFO(Str(e));
        const qx::Matrix3 expected = Mul(RotZ(e.z), Mul(RotY(e.y), RotX(e.x)));
        const qx::Matrix3 actual = qx::Quaternion::FromEulerAngles(e).ToMatrix();
        for (int i = 0; i < 9; ++i)
            CHECK(actual[i] == Approx(expected[i]).margin(1e-6));
    }
}

TEST_CASE("Euler angles round-trip, also next to and at gimbal lock", "[math]")
{
    struct Case
    {
        qx::Vector3 e;
        bool exact;     // the angles themselves come back (away from the lock)
        float rotTol;   // tolerance of the rotation equivalence
    };
    const std::vector<Case> cases = {
        {{0, 0, 0}, true, 1e-6f},
        {{0.5f, 0.25f, -0.75f}, true, 1e-5f},
        {{3.1f, -1.0f, -3.1f}, true, 1e-5f},
        {{-1.2f, 1.5f, 2.0f}, true, 1e-5f},
        {{0.7f, kHalfPi - 0.01f, 0.2f}, true, 1e-4f},   // close to the lock, ordinary branch
        {{-0.4f, -(kHalfPi - 0.01f), 1.1f}, true, 1e-4f},
        {{0.7f, kHalfPi - 0.003f, 0.2f}, false, 1e-3f}, // c^2 just above the threshold
        {{0.0f, kHalfPi, 0.9f}, false, 1e-5f},          // at the lock
        {{0.6f, kHalfPi, 0.9f}, false, 1e-5f},
        {{0.6f, -kHalfPi, 0.9f}, false, 1e-5f},
        {{-2.0f, kHalfPi - 2e-4f, 1.0f}, false, 2e-3f}, // inside the lock threshold
    };
    for (const Case& c : cases)
    {
        INFO(Str(c.e));
        const qx::Quaternion q = qx::Quaternion::FromEulerAngles(c.e);
        const qx::Vector3 back = q.ToEulerAngles();
        INFO("back " << Str(back));
        CHECK(RotatesAlike(qx::Quaternion::FromEulerAngles(back), q, c.rotTol));
        if (c.exact)
            CHECK(Near(back, c.e, 2e-4f));
        const float cosY = std::cos(c.e.y);
        if (cosY * cosY < 1e-7f)
        {
            // Locked: X is folded into Z and Y is exactly +-pi/2.
            CHECK(back.x == 0.0f);
            CHECK(std::fabs(back.y) == kHalfPi);
            CHECK(std::signbit(back.y) == std::signbit(c.e.y));
        }
        CHECK(back.x > -3.1415927f - 1e-6f);
        CHECK(back.z <= 3.1415927f + 1e-6f);
    }
}

TEST_CASE("FromMatrix recovers the rotation on each of its four branches", "[math]")
{
    struct Case
    {
        const char* branch;
        qx::Quaternion q;
    };
    const float s = std::sqrt(0.5f);
    const std::vector<Case> cases = {
        {"trace", qx::Quaternion()},
        {"trace", qx::Quaternion::FromAngleAxis(1.0f, {1, 2, 3})},
        {"x", qx::Quaternion(1, 0, 0, 0)},                               // 180 about X
        {"x", qx::Quaternion::FromAngleAxis(3.0f, {1, 0.2f, -0.3f})},
        {"y", qx::Quaternion(0, 1, 0, 0)},                               // 180 about Y
        {"y", qx::Quaternion::FromAngleAxis(2.9f, {0.1f, -1, 0.3f})},
        {"y", qx::Quaternion(s, s, 0, 0)},                               // R00 == R11: strict test falls to y
        {"z", qx::Quaternion(0, 0, 1, 0)},                               // 180 about Z
        {"z", qx::Quaternion::FromAngleAxis(-3.0f, {0.2f, 0.3f, 1})},
        {"z", qx::Quaternion(0.5f, 0.5f, std::sqrt(0.5f), 0)},           // R00 == R11 tie below R22: falls to z
    };
    for (const Case& c : cases)
    {
        INFO(c.branch << " " << Str(c.q));
        const qx::Matrix3 m = c.q.ToMatrix();
        const float t = m(0, 0) + m(1, 1) + m(2, 2);
        // The case really exercises the branch it is named after.
        const std::string branch = t > 0 ? "trace"
                                   : (m(0, 0) > m(1, 1) && m(0, 0) > m(2, 2)) ? "x"
                                   : m(1, 1) > m(2, 2)                        ? "y"
                                                                               : "z";
        REQUIRE(branch == c.branch);
        const qx::Quaternion r = qx::Quaternion::FromMatrix(m);
        INFO("got " << Str(r));
        CHECK(SameRotation(r, c.q, 1e-5f));
        CHECK(std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w) == Approx(1.0f).epsilon(1e-5));
    }
}

TEST_CASE("Slerp takes the short path, also between q and -q", "[math]")
{
    const qx::Quaternion q = qx::Quaternion::FromAngleAxis(0.8f, {1, -2, 0.5f});
    const qx::Quaternion negQ(-q.x, -q.y, -q.z, -q.w);
    for (const float t : {0.0f, 0.25f, 0.5f, 1.0f, -0.5f, 1.5f})
    {
        const qx::Quaternion r = qx::Quaternion::Slerp(q, negQ, t);
        INFO("t " << t << " " << Str(r));
        CHECK(r.x == Approx(q.x).margin(1e-6));
        CHECK(r.y == Approx(q.y).margin(1e-6));
        CHECK(r.z == Approx(q.z).margin(1e-6));
        CHECK(r.w == Approx(q.w).margin(1e-6));
    }

    // Rotations 20 and 340 degrees about Z, the second stored with a negative dot product:
    // halfway is the identity (0 degrees), not 180.
    const qx::Quaternion a = qx::Quaternion::FromAngleAxis(0.349066f, Vector3_forward);
    qx::Quaternion b = qx::Quaternion::FromAngleAxis(-0.349066f, Vector3_forward);
    b = qx::Quaternion(-b.x, -b.y, -b.z, -b.w);
    const float fractions[] = {0.0f, 0.25f, 0.5f, 1.0f};
    const float expectedDeg[] = {20.0f, 10.0f, 0.0f, -20.0f};
    for (int i = 0; i < 4; ++i)
    {
        const qx::Quaternion r = qx::Quaternion::Slerp(a, b, fractions[i]);
        const qx::Quaternion expected = qx::Quaternion::FromAngleAxis(expectedDeg[i] * 0.017453292f, Vector3_forward);
        INFO(fractions[i] << " " << Str(r));
        CHECK(SameRotation(r, expected, 1e-5f));
    }
    // Nearly equal inputs take the linear branch and still come out unit length.
    const qx::Quaternion near = qx::Quaternion::FromAngleAxis(0.8001f, {1, -2, 0.5f});
    const qx::Quaternion mid = qx::Quaternion::Slerp(q, near, 0.5f);
    CHECK(std::sqrt(mid.x * mid.x + mid.y * mid.y + mid.z * mid.z + mid.w * mid.w) == Approx(1.0f));
}

TEST_CASE("Angle-axis form, power and LookAt", "[math]")
{
    float angle = -1.0f;
    qx::Vector3 axis;
    qx::Quaternion().ToAngleAxis(&angle, &axis);
    CHECK(angle == 0.0f);
    CHECK(axis == Vector3_right);
    qx::Quaternion().ToAngleAxis(nullptr, nullptr); // both outputs optional

    const qx::Quaternion q = qx::Quaternion::FromAngleAxis(1.2f, {0, 3, 4});
    q.ToAngleAxis(&angle, &axis);
    CHECK(angle == Approx(1.2f));
    CHECK(Near(axis, {0, 0.6f, 0.8f}, 1e-6f));
    CHECK(SameRotation(q * 0.5f, qx::Quaternion::FromAngleAxis(0.6f, {0, 0.6f, 0.8f}), 1e-6f));
    CHECK(SameRotation(q * 2.0f, q * q, 1e-5f));
    // A degenerate axis is kept as given, not divided by zero.
    const qx::Quaternion tiny = qx::Quaternion::FromAngleAxis(1.0f, {0, 0, 0});
    CHECK(tiny.w == Approx(std::cos(0.5f)));
    CHECK((tiny.x == 0.0f && tiny.y == 0.0f && tiny.z == 0.0f));

    const qx::Vector3 forwards[] = {{1, 0, 0}, {0.3f, 0.2f, -1}, {0, 0, 1}, {-1, 0.5f, 0.2f}};
    for (const qx::Vector3& f : forwards)
    {
        const qx::Quaternion look = qx::Quaternion::LookAt(f, Vector3_up);
        INFO(Str(f) << " " << Str(look));
        CHECK(Near(look * Vector3_forward, f.Normalized(), 1e-5f));
        // +X is up x forward, so the right axis stays horizontal.
        CHECK(Near(look * Vector3_right, qx::Vector3::CrossProduct(Vector3_up, f).Normalized(), 1e-5f));
    }

    qx::Quaternion zero(0, 0, 0, 0);
    CHECK(zero.Normalize() == 0.0f);
    CHECK((zero.x == 0.0f && zero.w == 0.0f)); // left as is, no NaN
    CHECK(Quaternion_identity.scalar() == 1.0f);
}
