// The asset change listener over a real mounted folder: outside writes reload the asset and
// call its file listeners, several writes reload once, the engine's own saves do not reload,
// a headless run starts nothing, and Term returns while changes keep arriving. Waiting is a
// bounded poll on the listener's own condition variable; nothing sleeps.

#include "LoadingTestSupport.h"

#include "../app/EngineTestSupport.h"
#include "assets/AssetDatabase_AssetChangeListenerSystem.h"

#include <catch2/catch.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>

using namespace loading_test;
using assets_test::WriteFile;

namespace
{
// Checks how changes on disk reach loaded assets. The listener's thread notes changed files, and a
// RenderUpdate on the test's thread then handles them, comparing modification dates to decide
// between a reload and a skip. Some tests write real files and wait for the watcher; others pass
// events straight to HandleFileAction to control their order and action. Tests that expect a
// reload not to happen need Flush first, as a check made too early would pass for the wrong
// reason. The 20 seconds only limit a failing wait; a successful one ends as soon as its condition
// holds.
constexpr auto kPatience = std::chrono::seconds(20);

/// A scratch folder "game" mounted as the assets and watched by a running listener.
class ListenerWorkspace
{
public:
    explicit ListenerWorkspace(std::string_view name, std::string_view config = "mountAssets: [game]\n")
        : workspace(name, config)
    {
        std::filesystem::create_directories("game");
        database.SetTypeRegistry(&Types());
        REQUIRE(listener.Init());
        REQUIRE(database.Init());
    }
    // Stops the listener before the database it reports to. Tests that have already called Term
    // themselves rely on a second call being harmless.
    ~ListenerWorkspace()
    {
        listener.Term();
        database.Term();
    }
    ListenerWorkspace(const ListenerWorkspace&) = delete;
    ListenerWorkspace& operator=(const ListenerWorkspace&) = delete;

    /// Runs render ticks until done() holds; false when it did not within the patience.
    bool PollUntil(const std::function<bool()>& done)
    {
        // A steady clock keeps the deadline unaffected by changes of the system time. The
        // condition is tested before the deadline, so one that already holds returns true without
        // a tick.
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (!done())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            // The short limit lets done() be tested again even when no change arrives, as it may
            // depend on something else, such as a counter of another thread.
            listener.WaitForChanges(std::chrono::milliseconds(50));
            listener.RenderUpdate();
        }
        return true;
    }

    /// Writes a file nobody loads and ticks until its change was handled: every change made
    /// before it has then been handled too, since changes arrive in the order they were made.
    bool Flush()
    {
        // The counter gives each call a file of its own (sentinel1.txt, sentinel2.txt), so a late
        // event of an earlier flush cannot end this one.
        const std::string name = "sentinel" + std::to_string(++sentinels) + ".txt";
        bool seen = false;
        const GameEventHandle handle = database.AddFileListener(name, [&seen](const std::string&) { seen = true; });
        WriteFile("game/" + name, "x");
        const bool handled = PollUntil([&seen] { return seen; });
        // The callback refers to the local variable seen, so it has to be gone before returning,
        // after a timeout too.
        database.RemoveFileListener(name, handle);
        return handled;
    }

    // Declared first, so that it is destroyed last and the folder outlives the listener and the
    // database.
    assets_test::ScratchWorkspace workspace;
    // Made before the database, so that the database hands it the mounted folder.
    AssetDatabase_AssetChangeListenerSystem listener;
    AssetDatabase database;
    // Already constructed when the constructor's body runs, so it also catches what the two Init
    // calls log; the headless test counts such a warning.
    assets_test::LogCapture log;
    int sentinels = 0;
};
} // namespace

TEST_CASE("An outside write reloads the asset in place and calls its file listeners", "[assets]")
{
    ListenerWorkspace w("listen_write");
    REQUIRE(w.listener.IsListenerThreadRunning());
    // A write made before the folder is watched could go unnoticed, and the polls below would then
    // run into their time limit.
    REQUIRE(w.listener.WaitForWatchedDirectories(kPatience));
    WriteFile("game/n.asset", "LqNode$1:\n  name: First\n  value: 1\n");
    const auto node = w.database.Load<LqNode>("n.asset$1");
    REQUIRE(node);
    std::vector<std::string> calls;
    w.database.AddFileListener("n.asset", [&calls](const std::string& path) { calls.push_back(path); });

    // Written right after the load, usually within the same second.
    WriteFile("game/n.asset", "LqNode$1:\n  name: Second\n");
    REQUIRE(w.PollUntil([&calls] { return !calls.empty(); }));
    CHECK(calls == std::vector<std::string>{"n.asset"});
    // The same pointer comes back: the reload filled the existing object, so references held
    // elsewhere stay valid.
    CHECK(w.database.Load<LqNode>("n.asset$1") == node);
    CHECK(node->name == "Second");
    // The second text has no value entry, so the 1 of the first load must not survive the reload.
    CHECK(node->value == 0);
    CHECK(w.log.Count(LogLevel::Info, "game/n.asset (n.asset) - ") >= 1);

    SECTION("a save by renaming a new file over it reloads too")
    {
        WriteFile("game/n.asset.tmp", "LqNode$1:\n  name: Third\n  value: 3\n");
        std::filesystem::rename("game/n.asset.tmp", "game/n.asset");
        REQUIRE(w.PollUntil([&calls] { return calls.size() == 2; }));
        // Gives a surplus event of the rename time to show up as a third call before the count is
        // checked again.
        REQUIRE(w.Flush());
        CHECK(calls.size() == 2);
        CHECK(node->name == "Third");
        CHECK(node->value == 3);
    }
    SECTION("a file that no longer parses keeps what was loaded")
    {
        WriteFile("game/n.asset", "LqNode$1: [broken\n");
        // The file listeners are called even though the parse fails; only the loaded object stays
        // as it was.
        REQUIRE(w.PollUntil([&calls] { return calls.size() == 2; }));
        CHECK(node->name == "Second");
        CHECK(w.log.Count(LogLevel::Error, "Failed to parse asset file 'assets/n.asset'") == 1);
        WriteFile("game/n.asset", "LqNode$1:\n  name: Mended\n");
        REQUIRE(w.PollUntil([&calls] { return calls.size() == 3; }));
        CHECK(node->name == "Mended");
    }
    SECTION("a removed listener is not called")
    {
        int other = 0;
        const GameEventHandle handle = w.database.AddFileListener("n.asset", [&other](const std::string&) { ++other; });
        w.database.RemoveFileListener("n.asset", handle);
        WriteFile("game/n.asset", "LqNode$1:\n  name: Fourth\n");
        // The second call of the remaining listener proves that the change was handled, so the
        // zero below is not just a check made too early.
        REQUIRE(w.PollUntil([&calls] { return calls.size() == 2; }));
        CHECK(other == 0);
        CHECK(node->name == "Fourth");
    }
}

TEST_CASE("Changes are labelled by action; several files of one tick are all handled", "[assets]")
{
    ListenerWorkspace w("listen_labels");
    WriteFile("game/a.asset", "LqNode$1:\n  name: A\n");
    WriteFile("game/b.asset", "LqNode$1:\n  name: B\n");
    const auto a = w.database.Load<LqNode>("a.asset$1");
    const auto b = w.database.Load<LqNode>("b.asset$1");
    REQUIRE(a);
    REQUIRE(b);
    WriteFile("game/b.asset", "LqNode$1:\n  name: B2\n");
    // Handed over as the watcher would; a is unchanged on disk and is skipped.
    const auto event = [&w](std::string_view file, qx::watcher::Action action) {
        qx::watcher::FileEvent e;
        e.action = action;
        e.directory = "game/";
        e.fileName = file;
        w.listener.HandleFileAction(e);
    };
    event("a.asset", qx::watcher::Action::Moved);
    event("b.asset", qx::watcher::Action::Moved);
    // The same file twice within one tick: the count of 1 below shows that both events are handled
    // as one.
    event("b.asset", qx::watcher::Action::Moved);
    w.listener.RenderUpdate();
    // A Moved action is logged with the label "Deleted", just as the Delete action further down
    // is.
    CHECK(w.log.Count(LogLevel::Verbose, "game/a.asset (a.asset) - Deleted. Skipping because modification date is known") == 1);
    CHECK(w.log.Count(LogLevel::Info, "game/b.asset (b.asset) - Deleted") == 1);
    CHECK(b->name == "B2");
    CHECK(a->name == "A");
    CHECK(w.database.cachedAllAssetsInfoDirty);

    event("a.asset", qx::watcher::Action::Add);
    event("b.asset", qx::watcher::Action::Delete);
    // Removed after its event was handed over but before the tick: what counts is the state of the
    // disk when RenderUpdate runs.
    std::filesystem::remove("game/a.asset");
    w.listener.RenderUpdate();
    // A deleted file whose earlier state was known counts as changed.
    CHECK(w.log.Count(LogLevel::Info, "game/a.asset (a.asset) - Added") == 1);
    // The action does not decide: b.asset still exists with the date of its last reload, so even a
    // Delete event is skipped.
    CHECK(w.log.Count(LogLevel::Verbose, "game/b.asset (b.asset) - Deleted. Skipping") == 1);
}

TEST_CASE("The temporary file of a save in progress is not taken for a change", "[assets]")
{
    ListenerWorkspace w("listen_saving");
    const auto event = [&w](std::string_view file) {
        qx::watcher::FileEvent e;
        e.action = qx::watcher::Action::Add;
        e.directory = "game/";
        e.fileName = file;
        w.listener.HandleFileAction(e);
    };
    event(".a.asset.saving");
    {
        // The listener thread may touch the list too, hence the lock. The block releases it before
        // event() is called again, which adds to the same list.
        std::lock_guard<std::mutex> lock(w.listener.m);
        CHECK(w.listener.modifiedFiles.empty());
    }
    // The rename that ends the save names the asset itself.
    event("a.asset");
    // No tick has run, so the entry is still waiting in the list.
    std::lock_guard<std::mutex> lock(w.listener.m);
    CHECK(w.listener.modifiedFiles.size() == 1);
}

TEST_CASE("An asset deleted on disk keeps its loaded objects and its dependents", "[assets]")
{
    ListenerWorkspace w("listen_deleted");
    WriteFile("game/base.asset", "LqNode$1:\n  name: Base\n  value: 5\n");
    WriteFile("game/instance.asset", "LqNode$1:\n  __parent: base.asset$1\n  name: Instance\n");
    const auto base = w.database.Load<LqNode>("base.asset$1");
    const auto instance = w.database.Load<LqNode>("instance.asset$1");
    REQUIRE(base);
    REQUIRE(instance);
    // The instance has no value of its own and takes the 5 from its parent, which makes it a
    // dependent of base.asset.
    REQUIRE(instance->value == 5);
    int calls = 0;
    w.database.AddFileListener("base.asset", [&calls](const std::string&) { ++calls; });

    std::filesystem::remove("game/base.asset");
    qx::watcher::FileEvent e;
    e.action = qx::watcher::Action::Delete;
    e.directory = "game/";
    e.fileName = "base.asset";
    w.listener.HandleFileAction(e);
    w.listener.RenderUpdate();
    CHECK(base->name == "Base");
    CHECK(base->value == 5);
    CHECK(instance->value == 5);
    CHECK(instance->name == "Instance");
    CHECK(w.database.Load<LqNode>("base.asset$1") == base);
    CHECK(w.log.Count(LogLevel::Warning, "base.asset") == 1);
    CHECK(w.log.Count(LogLevel::Info, "Redeserialized") == 0);
    // The deletion is still reported to the file listeners, although nothing is reloaded.
    CHECK(calls == 1);

    // Written again, it reloads as usual.
    WriteFile("game/base.asset", "LqNode$1:\n  name: Back\n  value: 6\n");
    // Reuses the Delete event on purpose: the file exists again with new contents, and that is
    // enough for a reload.
    w.listener.HandleFileAction(e);
    w.listener.RenderUpdate();
    CHECK(base->name == "Back");
    // The parent's reload carries on to the instance, whose inherited value goes from 5 to 6.
    CHECK(instance->value == 6);
}

TEST_CASE("Two quick writes give one reload", "[assets]")
{
    ListenerWorkspace w("listen_twice");
    REQUIRE(w.listener.WaitForWatchedDirectories(kPatience));
    WriteFile("game/n.asset", "LqNode$1:\n  name: First\n");
    const auto node = w.database.Load<LqNode>("n.asset$1");
    REQUIRE(node);
    int calls = 0;
    w.database.AddFileListener("n.asset", [&calls](const std::string&) { ++calls; });

    WriteFile("game/n.asset", "LqNode$1:\n  name: Second\n");
    // No tick runs between the two writes, so the first reload already reads this text. An event
    // that arrives later finds a known date and is skipped.
    WriteFile("game/n.asset", "LqNode$1:\n  name: Third one\n");
    REQUIRE(w.Flush());
    CHECK(calls == 1);
    CHECK(node->name == "Third one");
    CHECK(w.log.Count(LogLevel::Info, "Redeserialized 'n.asset'") == 1);
}

TEST_CASE("The engine's own saves and in-memory edits do not reload", "[assets]")
{
    ListenerWorkspace w("listen_saves");
    REQUIRE(w.listener.WaitForWatchedDirectories(kPatience));
    WriteFile("game/n.asset", "LqNode$1:\n  name: First\n");
    const auto node = w.database.Load<LqNode>("n.asset$1");
    REQUIRE(node);
    int calls = 0;
    w.database.AddFileListener("n.asset", [&calls](const std::string&) { ++calls; });

    SECTION("a save")
    {
        node->name = "Saved by the editor";
        WriteFile("game/n.asset", "LqNode$1:\n  name: Saved by the editor\n");
        // Comes after the write, so that the file on disk is already the saved one when the
        // database is told.
        w.database.OnFileSaved("n.asset");
    }
    SECTION("an in-memory edit")
    {
        w.database.OnFileEditedInMemory("n.asset");
        WriteFile("game/n.asset", "LqNode$1:\n  name: Written meanwhile\n");
        // Sets the name that the shared checks below expect. The file holds a different text, so a
        // reload would show.
        node->name = "Saved by the editor";
    }
    REQUIRE(w.Flush());
    CHECK(calls == 0);
    CHECK(node->name == "Saved by the editor");
    // Proves that the change was seen and skipped, not missed. One write may raise several events,
    // hence at least one.
    CHECK(w.log.Count(LogLevel::Verbose, "(n.asset) - Modified. Skipping because modification date is known") >= 1);
    CHECK(w.log.Count(LogLevel::Info, "Redeserialized 'n.asset'") == 0);
}

TEST_CASE("A headless engine starts no watcher thread", "[assets]")
{
    ListenerWorkspace w("listen_headless", "headless: true\nmountAssets: [game]\n");
    CHECK(w.log.Count(LogLevel::Warning, "AssetDatabase_AssetChangeListenerSystem is disabled in headless mode") == 1);
    CHECK_FALSE(w.listener.IsStarted());
    CHECK_FALSE(w.listener.IsListenerThreadRunning());
    // With no watcher there is nothing to wait for, so even a zero timeout has to give false.
    CHECK_FALSE(w.listener.WaitForWatchedDirectories(std::chrono::milliseconds(0)));
    // The folder is kept, never watched.
    CHECK(w.listener.GetDirsToWatch() == std::vector<std::string>{"game"});
    WriteFile("game/n.asset", "LqNode$1:\n  name: First\n");
    w.listener.RenderUpdate();
    CHECK(w.listener.modifiedFiles.empty());
    w.listener.Term();
    CHECK(w.log.Count(LogLevel::Info, "Redeserialized") == 0);
}

TEST_CASE("Term returns while changes keep arriving", "[assets]")
{
    ListenerWorkspace w("listen_term");
    REQUIRE(w.listener.WaitForWatchedDirectories(kPatience));
    std::atomic<bool> stop{false};
    std::atomic<int> writes{0};
    std::thread writer([&] {
        for (int i = 0; !stop.load(); ++i)
        {
            // Cycles through eight names, so i = 10 writes spam2.txt: changes keep coming while
            // the folder stays small.
            WriteFile("game/spam" + std::to_string(i % 8) + ".txt", std::to_string(i));
            writes.fetch_add(1);
        }
    });
    // Let changes pile up on both sides of the lock.
    REQUIRE(w.PollUntil([&] { return writes.load() > 2000; }));
    REQUIRE(w.listener.WaitForChanges(kPatience));
    for (int i = 0; i < 5; ++i)
        w.listener.RenderUpdate();
    // Runs on a thread of its own so that the wait for it can be limited, while the writer is
    // still producing changes.
    std::future<void> term = std::async(std::launch::async, [&] { w.listener.Term(); });
    const bool returned = term.wait_for(kPatience) == std::future_status::ready;
    stop.store(true);
    // Joined before the REQUIRE, which throws on failure: destroying a thread that is still
    // joinable would end the whole process.
    writer.join();
    REQUIRE(returned);
    CHECK_FALSE(w.listener.IsListenerThreadRunning());
    CHECK_FALSE(w.listener.IsStarted());
    // A second Term does nothing.
    w.listener.Term();
}

TEST_CASE("A headless engine has the change listener without a watcher thread", "[assets]")
{
    engine_tests::ScratchWorkingFolder folder("assets", std::filesystem::path(QX_TEST_DATA_DIR) / "engine", "listen_engine");
    engine_tests::EngineRun run;
    REQUIRE(run.Initialize());
    AssetDatabase_AssetChangeListenerSystem* listener = System<AssetDatabase_AssetChangeListenerSystem>::GetInternal();
    REQUIRE(listener);
    CHECK_FALSE(listener->IsStarted());
    CHECK_FALSE(listener->IsListenerThreadRunning());
    // One full tick and a shutdown show that the engine copes with a listener that was not
    // started.
    run.Tick();
    run.Terminate();
}
