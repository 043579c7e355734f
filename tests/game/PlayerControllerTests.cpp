// The player controller so far: its guns (one copy per asset, the start gun first, the newest
// gun with ammunition current), the ammunition display, regeneration after a quiet spell, death
// as a loose body with a full overlay, the win fade, and displays without a text.

#include "GameTestSupport.h"

#include "EnemyCreep.h"
#include "Gun.h"
#include "Health.h"
#include "PlayerController.h"
#include "PostProcessingEffect.h"

#include "physics/Collider.h"
#include "input/Input.h"
#include "input/InputSettings.h"
#include "ui/UIComponents.h"

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace game_tests;

namespace
{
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
        player->transform()->SetPosition(qx::Vector3(0.0f, 0.5f, 0.0f));
        controller_ = ComponentOf<PlayerController>(player);
        health = ComponentOf<Health>(player);
    }
    void Add() const { scene->AddGameObject(player); }
    void Step(int count = 1) const { GameRun::Step(*scene, count); }
    float Now() const { return static_cast<float>(scene->GetSystem<SceneTime>()->time()); }

    std::shared_ptr<Scene> scene;
    std::shared_ptr<GameObject> player;
    std::shared_ptr<PlayerController> controller_;
    std::shared_ptr<Health> health;
};
} // namespace

TEST_CASE("Guns given to the player: one copy per asset, the start gun first, the newest with ammunition current", "[game]")
{
    GameRun game("player-guns");
    const std::shared_ptr<PlayerController> player = ComponentOf<PlayerController>(MakeObject(PrefabWith("PlayerController")));
    const std::shared_ptr<Gun> start = MakeGun(Gun::kInfiniteAmmo);
    const std::shared_ptr<Gun> pickup = MakeGun(30);
    player->startGun = start;

    player->AddGun(nullptr);
    CHECK(player->GetGuns().empty());
    player->AddGun(pickup);
    REQUIRE(player->GetGuns().size() == 2);
    CHECK(player->GetGuns()[0] != start); // private copies, the assets stay untouched
    CHECK(player->GetGuns()[0]->GetCurrentAmmo() == Gun::kInfiniteAmmo);
    CHECK(player->GetGuns()[1]->GetCurrentAmmo() == 30);
    CHECK(player->GetCurrentGun() == player->GetGuns()[1]);

    player->AddGun(pickup);
    player->AddGun(start);
    REQUIRE(player->GetGuns().size() == 2);
    CHECK(player->GetGuns()[1]->GetCurrentAmmo() == 60);
    CHECK(player->GetGuns()[0]->GetCurrentAmmo() == Gun::kInfiniteAmmo);
    CHECK(pickup->currentAmmo == 0);

    player->GetGuns()[1]->currentAmmo = 0; // the pickup runs dry: back to the start gun
    CHECK(player->GetCurrentGun() == player->GetGuns()[0]);
    player->GetGuns()[0]->currentAmmo = 0;
    CHECK(player->GetCurrentGun() == nullptr);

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
            const std::shared_ptr<GameObject> display = MakeObject(PrefabWith("UIText", "{text: before}"));
            display->tag = "PlayerBulletsUIText";
            level.scene->AddGameObject(display);
            // A tagged object without a text is skipped, not dereferenced.
            const std::shared_ptr<GameObject> blank = MakeObject("GameObject$1:\n  tag: PlayerBulletsUIText\n  components: [$2]\nTransform$2: {}\n");
            level.scene->AddGameObject(blank);
            qxtest::LogCapture log;
            level.Add();
            CHECK(log.Count(LogLevel::Warning, "PlayerBulletsUIText") == 1);
            level.Step();
            CHECK(ComponentOf<UIText>(display)->text == c.text);
        }
    }
}

TEST_CASE("Health regenerates one point per second once healDelay has passed since the last hit", "[game]")
{
    GameRun game("player-heal", "playerCanDie: true\n");
    PlayerLevel level(game, "{healDelay: 5, healPerSecond: 1}", 100);
    level.Add();
    level.Step();
    level.health->DoDamage(60);
    REQUIRE(level.health->GetAmount() == 40);
    const float hitTime = level.health->GetLastDamageTime();

    float lastHeal = -1.0f;
    int previous = 40;
    while (level.Now() < hitTime + 9.5f)
    {
        level.Step();
        const int amount = level.health->GetAmount();
        if (amount == previous)
            continue;
        CHECK(amount == previous + 1);
        CHECK(level.Now() - hitTime > 5.0f);
        if (lastHeal >= 0.0f)
            CHECK(level.Now() - lastHeal > 1.0f);
        lastHeal = level.Now();
        previous = amount;
    }
    CHECK(previous == 45); // heals just after 5, 6, 7, 8 and 9 s
}

TEST_CASE("Death on the tick health runs out: a loose body, a full overlay at once", "[game]")
{
    GameRun game("player-death", "playerCanDie: true\n");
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
    CHECK(effect->intensityFromLastHit > 0.9f);
    CHECK_FALSE(level.controller_->IsDead());

    level.health->DoDamage(5);
    level.Step();
    CHECK(level.controller_->IsDead());
    CHECK(effect->intensity == 1.0f);
    CHECK(effect->intensityFromLastHit == 1.0f);
    const std::shared_ptr<SphereCollider> collider = ComponentOf<SphereCollider>(level.player);
    CHECK(collider->radius == Approx(0.35f));
    CHECK(collider->center.y == Approx(0.35f));
    CHECK(ComponentOf<RigidBody>(level.player)->GetAllowedDOFs() == AllowedDOFs::All);
    level.Step(5); // dead for the rest of the scene, the body is not rebuilt again
    CHECK(collider->radius == Approx(0.35f));
}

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
    const float wonAt = level.Now();
    CHECK(level.controller_->GetWinTime() == wonAt);
    while (level.Now() < wonAt + 0.5f)
        level.Step();
    level.controller_->SetWon();
    CHECK(level.controller_->GetWinTime() == wonAt);
    CHECK(effect->winScreenFade == Approx(level.Now() - wonAt).margin(1e-4));
    CHECK(effect->winScreenFade < 1.0f);
    while (level.Now() < wonAt + 1.0f + 1e-3f)
        level.Step();
    CHECK(effect->winScreenFade == 1.0f);
}

TEST_CASE("In god mode the player is invulnerable; with playerCanDie true damage counts", "[game]")
{
    for (const bool canDie : {false, true})
    {
        DYNAMIC_SECTION("playerCanDie " << canDie)
        {
            GameRun game("player-god", canDie ? "playerCanDie: true\n" : "");
            PlayerLevel level(game, "{speed: 4}");
            level.Add();
            CHECK(level.controller_->GetDefaultSpeed() == 4.0f);
            level.health->DoDamage(30);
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
    explicit HeldKeys(std::vector<SDL_Scancode> inKeys, bool down)
        : keys(std::move(inKeys))
    {
        for (const SDL_Scancode key : keys)
        {
            Input::FixedState().pressed[key] = true;
            Input::FixedState().justPressed[key] = down;
        }
    }
    ~HeldKeys()
    {
        for (const SDL_Scancode key : keys)
            Input::FixedState().pressed[key] = Input::FixedState().justPressed[key] = false;
    }
    HeldKeys(const HeldKeys&) = delete;
    HeldKeys& operator=(const HeldKeys&) = delete;
    std::vector<SDL_Scancode> keys;
};
} // namespace

TEST_CASE("God mode jumps at most every 0.25 s, triples the speed with Shift and kills with Shift+K; playerCanDie turns it off", "[game]")
{
    for (const bool canDie : {false, true})
    {
        DYNAMIC_SECTION("playerCanDie " << canDie)
        {
            GameRun game("player-god-keys", canDie ? "playerCanDie: true\n" : "");
            PlayerLevel level(game, "{speed: 2, jumpVelocity: 7}");
            const std::shared_ptr<GameObject> zombie = MakeObject(PrefabWith("Health", "{amount: 30}"));
            level.scene->AddGameObject(zombie);
            level.Add();
            const std::shared_ptr<RigidBody> body = ComponentOf<RigidBody>(level.player);

            // Space pressed on every tick: a jump only once 0.25 s of scene time have passed since the last.
            std::vector<float> jumps;
            while (level.Now() < 0.8f)
            {
                HeldKeys space({SDL_SCANCODE_SPACE}, true);
                level.Step();
                if (body->GetLinearVelocity().y > 6.9f)
                    jumps.push_back(level.Now());
                body->SetLinearVelocity(qx::Vector3(0.0f, 0.0f, 0.0f));
            }
            if (canDie)
                CHECK(jumps.empty());
            else
            {
                REQUIRE(jumps.size() >= 2);
                CHECK(jumps.front() >= 0.25f);
                for (size_t i = 1; i < jumps.size(); ++i)
                    CHECK(jumps[i] - jumps[i - 1] >= 0.25f - 1e-4f);
            }

            {
                HeldKeys shift({SDL_SCANCODE_LSHIFT}, false);
                level.Step();
                CHECK(level.controller_->speed == (canDie ? 2.0f : 6.0f));
            }
            level.Step();
            CHECK(level.controller_->speed == 2.0f);
            {
                HeldKeys shiftK({SDL_SCANCODE_LSHIFT, SDL_SCANCODE_K}, true);
                level.Step();
            }
            CHECK(ComponentOf<Health>(zombie)->IsDead() == !canDie);
            CHECK(level.health->GetAmount() == 100);
        }
    }
}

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
    CHECK_FALSE(SceneManager::Get()->IsLoadRequested());
    {
        HeldKeys space({SDL_SCANCODE_SPACE}, true);
        level.Step();
    }
    CHECK(level.controller_->IsRestarting());
    REQUIRE(SceneManager::Get()->IsLoadRequested());
    CHECK(SceneManager::Get()->GetLastLoadRequestParams().sceneName == SceneManager::Get()->GetCurrentScenePath());
    // Another request in between: further presses do not replace it with a second restart.
    SceneManager::Get()->LoadScene("elsewhere.scene");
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
    const float heading = 0.5f;
    camera->transform()->SetRotation(qx::Quaternion::FromEulerAngles(qx::Vector3(0.9f, heading, 0.0f)));
    level.scene->AddGameObject(camera);
    level.Add();
    const std::shared_ptr<RigidBody> body = ComponentOf<RigidBody>(level.player);
    struct Case
    {
        float x, y;
    };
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
        const qx::Vector3 expected = qx::Quaternion::FromAngleAxis(heading, qx::Vector3(0.0f, 1.0f, 0.0f)) * (local * 3.0f);
        CHECK(v.x == Approx(expected.x).margin(1e-3));
        CHECK(v.z == Approx(expected.z).margin(1e-3));
        CHECK(std::sqrt(v.x * v.x + v.z * v.z) == Approx(3.0f * local.Length()).margin(1e-3));
    }
    Input::FixedState().axisStates["MoveX"] = 0.0f;
    Input::FixedState().axisStates["MoveY"] = 0.0f;
}

TEST_CASE("Zombies within 1.5 of the player are asked to attack, farther ones are not", "[game]")
{
    GameRun game("player-attacked");
    PlayerLevel level(game);
    level.Add();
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
    CHECK(near->isReadyToAttack);
    CHECK(far->isReadyToAttack);
    CHECK(near->attackTimeLeft > 0.0f);
    CHECK(far->attackTimeLeft == 0.0f);
}
