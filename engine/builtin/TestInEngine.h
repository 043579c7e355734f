#pragma once
// The in-engine test harness of the built-in tests: a test case starts a whole engine with a
// standard command line, lets it run one main-loop tick before each of its frame functions,
// and shuts it down, all inside the case:
//
//     TestInEngine(EngineTestArgs::WithAssets,
//                  [] { SceneManager::Get()->LoadScene("autoTestScene.asset"); },
//                  [] { REQUIRE(SceneManager::Get()->GetCurrentScene()); });
//
// Every run starts from the same ground in the working folder: no "library" folder, an
// empty "scratchAssets" folder, the tests' log handler registered around the engine's whole
// life. Only folders the harness made are deleted: a working folder with a "library" or
// "scratchAssets" of someone else's starts no engine. When start-up fails the case fails and no tick or frame function runs; the engine
// is terminated and the log handler removed on every way out, a failed REQUIRE included.

#include "app/Engine.h"
#include "app/EngineMain.h"
#include "core/Logging.h"

#include <catch2/catch.hpp>

#include <array>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

/// The flags TestInEngine builds its command line from, combined with | into a plain int.
struct EngineTestArgs
{
    enum : int
    {
        /// Headless, configuration "config_no_assets.yaml".
        None = 0,
        /// A configuration that mounts the engine's own assets.
        WithEngineAssets = 1,
        /// Not headless: the engine opens its window.
        WithGUI = 2,
        /// A configuration that mounts the test assets.
        WithAssets = 4,
        /// An empty configuration path instead of a configuration file.
        NoConfig = 8,
        /// An empty settings path.
        NoSettings = 16,
    };
};

/// A frame function that runs after every tick until a quit is pending (frames -1) or, for
/// frames 0 or more, at most that many times. It may stand as the last frame function.
struct EachFrame
{
    EachFrame(std::function<void()> inFunction, int inFrames)
        : function(std::move(inFunction))
        , frames(inFrames)
    {
    }

    std::function<void()> function;
    int frames = -1;
};

/// The tests' log handler: collects every line by level and never fails a test. The one
/// instance, testsLogHandler, lives for the whole process and its lists are never cleared.
class TestsLogHandler : public LogHandler
{
public:
    /// One collected line: the text as received and its level.
    struct LogWithLevel
    {
        std::string log;
        LogLevel logLevel = LogLevel::Info;
    };

    /// Appends the handler to the process's log handlers; always true.
    bool Init();
    /// Removes the first registration of this handler, if there is one.
    void Term();
    /// Appends a copy of the line to the list of its level.
    void Log(LogLevel level, const char* text) override;

    std::array<std::vector<LogWithLevel>, static_cast<size_t>(LogLevel::Count)> lastLogs;
};

/// The tests' one log handler.
extern TestsLogHandler testsLogHandler;

/// The command line TestInEngine passes for the flags: exePathForTests first, then the
/// options. The pointers are literals or exePathForTests's text.
std::vector<const char*> BuildEngineTestArguments(int engineTestArgs);

/// The file by which the harness marks a working folder whose "library" and "scratchAssets" it made.
inline constexpr const char* kTestScratchMarker = ".builtin-tests";

/// Removes "library" and recreates "scratchAssets" as an empty folder in the working folder;
/// false (logged) when the file system refuses, or when either folder exists in a folder that
/// does not hold the harness's marker (then nothing is touched).
bool ResetTestScratchFolders();

namespace qx::builtin_tests::detail
{
/// One step of the sequencer; false when the steps after it are to be skipped.
template <class EngineT, class Frame>
bool RunFrameStep(EngineT& engine, Frame& frame)
{
    if constexpr (std::is_same_v<std::remove_cvref_t<Frame>, EachFrame>)
    {
        for (int done = 0; frame.frames < 0 || done < frame.frames; ++done)
        {
            if (engine.IsQuitPending())
                return false;
            engine.MainLoopTick(true);
            if (frame.function)
                frame.function();
        }
        return true;
    }
    else
    {
        if (engine.IsQuitPending())
            return false;
        engine.MainLoopTick(true);
        static_cast<void>(frame());
        return true;
    }
}
} // namespace qx::builtin_tests::detail

/// Runs the frame functions in order, each after one tick with a forced fixed update; stops
/// at once, skipping the rest, when a quit is pending before a step.
template <class EngineT, class... Frames>
void TestInEngineMainLoopHelper(EngineT& engine, Frames&&... frames)
{
    static_cast<void>((... && qx::builtin_tests::detail::RunFrameStep(engine, frames)));
}

/// One engine of a test, from the scratch folders to its termination. Construction pauses
/// the calling thread's profiler, resets the scratch folders, registers testsLogHandler and
/// constructs the engine; destruction terminates the engine when that has not happened
/// yet and then removes the handler, so both happen on every way out.
class EngineTestRun
{
public:
    EngineTestRun() = default;
    ~EngineTestRun();
    EngineTestRun(const EngineTestRun&) = delete;
    EngineTestRun& operator=(const EngineTestRun&) = delete;

    /// Engine::Initialize with the command line; remembers the answer.
    bool Initialize(int argc, const char** argv);
    /// True after an Initialize that succeeded.
    bool IsInitialized() const { return m_initialized; }
    /// One tick with a forced fixed update, then the frame functions through the sequencer;
    /// does nothing unless the engine was initialised.
    template <class... Frames>
    void Run(Frames&&... frames)
    {
        if (!m_initialized)
            return;
        engine.MainLoopTick(true);
        TestInEngineMainLoopHelper(engine, frames...);
    }
    /// Engine::Terminate, once.
    void Terminate();

private:
    static bool PrepareRun();

    // Declared before the engine: members are initialised in declaration order, so the
    // folders and the handler are ready before the engine is constructed.
    bool m_prepared = PrepareRun();
    bool m_initialized = false;
    bool m_terminated = false;

public:
    Engine engine;
};

/// Runs one engine with exactly this command line and the frame functions. A failed
/// start-up is a failed check of the case; the frame functions then do not run.
template <class... Frames>
void TestInEngineEx(int argc, const char** argv, Frames&&... frames)
{
    EngineTestRun engine;
    CHECK(engine.Initialize(argc, argv));
    engine.Run(frames...);
    engine.Terminate();
}

/// Runs one engine with the command line the flags give and the frame functions.
template <class... Frames>
void TestInEngine(int engineTestArgs, Frames&&... frames)
{
    std::vector<const char*> arguments = BuildEngineTestArguments(engineTestArgs);
    TestInEngineEx(static_cast<int>(arguments.size()), arguments.data(), frames...);
}
