// The Editor's keys in a headless engine: F4 switching modes (pending without a scene, while
// paused), F6 and Shift+F6 reloading, left-only modifiers, F1 and SetEditorVisible, F5
// restarting, and the build triggers acted on once per press whatever the ticks per frame.

#include "EditorTestSupport.h"

#include "app/Engine.h"
#include "app/EngineMain.h"
#include "render/RenderInterfaces.h"
#include "serialization/DbgVars.h"

#include <algorithm>

using namespace editor_tests;

// The key press is held in a flag, because a mode switch needs a current scene to reload. The test
// follows that flag from the press to the request that uses it up.
TEST_CASE("F4 without a current scene stays pending until a scene is current", "[editor]")
{
    EditorRun e("f4-no-scene");
    e.Start();
    // Paused before the first tick: the first scene's load waits.
    e.editor().SetPaused(true);
    e.Press(SDL_SCANCODE_F4);
    REQUIRE_FALSE(e.CurrentScene());
    CHECK(e.editor().toggleEditMode);
    // A second frame without a scene shows that the flag outlasts the frame of the press.
    e.Frame();
    CHECK(e.editor().toggleEditMode);

    e.editor().SetPaused(false);
    e.Frame(); // the first scene loads for editing, and the pending switch is requested
    REQUIRE(e.CurrentScene());
    CHECK_FALSE(e.editor().toggleEditMode);
    // A cleared flag means the switch has been requested, not carried out. The play-mode scene is
    // current one frame later, under the same path.
    e.Frame();
    REQUIRE(e.CurrentScene());
    CHECK_FALSE(e.CurrentScene()->IsInEditMode());
    CHECK(e.manager().GetCurrentScenePath() == "levels/a.asset");
}

TEST_CASE("F4 while paused: into play mode with one granted tick, back to edit mode unpaused", "[editor]")
{
    EditorRun e("f4-paused");
    e.StartWithScene();
    REQUIRE(Editor::IsInEditMode());
    e.editor().SetPaused(true);
    // Starting has already run ticks, so the checks below compare with this count.
    const uint64_t ticks = Time::updatesCount();

    e.Press(SDL_SCANCODE_F4);
    // Loading needs a tick, which the pause would hold back for good, so the key also grants one.
    // Without it the request would stay pending.
    CHECK(e.editor().GetRequestPausedTicks() == 1);
    CHECK(e.manager().IsLoadRequested());
    // Half a second has room for many ticks, so a rise of exactly one shows that the grant sets
    // the number, not the elapsed time.
    e.Frame(500);
    CHECK(Time::updatesCount() == ticks + 1);
    REQUIRE(e.CurrentScene());
    CHECK_FALSE(e.CurrentScene()->IsInEditMode());
    CHECK(e.editor().IsPaused());
    // The grant is used up: the same long frame now adds no tick.
    e.Frame(500);
    CHECK(Time::updatesCount() == ticks + 1);

    // AC Back is the same key; leaving play mode unpauses.
    e.Press(SDL_SCANCODE_AC_BACK);
    // The pause ends with the key press, before edit mode is back, so the next frame can tick and
    // load without a grant.
    CHECK_FALSE(e.editor().IsPaused());
    e.Frame();
    CHECK(Editor::IsInEditMode());
}

TEST_CASE("F6 reloads once, left Shift+F6 switches constant reloading; right-hand modifiers are plain keys",
          "[editor]")
{
    EditorRun e("f6");
    e.StartWithScene();
    Editor& editor = e.editor();

    SECTION("Shift+F6 turns constant reloading on, F6 does not turn it off")
    {
        e.Press(SDL_SCANCODE_F6, {SDL_SCANCODE_LSHIFT});
        CHECK(editor.needConstantSceneReload);
        e.Press(SDL_SCANCODE_F6);
        CHECK(editor.needConstantSceneReload);
        // Every render update asks for a reload.
        e.Frame();
        // The frame has run with constant reloading on and a request is still pending after it. A
        // single reload, as in the next section, leaves none.
        CHECK(e.manager().IsLoadRequested());
        e.Press(SDL_SCANCODE_F6, {SDL_SCANCODE_LSHIFT});
        CHECK_FALSE(editor.needConstantSceneReload);
    }
    SECTION("right Shift+F6 reloads once in the current mode")
    {
        // Holding the old scene keeps its address from being reused, so the pointer comparison
        // below proves that a new scene was loaded.
        const std::shared_ptr<Scene> before = e.CurrentScene();
        e.Press(SDL_SCANCODE_F6, {SDL_SCANCODE_RSHIFT});
        CHECK_FALSE(editor.needConstantSceneReload);
        // The press has already turned this flag into a load request.
        CHECK_FALSE(editor.needSceneReload);
        CHECK(e.manager().IsLoadRequested());
        CHECK(e.manager().GetLastLoadRequestParams().isForEditing);
        e.Frame();
        CHECK_FALSE(e.manager().IsLoadRequested());
        REQUIRE(e.CurrentScene());
        CHECK(e.CurrentScene() != before);
        CHECK(e.CurrentScene()->IsInEditMode());
    }
    SECTION("right Ctrl+S does not save, left Ctrl+S does")
    {
        // This marks the path without changing the scene. The last check therefore relies on a
        // save writing text that differs from SceneText("a").
        Editor::SetDirty("levels/a.asset");
        e.Press(SDL_SCANCODE_S, {SDL_SCANCODE_RCTRL});
        CHECK(editor.HasUnsavedFiles());
        CHECK(e.folder.ReadFile("game/levels/a.asset") == SceneText("a"));
        e.Press(SDL_SCANCODE_S, {SDL_SCANCODE_LCTRL});
        CHECK_FALSE(editor.HasUnsavedFiles());
        CHECK(e.folder.ReadFile("game/levels/a.asset") != SceneText("a"));
    }
}

TEST_CASE("F6 while paused unloads every asset at once and reloads at the granted tick", "[editor]")
{
    EditorRun e("f6-paused");
    e.StartWithScene();
    // The pointer keeps the scene object alive after its asset is unloaded, so it can still be
    // looked up and compared.
    const std::shared_ptr<Scene> before = e.CurrentScene();
    REQUIRE(e.database().GetAssetFilePath(before) == "levels/a.asset");
    e.editor().SetPaused(true);

    e.Press(SDL_SCANCODE_F6);
    // An empty path shows that the database has dropped the asset at the press, although no tick
    // was granted.
    CHECK(e.database().GetAssetFilePath(before).empty());
    for (int i = 0; i < 3; ++i)
        e.Frame();
    CHECK(e.manager().IsLoadRequested());
    // Until a tick runs, the old scene stays current even though the database no longer knows it.
    CHECK(e.CurrentScene() == before);

    e.editor().SetRequestPausedTicks(1);
    e.Frame();
    CHECK_FALSE(e.manager().IsLoadRequested());
    REQUIRE(e.CurrentScene());
    CHECK(e.CurrentScene() != before);
    CHECK(e.CurrentScene()->IsInEditMode());
}

TEST_CASE("F1 and SetEditorVisible hide the editor in either mode", "[editor]")
{
    EditorRun e("f1");
    e.StartWithScene();
    REQUIRE(Editor::IsInEditMode());
    Editor& editor = e.editor();
    REQUIRE(editor.IsEditorVisible());
    REQUIRE(RenderInterfaces::IsGameViewInWindow());

    e.Press(SDL_SCANCODE_F1);
    // Despite its name, the flag also hides the editor in edit mode, which is the mode here.
    CHECK(dbg_hideEditorInPlayMode);
    CHECK_FALSE(editor.IsEditorVisible());
    e.Press(SDL_SCANCODE_F1);
    CHECK(editor.IsEditorVisible());

    editor.SetEditorVisible(false);
    CHECK_FALSE(editor.IsEditorVisible());
    CHECK_FALSE(editor.IsGameViewInWindow());
    // The renderer asks through its slot and gets the same answer.
    CHECK_FALSE(RenderInterfaces::IsGameViewInWindow());
    editor.SetEditorVisible(true);
    CHECK(RenderInterfaces::IsGameViewInWindow());
}

TEST_CASE("F5 restarts the engine without saving; the next editor starts afresh", "[editor]")
{
    // This flag is global and outlives both engines. It is cleared so that the check after F5
    // proves the key set it, and put back at the end for other tests.
    const bool savedRestartFlag = needToStartEngine;
    needToStartEngine = false;
    {
        EditorRun e("f5");
        e.StartWithScene();
        // A dirty path, a pause and a selection are the state that must not reach the next editor.
        Editor::SetDirty("levels/a.asset");
        e.editor().SetPaused(true);
        e.editor().SetSelectedObject(e.CurrentScene());

        e.Press(SDL_SCANCODE_F5);
        CHECK(needToStartEngine);
        // F5 leaves the quit pending, and the test ends the engine itself with Terminate.
        CHECK(Engine::Get()->IsQuitPending());
        e.Terminate();
        CHECK(e.folder.ReadFile("game/levels/a.asset") == SceneText("a"));

        engine_tests::EngineRun next({"scene=levels/a.asset"});
        REQUIRE(next.Initialize());
        REQUIRE(Editor::Get());
        CHECK_FALSE(Editor::Get()->IsPaused());
        CHECK_FALSE(Editor::Get()->GetSelectedObject());
        // Only what the new run's own start marked (settings objects created with defaults).
        CHECK(Editor::Get()->dirtyPaths.count("levels/a.asset") == 0);
        next.Terminate();
    }
    needToStartEngine = savedRestartFlag;
}

namespace
{
// Presses a trigger of the debug-variables window (the press is taken by the next fixed tick).
void PressTrigger(std::string_view path)
{
    std::vector<DbgVarBase*>& vars = DbgVarsSystem::GetVars();
    const auto found = std::find_if(vars.begin(), vars.end(), [&](const DbgVarBase* var) { return var->path == path; });
    // Stops the test on an unknown path before the end iterator is dereferenced.
    REQUIRE(found != vars.end());
    (*found)->toggleNextFrame = true;
}
} // namespace

TEST_CASE("A build trigger is acted on once per press, however many ticks a frame runs", "[editor]")
{
    EditorRun e("triggers", {"godMode=true"});
    e.folder.WriteFile("GameBuild/config.yaml", "a: 1\n");
    e.StartWithScene();
    // Capturing starts after the scene is up, so messages from starting are not counted.
    qxtest::LogCapture log;
    // GameBuild/settings.yaml is never written here, so a generation logs this error, and counting
    // the errors counts the generations.
    const auto generated = [&log] { return log.Count(LogLevel::Error, "Failed to read 'GameBuild/settings.yaml'"); };
    const auto embedsConfig = [&e] {
        // The five bytes are the text "a: 1\n" written to config.yaml above, so a match shows that
        // the generation went on past the missing settings file.
        return e.folder.ReadFile("GameBuild/embededData.h").find("const uint8_t config[]={0x61,0x3a,0x20,0x31,0x0a,};") !=
               std::string::npos;
    };

    SECTION("one tick followed by frames without ticks")
    {
        PressTrigger("Build/GenEmbeded");
        e.Frame(17);
        // Time stands still here, so no tick can end the pulse. Acting on its current value in
        // every render update would generate again in these two frames.
        e.Frame(0);
        e.Frame(0);
        CHECK(generated() == 1);
        CHECK(embedsConfig());
    }
    SECTION("three ticks in one frame, the pulse over before the render update")
    {
        PressTrigger("Build/GenEmbeded");
        // 50 ms holds three ticks: the pulse rises and falls within them, and a render update that
        // looked just at its current value would miss the press.
        e.Frame(50);
        CHECK(generated() == 1);
        e.Frame(50);
        CHECK(generated() == 1);
        CHECK(embedsConfig());
    }
    SECTION("the build trigger starts one build")
    {
        PressTrigger("Build/MakeBuild");
        e.Frame(50);
        // This section joins both cases: several ticks in one frame, then a frame without ticks,
        // then ticks again, with still one build started.
        e.Frame(0);
        CHECK(log.CountExact("Starting to make build") == 1);
        e.Frame(50);
        CHECK(log.CountExact("Starting to make build") == 1);
    }
}
