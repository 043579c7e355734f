// The game's level, made here from one layout table: its model "models/level.glb" (committed
// with the game's models, see GameModelsContent.cpp) and the scene "levels/duskwarren.asset",
// written through the engine's own text serializer (the form the loader reads), so that
// geometry and placement cannot drift apart. The scenario's step table fixes its trigger
// spheres, spawn centres and checkpoints in code; the table below puts floors, walls, ramps and
// doors around them. Every piece is a box: the floors and ramps, walls and roofs make the
// model's three meshes, one per material, imported with their triangle shapes, and the scene's
// copy of the model carries a colliders generator that gives them static mesh bodies on
// "staticGeom" when play starts. The doors, which open and close, are boxes of the engine's cube
// with box bodies of their own; the roof over the building is the object tagged
// "indoorHidePlane", a cube without collider that the scenario removes. The placeholder
// "levels/arena.asset" of the input recording example is written here too, as it is.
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
#include "../../mesh/GltfTestSupport.h"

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
#include "mesh/FullMeshAsset.h"
#include "mesh/Material.h"
#include "mesh/Mesh.h"
#include "mesh/MeshRenderer.h"
#include "physics/Collider.h"
#include "physics/CollidersGenerator.h"
#include "render/Camera.h"

#include <algorithm>
#include <array>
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

/// The material asset a piece of kind is drawn in.
inline const char* MaterialOf(PieceKind kind)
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

/// The meshes of the level's model: every piece of a kind that collides, as one mesh (and
/// node) named name, drawn in that kind's material. The doors open and the building's roof goes
/// away, so they are objects of their own.
struct LevelMesh
{
    PieceKind kind;
    const char* name;
};
constexpr LevelMesh kLevelMeshes[] = {{PieceKind::Ground, "ground"}, {PieceKind::Wall, "walls"}, {PieceKind::Roof, "roofs"}};

/// The corners of a piece's box in the level, turned about its centre as its object would be,
/// indexed by the signs of x, y and z (bit 0 set for +x, bit 1 for +y, bit 2 for +z).
inline std::array<qx::Vector3, 8> PieceCorners(const Piece& piece)
{
    const qx::Vector3 centre = (piece.min + piece.max) * 0.5f, half = (piece.max - piece.min) * 0.5f;
    const qx::Quaternion turn = qx::Quaternion::FromEulerAngles(piece.euler * (1.0f / kDegrees));
    std::array<qx::Vector3, 8> corners;
    for (int i = 0; i < 8; ++i)
        corners[size_t(i)] = centre + turn * qx::Vector3(i & 1 ? half.x : -half.x, i & 2 ? half.y : -half.y, i & 4 ? half.z : -half.z);
    return corners;
}

/// The triangles of one mesh of the level's model, in the file's space.
struct LevelGeometry
{
    std::vector<float> positions, normals, uvs;
    std::vector<uint16_t> indices;
};

/// Appends the piece's box as six faces of four corners. The faces are made counter-clockwise
/// seen from outside in the level (the engine's space) and written with z negated and each
/// triangle's winding reversed, which the importer's mirror undoes. The level shader tiles by
/// world position, but the tangents the importer derives from the texture coordinates still
/// turn the shaded normal of a material without a normal picture: each face takes the texture
/// coordinates of the same face of the engine's cube, so the level is lit as its cubes were.
inline void AddPiece(LevelGeometry& g, const Piece& piece)
{
    const std::array<qx::Vector3, 8> c = PieceCorners(piece);
    const qx::Quaternion turn = qx::Quaternion::FromEulerAngles(piece.euler * (1.0f / kDegrees));
    // Each face: its normal before the turn, its corners counter-clockwise seen from outside and
    // the cube's texture coordinates there.
    struct Face
    {
        qx::Vector3 normal;
        int corners[4];
        float uv[4][2];
    };
    const Face faces[6] = {
        {{1, 0, 0}, {1, 3, 7, 5}, {{0, 1}, {0, 0}, {1, 0}, {1, 1}}},  {{-1, 0, 0}, {4, 6, 2, 0}, {{0, 1}, {0, 0}, {1, 0}, {1, 1}}},
        {{0, 1, 0}, {2, 6, 7, 3}, {{0, 1}, {0, 0}, {1, 0}, {1, 1}}},  {{0, -1, 0}, {0, 1, 5, 4}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
        {{0, 0, 1}, {4, 5, 7, 6}, {{1, 1}, {0, 1}, {0, 0}, {1, 0}}},  {{0, 0, -1}, {0, 2, 3, 1}, {{0, 1}, {0, 0}, {1, 0}, {1, 1}}},
    };
    for (const Face& face : faces)
    {
        const qx::Vector3 n = turn * face.normal;
        const uint16_t base = uint16_t(g.positions.size() / 3);
        for (int k = 0; k < 4; ++k)
        {
            const qx::Vector3& p = c[size_t(face.corners[k])];
            g.positions.insert(g.positions.end(), {p.x, p.y, -p.z});
            g.normals.insert(g.normals.end(), {n.x, n.y, -n.z});
            g.uvs.insert(g.uvs.end(), {face.uv[k][0], face.uv[k][1]});
        }
        g.indices.insert(g.indices.end(), {base, uint16_t(base + 2), uint16_t(base + 1), base, uint16_t(base + 3), uint16_t(base + 2)});
    }
}

/// The level's model, "models/level.glb": one node and mesh per entry of kLevelMeshes, each
/// mesh of the pieces of its kind in the material named after the kind.
inline std::string LevelModelBytes()
{
    gltf_tests::ModelBuilder b;
    std::vector<int> nodes;
    for (const LevelMesh& mesh : kLevelMeshes)
    {
        LevelGeometry g;
        for (const Piece& piece : LevelLayout())
            if (piece.kind == mesh.kind)
                AddPiece(g, piece);
        tinygltf::Primitive primitive = b.Triangles(g.positions, g.indices, g.normals, g.uvs);
        tinygltf::Material material;
        material.name = mesh.name;
        material.pbrMetallicRoughness.baseColorFactor = {1.0, 1.0, 1.0, 1.0};
        material.pbrMetallicRoughness.metallicFactor = 0.0;
        material.pbrMetallicRoughness.roughnessFactor = 1.0;
        b.model.materials.push_back(material);
        primitive.material = int(b.model.materials.size() - 1);
        nodes.push_back(b.Node(mesh.name, b.Mesh(mesh.name, {primitive})));
    }
    b.Scene(nodes);
    return b.Bytes(true);
}

/// The import settings of the level's model: its triangle shapes made at import, no levels of
/// detail (flat boxes have nothing to drop), and each material drawn with the game's own.
inline std::string LevelModelMeta()
{
    std::string meta = "ModelMeta:\n  precalculatePhysics: true\n  generateLods: false\n  materialMappings:\n";
    for (const LevelMesh& mesh : kLevelMeshes)
        meta += std::string("    - from: ") + mesh.name + "\n      to:\n        pathDescriptor: " + MaterialOf(mesh.kind) + "\n";
    return meta;
}

Files LevelModelFiles()
{
    return {{"models/level.glb", LevelModelBytes()}, {"models/level.glb.meta", LevelModelMeta()}};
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

/// The object of a piece that is no part of the level's model (a door, the building's roof):
/// the engine's cube scaled to the box, turned, in its kind's material, with a static box body
/// on "staticGeom" unless it is the hide plane.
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

/// The scene's text: the level's model under the root "level", whose colliders generator gives
/// it its "staticGeom" bodies when play starts, the doors with their lights and the building's
/// roof as root objects, the player, camera rig and HUD from their prefabs, the scenario with its
/// prefabs, checkpoint equipment and the two cameras it blends, the environment setter, the
/// sun and a few point lights. Needs a run with the shipped assets.
inline std::string DuskwarrenSceneText()
{
    auto scene = std::make_shared<Scene>();
    scene->Init(true);
    // A copy of the model's nodes, as the editor places a model.
    const std::shared_ptr<GameObject> level = Object::Instantiate(ShippedAsset<FullMeshAsset>("models/level.glb$FullMeshAsset")->rootGameObject);
    REQUIRE(level != nullptr);
    level->tag = "level";
    level->AddComponent<CollidersGenerator>()->physicsLayer = "staticGeom";
    // The doors and the building's roof are root objects: the scenario takes them out of the
    // scene and puts the doors back.
    std::vector<std::shared_ptr<GameObject>> doors, roots;
    for (const Piece& piece : LevelLayout())
        if (piece.kind == PieceKind::Door)
            doors.push_back(PieceObject(piece));
        else if (piece.kind == PieceKind::HidePlane)
            roots.push_back(PieceObject(piece));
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
    // A light shines along its forward: the sun stands high in the south-west.
    sun->transform()->SetEulerAngles(qx::Vector3(0.9f, 0.6f, 0.0f));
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

TEST_CASE("The committed level model holds every piece of the layout, turned out, with its triangle shape", "[game]")
{
    game_tests::GameRun game("content-level-model", game_tests::ShippedGameConfig(), {}, game_tests::ShippedAssetFiles());
    const std::shared_ptr<FullMeshAsset> model = ShippedAsset<FullMeshAsset>("models/level.glb$FullMeshAsset");
    REQUIRE(model->meshes.size() == std::size(kLevelMeshes));
    for (size_t m = 0; m < std::size(kLevelMeshes); ++m)
    {
        const LevelMesh& expected = kLevelMeshes[m];
        INFO(expected.name);
        const Mesh& mesh = *model->meshes[m];
        CHECK(mesh.name == expected.name);
        // Made when it was imported, so that no body builds it while the level loads.
        CHECK(mesh.physicsData != nullptr);
        int pieces = 0;
        qx::Vector3 min(1e9f, 1e9f, 1e9f), max(-1e9f, -1e9f, -1e9f);
        for (const Piece& piece : LevelLayout())
            if (piece.kind == expected.kind)
            {
                ++pieces;
                for (const qx::Vector3& c : PieceCorners(piece))
                {
                    min = qx::Vector3(std::min(min.x, c.x), std::min(min.y, c.y), std::min(min.z, c.z));
                    max = qx::Vector3(std::max(max.x, c.x), std::max(max.y, c.y), std::max(max.z, c.z));
                }
            }
        CHECK(pieces > 0);
        CHECK((mesh.aabb.min - min).Length() < 1e-3f);
        CHECK((mesh.aabb.max - max).Length() < 1e-3f);
        // Six faces of two triangles for every piece, each turned to the side its normal faces,
        // as the back-face culling of the level shader needs.
        const std::vector<RawVertexData> vertices = gltf_tests::Vertices(mesh);
        const std::vector<uint32_t> indices = gltf_tests::Indices(mesh);
        CHECK(mesh.indexBufferLodsSize[0] == uint32_t(pieces) * 36u);
        REQUIRE(indices.size() >= mesh.indexBufferLodsSize[0]);
        int insideOut = 0;
        for (uint32_t t = 0; t + 2 < mesh.indexBufferLodsSize[0]; t += 3)
        {
            const RawVertexData &a = vertices[indices[t]], &b = vertices[indices[t + 1]], &c = vertices[indices[t + 2]];
            const qx::Vector3 e1 = b.pos - a.pos, e2 = c.pos - a.pos;
            const qx::Vector3 n(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
            insideOut += n.x * a.normal.x + n.y * a.normal.y + n.z * a.normal.z <= 0.0f ? 1 : 0;
        }
        CHECK(insideOut == 0);
    }
    REQUIRE(model->rootGameObject);
    const std::vector<std::shared_ptr<GameObject>> nodes = model->rootGameObject->GetDirectChildren();
    REQUIRE(nodes.size() == std::size(kLevelMeshes));
    for (size_t m = 0; m < nodes.size(); ++m)
    {
        INFO(kLevelMeshes[m].name);
        const std::shared_ptr<MeshRenderer> renderer = nodes[m]->GetComponent<MeshRenderer>();
        REQUIRE(renderer != nullptr);
        CHECK(renderer->mesh == model->meshes[m]);
        CHECK(renderer->material == ShippedAsset<Material>(MaterialOf(kLevelMeshes[m].kind)));
    }
}
} // namespace game_content
