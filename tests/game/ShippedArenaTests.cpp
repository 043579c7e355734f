// The shipped objects at play in a small arena: a floor, the HUD and camera rig prefabs and the
// player, all from the shipped assets, with the game's own layers and input names. Every prefab
// goes into the running scene without a word in the log; each zombie chases the player and
// hits it by its damage; the start gun kills the slow and the medium zombie in as many hits as
// they have hit points; a grenade kills the zombies its tuning reaches; corpses go to
// "enemyCorpse"; bullet holes and blood decals appear where they belong; and the audio listener
// follows the player.

#include "ShippedAssetsSupport.h"

#include "BulletDecal.h"
#include "EnemyCreep.h"
#include "Grenade.h"
#include "Gun.h"
#include "Health.h"
#include "PlayerController.h"
#include "PostProcessingEffect.h"

#include "audio/AudioListenerComponent.h"
#include "input/Input.h"
#include "lighting/Decal.h"
#include "math/Mathf.h"
#include "render/Camera.h"
#include "render/Render.h"
#include "scene/Time.h"
#include "ui/UIComponents.h"

#include <AL/al.h>

#include <cmath>

using namespace game_tests;

namespace
{

/// The arena: a 40 × 40 floor with its top at y 0, the HUD, the camera rig and the player at the
/// origin, in a scene beside the run's current one, seen through a 640 × 480 game view.
struct Arena
{
    explicit Arena(GameRun& game)
    {
        REQUIRE(Render::Get());
        Render::Get()->gameViewMin = {0, 0};
        Render::Get()->gameViewMax = {640, 480};
        scene = game.MakeScene();
        AddGround(*scene);
        hud = Add("prefabs/hud.asset", qx::Vector3(0.0f, 0.0f, 0.0f));
        rig = Add("prefabs/cameraRig.asset", qx::Vector3(0.0f, 15.0f, -8.0f));
        camera = ComponentOf<Camera>(rig);
        player = ShippedPrefabCopy("prefabs/player.asset");
        controller = ComponentOf<PlayerController>(player);
        controller->postprocessingEffect = ComponentOf<PostProcessingEffect>(rig);
        health = ComponentOf<Health>(player);
        scene->AddGameObject(player);
    }
    ~Arena()
    {
        InputsState& state = Input::FixedState();
        state.mousePos = state.mouseDeltaPos = qx::Vector2(0.0f, 0.0f);
        state.mouseState = state.prevMouseState = 0;
        state.axisStates["MoveX"] = state.axisStates["MoveY"] = 0.0f;
        state.buttonStates["Shoot"] = ButtonState{};
    }

    /// A copy of the shipped prefab at pos, added to the scene.
    std::shared_ptr<GameObject> Add(std::string_view prefab, const qx::Vector3& pos) const
    {
        std::shared_ptr<GameObject> go = ShippedPrefabCopy(prefab);
        go->transform()->SetPosition(pos);
        scene->AddGameObject(go);
        return go;
    }
    /// A copy of the shipped zombie at pos that stands where it is put (no target).
    std::shared_ptr<GameObject> AddStandingZombie(std::string_view prefab, const qx::Vector3& pos) const
    {
        std::shared_ptr<GameObject> go = ShippedPrefabCopy(prefab);
        ComponentOf<EnemyCreepController>(go)->targetTag.clear();
        go->transform()->SetPosition(pos);
        scene->AddGameObject(go);
        return go;
    }
    void Step(int count = 1) const { GameRun::Step(*scene, count); }
    float Now() const { return static_cast<float>(scene->GetSystem<SceneTime>()->time()); }
    /// The cursor on the pixel of the ground point under world point p.
    void MouseAt(const qx::Vector3& p) const
    {
        Input::FixedState().mousePos = camera->FixedWorldPointToScreen(qx::Vector3(p.x, player->transform()->GetPosition().y, p.z));
        Input::FixedState().mouseDeltaPos = qx::Vector2(1.0f, 0.0f);
    }
    void HoldShoot(bool held) const { Input::FixedState().buttonStates["Shoot"].isPressed = held; }

    std::shared_ptr<Scene> scene;
    std::shared_ptr<GameObject> hud;
    std::shared_ptr<GameObject> rig;
    std::shared_ptr<Camera> camera;
    std::shared_ptr<GameObject> player;
    std::shared_ptr<PlayerController> controller;
    std::shared_ptr<Health> health;
};

/// The shipped zombie prefabs.
constexpr const char* kZombiePrefabs[] = {"prefabs/zombieSlow.asset", "prefabs/zombieMedium.asset", "prefabs/zombieFast.asset",
                                          "prefabs/zombieBig.asset"};

/// The forward (+z) of an object.
qx::Vector3 ForwardOf(const std::shared_ptr<GameObject>& go)
{
    return go->transform()->GetRotation() * qx::Vector3(0.0f, 0.0f, 1.0f);
}

/// True when the dead zombie has become a corpse on "enemyCorpse".
bool IsCorpse(const std::shared_ptr<GameObject>& zombie)
{
    return ComponentOf<EnemyCreepController>(zombie)->wasDead && ComponentOf<RigidBody>(zombie)->layer == "enemyCorpse";
}
} // namespace

TEST_CASE("Every shipped prefab goes into a running scene of the shipped game without a warning", "[game]")
{
    qxtest::LogCapture log;
    GameRun game("arena-prefabs", ShippedGameConfig(), {}, ShippedAssetFiles());
    UseGameInputNames(game);
    {
        Arena arena(game);
        for (const char* prefab : kZombiePrefabs)
            arena.Add(prefab, qx::Vector3(-6.0f, 0.0f, 8.0f));
        const std::shared_ptr<GameObject> grenade = ShippedPrefabCopy("prefabs/grenade.asset");
        grenade->transform()->SetPosition(qx::Vector3(0.0f, 0.45f, 0.0f));
        ComponentOf<Grenade>(grenade)->ThrowAt(qx::Vector3(5.0f, 0.0f, 5.0f));
        arena.scene->AddGameObject(grenade);
        for (const char* prefab : {"prefabs/explosion.asset", "prefabs/muzzleLight.asset", "prefabs/bulletHole.asset",
                                   "prefabs/bloodDecal.asset", "prefabs/projectile.asset"})
            arena.Add(prefab, qx::Vector3(3.0f, 0.0f, -3.0f));
        arena.Step(120);
        // The grenade's fuse ran out and its effect stands in the scene.
        CHECK(grenade->GetScene() == nullptr);
        CHECK(arena.scene->FindAllGameObjectByTag("explosion").size() == 2);
        // The HUD shows the start gun's magazine.
        const std::shared_ptr<GameObject> display = arena.scene->FindGameObjectByTag("PlayerBulletsUIText");
        REQUIRE(display != nullptr);
        CHECK(ComponentOf<UIText>(display)->text == "30");
    }
    CheckQuiet(log);
}

TEST_CASE("Each shipped zombie chases the player and hits it by its damage per attack", "[game]")
{
    GameRun game("arena-chase", ShippedGameConfig(), {}, ShippedAssetFiles());
    UseGameInputNames(game);
    for (const char* prefab : kZombiePrefabs)
    {
        INFO(prefab);
        Arena arena(game);
        // Turned a quarter away from the player, as a wave's zombies are turned at random.
        const std::shared_ptr<GameObject> zombie = ShippedPrefabCopy(prefab);
        zombie->transform()->SetPosition(qx::Vector3(0.0f, 0.0f, 6.0f));
        zombie->transform()->SetEulerAngles(qx::Vector3(0.0f, 1.5f, 0.0f));
        arena.scene->AddGameObject(zombie);
        const int32_t damage = ComponentOf<EnemyCreepController>(zombie)->damage;
        std::vector<int32_t> amounts = {arena.health->GetAmount()};
        float closest = 100.0f;
        while (amounts.size() < 3 && arena.Now() < 20.0f)
        {
            arena.Step();
            const qx::Vector3 offset = zombie->transform()->GetPosition() - arena.player->transform()->GetPosition();
            closest = std::min(closest, std::sqrt(offset.x * offset.x + offset.z * offset.z));
            if (arena.health->GetAmount() != amounts.back())
                amounts.push_back(arena.health->GetAmount());
        }
        CHECK(closest < 1.5f);
        // Two attacks, each taking exactly the zombie's damage.
        REQUIRE(amounts.size() == 3);
        CHECK(amounts[0] == 100);
        CHECK(amounts[1] == 100 - damage);
        CHECK(amounts[2] == 100 - 2 * damage);
        // Still on its feet and on the floor.
        CHECK(zombie->transform()->GetUp().y > 0.5f);
        CHECK(zombie->transform()->GetPosition().y == Approx(0.0f).margin(0.1f));
    }
}

TEST_CASE("The start gun kills a slow zombie in three hits and a medium one in four; the corpses go to enemyCorpse", "[game]")
{
    GameRun game("arena-start-gun", ShippedGameConfig(), {}, ShippedAssetFiles());
    UseGameInputNames(game);
    for (const auto& [prefab, hits] : {std::pair{"prefabs/zombieSlow.asset", 3}, std::pair{"prefabs/zombieMedium.asset", 4}})
    {
        INFO(prefab);
        Arena arena(game);
        const std::shared_ptr<GameObject> zombie = arena.Add(prefab, qx::Vector3(2.0f, 0.0f, 8.0f));
        const std::shared_ptr<Health> health = ComponentOf<Health>(zombie);
        arena.Step();
        // Aim at the zombie as it comes and hold the trigger until it falls.
        std::vector<int32_t> amounts = {health->GetAmount()};
        arena.HoldShoot(true);
        while (!health->IsDead() && arena.Now() < 10.0f)
        {
            arena.MouseAt(zombie->transform()->GetPosition());
            arena.Step();
            if (health->GetAmount() != amounts.back())
                amounts.push_back(health->GetAmount());
        }
        arena.HoldShoot(false);
        REQUIRE(health->IsDead());
        // One hit point per bullet: as many hits as the zombie has points.
        CHECK(amounts.front() == hits);
        CHECK(amounts.size() == size_t(hits) + 1);
        CHECK(arena.health->GetAmount() == 100); // dead before it reached the player
        arena.Step();
        CHECK(IsCorpse(zombie));
    }
}

TEST_CASE("A shipped grenade thrown at a group kills the zombies its tuning reaches", "[game]")
{
    GameRun game("arena-grenade", ShippedGameConfig(), {}, ShippedAssetFiles());
    UseGameInputNames(game);
    Arena arena(game);
    const qx::Vector3 aim(0.0f, 0.0f, 7.0f);
    std::vector<std::shared_ptr<GameObject>> zombies;
    const std::pair<const char*, qx::Vector3> group[] = {
        {"prefabs/zombieSlow.asset", {-0.7f, 0.0f, 0.0f}},   {"prefabs/zombieSlow.asset", {0.7f, 0.0f, 0.0f}},
        {"prefabs/zombieMedium.asset", {0.0f, 0.0f, 0.7f}},  {"prefabs/zombieMedium.asset", {0.0f, 0.0f, -0.7f}},
        {"prefabs/zombieFast.asset", {0.0f, 0.0f, 1.4f}},    {"prefabs/zombieBig.asset", {1.8f, 0.0f, 0.8f}},
        {"prefabs/zombieSlow.asset", {-5.5f, 0.0f, 0.0f}}, // out of reach
    };
    for (const auto& [prefab, offset] : group)
        zombies.push_back(arena.AddStandingZombie(prefab, aim + offset));
    arena.controller->SetGrenadesCount(1);
    arena.Step(30); // everything settles on the floor

    arena.MouseAt(aim);
    Input::FixedState().mouseState = input_slots::kMouseRightBit;
    arena.Step();
    Input::FixedState().prevMouseState = Input::FixedState().mouseState;
    CHECK(arena.controller->GetGrenadesCount() == 0);
    const std::vector<std::shared_ptr<GameObject>> thrown = arena.scene->FindAllGameObjectByTag("grenade");
    REQUIRE(thrown.size() == 1);
    const std::shared_ptr<GameObject> grenade = thrown[0];
    const Grenade& fuse = *ComponentOf<Grenade>(grenade);

    // Where the grenade and the zombies are in the last tick before the blast.
    qx::Vector3 blast;
    std::vector<qx::Vector3> centres(zombies.size());
    std::vector<int32_t> before(zombies.size());
    while (grenade->GetScene() != nullptr && arena.Now() < 5.0f)
    {
        blast = grenade->transform()->GetPosition();
        for (size_t i = 0; i < zombies.size(); ++i)
        {
            centres[i] = ComponentOf<RigidBody>(zombies[i])->GetCenterOfMassWorld();
            before[i] = ComponentOf<Health>(zombies[i])->GetAmount();
        }
        arena.Step();
    }
    REQUIRE(grenade->GetScene() == nullptr);
    CHECK(qx::Vector3::Distance(blast, aim) < 1.5f);

    int killed = 0;
    for (size_t i = 0; i < zombies.size(); ++i)
    {
        INFO(group[i].first << " at " << qx::Vector3::Distance(centres[i], blast) << " m");
        const float falloff = Mathf::Clamp01((centres[i] - blast).LengthSquared() / (fuse.radius * fuse.radius));
        const int32_t expected = int32_t(std::lround(float(fuse.damage) * (1.0f - falloff)));
        const std::shared_ptr<Health> health = ComponentOf<Health>(zombies[i]);
        CHECK(std::abs(health->GetAmount() - std::max(0, before[i] - expected)) <= 1);
        if (expected >= before[i] + 1)
            CHECK(health->IsDead());
        killed += health->IsDead() ? 1 : 0;
    }
    // Everything small near the blast died; the big one and the distant one stand.
    CHECK(killed == 5);
    CHECK_FALSE(ComponentOf<Health>(zombies[5])->IsDead());
    CHECK_FALSE(ComponentOf<Health>(zombies[6])->IsDead());
    CHECK(arena.health->GetAmount() == 100); // the thrower is never hurt
    arena.Step();
    for (size_t i = 0; i < 5; ++i)
        CHECK(IsCorpse(zombies[i]));
}

TEST_CASE("Shots leave bullet holes in the walls and dead zombies blood decals on the floor", "[game]")
{
    GameRun game("arena-decals", ShippedGameConfig(), {}, ShippedAssetFiles());
    UseGameInputNames(game);
    Arena arena(game);
    // A wall whose face is at z 5, facing the player.
    AddStaticBox(*arena.scene, qx::Vector3(0.0f, 2.0f, 5.5f), qx::Vector3(10.0f, 4.0f, 1.0f));
    arena.Step();
    arena.MouseAt(qx::Vector3(0.0f, 0.0f, 5.0f));
    arena.HoldShoot(true);
    arena.Step(30);
    arena.HoldShoot(false);
    arena.Step(10);
    const std::vector<std::shared_ptr<GameObject>> holes = arena.scene->FindAllGameObjectByTag("bulletHole");
    REQUIRE(holes.size() >= 2);
    CHECK(arena.scene->GetSystem<BulletDecalsSystem>()->decalObjects.size() == holes.size());
    for (const std::shared_ptr<GameObject>& hole : holes)
    {
        const qx::Vector3 at = hole->transform()->GetPosition();
        CHECK(at.z == Approx(5.0f).margin(0.06f));
        CHECK(at.y == Approx(0.45f).margin(0.2f));
        // Its box projects along z into the wall (z out of it, mostly).
        CHECK(ForwardOf(hole).z < -0.5f);
        ComponentOf<Decal>(hole);
    }

    const std::shared_ptr<GameObject> zombie = arena.AddStandingZombie("prefabs/zombieSlow.asset", qx::Vector3(3.0f, 0.0f, 2.0f));
    arena.Step(30);
    ComponentOf<Health>(zombie)->DoDamage(100);
    arena.Step(90);
    const std::vector<std::shared_ptr<GameObject>> blood = arena.scene->FindAllGameObjectByTag("bloodDecal");
    REQUIRE(blood.size() == 1);
    const qx::Vector3 at = blood[0]->transform()->GetPosition();
    CHECK(at.y == Approx(0.0f).margin(1e-3f)); // on the floor's top, under the corpse
    CHECK(std::hypot(at.x - 3.0f, at.z - 2.0f) < 1.0f);
    CHECK(ForwardOf(blood[0]).y == Approx(-1.0f).margin(1e-3f));
    ComponentOf<DecalAmountLimiter>(blood[0]);
}

TEST_CASE("The audio listener follows the shipped player, not the camera above it", "[game]")
{
    // Audio on, no window.
    GameRun game("arena-listener", ShippedGameConfig() + "renderer: Noop\n", {"headless=false"}, ShippedAssetFiles());
    UseGameInputNames(game);
    Arena arena(game);
    Input::FixedState().axisStates["MoveY"] = 1.0f;
    Input::FixedState().axisStates["MoveX"] = 0.5f;
    for (int second = 0; second < 3; ++second)
    {
        arena.Step(60);
        const qx::Vector3 player = arena.player->transform()->GetPosition();
        std::vector<float> listener(3, 0.0f);
        alGetListenerfv(AL_POSITION, listener.data());
        INFO("after " << second + 1 << " s");
        // The listener takes the pose the player had when it ran, before the body's move of this tick.
        const float step = 4.5f * float(Time::deltaTime());
        CHECK(listener[0] == Approx(player.x).margin(step));
        CHECK(listener[1] == Approx(player.y).margin(0.01f));
        CHECK(listener[2] == Approx(player.z).margin(step));
        CHECK(player.z > 3.0f * float(second + 1)); // walking away from where it started
    }
}
