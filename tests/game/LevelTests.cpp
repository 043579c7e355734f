// The shipped level through the physics world of the loaded scene: the floor under every
// trigger sphere, checkpoint and spawn centre of the scenario's step table lies where the
// player (or the wave) stands inside it; each closed door blocks its passage and lets a ray
// through once it is out of the scene; the ramps are no steeper than 30 degrees; the floors
// and walls are the level model's triangle shapes, the doors boxes; and the level loads in play
// mode without a warning and spawns its first wave of 15.

#include "ShippedAssetsSupport.h"

#include "EnemyCreep.h"
#include "GameplaySceneScenario.h"
#include "Health.h"
#include "Gun.h"
#include "PlayerController.h"
#include "RandomObjectSpawner.h"
#include "TopDownCameraRig.h"

#include "render/Camera.h"

#include "mesh/Mesh.h"
#include "mesh/MeshRenderer.h"
#include "physics/Collider.h"
#include "physics/CollidersGenerator.h"
#include "physics/MeshCollider.h"
#include "physics/RigidBody.h"

#include "input/Input.h"
#include "math/Matrix4.h"
#include "math/Ray.h"
#include "math/Vector2.h"
#include "physics/PhysicsWorld.h"

#include <cmath>
#include <set>

using namespace game_tests;

namespace
{
/// The shipped game with the level as its first scene, in play mode, from no checkpoint.
struct LevelRun
{
    // The comma expression clears the scenario's checkpoint and yields 0 for the int, so the
    // clearing happens while the members are being initialised, ahead of the game that loads the
    // level. Calling it in the constructor's body would come too late: the scene would already
    // have been loaded by then.
    explicit LevelRun(const std::string& name)
        : reset((ResetScenarioCheckpoint(), 0))
        , game(name, ShippedGameConfig() + "scene: levels/duskwarren.asset\n", {}, ShippedAssetFiles())
    {
        // The scene exists once the game member is built, so it is fetched here. A failed REQUIRE
        // ends the test case, which lets the tests use scene and world without checking them
        // again.
        scene = GameRun::CurrentScene();
        REQUIRE(scene != nullptr);
        world = scene->GetSystem<PhysicsWorld>();
        REQUIRE(world != nullptr);
    }
    // The body of the destructor runs before the members are destroyed, so the checkpoint is
    // cleared while the game still exists. Tests that build several levels in a loop thus begin
    // each one from no checkpoint.
    ~LevelRun() { ResetScenarioCheckpoint(); }

    /// The first point of "staticGeom" straight below from, within depth.
    bool GroundBelow(const qx::Vector3& from, float depth, qx::Vector3& outPoint) const
    {
        // The layer mask keeps bodies of other layers, such as the player's, from being taken for
        // a floor. outPoint is written only on a hit, so callers wrap the call in REQUIRE before
        // they read it.
        Physics::RaycastHit hit;
        if (!world->Raycast(hit, Ray(from, qx::Vector3(0.0f, -1.0f, 0.0f)), depth, Physics::GetLayerAsMask("staticGeom")))
            return false;
        outPoint = hit.point;
        return true;
    }
    /// True when a ray from from along dir meets "staticGeom" within length.
    bool Blocked(const qx::Vector3& from, const qx::Vector3& dir, float length) const
    {
        // The hit itself is dropped, since only its existence matters. Callers pass a dir of
        // length 1, so length is the reach in world units.
        Physics::RaycastHit hit;
        return world->Raycast(hit, Ray(from, dir), length, Physics::GetLayerAsMask("staticGeom"));
    }

    // Members are initialised in the order they are declared, so this one must stay ahead of game.
    // The log capture also has to stay between the two: started before the game, it catches
    // warnings from the loading itself, which CheckQuiet(level.log) relies on.
    int reset;
    qxtest::LogCapture log;
    GameRun game;
    std::shared_ptr<Scene> scene;
    // Borrowed from the scene and not owned. It is fetched once in the constructor and belongs to
    // that scene, so the tests don't use it with another one.
    PhysicsWorld* world = nullptr;
};

/// A sphere of the step table.
struct TriggerSphere
{
    const char* name;
    qx::Vector3 centre;
    float radius;
};
// These values repeat the scenario's step table, so a change to a sphere there needs the same
// change here. The radius sets how far the floor may lie from the centre: at most 0.7 for "win",
// but 7.2 for "roof".
const TriggerSphere kTriggers[] = {
    {"roof", {5.88f, 0.0f, 43.25f}, 7.5f},
    {"door1_close", {10.844f, 2.0f, 75.042f}, 3.5f},
    {"door2_close", {11.6675825f, 3.0f, 131.62785f}, 1.67f},
    {"door3_close", {34.63745f, 3.0f, 121.02752f}, 1.9f},
    {"door4_close_1", {8.697355f, 3.0f, 155.04105f}, 3.8f},
    {"win", {-54.15214f, 8.6f, 165.51457f}, 1.0f},
};
/// Where the player resumes at each checkpoint.
const qx::Vector3 kCheckpoints[] = {
    {10.75f, 0.0f, 60.65f}, {5.72489f, 3.0f, 128.65347f}, {18.938995f, 3.0f, 123.13555f}, {34.842846f, 3.0f, 155.75023f}};
/// The centres of the waves.
const qx::Vector3 kSpawns[] = {
    {-0.179f, 1.0f, 26.682f},        {-6.3466f, 5.0f, 46.4766f},     {-15.374444f, 3.0f, 88.3885f},   {1.3199927f, 3.0f, 104.84073f},
    {15.708334f, 3.0f, 124.26817f},  {55.265972f, 5.0f, 152.82094f}, {-15.99447f, 5.6f, 148.37071f}, {0.1325413f, 3.0f, 170.07346f},
    {0.80054677f, 3.0f, 182.22063f},
};
} // namespace

// Rays are cast down from three sets of points, each with its own tolerance: floors under spheres
// must lie well within the radius, floors under checkpoints close to the stored height, and floors
// under waves level all around the centre.
TEST_CASE("The level's floors carry every trigger, checkpoint and wave of the step table", "[game]")
{
    LevelRun level("level-floors");
    level.game.Tick();
    for (const TriggerSphere& trigger : kTriggers)
    {
        // INFO lasts until the end of the loop's pass, so a failing check names the sphere it was
        // about.
        INFO(trigger.name);
        qx::Vector3 feet;
        // The ray starts 3 above the centre and ends 5 below it. Because it falls straight down,
        // the distance checked next is purely one of height: with the platform at 8.1, "win" at
        // 8.6 gives 0.5, which is below 1.0 - 0.3 = 0.7.
        REQUIRE(level.GroundBelow(trigger.centre + qx::Vector3(0.0f, 3.0f, 0.0f), 8.0f, feet));
        // A player standing there is inside the sphere, with room to spare.
        CHECK(qx::Vector3::Distance(feet, trigger.centre) < trigger.radius - 0.3f);
    }
    for (const qx::Vector3& checkpoint : kCheckpoints)
    {
        INFO("checkpoint at " << checkpoint.x << ", " << checkpoint.z);
        qx::Vector3 feet;
        // Starting 0.5 above the checkpoint lets the ray find a floor slightly higher than the
        // stored height. The checks then accept a floor from 0.6 below to 0.01 above: for a
        // checkpoint at 3.0 that is 2.4 to 3.01, so a floor at 2.5 passes.
        REQUIRE(level.GroundBelow(checkpoint + qx::Vector3(0.0f, 0.5f, 0.0f), 3.0f, feet));
        CHECK(feet.y <= checkpoint.y + 0.01f);
        CHECK(feet.y >= checkpoint.y - 0.6f);
    }
    for (const qx::Vector3& spawn : kSpawns)
    {
        INFO("wave at " << spawn.x << ", " << spawn.z);
        // A wave of up to 100 stands within 2.5 of its centre, 300 within 4.4: all on one floor.
        const float reach = spawn.x > 50.0f ? 4.4f : 2.5f;
        // A placeholder that is not compared with anything, because the first point of the ring
        // skips the height check and then overwrites it.
        float height = -100.0f;
        for (int i = 0; i < 8; ++i)
        {
            // 0.785398 is a quarter of pi, so the eight points lie 45 degrees apart on a circle.
            // For i = 2 the sine is 1 and the cosine about 0, which puts the point at reach along
            // +x.
            const float a = float(i) * 0.785398f;
            qx::Vector3 feet;
            // The ray starts at the wave's own height, so a spawn at y = 3 finds floors down to
            // -0.5. A point of the ring over a gap finds nothing and ends the test.
            REQUIRE(level.GroundBelow(spawn + qx::Vector3(std::sin(a) * reach, 0.0f, std::cos(a) * reach), 3.5f, feet));
            if (i > 0)
                CHECK(feet.y == Approx(height).margin(1e-3f));
            // Each point is compared with its neighbour before it on the ring, so a step in the
            // floor shows up at the place where the ring crosses it.
            height = feet.y;
        }
        CHECK(height < spawn.y);
    }
}

// Two passes cover the static geometry: first the direct children of the "level" object, then
// every object on the layer that is not one of them. Together they leave no body on "staticGeom"
// unexamined.
TEST_CASE("The level collides through its model's triangle shapes, given bodies by its colliders generator; only the doors are boxes",
          "[game]")
{
    LevelRun level("level-colliders");
    level.game.Tick();
    const std::shared_ptr<GameObject> root = level.scene->FindGameObjectByTag("level");
    REQUIRE(root != nullptr);
    const std::shared_ptr<CollidersGenerator> generator = root->GetComponent<CollidersGenerator>();
    REQUIRE(generator != nullptr);
    CHECK(generator->physicsLayer == "staticGeom");
    std::set<std::string> meshes;
    // Every direct child has to carry a renderer, a mesh, a mesh collider and a body. A helper
    // object placed directly under the root without them would therefore fail the test.
    for (const std::shared_ptr<GameObject>& node : root->GetDirectChildren())
    {
        INFO(node->tag);
        const std::shared_ptr<MeshRenderer> renderer = node->GetComponent<MeshRenderer>();
        REQUIRE(renderer != nullptr);
        REQUIRE(renderer->mesh != nullptr);
        meshes.insert(renderer->mesh->name);
        CHECK(renderer->mesh->physicsData != nullptr);
        const std::shared_ptr<MeshCollider> collider = node->GetComponent<MeshCollider>();
        REQUIRE(collider != nullptr);
        // This compares pointers: the collider must use the very mesh object that is drawn, not an
        // equal copy, so that the visible and the solid shape can't drift apart.
        CHECK(collider->mesh == renderer->mesh);
        // A convex shape would be the hull around the whole mesh, which would fill the open space
        // between the walls.
        CHECK_FALSE(collider->isConvex);
        const std::shared_ptr<RigidBody> body = node->GetComponent<RigidBody>();
        REQUIRE(body != nullptr);
        CHECK(body->isStatic);
        CHECK(body->layer == "staticGeom");
    }
    // The set is compared as a whole, so a missing mesh fails just like an additional one. Several
    // nodes may share a mesh name, since duplicates collapse in the set.
    CHECK(meshes == std::set<std::string>{"ground", "walls", "roofs"});
    // Every other body on "staticGeom" is a door's box.
    std::set<std::string> boxes;
    // Children of the root were checked above and are left out by the parent test. Objects without
    // a body fail the null check first, so body->layer is read only where there is one.
    for (const std::shared_ptr<GameObject>& go : level.scene->GetAllGameObjects())
        if (const std::shared_ptr<RigidBody> body = go->GetComponent<RigidBody>(); body && body->layer == "staticGeom" && go->GetParent() != root)
        {
            CHECK(go->GetComponent<BoxCollider>() != nullptr);
            CHECK(go->GetComponent<MeshCollider>() == nullptr);
            boxes.insert(go->tag);
        }
    // Any other object that gets a body on this layer outside the root appears here by its tag and
    // fails the comparison.
    CHECK(boxes == std::set<std::string>{"door1", "door2", "door3", "door4", "door5"});
}

// Each door is taken out and put back, with a ray cast in all three states. The ramps are measured
// afterwards, when all five doors are in the scene again.
TEST_CASE("Each closed door blocks its passage and lets it through once opened; the ramps stay under 30 degrees", "[game]")
{
    LevelRun level("level-doors");
    level.game.Tick();
    struct Passage
    {
        // The tag finds the door, and with "_light" appended its light. from is a point in front
        // of the door and dir a horizontal unit vector through the passage.
        const char* door;
        qx::Vector3 from, dir;
    };
    // The rays run at about chest height: 1.0 where the floor is at 0, and 3.5 where the arena
    // floor is at 2.5. With a length of 6, the ray for "door1" covers z from 60 to 66 and the one
    // for "door5" x from -27 to -33.
    const Passage passages[] = {
        {"door1", {10.75f, 1.0f, 60.0f}, {0.0f, 0.0f, 1.0f}},  {"door2", {5.0f, 3.5f, 131.0f}, {1.0f, 0.0f, 0.0f}},
        {"door3", {29.0f, 3.5f, 121.0f}, {1.0f, 0.0f, 0.0f}},  {"door4", {37.0f, 3.5f, 155.8f}, {-1.0f, 0.0f, 0.0f}},
        {"door5", {-27.0f, 3.5f, 165.5f}, {-1.0f, 0.0f, 0.0f}},
    };
    for (const Passage& passage : passages)
    {
        INFO(passage.door);
        const std::shared_ptr<GameObject> door = level.scene->FindGameObjectByTag(passage.door);
        REQUIRE(door != nullptr);
        REQUIRE(level.scene->FindGameObjectByTag(std::string(passage.door) + "_light") != nullptr);
        CHECK(level.Blocked(passage.from, passage.dir, 6.0f));
        // The shared pointer held here keeps the door alive while it is out of the scene, so the
        // same object can be added again below. The tick in between lets the scene update before
        // the next ray is cast.
        level.scene->RemoveGameObject(door);
        level.game.Tick();
        CHECK_FALSE(level.Blocked(passage.from, passage.dir, 6.0f));
        level.scene->AddGameObject(door);
        level.game.Tick();
        // Blocking again shows that the body comes back with the object, and that the first ray
        // was stopped by this door and not by something that went away with it.
        CHECK(level.Blocked(passage.from, passage.dir, 6.0f));
    }

    // Along each ramp, from just past its door, the floor rises steadily, never steeper than 30 degrees.
    struct Ramp
    {
        qx::Vector3 start, end;
    };
    // The first ramp is 11.5 long, so its 20 steps cover 0.575 each and may rise by at most 0.575
    // * 0.577 = 0.33. The second is 19.5 long, with steps of 0.975 and a limit of about 0.56.
    for (const Ramp& ramp : {Ramp{{10.0f, 0.0f, 62.5f}, {10.0f, 0.0f, 74.0f}}, Ramp{{-30.5f, 0.0f, 165.5f}, {-50.0f, 0.0f, 165.5f}}})
    {
        qx::Vector3 previous;
        // Both ends of a ramp are given at y = 0, so the ray runs from 12 down to -2. That starts
        // above the platform at 8.1 and still reaches below the ground. This first point is the
        // base for the first step.
        REQUIRE(level.GroundBelow(ramp.start + qx::Vector3(0.0f, 12.0f, 0.0f), 14.0f, previous));
        for (int i = 1; i <= 20; ++i)
        {
            const qx::Vector3 at = ramp.start + (ramp.end - ramp.start) * (float(i) / 20.0f);
            qx::Vector3 feet;
            REQUIRE(level.GroundBelow(at + qx::Vector3(0.0f, 12.0f, 0.0f), 14.0f, feet));
            const float run = std::hypot(feet.x - previous.x, feet.z - previous.z);
            const float rise = feet.y - previous.y;
            CHECK(rise >= -1e-3f);
            // 0.0174533 turns degrees into radians. The tangent of 30 degrees, about 0.577, is the
            // largest rise allowed per unit of run, and the small margin absorbs rounding in the
            // hit points.
            CHECK(rise <= run * std::tan(30.0f * 0.0174533f) + 1e-3f);
            previous = feet;
        }
        CHECK(previous.y > 2.4f); // it got somewhere: the arena at 2.5, the platform at 8.1
    }
}

TEST_CASE("The level loads in play mode without a warning and spawns its first wave of 15 on the ground", "[game]")
{
    LevelRun level("level-start");
    // At the 60 ticks per second used by these tests this is two seconds, enough for the wave to
    // appear and to drop from its spawn height of 1 to the ground.
    level.game.Tick(120);
    // The capture began before the game was built, so warnings from loading count as well as those
    // from the ticks above.
    CheckQuiet(level.log);
    int zombies = 0;
    for (const std::shared_ptr<GameObject>& go : level.scene->GetAllGameObjects())
        if (go->GetComponent<EnemyCreepController>())
        {
            ++zombies;
            CHECK(go->transform()->GetPosition().y == Approx(0.0f).margin(0.15f));
        }
    CHECK(zombies == 15);
    const std::shared_ptr<GameObject> scenarioObject = level.scene->FindGameObjectByTag("scenario");
    REQUIRE(scenarioObject != nullptr);
    const std::shared_ptr<GameplaySceneScenario> scenario = ComponentOf<GameplaySceneScenario>(scenarioObject);
    // The player has not moved, so no step that depends on reaching a sphere may have been
    // triggered. Comparing the whole list also catches a step that fired twice.
    CHECK(scenario->GetTriggeredEvents() == std::vector<std::string>{"init"});
    CHECK(scenario->GetDoors().size() == 5);
    for (const GameplaySceneScenario::Door& door : scenario->GetDoors())
    {
        CHECK(door.door != nullptr);
        CHECK(door.light != nullptr);
    }
    // The rig's camera is the main one; the two the scenario blends stand aside.
    const std::shared_ptr<Camera> main = Camera::GetMain(level.scene);
    REQUIRE(main != nullptr);
    // The camera is recognised by the rig component on its object, not by a tag or name.
    CHECK(main->gameObject()->GetComponent<TopDownCameraRig>() != nullptr);
}

// The player is steered through the real input axes and has to collide, climb and wait like in
// play. For each waypoint the loop clears the zombies, checks whether the required step is done,
// sets the axes and runs one tick. The list of triggered steps is compared at the end.
TEST_CASE("Walking the level from waypoint to waypoint passes every door as its step opens it and wins", "[game]")
{
    LevelRun level("level-route");
    UseGameInputNames(level.game);
    const std::shared_ptr<GameObject> player = level.scene->FindGameObjectByTag("Player");
    REQUIRE(player != nullptr);
    const std::shared_ptr<GameplaySceneScenario> scenario = ComponentOf<GameplaySceneScenario>(level.scene->FindGameObjectByTag("scenario"));
    const std::shared_ptr<PlayerController> controller = ComponentOf<PlayerController>(player);
    // The camera looks along +z, so "MoveY" walks +z and "MoveX" +x. Each waypoint is reached
    // once the player is within 0.5 of it (in the plane); a waypoint behind a door waits there
    // until the step before it opened the door.
    struct Waypoint
    {
        float x, z;
        const char* after; // the step that must be done before leaving for this waypoint
    };
    // The step named in an entry holds the player at the place reached before it. For (10.75,
    // 64.0) the player stands at (10.75, 60.65) until "door1_open" is triggered; the entry after
    // it has a null step, so the walk goes on at once.
    const Waypoint route[] = {
        {5.88f, 43.25f, "init"},     {10.75f, 60.65f, "roof"},       {10.75f, 64.0f, "door1_open"}, {10.84f, 75.04f, nullptr},
        {4.0f, 105.0f, "door1_close"}, {5.72f, 128.65f, nullptr},    {11.67f, 131.63f, "door2_open"}, {18.94f, 123.14f, "door3"},
        {34.64f, 121.03f, nullptr},  {36.5f, 125.0f, "door3_close"}, {36.5f, 155.8f, nullptr},      {8.7f, 155.04f, "door4"},
        {-25.0f, 165.5f, "door5"},   {-54.15f, 165.51f, nullptr},
    };
    // Damage equal to the remaining health kills each living zombie in one call. It runs before
    // every tick of the walk, so a wave can neither kill the player nor crowd the way. Zombies
    // that are already dead are skipped.
    const auto killWaves = [&] {
        for (const std::shared_ptr<GameObject>& go : level.scene->GetAllGameObjects())
            if (go->GetComponent<EnemyCreepController>())
                if (const std::shared_ptr<Health> health = go->GetComponent<Health>(); health && !health->IsDead())
                    health->DoDamage(health->GetAmount());
    };
    // The building's roof hides nothing yet and has no body of its own.
    const std::shared_ptr<GameObject> roof = level.scene->FindGameObjectByTag("indoorHidePlane");
    REQUIRE(roof != nullptr);
    CHECK(roof->GetComponent<RigidBody>() == nullptr);
    // A reference to the input state read by the fixed update. The axis values stay as they are
    // until overwritten, so they are set on every tick and cleared after the route.
    InputsState& input = Input::FixedState();
    for (const Waypoint& waypoint : route)
    {
        INFO("to " << waypoint.x << ", " << waypoint.z);
        // Declared outside the loop because its final value tells afterwards whether the waypoint
        // was reached. Each waypoint has 3600 ticks, one minute, including the time spent waiting
        // for its step.
        int ticks = 0;
        for (; ticks < 60 * 60; ++ticks)
        {
            killWaves();
            const qx::Vector3 at = player->transform()->GetPosition();
            const qx::Vector2 to(waypoint.x - at.x, waypoint.z - at.z);
            // A null step short-circuits the test, so IsTriggered is not called with a null name.
            const bool mayGo = !waypoint.after || scenario->IsTriggered(waypoint.after);
            if (to.Length() < 0.5f && mayGo)
                break;
            // The offset is scaled to length 1: (3, 4) has length 5 and becomes (0.6, 0.8). While
            // waiting, or closer than 0.001, the direction is zero, which also avoids a division
            // by zero.
            const qx::Vector2 dir = mayGo && to.Length() > 1e-3f ? to * (1.0f / to.Length()) : qx::Vector2(0.0f, 0.0f);
            input.axisStates["MoveX"] = dir.x;
            input.axisStates["MoveY"] = dir.y;
            level.game.Tick();
            // Death or a fall through the floor ends the test on the tick it happens, instead of
            // letting the walk run on to its time limit.
            REQUIRE_FALSE(controller->IsDead());
            REQUIRE(player->transform()->GetPosition().y > -1.0f);
        }
        // The camera zones cover the building's inside and nothing of the arena before it.
        if (waypoint.x == 18.94f)
            CHECK(scenario->IsIndoor());
        // The exact comparison works because the same literal stands in the route. Changing that
        // coordinate in the table without changing it here would silently skip the check.
        if (waypoint.x == 4.0f)
            CHECK_FALSE(scenario->IsIndoor());
        INFO("stopped at " << player->transform()->GetPosition().x << ", " << player->transform()->GetPosition().y << ", "
                           << player->transform()->GetPosition().z);
        // The count equals the limit only when the loop ran out of time, since reaching the
        // waypoint breaks out earlier. The position noted above is then part of the message.
        REQUIRE(ticks < 60 * 60);
    }
    input.axisStates["MoveX"] = input.axisStates["MoveY"] = 0.0f;
    level.game.Tick(5);
    CHECK(controller->IsWon());
    // The pointer taken before the walk keeps the roof object alive, so its missing scene can
    // still be asked for after the removal.
    CHECK(roof->GetScene() == nullptr); // taken out when the player went in
    const std::vector<std::string> steps = {"init",  "roof",          "door1_open",    "door1_close",   "door2_open", "door2_close", "door3",
                                            "door3_close", "door4", "door4_close_1", "door4_close_2", "door4_close_3", "door5"};
    // Comparing the lists checks the order as well as the content: a step out of turn, left out or
    // triggered twice fails.
    CHECK(scenario->GetTriggeredEvents() == steps);
}

// Each wave gets a level of its own, so zombies of one can't push those of another. It is spawned
// through the scenario's own method, left alone for 300 ticks and then counted against the bounds
// of its area.
TEST_CASE("Every wave of the step table, settled for 5 s, stays inside its area", "[game]")
{
    struct Wave
    {
        const char* area;
        const char* prefab;
        std::vector<std::pair<qx::Vector3, int>> spawns;
        // Limits of the area in the ground plane, both ends exclusive. Height has a separate test
        // against -1.
        float x0, x1, z0, z1;
    };
    const Wave waves[] = {
        {"start", "prefabs/zombieSlow.asset", {{{-0.179f, 1.0f, 26.682f}, 15}}, -20.0f, 25.0f, -8.0f, 62.0f},
        {"start, from the roof", "prefabs/zombieFast.asset", {{{-6.3466f, 5.0f, 46.4766f}, 40}}, -20.0f, 25.0f, -8.0f, 62.0f},
        {"arena", "prefabs/zombieFast.asset", {{{1.3199927f, 3.0f, 104.84073f}, 50}}, -25.0f, 25.0f, 62.0f, 145.0f},
        {"arena, the big one", "prefabs/zombieBig.asset", {{{-15.374444f, 3.0f, 88.3885f}, 1}}, -25.0f, 25.0f, 62.0f, 145.0f},
        {"building", "prefabs/zombieSlow.asset", {{{15.708334f, 3.0f, 124.26817f}, 55}}, 8.0f, 32.25f, 110.0f, 145.0f},
        {"courtyard", "prefabs/zombieMedium.asset", {{{55.265972f, 5.0f, 152.82094f}, 300}}, 32.25f, 76.0f, 110.0f, 175.0f},
        {"west arena", "prefabs/zombieMedium.asset", {{{-15.99447f, 5.6f, 148.37071f}, 100}, {{0.1325413f, 3.0f, 170.07346f}, 200}},
         -30.0f, 34.0f, 145.0f, 195.0f},
        {"west arena, the last wave", "prefabs/zombieSlow.asset", {{{0.80054677f, 3.0f, 182.22063f}, 200}}, -30.0f, 34.0f, 145.0f, 195.0f},
    };
    for (const Wave& wave : waves)
    {
        INFO(wave.area);
        // The loop variable is a reference into the array, so the pointer difference is the index,
        // 0 to 7, and gives each run its own name. With a copy as loop variable this subtraction
        // would be meaningless.
        LevelRun level(std::string("level-wave-") + std::to_string(&wave - waves));
        // The scenario stands aside (its own waves stay unspawned); the player waits on the win platform.
        const std::shared_ptr<GameObject> scenarioObject = level.scene->FindGameObjectByTag("scenario");
        REQUIRE(scenarioObject != nullptr);
        const std::shared_ptr<GameplaySceneScenario> scenario = ComponentOf<GameplaySceneScenario>(scenarioObject);
        // The component pointer was taken beforehand, because SpawnZombies is still called on it
        // while its object is inactive.
        scenarioObject->SetActive(false);
        const std::shared_ptr<GameObject> player = level.scene->FindGameObjectByTag("Player");
        REQUIRE(player != nullptr);
        // The spot lies just above the platform at 8.1. Its x of -54 is outside all the areas in
        // the table, the westernmost of which begins at -30.
        ComponentOf<RigidBody>(player)->SetTransform(
            qx::Matrix4::Transform(qx::Vector3(-54.0f, 8.2f, 165.5f), qx::Matrix3::Identity(), qx::Vector3(1.0f, 1.0f, 1.0f)));
        level.game.Tick();
        // The scenario's first wave may be out already: only the test's own zombies count.
        std::set<GameObject*> before;
        // The snapshot is taken after the tick and before the spawning. Its raw pointers serve
        // purely as identities for the lookup below and are not dereferenced.
        for (const std::shared_ptr<GameObject>& go : level.scene->GetAllGameObjects())
            before.insert(go.get());
        // A wave may have more than one centre: the first "west arena" entry places 100 and 200
        // zombies, so 300 are expected in the count.
        for (const auto& [centre, amount] : wave.spawns)
            scenario->SpawnZombies(ShippedAsset<GameObject>(wave.prefab), centre, amount);
        level.game.Tick(5 * 60);
        int counted = 0, outside = 0;
        for (const std::shared_ptr<GameObject>& go : level.scene->GetAllGameObjects())
            if (go->GetComponent<EnemyCreepController>() && before.count(go.get()) == 0)
            {
                ++counted;
                const qx::Vector3 at = go->transform()->GetPosition();
                const bool inside = at.x > wave.x0 && at.x < wave.x1 && at.z > wave.z0 && at.z < wave.z1 && at.y > -1.0f;
                // A zombie that has fallen far below the level is accepted once it is dead. One at
                // y = -5 is neither inside nor far enough down, and one at -20 that still lives is
                // not accepted either, so both count as outside.
                const bool fellOut = at.y < -10.0f && ComponentOf<Health>(go)->IsDead();
                if (!inside && !fellOut)
                {
                    ++outside;
                    UNSCOPED_INFO("a zombie at " << at.x << ", " << at.y << ", " << at.z);
                }
            }
        int expected = 0;
        for (const auto& spawn : wave.spawns)
            expected += spawn.second;
        // Every zombie spawned here must still be found in the scene, wherever it is. Without this
        // check, zombies that vanished would make the bounds check pass too easily.
        CHECK(counted == expected);
        CHECK(outside == 0);
    }
}

// The drop is made predictable by reducing the scenario's weighted list to one prefab. One zombie
// is then led to the player and killed, and the inventory is compared before and after the pickup.
TEST_CASE("A dead zombie's drop is taken by the player walking into it, and leaves the scene", "[game]")
{
    struct Drop
    {
        const char* name;
        const char* prefab;
        const char* gun; // the gun the player holds afterwards, or null for grenades
    };
    const Drop drops[] = {
        {"shotgun", "prefabs/pickupShotgun.asset", "guns/shotgun.asset"},
        {"rifle", "prefabs/pickupRifle.asset", "guns/rifle.asset"},
        {"grenades", "prefabs/pickupGrenades.asset", nullptr},
    };
    for (const Drop& drop : drops)
    {
        INFO(drop.prefab);
        LevelRun level(std::string("level-pickup-") + drop.name);
        UseGameInputNames(level.game);
        level.game.Tick(30);
        const std::shared_ptr<GameObject> player = level.scene->FindGameObjectByTag("Player");
        REQUIRE(player != nullptr);
        const std::shared_ptr<PlayerController> controller = ComponentOf<PlayerController>(player);
        const std::shared_ptr<GameplaySceneScenario> scenario =
            ComponentOf<GameplaySceneScenario>(level.scene->FindGameObjectByTag("scenario"));
        // The shipped list, down to the one entry under test.
        const std::shared_ptr<RandomObjectSpawner> shipped = scenario->randomGun;
        // A new spawner is filled and put in place of the shipped one, whose own list stays as it
        // was.
        REQUIRE(shipped != nullptr);
        auto only = std::make_shared<RandomObjectSpawner>();
        // Entries are matched by pointer, so the prefab in the list and the one loaded here must
        // be the same object. Entries without a prefab are passed over.
        for (const PrefabWithWeight& entry : shipped->availableObjects)
            if (entry.prefab && entry.prefab == ShippedAsset<GameObject>(drop.prefab))
                only->availableObjects.push_back({entry.prefab, 1.0f});
        // Zero would mean that the prefab is no longer in the shipped list, two that it is listed
        // twice.
        REQUIRE(only->availableObjects.size() == 1);
        // The replacement has to be in place before the zombie dies, as its death is what brings
        // out the drop.
        scenario->randomGun = only;

        // One zombie of the first wave stays, and comes for the player; it dies 2.5 m away.
        std::shared_ptr<GameObject> zombie;
        // The list is copied because objects are removed from the scene inside the loop. The first
        // zombie found is kept and the others go.
        const std::vector<std::shared_ptr<GameObject>> all = level.scene->GetAllGameObjects();
        for (const std::shared_ptr<GameObject>& go : all)
            if (go->GetComponent<EnemyCreepController>())
            {
                if (zombie)
                    level.scene->RemoveGameObject(go);
                else
                    zombie = go;
            }
        REQUIRE(zombie != nullptr);
        // The vector from a to b in the ground plane; its y holds the difference in z, matching
        // "MoveY".
        const auto planar = [](const qx::Vector3& a, const qx::Vector3& b) { return qx::Vector2(b.x - a.x, b.z - a.z); };
        int ticks = 0;
        // The player stands still while the zombie walks up, for at most 30 seconds. Killing it at
        // 2.5 leaves the drop out of the player's reach, which the standing-still check below
        // depends on.
        for (; ticks < 60 * 30 && planar(zombie->transform()->GetPosition(), player->transform()->GetPosition()).Length() > 2.5f; ++ticks)
            level.game.Tick();
        REQUIRE(ticks < 60 * 30);
        const std::shared_ptr<Health> health = ComponentOf<Health>(zombie);
        // Both counts are taken before the kill, so the checks at the end measure the effect of
        // this one pickup.
        const size_t gunsBefore = controller->GetGuns().size();
        const int32_t grenadesBefore = controller->GetGrenadesCount();
        health->DoDamage(health->GetAmount());
        level.game.Tick();
        const std::shared_ptr<GameObject> pickup = level.scene->FindGameObjectByTag("pickup");
        REQUIRE(pickup != nullptr);
        // The position is copied so that the steering below has a fixed goal and doesn't have to
        // ask the crate for it each tick.
        const qx::Vector3 at = pickup->transform()->GetPosition();

        // Standing still, nothing is taken; walking into the crate takes it.
        level.game.Tick(10);
        CHECK(pickup->GetScene() != nullptr);
        InputsState& input = Input::FixedState();
        // The loop ends as soon as the crate has left its scene or after 5 seconds. Running out of
        // time is reported by the check of the scene that follows.
        for (ticks = 0; ticks < 60 * 5 && pickup->GetScene(); ++ticks)
        {
            const qx::Vector2 to = planar(player->transform()->GetPosition(), at);
            const qx::Vector2 dir = to.Length() > 1e-3f ? to * (1.0f / to.Length()) : qx::Vector2(0.0f, 0.0f);
            input.axisStates["MoveX"] = dir.x;
            input.axisStates["MoveY"] = dir.y;
            level.game.Tick();
        }
        input.axisStates["MoveX"] = input.axisStates["MoveY"] = 0.0f;
        CHECK(pickup->GetScene() == nullptr);
        CHECK(level.scene->FindGameObjectByTag("pickup") == nullptr);
        if (drop.gun)
        {
            // The asset is loaded again for comparison: equal values on a different object show
            // that the held gun was made from it.
            const std::shared_ptr<Gun> asset = ShippedAsset<Gun>(drop.gun);
            REQUIRE(controller->GetGuns().size() == gunsBefore + 1);
            const std::shared_ptr<Gun> held = controller->GetCurrentGun();
            REQUIRE(held != nullptr);
            CHECK(held != asset); // the player's own copy
            CHECK(held == controller->GetGuns().back());
            CHECK(held->shotsPerSecond == asset->shotsPerSecond);
            CHECK(held->bulletsInShot == asset->bulletsInShot);
            // The sum is used so that it doesn't matter how the ammunition is split between
            // magazine and reserve.
            CHECK(held->GetCurrentAmmoInMagazine() + held->GetCurrentAmmoNotInMagazine() > 0);
            CHECK(controller->GetGrenadesCount() == grenadesBefore);
        }
        else
        {
            // The crate of grenades adds two and must not add a gun, just as the gun crates above
            // must leave the grenades unchanged.
            CHECK(controller->GetGrenadesCount() == grenadesBefore + 2);
            CHECK(controller->GetGuns().size() == gunsBefore);
        }
        // The crate went once: walking on over the spot takes nothing more.
        const int32_t grenadesAfter = controller->GetGrenadesCount();
        level.game.Tick(30);
        CHECK(controller->GetGrenadesCount() == grenadesAfter);
        CheckQuiet(level.log);
    }
}
