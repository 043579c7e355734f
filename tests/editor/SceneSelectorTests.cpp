// The default scene and the scene selector: the first scene the engine opens, the selector's
// list, its clicks, and a choice becoming the default scene as one undo step while editing.

#include "EditorTestSupport.h"

#include "assets/UndoableAssetActions.h"
#include "scene/GameObject.h"

#include "editor/DbgSceneSelectionScreen.h"
#include "editor/EditorSettings.h"
#include "editor/UndoSystem.h"
#include "reflection/ReflectedMethod.h"
#include "serialization/EditorButtonAttribute.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using editor_tests::EditorRun;
using editor_tests::RunningUI;
using editor_tests::RunUiTest;

// The same file under two paths: this one is relative to the run's folder, for writing and reading
// it on disk, and kSettingsAsset lacks the leading "game/", as the keys of dirtyPaths do.
constexpr const char* kSettingsFile = "game/resources/settings/editor_only/EditorSettings.asset";
constexpr const char* kSettingsAsset = "resources/settings/editor_only/EditorSettings.asset";

/// The settings file naming scene as the default scene.
std::string SettingsText(const std::string& scene)
{
    // One test compares the saved file with this text as a whole, so the spacing and the final
    // newline have to match what the editor writes. For "levels/b.asset$1" the second line is "
    // defaultScene: levels/b.asset$1".
    return "EditorSettings$1:\n  defaultScene: " + scene + "\n";
}

DbgSceneSelectionScreen& Selector()
{
    DbgSceneSelectionScreen* selector = DbgSceneSelectionScreen::Get();
    REQUIRE(selector);
    return *selector;
}

/// The default scene as the editor settings' asset stores it (what a save writes); empty
/// without one. The live reference loses its address when its scene's file is unloaded.
std::string DefaultScene(EditorRun& run)
{
    REQUIRE(run.editor().settings);
    const qx::yaml::NodeRef entry = run.database().GetOriginalSerializedObjectNode(run.editor().settings);
    // The settings object must have a stored node, while a missing "defaultScene" key is a normal
    // result and comes back as an empty string.
    REQUIRE(entry.IsValid());
    const qx::yaml::NodeRef value = entry["defaultScene"];
    return value.IsValid() ? std::string(value.Val()) : std::string();
}

/// Opens the selector and draws it once.
void OpenSelector(EditorRun& run)
{
    // The window is enabled under its registered name, "scene selector", but ImGui knows it by its
    // title, "Scene selection". The frame is needed because the list is filled while drawing and a
    // click needs an item on screen.
    REQUIRE(RunningUI().SetWindowEnabled("scene selector", true));
    run.Frame();
}

/// Clicks the selector's item label (a row's label has its slashes escaped).
void Click(EditorRun& run, std::string label)
{
    // The inserted backslash moves the slash to at + 1, so the search goes on at at + 2; from at +
    // 1 it would find the same slash without end. In "levels/b.asset$1" the slash at 6 moves to 7
    // and the search resumes at 8.
    for (size_t at = label.find('/'); at != std::string::npos; at = label.find('/', at + 2))
        label.insert(at, "\\");
    const std::string ref = "Scene selection/" + label;
    CHECK(RunUiTest(run, [ref](qx::uitest::TestContext& ctx) { ctx.ItemClick(ref); }) == qx::uitest::TestStatus::Success);
}

/// Frames until the current scene is the asset path in the mode asked; false after 5.
bool SettleOn(EditorRun& run, const std::string& path, bool inEditMode)
{
    // The state is checked before each frame, so a scene that has already settled costs no frame,
    // and the function returns as soon as the state is seen. Callers that count ticks afterwards
    // rely on that.
    for (int i = 0; i < 5; ++i)
    {
        const std::shared_ptr<Scene> scene = run.CurrentScene();
        // A pending load request counts as not settled even when path and mode already match,
        // since the scene is still about to be replaced.
        if (scene && run.manager().GetCurrentScenePath() == path && scene->IsInEditMode() == inEditMode &&
            !run.manager().IsLoadRequested())
            return true;
        run.Frame();
    }
    return false;
}
} // namespace

TEST_CASE("EditorSettings binds SetCurrentSceneAsDefault as an inspector button", "[editor]")
{
    const std::vector<ReflectedMethod>& methods = EditorSettings::TypeOf()->GetMethods();
    const auto method = std::find_if(methods.begin(), methods.end(), [](const ReflectedMethod& m) {
        return std::string_view(m.name) == "SetCurrentSceneAsDefault";
    });
    REQUIRE(method != methods.end());
    CHECK(method->argsCount == 0);
    CHECK(method->returnType == nullptr);
    CHECK(std::any_of(method->attributes.begin(), method->attributes.end(),
                      [](const FunctionAttribute* a) { return dynamic_cast<const EditorButtonAttribute*>(a) != nullptr; }));
}

TEST_CASE("The first scene: the configuration's \"scene\" wins over the default scene, neither gives an empty scene",
          "[editor]")
{
    struct Case
    {
        // Whether the configuration written by EditorRun has the "scene" key, which names
        // levels/a.asset.
        bool sceneKey;
        // Null means that no settings file is written at all.
        const char* defaultScene;
        // The path without the object id: the default "levels/b.asset$1" opens as
        // "levels/b.asset".
        const char* expectedPath;
    };
    const Case cases[] = {
        {true, "levels/b.asset$1", "levels/a.asset"},
        {false, "levels/b.asset$1", "levels/b.asset"},
        {false, nullptr, ""},
    };
    for (const Case& c : cases)
    {
        CAPTURE(c.sceneKey, c.expectedPath);
        EditorRun run("first-scene", {}, c.sceneKey);
        // The files have to be in the folder before Start, because the first scene is chosen while
        // the editor starts. levels/a.asset is not written here, since EditorRun supplies it.
        run.folder.WriteFile("game/levels/b.asset", editor_tests::SceneText("b"));
        if (c.defaultScene)
            run.folder.WriteFile(kSettingsFile, SettingsText(c.defaultScene));
        run.Start();
        CHECK(Editor::GetFirstSceneName() == c.expectedPath);
        REQUIRE(SettleOn(run, c.expectedPath, true));
        // An empty name starts a new scene without objects (but the editor's hidden camera).
        if (!*c.expectedPath)
        {
            const std::vector<std::shared_ptr<GameObject>>& objects = run.CurrentScene()->gameObjectsSet.dense;
            CHECK(std::none_of(objects.begin(), objects.end(),
                               [](const auto& go) { return go != nullptr && go->tag != "EditorCamera"; }));
            CHECK(run.CurrentScene()->IsInEditMode());
        }
        // In the first case this still gives levels/b.asset$1 although levels/a.asset was opened:
        // starting with the configured scene leaves the stored default alone.
        CHECK(DefaultScene(run) == (c.defaultScene ? c.defaultScene : ""));
    }
}

TEST_CASE("Scene selector: F3, every scene asset and then the other \"knownScenes\" in configuration order", "[editor]")
{
    EditorRun run("selector-list", {"imguiFastTestEngineSpeed=true"});
    run.folder.WriteFile("game/levels/b.asset", editor_tests::SceneText("b"));
    // The object in this asset is a GameObject, not a scene, so the file must stay out of the
    // list.
    run.folder.WriteFile("game/levels/notScene.asset", "GameObject$1:\n  tag: x\n");
    // Appended to the configuration that EditorRun wrote. The temporary stream closes at the end
    // of the statement, so the text is on disk before the start. levels/b.asset$1 is already
    // listed as an asset and extra/z.asset comes twice, so the list gains just z and then c.
    std::ofstream(run.folder.Path() / "config.yaml", std::ios::app)
        << "knownScenes: [extra/z.asset, levels/b.asset$1, extra/c.asset, extra/z.asset]\n";
    run.StartWithScene();

    EditorUIImpl& ui = RunningUI();
    const EditorUIImpl::EditorWindowInfo* entry = ui.FindWindow("scene selector");
    REQUIRE(entry);
    CHECK(entry->window == &Selector());
    CHECK_FALSE(entry->isEnabled);
    CHECK(Selector().sceneAssets.empty());

    // The editor UI acts on a hotkey in the frame after the press.
    run.Press(SDL_SCANCODE_F3);
    run.Frame();
    CHECK(entry->isEnabled);
    const ImGuiWindow* window = ImGui::FindWindowByName("Scene selection");
    REQUIRE(window);
    // Finding the window is not enough, since ImGui keeps windows that are no longer drawn; it
    // must have been active in this frame or the one before.
    CHECK(window->LastFrameActive >= ImGui::GetFrameCount() - 1);
    CHECK(Selector().sceneAssets ==
          std::vector<std::string>{"levels/a.asset$1", "levels/b.asset$1", "extra/z.asset", "extra/c.asset"});

    // Filled once: a scene written later is not listed.
    run.folder.WriteFile("game/levels/c.asset", editor_tests::SceneText("c"));
    // The dirty cache lets the database see the new file, so a count of 4 shows that the selector
    // kept its own list, not that the database was out of date.
    run.database().cachedAllAssetsInfoDirty = true;
    run.Frame();
    CHECK(Selector().sceneAssets.size() == 4);
}

TEST_CASE("Scene selector: with no scenes the list stays empty, is searched at every draw, and Load does nothing",
          "[editor]")
{
    EditorRun run("selector-empty", {"imguiFastTestEngineSpeed=true"}, false);
    std::filesystem::remove(run.folder.Path() / "game/levels/a.asset");
    run.Start();
    REQUIRE(SettleOn(run, "", true));
    // Holding the pointer keeps the scene alive, so the comparison after the click cannot match a
    // new scene created at the same address.
    const std::shared_ptr<Scene> empty = run.CurrentScene();
    OpenSelector(run);
    CHECK(Selector().sceneAssets.empty());
    Click(run, "Load");
    CHECK(Selector().selectedScene.empty());
    CHECK_FALSE(run.manager().IsLoadRequested());
    CHECK(run.CurrentScene() == empty);

    run.folder.WriteFile("game/levels/late.asset", editor_tests::SceneText("late"));
    run.database().cachedAllAssetsInfoDirty = true;
    run.Frame();
    // Unlike a filled list, an empty one is searched again at the next draw, so the late scene
    // appears without reopening the window.
    CHECK(Selector().sceneAssets == std::vector<std::string>{"levels/late.asset$1"});
}

TEST_CASE("Scene selector: a choice loads in the editor's mode; while editing it is the default one tick later, "
          "as one undo step",
          "[editor]")
{
    for (const bool editing : {true, false})
    {
        CAPTURE(editing);
        EditorRun run("selector-choice", {"imguiFastTestEngineSpeed=true"});
        run.folder.WriteFile("game/levels/b.asset", editor_tests::SceneText("b"));
        run.folder.WriteFile(kSettingsFile, SettingsText("levels/a.asset$1"));
        run.StartWithScene();
        if (!editing)
        {
            run.Press(SDL_SCANCODE_F4);
            REQUIRE(SettleOn(run, "levels/a.asset", false));
        }
        REQUIRE(DefaultScene(run) == "levels/a.asset$1");
        UndoSystem& undo = *UndoSystem::Get();
        const int32_t doneBefore = undo.lastDoneAction;
        OpenSelector(run);

        // The first click selects, the second loads.
        Click(run, "levels/b.asset$1");
        CHECK(Selector().selectedScene == "levels/b.asset$1");
        CHECK(run.manager().GetCurrentScenePath() == "levels/a.asset");
        CHECK_FALSE(run.manager().IsLoadRequested());
        Click(run, "levels/b.asset$1");
        REQUIRE(SettleOn(run, "levels/b.asset", editing));
        if (!editing)
        {
            // Played: the default and the history stay.
            for (int i = 0; i < 3; ++i)
                run.Frame();
            // The three frames leave time for a change of the default to show, since in edit mode
            // it comes one tick after the load.
            CHECK(DefaultScene(run) == "levels/a.asset$1");
            CHECK(undo.lastDoneAction == doneBefore);
            CHECK(run.editor().dirtyPaths.count(kSettingsAsset) == 0);
            continue;
        }
        // SettleOn returns once the load has been performed, without running another frame, so
        // this frame is the tick in which the default changes.
        run.Frame();
        CHECK(DefaultScene(run) == "levels/b.asset$1");
        CHECK(run.editor().settings->defaultScene == run.CurrentScene());
        CHECK(undo.lastDoneAction == doneBefore + 1);
        CHECK(run.editor().dirtyPaths.count(kSettingsAsset) == 1);

        // Ctrl+S writes the settings; one undo gives the old default back.
        run.Press(SDL_SCANCODE_S, {SDL_SCANCODE_LCTRL});
        // The hotkey is handled in the frame after the press; without this one the file would
        // still hold the old default.
        run.Frame();
        CHECK(run.folder.ReadFile(kSettingsFile) == SettingsText("levels/b.asset$1"));
        // Saving added no step of its own: this undo goes from doneBefore + 1 back to doneBefore.
        REQUIRE(undo.UndoOneAction());
        CHECK(DefaultScene(run) == "levels/a.asset$1");
        CHECK(undo.lastDoneAction == doneBefore);
    }
}

TEST_CASE("Scene selector: the load request, and the default made in the fixed tick after the load", "[editor]")
{
    EditorRun run("selector-tick");
    run.folder.WriteFile("game/levels/b.asset", editor_tests::SceneText("b"));
    run.StartWithScene();
    REQUIRE(DefaultScene(run).empty());
    Selector().selectedScene = "levels/b.asset$1";
    Selector().LoadSelectedScene();

    REQUIRE(run.manager().IsLoadRequested());
    const LoadSceneParams& params = run.manager().GetLastLoadRequestParams();
    CHECK(params.isForEditing);
    CHECK(params.addType == LoadSceneParams::AddType::ReplacePrevious);
    CHECK(params.sceneName == "levels/b.asset$1");
    CHECK(params.scene == nullptr);
    CHECK_FALSE(params.readInputsFromFile);

    // The load is performed in the next fixed tick; the default changes in the one after.
    const uint64_t ticks = Time::updatesCount();
    run.Frame();
    // One frame must run exactly one fixed tick here, or the tick of the load and the tick of the
    // new default could not be told apart.
    REQUIRE(Time::updatesCount() == ticks + 1);
    CHECK(run.manager().GetCurrentScenePath() == "levels/b.asset");
    CHECK(DefaultScene(run).empty());
    CHECK(run.editor().settings->defaultScene == nullptr);
    run.Frame();
    REQUIRE(Time::updatesCount() == ticks + 2);
    CHECK(DefaultScene(run) == "levels/b.asset$1");
    CHECK(run.editor().settings->defaultScene == run.CurrentScene());
}

TEST_CASE("SetCurrentSceneAsDefault in play mode logs \"current scene is not an asset\" and changes nothing", "[editor]")
{
    EditorRun run("default-in-play");
    run.folder.WriteFile(kSettingsFile, SettingsText("levels/a.asset$1"));
    run.StartWithScene();
    run.Press(SDL_SCANCODE_F4);
    REQUIRE(SettleOn(run, "levels/a.asset", false));
    const int32_t doneBefore = UndoSystem::Get()->lastDoneAction;
    const std::shared_ptr<Scene> before = run.editor().settings->defaultScene;

    qxtest::LogCapture log;
    run.editor().SetCurrentSceneAsDefault();
    CHECK(log.CountExact("current scene is not an asset") == 1);
    CHECK(run.editor().settings->defaultScene == before);
    CHECK(UndoSystem::Get()->lastDoneAction == doneBefore);
    CHECK(run.editor().dirtyPaths.count(kSettingsAsset) == 0);
}

TEST_CASE("Scene selector: the edited scene's unsaved edits are saved before it is replaced, or it stays", "[editor]")
{
    EditorRun run("selector-unsaved");
    run.folder.WriteFile("game/levels/b.asset", editor_tests::SceneText("b"));
    run.StartWithScene();
    // In levels/a.asset, $1 is the scene and $2 an object in it. Load must return the very
    // instance that the open scene holds, or the edit below would change an object the scene does
    // not have.
    const std::shared_ptr<GameObject> object = run.database().Load<GameObject>("levels/a.asset$2");
    REQUIRE(object);
    REQUIRE(run.CurrentScene()->gameObjectsSet.Contains(object.get()));
    object->tag = "edited";
    // The tag is written first and the change registered afterwards; the asset then counts as
    // unsaved, which both sections depend on.
    editor_utils::undoable_actions::execute::ApplyFieldChange(object, "tag", nullptr);
    REQUIRE(run.editor().dirtyPaths.count("levels/a.asset") == 1);
    Selector().selectedScene = "levels/b.asset$1";
    qxtest::LogCapture log;

    SECTION("saved, then replaced")
    {
        Selector().LoadSelectedScene();
        // Checked without a frame in between: the save takes place inside LoadSelectedScene,
        // before the scene can be replaced.
        CHECK(run.folder.ReadFile("game/levels/a.asset").find("tag: edited") != std::string::npos);
        CHECK(run.manager().IsLoadRequested());
        CHECK(SettleOn(run, "levels/b.asset", true));
    }
    SECTION("not saved: no load, the edits stay")
    {
        // A directory with something inside takes the file's place, so a save can neither open the
        // path as a file nor rename another file over it.
        std::filesystem::remove(run.folder.Path() / "game/levels/a.asset");
        std::filesystem::create_directories(run.folder.Path() / "game/levels/a.asset/inside");
        Selector().LoadSelectedScene();
        CHECK(log.CountExact("Not loading 'levels/b.asset$1': edited assets could not be saved") == 1);
        CHECK_FALSE(run.manager().IsLoadRequested());
        run.Frame();
        run.Frame();
        CHECK(run.CurrentScene()->gameObjectsSet.Contains(object.get()));
        CHECK(run.editor().dirtyPaths.count("levels/a.asset") == 1);
        CHECK(DefaultScene(run).empty());
    }
}
