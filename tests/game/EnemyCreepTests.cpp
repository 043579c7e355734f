// The zombie: how it turns and accelerates toward its target, when its attack lands and when
// falling over cancels it, the corpse it becomes (its rebuilt body, the event, the blood decal,
// the sinking), its random textures, and a prefab that lacks its companions.

#include "GameTestSupport.h"

#include "CorpseRemoveSystem.h"
#include "DuskwarrenGame.h"
#include "EnemyCreep.h"
#include "Health.h"

#include "audio/AudioClip.h"
#include "audio/AudioTestSupport.h"
#include "audio/AudioSourceComponent.h"
#include "math/Quaternion.h"
#include "mesh/Animator.h"
#include "mesh/FlatRigs.h"
#include "mesh/Material.h"
#include "mesh/MeshAnimation.h"
#include "mesh/MeshRenderer.h"
#include "physics/PhysicsWorld.h"
#include "render/Texture.h"

#include <cmath>
#include <string>
#include <vector>

using namespace game_tests;

namespace
{
// Every wait below is counted in ticks of this length: 60 make a second, so Step(62) is 1.03 s,
// just past a one-second limit.
constexpr float kDt = 1.0f / 60.0f;
constexpr float kDegToRad = 3.14159265f / 180.0f;

/// A scene on the game's layers with the ground and the player (Health 100) standing at playerPos.
struct Arena
{
    // The player enters the scene before any zombie does, so a zombie with targetTag Player has
    // somebody to find when it is added. The default place is 3 in front of a zombie at (0, 1, 0)
    // without yaw, because facing is +Z.
    explicit Arena(GameRun& game, const qx::Vector3& playerPos = qx::Vector3(0.0f, 1.0f, 3.0f))
    {
        UseGameLayers();
        scene = game.MakeScene();
        AddGround(*scene);
        player = MakeObject(PrefabWith("Health", "{amount: 100}"));
        player->tag = "Player";
        player->transform()->SetPosition(playerPos);
        scene->AddGameObject(player);
    }

    // The player starts with 100, so the difference from 100 is the damage that zombies have
    // dealt.
    int PlayerHealth() const { return ComponentOf<Health>(player)->GetAmount(); }
    void Step(int count = 1) const { GameRun::Step(*scene, count); }

    std::shared_ptr<Scene> scene;
    std::shared_ptr<GameObject> player;
};

/// The four clips a zombie switches between (empty clips: only their identity matters here).
struct Clips
{
    std::shared_ptr<MeshAnimation> walk = Named("walk");
    std::shared_ptr<MeshAnimation> attack = Named("attack");
    std::shared_ptr<MeshAnimation> roll = Named("roll");
    std::shared_ptr<MeshAnimation> dead = Named("dead");

    // Each call makes a new clip, so two Clips never share one. A test that compares
    // animator->currentAnimation must compare with the same Clips it handed to AddZombie.
    static std::shared_ptr<MeshAnimation> Named(const char* name)
    {
        auto clip = std::make_shared<MeshAnimation>();
        clip->name = name;
        return clip;
    }
};

/// The text of a zombie prefab: sphere radius 0.5, a body on "enemy", Health 10, an animator and
/// the controller with the given YAML body.
std::string ZombiePrefab(const std::string& controller)
{
    // The controller text is appended after its key and must be a one-line YAML mapping; "{}"
    // keeps the defaults, which means no targetTag given. There is no MeshRenderer here: a test
    // that needs one adds it before the object enters the scene.
    return "GameObject$1:\n"
           "  tag: zombie\n"
           "  components: [$2, $3, $4, $5, $6, $7]\n"
           "Transform$2: {}\n"
           "SphereCollider$3: {radius: 0.5}\n"
           "RigidBody$4: {layer: enemy, activateOnCreation: true}\n"
           "Health$5: {amount: 10}\n"
           "Animator$6: {}\n"
           "EnemyCreepController$7: " +
           controller + "\n";
}

/// A zombie added to scene at pos, turned by yaw (radians about Y) and with the clips; a
/// hovering one has no gravity.
std::shared_ptr<EnemyCreepController> AddZombie(Scene& scene, const qx::Vector3& pos, const std::string& controller,
                                                const Clips& clips, bool hovering = true, float yaw = 0.0f)
{
    // Pose, gravity factor and clips are all set before AddGameObject, so the zombie enters the
    // scene complete. The controller must be enabled afterwards, or the steps that follow would
    // prove nothing.
    const std::shared_ptr<GameObject> go = MakeObject(ZombiePrefab(controller));
    go->transform()->SetPosition(pos);
    go->transform()->SetRotation(qx::Quaternion::FromAngleAxis(yaw, qx::Vector3(0.0f, 1.0f, 0.0f)));
    // Without gravity a zombie placed at y 1 stays clear of the ground (its sphere has radius
    // 0.5), so no contact or friction alters the velocities that the steering gives it.
    if (hovering)
        ComponentOf<RigidBody>(go)->gravityFactor = 0.0f;
    const std::shared_ptr<EnemyCreepController> zombie = ComponentOf<EnemyCreepController>(go);
    zombie->walkAnimation = clips.walk;
    zombie->attackAnimation = clips.attack;
    zombie->rollAnimation = clips.roll;
    zombie->deadAnimation = clips.dead;
    scene.AddGameObject(go);
    REQUIRE(zombie->IsEnabled());
    return zombie;
}

/// Places the body and its transform at the transform's position with rotation.
void Pose(const EnemyCreepController& zombie, const qx::Quaternion& rotation)
{
    // The matrix is read after the rotation is set, so transform and body hold the same pose when
    // the next step begins.
    zombie.transform->SetRotation(rotation);
    zombie.rb->SetTransform(zombie.transform->GetMatrix());
}

/// The zombies that died since the scope began, in order.
struct DeathLog
{
    // The callback captures this, and the destructor gives the handle back. A copy would
    // unsubscribe the same handle a second time, hence the deleted copy operations. The GameRun
    // must outlive the log, since the destructor still asks for GameEvents.
    DeathLog()
    {
        REQUIRE(GameSystem<GameEvents>::Get() != nullptr);
        handle = GameSystem<GameEvents>::Get()->creepDeath.Subscribe([this](EnemyCreepController* c) { dead.push_back(c); });
    }
    ~DeathLog() { GameSystem<GameEvents>::Get()->creepDeath.Unsubscribe(handle); }
    DeathLog(const DeathLog&) = delete;
    DeathLog& operator=(const DeathLog&) = delete;

    // Plain pointers for comparing identity and order; they don't keep the zombies alive.
    std::vector<EnemyCreepController*> dead;
    GameEventHandle handle;
};

// Compares the straight-line distance, not the components one by one; a distance equal to the
// tolerance still passes.
bool Near(const qx::Vector3& a, const qx::Vector3& b, float tolerance)
{
    return (a - b).Length() <= tolerance;
}
} // namespace

// One update per angle is enough, since the body starts at rest and its angular velocity
// afterwards is exactly what that update asked for. With speed 0 the zombie stays in place, so the
// angle is the one given.
TEST_CASE("A zombie turns toward its target, at the full rate when it is behind, and is ready to attack facing it", "[game]")
{
    GameRun game("zombie-turning");
    struct Case
    {
        float angleDeg;      ///< of the target from the zombie's facing, about Y
        float angularSpeedY; ///< of the body after one update
        bool ready;
    };
    // angularSpeed 1, angularAcc × dt 1: the new angular velocity is the desired one scaled to
    // twice its length, at most 1; a target behind asks for the full rate unless the cross
    // product's square is 1e-4 or less (within about 0.57° of straight behind).
    const Case cases[] = {
        {20.0f, 2.0f * std::sin(20.0f * kDegToRad), true}, {53.0f, 1.0f, true},  {54.0f, 1.0f, false},
        {-30.0f, -1.0f, true},                              {160.0f, 1.0f, false}, {179.0f, 1.0f, false},
        {179.5f, 2.0f * std::sin(179.5f * kDegToRad), false}, {180.0f, 0.0f, false}, {0.0f, 0.0f, true},
    };
    // Worked through: at 20 degrees the sine is 0.342, doubled 0.684. At 53 degrees twice 0.799 is
    // cut to 1. At 179 degrees the squared sine is 3.0e-4, so the full rate applies; at 179.5 it
    // is 7.6e-5, so the doubled sine 0.0175 remains. The pair 53 and 54 brackets the limit for
    // being ready to attack.
    for (const Case& c : cases)
    {
        INFO("target at " << c.angleDeg << " degrees");
        const qx::Vector3 at(0.0f, 1.0f, 0.0f);
        const float a = c.angleDeg * kDegToRad;
        // Sine on x and cosine on z put angle 0 on +Z, the facing of an unturned zombie, and make
        // positive angles a positive turn about Y.
        Arena arena(game, at + qx::Vector3(std::sin(a), 0.0f, std::cos(a)) * 3.0f);
        const auto zombie = AddZombie(*arena.scene, at, "{targetTag: Player, speed: 0, angularAcc: 60}", Clips());
        // The target is found on entering the scene, before the first step.
        REQUIRE(zombie->target == arena.player);
        arena.Step();
        const qx::Vector3 w = zombie->rb->GetAngularVelocity();
        CHECK(w.y == Approx(c.angularSpeedY).margin(1e-4));
        // Player and zombie are at the same height, so the turn must be about Y alone.
        CHECK(std::fabs(w.x) + std::fabs(w.z) < 1e-5f);
        CHECK(zombie->isReadyToAttack == c.ready);
    }
}

// angularAcc 0 keeps the zombie from turning, and in 31 updates at 0.1 more speed per update it
// covers at most about 0.8 of the 10 to its target. The angle factor of a case therefore holds for
// the whole run.
TEST_CASE("A zombie's velocity moves toward the desired one by at most acc x dt x its angle factor per update", "[game]")
{
    GameRun game("zombie-acceleration");
    struct Case
    {
        const char* what;
        float angleDeg;
        float speed;
        float firstChange; ///< of the velocity in the first update
    };
    // acc 6: acc × dt = 0.1.
    const Case cases[] = {
        {"facing, desired 5 away", 0.0f, 5.0f, 0.1f},
        {"facing, a difference of 1 changes it by a third", 0.0f, 1.0f, 0.1f / 3.0f},
        {"target to the side: 0.8 of the acceleration", 90.0f, 5.0f, 0.08f},
        {"target behind: 0.8 of the acceleration", 150.0f, 5.0f, 0.08f},
    };
    // The limit is 6 / 60 = 0.1 per update. A desired velocity 5 away uses it in full, one that is
    // 1 away uses a third (0.033), and a target at 90 or 150 degrees gets 0.8 of it (0.08).
    for (const Case& c : cases)
    {
        INFO(c.what);
        const qx::Vector3 at(0.0f, 1.0f, 0.0f);
        const float a = c.angleDeg * kDegToRad;
        Arena arena(game, at + qx::Vector3(std::sin(a), 0.0f, std::cos(a)) * 10.0f);
        const auto zombie = AddZombie(*arena.scene, at, "{targetTag: Player, acc: 6, angularAcc: 0, speed: " + std::to_string(c.speed) + "}",
                                      Clips());
        qx::Vector3 previous = zombie->rb->GetLinearVelocity();
        // The first change is measured from rest, so its length equals the new speed.
        REQUIRE(previous.Length() == 0.0f);
        arena.Step();
        qx::Vector3 now = zombie->rb->GetLinearVelocity();
        CHECK((now - previous).Length() == Approx(c.firstChange).epsilon(1e-4));
        if (c.angleDeg == 0.0f)
            CHECK(now.z == Approx(c.firstChange).epsilon(1e-4)); // straight at the target
        // The smaller case with speed 1 is held to the same bound as the full one, because its
        // change may shrink but not grow past acc x dt.
        const float bound = 0.1f * (c.angleDeg == 0.0f ? 1.0f : 0.8f);
        // Checks each update by itself, as an average over the run could hide a single jump. The
        // 1e-5 allows for rounding.
        for (int i = 0; i < 30; ++i)
        {
            previous = now;
            arena.Step();
            now = zombie->rb->GetLinearVelocity();
            CHECK((now - previous).Length() <= bound + 1e-5f);
        }
        // Approaching the desired speed must not overshoot it.
        CHECK(now.Length() <= c.speed + 1e-4f);
    }
}

TEST_CASE("A zombie's animator speed follows its body's speed, never below 1", "[game]")
{
    GameRun game("zombie-animator-speed");
    struct Case
    {
        float bodySpeed;
        float perUnit; ///< velocityToAnimatorSpeed
        float animatorSpeed;
    };
    const Case cases[] = {{3.0f, 2.0f, 6.0f}, {3.0f, 0.5f, 1.5f}, {0.2f, 2.0f, 1.0f}, {0.0f, 1.0f, 1.0f}};
    for (const Case& c : cases)
    {
        INFO("body speed " << c.bodySpeed << " times " << c.perUnit);
        Arena arena(game);
        // acc 0: the velocity stays as given.
        const auto zombie = AddZombie(*arena.scene, qx::Vector3(0.0f, 1.0f, 0.0f),
                                      "{targetTag: Player, acc: 0, angularAcc: 0, velocityToAnimatorSpeed: " + std::to_string(c.perUnit) + "}",
                                      Clips());
        // Set after AddZombie, once the body is in the scene. The motion is sideways to the
        // target, so the result depends on the length of the velocity and not on its direction
        // toward the player.
        zombie->rb->SetLinearVelocity(qx::Vector3(c.bodySpeed, 0.0f, 0.0f));
        arena.Step();
        CHECK(zombie->animator->speed == Approx(c.animatorSpeed).epsilon(1e-4));
    }
}

// The damage belongs to the running attack, not to a living attacker: once attackTimeLeft has
// counted down to kAttackHitTimeLeft the player is hurt, even if the zombie died on the way.
// Compare the toppled zombie below, whose attack is cancelled.
TEST_CASE("An attack starts its clip from 0 and lands 0.4 s later, also when the zombie died meanwhile", "[game]")
{
    GameRun game("zombie-attack");
    for (const bool killed : {false, true})
    {
        INFO((killed ? "killed after 10 updates of its attack" : "alive"));
        Arena arena(game, qx::Vector3(0.0f, 1.0f, 2.0f));
        const Clips clips;
        const auto zombie = AddZombie(*arena.scene, qx::Vector3(0.0f, 1.0f, 0.0f), "{targetTag: Player, speed: 0, angularAcc: 0, damage: 7}", clips);

        // Within the first second of the scene (the last roll counts as at time 0) no attack starts.
        arena.Step(30);
        // Being ready is required first, so that the refusal that follows comes from the time
        // limit and not from the angle to the target.
        REQUIRE(zombie->isReadyToAttack);
        zombie->Attack();
        CHECK(zombie->attackTimeLeft == 0.0f);
        // 30 + 32 ticks are 1.03 s, just past the first second. The walk clip still playing shows
        // that the refused attack was dropped and not kept for later.
        arena.Step(32);
        CHECK(zombie->animator->currentAnimation == clips.walk);

        // Values that the attack must overwrite; with time 0 and speed 1 already in place the
        // checks below would pass without any reset.
        zombie->animator->currentTime = 5.0f;
        zombie->animator->speed = 3.0f;
        zombie->Attack();
        CHECK(zombie->animator->currentAnimation == clips.attack);
        CHECK(zombie->animator->currentTime == 0.0f);
        CHECK(zombie->animator->speed == 1.0f);
        CHECK(zombie->attackTimeLeft == Approx(0.7f));

        int updates = 0;
        float timeLeftBefore = zombie->attackTimeLeft;
        // Runs until the player is hurt. The limit of 60 updates makes an attack that doesn't land
        // fail the checks instead of looping forever.
        while (arena.PlayerHealth() == 100 && updates < 60)
        {
            // Keeps the value from before the step, so that after the loop the two values lie on
            // either side of kAttackHitTimeLeft and show that the damage came in the very update
            // that crossed it.
            timeLeftBefore = zombie->attackTimeLeft;
            arena.Step();
            ++updates;
            if (updates == 5)
            {
                // A second attack while one plays changes nothing.
                zombie->animator->currentTime = 0.25f;
                const float left = zombie->attackTimeLeft;
                zombie->Attack();
                CHECK(zombie->attackTimeLeft == left);
                CHECK(zombie->animator->currentTime == 0.25f);
            }
            // 10 updates are 0.17 s, well before the hit at 0.4 s, and 100 damage is far more than
            // the zombie's 10 health.
            if (killed && updates == 10)
                ComponentOf<Health>(zombie->gameObject())->DoDamage(100);
        }
        // 100 less the damage of 7, dealt once.
        CHECK(arena.PlayerHealth() == 93);
        CHECK(timeLeftBefore > EnemyCreepController::kAttackHitTimeLeft);
        CHECK(zombie->attackTimeLeft <= EnemyCreepController::kAttackHitTimeLeft);
        // 0.4 s are 24 updates; the margin of just over one tick accepts 23 to 25 and absorbs the
        // rounding of the countdown.
        CHECK(updates * kDt == Approx(0.4f).margin(kDt * 1.01f));
        CHECK(zombie->wasDead == killed);

        // The attack lands once; after its 0.7 s a living zombie can attack again, a dead one never.
        arena.Step(20);
        // About 24 + 20 updates make 0.73 s, past the 0.7 s of the attack, and the damage hasn't
        // been dealt again.
        CHECK(arena.PlayerHealth() == 93);
        CHECK(zombie->attackTimeLeft <= 0.0f);
        zombie->Attack();
        CHECK((zombie->attackTimeLeft > 0.0f) == !killed);
    }
}

TEST_CASE("A toppled zombie cancels its attack, rolls, and attacks again only 1 s after it stops rolling", "[game]")
{
    GameRun game("zombie-roll");
    struct Case
    {
        float tiltDeg; ///< of its up axis from world up, during the attack
        bool rolls;
    };
    // 83 and 85 degrees bracket the tilt at which a zombie counts as toppled; 120 degrees has it
    // partly upside down.
    const Case cases[] = {{83.0f, false}, {85.0f, true}, {120.0f, true}};
    for (const Case& c : cases)
    {
        INFO("tilted by " << c.tiltDeg << " degrees");
        Arena arena(game, qx::Vector3(0.0f, 1.0f, 2.0f));
        const Clips clips;
        const auto zombie = AddZombie(*arena.scene, qx::Vector3(0.0f, 1.0f, 0.0f), "{targetTag: Player, speed: 0, angularAcc: 0}", clips);
        // 62 ticks get past the first second, in which attacks are refused.
        arena.Step(62);
        zombie->Attack();
        REQUIRE(zombie->attackTimeLeft > 0.0f);
        // 0.05 s into the attack, so the hit at 0.4 s is still to come when the zombie is tilted.
        arena.Step(3);

        // With angularAcc 0 and no gravity nothing rights the zombie, so the tilt lasts through
        // the steps below.
        Pose(*zombie, qx::Quaternion::FromAngleAxis(c.tiltDeg * kDegToRad, qx::Vector3(1.0f, 0.0f, 0.0f)));
        arena.Step();
        CHECK((zombie->attackTimeLeft <= 0.0f) == c.rolls);
        CHECK((zombie->animator->currentAnimation == clips.roll) == c.rolls);
        arena.Step(30);
        // 34 updates after the start (0.57 s) an attack that wasn't cancelled has landed with the
        // default damage of 1, leaving 99.
        CHECK(arena.PlayerHealth() == (c.rolls ? 100 : 99));
        if (!c.rolls)
            continue;

        // Upright again: the roll clip stays and attacks are refused for 1 s.
        Pose(*zombie, qx::Quaternion());
        arena.Step();
        // Upright and facing the player again, the zombie is held back by nothing but the wait
        // since its last roll.
        REQUIRE(zombie->isReadyToAttack);
        // Read after the upright step, so it is the time of the last update that still counted as
        // rolling, from which the wait runs.
        const float stoppedRolling = zombie->lastRollTime;
        int refused = 0;
        // Asks for an attack before every step until one is accepted; the REQUIRE ends the loop
        // after 120 ticks (2 s) if none is.
        while (true)
        {
            zombie->Attack();
            if (zombie->attackTimeLeft > 0.0f)
                break;
            CHECK(zombie->animator->currentAnimation == clips.roll);
            arena.Step();
            ++refused;
            REQUIRE(refused < 120);
        }
        CHECK(static_cast<float>(arena.scene->GetSystem<SceneTime>()->time()) - stoppedRolling == Approx(1.0f).margin(kDt * 1.01f));
        // A second is 60 ticks, and the upright step has used up one of them. 58 leaves room for
        // one more lost to rounding.
        CHECK(refused >= 58);
        CHECK(zombie->animator->currentAnimation == clips.attack);
    }
}

// Both ways to die must end in the same corpse: the death is caused, one step lets the controller
// react, and then the layer, shape, damping, event and corpse list are checked together.
TEST_CASE("A dead zombie becomes a smaller, damped corpse on its own layer that keeps its momentum", "[game]")
{
    GameRun game("zombie-corpse");
    struct Case
    {
        const char* what;
        qx::Vector3 at;
        bool byFalling; ///< killed by falling below y -10 instead of by damage
    };
    const Case cases[] = {
        {"killed by damage", qx::Vector3(0.0f, 3.0f, 0.0f), false},
        {"fallen below y -10", qx::Vector3(0.0f, -9.5f, 0.0f), true},
    };
    for (const Case& c : cases)
    {
        INFO(c.what);
        Arena arena(game, c.at + qx::Vector3(0.0f, 0.0f, 3.0f));
        const Clips clips;
        // No steering (no target) keeps the velocities as given; the fallen one steers until it dies.
        const auto zombie = AddZombie(*arena.scene, c.at, c.byFalling ? "{targetTag: Player, acc: 0, angularAcc: 0}" : "{}", clips);
        const std::shared_ptr<GameObject> go = zombie->gameObject();
        const auto collider = ComponentOf<SphereCollider>(go);
        // An offset centre lets the check below see that the centre shrinks along with the radius;
        // a centre of zero would look right either way.
        collider->center = qx::Vector3(0.0f, 0.2f, 0.0f);
        zombie->rb->SetEnabled(false);
        zombie->rb->SetEnabled(true); // rebuilt with the new centre
        const qx::Vector3 velocity(1.0f, 0.0f, 2.0f), spin(0.0f, 1.0f, 0.0f);
        zombie->rb->SetLinearVelocity(velocity);
        zombie->rb->SetAngularVelocity(spin);
        arena.Step();
        // At y -9.5 the zombie is still above the level, so being low is not enough to die.
        CHECK_FALSE(zombie->wasDead);

        DeathLog deaths;
        // The height is taken from the start position, not from where the first step left the
        // zombie: -9.5 - 1 = -10.5, below -10.
        if (c.byFalling)
        {
            // Dropped below the level between two updates.
            zombie->transform->SetPosition(c.at - qx::Vector3(0.0f, 1.0f, 0.0f));
            zombie->rb->SetTransform(zombie->transform->GetMatrix());
        }
        else
        {
            // Shows that the living body is found on "enemy", so that the empty result for that
            // layer after the death means something.
            REQUIRE(arena.scene->GetSystem<PhysicsWorld>()->OverlapSphere(c.at, 0.1f, Physics::GetLayerAsMask("enemy")).size() == 1);
            ComponentOf<Health>(go)->DoDamage(10);
        }
        arena.Step();
        REQUIRE(deaths.dead == std::vector<EnemyCreepController*>{zombie.get()});
        // Holds for the fallen zombie too, which took no damage from outside: dying empties its
        // health.
        CHECK(ComponentOf<Health>(go)->GetAmount() == 0);
        CHECK(zombie->animator->currentAnimation == clips.dead);

        CHECK(zombie->rb->layer == "enemyCorpse");
        PhysicsWorld* world = arena.scene->GetSystem<PhysicsWorld>();
        const qx::Vector3 pos = zombie->transform->GetPosition();
        // The body must have left the old layer as well as joined the new one. The query on
        // "enemyCorpse" has to return the zombie's own body and no second one.
        CHECK(world->OverlapSphere(pos, 0.6f, Physics::GetLayerAsMask("enemy")).empty());
        const std::vector<RigidBody*> corpses = world->OverlapSphere(pos, 0.6f, Physics::GetLayerAsMask("enemyCorpse"));
        CHECK(corpses == std::vector<RigidBody*>{zombie->rb.get()});
        // Radius and centre both shrink to 0.9 of their size: 0.5 to 0.45 and 0.2 to 0.18.
        CHECK(collider->radius == Approx(0.45f));
        CHECK(Near(collider->center, qx::Vector3(0.0f, 0.18f, 0.0f), 1e-6f));
        CHECK(zombie->rb->GetFriction() == Approx(0.7f));
        CHECK(zombie->rb->GetLinearDamping() == 0.5f);
        CHECK(zombie->rb->GetAngularDamping() == 0.8f);
        CHECK(zombie->rb->GetCenterOfMassOffset() == qx::Vector3(0.0f, 0.0f, 1.0f));
        // Checked for the zombie without a target, which nothing steered between the setting of
        // the velocities and its death.
        if (!c.byFalling)
        {
            CHECK(Near(zombie->rb->GetLinearVelocity(), velocity, 1e-4f));
            CHECK(Near(zombie->rb->GetAngularVelocity(), spin, 1e-4f));
        }
        const auto& corpseList = arena.scene->GetSystem<CorpseRemoveSystem>()->corpses;
        // Listed exactly once, since a second entry would take up another of the places that
        // CorpseRemoveSystem keeps.
        CHECK(std::count(corpseList.begin(), corpseList.end(), go) == 1);

        // The event is raised once; a dead zombie neither steers nor attacks.
        zombie->isReadyToAttack = true;
        zombie->Attack();
        CHECK(zombie->attackTimeLeft == 0.0f);
        arena.Step(10);
        CHECK(deaths.dead.size() == 1);
    }
}

// Follows one corpse along a single time line, counted in ticks from its death: no decal at 59,
// decal at 62, still resting at 355, sinking at 445, sunk at 555. Changing one of the step counts
// shifts every later phase.
TEST_CASE("A corpse gets a blood decal on static ground after about 1 s, sinks 0.2 from 6 s to 9 s, then stays", "[game]")
{
    GameRun game("zombie-decal");
    struct Case
    {
        const char* what;
        qx::Vector3 at;
        bool hovering;
        bool decal;
    };
    // The second place lies beyond the ground; hovering keeps the corpse there, so the missing
    // decal is due to the missing ground and not to a fall.
    const Case cases[] = {
        {"on the ground", qx::Vector3(2.0f, 0.5f, 1.0f), false, true},
        {"over a gap", qx::Vector3(30.0f, 0.5f, 0.0f), true, false},
    };
    for (const Case& c : cases)
    {
        INFO(c.what);
        Arena arena(game, qx::Vector3(0.0f, 1.0f, -5.0f));
        // This object is not added to the scene, so whatever a search for the tag "blood" finds
        // there was placed by the zombie. It must be a copy, not this object itself.
        const std::shared_ptr<GameObject> blood = MakeObject(PrefabWith("Health"));
        blood->tag = "blood";
        const qx::Quaternion down = qx::Quaternion::FromAngleAxis(90.0f * kDegToRad, qx::Vector3(1.0f, 0.0f, 0.0f));
        blood->transform()->SetRotation(down);
        const auto zombie = AddZombie(*arena.scene, c.at, "{}", Clips(), c.hovering);
        zombie->bloodDecal = blood;
        arena.Step(30); // settles on the ground
        ComponentOf<Health>(zombie->gameObject())->DoDamage(10);
        arena.Step();
        REQUIRE(zombie->wasDead);

        arena.Step(58);
        CHECK(arena.scene->FindGameObjectByTag("blood") == nullptr);
        arena.Step(3);
        const std::shared_ptr<GameObject> placed = arena.scene->FindGameObjectByTag("blood");
        CHECK((placed != nullptr) == c.decal);
        if (placed)
        {
            CHECK(placed != blood);
            CHECK(placed->transform()->GetPosition().y == Approx(0.0f).margin(1e-3));
            const qx::Vector3 corpse = zombie->transform->GetPosition();
            CHECK(std::hypot(placed->transform()->GetPosition().x - corpse.x, placed->transform()->GetPosition().z - corpse.z) < 1.0f);
            const qx::Quaternion kept = placed->transform()->GetRotation();
            // The dot product is compared by its absolute value because q and -q are the same
            // rotation.
            CHECK(std::fabs(kept.x * down.x + kept.y * down.y + kept.z * down.z + kept.w * down.w) == Approx(1.0f).margin(1e-5));
        }
        CHECK(arena.scene->FindAllGameObjectByTag("blood").size() == (c.decal ? 1u : 0u));

        // Second phase from about 3 s: the resting place is tracked until about 6 s.
        arena.Step(6 * 60 - 62 - 5);
        // 62 + 293 = 355 ticks after the death, 5 short of the 6 s at which the sinking starts.
        CHECK(zombie->wasSomeTimeAfterDead);
        CHECK(zombie->rb->IsEnabled());
        CHECK(Near(zombie->transform->GetPosition(), zombie->posAtDeath, 1e-5f));
        // Remembered here because the sinking must leave posAtDeath alone and measure its depth
        // from it.
        const qx::Vector3 rest = zombie->posAtDeath;
        arena.Step(10 + 80); // about 7.5 s
        CHECK_FALSE(zombie->rb->IsEnabled());
        CHECK(zombie->posAtDeath == rest);
        // At 445 ticks (7.42 s) the corpse has sunk for 1.42 of 3 s: 0.2 x 1.42 / 3 is about
        // 0.095, inside the accepted 0.08 to 0.12.
        const float halfway = rest.y - zombie->transform->GetPosition().y;
        CHECK(halfway > 0.08f);
        CHECK(halfway < 0.12f);
        arena.Step(110); // about 9.3 s
        CHECK(zombie->deadTimer <= 0.0f);
        const qx::Vector3 sunk = zombie->transform->GetPosition();
        CHECK(Near(sunk, rest - qx::Vector3(0.0f, 0.2f, 0.0f), 2e-3f));
        arena.Step(60);
        // Exact equality is meant: once deadTimer has run out, the transform is no longer written
        // with a new place.
        CHECK(zombie->transform->GetPosition() == sunk);
        CHECK(arena.scene->FindAllGameObjectByTag("blood").size() == (c.decal ? 1u : 0u));
    }
}

TEST_CASE("A corpse's death clip plays once from its start and then holds its last pose", "[game]")
{
    GameRun game("zombie-dead-clip");
    Arena arena(game);
    const int bones = 5;
    const std::shared_ptr<Mesh> mesh = mesh_tests::SkeletonMesh(bones);
    Clips clips;
    clips.dead = mesh_tests::WalkClip(bones, 30); // keys 1/30 s apart, bone z 0.01 per key
    const float duration = clips.dead->GetDuration();
    REQUIRE(duration == Approx(29.0f / 30.0f));
    const std::shared_ptr<GameObject> go = MakeObject(ZombiePrefab("{}"));
    // ZombiePrefab has no renderer, and the bone matrices compared below live in one; it is added
    // before the object enters the scene.
    const auto renderer = std::make_shared<MeshRenderer>();
    renderer->mesh = mesh;
    go->AddComponent(renderer);
    go->transform()->SetPosition(qx::Vector3(0.0f, 0.5f, 0.0f));
    const auto zombie = ComponentOf<EnemyCreepController>(go);
    zombie->deadAnimation = clips.dead;
    arena.scene->AddGameObject(go);
    arena.Step(10);
    zombie->animator->currentTime = 0.6f; // somewhere in another clip
    zombie->animator->speed = 1.5f;

    ComponentOf<Health>(go)->DoDamage(10);
    arena.Step();
    REQUIRE(zombie->animator->currentAnimation == clips.dead);
    // One tick at speed 1.5 is 0.025 s. A clip that carried on from 0.6 instead of starting over
    // would be far above this.
    CHECK(zombie->animator->currentTime <= 1.5f * kDt * 1.01f);

    // 90 ticks are 1.5 s, longer than the 0.967 s of the clip even at speed 1.
    arena.Step(90);
    const float held = zombie->animator->currentTime;
    CHECK(held < duration);
    // The clip may stop short of its end, but by less than three ticks at speed 1.5, which is
    // 0.075 s.
    CHECK(held > duration - 3.0f * 1.5f * kDt);
    const std::vector<qx::Matrix4> pose = renderer->bonesLocalMatrices;
    arena.Step(60);
    // The same time to the last bit a second later, so the clip is stopped and not running back
    // and forth near its end.
    CHECK(zombie->animator->currentTime == held);
    CHECK(renderer->bonesLocalMatrices == pose);
    // The last key's pose, not the first one's (which the clip would wrap to at its length).
    CHECK(pose[1](2, 3) == Approx(0.29f).margin(2e-3));
}

// With a single texture in the list the random choice has one outcome, which makes the result
// predictable.
TEST_CASE("A zombie with one random texture always wears it on a material of its own; none keeps the shared one", "[game]")
{
    GameRun game("zombie-textures");
    Arena arena(game);
    const auto shared = std::make_shared<Material>();
    const auto texture = std::make_shared<Texture>();
    // The fallback handed to GetTexture, so a null result means that the material has no such
    // texture.
    const std::shared_ptr<Texture> none;
    std::vector<std::shared_ptr<Material>> worn;
    for (int i = 0; i < 4; ++i)
    {
        const bool textured = i < 3;
        INFO((textured ? "textured zombie " : "plain zombie ") << i);
        const std::shared_ptr<GameObject> go = MakeObject(ZombiePrefab("{}"));
        const auto renderer = std::make_shared<MeshRenderer>();
        renderer->material = shared;
        go->AddComponent(renderer);
        if (textured)
            ComponentOf<EnemyCreepController>(go)->randomTextures = {texture};
        // The textures are in the list by now; the material is checked right after this call,
        // without a step in between.
        arena.scene->AddGameObject(go);
        if (!textured)
        {
            CHECK(renderer->material == shared);
            continue;
        }
        REQUIRE(renderer->material != nullptr);
        CHECK(renderer->material != shared);
        CHECK(renderer->material->params.GetTexture("sparam_albedoTexture", none) == texture);
        // Different from the shared material is not enough: zombies with the same texture must not
        // share a copy among themselves either.
        CHECK(std::find(worn.begin(), worn.end(), renderer->material) == worn.end());
        worn.push_back(renderer->material);
    }
    // Writing the texture into the shared material would have changed the plain zombie and every
    // other user of it.
    CHECK(shared->params.GetTexture("sparam_albedoTexture", none) == nullptr);
}

TEST_CASE("A zombie missing a companion warns once per missing type and lives and dies without it", "[game]")
{
    GameRun game("zombie-missing");
    struct Case
    {
        const char* missing; ///< the type left out of the prefab
        std::vector<const char*> warnings;
    };
    const Case cases[] = {
        {"RigidBody", {"no RigidBody"}},
        {"Animator", {"no Animator"}},
        {"SphereCollider", {"no SphereCollider"}},
        {"MeshRenderer", {"no MeshRenderer"}},
        {"every companion", {"no RigidBody", "no Animator", "no SphereCollider", "no MeshRenderer"}},
    };
    for (const Case& c : cases)
    {
        INFO("without " << c.missing);
        Arena arena(game);
        const std::string missing = c.missing;
        const bool all = missing == "every companion";
        std::string components, bodies;
        // Ids 1 and 2 belong to the object and its Transform, 8 and 9 to Health and the
        // controller, so the companions that are present count up from 3 and reach 5 at most.
        // Without the Animator the list gains ", $3, $4".
        int id = 3;
        for (const char* type : {"SphereCollider", "RigidBody", "Animator"})
        {
            if (all || missing == type)
                continue;
            components += ", $" + std::to_string(id);
            bodies += std::string(type) + "$" + std::to_string(id) + ": {activateOnCreation: true}\n";
            ++id;
        }
        const std::shared_ptr<GameObject> go = MakeObject("GameObject$1:\n"
                                                          "  tag: lacking\n"
                                                          "  components: [$2" +
                                                          components + ", $8, $9]\nTransform$2: {}\n" + bodies +
                                                          "Health$8: {amount: 5}\n"
                                                          "EnemyCreepController$9: {targetTag: Player}\n");
        const auto zombie = ComponentOf<EnemyCreepController>(go);
        // Textures, decal and death clip are given so that the steps which would use a renderer,
        // animator or body have something to work with and must cope with its absence.
        zombie->randomTextures = {std::make_shared<Texture>()};
        zombie->bloodDecal = MakeObject(PrefabWith("Health"));
        zombie->deadAnimation = Clips::Named("dead");
        if (!all && missing != "MeshRenderer")
            go->AddComponent(std::make_shared<MeshRenderer>());
        go->transform()->SetPosition(qx::Vector3(0.0f, 0.5f, 0.0f));

        // Opened just before the object enters the scene, so the count covers the warnings of that
        // moment and none from building the prefab.
        qxtest::LogCapture log;
        arena.scene->AddGameObject(go);
        CHECK(log.Count(LogLevel::Warning) == static_cast<int>(c.warnings.size()));
        for (const char* warning : c.warnings)
        {
            // Together with the total above this rules out both a repeated warning and one about a
            // companion that is present. The text must also name the object by its tag.
            CHECK(log.Count(LogLevel::Warning, warning) == 1);
            CHECK(log.Count(LogLevel::Warning, "'lacking'") >= 1);
        }
        // 70 ticks pass the first second without attacks, and the 30 after the attack pass its hit
        // at 0.4 s.
        arena.Step(70);
        zombie->isReadyToAttack = true;
        zombie->Attack();
        arena.Step(30);
        ComponentOf<Health>(go)->DoDamage(5);
        // 10 s cover the whole life of a corpse, including the decal at about 1 s and the sinking
        // until 9 s.
        arena.Step(10 * 60);
        CHECK(zombie->wasDead);
        CHECK(zombie->deadTimer <= 0.0f);
    }
}

TEST_CASE("A dying zombie plays its death sound on its own audio source", "[game]")
{
    // Audio on, no window.
    GameRun game("zombie-death-sound", "renderer: Noop\n", {"headless=false"});
    REQUIRE(AudioSystemInternal::Get() != nullptr);
    REQUIRE(AudioSystemInternal::Get()->device != nullptr);
    // A clip of one second of silence, uploaded by hand.
    const auto clip = std::make_shared<AudioClip>();
    // 8000 samples at 8000 Hz are one second, long enough for the sound to be still playing when
    // its source is examined a tick after the death. alBufferData copies them, so the vector isn't
    // needed afterwards.
    const std::vector<int16_t> samples(8000, 0);
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, samples.data(), static_cast<ALsizei>(samples.size() * sizeof(int16_t)), 8000);
    REQUIRE(alGetError() == AL_NO_ERROR);
    clip->buffer = buffer;

    Arena arena(game);
    const std::shared_ptr<GameObject> go = MakeObject(ZombiePrefab("{}"));
    const auto source = std::make_shared<AudioSourceComponent>();
    go->AddComponent(source);
    const auto zombie = ComponentOf<EnemyCreepController>(go);
    zombie->deathSound = clip;
    arena.scene->AddGameObject(go);
    arena.Step(5);
    // Living through five updates starts no sound, so the source found below comes from the death.
    CHECK(source->extraSources.empty());

    ComponentOf<Health>(go)->DoDamage(10);
    arena.Step();
    REQUIRE(source->extraSources.size() == 1);
    ALint played = 0;
    // OpenAL tells which buffer the source plays, which proves that it is this clip and not just
    // some sound.
    alGetSourcei(source->extraSources[0].sourceId, AL_BUFFER, &played);
    CHECK(static_cast<uint32_t>(played) == clip->buffer);
    // -1 is neither AL_FALSE nor AL_TRUE, so a query that failed to write its result can't pass
    // for a sound that doesn't loop.
    ALint looping = -1;
    alGetSourcei(source->extraSources[0].sourceId, AL_LOOPING, &looping);
    CHECK(looping == AL_FALSE);
    arena.Step(5);
    // A source that has been cleared away is accepted as well; a sound started again in each
    // update would have added more.
    CHECK(source->extraSources.size() <= 1); // once only
}
