#pragma once
// Fixtures of the game tests: a headless engine running the game in play mode in a scratch
// folder, on a clock that moves only when told to; scenes beside the current one that a test
// steps by hand; game objects made from YAML prefab text. Later game tests build on these
// rather than starting engines of their own.

#include "app/EngineTestSupport.h"

#include "physics/Collider.h"
#include "physics/PhysicsSettings.h"
#include "physics/PhysicsSystem.h"
#include "physics/RigidBody.h"
#include "scene/Transform.h"

#include "scene/GameObject.h"
#include "scene/Scene.h"
#include "scene/SceneManager.h"
#include "scene/Time.h"
#include "serialization/DbgVars.h"
#include "serialization/GameLibraryStaticStorage.h"

#include <catch2/catch.hpp>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace game_tests
{
/// The configuration every game run starts from: headless, quiet, the first scene in play mode.
inline constexpr std::string_view kGameConfig = "headless: true\n"
                                                "onlyLuaConsoleLogs: true\n"
                                                "enableSettingsSave: false\n"
                                                "launchInEditMode: false\n";

/// Files of a scratch folder: relative path and contents.
using FileList = std::vector<std::pair<std::string, std::string>>;

/// The converted-asset library of the first run of this test process that mounted the engine's
/// assets (see MountedAssetsConfig), which later such runs start from instead of converting the
/// engine's shaders and meshes again; empty until that run has ended. Test processes run side by
/// side, so each keeps its copy in a folder of its own, removed when the process ends.
struct SharedLibraryCopyFolder
{
    engine_tests::fs::path path;
    ~SharedLibraryCopyFolder()
    {
        std::error_code error;
        if (!path.empty())
            engine_tests::fs::remove_all(path, error);
    }
};
inline engine_tests::fs::path& SharedLibraryCopy()
{
    static SharedLibraryCopyFolder folder;
    return folder.path;
}

/// An engine started in the scratch folder "game/<name>" with kGameConfig plus extraConfig and
/// the given command-line arguments, its first scene loaded; terminated at the end of the scope.
/// The files are written into the folder before the engine starts. Every Tick is one frame with
/// exactly one fixed tick.
class GameRun
{
public:
    explicit GameRun(const std::string& name, const std::string& extraConfig = "", std::vector<std::string> arguments = {},
                     const FileList& files = {})
        : folder("game", engine_tests::fs::path(QX_TEST_DATA_DIR) / "engine", name)
        , run(std::move(arguments))
    {
        folder.WriteFile("config.yaml", std::string(kGameConfig) + extraConfig);
        for (const auto& [path, text] : files)
            folder.WriteFile(path, text);
        m_convertsIntoLibrary = extraConfig.find("mountLibraries: [library]") != std::string::npos;
        if (m_convertsIntoLibrary && !SharedLibraryCopy().empty())
            engine_tests::fs::copy(SharedLibraryCopy(), folder.Path() / "library", engine_tests::fs::copy_options::recursive);
        REQUIRE(run.Initialize());
        m_running = true;
        // The clock stands still: only the forced fixed tick runs, and the scene manager's
        // update in it loads the first scene.
        Tick();
        REQUIRE(CurrentScene() != nullptr);
        REQUIRE_FALSE(CurrentScene()->IsInEditMode());
    }
    ~GameRun() { Terminate(); }
    GameRun(const GameRun&) = delete;
    GameRun& operator=(const GameRun&) = delete;

    /// Ends the scenes made by MakeScene, then the engine; nothing the second time.
    void Terminate()
    {
        if (!m_running)
            return;
        for (const std::shared_ptr<Scene>& scene : m_scenes)
            scene->Term();
        m_scenes.clear();
        run.Terminate();
        m_running = false;
        if (m_convertsIntoLibrary && SharedLibraryCopy().empty() && engine_tests::fs::is_directory(folder.Path() / "library"))
        {
            const engine_tests::fs::path copy =
                engine_tests::fs::path(QX_TEST_SCRATCH_DIR) / ("game-library-" + std::to_string(getpid()));
            engine_tests::fs::remove_all(copy);
            engine_tests::fs::copy(folder.Path() / "library", copy, engine_tests::fs::copy_options::recursive);
            SharedLibraryCopy() = copy;
        }
    }

    /// The scene manager's current scene.
    static std::shared_ptr<Scene> CurrentScene() { return SceneManager::Get() ? SceneManager::Get()->GetCurrentScene() : nullptr; }

    /// count frames of the engine, each running the global systems and the current scene once.
    void Tick(int count = 1)
    {
        for (int i = 0; i < count; ++i)
        {
            const uint64_t before = Time::updatesCount();
            run.Tick(true);
            REQUIRE(Time::updatesCount() == before + 1);
        }
    }

    /// A running play-mode scene beside the current one, updated only by Step; it ends with the run.
    std::shared_ptr<Scene> MakeScene()
    {
        auto scene = std::make_shared<Scene>();
        scene->Init(false);
        m_scenes.push_back(scene);
        return scene;
    }

    /// count fixed ticks of scene alone.
    static void Step(Scene& scene, int count = 1)
    {
        for (int i = 0; i < count; ++i)
            scene.Update();
    }

    engine_tests::ScratchWorkingFolder folder;
    engine_tests::FakeClock clock;
    engine_tests::EngineRun run;

private:
    bool m_running = false;
    bool m_convertsIntoLibrary = false;
    std::vector<std::shared_ptr<Scene>> m_scenes;
};

/// The configuration lines that mount the engine's own assets and the run's folder "assets",
/// converting what they hold into the run's "library".
inline std::string MountedAssetsConfig()
{
    return std::string("mountAssets: [\"") + QX_TEST_ENGINE_ROOT + "/assets\", assets]\n" +
           "mountLibraries: [library]\n"
           "engineRootFolder: \"" + QX_TEST_ENGINE_ROOT + "\"\n"
           "toolsDir: \"" + QX_TEST_TOOLS_DIR + "\"\n"
           "assetConvertionEnabled: true\n";
}

/// The physics layers of the game's bullets and targets: bullets on "playerBullet" meet
/// "default", "staticGeom" and "enemy"; those three meet everything.
inline constexpr std::string_view kGamePhysicsSettings = "PhysicsSettings:\n"
                                                         "  layers:\n"
                                                         "    - name: default\n"
                                                         "      collideWith: [all]\n"
                                                         "    - name: playerBullet\n"
                                                         "      collideWith: [default, staticGeom, enemy]\n"
                                                         "    - name: staticGeom\n"
                                                         "      collideWith: [all]\n"
                                                         "    - name: enemy\n"
                                                         "      collideWith: [all]\n";

/// What the bullet assets of a run hold: the YAML fields of each kind (after its renderer), the
/// further fields of the system's settings (the sounds) and the material the kinds draw with.
struct BulletAssets
{
    std::string sparks = "hasColision: false\nlifeTime: 1\n";
    std::string blood = "hasColision: false\nlifeTime: 1\n";
    std::string bullets = "lifeTime: 5\n";
    std::string systemExtra;
    std::string material = "Material: {}\n";
    /// Leaves the bullet-hole reference out (a missing required reference).
    bool withoutHole = false;
};

/// The files of a run whose scenes have bullets: the physics layers above, a projectile prefab
/// drawing the engine's cube with the given material, the three kinds and a bullet-hole prefab,
/// all under "assets".
inline FileList BulletAssetFiles(const BulletAssets& assets = {})
{
    const auto kind = [](std::string_view id, const std::string& fields) {
        std::string text = "BulletSettings$" + std::string(id) + ":\n  renderer: prefabs/projectile.asset$3\n";
        std::string_view rest = fields;
        while (!rest.empty())
        {
            const size_t end = rest.find('\n');
            text += "  " + std::string(rest.substr(0, end)) + "\n";
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        }
        return text;
    };
    std::string settings = "BulletSystemSettings$1:\n"
                           "  bulletSettings: $2\n"
                           "  bulletDamageParticleSettings: $3\n"
                           "  bloodParticle: $4\n";
    if (!assets.withoutHole)
        settings += "  bulletHole: prefabs/hole.asset\n";
    settings += assets.systemExtra;
    settings += kind("2", assets.bullets) + kind("3", assets.sparks) + kind("4", assets.blood);
    return {
        {"assets/resources/settings/PhysicsSettings.asset", std::string(kGamePhysicsSettings)},
        {"assets/materials/plain.asset", assets.material},
        {"assets/prefabs/projectile.asset", "GameObject$1:\n"
                                            "  components: [$2, $3]\n"
                                            "Transform$2: {}\n"
                                            "MeshRenderer$3:\n"
                                            "  mesh: engine/meshes/cube.gltf$cube\n"
                                            "  material: materials/plain.asset\n"},
        {"assets/prefabs/hole.asset", "GameObject$1:\n"
                                      "  components: [$2, $3]\n"
                                      "Transform$2: {}\n"
                                      "BulletDecal$3: {}\n"},
        {"assets/resources/bulletSystemSettings.asset", settings},
    };
}

/// A new game object, in no scene, read from YAML prefab text (its first entry is the object).
inline std::shared_ptr<GameObject> MakeObject(std::string_view prefabYaml)
{
    std::shared_ptr<GameObject> go = std::dynamic_pointer_cast<GameObject>(Object::Instantiate(prefabYaml));
    REQUIRE(go != nullptr);
    return go;
}

/// The prefab text of a game object with a transform and one component of type typeName whose
/// YAML body is fields ("{}" for the defaults).
inline std::string PrefabWith(std::string_view typeName, std::string_view fields = "{}")
{
    return "GameObject$1:\n"
           "  components: [$2, $3]\n"
           "Transform$2: {}\n" +
           std::string(typeName) + "$3: " + std::string(fields) + "\n";
}

/// The component T of go, REQUIREd to be there.
template <class T>
std::shared_ptr<T> ComponentOf(const std::shared_ptr<GameObject>& go)
{
    REQUIRE(go != nullptr);
    std::shared_ptr<T> component = go->GetComponent<T>();
    REQUIRE(component != nullptr);
    return component;
}

/// Leaves the scene system registered as systemName out of the scenes made while the scope lives
/// (as in a scene built by hand without it); puts it back in its place afterwards.
class ScopedSceneSystemLeftOut
{
public:
    explicit ScopedSceneSystemLeftOut(std::string_view systemName)
    {
        auto& list = GameLibraryStaticStorage::Get().sceneSystemRegistrators;
        const auto it = std::find_if(list.begin(), list.end(), [&](const auto* r) { return r && r->systemName == systemName; });
        REQUIRE(it != list.end());
        m_index = static_cast<size_t>(it - list.begin());
        m_registrator = *it;
        list.erase(it);
    }
    ~ScopedSceneSystemLeftOut()
    {
        auto& list = GameLibraryStaticStorage::Get().sceneSystemRegistrators;
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(m_index, list.size())), m_registrator);
    }
    ScopedSceneSystemLeftOut(const ScopedSceneSystemLeftOut&) = delete;
    ScopedSceneSystemLeftOut& operator=(const ScopedSceneSystemLeftOut&) = delete;

private:
    size_t m_index = 0;
    SceneSystemRegistratorBase* m_registrator = nullptr;
};
/// The debug variable at path, REQUIREd to be registered.
inline DbgVarBase& DbgVarAt(std::string_view path)
{
    for (DbgVarBase* var : DbgVarsSystem::GetVars())
        if (var && var->path == path)
            return *var;
    FAIL("no debug variable " << path);
    throw; // not reached: FAIL throws
}

/// Sets the clock's render interpolation factor to a fixed value until the end of the scope
/// (through the clock's own override debug variables).
class ScopedInterpolationFactor
{
public:
    explicit ScopedInterpolationFactor(float factor)
        : m_override(*static_cast<bool*>(DbgVarAt("Time/OverrideInterpolationFactor").ValuePtr()))
        , m_factor(*static_cast<float*>(DbgVarAt("Time/InterpolationFactor").ValuePtr()))
        , m_previousOverride(m_override)
        , m_previousFactor(m_factor)
    {
        Set(factor);
    }
    ~ScopedInterpolationFactor()
    {
        m_override = m_previousOverride;
        m_factor = m_previousFactor;
    }
    ScopedInterpolationFactor(const ScopedInterpolationFactor&) = delete;
    ScopedInterpolationFactor& operator=(const ScopedInterpolationFactor&) = delete;

    /// Makes the clock report factor from now on.
    void Set(float factor)
    {
        m_override = true;
        m_factor = factor;
        REQUIRE(Time::Get() != nullptr);
        Time::Get()->RenderUpdate();
        REQUIRE(Time::getRenderInterpolationFactor() == Approx(factor));
    }

private:
    bool& m_override;
    float& m_factor;
    bool m_previousOverride;
    float m_previousFactor;
};
} // namespace game_tests

namespace game_tests
{
/// Gives the running physics system the game's layers (on top of a first "default" layer
/// that collides with everything); worlds made afterwards build bodies on them.
inline void UseGameLayers()
{
    REQUIRE(PhysicsSystem::Get() != nullptr);
    auto settings = std::make_shared<PhysicsSettings>();
    for (const char* name : {"default", "staticGeom", "enemy", "enemyCorpse", "player", "playerBullet"})
    {
        PhysicsLayer layer;
        layer.name = name;
        layer.collideWith = {"all"};
        layer.isStatic = std::string_view(name) == "staticGeom";
        settings->layers.push_back(layer);
    }
    settings->BuildLayerTable();
    PhysicsSystem::Get()->SetSettings(settings);
}

/// Adds a static box of size centred at center on the layer to scene.
inline std::shared_ptr<GameObject> AddStaticBox(Scene& scene, const qx::Vector3& center, const qx::Vector3& size,
                                                std::string_view layer = "staticGeom")
{
    const std::shared_ptr<GameObject> box = MakeObject("GameObject$1:\n"
                                                       "  tag: ground\n"
                                                       "  components: [$2, $3, $4]\n"
                                                       "Transform$2: {}\n"
                                                       "BoxCollider$3: {}\n"
                                                       "RigidBody$4: {isStatic: true}\n");
    box->transform()->SetPosition(center);
    ComponentOf<BoxCollider>(box)->size = size;
    ComponentOf<RigidBody>(box)->layer = std::string(layer);
    scene.AddGameObject(box);
    return box;
}

/// The ground of the game scenes: a static box 40 × 2 × 40 on "staticGeom" whose top is at y = 0.
inline std::shared_ptr<GameObject> AddGround(Scene& scene)
{
    return AddStaticBox(scene, qx::Vector3(0.0f, -1.0f, 0.0f), qx::Vector3(40.0f, 2.0f, 40.0f));
}
} // namespace game_tests

#include "GameplaySceneScenario.h"

namespace game_tests
{
/// Forgets the level's process-wide checkpoint (the game never does; tests start from none).
inline void ResetScenarioCheckpoint()
{
    GameplaySceneScenario::hasCheckpoint = false;
    GameplaySceneScenario::lastCheckpoint = GameplaySceneScenario::Checkpoint{};
}

/// The text of a small zombie prefab tagged tag: a hovering sphere body on "enemy", Health 10,
/// an animator and a controller without a target.
inline std::string SmallZombiePrefab(std::string_view tag)
{
    return "GameObject$1:\n"
           "  tag: " +
           std::string(tag) +
           "\n"
           "  components: [$2, $3, $4, $5, $6, $7]\n"
           "Transform$2: {}\n"
           "SphereCollider$3: {radius: 0.2}\n"
           "RigidBody$4: {layer: enemy, gravityFactor: 0}\n"
           "Health$5: {amount: 10}\n"
           "Animator$6: {}\n"
           "EnemyCreepController$7: {targetTag: \"\"}\n";
}
} // namespace game_tests

#include "input/Input.h"
#include "input/InputSettings.h"

namespace game_tests
{
/// Gives the run the game's input names (axes "MoveX", "MoveY", "LookX", "LookY", button
/// "Shoot") and runs one frame so the input system fills the named values from them.
inline void UseGameInputNames(GameRun& game)
{
    REQUIRE(Input::Get());
    InputSettings& settings = *Input::Get()->settings;
    settings.axis.clear();
    for (const char* name : {"MoveX", "MoveY", "LookX", "LookY"})
    {
        InputAxisMapping axis;
        axis.name = name;
        settings.axis.push_back(axis);
    }
    InputButtonMapping shoot;
    shoot.name = "Shoot";
    settings.buttons = {shoot};
    game.Tick();
}
} // namespace game_tests
