// The in-engine test harness of the built-in tests: the command lines it builds, the order
// of ticks and frame functions, the scratch folders, and how a run ends on every way out.
#include "BuiltInTestSupport.h"

#include "builtin/TestInEngine.h"
#include "TestLogCapture.h"

#include <catch2/catch.hpp>

#include <cstring>
#include <string>
#include <vector>

using namespace builtin_tests;

namespace
{
using A = EngineTestArgs;

// One row of the table below: a flag combination and the whole argument list it has to produce.
// Whole lists are compared, so an added, missing or reordered argument fails the row.
struct ArgumentCase
{
    // EngineTestArgs values joined with bitwise or; None stands for no flag at all.
    int flags;
    // The rows show how flags interact. WithGUI drops the "--setcfg headless true" triple, and
    // NoSettings puts "--settings_path" with an empty value ahead of "--config_path". The two
    // asset flags together choose one of four config files, but NoConfig overrides both and leaves
    // the path empty. For example, WithGUI | WithAssets gives config_assets.yaml without the
    // headless triple, and adding NoConfig turns that file name into "".
    std::vector<std::string> expected;
};

// Every combination of the five flags; "EXE" stands for exePathForTests.
const std::vector<ArgumentCase> argumentCases = {
        {A::None, {"EXE", "--setcfg", "headless", "true", "--config_path", "config_no_assets.yaml", "--setcfg", "enableSettingsSave", "false", "--setcfg", "linuxDisplayServer", "x11"}},
        {A::WithEngineAssets, {"EXE", "--setcfg", "headless", "true", "--config_path", "config_with_engine_assets_only.yaml", "--setcfg", "enableSettingsSave", "false", "--setcfg", "linuxDisplayServer", "x11"}},
        {A::WithGUI, {"EXE", "--config_path", "config_no_assets.yaml", "--setcfg", "enableSettingsSave", "false", "--setcfg", "linuxDisplayServer", "x11"}},
        {A::WithEngineAssets | A::WithGUI, {"EXE", "--config_path", "config_with_engine_assets_only.yaml", "--setcfg", "enableSettingsSave", "false", "--setcfg", "linuxDisplayServer", "x11"}},
        {A::WithAssets, {"EXE", "--setcfg", "headless", "true", "--config_path", "config_assets.yaml", "--setcfg", "enableSettingsSave", "false", "--setcfg", "linuxDisplayServer", "x11"}},
        {A::WithEngineAssets | A::WithAssets, {"EXE", "--setcfg", "headless", "true", "--config_path", "config_with_engine_assets.yaml", "--setcfg", "enableSettingsSave", "false", "--setcfg", "linuxDisplayServer", "x11"}},
        {A::WithGUI | A::WithAssets, {"EXE", "--config_path", "config_assets.yaml", "--setcfg", "enableSettingsSave", "false", "--setcfg", "linuxDisplayServer", "x11"}},
        {A::WithEngineAssets | A::WithGUI | A::WithAssets, {"EXE", "--config_path", "config_with_engine_assets.yaml", "--setcfg", "enableSettingsSave", "false", "--setcfg", "linuxDisplayServer", "x11"}},
        {A::NoConfig, {"EXE", "--setcfg", "headless", "true", "--config_path", "", "--setcfg", "enableSettingsSave", "false", "--setcfg", "linuxDisplayServer", "x11"}},
        {A::WithEngineAssets | A::NoConfig, {"EXE", "--setcfg", "headless", "true", "--config_path", "", "--setcfg", "enableSettingsSave", "false", "--setcfg", "linuxDisplayServer", "x11"}},
        {A::WithGUI | A::NoConfig, {"EXE", "--config_path", "", "--setcfg", "enableSettingsSave", "false", "--setcfg", "linuxDisplayServer", "x11"}},
        {A::WithEngineAssets | A::WithGUI | A::NoConfig, {"EXE", "--config_path", "", "--setcfg", "enableSettingsSave", "false", "--setcfg", "linuxDisplayServer", "x11"}},
        {A::WithAssets | A::NoConfig, {"EXE", "--setcfg", "headless", "true", "--config_path", "", "--setcfg", "enableSettingsSave", "false", "--setcfg", "linuxDisplayServer", "x11"}},
        {A::WithEngineAssets | A::WithAssets | A::NoConfig, {"EXE", "--setcfg", "headless", "true", "--config_path", "", "--setcfg", "enableSettingsSave", "false", "--setcfg", "linuxDisplayServer", "x11"}},
        {A::WithGUI | A::WithAssets | A::NoConfig, {"EXE", "--config_path", "", "--setcfg", "enableSettingsSave", "false", "--setcfg", "linuxDisplayServer", "x11"}},
        {A::WithEngineAssets | A::WithGUI | A::WithAssets | A::NoConfig, {"EXE", "--config_path", "", "--setcfg", "enableSettingsSave", "false", "--setcfg", "linuxDisplayServer", "x11"}},
        {A::NoSettings, {"EXE", "--setcfg", "headless", "true", "--settings_path", "", "--config_path", "config_no_assets.yaml", "--setcfg", "enableSettingsSave", "false", "--setcfg", "linuxDisplayServer", "x11"}},
        {A::WithEngineAssets | A::NoSettings, {"EXE", "--setcfg", "headless", "true", "--settings_path", "", "--config_path", "config_with_engine_assets_only.yaml", "--setcfg", "enableSettingsSave", "false", "--setcfg", "linuxDisplayServer", "x11"}},
        {A::WithGUI | A::NoSettings, {"EXE", "--settings_path", "", "--config_path", "config_no_assets.yaml", "--setcfg", "enableSettingsSave", "false", "--setcfg", "linuxDisplayServer", "x11"}},
        {A::WithEngineAssets | A::WithGUI | A::NoSettings, {"EXE", "--settings_path", "", "--config_path", "config_with_engine_assets_only.yaml", "--setcfg", "enableSettingsSave", "false", "--setcfg", "linuxDisplayServer", "x11"}},
        {A::WithAssets | A::NoSettings, {"EXE", "--setcfg", "headless", "true", "--settings_path", "", "--config_path", "config_assets.yaml", "--setcfg", "enableSettingsSave", "false", "--setcfg", "linuxDisplayServer", "x11"}},
        {A::WithEngineAssets | A::WithAssets | A::NoSettings, {"EXE", "--setcfg", "headless", "true", "--settings_path", "", "--config_path", "config_with_engine_assets.yaml", "--setcfg", "enableSettingsSave", "false", "--setcfg", "linuxDisplayServer", "x11"}},
        {A::WithGUI | A::WithAssets | A::NoSettings, {"EXE", "--settings_path", "", "--config_path", "config_assets.yaml", "--setcfg", "enableSettingsSave", "false", "--setcfg", "linuxDisplayServer", "x11"}},
        {A::WithEngineAssets | A::WithGUI | A::WithAssets | A::NoSettings, {"EXE", "--settings_path", "", "--config_path", "config_with_engine_assets.yaml", "--setcfg", "enableSettingsSave", "false", "--setcfg", "linuxDisplayServer", "x11"}},
        {A::NoConfig | A::NoSettings, {"EXE", "--setcfg", "headless", "true", "--settings_path", "", "--config_path", "", "--setcfg", "enableSettingsSave", "false", "--setcfg", "linuxDisplayServer", "x11"}},
        {A::WithEngineAssets | A::NoConfig | A::NoSettings, {"EXE", "--setcfg", "headless", "true", "--settings_path", "", "--config_path", "", "--setcfg", "enableSettingsSave", "false", "--setcfg", "linuxDisplayServer", "x11"}},
        {A::WithGUI | A::NoConfig | A::NoSettings, {"EXE", "--settings_path", "", "--config_path", "", "--setcfg", "enableSettingsSave", "false", "--setcfg", "linuxDisplayServer", "x11"}},
        {A::WithEngineAssets | A::WithGUI | A::NoConfig | A::NoSettings, {"EXE", "--settings_path", "", "--config_path", "", "--setcfg", "enableSettingsSave", "false", "--setcfg", "linuxDisplayServer", "x11"}},
        {A::WithAssets | A::NoConfig | A::NoSettings, {"EXE", "--setcfg", "headless", "true", "--settings_path", "", "--config_path", "", "--setcfg", "enableSettingsSave", "false", "--setcfg", "linuxDisplayServer", "x11"}},
        {A::WithEngineAssets | A::WithAssets | A::NoConfig | A::NoSettings, {"EXE", "--setcfg", "headless", "true", "--settings_path", "", "--config_path", "", "--setcfg", "enableSettingsSave", "false", "--setcfg", "linuxDisplayServer", "x11"}},
        {A::WithGUI | A::WithAssets | A::NoConfig | A::NoSettings, {"EXE", "--settings_path", "", "--config_path", "", "--setcfg", "enableSettingsSave", "false", "--setcfg", "linuxDisplayServer", "x11"}},
        {A::WithEngineAssets | A::WithGUI | A::WithAssets | A::NoConfig | A::NoSettings, {"EXE", "--settings_path", "", "--config_path", "", "--setcfg", "enableSettingsSave", "false", "--setcfg", "linuxDisplayServer", "x11"}},
};

/// An engine stand-in that journals ticks and answers the quit flag.
struct FakeEngine
{
    // A reference to the test's own list, which the frame functions also write to, so ticks and
    // calls end up in one sequence whose order can be compared.
    std::vector<std::string>& journal;
    // Set from outside, by a section or a frame function; the engine itself never changes it.
    bool quit = false;

    bool IsQuitPending() const { return quit; }
    // A tick that is not forced gets a different entry, so the expected lists also prove that the
    // helper passes true.
    void MainLoopTick(bool forceFixedTick) { journal.push_back(forceFixedTick ? "tick" : "unforced tick"); }
};

/// An engine stand-in that quits by itself after a number of ticks.
struct CountingEngine
{
    // Kept outside the engine so that the test can read the total after the loop has ended.
    int& ticks;
    int quitAfter;

    // Turns true once the count reaches the limit: with quitAfter 4 the check still says no after
    // three ticks and yes after the fourth.
    bool IsQuitPending() const { return ticks >= quitAfter; }
    void MainLoopTick(bool) { ++ticks; }
};

// An empty type of its own with no base class, so that CHECK_THROWS_AS cannot be satisfied by some
// other exception from the engine or the library.
struct FrameAborted
{
};

// The journal of exactly one engine life: one start and one termination, in that order. A second
// termination or a missing one makes the comparison fail.
const std::vector<std::string> initTerm = {"init", "term"};
} // namespace

TEST_CASE("The harness builds the exact command line of every flag combination", "[testrunner]")
{
    // Has to be in place before the arguments are built, because the first of them points into
    // exePathForTests.
    ExePathScope exePath("/opt/games/VarnholtEngineExe");
    // Five independent flags give 2 to the power of 5, so 32 rows. A new flag doubles the number,
    // and this check stops the test until the table has grown with it.
    REQUIRE(argumentCases.size() == 32);
    for (const ArgumentCase& argumentCase : argumentCases)
    {
        // Catch2 prints this number only when a check in the same round fails, which identifies
        // the row.
        INFO("flags " << argumentCase.flags);
        // The vector holds bare pointers and owns no text, so the strings behind them must stay
        // alive and unchanged for as long as the arguments are used.
        const std::vector<const char*> arguments = BuildEngineTestArguments(argumentCase.flags);
        // Copied into strings because comparing const char* values would compare addresses instead
        // of text.
        std::vector<std::string> texts(arguments.begin(), arguments.end());
        // A copy, since the table is const and its "EXE" entry has to be replaced before the
        // comparison.
        std::vector<std::string> expected = argumentCase.expected;
        expected[0] = "/opt/games/VarnholtEngineExe";
        CHECK(texts == expected);
        // The first argument is the stored path itself.
        CHECK(arguments[0] == exePathForTests.c_str());
    }
}

TEST_CASE("Frame functions each follow one forced tick; a pending quit skips the rest", "[testrunner]")
{
    std::vector<std::string> journal;
    FakeEngine engine{journal};

    SECTION("no frame functions: no tick")
    {
        // Ticks belong to frame functions, so an empty list gives none. The single tick that a
        // full TestInEngine run makes without frame functions therefore does not come from this
        // helper.
        TestInEngineMainLoopHelper(engine);
        CHECK(journal.empty());
    }
    SECTION("three frame functions in order, their results ignored")
    {
        TestInEngineMainLoopHelper(
            engine, [&] { journal.push_back("f1"); },
            [&] {
                journal.push_back("f2");
                // This function returns an int and the next a string, while the first returns
                // nothing: the helper has to accept functions of different return types in one
                // call.
                return 7;
            },
            [&] {
                journal.push_back("f3");
                return std::string("ignored");
            });
        CHECK(journal == std::vector<std::string>{"tick", "f1", "tick", "f2", "tick", "f3"});
    }
    SECTION("a quit requested by the second function stops the third before its tick")
    {
        TestInEngineMainLoopHelper(
            engine, [&] { journal.push_back("f1"); },
            [&] {
                journal.push_back("f2");
                // The quit flag is looked at again before the next step, so the second function
                // still finishes but the third gets neither its tick nor its call.
                engine.quit = true;
            },
            [&] { journal.push_back("f3"); });
        CHECK(journal == std::vector<std::string>{"tick", "f1", "tick", "f2"});
    }
    SECTION("a quit pending before the first step runs nothing")
    {
        // The flag has to be checked ahead of the first tick as well, not just between steps;
        // otherwise the journal would hold one "tick".
        engine.quit = true;
        TestInEngineMainLoopHelper(engine, [&] { journal.push_back("f1"); });
        CHECK(journal.empty());
    }
    SECTION("EachFrame with -1 runs after every tick until someone quits")
    {
        int calls = 0;
        TestInEngineMainLoopHelper(engine, [&] { journal.push_back("f1"); },
                                   EachFrame(
                                       [&] {
                                           journal.push_back("each");
                                           // Assigns the result of the comparison, so the flag is
                                           // written as false on calls 1 and 2 and as true on call
                                           // 3. With a count of -1 this quit is what ends the
                                           // loop.
                                           engine.quit = ++calls == 3;
                                       },
                                       -1));
        // One tick for f1, then three pairs of tick and call. No further tick follows the third
        // call, because the quit is noticed first.
        CHECK(journal == std::vector<std::string>{"tick", "f1", "tick", "each", "tick", "each", "tick", "each"});
    }
    SECTION("EachFrame with a count runs at most that often, then later steps go on")
    {
        // The count of 2 limits this step alone. Using it up is not a quit, so the following
        // function still gets a tick of its own.
        TestInEngineMainLoopHelper(engine, EachFrame([&] { journal.push_back("each"); }, 2),
                                   [&] { journal.push_back("after"); });
        CHECK(journal == std::vector<std::string>{"tick", "each", "tick", "each", "tick", "after"});
    }
    SECTION("an empty EachFrame still ticks until a quit, whoever requests it")
    {
        int ticks = 0;
        // No function is there to request the quit, so the engine has to do it itself; with -1 and
        // an engine that never quits, the loop would not end.
        CountingEngine counting{ticks, 4};
        TestInEngineMainLoopHelper(counting, EachFrame(nullptr, -1));
        // Ticks 1 to 4 run, and the check after the fourth sees 4 >= 4 and stops.
        CHECK(ticks == 4);
    }
}

TEST_CASE("An engine test runs one tick before each frame function and terminates", "[testrunner]")
{
    HarnessFolder folder("sequence");
    engine_tests::FakeClock clock;
    ProbeScope probe;
    ExePathScope exePath("quorvex_tests");

    SECTION("without frame functions exactly one tick runs between start-up and termination")
    {
        // From here on a real engine runs, and the probe's journal records its start, its updates
        // and its termination.
        TestInEngine(EngineTestArgs::None);
        CHECK(Journal().events == initTerm);
        CHECK(Journal().renderUpdates == 1);
        CHECK(Journal().updates == 1);
    }
    SECTION("frame function k runs after tick k + 1")
    {
        std::vector<int> seen;
        // Captures by reference, so the three uses below append to the same vector, two numbers
        // per call.
        auto record = [&] {
            seen.push_back(Journal().renderUpdates);
            seen.push_back(Journal().updates);
        };
        TestInEngine(EngineTestArgs::None, record, record, record);
        // The start-up tick is number 1 and each function is preceded by one more, so the first
        // sees 2, the second 3 and the third 4. Each number appears twice because render updates
        // and updates advance together.
        CHECK(seen == std::vector<int>{2, 2, 3, 3, 4, 4});
        CHECK(Journal().events == initTerm);
    }
    SECTION("a frame function that quits lets no later one run, and the engine terminates normally")
    {
        // Created before the run so that it also catches the lines logged during termination.
        qxtest::LogCapture log;
        int later = 0;
        TestInEngine(
            EngineTestArgs::None, [] { Engine::Get()->Quit(); }, [&] { ++later; }, [&] { ++later; });
        CHECK(later == 0);
        // The start-up tick plus the one before the quitting function; the two later functions
        // would have raised this to 4.
        CHECK(Journal().renderUpdates == 2);
        CHECK(Journal().events == initTerm);
        CHECK(log.CountExact("Engine Terminated") == 1);
        // The engine logs this line when its destructor has to do the termination. Zero copies
        // show that the harness terminated it explicitly beforehand.
        CHECK(log.CountExact("Engine was not terminated. Terminating on destructor") == 0);
        CHECK(Engine::Get() == nullptr);
    }
    SECTION("three engines in a row are independent")
    {
        int frames = 0;
        for (int i = 0; i < 3; ++i)
            TestInEngine(EngineTestArgs::None, [&] { ++frames; });
        CHECK(frames == 3);
        // Each engine is terminated before the next starts, so the pairs never interleave. A
        // leftover instance would show up here as a wrong order.
        CHECK(Journal().events == std::vector<std::string>{"init", "term", "init", "term", "init", "term"});
    }
}

TEST_CASE("Each engine test starts without library and with an empty scratchAssets folder", "[testrunner]")
{
    HarnessFolder folder("folders");
    ProbeScope probe;
    ExePathScope exePath("quorvex_tests");

    // An earlier run of the harness in this folder left its marker.
    std::ofstream(folder.Path() / kTestScratchMarker) << "earlier run";
    // The old file lies one level down, so the library can only be removed recursively; deleting
    // an empty directory would not be enough.
    fs::create_directories(folder.Path() / "library" / "nested");
    std::ofstream(folder.Path() / "library" / "nested" / "old.bin") << "stale";
    fs::create_directories(folder.Path() / "scratchAssets");
    std::ofstream(folder.Path() / "scratchAssets" / "left.asset") << "stale";
    // Serves as the target of the link in the second section, and its file shows whether a removal
    // followed that link.
    fs::create_directories(folder.Path() / "kept");
    std::ofstream(folder.Path() / "kept" / "user.txt") << "keep me";

    SECTION("folders left by an earlier run")
    {
        TestInEngine(EngineTestArgs::None);
    }
    SECTION("a library that is a link is removed as a link; what it points to survives")
    {
        // The real library made above has to go first, since a link cannot be created at a path
        // that already exists.
        fs::remove_all(folder.Path() / "library");
        fs::create_directory_symlink(folder.Path() / "kept", folder.Path() / "library");
        TestInEngine(EngineTestArgs::None);
        // Deleting through the link instead of deleting the link itself would have removed this
        // file.
        CHECK(fs::exists(folder.Path() / "kept" / "user.txt"));
    }
    // These checks follow both sections, so each way of preparing the folder has to lead to the
    // same state when the engine starts.
    CHECK(Journal().events == initTerm);
    CHECK_FALSE(Journal().libraryExistedAtInit);
    CHECK(Journal().scratchAssetsEmptyAtInit);
}

TEST_CASE("Folders the harness did not make stay, and no engine starts beside them", "[testrunner]")
{
    // One folder at a time, so that each of the two is shown to block the start on its own.
    for (const char* folderName : {"library", "scratchAssets"})
    {
        CAPTURE(folderName);
        HarnessFolder folder("foreign-folders");
        ProbeScope probe;
        ExePathScope exePath("quorvex_tests");
        fs::create_directories(folder.Path() / folderName);
        std::ofstream(folder.Path() / folderName / "game.bin") << "the game's";

        qxtest::LogCapture log;
        // The run object is used directly because the test needs the result of Initialize.
        EngineTestRun run;
        std::vector<const char*> arguments = BuildEngineTestArguments(EngineTestArgs::None);
        CHECK_FALSE(run.Initialize(static_cast<int>(arguments.size()), arguments.data()));
        // The refusal comes before the engine is touched, so not even "init" is journaled. A
        // start-up that fails inside the engine looks different: it leaves both "init" and "term".
        CHECK(Journal().events.empty());
        // The message names both the folder and the current directory, which is where the harness
        // looks for them. Exactly one such error is expected.
        CHECK(log.Count(LogLevel::Error, std::string("'") + folderName + "' in '" + fs::current_path().string() +
                                             "' was not made by the built-in tests") == 1);
        CHECK(fs::exists(folder.Path() / folderName / "game.bin"));
        // A refused run must not leave the marker: the next run would then take the folder for the
        // harness's own and clear the game's files.
        CHECK_FALSE(fs::exists(folder.Path() / kTestScratchMarker));
    }

    SECTION("a folder without either is the harness's from its first run on")
    {
        HarnessFolder folder("fresh-folder");
        ProbeScope probe;
        ExePathScope exePath("quorvex_tests");
        TestInEngine(EngineTestArgs::None);
        CHECK(fs::exists(folder.Path() / kTestScratchMarker));
        // Made between the two runs in a folder that already carries the marker, so the second run
        // has to remove it instead of refusing to start.
        fs::create_directories(folder.Path() / "library");
        TestInEngine(EngineTestArgs::None);
        CHECK(Journal().events == std::vector<std::string>{"init", "term", "init", "term"});
        CHECK_FALSE(Journal().libraryExistedAtInit);
    }
}

TEST_CASE("A failed start-up runs no tick and no frame function and still cleans up", "[testrunner]")
{
    HarnessFolder folder("failed-start");
    ProbeScope probe;
    ExePathScope exePath("quorvex_tests");
    // Has to be set before Initialize, which is where the start-up fails.
    Journal().failInit = true;

    int frames = 0;
    {
        // The inner scope destroys the run before the checks below, so they see the state after
        // its destructor has done its part.
        EngineTestRun run;
        std::vector<const char*> arguments = BuildEngineTestArguments(EngineTestArgs::None);
        CHECK_FALSE(run.Initialize(static_cast<int>(arguments.size()), arguments.data()));
        CHECK_FALSE(run.IsInitialized());
        // Called in spite of the failure, and it has to do nothing. If it ran, the two steps could
        // raise frames to 4: one call from the first and three from the second.
        run.Run([&] { ++frames; }, EachFrame([&] { ++frames; }, 3));
    }
    CHECK(frames == 0);
    CHECK(Journal().renderUpdates == 0);
    CHECK(Journal().updates == 0);
    // A failed start is still paired with a termination, so whatever was set up before the failure
    // gets released.
    CHECK(Journal().events == initTerm);
    CHECK(Engine::Get() == nullptr);

    // The handler is gone: a line logged now is not collected.
    const size_t collected = testsLogHandler.lastLogs[static_cast<size_t>(LogLevel::Info)].size();
    // Logged after the run object is gone; a handler that was still registered would make the list
    // one entry longer.
    LOG("a line after the failed run");
    CHECK(testsLogHandler.lastLogs[static_cast<size_t>(LogLevel::Info)].size() == collected);
}

TEST_CASE("A frame function that throws ends the run with the engine terminated and the handler removed",
          "[testrunner]")
{
    HarnessFolder folder("thrown");
    ProbeScope probe;
    ExePathScope exePath("quorvex_tests");
    qxtest::LogCapture log;

    // A failed REQUIRE leaves a frame function the same way: by an exception.
    int later = 0;
    // The exception has to reach the caller unchanged, with the clean-up happening while it passes
    // through the harness.
    CHECK_THROWS_AS(TestInEngine(
                        EngineTestArgs::None, [] { throw FrameAborted{}; }, [&] { ++later; }),
                    FrameAborted);
    CHECK(later == 0);
    CHECK(Journal().events == initTerm);
    CHECK(log.CountExact("Engine Terminated") == 1);
    // Termination on the exceptional way out is explicit too and is not left to the engine's
    // destructor.
    CHECK(log.CountExact("Engine was not terminated. Terminating on destructor") == 0);
    CHECK(Engine::Get() == nullptr);

    // The next run registers the handler once, not twice: each line arrives once.
    const auto& infos = testsLogHandler.lastLogs[static_cast<size_t>(LogLevel::Info)];
    // The list keeps lines from earlier runs, so counting starts at its present end.
    const size_t before = infos.size();
    TestInEngine(EngineTestArgs::None, [] { LOG("collected once"); });
    size_t copies = 0;
    for (size_t i = before; i < infos.size(); ++i)
        copies += infos[i].log == "collected once\n" ? 1 : 0;
    // A handler left behind by the thrown run would collect the line a second time and give 2.
    CHECK(copies == 1);
}

TEST_CASE("The tests' log handler collects every line by level and never fails a case", "[testrunner]")
{
    HarnessFolder folder("log");
    ProbeScope probe;
    ExePathScope exePath("quorvex_tests");

    // References to the live lists, so the sizes read after the run include what it added.
    const auto& errors = testsLogHandler.lastLogs[static_cast<size_t>(LogLevel::Error)];
    const auto& warnings = testsLogHandler.lastLogs[static_cast<size_t>(LogLevel::Warning)];
    // Sizes before the run separate its lines from those that earlier tests left behind.
    const size_t errorsBefore = errors.size();
    const size_t warningsBefore = warnings.size();
    TestInEngine(EngineTestArgs::None, [] {
        // The handler receives finished text: the 7 is already filled in and a newline is
        // appended, hence the exact string compared below. An error logged here must not make the
        // test case fail.
        LOG_ERROR("harness error line %d", 7);
        LOG_WARNING("harness warning line");
    });
    int errorCopies = 0;
    for (size_t i = errorsBefore; i < errors.size(); ++i)
        if (errors[i].log == "harness error line 7\n")
        {
            ++errorCopies;
            // The level is stored in the entry as well as being the index of its list, and the two
            // have to agree.
            CHECK(errors[i].logLevel == LogLevel::Error);
        }
    // Exactly one, so the line is neither lost nor delivered twice.
    CHECK(errorCopies == 1);
    int warningCopies = 0;
    for (size_t i = warningsBefore; i < warnings.size(); ++i)
        warningCopies += warnings[i].log == "harness warning line\n" ? 1 : 0;
    CHECK(warningCopies == 1);

    // Lines of start-up arrive too; the lists are never cleared.
    bool sawInited = false;
    for (const auto& line : testsLogHandler.lastLogs[static_cast<size_t>(LogLevel::Info)])
        sawInited = sawInited || line.log == "Engine Inited\n";
    // The handler has to be registered before the engine starts, otherwise this line would be
    // logged with nobody collecting it.
    CHECK(sawInited);
}
