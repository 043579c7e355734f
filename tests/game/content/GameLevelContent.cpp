// The game's level, made here from one layout table and committed under assets/levels/: the
// scene "levels/duskwarren.asset", written through the engine's own text serializer (the form
// the loader reads), so that geometry and placement cannot drift apart. The scenario's step
// table fixes its trigger spheres, spawn centres and checkpoints in code; the table below puts
// floors, walls, ramps and doors around them. Every piece is a static box of the engine's cube
// on "staticGeom" drawn in the material of its kind; the roof over the building is the object
// tagged "indoorHidePlane" and has no collider. The placeholder "levels/arena.asset" of the
// input recording example is written here too, as it is.
//
// Areas, with the player's origin at its feet: the start, ground 0 from z -8 to door 1 (z 62),
// with a flat roof at 4.5 where the 40 fast zombies appear; past door 1 a ramp up to an arena
// at 2.5 reaching z 110 and a corridor west of the building (x < 8) to z 145; the building
// (x 8 to 32.25, z 110 to 145, floor 2.5) with door 2 in its west wall and door 3 in its east
// wall; the walled east courtyard (x 32.25 to 76, z 110 to 175) with door 4 in its west wall
// (x 34, north of the building); the west arena (x -30 to 34, z 145 to 195) with a ledge at
// 5.1; door 5 in its west wall, a ramp of about 17 degrees and the win platform at 8.1.

#include "GameContent.h"

#include "../ShippedAssetsSupport.h"

#include "EnvironmentSetter.h"
#include "GameplaySceneScenario.h"
#include "Gun.h"
#include "PlayerController.h"
#include "PostProcessingEffect.h"
#include "RandomObjectSpawner.h"
#include "TopDownCameraRig.h"

#include "lighting/Light.h"
#include "scene/SceneEnvironment.h"
#include "math/Quaternion.h"
#include "mesh/Material.h"
#include "mesh/Mesh.h"
#include "mesh/MeshRenderer.h"
#include "physics/Collider.h"
#include "render/Camera.h"

#include <cmath>

namespace game_content
{
/// What a piece of the level is: its material, and whether it collides.
enum class PieceKind
{
    Ground,
    Wall,
    Roof,
    Door,
    HidePlane,
};

/// One box of the level: its kind, its tag, its extent as a box before it is turned, and its
/// turn about its centre in degrees (ramps).
struct Piece
{
    PieceKind kind;
    const char* tag;
    qx::Vector3 min, max;
    qx::Vector3 euler = qx::Vector3(0.0f, 0.0f, 0.0f);
};

/// The top height of a floor box.
constexpr float kLow = 0.0f;
constexpr float kHigh = 2.5f;
constexpr float kSlab = 0.5f;
constexpr float kDegrees = 57.2957795f;

/// A ramp along +z from z0 at height y0 to z1 at y1, as a slab turned about x (a turn of -a
/// lifts the +z end) whose top passes through both ends.
inline Piece RampZ(const char* tag, float x0, float x1, float z0, float z1, float y0, float y1)
{
    const float run = z1 - z0, rise = y1 - y0;
    const float length = std::sqrt(run * run + rise * rise);
    const float angle = std::atan2(rise, run);
    // The slab's centre lies half its thickness below the middle of its top, along the top's normal.
    const float cy = (y0 + y1) * 0.5f - kSlab * 0.5f * std::cos(angle);
    const float cz = (z0 + z1) * 0.5f + kSlab * 0.5f * std::sin(angle);
    return {PieceKind::Ground, tag, {x0, cy - kSlab * 0.5f, cz - length * 0.5f}, {x1, cy + kSlab * 0.5f, cz + length * 0.5f},
            {-angle * kDegrees, 0.0f, 0.0f}};
}

/// A ramp along -x from x0 at height y0 to x1 (< x0) at y1, a slab turned about z (a turn of
/// -a lifts the -x end).
inline Piece RampMinusX(const char* tag, float x0, float x1, float z0, float z1, float y0, float y1)
{
    const float run = x0 - x1, rise = y1 - y0;
    const float length = std::sqrt(run * run + rise * rise);
    const float angle = std::atan2(rise, run);
    const float cy = (y0 + y1) * 0.5f - kSlab * 0.5f * std::cos(angle);
    const float cx = (x0 + x1) * 0.5f - kSlab * 0.5f * std::sin(angle);
    return {PieceKind::Ground, tag, {cx - length * 0.5f, cy - kSlab * 0.5f, z0}, {cx + length * 0.5f, cy + kSlab * 0.5f, z1},
            {0.0f, 0.0f, -angle * kDegrees}};
}

/// The level's layout: every floor, wall, ramp, roof and door.
inline std::vector<Piece> LevelLayout()
{
    const auto floor = [](const char* tag, float x0, float x1, float z0, float z1, float top) {
        return Piece{PieceKind::Ground, tag, {x0, top - kSlab, z0}, {x1, top, z1}};
    };
    // A wall along x at z (from x0 to x1) or along z at x, from the floor at base to base + height.
    const auto wallX = [](const char* tag, float x0, float x1, float z, float base, float height) {
        return Piece{PieceKind::Wall, tag, {x0, base, z - 0.25f}, {x1, base + height, z + 0.25f}};
    };
    const auto wallZ = [](const char* tag, float z0, float z1, float x, float base, float height) {
        return Piece{PieceKind::Wall, tag, {x - 0.25f, base, z0}, {x + 0.25f, base + height, z1}};
    };
    const auto doorX = [](const char* tag, float x0, float x1, float z, float base) {
        return Piece{PieceKind::Door, tag, {x0, base, z - 0.2f}, {x1, base + 3.0f, z + 0.2f}};
    };
    const auto doorZ = [](const char* tag, float z0, float z1, float x, float base) {
        return Piece{PieceKind::Door, tag, {x - 0.2f, base, z0}, {x + 0.2f, base + 3.0f, z1}};
    };
    std::vector<Piece> pieces = {
        // The start: ground 0 and the roof of the fast zombies.
        floor("startGround", -20.0f, 25.0f, -8.0f, 62.0f, kLow),
        wallZ("startWallWest", -8.0f, 62.0f, -20.0f, kLow, 4.0f),
        wallZ("startWallEast", -8.0f, 62.0f, 25.0f, kLow, 4.0f),
        wallX("startWallSouth", -20.0f, 25.0f, -8.0f, kLow, 4.0f),
        {PieceKind::Roof, "roofBlock", {-12.0f, kLow, 41.0f}, {-1.0f, 4.5f, 52.0f}},
        // Door 1 in the wall at z 62.
        wallX("door1WallWest", -20.0f, 8.5f, 62.0f, kLow, 4.0f),
        wallX("door1WallEast", 13.0f, 25.0f, 62.0f, kLow, 4.0f),
        doorX("door1", 8.5f, 13.0f, 62.0f, kLow),
        // Past door 1: the ramp up to 2.5, the ground under it, the arena and the corridor.
        floor("rampGround", -25.0f, 25.0f, 62.0f, 72.0f, kLow),
        RampZ("door1Ramp", -25.0f, 25.0f, 62.25f, 72.25f, kLow, kHigh),
        floor("arenaGround", -25.0f, 25.0f, 72.0f, 110.0f, kHigh),
        floor("corridorGround", -25.0f, 8.0f, 110.0f, 145.0f, kHigh),
        wallZ("arenaWallWest", 62.0f, 145.0f, -25.0f, kLow, 8.0f),
        wallZ("arenaWallEast", 62.0f, 110.0f, 25.0f, kLow, 8.0f),
        // The building: floor, walls with doors 2 (west) and 3 (east), its roof. Door 3 stands
        // 2.4 west of the "door3_close" centre, so that the player is through it before the
        // sphere, 1.9 across, closes it behind them.
        floor("buildingGround", 8.0f, 32.25f, 110.0f, 145.0f, kHigh),
        wallX("buildingWallSouth", 8.0f, 32.25f, 110.0f, kHigh, 4.0f),
        wallZ("door2WallSouth", 110.0f, 127.5f, 8.0f, kHigh, 4.0f),
        wallZ("door2WallNorth", 134.5f, 145.0f, 8.0f, kHigh, 4.0f),
        doorZ("door2", 127.5f, 134.5f, 8.0f, kHigh),
        wallZ("door3WallSouth", 110.0f, 119.0f, 32.25f, kHigh, 4.0f),
        wallZ("door3WallNorth", 123.0f, 145.0f, 32.25f, kHigh, 4.0f),
        doorZ("door3", 119.0f, 123.0f, 32.25f, kHigh),
        {PieceKind::HidePlane, "indoorHidePlane", {8.0f, kHigh + 4.0f, 110.0f}, {32.25f, kHigh + 4.3f, 145.0f}},
        // The north wall of the corridor and the building, between them and the west arena.
        wallX("corridorWallNorth", -25.0f, 34.0f, 145.0f, kHigh, 4.0f),
        // The east courtyard, walled high, with door 4 in its west wall.
        floor("courtyardGround", 32.25f, 76.0f, 110.0f, 175.0f, kHigh),
        wallX("courtyardWallSouth", 25.0f, 76.0f, 110.0f, kLow, 8.0f),
        wallZ("courtyardWallEast", 110.0f, 175.0f, 76.0f, kHigh, 6.0f),
        wallX("courtyardWallNorth", 34.0f, 76.0f, 175.0f, kHigh, 6.0f),
        wallZ("door4WallSouth", 145.0f, 153.5f, 34.0f, kHigh, 6.0f),
        wallZ("door4WallNorth", 158.0f, 175.0f, 34.0f, kHigh, 6.0f),
        doorZ("door4", 153.5f, 158.0f, 34.0f, kHigh),
        // The west arena with its ledge and door 5 in its west wall.
        floor("westArenaGround", -30.0f, 34.0f, 145.0f, 195.0f, kHigh),
        wallX("westArenaWallNorth", -30.0f, 34.0f, 195.0f, kHigh, 6.0f),
        wallZ("westArenaWallEast", 175.0f, 195.0f, 34.0f, kHigh, 6.0f),
        wallZ("door5WallSouth", 145.0f, 162.5f, -30.0f, kHigh, 6.0f),
        wallZ("door5WallNorth", 168.5f, 195.0f, -30.0f, kHigh, 6.0f),
        doorZ("door5", 162.5f, 168.5f, -30.0f, kHigh),
        {PieceKind::Roof, "westLedge", {-23.0f, kHigh, 145.25f}, {-9.0f, 5.1f, 152.0f}},
        // The ramp to the win platform, walled on both sides.
        RampMinusX("winRamp", -30.0f, -48.0f, 162.5f, 168.5f, kHigh, 8.1f),
        wallX("winRampWallSouth", -58.0f, -30.0f, 162.25f, kLow, 10.0f),
        wallX("winRampWallNorth", -58.0f, -30.0f, 168.75f, kLow, 10.0f),
        floor("winPlatform", -58.0f, -48.0f, 160.0f, 171.0f, 8.1f),
        wallZ("winPlatformWallWest", 160.0f, 171.0f, -58.0f, kLow, 10.0f),
    };
    return pieces;
}
} // namespace game_content

namespace game_content
{
namespace
{
using game_tests::ComponentOf;
using game_tests::ShippedAsset;
using game_tests::ShippedPrefabCopy;

/// The text of the input recording example's placeholder level, kept as it was written.
constexpr const char* kArenaLevel = "# The arena level. A placeholder until the game's levels are built: one empty object, enough\n"
                                    "# to start a played scene (and record or replay its input) from the command line.\n"
                                    "Scene$1:\n"
                                    "  gameObjects: [$2]\n"
                                    "GameObject$2:\n"
                                    "  tag: arena\n"
                                    "  components: [$3]\n"
                                    "Transform$3: {}\n";

/// Where the player starts, on the start ground facing the first wave.
const qx::Vector3 kPlayerStart(0.0f, 0.0f, 2.0f);

/// A new game object tagged tag with a transform at pos.
std::shared_ptr<GameObject> Placed(const std::string& tag, const qx::Vector3& pos)
{
    auto go = std::make_shared<GameObject>();
    go->tag = tag;
    go->AddComponent<Transform>()->SetPosition(pos);
    return go;
}

const char* MaterialOf(PieceKind kind)
{
    switch (kind)
    {
    case PieceKind::Ground: return "materials/ground.asset";
    case PieceKind::Wall: return "materials/wall.asset";
    case PieceKind::Roof: return "materials/roof.asset";
    case PieceKind::Door: return "materials/door.asset";
    case PieceKind::HidePlane: return "materials/roof.asset";
    }
    return "materials/wall.asset";
}

/// The object of one piece: the engine's cube scaled to the box, turned, in its kind's material,
/// with a static box body on "staticGeom" unless it is the hide plane.
std::shared_ptr<GameObject> PieceObject(const Piece& piece)
{
    std::shared_ptr<GameObject> go = Placed(piece.tag, (piece.min + piece.max) * 0.5f);
    go->transform()->SetScale(piece.max - piece.min);
    go->transform()->SetEulerAngles(piece.euler * (1.0f / kDegrees));
    auto renderer = go->AddComponent<MeshRenderer>();
    renderer->mesh = ShippedAsset<Mesh>("engine/meshes/cube.gltf$cube");
    renderer->material = ShippedAsset<Material>(MaterialOf(piece.kind));
    if (piece.kind == PieceKind::HidePlane)
        return go;
    go->AddComponent<BoxCollider>()->size = qx::Vector3(1.0f, 1.0f, 1.0f);
    auto body = go->AddComponent<RigidBody>();
    body->isStatic = true;
    body->layer = "staticGeom";
    return go;
}

std::shared_ptr<GameObject> PointLightObject(const std::string& tag, const qx::Vector3& pos, const Color& color, float radius, float intensity)
{
    std::shared_ptr<GameObject> go = Placed(tag, pos);
    auto light = go->AddComponent<PointLight>();
    light->color = color;
    light->radius = radius;
    light->intensity = intensity;
    light->shadowDrawingMode = ShadowDrawingMode::None;
    return go;
}
} // namespace

/// The scene's text: the level's pieces under the root "level", the doors with their lights and
/// the building's roof as root objects, the player, camera rig and HUD from their prefabs, the scenario with its
/// prefabs, checkpoint equipment and the two cameras it blends, the environment setter, the
/// sun and a few point lights. Needs a run with the shipped assets.
inline std::string DuskwarrenSceneText()
{
    auto scene = std::make_shared<Scene>();
    scene->Init(true);
    std::shared_ptr<GameObject> level = Placed("level", qx::Vector3(0.0f, 0.0f, 0.0f));
    // The doors and the building's roof are root objects: the scenario takes them out of the
    // scene and puts the doors back.
    std::vector<std::shared_ptr<GameObject>> doors, roots;
    for (const Piece& piece : LevelLayout())
    {
        std::shared_ptr<GameObject> go = PieceObject(piece);
        if (piece.kind == PieceKind::Door)
            doors.push_back(go);
        else if (piece.kind == PieceKind::HidePlane)
            roots.push_back(go);
        else
            go->SetParent(level);
    }
    scene->AddGameObject(level);
    for (const std::shared_ptr<GameObject>& go : roots)
        scene->AddGameObject(go);
    for (const std::shared_ptr<GameObject>& door : doors)
    {
        scene->AddGameObject(door);
        const qx::Vector3 above = door->transform()->GetPosition() + qx::Vector3(0.0f, 2.5f, 0.0f);
        scene->AddGameObject(PointLightObject(door->tag + "_light", above, Color(1.0f, 0.8f, 0.3f, 1.0f), 6.0f, 3.0f));
    }

    const std::shared_ptr<GameObject> rig = ShippedPrefabCopy("prefabs/cameraRig.asset");
    rig->transform()->SetPosition(kPlayerStart + ComponentOf<TopDownCameraRig>(rig)->offset);
    scene->AddGameObject(rig);
    scene->AddGameObject(ShippedPrefabCopy("prefabs/hud.asset"));
    const std::shared_ptr<GameObject> player = ShippedPrefabCopy("prefabs/player.asset");
    player->transform()->SetPosition(kPlayerStart);
    ComponentOf<PlayerController>(player)->postprocessingEffect = ComponentOf<PostProcessingEffect>(rig);
    scene->AddGameObject(player);

    // The two cameras whose fields of view the scenario blends: inactive, so that the rig's
    // camera stays the main one.
    std::shared_ptr<Camera> cameras[2];
    for (int i = 0; i < 2; ++i)
    {
        std::shared_ptr<GameObject> go = Placed(i == 0 ? "indoorCamera" : "outdoorCamera", qx::Vector3(0.0f, 0.0f, 0.0f));
        cameras[i] = go->AddComponent<Camera>();
        cameras[i]->fov = i == 0 ? 60.0f : 45.0f;
        go->SetActive(false);
        scene->AddGameObject(go);
    }
    std::shared_ptr<GameObject> scenarioObject = Placed("scenario", qx::Vector3(0.0f, 0.0f, 0.0f));
    auto scenario = scenarioObject->AddComponent<GameplaySceneScenario>();
    scenario->slowZombiePrefab = ShippedAsset<GameObject>("prefabs/zombieSlow.asset");
    scenario->mediumZombiePrefab = ShippedAsset<GameObject>("prefabs/zombieMedium.asset");
    scenario->fastZombiePrefab = ShippedAsset<GameObject>("prefabs/zombieFast.asset");
    scenario->chadZombiePrefab = ShippedAsset<GameObject>("prefabs/zombieBig.asset");
    scenario->indoorCameraSettings = cameras[0];
    scenario->outdoorCameraSettings = cameras[1];
    scenario->randomGun = ShippedAsset<RandomObjectSpawner>("spawners/zombieDrops.asset");
    const std::shared_ptr<Gun> shotgun = ShippedAsset<Gun>("guns/shotgun.asset");
    const std::shared_ptr<Gun> rifle = ShippedAsset<Gun>("guns/rifle.asset");
    // What a player who died after each checkpoint gets back.
    scenario->checkpointAmmo = {{{shotgun}, 2}, {{shotgun}, 3}, {{shotgun, rifle}, 4}, {{shotgun, rifle}, 6}};
    scene->AddGameObject(scenarioObject);

    std::shared_ptr<GameObject> environment = Placed("environment", qx::Vector3(0.0f, 0.0f, 0.0f));
    environment->AddComponent<EnvironmentSetter>()->environment = ShippedAsset<SceneEnvironment>("environments/duskwarren.asset");
    scene->AddGameObject(environment);
    std::shared_ptr<GameObject> sun = Placed("sun", qx::Vector3(0.0f, 30.0f, 0.0f));
    // A light's forward points at it: the sun stands high in the south-west.
    sun->transform()->SetEulerAngles(qx::Vector3(-0.9f, 0.6f, 0.0f));
    auto sunLight = sun->AddComponent<DirLight>();
    sunLight->color = Color(1.0f, 0.75f, 0.55f, 1.0f);
    sunLight->intensity = 3.5f;
    // Without shadows for now: the cascades over a level this large leave the whole view dark.
    sunLight->shadowDrawingMode = ShadowDrawingMode::None;
    scene->AddGameObject(sun);
    const std::pair<const char*, qx::Vector3> lamps[] = {
        {"startLamp", {2.0f, 4.0f, 20.0f}},      {"arenaLamp", {0.0f, 7.0f, 92.0f}},      {"buildingLamp", {21.0f, 6.0f, 127.0f}},
        {"courtyardLamp", {55.0f, 8.0f, 150.0f}}, {"westArenaLamp", {0.0f, 8.0f, 172.0f}}, {"platformLamp", {-53.0f, 11.0f, 165.5f}},
    };
    for (const auto& [tag, pos] : lamps)
        scene->AddGameObject(PointLightObject(tag, pos, Color(1.0f, 0.7f, 0.45f, 1.0f), 18.0f, 2.0f));

    std::string text = "# The game's level, made by tests/game/content/GameLevelContent.cpp from its layout table:\n"
                       "# do not edit by hand until the editor can (see assets/README.md).\n";
    text += Object::SerializeToString(scene);
    scene->Term();
    return text;
}

TEST_CASE("The committed game content: the level scene", "[game]")
{
    game_tests::GameRun game("content-level", game_tests::ShippedGameConfig(), {}, game_tests::ShippedAssetFiles());
    const std::string text = DuskwarrenSceneText();
    CHECK(DuskwarrenSceneText() == text); // the same bytes every time
    CheckCommitted("levels", {{"levels/arena.asset", kArenaLevel}, {"levels/duskwarren.asset", text}});
}
} // namespace game_content
