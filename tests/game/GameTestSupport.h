#pragma once
// Fixtures of the game tests: a headless engine running the game in play mode in a scratch
// folder, on a clock that moves only when told to; scenes beside the current one that a test
// steps by hand; game objects made from YAML prefab text. Later game tests build on these
// rather than starting engines of their own.

#include "app/EngineTestSupport.h"

#include "physics/PhysicsSettings.h"
#include "physics/PhysicsSystem.h"
#include "scene/GameObject.h"
#include "scene/Scene.h"
#include "scene/SceneManager.h"
#include "scene/Time.h"
#include "serialization/GameLibraryStaticStorage.h"

#include <catch2/catch.hpp>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace game_tests
{
/// The configuration every game run starts from: headless, quiet, the first scene in play mode.
inline constexpr std::string_view kGameConfig = "headless: true\n"
                                                "onlyLuaConsoleLogs: true\n"
                                                "enableSettingsSave: false\n"
                                                "launchInEditMode: false\n";

/// An engine started in the scratch folder "game/<name>" with kGameConfig plus extraConfig and
/// the given command-line arguments, its first scene loaded; terminated at the end of the scope.
/// Every Tick is one frame with exactly one fixed tick.
class GameRun
{
public:
    explicit GameRun(const std::string& name, const std::string& extraConfig = "", std::vector<std::string> arguments = {})
        : folder("game", engine_tests::fs::path(QX_TEST_DATA_DIR) / "engine", name)
        , run(std::move(arguments))
    {
        folder.WriteFile("config.yaml", std::string(kGameConfig) + extraConfig);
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
    std::vector<std::shared_ptr<Scene>> m_scenes;
};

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

/// Gives the running physics system the layers "default" and "staticGeom" (static level
/// geometry), both colliding with everything; scenes made afterwards use them.
inline void UseStaticGeomLayers()
{
    REQUIRE(PhysicsSystem::Get() != nullptr);
    PhysicsLayer everything;
    everything.name = "default";
    everything.collideWith = {"all"};
    PhysicsLayer staticGeom;
    staticGeom.name = "staticGeom";
    staticGeom.collideWith = {"all"};
    staticGeom.isStatic = true;
    auto settings = std::make_shared<PhysicsSettings>();
    settings->layers = {everything, staticGeom};
    settings->BuildLayerTable();
    PhysicsSystem::Get()->SetSettings(settings);
}
} // namespace game_tests
