// The Animator on a three-bone chain (root, mid, tip, one unit apart along y, on an object at
// x = 5): clip time and speed, parking, the pose without a clip, switching clips, and bone
// orders and component orders that must not change the matrices.

#include <catch2/catch.hpp>

#include "MeshTestSupport.h"
#include "TestLogCapture.h"

#include "mesh/Animator.h"
#include "mesh/Mesh.h"
#include "mesh/MeshAnimation.h"
#include "mesh/MeshRenderer.h"
#include "scene/Scene.h"
#include "scene/SceneTestSupport.h"
#include "scene/Time.h"
#include "scene/Transform.h"
#include "serialization/TextSerializer.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr float kPi = 3.14159265358979f;

qx::Matrix4 Translation(float x, float y, float z)
{
    qx::Matrix4 m;
    m.SetColumn(3, qx::Vector4(x, y, z, 1.0f));
    return m;
}

/// The chain's bones in the given order of names (each keeps its idx and parent).
std::shared_ptr<Mesh> ChainMesh(const std::vector<std::string>& order = {"root", "mid", "tip"})
{
    auto mesh = std::make_shared<Mesh>(mesh_tests::MakeGridMesh("chain", 6, 0, 2));
    const std::vector<std::string> names = {"root", "mid", "tip"};
    for (const std::string& name : order)
    {
        const int idx = int(std::find(names.begin(), names.end(), name) - names.begin());
        Mesh::BoneInfo bone;
        bone.name = name;
        bone.idx = idx;
        bone.parentBoneIdx = idx - 1;
        bone.initialLocal = Translation(0.0f, 1.0f, 0.0f);
        bone.offset = Translation(0.0f, -float(idx + 1), 0.0f); // inverse bind: the chain stands along y
        mesh->bones.push_back(bone);
    }
    return mesh;
}

qx::Quaternion AboutZ(float degrees)
{
    const float half = degrees * kPi / 360.0f;
    return qx::Quaternion(0.0f, 0.0f, std::sin(half), std::cos(half));
}

/// "mid" turns from 0 to 90 degrees about z over one second; "root" and "tip" are not animated.
std::shared_ptr<MeshAnimation> BendClip(float fullTurnDegrees = 90.0f)
{
    auto clip = std::make_shared<MeshAnimation>();
    clip->name = "bend";
    clip->channelNames = {"mid"};
    AnimationKeyframe a, b;
    a.time = 0.0f;
    a.transform.position = qx::Vector3(0.0f, 1.0f, 0.0f);
    b = a;
    b.time = 1.0f;
    b.transform.rotation = AboutZ(fullTurnDegrees);
    clip->channelKeyframes = {{a, b}};
    return clip;
}

struct Rig
{
    std::shared_ptr<Scene> scene;
    std::shared_ptr<GameObject> go;
    std::shared_ptr<Transform> transform;
    std::shared_ptr<MeshRenderer> renderer;
    std::shared_ptr<Animator> animator;
};

/// An object at (5, 0, 0) with a renderer of mesh and an animator, added to a new scene.
Rig MakeRig(const std::shared_ptr<Mesh>& mesh, const std::shared_ptr<MeshAnimation>& clip, bool animatorFirst = false, bool withRenderer = true)
{
    Rig rig;
    rig.scene = scene_tests::MakeScene();
    rig.go = scene_tests::MakeObject("rig");
    rig.transform = rig.go->AddComponent<Transform>();
    rig.transform->SetPosition(qx::Vector3(5.0f, 0.0f, 0.0f));
    if (animatorFirst)
        rig.animator = rig.go->AddComponent<Animator>();
    if (withRenderer)
    {
        rig.renderer = rig.go->AddComponent<MeshRenderer>();
        rig.renderer->mesh = mesh;
    }
    if (!animatorFirst)
        rig.animator = rig.go->AddComponent<Animator>();
    rig.animator->defaultAnimation = clip;
    rig.scene->AddGameObject(rig.go);
    return rig;
}

/// One fixed tick of the animator with the scene clock's step at 1/60 s.
void Tick(const Rig& rig)
{
    SceneTime* clock = SceneSystem<SceneTime>::Get(rig.scene);
    REQUIRE(clock);
    clock->m_deltaTime = 1.0 / 60.0;
    rig.animator->Update();
}

/// Where the final matrix of bone idx takes that bone's bind position (0, idx + 1, 0).
qx::Vector3 SkinnedJoint(const MeshRenderer& renderer, int idx)
{
    return renderer.bonesFinalMatrices[size_t(idx)] * qx::Vector3(0.0f, float(idx + 1), 0.0f);
}

void CheckPoint(const qx::Vector3& p, float x, float y, float z)
{
    CHECK(p.x == Approx(x).margin(1e-4));
    CHECK(p.y == Approx(y).margin(1e-4));
    CHECK(p.z == Approx(z).margin(1e-4));
}

/// The chain's joints for mid turned by degrees: root at (5, 1), mid at (5, 2), tip one unit on.
void CheckBent(const MeshRenderer& renderer, float degrees)
{
    const float a = degrees * kPi / 180.0f;
    CheckPoint(renderer.bonesWorldMatrices[0] * qx::Vector3(0.0f, 0.0f, 0.0f), 5.0f, 1.0f, 0.0f);
    CheckPoint(renderer.bonesWorldMatrices[1] * qx::Vector3(0.0f, 0.0f, 0.0f), 5.0f, 2.0f, 0.0f);
    CheckPoint(renderer.bonesWorldMatrices[2] * qx::Vector3(0.0f, 0.0f, 0.0f), 5.0f - std::sin(a), 2.0f + std::cos(a), 0.0f);
    CheckPoint(SkinnedJoint(renderer, 0), 5.0f, 1.0f, 0.0f);
    CheckPoint(SkinnedJoint(renderer, 1), 5.0f, 2.0f, 0.0f);
    CheckPoint(SkinnedJoint(renderer, 2), 5.0f - std::sin(a), 2.0f + std::cos(a), 0.0f);
    // A point one unit past mid along the unbent chain (the tip's bind position) follows mid's turn.
    const qx::Vector3 p = renderer.bonesFinalMatrices[1] * qx::Vector3(0.0f, 3.0f, 0.0f);
    CheckPoint(p, 5.0f - std::sin(a), 2.0f + std::cos(a), 0.0f);
}
} // namespace

TEST_CASE("The animator advances clip time by speed and poses the chain", "[animation]")
{
    scene_tests::RegistryScope registry;
    struct Row
    {
        float speed;
        int ticks;
        float time;
        float degrees;
    };
    const std::vector<Row> rows = {
        {2.0f, 1, 1.0f / 30.0f, 3.0f},
        {2.0f, 6, 0.2f, 18.0f},
        {0.0f, 5, 0.0f, 0.0f},
        // Backwards: -1/60 wraps to 59/60 of the clip.
        {-1.0f, 1, -1.0f / 60.0f, 90.0f * 59.0f / 60.0f},
    };
    for (const Row& row : rows)
    {
        INFO("speed " << row.speed << ", " << row.ticks << " ticks");
        Rig rig = MakeRig(ChainMesh(), BendClip());
        rig.animator->speed = row.speed;
        REQUIRE(rig.animator->currentAnimation == rig.animator->defaultAnimation);
        CheckBent(*rig.renderer, 0.0f); // the bind pose after enable
        for (int i = 0; i < row.ticks; ++i)
            Tick(rig);
        CHECK(rig.animator->currentTime == Approx(row.time).margin(1e-6));
        CHECK(rig.renderer->bonesValid);
        CheckBent(*rig.renderer, row.degrees);
        rig.scene->Term();
    }
}

TEST_CASE("The animator keeps the previous tick's skinning matrices", "[animation]")
{
    scene_tests::RegistryScope registry;
    Rig rig = MakeRig(ChainMesh(), BendClip());
    Tick(rig);
    const std::vector<qx::Matrix4> first = rig.renderer->bonesFinalMatrices;
    Tick(rig);
    REQUIRE(rig.renderer->bonesFinalMatricesPrevFrame.size() == 3);
    for (size_t i = 0; i < 3; ++i)
        for (int e = 0; e < 16; ++e)
            CHECK(rig.renderer->bonesFinalMatricesPrevFrame[i](e) == first[i](e));
    // The tip moved between the two ticks.
    CHECK(rig.renderer->bonesFinalMatrices[2](12) != first[2](12));
    rig.scene->Term();
}

TEST_CASE("The animator parks on an object without a renderer until it is enabled again", "[animation]")
{
    scene_tests::RegistryScope registry;
    Rig rig = MakeRig(ChainMesh(), BendClip(), false, false);
    CHECK(rig.animator->HasFlag(Component::Flags::IgnoreUpdate));
    CHECK(rig.animator->sparseIndex[Component::SparseIndex::Update] == Component::kNoSlot); // not in the update set
    rig.animator->currentAnimation = BendClip();
    rig.scene->Update();
    CHECK(rig.animator->currentTime == 0.0f); // never updated

    // A renderer added later takes effect at the next enable.
    auto renderer = rig.go->AddComponent<MeshRenderer>();
    renderer->mesh = ChainMesh();
    rig.scene->Update();
    CHECK(rig.animator->currentTime == 0.0f);
    rig.animator->SetEnabled(false);
    rig.animator->SetEnabled(true);
    CHECK_FALSE(rig.animator->HasFlag(Component::Flags::IgnoreUpdate));
    CHECK(rig.animator->sparseIndex[Component::SparseIndex::Update] != Component::kNoSlot);
    rig.scene->Update();
    const SceneTime* clock = SceneSystem<SceneTime>::Get(rig.scene);
    REQUIRE(clock);
    REQUIRE(clock->deltaTime() > 0.0);
    CHECK(rig.animator->currentTime == Approx(clock->deltaTime()));
    CheckBent(*renderer, 90.0f * float(clock->deltaTime()));

    SECTION("a renderer without a mesh parks it too")
    {
        renderer->mesh = nullptr;
        rig.animator->SetEnabled(false);
        rig.animator->SetEnabled(true);
        CHECK(rig.animator->HasFlag(Component::Flags::IgnoreUpdate));
    }
    rig.scene->Term();
}

TEST_CASE("Without a clip each tick still recomputes the skin from the object's transform", "[animation]")
{
    scene_tests::RegistryScope registry;
    Rig rig = MakeRig(ChainMesh(), nullptr);
    CHECK_FALSE(rig.animator->currentAnimation);
    Tick(rig);
    const qx::Matrix4 before = rig.renderer->bonesFinalMatrices[2];
    rig.transform->SetPosition(qx::Vector3(-1.0f, 0.0f, 2.0f));
    Tick(rig);
    CheckPoint(SkinnedJoint(*rig.renderer, 2), -1.0f, 3.0f, 2.0f);
    for (int e = 0; e < 16; ++e)
        CHECK(rig.renderer->bonesFinalMatricesPrevFrame[2](e) == before(e));
    CHECK(rig.animator->currentTime == 0.0f);
    rig.scene->Term();
}

TEST_CASE("SetAnimation keeps the clip time and bones without a channel keep their pose", "[animation]")
{
    scene_tests::RegistryScope registry;
    Rig rig = MakeRig(ChainMesh(), BendClip());
    rig.animator->speed = 0.0f;
    rig.animator->currentTime = 3.2f;
    // The second clip turns mid by 120 degrees over its second: at 3.2 it is 0.2 in, 24 degrees.
    rig.animator->SetAnimation(BendClip(120.0f));
    Tick(rig);
    CHECK(rig.animator->currentTime == 3.2f);
    CheckBent(*rig.renderer, 24.0f);

    SECTION("ResetTime restarts the clip")
    {
        rig.animator->ResetTime();
        Tick(rig);
        CheckBent(*rig.renderer, 0.0f);
    }
    SECTION("a channel without keyframes leaves its bone alone")
    {
        auto empty = BendClip();
        empty->channelKeyframes[0].clear();
        rig.animator->SetAnimation(empty);
        Tick(rig);
        CheckBent(*rig.renderer, 24.0f);
    }
    SECTION("a bone the clip does not name keeps its last sampled matrix")
    {
        auto other = BendClip();
        other->channelNames = {"elsewhere"};
        rig.animator->SetAnimation(other);
        rig.animator->currentTime = 0.5f;
        Tick(rig);
        CheckBent(*rig.renderer, 24.0f);
    }
    rig.scene->Term();
}

TEST_CASE("Bone order and component order do not change the animator's matrices", "[animation]")
{
    scene_tests::RegistryScope registry;
    Rig reference = MakeRig(ChainMesh(), BendClip());
    reference.animator->currentTime = 0.25f;
    Tick(reference);
    CheckBent(*reference.renderer, 90.0f * (0.25f + 1.0f / 60.0f));

    struct Case
    {
        const char* what;
        std::vector<std::string> order;
        bool animatorFirst;
    };
    const std::vector<Case> cases = {
        {"children listed before their parents", {"tip", "mid", "root"}, false},
        {"the parent between its children", {"mid", "tip", "root"}, false},
        {"the animator enabled before the renderer sized its arrays", {"root", "mid", "tip"}, true},
        {"both at once", {"tip", "root", "mid"}, true},
    };
    for (const Case& c : cases)
    {
        INFO(c.what);
        Rig rig = MakeRig(ChainMesh(c.order), BendClip(), c.animatorFirst);
        REQUIRE(rig.renderer->bonesFinalMatrices.size() == 3);
        rig.animator->currentTime = 0.25f;
        Tick(rig);
        for (size_t i = 0; i < 3; ++i)
            for (int e = 0; e < 16; ++e)
            {
                CHECK(rig.renderer->bonesWorldMatrices[i](e) == Approx(reference.renderer->bonesWorldMatrices[i](e)).margin(1e-6));
                CHECK(rig.renderer->bonesFinalMatrices[i](e) == Approx(reference.renderer->bonesFinalMatrices[i](e)).margin(1e-6));
            }
        rig.scene->Term();
    }
    reference.scene->Term();
}

TEST_CASE("A parent cycle among the bones is broken with a warning", "[animation]")
{
    scene_tests::RegistryScope registry;
    auto mesh = ChainMesh();
    mesh->bones[0].parentBoneIdx = 2; // root -> tip -> mid -> root
    qxtest::LogCapture log;
    Rig rig = MakeRig(mesh, nullptr);
    Tick(rig);
    CHECK(log.Count(LogLevel::Warning, "closes a parent cycle") == 1);
    // One bone of the cycle is posed as a root; every bone got a world matrix from the chain.
    int roots = 0;
    for (size_t i = 0; i < 3; ++i)
    {
        const qx::Vector3 p = rig.renderer->bonesWorldMatrices[i] * qx::Vector3(0.0f, 0.0f, 0.0f);
        CHECK(p.x == Approx(5.0f));
        roots += p.y == Approx(1.0f) ? 1 : 0;
    }
    CHECK(roots == 1);
    // Computed once per mesh: later ticks do not warn again.
    Tick(rig);
    CHECK(log.Count(LogLevel::Warning, "closes a parent cycle") == 1);
    rig.scene->Term();
}

TEST_CASE("The animator's reflection", "[animation]")
{
    scene_tests::RegistryScope registry;
    const ReflectedTypeBase* type = Animator::TypeOf();
    CHECK(std::string(type->GetName()) == "Animator");
    CHECK(type->GetParentType() == Component::TypeOf());
    std::vector<std::string> fields;
    for (const ReflectedField& field : type->fields)
        fields.push_back(field.name);
    CHECK(fields == std::vector<std::string>{"speed", "defaultAnimation"});
    const auto* attribute = static_cast<const ComponentAttribute*>(type->FindAttribute(ComponentAttribute::TypeOf()));
    REQUIRE(attribute);
    CHECK(attribute->hasUpdate);
    CHECK_FALSE(attribute->hasRenderUpdate);
    CHECK(type->FindAttribute(ExecuteInEditModeAttribute::TypeOf()));
    std::vector<std::string> methods;
    for (const ReflectedMethod& method : type->GetMethods())
        methods.push_back(method.name);
    REQUIRE(methods.size() >= 2); // its own first, then Component's
    CHECK(std::vector<std::string>(methods.begin(), methods.begin() + 2) == std::vector<std::string>{"SetAnimation", "ResetTime"});

    // The bound methods reach the object; the fields read from text.
    Animator animator;
    animator.currentTime = 2.0f;
    auto clip = BendClip();
    void* args[] = {&clip};
    type->GetMethods()[0].Invoke(&animator, nullptr, args);
    CHECK(animator.currentAnimation == clip);
    CHECK(animator.currentTime == 2.0f);
    type->GetMethods()[1].Invoke(&animator, nullptr, nullptr);
    CHECK(animator.currentTime == 0.0f);
    REQUIRE(TextSerializer::DeserializeFromString(type, &animator, "speed: 2.5\ndefaultAnimation: null\n"));
    CHECK(animator.speed == 2.5f);
    CHECK_FALSE(animator.defaultAnimation);
}
