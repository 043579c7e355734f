// Tests of the debug draw on the Recording device, read back from the vertex bytes the
// encoder submitted: the two passes and their states, boxes, frusta, axes and point spheres;
// the per-scene queues; text lines and the text system; value handles of script points.

#include <catch2/catch.hpp>

#include "DbgTestSupport.h"
#include "TestLogCapture.h"
#include "math/AABB.h"
#include "math/Frustum.h"
#include "math/Matrix4.h"
#include "math/OBB.h"
#include "math/Quaternion.h"
#include "math/Ray.h"
#include "math/Sphere.h"
#include "reflection/ReflectedMethod.h"
#include "reflection/ReflectedTypeBase.h"
#include "scene/SceneTestSupport.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>

using namespace dbg_tests;

namespace
{
// The base state has neither a depth test nor a depth write, so the two passes differ only in
// GFX_STATE_DEPTH_TEST_LESS. The cases compare the whole state word for equality, so a flag added
// to the line state has to be added here too.
constexpr uint64_t kLineBase = gfx::GFX_STATE_WRITE_RGB | gfx::GFX_STATE_WRITE_A | gfx::GFX_STATE_BLEND_ALPHA | gfx::GFX_STATE_MSAA |
                               gfx::GFX_STATE_PT_LINES;
constexpr uint64_t kSeeThroughState = kLineBase;
constexpr uint64_t kDepthTestedState = kLineBase | gfx::GFX_STATE_DEPTH_TEST_LESS;

// The tolerance applies to each axis on its own and includes eps itself. A NaN coordinate makes
// its comparison false, so a broken vertex never counts as near.
bool Near(const qx::Vector3& a, const qx::Vector3& b, float eps = 1e-4f)
{
    return std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps;
}

qx::Vector3 Pos(const DdVertex& v) { return {v.x, v.y, v.z}; }

/// The index of the corner p is (within eps), or -1.
int CornerIndex(const std::vector<qx::Vector3>& corners, const qx::Vector3& p, float eps)
{
    // The first match wins, so eps has to stay well below the distance between corners, or two
    // different corners would get the same index.
    for (size_t i = 0; i < corners.size(); ++i)
        if (Near(corners[i], p, eps))
            return int(i);
    return -1;
}

/// Checks that the segments of vertices outline the box of the eight corners: every endpoint
/// is a corner, every segment joins two corners of one edge (edgeOf says which pairs are
/// edges), and each of the 12 edges appears exactly twice (once per face it borders).
template <class EdgeTest>
void CheckBoxOutline(const std::vector<DdVertex>& vertices, const std::vector<qx::Vector3>& corners, float eps, EdgeTest isEdge)
{
    // Six faces of four segments with two endpoints each make 6 × 4 × 2 = 48 vertices.
    REQUIRE(vertices.size() == 48);
    std::map<std::pair<int, int>, int> edges;
    for (size_t i = 0; i < vertices.size(); i += 2)
    {
        const int a = CornerIndex(corners, Pos(vertices[i]), eps);
        const int b = CornerIndex(corners, Pos(vertices[i + 1]), eps);
        INFO("segment " << i / 2);
        // REQUIRE ends the case here, so a -1 never reaches isEdge or becomes a key of the map.
        REQUIRE(a >= 0);
        REQUIRE(b >= 0);
        CHECK(isEdge(a, b));
        // The smaller index goes first, so a segment from corner 3 to 1 and one from 1 to 3 both
        // count for edge {1, 3}. Two neighbouring faces may run along their common edge in
        // opposite directions.
        ++edges[{std::min(a, b), std::max(a, b)}];
    }
    CHECK(edges.size() == 12);
    for (const auto& [edge, count] : edges)
        CHECK(count == 2);
}

/// Corners of a box given as 3 bits per corner (x, y, z: 0 low, 1 high): a pair is an edge
/// when exactly one bit differs.
bool DiffersInOneBit(int a, int b)
{
    // Corners 3 (011) and 7 (111) give 4, an edge along z. Corners 0 and 3 give 3, a face
    // diagonal, and a corner paired with itself gives 0; both are refused.
    const int d = a ^ b;
    return d == 1 || d == 2 || d == 4;
}

/// The view-projection of a camera at eye looking along +Z: 90° vertical field of view,
/// aspect 2, near 1, far 10, in the depth range of the running device.
qx::Matrix4 CameraViewProjection(const qx::Vector3& eye, bool homogeneousDepth)
{
    // At 90° the half height equals the depth, and aspect 2 doubles the half width, so at depth d
    // the view reaches 2d sideways and d up and down. The frustum case builds its expected corners
    // from these numbers.
    float proj[16];
    gfx::mtxProj(proj, 90.0f, 2.0f, 1.0f, 10.0f, homogeneousDepth);
    qx::Matrix4 view = qx::Matrix4::Identity();
    // The camera has no rotation, so its view matrix is a plain translation by -eye, which moves
    // the eye to the origin.
    view.data_[3] = qx::Vector4(-eye, 1.0f);
    // Vectors are multiplied from the right, so the view applies first and the projection second.
    // Swapping the factors would translate in clip space.
    return qx::Matrix4(proj) * view;
}
} // namespace

TEST_CASE("Dbg draws an OBB as 24 white segments in each pass, faint first", "[render]")
{
    DbgDevice device;
    REQUIRE(device.ok);
    // Three different half sizes and a rotation about a tilted axis put each corner in a place of
    // its own, so swapped axes or a missing rotation can't pass unseen.
    const qx::Vector3 halfSize(1.0f, 2.0f, 3.0f);
    const qx::Quaternion rotation = qx::Quaternion::FromAngleAxis(0.7f, qx::Vector3(0.0f, 1.0f, 1.0f));
    const qx::Matrix4 frame = qx::Matrix4::Transform(qx::Vector3(1.0f, -2.0f, 5.0f), rotation.ToMatrix(), qx::Vector3(1.0f, 1.0f, 1.0f));
    // The OBB is given full side lengths, hence the doubling. The corners below are built from the
    // half sizes.
    Dbg::Draw(OBB(frame, halfSize * 2.0f));
    CHECK(Dbg::currentInstance->rays.Size() == 24);

    // Corner i has bit 0 for x, bit 1 for y, bit 2 for z (set: the positive half size).
    std::vector<qx::Vector3> corners;
    // Corner 5 (101), for example, is (1, -2, 3) in the box's own space, before frame rotates and
    // moves it.
    for (int i = 0; i < 8; ++i)
        corners.push_back(frame * qx::Vector3(i & 1 ? halfSize.x : -halfSize.x, i & 2 ? halfSize.y : -halfSize.y, i & 4 ? halfSize.z : -halfSize.z));

    const std::vector<gfx::RecordedDraw> draws = device.DrawFrame();
    REQUIRE(draws.size() == 2);
    CHECK(draws[0].state == kSeeThroughState);
    CHECK(draws[1].state == kDepthTestedState);
    // The order matters because the lines are blended: the faint pass has to come first, so that
    // the full-strength lines land on top of it where they are visible.
    CHECK(draws[0].submitIndex < draws[1].submitIndex);
    for (size_t pass = 0; pass < 2; ++pass)
    {
        INFO("pass " << pass);
        const std::vector<DdVertex> vertices = Vertices(draws[pass]);
        CheckBoxOutline(vertices, corners, 1e-4f, DiffersInOneBit);
        for (const DdVertex& v : vertices)
        {
            // A pass scales only the alpha. 255 × 0.1 is 25.5, so both neighbouring bytes are
            // accepted, and the colour bytes stay white in both passes.
            CHECK(Rgb(v.abgr) == 0xffffffu);
            if (pass == 0)
                CHECK((Alpha(v.abgr) == 25 || Alpha(v.abgr) == 26)); // 255 × 0.1
            else
                CHECK(Alpha(v.abgr) == 255);
        }
    }
}

TEST_CASE("Dbg passes: see-through segments in both, the others only depth-tested", "[render]")
{
    DbgDevice device;
    REQUIRE(device.ok);
    // With alpha 0.5 the faint pass gets 0.05 × 255 = 12.75, which becomes 13 only by rounding;
    // cutting off would give 12. At full strength 127.5 may go either way.
    const Color halfGreen(0.0f, 1.0f, 0.0f, 0.5f);
    Dbg::DrawLine({0, 0, 0}, {1, 0, 0}, halfGreen);
    // The switch picks the list for what is queued from here on and leaves earlier segments where
    // they are. Despite its name, raysNoDepth takes the segments queued while see-through is off,
    // and those are drawn only in the pass that tests depth.
    Dbg::SetSeeThroughEnabled(false);
    Dbg::DrawLine({0, 5, 0}, {0, 6, 0}, Colors::white);
    // The direction has length 2 on purpose. The expected end is z = 7 + 3 = 10 and not 7 + 3 × 2
    // = 13, so the length argument is in world units and the direction is normalised first.
    Dbg::Draw(Ray({0, 0, 7}, {0, 0, 2}), 3.0f, Colors::white);
    Dbg::SetSeeThroughEnabled(true);
    Dbg::DrawTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, halfGreen);
    // One line and the three sides of the triangle are in rays; one line and the ray are in
    // raysNoDepth.
    REQUIRE(Dbg::currentInstance->rays.Size() == 4);
    REQUIRE(Dbg::currentInstance->raysNoDepth.Size() == 2);

    const std::vector<gfx::RecordedDraw> draws = device.DrawFrame();
    REQUIRE(draws.size() == 2);
    CHECK(draws[0].state == kSeeThroughState);
    CHECK(draws[1].state == kDepthTestedState);
    CHECK((draws[0].state & gfx::GFX_STATE_WRITE_Z) == 0);
    CHECK((draws[1].state & gfx::GFX_STATE_WRITE_Z) == 0);

    const std::vector<DdVertex> seeThrough = Vertices(draws[0]);
    const std::vector<DdVertex> depthTested = Vertices(draws[1]);
    // The first pass draws rays alone, 4 × 2 = 8 vertices. The second draws both lists, (2 + 4) ×
    // 2 = 12.
    REQUIRE(seeThrough.size() == 8);
    REQUIRE(depthTested.size() == 12);
    // Pass 1: the four see-through segments, green at a tenth of their alpha (0.05 → 13).
    const qx::Vector3 expectedSeeThrough[8] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}, {0, 0, 0}};
    for (size_t i = 0; i < 8; ++i)
    {
        INFO("vertex " << i);
        CHECK(Near(Pos(seeThrough[i]), expectedSeeThrough[i]));
        CHECK(Rgb(seeThrough[i].abgr) == 0x00ff00u);
        CHECK(Alpha(seeThrough[i].abgr) == 13);
    }
    // Pass 2: first the segments hidden by geometry, then the see-through ones at full alpha.
    CHECK(Near(Pos(depthTested[0]), {0, 5, 0}));
    CHECK(Near(Pos(depthTested[1]), {0, 6, 0}));
    CHECK(Near(Pos(depthTested[2]), {0, 0, 7}));
    CHECK(Near(Pos(depthTested[3]), {0, 0, 10}));
    for (size_t i = 0; i < 4; ++i)
        CHECK(depthTested[i].abgr == 0xffffffffu);
    // The see-through segments follow the two hidden ones in the second pass, so vertex i here
    // matches vertex i - 4 of the first pass.
    for (size_t i = 4; i < 12; ++i)
    {
        INFO("vertex " << i);
        CHECK(Near(Pos(depthTested[i]), expectedSeeThrough[i - 4]));
        CHECK(Rgb(depthTested[i].abgr) == 0x00ff00u);
        CHECK((Alpha(depthTested[i].abgr) == 127 || Alpha(depthTested[i].abgr) == 128));
    }
}

TEST_CASE("Dbg points are three circles around their position, white unless recoloured", "[render]")
{
    DbgDevice device;
    REQUIRE(device.ok);
    // The two points differ in centre, radius and colour, so a value taken from the wrong point
    // shows up in the checks below.
    const qx::Vector3 redCenter(1.0f, 2.0f, 3.0f);
    const qx::Vector3 whiteCenter(-4.0f, 0.0f, 2.0f);
    Dbg::Draw(redCenter, 1.0f).SetColor(Colors::red);
    // A sphere is queued as a point with the sphere's centre and radius. Without a SetColor call
    // it keeps the default white.
    Dbg::Draw(Sphere(whiteCenter, 0.5f));

    const std::vector<gfx::RecordedDraw> draws = device.DrawFrame();
    REQUIRE(draws.size() == 2);
    const std::vector<DdVertex> vertices = Vertices(draws[1]);
    // Three closed circles per point, each a loop of segments.
    REQUIRE(vertices.size() % 6 == 0);
    // The number of segments per circle is left open, but both points must have the same number in
    // spite of their different radii; the split into halves and thirds rests on that.
    const size_t perPoint = vertices.size() / 2;
    const size_t perCircle = perPoint / 3;
    REQUIRE(perCircle >= 16);
    CHECK(Vertices(draws[0]).size() == vertices.size());

    struct Expect
    {
        qx::Vector3 center;
        float radius;
        uint32_t abgr;
    };
    const Expect points[2] = {{redCenter, 1.0f, 0xff0000ffu}, {whiteCenter, 0.5f, 0xffffffffu}};
    // The circles are expected in this order: around z, then y, then x. A vertex lies in its
    // circle's plane when its offset from the centre has no part along the normal.
    const qx::Vector3 normals[3] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
    for (size_t p = 0; p < 2; ++p)
    {
        for (size_t c = 0; c < 3; ++c)
        {
            INFO("point " << p << " circle " << c);
            qx::Vector3 sum;
            for (size_t i = 0; i < perCircle; ++i)
            {
                const DdVertex& v = vertices[p * perPoint + c * perCircle + i];
                const qx::Vector3 offset = Pos(v) - points[p].center;
                CHECK(v.abgr == points[p].abgr);
                CHECK(offset.Length() == Approx(points[p].radius).margin(1e-4));
                CHECK(qx::Vector3::DotProduct(offset, normals[c]) == Approx(0.0f).margin(1e-4));
                // On a full circle of evenly spaced vertices the offsets cancel out, while an arc
                // would leave a sum pointing to its drawn side. The radius and plane checks alone
                // would let an arc through.
                sum += offset;
            }
            // The circle goes all the way round its centre.
            CHECK(sum.Length() == Approx(0.0f).margin(1e-3));
        }
    }
}

TEST_CASE("Dbg cones are drawn as wire cones at the coarsest detail", "[render]")
{
    DbgDevice device;
    REQUIRE(device.ok);
    // The cone has its base circle around from and its tip at to. The radius is that of the base.
    const qx::Vector3 from(0.0f, 0.0f, 0.0f), to(0.0f, 3.0f, 0.0f);
    Dbg::DrawCone(from, to, 0.5f).SetColor(Color(0.0f, 0.0f, 1.0f, 1.0f));
    const std::vector<gfx::RecordedDraw> draws = device.DrawFrame();
    REQUIRE(draws.size() == 2);
    const std::vector<DdVertex> vertices = Vertices(draws[1]);
    REQUIRE(!vertices.empty());
    size_t tips = 0;
    for (const DdVertex& v : vertices)
    {
        CHECK(v.abgr == 0xffff0000u);
        // A vertex is either the tip or on the rim, and a rim vertex has to lie in the base plane
        // at y = 0, half a unit from its centre.
        if (Near(Pos(v), to))
            ++tips;
        else
        {
            CHECK(v.y == Approx(0.0f).margin(1e-5));
            CHECK((Pos(v) - from).Length() == Approx(0.5f).margin(1e-4));
        }
    }
    // LOD 3 gives 6 sides: 6 base segments and 6 segments up to the tip.
    CHECK(vertices.size() == 24);
    // Each of the six side segments has one end at the tip and the base loop has none there, so 6
    // of the 24 vertices are tips and 18 are on the rim.
    CHECK(tips == 6);
}

TEST_CASE("Dbg boxes: an AABB is drawn as its OBB", "[render]")
{
    DbgDevice device;
    REQUIRE(device.ok);
    const AABB box(qx::Vector3(-1.0f, 2.0f, 0.5f), qx::Vector3(3.0f, 2.5f, 4.0f));
    Dbg::Draw(box);
    // This has to be a copy, because ClearAll empties the list before the OBB is queued.
    const std::vector<qx::Vector3> fromAabb = Dbg::currentInstance->rays.startEnd;
    Dbg::ClearAll();
    Dbg::Draw(box.ToOBB());
    // The comparison is exact, not within a tolerance: both ways of drawing the box must queue the
    // same floats in the same order.
    CHECK(Dbg::currentInstance->rays.startEnd == fromAabb);

    std::vector<qx::Vector3> corners;
    for (int i = 0; i < 8; ++i)
        corners.emplace_back(i & 1 ? box.max.x : box.min.x, i & 2 ? box.max.y : box.min.y, i & 4 ? box.max.z : box.min.z);
    const std::vector<gfx::RecordedDraw> draws = device.DrawFrame();
    REQUIRE(draws.size() == 2);
    CheckBoxOutline(Vertices(draws[1]), corners, 1e-5f, DiffersInOneBit);
}

TEST_CASE("Dbg frustum: the eight world corners of a known view-projection", "[render]")
{
    // The device is built inside the loop body, so it is shut down before the next one starts with
    // the other depth range.
    for (const bool homogeneousDepth : {true, false})
    {
        INFO("homogeneous depth " << homogeneousDepth);
        DbgDevice device(homogeneousDepth);
        REQUIRE(device.ok);
        // Without this check, a device that ignored the setting would run the same depth range
        // twice and the case would still pass.
        REQUIRE(gfx::getCaps()->homogeneousDepth == homogeneousDepth);
        const qx::Vector3 eye(1.0f, 2.0f, 3.0f);
        Frustum frustum;
        frustum.SetFromViewProjection(CameraViewProjection(eye, homogeneousDepth));
        Dbg::Draw(frustum);

        // Near plane at 1: half extents 2 × 1; far plane at 10: 20 × 10.
        std::vector<qx::Vector3> corners;
        // Corner 7, for example, is on the far plane at the positive sides: (1, 2, 3) + (20, 10,
        // 10) = (21, 12, 13).
        for (int i = 0; i < 8; ++i)
        {
            const float depth = i & 4 ? 10.0f : 1.0f;
            corners.push_back(eye + qx::Vector3(i & 1 ? 2.0f * depth : -2.0f * depth, i & 2 ? depth : -depth, depth));
        }
        const std::vector<gfx::RecordedDraw> draws = device.DrawFrame();
        REQUIRE(draws.size() == 2);
        // The corners are recovered from a combined matrix and lie up to about 21 units out, so
        // the tolerance is wider than for the boxes.
        CheckBoxOutline(Vertices(draws[1]), corners, 1e-3f, DiffersInOneBit);
    }

    // A singular matrix has no volume to outline.
    DbgDevice device;
    REQUIRE(device.ok);
    Frustum flat;
    // An all-zero matrix can't be inverted, so no corners can be found and nothing may be queued.
    flat.SetFromViewProjection(qx::Matrix4::Zero());
    qxtest::LogCapture log;
    Dbg::Draw(flat);
    CHECK(Dbg::currentInstance->rays.Size() == 0);
}

TEST_CASE("Dbg axes of a frame: green up, red right, blue forward, scale divided out", "[render]")
{
    DbgDevice device;
    REQUIRE(device.ok);
    const qx::Vector3 position(1.0f, 2.0f, 3.0f);
    const qx::Quaternion rotation = qx::Quaternion::FromAngleAxis(1.1f, qx::Vector3(1.0f, 2.0f, -0.5f));
    // The scale differs on each axis, so an axis drawn with its scale left in would get a wrong
    // length: the up axis would end half a unit away (2 × 0.25) instead of two.
    const qx::Matrix4 frame = qx::Matrix4::Transform(position, rotation.ToMatrix(), qx::Vector3(3.0f, 0.25f, 7.0f));
    Dbg::Draw(frame, 2.0f);

    const std::vector<gfx::RecordedDraw> draws = device.DrawFrame();
    REQUIRE(draws.size() == 2);
    const std::vector<DdVertex> vertices = Vertices(draws[1]);
    REQUIRE(vertices.size() == 6);
    struct Axis
    {
        int column;
        uint32_t abgr;
    };
    // The entries follow the order in which the axes are submitted: column 1 (up) in green, column
    // 0 (right) in red, column 2 (forward) in blue. The colours are ABGR, so red sits in the
    // lowest byte.
    const Axis axes[3] = {{1, 0xff00ff00u}, {0, 0xff0000ffu}, {2, 0xffff0000u}};
    for (size_t i = 0; i < 3; ++i)
    {
        INFO("axis " << i);
        const qx::Vector3 direction = frame.GetColumn(axes[i].column).xyz().Normalized();
        CHECK(Near(Pos(vertices[2 * i]), position));
        CHECK(Near(Pos(vertices[2 * i + 1]), position + direction * 2.0f));
        CHECK(vertices[2 * i].abgr == axes[i].abgr);
        CHECK(vertices[2 * i + 1].abgr == axes[i].abgr);
    }

    SECTION("a frame with a zero-length axis draws nothing")
    {
        qx::Matrix4 flat = frame;
        // One axis without length is enough to drop the whole frame. Normalising it would divide
        // by zero, and the two remaining axes are not drawn either.
        flat.data_[1] = qx::Vector4(0.0f, 0.0f, 0.0f, 0.0f);
        Dbg::Draw(flat, 2.0f);
        Dbg::Draw(qx::Matrix4::Zero(), 1.0f);
        CHECK(Dbg::currentInstance->rays.Size() == 0);
        CHECK(device.DrawFrame().empty());
    }
}

TEST_CASE("Dbg segments: one draw per pass whatever the colours, each vertex keeps its own", "[render]")
{
    DbgDevice device;
    REQUIRE(device.ok);
    const Color colors[2] = {Colors::red, Colors::green};
    for (int i = 0; i < 100; ++i)
        Dbg::DrawLine({float(i), 0, 0}, {float(i + 1), 0, 0}, colors[i % 2]);
    const std::vector<gfx::RecordedDraw> draws = device.DrawFrame();
    // Colour is stored per vertex, so a colour change needs no new draw: 100 alternating segments
    // still give one draw per pass.
    REQUIRE(draws.size() == 2);
    const std::vector<DdVertex> vertices = Vertices(draws[1]);
    REQUIRE(vertices.size() == 200);
    for (int i = 0; i < 100; ++i)
    {
        INFO("segment " << i);
        const uint32_t expected = i % 2 ? 0xff00ff00u : 0xff0000ffu;
        CHECK(vertices[size_t(2 * i)].abgr == expected);
        CHECK(vertices[size_t(2 * i + 1)].abgr == expected);
        // Small whole numbers are exact in a float, so this can compare without a tolerance.
        CHECK(vertices[size_t(2 * i)].x == float(i));
        CHECK(vertices[size_t(2 * i + 1)].x == float(i + 1));
    }
}

TEST_CASE("Dbg DrawAll empties the queue, keeps capacity, and a second DrawAll submits nothing", "[render]")
{
    DbgDevice device;
    REQUIRE(device.ok);
    SceneDbgInstance& instance = *Dbg::currentInstance;
    for (int i = 0; i < 50; ++i)
        Dbg::DrawLine({0, 0, 0}, {1, 1, float(i)}, Colors::white);
    Dbg::SetSeeThroughEnabled(false);
    // From here on one entry of each other kind is queued, so that the emptiness checks below
    // cover lists that really held something.
    Dbg::DrawLine({0, 0, 0}, {1, 1, 1}, Colors::white);
    Dbg::Draw(qx::Vector3(0, 0, 0), 1.0f);
    Dbg::DrawCone({0, 0, 0}, {0, 1, 0}, 1.0f);
    Dbg::Text("line");
    // The capacity is read before drawing. If it is the same afterwards, the list was emptied
    // without giving up its storage, and the next frame can fill it without allocating.
    const size_t capacity = instance.rays.startEnd.capacity();

    CHECK(device.DrawFrame().size() == 2);
    CHECK(instance.rays.Size() == 0);
    CHECK(instance.rays.startEnd.empty());
    CHECK(instance.raysNoDepth.Size() == 0);
    CHECK(instance.points.empty());
    CHECK(instance.cones.empty());
    CHECK(instance.texts.empty());
    CHECK(instance.rays.startEnd.capacity() == capacity);
    // Drawing empties the lists but keeps the choice of list.
    CHECK(instance.currentRays == &instance.raysNoDepth);

    CHECK(device.DrawFrame().empty());

    SECTION("ClearAll empties the same way")
    {
        // See-through is still off at this point, so this line goes into raysNoDepth.
        Dbg::DrawLine({0, 0, 0}, {1, 1, 1}, Colors::white);
        Dbg::Draw(qx::Vector3(0, 0, 0), 1.0f);
        Dbg::ClearAll();
        CHECK(instance.IsEmpty());
        CHECK(device.DrawFrame().empty());
    }
    SECTION("a view out of range is refused with a log line and the queue is emptied")
    {
        qxtest::LogCapture log;
        Dbg::DrawLine({0, 0, 0}, {1, 1, 1}, Colors::white);
        Dbg::DrawAll(300);
        CHECK(log.Count(LogLevel::Error) == 1);
        // A refused draw must empty the queue as well, or a caller that keeps passing a bad view
        // would let it grow with each frame.
        CHECK(instance.IsEmpty());
    }
}

TEST_CASE("Dbg queues belong to scenes", "[render]")
{
    // Locals are destroyed in reverse order, so the registry scope, declared first, outlives the
    // device and the scenes.
    scene_tests::RegistryScope registry;
    DbgDevice device;
    REQUIRE(device.ok);
    auto sceneA = scene_tests::MakeScene();
    auto sceneB = scene_tests::MakeScene();
    // The scene owns its instance. These plain pointers are valid only while the scene keeps its
    // systems; after Term or reset they must not be followed.
    SceneDbgInstance* instanceA = sceneA->GetSystem<SceneDbgInstance>();
    SceneDbgInstance* instanceB = sceneB->GetSystem<SceneDbgInstance>();
    REQUIRE(instanceA != nullptr);
    REQUIRE(instanceB != nullptr);
    CHECK(instanceA->GetUpdateOrder() == -850);

    // A component of scene A queues one line in each of its fixed updates.
    auto objectA = scene_tests::MakeObject("a");
    auto probeA = scene_tests::AddProbe(objectA, "a");
    probeA->onUpdate = [](scene_tests::Probe&) { Dbg::DrawLine({0, 0, 0}, {1, 0, 0}, Colors::red); };
    sceneA->AddGameObject(objectA);

    SECTION("lines queued in a scene's updates go to its instance and accumulate until drawn")
    {
        // Update has to make the scene's instance current before its components run, or the
        // probe's first line would land in the static queue. Nothing draws in between, so three
        // updates leave three lines.
        for (int i = 0; i < 3; ++i)
            sceneA->Update();
        CHECK(Dbg::currentInstance == instanceA);
        CHECK(instanceA->rays.Size() == 3);
        CHECK(instanceB->rays.Size() == 0);
        CHECK(Dbg::staticInstance.rays.Size() == 0);

        // Scene A is drawn without gizmos, then scene B with them: only B's queue is drawn
        // and emptied.
        Dbg::SetCurrentScene(sceneA);
        // Switching scenes only changes where new lines go; A's three lines stay queued.
        Dbg::SetCurrentScene(sceneB);
        Dbg::DrawLine({0, 0, 0}, {0, 1, 0}, Colors::white);
        CHECK(instanceB->rays.Size() == 1);
        std::vector<gfx::RecordedDraw> draws = device.DrawFrame();
        REQUIRE(draws.size() == 2);
        CHECK(Vertices(draws[0]).size() == 2);
        CHECK(instanceB->rays.Size() == 0);
        CHECK(instanceA->rays.Size() == 3);

        // One more fixed update, then A is drawn with gizmos: all four lines at once.
        sceneA->Update();
        Dbg::SetCurrentScene(sceneA);
        draws = device.DrawFrame();
        REQUIRE(draws.size() == 2);
        // The three lines kept from before and the one just added make 4 × 2 = 8 vertices.
        CHECK(Vertices(draws[1]).size() == 8);
        CHECK(instanceA->rays.Size() == 0);
    }
    SECTION("render updates make the scene's instance current too")
    {
        // B is made current first, so that finding A afterwards proves the change came from
        // RenderUpdate.
        Dbg::SetCurrentScene(sceneB);
        sceneA->RenderUpdate();
        CHECK(Dbg::currentInstance == instanceA);
    }
    SECTION("a scene without an instance uses the static one; a null scene keeps the current one")
    {
        auto bare = std::make_shared<Scene>(); // never initialised: no scene systems
        Dbg::SetCurrentScene(sceneA);
        Dbg::SetCurrentScene(nullptr);
        CHECK(Dbg::currentInstance == instanceA);
        Dbg::SetCurrentScene(bare);
        CHECK(Dbg::currentInstance == &Dbg::staticInstance);
        Dbg::DrawLine({0, 0, 0}, {1, 0, 0}, Colors::white);
        CHECK(Dbg::staticInstance.rays.Size() == 1);
    }
    SECTION("Term of the current instance hands back to the static one; of another, nothing")
    {
        Dbg::SetCurrentScene(sceneA);
        sceneB->Term();
        CHECK(Dbg::currentInstance == instanceA);
        sceneA->Term();
        CHECK(Dbg::currentInstance == &Dbg::staticInstance);
        // Drawing once more shows that the current instance is usable after the hand-back and not
        // a pointer into the terminated scene.
        Dbg::DrawLine({0, 0, 0}, {1, 0, 0}, Colors::white);
        CHECK(Dbg::staticInstance.rays.Size() == 1);
    }
    SECTION("a scene destroyed while current hands back as well")
    {
        sceneB->Update();
        CHECK(Dbg::currentInstance == instanceB);
        // Term is not called here: dropping the last reference has to hand back on its own, or
        // currentInstance would point to freed memory.
        sceneB.reset();
        CHECK(Dbg::currentInstance == &Dbg::staticInstance);
    }
    // One section leaves sceneB null, hence the checks. Another has already terminated both
    // scenes, so Term runs a second time on them here.
    if (sceneA)
        sceneA->Term();
    if (sceneB)
        sceneB->Term();
    scene_tests::Events().clear();
}

TEST_CASE("SceneDbgInstance copies keep their own choice of list", "[render]")
{
    SceneDbgInstance source;
    // currentRays points into the object itself. A plain member-by-member copy would leave the
    // copy queueing into source, and dangling once source is gone.
    source.currentRays = &source.raysNoDepth;
    source.raysNoDepth.startEnd = {{0, 0, 0}, {1, 1, 1}};
    source.raysNoDepth.color = {Colors::red};
    const SceneDbgInstance copy(source);
    CHECK(copy.currentRays == &copy.raysNoDepth);
    CHECK(copy.raysNoDepth.color == source.raysNoDepth.color);
    // The copy needs an id of its own, because point handles find their queue by this id and must
    // not take a copy for the original.
    CHECK(copy.instanceId != source.instanceId);
    SceneDbgInstance assigned;
    assigned = copy;
    CHECK(assigned.currentRays == &assigned.raysNoDepth);
    CHECK(assigned.raysNoDepth.startEnd == source.raysNoDepth.startEnd);
}

namespace
{
/// A stand-in for the UI's on-screen debug text.
class FakeDebugTextSystem final : public IDbgTextSystem
{
public:
    // The view is only sure to be valid during the call, so the text is stored as a string.
    void AddText(std::string_view text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
};
} // namespace

TEST_CASE("Dbg text lines are kept and handed to the registered text system", "[render]")
{
    DbgDevice device;
    REQUIRE(device.ok);
    {
        std::string line = "fps 60";
        // The source string is overwritten right afterwards, which shows that Text stores a copy
        // and not a view.
        Dbg::Text(line);
        line.assign("overwritten");
    }
    REQUIRE(Dbg::currentInstance->texts.size() == 1);
    CHECK(Dbg::currentInstance->texts[0] == "fps 60");

    FakeDebugTextSystem system;
    Dbg::RegisterTextSystem(&system);
    Dbg::Text("draws 12");
    // Registering does not replay earlier lines: "fps 60" was queued before and is missing here.
    CHECK(system.lines == std::vector<std::string>{"draws 12"});

    FakeDebugTextSystem other;
    Dbg::UnregisterTextSystem(&other); // not the registered one: stays
    CHECK(Dbg::GetTextSystem() == &system);
    Dbg::UnregisterTextSystem(&system);
    CHECK(Dbg::GetTextSystem() == nullptr);
    Dbg::Text("no overlay");
    CHECK(system.lines.size() == 1);
    // The instance keeps all three lines, with or without a text system registered; the system
    // only gets a line in addition.
    CHECK(Dbg::currentInstance->texts == std::vector<std::string>{"fps 60", "draws 12", "no overlay"});

    SECTION("the reflected \"Text\" takes one string")
    {
        const ReflectedMethod* method = nullptr;
        for (const ReflectedMethod& m : Dbg::TypeOf()->GetMethods())
            if (std::string_view(m.name) == "Text")
                method = &m;
        REQUIRE(method != nullptr);
        REQUIRE(method->argsCount == 1);
        Dbg::RegisterTextSystem(&system);
        // The array holds the addresses of the arguments, so the variable must have exactly the
        // parameter's type: a string_view, not a std::string. The two nulls stand for the object,
        // which a static method lacks, and an unused result.
        std::string_view text = "from a script";
        void* args[1] = {&text};
        method->Invoke(nullptr, nullptr, args);
        Dbg::UnregisterTextSystem(&system);
        CHECK(system.lines.back() == "from a script");
        CHECK(Dbg::currentInstance->texts.back() == "from a script");
    }
}

TEST_CASE("Dbg reflection: \"Dbg\" with static \"DrawPoint\" and \"Text\", \"DbgDrawHandle\" and \"SceneDbgInstance\" without fields", "[render]")
{
    CHECK(std::string_view(Dbg::TypeOf()->GetName()) == "Dbg");
    CHECK(std::string_view(DbgDrawHandle::TypeOf()->GetName()) == "DbgDrawHandle");
    CHECK(std::string_view(SceneDbgInstance::TypeOf()->GetName()) == "SceneDbgInstance");
    CHECK(DbgDrawHandle::TypeOf()->fields.empty());
    CHECK(SceneDbgInstance::TypeOf()->fields.empty());
    std::vector<std::string> names;
    for (const ReflectedMethod& m : Dbg::TypeOf()->GetMethods())
    {
        names.emplace_back(m.name);
        CHECK(m.objectType == GetReflectedType<void>()); // static: called without an object
    }
    // The whole list is compared, order included, so a method newly exposed to scripts has to be
    // added here.
    CHECK(names == std::vector<std::string>{"DrawPoint", "Text"});
}

TEST_CASE("A \"DrawPoint\" handle recolours its own point or nothing, never other memory", "[render]")
{
    scene_tests::RegistryScope registry;
    DbgDevice device;
    REQUIRE(device.ok);
    const ReflectedMethod* drawPoint = nullptr;
    const ReflectedMethod* setColor = nullptr;
    for (const ReflectedMethod& m : Dbg::TypeOf()->GetMethods())
        if (std::string_view(m.name) == "DrawPoint")
            drawPoint = &m;
    for (const ReflectedMethod& m : DbgPointHandle::TypeOf()->GetMethods())
        if (std::string_view(m.name) == "SetColor")
            setColor = &m;
    REQUIRE(drawPoint != nullptr);
    REQUIRE(setColor != nullptr);
    CHECK(drawPoint->returnType == DbgPointHandle::TypeOf());

    // As a script does: through the bound methods.
    const auto scriptDrawPoint = [&](qx::Vector3 position, float radius) {
        // Invoke writes the returned handle through its second argument, so a handle must exist
        // beforehand to receive it.
        DbgPointHandle handle;
        void* args[2] = {&position, &radius};
        drawPoint->Invoke(nullptr, &handle, args);
        return handle;
    };
    const auto scriptSetColor = [&](const DbgPointHandle& handle, Color color) {
        bool done = false;
        void* args[1] = {&color};
        // Invoke takes the object as a non-const pointer, hence the cast. SetColor is callable on
        // a const handle: it changes the queued point and not the handle.
        setColor->Invoke(const_cast<DbgPointHandle*>(&handle), &done, args);
        return done;
    };

    // Emptying a queue keeps its capacity, so the static instance may still have room from an
    // earlier case. Giving it back makes sure the 1,000 appends really move the array.
    Dbg::currentInstance->points.shrink_to_fit();
    // This point takes index 0, so the handle has to refer to index 1 and a handle that had lost
    // its index would recolour the wrong point.
    Dbg::Draw(qx::Vector3(9, 9, 9), 1.0f);
    const DbgPointHandle kept = scriptDrawPoint({1, 2, 3}, 0.5f);
    // A reference to the vector survives its growth; a reference or pointer to one of its elements
    // does not.
    std::vector<Dbg::Point>& points = Dbg::currentInstance->points;
    REQUIRE(points.size() == 2);
    CHECK(points[1].pos == qx::Vector3(1, 2, 3));
    CHECK(points[1].radius == 0.5f);
    CHECK(points[1].color == Colors::white);

    // 1,000 later appends move the array many times over.
    const Dbg::Point* before = points.data();
    for (int i = 0; i < 1000; ++i)
        Dbg::Draw(qx::Vector3(float(i), 0, 0), 1.0f);
    CHECK(points.data() != before);
    CHECK(kept.IsQueued());
    CHECK(scriptSetColor(kept, Colors::red));
    for (size_t i = 0; i < points.size(); ++i)
    {
        if (points[i].color != (i == 1 ? Colors::red : Colors::white))
            FAIL_CHECK("point " << i << " has the wrong colour");
    }

    SECTION("after ClearAll it changes nothing, even once the queue is longer again")
    {
        Dbg::ClearAll();
        CHECK_FALSE(kept.IsQueued());
        CHECK_FALSE(scriptSetColor(kept, Colors::green));
        // Ten new points make index 1 valid again. A handle that checked only its index against
        // the size would now recolour a point it never belonged to.
        for (int i = 0; i < 10; ++i)
            Dbg::Draw(qx::Vector3(0, float(i), 0), 1.0f);
        CHECK_FALSE(scriptSetColor(kept, Colors::green));
        for (const Dbg::Point& p : points)
            CHECK(p.color == Colors::white);
    }
    SECTION("after DrawAll it changes nothing")
    {
        device.DrawFrame();
        CHECK(points.empty());
        Dbg::Draw(qx::Vector3(0, 0, 0), 1.0f);
        Dbg::Draw(qx::Vector3(0, 0, 0), 1.0f);
        CHECK_FALSE(scriptSetColor(kept, Colors::green));
        CHECK(points[1].color == Colors::white);
    }
    SECTION("a handle of a scene that is gone changes nothing")
    {
        auto scene = scene_tests::MakeScene();
        // The update makes this scene's instance current, so the next DrawPoint queues there and
        // not in the static instance.
        scene->Update();
        const DbgPointHandle inScene = Dbg::DrawPoint({0, 0, 0}, 1.0f);
        CHECK(inScene.instanceId == scene->GetSystem<SceneDbgInstance>()->instanceId);
        CHECK(inScene.SetColor(Colors::green));
        scene->Term();
        scene.reset();
        // The handle holds the instance's id and not its address, so with the scene gone the
        // lookup finds nothing and no freed memory is touched.
        CHECK_FALSE(inScene.SetColor(Colors::red));
        CHECK_FALSE(inScene.IsQueued());
        CHECK(points[1].color == Colors::red); // the static queue is untouched
    }
    SECTION("the reference form stays for C++ callers")
    {
        // The returned reference is used at once, before another append can move the array. To
        // recolour a point later, keep the handle from DrawPoint instead.
        Dbg::Draw(qx::Vector3(0, 0, 0), 1.0f).SetColor(Colors::green);
        CHECK(points.back().color == Colors::green);
    }
}
