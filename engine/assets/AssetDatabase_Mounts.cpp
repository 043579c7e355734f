// The virtual file system of the asset database: building the search path at start-up,
// mounting single folders, archives and memory images, letting go of the file system, and
// the two small reads through it. Every mount is prepended, so a later mount wins a lookup.

#include "assets/AssetDatabase.h"

#include "assets/AssetDatabase_AssetChangeListenerSystem.h"
#include "assets/AssetDatabase_VirtualFileSystem.h"
#include "core/EmbeddedData.h"
#include "core/Logging.h"
#include "core/StringsStorage.h"
#include "core/StringUtils.h"
#include "core/TinyProfiler.h"
#include "serialization/Config.h"

#include <SDL_error.h>
#include <SDL_rwops.h>
#include <physfs.h>

#include <algorithm>
#include <filesystem>
#include <new>
#include <system_error>

namespace
{
// A mount point as PhysicsFS reports it: "/" for the root, else the folder and a "/".
std::string NormalizedMountPoint(std::string_view target)
{
    // Only the ends are trimmed, so "/assets//" becomes "assets/", "a//b" becomes "a//b/", and an
    // empty target or "///" becomes "/".
    while (!target.empty() && target.front() == '/')
        target.remove_prefix(1);
    while (!target.empty() && target.back() == '/')
        target.remove_suffix(1);
    return target.empty() ? std::string("/") : std::string(target) + "/";
}

// None lets a mount go ahead, SameTarget counts as a success without mounting again, and
// OtherTarget makes the mount fail.
enum class ExistingMount
{
    None,
    SameTarget,
    OtherTarget,
};

// Whether the search path holds name already, and at which mount point.
ExistingMount FindExistingMount(const std::string& name, std::string_view target)
{
    // PhysicsFS accepts a second mount of a name it already holds as a success and leaves the old
    // mount point in place. Asking first is what reveals a clash of targets. The answer is null
    // when the name is not in the search path.
    const char* mountPoint = PHYSFS_getMountPoint(name.c_str());
    if (!mountPoint)
        return ExistingMount::None;
    // Both sides go through the same normalisation, so a target given as "assets" matches a
    // reported "assets/".
    if (NormalizedMountPoint(target) == NormalizedMountPoint(mountPoint))
        return ExistingMount::SameTarget;
    // The clash is logged here, so callers just return false for OtherTarget.
    LOG_ERROR("Failed to mount physfs '%s': %s", name.c_str(),
              FormatString("already mounted at '%s'", mountPoint).c_str());
    return ExistingMount::OtherTarget;
}
} // namespace

bool AssetDatabase::Mount()
{
    return Mount(qx::embedded_data::assets, qx::embedded_data::assetsSize, qx::embedded_data::library,
                 qx::embedded_data::librarySize);
}

bool AssetDatabase::Mount(const uint8_t* embeddedAssets, size_t embeddedAssetsSize, const uint8_t* embeddedLibrary,
                          size_t embeddedLibrarySize)
{
    QX_PROFILE_FUNCTION();
    {
        QX_PROFILE_SCOPE("PHYSFS_init");
        // The flag makes a repeated call skip Acquire, so this database holds the file system at
        // most once until Unmount gives it back.
        if (!m_holdsFileSystem)
        {
            const std::string& startPath = qx::platform::GetExePath();
            const char* exePath = startPath.empty() ? nullptr : startPath.c_str();
            if (!AssetDatabase_VirtualFileSystem::Acquire(exePath))
                return false;
            // Set before the remaining steps for two reasons: the mounts below are refused without
            // it, and if one of them fails, Unmount still releases what was acquired here.
            m_holdsFileSystem = true;
        }
    }
    {
        QX_PROFILE_SCOPE("PHYSFS_setWriteDir");
        // The write dir is the current working directory. PHYSFS_mkdir further down creates
        // folders beneath it and fails when none is set.
        if (!PHYSFS_setWriteDir("."))
        {
            LOG_ERROR("Failed to set physfs write dir: %s", AssetDatabase_VirtualFileSystem::LastErrorText());
            return false;
        }
    }

    const std::vector<std::string> mountAssets = CfgGet("mountAssets", std::vector<std::string>());
    // The embedded image goes in before the configured folders, so that a configured folder
    // overrides it. With mountAssets of "base" and "mod", a lookup tries "mod", then "base", then
    // the embedded image.
    if (embeddedAssetsSize != 0)
    {
        QX_PROFILE_SCOPE("embedded assets PHYSFS_mountMemory");
        if (!MountMemoryImage(embeddedAssets, embeddedAssetsSize, "embedded_assets", assetsRootFolder))
            return false;
    }
    for (const std::string& entry : mountAssets)
    {
        if (!Mount(entry, assetsRootFolder))
            return false;
        // The listener system is optional. A folder is watched only once its mount has succeeded,
        // and the embedded images are not watched at all.
        if (AssetDatabase_AssetChangeListenerSystem* listener = System<AssetDatabase_AssetChangeListenerSystem>::GetInternal())
            listener->AddWatchDirectory(entry);
    }

    if (embeddedLibrarySize != 0)
    {
        QX_PROFILE_SCOPE("embedded library PHYSFS_mountMemory");
        if (!MountMemoryImage(embeddedLibrary, embeddedLibrarySize, "embedded_library", libraryRootFolder))
            return false;
    }
    std::vector<std::string> mountLibraries = CfgGet("mountLibraries", std::vector<std::string>());
    const bool libraryOverridden = !config.overrideMountLibraryPathForBuild.empty();
    // The override replaces the whole configured list with one entry. An embedded library mounted
    // above stays in the search path, behind that entry.
    if (libraryOverridden)
        mountLibraries.assign(1, config.overrideMountLibraryPathForBuild);

    // These entries are mounted at the root, so their own top-level folders take part in lookups.
    // Coming after the asset mounts and before the library mounts, their "assets/..." files win
    // over mountAssets, while mountLibraries wins over their library files.
    const std::vector<std::string> mountData = CfgGet("mountData", std::vector<std::string>());
    for (const std::string& entry : mountData)
        if (!Mount(entry, ""))
            return false;

    for (const std::string& entry : mountLibraries)
    {
        // Only the override and an entry named "library" are created on demand. Another entry has
        // to exist already, or its mount fails and ends the start-up with false.
        if (libraryOverridden || qx::string_utils::EqualsI(entry, "library"))
        {
            if (!PHYSFS_mkdir(entry.c_str()))
            {
                LOG_ERROR("Failed to mkdir library folder '%s' : %s", entry.c_str(),
                          AssetDatabase_VirtualFileSystem::LastErrorText());
                return false;
            }
        }
        if (!Mount(entry, libraryRootFolder))
            return false;
    }

    // A missing temporary folder is only warned about and does not make the mount fail.
    if (CfgGet("createTempFolder", true))
    {
        std::error_code error;
        std::filesystem::create_directories(tempFolder, error);
        if (!error && std::filesystem::is_directory(tempFolder, error))
            LOG("temp dir created (or already exists)");
        else
            LOG_WARNING("failed to create temp dir");
    }
    return true;
}

bool AssetDatabase::Mount(std::string_view source, std::string_view target)
{
    const std::string sourceText(source);
    const std::string targetText(target);
    QX_PROFILE_FUNCTION_DYNAMIC(
        StringsStorage::Get(FormatString("PhysfsMount(%s, %s)", sourceText.c_str(), targetText.c_str())));

    // Unmount returns early while the flag is false, so a mount recorded in that state would not
    // be given back.
    if (!m_holdsFileSystem)
    {
        LOG_ERROR("Failed to mount physfs '%s': %s", sourceText.c_str(), "the database has not mounted its file system");
        return false;
    }
    switch (FindExistingMount(sourceText, targetText))
    {
    case ExistingMount::SameTarget:
        // The entry may have been mounted for another database. It is recorded as used by this one
        // too, and its place in the search order does not change.
        RecordOwnMount(sourceText);
        return true;
    case ExistingMount::OtherTarget:
        return false;
    case ExistingMount::None:
        break;
    }

    // Folders, and names that cannot be archive files, go to PhysicsFS as they are; an
    // archive file is read whole and mounted from memory.
    bool mountDirectly = sourceText.empty() || sourceText.back() == '/';
    if (!mountDirectly)
    {
        // "data" and "data." count as having no extension and are mounted directly, while
        // "data.zip" goes on to the check on disk.
        const size_t dot = sourceText.rfind('.');
        mountDirectly = dot == std::string::npos || dot + 1 == sourceText.size();
    }
    if (!mountDirectly)
    {
        // A dot does not prove an archive: "../data" or "mods.v2" may be a folder. Folders and
        // missing names both go to PHYSFS_mount, which reports the error for the latter. The
        // error_code overload keeps a failed query from throwing.
        std::error_code error;
        mountDirectly = !std::filesystem::is_regular_file(sourceText, error);
    }
    SDL_RWops* file = mountDirectly ? nullptr : SDL_RWFromFile(sourceText.c_str(), "rb");
    // This branch also takes an archive file that SDL could not open, leaving PhysicsFS to try it
    // by path.
    if (!file)
    {
        if (!PHYSFS_mount(sourceText.c_str(), targetText.c_str(), 0))
        {
            LOG_ERROR("Failed to mount physfs '%s': %s", sourceText.c_str(),
                      AssetDatabase_VirtualFileSystem::LastErrorText());
            return false;
        }
        RecordOwnMount(sourceText);
        return true;
    }

    const Sint64 size = SDL_RWsize(file);
    if (size < 0)
    {
        LOG_ERROR("SDL_GetIOSize error '%s': %s", sourceText.c_str(), SDL_GetError());
        SDL_RWclose(file);
        return false;
    }
    uint8_t* buffer = new (std::nothrow) uint8_t[size > 0 ? static_cast<size_t>(size) : 1];
    if (!buffer)
    {
        LOG_ERROR("Failed to mount physfs '%s': %s", sourceText.c_str(), "out of memory");
        SDL_RWclose(file);
        return false;
    }
    size_t bytesRead = 0;
    // A read may deliver fewer bytes than asked for, so the loop continues from where it stopped.
    // A count of 0 means end of file or an error, and leaving then avoids spinning on a file that
    // has shrunk.
    while (bytesRead < static_cast<size_t>(size))
    {
        const size_t count = SDL_RWread(file, buffer + bytesRead, 1, static_cast<size_t>(size) - bytesRead);
        if (count == 0)
            break;
        bytesRead += count;
    }
    SDL_RWclose(file);
    if (bytesRead != static_cast<size_t>(size))
    {
        LOG_ERROR("Failed to mount physfs '%s': %s", sourceText.c_str(), "the archive could not be read whole");
        // The buffer has not been handed to AdoptArchiveImage yet, so it must be freed by hand
        // here.
        delete[] buffer;
        return false;
    }
    // From here on the image is freed when its last reader goes, whether or not it mounts.
    if (!AssetDatabase_VirtualFileSystem::MountMemoryArchive(
            AssetDatabase_VirtualFileSystem::AdoptArchiveImage(buffer, static_cast<size_t>(size)), static_cast<size_t>(size),
            sourceText.c_str(), targetText.c_str()))
    {
        LOG_ERROR("Failed to mount physfs '%s': %s", sourceText.c_str(), AssetDatabase_VirtualFileSystem::LastErrorText());
        return false;
    }
    RecordOwnMount(sourceText);
    return true;
}

bool AssetDatabase::MountMemoryImage(const uint8_t* data, size_t size, const char* archiveName, std::string_view target)
{
    const std::string name(archiveName);
    // The archive name is the key in the search path, so a second database asking for the same
    // image shares the existing mount.
    switch (FindExistingMount(name, target))
    {
    case ExistingMount::SameTarget:
        RecordOwnMount(name);
        return true;
    case ExistingMount::OtherTarget:
        return false;
    case ExistingMount::None:
        break;
    }
    // The embedded image lives in static memory: the readers share it without owning it.
    const std::shared_ptr<const uint8_t[]> image(data, [](const uint8_t*) {});
    // Null data is rejected before the mount is tried, which is why the message below then uses
    // its own text instead of the last PhysicsFS error.
    if (!data || !AssetDatabase_VirtualFileSystem::MountMemoryArchive(image, size, archiveName, std::string(target).c_str()))
    {
        LOG_ERROR("Failed to mount physfs '%s': %s", archiveName,
                  data ? AssetDatabase_VirtualFileSystem::LastErrorText() : "no data");
        return false;
    }
    RecordOwnMount(name);
    return true;
}

bool AssetDatabase::MountSceneArchive(std::string_view sceneAssetPath)
{
    QX_PROFILE_FUNCTION();
    // The folder part is dropped: "scenes/Level1.scene" looks for "Level1.zip" in the current
    // directory. Scenes with the same file name in different folders therefore share one archive.
    const std::string archive = std::string(GetFileName(sceneAssetPath, false)) + ".zip";
    if (m_holdsFileSystem && PHYSFS_getMountPoint(archive.c_str()))
        return true;
    std::error_code error;
    // A scene without an archive returns false with no log entry.
    if (!std::filesystem::is_regular_file(archive, error))
        return false;
    return Mount(archive, "");
}

void AssetDatabase::RecordOwnMount(std::string_view name)
{
    // A database counts once per mount, however often it asks for it.
    if (std::find(m_ownMounts.begin(), m_ownMounts.end(), name) != m_ownMounts.end())
        return;
    // The list and the user counts grow together, so the names Unmount passes to Release match the
    // uses added here.
    m_ownMounts.emplace_back(name);
    AssetDatabase_VirtualFileSystem::AddMountUser(name);
}

void AssetDatabase::Unmount()
{
    QX_PROFILE_FUNCTION();
    if (!m_holdsFileSystem)
        return;
    AssetDatabase_VirtualFileSystem::Release(m_ownMounts);
    // Clearing the flag makes a second Unmount do nothing and lets a later Mount acquire the file
    // system again.
    m_holdsFileSystem = false;
}

bool AssetDatabase::IsFolder(const std::string& path) const
{
    PHYSFS_Stat stat;
    // The path is relative to the assets root, whereas ReadBinary takes a full mounted path. A
    // path that does not exist gives false.
    if (!PHYSFS_stat((assetsRootFolder + path).c_str(), &stat))
        return false;
    return stat.filetype == PHYSFS_FILETYPE_DIRECTORY;
}

bool AssetDatabase::ReadBinary(std::string_view mountedFilePath, std::vector<uint8_t>& buffer) const
{
    QX_PROFILE_FUNCTION();
    const std::string path(mountedFilePath);
    PHYSFS_File* file = PHYSFS_openRead(path.c_str());
    if (!file)
        return false;
    const PHYSFS_sint64 length = PHYSFS_fileLength(file);
    if (length < 0)
    {
        LOG_ERROR("Failed to read binary asset'%s': %s", path.c_str(), AssetDatabase_VirtualFileSystem::LastErrorText());
        buffer.clear();
        PHYSFS_close(file);
        return false;
    }
    buffer.resize(static_cast<size_t>(length));
    // An empty file skips the read and succeeds with an empty buffer, since 0 equals its length.
    const PHYSFS_sint64 count = length > 0 ? PHYSFS_readBytes(file, buffer.data(), static_cast<PHYSFS_uint64>(length)) : 0;
    // With a length of 100 and 60 bytes read, the result is false but the buffer still has 100
    // elements, so callers must go by the return value and not by the buffer size.
    if (count < length)
    {
        if (count < 0)
            LOG_ERROR("Failed to read binary asset'%s': %s", path.c_str(), AssetDatabase_VirtualFileSystem::LastErrorText());
        else
            LOG_ERROR("Failed to read binary asset'%s' : unexpected read count", path.c_str());
    }
    PHYSFS_close(file);
    return count == length;
}
