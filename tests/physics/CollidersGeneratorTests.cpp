// The colliders generator: which objects get a triangle collider and a static body, in what
// order, and what an edited scene or a second enable does.

#include <catch2/catch.hpp>

#include "MeshPhysicsTestSupport.h"
#include "PhysicsTestSupport.h"
#include "TestLogCapture.h"

#include "mesh/MeshRenderer.h"
#include "physics/BulletInternals.h"
#include "physics/CollidersGenerator.h"
#include "physics/MeshCollider.h"
#include "physics/MeshColliderStorageSystem.h"

using namespace physics_tests;

namespace
{
// A physics workspace whose mesh collider storage lives exactly as long as the fixture. The base,
// which holds the scene and the world, is built before the storage is initialised, and the
// destructor body terminates the storage before the base is torn down.
struct GeneratorWorkspace : PhysicsWorkspace
{
    explicit GeneratorWorkspace(bool editMode = false)
        : PhysicsWorkspace(Layers(), editMode)
    {
        storage.Init();
    }
    ~GeneratorWorkspace() { storage.Term(); }

    // Static because it supplies an argument to the base constructor, before this object's own
    // members exist. The extra layer goes at the end, so the default ones keep their indexes.
    static std::vector<PhysicsLayer> Layers()
    {
        std::vector<PhysicsLayer> layers = DefaultLayers();
        PhysicsLayer geometry;
        geometry.name = "staticGeom";
        geometry.collideWith = {"all"};
        geometry.isStatic = true;
        layers.push_back(geometry);
        return layers;
    }
    MeshColliderStorageSystem storage;
};

// Returns an object that is not yet in a scene. A null mesh still leaves a renderer on it, and a
// null parent leaves it a root.
std::shared_ptr<GameObject> Drawn(const std::string& tag, const std::shared_ptr<Mesh>& mesh, const qx::Vector3& at,
                                  const std::shared_ptr<GameObject>& parent)
{
    auto go = MakePlaced(tag, at);
    auto renderer = std::make_shared<MeshRenderer>();
    renderer->mesh = mesh;
    go->AddComponent(renderer);
    if (parent)
        go->SetParent(parent);
    return go;
}

// Tests assignability rather than an exact type match, and skips null component entries.
int CountOf(const GameObject& go, const ReflectedTypeBase* type)
{
    int count = 0;
    for (const auto& component : go.GetComponents())
        if (component && ReflectedTypeBase::IsAssignable(type, component->GetType()))
            ++count;
    return count;
}
} // namespace

TEST_CASE("The colliders generator gives drawn objects without collision a static mesh body", "[physics]")
{
    // The whole test case runs once per value, each time with a fresh workspace.
    const bool editMode = GENERATE(false, true);
    INFO((editMode ? "edit mode" : "play mode"));
    GeneratorWorkspace w(editMode);
    auto floor = MakeFloorMesh("floor");
    auto cube = MakeCubeMesh("cube");

    auto root = Drawn("root", floor, qx::Vector3(0.0f, 0.0f, 0.0f), nullptr);
    auto generator = std::make_shared<CollidersGenerator>();
    generator->physicsLayer = "staticGeom";
    root->AddComponent(generator);
    // A collider without a body: the generator is still expected to add both a mesh collider and a
    // static body here.
    auto withBox = Drawn("withBox", cube, qx::Vector3(3.0f, 0.5f, 0.0f), root);
    AddBox(withBox, qx::Vector3(1.0f, 1.0f, 1.0f), qx::Vector3(0.0f, 1.0f, 0.0f));
    // An object that already has a body, which must be left as it is.
    auto withBody = Drawn("withBody", cube, qx::Vector3(-3.0f, 0.5f, 0.0f), root);
    AddSphere(withBody, 0.5f);
    AddBody(withBody, true);
    // The renderer without a mesh gets nothing itself, but its child must still be reached through
    // it.
    auto noMesh = Drawn("noMesh", nullptr, qx::Vector3(0.0f, 0.0f, 5.0f), root);
    auto grandchild = Drawn("grandchild", cube, qx::Vector3(0.0f, 0.5f, 5.0f), noMesh);
    // The hierarchy is complete before it joins the scene, and the checks below expect the
    // generated components at once, without a tick.
    w.scene->AddGameObject(root);

    // withBody is left out of this loop because it carries a body of its own in either mode.
    if (editMode)
    {
        // Not run while a scene is edited.
        for (const auto& go : {root, withBox, grandchild})
            CHECK(CountOf(*go, RigidBody::TypeOf()) == 0);
        return;
    }
    for (const auto& go : {root, withBox, grandchild})
    {
        INFO(go->tag);
        REQUIRE(CountOf(*go, MeshCollider::TypeOf()) == 1);
        REQUIRE(CountOf(*go, RigidBody::TypeOf()) == 1);
        auto collider = go->GetComponent<MeshCollider>();
        CHECK(collider->mesh == go->GetComponent<MeshRenderer>()->mesh);
        CHECK_FALSE(collider->isConvex);
        auto rb = go->GetComponent<RigidBody>();
        CHECK(rb->isStatic);
        CHECK(rb->layer == "staticGeom");
        REQUIRE(rb->GetBulletState());
        CHECK(rb->GetBulletState()->body->getUserIndex() == 1);
        // The collider came before the body.
        const auto& components = go->GetComponents();
        CHECK(std::find(components.begin(), components.end(), collider) <
              std::find(components.begin(), components.end(), std::static_pointer_cast<Component>(rb)));
    }
    // The box and the mesh make one body.
    CHECK(withBox->GetComponent<RigidBody>()->GetBulletState()->body->getCollisionShape()->getShapeType() ==
          COMPOUND_SHAPE_PROXYTYPE);
    CHECK(CountOf(*withBody, MeshCollider::TypeOf()) == 0);
    CHECK(CountOf(*withBody, RigidBody::TypeOf()) == 1);
    CHECK(CountOf(*noMesh, MeshCollider::TypeOf()) == 0);
    CHECK(CountOf(*noMesh, RigidBody::TypeOf()) == 0);
    // The bodies are those of root, withBox and grandchild, plus the one withBody brought along.
    CHECK(w.world->GetBodyCount() == 4);

    // Generated geometry holds bodies: a ball dropped on the root's floor rests on it.
    auto ball = MakePlaced("ball", qx::Vector3(-1.0f, 2.0f, -1.0f));
    // The floor lies at y = 0, so a ball of radius 0.5 dropped from y = 2 comes to rest with its
    // centre at 0.5.
    AddSphere(ball, 0.5f);
    auto ballBody = AddBody(ball);
    w.scene->AddGameObject(ball);
    w.Tick(90);
    CHECK(ballBody->GetPosition().y == Approx(0.5f).margin(0.02));

    SECTION("enabling the generator again adds nothing")
    {
        // By now each of these objects has a body and a mesh collider, so a second pass must
        // neither duplicate nor lose them.
        generator->SetEnabled(false);
        generator->SetEnabled(true);
        for (const auto& go : {root, withBox, grandchild})
        {
            CHECK(CountOf(*go, MeshCollider::TypeOf()) == 1);
            CHECK(CountOf(*go, RigidBody::TypeOf()) == 1);
        }
    }
}
