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

#include <algorithm>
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

/// Where cube i of count starts in the box-column scene: cols = count / 5 columns on a square
/// grid of g = ceil(sqrt(cols)) a side, centred on the origin 1.5 m apart; cube i stands in
/// column c = i mod cols at layer i / cols, 1 + 1.5·layer + 0.25·(c mod 4) high, so every cube
/// drops a little onto the one below, and is turned by 10°·(i mod 9) about Y.
struct BoxColumnPose
{
    qx::Vector3 position;
    float yawRadians;
};

inline BoxColumnPose BoxColumnPoseOf(int i, int count)
{
    const int columns = std::max(1, count / 5);
    int side = 1;
    while (side * side < columns)
        ++side;
    const float half = 0.5f * static_cast<float>(side - 1);
    const int column = i % columns;
    const int layer = i / columns;
    BoxColumnPose pose;
    pose.position = qx::Vector3((static_cast<float>(column % side) - half) * 1.5f,
                                1.0f + 1.5f * static_cast<float>(layer) + 0.25f * static_cast<float>(column % 4),
                                (static_cast<float>(column / side) - half) * 1.5f);
    pose.yawRadians = 0.174532925f * static_cast<float>(i % 9);
    return pose;
}

/// The benchmark and determinism scene of a peer engine: a ground box 200 × 2 × 200 at y -1
/// and count 1 m cubes of mass 1 placed by BoxColumnPoseOf, friction 1, damping 0.1.
inline std::vector<std::shared_ptr<RigidBody>> BuildBoxColumns(Scene& scene, int count)
{
    auto ground = MakePlaced("ground", qx::Vector3(0.0f, -1.0f, 0.0f));
    AddBox(ground, qx::Vector3(200.0f, 2.0f, 200.0f));
    auto groundBody = AddBody(ground, true);
    groundBody->friction = 1.0f;
    scene.AddGameObject(ground);

    std::vector<std::shared_ptr<RigidBody>> bodies;
    for (int i = 0; i < count; ++i)
    {
        const BoxColumnPose pose = BoxColumnPoseOf(i, count);
        auto go = MakePlaced("box" + std::to_string(i), pose.position);
        go->transform()->SetRotation(qx::Quaternion::FromAngleAxis(pose.yawRadians, qx::Vector3(0.0f, 1.0f, 0.0f)));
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
