// The built-in cases that drive the editor through its user interface with simulated input:
// two fields of a test object edited in the inspector and both edits undone, and a folder and
// a scene made through the asset browser's menus and the scene opened by a double click.
//
// Each case queues one UI test on the ImGuiTestSystem's engine. The test function runs on the
// engine's own thread, taking turns with the main loop, so its requirements fail the UI test
// (the engine ends it at the throw) as well as the case; RequireNoImGuiTestErrors, called
// after every frame, then fails the case from the main thread, which unwinds the harness.

#include "app/Engine.h"
#include "assets/Resources.h"
#include "builtin/BuiltInTests.h"
#include "builtin/ImGuiTestSystem.h"
#include "builtin/TempTests.h"
#include "builtin/TestInEngine.h"
#include "editor/EditorAssetDatabase.h"
#include "editor/UndoSystem.h"
#include "scene/Scene.h"
#include "scene/SceneManager.h"

#include <catch2/catch.hpp>

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace qx
{
namespace
{
// The checks' texts name the engine's string type by this name.
using string = std::string;
} // namespace
} // namespace qx

namespace
{
/// The running UI test engine, or null when the editor runs none.
qx::uitest::TestEngine* UiTestEngine()
{
    const ImGuiTestSystem* system = System<ImGuiTestSystem>::GetInternal();
    return system ? system->GetImGuiTestEngine() : nullptr;
}

/// Once every queued UI test has finished, requires that each of them succeeded.
void RequireNoImGuiTestErrors()
{
    const qx::uitest::TestEngine* engine = UiTestEngine();
    if (!engine || !engine->IsTestQueueEmpty())
        return;
    int countTested = 0;
    int countSuccess = 0;
    engine->GetResult(countTested, countSuccess);
    REQUIRE(countTested == countSuccess);
}

/// Registers the cases' one UI test with function and queues it.
void QueueUiTest(std::function<void(qx::uitest::TestContext&)> function, int line)
{
    qx::uitest::TestEngine* engine = UiTestEngine();
    REQUIRE(engine);
    qx::uitest::Test* test = engine->RegisterTest("demo_test", "test1", std::move(function), __FILE__, line);
    engine->QueueTest(test);
}

void QuitEngine()
{
    System<Engine>::GetInternal()->Quit();
}

void InspectorEdits(qx::uitest::TestContext& ctx)
{
    const SelfReferenceBreaker breakCyclesAtEnd;
    // Selecting the object shows it in the inspector.
    ctx.ItemClick("/AssetBrowser/###assets/###resources/###test_object.asset/###TestObjectParented");

    Resources* resources = System<Resources>::GetInternal();
    REQUIRE(resources);
    const std::shared_ptr<TestObject> object = resources->Load<TestObject>("test_object.asset$TestObjectParented");
    REQUIRE(object);

    const int intToSet = 123;
    REQUIRE(object->intField2 != intToSet);
    const int originalIntValue = object->intField2;
    ctx.ItemInputValue("//Inspector/TestObject/##intField2/$$0", intToSet);
    REQUIRE(object->intField2 == intToSet);

    const char* stringToSet = "Hello, dear $test_viewer_name$";
    REQUIRE(object->defaultedStructField.nestedObjectField.stringField != qx::string(stringToSet));
    const std::string originalStringValue = object->defaultedStructField.nestedObjectField.stringField;
    ctx.ItemInputValue("/Inspector/TestObject/defaultedStructField/nestedObjectField/##stringField", stringToSet);
    REQUIRE(object->defaultedStructField.nestedObjectField.stringField == qx::string(stringToSet));

    // Each edit is one step: the first undo leaves the integer edited, the second the string restored.
    UndoSystem::Get()->UndoOneAction();
    REQUIRE(object->defaultedStructField.nestedObjectField.stringField == originalStringValue);
    REQUIRE(object->intField2 == intToSet);
    UndoSystem::Get()->UndoOneAction();
    REQUIRE(object->intField2 == originalIntValue);
    REQUIRE(object->defaultedStructField.nestedObjectField.stringField == originalStringValue);

    QuitEngine();
}

void SceneCreation(qx::uitest::TestContext& ctx)
{
    std::shared_ptr<Scene> scene = EditorAssetDatabase::Load<Scene>("new scenes folder/some new scene.asset");
    REQUIRE(scene == nullptr);

    ctx.ItemAction(qx::uitest::ItemActions::Click, "/AssetBrowser/###scratchAssets", 1);
    ctx.ItemAction(qx::uitest::ItemActions::Click, "//$FOCUSED/new folder");
    ctx.ItemInputValue("/create asset/file name", "new scenes folder");

    ctx.ItemAction(qx::uitest::ItemActions::Click, "/AssetBrowser/###scratchAssets/###new scenes folder", 1);
    ctx.MenuAction(qx::uitest::MenuActions::Click, "//$FOCUSED/new/Scene");
    ctx.ItemInputValue("/create asset/file name", "some new scene");

    scene = EditorAssetDatabase::Load<Scene>("new scenes folder/some new scene.asset");
    REQUIRE(scene != nullptr);
    REQUIRE(scene->GetAllGameObjects().size() != 0);
    REQUIRE(SceneManager::Get()->GetCurrentScene() != scene);

    // The load happens in the fixed tick the harness forces before the frame the action waits for.
    ctx.ItemAction(qx::uitest::ItemActions::DoubleClick,
                   "/AssetBrowser/###scratchAssets/###new scenes folder/###some new scene.asset");
    REQUIRE(SceneManager::Get()->GetCurrentScene() == scene);

    QuitEngine();
}
} // namespace

QX_BUILTIN_TEST(80, "test/Inspector edits", "")
{
    TestInEngine(
        EngineTestArgs::WithGUI | EngineTestArgs::WithAssets,
        [] {
            SceneManager::LoadSceneParams params("empty_scene.asset");
            params.isForEditing = true;
            SceneManager::Get()->LoadScene(params);
        },
        [] {
            REQUIRE(SceneManager::Get()->GetCurrentScene() != nullptr);
            QueueUiTest(&InspectorEdits, __LINE__);
        },
        EachFrame(&RequireNoImGuiTestErrors, -1));
}

QX_BUILTIN_TEST(90, "test/scene creation", "")
{
    TestInEngine(
        EngineTestArgs::WithEngineAssets | EngineTestArgs::WithGUI | EngineTestArgs::WithAssets,
        [] {
            REQUIRE(SceneManager::Get()->GetCurrentScene() != nullptr);
            QueueUiTest(&SceneCreation, __LINE__);
        },
        EachFrame(&RequireNoImGuiTestErrors, -1));
}
