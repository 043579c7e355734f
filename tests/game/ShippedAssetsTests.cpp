// The game's shipped assets through the engine: every file under "assets" loads by its address
// without an error or a warning, the settings define the names the game code asks for (physics
// layers and their rules, input names), the bullet system finds its kinds, and every prefab
// carries what its components look up and goes into a running scene without a word in the log.

#include "ShippedAssetsSupport.h"
#include "../input/InputTestSupport.h"

#include "BulletDecal.h"
#include "BulletSystem.h"
#include "EnemyCreep.h"
#include "Grenade.h"
#include "Gun.h"
#include "Health.h"
#include "PlayerController.h"
#include "PostProcessingEffect.h"
#include "RandomObjectSpawner.h"
#include "TopDownCameraRig.h"
#include "TouchGamepads.h"

#include "audio/AudioClip.h"
#include "audio/AudioListenerComponent.h"
#include "audio/AudioSourceComponent.h"
#include "input/Input.h"
#include "input/InputSettings.h"
#include "lighting/Decal.h"
#include "lighting/Light.h"
#include "lighting/ParticleEmitter.h"
#include "lua/LuaComponent.h"
#include "lua/LuaScript.h"
#include "mesh/Animator.h"
#include "mesh/FullMeshAsset.h"
#include "mesh/Material.h"
#include "mesh/Mesh.h"
#include "mesh/MeshAnimation.h"
#include "mesh/MeshRenderer.h"
#include "render/Camera.h"
#include "render/Shader.h"
#include "render/Texture.h"
#include "ui/UIComponents.h"

#include <set>

using namespace game_tests;

namespace
{
/// The type an asset file loads as, and the address of its main object.
std::pair<std::string, ReflectedTypeBase*> MainObjectOf(const std::string& path)
{
    // The extension is compared with its dot and in the case it is written, so a name ending in
    // ".PNG" would fall through to the last return. As an example, "models/player.glb" becomes
    // "models/player.glb$FullMeshAsset", while a ".png" or ".wav" path is its own address.
    const std::string extension = std::filesystem::path(path).extension().string();
    if (extension == ".glb")
        return {path + "$FullMeshAsset", FullMeshAsset::TypeOf()};
    if (extension == ".png")
        return {path, Texture::TypeOf()};
    if (extension == ".wav")
        return {path, AudioClip::TypeOf()};
    // Both shader stages share the "$shader" suffix, so the requested type is what tells a vertex
    // file from a pixel file.
    if (extension == ".vs")
        return {path + "$shader", VertexShader::TypeOf()};
    if (extension == ".fs")
        return {path + "$shader", PixelShader::TypeOf()};
    // Whatever is left, ".asset" files among them, is asked for as the base type Object. The
    // concrete types are checked where the other tests load such files through ShippedAsset.
    return {path, Object::TypeOf()};
}
} // namespace

TEST_CASE("Every shipped game asset loads by its address without an error or a warning", "[game]")
{
    // The capture has to exist before the run is constructed, or the lines logged while the engine
    // starts and takes in the assets would be missed.
    qxtest::LogCapture startLog;
    GameRun game("shipped-assets", ShippedGameConfig(), {}, ShippedAssetFiles());
    CheckQuiet(startLog);
    // These counts do not pass through IsEngineNoise, so a warning with one of these phrases is
    // caught even when the filter would have dropped its line.
    for (const char* part : {"Unknown physics layer", "Unknown axis name", "Unknown button name", "Failed to find assets required by bulletSystem"})
        CHECK(startLog.Count(LogLevel::Warning, part) == 0);

    // A second capture keeps the messages of the loads below apart from those of the start.
    qxtest::LogCapture log;
    // The paths come from the repository's folder and not from the database, so a file that never
    // became an asset is still asked for and fails here.
    const std::vector<std::string> paths = ShippedAssetPaths();
    // Without a lower bound, an empty or wrong folder would leave the loop nothing to do and the
    // test would pass.
    REQUIRE(paths.size() > 60);
    for (const std::string& path : paths)
    {
        INFO(path);
        const auto [address, type] = MainObjectOf(path);
        // CHECK and not REQUIRE, so one broken file does not hide the others behind it.
        CHECK(Database().Load(address, type) != nullptr);
    }
    // A load can return an object and still complain on the way, which the null check above would
    // not show.
    CheckQuiet(log);
}

TEST_CASE("The shipped settings define the game's physics layers, their rules and its input names", "[game]")
{
    GameRun game("shipped-settings", ShippedGameConfig(), {}, ShippedAssetFiles());
    PhysicsSystem& physics = *PhysicsSystem::Get();
    qxtest::LogCapture log;
    const auto index = [&](const char* name) { return physics.GetLayerIndex(name); };
    // The order matters: a layer's place in this array is the index it must have, from 0 for
    // "staticGeom" to 6 for "pickup". A layer inserted in the middle of the settings shifts those
    // after it and fails here.
    const char* const layers[] = {"staticGeom", "player", "enemy", "enemyCorpse", "playerBullet", "grenade", "pickup"};
    for (size_t i = 0; i < std::size(layers); ++i)
        CHECK(index(layers[i]) == int(i));
    CHECK(log.Count(LogLevel::Warning, "Unknown physics layer") == 0);
    CHECK(physics.IsStaticLayer(index("staticGeom")));
    CHECK_FALSE(physics.IsStaticLayer(index("player")));

    // Who meets whom, asked from both sides; everything else does not collide.
    const std::set<std::pair<std::string, std::string>> meets = {
        {"staticGeom", "player"},    {"staticGeom", "enemy"},       {"staticGeom", "enemyCorpse"}, {"staticGeom", "playerBullet"},
        {"staticGeom", "grenade"},   {"player", "enemy"},           {"player", "pickup"},          {"enemy", "enemy"},
        {"enemy", "playerBullet"},   {"enemy", "grenade"},          {"enemyCorpse", "enemyCorpse"}, {"enemyCorpse", "playerBullet"},
        {"enemyCorpse", "grenade"},
    };
    // The two loops visit 49 ordered pairs, a layer with itself included, so an entry set in one
    // direction only is noticed.
    for (const char* a : layers)
        for (const char* b : layers)
        {
            INFO(a << " with " << b);
            // The set lists a pair in one order, so both orders are looked up. For "player" with
            // "staticGeom" the sum is 0 + 1; for "enemy" with "enemy" the same entry is found
            // twice and the sum is 2, which is why the test is "> 0" and not "== 1".
            const bool expected = meets.count({a, b}) + meets.count({b, a}) > 0;
            CHECK(physics.IsLayerColisionEnabled(index(a), index(b)) == expected);
        }

    InputSettings& input = *Input::Get()->settings;
    // Collecting the names into a set merges repeated ones, so several mappings may share an axis
    // name. What is fixed is that these four names exist and no others.
    std::set<std::string> axes;
    for (const InputAxisMapping& axis : input.axis)
        axes.insert(axis.name);
    CHECK(axes == std::set<std::string>{"MoveX", "MoveY", "LookX", "LookY"});
    // Stops the test before buttons[0] is read from an empty list.
    REQUIRE(input.buttons.size() == 1);
    const InputButtonMapping& shoot = input.buttons[0];
    CHECK(shoot.name == "Shoot");
    CHECK(shoot.mouseKeys == std::vector<MouseButton>{MouseButton::Left});
    // Space restarts after death and jumps in god mode: it never shoots.
    CHECK(shoot.keyboardKeys.empty());
    CHECK_FALSE(input.forceTouchMode);
}

TEST_CASE("The bullet system of a scene of the shipped game has its three kinds as tuned", "[game]")
{
    GameRun game("shipped-bullets", ShippedGameConfig(), {}, ShippedAssetFiles());
    // This capture starts after the run, so it covers the making of the scene and its bullet
    // system, not the engine's start.
    qxtest::LogCapture log;
    const std::shared_ptr<Scene> scene = game.MakeScene();
    BulletSystem& system = *scene->GetSystem<BulletSystem>();
    CheckQuiet(log);
    // Has to stop the test on failure, because the kinds are indexed by the BulletSystem constants
    // further down.
    REQUIRE(system.bullets.size() == 3);
    REQUIRE(system.settings->bulletHitSound != nullptr);
    REQUIRE(system.settings->bulletEnemyHitSound != nullptr);
    REQUIRE(system.settings->bulletHole->GetComponent<BulletDecal>() != nullptr);
    for (const BulletSystem::BulletsVector& kind : system.bullets)
    {
        REQUIRE(kind.renderer != nullptr);
        REQUIRE(kind.settings->renderer != nullptr);
        CHECK(kind.settings->renderer->mesh != nullptr);
        // Holds for the three kinds alike: giving one of them a light in the settings fails here.
        CHECK(kind.settings->light == nullptr);
        // The tracer shader reads the instance colour and lights nothing.
        REQUIRE(kind.settings->renderer->material != nullptr);
        CHECK(kind.settings->renderer->material->shader == ShippedAsset<Shader>("shaders/tracer.asset"));
    }
    const BulletSettings& bullets = *system.bullets[BulletSystem::kBullets].settings;
    CHECK(bullets.hasColision);
    CHECK(bullets.radius == Approx(0.04f));
    CHECK(bullets.damage == 1);
    CHECK(bullets.lifeTime == Approx(2.0f));
    CHECK_FALSE(bullets.applyGravity);
    // Sparks and blood are held to the same rules, the reverse of the bullets' on collision and
    // gravity. Their life time is checked as a range, both ends included, so it can be tuned
    // within it without touching the test.
    for (const int particles : {BulletSystem::kSparks, BulletSystem::kBlood})
    {
        const BulletSettings& kind = *system.bullets[size_t(particles)].settings;
        INFO("kind " << particles);
        CHECK_FALSE(kind.hasColision);
        CHECK(kind.applyGravity);
        CHECK(kind.lifeTimeToScale);
        CHECK(kind.lifeTime >= 0.3f);
        CHECK(kind.lifeTime <= 0.6f);
    }
}

namespace
{
/// The shipped zombies: prefab, picture family, whether it has step sounds.
struct ZombieKind
{
    const char* prefab;
    // The start of the texture names: "zombieSlow" stands for "textures/zombieSlow1.png" and
    // "textures/zombieSlow2.png".
    const char* pictures;
    // Compared with whether the prefab's randomSteps list has entries, so false demands an empty
    // list and is not merely "don't care".
    bool steps;
};
// The zombie section walks this table and not the prefabs folder, so a new zombie is checked in
// detail only once it has a row here.
constexpr ZombieKind kZombies[] = {
    {"prefabs/zombieSlow.asset", "zombieSlow", false},
    {"prefabs/zombieMedium.asset", "zombieMedium", false},
    {"prefabs/zombieFast.asset", "zombieFast", false},
    {"prefabs/zombieBig.asset", "zombieBig", true},
};

/// The main camera's forward: +z of its object.
qx::Vector3 ForwardOf(const std::shared_ptr<GameObject>& go)
{
    // Rotating a unit vector keeps its length, so the result can go straight into a dot product as
    // a direction. The blood decal is checked with it as well as the camera rig.
    return go->transform()->GetRotation() * qx::Vector3(0.0f, 0.0f, 1.0f);
}
} // namespace

TEST_CASE("The shipped prefabs carry what their components look up", "[game]")
{
    // Catch2 runs the test case again from the top for each section, so every section below gets
    // an engine run of its own and cannot see what another one changed.
    GameRun game("shipped-prefabs", ShippedGameConfig(), {}, ShippedAssetFiles());

    SECTION("the player")
    {
        const std::shared_ptr<GameObject> player = ShippedPrefabCopy("prefabs/player.asset");
        CHECK(player->tag == "Player");
        CHECK(ComponentOf<RigidBody>(player)->layer == "player");
        CHECK(ComponentOf<SphereCollider>(player)->radius > 0.2f);
        CHECK(ComponentOf<Health>(player)->amount == 100);
        // The results of these two calls are dropped: the lookup alone is wanted, as nothing more
        // about the audio components is checked.
        ComponentOf<AudioSourceComponent>(player);
        ComponentOf<AudioListenerComponent>(player);
        const std::shared_ptr<PlayerController> controller = ComponentOf<PlayerController>(player);
        // Shared pointers compare by address, so the prefab must refer to the very object the
        // database returns for this path. An equal copy of the gun would not do. The mesh, texture
        // and animation comparisons below work the same way.
        CHECK(controller->startGun == ShippedAsset<Gun>("guns/startGun.asset"));
        REQUIRE(controller->grenadePrefab != nullptr);
        CHECK(controller->grenadePrefab->GetComponent<Grenade>() != nullptr);
        REQUIRE(controller->shootingLightPrefab != nullptr);
        CHECK(controller->shootingLightPrefab->GetComponent<PointLight>() != nullptr);
        CHECK(controller->shootingSounds.size() == 3);
        CHECK(controller->footstepSounds.size() == 3);
        // The figure is a child, drawn with the player's picture.
        REQUIRE(player->GetDirectChildren().size() == 1);
        const std::shared_ptr<MeshRenderer> figure = ComponentOf<MeshRenderer>(player->GetDirectChildren()[0]);
        CHECK(figure->mesh == ShippedAsset<Mesh>("models/player.glb$player"));
        // The second argument is what comes back when the material has no such parameter. A
        // missing texture therefore gives null, which cannot equal the asset on the right, since
        // ShippedAsset requires that one to be non-null.
        CHECK(figure->material->params.GetTexture("sparam_albedoTexture", nullptr) == ShippedAsset<Texture>("textures/player.png"));
    }
    SECTION("the zombies")
    {
        for (const ZombieKind& kind : kZombies)
        {
            INFO(kind.prefab);
            const std::shared_ptr<GameObject> zombie = ShippedPrefabCopy(kind.prefab);
            CHECK(ComponentOf<RigidBody>(zombie)->layer == "enemy");
            CHECK(ComponentOf<SphereCollider>(zombie)->radius == Approx(0.3f));
            ComponentOf<Animator>(zombie);
            ComponentOf<AudioSourceComponent>(zombie);
            CHECK(ComponentOf<Health>(zombie)->amount > 0);
            const std::shared_ptr<MeshRenderer> renderer = ComponentOf<MeshRenderer>(zombie);
            CHECK(renderer->mesh == ShippedAsset<Mesh>("models/zombie.glb$zombie"));
            CHECK(renderer->material->shader == ShippedAsset<Shader>("engine/shaders/mesh.asset"));
            const std::shared_ptr<EnemyCreepController> creep = ComponentOf<EnemyCreepController>(zombie);
            CHECK(creep->targetTag == "Player");
            CHECK(creep->walkAnimation == ShippedAsset<MeshAnimation>("models/zombie.glb$walk"));
            CHECK(creep->attackAnimation == ShippedAsset<MeshAnimation>("models/zombie.glb$attack"));
            CHECK(creep->rollAnimation == ShippedAsset<MeshAnimation>("models/zombie.glb$roll"));
            CHECK(creep->deadAnimation == ShippedAsset<MeshAnimation>("models/zombie.glb$dead"));
            CHECK(creep->damage > 0);
            CHECK(creep->deathSound != nullptr);
            // The two flags must differ: "zombieBig" has steps true, so empty() must be false,
            // while for the other three steps is false and the list must be empty.
            CHECK(creep->randomSteps.empty() != kind.steps);
            REQUIRE(creep->bloodDecal != nullptr);
            CHECK(creep->bloodDecal->GetComponent<DecalAmountLimiter>() != nullptr);
            REQUIRE(creep->randomTextures.size() == 2);
            // File names count from 1 and the list from 0, so randomTextures[0] must be the
            // picture ending in "1.png". The order in the prefab matters too.
            for (int variant = 0; variant < 2; ++variant)
                CHECK(creep->randomTextures[size_t(variant)] ==
                      ShippedAsset<Texture>(std::string("textures/") + kind.pictures + std::to_string(variant + 1) + ".png"));
        }
    }
    SECTION("the grenade and its explosion")
    {
        const std::shared_ptr<GameObject> grenade = ShippedPrefabCopy("prefabs/grenade.asset");
        CHECK(ComponentOf<RigidBody>(grenade)->layer == "grenade");
        ComponentOf<SphereCollider>(grenade);
        const std::shared_ptr<Grenade> fuse = ComponentOf<Grenade>(grenade);
        CHECK(fuse->explodeDelay == Approx(1.2f));
        CHECK_FALSE(fuse->explodeOnCollision);
        REQUIRE(fuse->explosionEffect != nullptr);
        // The effect is read through the grenade's own reference, so this also shows that the
        // reference leads to an object with these components.
        CHECK(ComponentOf<ParticleEmitter>(fuse->explosionEffect)->initialBurst > 0.0f);
        CHECK(ComponentOf<AudioSourceComponent>(fuse->explosionEffect)->clip == ShippedAsset<AudioClip>("sounds/explosion.wav"));
    }
    SECTION("the decals")
    {
        const std::shared_ptr<GameObject> hole = ShippedPrefabCopy("prefabs/bulletHole.asset");
        ComponentOf<BulletDecal>(hole);
        CHECK(ComponentOf<Decal>(hole)->parameters->textureAlbedo == ShippedAsset<Texture>("textures/bulletHole.png"));
        const qx::Vector3 holeScale = hole->transform()->GetScale();
        CHECK(holeScale.z > holeScale.x); // deeper along z, the projection, than it is wide

        const std::shared_ptr<GameObject> blood = ShippedPrefabCopy("prefabs/bloodDecal.asset");
        CHECK(ComponentOf<Decal>(blood)->parameters->textureAlbedo == ShippedAsset<Texture>("textures/bloodSplat.png"));
        CHECK_FALSE(ComponentOf<DecalAmountLimiter>(blood)->decalTypeName.empty());
        // Its box projects along its z, which points down.
        const qx::Vector3 down = ForwardOf(blood);
        // For a unit vector, y near -1 leaves almost nothing for x and z, so this one number fixes
        // the whole direction. The margin allows a tilt of a little under one degree.
        CHECK(down.y == Approx(-1.0f).margin(1e-4));
    }
    SECTION("the camera rig and the HUD")
    {
        const std::shared_ptr<GameObject> rig = ShippedPrefabCopy("prefabs/cameraRig.asset");
        ComponentOf<Camera>(rig);
        const std::shared_ptr<TopDownCameraRig> follow = ComponentOf<TopDownCameraRig>(rig);
        CHECK(follow->targetTag == "Player");
        // Looking from the offset at the followed point.
        const qx::Vector3 toTarget = (-follow->offset).Normalized();
        // Both vectors have length 1, so their dot product is the cosine of the angle between
        // them, and 1 means the same direction. With an offset of (0, 10, 0) the rig would have to
        // face (0, -1, 0). The margin allows about 2.6 degrees, so changing the offset in the
        // prefab means turning the rig to match.
        CHECK(qx::Vector3::DotProduct(ForwardOf(rig), toTarget) == Approx(1.0f).margin(1e-3));
        const std::shared_ptr<PostProcessingEffect> effect = ComponentOf<PostProcessingEffect>(rig);
        CHECK(effect->enabled);
        REQUIRE(effect->material != nullptr);
        REQUIRE_FALSE(effect->material->params.vectors.empty());
        // The parameter must come first in the list, not just be present, so adding another vector
        // before it in the material fails here.
        CHECK(effect->material->params.vectors.front().name == "uparam_effect");

        const std::shared_ptr<GameObject> hud = ShippedPrefabCopy("prefabs/hud.asset");
        ComponentOf<UICanvas>(hud);
        const std::shared_ptr<TouchGamepads> sticks = ComponentOf<TouchGamepads>(hud);
        for (const std::shared_ptr<UITransform>& stick : {sticks->leftGamepad, sticks->rightGamepad})
        {
            REQUIRE(stick != nullptr);
            const std::shared_ptr<GameObject> ring = stick->gameObject();
            REQUIRE(ring != nullptr);
            CHECK(ring->GetParent() == hud); // the copy's own objects, not the prefab's
            CHECK_FALSE(ring->IsActiveSelf()); // shown only once touch mode is seen
            CHECK(ComponentOf<UIImage>(ring)->sprite.GetTexture() == ShippedAsset<Texture>("textures/touchStickRing.png"));
        }
        // Gathers the matches instead of stopping at the first, so a second text with the same tag
        // is an error as well as a missing one. Only direct children are searched; a text moved
        // deeper into the HUD would not be found.
        std::vector<std::shared_ptr<GameObject>> texts;
        for (const std::shared_ptr<GameObject>& child : hud->GetDirectChildren())
            if (child->tag == "PlayerBulletsUIText")
                texts.push_back(child);
        REQUIRE(texts.size() == 1);
        ComponentOf<UIText>(texts[0]);
    }
    SECTION("the guns")
    {
        const std::shared_ptr<Gun> start = ShippedAsset<Gun>("guns/startGun.asset");
        CHECK(start->ammo == Gun::kInfiniteAmmo);
        CHECK_FALSE(start->shootOnlyOnTrigger);
        // With infinite ammo the expected text is the magazine's count alone, with no reserve
        // beside it.
        CHECK(PlayerController::AmmoText(start->GetCurrentAmmoInMagazine(), start->GetCurrentAmmoNotInMagazine()) == "30");
        for (const char* path : {"guns/shotgun.asset", "guns/rifle.asset"})
        {
            INFO(path);
            const std::shared_ptr<Gun> gun = ShippedAsset<Gun>(path);
            CHECK(gun->ammo < Gun::kInfiniteAmmo);
            // A gun that is picked up must hold more than one magazine: with 8 shots in a
            // magazine, ammo has to be at least 9.
            CHECK(gun->ammo > gun->shotsInMagazine);
        }
        CHECK(ShippedAsset<Gun>("guns/shotgun.asset")->bulletsInShot > 1);
        CHECK(ShippedAsset<Gun>("guns/rifle.asset")->shotsPerSecond > start->shotsPerSecond);
        // A dead zombie mostly leaves nothing; otherwise one of the pickups, each a sensor on
        // "pickup" whose script component carries the gun it gives.
        const std::shared_ptr<RandomObjectSpawner> drops = ShippedAsset<RandomObjectSpawner>("spawners/zombieDrops.asset");
        // One entry for "nothing" and three pickups. The entry without a prefab has to be the
        // first, as the checks below rely on that place.
        REQUIRE(drops->availableObjects.size() == 4);
        CHECK(drops->availableObjects[0].prefab == nullptr);
        float total = 0.0f;
        for (const PrefabWithWeight& entry : drops->availableObjects)
            total += entry.weight;
        // Weights are relative, so the share is taken from their sum. Weights of 6, 1, 1 and 2
        // would give 6 / 10 = 0.6 and pass.
        CHECK(drops->availableObjects[0].weight / total >= 0.5f);
        struct Pickup
        {
            const char* prefab;
            const char* script;
            const char* gun;
        };
        // The rows follow the order of the spawner's list after its empty first entry: row 0 is
        // compared with availableObjects[1], row 2 with availableObjects[3]. A null gun means that
        // the script must have no "gun" field at all.
        const Pickup pickups[] = {{"prefabs/pickupGrenades.asset", "grenadesPickup", nullptr},
                                  {"prefabs/pickupShotgun.asset", "gunPickup", "guns/shotgun.asset"},
                                  {"prefabs/pickupRifle.asset", "gunPickup", "guns/rifle.asset"}};
        for (size_t i = 0; i < std::size(pickups); ++i)
        {
            INFO(pickups[i].prefab);
            // The asset itself and not a copy, because the next check compares it by address with
            // the spawner's reference.
            const std::shared_ptr<GameObject> prefab = ShippedAsset<GameObject>(pickups[i].prefab);
            CHECK(drops->availableObjects[i + 1].prefab == prefab);
            CHECK(drops->availableObjects[i + 1].weight > 0.0f);
            const std::shared_ptr<RigidBody> body = ComponentOf<RigidBody>(prefab);
            CHECK(body->layer == "pickup");
            CHECK(body->isTrigger);
            const std::shared_ptr<LuaComponent> script = ComponentOf<LuaComponent>(prefab);
            REQUIRE(script->script != nullptr);
            CHECK(script->script->name == pickups[i].script);
            const void* gun = script->genericObject.GetFieldPtr("gun");
            if (pickups[i].gun)
            {
                REQUIRE(gun != nullptr);
                // GetFieldPtr gives an untyped pointer to the field's storage, so the cast must
                // name exactly the type the field is stored as. If the script's field changes its
                // type, this line has to change with it.
                CHECK(*static_cast<const std::shared_ptr<Gun>*>(gun) == ShippedAsset<Gun>(pickups[i].gun));
            }
            else
                CHECK(gun == nullptr);
        }
    }
}

TEST_CASE("The game's input names exist from the input system's start, before a render update reads the devices", "[game]")
{
    // A level's first fixed tick can come before the first render update; its player must
    // find "MoveX" and the others then, not warn about unknown names.
    input_tests::InputFixture fixture;
    InputAxisMapping move;
    move.name = "MoveX";
    move.positiveKeyboardKeys = {SDL_SCANCODE_D};
    // The mappings have to be in the settings before Init, as the states looked up below are
    // expected to exist from then on with no update in between.
    fixture.settings().axis = {move};
    InputButtonMapping shoot;
    // The button gets a name and no keys: its state must exist because it is declared, whatever is
    // bound to it.
    shoot.name = "Shoot";
    fixture.settings().buttons = {shoot};
    REQUIRE(fixture.input.Init());
    qxtest::LogCapture log;
    // The maps are asked with count, which does not insert, and before GetAxis and GetButton are
    // called, so an entry found here was there since Init.
    CHECK(Input::FixedState().axisStates.count("MoveX") == 1);
    CHECK(Input::FixedState().buttonStates.count("Shoot") == 1);
    // No device has been read yet, so a known name gives its resting value: 0 for the axis and
    // false for the button.
    CHECK(Input::GetAxis("MoveX") == 0.0f);
    CHECK_FALSE(Input::GetButton("Shoot"));
    // Counts warnings of any text, without the noise filter the other tests use.
    CHECK(log.Count(LogLevel::Warning) == 0);
}
