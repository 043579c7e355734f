// The inotify file watcher. One inotify descriptor serves every watch; each watched folder
// is one kernel watch descriptor, shared when two watches cover the same folder. Reading
// turns the kernel's records into events under the state lock, then hands them to the
// listeners under the dispatch lock only, so listeners may add watches from a callback.
// An eventfd beside the inotify descriptor wakes a waiting thread for Stop and Wake.

#include <qx/watcher/FileWatcher.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qx::watcher
{
namespace
{
constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_FROM |
                                IN_MOVED_TO | IN_ONLYDIR | IN_EXCL_UNLINK;
// Reads of the inotify descriptor per Poll at most, so a flood of changes cannot keep a
// thread from seeing Stop.
constexpr int kMaxReadsPerPoll = 32;
constexpr size_t kReadBufferBytes = 64 * 1024;
// How long a read waits at most for the MOVED_TO half of a rename whose MOVED_FROM it has:
// the kernel queues the two halves one after the other, so a read may fall between them.
constexpr int kMoveGraceMs = 10;
// Extra reads at most while waiting for those halves.
constexpr int kMaxGraceReads = 64;

std::string ErrorText(int error)
{
    char buffer[256];
    // The GNU strerror_r returns a pointer that may or may not be the buffer.
    return strerror_r(error, buffer, sizeof(buffer));
}

// The folder text with exactly one trailing '/' ("/" stays "/").
std::string AsFolder(std::string_view path)
{
    std::string folder(path);
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (folder.empty() || folder.back() != '/')
        folder.push_back('/');
    return folder;
}

// An event waiting to be handed to its listener; owns its texts.
struct PendingEvent
{
    WatchId watchId = 0;
    Action action = Action::Modified;
    std::string directory;
    std::string fileName;
    std::string oldDirectory;
    std::string oldFileName;
    bool isDirectory = false;
    bool eventsLost = false;
};
} // namespace

const char* ActionName(Action action)
{
    switch (action)
    {
    case Action::Add:
        return "Added";
    case Action::Delete:
        return "Deleted";
    case Action::Modified:
        return "Modified";
    case Action::Moved:
        return "Moved";
    }
    return "Unknown";
}

struct FileWatcher::Impl
{
    struct Watch
    {
        std::string root; // as given, ending in '/'
        std::string realRoot;
        FileWatchListener* listener = nullptr;
        bool recursive = false;
    };
    // One folder of one watch.
    struct Directory
    {
        WatchId owner = 0;
        std::string path; // ending in '/'
    };
    // A MOVED_FROM waiting for its MOVED_TO: the event slot it filled with a Delete.
    struct PendingMove
    {
        uint32_t cookie = 0;
        WatchId owner = 0;
        size_t slot = 0;
    };

    int inotifyFd = -1;
    int wakeFd = -1;

    mutable std::mutex mutex; // everything below up to the dispatch lock
    std::map<WatchId, Watch> watches;
    std::unordered_map<int, std::vector<Directory>> directories; // by kernel watch descriptor
    WatchId nextId = 1;
    std::string lastError;

    // Held while events are read and handed over; recursive so callbacks may remove watches.
    std::recursive_mutex dispatchMutex;
    std::vector<PendingEvent> pending;
    std::vector<PendingMove> moves;
    struct alignas(inotify_event) ReadBuffer
    {
        char bytes[kReadBufferBytes];
        char* get() { return bytes; }
    };
    std::unique_ptr<ReadBuffer> readBuffer;
    // How many bytes one read takes at most; smaller only when a test asks for it.
    std::atomic<size_t> readLimit{kReadBufferBytes};

    std::thread thread;
    std::atomic<std::thread::id> threadId{}; // set by the thread itself before it dispatches
    // The thread handing events over right now, so that a Poll from one of its own
    // callbacks returns instead of reading into the batch that is being handed over.
    std::atomic<std::thread::id> dispatchingThread{};
    std::atomic<bool> running{false};
    // Serialises Watch and Stop from different threads (never taken on the watching thread,
    // whose callbacks may call Stop while another thread holds it to join).
    std::mutex lifecycleMutex;
    std::atomic<bool> stopRequested{false};

    // --- state helpers, called with mutex held ---

    void SetError(std::string text) { lastError = std::move(text); }

    // Adds one kernel watch for path on behalf of owner; false (error set) when refused.
    bool AddDirectory(WatchId owner, const std::string& path)
    {
        const int wd = inotify_add_watch(inotifyFd, path.c_str(), kWatchMask);
        if (wd < 0)
        {
            SetError("Cannot watch '" + path + "': " + ErrorText(errno));
            return false;
        }
        std::vector<Directory>& list = directories[wd];
        for (Directory& entry : list)
        {
            if (entry.owner == owner)
            {
                entry.path = path;
                return true;
            }
        }
        list.push_back({owner, path});
        return true;
    }

    // Watches folder (ending in '/') and, below it, every folder that is not a symbolic
    // link. With report set, what the folders hold is queued as created. False when folder
    // itself cannot be watched.
    bool AddTree(WatchId owner, const std::string& folder, bool report)
    {
        if (!AddDirectory(owner, folder))
            return false;
        DIR* dir = opendir(folder.c_str());
        if (!dir)
        {
            SetError("Cannot list '" + folder + "': " + ErrorText(errno));
            return true;
        }
        std::vector<std::string> subfolders;
        while (const dirent* entry = readdir(dir))
        {
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            bool isDirectory = entry->d_type == DT_DIR;
            if (entry->d_type == DT_UNKNOWN)
            {
                struct stat info;
                const std::string path = folder + std::string(name);
                isDirectory = lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
            }
            if (report)
                Queue(owner, Action::Add, folder, name, isDirectory);
            if (isDirectory)
                subfolders.emplace_back(folder + std::string(name) + "/");
        }
        closedir(dir);
        for (const std::string& subfolder : subfolders)
            AddTree(owner, subfolder, report);
        return true;
    }

    // Drops owner's folders at or below prefix, and the kernel watches nobody else uses.
    void RemoveTree(WatchId owner, std::string_view prefix)
    {
        for (auto it = directories.begin(); it != directories.end();)
        {
            std::vector<Directory>& list = it->second;
            list.erase(std::remove_if(list.begin(), list.end(),
                                      [&](const Directory& d) { return d.owner == owner && d.path.starts_with(prefix); }),
                       list.end());
            if (list.empty())
            {
                inotify_rm_watch(inotifyFd, it->first);
                it = directories.erase(it);
            }
            else
            {
                ++it;
            }
        }
    }

    // Gives owner's folders at or below oldPrefix the new prefix.
    void RenameTree(WatchId owner, std::string_view oldPrefix, const std::string& newPrefix)
    {
        for (auto& [wd, list] : directories)
            for (Directory& d : list)
                if (d.owner == owner && d.path.starts_with(oldPrefix))
                    d.path = newPrefix + d.path.substr(oldPrefix.size());
    }

    void Queue(WatchId owner, Action action, std::string_view directory, std::string_view name, bool isDirectory)
    {
        // Several writes that arrive together are one change.
        if (action == Action::Modified && !pending.empty())
        {
            const PendingEvent& last = pending.back();
            if (!last.eventsLost && last.watchId == owner && last.action == Action::Modified &&
                last.fileName == name && last.directory == directory)
                return;
        }
        PendingEvent& event = pending.emplace_back();
        event.watchId = owner;
        event.action = action;
        event.directory.assign(directory);
        event.fileName.assign(name);
        event.isDirectory = isDirectory;
    }

    void Translate(const inotify_event& record)
    {
        if (record.mask & IN_Q_OVERFLOW)
        {
            for (const auto& [id, watch] : watches)
            {
                PendingEvent& event = pending.emplace_back();
                event.watchId = id;
                event.eventsLost = true;
            }
            return;
        }
        const auto found = directories.find(record.wd);
        if (found == directories.end())
            return;
        if (record.mask & IN_IGNORED)
        {
            // The folder is gone (deleted or unmounted); the kernel dropped its watch.
            directories.erase(found);
            return;
        }
        if (record.len == 0)
            return; // events of the watched folder itself; its parent reports them
        const std::string_view name(record.name, strnlen(record.name, record.len));
        const bool isDirectory = (record.mask & IN_ISDIR) != 0;

        // Copied: adding folders below may grow the table this list lives in.
        const std::vector<Directory> owners = found->second;
        for (const Directory& directory : owners)
        {
            const auto watchIt = watches.find(directory.owner);
            if (watchIt == watches.end())
                continue;
            const bool recursive = watchIt->second.recursive;
            if (record.mask & IN_CREATE)
            {
                Queue(directory.owner, Action::Add, directory.path, name, isDirectory);
                if (isDirectory && recursive)
                    AddTree(directory.owner, directory.path + std::string(name) + "/", true);
            }
            if (record.mask & IN_DELETE)
                Queue(directory.owner, Action::Delete, directory.path, name, isDirectory);
            if ((record.mask & (IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB)) && !isDirectory)
                Queue(directory.owner, Action::Modified, directory.path, name, false);
            if (record.mask & IN_MOVED_FROM)
            {
                // A Delete unless the matching MOVED_TO turns it into a Moved.
                moves.push_back({record.cookie, directory.owner, pending.size()});
                PendingEvent& event = pending.emplace_back();
                event.watchId = directory.owner;
                event.action = Action::Delete;
                event.directory = directory.path;
                event.fileName.assign(name);
                event.isDirectory = isDirectory;
            }
            if (record.mask & IN_MOVED_TO)
                TranslateMovedTo(record.cookie, directory.owner, directory.path, name, isDirectory, recursive);
        }
    }

    void TranslateMovedTo(uint32_t cookie, WatchId owner, const std::string& folder, std::string_view name,
                          bool isDirectory, bool recursive)
    {
        const auto move = std::find_if(moves.begin(), moves.end(),
                                       [&](const PendingMove& m) { return m.cookie == cookie && m.owner == owner; });
        if (move == moves.end())
        {
            Queue(owner, Action::Add, folder, name, isDirectory);
            if (isDirectory && recursive)
                AddTree(owner, folder + std::string(name) + "/", true);
            return;
        }
        PendingEvent& event = pending[move->slot];
        moves.erase(move);
        event.action = Action::Moved;
        event.oldDirectory = std::move(event.directory);
        event.oldFileName = std::move(event.fileName);
        event.directory = folder;
        event.fileName.assign(name);
        if (isDirectory && recursive)
            RenameTree(owner, event.oldDirectory + event.oldFileName + "/", folder + std::string(name) + "/");
    }

    // One read of the kernel queue, translated; what read returned (0 or less: nothing to read).
    ssize_t ReadOnce()
    {
        const size_t limit = std::min(std::max(readLimit.load(), sizeof(inotify_event)), kReadBufferBytes);
        ssize_t got = -1;
        do
            got = read(inotifyFd, readBuffer->get(), limit);
        while (got < 0 && errno == EINTR);
        // The kernel pads every record so the next one stays aligned in an aligned buffer.
        for (ssize_t offset = 0; offset + static_cast<ssize_t>(sizeof(inotify_event)) <= got;)
        {
            const auto* record = reinterpret_cast<const inotify_event*>(readBuffer->get() + offset);
            const ssize_t size = static_cast<ssize_t>(sizeof(inotify_event) + record->len);
            if (offset + size > got)
                break;
            Translate(*record);
            offset += size;
        }
        return got;
    }

    // While a MOVED_FROM lacks its MOVED_TO, reads on for a short bounded grace: the other
    // half may be queued a moment later or lie beyond the reads this dispatch made. A
    // wake-up (Stop, Wake) ends the grace at once and is left for the wait to see. The state
    // lock (held in lock) is let go while waiting, so AddWatch and the queries never wait on it.
    void AwaitMoveHalves(std::unique_lock<std::mutex>& lock, bool watchingThread)
    {
        if (moves.empty())
            return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kMoveGraceMs);
        for (int reads = 0; reads < kMaxGraceReads && !moves.empty(); ++reads)
        {
            if (watchingThread && stopRequested.load())
                return;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd fds[2] = {{inotifyFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
            // The first look is free; later ones wait out what remains of the grace.
            lock.unlock();
            const int ready = poll(fds, 2, reads == 0 ? 0 : std::max<int>(0, static_cast<int>(left.count())));
            lock.lock();
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
            {
                if (reads == 0)
                    continue; // nothing queued yet: wait for the other half
                return;
            }
            if ((fds[1].revents & POLLIN) || !(fds[0].revents & POLLIN))
                return;
            if (ReadOnce() <= 0 && std::chrono::steady_clock::now() >= deadline)
                return;
        }
    }

    // MOVED_FROM records left without a partner: the entries left the tree.
    void FinishMoves()
    {
        for (const PendingMove& move : moves)
        {
            const PendingEvent& event = pending[move.slot];
            if (event.isDirectory)
                RemoveTree(move.owner, event.directory + event.fileName + "/");
        }
        moves.clear();
    }

    // --- reading and dispatch ---

    // Reads what the kernel has (up to a bound), then hands it over. Dispatch lock held. The
    // watching thread stops reading once it is asked to end; a Poll of the caller's reads on.
    size_t ReadAndDispatch()
    {
        pending.clear();
        moves.clear();
        const bool watchingThread = std::this_thread::get_id() == threadId.load();
        {
            std::unique_lock<std::mutex> lock(mutex);
            for (int reads = 0; reads < kMaxReadsPerPoll && !(watchingThread && stopRequested.load()); ++reads)
            {
                if (ReadOnce() <= 0)
                    break;
            }
            AwaitMoveHalves(lock, watchingThread);
            FinishMoves();
        }

        size_t handed = 0;
        for (const PendingEvent& event : pending)
        {
            FileWatchListener* listener = nullptr;
            {
                // A callback may have removed the watch meanwhile.
                std::lock_guard<std::mutex> lock(mutex);
                const auto it = watches.find(event.watchId);
                if (it != watches.end())
                    listener = it->second.listener;
            }
            if (!listener)
                continue;
            if (event.eventsLost)
            {
                listener->HandleEventsLost(event.watchId);
                continue;
            }
            FileEvent out;
            out.watchId = event.watchId;
            out.action = event.action;
            out.directory = event.directory;
            out.fileName = event.fileName;
            out.oldDirectory = event.oldDirectory;
            out.oldFileName = event.oldFileName;
            out.isDirectory = event.isDirectory;
            listener->HandleFileAction(out);
            ++handed;
        }
        pending.clear();
        return handed;
    }

    void DrainWake()
    {
        uint64_t value = 0;
        while (read(wakeFd, &value, sizeof(value)) < 0 && errno == EINTR)
        {
        }
    }

    // Waits for changes or a wake-up; 0 when woken or timed out.
    size_t WaitAndDispatch(int timeoutMs)
    {
        if (dispatchingThread.load() == std::this_thread::get_id())
            return 0;
        pollfd fds[2] = {{inotifyFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        const int ready = poll(fds, 2, timeoutMs);
        if (ready <= 0)
            return 0;
        if (fds[1].revents & POLLIN)
        {
            DrainWake();
            return 0;
        }
        if (!(fds[0].revents & POLLIN))
            return 0;
        std::lock_guard<std::recursive_mutex> dispatch(dispatchMutex);
        dispatchingThread = std::this_thread::get_id();
        const size_t handed = ReadAndDispatch();
        dispatchingThread = std::thread::id();
        return handed;
    }

    void Signal() const
    {
        const uint64_t one = 1;
        while (write(wakeFd, &one, sizeof(one)) < 0 && errno == EINTR)
        {
        }
    }
};

FileWatcher::FileWatcher()
    : m_impl(std::make_unique<Impl>())
{
    m_impl->inotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_impl->inotifyFd < 0)
    {
        m_impl->lastError = "Cannot start inotify: " + ErrorText(errno);
        return;
    }
    m_impl->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_impl->wakeFd < 0)
    {
        m_impl->lastError = "Cannot create the wake-up descriptor: " + ErrorText(errno);
        close(m_impl->inotifyFd);
        m_impl->inotifyFd = -1;
        return;
    }
    m_impl->readBuffer = std::make_unique<Impl::ReadBuffer>();
}

FileWatcher::~FileWatcher()
{
    // Joins the thread (destroying the watcher from its own callback is not allowed).
    Stop();
    {
        std::lock_guard<std::recursive_mutex> dispatch(m_impl->dispatchMutex);
        std::lock_guard<std::mutex> lock(m_impl->mutex);
        m_impl->watches.clear();
        m_impl->directories.clear();
    }
    if (m_impl->inotifyFd >= 0)
        close(m_impl->inotifyFd);
    if (m_impl->wakeFd >= 0)
        close(m_impl->wakeFd);
}

bool FileWatcher::IsValid() const
{
    return m_impl->inotifyFd >= 0 && m_impl->wakeFd >= 0;
}

WatchId FileWatcher::AddWatch(std::string_view directory, FileWatchListener* listener, bool recursive)
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    if (!IsValid())
        return WatchError::Unavailable;
    if (!listener)
    {
        m_impl->SetError("A watch needs a listener");
        return WatchError::Unavailable;
    }
    const std::string root = AsFolder(directory.empty() ? std::string_view(".") : directory);
    // Without its trailing '/', so that a file is seen as one rather than as a failed folder.
    const std::string statPath = root.size() > 1 ? root.substr(0, root.size() - 1) : root;
    struct stat info;
    if (stat(statPath.c_str(), &info) != 0)
    {
        const int error = errno;
        m_impl->SetError("Cannot watch '" + root + "': " + ErrorText(error));
        if (error == ENOENT)
            return WatchError::NotFound;
        return error == ENOTDIR ? WatchError::NotADirectory : WatchError::SystemError;
    }
    if (!S_ISDIR(info.st_mode))
    {
        m_impl->SetError("Cannot watch '" + root + "': not a folder");
        return WatchError::NotADirectory;
    }
    char resolved[PATH_MAX];
    const std::string realRoot = realpath(root.c_str(), resolved) ? std::string(resolved) : root;
    for (const auto& [id, watch] : m_impl->watches)
    {
        if (watch.realRoot == realRoot)
        {
            m_impl->SetError("'" + root + "' is already watched");
            return WatchError::AlreadyWatched;
        }
    }

    const WatchId id = m_impl->nextId++;
    const bool added = recursive ? m_impl->AddTree(id, root, false) : m_impl->AddDirectory(id, root);
    if (!added)
    {
        m_impl->RemoveTree(id, "");
        return WatchError::SystemError;
    }
    m_impl->watches[id] = {root, realRoot, listener, recursive};
    return id;
}

bool FileWatcher::RemoveWatch(WatchId watchId)
{
    std::lock_guard<std::recursive_mutex> dispatch(m_impl->dispatchMutex);
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    const auto it = m_impl->watches.find(watchId);
    if (it == m_impl->watches.end())
        return false;
    m_impl->RemoveTree(watchId, "");
    m_impl->watches.erase(it);
    return true;
}

std::vector<std::string> FileWatcher::GetWatchedDirectories(WatchId watchId) const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    std::vector<std::string> folders;
    const auto watch = m_impl->watches.find(watchId);
    if (watch == m_impl->watches.end())
        return folders;
    for (const auto& [wd, list] : m_impl->directories)
        for (const Impl::Directory& d : list)
            if (d.owner == watchId)
                folders.push_back(d.path);
    std::sort(folders.begin(), folders.end(), [&](const std::string& a, const std::string& b) {
        const bool aRoot = a == watch->second.root;
        const bool bRoot = b == watch->second.root;
        if (aRoot != bRoot)
            return aRoot;
        return a < b;
    });
    return folders;
}

std::string FileWatcher::LastError() const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return m_impl->lastError;
}

bool FileWatcher::Watch()
{
    // From a callback the thread is still running that callback: it cannot start (or join) itself.
    if (!IsValid() || std::this_thread::get_id() == m_impl->threadId.load())
        return false;
    std::lock_guard<std::mutex> lifecycle(m_impl->lifecycleMutex);
    if (m_impl->running.exchange(true))
        return false;
    if (m_impl->thread.joinable())
        m_impl->thread.join(); // a thread that was asked to end from its own callback
    m_impl->stopRequested = false;
    m_impl->thread = std::thread([impl = m_impl.get()] {
        impl->threadId = std::this_thread::get_id();
        while (!impl->stopRequested.load())
            impl->WaitAndDispatch(-1);
        // Once this thread is gone its id may be given to another thread, which is no callback.
        impl->threadId = std::thread::id();
    });
    return true;
}

void FileWatcher::Stop()
{
    if (std::this_thread::get_id() == m_impl->threadId.load())
    {
        // From a callback: the thread leaves its loop when the callback returns, so it needs
        // no wake-up (one left behind would cut the next Poll short); Watch, Stop or the
        // destructor joins it later.
        m_impl->stopRequested = true;
        m_impl->running = false;
        return;
    }
    std::lock_guard<std::mutex> lifecycle(m_impl->lifecycleMutex);
    if (m_impl->running.load())
    {
        m_impl->stopRequested = true;
        m_impl->Signal();
    }
    if (m_impl->thread.joinable())
        m_impl->thread.join();
    m_impl->threadId = std::thread::id();
    // A wake-up the thread did not consume must not cut the next wait short.
    m_impl->DrainWake();
    m_impl->stopRequested = false;
    m_impl->running = false;
}

bool FileWatcher::IsWatching() const
{
    return m_impl->running.load();
}

size_t FileWatcher::Poll(int timeoutMs)
{
    if (!IsValid() || m_impl->running.load())
        return 0;
    return m_impl->WaitAndDispatch(timeoutMs);
}

void FileWatcher::Wake()
{
    if (IsValid())
        m_impl->Signal();
}

void FileWatcher::SetReadLimitForTesting(size_t bytes)
{
    m_impl->readLimit = bytes == 0 ? kReadBufferBytes : bytes;
}
} // namespace qx::watcher
