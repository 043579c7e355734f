// The scene's spatial index: where elements are placed (splitting at the element count,
// shapes across a middle plane kept in the parent, the depth limit), removal, and frustum and
// box queries checked against a brute-force scan over randomised sets of spheres and points,
// inside and outside the root cube. A structural check walks the whole tree after each step.

#include "math/MathTestHelpers.h"
#include "TestLogCapture.h"

#include "containers/Octree.h"

#include "math/AABB.h"
#include "math/Frustum.h"
#include "math/Matrix4.h"
#include "math/Quaternion.h"
#include "math/Sphere.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

using mathtest::Str;

namespace
{
// These two overloads let CheckStructure treat both shape types alike: a point becomes a sphere of
// radius 0, whose box has equal low and high corners.
Sphere AsSphere(const Sphere& s) { return s; }
Sphere AsSphere(const qx::Vector3& p) { return Sphere(p, 0.0f); }

// The reference answers, straight from the math types.
bool BruteOverlaps(const Frustum& f, const Sphere& s) { return f.IsOverlapingSphere(s); }
bool BruteOverlaps(const Frustum& f, const qx::Vector3& p) { return f.IsOverlapingSphere(Sphere(p, 0.0f)); }
// A sphere meets a box here when its bounding box does, which is looser than the round shape: a
// box near a corner of those bounds counts although the sphere itself stays clear of it. The
// tree's answers are compared for equality, so both sides have to use this same rule.
bool BruteOverlaps(const AABB& b, const Sphere& s) { return b.IsOverlapping(s.ToAABB()); }
bool BruteOverlaps(const AABB& b, const qx::Vector3& p) { return b.Contains(p); }

// Builds the frustum the way a camera would: the eye and rotation give a world matrix, its inverse
// is the view matrix, and the projection is applied after it. The forward vector may have any
// length except zero, because it is normalised first; RandomFrusta passes the plain difference of
// two points.
Frustum MakeFrustum(const qx::Vector3& eye, const qx::Vector3& forward, float fovY, float zNear, float zFar)
{
    const qx::Quaternion rot = qx::Quaternion::LookAt(forward.Normalized(), Vector3_up);
    const qx::Matrix4 world = qx::Matrix4::Transform(eye, rot.ToMatrix(), Vector3_one);
    Frustum f;
    f.SetFromViewProjection(mathtest::Perspective(fovY, 16.0f / 9.0f, zNear, zFar) * world.Inverse());
    return f;
}

// The cube of one node, kept in double so that halving it level by level adds no float rounding of
// its own to the comparison with the tree.
struct NodeBox
{
    double min[3], max[3];
    int depth;
};

// Walks the tree from the root and checks every rule of its layout; returns the nodes' cubes,
// computed here independently of the tree's own location arithmetic.
template <typename T, typename Shape>
std::vector<NodeBox> CheckStructure(const Octree<T, Shape>& tree)
{
    // Runs parallel to tree.nodes. An entry is filled in when its parent is visited, and since a
    // child is pushed only after that, each popped index already has its cube.
    std::vector<NodeBox> boxes(tree.nodes.size());
    std::vector<int> reached(tree.nodes.size(), 0);
    // Sized by the handle table and not by the number of live elements: after removals a live
    // handle can be larger than the live count.
    std::vector<int> seen(tree.elements.indices.size(), 0);
    size_t listed = 0;
    // The root location is read as the low corner plus the full edge length, not as centre and
    // half-size, although the constructor takes the latter.
    const double rootMin[3] = {tree.rootLocation.offset.x, tree.rootLocation.offset.y, tree.rootLocation.offset.z};
    const double edge = tree.rootLocation.scale;

    std::vector<int> stack = {0};
    boxes[0] = {{rootMin[0], rootMin[1], rootMin[2]}, {rootMin[0] + edge, rootMin[1] + edge, rootMin[2] + edge}, 0};
    while (!stack.empty())
    {
        const int index = stack.back();
        stack.pop_back();
        // The range is checked with REQUIRE, which ends the test, because the lines after it index
        // arrays with the value.
        REQUIRE(index >= 0);
        REQUIRE(static_cast<size_t>(index) < tree.nodes.size());
        REQUIRE(reached[index] == 0); // every node is some node's child exactly once
        reached[index] = 1;
        const auto& node = tree.nodes[index];
        const NodeBox& box = boxes[index];
        REQUIRE(box.depth <= tree.maxDepth);
        // A leaf may hold more than maxChildren only at the depth limit, where it can't split any
        // further. The doubled parentheses are needed because Catch can't take apart an expression
        // with || in it.
        if (!node.IsSplit())
            CHECK((node.elementIndices.size() <= static_cast<size_t>(tree.maxChildren) || box.depth == tree.maxDepth));
        double mid[3];
        for (int a = 0; a < 3; ++a)
            mid[a] = 0.5 * (box.min[a] + box.max[a]);
        for (const int32_t e : node.elementIndices)
        {
            REQUIRE(e >= 0);
            REQUIRE(static_cast<size_t>(e) < seen.size());
            // Counts how often a handle turns up across all nodes; a second sighting means the
            // element is stored twice and queries could report it twice.
            CHECK(++seen[e] == 1);
            ++listed;
            const auto& element = tree.elements[static_cast<uint32_t>(e)];
            // The back link has to agree with the list that holds the element; the tests below
            // rely on nodeIndex to find where a shape was placed.
            CHECK(element.nodeIndex == index);
            const AABB b = AsSphere(element.pos).ToAABB();
            const double lo[3] = {b.min.x, b.min.y, b.min.z}, hi[3] = {b.max.x, b.max.y, b.max.z};
            // The tolerance grows with the root: for an edge of 200 it is 0.002. It absorbs the
            // difference between the double cubes here and float coordinates.
            const double tol = 1e-5 * edge;
            bool across = false;
            for (int a = 0; a < 3; ++a)
            {
                // Inside the node's cube, except across faces that are the root's own.
                if (box.min[a] != rootMin[a])
                    CHECK(lo[a] >= box.min[a] - tol);
                // Shapes outside the root are stored in the nodes along its border, so those outer
                // faces bound nothing. The exact comparison works because a child copies the outer
                // bounds of its parent unchanged, and the root's own maximum came from this same
                // sum.
                if (box.max[a] != rootMin[a] + edge)
                    CHECK(hi[a] <= box.max[a] + tol);
                // Both comparisons are strict, so a shape that only touches the plane is not
                // across it. With the plane at 0, an extent of 0 to 0.5 belongs to the high side,
                // and a point exactly at 0 has lo = hi = 0 and is not across either.
                across = across || (lo[a] < mid[a] && hi[a] > mid[a]);
            }
            if (node.IsSplit())
                CHECK(across); // a split node keeps only shapes that reach across a middle plane
        }
        if (node.IsSplit())
        {
            // Index 0 is the root, which is nobody's child, so a split node must point past it.
            // Its eight children lie next to each other from childrenIndex on.
            REQUIRE(node.childrenIndex > 0);
            REQUIRE(static_cast<size_t>(node.childrenIndex) + 8 <= tree.nodes.size());
            for (int c = 0; c < 8; ++c)
            {
                NodeBox child;
                child.depth = box.depth + 1;
                for (int a = 0; a < 3; ++a)
                {
                    // Bit 0 of the child number selects the high half in x, bit 1 in y and bit 2
                    // in z. Child 5, binary 101, is high in x, low in y and high in z.
                    const bool high = (c >> a) & 1;
                    child.min[a] = high ? mid[a] : box.min[a];
                    child.max[a] = high ? box.max[a] : mid[a];
                }
                boxes[node.childrenIndex + c] = child;
                stack.push_back(node.childrenIndex + c);
            }
        }
    }
    // No node may be left unreachable: together with the check that none is reached twice, this
    // makes the nodes a single tree.
    CHECK(std::count(reached.begin(), reached.end(), 1) == static_cast<long>(tree.nodes.size()));
    // As no handle was seen twice, equal totals mean that no element is missing from the node
    // lists.
    CHECK(listed == tree.elements.size());
    // Holds only when all stored objects differ, since the map has one entry for each distinct
    // object. A tree with repeated values, such as the flag octree further down, can't be passed
    // to this function.
    CHECK(tree.objectsRecordedElementIndex.size() == tree.elements.size());
    for (const auto& [object, handle] : tree.objectsRecordedElementIndex)
        CHECK(tree.elements[static_cast<uint32_t>(handle)].object == object);
    return boxes;
}

// Collects what the tree reports and sorts it, so the order in which nodes are visited doesn't
// matter and the result can be compared directly with QueryBrute.
template <typename Query, typename T, typename Shape>
std::vector<T> QueryTree(const Octree<T, Shape>& tree, const Query& query)
{
    std::vector<T> out;
    tree.IterateIntersection(query, [&](const T& object) { out.push_back(object); });
    std::sort(out.begin(), out.end()); // duplicates stay and fail the comparison
    return out;
}

// Tests each shape in the model without any tree. The map iterates in ascending id order, so the
// result is already sorted like that of QueryTree.
template <typename Query, typename Shape>
std::vector<int> QueryBrute(const std::map<int, Shape>& model, const Query& query)
{
    std::vector<int> out;
    for (const auto& [id, shape] : model)
        if (BruteOverlaps(query, shape))
            out.push_back(id);
    return out;
}

// Declared without a general body: only the two specialisations below exist, and use with another
// shape type fails at link time.
template <typename Shape>
Shape MakeShape(const qx::Vector3& pos, float radius);
template <>
Sphere MakeShape<Sphere>(const qx::Vector3& pos, float radius)
{
    return Sphere(pos, radius);
}
// The point version drops the radius, which lets the generators below serve both shape types with
// one body.
template <>
qx::Vector3 MakeShape<qx::Vector3>(const qx::Vector3& pos, float)
{
    return pos;
}

// A mixed population around a root cube of half-size kHalf at kCenter: uniform inside, a tight
// cluster that drives splitting to the depth limit, shapes outside the cube, large shapes.
constexpr float kHalf = 100.0f;
// The centre is off the origin and differs on each axis, so leaving out the root's offset or
// mixing up two axes would change the results.
const qx::Vector3 kCenter(10.0f, -20.0f, 30.0f);

// The last digit of the id picks the kind: 0 to 5 uniform, 6 and 7 clustered, 8 spread wide, 9
// large. Consecutive ids therefore always give the same mixture, whatever the seed.
template <typename Shape>
Shape RandomShape(mathtest::TestRng& rng, int id)
{
    const qx::Vector3 h(kHalf, kHalf, kHalf);
    const int kind = id % 10;
    qx::Vector3 pos;
    // Drawn for points too, though they ignore it, so the same seed gives the same positions for
    // spheres and for points.
    float radius = rng.Uniform(0.0f, 0.04f * kHalf);
    if (kind < 6)
        pos = rng.InBox(kCenter - h, kCenter + h);
    else if (kind < 8)
    {
        // With these constants the spot is (47, -81, 43). A cell at depth 8 is 200 / 256, about
        // 0.78 wide, and the cluster, only 0.002 wide, fits into one of them.
        const qx::Vector3 spot = kCenter + qx::Vector3(0.37f, -0.61f, 0.13f) * kHalf;
        const qx::Vector3 tiny(1e-3f, 1e-3f, 1e-3f);
        pos = rng.InBox(spot - tiny, spot + tiny);
        // Shrinks the radius from at most 4 to at most 0.0004. At full size many of these spheres
        // would reach across a middle plane on the way down and stay in a higher node instead of
        // crowding the deepest one.
        radius *= 1e-4f;
    }
    else if (kind == 8)
        pos = rng.InBox(kCenter - h * 3.0f, kCenter + h * 3.0f); // mostly outside the root
    else
    {
        pos = rng.InBox(kCenter - h, kCenter + h);
        // Radii of 10 to 50 against a root edge of 200: many of these reach across a middle plane
        // near the top of the tree.
        radius = rng.Uniform(0.1f, 0.5f) * kHalf;
    }
    return MakeShape<Shape>(pos, radius);
}

// Frusta and boxes in and around the root cube: some miss it, some hold all of it.
std::vector<Frustum> RandomFrusta(mathtest::TestRng& rng, int count)
{
    std::vector<Frustum> out;
    const qx::Vector3 h(kHalf, kHalf, kHalf);
    for (int i = 0; i < count; ++i)
    {
        const qx::Vector3 eye = rng.InBox(kCenter - h * 2.5f, kCenter + h * 2.5f);
        const qx::Vector3 target = rng.InBox(kCenter - h, kCenter + h);
        // Each view points at a spot inside the root cube, but the far plane lies only 30 to 500
        // units away while the eye can be up to 250 from the centre on each axis, so a short view
        // can end before it reaches the cube.
        out.push_back(MakeFrustum(eye, target - eye, rng.Uniform(0.2f, 1.6f), 0.5f, rng.Uniform(0.3f, 5.0f) * kHalf));
    }
    return out;
}

std::vector<AABB> RandomBoxes(mathtest::TestRng& rng, int count)
{
    std::vector<AABB> out;
    const qx::Vector3 h(kHalf, kHalf, kHalf);
    for (int i = 0; i < count; ++i)
    {
        const qx::Vector3 c = rng.InBox(kCenter - h * 2.5f, kCenter + h * 2.5f);
        // Half extents, drawn separately per axis, run from 0.2 to 80, so the low corner always
        // stays below the high one.
        const qx::Vector3 e = rng.InBox(h * 0.002f, h * 0.8f);
        out.emplace_back(c - e, c + e);
    }
    // One around the cluster, one holding everything.
    const qx::Vector3 spot = kCenter + qx::Vector3(0.37f, -0.61f, 0.13f) * kHalf;
    // Cuts through the cluster rather than enclosing it: the cluster reaches 0.001 each way, while
    // this box starts 0.0005 below the spot in x, ends 0.0005 above it in z, and covers only the
    // middle half in y. The elements of a single crowded leaf must thus be told apart one by one.
    out.emplace_back(spot - qx::Vector3(5e-4f, 5e-4f, 1.0f), spot + qx::Vector3(1.0f, 5e-4f, 5e-4f));
    // Reaches 1000 from the centre on each axis, while RandomShape places nothing farther out than
    // 300 plus a small radius.
    out.emplace_back(kCenter - h * 10.0f, kCenter + h * 10.0f);
    return out;
}

// Compares every query with the brute force; returns how many reports the queries made.
template <typename Query, typename Shape>
size_t CompareQueries(const Octree<int, Shape>& tree, const std::map<int, Shape>& model,
                      const std::vector<Query>& queries)
{
    size_t reported = 0;
    for (size_t q = 0; q < queries.size(); ++q)
    {
        INFO("query " << q);
        const std::vector<int> got = QueryTree(tree, queries[q]);
        const std::vector<int> expected = QueryBrute(model, queries[q]);
        CHECK(got == expected);
        // Adds up the brute-force count, so a faulty tree can't influence the totals on which
        // callers set bounds.
        reported += expected.size();
    }
    return reported;
}

// Gives out consecutive ids from first, with positions always between -1 and 1 regardless of the
// tree's own size. In a tree of half-size 1000 they all crowd around the centre.
template <typename Shape>
void FillUniform(Octree<int, Shape>& tree, mathtest::TestRng& rng, int first, int count)
{
    for (int i = first; i < first + count; ++i)
        tree.Insert(i, MakeShape<Shape>(rng.InBox({-1, -1, -1}, {1, 1, 1}), 0.0f));
}

int NodeDepth(const std::vector<NodeBox>& boxes, int32_t nodeIndex) { return boxes[nodeIndex].depth; }
} // namespace

TEST_CASE("Octree splits a leaf when it already holds 64 elements", "[scene]")
{
    Octree<int, qx::Vector3> tree(Vector3_zero, 1.0f);
    mathtest::TestRng rng(11);
    FillUniform(tree, rng, 0, 64);
    CheckStructure(tree);
    REQUIRE(tree.nodes.size() == 1);
    CHECK(tree.nodes[0].elementIndices.size() == 64);

    tree.Insert(64, Vector3_zero); // the 65th, on all three middle planes: it goes to the low side
    const std::vector<NodeBox> boxes = CheckStructure(tree);
    // The root plus its eight children: one split and no more.
    REQUIRE(tree.nodes.size() == 9);
    CHECK(tree.nodes[0].IsSplit());
    CHECK(tree.nodes[0].childrenIndex == 1);
    CHECK(tree.nodes[0].elementIndices.empty());
    size_t inChildren = 0;
    for (int c = 1; c <= 8; ++c)
    {
        CHECK_FALSE(tree.nodes[c].IsSplit());
        inChildren += tree.nodes[c].elementIndices.size();
    }
    CHECK(inChildren == 65);
    // Each point sits in the child on its side of the three middle planes.
    for (const auto& node : tree.elements.dense)
    {
        const qx::Vector3& p = node.obj.pos;
        // Strict comparisons send a coordinate on the plane to the low side, so the point at the
        // origin belongs in node 1. A point at (0.5, -0.5, 0.5) gives 1 + 1 + 0 + 4 = 6.
        const int expected = 1 + (p.x > 0 ? 1 : 0) + (p.y > 0 ? 2 : 0) + (p.z > 0 ? 4 : 0);
        CHECK(node.obj.nodeIndex == expected);
        CHECK(NodeDepth(boxes, node.obj.nodeIndex) == 1);
    }
}

TEST_CASE("Octree keeps shapes that reach across a middle plane in the parent", "[scene]")
{
    struct Case
    {
        const char* name;
        Sphere shape;
        bool staysInRoot;
    };
    // The root spans -1 to 1, so its middle planes are at 0. The first sphere covers x from -0.01
    // to 0.01 and stays in the root; the touching one covers 0 to 0.5 and moves to a child, though
    // y and z then cross that child's own middle planes at 0.5 and hold it there.
    const Case cases[] = {
        {"on the x middle plane", Sphere({0.0f, 0.3f, 0.7f}, 0.01f), true},
        {"across the z middle plane", Sphere({0.6f, -0.6f, 0.005f}, 0.01f), true},
        {"large, across all three", Sphere({0.1f, 0.1f, 0.1f}, 0.5f), true},
        {"touching the x plane from one side", Sphere({0.25f, 0.5f, 0.5f}, 0.25f), false},
        {"clear of every plane", Sphere({-0.5f, 0.5f, -0.5f}, 0.1f), false},
        {"a zero-radius sphere on the centre", Sphere({0.0f, 0.0f, 0.0f}, 0.0f), false},
    };
    // Both orders are needed because they place the shape differently: inserted first, it sits in
    // the root leaf and is moved by the split; inserted last, it has to find its way through nodes
    // that are already split.
    for (const bool insertedFirst : {true, false})
    {
        for (const Case& c : cases)
        {
            INFO(c.name << (insertedFirst ? ", inserted before the split" : ", inserted after the split"));
            Octree<int, Sphere> tree(Vector3_zero, 1.0f);
            mathtest::TestRng rng(5);
            if (insertedFirst)
                tree.Insert(-1, c.shape);
            // Enough small spheres for several rounds of splitting below the root.
            for (int i = 0; i < 2000; ++i)
                tree.Insert(i, Sphere(rng.InBox({-1, -1, -1}, {1, 1, 1}), 1e-4f));
            if (!insertedFirst)
                tree.Insert(-1, c.shape);
            const std::vector<NodeBox> boxes = CheckStructure(tree);
            REQUIRE(tree.nodes[0].IsSplit());
            // Goes from the object to its handle through the map, then from the handle to the
            // element, which knows its node.
            const int32_t node = tree.elements[static_cast<uint32_t>(tree.objectsRecordedElementIndex.at(-1))].nodeIndex;
            CHECK((node == 0) == c.staysInRoot);
            if (!c.staysInRoot)
                CHECK(NodeDepth(boxes, node) > 0);
            // A small box around its centre finds it once.
            const AABB probe(c.shape.pos + qx::Vector3(-1e-3f, -1e-3f, -1e-3f),
                             c.shape.pos + qx::Vector3(1e-3f, 1e-3f, 1e-3f));
            // Some of the 2000 small spheres may lie in the probe as well, so only the reports of
            // -1 are counted.
            const std::vector<int> got = QueryTree(tree, probe);
            CHECK(std::count(got.begin(), got.end(), -1) == 1);
        }
    }
}

TEST_CASE("Octree stops splitting at depth 8", "[scene]")
{
    Octree<int, qx::Vector3> tree(Vector3_zero, 1.0f);
    const int count = 1000;
    for (int i = 0; i < count; ++i)
        tree.Insert(i, qx::Vector3(0.3f, -0.7f, 0.55f)); // all at one spot
    const std::vector<NodeBox> boxes = CheckStructure(tree);
    // Points at one spot can't be separated: each split passes them all to the same child and adds
    // eight nodes, until the limit leaves the whole thousand in one leaf.
    CHECK(tree.nodes.size() == 1 + 8 * 8); // one chain of eight splits
    const int32_t holder = tree.elements[0].nodeIndex;
    CHECK(NodeDepth(boxes, holder) == 8);
    CHECK(tree.nodes[holder].elementIndices.size() == static_cast<size_t>(count));
    CHECK_FALSE(tree.nodes[holder].IsSplit());
    CHECK(QueryTree(tree, AABB({0.29f, -0.71f, 0.54f}, {0.31f, -0.69f, 0.56f})).size() == static_cast<size_t>(count));
}

TEMPLATE_TEST_CASE("Octree splits a crowded leaf whose children split in turn while it re-places", "[scene]", Sphere,
                   qx::Vector3)
{
    // A leaf filled at the depth limit holds far more than maxChildren; once the limit is
    // raised, the next insert splits it, and its children fill up and split while the leaf is
    // still handing out its elements.
    using Shape = TestType;
    mathtest::TestRng rng(4242);
    Octree<int, Shape> tree(kCenter, kHalf);
    // Has to be set before the first insert. With a limit of 0 the root already is at the deepest
    // level and takes any number of elements.
    tree.maxDepth = 0;
    std::map<int, Shape> model;
    for (int i = 0; i < 3000; ++i)
    {
        model[i] = RandomShape<Shape>(rng, i);
        tree.Insert(i, model[i]);
    }
    REQUIRE(tree.nodes.size() == 1);
    REQUIRE(tree.nodes[0].elementIndices.size() == model.size());

    tree.maxDepth = 8;
    // Id 3000 is of the uniform kind. The cluster's 600 shapes are already waiting in the root,
    // and it is they that force the splits down to the limit.
    model[3000] = RandomShape<Shape>(rng, 3000);
    tree.Insert(3000, model[3000]);
    const std::vector<NodeBox> boxes = CheckStructure(tree);
    REQUIRE(tree.nodes[0].IsSplit());
    int deepest = 0;
    for (const NodeBox& b : boxes)
        deepest = std::max(deepest, b.depth);
    CHECK(deepest == 8); // the cluster went all the way down within that one insert
    CompareQueries(tree, model, RandomBoxes(rng, 30));
    CompareQueries(tree, model, RandomFrusta(rng, 20));
}

TEMPLATE_TEST_CASE("Octree queries report exactly what a brute-force scan finds", "[scene]", Sphere, qx::Vector3)
{
    using Shape = TestType;
    mathtest::TestRng rng(20240611);
    Octree<int, Shape> tree(kCenter, kHalf);
    std::map<int, Shape> model;
    for (int i = 0; i < 6000; ++i)
    {
        const Shape s = RandomShape<Shape>(rng, i);
        tree.Insert(i, s);
        model[i] = s;
    }
    const std::vector<NodeBox> boxes = CheckStructure(tree);
    int deepest = 0;
    for (const NodeBox& b : boxes)
        deepest = std::max(deepest, b.depth);
    CHECK(deepest == 8); // the cluster reached the depth limit

    const std::vector<Frustum> frusta = RandomFrusta(rng, 40);
    const std::vector<AABB> queryBoxes = RandomBoxes(rng, 60);
    // Captures by reference, so each call sees the tree and model as the running section left
    // them. Catch runs the test case from the top for each section, so both start from the same
    // freshly filled tree and the same queries.
    auto compareAll = [&] {
        const size_t inFrusta = CompareQueries(tree, model, frusta);
        const size_t inBoxes = CompareQueries(tree, model, queryBoxes);
        // The queries really select: neither nothing nor everything on average.
        CHECK(inFrusta > frusta.size() * 50);
        // At most half of the stored shapes per query on average; with 6000 shapes and 40 frusta
        // that is 120,000 reports.
        CHECK(inFrusta < frusta.size() * model.size() / 2);
        CHECK(inBoxes > queryBoxes.size() * 20);
        CHECK(inBoxes < queryBoxes.size() * model.size() / 2);
    };
    SECTION("after inserting")
    {
        compareAll();
    }
    SECTION("after removing and moving elements")
    {
        for (int i = 0; i < 6000; i += 3)
        {
            tree.Remove(i);
            model.erase(i);
        }
        // Some of these ids, such as 15, were already removed by the loop above. For them Remove
        // does nothing and the insert brings the object back.
        for (int i = 1; i < 6000; i += 7) // moved: removed, then inserted with a new shape
        {
            tree.Remove(i);
            // The offset of 3 only changes which kind is chosen, so an object moves to another
            // kind of place: id 1 was uniform and stays so, while id 8 goes from outside the root
            // to uniform.
            const Shape s = RandomShape<Shape>(rng, i + 3);
            tree.Insert(i, s);
            model[i] = s;
        }
        for (int i = 6000; i < 6500; ++i) // new ones fill the freed handles
        {
            const Shape s = RandomShape<Shape>(rng, i);
            tree.Insert(i, s);
            model[i] = s;
        }
        CheckStructure(tree);
        CHECK(tree.elements.size() == model.size());
        // The first loop frees 2000 handles, the second takes back 285 of them on balance, and the
        // 500 new objects take more, leaving 1215 free. The table therefore has no need to grow
        // past its first 6000 entries.
        CHECK(tree.elements.indices.size() == 6000); // every new element took a freed handle
        compareAll();
    }
}

TEST_CASE("Octree finds shapes outside the root cube with queries that miss the cube", "[scene]")
{
    // The scene's root cube: -1000 to 1000.
    const AABB rootCube({-1000, -1000, -1000}, {1000, 1000, 1000});
    Octree<int, Sphere> tree(Vector3_zero, 1000.0f);
    mathtest::TestRng rng(99);
    // At most 990 plus a radius of 2, so these stay within the root and can't show up in the
    // queries outside it.
    for (int i = 0; i < 3000; ++i)
        tree.Insert(i, Sphere(rng.InBox({-990, -990, -990}, {990, 990, 990}), 2.0f));
    tree.Insert(-1, Sphere({5000.0f, 40.0f, -7000.0f}, 10.0f)); // far outside
    // Covers x from 955 to 1035. It also crosses the y and z middle planes, so it is kept in the
    // root node itself.
    tree.Insert(-2, Sphere({995.0f, 5.0f, 5.0f}, 40.0f));       // inside, but reaching past the +x face
    CheckStructure(tree);

    struct Case
    {
        const char* name;
        Frustum frustum;
        int expected;
    };
    const Case cases[] = {
        {"camera beside the far sphere", MakeFrustum({5000, 40, -7100}, {0, 0, 1}, 0.8f, 0.5f, 300.0f), -1},
        {"camera beyond the +x face, looking away", MakeFrustum({1001, 5, 5}, {1, 0, 0}, 0.8f, 0.5f, 200.0f), -2},
    };
    for (const Case& c : cases)
    {
        INFO(c.name);
        // Without this the case would prove little: the point is that a query can't be turned away
        // just because it misses the root's nominal cube.
        REQUIRE_FALSE(c.frustum.IsOverlappingAABB(rootCube)); // the query misses the root cube...
        const std::vector<int> got = QueryTree(tree, c.frustum);
        CHECK(got == std::vector<int>{c.expected}); // ...and still finds the shape
    }
    // Box queries: around the far sphere only, and beside it.
    CHECK(QueryTree(tree, AABB({4990, 30, -7005}, {5001, 41, -6995})) == std::vector<int>{-1});
    // The far sphere ends at x = 5010 and this box begins at 5020. Shapes beyond the root still
    // have to pass their own test, and are not reported merely for being outside.
    CHECK(QueryTree(tree, AABB({5020, 30, -7005}, {5030, 41, -6995})).empty());
    CHECK(QueryTree(tree, AABB({1020, 0, 0}, {1030, 10, 10})) == std::vector<int>{-2});

    // Points the same way, in every direction away from the cube.
    Octree<int, qx::Vector3> points(Vector3_zero, 1000.0f);
    FillUniform(points, rng, 0, 500);
    // The fill stays within 1 of the origin, so a box of half-size 1 around any of these holds
    // that point alone. Even at 1e6 a float still resolves steps of 0.0625, so the box doesn't
    // collapse.
    const qx::Vector3 far[] = {{3000, 0, 0}, {-3000, 10, 20}, {5, 4000, -5}, {5, -4000, 5}, {1, 2, 1e6f}, {-2e4f, -2e4f, -2e4f}};
    for (int i = 0; i < 6; ++i)
        points.Insert(1000 + i, far[i]);
    CheckStructure(points);
    for (int i = 0; i < 6; ++i)
    {
        INFO("point " << Str(far[i]));
        const qx::Vector3 e(1, 1, 1);
        CHECK(QueryTree(points, AABB(far[i] - e, far[i] + e)) == std::vector<int>{1000 + i});
    }
}

TEST_CASE("Octree with a degenerate root cube logs once and still answers queries", "[scene]")
{
    const float nan = std::nanf("");
    struct Case
    {
        const char* name;
        qx::Vector3 center;
        float halfSize;
    };
    const Case cases[] = {{"zero size", {0, 0, 0}, 0.0f},
                          {"negative size", {3, 3, 3}, -5.0f},
                          {"NaN size", {0, 0, 0}, nan},
                          {"infinite size", {0, 0, 0}, INFINITY},
                          {"NaN centre", {nan, 0, 0}, 10.0f}};
    for (const Case& c : cases)
    {
        INFO(c.name);
        // Must exist before the tree is built, because the message is expected from the
        // constructor.
        qxtest::LogCapture log;
        Octree<int, Sphere> tree(c.center, c.halfSize);
        CHECK(log.Size() == 1);
        mathtest::TestRng rng(8);
        std::map<int, Sphere> model;
        for (int i = 0; i < 500; ++i)
        {
            model[i] = Sphere(rng.InBox({-50, -50, -50}, {50, 50, 50}), rng.Uniform(0.0f, 3.0f));
            tree.Insert(i, model[i]);
        }
        CheckStructure(tree);
        // The last random box spans about 1000 each way and holds all 500 spheres, so the total is
        // above zero unless the comparison itself is broken.
        CHECK(CompareQueries(tree, model, RandomBoxes(rng, 10)) > 0);
    }
}

TEST_CASE("Octree removal takes out exactly the removed object", "[scene]")
{
    Octree<int, qx::Vector3> tree(Vector3_zero, 1.0f);
    mathtest::TestRng rng(3);
    FillUniform(tree, rng, 0, 300);
    const AABB everything({-2, -2, -2}, {2, 2, 2});
    const std::vector<int> before = QueryTree(tree, everything);
    REQUIRE(before.size() == 300);

    SECTION("an object never inserted changes nothing")
    {
        const size_t nodeCount = tree.nodes.size();
        // A copy of each node's list, so the check below also notices a changed order within a
        // node, which the sorted query results would hide.
        std::vector<std::vector<int32_t>> lists;
        for (const auto& node : tree.nodes)
            lists.push_back(node.elementIndices);
        tree.Remove(12345);
        tree.Remove(-1);
        CHECK(tree.nodes.size() == nodeCount);
        for (size_t i = 0; i < nodeCount; ++i)
            CHECK(tree.nodes[i].elementIndices == lists[i]);
        CHECK(QueryTree(tree, everything) == before);
        CheckStructure(tree);
    }
    SECTION("removed twice, the second call does nothing")
    {
        tree.Remove(7);
        tree.Remove(7);
        std::vector<int> expected = before;
        expected.erase(std::find(expected.begin(), expected.end(), 7));
        CHECK(QueryTree(tree, everything) == expected);
        CheckStructure(tree);
    }
    SECTION("removed and inserted again, it is reported once, at its new place")
    {
        // Copied by value, since the element is removed before the position is used.
        const qx::Vector3 oldPos = tree.elements[static_cast<uint32_t>(tree.objectsRecordedElementIndex.at(42))].pos;
        const qx::Vector3 newPos(1.5f, -0.25f, 0.75f); // outside the root cube, too
        tree.Remove(42);
        tree.Insert(42, newPos);
        CheckStructure(tree);
        const qx::Vector3 e(1e-4f, 1e-4f, 1e-4f);
        // Another random point could happen to lie in this tiny box, so only the absence of 42 is
        // checked. The new place is at x = 1.5, beyond the fill, and there the whole result can be
        // compared.
        const std::vector<int> atOld = QueryTree(tree, AABB(oldPos - e, oldPos + e));
        CHECK(std::count(atOld.begin(), atOld.end(), 42) == 0);
        CHECK(QueryTree(tree, AABB(newPos - e, newPos + e)) == std::vector<int>{42});
        CHECK(QueryTree(tree, AABB({-2, -2, -2}, {2, 2, 2})) == before);
    }
    SECTION("freed handles are reused last-freed first")
    {
        // Handles are read before the removals, because the map can't be asked for them
        // afterwards. As 9 is freed last, the first new object gets its handle and the second gets
        // the one from 5.
        const int32_t h5 = tree.objectsRecordedElementIndex.at(5);
        const int32_t h9 = tree.objectsRecordedElementIndex.at(9);
        tree.Remove(5);
        tree.Remove(9);
        tree.Insert(1000, qx::Vector3(0.1f, 0.1f, 0.1f));
        tree.Insert(1001, qx::Vector3(-0.1f, 0.1f, 0.1f));
        CHECK(tree.objectsRecordedElementIndex.at(1000) == h9);
        CHECK(tree.objectsRecordedElementIndex.at(1001) == h5);
        CheckStructure(tree);
    }
    SECTION("removing everything leaves the nodes and finds nothing")
    {
        const size_t nodeCount = tree.nodes.size();
        for (int i = 299; i >= 0; --i)
            tree.Remove(i);
        // Split nodes stay split with empty lists, so a later insert goes down through them and
        // the structure check must accept them.
        CHECK(tree.nodes.size() == nodeCount); // the tree never shrinks
        CHECK(tree.elements.size() == 0);
        CHECK(QueryTree(tree, everything).empty());
        CheckStructure(tree);
    }
}

TEST_CASE("Octree of flags counts every stored point, as the built-in check does", "[scene]")
{
    // Every point carries the same value: each is its own element, the map keeps the last.
    mathtest::TestRng rng(77);
    Octree<bool, qx::Vector3> tree(qx::Vector3(0.5f, 0.5f, 0.5f), 0.5f);
    std::vector<qx::Vector3> points;
    for (int i = 0; i < 20000; ++i)
    {
        points.push_back(rng.InBox({0, 0, 0}, {1, 1, 1}));
        tree.Insert(true, points.back());
    }
    CHECK(tree.elements.size() == points.size());
    // For 20,000 uniform points the small cube should hold about 20 and the thin slab about 36,
    // since 0.9 * 0.2 * 0.01 of the volume is 0.0018. The last box holds them all.
    const AABB queries[] = {AABB({0.45f, 0.45f, 0.45f}, {0.55f, 0.55f, 0.55f}), AABB({0.0f, 0.2f, 0.3f}, {0.9f, 0.4f, 0.31f}),
                            AABB({-1, -1, -1}, {2, 2, 2})};
    for (const AABB& q : queries)
    {
        size_t brute = 0;
        for (const qx::Vector3& p : points)
            brute += q.Contains(p) ? 1 : 0;
        size_t counted = 0;
        // Adds the stored flag instead of just counting calls, so a value that came back false
        // would show up as a shortfall.
        tree.IterateIntersection(q, [&](const bool& value) { counted += value ? 1 : 0; });
        CHECK(counted == brute);
        CHECK(brute > 0);
    }
}

TEST_CASE("Octree frustum query over 100,000 spheres against a brute-force scan", "[!benchmark][scene]")
{
    mathtest::TestRng rng(1);
    const qx::Vector3 h(1000, 1000, 1000);
    Octree<int, Sphere> tree(Vector3_zero, 1000.0f);
    std::vector<Sphere> spheres;
    for (int i = 0; i < 100000; ++i)
    {
        spheres.emplace_back(rng.InBox(-h, h), rng.Uniform(0.5f, 8.0f));
        tree.Insert(i, spheres.back());
    }
    struct View
    {
        const char* name;
        Frustum frustum;
    };
    const View views[] = {
        {"near view", MakeFrustum({0, 2, 0}, {0.3f, -0.1f, 1.0f}, 1.05f, 0.1f, 300.0f)},
        {"far view", MakeFrustum({-900, 50, -900}, {1, 0, 1}, 1.05f, 0.1f, 2000.0f)},
    };
    // Shared by both benchmarks and reserved in advance; clear keeps the capacity, so neither side
    // pays for allocation in its timing.
    std::vector<int> visible;
    visible.reserve(spheres.size());
    for (const View& v : views)
    {
        visible.clear();
        tree.IterateIntersection(v.frustum, [&](const int& i) { visible.push_back(i); });
        size_t brute = 0;
        for (const Sphere& s : spheres)
            brute += v.frustum.IsOverlapingSphere(s) ? 1 : 0;
        // Confirms before timing that both methods find equally many spheres; otherwise the two
        // timings would not describe the same work.
        REQUIRE(visible.size() == brute);
        // WARN prints even when the test passes, which puts the share of visible spheres next to
        // the timings.
        WARN(v.name << ": " << brute << " of " << spheres.size() << " spheres visible");

        BENCHMARK(std::string("octree query, ") + v.name)
        {
            visible.clear();
            tree.IterateIntersection(v.frustum, [&](const int& i) { visible.push_back(i); });
            // Returning the size keeps the optimiser from dropping the query as unused work.
            return visible.size();
        };
        BENCHMARK(std::string("brute-force scan, ") + v.name)
        {
            visible.clear();
            for (size_t i = 0; i < spheres.size(); ++i)
                if (v.frustum.IsOverlapingSphere(spheres[i]))
                    visible.push_back(static_cast<int>(i));
            return visible.size();
        };
    }
}
