#pragma once
// BuildArchive: the two writers a build puts its output through. AddToArchive writes a list of
// build entries into a zip archive (libzip), creating it or adding behind the entries it holds;
// CopyFile copies one file and never overwrites. Both work on real file-system paths.
//
// Every name that ends up on disk (an archive entry, a copied file's path below the build
// folder) is checked by IsSafeRelativePath first, so no entry unpacks outside its folder.
//
// libzip reads the entries' buffers only when the archive is closed, so all the files of one
// AddToArchive call are held in memory together until then (tens of MB for a game's assets).
// A failed call leaves the archive on disk as it was: nothing is written before the close,
// and a failed close keeps the old file.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace editor_utils
{
namespace build
{
/// One file of a build: where it goes below the archive prefix, and where its bytes come from.
struct Asset
{
    /// The entry's path relative to the archive prefix.
    std::string filePath;
    /// The real file whose bytes the entry receives; empty for an entry of zero bytes.
    std::string fullSystemPath;
    /// True for a Lua source whose content the build leaves out (the writers go by an empty
    /// fullSystemPath alone).
    bool explicitlyEmptySystemPath = false;
};
} // namespace build

/// Progress report of a long build step: (done, total, status text).
using BuildStatusUpdate = std::function<void(int32_t done, int32_t total, std::string_view status)>;

/// True when path is relative, holds no "\", and has no empty, "." or ".." part.
bool IsSafeRelativePath(std::string_view path);

/// Adds assets as entries named prefixInArchive + filePath to the zip archive at archive,
/// creating it when there is none. compressionLevel 0 (or less) stores, 1 to 10 deflate.
/// statusUpdate, when set, is called once before the first entry. On any failure (an unsafe
/// name, a file that cannot be read, an archive that cannot be written) it logs an error,
/// leaves the archive as it was and returns false.
bool AddToArchive(const std::string& archive, const std::vector<build::Asset>& assets, int32_t compressionLevel,
                  std::string_view prefixInArchive, const BuildStatusUpdate& statusUpdate);

/// Copies the file fileFrom to fileTo, keeping its mode bits; false when fileTo exists (it is
/// left unchanged) or the copy fails (nothing is left behind). Logs nothing.
bool CopyFile(const std::string& fileFrom, const std::string& fileTo);
} // namespace editor_utils
