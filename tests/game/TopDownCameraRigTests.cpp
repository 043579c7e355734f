// The top-down camera rig at the 60 Hz step: the lagged free position, the follow rates and
// their clamping, the snap window after enabling, the wall sweep on "staticGeom", and targets
// that appear later or never.

#include "GameTestSupport.h"

#include "TopDownCameraRig.h"

#include "math/Ray.h"
#include "physics/Collider.h"
#include "physics/PhysicsWorld.h"
#include "scene/Transform.h"

using namespace game_tests;

namespace
{
// Ten up and ten back in z. With the target at the origin the goal is (0, 10, -10), so a wall at y
// = 10 and z = -5 lies halfway between the target's depth and the rig.
const qx::Vector3 kOffset(0.0f, 10.0f, -10.0f);

/// The lerp factor the rig uses for rate at the current step.
float StepT(float rate)
{
    // At 1/60 s a rate of 1 gives 1/60 and a rate of 10 gives 1/6, while 120 gives 2 and is
    // clamped to 1, which means arriving in one step.
    return std::clamp(static_cast<float>(Time::deltaTime() * static_cast<double>(rate)), 0.0f, 1.0f);
}

qx::Vector3 Lerp(const qx::Vector3& a, const qx::Vector3& b, float t)
{
    // The factor is not clamped here, so callers pass one from StepT.
    return a + (b - a) * t;
}

void CheckNear(const qx::Vector3& actual, const qx::Vector3& expected)
{
    INFO("actual (" << actual.x << ", " << actual.y << ", " << actual.z << "), expected (" << expected.x << ", " << expected.y
                    << ", " << expected.z << ")");
    // The tolerance is on the distance between the points, which leaves room for the float
    // rounding that repeated lerps gather.
    CHECK(qx::Vector3::Distance(actual, expected) < 1e-5f);
}

/// A scene with a "Player" target at the origin and, unless left out, a rig following it.
struct RigScene
{
    // The target joins the scene before a rig can, so a rig added later finds it at once. With
    // withTarget false, target stays null and MoveTarget must not be called until a test assigns
    // it.
    explicit RigScene(GameRun& inGame, bool withTarget = true)
        : game(inGame)
    {
        UseGameLayers();
        scene = game.MakeScene();
        if (withTarget)
            target = AddTarget(qx::Vector3(0.0f, 0.0f, 0.0f));
    }

    // Returns the new object without storing it in target, so a test that adds one later assigns
    // the member itself if it wants to use MoveTarget.
    std::shared_ptr<GameObject> AddTarget(const qx::Vector3& position)
    {
        const std::shared_ptr<GameObject> go = MakeObject(PrefabWith("Transform"));
        go->tag = "Player";
        go->transform()->SetPosition(position);
        scene->AddGameObject(go);
        return go;
    }

    // The settings go in before the object joins the scene, because the rig takes up its place on
    // being added: the tests read its position before the first step. RigPos needs this call
    // first, as rigObject is null until then.
    std::shared_ptr<TopDownCameraRig> AddRig(float lerpT, float collisionLerpT, bool sphereCast, const qx::Vector3& offset = kOffset)
    {
        rigObject = MakeObject(PrefabWith("TopDownCameraRig", "{targetTag: Player}"));
        rig = ComponentOf<TopDownCameraRig>(rigObject);
        rig->lerpT = lerpT;
        rig->collisionLerpT = collisionLerpT;
        rig->sphereCast = sphereCast;
        rig->offset = offset;
        scene->AddGameObject(rigObject);
        return rig;
    }

    /// A static box at centre with size, on layer ("staticGeom" unless said otherwise).
    void AddWall(const qx::Vector3& centre, const qx::Vector3& size, const std::string& layer = "staticGeom")
    {
        const std::shared_ptr<GameObject> wall = MakeObject("GameObject$1:\n"
                                                            "  tag: wall\n"
                                                            "  components: [$2, $3, $4]\n"
                                                            "Transform$2: {}\n"
                                                            "BoxCollider$3: {}\n"
                                                            "RigidBody$4: {isStatic: true, layer: \"" +
                                                            layer + "\"}\n");
        // Position and size are set before the wall joins the scene, so its collider enters with
        // its final shape.
        wall->transform()->SetPosition(centre);
        ComponentOf<BoxCollider>(wall)->size = size;
        scene->AddGameObject(wall);
    }

    /// Lets the snap window of a rig enabled now run out (the game clock moves in engine ticks).
    void PassSnapWindow() { game.Tick(31); }

    qx::Vector3 RigPos() const { return rigObject->transform()->GetPosition(); }
    void MoveTarget(const qx::Vector3& position) { target->transform()->SetPosition(position); }
    void Step(int count = 1) { GameRun::Step(*scene, count); }

    GameRun& game;
    std::shared_ptr<Scene> scene;
    std::shared_ptr<GameObject> target;
    std::shared_ptr<GameObject> rigObject;
    std::shared_ptr<TopDownCameraRig> rig;
};
} // namespace

// Runs a model beside the rig: the test computes the free and the final position itself and
// compares both after each of five steps.
TEST_CASE("The camera rig lags its free position behind the target at its rates", "[game]")
{
    GameRun game("camera-rig-rates");
    REQUIRE(Time::deltaTime() == Approx(1.0 / 60.0));

    struct Case
    {
        const char* name;
        float lerpT;
        float collisionLerpT;
        bool sphereCast;
        qx::Vector3 offset;
        bool wall;
        // Read only when wall is true.
        qx::Vector3 wallCentre;
    };
    // In the third case the wall spans z from -7 to -3 at the rig's height, so a sweep would hit
    // it. In the last, the offset has no z and the wall spans z from -0.5 to 3.5, around the whole
    // sideways path.
    const Case cases[] = {
        {"lerpT 1 covers 1/60 of the way per tick", 1.0f, 10.0f, true, kOffset, false, {}},
        {"rates above one step jump to their goals", 120.0f, 90.0f, true, kOffset, false, {}},
        {"sphereCast false follows the free position through a wall", 1.0f, 10.0f, false, kOffset, true, {0.0f, 10.0f, -5.0f}},
        // The wall encloses the whole path: a sweep of any length would start inside it.
        {"a free position level with the target in depth sweeps nothing", 1.0f, 10.0f, true, {0.0f, 10.0f, 0.0f}, true, {0.0f, 10.0f, 1.5f}},
    };
    for (const Case& c : cases)
    {
        DYNAMIC_SECTION(c.name)
        {
            RigScene s(game);
            if (c.wall)
                s.AddWall(c.wallCentre, qx::Vector3(40.0f, 4.0f, 4.0f));
            s.AddRig(c.lerpT, c.collisionLerpT, c.sphereCast, c.offset);
            // No step has run yet: with a target present, the rig stands at target plus offset as
            // soon as it is added.
            CheckNear(s.RigPos(), c.offset);
            // 31 ticks of 1/60 s are about 0.517 s, just past the half second of snapping. Without
            // this the steps below would jump instead of lag.
            s.PassSnapWindow();

            // Sideways only, so that a free position level with the target stays level with it.
            const qx::Vector3 targetPos(6.0f, 0.0f, 0.0f);
            s.MoveTarget(targetPos);
            qx::Vector3 free = c.offset;
            qx::Vector3 rig = c.offset;
            for (int tick = 0; tick < 5; ++tick)
            {
                s.Step();
                // The free position moves first and the rig then chases its new value. At rates 1
                // and 10, the first tick brings free.x to 6/60 = 0.1 and the rig's x to 0.1/6,
                // about 0.017.
                free = Lerp(free, targetPos + c.offset, StepT(c.lerpT));
                rig = Lerp(rig, free, StepT(c.collisionLerpT));
                CheckNear(s.rig->currentPosWithoutCollision, free);
                CheckNear(s.RigPos(), rig);
            }
            // Picks out the case with rate 120, where the factor reaches 1. At rate 1 the free x
            // is only about 0.48 after five ticks, and the rig is behind that.
            if (c.lerpT * Time::deltaTime() > 1.0)
                CheckNear(s.RigPos(), targetPos + c.offset);
            else
                // Still lagging: the first tick covered exactly 1/60 of the 6 m in x.
                CHECK(s.RigPos().x < 1.0f);
        }
    }
}

TEST_CASE("The camera rig snaps for half a second and keeps clear of walls", "[game]")
{
    GameRun game("camera-rig-walls");

    SECTION("during the snap window the rig stands at its goal")
    {
        RigScene s(game);
        s.AddRig(1.0f, 10.0f, true);
        const float startTime = s.rig->startTime;
        CHECK(startTime == static_cast<float>(Time::time()));
        // Steps do not move the game clock, so the window stays open throughout. Equality is exact
        // because a snapped rig has no lag: the first goal is (2, 10, -9), where a lagging rig
        // would have covered a fraction of the way.
        for (int tick = 0; tick < 3; ++tick)
        {
            const qx::Vector3 targetPos(2.0f * float(tick + 1), 0.0f, 1.0f);
            s.MoveTarget(targetPos);
            s.Step();
            CHECK(s.RigPos() == targetPos + kOffset);
        }
    }
    SECTION("a wall in the snap window applies the collision lerp on top of the snap")
    {
        RigScene s(game);
        s.AddWall(qx::Vector3(0.0f, 10.0f, -5.0f), qx::Vector3(40.0f, 4.0f, 1.0f));
        s.AddRig(1.0f, 10.0f, true);
        s.Step();
        PhysicsWorld* world = s.scene->GetSystem<PhysicsWorld>();
        REQUIRE(world);
        Physics::RaycastHit hit;
        const qx::Vector3 safePos(kOffset.x, kOffset.y, 0.0f);
        REQUIRE(world->SphereCast(hit, Ray(safePos, kOffset - safePos), 0.5f, 10.0f, Physics::GetLayerAsMask("staticGeom")));
        // The snap puts the rig at z = -10, then the collision lerp takes it 1/6 of the way to the
        // goal at -3.5, to about -8.92.
        CheckNear(s.RigPos(), Lerp(kOffset, hit.point + hit.normal * 0.5f, StepT(10.0f)));
    }
    SECTION("a wall between the target's depth and the free position pulls the rig in front of it")
    {
        RigScene s(game);
        s.AddWall(qx::Vector3(0.0f, 10.0f, -5.0f), qx::Vector3(40.0f, 4.0f, 1.0f));
        s.AddRig(1.0f, 10.0f, true);
        s.PassSnapWindow();
        PhysicsWorld* world = s.scene->GetSystem<PhysicsWorld>();
        REQUIRE(world);
        qx::Vector3 rig = s.RigPos();
        for (int tick = 0; tick < 60; ++tick)
        {
            s.Step();
            // Read after the step, since the rig sweeps to the free position it has just updated.
            // The sweep starts at the free position's x and y but at the target's depth, z = 0.
            const qx::Vector3 free = s.rig->currentPosWithoutCollision;
            const qx::Vector3 safePos(free.x, free.y, 0.0f);
            Physics::RaycastHit hit;
            REQUIRE(world->SphereCast(hit, Ray(safePos, free - safePos), 0.5f, (free - safePos).Length(),
                                      Physics::GetLayerAsMask("staticGeom")));
            // The hit point is the sphere's centre at contact, z = -4, and the normal pushes the
            // goal out by another 0.5. After 60 ticks at 1/6 the remaining gap is around 0.0001,
            // well inside the margin below.
            rig = Lerp(rig, hit.point + hit.normal * 0.5f, StepT(10.0f));
            CheckNear(s.RigPos(), rig);
        }
        // The wall's near face is at z = -4.5; the sphere stops at -4, half a metre more in front.
        CHECK(s.RigPos().z == Approx(-3.5f).margin(0.05f));
        // The wall holds back the rig but not the free position, which stays at the full offset.
        CHECK(s.rig->currentPosWithoutCollision.z == Approx(-10.0f));
    }
    SECTION("walls on other layers are not in the way")
    {
        RigScene s(game);
        // Same box as in the section above with only the layer changed. If the sweep counted it,
        // the first step would already pull the rig off z = -10.
        s.AddWall(qx::Vector3(0.0f, 10.0f, -5.0f), qx::Vector3(40.0f, 4.0f, 1.0f), "default");
        s.AddRig(1.0f, 10.0f, true);
        s.PassSnapWindow();
        s.Step(10);
        CheckNear(s.RigPos(), kOffset);
    }
}

TEST_CASE("The camera rig looks its target up every tick", "[game]")
{
    GameRun game("camera-rig-targets");

    SECTION("no target leaves the rig untouched")
    {
        RigScene s(game, false);
        s.AddRig(1.0f, 10.0f, true);
        // A position that is neither the origin nor the offset, so any write by the rig would
        // show.
        s.rigObject->transform()->SetPosition(qx::Vector3(1.0f, 2.0f, 3.0f));
        s.Step(20);
        CHECK(s.RigPos() == qx::Vector3(1.0f, 2.0f, 3.0f));
        CHECK(s.rig->currentPosWithoutCollision == qx::Vector3(0.0f, 0.0f, 0.0f));
        // The start time stays at -1 when the rig is added without a target, so no snap window has
        // begun.
        CHECK(s.rig->startTime == -1.0f);
    }
    SECTION("a target tagged later is followed from then on without a snap")
    {
        RigScene s(game, false);
        s.AddRig(1.0f, 10.0f, false);
        s.Step(3);
        const std::shared_ptr<GameObject> later = s.AddTarget(qx::Vector3(0.0f, 0.0f, 0.0f));
        s.target = later;
        s.Step();
        // The free position was never placed, so it starts from the origin: one step takes it to
        // 1/60 of the offset, about (0, 0.167, -0.167). A snap would have put it at the full
        // offset.
        const qx::Vector3 free = Lerp(qx::Vector3(0.0f, 0.0f, 0.0f), kOffset, StepT(1.0f));
        CheckNear(s.rig->currentPosWithoutCollision, free);
        CheckNear(s.RigPos(), Lerp(qx::Vector3(0.0f, 0.0f, 0.0f), free, StepT(10.0f)));
        // A replaced target is followed too.
        s.scene->RemoveGameObject(later);
        s.AddTarget(qx::Vector3(0.0f, 0.0f, 100.0f));
        s.Step();
        // The new goal is at z = 90, so one step adds about 90.17/60 = 1.5. Following the removed
        // target would have moved z further down instead.
        CHECK(s.rig->currentPosWithoutCollision.z > free.z + 1.0f);
    }
}
