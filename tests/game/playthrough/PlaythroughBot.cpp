// The play-through bot: the shipped level played from its first wave towards the win in one
// life, only through SDL events pushed before each frame (W/A/S/D, the cursor over the aim
// point, the left button, R), so every press takes the player's own path: the input system's
// drain, the mappings, the scene input and the recorder writing "temp/inputs.yaml". It reads
// the scene to decide (the player, the living zombies, the scenario's steps, line of sight on
// "staticGeom") and never writes game state. It walks the level's waypoint route, keeps clear
// of the zombies near it and shoots the nearest one it can see (pulling the trigger again when
// a held one stops firing, as a shotgun picked up from a zombie does). Every 600 fixed ticks it adds a
// line to its trace; at the end the recording and the trace are copied to the folder named by
// PLAYTHROUGH_OUT (when set). Hidden: run it by name, as scripts/record-playthrough.sh does.

#include "PlaythroughTrace.h"
#include "game/ShippedAssetsSupport.h"
#include "input/InputTestSupport.h"

#include "Gun.h"

#include "math/Ray.h"
#include "math/Vector2.h"
#include "physics/PhysicsWorld.h"
#include "render/Camera.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

using namespace game_tests;
using input_tests::InputFixture;

namespace
{
/// A point of the route; the bot waits at the one before it until `after` is done.
struct Waypoint
{
    float x, z;
    const char* after;
};
// The level test's route through every door (the camera looks along +z: W walks +z, D walks +x).
const Waypoint kRoute[] = {
    {5.88f, 43.25f, "init"},       {10.75f, 60.65f, "roof"},      {10.75f, 64.0f, "door1_open"},  {10.84f, 75.04f, nullptr},
    {4.0f, 105.0f, "door1_close"}, {5.72f, 128.65f, nullptr},     {11.67f, 131.63f, "door2_open"}, {18.94f, 123.14f, "door3"},
    {34.64f, 121.03f, nullptr},    {36.5f, 125.0f, "door3_close"}, {36.5f, 155.8f, nullptr},       {8.7f, 155.04f, "door4"},
    {-25.0f, 165.5f, "door5"},     {-54.15f, 165.51f, nullptr},
};

/// Where the bot fights a wave the route waits on: it circles the area's centre, out of reach
/// of the crowd that follows, shooting back; then it returns to the waypoint it waited at.
struct Arena
{
    const char* step;
    float x, z, radius;
};
const Arena kArenas[] = {
    {"door1_open", 5.0f, 22.0f, 9.0f}, {"door2_open", -3.0f, 95.0f, 9.0f}, {"door3", 20.0f, 127.5f, 7.0f},
    {"door4", 54.0f, 142.0f, 10.0f},   {"door5", 4.0f, 172.0f, 10.0f},
};

/// The keys the bot holds, pressed and released as SDL events when they change.
struct HeldKeys
{
    void Set(SDL_Scancode key, bool down)
    {
        bool& held = keys[key];
        if (held != down)
            InputFixture::Key(key, down);
        held = down;
    }
    bool keys[SDL_NUM_SCANCODES] = {};
};
} // namespace

TEST_CASE("The play-through bot plays the shipped level from the first wave towards the win in one life", "[.playbot]")
{
    ResetScenarioCheckpoint();
    GameRun game("playthrough-bot", ShippedGameConfig() + "scene: levels/duskwarren.asset\n", {"enableInputsRecording=true"},
                 ShippedAssetFiles());
    std::shared_ptr<Scene> scene = GameRun::CurrentScene();
    REQUIRE(scene != nullptr);
    PhysicsWorld* world = scene->GetSystem<PhysicsWorld>();
    REQUIRE(world != nullptr);
    std::shared_ptr<GameObject> player = scene->FindGameObjectByTag("Player");
    REQUIRE(player != nullptr);
    std::shared_ptr<PlayerController> controller = ComponentOf<PlayerController>(player);
    std::shared_ptr<GameplaySceneScenario> scenario = ComponentOf<GameplaySceneScenario>(scene->FindGameObjectByTag("scenario"));
    const int staticGeom = Physics::GetLayerAsMask("staticGeom");

    constexpr int kMaxTicks = 15 * 60 * 60;
    constexpr int kGiveUpHealth = 20;
    std::string trace;
    HeldKeys held;
    size_t waypoint = 0;
    int tick = 0, wonAt = -1, lastX = -1, lastY = -1;
    bool shooting = false, returning = false, reloadAsked = false;
    // Longer than the slowest automatic gun's pause between shots (the start gun's 7 a second).
    constexpr int kRepullAfterTicks = 12;
    std::shared_ptr<Gun> heldGun;
    int heldMagazine = -1, unfiredTicks = 0;
    // After the win it plays on for two seconds and up to the next trace line, so the trace
    // ends on the won state with the fade done.
    const auto done = [&] { return wonAt >= 0 && tick >= wonAt + 120 && tick % playthrough::kTraceEvery == 1; };
    for (; tick < kMaxTicks && !done(); ++tick)
    {
        const qx::Vector3 at = player->transform()->GetPosition();
        const qx::Vector2 here(at.x, at.z);
        if (tick % playthrough::kTraceEvery == 0)
            trace += playthrough::TraceLine(tick, *scene) + "\n";

        // The nearest living zombie in sight and on screen (the cursor cannot leave the game
        // view), and the push away from every one close by.
        const std::shared_ptr<Camera> camera = Camera::GetMain(scene);
        std::shared_ptr<GameObject> target;
        float targetDistance = 30.0f;
        qx::Vector2 away(0.0f, 0.0f);
        for (const std::shared_ptr<GameObject>& go : scene->GetAllGameObjects())
        {
            if (!go->GetComponent<EnemyCreepController>())
                continue;
            const std::shared_ptr<Health> h = go->GetComponent<Health>();
            if (!h || h->IsDead())
                continue;
            const qx::Vector3 zombie = go->transform()->GetPosition();
            if (std::fabs(zombie.y - at.y) > 3.0f)
                continue;
            const qx::Vector2 off(here.x - zombie.x, here.y - zombie.z);
            const float distance = off.Length();
            if (distance < 4.0f && distance > 1e-3f)
                away = away + off * ((4.0f - distance) / (4.0f * distance));
            if (distance >= targetDistance)
                continue;
            const qx::Vector2 pixel = camera ? camera->FixedWorldPointToScreen(qx::Vector3(zombie.x, at.y, zombie.z)) : qx::Vector2(-1.0f, -1.0f);
            if (pixel.x < 1.0f || pixel.x > 98.0f || pixel.y < 1.0f || pixel.y > 98.0f)
                continue;
            const qx::Vector3 toZombie(zombie.x - at.x, 0.0f, zombie.z - at.z);
            Physics::RaycastHit hit;
            if (world->Raycast(hit, Ray(at + qx::Vector3(0.0f, 0.45f, 0.0f), toZombie * (1.0f / std::max(distance, 1e-3f))), distance, staticGeom))
                continue;
            target = go;
            targetDistance = distance;
        }

        // The route: on to the next waypoint once this one is reached and its step is done;
        // until then the bot holds the one before.
        qx::Vector2 go(0.0f, 0.0f);
        if (waypoint < std::size(kRoute))
        {
            const Waypoint& point = kRoute[waypoint];
            const bool mayGo = !point.after || scenario->IsTriggered(point.after);
            const Arena* arena = nullptr;
            for (const Arena& candidate : kArenas)
                if (!mayGo && std::strcmp(candidate.step, point.after) == 0)
                    arena = &candidate;
            if (arena)
            {
                // Counter-clockwise along the circle, steering back onto it.
                const qx::Vector2 out(here.x - arena->x, here.y - arena->z);
                const float r = std::max(out.Length(), 1e-3f);
                const qx::Vector2 radial = out * (1.0f / r);
                go = qx::Vector2(-radial.y, radial.x) + radial * ((arena->radius - r) / arena->radius * 2.0f);
                returning = true;
            }
            else
            {
                const Waypoint& goal = (mayGo && !returning) || waypoint == 0 ? point : kRoute[waypoint - 1];
                const qx::Vector2 to(goal.x - here.x, goal.z - here.y);
                if (returning && to.Length() < 0.5f)
                    returning = false;
                else if (mayGo && !returning && to.Length() < 0.5f)
                    ++waypoint;
                else if (to.Length() > (mayGo || returning ? 0.0f : 1.0f))
                    go = to * (1.0f / std::max(to.Length(), 1e-3f));
            }
        }
        go = go + away * 3.0f;

        // Of the eight directions the keys give (and standing), the one closest to go that no
        // wall blocks within a stride.
        int bestX = 0, bestY = 0;
        float bestScore = go.Length() > 0.2f ? 0.1f : 1e9f;
        for (int dy = -1; dy <= 1 && go.Length() > 0.2f; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
            {
                if (dx == 0 && dy == 0)
                    continue;
                const qx::Vector2 dir = qx::Vector2(float(dx), float(dy)) * (1.0f / std::sqrt(float(dx * dx + dy * dy)));
                Physics::RaycastHit hit;
                if (world->Raycast(hit, Ray(at + qx::Vector3(0.0f, 0.9f, 0.0f), qx::Vector3(dir.x, 0.0f, dir.y)), 1.2f, staticGeom))
                    continue;
                const float score = (dir.x * go.x + dir.y * go.y) / go.Length();
                if (score > bestScore)
                {
                    bestScore = score;
                    bestX = dx;
                    bestY = dy;
                }
            }
        held.Set(SDL_SCANCODE_W, bestY > 0);
        held.Set(SDL_SCANCODE_S, bestY < 0);
        held.Set(SDL_SCANCODE_D, bestX > 0);
        held.Set(SDL_SCANCODE_A, bestX < 0);

        // Aim: the cursor over the target's point at the player's height, so the look turns to it.
        if (target && camera)
        {
            const qx::Vector3 zombie = target->transform()->GetPosition();
            const qx::Vector2 pixel = camera->FixedWorldPointToScreen(qx::Vector3(zombie.x, at.y, zombie.z));
            const int x = int(std::lround(pixel.x)), y = int(std::lround(pixel.y));
            // A motion of no whole pixel still has to count as moved for the look to follow.
            InputFixture::Motion(x, y, x != lastX ? x - lastX : 1, y - lastY);
            lastX = x;
            lastY = y;
        }
        const std::shared_ptr<Gun> gun = controller->GetCurrentGun();
        const int magazine = gun ? gun->GetCurrentAmmoInMagazine() : 0;
        const bool empty = gun && magazine == 0;
        // A gun that fires once per pull (the shotgun a zombie may drop) stays silent while the
        // button is held: a trigger held that has not fired for a while is let go for a frame.
        if (gun != heldGun || magazine != heldMagazine)
            unfiredTicks = 0;
        else if (shooting)
            ++unfiredTicks;
        heldGun = gun;
        heldMagazine = magazine;
        const bool pullAgain = unfiredTicks >= kRepullAfterTicks;
        if (pullAgain)
            unfiredTicks = 0;
        const bool shoot = target != nullptr && !empty && !pullAgain;
        if (shoot != shooting)
            InputFixture::MouseButton(SDL_BUTTON_LEFT, shoot, lastX, lastY);
        shooting = shoot;
        // One press of R as the magazine runs dry (another would start the reload over).
        held.Set(SDL_SCANCODE_R, empty && !reloadAsked);
        reloadAsked = empty;

        game.Tick();
        // A bot about to lose stops short of dying, so its recording stays a clean prefix.
        if (controller->IsDead() || ComponentOf<Health>(player)->GetAmount() < kGiveUpHealth)
            break;
        if (wonAt < 0 && controller->IsWon())
            wonAt = tick;
    }
    // Where the bot stood and what was left, for a run that stopped short.
    const qx::Vector3 stoppedAt = player->transform()->GetPosition();
    const std::shared_ptr<Gun> gunAtEnd = controller->GetCurrentGun();
    const std::string gunLeft = gunAtEnd ? std::to_string(gunAtEnd->GetCurrentAmmoInMagazine()) + " in the magazine of " +
                                               std::to_string(gunAtEnd->GetCurrentAmmo())
                                         : std::string("no gun");
    std::string left;
    for (const std::shared_ptr<GameObject>& go : scene->GetAllGameObjects())
        if (go->GetComponent<EnemyCreepController>())
            if (const std::shared_ptr<Health> h = go->GetComponent<Health>(); h && !h->IsDead())
            {
                const qx::Vector3 zombie = go->transform()->GetPosition();
                left += " (" + std::to_string(zombie.x) + ", " + std::to_string(zombie.y) + ", " + std::to_string(zombie.z) + ")";
            }
    const bool died = controller->IsDead();
    const int32_t healthLeft = ComponentOf<Health>(player)->GetAmount();
    const std::string out = std::getenv("PLAYTHROUGH_OUT") ? std::getenv("PLAYTHROUGH_OUT") : "";
    // Nothing of the scene may outlive the engine (a script's component cannot be destroyed
    // once its types are gone).
    scenario = nullptr;
    controller = nullptr;
    player = nullptr;
    heldGun = nullptr;
    scene = nullptr;
    game.Terminate();
    if (!out.empty())
    {
        engine_tests::fs::create_directories(out);
        engine_tests::fs::copy_file(game.folder.Path() / "temp/inputs.yaml", engine_tests::fs::path(out) / "level.inputs.yaml",
                                    engine_tests::fs::copy_options::overwrite_existing);
        std::ofstream(engine_tests::fs::path(out) / "level.trace.yaml") << trace;
    }
    INFO(trace);
    INFO("stopped at tick " << tick << ", waypoint " << waypoint << " of " << std::size(kRoute) << ", at " << stoppedAt.x << ", "
                             << stoppedAt.y << ", " << stoppedAt.z << ", " << gunLeft << "; living zombies at" << left);
    CHECK_FALSE(died);
    CHECK(healthLeft >= kGiveUpHealth);
    CHECK(wonAt >= 0);
}
