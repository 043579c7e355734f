#pragma once
// The process-wide owner of the virtual file system (PhysicsFS). PhysicsFS has one search
// path and one write directory for the whole process, while the engine may run several
// asset databases at once (the process-wide one, and those the build pipeline makes to
// convert for another platform). Every database holds the file system while it has mounts:
// the first hold starts PhysicsFS, the last release shuts it down, and each mount is counted
// per holder, so a database that goes away takes only the mounts no other database uses.
// Archives held in memory (the embedded archives, archive files read whole) are mounted
// through a stream of our own, so an image read from a file is freed when its archive goes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class AssetDatabase_VirtualFileSystem
{
public:
    /// Takes one hold, starting PhysicsFS with argv0 when it is the first; false (and
    /// "Failed to init physfs: %s") when PhysicsFS cannot start.
    static bool Acquire(const char* argv0);
    /// Counts one more user of the search-path entry name.
    static void AddMountUser(std::string_view name);
    /// Gives back one hold: drops one use of each of the holder's mounts (unmounting those no
    /// one uses any more while others still hold the file system), and shuts PhysicsFS down
    /// when this was the last hold. ioMounts is emptied.
    static void Release(std::vector<std::string>& ioMounts);
    /// The number of holds taken and not given back.
    static int GetHoldCount();
    /// The number of users of the search-path entry name (0 when nobody counted it).
    static int GetMountUserCount(std::string_view name);

    /// Mounts the archive image of size bytes at mountPoint, ahead of the other mounts, under
    /// archiveName. PhysicsFS keeps the image alive while it reads it and lets go of it when
    /// the archive is unmounted or PhysicsFS shuts down. False when PhysicsFS refuses it.
    static bool MountMemoryArchive(std::shared_ptr<const uint8_t[]> image, size_t size, const char* archiveName,
                                   const char* mountPoint);
    /// Takes over an archive image read from a file: counted while it lives, freed with delete[].
    static std::shared_ptr<const uint8_t[]> AdoptArchiveImage(uint8_t* image, size_t size);
    /// Bytes of archive images read from files that are still alive.
    static size_t GetAdoptedArchiveBytes();

    /// PhysicsFS's text for its last error.
    static const char* LastErrorText();

    // Queries of the search path (empty results while PhysicsFS is not running) ------------

    /// The search-path entries as they were mounted, the one searched first at the front.
    static std::vector<std::string> GetSearchPath();
    /// The mount point of the search-path entry ("assets/", "/" for the root); empty when
    /// entry is not on the search path.
    static std::string GetMountPoint(std::string_view entry);
    /// The search-path entry that provides the mounted path; empty when none does.
    static std::string GetRealDir(std::string_view mountedPath);
    /// True when some search-path entry provides the mounted path (a file or a folder).
    static bool Exists(std::string_view mountedPath);
};
