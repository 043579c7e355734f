#pragma once
// The file-watcher layer: tells a listener when files in watched folders are created,
// modified, moved or deleted, through Linux inotify. A watch covers one folder, or the whole
// tree below it when recursive; folders that appear in a recursive tree later (created or
// moved in) are watched as they appear, and what they already hold is reported as created.
//
//     qx::watcher::FileWatcher watcher;
//     const qx::watcher::WatchId id = watcher.AddWatch("assets", &listener, true);
//     watcher.Watch();   // a thread of the watcher calls listener.HandleFileAction from now on
//     ...
//     watcher.Stop();    // wakes that thread at once and joins it
//
// Instead of Watch, a caller may run Poll on a thread of its own: it waits up to a time-out
// for changes and hands them to the listeners on the calling thread. Events come in the
// order the kernel reported them; several writes to one file that arrive together are
// reported once. The two halves of a rename are paired even when the kernel hands them over
// in different reads (an unpaired half waits a few milliseconds at most before it counts as
// a move out of the tree). Nothing here logs: failures come back as negative ids and LastError().
//
// Callbacks run with the watcher's dispatch lock held, so RemoveWatch, Stop and the
// destructor wait for a running callback to return (they may be called from inside one).
// Never call them while holding a lock that a callback takes. Watch and Stop may be called
// from different threads at once.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qx::watcher
{
/// What happened to a file or folder.
enum class Action : uint8_t
{
    Add = 1,      ///< created, or moved in from outside every watched tree of its watch
    Delete = 2,   ///< deleted, or moved out of the watched tree
    Modified = 3, ///< its content or attributes changed
    Moved = 4,    ///< renamed or moved within the watched tree
};

/// The label of an action in log lines: "Added", "Deleted", "Modified", "Moved".
const char* ActionName(Action action);

/// Names one watch; negative values are the errors below.
using WatchId = int64_t;

namespace WatchError
{
/// The folder does not exist.
inline constexpr WatchId NotFound = -1;
/// The path names something that is not a folder.
inline constexpr WatchId NotADirectory = -2;
/// The folder is already the root of a watch of this watcher.
inline constexpr WatchId AlreadyWatched = -3;
/// The watcher could not be set up (inotify is unavailable), or the listener is null.
inline constexpr WatchId Unavailable = -4;
/// The system refused the watch (permissions, the per-user watch limit, ...).
inline constexpr WatchId SystemError = -5;
} // namespace WatchError

/// One change. The views are valid during the callback only.
struct FileEvent
{
    WatchId watchId = 0;
    Action action = Action::Modified;
    /// The folder that holds the file, as the watch's root was given followed by the path
    /// below it, ending in '/'. The file's path is directory + fileName.
    std::string_view directory;
    std::string_view fileName;
    /// For Moved: where the file was before (folder ending in '/', and name); else empty.
    std::string_view oldDirectory;
    std::string_view oldFileName;
    /// True when the entry is a folder.
    bool isDirectory = false;
};

/// Receives the changes of the watches it was added with.
class FileWatchListener
{
public:
    virtual ~FileWatchListener() = default;
    /// One change in a watched folder.
    virtual void HandleFileAction(const FileEvent& event) = 0;
    /// The kernel dropped changes (its queue overflowed): anything in the watch may have changed.
    virtual void HandleEventsLost(WatchId watchId) { (void)watchId; }
};

class FileWatcher
{
public:
    /// Sets up inotify; IsValid() tells whether that worked.
    FileWatcher();
    /// Stops the watching thread and removes every watch. Not to be called from a callback.
    ~FileWatcher();
    FileWatcher(const FileWatcher&) = delete;
    FileWatcher& operator=(const FileWatcher&) = delete;

    /// True when the watcher can watch at all.
    bool IsValid() const;

    /// Watches directory (recursively: with every folder below it) for listener. Returns the
    /// new watch's id, or a negative WatchError with LastError() saying why. Callable from
    /// any thread, also while the watching thread runs. Folders below a recursive root that
    /// cannot be watched are skipped (LastError() names the last one).
    WatchId AddWatch(std::string_view directory, FileWatchListener* listener, bool recursive);
    /// Ends a watch; its listener gets no further calls once this returns. False for an unknown id.
    bool RemoveWatch(WatchId watchId);
    /// The folders a watch currently covers (its root first, then sorted), each ending in '/'.
    std::vector<std::string> GetWatchedDirectories(WatchId watchId) const;
    /// The text of the last failure.
    std::string LastError() const;

    /// Starts the watcher's own thread, which hands changes to the listeners as they come.
    /// False when it already runs, when called from one of the watcher's callbacks, or when
    /// the watcher is not valid.
    bool Watch();
    /// Stops and joins the watching thread, waking it at once from its wait; nothing when it
    /// does not run. From inside a callback it only asks the thread to end.
    void Stop();
    /// True while the watching thread runs.
    bool IsWatching() const;

    /// Waits up to timeoutMs milliseconds (a negative value waits until a change or Wake) for
    /// changes and hands them to the listeners on this thread; returns the number of events
    /// handed over. Returns 0 at once while the watching thread runs and from inside a callback.
    size_t Poll(int timeoutMs);
    /// Makes a Poll that is waiting, or the next one, return at once.
    void Wake();

    /// Test hook: caps the bytes one read of the kernel queue takes (0 restores the full
    /// buffer; at least one whole record), so that tests can make the two halves of a rename
    /// arrive in different reads.
    void SetReadLimitForTesting(size_t bytes);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
} // namespace qx::watcher
