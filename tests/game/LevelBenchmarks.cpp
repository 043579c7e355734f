// The shipped level at its heaviest moments: the committed play-through replayed headless up to
// a step of its scenario (the first wave, the courtyard's 300 just spawned, the final 500 just
// spawned: found by the step's name in the replay, bounded by the trace line that first counts
// it done) and timed from there one fixed tick at a time with the recorded input still playing,
// so the crowd chases a player who moves and shoots. In rounds, each block of game ticks is
// followed by a block of its raw baseline: Bullet used directly, stepping one sphere of the same
// radius and mass per living zombie (steered by a plain loop toward the player) and the corpses
// resting on a ground box, plus the animation benchmark's plain loop for the same skeletons and
// clip. The updates that spawned the waves are timed on the way, and beside them the same count
// and 300 binary copies (Object::Instantiate) of the same prefab added to the scene. The fixed tick
// is the frame's global and scene updates as the frame profiler times them (a headless frame
// also runs the editor's UI). Prints median, 95th percentile and longest of each, the ratios,
// the profiled scopes that take most of the tick, and the machine's load.

#include "HordeBenchmarkSupport.h"
#include "playthrough/PlaythroughReplay.h"

#include "BulletDecal.h"
#include "CorpseRemoveSystem.h"
#include "EnemyCreep.h"
#include "GameplaySceneScenario.h"
#include "Health.h"

#include "core/TinyProfiler.h"
#include "mesh/Animator.h"
#include "mesh/FlatRigs.h"
#include "mesh/MeshAnimation.h"
#include "mesh/MeshRenderer.h"
#include "physics/Collider.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using namespace game_tests;

namespace
{
constexpr int kRounds = 5;
constexpr int kTicksPerBlock = 120;
/// The longest a fixed tick other than a spawn tick may take.
constexpr double kTickBudgetMs = 16.0;

/// The machine's load averages over 1, 5 and 15 minutes.
std::string LoadAverage()
{
    std::ifstream file("/proc/loadavg");
    double one = 0.0, five = 0.0, fifteen = 0.0;
    file >> one >> five >> fifteen;
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", one, five, fifteen);
    return text;
}

/// Milliseconds of the fixed tick of the frame just run: its global systems' and its scene's
/// updates, as the frame profiler timed them (the frame's ImGui, editor and render work left
/// out). Adds the time of every profiled scope inside it to inside, by the scope's name.
double FixedTickMsOfLastFrame(std::map<std::string, double>* inside = nullptr)
{
    const std::vector<TinyProfilerEvent>& events = TinyProfilerGetCurrentFrameEvents();
    const double msPerTick = 1000.0 / double(TinyProfilerGetTimeFrequency());
    int64_t frame = -1;
    for (size_t i = 0; i < events.size() && frame < 0; ++i)
        if (events[i].parentIndex < 0 && std::strstr(events[i].description->functionName, "EngineImpl::MainLoopTick"))
            frame = int64_t(i);
    REQUIRE(frame >= 0);
    // Parents come before their children: an event is inside the fixed tick when its parent is.
    std::vector<bool> fixed(events.size(), false);
    double ms = 0.0;
    int parts = 0;
    for (size_t i = 0; i < events.size(); ++i)
    {
        const TinyProfilerEvent& event = events[i];
        if (event.endTime < event.startTime)
            continue; // still open
        const int64_t parent = event.parentIndex;
        if (parent == frame && !event.description->scopeName &&
            (std::strcmp(event.description->functionName, "void SystemsManager::Update()") == 0 ||
             std::strcmp(event.description->functionName, "void Scene::Update()") == 0))
        {
            fixed[i] = true;
            ms += double(event.endTime - event.startTime) * msPerTick;
            ++parts;
        }
        else if (parent >= 0 && size_t(parent) < i && fixed[size_t(parent)])
        {
            fixed[i] = true;
            if (inside)
            {
                std::string name = event.description->scopeName ? event.description->scopeName : event.description->functionName;
                if (event.dynamicName)
                    name += std::string(" ") + event.dynamicName;
                (*inside)[name] += double(event.endTime - event.startTime) * msPerTick;
            }
        }
    }
    REQUIRE(parts == 2);
    return ms;
}

/// A wave the level spawns in one update: the step that does it and its prefab.
struct Wave
{
    std::string step;
    int count;
    std::shared_ptr<GameObject> GameplaySceneScenario::*prefab;
};

/// A moment of the play to measure from: the step just done, and the waves whose spawning
/// updates are timed on the way.
struct Moment
{
    const char* name;
    std::string step;
    std::vector<Wave> waves;
};

/// The level's living zombies.
std::vector<std::shared_ptr<GameObject>> LivingZombies(const Scene& scene)
{
    std::vector<std::shared_ptr<GameObject>> living;
    for (const std::shared_ptr<GameObject>& go : scene.GetAllGameObjects())
        if (go->GetComponent<EnemyCreepController>())
            if (const std::shared_ptr<Health> health = go->GetComponent<Health>(); health && !health->IsDead())
                living.push_back(go);
    return living;
}

/// The raw physics of the moment: a sphere per living zombie and per corpse where they stand,
/// of the radius and mass of their bodies, on a ground box under the level.
std::unique_ptr<RawHorde> RawPhysicsOf(const Scene& scene, const std::vector<std::shared_ptr<GameObject>>& living)
{
    const auto body = [](const std::shared_ptr<GameObject>& go) {
        const std::shared_ptr<SphereCollider> collider = ComponentOf<SphereCollider>(go);
        const qx::Vector3 scale = go->transform()->GetScale();
        const float radius = collider->radius * std::max({scale.x, scale.y, scale.z});
        const qx::Vector3 at = go->transform()->GetPosition();
        RawHorde::Body b;
        b.at = qx::Vector3(at.x, radius, at.z);
        b.radius = radius;
        b.mass = ComponentOf<RigidBody>(go)->GetMass();
        if (const std::shared_ptr<EnemyCreepController> zombie = go->GetComponent<EnemyCreepController>())
        {
            b.speed = zombie->speed;
            b.acc = zombie->acc;
        }
        return b;
    };
    std::vector<RawHorde::Body> chasers, corpses;
    for (const std::shared_ptr<GameObject>& go : living)
        chasers.push_back(body(go));
    if (CorpseRemoveSystem* remover = scene.GetSystem<CorpseRemoveSystem>())
        for (const std::shared_ptr<GameObject>& corpse : remover->corpses)
            corpses.push_back(body(corpse));
    return std::make_unique<RawHorde>(chasers, corpses, qx::Vector3(200.0f, 1.0f, 200.0f));
}

/// The plain animation loop for the living zombies' skeletons, on their mesh and walk clip.
std::unique_ptr<mesh_tests::FlatRigs> PlainPosesOf(const std::vector<std::shared_ptr<GameObject>>& living)
{
    REQUIRE_FALSE(living.empty());
    std::vector<std::shared_ptr<Animator>> animators;
    for (const std::shared_ptr<GameObject>& go : living)
        animators.push_back(ComponentOf<Animator>(go));
    const std::shared_ptr<Mesh> mesh = ComponentOf<MeshRenderer>(living.front())->mesh;
    const std::shared_ptr<MeshAnimation> walk = ComponentOf<EnemyCreepController>(living.front())->walkAnimation;
    REQUIRE(mesh != nullptr);
    REQUIRE(walk != nullptr);
    // The loop takes one channel per bone, all on the first channel's key times.
    REQUIRE(walk->channelKeyframes.size() >= mesh->bones.size());
    for (const std::vector<AnimationKeyframe>& channel : walk->channelKeyframes)
        REQUIRE(channel.size() == walk->channelKeyframes.front().size());
    return std::make_unique<mesh_tests::FlatRigs>(*mesh, *walk, animators);
}

/// Milliseconds to add count binary copies of prefab to scene around centre, as a wave stands;
/// the copies are taken out again afterwards.
double TimeBinaryCopies(Scene& scene, const std::shared_ptr<GameObject>& prefab, int count, const qx::Vector3& centre)
{
    std::vector<std::shared_ptr<GameObject>> copies;
    copies.reserve(size_t(count));
    const double ms = TimeMs([&] {
        for (int i = 0; i < count; ++i)
        {
            std::shared_ptr<GameObject> copy = Object::Instantiate(prefab);
            const qx::Vector2 s = GameplaySceneScenario::SunflowerPattern(i, 0.5f);
            copy->transform()->SetPosition(centre + qx::Vector3(s.x, 0.0f, s.y));
            scene.AddGameObject(copy);
            copies.push_back(std::move(copy));
        }
    });
    for (const std::shared_ptr<GameObject>& copy : copies)
        scene.RemoveGameObject(copy);
    REQUIRE(copies.size() == size_t(count));
    return ms;
}

/// Replays the play-through to moment and measures from there.
void MeasureFrom(const Moment& moment)
{
    const std::vector<std::string> trace = playthrough::CommittedTrace();
    const std::vector<std::string> steps = playthrough::ScenarioSteps();
    const auto position = std::find(steps.begin(), steps.end(), moment.step);
    REQUIRE(position != steps.end());
    // The trace line that first counts the step done bounds the replay.
    const int byTick = playthrough::FirstTraceTickWithSteps(trace, size_t(position - steps.begin()) + 1);
    INFO("the committed trace never reaches the step " << moment.step);
    REQUIRE(byTick >= 0);

    std::printf("\n%s (load average %s)\n", moment.name, LoadAverage().c_str());
    playthrough::Replay replay(std::string("level-benchmark-") + moment.step, false);
    Scene& scene = *replay.scene;
    const std::shared_ptr<GameplaySceneScenario> scenario = replay.Scenario();
    const std::shared_ptr<GameObject> player = scene.FindGameObjectByTag("Player");
    REQUIRE(player != nullptr);

    // To the step, timing the updates that spawn the waves.
    std::map<std::string, double> spawnMs;
    int tick = 0;
    while (!scenario->IsTriggered(moment.step))
    {
        REQUIRE(tick <= byTick);
        const size_t done = scenario->GetTriggeredEvents().size();
        replay.game.Tick();
        const double ms = FixedTickMsOfLastFrame();
        ++tick;
        for (size_t i = done; i < scenario->GetTriggeredEvents().size(); ++i)
            spawnMs[scenario->GetTriggeredEvents()[i]] = ms;
    }
    for (const Wave& wave : moment.waves)
        REQUIRE(spawnMs.count(wave.step) == 1);

    const std::vector<std::shared_ptr<GameObject>> living = LivingZombies(scene);
    const CorpseRemoveSystem* remover = scene.GetSystem<CorpseRemoveSystem>();
    const BulletDecalsSystem* holes = scene.GetSystem<BulletDecalsSystem>();
    std::printf("from tick %d (step %s done): %zu zombies alive, %zu corpses, %zu bullet holes; trace at tick %d: %s\n", tick,
                moment.step.c_str(), living.size(), remover ? remover->corpses.size() : size_t(0),
                holes ? holes->decalObjects.size() : size_t(0), byTick, trace[size_t(byTick / playthrough::kTraceEvery)].c_str());
    const std::unique_ptr<RawHorde> raw = RawPhysicsOf(scene, living);
    const std::unique_ptr<mesh_tests::FlatRigs> poses = PlainPosesOf(living);

    // Rounds of a block of game ticks, then a block of the baseline.
    const float dt = float(Time::deltaTime());
    std::vector<double> gameMs, frameMs, rawMs, physicsMs, animationMs;
    std::map<std::string, double> inside;
    std::vector<TickStats> gameRounds, rawRounds;
    for (int round = 0; round < kRounds; ++round)
    {
        std::vector<double> gameBlock, rawBlock;
        for (int t = 0; t < kTicksPerBlock; ++t)
        {
            frameMs.push_back(TimeMs([&] { replay.game.Tick(); }));
            gameBlock.push_back(FixedTickMsOfLastFrame(&inside));
        }
        const qx::Vector3 target = player->transform()->GetPosition();
        for (int t = 0; t < kTicksPerBlock; ++t)
        {
            const double physics = TimeMs([&] { raw->Tick(target, dt); });
            const double animation = TimeMs([&] { poses->Tick(dt); });
            physicsMs.push_back(physics);
            animationMs.push_back(animation);
            rawBlock.push_back(physics + animation);
        }
        gameRounds.push_back(Summarize(gameBlock));
        rawRounds.push_back(Summarize(rawBlock));
        gameMs.insert(gameMs.end(), gameBlock.begin(), gameBlock.end());
        rawMs.insert(rawMs.end(), rawBlock.begin(), rawBlock.end());
    }
    const size_t livingAtEnd = LivingZombies(scene).size();
    const TickStats game = Summarize(gameMs), baseline = Summarize(rawMs);
    const size_t overBudget = size_t(std::count_if(gameMs.begin(), gameMs.end(), [](double ms) { return ms > kTickBudgetMs; }));
    for (int round = 0; round < kRounds; ++round)
        std::printf("round %d: game median %7.3f, p95 %7.3f, max %7.3f | baseline median %7.3f, p95 %7.3f, max %7.3f ms\n", round,
                    gameRounds[size_t(round)].median, gameRounds[size_t(round)].p95, gameRounds[size_t(round)].max,
                    rawRounds[size_t(round)].median, rawRounds[size_t(round)].p95, rawRounds[size_t(round)].max);
    Report("game fixed tick", game);
    Report("game headless frame (fixed tick, editor UI, ImGui)", Summarize(frameMs));
    Report("raw Bullet (spheres + corpses)", Summarize(physicsMs));
    Report("plain animation loop", Summarize(animationMs));
    Report("raw baseline (physics + animation)", baseline);
    std::printf("ratio of medians (game / baseline): %.2f; ticks over %.0f ms: %zu of %zu; %zu zombies alive at the end\n",
                game.median / baseline.median, kTickBudgetMs, overBudget, gameMs.size(), livingAtEnd);

    // Where the fixed tick's time goes: the profiled scopes with the most time per tick.
    std::vector<std::pair<double, std::string>> scopes;
    for (const auto& [name, ms] : inside)
        scopes.emplace_back(ms / double(gameMs.size()), name);
    std::sort(scopes.rbegin(), scopes.rend());
    std::printf("the fixed tick's longest profiled scopes (inclusive):\n");
    for (size_t i = 0; i < scopes.size() && i < 8; ++i)
        std::printf("  %7.3f ms a tick in %s\n", scopes[i].first, scopes[i].second.c_str());

    // The spawning updates, against binary copies of their prefabs.
    const qx::Vector3 aside = player->transform()->GetPosition() + qx::Vector3(0.0f, 0.0f, 40.0f);
    for (const Wave& wave : moment.waves)
    {
        const std::shared_ptr<GameObject>& prefab = (*scenario).*(wave.prefab);
        REQUIRE(prefab != nullptr);
        const double copies = TimeBinaryCopies(scene, prefab, wave.count, aside);
        const double copies300 = TimeBinaryCopies(scene, prefab, 300, aside);
        std::printf("update spawning %s (%d zombies): %7.3f ms; %d binary copies %7.3f ms (ratio %.2f); 300 copies %7.3f ms (ratio %.2f)\n",
                    wave.step.c_str(), wave.count, spawnMs[wave.step], wave.count, copies, spawnMs[wave.step] / copies, copies300,
                    spawnMs[wave.step] / copies300);
    }
    std::printf("load average at the end %s\n", LoadAverage().c_str());
    CHECK(game.median > 0.0);
    CHECK(baseline.median > 0.0);
}
} // namespace

TEST_CASE("The level's fixed tick at its first wave against raw Bullet and the plain animation loop", "[game][!benchmark]")
{
    MeasureFrom({"first wave", "init", {}});
}

TEST_CASE("The level's fixed tick with the courtyard's 300 just spawned, and the update that spawned them", "[game][!benchmark]")
{
    MeasureFrom({"courtyard's 300", "door3_close", {{"door3_close", 300, &GameplaySceneScenario::mediumZombiePrefab}}});
}

TEST_CASE("The level's fixed tick with the final 500 just spawned, and the three updates that spawned them", "[game][!benchmark]")
{
    MeasureFrom({"final 500",
                 "door4_close_3",
                 {{"door4_close_1", 100, &GameplaySceneScenario::mediumZombiePrefab},
                  {"door4_close_2", 200, &GameplaySceneScenario::mediumZombiePrefab},
                  {"door4_close_3", 200, &GameplaySceneScenario::slowZombiePrefab}}});
}
