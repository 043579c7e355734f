// Physics across engine lifetimes: each run's physics system builds its table and installs
// the library's shared callbacks, the current scene steps its own world, and the run's end
// hands the library's globals back as it found them.

#include <catch2/catch.hpp>

#include "PhysicsTestSupport.h"
#include "app/EngineTestSupport.h"
#include "scene/SceneManager.h"

#include <btBulletDynamicsCommon.h>

using namespace physics_tests;

TEST_CASE("Two engine lifetimes each simulate their scene and leave the library's globals as found", "[physics]")
{
    engine_tests::ScratchWorkingFolder folder("physics_lifetimes");
    folder.WriteFile("config.yaml", "headless: true\nonlyLuaConsoleLogs: true\nenableSettingsSave: false\n"
                                    "launchInEditMode: false\n");
    const btScalar deactivationTime = gDeactivationTime;
    REQUIRE(gContactStartedCallback == nullptr);

    for (int lifetime = 0; lifetime < 2; ++lifetime)
    {
        INFO("lifetime " << lifetime);
        {
            engine_tests::EngineRun run;
            REQUIRE(run.Initialize());
            REQUIRE(PhysicsSystem::Get() != nullptr);
            REQUIRE(PhysicsSystem::Get()->settings != nullptr);
            // No settings asset: the compiled defaults, with their table built.
            CHECK(PhysicsSystem::Get()->settings->runtimeLayers.size() == 1);
            CHECK(gContactStartedCallback != nullptr);
            run.Tick(true);
            const std::shared_ptr<Scene> scene = SceneManager::Get()->GetCurrentScene();
            REQUIRE(scene != nullptr);
            REQUIRE_FALSE(scene->IsInEditMode());
            PhysicsWorld* world = scene->GetSystem<PhysicsWorld>();
            REQUIRE(world != nullptr);
            CHECK(Physics::GetGravity().y == Approx(-9.8f));

            auto ground = AddGround(*scene);
            auto go = MakePlaced("ball", qx::Vector3(0.0f, 2.0f, 0.0f));
            AddSphere(go, 0.5f);
            auto ball = AddBody(go);
            scene->AddGameObject(go);
            int enters = 0;
            ball->onCollisionEnter.Subscribe([&enters](const OnCollisionEvent&) { ++enters; });
            for (int tick = 0; tick < 90; ++tick)
                run.Tick(true);
            CHECK(go->transform()->GetPosition().y == Approx(0.5f).margin(0.02f));
            CHECK(enters == 1);
            CHECK(world->GetBodyCount() == 2);
            run.Terminate();
        }
        CHECK(gContactStartedCallback == nullptr);
        CHECK(gContactEndedCallback == nullptr);
        CHECK(gDeactivationTime == deactivationTime);
    }
}
