// Matrix conventions: column-major storage with the translation in column 3, products that
// apply the right operand first, the point transform with its homogeneous divide, the
// general inverse, the affine row layout and Matrix3's look frame.

#include "MathTestHelpers.h"
#include "TestLogCapture.h"

#include "core/Logging.h"
#include "math/AffineTransform.h"
#include "math/Matrix3.h"
#include "math/Matrix4.h"
#include "math/Quaternion.h"

#include <cmath>
#include <string>
#include <vector>

using mathtest::MaxDiff;
using mathtest::Perspective;
using mathtest::Near;
using mathtest::Str;

namespace
{
// Pins the matrix conventions with numbers worked out by hand, so a changed storage order, operand
// order or divide shows up as a failing check. Affine matrices come from Matrix4::Transform, which
// takes a translation, a 3x3 rotation and a scale; the helper here fixes the last two for cases
// that need only an offset. Exact comparison serves for elements that are copied or hold small
// exact numbers, while a tolerance covers trigonometry and rounding. Each case builds its own
// matrices, so none depends on another having run first.
qx::Matrix4 Translation(const qx::Vector3& t)
{
    return qx::Matrix4::Transform(t, qx::Matrix3::Identity(), Vector3_one);
}
} // namespace

TEST_CASE("Matrix4 storage is column-major with the translation in column 3", "[math]")
{
    // Every element holds its own storage index, so a read at (r, c) must give 4 * c + r; (3, 2)
    // gives 4 * 2 + 3 = 11. A row-major mix-up would return 14 there.
    float raw[16];
    for (int i = 0; i < 16; ++i)
        raw[i] = float(i);
    const qx::Matrix4 m(raw);
    CHECK(m(1, 0) == 1.0f); // row 1, column 0 is storage index 1
    CHECK(m(0, 1) == 4.0f);
    CHECK(m(3, 2) == 11.0f);
    CHECK(m(13) == 13.0f);
    CHECK(m.GetColumn(3).x == 12.0f);
    CHECK(m.Transpose()(1, 0) == 4.0f);
    CHECK(m.Transpose().Transpose() == m);
    // The one-float constructor is not a fill: 1.0f gives the identity. A default-constructed
    // matrix is the identity too, so code that wants zeros has to ask for Zero().
    CHECK(qx::Matrix4(1.0f) == qx::Matrix4::Identity());
    CHECK(qx::Matrix4() == qx::Matrix4::Identity());
    CHECK(qx::Matrix4::Zero() != qx::Matrix4::Identity());

    // With an identity rotation the diagonal shows the bare scale 2, 3, 4. Flat index 12 and (0,
    // 3) name the same element, since 4 * 3 + 0 = 12.
    const qx::Matrix4 t = qx::Matrix4::Transform({1, 2, 3}, qx::Matrix3::Identity(), {2, 3, 4});
    CHECK(t(12) == 1.0f);
    CHECK(t(0, 3) == 1.0f);
    CHECK(t(2, 3) == 3.0f);
    CHECK(t(1, 1) == 3.0f);
    CHECK(t(3, 3) == 1.0f);
}

TEST_CASE("Matrix products apply the right operand first", "[math]")
{
    const qx::Matrix4 translate = Translation({1, 0, 0});
    // A quarter turn about +Z. The two orders give different points: (1,0,0) turns to (0,1,0) and
    // then shifts to (1,1,0), or shifts to (2,0,0) and then turns to (0,2,0).
    const qx::Matrix4 rotate = qx::Matrix4::Transform(
        Vector3_zero, qx::Quaternion::FromAngleAxis(1.5707964f, Vector3_forward).ToMatrix(), Vector3_one);
    // Rotate first (+X to +Y), then translate.
    CHECK(Near((translate * rotate) * Vector3_right, {1, 1, 0}, 1e-6f));
    // Translate first, then rotate.
    CHECK(Near((rotate * translate) * Vector3_right, {0, 2, 0}, 1e-6f));

    mathtest::TestRng rng(11);
    for (int i = 0; i < 30; ++i)
    {
        // Scales between 0.5 and 2 and small offsets keep the results in the tens at most, so the
        // absolute tolerance of 1e-4 stays well above float rounding.
        const qx::Matrix4 a = qx::Matrix4::Transform(rng.InBox({-5, -5, -5}, {5, 5, 5}), rng.Rotation().ToMatrix(),
                                                     rng.InBox({0.5f, 0.5f, 0.5f}, {2, 2, 2}));
        const qx::Matrix4 b = qx::Matrix4::Transform(rng.InBox({-5, -5, -5}, {5, 5, 5}), rng.Rotation().ToMatrix(),
                                                     rng.InBox({0.5f, 0.5f, 0.5f}, {2, 2, 2}));
        const qx::Vector3 p = rng.InBox({-3, -3, -3}, {3, 3, 3});
        INFO(Str(p));
        CHECK(Near((a * b) * p, a * (b * p), 1e-4f));
        // The scale in a is not uniform, so this agrees only if ToRotationMatrix returns the upper
        // 3x3 block with the scale still in it. Despite its name, the result is not a pure
        // rotation.
        const qx::Vector4 v(p, 0.0f); // w = 0: a direction, translation ignored
        CHECK(Near((a * v).xyz(), qx::Matrix4::ToRotationMatrix(a) * p, 1e-4f));
        // Element (r, c) of a·b is row r of a dotted with column c of b.
        CHECK((a * b)(2, 1) == Approx(a(2, 0) * b(0, 1) + a(2, 1) * b(1, 1) + a(2, 2) * b(2, 1) + a(2, 3) * b(3, 1)));
    }
}

TEST_CASE("Matrix4 times a point divides by the resulting w", "[math]")
{
    // The view space looks along +Z and the resulting w is the view depth. Depth maps to (100.5 /
    // 99.5 * z - 100 / 99.5) / z, which is -1 at z = 0.5 and 1 at z = 100.
    const qx::Matrix4 proj = Perspective(1.0f, 1.5f, 0.5f, 100.0f);
    struct Case
    {
        qx::Vector3 view;
        qx::Vector3 ndc;
    };
    // Cotangent of half the 1.0 rad vertical field of view. At depth z the visible half height is
    // z / h and the half width is 1.5 * z / h, which is how the edge points below are placed.
    const float h = 1.0f / std::tan(0.5f);
    const Case cases[] = {
        {{0, 0, 0.5f}, {0, 0, -1}},    // on the near plane
        {{0, 0, 100.0f}, {0, 0, 1}},   // on the far plane
        {{1.5f * 2.0f / h, 0, 2.0f}, {1, 0, (100.5f / 99.5f * 2.0f - 100.0f / 99.5f) / 2.0f}}, // right edge
        {{0, -4.0f / h, 4.0f}, {0, -1, (100.5f / 99.5f * 4.0f - 100.0f / 99.5f) / 4.0f}},     // bottom edge
    };
    for (const Case& c : cases)
    {
        INFO(Str(c.view));
        CHECK(Near(proj * c.view, c.ndc, 1e-5f));
    }
    // Only w differs from the identity here: (2, 4, 6) becomes (2, 4, 6, 2) and the divide gives
    // (1, 2, 3). Without the divide the point would come back unchanged.
    qx::Matrix4 homogeneous = qx::Matrix4::Identity();
    homogeneous(3, 3) = 2.0f;
    CHECK(homogeneous * qx::Vector3(2, 4, 6) == qx::Vector3(1, 2, 3));
}

TEST_CASE("Matrix4 inverse times the matrix is the identity", "[math]")
{
    // Shear terms make the columns non-orthogonal, so a shortcut that transposes the rotation and
    // inverts the scale would give a wrong inverse.
    qx::Matrix4 shear = qx::Matrix4::Identity();
    shear(0, 1) = 0.7f;
    shear(2, 0) = -0.4f;
    // Cycles x to y, y to z and z to x. Its determinant is 1, yet the first pivot is zero, so
    // elimination without row exchange would divide by zero.
    float permutationRaw[16] = {0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1}; // zero diagonal
    struct Case
    {
        const char* name;
        qx::Matrix4 m;
    };
    // The negative scale has determinant -2, so a singularity test has to look at magnitude, not
    // sign. The perspective entries have a bottom row other than 0, 0, 0, 1 and need the full 4x4
    // inverse.
    const std::vector<Case> cases = {
        {"identity", qx::Matrix4::Identity()},
        {"translation", Translation({3, -4, 5})},
        {"trs", qx::Matrix4::Transform({1, 2, 3}, qx::Quaternion::FromEulerAngles({0.3f, -1.2f, 2.0f}).ToMatrix(),
                                       {0.5f, 2.0f, 3.0f})},
        {"negative scale", qx::Matrix4::Transform({0, 1, 0}, qx::Matrix3::Identity(), {-1, 2, 1})},
        {"perspective", Perspective(1.2f, 16.0f / 9.0f, 0.1f, 500.0f)},
        {"view-projection", Perspective(0.9f, 1.0f, 1.0f, 50.0f) * Translation({0, -2, 10})},
        {"shear", shear},
        {"permutation", qx::Matrix4(permutationRaw)},
    };
    for (const Case& c : cases)
    {
        INFO(c.name);
        const qx::Matrix4 inv = c.m.Inverse();
        CHECK(MaxDiff(inv * c.m, qx::Matrix4::Identity()) < 1e-4f);
        CHECK(MaxDiff(c.m * inv, qx::Matrix4::Identity()) < 1e-4f);
    }
}

TEST_CASE("A singular matrix is not inverted", "[math]")
{
    // Has to be alive before the first Inverse() call, because the case counts one message for
    // each of the two failed inversions.
    qxtest::LogCapture log;
    qx::Matrix4 flat = qx::Matrix4::Identity();
    flat(1, 1) = 0.0f;
    CHECK(flat.Inverse() == qx::Matrix4::Zero());
    CHECK(qx::Matrix4::Zero().Inverse() == qx::Matrix4::Zero());
    // REQUIRE ends the case here on a wrong count, so the line below does not index an empty list.
    REQUIRE(log.Size() == 2);
    CHECK(log.Lines()[0].text.find("singular") != std::string::npos);
}

TEST_CASE("Affine transforms carry the top three rows", "[math]")
{
    const qx::Matrix4 m = qx::Matrix4::Transform(
        {7, 8, 9}, qx::Quaternion::FromEulerAngles({0.1f, 0.2f, 0.3f}).ToMatrix(), {1, 2, 3});
    const qx::AffineTransform a = qx::Matrix4::ToAffineTransform(m);
    // Each data_[r] is a four-float row: three elements of the 3x3 block, then the translation
    // component in w. That is the transpose of Matrix4's column order, so the two cannot be copied
    // onto each other as raw floats.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            CHECK(a.data_[r][c] == m(r, c));
    CHECK(a.data_[1].w == 8.0f);
    // The round trip is lossless only because the bottom row of m is 0, 0, 0, 1; that row is not
    // stored and has to be filled in again.
    CHECK(qx::Matrix4::FromAffineTransform(a) == m);

    const qx::Vector3 scale = qx::Matrix4::Transform({}, qx::Matrix3::Identity(), {-2, 3, 0.5f}).ScaleVector3D();
    CHECK(scale == qx::Vector3(2, 3, 0.5f)); // lengths, so always positive
}

TEST_CASE("Matrix3 storage order, product and look frame", "[math]")
{
    const qx::Matrix3 m(1, 2, 3, 4, 5, 6, 7, 8, 9);
    CHECK(m(1, 0) == 2.0f); // the first three floats form column 0
    CHECK(m(0, 1) == 4.0f);
    CHECK(m[5] == 6.0f);
    CHECK(m.GetColumn(2) == qx::Vector3(7, 8, 9));
    CHECK(m * qx::Vector3(1, 0, 0) == qx::Vector3(1, 2, 3));
    CHECK(m.Transpose()(0, 1) == 2.0f);

    const qx::Vector3 eye(1, 2, 3), at(4, 2, -1);
    // The target comes before the eye. Here at - eye is (3, 0, -4) with length 5, hence the
    // expected (0, 0, 5).
    const qx::Matrix3 look = qx::Matrix3::LookAt(at, eye, Vector3_up);
    // Maps world directions into the look frame: the view direction becomes +Z, up stays up-ish.
    CHECK(Near(look * (at - eye), {0, 0, 5}, 1e-5f));
    CHECK((look * Vector3_up).y > 0.0f);
    CHECK((look * Vector3_up).x == Approx(0.0f).margin(1e-6));
    // Rows are orthonormal.
    const qx::Matrix3 t = look.Transpose();
    for (int i = 0; i < 3; ++i)
        CHECK(t.GetColumn(i).Length() == Approx(1.0f));
    // One pair is enough: the check on at - eye already makes rows 0 and 1 perpendicular to the
    // view direction, and row 2, being of unit length, has to lie along it.
    CHECK(qx::Vector3::DotProduct(t.GetColumn(0), t.GetColumn(1)) == Approx(0.0f).margin(1e-6));
}
