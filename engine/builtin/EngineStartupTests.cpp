// The built-in cases of engine start-up and configuration: whole engines started under the
// harness's command lines (with and without a window, with each asset configuration, without
// configuration and settings files, three times in a row), configuration values given on the
// command line, scene loading, also of a prefab instance, and a hierarchy built by hand in a
// scene of a running engine.

#include "app/Engine.h"
#include "assets/AssetDatabase.h"
#include "builtin/BuiltInTests.h"
#include "builtin/TestInEngine.h"
#include "builtin/TestInspectorComponent.h"
#include "core/Logging.h"
#include "scene/GameObject.h"
#include "scene/Scene.h"
#include "scene/SceneManager.h"
#include "scene/Transform.h"
#include "serialization/Config.h"

#include <catch2/catch.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace
{
/// One engine started with the flags' command line, one tick, terminated.
void StartEngineOnce(int engineTestArgs)
{
    TestInEngine(engineTestArgs);
}

/// Drops, when "test/Scene loading" ends (also through a failed requirement), the references
/// by which the scene's TestInspectorComponents name their own game objects, in the running
/// copy of the scene and in the loaded asset. Such a reference and the game object's list of
/// components are a cycle of shared pointers that would outlive the scene and the asset.
class OwnObjectReferenceBreaker
{
public:
    OwnObjectReferenceBreaker() = default;
    OwnObjectReferenceBreaker(const OwnObjectReferenceBreaker&) = delete;
    OwnObjectReferenceBreaker& operator=(const OwnObjectReferenceBreaker&) = delete;
    ~OwnObjectReferenceBreaker()
    {
        std::vector<std::shared_ptr<Object>> objects;
        if (SceneManager* sceneManager = SceneManager::Get())
            if (const std::shared_ptr<Scene> scene = sceneManager->GetCurrentScene())
                for (const std::shared_ptr<GameObject>& go : scene->GetAllGameObjects())
                    for (const std::shared_ptr<Component>& component : go->GetComponents())
                        objects.push_back(component);
        if (AssetDatabase* database = System<AssetDatabase>::GetInternal())
            for (const std::shared_ptr<Object>& object : database->LoadAll("autoTestScene.asset"))
                objects.push_back(object);
        for (const std::shared_ptr<Object>& object : objects)
            if (const auto component = std::dynamic_pointer_cast<TestInspectorComponent>(object))
                component->sameGameObjectPointerField.reset();
    }
};

/// The configuration value name as T; 0 or false when the key is not defined.
template <class T>
T CfgGet(std::string_view name)
{
    return ::CfgGet<T>(name, T{});
}
} // namespace

QX_BUILTIN_TEST(10, "test/empty", "")
{
}

QX_BUILTIN_TEST(20, "test/Engine Startup with engine and test assets", "")
{
    StartEngineOnce(EngineTestArgs::WithEngineAssets | EngineTestArgs::WithGUI | EngineTestArgs::WithAssets);
}

QX_BUILTIN_TEST(30, "test/Engine Startup headless with engine and test assets", "")
{
    StartEngineOnce(EngineTestArgs::WithEngineAssets | EngineTestArgs::WithAssets);
}

QX_BUILTIN_TEST(40, "test/Engine Startup with no assets", "")
{
    StartEngineOnce(EngineTestArgs::WithGUI);
}

QX_BUILTIN_TEST(50, "test/Engine Startup headless with no assets", "")
{
    StartEngineOnce(EngineTestArgs::None);
}

QX_BUILTIN_TEST(60, "test/Open empty scene", "")
{
    TestInEngine(
        EngineTestArgs::WithAssets, [] {}, [] { SceneManager::Get()->LoadScene("empty_scene.asset"); },
        [] { REQUIRE(SceneManager::Get()->GetCurrentScene() != nullptr); });
}

QX_BUILTIN_TEST(100, "test/Open engine without config", "")
{
    TestInEngine(EngineTestArgs::WithGUI | EngineTestArgs::NoConfig | EngineTestArgs::NoSettings,
                 [] { System<Engine>::GetInternal()->Quit(); });
}

QX_BUILTIN_TEST(110, "test/Open engine without config headless", "")
{
    TestInEngine(EngineTestArgs::NoConfig | EngineTestArgs::NoSettings, [] { System<Engine>::GetInternal()->Quit(); });
}

QX_BUILTIN_TEST(120, "test/Add game object to scene", "")
{
    TestInEngine(EngineTestArgs::None, [] {
        auto scene = std::make_shared<Scene>();
        scene->Init(false);
        REQUIRE(scene->GetAllGameObjects().size() == 0);

        auto go = std::make_shared<GameObject>();
        auto parentGo = std::make_shared<GameObject>();
        REQUIRE(go->GetParent() == nullptr);
        REQUIRE(parentGo->GetDirectChildren().size() == 0);

        go->SetParent(parentGo);
        REQUIRE(go->GetParent() == parentGo);
        REQUIRE(parentGo->GetDirectChildren().size() == 1);

        // Adding an object adds its children; removing it removes them.
        scene->AddGameObject(parentGo);
        REQUIRE(scene->GetAllGameObjects().size() == 2);
        scene->RemoveGameObject(parentGo);
        REQUIRE(scene->GetAllGameObjects().size() == 0);

        // A detached child stays in the scene as a root object.
        scene->AddGameObject(parentGo);
        go->SetParent(nullptr);
        REQUIRE(go->GetParent() == nullptr);
        REQUIRE(parentGo->GetDirectChildren().size() == 0);
        REQUIRE(scene->GetAllGameObjects().size() == 2);

        go->SetParent(parentGo);
        REQUIRE(go->GetParent() == parentGo);
        REQUIRE(parentGo->GetDirectChildren().size() == 1);
        REQUIRE(scene->GetAllGameObjects().size() == 2);

        // Removing a child from the scene detaches it and leaves the parent.
        scene->RemoveGameObject(go);
        REQUIRE(go->GetParent() == nullptr);
        REQUIRE(parentGo->GetDirectChildren().size() == 0);
        REQUIRE(scene->GetAllGameObjects().size() == 1);
        scene->Term();
    });
}

QX_BUILTIN_TEST(190, "test/Reload engine", "[headless]")
{
    // Whatever one engine leaves behind must not stop the next one from starting.
    for (int i = 0; i < 3; ++i)
        StartEngineOnce(EngineTestArgs::None);
}

QX_BUILTIN_TEST(200, "test/Cfg params", "[headless]")
{
    const char* argv[] = {exePathForTests.c_str(), "test_param=42", "headless=true", "--setcfg", "enableSettingsSave",
                          "false"};
    TestInEngineEx(6, argv, [] {
        REQUIRE(CfgGet<int>("test_param") == 42);
        REQUIRE(CfgGet<bool>("headless") == true);
    });
}

QX_BUILTIN_TEST(220, "test/Scene loading", "[headless]")
{
    TestInEngine(
        EngineTestArgs::WithAssets, [] {}, [] { SceneManager::Get()->LoadScene("autoTestScene.asset"); },
        [] {
            const OwnObjectReferenceBreaker breakCyclesAtEnd;
            const std::shared_ptr<Scene> scene = SceneManager::Get()->GetCurrentScene();
            REQUIRE(scene);
            LOG("Scene name is '%s'", SceneManager::Get()->GetCurrentScenePath().c_str());
            REQUIRE(SceneManager::Get()->GetCurrentScenePath() == "autoTestScene.asset");

            const std::shared_ptr<GameObject> testObject = scene->FindGameObjectByTag("Test object");
            REQUIRE(testObject);
            REQUIRE(testObject->transform());
            REQUIRE(testObject->GetComponent<TestInspectorComponent>());
            REQUIRE(testObject->GetComponent<TestInspectorComponent>()->intField == 41);
            REQUIRE(testObject->GetComponent<TestInspectorComponent>()->floatField == 0.f);

            const std::shared_ptr<GameObject> prefabInstance = scene->FindGameObjectByTag("GameObject instance");
            REQUIRE(prefabInstance);
            REQUIRE(prefabInstance->transform() == nullptr);
            REQUIRE(prefabInstance->GetComponent<TestInspectorComponent>());
            REQUIRE(prefabInstance->GetComponent<TestInspectorComponent>()->boolField);
            REQUIRE(prefabInstance->GetComponent<TestInspectorComponent>()->intField == 43);
            REQUIRE(prefabInstance->GetComponent<TestInspectorComponent>()->sameGameObjectPointerField == prefabInstance);
        });
}
