// The scene manager: requests performed in the next fixed tick (before the scene's own
// update, the last request winning), the order of the switch events, play copies against
// edit-mode objects, the stack of paused scenes, requests made while a load is performed,
// the empty scene an unload starts, failed loads and the unload at termination.

#include <catch2/catch.hpp>

#include "assets/AssetTestSupport.h"
#include "app/EngineProbes.h"
#include "InputsRecorderStandIn.h"
#include "SceneTestSupport.h"
#include "TestLogCapture.h"

#include "assets/AssetDatabase.h"
#include "assets/UndoableAssetActions.h"
#include "editor/TinyProfilerUI.h"
#include "scene/Scene.h"
#include "scene/SceneManager.h"
#include "serialization/DbgVars.h"
#include "serialization/GameLibraryStaticStorage.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace scene_tests;

namespace
{
/// The text of a scene asset with one game object tagged tag that carries a probe.
std::string SceneText(const std::string& tag)
{
    // The layout matters to the character: the template test compares an emitted tree with this
    // text. The ids link the entries, the scene $1 listing the object $2, which lists the probe
    // $3.
    return "Scene$1:\n"
           "  gameObjects: [$2]\n"
           "GameObject$2:\n"
           "  tag: " +
           tag +
           "\n"
           "  components: [$3]\n"
           "Probe$3: {}\n";
}

/// Writes the fixture scenes "levels/<name>.asset" (tagged <name>) under folder.
void WriteScenes(const std::filesystem::path& folder)
{
    // The names double as tags, so a test can tell from TagOf which file a running scene came
    // from, even when it runs as a copy.
    for (const char* name : {"a", "b", "c"})
        assets_test::WriteFile(folder / "levels" / (std::string(name) + ".asset"), SceneText(name));
}

/// The tag of the scene's first game object; "<empty>" for a scene without objects, "<null>" for none.
std::string TagOf(const std::shared_ptr<Scene>& scene)
{
    if (!scene)
        return "<null>";
    const auto& objects = scene->GetAllGameObjects();
    // A null first entry counts as empty too, so the tag is read only from an object that exists.
    return objects.empty() || !objects.front() ? "<empty>" : objects.front()->tag;
}

/// The probe on the scene's first game object, or null.
Probe* ProbeOf(const std::shared_ptr<Scene>& scene)
{
    // Looks at the first component of the first object only, which is where SceneText puts the
    // probe. The pointer is not owning, so the caller has to keep the scene alive while using it.
    if (!scene || scene->GetAllGameObjects().empty())
        return nullptr;
    const auto& components = scene->GetAllGameObjects().front()->GetComponents();
    return components.empty() ? nullptr : dynamic_cast<Probe*>(components.front().get());
}

/// A process-wide asset database over a scratch folder holding the fixture scenes, and a
/// scene manager that loads through it.
struct ManagerFixture
{
    explicit ManagerFixture(const std::string& name)
        : workspace("scene-manager-" + name, "mountAssets: [game]\n")
    {
        // The scenes are written before the database starts, so the mounted folder is complete
        // when Init runs.
        WriteScenes("game");
        // The event list is shared by the whole process and may still hold entries of an earlier
        // test.
        Events().clear();
        REQUIRE(database.Init());
        // Code that asks for the process-wide database or manager must reach the members of this
        // fixture; otherwise the checks of a test would look at other objects than the ones at
        // work.
        REQUIRE(AssetDatabase::Get() == &database);
        REQUIRE(SceneManager::Get() == &manager);
    }
    ~ManagerFixture()
    {
        // Handlers of a test capture its locals, which are gone by now.
        manager.onBeforeSceneDisabled().UnsubscribeAll();
        manager.onAfterSceneDisabled.UnsubscribeAll();
        manager.onBeforeSceneEnabled.UnsubscribeAll();
        manager.onSceneLoaded.UnsubscribeAll();
        // PreTerm switches scenes once more and fires events while doing so, hence the handlers
        // are dropped first. The database ends after it, since the manager's scenes were loaded
        // through that database.
        manager.PreTerm();
        database.Term();
        Events().clear();
    }
    // The process-wide pointers lead to the members of this very object, and a copy would not be
    // what they point to.
    ManagerFixture(const ManagerFixture&) = delete;
    ManagerFixture& operator=(const ManagerFixture&) = delete;

    /// Records a request and performs it, as the next fixed tick would.
    void LoadNow(const LoadSceneParams& params)
    {
        // LoadScene only notes the request; the switch happens inside Update. Nothing else ticks
        // this manager, so a test decides exactly when a request is performed.
        manager.LoadScene(params);
        manager.Update();
    }
    /// A request for a fixture scene.
    static LoadSceneParams Params(const std::string& path, bool isForEditing = false,
                                  LoadSceneParams::AddType addType = LoadSceneParams::AddType::ReplacePrevious)
    {
        // With the defaults the scene is loaded for play and replaces the current one.
        LoadSceneParams params(path);
        params.isForEditing = isForEditing;
        params.addType = addType;
        return params;
    }

    // The order of the members is the order of their lifetimes. They are destroyed from the bottom
    // up, so the manager goes before the database it loads through, and the log capture and the
    // workspace outlast both.
    RegistryScope registry;
    assets_test::ScratchWorkspace workspace;
    qxtest::LogCapture log;
    AssetDatabase database;
    SceneManager manager;
};
} // namespace

// Runs the whole engine instead of ManagerFixture, because the place of the load among the other
// systems of a tick is what is being tested.
TEST_CASE("A scene request is performed in the next fixed tick, before the scene's own update", "[scene]")
{
    using namespace engine_tests;
    ScratchWorkingFolder folder("scene-manager-fixed-tick");
    // Opened for appending, so settings already in the file stay. The temporary stream closes at
    // the end of the statement, which puts the line on disk before the engine starts.
    std::ofstream(folder.Path() / "config.yaml", std::ios::app) << "mountAssets: [game]\n";
    WriteScenes(folder.Path() / "game");
    FakeClock clock;
    ProbeSystems probes;
    Events().clear();
    // Systems before and after the scene manager note which scene they see in each fixed tick.
    Journal().onUpdate = [](const std::string& name) {
        // The hook gets the name of each probe system that updates; only the two that stand around
        // the scene manager are of interest.
        if (name != "ProbeFirst" && name != "ProbeLast")
            return;
        const SceneManager* manager = SceneManager::Get();
        // A missing manager and a missing scene are both noted as "<null>".
        Events().push_back(name + " sees " + TagOf(manager ? manager->GetCurrentScene() : nullptr));
    };

    EngineRun run({"scene=levels/a.asset", "launchInEditMode=false"});
    REQUIRE(run.Initialize());
    SceneManager* manager = SceneManager::Get();
    REQUIRE(manager);
    // Initialization has only recorded the scene named on the command line. Without a tick there
    // is no current scene yet.
    CHECK(manager->IsLoadRequested());
    CHECK(manager->GetCurrentScene() == nullptr);

    run.Tick(true);
    // Guards the copy of the first four entries below, which would run past the end of a shorter
    // list.
    REQUIRE(Events().size() >= 4);
    // The load runs among the global systems, and the scene's own update follows them.
    CHECK(std::vector<std::string>(Events().begin(), Events().begin() + 4) ==
          std::vector<std::string>{"ProbeFirst sees <null>", ".OnEnable", "ProbeLast sees a", ".Update"});
    CHECK_FALSE(manager->IsLoadRequested());
    CHECK(manager->GetCurrentScenePath() == "levels/a.asset");

    // The snapshot appears one tick after the load: the first further tick adds it, and the
    // second, which loads nothing, must not add another.
    SECTION("the profiler window keeps the frame of the load once it has ended")
    {
        const auto named = [] {
            const auto& snapshots = TinyProfilerUI::GetSnapshots();
            return std::count_if(snapshots.begin(), snapshots.end(),
                                 [](const TinyProfilerUI::Snapshot& s) { return s.name == "Loading scene levels/a.asset"; });
        };
        // Counted relative to what is there already, since the snapshots are kept statically and
        // are not bound to this run.
        const auto before = named();
        run.Tick();
        CHECK(named() == before + 1);
        run.Tick();
        CHECK(named() == before + 1);
    }
    SECTION("of two requests before the tick, the last one wins")
    {
        // Keeps the old scene alive after the switch, so that its state can still be asked for.
        const std::shared_ptr<Scene> first = manager->GetCurrentScene();
        manager->LoadScene("levels/b.asset");
        manager->LoadScene("levels/c.asset");
        // Neither call has switched anything by itself; the old scene runs on until the tick.
        CHECK(manager->GetCurrentScene() == first);
        Events().clear();
        run.Tick(true);
        CHECK(TagOf(manager->GetCurrentScene()) == "c");
        CHECK_FALSE(first->IsInited());
        REQUIRE(Events().size() >= 5);
        // One disable and one enable stand between the two probes. Had "b" been started on the way
        // to "c", a second pair would show here.
        CHECK(std::vector<std::string>(Events().begin(), Events().begin() + 5) ==
              std::vector<std::string>{"ProbeFirst sees a", ".OnDisable", ".OnEnable", "ProbeLast sees c", ".Update"});
    }
    // Terminating comes before the clearing, so that events recorded during the shutdown do not
    // reach the next test.
    run.Terminate();
    Events().clear();
}

TEST_CASE("Scene switches fire their events in order", "[scene]")
{
    ManagerFixture f("events");
    // Declared after the fixture and thus destroyed before it, as is the pointer below. The
    // handlers hold references to both, which is why the fixture unsubscribes them before it stops
    // the manager.
    std::vector<std::string> seen;
    // Each event notes the current scene and whether the scene being switched is running.
    std::shared_ptr<Scene> previous;
    const auto note = [&](const char* name) {
        // The name is captured by value because the parameter of the outer lambda is gone by the
        // time the handler runs. The list and the previous scene are captured by reference, so a
        // handler sees their state at the moment of the event.
        return [&, name] {
            const std::shared_ptr<Scene> current = f.manager.GetCurrentScene();
            // Shown by identity, not by tag, so the expected lines prove that the very same scene
            // object is still current.
            const std::string shown = current && current == previous ? "previous" : TagOf(current);
            std::string line = std::string(name) + " current=" + shown;
            if (current)
                line += current->IsInited() ? " (inited)" : " (not inited)";
            if (previous)
                line += previous->IsInited() ? " previous inited" : " previous ended";
            seen.push_back(line);
        };
    };
    f.manager.onBeforeSceneDisabled().Subscribe(note("beforeDisabled"));
    f.manager.onAfterSceneDisabled.Subscribe(note("afterDisabled"));
    f.manager.onBeforeSceneEnabled.Subscribe(note("beforeEnabled"));
    f.manager.onSceneLoaded.Subscribe(note("loaded"));

    // The first load has no scene to disable and therefore fires two events, not four. As previous
    // is still null, its lines lack the closing part about the previous scene.
    f.LoadNow(ManagerFixture::Params("levels/a.asset"));
    CHECK(seen == std::vector<std::string>{"beforeEnabled current=a (not inited)", "loaded current=a (inited)"});
    // Set only now, so that the next switch is described relative to this scene.
    previous = f.manager.GetCurrentScene();
    seen.clear();

    struct Case
    {
        LoadSceneParams::AddType addType;
        std::vector<std::string> expected;
    };
    // In the replacing case the old scene stays current until it has ended: "afterDisabled" still
    // shows it, stopped, and "beforeEnabled" is the first event to show the new one, which is not
    // started until "loaded".
    const Case cases[] = {
        {LoadSceneParams::AddType::ReplacePrevious,
         {"beforeDisabled current=previous (inited) previous inited",
          "afterDisabled current=previous (not inited) previous ended",
          "beforeEnabled current=b (not inited) previous ended", "loaded current=b (inited) previous ended"}},
        // Pausing stops nothing: only the new scene's two events.
        {LoadSceneParams::AddType::PausePrevious,
         {"beforeEnabled current=b (not inited) previous inited", "loaded current=b (inited) previous inited"}},
    };
    for (const Case& c : cases)
    {
        CAPTURE(static_cast<int>(c.addType));
        // Catch runs the test case again for each section, so both cases start from a new fixture
        // with "a" loaded. The names have to differ for the sections to be told apart.
        SECTION(c.addType == LoadSceneParams::AddType::ReplacePrevious ? "replace" : "pause")
        {
            f.LoadNow(ManagerFixture::Params("levels/b.asset", false, c.addType));
            CHECK(seen == c.expected);
        }
    }
}

TEST_CASE("Play mode runs a copy of the scene asset, edit mode the asset's own object", "[scene]")
{
    ManagerFixture f("copy-or-own");
    SECTION("play")
    {
        f.LoadNow(ManagerFixture::Params("levels/a.asset", false));
        // Asking the database after the switch returns the object it has registered for the path,
        // to be compared with the one that runs.
        const std::shared_ptr<Scene> asset = f.database.Load<Scene>("levels/a.asset");
        REQUIRE(asset);
        const std::shared_ptr<Scene> current = f.manager.GetCurrentScene();
        REQUIRE(current);
        CHECK(current != asset);
        CHECK(TagOf(current) == "a");
        CHECK(current->IsInited());
        CHECK_FALSE(current->IsInEditMode());
        CHECK_FALSE(asset->IsInited()); // the asset itself is not started
        // The manager remembers the path of the request, although the running copy has no path in
        // the database, as the next check shows.
        CHECK(f.manager.GetCurrentScenePath() == "levels/a.asset");
        CHECK(f.database.GetAssetFilePath(current).empty());

        // Replacing a play copy leaves the asset loaded.
        f.LoadNow(ManagerFixture::Params("levels/b.asset", false));
        // Getting the same object back means the database did not read the file a second time.
        CHECK(f.database.Load<Scene>("levels/a.asset") == asset);
    }
    SECTION("edit")
    {
        f.LoadNow(ManagerFixture::Params("levels/a.asset", true));
        const std::shared_ptr<Scene> asset = f.database.Load<Scene>("levels/a.asset");
        REQUIRE(asset);
        // Editing works on the registered object itself, so changes made to the running scene are
        // changes to the asset.
        CHECK(f.manager.GetCurrentScene() == asset);
        CHECK(asset->IsInited());
        CHECK(asset->IsInEditMode());
        CHECK(f.manager.GetCurrentScenePath() == "levels/a.asset");

        // Replacing an edited scene unloads its asset, so the next load reads the file again.
        f.LoadNow(ManagerFixture::Params("levels/b.asset", true));
        CHECK_FALSE(asset->IsInited());
        // The test still holds the old object, so the empty path shows that the database let go of
        // it, not that it was destroyed.
        CHECK(f.database.GetAssetFilePath(asset).empty());
        const std::shared_ptr<Scene> again = f.database.Load<Scene>("levels/a.asset");
        REQUIRE(again);
        // The old object is still alive here, so the new one cannot have taken over its address
        // and the comparison is meaningful.
        CHECK(again != asset);
        CHECK(TagOf(again) == "a");
    }
    SECTION("a scene object given directly runs as a copy unless opened for editing")
    {
        // This scene was never in a file, which is why no path is reported for it once it runs.
        auto given = std::make_shared<Scene>();
        LoadSceneParams params(given);
        f.LoadNow(params);
        CHECK(f.manager.GetCurrentScene() != given);
        CHECK(f.manager.GetCurrentScenePath().empty());
        // The same request serves twice: the first load started a copy and left the given scene
        // alone, so it can now be opened itself.
        params.isForEditing = true;
        f.LoadNow(params);
        CHECK(f.manager.GetCurrentScene() == given);
    }
}

TEST_CASE("A paused scene resumes after an unload without a second Init", "[scene]")
{
    ManagerFixture f("pause-resume");
    // Covers both kinds of paused scene. The one on top is loaded for play in either case, so only
    // the scene underneath varies.
    struct Case
    {
        bool isForEditing;
        std::string resumedPath;
        int enables; // components of an edited scene are not enabled
    };
    // A play copy is no asset, so its path is empty once it runs again.
    const Case cases[] = {{false, "", 1}, {true, "levels/a.asset", 0}};
    for (const Case& c : cases)
    {
        SECTION(c.isForEditing ? "edit" : "play")
        {
            f.LoadNow(ManagerFixture::Params("levels/a.asset", c.isForEditing));
            const std::shared_ptr<Scene> paused = f.manager.GetCurrentScene();
            // Stays valid through the test because the paused scene, which owns the probe, is held
            // above.
            Probe* pausedProbe = ProbeOf(paused);
            REQUIRE(pausedProbe);
            CHECK(pausedProbe->enables == c.enables);

            f.LoadNow(ManagerFixture::Params("levels/b.asset", false, LoadSceneParams::AddType::PausePrevious));
            const std::shared_ptr<Scene> top = f.manager.GetCurrentScene();
            CHECK(TagOf(top) == "b");
            CHECK(paused->IsInited());
            // Both scenes are on the stack and both are running: pausing leaves the lower one
            // initialized, and its probe sees no disable.
            CHECK(f.manager.GetScenesStack().size() == 2);
            CHECK(f.manager.GetAllInitedScenes().size() == 2);
            CHECK(pausedProbe->disables == 0);

            // Unloading is a request like loading and also waits for the next Update.
            f.manager.UnloadScene();
            f.manager.Update();
            CHECK(f.manager.GetCurrentScene() == paused);
            CHECK(paused->IsInited());
            // A stop and restart would show as two enables and one disable in the play case. In
            // the edit case both counts are 0 throughout, so there the state of the scene has to
            // tell.
            CHECK(pausedProbe->enables == c.enables);
            CHECK(pausedProbe->disables == 0);
            CHECK_FALSE(top->IsInited());
            CHECK(f.manager.GetCurrentScenePath() == c.resumedPath);
            // The entry of the unloaded scene is gone, leaving the resumed one alone on the stack.
            CHECK(f.manager.GetScenesStack().size() == 1);
            // The empty scene the unload started ended when the paused scene took over.
            CHECK(f.manager.GetAllInitedScenes() == std::vector<std::shared_ptr<Scene>>{paused});
        }
    }
}

TEST_CASE("A load requested while a load is performed is performed next", "[scene]")
{
    ManagerFixture f("nested-request");
    int loads = 0;
    f.manager.onSceneLoaded.Subscribe([&] {
        // Only the first load asks for another. Without the count, the event of "b" would request
        // "b" again and a load would stay pending after each Update.
        if (++loads == 1)
            f.manager.LoadScene("levels/b.asset");
    });
    f.LoadNow(ManagerFixture::Params("levels/a.asset"));
    // The request from inside the handler was not performed on the spot: "a" finished loading
    // first. Nor did the end of that load wipe the new request, as the next two checks show.
    CHECK(TagOf(f.manager.GetCurrentScene()) == "a");
    CHECK(f.manager.IsLoadRequested());
    CHECK(f.manager.GetLastLoadRequestParams().sceneName == "levels/b.asset");

    // The second Update picks up the nested request without a further call to LoadScene, and its
    // own event brings the count to 2.
    f.manager.Update();
    CHECK(TagOf(f.manager.GetCurrentScene()) == "b");
    CHECK(f.manager.GetCurrentScenePath() == "levels/b.asset");
    CHECK_FALSE(f.manager.IsLoadRequested());
    CHECK(loads == 2);
}

TEST_CASE("The empty scene an unload leaves current ends when the next load replaces it", "[scene]")
{
    ManagerFixture f("unload-empty");
    f.LoadNow(ManagerFixture::Params("levels/a.asset"));
    const std::shared_ptr<Scene> loaded = f.manager.GetCurrentScene();
    f.manager.UnloadScene();
    f.manager.Update();
    // With nothing paused underneath, the unload leaves a real, started scene in place, so code
    // that asks for the current scene does not get null.
    const std::shared_ptr<Scene> empty = f.manager.GetCurrentScene();
    REQUIRE(empty);
    CHECK(empty != loaded);
    // TagOf would give "<null>" without a scene; "<empty>" means that there is one and it holds no
    // objects.
    CHECK(TagOf(empty) == "<empty>");
    CHECK(empty->IsInited());
    CHECK_FALSE(loaded->IsInited());
    CHECK(f.manager.GetCurrentScenePath().empty());

    f.LoadNow(ManagerFixture::Params("levels/b.asset"));
    CHECK(TagOf(f.manager.GetCurrentScene()) == "b");
    CHECK_FALSE(empty->IsInited());
    // Comparing the whole list shows that neither the unloaded "a" nor the empty scene was left
    // behind in it.
    CHECK(f.manager.GetAllInitedScenes() == std::vector<std::shared_ptr<Scene>>{f.manager.GetCurrentScene()});
    CHECK(f.manager.GetScenesStack().size() == 1);
}

TEST_CASE("A scene that cannot be loaded leaves an empty scene current with one error", "[scene]")
{
    ManagerFixture f("missing");
    // Some other scene gets the focus first, so the last check below can tell a focus that was
    // moved from one that was never set.
    f.manager.SetFocusedScene(std::make_shared<Scene>());
    // The fixture writes only "a", "b" and "c", so this path leads to no file.
    f.LoadNow(ManagerFixture::Params("levels/missing.asset"));
    CHECK(f.log.Count(LogLevel::Error, "Failed to load scene 'levels/missing.asset'") == 1);
    const std::shared_ptr<Scene> current = f.manager.GetCurrentScene();
    REQUIRE(current);
    // A failed load ends as an unload does, with a started scene that has no objects and no path.
    CHECK(TagOf(current) == "<empty>");
    CHECK(current->IsInited());
    CHECK(f.manager.GetCurrentScenePath().empty());
    CHECK(f.manager.GetScenesStack().size() == 1);
    // A focused scene set before the load gives way to the new current scene.
    CHECK(f.manager.GetFocusedScene() == current);
}

TEST_CASE("Scene manager bookkeeping of started scenes and termination", "[scene]")
{
    ManagerFixture f("bookkeeping");
    SECTION("OnSceneTerm of a scene that was never started changes nothing")
    {
        f.LoadNow(ManagerFixture::Params("levels/a.asset"));
        const auto before = f.manager.GetAllInitedScenes();
        // The scene is not on the list, so removing it must find nothing and leave the entry of
        // the running scene alone.
        f.manager.OnSceneTerm(std::make_shared<Scene>());
        CHECK(f.manager.GetAllInitedScenes() == before);
    }
    SECTION("PreTerm stops the running scene at once and drops the onSceneLoaded handlers")
    {
        f.LoadNow(ManagerFixture::Params("levels/a.asset"));
        const std::shared_ptr<Scene> running = f.manager.GetCurrentScene();
        int loadedCalls = 0;
        // Subscribed after the load of "a", so the count starts with what PreTerm itself causes.
        f.manager.onSceneLoaded.Subscribe([&] { ++loadedCalls; });
        f.manager.PreTerm();
        // No Update is needed here: unlike a load request, PreTerm ends the scene within the call.
        CHECK_FALSE(running->IsInited());
        CHECK(TagOf(f.manager.GetCurrentScene()) == "<empty>");
        CHECK(f.manager.GetCurrentScene()->IsInEditMode());
        // Switching to the closing empty scene still reports one load. The handlers are dropped
        // after that, so the load of "b" below leaves the count at 1.
        CHECK(loadedCalls == 1);
        f.LoadNow(ManagerFixture::Params("levels/b.asset"));
        CHECK(loadedCalls == 1);
    }
}

TEST_CASE("A scene started and stopped outside the manager is listed while it runs and released after", "[scene]")
{
    ManagerFixture f("outside");
    auto scene = std::make_shared<Scene>();
    // Watches the scene without owning it, so that it can tell when the last owner is gone.
    const std::weak_ptr<Scene> watch = scene;
    // Counts instead of searching, so a scene listed twice would show as 2.
    const auto listed = [&](const std::shared_ptr<Scene>& which) {
        const auto& inited = f.manager.GetAllInitedScenes();
        return std::count(inited.begin(), inited.end(), which);
    };
    // Started directly, without a request to the manager: Init alone puts the scene on the list.
    scene->Init(false);
    CHECK(listed(scene) == 1);
    // A second Init of a running scene lists it no second time.
    scene->Init(false);
    CHECK(listed(scene) == 1);
    scene->Term();
    CHECK(listed(scene) == 0);
    scene.reset();
    // The test has given up its own pointer, so an entry left anywhere in the manager would keep
    // the scene alive and fail this check.
    CHECK(watch.expired());

    SECTION("scenes the manager starts are listed once and leave the list when replaced")
    {
        f.LoadNow(ManagerFixture::Params("levels/a.asset"));
        const std::shared_ptr<Scene> first = f.manager.GetCurrentScene();
        REQUIRE(first);
        CHECK(listed(first) == 1);
        f.LoadNow(ManagerFixture::Params("levels/b.asset"));
        CHECK(listed(first) == 0);
        CHECK(listed(f.manager.GetCurrentScene()) == 1);
    }
    SECTION("a scene only the manager's list holds ends its Term whole and is released after")
    {
        // Once the local pointer is reset, the manager's list is the last owner. Term takes the
        // scene off that list and so releases it, yet must run to its end before the object goes
        // away.
        auto listedOnly = std::make_shared<Scene>();
        const std::weak_ptr<Scene> listedWatch = listedOnly;
        listedOnly->Init(false);
        Scene* raw = listedOnly.get();
        listedOnly.reset();
        REQUIRE_FALSE(listedWatch.expired());
        // From here on the raw pointer no longer leads to an object; only the weak pointer may be
        // asked.
        raw->Term();
        CHECK(listedWatch.expired());
        // The entry has to be removed, not just reset, so no null pointer may remain in the list.
        CHECK(std::count(f.manager.GetAllInitedScenes().begin(), f.manager.GetAllInitedScenes().end(), nullptr) == 0);
    }
    SECTION("a scene no shared pointer holds runs without being listed")
    {
        const size_t before = f.manager.GetAllInitedScenes().size();
        // Lives on the stack, so no shared pointer can be had from it, and the list, which holds
        // shared pointers, cannot take it. Init and Term still have to work.
        Scene local;
        local.Init(false);
        CHECK(f.manager.GetAllInitedScenes().size() == before);
        local.Term();
        CHECK(f.manager.GetAllInitedScenes().size() == before);
    }
}

namespace
{
/// An editor stand-in that keeps the steps recorded; copies are whole-tree edits.
class CopyRecordingHost : public editor_utils::IAssetActionsHost
{
public:
    // There is one host for the whole process. The destructor sets it to none instead of restoring
    // an earlier one, so two of these must not overlap.
    CopyRecordingHost() { editor_utils::SetAssetActionsHost(this); }
    ~CopyRecordingHost() override { editor_utils::SetAssetActionsHost(nullptr); }
    void SetDirty(std::string_view) override {}
    void AddDoneAction(std::unique_ptr<editor_utils::UndoableAction> action) override
    {
        // Other kinds of steps fail the cast and are only stored. The path is copied out here
        // because the action is moved away below.
        if (const auto* edit = dynamic_cast<const editor_utils::UndoableInspectorEdit*>(action.get()); edit && edit->applyToFullTree)
            copies.push_back(std::string(edit->uid.GetFullPath()));
        done.push_back(std::move(action));
    }
    // Steps are kept one by one, so there is no grouping to open or close.
    void BeginAtomicAction() override {}
    void EndAtomicAction() override {}
    std::vector<std::unique_ptr<editor_utils::UndoableAction>> done;
    std::vector<std::string> copies;
};
} // namespace

TEST_CASE("A new scene asset starts as a copy of the empty-scene template", "[scene]")
{
    // The lookup is by exactly this attribute type, which makes the downcast valid. A failed
    // lookup stays null through the cast and is caught by the next line.
    const auto* attribute = static_cast<const DefaultObjectCreatorAttribute*>(
        Scene::TypeOf()->FindAttribute(DefaultObjectCreatorAttribute::TypeOf()));
    REQUIRE(attribute);
    CHECK(attribute->defaultCreator == &CreateDefaultScene);

    ManagerFixture f("default-scene");
    // Declared after the fixture, so the host is withdrawn before the manager and the database
    // end.
    CopyRecordingHost host;
    SECTION("with the template: its contents are copied over the new file, as an editor edit")
    {
        // The template lies inside the mounted folder, so its path within the database is the
        // constant without "game".
        assets_test::WriteFile(std::filesystem::path("game") / std::string(kDefaultSceneTemplatePath), SceneText("template"));
        // The null parent is what makes this a new asset. The path is given twice, once as the
        // database names it and once as the file on disk.
        editor_utils::undoable_actions::execute::AddObjectToAsset("levels/new.asset", std::make_shared<Scene>(), nullptr,
                                                                  "game/levels/new.asset");
        CHECK(host.copies == std::vector<std::string>{"levels/new.asset"});
        const std::shared_ptr<qx::yaml::Tree> copied = f.database.GetOriginalSerializedAssetTree("levels/new.asset");
        REQUIRE(copied);
        // The whole text is compared, so the ids of the template are taken over along with its
        // contents.
        CHECK(qx::yaml::EmitToString(copied->Root()) == SceneText("template"));
    }
    SECTION("without the template: nothing is copied, nothing is reported")
    {
        editor_utils::undoable_actions::execute::AddObjectToAsset("levels/new.asset", std::make_shared<Scene>(), nullptr,
                                                                  "game/levels/new.asset");
        CHECK(host.copies.empty());
        CHECK(f.log.Count(LogLevel::Error, "default_empty_scene") == 0);
    }
    SECTION("an object added below a parent is no new asset: the creator does not run")
    {
        // The template is present here, so an empty list of copies can only come from the parent,
        // not from a missing template.
        assets_test::WriteFile(std::filesystem::path("game") / std::string(kDefaultSceneTemplatePath), SceneText("template"));
        const std::shared_ptr<Scene> parent = f.database.Load<Scene>("levels/a.asset");
        REQUIRE(parent);
        editor_utils::undoable_actions::execute::AddObjectToAsset("levels/a.asset", std::make_shared<Scene>(), parent,
                                                                  "game/levels/a.asset");
        CHECK(host.copies.empty());
    }
}

TEST_CASE("A scene outside the mounted folders loads from the archive named after its file", "[scene]")
{
    ManagerFixture f("archive");
    // The archive is named after the file without its folder or extension: "levels/lost.asset" is
    // looked for in "lost.zip", where its entry carries the prefix "assets/". No such file is
    // written under "game", so the archive is the only source.
    assets_test::WriteZip("lost.zip", {{"assets/levels/lost.asset", SceneText("lost")}});
    f.LoadNow(ManagerFixture::Params("levels/lost.asset"));
    CHECK(TagOf(f.manager.GetCurrentScene()) == "lost");
    CHECK(f.manager.GetCurrentScenePath() == "levels/lost.asset");
    CHECK(f.log.Count(LogLevel::Error, "Failed to load scene") == 0);
}

namespace
{
/// Registers the recorder stand-in as a scene system while it lives.
struct RecorderRegistration
{
    // Runs before the member is destroyed, so the process-wide list does not keep the address of a
    // dead registrator. Without this, later tests would start scenes from it.
    ~RecorderRegistration()
    {
        auto& list = GameLibraryStaticStorage::Get().sceneSystemRegistrators;
        list.erase(std::remove(list.begin(), list.end(), &registrator), list.end());
    }
    SceneSystemRegistrator<InputsRecorderStandIn> registrator{"InputsRecorderStandIn"};
};

/// Turns "Inputs/read from file" on while it lives.
struct ReadInputsFromFile
{
    // The variable is global. The destructor switches it off without regard to its earlier value,
    // which suits tests that start with it off.
    ReadInputsFromFile() { dbg_readInputsFromFile = true; }
    ~ReadInputsFromFile() { dbg_readInputsFromFile = false; }
};
} // namespace

TEST_CASE("A load that asks for the replay switches its scene's recorder without the debug variable", "[scene]")
{
    ManagerFixture f("read-inputs-param");
    // Were the debug variable on, the replay could not be traced to the request alone.
    REQUIRE_FALSE(dbg_readInputsFromFile);
    // The closing false shows that the setting belongs to one request: the scene after a replaying
    // one records again.
    for (const bool asks : {false, true, false})
    {
        INFO("asks " << asks);
        SceneManager::LoadSceneParams params = ManagerFixture::Params("levels/a.asset", false);
        params.readInputsFromFile = asks;
        f.LoadNow(params);
        const std::shared_ptr<Scene> scene = f.manager.GetCurrentScene();
        REQUIRE(scene);
        // Looked up by the base type, so this finds the recorder whatever its concrete class is.
        const auto* inputs = scene->GetSystem<GlobalInputsState>();
        REQUIRE(inputs);
        CHECK(inputs->IsReading() == asks);
    }
    SECTION("never for editing")
    {
        SceneManager::LoadSceneParams params = ManagerFixture::Params("levels/a.asset", true);
        // The request asks for the replay, yet a scene opened for editing must ignore it.
        params.readInputsFromFile = true;
        f.LoadNow(params);
        REQUIRE(f.manager.GetCurrentScene());
        CHECK_FALSE(f.manager.GetCurrentScene()->GetSystem<GlobalInputsState>()->IsReading());
    }
}

TEST_CASE("Inputs/read from file switches a played scene's input recorder to replaying", "[scene]")
{
    ManagerFixture f("read-inputs");
    // Stays on for the whole test and goes off before the fixture is taken down, also when a check
    // ends the test early.
    ReadInputsFromFile readInputs;
    SECTION("the engine's recorder of a played scene is switched to replaying, without a warning")
    {
        f.LoadNow(ManagerFixture::Params("levels/a.asset", false));
        const std::shared_ptr<Scene> scene = f.manager.GetCurrentScene();
        REQUIRE(scene);
        const auto* inputs = scene->GetSystem<GlobalInputsState>();
        REQUIRE(inputs);
        CHECK(inputs->IsReading());
        CHECK(f.log.Count(LogLevel::Warning, "no input recorder") == 0);
    }
    SECTION("a recorder is switched on play loads only")
    {
        RecorderRegistration recorder;
        // The variable stays on throughout, so only the kind of load decides. The edit load in the
        // middle shows that a replaying scene before it has no effect, and the last one that play
        // loads still switch afterwards.
        for (const bool editing : {false, true, false})
        {
            INFO("editing " << editing);
            f.LoadNow(ManagerFixture::Params("levels/a.asset", editing));
            const std::shared_ptr<Scene> scene = f.manager.GetCurrentScene();
            REQUIRE(scene);
            const auto* inputs = scene->GetSystem<GlobalInputsState>();
            REQUIRE(inputs);
            CHECK(inputs->IsReading() == !editing);
        }
        CHECK(f.log.Count(LogLevel::Warning, "no input recorder") == 0);
    }
    // Stands outside the sections, so it is checked after each of them.
    CHECK(f.log.Count(LogLevel::Error) == 0);
}
