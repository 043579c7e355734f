// Reference-counted start and shut-down of PhysicsFS, counted use of its mounts, the stream
// over archive images held in memory, and the queries of the search path.

#include "assets/AssetDatabase_VirtualFileSystem.h"

#include "core/Logging.h"

#include <physfs.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace
{
struct MountUser
{
    std::string name;
    int users = 0;
};

// Everything here returns to its initial state when the last hold is given back.
int g_holdCount = 0;
bool g_startedPhysfs = false;
std::vector<MountUser> g_mountUsers;

std::vector<MountUser>::iterator FindMountUser(std::string_view name)
{
    return std::find_if(g_mountUsers.begin(), g_mountUsers.end(), [name](const MountUser& user) { return user.name == name; });
}

// Archive images read from files and still alive (PhysicsFS may outlive a database).
size_t g_adoptedArchiveBytes = 0;

// One reader of an archive image. PhysicsFS duplicates the stream of an archive for every
// file it opens in it; all readers share the image, and the last one to go frees it. (The
// memory mounts of PhysicsFS 3.0.2 never call their release callback, so its own memory
// stream would keep every image read from a file until the process ends.)
struct MemoryArchiveReader
{
    std::shared_ptr<const uint8_t[]> image;
    PHYSFS_uint64 size = 0;
    PHYSFS_uint64 position = 0;
};

MemoryArchiveReader& ReaderOf(PHYSFS_Io* io)
{
    return *static_cast<MemoryArchiveReader*>(io->opaque);
}

PHYSFS_Io* CreateMemoryArchiveIo(std::shared_ptr<const uint8_t[]> image, PHYSFS_uint64 size);

PHYSFS_sint64 MemoryArchiveRead(PHYSFS_Io* io, void* buffer, PHYSFS_uint64 length)
{
    MemoryArchiveReader& reader = ReaderOf(io);
    const PHYSFS_uint64 count = std::min(length, reader.size - reader.position);
    if (count > 0)
        std::memcpy(buffer, reader.image.get() + reader.position, static_cast<size_t>(count));
    reader.position += count;
    return static_cast<PHYSFS_sint64>(count);
}

PHYSFS_sint64 MemoryArchiveWrite(PHYSFS_Io*, const void*, PHYSFS_uint64)
{
    PHYSFS_setErrorCode(PHYSFS_ERR_READ_ONLY);
    return -1;
}

int MemoryArchiveSeek(PHYSFS_Io* io, PHYSFS_uint64 offset)
{
    MemoryArchiveReader& reader = ReaderOf(io);
    if (offset > reader.size)
    {
        PHYSFS_setErrorCode(PHYSFS_ERR_PAST_EOF);
        return 0;
    }
    reader.position = offset;
    return 1;
}

PHYSFS_sint64 MemoryArchiveTell(PHYSFS_Io* io)
{
    return static_cast<PHYSFS_sint64>(ReaderOf(io).position);
}

PHYSFS_sint64 MemoryArchiveLength(PHYSFS_Io* io)
{
    return static_cast<PHYSFS_sint64>(ReaderOf(io).size);
}

PHYSFS_Io* MemoryArchiveDuplicate(PHYSFS_Io* io)
{
    const MemoryArchiveReader& reader = ReaderOf(io);
    PHYSFS_Io* copy = CreateMemoryArchiveIo(reader.image, reader.size);
    if (!copy)
        PHYSFS_setErrorCode(PHYSFS_ERR_OUT_OF_MEMORY);
    return copy;
}

int MemoryArchiveFlush(PHYSFS_Io*)
{
    return 1;
}

void MemoryArchiveDestroy(PHYSFS_Io* io)
{
    delete static_cast<MemoryArchiveReader*>(io->opaque);
    delete io;
}

PHYSFS_Io* CreateMemoryArchiveIo(std::shared_ptr<const uint8_t[]> image, PHYSFS_uint64 size)
{
    auto* reader = new (std::nothrow) MemoryArchiveReader{std::move(image), size, 0};
    auto* io = new (std::nothrow) PHYSFS_Io{};
    if (!reader || !io)
    {
        delete reader;
        delete io;
        return nullptr;
    }
    io->version = 0;
    io->opaque = reader;
    io->read = &MemoryArchiveRead;
    io->write = &MemoryArchiveWrite;
    io->seek = &MemoryArchiveSeek;
    io->tell = &MemoryArchiveTell;
    io->length = &MemoryArchiveLength;
    io->duplicate = &MemoryArchiveDuplicate;
    io->flush = &MemoryArchiveFlush;
    io->destroy = &MemoryArchiveDestroy;
    return io;
}
} // namespace

bool AssetDatabase_VirtualFileSystem::MountMemoryArchive(std::shared_ptr<const uint8_t[]> image, size_t size,
                                                         const char* archiveName, const char* mountPoint)
{
    if (!image)
    {
        PHYSFS_setErrorCode(PHYSFS_ERR_INVALID_ARGUMENT);
        return false;
    }
    PHYSFS_Io* io = CreateMemoryArchiveIo(std::move(image), size);
    if (!io)
    {
        PHYSFS_setErrorCode(PHYSFS_ERR_OUT_OF_MEMORY);
        return false;
    }
    if (PHYSFS_mountIo(io, archiveName, mountPoint, 0))
        return true;
    // A refused stream stays the caller's to destroy; keep PhysicsFS's reason past it.
    const PHYSFS_ErrorCode reason = PHYSFS_getLastErrorCode();
    io->destroy(io);
    PHYSFS_setErrorCode(reason);
    return false;
}

std::shared_ptr<const uint8_t[]> AssetDatabase_VirtualFileSystem::AdoptArchiveImage(uint8_t* image, size_t size)
{
    if (!image)
        return nullptr;
    g_adoptedArchiveBytes += size;
    return std::shared_ptr<const uint8_t[]>(image, [size](const uint8_t* bytes) {
        g_adoptedArchiveBytes -= size;
        delete[] bytes;
    });
}

size_t AssetDatabase_VirtualFileSystem::GetAdoptedArchiveBytes()
{
    return g_adoptedArchiveBytes;
}

const char* AssetDatabase_VirtualFileSystem::LastErrorText()
{
    const char* text = PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode());
    return text ? text : "unknown error";
}

bool AssetDatabase_VirtualFileSystem::Acquire(const char* argv0)
{
    if (g_holdCount == 0)
    {
        // PhysicsFS started by someone else is used as it is and left running at the end.
        g_startedPhysfs = false;
        if (!PHYSFS_isInit())
        {
            if (!PHYSFS_init(argv0))
            {
                LOG_ERROR("Failed to init physfs: %s", LastErrorText());
                return false;
            }
            g_startedPhysfs = true;
        }
    }
    ++g_holdCount;
    return true;
}

void AssetDatabase_VirtualFileSystem::AddMountUser(std::string_view name)
{
    auto it = FindMountUser(name);
    if (it == g_mountUsers.end())
        g_mountUsers.push_back({std::string(name), 1});
    else
        ++it->users;
}

void AssetDatabase_VirtualFileSystem::Release(std::vector<std::string>& ioMounts)
{
    if (g_holdCount <= 0)
    {
        ioMounts.clear();
        return;
    }
    const bool lastHold = g_holdCount == 1;
    for (auto name = ioMounts.rbegin(); name != ioMounts.rend(); ++name)
    {
        auto it = FindMountUser(*name);
        if (it == g_mountUsers.end())
            continue;
        if (--it->users > 0)
            continue;
        g_mountUsers.erase(it);
        // The last hold shuts PhysicsFS down, which drops every mount at once.
        if (!lastHold && PHYSFS_getMountPoint(name->c_str()) && !PHYSFS_unmount(name->c_str()))
            LOG_WARNING("Failed to unmount physfs '%s': %s", name->c_str(), LastErrorText());
    }
    ioMounts.clear();

    --g_holdCount;
    if (g_holdCount > 0)
        return;
    g_mountUsers.clear();
    if (g_startedPhysfs && PHYSFS_isInit() && !PHYSFS_deinit())
        LOG_ERROR("Failed to deinit physfs: %s", LastErrorText());
    g_startedPhysfs = false;
}

int AssetDatabase_VirtualFileSystem::GetHoldCount()
{
    return g_holdCount;
}

int AssetDatabase_VirtualFileSystem::GetMountUserCount(std::string_view name)
{
    const auto it = FindMountUser(name);
    return it == g_mountUsers.end() ? 0 : it->users;
}

std::vector<std::string> AssetDatabase_VirtualFileSystem::GetSearchPath()
{
    std::vector<std::string> result;
    if (!PHYSFS_isInit())
        return result;
    char** list = PHYSFS_getSearchPath();
    if (!list)
        return result;
    for (char** entry = list; *entry; ++entry)
        result.emplace_back(*entry);
    PHYSFS_freeList(list);
    return result;
}

std::string AssetDatabase_VirtualFileSystem::GetMountPoint(std::string_view entry)
{
    if (!PHYSFS_isInit())
        return {};
    const char* mountPoint = PHYSFS_getMountPoint(std::string(entry).c_str());
    return mountPoint ? std::string(mountPoint) : std::string();
}

std::string AssetDatabase_VirtualFileSystem::GetRealDir(std::string_view mountedPath)
{
    if (!PHYSFS_isInit())
        return {};
    const char* realDir = PHYSFS_getRealDir(std::string(mountedPath).c_str());
    return realDir ? std::string(realDir) : std::string();
}

bool AssetDatabase_VirtualFileSystem::Exists(std::string_view mountedPath)
{
    return PHYSFS_isInit() && PHYSFS_exists(std::string(mountedPath).c_str()) != 0;
}
