// Physics world dumps: the input is restored into a world of a ground and three bodies (a
// box, a sphere, a box turned a quarter), which then steps. Seeds: dumps the world writes of
// itself after a few steps.

#include "FuzzSupport.h"

#include "physics/Collider.h"
#include "physics/PhysicsSettings.h"
#include "physics/PhysicsSystem.h"
#include "physics/PhysicsWorld.h"
#include "physics/RigidBody.h"
#include "scene/GameObject.h"
#include "scene/Scene.h"
#include "scene/Time.h"
#include "scene/Transform.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Set once by BuildWorld and used for the rest of the process. The world is not rebuilt between
// inputs, so each one is restored over whatever the previous input left behind.
Time* g_time = nullptr;
PhysicsSystem* g_physics = nullptr;
std::shared_ptr<Scene> g_scene;
PhysicsWorld* g_world = nullptr;

std::shared_ptr<GameObject> Placed(const qx::Vector3& position)
{
    auto go = std::make_shared<GameObject>();
    auto transform = std::make_shared<Transform>();
    go->AddComponent(transform);
    transform->SetPosition(position);
    return go;
}

// Completes an object made by Placed and hands it to the scene. Callers add the collider first,
// the body's fields are set before it becomes a component, and the object enters the scene last,
// with all its parts in place. A static body keeps its default mass.
void AddBody(const std::shared_ptr<GameObject>& go, bool isStatic)
{
    auto rb = std::make_shared<RigidBody>();
    rb->isStatic = isStatic;
    rb->activateOnCreation = true;
    if (!isStatic)
        rb->mass = 1.0f;
    go->AddComponent(rb);
    g_scene->AddGameObject(go);
}

// Runs in dependency order: time and physics first, then the layer settings, then the scene whose
// PhysicsWorld is fetched, and last the bodies, because AddBody needs g_scene.
void BuildWorld()
{
    g_time = new Time();
    g_time->Init();
    g_physics = new PhysicsSystem();
    g_physics->Init();
    auto settings = std::make_shared<PhysicsSettings>();
    PhysicsLayer everything;
    everything.name = "default";
    everything.collideWith = {"all"};
    settings->layers = {everything};
    // The table is built from layers, so it has to follow their assignment.
    settings->BuildLayerTable();
    g_physics->SetSettings(settings);
    g_scene = std::make_shared<Scene>();
    g_scene->Init(false);
    g_world = g_scene->GetSystem<PhysicsWorld>();

    auto ground = Placed(qx::Vector3(0.0f, -1.0f, 0.0f));
    auto groundBox = std::make_shared<BoxCollider>();
    groundBox->size = qx::Vector3(40.0f, 2.0f, 40.0f);
    ground->AddComponent(groundBox);
    AddBody(ground, true);
    auto box = Placed(qx::Vector3(0.0f, 1.0f, 0.0f));
    box->AddComponent(std::make_shared<BoxCollider>());
    AddBody(box, false);
    auto ball = Placed(qx::Vector3(2.0f, 2.0f, 0.0f));
    ball->AddComponent(std::make_shared<SphereCollider>());
    AddBody(ball, false);
    auto turned = Placed(qx::Vector3(-2.0f, 1.5f, 0.0f));
    // The angle is in radians, a quarter turn about the y axis.
    turned->transform()->SetRotation(qx::Quaternion::FromAngleAxis(1.5707963f, qx::Vector3(0.0f, 1.0f, 0.0f)));
    turned->AddComponent(std::make_shared<BoxCollider>());
    AddBody(turned, false);
    g_scene->Update();
}

std::vector<qx_fuzz::Seed> MakeSeeds()
{
    std::vector<qx_fuzz::Seed> seeds;
    // The world is not reset between the passes, so the second dump follows 1 + 20 = 21 updates of
    // this loop. Both passes write the same path; the file is therefore read back before the next
    // pass overwrites it.
    for (int steps : {1, 20})
    {
        for (int i = 0; i < steps; ++i)
            g_scene->Update();
        const std::string path = "seed.physicsState";
        if (g_world && g_world->DumpWorldState(path))
            seeds.push_back({"after_" + std::to_string(steps), qx_fuzz::ReadFile(path)});
    }
    return seeds;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qx_fuzz::InitTypes();
    qx_fuzz::Workspace("world_dump");
    BuildWorld();
    // LLVMFuzzerTestOneInput uses g_world without a check, so a missing world has to stop the run
    // here.
    if (!g_world)
        return 1;
    // MakeSeeds steps and dumps the live world and can only run once BuildWorld is done.
    qx_fuzz::WriteSeedsWhenAsked(&MakeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // LoadWorldState takes a path, so the input goes through a file that every run overwrites.
    qx_fuzz::WriteFile("fuzz.physicsState", data, size);
    // Only a dump that loads is stepped; the three updates make the simulation work with the
    // restored state.
    if (g_world->LoadWorldState("fuzz.physicsState"))
        for (int i = 0; i < 3; ++i)
            g_scene->Update();
    return 0;
}
