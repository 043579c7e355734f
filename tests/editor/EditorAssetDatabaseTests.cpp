// The editor's loading entry: what it answers is the asset database's own answer.

#include "EditorTestSupport.h"

#include "editor/EditorAssetDatabase.h"
#include "scene/GameObject.h"

#include <memory>
#include <vector>

using editor_tests::EditorRun;

TEST_CASE("EditorAssetDatabase forwards Load, Load<T> and LoadAll to the asset database", "[editor]")
{
    {
        // Without an engine: nothing to load from.
        qxtest::LogCapture log;
        // The braces end this capture before the engine starts, so the checks here concern only
        // the call made without one.
        CHECK(EditorAssetDatabase::Load("", nullptr) == nullptr);
        CHECK(log.Empty());
    }
    EditorRun run("editor-asset-database");
    // Written before the engine starts. The two objects differ in id and tag, so the LoadAll
    // section can tell both which objects it got and in which order.
    run.folder.WriteFile("game/other.asset", "GameObject$7:\n  tag: seven\nGameObject$8:\n  tag: eight\n");
    run.StartWithScene();
    REQUIRE(EditorAssetDatabase::Get());
    CHECK(EditorAssetDatabase::Get()->GetUpdateOrder() == 0);
    AssetDatabase& database = run.database();
    // Created after the start, so start-up messages are not counted. Catch2 runs the test case
    // from its top for each section, which gives each one a new engine and an empty log.
    qxtest::LogCapture log;

    SECTION("an empty address gives null without loading")
    {
        // The number of objects before the calls; an unchanged number afterwards shows that
        // nothing was added.
        const size_t loaded = database.assets.size();
        CHECK(EditorAssetDatabase::Load("", nullptr) == nullptr);
        CHECK(EditorAssetDatabase::Load<Scene>("") == nullptr);
        CHECK(database.assets.size() == loaded);
        CHECK(log.Empty());
    }
    SECTION("Load<Scene> of a scene is the database's own object")
    {
        const std::shared_ptr<Scene> scene = EditorAssetDatabase::Load<Scene>("levels/a.asset$1");
        REQUIRE(scene);
        // Comparing shared pointers compares addresses, so an equal copy of the scene would fail
        // here.
        CHECK(scene == std::static_pointer_cast<Scene>(database.Load("levels/a.asset$1", Scene::TypeOf())));
        CHECK(EditorAssetDatabase::Load("levels/a.asset$1", nullptr) == scene);
        CHECK(log.Empty());
    }
    SECTION("the address of a non-scene gives null and the warning")
    {
        CHECK(EditorAssetDatabase::Load<Scene>("levels/a.asset$2") == nullptr);
        CHECK(log.Count(LogLevel::Warning, "Failed to find asset of type Scene in 'levels/a.asset$2'") == 1);
        // With a null type there is no type name to print, and the warning shows "?" in its place.
        CHECK(EditorAssetDatabase::Load("levels/missing.asset$1", nullptr) == nullptr);
        CHECK(log.Count(LogLevel::Warning, "Failed to find asset of type ? in 'levels/missing.asset$1'") == 1);
    }
    SECTION("LoadAll gives the file's objects in order, loading it")
    {
        const std::vector<std::shared_ptr<Object>> objects = EditorAssetDatabase::LoadAll("other.asset");
        REQUIRE(objects.size() == 2);
        const auto seven = std::dynamic_pointer_cast<GameObject>(objects[0]);
        const auto eight = std::dynamic_pointer_cast<GameObject>(objects[1]);
        // The inner parentheses are needed: Catch2 cannot take apart an expression with && in it.
        REQUIRE((seven && eight));
        CHECK(seven->tag == "seven");
        CHECK(eight->tag == "eight");
        // Loading one address after LoadAll must give the object that LoadAll returned, not a
        // second instance of it.
        CHECK(EditorAssetDatabase::Load("other.asset$8", GameObject::TypeOf()) == objects[1]);
    }
}
