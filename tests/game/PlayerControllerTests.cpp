// The player controller: its guns (one copy per asset, the start gun first, the newest gun with
// ammunition current), the ammunition display and R, regeneration after a quiet spell, death as
// a loose body with a full overlay, the win fade, displays without a text, god mode, movement,
// the look (cursor or stick, independent of any drawn frame), shooting with the muzzle light,
// grenades under the cursor, footsteps and the warnings about missing parts.

#include "GameTestSupport.h"

#include "EnemyCreep.h"
#include "Grenade.h"
#include "Gun.h"
#include "Health.h"
#include "PlayerController.h"
#include "PostProcessingEffect.h"

#include "audio/AudioClip.h"
#include "audio/AudioSourceComponent.h"
#include "input/Input.h"
#include "lighting/Light.h"
#include "math/Random.h"
#include "physics/Collider.h"
#include "render/Camera.h"
#include "render/Render.h"
#include "input/InputSettings.h"
#include "ui/UIComponents.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace game_tests;

namespace
{
// With the defaults the gun has a magazine of one shot and no reloading time. Only ammo is set and
// not currentAmmo: this object plays the part of the asset, and the running count belongs to the
// player's copy.
std::shared_ptr<Gun> MakeGun(int32_t ammo, int32_t shotsInMagazine = 1, float reloadingTime = 0.0f)
{
    auto gun = std::make_shared<Gun>();
    gun->ammo = ammo;
    gun->shotsInMagazine = shotsInMagazine;
    gun->reloadingTime = reloadingTime;
    return gun;
}

/// A player (sphere body, Health, the controller with the given YAML body) in a scene of its own.
struct PlayerLevel
{
    // The player is built but not yet added to the scene, so a test can still set guns, prefabs or
    // sounds before the controller is enabled by Add. The controller argument is an inline YAML
    // map such as "{speed: 3}", pasted in as the component's body.
    explicit PlayerLevel(GameRun& game, const std::string& controller = "{}", int32_t healthAmount = 100)
    {
        UseGameLayers();
        scene = game.MakeScene();
        AddGround(*scene);
        player = MakeObject("GameObject$1:\n"
                            "  tag: Player\n"
                            "  components: [$2, $3, $4, $5, $6]\n"
                            "Transform$2: {}\n"
                            "SphereCollider$3: {radius: 0.5}\n"
                            "RigidBody$4: {layer: player}\n"
                            "Health$5: {amount: " +
                            std::to_string(healthAmount) +
                            "}\n"
                            "PlayerController$6: " +
                            controller + "\n");
        // The height equals the radius of the sphere, so the player starts resting on the ground
        // at y = 0 and doesn't fall during the first ticks.
        player->transform()->SetPosition(qx::Vector3(0.0f, 0.5f, 0.0f));
        controller_ = ComponentOf<PlayerController>(player);
        health = ComponentOf<Health>(player);
    }
    // Adding the player enables its components. The guns, the muzzle light and the warnings of the
    // controller can be checked right after this call, without a tick.
    void Add() const { scene->AddGameObject(player); }
    void Step(int count = 1) const { GameRun::Step(*scene, count); }
    // Scene time in seconds, narrowed to float. Times from different ticks go through the same
    // conversion, so they can be compared with each other.
    float Now() const { return static_cast<float>(scene->GetSystem<SceneTime>()->time()); }

    std::shared_ptr<Scene> scene;
    std::shared_ptr<GameObject> player;
    std::shared_ptr<PlayerController> controller_;
    std::shared_ptr<Health> health;
};
} // namespace

// The controller sits on an object that is in no scene, so the rules of the gun list are checked
// without a tick or an input.
TEST_CASE("Guns given to the player: one copy per asset, the start gun first, the newest with ammunition current", "[game]")
{
    GameRun game("player-guns");
    const std::shared_ptr<PlayerController> player = ComponentOf<PlayerController>(MakeObject(PrefabWith("PlayerController")));
    const std::shared_ptr<Gun> start = MakeGun(Gun::kInfiniteAmmo);
    const std::shared_ptr<Gun> pickup = MakeGun(30);
    player->startGun = start;

    // A null gun is ignored completely: it doesn't even bring in the start gun, so the list
    // remains empty.
    player->AddGun(nullptr);
    CHECK(player->GetGuns().empty());
    // The first real gun puts the start gun in ahead of it, which is why one call makes two
    // entries. The pickup then sits at index 1 and is current, being the newest with ammunition.
    player->AddGun(pickup);
    REQUIRE(player->GetGuns().size() == 2);
    CHECK(player->GetGuns()[0] != start); // private copies, the assets stay untouched
    CHECK(player->GetGuns()[0]->GetCurrentAmmo() == Gun::kInfiniteAmmo);
    CHECK(player->GetGuns()[1]->GetCurrentAmmo() == 30);
    CHECK(player->GetCurrentGun() == player->GetGuns()[1]);

    // Giving an asset the player already has adds its ammunition to the existing copy, 30 + 30 =
    // 60, instead of making a third entry. For the start gun the infinite amount stays what it is.
    player->AddGun(pickup);
    player->AddGun(start);
    REQUIRE(player->GetGuns().size() == 2);
    CHECK(player->GetGuns()[1]->GetCurrentAmmo() == 60);
    CHECK(player->GetGuns()[0]->GetCurrentAmmo() == Gun::kInfiniteAmmo);
    // The count on the asset was not touched by the two additions; only the copies carry a current
    // amount.
    CHECK(pickup->currentAmmo == 0);

    player->GetGuns()[1]->currentAmmo = 0; // the pickup runs dry: back to the start gun
    CHECK(player->GetCurrentGun() == player->GetGuns()[0]);
    // With both guns empty there is nothing to fall back on, so callers of GetCurrentGun have to
    // expect null.
    player->GetGuns()[0]->currentAmmo = 0;
    CHECK(player->GetCurrentGun() == nullptr);

    // AddGrenades adds to the count, 3 + 2 = 5, while SetGrenadesCount replaces it.
    player->AddGrenades(3);
    player->AddGrenades(2);
    CHECK(player->GetGrenadesCount() == 5);
    player->SetGrenadesCount(1);
    CHECK(player->GetGrenadesCount() == 1);
}

TEST_CASE("The ammunition display shows nothing, the magazine, or the magazine and the reserve", "[game]")
{
    struct Case
    {
        const char* name;
        std::shared_ptr<Gun> gun;
        const char* text;
    };
    // The last entry shows the split: 90 shots with a magazine of 30 leave 60 in reserve. Catch
    // runs the whole test case again for each section, so the guns are created anew for every
    // case.
    const Case cases[] = {
        {"infinite, no reload", MakeGun(Gun::kInfiniteAmmo), ""},
        {"infinite, magazine 30", MakeGun(Gun::kInfiniteAmmo, 30, 1.0f), "30"},
        {"90, magazine 30", MakeGun(90, 30, 1.0f), "30 / 60"},
    };
    for (const Case& c : cases)
    {
        DYNAMIC_SECTION(c.name)
        {
            GameRun game("player-display");
            PlayerLevel level(game);
            level.controller_->startGun = c.gun;
            // The display starts with a text of its own, so the case that expects an empty string
            // proves that it was really cleared.
            const std::shared_ptr<GameObject> display = MakeObject(PrefabWith("UIText", "{text: before}"));
            display->tag = "PlayerBulletsUIText";
            level.scene->AddGameObject(display);
            // A tagged object without a text is skipped, not dereferenced.
            const std::shared_ptr<GameObject> blank = MakeObject("GameObject$1:\n  tag: PlayerBulletsUIText\n  components: [$2]\nTransform$2: {}\n");
            level.scene->AddGameObject(blank);
            // The capture starts just before the player is added, which keeps messages from
            // building the scene out of the count. Of the two tagged objects only the blank one
            // may cause the warning, so exactly one is expected.
            qxtest::LogCapture log;
            level.Add();
            CHECK(log.Count(LogLevel::Warning, "PlayerBulletsUIText") == 1);
            level.Step();
            CHECK(ComponentOf<UIText>(display)->text == c.text);
        }
    }
}

// Rather than checking fixed moments, the loop looks at every tick and judges each change of the
// amount: its size, its distance from the hit and its distance from the previous heal.
TEST_CASE("Health regenerates one point per second once healDelay has passed since the last hit", "[game]")
{
    // Without this setting the player is invulnerable, and DoDamage would leave nothing to
    // regenerate.
    GameRun game("player-heal", "playerCanDie: true\n");
    PlayerLevel level(game, "{healDelay: 5, healPerSecond: 1}", 100);
    level.Add();
    level.Step();
    level.health->DoDamage(60);
    REQUIRE(level.health->GetAmount() == 40);
    const float hitTime = level.health->GetLastDamageTime();

    // Negative means that no heal has been seen yet, so the gap between heals is checked from the
    // second one on.
    float lastHeal = -1.0f;
    int previous = 40;
    // Stopping at 9.5 s leaves room for five heals, 40 to 45, and ends well before the one that
    // would follow after 10 s. A tick more or less at the edge therefore doesn't change the
    // result.
    while (level.Now() < hitTime + 9.5f)
    {
        level.Step();
        const int amount = level.health->GetAmount();
        if (amount == previous)
            continue;
        // Exactly one point per change: a tick that healed two at once, or lost one, fails here.
        CHECK(amount == previous + 1);
        CHECK(level.Now() - hitTime > 5.0f);
        if (lastHeal >= 0.0f)
            CHECK(level.Now() - lastHeal > 1.0f);
        lastHeal = level.Now();
        previous = amount;
    }
    CHECK(previous == 45); // heals just after 5, 6, 7, 8 and 9 s
}

// The overlay is followed from full health through half health to death, then the changes to the
// body are checked.
TEST_CASE("Death on the tick health runs out: a loose body, a full overlay at once", "[game]")
{
    GameRun game("player-death", "playerCanDie: true\n");
    // With 10 points in all, each hit of 5 takes half: the intensity goes from 0 to 0.5 and, at
    // death, to 1.
    PlayerLevel level(game, "{}", 10);
    const std::shared_ptr<GameObject> effectObject = MakeObject(PrefabWith("PostProcessingEffect"));
    const std::shared_ptr<PostProcessingEffect> effect = ComponentOf<PostProcessingEffect>(effectObject);
    level.controller_->postprocessingEffect = effect;
    level.Add();
    level.Step();
    CHECK(effect->intensity == Approx(0.0f));
    level.health->DoDamage(5);
    level.Step();
    CHECK(effect->intensity == Approx(0.5f));
    // The strength of the last hit starts near 1 and may already have faded a little within the
    // tick, so a lower bound is checked here. At death it must be exactly 1.
    CHECK(effect->intensityFromLastHit > 0.9f);
    CHECK_FALSE(level.controller_->IsDead());

    level.health->DoDamage(5);
    level.Step();
    CHECK(level.controller_->IsDead());
    CHECK(effect->intensity == 1.0f);
    CHECK(effect->intensityFromLastHit == 1.0f);
    const std::shared_ptr<SphereCollider> collider = ComponentOf<SphereCollider>(level.player);
    // The sphere shrinks from 0.5 to 0.35 and its centre moves up by the same 0.35, so its lowest
    // point lies at the origin of the body.
    CHECK(collider->radius == Approx(0.35f));
    CHECK(collider->center.y == Approx(0.35f));
    // All degrees of freedom are released, so physics can tip and roll the dead body.
    CHECK(ComponentOf<RigidBody>(level.player)->GetAllowedDOFs() == AllowedDOFs::All);
    level.Step(5); // dead for the rest of the scene, the body is not rebuilt again
    CHECK(collider->radius == Approx(0.35f));
}

// The fade equals the seconds since the first SetWon, limited to 1. The second call comes halfway,
// where a restart would show as a fade back near 0.
TEST_CASE("The win fade reaches 1 one second after SetWon and a second call does not restart it", "[game]")
{
    GameRun game("player-win");
    PlayerLevel level(game);
    const std::shared_ptr<PostProcessingEffect> effect = ComponentOf<PostProcessingEffect>(MakeObject(PrefabWith("PostProcessingEffect")));
    level.controller_->postprocessingEffect = effect;
    level.Add();
    level.Step(3);
    CHECK(effect->winScreenFade == 0.0f);
    level.controller_->SetWon();
    // No tick lies between SetWon and this reading, so the win time can be compared exactly.
    const float wonAt = level.Now();
    CHECK(level.controller_->GetWinTime() == wonAt);
    // Stepping ends on the first tick at or after half a second, so the value is compared with the
    // time really passed and not with 0.5.
    while (level.Now() < wonAt + 0.5f)
        level.Step();
    level.controller_->SetWon();
    CHECK(level.controller_->GetWinTime() == wonAt);
    CHECK(effect->winScreenFade == Approx(level.Now() - wonAt).margin(1e-4));
    CHECK(effect->winScreenFade < 1.0f);
    // The extra millisecond makes the last tick land clearly past the full second in spite of
    // float rounding. The fade must then be exactly 1, which also shows that it doesn't run beyond
    // it.
    while (level.Now() < wonAt + 1.0f + 1e-3f)
        level.Step();
    CHECK(effect->winScreenFade == 1.0f);
}

TEST_CASE("In god mode the player is invulnerable; with playerCanDie true damage counts", "[game]")
{
    // Each value becomes a section with a name of its own. Catch enters one section per run of the
    // test case, so the two configurations don't share a game.
    for (const bool canDie : {false, true})
    {
        DYNAMIC_SECTION("playerCanDie " << canDie)
        {
            // An empty configuration leaves the setting at its default, which is god mode.
            GameRun game("player-god", canDie ? "playerCanDie: true\n" : "");
            PlayerLevel level(game, "{speed: 4}");
            level.Add();
            CHECK(level.controller_->GetDefaultSpeed() == 4.0f);
            level.health->DoDamage(30);
            // The same hit of 30 leaves 70 where damage counts and 100 in god mode.
            CHECK(level.health->GetAmount() == (canDie ? 70 : 100));
        }
    }
}

namespace
{
/// Holds keys of the fixed-update input state (every key also pressed down this tick) until
/// the end of the scope.
struct HeldKeys
{
    // With down false the keys count as held but not as newly pressed, which is how a modifier
    // such as Shift looks after its first tick.
    explicit HeldKeys(std::vector<SDL_Scancode> inKeys, bool down)
        : keys(std::move(inKeys))
    {
        for (const SDL_Scancode key : keys)
        {
            Input::FixedState().pressed[key] = true;
            Input::FixedState().justPressed[key] = down;
        }
    }
    // The keys are set to released, not back to an earlier state, so two of these objects should
    // not hold the same key in nested scopes.
    ~HeldKeys()
    {
        for (const SDL_Scancode key : keys)
            Input::FixedState().pressed[key] = Input::FixedState().justPressed[key] = false;
    }
    // A copy would release the keys when it is destroyed, while the original is still meant to
    // hold them.
    HeldKeys(const HeldKeys&) = delete;
    HeldKeys& operator=(const HeldKeys&) = delete;
    std::vector<SDL_Scancode> keys;
};
} // namespace

// One scene serves all three abilities in turn. With playerCanDie the same key presses are made
// and must have no effect.
TEST_CASE("God mode jumps at most every 0.25 s, triples the speed with Shift and kills with Shift+K; playerCanDie turns it off", "[game]")
{
    for (const bool canDie : {false, true})
    {
        DYNAMIC_SECTION("playerCanDie " << canDie)
        {
            GameRun game("player-god-keys", canDie ? "playerCanDie: true\n" : "");
            PlayerLevel level(game, "{speed: 2, jumpVelocity: 7}");
            // The target has Health but no enemy controller, so it doesn't move or attack and its
            // death can only come from the key.
            const std::shared_ptr<GameObject> zombie = MakeObject(PrefabWith("Health", "{amount: 30}"));
            level.scene->AddGameObject(zombie);
            level.Add();
            const std::shared_ptr<RigidBody> body = ComponentOf<RigidBody>(level.player);

            // Space pressed on every tick: a jump only once 0.25 s of scene time have passed since the last.
            std::vector<float> jumps;
            // The window of 0.8 s has room for jumps at about 0.25, 0.5 and 0.75 s, and two are
            // enough to measure a gap.
            while (level.Now() < 0.8f)
            {
                // The object lives for one pass of the loop, so Space is released after each tick
                // and freshly pressed for the next.
                HeldKeys space({SDL_SCANCODE_SPACE}, true);
                level.Step();
                if (body->GetLinearVelocity().y > 6.9f)
                    jumps.push_back(level.Now());
                // Clearing the velocity after each tick means that a value above 6.9 belongs to a
                // jump made on this very tick and is not what is left of the previous one. It also
                // keeps the player near the ground.
                body->SetLinearVelocity(qx::Vector3(0.0f, 0.0f, 0.0f));
            }
            if (canDie)
                CHECK(jumps.empty());
            else
            {
                REQUIRE(jumps.size() >= 2);
                // The cool-down counts from scene time 0, so even the first jump has to wait.
                CHECK(jumps.front() >= 0.25f);
                for (size_t i = 1; i < jumps.size(); ++i)
                    CHECK(jumps[i] - jumps[i - 1] >= 0.25f - 1e-4f);
            }

            {
                HeldKeys shift({SDL_SCANCODE_LSHIFT}, false);
                level.Step();
                // Held Shift triples the speed, 2 * 3 = 6, without a fresh press. The check after
                // the next tick shows that it is back at 2 and does not add up over time.
                CHECK(level.controller_->speed == (canDie ? 2.0f : 6.0f));
            }
            level.Step();
            CHECK(level.controller_->speed == 2.0f);
            {
                // Both keys are marked as newly pressed here, unlike for the speed, where Shift is
                // just held.
                HeldKeys shiftK({SDL_SCANCODE_LSHIFT, SDL_SCANCODE_K}, true);
                level.Step();
            }
            // The target dies exactly when god mode is on, and the player's own Health is left
            // alone by the same key.
            CHECK(ComponentOf<Health>(zombie)->IsDead() == !canDie);
            CHECK(level.health->GetAmount() == 100);
        }
    }
}

// Space is pressed in three situations: alive, dead, and dead after a request was already made.
// Only the second press may lead to a request for a scene.
TEST_CASE("A dead player's Space asks once for the current scene to be loaded again", "[game]")
{
    GameRun game("player-restart", "playerCanDie: true\n");
    PlayerLevel level(game, "{}", 10);
    level.Add();
    {
        HeldKeys space({SDL_SCANCODE_SPACE}, true);
        level.Step();
    }
    CHECK_FALSE(level.controller_->IsRestarting()); // alive: Space does not restart
    CHECK_FALSE(SceneManager::Get()->IsLoadRequested());
    level.health->DoDamage(10);
    level.Step();
    REQUIRE(level.controller_->IsDead());
    // Death alone doesn't request a load; the player has to ask for it.
    CHECK_FALSE(SceneManager::Get()->IsLoadRequested());
    {
        HeldKeys space({SDL_SCANCODE_SPACE}, true);
        level.Step();
    }
    CHECK(level.controller_->IsRestarting());
    REQUIRE(SceneManager::Get()->IsLoadRequested());
    // Restarting means loading the path of the current scene again, and no separate path is stored
    // for it.
    CHECK(SceneManager::Get()->GetLastLoadRequestParams().sceneName == SceneManager::Get()->GetCurrentScenePath());
    // Another request in between: further presses do not replace it with a second restart.
    SceneManager::Get()->LoadScene("elsewhere.scene");
    // The last request would be overwritten by a second restart, so finding the other scene's name
    // still there after three fresh presses proves that none was made.
    for (int i = 0; i < 3; ++i)
    {
        HeldKeys space({SDL_SCANCODE_SPACE}, true);
        level.Step();
    }
    CHECK(SceneManager::Get()->GetLastLoadRequestParams().sceneName == "elsewhere.scene");
}

TEST_CASE("The player moves along the camera's heading at speed, also diagonally", "[game]")
{
    GameRun game("player-move");
    UseGameInputNames(game);
    PlayerLevel level(game, "{speed: 3}");
    const std::shared_ptr<GameObject> camera = MakeObject(PrefabWith("Camera"));
    // Only this yaw may affect the movement. The camera also has a pitch of 0.9, which would slow
    // the player down or push it into the ground if it were not removed.
    const float heading = 0.5f;
    camera->transform()->SetRotation(qx::Quaternion::FromEulerAngles(qx::Vector3(0.9f, heading, 0.0f)));
    level.scene->AddGameObject(camera);
    level.Add();
    const std::shared_ptr<RigidBody> body = ComponentOf<RigidBody>(level.player);
    struct Case
    {
        float x, y;
    };
    // The input (1, 1) has length 1.41 and is cut down to 1, so the diagonal is no faster than the
    // straight lines. The input (0.3, 0) is shorter than 1 and kept, giving a speed of 0.9.
    for (const Case& c : {Case{0.0f, 1.0f}, Case{1.0f, 0.0f}, Case{1.0f, 1.0f}, Case{0.3f, 0.0f}})
    {
        INFO("move " << c.x << ", " << c.y);
        Input::FixedState().axisStates["MoveX"] = c.x;
        Input::FixedState().axisStates["MoveY"] = c.y;
        level.Step();
        const qx::Vector3 v = body->GetLinearVelocity();
        qx::Vector3 local(c.x, 0.0f, c.y);
        if (local.Length() > 1.0f)
            local = local * (1.0f / local.Length());
        // For (0, 1) the expected velocity is 3 * (sin 0.5, 0, cos 0.5), about (1.44, 0, 2.63).
        const qx::Vector3 expected = qx::Quaternion::FromAngleAxis(heading, qx::Vector3(0.0f, 1.0f, 0.0f)) * (local * 3.0f);
        CHECK(v.x == Approx(expected.x).margin(1e-3));
        CHECK(v.z == Approx(expected.z).margin(1e-3));
        CHECK(std::sqrt(v.x * v.x + v.z * v.z) == Approx(3.0f * local.Length()).margin(1e-3));
    }
    // The input state outlives this test's scene, so the axes are put back to 0 for the tests that
    // follow.
    Input::FixedState().axisStates["MoveX"] = 0.0f;
    Input::FixedState().axisStates["MoveY"] = 0.0f;
}

TEST_CASE("Zombies within 1.5 of the player are asked to attack, farther ones are not", "[game]")
{
    GameRun game("player-attacked");
    PlayerLevel level(game);
    level.Add();
    // Each zombie stands on the z axis, so z is its distance from the player at the origin. The
    // half turn about y makes it face the player, and the target tag is set before the scene
    // enables it.
    const auto addZombie = [&](float z) {
        const std::shared_ptr<GameObject> go = MakeObject(SmallZombiePrefab("zombie"));
        go->transform()->SetPosition(qx::Vector3(0.0f, 0.5f, z));
        go->transform()->SetRotation(qx::Quaternion::FromAngleAxis(3.14159265f, qx::Vector3(0.0f, 1.0f, 0.0f)));
        ComponentOf<EnemyCreepController>(go)->targetTag = "Player";
        level.scene->AddGameObject(go);
        return ComponentOf<EnemyCreepController>(go);
    };
    const std::shared_ptr<EnemyCreepController> near = addZombie(1.2f);
    const std::shared_ptr<EnemyCreepController> far = addZombie(3.0f);
    // Zombies attack only a second after their last roll, which counts from 0.
    while (level.Now() < 1.2f)
        level.Step();
    // Both zombies must be ready, so the difference in attackTimeLeft can only come from their
    // distances, 1.2 and 3.0.
    CHECK(near->isReadyToAttack);
    CHECK(far->isReadyToAttack);
    CHECK(near->attackTimeLeft > 0.0f);
    CHECK(far->attackTimeLeft == 0.0f);
}

namespace
{
/// The player's level seen by a main camera 10 above the player looking straight down (or up)
/// through a 640 × 480 game view; the game's input names are in use.
struct AimingLevel : PlayerLevel
{
    // The base class has built the scene and the player by now, but the player is still not added;
    // the camera is. This way the controller finds a main camera when it is enabled.
    explicit AimingLevel(GameRun& game, const std::string& controller = "{}", bool lookUp = false)
        : PlayerLevel(game, controller)
    {
        REQUIRE(Render::Get());
        // A known size of the view is needed to turn world points into cursor pixels and back.
        Render::Get()->gameViewMin = {0, 0};
        Render::Get()->gameViewMax = {640, 480};
        const std::shared_ptr<GameObject> cameraObject = MakeObject(PrefabWith("Camera"));
        camera = ComponentOf<Camera>(cameraObject);
        const qx::Vector3 forward(0.0f, lookUp ? 1.0f : -1.0f, 0.0f);
        cameraObject->transform()->SetPosition(qx::Vector3(0.0f, 10.5f, 0.0f));
        // The view direction is vertical, so the usual up vector would be parallel to it and give
        // no rotation. +z is used as up instead.
        cameraObject->transform()->SetRotation(qx::Quaternion::LookAt(forward, qx::Vector3(0.0f, 0.0f, 1.0f)));
        scene->AddGameObject(cameraObject);
    }
    // Mouse, look axes and G live in an input state shared by the tests. They are cleared here so
    // that a test which stops at a failed REQUIRE leaves nothing pressed.
    ~AimingLevel()
    {
        InputsState& state = Input::FixedState();
        state.mousePos = state.mouseDeltaPos = qx::Vector2(0.0f, 0.0f);
        state.mouseState = state.prevMouseState = 0;
        state.axisStates["LookX"] = state.axisStates["LookY"] = 0.0f;
        state.pressed[SDL_SCANCODE_G] = false;
    }
    /// Puts the cursor on the pixel of the world point, with the given motion this tick.
    void MouseAt(const qx::Vector3& point, float motion) const
    {
        // The projection uses the camera's fixed-update pose, so the pixel doesn't depend on a
        // drawn frame. A motion of 0 means that the cursor rests there without asking for the
        // look.
        Input::FixedState().mousePos = camera->FixedWorldPointToScreen(point);
        Input::FixedState().mouseDeltaPos = qx::Vector2(motion, 0.0f);
    }
    qx::Vector3 Forward() const { return player->transform()->GetRotation() * qx::Vector3(0.0f, 0.0f, 1.0f); }

    std::shared_ptr<Camera> camera;
};

void CheckDirection(const qx::Vector3& actual, const qx::Vector3& expected)
{
    CHECK(actual.x == Approx(expected.x).margin(2e-2));
    CHECK(actual.y == Approx(expected.y).margin(2e-2));
    CHECK(actual.z == Approx(expected.z).margin(2e-2));
}
} // namespace

// The steps build on one another: who has the look is remembered from one tick to the next, so
// their order matters.
TEST_CASE("Mouse motion hands the look to the cursor, a stick past 0.1 takes it back, a cursor on the player keeps the rotation", "[game]")
{
    GameRun game("player-look");
    UseGameInputNames(game);
    AimingLevel level(game);
    level.Add();
    level.Step(); // the game view reaches the scene
    InputsState& state = Input::FixedState();
    CHECK_FALSE(level.controller_->IsLookingAtMouse());

    // The point is 3 to the right at the player's own height, so the direction from player to
    // cursor is exactly +x.
    level.MouseAt(qx::Vector3(3.0f, 0.5f, 0.0f), 4.0f);
    level.Step();
    CHECK(level.controller_->IsLookingAtMouse());
    CheckDirection(level.Forward(), qx::Vector3(1.0f, 0.0f, 0.0f));

    // The cursor keeps the look while it rests; a stick within 0.1 does not take it.
    state.axisStates["LookX"] = 0.08f;
    // No motion is reported although the cursor is elsewhere now. The player still turns to it,
    // because the cursor has the look and its position is what counts.
    level.MouseAt(qx::Vector3(0.0f, 0.5f, -3.0f), 0.0f);
    level.Step();
    CHECK(level.controller_->IsLookingAtMouse());
    CheckDirection(level.Forward(), qx::Vector3(0.0f, 0.0f, -1.0f));

    // The stick takes it back: the look runs along the camera's right, flattened.
    state.axisStates["LookX"] = 1.0f;
    level.Step();
    CHECK_FALSE(level.controller_->IsLookingAtMouse());
    // The first column of the matrix is the camera's right. It is read and not assumed to be +x,
    // then flattened and divided by its length in the plane to compare it with a unit vector.
    const qx::Vector3 right = level.camera->gameObject()->transform()->GetMatrix().GetColumn(0).xyz();
    CheckDirection(level.Forward(), qx::Vector3(right.x, 0.0f, right.z) * (1.0f / std::sqrt(right.x * right.x + right.z * right.z)));
    // Kept as the reference for the next two checks, both of which expect this rotation to
    // survive.
    const qx::Quaternion stickRotation = level.player->transform()->GetRotation();

    // The stick let go, the cursor resting elsewhere: the rotation stays.
    state.axisStates["LookX"] = 0.0f;
    level.MouseAt(qx::Vector3(-3.0f, 0.5f, 0.0f), 0.0f);
    level.Step();
    CHECK_FALSE(level.controller_->IsLookingAtMouse());
    CheckDirection(level.Forward(), stickRotation * qx::Vector3(0.0f, 0.0f, 1.0f));

    // A cursor moved onto the player has the look but no direction: the rotation stays.
    level.MouseAt(level.player->transform()->GetPosition(), 4.0f);
    level.Step();
    // The look does pass to the cursor, yet the direction to it has no length, so there is nothing
    // to turn to.
    CHECK(level.controller_->IsLookingAtMouse());
    CheckDirection(level.Forward(), stickRotation * qx::Vector3(0.0f, 0.0f, 1.0f));
}

// A single light object is followed from its creation through a shot, the fade and death to its
// removal, with the ammunition of the player's copy as proof of when a shot was fired.
TEST_CASE("Holding Shoot fires the current gun; the muzzle light flashes on a shot, fades to black and goes out on death and disable", "[game]")
{
    GameRun game("player-shoot", "playerCanDie: true\n");
    UseGameInputNames(game);
    AimingLevel level(game);
    // Offset, light prefab and gun must all be set before Add, where the controller creates the
    // light and its copy of the start gun.
    level.controller_->shootingLightOffset = qx::Vector3(0.0f, 2.0f, 0.0f);
    const std::shared_ptr<GameObject> lightPrefab = MakeObject(PrefabWith("PointLight"));
    ComponentOf<PointLight>(lightPrefab)->color = Color(1.0f, 0.0f, 0.0f, 1.0f);
    ComponentOf<PointLight>(lightPrefab)->radius = 4.0f;
    level.controller_->shootingLightPrefab = lightPrefab;
    // All 100 shots fit into one magazine, so no reload interferes with the shots counted below.
    std::shared_ptr<Gun> gun = MakeGun(100, 100);
    gun->bulletColor = Color(0.0f, 0.0f, 1.0f, 1.0f);
    level.controller_->startGun = gun;
    level.Add();
    const std::shared_ptr<GameObject> lightObject = level.controller_->GetShootingLight();
    REQUIRE(lightObject != nullptr);
    CHECK(lightObject->GetScene() == level.scene);
    // The light has no parent, so it doesn't follow the player by itself; its position after a
    // shot is checked separately below.
    CHECK(lightObject->GetParent() == nullptr);
    const std::shared_ptr<PointLight> light = ComponentOf<PointLight>(lightObject);
    const std::shared_ptr<Gun> copy = level.controller_->GetCurrentGun();
    REQUIRE(copy != nullptr);

    level.Step(3);
    CHECK(copy->GetCurrentAmmo() == 100); // not held: no shot
    // The light is in the scene from the start but dark, with radius 0, until the first shot.
    CHECK(light->color.r < 1e-5f);
    CHECK(light->radius == 0.0f);

    ButtonState& shoot = Input::FixedState().buttonStates["Shoot"];
    shoot.isPressed = true;
    level.Step();
    CHECK(copy->GetCurrentAmmo() == 99);
    // Halfway from the prefab's red to the bullets' blue, one flicker factor for all three.
    CHECK(light->color.r >= 0.5f * 0.7f - 1e-4f);
    // Halfway between red and blue is 0.5 for both channels. With a flicker between 0.7 and 1.3
    // they lie from 0.35 to 0.65, and equal values for red and blue show that the factor is
    // shared.
    CHECK(light->color.r <= 0.5f * 1.3f + 1e-4f);
    CHECK(light->color.b == Approx(light->color.r));
    CHECK(light->color.g == 0.0f);
    // The radius flickers in a range of its own, from 4 * 0.7 = 2.8 to 4 * 1.2 = 4.8.
    CHECK(light->radius >= 4.0f * 0.7f - 1e-4f);
    CHECK(light->radius <= 4.0f * 1.2f + 1e-4f);
    CHECK(lightObject->transform()->GetPosition().y == Approx(level.player->transform()->GetPosition().y + 2.0f).margin(0.05));

    // The one-shot-per-second cool-down: the light fades out between shots.
    for (int i = 0; i < 10; ++i)
        level.Step();
    // Shoot is still held here, so the unchanged count is due to the cool-down alone.
    CHECK(copy->GetCurrentAmmo() == 99);
    CHECK(light->color.r < 1e-5f);
    CHECK(light->color.b < 1e-5f);
    CHECK(light->radius == 0.0f);
    shoot.isPressed = false;
    // By 1.5 s the cool-down of the first shot has run out. With the button released the count
    // stays at 99, so it is the button and not the timer that decides.
    while (level.Now() < 1.5f)
        level.Step();
    CHECK(copy->GetCurrentAmmo() == 99);

    // A gun firing every tick keeps the light on, until the player dies on a shot's tick.
    copy->shotsPerSecond = 10000.0f;
    shoot.isPressed = true;
    level.Step();
    CHECK(light->radius > 0.0f);
    // The trigger is held while the player dies, so a shot is due on the same tick. Colour and
    // radius must be exactly 0 at once, without the gradual fade of the earlier check.
    level.health->DoDamage(1000);
    level.Step();
    REQUIRE(level.controller_->IsDead());
    CHECK(light->color.r == 0.0f);
    CHECK(light->color.b == 0.0f);
    CHECK(light->radius == 0.0f);
    shoot.isPressed = false;

    // Disabling the controller takes the light out of the scene and drops the controller's own
    // pointer to it. The pointer held by the test keeps the object readable.
    level.controller_->SetEnabled(false);
    CHECK(level.controller_->GetShootingLight() == nullptr);
    CHECK(lightObject->GetScene() == nullptr);
}

// The same inputs are played with the camera looking down at the ground and up into the sky. In
// the second case the ray under the cursor meets nothing, and no grenade may be spent.
TEST_CASE("Grenades fly at the ground under the cursor: one per right click, one per tick while G is held, none over empty sky", "[game]")
{
    for (const bool sky : {false, true})
    {
        DYNAMIC_SECTION((sky ? "over the sky" : "over the ground"))
        {
            GameRun game("player-grenades");
            UseGameInputNames(game);
            AimingLevel level(game, "{bulletSpawnOffset: 1}", sky);
            // The long explodeDelay keeps the grenades in the scene until they are counted.
            level.controller_->grenadePrefab = MakeObject("GameObject$1:\n"
                                                          "  tag: grenade\n"
                                                          "  components: [$2, $3, $4, $5]\n"
                                                          "Transform$2: {}\n"
                                                          "SphereCollider$3: {radius: 0.1}\n"
                                                          "RigidBody$4: {activateOnCreation: true}\n"
                                                          "Grenade$5: {explodeDelay: 100}\n");
            level.controller_->SetGrenadesCount(10);
            level.Add();
            level.Step();
            // The sky point is 10 above the camera, so it is in front of a camera that looks up
            // and can be projected to a pixel. In the other case the point lies on the ground
            // itself.
            const qx::Vector3 target = sky ? qx::Vector3(3.0f, 20.5f, 2.0f) : qx::Vector3(3.0f, 0.0f, 2.0f);
            level.MouseAt(target, 0.0f);
            InputsState& state = Input::FixedState();
            const auto thrown = [&] { return level.scene->FindAllGameObjectByTag("grenade"); };

            state.mouseState = input_slots::kMouseRightBit; // pressed this tick
            level.Step();
            // A press is a button that is down now and was up before. Once both states are equal,
            // the next two ticks count as holding, and the count goes from 10 to 9 only once.
            state.prevMouseState = state.mouseState; // held: no further press
            level.Step(2);
            CHECK(level.controller_->GetGrenadesCount() == (sky ? 10 : 9));
            state.mouseState = state.prevMouseState = 0;
            state.pressed[SDL_SCANCODE_G] = true;
            // G has no such condition and throws on each of the three ticks, which takes the count
            // from 9 to 6.
            level.Step(3);
            state.pressed[SDL_SCANCODE_G] = false;
            level.Step();
            CHECK(level.controller_->GetGrenadesCount() == (sky ? 10 : 6));
            const auto grenades = thrown();
            // One grenade from the click and three from G make four. In the sky case no object may
            // exist, so the unchanged count is not the only evidence.
            REQUIRE(grenades.size() == (sky ? 0u : 4u));
            for (const std::shared_ptr<GameObject>& go : grenades)
            {
                // Thrown grenades are at the top level of the scene, so they don't move or turn
                // with the player.
                CHECK(go->GetParent() == nullptr);
                // The target kept by the grenade is compared, not its position, so the check
                // doesn't depend on how far it has flown.
                const qx::Vector3 aim = ComponentOf<Grenade>(go)->throwTarget;
                CHECK(aim.x == Approx(3.0f).margin(1e-2));
                CHECK(aim.y == Approx(0.0f).margin(1e-2));
                CHECK(aim.z == Approx(2.0f).margin(1e-2));
            }
        }
    }
}

TEST_CASE("The player warns once at enable about a missing camera, SphereCollider or AudioSourceComponent", "[game]")
{
    GameRun game("player-warnings");
    PlayerLevel level(game, "{}");
    // A shooting sound is supplied while the player has no AudioSourceComponent to play it, which
    // sets up the third warning.
    level.controller_->shootingSounds.push_back(std::make_shared<AudioClip>());
    std::shared_ptr<Component> collider = ComponentOf<SphereCollider>(level.player);
    // The collider has to go before Add, because the controller looks for its parts when it is
    // enabled.
    level.player->RemoveComponent(collider);
    qxtest::LogCapture log;
    level.Add();
    CHECK(log.Count(LogLevel::Warning, "no main camera") == 1);
    CHECK(log.Count(LogLevel::Warning, "no SphereCollider") == 1);
    CHECK(log.Count(LogLevel::Warning, "no AudioSourceComponent") == 1);
    level.Step(3); // and keeps running without them
    // The same count after three ticks shows that the missing camera is not reported again on each
    // one.
    CHECK(log.Count(LogLevel::Warning, "no main camera") == 1);
}

// Footsteps are detected through the random generator: choosing a clip uses one draw, so the state
// of the generator tells whether a step happened and whether anything else drew a number.
TEST_CASE("A footstep every 2 units walked draws one clip and nothing else; without clips it draws nothing", "[game]")
{
    for (const bool withClips : {true, false})
    {
        DYNAMIC_SECTION("clips " << withClips)
        {
            GameRun game("player-footsteps");
            PlayerLevel level(game);
            // The audio source is present in both sections, so the clips are the only difference
            // between them.
            level.player->AddComponent<AudioSourceComponent>();
            if (withClips)
                level.controller_->footstepSounds = {std::make_shared<AudioClip>(), std::make_shared<AudioClip>()};
            level.Add();
            level.Step(2);
            const std::shared_ptr<RigidBody> body = ComponentOf<RigidBody>(level.player);
            // The body is placed directly, without input, and two ticks follow so that the
            // controller sees the new position.
            const auto walkTo = [&](float x) {
                body->SetTransform(qx::Matrix4::Transform(qx::Vector3(x, 0.5f, 0.0f), qx::Matrix3::Identity(), qx::Vector3(1.0f, 1.0f, 1.0f)));
                level.Step(2);
            };
            constexpr uint64_t seed = 12345;
            Random::SetSeed(seed);
            // One draw from the known seed gives the state to expect after a single footstep. The
            // range fits the two clips given above.
            Random::Range(0, 2);
            const uint64_t afterOneDraw = Random::GetSeed();

            Random::SetSeed(seed);
            walkTo(1.5f); // 1.5 from the last footstep: none
            CHECK(Random::GetSeed() == seed);
            walkTo(2.5f); // a footstep
            // The player is 2.5 from the start, past the limit of 2, so a clip is chosen. The
            // state must match exactly one draw; a second draw would give a different one. Without
            // clips it stays at the seed.
            CHECK(Random::GetSeed() == (withClips ? afterOneDraw : seed));
            // The seed is restored so that the next check again begins from a known state.
            Random::SetSeed(seed);
            walkTo(4.0f); // 1.5 from the footstep at 2.5: none
            CHECK(Random::GetSeed() == seed);
        }
    }
}

// The shot is needed first, as a full magazine would look the same before and after reloading. The
// refill is then bracketed in time around the 0.5 s of the gun.
TEST_CASE("R reloads the current gun: the magazine refills after the reloading time", "[game]")
{
    GameRun game("player-reload");
    UseGameInputNames(game);
    PlayerLevel level(game);
    level.controller_->startGun = MakeGun(90, 30, 0.5f);
    level.Add();
    const std::shared_ptr<Gun> gun = level.controller_->GetCurrentGun();
    REQUIRE(gun != nullptr);
    ButtonState& shoot = Input::FixedState().buttonStates["Shoot"];
    shoot.isPressed = true;
    level.Step();
    shoot.isPressed = false;
    // Holding Shoot for one tick fires a single shot, so the magazine goes from 30 to 29.
    REQUIRE(gun->GetCurrentAmmoInMagazine() == 29);
    level.Step(40); // no R: the magazine stays as it is
    CHECK(gun->GetCurrentAmmoInMagazine() == 29);
    {
        HeldKeys r({SDL_SCANCODE_R}, true);
        level.Step();
    }
    // Taken after the tick that handled the key, so it is the time at which the reload began.
    const float pressedAt = level.Now();
    while (level.Now() < pressedAt + 0.4f)
        level.Step();
    CHECK(gun->GetCurrentAmmoInMagazine() == 29); // still reloading
    // The checks at 0.4 and 0.6 s leave a tenth of a second on either side, so the exact tick of
    // the refill doesn't matter.
    while (level.Now() < pressedAt + 0.6f)
        level.Step();
    CHECK(gun->GetCurrentAmmoInMagazine() == 30);
}

TEST_CASE("The mouse look does not depend on a drawn view or the interpolation factor: the same rotation bits", "[game]")
{
    // Once never drawn (headless), once after a frame drawn from a stale pose at factor 0.3.
    qx::Quaternion rotations[2];
    // Both runs start from a new game and the same input. The only difference is the frame drawn
    // in the second one, so any difference in the result must come from it.
    for (int run = 0; run < 2; ++run)
    {
        GameRun game("player-look-bits");
        UseGameInputNames(game);
        AimingLevel level(game);
        level.Add();
        level.Step();
        // The cursor is at the player's height, so the direction to it is (2, 0, -1.5) with length
        // 2.5, or (0.8, 0, -0.6) as a unit vector.
        const qx::Vector3 cursor(2.0f, 0.5f, -1.5f);
        level.MouseAt(cursor, 4.0f);
        if (run == 1)
        {
            // The factor stays in force until the end of this block, so the tick at its end runs
            // under it as well.
            ScopedInterpolationFactor factor(0.3f);
            const std::shared_ptr<Transform> cameraTransform = level.camera->gameObject()->transform();
            const qx::Vector3 position = cameraTransform->GetPosition();
            // The camera is moved, drawn and moved back. The drawn view then belongs to a pose
            // that is off by (1, 0, 0.5), and a look that used it would turn the player
            // differently.
            cameraTransform->SetPosition(position + qx::Vector3(1.0f, 0.0f, 0.5f));
            level.camera->OnBeforeRender({640, 480});
            cameraTransform->SetPosition(position);
            level.Step();
        }
        else
            level.Step();
        rotations[run] = level.player->transform()->GetRotation();
        CheckDirection(level.Forward(), qx::Vector3(2.0f, 0.0f, -1.5f) * (1.0f / 2.5f));
    }
    // The bytes are compared and not the values within a margin, so even a difference in the last
    // bit fails.
    CHECK(std::memcmp(&rotations[0], &rotations[1], sizeof(qx::Quaternion)) == 0);
}
