// The asset change listener: its two threads' hand-over and the main thread's reaction.
//
// Locking: m guards the flags, the folder queue and the collected changes. The watcher
// calls HandleFileAction with its dispatch lock held, and HandleFileAction takes m; so
// nothing here calls into the watcher (AddWatch, Stop, its destructor) while holding m,
// or a callback waiting for m and the caller waiting for the dispatch lock would block
// each other for ever.

#include "assets/AssetDatabase_AssetChangeListenerSystem.h"

#include "assets/AssetDatabase.h"
#include "core/FileUtils.h"
#include "core/Logging.h"
#include "core/StringsStorage.h"
#include "core/TinyProfiler.h"
#include "serialization/Config.h"

REFLECT_BEGIN(AssetDatabase_AssetChangeListenerSystem)
REFLECT_END()

static SystemRegistrator<AssetDatabase_AssetChangeListenerSystem> s_assetChangeListenerRegistrator(
    "AssetDatabase_AssetChangeListenerSystem");

namespace
{
// The label of an action in the log: what is neither added nor modified counts as deleted.
const char* ActionLabel(qx::watcher::Action action)
{
    switch (action)
    {
    case qx::watcher::Action::Add:
        return "Added";
    case qx::watcher::Action::Modified:
        return "Modified";
    default:
        return "Deleted";
    }
}
} // namespace

AssetDatabase_AssetChangeListenerSystem::~AssetDatabase_AssetChangeListenerSystem()
{
    Shutdown();
}

bool AssetDatabase_AssetChangeListenerSystem::Init()
{
    if (CfgGet("headless", false))
    {
        LOG_WARNING("AssetDatabase_AssetChangeListenerSystem is disabled in headless mode");
        return true;
    }
    auto watcher = std::make_unique<qx::watcher::FileWatcher>();
    if (!watcher->IsValid())
    {
        // Reloading is a convenience: the engine runs on without it.
        LOG_WARNING("Asset changes are not watched: %s", watcher->LastError().c_str());
        return true;
    }
    fileWatcher = std::move(watcher);
    // Started and stopped on this thread only: the watcher's Watch and Stop must not run at once.
    fileWatcher->Watch();
    {
        std::lock_guard<std::mutex> lock(m);
        listenerThreadIsRunning = true;
        needListenerShutdown = false;
        // Folders queued before the start are taken on at once.
        needListenerUpdate = !dirsToWatch.empty();
    }
    listenerThread = std::thread([this] { UpdateListenerThread(); });
    return true;
}

void AssetDatabase_AssetChangeListenerSystem::UpdateListenerThread()
{
    std::unique_lock<std::mutex> lock(m);
    for (;;)
    {
        cv.wait(lock, [this] { return needListenerUpdate || needListenerShutdown; });
        if (needListenerShutdown)
            break;
        std::vector<std::string> dirs;
        dirs.swap(dirsToWatch);
        needListenerUpdate = false;
        dirsBeingAdded = dirs.size();
        lock.unlock();
        for (const std::string& dir : dirs)
        {
            const qx::watcher::WatchId id = fileWatcher->AddWatch(dir, this, true);
            if (id < 0 && id != qx::watcher::WatchError::AlreadyWatched)
                LOG_WARNING("Failed to add dir to watch: %s", fileWatcher->LastError().c_str());
        }
        lock.lock();
        dirsBeingAdded = 0;
        cv.notify_all();
    }
    listenerThreadIsRunning = false;
    lock.unlock();
    cv.notify_all();
}

void AssetDatabase_AssetChangeListenerSystem::HandleFileAction(const qx::watcher::FileEvent& event)
{
    // Folders are no asset files; what they hold is reported file by file.
    if (event.isDirectory)
        return;
    // The temporary file of a save in progress: the rename that ends the save reports the file.
    if (qx::file_utils::IsHiddenTemporaryName(event.fileName))
        return;
    std::string path;
    path.reserve(event.directory.size() + event.fileName.size());
    path.append(event.directory).append(event.fileName);
    {
        std::lock_guard<std::mutex> lock(m);
        modifiedFiles.emplace(std::move(path), event.action);
    }
    cv.notify_all();
}

void AssetDatabase_AssetChangeListenerSystem::HandleEventsLost(qx::watcher::WatchId watchId)
{
    LOG_WARNING("File changes were lost (watch %lld): changed assets may need a manual reload",
                static_cast<long long>(watchId));
}

void AssetDatabase_AssetChangeListenerSystem::RenderUpdate()
{
    if (!fileWatcher)
        return;
    QX_PROFILE_FUNCTION();
    std::set<std::pair<std::string, qx::watcher::Action>> batch;
    {
        std::lock_guard<std::mutex> lock(m);
        needListenerUpdate = needListenerUpdate || !dirsToWatch.empty();
        batch.swap(modifiedFiles);
    }
    cv.notify_all();

    AssetDatabase* db = database ? database : System<AssetDatabase>::GetInternal();
    if (!db || batch.empty())
        return;
    for (const auto& [realPath, action] : batch)
    {
        const std::string assetFileName = db->SystemPathToAssetFileName(realPath);
        const char* label = ActionLabel(action);
        // The in-memory edit time wins both readings: an edited file is the editor's business.
        const bool edited = db->assetFilePathEditedTimestamps.count(assetFileName) != 0;
        const bool wasCached = db->fileModificationDates.count(assetFileName) != 0;
        const uint64_t before = db->GetLastModificationTime(assetFileName);
        db->fileModificationDates.erase(assetFileName);
        const uint64_t after = db->GetLastModificationTime(assetFileName);

        // Times in seconds miss a write in the second of the load; the stamp recorded at the
        // load (or the engine's own save) does not. A file never read counts as changed.
        const AssetDatabase::FileStamp stamp = db->ReadFileStamp(assetFileName);
        const auto recorded = db->loadedFileStamps.find(assetFileName);
        bool changed = false;
        if (edited)
            changed = false;
        else if (recorded != db->loadedFileStamps.end())
            changed = recorded->second != stamp;
        else
            changed = !wasCached || before != after;
        if (!changed)
        {
            LOG_VERBOSE("%s (%s) - %s. Skipping because modification date is known", realPath.c_str(),
                        assetFileName.c_str(), label);
            continue;
        }
        LOG("%s (%s) - %s", realPath.c_str(), assetFileName.c_str(), label);
        const std::string_view interned = StringsStorage::GetView(assetFileName);
        db->loadedFileStamps[interned] = stamp;
        const auto record = db->assets.find(interned);
        const bool loaded = record != db->assets.end() && record->second;
        if (loaded && !db->CanReadAssetFile(interned))
        {
            // A file deleted or not readable right now: a reload would leave its objects, and
            // all that depend on them, at their defaults. They keep what was loaded instead.
            LOG_WARNING("'%s' is missing or unreadable: keeping the objects loaded from it", assetFileName.c_str());
            GetFileEvent(interned).Invoke(std::string(interned));
            continue;
        }
        if (loaded)
        {
            record->second->triedToPreload = false;
            // The change is on disk: a YAML asset is read from the file again, not from the
            // tree it was loaded from (in-memory edits were skipped above).
            record->second->preloaded = false;
        }
        db->ReDeserialize(interned);
        GetFileEvent(interned).Invoke(std::string(interned));
    }
    db->cachedAllAssetsInfoDirty = true;
}

void AssetDatabase_AssetChangeListenerSystem::Term()
{
    Shutdown();
}

void AssetDatabase_AssetChangeListenerSystem::Shutdown()
{
    if (!fileWatcher)
        return;
    {
        std::lock_guard<std::mutex> lock(m);
        needListenerShutdown = true;
    }
    cv.notify_all();
    // Without m: a callback running inside the watcher may be waiting for it.
    fileWatcher->Stop();
    if (listenerThread.joinable())
        listenerThread.join();
    fileWatcher.reset();
    std::lock_guard<std::mutex> lock(m);
    modifiedFiles.clear();
    listenerThreadIsRunning = false;
    needListenerUpdate = false;
}

void AssetDatabase_AssetChangeListenerSystem::AddWatchDirectory(std::string_view dir)
{
    {
        std::lock_guard<std::mutex> lock(m);
        dirsToWatch.emplace_back(dir);
    }
}

std::vector<std::string> AssetDatabase_AssetChangeListenerSystem::GetDirsToWatch()
{
    std::lock_guard<std::mutex> lock(m);
    return dirsToWatch;
}

GameEvent<std::string>& AssetDatabase_AssetChangeListenerSystem::GetFileEvent(std::string_view file)
{
    for (size_t i = 0; i < eventListenerKeys.size(); ++i)
        if (eventListenerKeys[i] == file)
            return *eventListeners[i];
    eventListenerKeys.emplace_back(file);
    eventListeners.push_back(std::make_unique<GameEvent<std::string>>());
    return *eventListeners.back();
}

GameEventHandle AssetDatabase_AssetChangeListenerSystem::AddFileListener(std::string_view file,
                                                                         const std::function<void(std::string)>& func)
{
    return GetFileEvent(file).Subscribe(func);
}

void AssetDatabase_AssetChangeListenerSystem::RemoveFileListener(std::string_view file, GameEventHandle handle)
{
    GetFileEvent(file).Unsubscribe(handle);
}

bool AssetDatabase_AssetChangeListenerSystem::IsListenerThreadRunning()
{
    std::lock_guard<std::mutex> lock(m);
    return listenerThreadIsRunning;
}

bool AssetDatabase_AssetChangeListenerSystem::WaitForChanges(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m);
    return cv.wait_for(lock, timeout, [this] { return !modifiedFiles.empty(); });
}

bool AssetDatabase_AssetChangeListenerSystem::WaitForWatchedDirectories(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m);
    if (!listenerThreadIsRunning)
        return false;
    if (!dirsToWatch.empty())
    {
        needListenerUpdate = true;
        lock.unlock();
        cv.notify_all();
        lock.lock();
    }
    return cv.wait_for(lock, timeout, [this] { return dirsToWatch.empty() && dirsBeingAdded == 0; });
}
