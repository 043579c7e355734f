// Vector value types: layout guarantees the serializers rely on, and the operations whose
// definitions carry a rule (normalisation threshold, cross-product handedness, the
// all-components comparisons of Vector3Int).

#include "MathTestHelpers.h"

#include "math/AABB.h"
#include "math/AffineTransform.h"
#include "math/Color.h"
#include "math/Matrix3.h"
#include "math/Matrix4.h"
#include "math/OBB.h"
#include "math/Quaternion.h"
#include "math/RectInt.h"
#include "math/Sphere.h"
#include "math/Vector2.h"
#include "math/Vector2Int.h"
#include "math/Vector3.h"
#include "math/Vector3Int.h"
#include "math/Vector4.h"

#include <type_traits>

namespace
{
// The binary forms copy these types byte for byte, so they must stay plain and tightly packed.
template <typename T, size_t Size>
constexpr bool IsPlainValue()
{
    // Trivially copyable permits a byte copy, standard layout keeps the members in declared order,
    // and the exact size rules out padding or an added field. Giving one of these types a virtual
    // function or a wider alignment stops the build here.
    return std::is_trivially_copyable_v<T> && std::is_standard_layout_v<T> && sizeof(T) == Size;
}
static_assert(IsPlainValue<qx::Vector2, 8>());
static_assert(IsPlainValue<qx::Vector2Int, 8>());
// Three 4-byte floats with no padding to 16, so an array of these has a 12-byte stride.
static_assert(IsPlainValue<qx::Vector3, 12>());
static_assert(IsPlainValue<qx::Vector3Int, 12>());
static_assert(IsPlainValue<qx::Vector4, 16>());
static_assert(IsPlainValue<qx::Quaternion, 16>());
static_assert(IsPlainValue<qx::Matrix3, 36>());
static_assert(IsPlainValue<qx::Matrix4, 64>());
static_assert(IsPlainValue<qx::AffineTransform, 48>());
static_assert(IsPlainValue<Color, 16>());
static_assert(IsPlainValue<AABB, 24>());
static_assert(IsPlainValue<RectInt, 16>());
// These two are checked for byte copying only; neither size nor member layout is pinned, so a
// change of size would not be caught here.
static_assert(std::is_trivially_copyable_v<OBB> && std::is_trivially_copyable_v<Sphere>);
} // namespace

TEST_CASE("Vector normalisation leaves vectors shorter than 1e-6 unchanged", "[math]")
{
    struct Case
    {
        qx::Vector3 v;
        // Normalize() returns the length measured before scaling, and does so even for a vector it
        // leaves alone, such as the 1e-7 one.
        float length;
        qx::Vector3 normalized;
    };
    // The second and fourth rows sit on either side of the threshold: 1e-7 comes back as it was,
    // while -2e-6 is divided by its length and becomes -1.
    const Case cases[] = {
        {{0, 0, 0}, 0.0f, {0, 0, 0}},
        {{1e-7f, 0, 0}, 1e-7f, {1e-7f, 0, 0}},
        {{3, 0, 4}, 5.0f, {0.6f, 0, 0.8f}},
        {{0, -2e-6f, 0}, 2e-6f, {0, -1, 0}},
    };
    for (const Case& c : cases)
    {
        INFO(mathtest::Str(c.v));
        CHECK(mathtest::Near(c.v.Normalized(), c.normalized, 1e-6f));
        qx::Vector3 inPlace = c.v;
        CHECK(inPlace.Normalize() == Approx(c.length));
        CHECK(inPlace == c.v.Normalized());
    }
}

TEST_CASE("Vector3 cross product is right-handed and the axis constants agree with it", "[math]")
{
    CHECK(qx::Vector3::CrossProduct(Vector3_right, Vector3_up) == Vector3_forward);
    CHECK(qx::Vector3::CrossProduct(Vector3_up, Vector3_forward) == Vector3_right);
    CHECK(qx::Vector3::CrossProduct(Vector3_up, Vector3_right) == -Vector3_forward);
    // Works out to (-14, -12.5, 13). Its dot product with a is -14 - 25 + 39 = 0, and with b it is
    // 56 - 62.5 + 6.5 = 0.
    const qx::Vector3 a(1, 2, 3), b(-4, 5, 0.5f);
    const qx::Vector3 c = qx::Vector3::CrossProduct(a, b);
    CHECK(qx::Vector3::DotProduct(c, a) == Approx(0.0f).margin(1e-5));
    CHECK(qx::Vector3::DotProduct(c, b) == Approx(0.0f).margin(1e-5));
    CHECK(c == qx::Vector3(2 * 0.5f - 3 * 5, 3 * -4 - 1 * 0.5f, 1 * 5 - 2 * -4));
}

TEST_CASE("Vector arithmetic keeps components apart", "[math]")
{
    const qx::Vector3 a(1, 2, 3), b(4, -5, 6);
    // Vector3 * Vector3 multiplies by component and is not a dot product, which would give 4 - 10
    // + 18 = 12.
    CHECK(a * b == qx::Vector3(4, -10, 18));
    CHECK(b / a == qx::Vector3(4, -2.5f, 2));
    // At t = 2 the result runs past b: x is 1 + 3 * 2 = 7. Callers that need to stay between the
    // ends must limit t themselves.
    CHECK(qx::Vector3::Lerp(a, b, 2.0f) == qx::Vector3(7, -12, 9)); // not clamped
    CHECK(qx::Vector3::DistanceSquared(a, b) == 9 + 49 + 9);
    CHECK(a.xz() == qx::Vector2(1, 3));
    // The pointer constructor reads three consecutive floats starting at x, so it relies on the
    // packed layout asserted above.
    CHECK(qx::Vector3(&b.x) == b);
    CHECK(qx::Vector2(qx::Vector2Int(-3, 7)) == qx::Vector2(-3.0f, 7.0f));
    CHECK(qx::Vector2::Distance({0, 0}, {3, 4}) == 5.0f);
    // The scalar product scales w as well: (1, 2, 3, 2) plus ones is (2, 3, 4, 3), and doubled it
    // is (4, 6, 8, 6).
    qx::Vector4 v(a, 2.0f);
    v += qx::Vector4(1, 1, 1, 1);
    v *= 2.0f;
    CHECK(v.xyz() == qx::Vector3(4, 6, 8));
    CHECK(v[3] == 6.0f);
}

TEST_CASE("Vector3Int comparisons hold only when they hold for every component", "[math]")
{
    struct Case
    {
        qx::Vector3Int a, b;
        // All four results are listed because none follows from negating another: for (0, 5, 0)
        // against (1, 2, 3) both < and >= are false. For the same reason operator< is no valid
        // ordering for sorting or for map keys.
        bool ge, le, lt, gt;
    };
    const Case cases[] = {
        {{1, 2, 3}, {1, 2, 3}, true, true, false, false},
        {{2, 3, 4}, {1, 2, 3}, true, false, false, true},
        {{2, 2, 4}, {1, 2, 3}, true, false, false, false},
        {{0, 5, 0}, {1, 2, 3}, false, false, false, false}, // mixed: neither side holds
        {{0, 1, 2}, {1, 2, 3}, false, true, true, false},
    };
    for (const Case& c : cases)
    {
        CAPTURE(c.a.x, c.a.y, c.a.z);
        CHECK((c.a >= c.b) == c.ge);
        CHECK((c.a <= c.b) == c.le);
        CHECK((c.a < c.b) == c.lt);
        CHECK((c.a > c.b) == c.gt);
    }
    // The one-argument constructor copies its value into all three components.
    CHECK(qx::Vector3Int(2) * 3 == qx::Vector3Int(6, 6, 6));
}
