// The level's per-tick work once warmed up makes no heap allocation: the bullet system's update
// with a stream of bullets sweeping into a crowd (blood on every hit) and expiring, the corpse
// remover taking the oldest corpse out in every tick, and the zombies' update while a crowd
// chases its moving target. Each is counted on its own calls, between fixed ticks of the scene.

#include "AllocationCounter.h"
#include "GameTestSupport.h"

#include "../physics/PhysicsTestSupport.h"

#include "BulletSystem.h"
#include "CorpseRemoveSystem.h"
#include "EnemyCreep.h"
#include "Health.h"

#include "mesh/MeshAnimation.h"

#include <cmath>
#include <string>
#include <vector>

using namespace game_tests;

namespace
{
constexpr int kWarmTicks = 360;
constexpr int kCountedTicks = 120;
} // namespace

TEST_CASE("The bullet system's update allocates nothing once warmed up, bullets hitting and expiring", "[game]")
{
    if (!qxtest::AllocationsCounted())
    {
        WARN("allocations are not counted in this build");
        return;
    }
    BulletAssets assets;
    // Short lives, so that bullets and blood expire all the time.
    assets.bullets = "lifeTime: 0.5\n";
    assets.blood = "hasColision: false\nlifeTime: 0.3\napplyGravity: true\n";
    GameRun game("bullets-allocations", MountedAssetsConfig(), {}, BulletAssetFiles(assets));
    const std::shared_ptr<Scene> scene = game.MakeScene();
    BulletSystem* system = scene->GetSystem<BulletSystem>();
    REQUIRE(system != nullptr);
    REQUIRE(system->bullets.size() == 3);
    // A row of hovering creatures that outlive every hit, 6 m ahead of the muzzles.
    std::vector<std::shared_ptr<Health>> creatures;
    for (int i = 0; i < 5; ++i)
    {
        const std::shared_ptr<GameObject> go = MakeObject(PrefabWith("Health", "{amount: 1000000}"));
        go->transform()->SetPosition(qx::Vector3(float(i) * 2.0f - 4.0f, 0.0f, 6.0f));
        physics_tests::AddBox(go, qx::Vector3(1.0f, 1.0f, 1.0f));
        physics_tests::AddBody(go, true, "enemy");
        scene->AddGameObject(go);
        creatures.push_back(ComponentOf<Health>(go));
    }

    // Every tick eight bullets, half of them at the creatures, half past them.
    int fired = 0;
    const auto fire = [&] {
        for (int i = 0; i < 8; ++i, ++fired)
        {
            const float x = float(fired % 5) * 2.0f - 4.0f + (i % 2 == 0 ? 0.0f : 0.9f);
            system->CreateBullet(qx::Vector3(x, i % 2 == 0 ? 0.0f : 3.0f, 0.0f), qx::Vector3(0.0f, 0.0f, 30.0f), Color(1.0f, 1.0f, 0.0f, 1.0f));
        }
    };
    for (int t = 0; t < kWarmTicks; ++t)
    {
        fire();
        GameRun::Step(*scene);
    }
    const int healthBefore = creatures[0]->GetAmount();
    uint64_t allocations = 0;
    for (int t = 0; t < kCountedTicks; ++t)
    {
        fire();
        qxtest::AllocationScope scope;
        system->Update();
        allocations += scope.Count();
    }
    CHECK(allocations == 0);
    // The counted ticks did the work: hits, blood, and bullets that ended.
    CHECK(creatures[0]->GetAmount() < healthBefore);
    CHECK_FALSE(system->bullets[BulletSystem::kBlood].bullets.empty());
    CHECK(system->bullets[BulletSystem::kBullets].bullets.size() < size_t(8 * 30));
}

TEST_CASE("The corpse remover allocates nothing once warmed up, taking a corpse out in every tick", "[game]")
{
    if (!qxtest::AllocationsCounted())
    {
        WARN("allocations are not counted in this build");
        return;
    }
    GameRun game("corpses-allocations");
    UseGameLayers();
    const std::shared_ptr<Scene> scene = game.MakeScene();
    AddGround(*scene);
    CorpseRemoveSystem* remover = scene->GetSystem<CorpseRemoveSystem>();
    REQUIRE(remover != nullptr);
    // Corpses with bodies, as the zombies leave them; the newest is handed in before each tick.
    const auto addCorpse = [&](int i) {
        const std::shared_ptr<GameObject> corpse = MakeObject(SmallZombiePrefab("corpse"));
        corpse->transform()->SetPosition(qx::Vector3(float(i % 20) - 10.0f, 0.5f, float(i / 20 % 20) - 10.0f));
        scene->AddGameObject(corpse);
        remover->Add(corpse);
    };
    int added = 0;
    for (; added < 100 + kWarmTicks; ++added)
    {
        addCorpse(added);
        if (added >= 100)
            GameRun::Step(*scene);
    }
    uint64_t allocations = 0;
    std::weak_ptr<GameObject> oldest;
    for (int t = 0; t < kCountedTicks; ++t, ++added)
    {
        addCorpse(added);
        REQUIRE(remover->corpses.size() == 101);
        oldest = remover->corpses.front();
        {
            qxtest::AllocationScope scope;
            remover->Update();
            allocations += scope.Count();
        }
        CHECK(remover->corpses.size() == 100);
        CHECK(oldest.expired()); // taken out and destroyed
        GameRun::Step(*scene);
    }
    CHECK(allocations == 0);
}

TEST_CASE("The zombies' update allocates nothing once warmed up, a crowd chasing a moving target", "[game]")
{
    if (!qxtest::AllocationsCounted())
    {
        WARN("allocations are not counted in this build");
        return;
    }
    GameRun game("zombies-allocations");
    UseGameLayers();
    const std::shared_ptr<Scene> scene = game.MakeScene();
    AddGround(*scene);
    const std::shared_ptr<GameObject> player = MakeObject(PrefabWith("Health", "{amount: 1000000}"));
    player->tag = "Player";
    scene->AddGameObject(player);
    const auto walk = std::make_shared<MeshAnimation>();
    const auto roll = std::make_shared<MeshAnimation>();
    std::vector<std::shared_ptr<EnemyCreepController>> zombies;
    for (int i = 0; i < 100; ++i)
    {
        const std::shared_ptr<GameObject> go = MakeObject(SmallZombiePrefab("zombie"));
        go->transform()->SetPosition(qx::Vector3(float(i % 10) * 1.2f - 6.0f, 0.5f, float(i / 10) * 1.2f + 4.0f));
        const std::shared_ptr<EnemyCreepController> zombie = ComponentOf<EnemyCreepController>(go);
        zombie->targetTag = "Player";
        zombie->speed = 3.0f;
        zombie->acc = 5.0f;
        zombie->walkAnimation = zombie->attackAnimation = zombie->deadAnimation = walk;
        zombie->rollAnimation = roll;
        scene->AddGameObject(go);
        REQUIRE(zombie->target == player);
        zombies.push_back(zombie);
    }
    // The target circles 8 m around the crowd's start; a few zombies attack as they reach it.
    int tick = 0;
    const auto moveTarget = [&] {
        const float a = 0.5f / 60.0f * float(++tick);
        player->transform()->SetPosition(qx::Vector3(8.0f * std::cos(a), 0.5f, 8.0f + 8.0f * std::sin(a)));
        for (size_t i = 0; i < zombies.size(); i += 7)
            zombies[i]->Attack();
    };
    for (int t = 0; t < kWarmTicks; ++t)
    {
        moveTarget();
        GameRun::Step(*scene);
    }
    const qx::Vector3 before = zombies[0]->transform->GetPosition();
    uint64_t allocations = 0;
    for (int t = 0; t < kCountedTicks; ++t)
    {
        moveTarget();
        {
            qxtest::AllocationScope scope;
            for (const std::shared_ptr<EnemyCreepController>& zombie : zombies)
                zombie->Update();
            allocations += scope.Count();
        }
        GameRun::Step(*scene);
    }
    CHECK(allocations == 0);
    CHECK(qx::Vector3::Distance(before, zombies[0]->transform->GetPosition()) > 0.5f); // they chased
}
