#pragma once
// The asset change listener: the global system that watches the mounted asset folders of the
// real file system while the engine runs and turns file changes into hot reloads and
// file-listener calls. The asset database hands it every "mountAssets" folder while it
// mounts. Watching happens off the main thread: the listener's own thread adds the folder
// watches, the file watcher's thread delivers the changes, which wait in modifiedFiles under
// the mutex until the main thread takes them at its next render tick and reacts there. Not
// started at all in headless runs.
//
//     database.AddFileListener("scripts/player.lua", [](std::string path) { Reload(path); });

#include "core/GameEvent.h"
#include "core/System.h"
#include "reflection/Reflection.h"

#include <qx/watcher/FileWatcher.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

class AssetDatabase;

class AssetDatabase_AssetChangeListenerSystem : public System<AssetDatabase_AssetChangeListenerSystem>,
                                                public qx::watcher::FileWatchListener
{
    REFLECTED_CLASS(AssetDatabase_AssetChangeListenerSystem, SystemBase)

public:
    static constexpr int32_t updateOrder = -1001;

    AssetDatabase_AssetChangeListenerSystem() = default;
    /// Stops the threads when Term did not run.
    ~AssetDatabase_AssetChangeListenerSystem() override;

    /// Starts the watcher and the listener thread unless the configuration says "headless".
    bool Init() override;
    /// Takes the changes collected since the last tick and reacts to them on this thread.
    void RenderUpdate() override;
    /// Stops the watcher and joins the listener thread.
    void Term() override;

    /// Collects one change (called on the watcher's thread).
    void HandleFileAction(const qx::watcher::FileEvent& event) override;
    /// The kernel dropped changes: logged, since no file can be named.
    void HandleEventsLost(qx::watcher::WatchId watchId) override;

    /// Queues a folder to be watched (recursively); safe from any thread.
    void AddWatchDirectory(std::string_view dir);
    /// A copy of the folders waiting to be watched.
    std::vector<std::string> GetDirsToWatch();
    /// Subscribes func to the changes of the asset file file; it is called with the file's path.
    GameEventHandle AddFileListener(std::string_view file, const std::function<void(std::string)>& func);
    /// Ends a subscription of AddFileListener.
    void RemoveFileListener(std::string_view file, GameEventHandle handle);

    /// True while the listener thread runs its loop.
    bool IsListenerThreadRunning();
    /// True when the system started (not headless).
    bool IsStarted() const { return fileWatcher != nullptr; }
    /// Waits up to timeout for collected changes to be waiting; true when some are.
    bool WaitForChanges(std::chrono::milliseconds timeout);
    /// Waits up to timeout until every queued folder has been taken on by the listener thread.
    bool WaitForWatchedDirectories(std::chrono::milliseconds timeout);

    /// The database events go to; null: the process-wide one.
    AssetDatabase* database = nullptr;

    /// Wakes the listener thread for an update or its end, and whoever waits for it.
    std::condition_variable cv;
    bool listenerThreadIsRunning = false;
    /// Asks the listener thread to take on the queued folders.
    bool needListenerUpdate = false;
    bool needListenerShutdown = false;
    /// Guards the three flags, dirsToWatch, dirsBeingAdded and modifiedFiles.
    std::mutex m;
    std::thread listenerThread;
    /// Folders waiting to be watched, in the order they were queued.
    std::vector<std::string> dirsToWatch;
    /// Folders the listener thread is adding watches for right now.
    size_t dirsBeingAdded = 0;
    /// Changed files (real path, action) since the last tick; equal pairs count once.
    std::set<std::pair<std::string, qx::watcher::Action>> modifiedFiles;
    /// File listeners by asset file path (main thread only), keys and events in parallel.
    std::vector<std::string> eventListenerKeys;
    std::vector<std::unique_ptr<GameEvent<std::string>>> eventListeners;
    /// Null when the system did not start.
    std::unique_ptr<qx::watcher::FileWatcher> fileWatcher;

private:
    /// The loop of the listener thread.
    void UpdateListenerThread();
    /// The event of file, appended when missing.
    GameEvent<std::string>& GetFileEvent(std::string_view file);
    /// Stops both threads; safe to call twice.
    void Shutdown();
};
