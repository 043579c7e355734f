/*
 * Runs FileWatcher against real files in scratch folders and checks what its listeners are told,
 * both when a test polls and when the watcher's own thread delivers. A test registers a listener
 * with AddWatch, changes files, then waits for an expected event: PollUntil drives the watcher on
 * the calling thread, while WaitFor sleeps until another thread's callback has recorded it. To
 * show that something is not reported, a test waits for a later change first, since events come in
 * the kernel's order. A listener used with the watching thread has to be declared before the
 * watcher, so that it is destroyed after that thread has ended.
 */
#include <catch2/catch.hpp>

#include <qx/watcher/FileWatcher.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using qx::watcher::Action;
using qx::watcher::FileEvent;
using qx::watcher::FileWatcher;
using qx::watcher::WatchId;

// How long a bounded poll waits for something the kernel reports at once.
constexpr auto kPatience = std::chrono::seconds(10);

/// One event as the listener saw it, with its texts copied.
struct Seen
{
    WatchId watchId;
    Action action;
    // The two parts are joined without a separator, so the directory text has to end in '/' for
    // the result to equal root + name.
    std::string path;    // directory + fileName
    // Empty for an event that has no earlier name, such as a creation.
    std::string oldPath; // oldDirectory + oldFileName
    bool isDirectory;
};

/// Records every event; safe to read from another thread through Snapshot and WaitFor.
class RecordingListener final : public qx::watcher::FileWatchListener
{
public:
    // Runs on whichever thread delivers, the one inside Poll or the one started by Watch, so the
    // record is guarded by the same mutex its readers take.
    void HandleFileAction(const FileEvent& event) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The concatenations build new strings, so the record does not depend on the event's texts
        // after this call returns. A directory "/s/" and a fileName "a.txt" are stored as
        // "/s/a.txt".
        m_seen.push_back({event.watchId, event.action, std::string(event.directory) + std::string(event.fileName),
                          std::string(event.oldDirectory) + std::string(event.oldFileName), event.isDirectory});
        m_changed.notify_all();
    }

    // Returns a copy, so the caller can walk it while further events are being recorded.
    std::vector<Seen> Snapshot() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_seen;
    }
    // Forgets only what has been recorded so far; a change that is still queued and not yet
    // delivered will be recorded after this call.
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_seen.clear();
    }
    /// True when an event with this action and path has been seen.
    bool Saw(Action action, const std::string& path) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return Find(action, path) != nullptr;
    }
    /// The first event with this action and path, copied; the action is Add with an empty path when none.
    Seen Get(Action action, const std::string& path) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const Seen* seen = Find(action, path);
        // The fallback also carries Add, so the action alone does not tell a missing event from a
        // found one; watchId 0 and the empty path do.
        return seen ? *seen : Seen{0, Action::Add, "", "", false};
    }
    /// Waits on another thread's callbacks until the event is seen, at most kPatience.
    bool WaitFor(Action action, const std::string& path)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The condition is tested before the first sleep, so an event recorded before this call
        // counts at once. On a time-out the result is the condition's last value.
        return m_changed.wait_for(lock, kPatience, [&] { return Find(action, path) != nullptr; });
    }
    /// Events whose path begins with prefix.
    size_t CountUnder(const std::string& prefix) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        size_t count = 0;
        // rfind with position 0 can match only at the start of the path. The prefix "/s/sub/"
        // counts "/s/sub/x" but not "/s/sub" itself.
        for (const Seen& seen : m_seen)
            count += seen.path.rfind(prefix, 0) == 0 ? 1 : 0;
        return count;
    }

private:
    // The caller must hold m_mutex. The pointer leads into m_seen and is good only until the next
    // push_back or clear, which is why Get copies the entry before it unlocks.
    const Seen* Find(Action action, const std::string& path) const
    {
        for (const Seen& seen : m_seen)
            if (seen.action == action && seen.path == path)
                return &seen;
        return nullptr;
    }

    // Mutable so that the const readers can lock it. It guards m_seen and is the mutex m_changed
    // waits with.
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Seen> m_seen;
};

/// An empty folder of its own under the build tree's scratch folder, given as text ending in '/'.
struct ScratchFolder
{
    // Two folders in use at the same time need different names, because construction wipes
    // whatever has that name. Nothing is removed on destruction; the contents stay until the next
    // construction.
    explicit ScratchFolder(const char* name)
        : path(fs::path(QX_TEST_SCRATCH_DIR) / "watcher" / name)
    {
        // Catch runs a test case again for each section and generated value, so files left by the
        // previous pass have to go, or a write that should create a file would only modify it.
        fs::remove_all(path);
        fs::create_directories(path);
        root = path.string() + "/";
    }
    // The same folder without the final '/'. Tests hand both forms to AddWatch and expect event
    // paths that start with root in either case.
    fs::path path;
    std::string root;
};

// Creates the file or empties an existing one. The temporary stream is destroyed at the end of the
// statement, so the file is already written and closed when this returns.
void WriteFile(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

/// Polls the watcher on this thread until done() holds; false after kPatience.
bool PollUntil(FileWatcher& watcher, const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    // The condition is tested before polling, so one that already holds returns true without a
    // Poll.
    while (!done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // Callbacks run inside this call on the current thread, which is how done() comes to
        // change. The short time-out lets the deadline be checked again even when nothing arrives.
        watcher.Poll(100);
    }
    return true;
}
} // namespace

// Takes one file through creation, rewriting, renaming and removal. The record is cleared between
// the steps so that each check sees only what its own step caused.
TEST_CASE("FileWatcher: created, modified, moved and deleted files are reported", "[watcher]")
{
    ScratchFolder scratch("events");
    FileWatcher watcher;
    REQUIRE(watcher.IsValid());
    RecordingListener listener;
    const WatchId id = watcher.AddWatch(scratch.path.string(), &listener, false);
    REQUIRE(id > 0);
    const std::string a = scratch.root + "a.txt";
    const std::string b = scratch.root + "b.txt";

    WriteFile(a, "one");
    // Waits for Modified because it follows the creation: once it is there, the Add checked next
    // must have been recorded too.
    REQUIRE(PollUntil(watcher, [&] { return listener.Saw(Action::Modified, a); }));
    CHECK(listener.Saw(Action::Add, a));
    const Seen added = listener.Get(Action::Add, a);
    CHECK(added.watchId == id);
    CHECK_FALSE(added.isDirectory);
    CHECK(added.oldPath.empty());

    listener.Clear();
    WriteFile(a, "two");
    REQUIRE(PollUntil(watcher, [&] { return listener.Saw(Action::Modified, a); }));
    // Writing to an existing file empties and refills it, which is not a creation.
    CHECK_FALSE(listener.Saw(Action::Add, a));

    listener.Clear();
    fs::rename(a, b);
    REQUIRE(PollUntil(watcher, [&] { return listener.Saw(Action::Moved, b); }));
    // inotify reports a rename as two records, one for the old name and one for the new. They have
    // to arrive as a single Moved with both names, without a Delete or an Add beside it.
    CHECK(listener.Get(Action::Moved, b).oldPath == a);
    CHECK_FALSE(listener.Saw(Action::Delete, a));
    CHECK_FALSE(listener.Saw(Action::Add, b));

    listener.Clear();
    fs::remove(b);
    REQUIRE(PollUntil(watcher, [&] { return listener.Saw(Action::Delete, b); }));

    SECTION("the event's folder is the root as given, ending in '/'")
    {
        const Seen deleted = listener.Get(Action::Delete, b);
        CHECK(deleted.path == scratch.root + "b.txt");
    }
}

TEST_CASE("FileWatcher: many writes that arrive together are one change", "[watcher]")
{
    ScratchFolder scratch("coalesce");
    FileWatcher watcher;
    RecordingListener listener;
    REQUIRE(watcher.AddWatch(scratch.path.string(), &listener, false) > 0);
    const std::string file = scratch.root + "big.bin";
    {
        // The inner scope closes the stream before the sentinel is made, so the close is among the
        // events that must merge with the writes.
        std::ofstream out(file, std::ios::binary);
        for (int i = 0; i < 200; ++i)
        {
            out << std::string(1000, 'x');
            out.flush(); // one write call each
        }
    }
    // Nothing has polled so far, so every change to the big file is already queued when the first
    // Poll begins.
    const std::string sentinel = scratch.root + "sentinel";
    WriteFile(sentinel, "");
    REQUIRE(PollUntil(watcher, [&] { return listener.Saw(Action::Add, sentinel); }));
    size_t modified = 0;
    for (const Seen& seen : listener.Snapshot())
        modified += seen.action == Action::Modified && seen.path == file ? 1 : 0;
    // The writes and the close all arrived before the sentinel, in one read: one change.
    CHECK(modified == 1);
}

TEST_CASE("FileWatcher: a recursive watch covers every folder below and the ones that appear later", "[watcher]")
{
    ScratchFolder scratch("recursive");
    fs::create_directories(scratch.path / "one" / "two");
    fs::create_directories(scratch.path / "side");
    FileWatcher watcher;
    RecordingListener listener;
    const WatchId id = watcher.AddWatch(scratch.path.string(), &listener, true);
    REQUIRE(id > 0);
    // The comparison depends on order: the root first, each folder before the ones inside it, and
    // siblings by name, each ending in '/'.
    CHECK(watcher.GetWatchedDirectories(id) ==
          std::vector<std::string>{scratch.root, scratch.root + "one/", scratch.root + "one/two/", scratch.root + "side/"});

    const std::string deep = scratch.root + "one/two/deep.txt";
    WriteFile(deep, "x");
    REQUIRE(PollUntil(watcher, [&] { return listener.Saw(Action::Modified, deep); }));

    // A tree made at once: its inner folders and files are reported even when they were
    // made before the watch on their new parent existed.
    fs::create_directories(scratch.path / "new" / "inner");
    // No Poll runs while this tree is made, so the kernel can report only "new", the entry in a
    // folder already watched. The events for "inner" and "early.txt" have to come from the watcher
    // looking into the new folder itself.
    WriteFile(scratch.path / "new" / "inner" / "early.txt", "x");
    const std::string early = scratch.root + "new/inner/early.txt";
    REQUIRE(PollUntil(watcher, [&] { return listener.Saw(Action::Add, early); }));
    CHECK(listener.Saw(Action::Add, scratch.root + "new"));
    CHECK(listener.Get(Action::Add, scratch.root + "new").isDirectory);
    CHECK(listener.Saw(Action::Add, scratch.root + "new/inner"));

    // Later changes in the new folders are watched.
    const std::string later = scratch.root + "new/inner/later.txt";
    WriteFile(later, "x");
    REQUIRE(PollUntil(watcher, [&] { return listener.Saw(Action::Modified, later); }));
    const std::vector<std::string> folders = watcher.GetWatchedDirectories(id);
    // Counting instead of searching also fails a folder that was registered twice, once from a
    // scan and once from its own event.
    CHECK(std::count(folders.begin(), folders.end(), scratch.root + "new/inner/") == 1);

    // Catch starts the test case from the top for each section, so this one and those below each
    // begin with a fresh tree in which "new/inner/" is watched.
    SECTION("a folder moved within the tree keeps being watched under its new name")
    {
        fs::rename(scratch.path / "new", scratch.path / "renamed");
        REQUIRE(PollUntil(watcher, [&] { return listener.Saw(Action::Moved, scratch.root + "renamed"); }));
        CHECK(listener.Get(Action::Moved, scratch.root + "renamed").oldPath == scratch.root + "new");
        const std::string moved = scratch.root + "renamed/inner/later.txt";
        // Writes two levels down, which shows that the paths kept for folders inside the renamed
        // one changed as well, not just its own.
        WriteFile(moved, "y");
        REQUIRE(PollUntil(watcher, [&] { return listener.Saw(Action::Modified, moved); }));
        const std::vector<std::string> now = watcher.GetWatchedDirectories(id);
        CHECK(std::count(now.begin(), now.end(), scratch.root + "renamed/inner/") == 1);
        CHECK(std::count(now.begin(), now.end(), scratch.root + "new/inner/") == 0);
    }

    SECTION("a file moved between folders of the tree is one move")
    {
        // The two folders are watched separately, so the halves of this rename belong to different
        // kernel watches and still have to be joined into one move.
        fs::rename(deep, scratch.path / "side" / "deep.txt");
        const std::string target = scratch.root + "side/deep.txt";
        REQUIRE(PollUntil(watcher, [&] { return listener.Saw(Action::Moved, target); }));
        CHECK(listener.Get(Action::Moved, target).oldPath == deep);
    }

    SECTION("a deleted folder is reported and no longer watched")
    {
        fs::remove_all(scratch.path / "new");
        // The folder list is part of the condition, because the event and the end of the inner
        // watches need not come from the same Poll.
        REQUIRE(PollUntil(watcher, [&] {
            const std::vector<std::string> now = watcher.GetWatchedDirectories(id);
            return listener.Saw(Action::Delete, scratch.root + "new") &&
                   std::count(now.begin(), now.end(), scratch.root + "new/") == 0 &&
                   std::count(now.begin(), now.end(), scratch.root + "new/inner/") == 0;
        }));
        // remove_all empties a folder before removing it, so the file's deletion comes ahead of
        // the deletion of "new" awaited above.
        CHECK(listener.Saw(Action::Delete, later));
    }

    SECTION("moving out of the tree is a deletion, moving in a creation")
    {
        // A sibling of the watched folder and not below it, so to the kernel watches a move there
        // has only a first half.
        ScratchFolder outside("recursive-outside");
        fs::rename(scratch.path / "new", outside.path / "new");
        REQUIRE(PollUntil(watcher, [&] { return listener.Saw(Action::Delete, scratch.root + "new"); }));
        // Read without further polling: the inner folders must already be dropped by the time the
        // deletion of "new" has been delivered.
        const std::vector<std::string> now = watcher.GetWatchedDirectories(id);
        CHECK(std::count(now.begin(), now.end(), scratch.root + "new/inner/") == 0);
        listener.Clear();
        // Changes in the folder that left are not reported any more.
        WriteFile(outside.path / "new" / "inner" / "gone.txt", "x");
        fs::rename(outside.path / "new", scratch.path / "back");
        // The kernel reports just the returning top folder. The file written while it was outside
        // is therefore an Add that needs a scan of the folder's contents.
        REQUIRE(PollUntil(watcher, [&] { return listener.Saw(Action::Add, scratch.root + "back/inner/gone.txt"); }));
        CHECK(listener.Saw(Action::Add, scratch.root + "back"));
        CHECK(listener.CountUnder(outside.root) == 0);
    }
}

TEST_CASE("FileWatcher: a watch that is not recursive sees only its own folder", "[watcher]")
{
    ScratchFolder scratch("flat");
    fs::create_directories(scratch.path / "sub");
    FileWatcher watcher;
    RecordingListener listener;
    const WatchId id = watcher.AddWatch(scratch.root, &listener, false);
    REQUIRE(id > 0);
    CHECK(watcher.GetWatchedDirectories(id) == std::vector<std::string>{scratch.root});
    WriteFile(scratch.path / "sub" / "ignored.txt", "x");
    fs::create_directories(scratch.path / "made");
    WriteFile(scratch.path / "made" / "ignored.txt", "x");
    // The kernel reports in order: once the sentinel arrives, anything earlier has too.
    const std::string sentinel = scratch.root + "sentinel";
    WriteFile(sentinel, "x");
    REQUIRE(PollUntil(watcher, [&] { return listener.Saw(Action::Modified, sentinel); }));
    // The new folder is an entry of the watched one and so is reported, though its contents are
    // not.
    CHECK(listener.Saw(Action::Add, scratch.root + "made"));
    CHECK(listener.CountUnder(scratch.root + "sub/") == 0);
    // The final '/' in the prefix keeps the Add of "made" itself, expected above, out of the
    // count.
    CHECK(listener.CountUnder(scratch.root + "made/") == 0);
}

TEST_CASE("FileWatcher: overlapping and removed watches", "[watcher]")
{
    ScratchFolder scratch("overlap");
    fs::create_directories(scratch.path / "sub");
    FileWatcher watcher;
    RecordingListener whole;
    RecordingListener part;
    const WatchId wholeId = watcher.AddWatch(scratch.root, &whole, true);
    // This folder is already covered by the recursive watch. Both watches are kept, and each
    // listener is told of a change under its own id.
    const WatchId partId = watcher.AddWatch(scratch.root + "sub", &part, false);
    REQUIRE(wholeId > 0);
    REQUIRE(partId > 0);
    CHECK(wholeId != partId);

    const std::string file = scratch.root + "sub/shared.txt";
    WriteFile(file, "x");
    REQUIRE(PollUntil(watcher, [&] { return whole.Saw(Action::Modified, file) && part.Saw(Action::Modified, file); }));
    CHECK(part.Get(Action::Modified, file).watchId == partId);
    CHECK(whole.Get(Action::Modified, file).watchId == wholeId);

    // Removing one watch of a shared folder leaves the other one working.
    CHECK(watcher.RemoveWatch(partId));
    // A second removal finds no such watch and returns false, and the folder list of a removed id
    // is empty.
    CHECK_FALSE(watcher.RemoveWatch(partId));
    CHECK(watcher.GetWatchedDirectories(partId).empty());
    part.Clear();
    whole.Clear();
    WriteFile(file, "y");
    REQUIRE(PollUntil(watcher, [&] { return whole.Saw(Action::Modified, file); }));
    CHECK(part.Snapshot().empty());

    CHECK(watcher.RemoveWatch(wholeId));
    whole.Clear();
    // No event from the first tree can mark the end of the wait once its last watch is gone, so a
    // second folder on the same watcher supplies the sentinel. The write to the old file comes
    // before it.
    ScratchFolder other("overlap-other");
    RecordingListener sentinel;
    REQUIRE(watcher.AddWatch(other.root, &sentinel, false) > 0);
    WriteFile(file, "z");
    WriteFile(other.path / "sentinel", "x");
    REQUIRE(PollUntil(watcher, [&] { return sentinel.Saw(Action::Modified, other.root + "sentinel"); }));
    CHECK(whole.Snapshot().empty());
}

TEST_CASE("FileWatcher: bad watches fail with an error and a reason", "[watcher]")
{
    ScratchFolder scratch("errors");
    WriteFile(scratch.path / "file.txt", "x");
    FileWatcher watcher;
    RecordingListener listener;
    // A valid watch on the folder comes first, because the cases that expect AlreadyWatched need
    // one to collide with.
    REQUIRE(watcher.AddWatch(scratch.root, &listener, true) > 0);
    struct Case
    {
        std::string path;
        qx::watcher::FileWatchListener* listener;
        WatchId error;
        // Text that LastError has to contain, so that the reason names the path or the cause and
        // is not just any message.
        std::string mentioned;
    };
    const Case cases[] = {
        {scratch.root + "missing", &listener, qx::watcher::WatchError::NotFound, "missing"},
        {scratch.root + "file.txt", &listener, qx::watcher::WatchError::NotADirectory, "file.txt"},
        {scratch.root, &listener, qx::watcher::WatchError::AlreadyWatched, "already watched"},
        {scratch.path.string() + "/./", &listener, qx::watcher::WatchError::AlreadyWatched, "already watched"},
        {scratch.root, nullptr, qx::watcher::WatchError::Unavailable, "listener"},
    };
    for (const Case& c : cases)
    {
        CAPTURE(c.path);
        // Error values come back through the same return value as ids, where a success is greater
        // than zero. The last case has both a watched folder and a null listener, and expects the
        // listener to be the reason given.
        CHECK(watcher.AddWatch(c.path, c.listener, false) == c.error);
        CHECK_THAT(watcher.LastError(), Catch::Contains(c.mentioned));
    }
    CHECK(watcher.GetWatchedDirectories(12345).empty());
}

TEST_CASE("FileWatcher: the watching thread delivers changes and Stop wakes it at once", "[watcher]")
{
    ScratchFolder scratch("thread");
    // Declared first so it outlives the watcher, whose thread may hand over events until it ends.
    RecordingListener listener;
    auto watcher = std::make_unique<FileWatcher>();
    REQUIRE(watcher->AddWatch(scratch.root, &listener, true) > 0);
    REQUIRE(watcher->Watch());
    CHECK(watcher->IsWatching());
    // A second Watch while the thread runs is refused and leaves the running thread in place.
    CHECK_FALSE(watcher->Watch());
    CHECK(watcher->Poll(0) == 0); // the thread owns the reading

    const std::string file = scratch.root + "threaded.txt";
    WriteFile(file, "x");
    REQUIRE(listener.WaitFor(Action::Modified, file));

    // Stopping a thread that waits without a time-out returns; it is bounded here so a
    // watcher that never wakes fails instead of hanging.
    auto stopped = std::async(std::launch::async, [&] { watcher->Stop(); });
    REQUIRE(stopped.wait_for(kPatience) == std::future_status::ready);
    CHECK_FALSE(watcher->IsWatching());

    // Changes made while stopped are delivered by the next run.
    const std::string whileStopped = scratch.root + "while-stopped.txt";
    // The watch stays registered while no thread runs, so the kernel goes on queueing and the next
    // run reads what has piled up.
    WriteFile(whileStopped, "x");
    REQUIRE(watcher->Watch());
    REQUIRE(listener.WaitFor(Action::Modified, whileStopped));

    SECTION("Stop returns while changes keep arriving")
    {
        std::atomic<bool> writing{true};
        std::thread writer([&] {
            int i = 0;
            // The names cycle from flood0 to flood49, so the writer keeps causing events without
            // filling the folder. The test waits for flood1, the second file, to be sure the flood
            // is under way before it stops the watcher.
            while (writing.load())
                WriteFile(scratch.path / ("flood" + std::to_string(i++ % 50)), "x");
        });
        REQUIRE(listener.WaitFor(Action::Modified, scratch.root + "flood1"));
        auto stoppedWhileBusy = std::async(std::launch::async, [&] { watcher->Stop(); });
        const bool ready = stoppedWhileBusy.wait_for(kPatience) == std::future_status::ready;
        // The writer is ended and joined before the result is checked, because a failing REQUIRE
        // throws and destroying a thread that is still joinable ends the program.
        writing = false;
        writer.join();
        REQUIRE(ready);
        CHECK_FALSE(watcher->IsWatching());
    }

    SECTION("destroying a running watcher stops its thread")
    {
        // The thread is running here, so the destructor has to wake and join it without a prior
        // Stop. It runs on another thread so that the wait can be bounded.
        auto destroyed = std::async(std::launch::async, [&] { watcher.reset(); });
        REQUIRE(destroyed.wait_for(kPatience) == std::future_status::ready);
    }
}

TEST_CASE("FileWatcher: a callback may stop the watching thread, and Watch starts it again", "[watcher]")
{
    ScratchFolder scratch("stop-in-callback");
    // Stops the watcher from within its first callback and, when asked, tries to start it again
    // before that callback returns.
    struct StoppingListener final : qx::watcher::FileWatchListener
    {
        void HandleFileAction(const FileEvent& event) override
        {
            // Only the first call stops: later parts of the same write may reach the next run.
            if (!stopped)
            {
                // This runs on the very thread being stopped, so Stop cannot wait here for that
                // thread to end.
                watcher->Stop();
                if (restartFromCallback)
                    restartedFromCallback = watcher->Watch();
            }
            stopped = true;
            // Recording comes last: when WaitFor wakes the test for the first event, the stop and
            // the optional restart have already happened, and IsWatching can be checked at once.
            recorder.HandleFileAction(event);
        }
        FileWatcher* watcher = nullptr;
        bool stopped = false;
        bool restartFromCallback = false;
        // Starts as true so that only an actual refusal by Watch can turn it false.
        bool restartedFromCallback = true;
        RecordingListener recorder;
    } listener;
    // Declared after the listener, so its thread (which may still hand over the late parts
    // of a write) has ended before the listener goes away.
    FileWatcher watcher;
    listener.watcher = &watcher;
    REQUIRE(watcher.AddWatch(scratch.root, &listener, false) > 0);

    SECTION("Watch after the callback returned")
    {
        REQUIRE(watcher.Watch());
        const std::string first = scratch.root + "first";
        WriteFile(first, "x");
        REQUIRE(listener.recorder.WaitFor(Action::Add, first));
        CHECK_FALSE(watcher.IsWatching());
        REQUIRE(watcher.Watch());
        const std::string second = scratch.root + "second";
        WriteFile(second, "x");
        REQUIRE(listener.recorder.WaitFor(Action::Modified, second));
    }

    SECTION("the stop leaves no wake-up behind: the next Poll waits for changes")
    {
        REQUIRE(watcher.Watch());
        const std::string first = scratch.root + "first";
        WriteFile(first, "x");
        REQUIRE(listener.recorder.WaitFor(Action::Add, first));
        REQUIRE_FALSE(watcher.IsWatching());
        WriteFile(scratch.path / "polled", "x");
        const int patienceMs = static_cast<int>(std::chrono::milliseconds(kPatience).count());
        // A single Poll instead of PollUntil, since a retry would hide a leftover wake-up, which
        // would end the first call with 0. The time-out is kPatience in milliseconds, 10 s giving
        // 10000.
        CHECK(watcher.Poll(patienceMs) > 0);
    }

    SECTION("Watch from inside the callback is refused, and works once it returned")
    {
        listener.restartFromCallback = true;
        REQUIRE(watcher.Watch());
        const std::string first = scratch.root + "first";
        WriteFile(first, "x");
        REQUIRE(listener.recorder.WaitFor(Action::Add, first));
        // Read without a lock of its own: the field is written before the event is recorded under
        // the recorder's mutex, and WaitFor has taken that mutex since.
        CHECK_FALSE(listener.restartedFromCallback);
        CHECK_FALSE(watcher.IsWatching());
        REQUIRE(watcher.Watch());
        const std::string second = scratch.root + "second";
        WriteFile(second, "x");
        REQUIRE(listener.recorder.WaitFor(Action::Modified, second));
    }
}

TEST_CASE("FileWatcher: a Poll from inside a callback hands nothing over", "[watcher]")
{
    ScratchFolder scratch("poll-in-callback");
    // The first callback makes another change and polls for it from inside the hand-over.
    struct PollingListener final : qx::watcher::FileWatchListener
    {
        void HandleFileAction(const FileEvent& event) override
        {
            if (!polled)
            {
                // Set before the inner Poll, so that a nested callback would not start another
                // write and Poll.
                polled = true;
                WriteFile(fs::path(std::string(event.directory)) / "inner", "x");
                innerHanded = watcher->Poll(100);
            }
            // The outer event is recorded after the inner Poll has returned. Had that Poll handed
            // over "inner", it would stand before "outer" in the record and the check on the first
            // entry would fail.
            recorder.HandleFileAction(event);
        }
        FileWatcher* watcher = nullptr;
        bool polled = false;
        // Starts at 1 so that the expected 0 can come only from the inner Poll.
        size_t innerHanded = 1;
        RecordingListener recorder;
    } listener;
    FileWatcher watcher;
    listener.watcher = &watcher;
    REQUIRE(watcher.AddWatch(scratch.root, &listener, false) > 0);

    const std::string outer = scratch.root + "outer";
    const std::string inner = scratch.root + "inner";
    WriteFile(outer, "x");
    REQUIRE(PollUntil(watcher, [&] { return listener.recorder.Saw(Action::Modified, inner); }));
    CHECK(listener.innerHanded == 0);
    // Every change comes exactly once, the outer one before the inner one.
    size_t outerAdds = 0;
    size_t innerAdds = 0;
    size_t firstInner = 0;
    const std::vector<Seen> seen = listener.recorder.Snapshot();
    for (size_t i = 0; i < seen.size(); ++i)
    {
        if (seen[i].action != Action::Add)
            continue;
        outerAdds += seen[i].path == outer ? 1 : 0;
        // The count goes up only for a matching path, and the index is kept for the first match.
        // With Add outer, Modified outer, Add inner, firstInner becomes 2.
        if (seen[i].path == inner && innerAdds++ == 0)
            firstInner = i;
    }
    CHECK(outerAdds == 1);
    CHECK(innerAdds == 1);
    CHECK(seen.front().path == outer);
    // Index 0 would mean that the inner file came first or not at all.
    CHECK(firstInner > 0);
}

TEST_CASE("FileWatcher: Wake ends a Poll that waits without a time-out", "[watcher]")
{
    ScratchFolder scratch("wake");
    FileWatcher watcher;
    RecordingListener listener;
    REQUIRE(watcher.AddWatch(scratch.root, &listener, false) > 0);
    std::promise<void> entered;
    auto polled = std::async(std::launch::async, [&] {
        entered.set_value();
        return watcher.Poll(-1);
    });
    // This shows only that the other thread has started, not that it is already waiting in Poll. A
    // Wake that comes early therefore has to be kept until Poll picks it up.
    entered.get_future().wait();
    watcher.Wake();
    REQUIRE(polled.wait_for(kPatience) == std::future_status::ready);
    // A wake-up is not a change, so the Poll it ends reports nothing handed over.
    CHECK(polled.get() == 0);
    CHECK(listener.Snapshot().empty());

    // A wake-up is used up: the next Poll waits for changes again and sees them.
    const std::string file = scratch.root + "after-wake.txt";
    WriteFile(file, "x");
    REQUIRE(PollUntil(watcher, [&] { return listener.Saw(Action::Modified, file); }));
}

TEST_CASE("FileWatcher: a kernel queue that overflowed is reported as lost changes", "[watcher]")
{
    int queueLimit = 0;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queueLimit;
    // The variable stays 0 when the file cannot be read, so the test fails here instead of going
    // on with a made-up limit.
    REQUIRE(queueLimit > 0);
    if (queueLimit > 200000)
    {
        WARN("the kernel queue holds " << queueLimit << " events: too many to overflow here");
        return;
    }
    ScratchFolder scratch("overflow");
    FileWatcher watcher;
    struct LossListener final : qx::watcher::FileWatchListener
    {
        void HandleFileAction(const FileEvent&) override { ++events; }
        // Called with the id of a watch whose changes may be missing. The other listeners here do
        // not override it, so the base class has a body for it.
        void HandleEventsLost(WatchId watchId) override { lost.push_back(watchId); }
        size_t events = 0;
        std::vector<WatchId> lost;
    } listener;
    const WatchId id = watcher.AddWatch(scratch.root, &listener, false);
    REQUIRE(id > 0);
    // Each new empty file queues a creation and a close: more than the queue holds.
    for (int i = 0; i < queueLimit / 2 + 100; ++i)
        WriteFile(scratch.path / std::to_string(i), "");
    // With a limit of 16384 the loop makes 8292 files, which queue 16584 events. Nothing polls
    // meanwhile, so the queue is sure to run over.
    REQUIRE(PollUntil(watcher, [&] { return !listener.lost.empty(); }));
    CHECK(listener.lost == std::vector<WatchId>{id});
    // What was queued before the overflow is still delivered; the loss is reported in addition to
    // it.
    CHECK(listener.events > 0);
}

TEST_CASE("FileWatcher: a listener may add and remove watches from its callback", "[watcher]")
{
    ScratchFolder scratch("reentrant");
    fs::create_directories(scratch.path / "later");
    FileWatcher watcher;

    // On its first callback it adds a watch on another folder, whose events go to forward, and
    // removes the watch it is being called for.
    struct ReentrantListener final : qx::watcher::FileWatchListener
    {
        FileWatcher* watcher = nullptr;
        WatchId self = 0;
        WatchId added = 0;
        std::string laterFolder;
        RecordingListener* forward = nullptr;
        int calls = 0;
        void HandleFileAction(const FileEvent& event) override
        {
            ++calls;
            if (added == 0)
                added = watcher->AddWatch(laterFolder, forward, false);
            // The watch goes away while events from the same read are still to be handed out, and
            // those have to be dropped.
            watcher->RemoveWatch(self);
            (void)event;
        }
    };
    RecordingListener forward;
    ReentrantListener listener;
    listener.watcher = &watcher;
    listener.laterFolder = scratch.root + "later";
    listener.forward = &forward;
    // The id is stored after AddWatch returns, which is early enough because this test only polls:
    // no callback can run before the first Poll.
    listener.self = watcher.AddWatch(scratch.root, &listener, false);
    REQUIRE(listener.self > 0);

    // Several changes in one read: after the first callback removed its watch, no more calls.
    WriteFile(scratch.path / "one", "x");
    WriteFile(scratch.path / "two", "x");
    REQUIRE(PollUntil(watcher, [&] { return listener.calls > 0; }));
    CHECK(listener.calls == 1);
    REQUIRE(listener.added > 0);
    const std::string file = scratch.root + "later/file";
    // Shows that the watch added during the callback is a working one, while the removed watch
    // stays silent.
    WriteFile(file, "x");
    REQUIRE(PollUntil(watcher, [&] { return forward.Saw(Action::Modified, file); }));
    CHECK(listener.calls == 1);
}

TEST_CASE("FileWatcher: a rename whose two halves come in different reads is one move", "[watcher]")
{
    // Every record here takes 32 bytes (a 16-byte header and a name padded to 16) and a read
    // takes one, so the halves of the rename always land in different reads; for 31 and 63
    // folders before it they also fall on both sides of the reads one Poll makes at most.
    const int before = GENERATE(0, 1, 30, 31, 32, 33, 62, 63);
    // The whole test case runs again for each value, with the scratch folder rebuilt.
    CAPTURE(before);
    ScratchFolder scratch("split-move");
    const std::string a = scratch.root + "a.txt";
    const std::string b = scratch.root + "b.txt";
    WriteFile(a, "x");
    FileWatcher watcher;
    watcher.SetReadLimitForTesting(32);
    RecordingListener listener;
    REQUIRE(watcher.AddWatch(scratch.root, &listener, false) > 0);

    // Counting from 10 keeps the names at three characters, from d10 up to d71 for 62 folders and
    // d72 for 63, so the record size does not change.
    for (int i = 0; i < before; ++i)
        fs::create_directory(scratch.path / ("d" + std::to_string(10 + i)));
    // With 31 folders the halves of this rename are records 32 and 33; with 63 they are records 64
    // and 65.
    fs::rename(a, b);
    // A Delete ends the wait too, so a rename wrongly split in two fails in the checks below
    // instead of using up the patience.
    REQUIRE(PollUntil(watcher, [&] { return listener.Saw(Action::Moved, b) || listener.Saw(Action::Delete, a); }));
    // Whatever the half of a rename that came second is, it arrives within the patience.
    PollUntil(watcher, [&] { return listener.Saw(Action::Moved, b) || listener.Saw(Action::Add, b); });

    CHECK(listener.Saw(Action::Moved, b));
    CHECK(listener.Get(Action::Moved, b).oldPath == a);
    CHECK_FALSE(listener.Saw(Action::Delete, a));
    CHECK_FALSE(listener.Saw(Action::Add, b));
    // In the kernel's order: every folder first, the move last.
    const std::vector<Seen> seen = listener.Snapshot();
    // One Add for each folder and one move. The file was written before the watch began, so its
    // creation is not among them.
    REQUIRE(seen.size() == static_cast<size_t>(before) + 1);
    CHECK(seen.back().action == Action::Moved);
}

TEST_CASE("FileWatcher: a rename half without its partner is a deletion, reported in order", "[watcher]")
{
    ScratchFolder scratch("split-move-out");
    ScratchFolder outside("split-move-outside");
    WriteFile(scratch.path / "leaves.txt", "x");
    FileWatcher watcher;
    watcher.SetReadLimitForTesting(32);
    RecordingListener listener;
    REQUIRE(watcher.AddWatch(scratch.root, &listener, false) > 0);

    fs::rename(scratch.path / "leaves.txt", outside.path / "leaves.txt");
    // A later, unrelated change follows the lone half. The deletion must not be held back beyond
    // it, or the two would be reported in the wrong order.
    fs::create_directory(scratch.path / "after");
    REQUIRE(PollUntil(watcher, [&] { return listener.Saw(Action::Add, scratch.root + "after"); }));
    const std::vector<Seen> seen = listener.Snapshot();
    // Exactly two events: the lone half appears once, as a deletion, and the folder's creation
    // follows it.
    REQUIRE(seen.size() == 2);
    CHECK(seen[0].action == Action::Delete);
    CHECK(seen[0].path == scratch.root + "leaves.txt");
    CHECK(seen[1].action == Action::Add);
}

namespace
{
/// What the hammering thread below shares with the test; owned jointly, so that a thread
/// that hangs (the fault it looks for) can be left behind without touching freed memory.
struct LifecycleRace
{
    // Declared before the watcher and so destroyed after it, when the watching thread can no
    // longer call it.
    RecordingListener listener;
    FileWatcher watcher;
    // Guards done, deliveredAfter and failure, which the detached thread writes and the test
    // reads.
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool deliveredAfter = false;
    std::string failure;
};
} // namespace

TEST_CASE("FileWatcher: Watch and Stop called from two threads at once never leave a stray thread", "[watcher]")
{
    ScratchFolder scratch("lifecycle-race");
    constexpr int kRounds = 20;
    constexpr int kCallsPerThread = 200;
    for (int round = 0; round < kRounds; ++round)
    {
        CAPTURE(round);
        // Each round gets a new watcher, so a bad state left by one round cannot carry over into
        // the next.
        auto race = std::make_shared<LifecycleRace>();
        REQUIRE(race->watcher.AddWatch(scratch.root, &race->listener, false) > 0);
        const std::string file = scratch.root + "round" + std::to_string(round) + ".txt";
        // The captures are copies: the shared pointer keeps the race alive for as long as this
        // detached thread runs, even if the test gives up on it. The two inner threads may capture
        // by reference because they are joined in here.
        std::thread([race, file] {
            std::thread starter([&] {
                for (int i = 0; i < kCallsPerThread; ++i)
                    race->watcher.Watch();
            });
            std::thread stopper([&] {
                for (int i = 0; i < kCallsPerThread; ++i)
                    race->watcher.Stop();
            });
            // Both threads have ended before the file is written, so nothing changes the watcher's
            // state while it is being judged.
            starter.join();
            stopper.join();
            // Whatever state the race left, it must be the true one: a watcher that says it
            // watches delivers, and one that says it does not can be polled.
            WriteFile(file, "x");
            bool delivered = false;
            if (race->watcher.IsWatching())
            {
                delivered = race->listener.WaitFor(Action::Modified, file);
            }
            else
            {
                const auto deadline = std::chrono::steady_clock::now() + kPatience;
                while (!delivered && std::chrono::steady_clock::now() < deadline)
                {
                    // If a stray thread still owned the reading, this would hand over nothing, and
                    // the round would end with delivered false.
                    race->watcher.Poll(100);
                    delivered = race->listener.Saw(Action::Modified, file);
                }
            }
            race->watcher.Stop(); // must join whatever thread there is
            std::lock_guard<std::mutex> lock(race->mutex);
            race->deliveredAfter = delivered;
            if (race->watcher.IsWatching())
                race->failure = "still watching after Stop";
            race->done = true;
            race->finished.notify_all();
        }).detach();

        std::unique_lock<std::mutex> lock(race->mutex);
        // Waiting releases the mutex so that the other thread can set its results; the lock is
        // held again for the checks that follow.
        const bool ended = race->finished.wait_for(lock, kPatience, [&] { return race->done; });
        REQUIRE(ended); // a hang here is a thread left running while marked stopped
        CHECK(race->deliveredAfter);
        CHECK(race->failure.empty());
    }
}
