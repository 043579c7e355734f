// Bounding volumes and simple intersection tests: AABB bounds and the shared corner and
// face tables, OBB placement, Sphere::Combine, RectInt overlap, plane raycasts and the
// sphere-versus-line test.

#include "MathTestHelpers.h"

#include "math/AABB.h"
#include "math/GeomUtils.h"
#include "math/OBB.h"
#include "math/Plane.h"
#include "math/Quaternion.h"
#include "math/Ray.h"
#include "math/RectInt.h"
#include "math/Sphere.h"

#include <array>
#include <cmath>
#include <set>

using mathtest::Near;
using mathtest::Str;

namespace
{
// The corner order, written out: - is the minimum, + the maximum of the axis.
const qx::Vector3 kUnitCorners[8] = {{-1, 1, 1},  {-1, -1, 1}, {1, -1, 1},  {1, 1, 1},
                                     {1, 1, -1},  {1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}};

// Which face of the unit cube holds all the given corners: the axis and sign shared by all.
bool CommonFace(const std::array<qx::Vector3, 8>& v, const uint16_t* idx, int n, qx::Vector3& outNormal)
{
    // Tries the six axis and sign pairs and returns the first on which all n corners agree.
    // Corners 0, 1 and 2 of the table share only z = +1, giving the normal (0, 0, 1). Exact
    // comparison works because the coordinates are exactly -1 or 1. On failure outNormal is left
    // untouched, so callers must check the result before using it.
    for (int axis = 0; axis < 3; ++axis)
        for (const float sign : {-1.0f, 1.0f})
        {
            bool all = true;
            for (int i = 0; i < n; ++i)
                all = all && (&v[idx[i]].x)[axis] == sign;
            if (all)
            {
                outNormal = {};
                (&outNormal.x)[axis] = sign;
                return true;
            }
        }
    return false;
}
} // namespace

TEST_CASE("AABB bounds, containment and overlap", "[math]")
{
    // A default box is inverted, with min above max, so its signed size is negative while GetSize
    // and GetVolume report zero. That state lets the first Expand set both bounds to the point
    // without a special case for emptiness.
    AABB empty;
    CHECK(empty.GetSize() == Vector3_zero);
    CHECK(empty.GetVolume() == 0.0f);
    CHECK(empty.GetSignedSize().x < 0.0f);
    CHECK_FALSE(empty.Contains(Vector3_zero));
    empty.Expand(qx::Vector3(1, 2, 3));
    CHECK(empty.min == qx::Vector3(1, 2, 3));
    CHECK(empty.max == qx::Vector3(1, 2, 3));
    CHECK(empty.GetVolume() == 0.0f);

    // The second box has no thickness in z, yet it must still widen x and y. The union measures
    // 3.5 by 4 by 1.
    AABB grown;
    grown.Expand(AABB({-1, 0, 0}, {0, 1, 1}));
    grown.Expand(AABB({2, -3, 0.5f}, {2.5f, 0, 0.5f}));
    CHECK(grown.min == qx::Vector3(-1, -3, 0));
    CHECK(grown.max == qx::Vector3(2.5f, 1, 1));
    CHECK(grown.GetCenter() == qx::Vector3(0.75f, -1, 0.5f));
    CHECK(grown.GetVolume() == Approx(3.5f * 4.0f * 1.0f));

    const AABB box({0, 0, 0}, {1, 1, 1});
    struct PointCase
    {
        qx::Vector3 p;
        bool inside;
    };
    // Points lying on a face or a corner count as inside, since the bounds are inclusive.
    const PointCase points[] = {{{0.5f, 0.5f, 0.5f}, true}, {{1, 0.5f, 0.5f}, true}, {{0, 0, 0}, true},
                                {{1.0001f, 0.5f, 0.5f}, false}, {{0.5f, -0.01f, 0.5f}, false}};
    for (const PointCase& c : points)
    {
        INFO(Str(c.p));
        CHECK(box.Contains(c.p) == c.inside);
    }
    struct BoxCase
    {
        AABB other;
        bool overlaps;
    };
    const BoxCase boxes[] = {
        {AABB({1, 0, 0}, {2, 1, 1}), true},           // touching face
        {AABB({1, 1, 1}, {2, 2, 2}), true},           // touching corner
        {AABB({0.2f, 0.2f, 0.2f}, {0.3f, 0.3f, 0.3f}), true}, // inside
        {AABB({-1, -1, -1}, {2, 2, 2}), true},        // around
        {AABB({1.01f, 0, 0}, {2, 1, 1}), false},
        {AABB({0, 0, -2}, {1, 1, -0.5f}), false},
        {AABB({-1, 0.4f, 0.4f}, {2, 0.6f, 0.6f}), true}, // crossing, no corner inside
    };
    for (const BoxCase& c : boxes)
    {
        INFO(Str(c.other.min) << " " << Str(c.other.max));
        CHECK(box.IsOverlapping(c.other) == c.overlaps);
        // Overlap must not depend on which box is asked, so each row is also run with the operands
        // exchanged.
        CHECK(c.other.IsOverlapping(box) == c.overlaps);
    }
}

TEST_CASE("Box corners follow the shared table and the faces wind outwards", "[math]")
{
    // The corner order is settled first because the index tables below are only meaningful when
    // applied to these eight positions.
    const AABB unit({-1, -1, -1}, {1, 1, 1});
    const std::array<qx::Vector3, 8> v = unit.GetVertices();
    for (int i = 0; i < 8; ++i)
    {
        INFO("corner " << i);
        CHECK(v[i] == kUnitCorners[i]);
    }
    // Different extents on each axis expose a mixed-up component, which the symmetric cube would
    // hide. Corner 0 is (-, +, +), so it takes min.x, max.y and max.z: (1, 6, 8).
    const AABB offset({1, 2, 3}, {4, 6, 8});
    CHECK(offset.GetVertices()[0] == qx::Vector3(1, 6, 8));
    CHECK(offset.GetVertices()[5] == qx::Vector3(4, 2, 3));

    // Quads: six distinct faces, each a proper cycle (opposite corners are diagonal).
    const auto& quads = AABB::GetQuadIndices();
    // Each entry is an axis number and a sign. The normal has one nonzero component, so the sum of
    // its components is that sign. Six entries after six quads mean that no face is repeated.
    std::set<std::pair<int, float>> faces;
    for (int f = 0; f < 6; ++f)
    {
        INFO("quad " << f);
        const uint16_t* q = &quads[f * 4];
        qx::Vector3 n;
        REQUIRE(CommonFace(v, q, 4, n));
        faces.insert({n.x != 0 ? 0 : n.y != 0 ? 1 : 2, n.x + n.y + n.z});
        for (int i = 0; i < 4; ++i)
        {
            const qx::Vector3 e0 = v[q[(i + 1) % 4]] - v[q[i]];
            const qx::Vector3 e1 = v[q[(i + 2) % 4]] - v[q[(i + 1) % 4]];
            CHECK(e0.Length() == 2.0f); // edges, never diagonals
            // The cross product of two successive edges points along the outward normal only when
            // the corners run counter-clockwise as seen from outside. Testing it at all four
            // corners also excludes a self-crossing order.
            CHECK(qx::Vector3::DotProduct(qx::Vector3::CrossProduct(e0, e1), n) > 0.0f);
        }
    }
    CHECK(faces.size() == 6);

    // Triangles: two per face, outward, covering the face's area.
    const auto& tris = AABB::GetTriangleIndices();
    float areaPerFace[6] = {};
    for (int t = 0; t < 12; ++t)
    {
        INFO("triangle " << t);
        const uint16_t* tri = &tris[t * 3];
        qx::Vector3 n;
        REQUIRE(CommonFace(v, tri, 3, n));
        const qx::Vector3 c = qx::Vector3::CrossProduct(v[tri[1]] - v[tri[0]], v[tri[2]] - v[tri[0]]);
        CHECK(qx::Vector3::DotProduct(c, n) > 0.0f);
        // Numbers the faces as twice the axis plus one for the positive side, so -y is 2 and +z is
        // 5.
        const int face = (n.x != 0 ? 0 : n.y != 0 ? 2 : 4) + (n.x + n.y + n.z > 0 ? 1 : 0);
        areaPerFace[face] += c.Length() * 0.5f;
    }
    // Any three corners of a 2 by 2 face span half of it, an area of 2, so a total of 4 means
    // exactly two triangles landed on that face.
    for (const float area : areaPerFace)
        CHECK(area == 4.0f);
    // Addresses are compared, not contents: both types must hand out the same table, so one index
    // order serves the corners of either.
    CHECK(&OBB::GetQuadIndices() == &AABB::GetQuadIndices());
    CHECK(&OBB::GetTriangleIndices() == &AABB::GetTriangleIndices());
}

TEST_CASE("OBB placement, corners and axis-aligned bounds", "[math]")
{
    const OBB unit;
    CHECK(unit.GetCenterMatrix() == qx::Matrix4::Identity());
    CHECK(unit.GetHalfSize() == Vector3_zero);

    const AABB box({1, 2, 3}, {3, 6, 4});
    const OBB asObb = box.ToOBB();
    CHECK(asObb.GetCenter() == box.GetCenter());
    CHECK(asObb.GetSize() == box.GetSize());
    CHECK(asObb.GetHalfSize() == qx::Vector3(1, 2, 0.5f));
    // ToOBB has to keep the corner numbering as well as the shape, because the index tables are
    // shared.
    for (int i = 0; i < 8; ++i)
        CHECK(Near(asObb.GetVertices()[i], box.GetVertices()[i], 1e-6f));

    const qx::Matrix4 m = qx::Matrix4::Transform(
        {10, 0, -5}, qx::Quaternion::FromAngleAxis(0.7853982f, Vector3_up).ToMatrix(), {1, 1, 2});
    // Transforming the box must give the same corners, in the same order, as transforming each
    // corner by the matrix. The 45 degree turn and the doubled z scale make a wrong multiplication
    // order visible.
    const OBB placed = m * box;
    const auto corners = box.GetVertices();
    const auto placedCorners = placed.GetVertices();
    for (int i = 0; i < 8; ++i)
    {
        INFO("corner " << i);
        CHECK(Near(placedCorners[i], m * corners[i], 1e-4f));
    }
    // Applying a turn with uneven scale twice produces shear, so the placement has to carry the
    // full matrix product; a separate rotation and scale could not describe this box. The
    // tolerance is wider because the errors of two transforms add up.
    const OBB twice = m * placed;
    CHECK(Near(twice.GetVertices()[3], m * (m * corners[3]), 1e-3f));

    // 45 degrees about Y of the unit cube: the bounds widen to sqrt(2) in x and z.
    const OBB turned(qx::Matrix4::Transform(Vector3_zero, qx::Quaternion::FromAngleAxis(0.7853982f, Vector3_up).ToMatrix(),
                                            Vector3_one),
                     {2, 2, 2});
    const AABB bounds = turned.ToAABB();
    CHECK(Near(bounds.min, {-1.4142135f, -1, -1.4142135f}, 1e-5f));
    CHECK(Near(bounds.max, {1.4142135f, 1, 1.4142135f}, 1e-5f));
}

TEST_CASE("Sphere::Combine encloses both spheres and keeps a containing one", "[math]")
{
    struct Case
    {
        Sphere a, b, expected;
    };
    // For spheres that do not contain one another the radius is (distance + ra + rb) / 2, and the
    // centre lies radius - ra from a towards b. In the second row that is (10 + 1 + 1) / 2 = 6 and
    // 6 - 1 = 5. With equal centres there is no direction to move in, so the larger sphere must be
    // returned.
    const Case cases[] = {
        {{{1, 2, 3}, 2}, {{1, 2, 3}, 2}, {{1, 2, 3}, 2}},       // equal
        {{{0, 0, 0}, 1}, {{10, 0, 0}, 1}, {{5, 0, 0}, 6}},      // apart on the x axis
        {{{0, 0, 0}, 5}, {{1, 1, 0}, 1}, {{0, 0, 0}, 5}},       // a holds b
        {{{1, 1, 0}, 1}, {{0, 0, 0}, 5}, {{0, 0, 0}, 5}},       // b holds a
        {{{3, 3, 3}, 1}, {{3, 3, 3}, 4}, {{3, 3, 3}, 4}},       // same centre: larger radius
        {{{0, 0, 0}, 2}, {{0, 3, 0}, 2}, {{0, 1.5f, 0}, 3.5f}}, // overlapping
    };
    for (const Case& c : cases)
    {
        INFO(Str(c.a.pos) << " r " << c.a.radius << " + " << Str(c.b.pos) << " r " << c.b.radius);
        const Sphere s = Sphere::Combine(c.a, c.b);
        CHECK(Near(s.pos, c.expected.pos, 1e-5f));
        CHECK(s.radius == Approx(c.expected.radius));
    }

    // Expanding by a point moves the centre as well as the radius: the far side at x = -1 stays
    // put and the new side reaches x = 3, so the diameter is 4.
    Sphere grown({0, 0, 0}, 1);
    grown.Expand({3, 0, 0});
    CHECK(Near(grown.pos, {1, 0, 0}, 1e-6f));
    CHECK(grown.radius == Approx(2.0f));
    CHECK(grown.Contains({3, 0, 0}));
    CHECK(grown.Contains({-1, 0, 0}));
    CHECK_FALSE(grown.Contains({3.01f, 0, 0}));
    const AABB bounds = grown.ToAABB();
    CHECK(bounds.min == qx::Vector3(-1, -2, -2));
    CHECK(bounds.max == qx::Vector3(3, 2, 2));
}

TEST_CASE("RectInt overlap is an interval test on both axes", "[math]")
{
    struct Case
    {
        RectInt a, b;
        bool overlaps;
    };
    // Both min and max belong to the rectangle. Sharing a single cell is therefore an overlap,
    // while a rectangle starting at 3 misses one that ends at 2.
    const Case cases[] = {
        {{{0, 0}, {10, 1}}, {{4, -5}, {5, 5}}, true}, // crossing, no corner of either inside the other
        {{{0, 0}, {2, 2}}, {{2, 2}, {3, 3}}, true},   // shared corner (bounds inclusive)
        {{{0, 0}, {2, 2}}, {{2, -4}, {3, 0}}, true},  // shared corner, other diagonal
        {{{0, 0}, {2, 2}}, {{0, 3}, {2, 4}}, false},  // one row apart
        {{{0, 0}, {2, 2}}, {{3, 0}, {4, 2}}, false},
        {{{0, 0}, {9, 9}}, {{3, 3}, {4, 4}}, true},   // contained
        {{{0, 0}, {2, 2}}, {{5, 5}, {6, 6}}, false},
    };
    for (const Case& c : cases)
    {
        CAPTURE(c.a.min.x, c.a.min.y, c.a.max.x, c.a.max.y, c.b.min.x, c.b.min.y, c.b.max.x, c.b.max.y);
        CHECK(c.a.IsOverlapping(c.b) == c.overlaps);
        CHECK(c.b.IsOverlapping(c.a) == c.overlaps);
    }
    // The default rectangle is not empty: it starts at (-1, -1) and already contains points.
    const RectInt r;
    CHECK(r.min == qx::Vector2Int(-1, -1));
    CHECK(r.Contains({1, -1}));
    CHECK_FALSE(r.Contains({2, 0}));
    CHECK(r != RectInt({0, 0}, {1, 1}));
}

TEST_CASE("Plane raycasts hit only in front of the ray", "[math]")
{
    const Plane ground({0, 2, 0}, {0, 1, 0});
    struct Case
    {
        qx::Vector3 origin, dir;
        bool hit;
        float t;
    };
    // In the second row the direction becomes (0, -0.6, 0.8), and a drop of 3 at 0.6 per unit
    // gives t = 5. In the third row t is still written, as -8, although the result is false, so
    // callers must go by the return value and not by t.
    const Case cases[] = {
        {{0, 10, 0}, {0, -1, 0}, true, 8.0f},
        {{1, 5, 1}, {0, -3, 4}, true, 5.0f},   // direction normalised by the ray
        {{0, 10, 0}, {0, 1, 0}, false, -8.0f}, // plane behind
        {{0, 10, 0}, {1, 0, 0}, false, 0.0f},  // parallel: no hit at infinity
        {{0, 2, 0}, {1, 0, 0}, false, 0.0f},   // parallel inside the plane
    };
    for (const Case& c : cases)
    {
        INFO(Str(c.origin) << " " << Str(c.dir));
        float t = 0.0f;
        CHECK(ground.Raycast(Ray(c.origin, c.dir), t) == c.hit);
        // A zero in the table means that the row does not fix a distance. Such rows still require
        // t to be finite, so a parallel ray may not leave the result of a division by zero behind.
        if (c.t != 0.0f)
            CHECK(t == Approx(c.t));
        CHECK(std::isfinite(t));
    }
    CHECK(Ray({1, 1, 1}, {0, 0, 2}).GetPoint(3.0f) == qx::Vector3(1, 1, 4));
    // Only the component along the normal is removed. The plane's height of 2 plays no part, which
    // is why y becomes 0.
    CHECK(ground.ProjectVector({3, -4, 5}) == qx::Vector3(3, 0, 5));
}

TEST_CASE("Sphere-ray overlap tests the whole line", "[math]")
{
    const Ray ray({0, 0, 0}, {0, 0, 5});
    struct Case
    {
        Sphere s;
        bool overlaps;
    };
    // The line is the z axis, so the distance is the length of (x, y) and the sphere's z has no
    // effect. A distance equal to the radius counts as overlap.
    const Case cases[] = {
        {{{0.5f, 0, 10}, 1}, true},
        {{{0, 0, -10}, 1}, true}, // behind the origin, on the line
        {{{1, 0, 3}, 1}, true},   // touching
        {{{1.01f, 0, 3}, 1}, false},
        {{{0, 3, 3}, 2}, false},
    };
    for (const Case& c : cases)
    {
        INFO(Str(c.s.pos));
        CHECK(GeomUtils::IsOverlapping(c.s, ray) == c.overlaps);
    }
}
