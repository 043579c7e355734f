// One fixed tick of a horde: 500 zombies (a 20-bone skinned mesh and an animator each) chasing
// a target that circles over flat ground, beside 100 resting corpses, against Bullet used
// directly (500 spheres whose velocities a plain loop steers the same way, 100 resting ones)
// plus the animation benchmark's plain loop for 500 skeletons. Prints the median, 95th
// percentile and longest tick of each and the ratio of the medians.

#include "GameTestSupport.h"
#include "HordeBenchmarkSupport.h"

#include "EnemyCreep.h"
#include "Health.h"

#include "mesh/FlatRigs.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace game_tests;

namespace
{
constexpr int kZombies = 500;
constexpr int kCorpses = 100;
constexpr int kBones = 20;
constexpr float kDt = 1.0f / 60.0f;
constexpr float kSpeed = 3.0f;
constexpr float kAcc = 5.0f;

/// Where zombie i starts: a grid 1.5 m apart around the origin.
qx::Vector3 ZombieStart(int i)
{
    return qx::Vector3(1.5f * static_cast<float>(i % 23) - 16.5f, 0.5f, 1.5f * static_cast<float>(i / 23) - 16.5f);
}

/// Where corpse i lies: a grid beside the horde.
qx::Vector3 CorpseStart(int i)
{
    return qx::Vector3(25.0f + 1.5f * static_cast<float>(i % 10), 0.45f, 1.5f * static_cast<float>(i / 10) - 7.5f);
}

/// The target after tick t: a circle of 8 m around the origin, half a radian a second.
qx::Vector3 TargetAt(int t)
{
    const float a = 0.5f * kDt * static_cast<float>(t);
    return qx::Vector3(8.0f * std::cos(a), 0.5f, 8.0f * std::sin(a));
}

/// The raw baseline: the horde's spheres and corpses where the game's start, on a ground box.
std::unique_ptr<RawHorde> MakeRawHorde()
{
    std::vector<RawHorde::Body> chasers, corpses;
    for (int i = 0; i < kZombies; ++i)
        chasers.push_back({ZombieStart(i), 0.5f, 1.0f, kSpeed, kAcc});
    for (int i = 0; i < kCorpses; ++i)
        corpses.push_back({CorpseStart(i), 0.45f, 1.0f, 0.0f, 0.0f});
    return std::make_unique<RawHorde>(chasers, corpses, qx::Vector3(60.0f, 1.0f, 60.0f));
}
} // namespace

TEST_CASE("One fixed tick of 500 chasing zombies and 100 corpses against raw Bullet and plain animation loops", "[game][!benchmark]")
{
    GameRun game("zombie-benchmark");
    UseGameLayers();
    const std::shared_ptr<Scene> scene = game.MakeScene();
    AddStaticBox(*scene, qx::Vector3(0.0f, -1.0f, 0.0f), qx::Vector3(120.0f, 2.0f, 120.0f));
    const std::shared_ptr<GameObject> player = MakeObject(PrefabWith("Health"));
    player->tag = "Player";
    player->transform()->SetPosition(TargetAt(0));
    scene->AddGameObject(player);

    const std::shared_ptr<Mesh> mesh = mesh_tests::SkeletonMesh(kBones);
    const std::shared_ptr<MeshAnimation> walk = mesh_tests::WalkClip(kBones, 30);
    const std::string prefab = "GameObject$1:\n"
                               "  tag: zombie\n"
                               "  components: [$2, $3, $4, $5, $6, $7, $8]\n"
                               "Transform$2: {}\n"
                               "SphereCollider$3: {radius: 0.5}\n"
                               "RigidBody$4: {layer: enemy, activateOnCreation: true}\n"
                               "Health$5: {amount: 10}\n"
                               "MeshRenderer$6: {}\n"
                               "Animator$7: {}\n"
                               "EnemyCreepController$8: {targetTag: Player, speed: 3, acc: 5, angularAcc: 5, angularSpeed: 3}\n";
    std::vector<std::shared_ptr<Animator>> animators;
    std::vector<std::shared_ptr<EnemyCreepController>> corpses;
    for (int i = 0; i < kZombies + kCorpses; ++i)
    {
        const std::shared_ptr<GameObject> go = MakeObject(prefab);
        const bool corpse = i >= kZombies;
        go->transform()->SetPosition(corpse ? CorpseStart(i - kZombies) : ZombieStart(i));
        ComponentOf<MeshRenderer>(go)->mesh = mesh;
        const auto zombie = ComponentOf<EnemyCreepController>(go);
        zombie->walkAnimation = zombie->attackAnimation = zombie->rollAnimation = zombie->deadAnimation = walk;
        const auto animator = ComponentOf<Animator>(go);
        animator->SetAnimation(walk);
        animator->currentTime = 0.013f * static_cast<float>(i);
        scene->AddGameObject(go);
        if (corpse)
        {
            ComponentOf<Health>(go)->DoDamage(10);
            corpses.push_back(zombie);
        }
        else
            animators.push_back(animator);
    }
    // The corpses fall and come to rest, the horde sets off (well within the corpses' first 6 s).
    for (int t = 0; t < 90; ++t)
        GameRun::Step(*scene);
    for (const auto& corpse : corpses)
        REQUIRE(corpse->wasDead);

    const int ticks = 150;
    int tick = 0;
    const TickStats gameStats = TimeTicks(ticks, [&](int) {
        player->transform()->SetPosition(TargetAt(++tick));
        GameRun::Step(*scene);
    });
    for (const auto& corpse : corpses)
        REQUIRE(corpse->rb->IsEnabled()); // still bodies, not yet sinking

    const std::unique_ptr<RawHorde> raw = MakeRawHorde();
    for (int t = 0; t < 90; ++t)
        raw->Tick(TargetAt(0), kDt);
    mesh_tests::FlatRigs rigs(*mesh, *walk, animators);
    const TickStats rawStats = TimeTicks(ticks, [&](int t) { raw->Tick(TargetAt(t), kDt); });
    const TickStats animStats = TimeTicks(ticks, [&](int) { rigs.Tick(kDt); });
    const TickStats bothStats = TimeTicks(ticks, [&](int t) {
        raw->Tick(TargetAt(ticks + t), kDt);
        rigs.Tick(kDt);
    });

    std::printf("\n");
    Report("game: 500 zombies + 100 corpses, one tick", gameStats);
    Report("raw Bullet: 500 steered + 100 resting", rawStats);
    Report("plain loop: 500 skeletons x 20 bones", animStats);
    Report("raw Bullet + plain loop", bothStats);
    std::printf("ratio of medians (game / raw + plain loop): %.2f\n", gameStats.median / bothStats.median);
    CHECK(gameStats.median > 0.0);
}
