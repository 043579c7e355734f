// The engine's lifecycle: start-up and termination lines in order, refused second Init, an
// engine without implementation, the first scene request, the restart loop and its exit
// code, the hand-off to the test runner, and the release of interned texts.

#include <catch2/catch.hpp>

#include "EngineProbes.h"
#include "EngineTestSupport.h"

#include "app/EngineMain.h"
#include "app/GameLibrary.h"
#include "core/StringsStorage.h"
#include "editor/TinyProfilerUI.h"
#include "scene/Scene.h"
#include "scene/SceneManager.h"
#include "serialization/StringsStorageSystem.h"

#include <cstring>
#include <string>
#include <vector>

using namespace engine_tests;

namespace
{
// A global, because the runner is installed as a plain function pointer and cannot carry state of
// its own.
std::vector<std::string> g_runnerArguments;

// Copies the arguments, so they can be compared after the caller's array is gone. The 42 differs
// from the other results these tests expect or preset (0, -1 and -7), so it can only have come
// from here.
int RecordingRunner(int argc, const char** argv)
{
    g_runnerArguments.assign(argv, argv + argc);
    return 42;
}

/// Installs the recording test runner for one scope.
struct RunnerScope
{
    RunnerScope()
    {
        g_runnerArguments.clear();
        SetTestRunner(&RecordingRunner);
    }
    // Uninstalling matters beyond this scope: the test of a program without a runner relies on
    // none being installed.
    ~RunnerScope() { SetTestRunner(nullptr); }
};

/// Runs EngineMain with the arguments after the program path.
int RunEngineMain(std::vector<std::string> arguments)
{
    // The program path goes in before any pointer is taken, because inserting moves the strings
    // and would invalidate earlier c_str() results.
    arguments.insert(arguments.begin(), "quorvex_tests");
    std::vector<const char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    const int result = EngineMain(static_cast<int>(argv.size()), argv.data());
    // No EngineRun is involved here, so the calling thread's profiler is reset by hand, as that
    // fixture's destructor does.
    TinyProfilerResetThread();
    return result;
}

// What a statically registered library saw when it was terminated.
struct StaticLibraryObservation
{
    bool terminated = false;
    size_t internedCountAtTerm = 0;
    // A copy of the text, so it can still be compared after the storage has been released.
    std::string internedTextAtTerm;
};
StaticLibraryObservation g_observation;
// Set while an engine runs and null otherwise. Term reads the text through this pointer, which
// works only while the interned text is alive.
const char* g_internedDuringRun = nullptr;

class ObservingLibrary final : public GameLibrary
{
public:
    void Term() override
    {
        // The observations are taken before the base class terminates, at the moment when a
        // library may still use interned texts.
        g_observation.terminated = true;
        g_observation.internedCountAtTerm = StringsStorage::GetCount();
        g_observation.internedTextAtTerm = g_internedDuringRun ? g_internedDuringRun : "";
        GameLibrary::Term();
    }
    GameLibraryStaticStorage& GetStaticStorage() override { return GameLibraryStaticStorage::Get(); }
};

GameLibrary* CreateObservingLibrary()
{
    return new ObservingLibrary();
}
} // namespace

TEST_CASE("Start-up and termination log their lines in order", "[engine]")
{
    ScratchWorkingFolder folder("lifecycle-lines");
    qxtest::LogCapture log;
    EngineRun run;
    REQUIRE(run.Initialize());
    const int started = log.Find("Engine Init started");
    // Find gives a line's position in the capture, so 0 means that nothing was logged before this
    // line.
    CHECK(started == 0);
    CHECK(log.Find("All systems inited") > started);
    CHECK(log.Find("Engine Inited") > log.Find("All systems inited"));
    CHECK(run.engine->GetExePath() == "quorvex_tests");
    CHECK(Engine::GetCurrentPlatform() == Platform::Linux);

    // A second Init on the running engine is refused and leaves it running.
    CHECK_FALSE(run.Initialize());
    CHECK(log.CountExact("Engine::Init called twice") == 1);
    run.Tick();
    CHECK_FALSE(run.engine->IsQuitPending());

    // Earlier tests in the process may have left snapshots, so the check below looks for growth by
    // one and not for a fixed number.
    const size_t snapshots = TinyProfilerUI::GetSnapshots().size();
    run.Terminate();
    const int termStarted = log.Find("Engine Term started");
    CHECK(termStarted > log.Find("Engine Inited"));
    CHECK(log.Find("Term Engine", termStarted) > termStarted);
    // The last captured line has the index Size() - 1, so this also shows that nothing is logged
    // after it.
    CHECK(log.Find("Engine Terminated") == static_cast<int>(log.Size()) - 1);
    // The profile of the termination is kept under "Term".
    REQUIRE(TinyProfilerUI::GetSnapshots().size() == snapshots + 1);
    CHECK(TinyProfilerUI::GetSnapshots().back().name == "Term");
    CHECK_FALSE(TinyProfilerUI::GetSnapshots().back().events.empty());

    // Destroying a terminated engine logs nothing more.
    const size_t lines = log.Size();
    // The fixture's destructor resets the same pointer again, which does nothing once it is null.
    run.engine.reset();
    CHECK(log.Size() == lines);
}

TEST_CASE("An engine without implementation answers false and does nothing", "[engine]")
{
    Engine engine;
    engine.Quit();
    CHECK_FALSE(engine.IsQuitPending());
    CHECK_FALSE(engine.IsInRenderUpdate());
    engine.MainLoopTick(true);
    // Has to return by itself: without an implementation there is no quit request that could end
    // the loop.
    engine.MainLoop();
    engine.Terminate();
    CHECK(engine.impl == nullptr);
    TinyProfilerResetThread();
}

TEST_CASE("Start-up requests the first scene: by name, else a new empty scene, in edit mode by default",
          "[engine]")
{
    struct Case
    {
        std::vector<std::string> arguments;
        std::string sceneName;
        bool isForEditing;
    };
    const Case cases[] = {
        {{}, "", true},
        {{"scene=levels/one.scene"}, "levels/one.scene", true},
        {{"launchInEditMode=false"}, "", false},
        {{"scene=a.scene", "launchInEditMode=false"}, "a.scene", false},
        {{"launchInEditMode=maybe"}, "", true}, // unreadable counts as absent
    };
    for (const Case& c : cases)
    {
        CAPTURE(c.arguments);
        ScratchWorkingFolder folder("lifecycle-first-scene");
        EngineRun run(c.arguments);
        REQUIRE(run.Initialize());
        const SceneManager* sceneManager = SceneManager::Get();
        REQUIRE(sceneManager);
        REQUIRE(sceneManager->IsLoadRequested());
        // A reference into the scene manager, so the fields are checked before the tick performs
        // the request.
        const LoadSceneParams& params = sceneManager->GetLastLoadRequestParams();
        CHECK(params.sceneName == c.sceneName);
        // A named scene is requested by its name alone, with no scene object. Without a name the
        // request carries the new empty scene itself.
        CHECK((params.scene != nullptr) == c.sceneName.empty());
        CHECK(params.isForEditing == c.isForEditing);
        CHECK(params.addType == LoadSceneParams::AddType::ReplacePrevious);
        CHECK_FALSE(params.readInputsFromFile);
        // The request is only recorded: no scene is current and nothing is in edit mode until
        // the first tick performs it.
        CHECK(sceneManager->GetCurrentScene() == nullptr);
        CHECK_FALSE(Engine::IsEditorMode());
        run.Tick();
        CHECK_FALSE(sceneManager->IsLoadRequested());
        CHECK(sceneManager->GetCurrentScene() != nullptr);
        run.Terminate();
    }
}

TEST_CASE("EngineMain exits with -1 when a system fails to initialise, after terminating everything", "[engine]")
{
    ScratchWorkingFolder folder("lifecycle-main-failing");
    FakeClock clock;
    ProbeSystems probes;
    // Must follow the construction of ProbeSystems, whose constructor replaces the whole journal
    // and would clear this. ProbeLast has the highest update order of the probes, so the others
    // are already initialised when it fails.
    Journal().failInit = "ProbeLast";
    qxtest::LogCapture log;
    CHECK(RunEngineMain({}) == -1);
    // ProbeFirst has the lowest order, -3000, and is the last probe to be terminated, even though
    // the start-up was cut short.
    CHECK(Journal().events.back() == "Term ProbeFirst");
    CHECK(log.CountExact("Engine Terminated") == 1);
    CHECK(log.CountExact("Engine Init started") == 1); // no second pass
    CHECK(Engine::Get() == nullptr);
}

TEST_CASE("A restart requested during a run starts a second pass in the same process", "[engine]")
{
    ScratchWorkingFolder folder("lifecycle-restart");
    FakeClock clock;
    ProbeSystems probes;
    int pass = 0;
    Journal().onUpdate = [&](const std::string& name) {
        // The callback runs for every probe, so without this filter one tick would count several
        // times.
        if (name != "ProbeFirst")
            return;
        ++pass;
        // The first pass sets 3 and asks for a restart, the second sets 7 and asks for none.
        // EngineMain therefore returns 7, and the 3 is lost.
        if (pass == 1)
        {
            Engine::SetReturnCode(3);
            needToStartEngine = true;
        }
        else
        {
            Engine::SetReturnCode(7);
        }
        // Both passes have to quit: the restart flag takes effect only after the current main loop
        // has ended.
        Engine::Get()->Quit();
    };
    qxtest::LogCapture log;
    CHECK(RunEngineMain({}) == 7);
    CHECK(pass == 2);
    CHECK(log.CountExact("Engine Inited") == 2);
    CHECK(log.CountExact("Engine Terminated") == 2);
    // Two Init events for one probe show that the systems are initialised again in the second pass
    // and not carried over.
    CHECK(std::count(Journal().events.begin(), Journal().events.end(), "Init ProbeTieA") == 2);

    // The return code is reset for every pass: a pass that sets none exits with 0.
    Journal().onUpdate = [](const std::string& name) {
        if (name == "ProbeFirst")
            Engine::Get()->Quit();
    };
    // The run before ended with 7, so a code that was not reset would show up here.
    CHECK(RunEngineMain({}) == 0);
}

TEST_CASE("The test runner gets the command line only for a test option", "[engine]")
{
    struct Case
    {
        std::vector<std::string> arguments;
        bool runsTests;
        std::vector<std::string> runnerSees;
    };
    // "--run-all-tests" counts only as the first argument, and the runner sees an empty string in
    // its place. The other test options count at any position and are passed on unchanged,
    // together with everything around them.
    const Case cases[] = {
        {{"--run-all-tests", "-r", "xml"}, true, {"quorvex_tests", "", "-r", "xml"}},
        {{"x", "--run-all-tests"}, false, {}},
        {{"--list-tests"}, true, {"quorvex_tests", "--list-tests"}},
        {{"headless=true", "--break"}, true, {"quorvex_tests", "headless=true", "--break"}},
        {{"--quit", "--list-reporters"}, true, {"quorvex_tests", "--quit", "--list-reporters"}},
        {{"headless=true", "--quit"}, false, {}},
        {{}, false, {}},
    };
    RunnerScope runner;
    for (const Case& c : cases)
    {
        CAPTURE(c.arguments);
        // Cases that must not reach the runner expect an empty list, which arguments left by the
        // case before would spoil.
        g_runnerArguments.clear();
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.begin(), "quorvex_tests");
        std::vector<const char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(argument.c_str());
        // A value that no outcome produces: the check for 0 shows that result is written even when
        // no tests run.
        int result = -7;
        CHECK(TryRunTests(static_cast<int>(argv.size()), argv.data(), result) == c.runsTests);
        CHECK(result == (c.runsTests ? 42 : 0));
        CHECK(g_runnerArguments == c.runnerSees);
        // Checked only when the runner was called, since the global keeps its value from case to
        // case.
        if (c.runsTests)
            CHECK(exePathForTests == "quorvex_tests");
    }
    // The caller's command line itself is not changed.
    const char* argv[] = {"quorvex_tests", "--run-all-tests"};
    int result = 0;
    CHECK(TryRunTests(2, argv, result));
    // If the option were blanked in the caller's array, argv[1] would now be an empty string.
    CHECK(std::strcmp(argv[1], "--run-all-tests") == 0);
}

TEST_CASE("Without a built-in test runner a test option fails instead of starting the engine", "[engine]")
{
    qxtest::LogCapture log;
    const char* argv[] = {"quorvex_tests", "--list-tests"};
    int result = 0;
    // True means that the command line was dealt with and the engine must not start, not that
    // tests ran. The failure is reported through result.
    CHECK(TryRunTests(2, argv, result));
    CHECK(result == -1);
    CHECK(log.CountExact("No built-in test runner in this program") == 1);
}

TEST_CASE("Interned texts are released only after the game libraries are terminated", "[engine]")
{
    ScratchWorkingFolder folder("lifecycle-strings");
    // The old contents are read completely before WriteFile truncates the file, so the added line
    // extends the copied configuration.
    folder.WriteFile("config.yaml", folder.ReadFile("config.yaml") + "libraries: [EngineTestObservingLibrary]\n");
    // Registered before the engine starts, so that the name listed in config.yaml can be found.
    ScopedStaticLibrary library("EngineTestObservingLibrary", &CreateObservingLibrary);
    struct Case
    {
        const char* persistent;
        bool released;
    };
    // The persistent case runs first and leaves its texts interned. The second then has to release
    // those as well to bring the count down to 0.
    const Case cases[] = {{"true", false}, {"false", true}};
    for (const Case& c : cases)
    {
        CAPTURE(c.persistent);
        // Without a fresh observation, the flag set in the first case would satisfy the check in
        // the second.
        g_observation = StaticLibraryObservation();
        EngineRun run({std::string("persistentStringsStorage=") + c.persistent});
        REQUIRE(run.Initialize());
        g_internedDuringRun = StringsStorage::Get("interned during the run");
        run.Terminate();
        REQUIRE(g_observation.terminated);
        // When the library stops, every interned text is still there.
        CHECK(g_observation.internedCountAtTerm > 0);
        CHECK(g_observation.internedTextAtTerm == "interned during the run");
        CHECK((StringsStorage::GetCount() == 0) == c.released);
        // The request for a release must not outlast the run, or it would carry over into the next
        // engine of this process.
        CHECK_FALSE(StringsStorageSystem::IsReleaseRequested());
        // After a release the pointer refers to freed text, so it is cleared before another
        // library could read it in Term.
        g_internedDuringRun = nullptr;
    }
}
