#pragma once
// Fixtures of the physics tests: a running clock and physics system with a given layer table,
// a scene in play (or edit) mode that has its own world, and builders of bodies.

#include "scene/SceneTestSupport.h"

#include "physics/Collider.h"
#include "physics/PhysicsSystem.h"
#include "physics/PhysicsWorld.h"
#include "physics/RigidBody.h"
#include "scene/Time.h"
#include "scene/Transform.h"

#include <memory>
#include <string>
#include <vector>

namespace physics_tests
{
/// The layers most tests use: bodies collide with everything on "default".
inline std::vector<PhysicsLayer> DefaultLayers()
{
    PhysicsLayer everything;
    everything.name = "default";
    everything.collideWith = {"all"};
    return {everything};
}

/// A clock, the physics system with a built table, and one scene with its world.
struct PhysicsWorkspace
{
    explicit PhysicsWorkspace(std::vector<PhysicsLayer> layers = DefaultLayers(), bool editMode = false)
    {
        time.Init();
        physics.Init();
        auto settings = std::make_shared<PhysicsSettings>();
        settings->layers = std::move(layers);
        settings->BuildLayerTable();
        physics.SetSettings(settings);
        scene = std::make_shared<Scene>();
        scene->Init(editMode);
        world = scene->GetSystem<PhysicsWorld>();
    }
    ~PhysicsWorkspace()
    {
        scene->Term();
        scene.reset();
        physics.Term();
    }
    PhysicsWorkspace(const PhysicsWorkspace&) = delete;
    PhysicsWorkspace& operator=(const PhysicsWorkspace&) = delete;

    /// One fixed tick of the scene.
    void Tick(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            scene->Update();
    }

    scene_tests::RegistryScope registry;
    Time time;
    PhysicsSystem physics;
    std::shared_ptr<Scene> scene;
    PhysicsWorld* world = nullptr;
};

/// A detached object with a Transform at position (and scale).
inline std::shared_ptr<GameObject> MakePlaced(const std::string& tag, const qx::Vector3& position,
                                              const qx::Vector3& scale = qx::Vector3(1.0f, 1.0f, 1.0f))
{
    auto go = std::make_shared<GameObject>();
    go->tag = tag;
    auto transform = std::make_shared<Transform>();
    go->AddComponent(transform);
    transform->SetScale(scale);
    transform->SetPosition(position);
    return go;
}

inline std::shared_ptr<BoxCollider> AddBox(const std::shared_ptr<GameObject>& go, const qx::Vector3& size,
                                           const qx::Vector3& center = qx::Vector3(0.0f, 0.0f, 0.0f))
{
    auto box = std::make_shared<BoxCollider>();
    box->size = size;
    box->center = center;
    go->AddComponent(box);
    return box;
}

inline std::shared_ptr<SphereCollider> AddSphere(const std::shared_ptr<GameObject>& go, float radius,
                                                 const qx::Vector3& center = qx::Vector3(0.0f, 0.0f, 0.0f))
{
    auto sphere = std::make_shared<SphereCollider>();
    sphere->radius = radius;
    sphere->center = center;
    go->AddComponent(sphere);
    return sphere;
}

/// Adds a rigid body (dynamic and awake unless said otherwise) as the object's last component.
inline std::shared_ptr<RigidBody> AddBody(const std::shared_ptr<GameObject>& go, bool isStatic = false,
                                          const std::string& layer = "")
{
    auto rb = std::make_shared<RigidBody>();
    rb->isStatic = isStatic;
    rb->activateOnCreation = true;
    rb->layer = layer;
    go->AddComponent(rb);
    return rb;
}

/// A static ground box 40 × 2 × 40 whose top is at y = 0.
inline std::shared_ptr<RigidBody> AddGround(Scene& scene, const std::string& layer = "")
{
    auto go = MakePlaced("ground", qx::Vector3(0.0f, -1.0f, 0.0f));
    AddBox(go, qx::Vector3(40.0f, 2.0f, 40.0f));
    auto rb = AddBody(go, true, layer);
    scene.AddGameObject(go);
    return rb;
}

/// The benchmark and determinism scene of a peer engine: a ground box 200 × 2 × 200 at y -1
/// and count 1 m cubes in columns five high, 1.5 m apart on a square grid, layers 1.5 m apart,
/// each layer staggered by 0.25·(column mod 4) and turned by 10°·(i mod 9) about Y.
inline std::vector<std::shared_ptr<RigidBody>> BuildBoxColumns(Scene& scene, int count)
{
    auto ground = MakePlaced("ground", qx::Vector3(0.0f, -1.0f, 0.0f));
    AddBox(ground, qx::Vector3(200.0f, 2.0f, 200.0f));
    auto groundBody = AddBody(ground, true);
    groundBody->friction = 1.0f;
    scene.AddGameObject(ground);

    std::vector<std::shared_ptr<RigidBody>> bodies;
    const int columns = (count + 4) / 5;
    int side = 1;
    while (side * side < columns)
        ++side;
    for (int i = 0; i < count; ++i)
    {
        const int column = i / 5;
        const int level = i % 5;
        const float stagger = 0.25f * static_cast<float>(column % 4);
        const qx::Vector3 position(1.5f * static_cast<float>(column % side) + stagger, 0.5f + 1.5f * static_cast<float>(level),
                                   1.5f * static_cast<float>(column / side) + stagger);
        auto go = MakePlaced("box" + std::to_string(i), position);
        go->transform()->SetRotation(
            qx::Quaternion::FromAngleAxis(0.174532925f * static_cast<float>(i % 9), qx::Vector3(0.0f, 1.0f, 0.0f)));
        AddBox(go, qx::Vector3(1.0f, 1.0f, 1.0f));
        auto rb = AddBody(go);
        rb->mass = 1.0f;
        rb->friction = 1.0f;
        rb->linearDamping = 0.1f;
        rb->angularDamping = 0.1f;
        bodies.push_back(rb);
        scene.AddGameObject(go);
    }
    return bodies;
}
} // namespace physics_tests
