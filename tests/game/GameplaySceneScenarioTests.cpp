// The level scenario in a small test level: the step table walked from "init" to the win with
// teleports and kills, the waves' sunflower placement, doors and their lights, checkpoints
// saved and restored (with and without equipment, or switched off), the field-of-view blend,
// and zombies the scenario did not spawn.

#include "GameTestSupport.h"

#include "EnemyCreep.h"
#include "GameplaySceneScenario.h"
#include "Gun.h"
#include "Health.h"
#include "PlayerController.h"

#include "lighting/Light.h"
#include "render/Camera.h"
#include "scene/Time.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace game_tests;

namespace
{
// Starting spot that sets off no sphere step. The restart test also reads it back to prove that
// the player was not moved to a saved checkpoint.
const qx::Vector3 kAway(100.0f, 0.0f, -100.0f);

/// A level: doors 1 to 5 with lights (door 3's light has no PointLight), the indoor hide plane,
/// a player far from every sphere, and the scenario with one tagged prefab per zombie kind.
struct Level
{
    // checkpointEntries adds that many empty equipment entries, and entry i belongs to the
    // checkpoint with idx i. Pass withScenario as false when a test must fill in the scenario
    // first: a saved checkpoint is applied as soon as the scenario object joins the scene, before
    // any Step.
    explicit Level(GameRun& game, int checkpointEntries = 0, bool withScenario = true)
    {
        UseGameLayers();
        scene = game.MakeScene();
        for (int i = 1; i <= 5; ++i)
        {
            const std::string name = "door" + std::to_string(i);
            scene->AddGameObject(MakeObject("GameObject$1:\n  tag: " + name + "\n  components: [$2]\nTransform$2: {}\n"));
            if (i == 3)
                scene->AddGameObject(MakeObject("GameObject$1:\n  tag: door3_light\n  components: [$2]\nTransform$2: {}\n"));
            else
                scene->AddGameObject(MakeObject("GameObject$1:\n  tag: " + name + "_light\n  components: [$2, $3]\n"
                                                "Transform$2: {}\nPointLight$3: {color: [0.5, 0.5, 0.5, 1]}\n"));
        }
        scene->AddGameObject(MakeObject("GameObject$1:\n  tag: indoorHidePlane\n  components: [$2]\nTransform$2: {}\n"));
        player = MakeObject("GameObject$1:\n"
                            "  tag: Player\n"
                            "  components: [$2, $3, $4, $5]\n"
                            "Transform$2: {}\n"
                            "SphereCollider$3: {radius: 0.5}\n"
                            "RigidBody$4: {layer: player, gravityFactor: 0}\n"
                            "PlayerController$5: {}\n");
        // Set before the player joins the scene, so no update sees it at the origin.
        player->transform()->SetPosition(kAway);
        startGun = std::make_shared<Gun>();
        // The start gun is the one gun a fresh player holds, so GetGuns() has size 1 after a
        // restart and 2 once a checkpoint pickup is restored.
        startGun->ammo = Gun::kInfiniteAmmo;
        ComponentOf<PlayerController>(player)->startGun = startGun;
        scene->AddGameObject(player);

        scenarioObject = MakeObject(PrefabWith("GameplaySceneScenario"));
        scenario = ComponentOf<GameplaySceneScenario>(scenarioObject);
        scenario->slowZombiePrefab = MakeObject(SmallZombiePrefab("slow"));
        scenario->fastZombiePrefab = MakeObject(SmallZombiePrefab("fast"));
        scenario->mediumZombiePrefab = MakeObject(SmallZombiePrefab("medium"));
        scenario->chadZombiePrefab = MakeObject(SmallZombiePrefab("chad"));
        for (int i = 0; i < checkpointEntries; ++i)
            scenario->checkpointAmmo.push_back(CheckpointAmmo{});
        // Goes in last, because the restore moves the player and changes doors and the hide plane,
        // which have to be in the scene by then.
        if (withScenario)
            scene->AddGameObject(scenarioObject);
    }

    void Step(int count = 1) const { GameRun::Step(*scene, count); }
    // Moves the transform and the rigid body together. The body's pose is copied back to the
    // transform during updates, so moving the transform alone would be undone by the next Step.
    void MovePlayer(const qx::Vector3& pos) const
    {
        player->transform()->SetPosition(pos);
        ComponentOf<RigidBody>(player)->SetPosition(pos);
    }
    size_t Count(const char* tag) const { return scene->FindAllGameObjectByTag(tag).size(); }
    /// The objects tagged tag whose health is not used up (corpses are removed in their own time).
    size_t Living(const char* tag) const
    {
        // Use this rather than Count once a tag has had an earlier wave, since corpses can still
        // be in the scene. Objects without a Health are not counted.
        const std::vector<std::shared_ptr<GameObject>> all = scene->FindAllGameObjectByTag(tag);
        return static_cast<size_t>(std::count_if(all.begin(), all.end(), [](const std::shared_ptr<GameObject>& go) {
            const std::shared_ptr<Health> health = go->GetComponent<Health>();
            return health && !health->IsDead();
        }));
    }
    bool InScene(const char* tag) const { return scene->FindGameObjectByTag(tag) != nullptr; }
    Color LightColor(const char* tag) const
    {
        // The digit after "door" picks the entry: "door2" gives '2' - '1' = 1, the second door.
        // The tag has to be "door1" to "door5", and that door's light needs a PointLight, which
        // door 3 lacks.
        return ComponentOf<PointLight>(scenario->GetDoors()[static_cast<size_t>(tag[4] - '1')].light)->color;
    }
    /// Damages every living zombie of the level to death and lets them die.
    void KillAll() const
    {
        // "placed" is in the list so that the zombie the scenario did not spawn can die here too.
        // Those already dead are skipped and take no second hit.
        for (const char* tag : {"slow", "fast", "medium", "chad", "placed"})
            for (const std::shared_ptr<GameObject>& go : scene->FindAllGameObjectByTag(tag))
                if (const std::shared_ptr<Health> health = go->GetComponent<Health>(); health && !health->IsDead())
                    health->DoDamage(100);
        // The updates let the deaths be counted and the scenario react, so callers can check the
        // next door event straight after KillAll.
        Step(2);
    }
    std::vector<std::string> Events() const { return scenario->GetTriggeredEvents(); }

    std::shared_ptr<Scene> scene;
    std::shared_ptr<GameObject> player;
    std::shared_ptr<Gun> startGun;
    std::shared_ptr<GameObject> scenarioObject;
    std::shared_ptr<GameplaySceneScenario> scenario;
};

// Compares the straight-line distance, not each axis on its own; a distance equal to the tolerance
// still passes.
bool Near(const qx::Vector3& a, const qx::Vector3& b, float tolerance = 1e-4f)
{
    return (a - b).Length() <= tolerance;
}

/// Checks that the objects tagged tag stand exactly at the wave's sunflower positions around
/// center, each turned only about world up.
void CheckWave(const Scene& scene, const char* tag, const qx::Vector3& center, int amount)
{
    const std::vector<std::shared_ptr<GameObject>> zombies = scene.FindAllGameObjectByTag(tag);
    // More objects than amount are accepted, because other waves may share the tag. The rotation
    // check further down still covers every object found.
    REQUIRE(zombies.size() >= static_cast<size_t>(amount));
    for (int i = 0; i < amount; ++i)
    {
        // The pattern is flat: its x goes to world x and its y to world z, while the height stays
        // at the center's. With seed radius 0.5, zombie 4 stands 0.25 * 2 = 0.5 from the center.
        const qx::Vector2 s = GameplaySceneScenario::SunflowerPattern(i, 0.5f);
        const qx::Vector3 expected(center.x + s.x, center.y, center.z + s.y);
        // Looks for any zombie at the expected place, so the order in which the scene returns them
        // does not matter.
        const bool found = std::any_of(zombies.begin(), zombies.end(), [&](const std::shared_ptr<GameObject>& go) {
            return Near(go->transform()->GetPosition(), expected, 1e-3f);
        });
        INFO(tag << " zombie " << i);
        CHECK(found);
    }
    for (const std::shared_ptr<GameObject>& go : zombies)
    {
        // A turn about world up has only y and w parts in its quaternion, so any x or z part would
        // mean a tilted zombie.
        const qx::Quaternion q = go->transform()->GetRotation();
        CHECK(std::abs(q.x) < 1e-5f);
        CHECK(std::abs(q.z) < 1e-5f);
    }
}
} // namespace

TEST_CASE("The sunflower pattern puts seed n at seedRadius squared times root n on the golden angle", "[game]")
{
    struct Case
    {
        int n;
        float seedRadius;
        float distance;
    };
    // Distance is seedRadius * seedRadius * sqrt(n): for n = 9 and radius 1 that is 1 * 3 = 3, and
    // for n = 4 and radius 0.5 it is 0.25 * 2 = 0.5. Seed 0 sits on the center.
    for (const Case& c : {Case{0, 0.5f, 0.0f}, Case{4, 0.5f, 0.5f}, Case{9, 1.0f, 3.0f}, Case{299, 0.5f, 0.25f * std::sqrt(299.0f)}})
    {
        INFO("n " << c.n);
        const qx::Vector2 s = GameplaySceneScenario::SunflowerPattern(c.n, c.seedRadius);
        // The margin is needed for seed 0: Approx is relative by default, which leaves no
        // tolerance around an expected zero.
        CHECK(std::sqrt(s.x * s.x + s.y * s.y) == Approx(c.distance).margin(1e-5));
        // The golden angle in radians, multiplied by the seed number. Sine goes to x and cosine to
        // y, so angles are measured from the y axis.
        const float angle = static_cast<float>(c.n) * 2.3999631f;
        CHECK(s.x == Approx(std::sin(angle) * c.distance).margin(1e-5));
        CHECK(s.y == Approx(std::cos(angle) * c.distance).margin(1e-5));
    }
}

TEST_CASE("The level's fourteen steps fire in order with their waves, doors and checkpoints", "[game]")
{
    // The checkpoint lives in static members and outlasts a level. Resetting at the start keeps
    // this test independent of whatever ran before, including a test that stopped before its own
    // final reset.
    ResetScenarioCheckpoint();
    GameRun game("scenario-steps");
    Level level(game, 0);
    // A zombie placed in the level: its death counts, yet it never holds the level up.
    const std::shared_ptr<GameObject> placed = MakeObject(SmallZombiePrefab("placed"));
    placed->transform()->SetPosition(qx::Vector3(-30.0f, 0.0f, 0.0f));
    level.scene->AddGameObject(placed);

    level.Step();
    CHECK(level.Events() == std::vector<std::string>{"init"});
    CHECK(level.Count("slow") == 15);
    CheckWave(*level.scene, "slow", qx::Vector3(-0.179f, 1.0f, 26.682f), 15);
    // Further updates neither repeat "init" nor go on to the next step.
    level.Step(3);
    CHECK(level.Events().size() == 1); // the player is nowhere near the roof

    level.MovePlayer(qx::Vector3(5.88f, 0.0f, 43.25f + 7.4f));
    level.Step();
    CHECK(level.Events().back() == "roof");
    CHECK(level.Count("fast") == 40);
    CheckWave(*level.scene, "fast", qx::Vector3(-6.3466f, 5.0f, 46.4766f), 40);

    // The placed zombie dies first: every spawned one still stands.
    ComponentOf<Health>(placed)->DoDamage(100);
    // One death is counted, but the 55 spawned zombies (15 slow and 40 fast) are alive, so door 1
    // stays shut.
    level.Step(2);
    CHECK(GameplaySceneScenario::GetDeadCount() == 1);
    CHECK(level.Events().back() == "roof");
    level.KillAll();
    // 15 slow + 40 fast + 1 placed = 56. The instance count and the static count have to agree.
    CHECK(level.scenario->GetCountDead() == 56);
    CHECK(GameplaySceneScenario::GetDeadCount() == 56);
    CHECK(level.Events().back() == "door1_open");
    CHECK_FALSE(level.InScene("door1"));
    CHECK(level.LightColor("door1") == Color(0.0f, 1.0f, 0.0f, 1.0f));
    CHECK(level.LightColor("door2") == Color(0.5f, 0.5f, 0.5f, 1.0f)); // untouched doors keep the scene's colour
    CHECK(GameplaySceneScenario::hasCheckpoint);
    CHECK(GameplaySceneScenario::lastCheckpoint.idx == 0);
    // The saved list already contains "door1_open", the step that made the checkpoint, so a reload
    // does not run that step again.
    CHECK(GameplaySceneScenario::lastCheckpoint.triggers == level.Events());

    level.MovePlayer(qx::Vector3(10.844f, 2.0f, 75.042f));
    level.Step();
    CHECK(level.Events().back() == "door1_close");
    CHECK(level.InScene("door1"));
    CHECK(level.LightColor("door1") == Color(1.0f, 0.0f, 0.0f, 1.0f));
    // This is the first chad wave, so Count is enough. The fast wave needs Living, because the 40
    // killed earlier may still be present as corpses.
    CHECK(level.Count("chad") == 1);
    CheckWave(*level.scene, "chad", qx::Vector3(-15.374444f, 3.0f, 88.3885f), 1);
    CHECK(level.Living("fast") == 50);

    level.KillAll();
    CHECK(level.Events().back() == "door2_open");
    CHECK_FALSE(level.InScene("door2"));
    CHECK(GameplaySceneScenario::lastCheckpoint.idx == 1);
    // The saved position belongs to the checkpoint, not to the player, who was last put at
    // (10.844, 2, 75.042).
    CHECK(Near(GameplaySceneScenario::lastCheckpoint.pos, qx::Vector3(5.72489f, 3.0f, 128.65347f)));

    level.MovePlayer(qx::Vector3(11.6675825f, 3.0f, 131.62785f));
    level.Step();
    CHECK(level.Events().back() == "door2_close");
    // The hide plane goes away when door 2 closes behind the player; a restore from a later
    // checkpoint has to repeat this.
    CHECK_FALSE(level.InScene("indoorHidePlane"));
    CHECK(level.InScene("door2"));
    CHECK(level.Living("slow") == 55);

    level.KillAll();
    CHECK(level.Events().back() == "door3");
    CHECK_FALSE(level.InScene("door3")); // its light has no PointLight: nothing else happens
    CHECK(GameplaySceneScenario::lastCheckpoint.idx == 2);

    level.MovePlayer(qx::Vector3(34.63745f, 3.0f, 121.02752f));
    level.Step();
    CHECK(level.Events().back() == "door3_close");
    CHECK(level.Count("medium") == 300); // the whole wave in one update
    CheckWave(*level.scene, "medium", qx::Vector3(55.265972f, 5.0f, 152.82094f), 300);

    level.KillAll();
    CHECK(level.Events().back() == "door4");
    CHECK(GameplaySceneScenario::lastCheckpoint.idx == 3);

    level.MovePlayer(qx::Vector3(8.697355f, 3.0f, 155.04105f));
    level.Step();
    // The player stays put while three waves arrive in three updates, one event each: 100 medium,
    // 200 more medium for 300, then 200 slow, 500 in total.
    CHECK(level.Events().back() == "door4_close_1");
    CHECK(level.Living("medium") == 100);
    level.Step();
    CHECK(level.Events().back() == "door4_close_2");
    CHECK(level.Living("medium") == 300);
    level.Step();
    CHECK(level.Events().back() == "door4_close_3");
    CHECK(level.Living("slow") == 200);
    level.Step();
    CHECK(level.Events().back() == "door4_close_3"); // door 5 waits for all 500

    const std::shared_ptr<PlayerController> controller = ComponentOf<PlayerController>(level.player);
    level.KillAll();
    CHECK(level.Events().back() == "door5");
    CHECK_FALSE(level.InScene("door5"));
    // Opening door 5 is not yet the win; the player still has to reach the last place.
    CHECK_FALSE(controller->IsWon());
    level.MovePlayer(qx::Vector3(-54.15214f, 8.6f, 165.51457f + 0.9f));
    level.Step();
    CHECK(controller->IsWon());
    // Taken after the win, the list still ends with "door5": winning adds no name and shows
    // through IsWon().
    CHECK(level.Events() == std::vector<std::string>{"init", "roof", "door1_open", "door1_close", "door2_open", "door2_close",
                                                     "door3", "door3_close", "door4", "door4_close_1", "door4_close_2",
                                                     "door4_close_3", "door5"});
    ResetScenarioCheckpoint();
}

TEST_CASE("A door changes the scene and its light only when its state changes", "[game]")
{
    GameRun game("scenario-doors");
    // The scenario stays out of the scene, so the Door objects made here are what changes doors
    // and lights.
    Level level(game, 0, false);
    GameplaySceneScenario::Door door(level.scene, "door2");
    REQUIRE(door.door != nullptr);
    REQUIRE(door.light != nullptr);
    const size_t objects = level.scene->FindAllGameObjectByTag("door2").size();
    qxtest::LogCapture log;
    // The door starts closed, so closing it does nothing: the light keeps its 0.5 grey instead of
    // turning red.
    door.SetOpened(false);
    CHECK(level.InScene("door2"));
    CHECK(ComponentOf<PointLight>(door.light)->color == Color(0.5f, 0.5f, 0.5f, 1.0f));
    door.SetOpened(true);
    door.SetOpened(true);
    CHECK_FALSE(level.InScene("door2"));
    CHECK(ComponentOf<PointLight>(door.light)->color == Color(0.0f, 1.0f, 0.0f, 1.0f));
    door.SetOpened(false);
    door.SetOpened(false);
    // Compared with the count taken before the first opening, this shows that the second close did
    // not add the door again.
    CHECK(level.scene->FindAllGameObjectByTag("door2").size() == objects);
    CHECK(ComponentOf<PointLight>(door.light)->color == Color(1.0f, 0.0f, 0.0f, 1.0f));
    CHECK(log.Count(LogLevel::Warning) == 0);

    // A light without a PointLight is tolerated and said once.
    GameplaySceneScenario::Door unlit(level.scene, "door3");
    CHECK(log.Count(LogLevel::Warning, "door3_light") == 1);
    unlit.SetOpened(true);
    CHECK_FALSE(level.InScene("door3"));
}

TEST_CASE("A reload resumes from checkpoint 2 with its body, door, hide plane and equipment", "[game]")
{
    ResetScenarioCheckpoint();
    GameRun game("scenario-checkpoint");
    const std::vector<std::string> triggers = {"init", "roof", "door1_open", "door1_close", "door2_open", "door2_close", "door3"};
    const qx::Vector3 pos(18.938995f, 3.0f, 123.13555f);
    GameplaySceneScenario::hasCheckpoint = true;
    // Index 2 goes with a list ending in "door3", the same pairing that the step walk produces.
    GameplaySceneScenario::lastCheckpoint = GameplaySceneScenario::Checkpoint{2, pos, triggers};

    // Three entries make index 2 valid. The scenario is held back so that its entry can be filled
    // before the restore reads it.
    Level level(game, 3, false);
    auto pickup = std::make_shared<Gun>();
    pickup->ammo = 30;
    level.scenario->checkpointAmmo[2].guns = {pickup};
    level.scenario->checkpointAmmo[2].grenades = 7;
    level.scene->AddGameObject(level.scenarioObject);

    // No Step has run yet: the position, doors, hide plane and equipment are all in place once the
    // scenario has been added.
    CHECK(Near(level.player->transform()->GetPosition(), pos));
    CHECK(level.player->transform()->HasTeleportedFlag());
    CHECK(Near(ComponentOf<RigidBody>(level.player)->GetPosition(), pos));
    // The doors match the point reached: door 3 has just opened, while door 2 has been closed
    // again.
    CHECK_FALSE(level.InScene("door3"));
    CHECK(level.InScene("door2"));
    CHECK_FALSE(level.InScene("indoorHidePlane"));
    const std::shared_ptr<PlayerController> controller = ComponentOf<PlayerController>(level.player);
    // Guards the index below: the start gun comes first, then the restored pickup.
    REQUIRE(controller->GetGuns().size() == 2);
    CHECK(controller->GetGuns()[1]->GetCurrentAmmo() == 30);
    CHECK(controller->GetGrenadesCount() == 7);

    // The body's pose copy does not put the player back; nothing before "door3_close" runs again.
    level.Step(3);
    CHECK(Near(level.player->transform()->GetPosition(), pos, 1e-3f));
    CHECK(level.Events() == triggers);
    // The saved steps count as done, so the 15 slow zombies of "init" are not spawned again.
    CHECK(level.Count("slow") == 0);
    level.MovePlayer(qx::Vector3(34.63745f, 3.0f, 121.02752f));
    level.Step();
    CHECK(level.Events().back() == "door3_close");
    ResetScenarioCheckpoint();
}

TEST_CASE("Without an equipment entry or with checkpoints disabled a reload starts from init", "[game]")
{
    struct Case
    {
        const char* name;
        const char* config;
        int entries;
    };
    // Both cases save checkpoint 2. Two entries cover indices 0 and 1, so its equipment is
    // missing; the other case has all three entries, which leaves the setting as the one reason
    // not to restore.
    for (const Case& c : {Case{"no entry", "", 2}, Case{"disabled", "disableCheckpoints: true\n", 3}})
    {
        DYNAMIC_SECTION(c.name)
        {
            ResetScenarioCheckpoint();
            GameplaySceneScenario::hasCheckpoint = true;
            GameplaySceneScenario::lastCheckpoint =
                GameplaySceneScenario::Checkpoint{2, qx::Vector3(18.938995f, 3.0f, 123.13555f), {"init", "roof", "door1_open"}};
            GameRun game(std::string("scenario-restart-") + (c.entries == 2 ? "entry" : "off"), c.config);
            Level level(game, c.entries);
            // A refused checkpoint is refused as a whole: position, door, hide plane, guns and
            // grenades are all at their starting state.
            CHECK(Near(level.player->transform()->GetPosition(), kAway));
            CHECK(level.InScene("door3"));
            CHECK(level.InScene("indoorHidePlane"));
            CHECK(ComponentOf<PlayerController>(level.player)->GetGuns().size() == 1); // the start gun only
            CHECK(ComponentOf<PlayerController>(level.player)->GetGrenadesCount() == 0);
            level.Step();
            CHECK(level.Events() == std::vector<std::string>{"init"});
            CHECK(level.Count("slow") == 15);
            ResetScenarioCheckpoint();
        }
    }
}

TEST_CASE("The main camera's field of view moves toward the indoor or outdoor value", "[game]")
{
    GameRun game("scenario-fov");
    Level level(game, 0, false);
    const std::shared_ptr<GameObject> cameraObject = MakeObject(PrefabWith("Camera", "{fov: 60}"));
    level.scene->AddGameObject(cameraObject);
    const std::shared_ptr<Camera> camera = ComponentOf<Camera>(cameraObject);
    level.scenario->indoorCameraSettings = ComponentOf<Camera>(MakeObject(PrefabWith("Camera", "{fov: 40}")));
    level.scenario->outdoorCameraSettings = ComponentOf<Camera>(MakeObject(PrefabWith("Camera", "{fov: 80}")));
    level.scene->AddGameObject(level.scenarioObject);

    // The blend factor the scenario is expected to use in one update. With a delta of 1/60 s, for
    // example, t is 1/30 and the first step takes the view from 60 to about 60.67.
    const float t = std::clamp(2.0f * static_cast<float>(Time::deltaTime()), 0.0f, 1.0f);
    // With t at zero the view would never move and the next comparison would prove nothing.
    REQUIRE(t > 0.0f);
    level.Step();
    CHECK_FALSE(level.scenario->IsIndoor());
    CHECK(camera->fov == Approx(60.0f + 20.0f * t));
    const float before = camera->fov;
    level.MovePlayer(qx::Vector3(20.977686f, 3.0f, 122.81269f + 12.0f)); // only the second zone holds it
    level.Step();
    CHECK(level.scenario->IsIndoor());
    // The blend starts from the current value, not from the outdoor setting, so changing zone
    // causes no jump.
    CHECK(camera->fov == Approx(before + (40.0f - before) * t));
    // Every update leaves (1 - t) of the remaining gap, so the view nears 40 without a fixed end
    // time; 600 updates bring it within the margin.
    level.Step(600);
    CHECK(camera->fov == Approx(40.0f).margin(1e-3));
}

TEST_CASE("Without a Player object the sphere tests answer false and nothing is restored", "[game]")
{
    ResetScenarioCheckpoint();
    GameRun game("scenario-no-player");
    UseGameLayers();
    const std::shared_ptr<Scene> scene = game.MakeScene();
    // The checkpoint is usable, and entry 0 exists in the prefab below, so the absent player is
    // what prevents the restore.
    GameplaySceneScenario::hasCheckpoint = true;
    GameplaySceneScenario::lastCheckpoint = GameplaySceneScenario::Checkpoint{0, qx::Vector3(0.0f, 0.0f, 0.0f), {"init", "roof", "door1_open"}};
    const std::shared_ptr<GameObject> go = MakeObject(PrefabWith("GameplaySceneScenario", "{checkpointAmmo: [{grenades: 1}]}"));
    const std::shared_ptr<GameplaySceneScenario> scenario = ComponentOf<GameplaySceneScenario>(go);
    scene->AddGameObject(go);
    CHECK(scenario->GetTriggeredEvents().empty());
    // Even a huge radius around the origin gives false, so the answer comes from the missing
    // player and not from distance.
    CHECK_FALSE(scenario->IsPlayerAtSphere(qx::Vector3(0.0f, 0.0f, 0.0f), 1e9f));
    GameRun::Step(*scene, 2);
    // "init" does not depend on the player and still fires; "roof" needs the sphere test, so the
    // walk stops there.
    CHECK(scenario->GetTriggeredEvents() == std::vector<std::string>{"init"});
    ResetScenarioCheckpoint();
}
