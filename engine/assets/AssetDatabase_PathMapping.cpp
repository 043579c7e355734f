// Path mapping between the three kinds of path that name one file: asset file paths
// (relative to the assets root), mounted paths of the virtual file system, and real paths of
// the operating system. Pure text work plus PhysicsFS queries; no file is touched.

#include "assets/AssetDatabase.h"

#include "assets/AssetDatabase_VirtualFileSystem.h"
#include "core/StringsStorage.h"

#include <physfs.h>

namespace
{
bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// root + path, with one "/" between them when root names a folder without one.
std::string JoinRoot(std::string_view root, std::string_view path)
{
    std::string result(root);
    if (!result.empty() && !IsSeparator(result.back()))
        result += '/';
    result.append(path);
    return result;
}
} // namespace

std::string AssetDatabase::FilePathToSystemPath(std::string_view root, std::string_view assetFilePath,
                                                std::string_view fallbackRoot) const
{
    const std::string mountedPath = std::string(root) + std::string(assetFilePath);
    if (PHYSFS_isInit())
    {
        if (const char* realDir = PHYSFS_getRealDir(mountedPath.c_str()))
        {
            // The entry that provides the file holds it below its own mount point: a folder
            // mounted at the root holds "assets/..." itself.
            std::string_view inside = mountedPath;
            const char* mountPoint = PHYSFS_getMountPoint(realDir);
            const std::string_view mountPointText = mountPoint ? mountPoint : "/";
            if (mountPointText != "/" && inside.starts_with(mountPointText))
                inside.remove_prefix(mountPointText.size());
            return std::string(realDir) + "/" + std::string(inside);
        }
    }
    // The real paths recorded for assets made before their file existed name the asset files
    // themselves: a library or temporary path of the same asset path is never one of them.
    if (root == assetsRootFolder)
    {
        const auto it = nonExistingAssetSystemPath.find(assetFilePath);
        if (it != nonExistingAssetSystemPath.end())
            return std::string(it->second);
    }
    return JoinRoot(fallbackRoot, assetFilePath);
}

std::string AssetDatabase::AssetFilePathToSystemPath(std::string_view assetFilePath) const
{
    return FilePathToSystemPath(assetsRootFolder, assetFilePath, assetsRootFolder);
}

std::string AssetDatabase::TempFilePathToSystemPath(std::string_view assetFilePath) const
{
    return FilePathToSystemPath(tempFolder, assetFilePath, tempFolder);
}

std::string AssetDatabase::LibraryFilePathToSystemPath(std::string_view libraryFilePath) const
{
    const std::string& fallback =
        config.overrideMountLibraryPathForBuild.empty() ? libraryRootFolder : config.overrideMountLibraryPathForBuild;
    return FilePathToSystemPath(libraryRootFolder, libraryFilePath, fallback);
}

void AssetDatabase::SetNonExistingAssetSystemPath(std::string_view assetFilePath, std::string_view systemPath)
{
    nonExistingAssetSystemPath[StringsStorage::GetView(assetFilePath)] = StringsStorage::GetView(systemPath);
}

std::string AssetDatabase::SystemPathToAssetFileName(std::string_view systemPath) const
{
    std::string result(systemPath);
    for (const std::string& entry : AssetDatabase_VirtualFileSystem::GetSearchPath())
    {
        const std::string_view mounted(entry);
        if (mounted.empty() || mounted.size() > result.size() || !std::string_view(result).starts_with(mounted))
            continue;
        std::string_view rest = std::string_view(result).substr(mounted.size());
        // "game/assets" holds "game/assets/x", not "game/assets2/x".
        if (!IsSeparator(mounted.back()) && !rest.empty() && !IsSeparator(rest.front()))
            continue;
        if (!rest.empty() && IsSeparator(rest.front()))
            rest.remove_prefix(1);
        result = std::string(rest);
        break;
    }
    return result;
}

std::string AssetDatabase::MountedPathToAssetFilePath(std::string_view assetFilePath) const
{
    if (!assetFilePath.starts_with(assetsRootFolder))
        return {};
    return std::string(assetFilePath.substr(assetsRootFolder.size()));
}

std::string_view AssetDatabase::GetFileName(std::string_view inPath, bool includeExtension)
{
    const size_t slash = inPath.rfind('/');
    std::string_view name = slash == std::string_view::npos ? inPath : inPath.substr(slash + 1);
    if (!includeExtension)
    {
        const size_t dot = name.rfind('.');
        if (dot != std::string_view::npos)
            name = name.substr(0, dot);
    }
    return name;
}
