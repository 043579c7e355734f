// Transform: the lazy world matrix and the mark-dirty walk, exact world setters, render
// interpolation with teleports, guarded decomposition of degenerate scales, and the YAML
// form with the values as entered.

#include <catch2/catch.hpp>

#include "math/MathTestHelpers.h"
#include "SceneTestSupport.h"

#include "mesh/MeshRenderer.h"
#include "scene/Transform.h"
#include "serialization/TextSerializer.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <vector>
#include <string>

using namespace scene_tests;

namespace
{
/// A renderer that is indexed and counts how often the scene re-reads its bounds.
class CountingRenderer : public MeshRenderer
{
public:
    // Reports a mesh and material without having any, so that the scene indexes it.
    bool HasMeshAndMaterial() const override { return true; }
    Sphere GetLocalBoundingSphere() const override
    {
        ++reads;
        return Sphere(qx::Vector3(0.0f, 0.0f, 0.0f), 0.5f);
    }
    // Mutable because the counting happens in a const getter. The tests compare against a value
    // taken after setup, so the reads made while adding the object do not matter.
    mutable int reads = 0;
};

bool BitEqual(const qx::Matrix4& a, const qx::Matrix4& b)
{
    // Compares bytes, which is stricter than comparing floats: 0 and -0 differ here, and so does a
    // result that is off by one rounding step.
    return std::memcmp(&a, &b, sizeof(qx::Matrix4)) == 0;
}

bool Finite(const qx::Quaternion& q)
{
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

std::string Yaml(const Transform& t)
{
    return TextSerializer::SerializeToString(Transform::TypeOf(), &t, nullptr);
}

bool Read(Transform& t, const std::string& body)
{
    // The body holds only the indented key lines; the type header is put in front here. The target
    // is not reset first, so a test can prepare values and see which ones the text leaves alone.
    return TextSerializer::DeserializeFromString(Transform::TypeOf(), &t, "Transform:\n" + body);
}

std::shared_ptr<Transform> WithTransform(const std::shared_ptr<GameObject>& go)
{
    auto transform = std::make_shared<Transform>();
    go->AddComponent(transform);
    return transform;
}

/// A random pose within 50 of the origin, scaled between minScale and maxScale on each axis.
qx::Matrix4 RandomPose(mathtest::TestRng& rng, float minScale, float maxScale)
{
    return qx::Matrix4::Transform(rng.InBox({-50, -50, -50}, {50, 50, 50}), rng.Rotation().ToMatrix(),
                                  rng.InBox({minScale, minScale, minScale}, {maxScale, maxScale, maxScale}));
}
} // namespace

TEST_CASE("Transform world matrices follow the nearest ancestor with a transform", "[scene]")
{
    RegistryScope registry;
    auto grandparent = MakeObject("grandparent");
    auto gpt = WithTransform(grandparent);
    auto parent = MakeObject("parent", grandparent); // no Transform of its own
    auto child = MakeObject("child", parent);
    auto ct = WithTransform(child);
    gpt->SetPosition(qx::Vector3(10.0f, 0.0f, 0.0f));
    gpt->SetScale(qx::Vector3(2.0f, 2.0f, 2.0f));
    ct->SetLocalPosition(qx::Vector3(1.0f, 0.0f, 0.0f));
    // The parent object in between has no transform and is passed over.
    CHECK(ct->GetParentTransform() == gpt);
    // The parent's scale applies to the local offset: 10 + 2 * 1 = 12.
    CHECK(ct->GetPosition() == qx::Vector3(12.0f, 0.0f, 0.0f));
    CHECK(ct->GetScale() == qx::Vector3(2.0f, 2.0f, 2.0f));
    ct->SetPosition(qx::Vector3(14.0f, 2.0f, 0.0f));
    // The world position is taken back through the parent: (14 - 10) / 2 = 2 and 2 / 2 = 1.
    CHECK(ct->GetLocalPosition() == qx::Vector3(2.0f, 1.0f, 0.0f));
    // Re-parenting keeps the local placement; the world one follows the new parent.
    child->SetParent(nullptr);
    // With no parent left the local values are the world values, so the result is (2, 1, 0) and
    // not the former (14, 2, 0).
    CHECK(ct->GetPosition() == qx::Vector3(2.0f, 1.0f, 0.0f));
}

TEST_CASE("Transform mark-dirty walk re-indexes renderers and skips dirty subtrees", "[scene]")
{
    // root (transform, renderer) > mid (transform) > leaf (renderer, no transform): the leaf's
    // re-index reads no matrix, so it shows which walks reach it.
    RegistryScope registry;
    auto scene = MakeScene();
    auto root = MakeObject("root");
    auto mid = MakeObject("mid", root);
    auto leaf = MakeObject("leaf", mid);
    auto rootT = WithTransform(root);
    auto midT = WithTransform(mid);
    auto rootR = std::make_shared<CountingRenderer>();
    auto leafR = std::make_shared<CountingRenderer>();
    root->AddComponent(rootR);
    leaf->AddComponent(leafR);
    scene->AddGameObject(root);
    // Computing mid's world matrix needs root's, so this one read cleans both. Without it the
    // first move below would find mid dirty already and stop there.
    midT->GetMatrix(); // every transform clean
    REQUIRE(midT->isWorldMatrixDirty == 0);
    const int r0 = rootR->reads, l0 = leafR->reads;

    rootT->SetLocalPosition(qx::Vector3(5.0f, 0.0f, 0.0f));
    CHECK(midT->isWorldMatrixDirty == 1);
    // The moved object's own renderer is re-indexed on every move, whatever the state of the
    // children.
    CHECK(rootR->reads == r0 + 1);
    CHECK(leafR->reads == l0 + 1); // reached through the object without a transform

    // Moved again before anything below was read: the dirty child and its subtree are skipped.
    rootT->SetLocalPosition(qx::Vector3(6.0f, 0.0f, 0.0f));
    CHECK(rootR->reads == r0 + 2);
    // Skipping is sound because everything below a dirty transform was marked when it became
    // dirty, and nothing has read it since.
    CHECK(leafR->reads == l0 + 1);
    // Shows that the skipped walk loses nothing, as the lazy read picks up the second move. This
    // read also cleans mid, which the next step relies on.
    CHECK(midT->GetPosition() == qx::Vector3(6.0f, 0.0f, 0.0f));

    // Once read, the child is clean and the next move walks into it again.
    rootT->SetLocalPosition(qx::Vector3(7.0f, 0.0f, 0.0f));
    CHECK(leafR->reads == l0 + 2);

    SECTION("a renderer under a moved transform is indexed at its new world place")
    {
        auto renderedChild = MakeObject("renderedChild", root);
        auto childT = WithTransform(renderedChild);
        auto childR = std::make_shared<CountingRenderer>();
        renderedChild->AddComponent(childR);
        childT->SetLocalPosition(qx::Vector3(0.0f, 1.0f, 0.0f));
        rootT->SetLocalPosition(qx::Vector3(100.0f, 0.0f, 0.0f));
        std::vector<MeshRenderer*> found;
        // The child now belongs at (100, 1, 0), and the box reaches 0.1 around that point. An
        // entry left at the place before the move, (7, 1, 0), would be missed. The root's own
        // sphere at (100, 0, 0) ends at y = 0.5, below the box.
        scene->enabledMeshRenderersTree.IterateIntersection(
            AABB(qx::Vector3(99.9f, 0.9f, -0.1f), qx::Vector3(100.1f, 1.1f, 0.1f)),
            [&](MeshRenderer* const& r) { found.push_back(r); });
        CHECK(std::find(found.begin(), found.end(), childR.get()) != found.end());
    }
    scene->Term();
}

TEST_CASE("Transform SetMatrix is read back bit for bit, with or without a parent", "[scene]")
{
    mathtest::TestRng rng(4242);
    auto parent = MakeObject("parent");
    auto pt = WithTransform(parent);
    auto child = MakeObject("child", parent);
    auto ct = WithTransform(child);
    for (int i = 0; i < 50; ++i)
    {
        pt->SetMatrix(RandomPose(rng, 0.5f, 3.0f));
        const qx::Matrix4 m = RandomPose(rng, 0.1f, 4.0f);
        ct->SetMatrix(m);
        // Going through the local matrix, by the parent's inverse and back, would round. Equality
        // of every bit therefore needs the world matrix kept just as it was given.
        CHECK(BitEqual(ct->GetMatrix(), m));
        pt->SetMatrix(m);
        // The same must hold for a transform that has a child below it but no parent above.
        CHECK(BitEqual(pt->GetMatrix(), m));
    }
    // A root's local matrix gives its scale at once.
    pt->SetLocalMatrix(qx::Matrix4::Transform(Vector3_zero, qx::Matrix3(), qx::Vector3(2.0f, 3.0f, 4.0f)));
    CHECK(pt->GetScale() == qx::Vector3(2.0f, 3.0f, 4.0f));
}

TEST_CASE("Transform SetPositionAndRotation gives what SetPosition then SetRotation give, with or without a parent", "[scene]")
{
    mathtest::TestRng rng(977);
    auto parent = MakeObject("parent");
    auto pt = WithTransform(parent);
    // Two children of the parent: one set in one call, one in two.
    auto bt = WithTransform(MakeObject("both", parent));
    auto st = WithTransform(MakeObject("steps", parent));
    for (int i = 0; i < 50; ++i)
    {
        // Every other round the parent has an identity pose, as at a root.
        pt->SetMatrix(i % 2 == 0 ? RandomPose(rng, 0.5f, 3.0f) : qx::Matrix4());
        // The scale is set before the placement, so both ways of placing have to carry an existing
        // scale along.
        const qx::Vector3 scale = rng.InBox({0.2f, 0.2f, 0.2f}, {2, 2, 2});
        bt->SetScale(scale);
        st->SetScale(scale);
        const qx::Vector3 position = rng.InBox({-20, -20, -20}, {20, 20, 20});
        const qx::Quaternion rotation = rng.Rotation();
        bt->SetPositionAndRotation(position, rotation);
        st->SetPosition(position);
        st->SetRotation(rotation);
        // Local matrix, world matrix and text are all compared, because the entered values are
        // kept beside the matrix and could differ while the matrices agree.
        CHECK(BitEqual(bt->GetLocalMatrix(), st->GetLocalMatrix()));
        CHECK(BitEqual(bt->GetMatrix(), st->GetMatrix()));
        CHECK(Yaml(*bt) == Yaml(*st));
    }
    // At a root too, where the world matrix follows at once.
    auto root = MakeObject("root");
    auto rt = WithTransform(root);
    rt->SetPositionAndRotation(qx::Vector3(1.0f, 2.0f, 3.0f), qx::Quaternion::FromAngleAxis(0.5f, qx::Vector3(0.0f, 1.0f, 0.0f)));
    auto reference = MakeObject("reference");
    auto ft = WithTransform(reference);
    ft->SetPosition(qx::Vector3(1.0f, 2.0f, 3.0f));
    ft->SetRotation(qx::Quaternion::FromAngleAxis(0.5f, qx::Vector3(0.0f, 1.0f, 0.0f)));
    CHECK(BitEqual(rt->GetMatrix(), ft->GetMatrix()));
}

TEST_CASE("Transform interpolates between fixed-tick poses unless teleported", "[scene]")
{
    Transform t;
    t.SetPosition(qx::Vector3(0.0f, 0.0f, 0.0f));
    // Update takes the present pose as the start of the interpolation. What is set afterwards is
    // the end of it.
    t.Update(); // start of a tick at the origin
    // With no move since Update the current matrix comes back unchanged, without a rounding trip
    // through decomposition and rebuilding.
    CHECK(BitEqual(t.GetInterpolatedRenderMatrix(0.5f), t.GetMatrix())); // not moved this tick
    t.SetPosition(qx::Vector3(10.0f, 0.0f, 0.0f));
    t.SetLocalRotation(qx::Quaternion::FromAngleAxis(1.0f, qx::Vector3(0.0f, 1.0f, 0.0f)));
    const qx::Matrix4 half = t.GetInterpolatedRenderMatrix(0.5f);
    // Element (0, 3) is the x translation: halfway from 0 to 10 is 5. The rotation likewise goes
    // half of 1 radian, to 0.5.
    CHECK(half(0, 3) == Approx(5.0f));
    const qx::Quaternion halfRotation = Transform::RotationOf(half, half.ScaleVector3D());
    // The absolute value keeps the check independent of the sign the angle is reported with.
    CHECK(std::fabs(halfRotation.ToEulerAngles().y) == Approx(0.5f).margin(1e-4));
    // Past 1 the position stays at the current pose while the rotation goes on.
    const qx::Matrix4 beyond = t.GetInterpolatedRenderMatrix(1.5f);
    // At factor 1.5 the position is held at 10, while the angle runs on to 1.5 * 1 = 1.5 radians.
    CHECK(beyond(0, 3) == Approx(10.0f));
    CHECK(std::fabs(Transform::RotationOf(beyond, beyond.ScaleVector3D()).ToEulerAngles().y) ==
          Approx(1.5f).margin(1e-4));
    t.SetTeleportedFlag();
    // Factor 0 matters most here: without the flag it would give the pose at the start of the
    // tick, and the object would be seen sliding across the jump.
    for (const float f : {0.0f, 0.3f, 1.0f, 2.0f})
        CHECK(BitEqual(t.GetInterpolatedRenderMatrix(f), t.GetMatrix()));
    t.Update();
    // The flag lasts until the next Update, so the following tick interpolates again.
    CHECK_FALSE(t.HasTeleportedFlag());
}

TEST_CASE("Transform zero scales give finite rotations", "[scene]")
{
    const qx::Quaternion turn = qx::Quaternion::FromAngleAxis(0.7f, qx::Vector3(0.0f, 0.0f, 1.0f));
    struct Case
    {
        const char* name;
        qx::Vector3 scale;
        // With one axis scaled to zero, the other two still determine the third, being
        // perpendicular to it. With two gone the turn is lost: the remaining z axis is the axis of
        // the turn and looks the same at any angle.
        bool keepsRotation;
    };
    const Case cases[] = {{"one zero axis", {0.0f, 1.0f, 1.0f}, true},
                          {"another zero axis", {2.0f, 2.0f, 0.0f}, true},
                          {"two zero axes", {0.0f, 0.0f, 1.0f}, false},
                          {"all zero", {0.0f, 0.0f, 0.0f}, false}};
    for (const Case& c : cases)
    {
        INFO(c.name);
        Transform t;
        t.SetLocalRotation(turn);
        // Set after the rotation, so the scale setter itself has to leave the turn in place while
        // it flattens an axis.
        t.SetScale(c.scale);
        const qx::Quaternion world = t.GetRotation();
        const qx::Quaternion local = t.GetLocalRotation();
        CHECK(Finite(world));
        CHECK(Finite(local));
        const qx::Vector3 euler = t.GetLocalEulerAngles();
        CHECK((std::isfinite(euler.x) && std::isfinite(euler.y) && std::isfinite(euler.z)));
        if (c.keepsRotation)
            CHECK(euler.z == Approx(0.7f).margin(1e-5));
        // Interpolation has to cope with the flattened matrix as well; dividing by a zero axis
        // length would spread NaN through the elements.
        const qx::Matrix4 m = t.GetInterpolatedRenderMatrix(0.5f);
        for (int i = 0; i < 16; ++i)
            CHECK(std::isfinite(m(i)));
    }
}

TEST_CASE("Transform YAML form keeps the values as entered", "[scene]")
{
    SECTION("euler 90, 0, 0 reads back exactly")
    {
        Transform t;
        REQUIRE(Read(t, "  euler: [90, 0, 0]\n"));
        // Only the key that was read is written, and as 90 rather than a value converted to
        // radians and back.
        CHECK(Yaml(t) == "Transform:\n  euler: [90, 0, 0]\n");
        // The text holds degrees and the getter gives radians: 90 degrees is 1.5707964.
        CHECK(t.GetLocalEulerAngles().x == Approx(1.5707964f));
    }
    SECTION("a negative scale keeps its sign, the decomposition reports its size")
    {
        Transform t;
        REQUIRE(Read(t, "  pos: [1, 2, 3]\n  scale: [-2, 1, 0.5]\n"));
        CHECK(Yaml(t) == "Transform:\n  pos: [1, 2, 3]\n  scale: [-2, 1, 0.5]\n");
        CHECK(t.GetLocalScale() == qx::Vector3(-2.0f, 1.0f, 0.5f));
        // Axis lengths cannot be negative, so the matrix alone yields 2 for the entered -2. The
        // sign survives only in the entered value.
        CHECK(t.GetLocalMatrix().ScaleVector3D() == qx::Vector3(2.0f, 1.0f, 0.5f));
        Transform set;
        set.SetScale(qx::Vector3(1.0f, -3.0f, 1.0f));
        CHECK(Yaml(set).find("scale: [1, -3, 1]") != std::string::npos);
        set.SetLocalRotation(qx::Quaternion::FromAngleAxis(0.25f, qx::Vector3(1.0f, 0.0f, 0.0f)));
        // A new rotation must rebuild the matrix from the entered scale. Taking the scale from the
        // matrix would turn -3 into 3.
        CHECK(set.GetLocalScale() == qx::Vector3(1.0f, -3.0f, 1.0f));
        CHECK(Yaml(set).find("scale: [1, -3, 1]") != std::string::npos);
    }
    SECTION("only the keys read are written back, and a missing key keeps its value")
    {
        Transform t;
        t.SetScale(qx::Vector3(4.0f, 4.0f, 4.0f));
        REQUIRE(Read(t, "  pos: [5, 6, 7]\n"));
        // The scale of 4 set before the read is still in force but is not written, as the text
        // being read decides which keys are kept.
        CHECK(Yaml(t) == "Transform:\n  pos: [5, 6, 7]\n");
        CHECK(t.GetLocalScale() == qx::Vector3(4.0f, 4.0f, 4.0f));
        CHECK(t.GetLocalPosition() == qx::Vector3(5.0f, 6.0f, 7.0f));
    }
    SECTION("an entry that does not parse, and a list too short, keep the values they would set")
    {
        Transform t;
        t.SetLocalPosition(qx::Vector3(4.0f, 5.0f, 6.0f));
        t.SetScale(qx::Vector3(2.0f, 2.0f, 2.0f));
        REQUIRE(Read(t, "  pos: [1, oops, 3]\n  euler: [0, 0, 0]\n  scale: [3, 3]\n"));
        // A bad entry costs only itself: x and z are taken from the text, and y stays 5.
        CHECK(t.GetLocalPosition() == qx::Vector3(1.0f, 5.0f, 3.0f));
        // A list of two entries is rejected as a whole, so x and y do not become 3.
        CHECK(t.GetLocalScale() == qx::Vector3(2.0f, 2.0f, 2.0f));
        // A whole text sets everything, whatever was there before.
        REQUIRE(Read(t, "  pos: [7, 8, 9]\n  euler: [0, 90, 0]\n  scale: [1, 0.5, 1]\n"));
        CHECK(t.GetLocalPosition() == qx::Vector3(7.0f, 8.0f, 9.0f));
        CHECK(t.GetLocalScale() == qx::Vector3(1.0f, 0.5f, 1.0f));
        CHECK(t.GetLocalEulerAngles().y == Approx(1.5707964f));
    }
    SECTION("after SetLocalRotation or SetLocalMatrix all three keys come from the matrix")
    {
        Transform t;
        REQUIRE(Read(t, "  pos: [1, 0, 0]\n"));
        // The rotation is the identity and changes nothing visible, yet the keys euler and scale
        // now appear beside the one that was read.
        t.SetLocalRotation(qx::Quaternion());
        const std::string text = Yaml(t);
        CHECK(text.find("pos: [1, 0, 0]") != std::string::npos);
        CHECK(text.find("euler: [0, 0, 0]") != std::string::npos);
        CHECK(text.find("scale: [1, 1, 1]") != std::string::npos);
        t.SetLocalMatrix(qx::Matrix4());
        CHECK(Yaml(t) == "Transform:\n  pos: [0, 0, 0]\n  euler: [0, 0, 0]\n  scale: [1, 1, 1]\n");
    }
}

TEST_CASE("Transform angles survive repeated reads and writes unchanged", "[scene]")
{
    const char* const bodies[] = {
        "  euler: [10, 20, 30]\n",
        "  euler: [-45, 33.3, 179.9]\n",
        "  pos: [1, 2, 3]\n  euler: [0.1, 12.5, -90]\n  scale: [1, 2, 1]\n",
        "  euler: [1, 7, 359]\n",
    };
    for (const char* body : bodies)
    {
        CAPTURE(body);
        const std::string expected = std::string("Transform:\n") + body;
        std::string text = expected;
        for (int round = 0; round < 5; ++round)
        {
            Transform t;
            // Read adds the header itself, so it is cut off here. A new Transform each round means
            // that only the text carries over, and any drift would build up over the five rounds.
            REQUIRE(Read(t, text.substr(std::strlen("Transform:\n"))));
            text = Yaml(t);
            CHECK(text == expected);
        }
    }
}
