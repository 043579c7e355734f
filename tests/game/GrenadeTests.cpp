// Grenades: the blast's push and damage falling off with the squared distance (never the
// player's), the ballistic launch toward the thrown-at point with its caps, the fuse, and a
// grenade that explodes when it lands.

#include "GameTestSupport.h"

#include "Grenade.h"
#include "Health.h"

#include "physics/PhysicsWorld.h"

#include <cmath>
#include <string>
#include <vector>

using namespace game_tests;

namespace
{
constexpr float kDt = 1.0f / 60.0f;

/// The text of a grenade prefab: a sphere of radius 0.1 on a body and the grenade with the YAML body.
std::string GrenadePrefab(const std::string& grenade)
{
    return "GameObject$1:\n"
           "  tag: grenade\n"
           "  components: [$2, $3, $4, $5]\n"
           "Transform$2: {}\n"
           "SphereCollider$3: {radius: 0.1}\n"
           "RigidBody$4: {activateOnCreation: true}\n"
           "Grenade$5: " +
           grenade + "\n";
}

/// A grenade at pos thrown at target, added to scene (which launches it); the effect prefab is
/// an object tagged "explosion".
std::shared_ptr<Grenade> Throw(Scene& scene, const std::string& fields, const qx::Vector3& pos, const qx::Vector3& target,
                               bool withEffect = true)
{
    const std::shared_ptr<GameObject> go = MakeObject(GrenadePrefab(fields));
    go->transform()->SetPosition(pos);
    const std::shared_ptr<Grenade> grenade = ComponentOf<Grenade>(go);
    if (withEffect)
    {
        grenade->explosionEffect = MakeObject(PrefabWith("Health"));
        grenade->explosionEffect->tag = "explosion";
    }
    grenade->ThrowAt(target);
    scene.AddGameObject(go);
    return grenade;
}

/// A hovering creature (no gravity) with a sphere body of radius 0.1 at pos, Health 100; a
/// second sphere beside the first when twoColliders.
std::shared_ptr<GameObject> AddCreature(Scene& scene, const qx::Vector3& pos, const std::string& tag = "creature",
                                        bool twoColliders = false)
{
    const std::shared_ptr<GameObject> go = MakeObject(std::string("GameObject$1:\n"
                                                                  "  components: [$2, $3, $4, $5") +
                                                      (twoColliders ? ", $6" : "") +
                                                      "]\n"
                                                      "Transform$2: {}\n"
                                                      "SphereCollider$3: {radius: 0.1}\n"
                                                      "RigidBody$4: {activateOnCreation: true, gravityFactor: 0}\n"
                                                      "Health$5: {amount: 100}\n" +
                                                      (twoColliders ? "SphereCollider$6: {radius: 0.1}\n" : ""));
    go->tag = tag;
    go->transform()->SetPosition(pos);
    scene.AddGameObject(go);
    return go;
}

/// A scene on the game's layers with gravity and nothing in it.
std::shared_ptr<Scene> EmptyScene(GameRun& game)
{
    UseGameLayers();
    return game.MakeScene();
}
} // namespace

TEST_CASE("A blast pushes and hurts every body in its radius but the player's, falling off with the squared distance", "[game]")
{
    GameRun game("grenade-blast");
    struct Case
    {
        const char* what;
        float distance; ///< of the body's centre of mass from the blast, in radii (exactly 0 gives no direction)
        int damage;     ///< the grenade's
        bool player;
        bool twoColliders;
        float push;     ///< expected impulse, in pushImpulse
        int hurt;       ///< expected hit points taken
    };
    const Case cases[] = {
        {"at the centre", 0.001f, 10, false, false, 1.0f, 10},
        {"at half the radius, f = 0.25", 0.5f, 10, false, false, 0.75f, 8},
        {"at half the radius, damage 2: 1.5 rounds up", 0.5f, 2, false, false, 0.75f, 2},
        {"at f = 0.96", std::sqrt(0.96f), 10, false, false, 0.04f, 0},
        {"at the edge", 1.0f, 10, false, false, 0.0f, 0},
        {"the player at half the radius", 0.5f, 10, true, false, 0.0f, 0},
        {"the player at the centre", 0.001f, 10, true, false, 0.0f, 0},
        {"a body of two colliders at half the radius", 0.5f, 10, false, true, 0.75f, 8},
    };
    const float radius = 4.0f, pushImpulse = 3.0f;
    for (const Case& c : cases)
    {
        INFO(c.what);
        const std::shared_ptr<Scene> scene = EmptyScene(game);
        const qx::Vector3 blast(1.0f, 5.0f, -2.0f);
        const qx::Vector3 direction = qx::Vector3(2.0f, 1.0f, -2.0f) / 3.0f;
        // A resting decoy player elsewhere keeps "the player" the first object tagged so.
        if (!c.player)
            AddCreature(*scene, qx::Vector3(20.0f, 5.0f, 0.0f), "Player");
        const std::shared_ptr<GameObject> body =
            AddCreature(*scene, blast + direction * (c.distance * radius), c.player ? "Player" : "creature", c.twoColliders);
        const auto rb = ComponentOf<RigidBody>(body);
        const auto health = ComponentOf<Health>(body);
        const float before = static_cast<float>(scene->GetSystem<SceneTime>()->time());
        GameRun::Step(*scene, 3);
        REQUIRE(health->GetLastDamageTime() < before);

        // The grenade hovers at the blast; with its fuse run out (-1) it explodes in its first update.
        const std::shared_ptr<Grenade> grenade =
            Throw(*scene, "{radius: " + std::to_string(radius) + ", pushImpulse: " + std::to_string(pushImpulse) +
                              ", damage: " + std::to_string(c.damage) + ", startSpeed: 0}",
                  blast, blast);
        const std::shared_ptr<GameObject> grenadeObject = grenade->gameObject();
        ComponentOf<RigidBody>(grenadeObject)->SetGravityFactor(0.0f);
        grenade->Explode();

        const qx::Vector3 v = rb->GetLinearVelocity(); // mass 1: velocity = impulse
        CHECK(v.Length() == Approx(c.push * pushImpulse).margin(1e-4));
        if (c.push > 0.0f)
            CHECK((v.Normalized() - direction).Length() < 1e-4f);
        CHECK(health->GetAmount() == 100 - c.hurt);
        // Every hurt creature but the player is stamped, a 0-point hit as well.
        CHECK((health->GetLastDamageTime() >= before) == !c.player);
        CHECK(grenadeObject->GetScene() == nullptr);
        const std::shared_ptr<GameObject> effect = scene->FindGameObjectByTag("explosion");
        REQUIRE(effect != nullptr);
        CHECK((effect->transform()->GetPosition() - blast).Length() < 1e-4f);
    }
}

TEST_CASE("A body beyond the blast radius is left alone, and a grenade without an effect explodes without one", "[game]")
{
    GameRun game("grenade-beyond");
    const std::shared_ptr<Scene> scene = EmptyScene(game);
    const std::shared_ptr<GameObject> far = AddCreature(*scene, qx::Vector3(0.0f, 5.0f, 2.5f));
    qxtest::LogCapture log;
    const std::shared_ptr<Grenade> grenade =
        Throw(*scene, "{radius: 2, pushImpulse: 5, damage: 10}", qx::Vector3(0.0f, 5.0f, 0.0f), qx::Vector3(0.0f, 5.0f, 0.0f), false);
    const std::shared_ptr<GameObject> go = grenade->gameObject();
    GameRun::Step(*scene);
    CHECK(go->GetScene() == nullptr);
    CHECK(ComponentOf<RigidBody>(far)->GetLinearVelocity().Length() == 0.0f);
    CHECK(ComponentOf<Health>(far)->GetAmount() == 100);
    CHECK(ComponentOf<Health>(far)->GetLastDamageTime() < 0.0f);
    CHECK(log.Count(LogLevel::Warning) == 0);
}

TEST_CASE("A launched grenade passes its target after the planned flight time", "[game]")
{
    GameRun game("grenade-flight");
    UseGameLayers();
    const std::shared_ptr<Scene> scene = GameRun::CurrentScene();
    const qx::Vector3 gravity = Physics::GetGravity();
    REQUIRE(gravity.Length() > 1.0f);
    struct Case
    {
        qx::Vector3 from, to;
        float flightTime;
    };
    // None of them reaches a cap: each is at most 45° up and within startSpeed.
    const Case cases[] = {
        {{0.0f, 2.0f, 0.0f}, {10.0f, 1.0f, 5.0f}, 1.5f},
        {{3.0f, 1.0f, -2.0f}, {-4.0f, 0.0f, 3.0f}, 1.0f},
        {{0.0f, 8.0f, 0.0f}, {6.0f, 0.0f, -2.0f}, 0.75f},
    };
    for (const Case& c : cases)
    {
        INFO("from (" << c.from.x << ", " << c.from.y << ", " << c.from.z << ") in " << c.flightTime << " s");
        const std::shared_ptr<Grenade> grenade =
            Throw(*scene, "{startSpeed: 100, explodeDelay: " + std::to_string(c.flightTime) + "}", c.from, c.to);
        const auto rb = ComponentOf<RigidBody>(grenade->gameObject());
        const qx::Vector3 v = rb->GetLinearVelocity();
        REQUIRE(v.y < std::hypot(v.x, v.z));
        REQUIRE(v.Length() < 100.0f);
        CHECK(rb->GetAngularVelocity().Length() > 0.0f);
        // Keep the fuse from going off at the very moment the position is read.
        grenade->explodeTimer = 100.0f;
        const int steps = static_cast<int>(std::lround(c.flightTime / kDt));
        game.Tick(steps);
        const float tolerance = gravity.Length() * c.flightTime * kDt / 2.0f + 0.01f;
        CHECK((grenade->gameObject()->transform()->GetPosition() - c.to).Length() <= tolerance);
        scene->RemoveGameObject(grenade->gameObject());
    }
}

TEST_CASE("A launch is at most 45 degrees up and at most startSpeed fast", "[game]")
{
    GameRun game("grenade-launch");
    UseGameLayers();
    const std::shared_ptr<Scene> scene = GameRun::CurrentScene();
    struct Case
    {
        const char* what;
        qx::Vector3 to;
        float startSpeed;
        float delay;
    };
    const qx::Vector3 from(0.0f, 10.0f, 0.0f);
    const Case cases[] = {
        {"a target high up: capped at 45 degrees", {2.0f, 30.0f, 1.0f}, 1000.0f, 1.0f},
        {"a far target: at startSpeed", {300.0f, 10.0f, 0.0f}, 5.0f, 1.0f},
        {"straight below: no vertical speed above the horizontal 0", {0.0f, 0.0f, 0.0f}, 1000.0f, 3.0f},
        {"a negative delay keeps the formula", {5.0f, 10.0f, 0.0f}, 1000.0f, -1.0f},
    };
    for (const Case& c : cases)
    {
        INFO(c.what);
        qxtest::LogCapture log;
        const std::shared_ptr<Grenade> grenade = Throw(*scene,
                                                       "{startSpeed: " + std::to_string(c.startSpeed) +
                                                           ", explodeDelay: " + std::to_string(c.delay) + "}",
                                                       from, c.to);
        const qx::Vector3 v = ComponentOf<RigidBody>(grenade->gameObject())->GetLinearVelocity();
        const float horizontal = std::hypot(v.x, v.z);
        CHECK(v.y <= horizontal + 1e-4f);
        CHECK(v.Length() <= c.startSpeed * (1.0f + 1e-5f));
        CHECK(std::isfinite(v.Length()));
        CHECK(log.Count(LogLevel::Warning) == 0);
        if (c.startSpeed < 10.0f)
        {
            CHECK(v.Length() == Approx(c.startSpeed));
            // (300, -g / 2, 0) for one second of flight, scaled down.
            CHECK(v.y / horizontal == Approx(-0.5f * Physics::GetGravity().y / 300.0f));
        }
        else if (c.to.x == 0.0f)
        {
            CHECK(horizontal == 0.0f);
            CHECK(v.y <= 0.0f);
        }
        else if (c.delay > 0.0f)
            CHECK(v.y == Approx(horizontal));
        scene->RemoveGameObject(grenade->gameObject());
    }
}

TEST_CASE("A grenade's fuse: -1 explodes in the first update, 0 explodes there without a launch", "[game]")
{
    GameRun game("grenade-fuse");
    UseGameLayers();
    const std::shared_ptr<Scene> scene = GameRun::CurrentScene();
    AddGround(*scene);
    struct Case
    {
        float delay;
        int updatesToExplode;
    };
    // 0.5 s is 30 steps of 1/60 s; the float sum may land a hair above 0 after the 30th.
    const Case cases[] = {{-1.0f, 1}, {0.0f, 1}, {0.5f, 31}};
    for (const Case& c : cases)
    {
        INFO("explodeDelay " << c.delay);
        qxtest::LogCapture log;
        const qx::Vector3 from(0.0f, 2.0f, 0.0f);
        const std::shared_ptr<Grenade> grenade =
            Throw(*scene, "{startSpeed: 10, explodeDelay: " + std::to_string(c.delay) + "}", from, qx::Vector3(3.0f, 0.0f, 0.0f));
        const std::shared_ptr<GameObject> go = grenade->gameObject();
        const qx::Vector3 v = ComponentOf<RigidBody>(go)->GetLinearVelocity();
        CHECK(std::isfinite(v.x + v.y + v.z));
        if (c.delay == 0.0f)
            CHECK(v.Length() == 0.0f);
        int updates = 0;
        while (go->GetScene() && updates < 100)
        {
            game.Tick();
            ++updates;
        }
        CHECK(updates <= c.updatesToExplode);
        CHECK(updates >= c.updatesToExplode - (c.delay > 0.0f ? 1 : 0));
        CHECK(log.Count(LogLevel::Warning) == 0);
        const std::vector<std::shared_ptr<GameObject>> effects = scene->FindAllGameObjectByTag("explosion");
        REQUIRE(effects.size() == 1);
        CHECK((effects[0]->transform()->GetPosition() - go->transform()->GetPosition()).Length() < 1e-4f);
        scene->RemoveGameObject(effects[0]);
    }
}

TEST_CASE("A grenade that explodes on collision drops without a launch and explodes when it lands", "[game]")
{
    GameRun game("grenade-collision");
    UseGameLayers();
    const std::shared_ptr<Scene> scene = GameRun::CurrentScene();
    AddGround(*scene);
    // The thrower stands where the grenade starts: touching it sets nothing off.
    const std::shared_ptr<GameObject> player = AddCreature(*scene, qx::Vector3(0.0f, 2.0f, 0.0f), "Player");
    const std::shared_ptr<GameObject> victim = AddCreature(*scene, qx::Vector3(0.5f, 0.5f, 0.0f));
    qxtest::LogCapture log;
    const std::shared_ptr<Grenade> grenade =
        Throw(*scene, "{explodeOnCollision: true, radius: 2, damage: 10, startSpeed: 10}", qx::Vector3(0.0f, 2.0f, 0.0f),
              qx::Vector3(5.0f, 0.0f, 0.0f));
    const std::shared_ptr<GameObject> go = grenade->gameObject();
    const auto rb = ComponentOf<RigidBody>(go);
    CHECK(rb->GetLinearVelocity().Length() == 0.0f);
    CHECK(rb->GetAngularVelocity().Length() == 0.0f);
    CHECK(log.Count(LogLevel::Warning) == 0);

    int updates = 0;
    float lowest = 2.0f;
    while (go->GetScene() && updates < 120)
    {
        lowest = std::min(lowest, go->transform()->GetPosition().y);
        game.Tick();
        ++updates;
    }
    REQUIRE(go->GetScene() == nullptr);
    // It fell about 1.9 m (about 0.62 s) before it touched the ground.
    CHECK(updates > 30);
    CHECK(lowest < 0.3f);
    CHECK(ComponentOf<Health>(player)->GetAmount() == 100);
    CHECK(ComponentOf<Health>(victim)->GetAmount() < 100);
    REQUIRE(scene->FindGameObjectByTag("explosion") != nullptr);
    CHECK(scene->FindGameObjectByTag("explosion")->transform()->GetPosition().y < 0.3f);
}
