// Library and tool paths. Everything converted from one asset file lives in a library folder
// of its own, "library/" + asset file path + "/", so it can be deleted whole and never
// collides with another asset's files. Asset paths and ids that would place a library file
// outside its folder (empty, absolute, or with "." or ".." parts) are refused before
// anything is written or deleted. External converters live under one tools folder.

#include "assets/AssetDatabase.h"

#include "core/Logging.h"
#include "core/TinyProfiler.h"
#include "serialization/Config.h"

#include <filesystem>
#include <system_error>

namespace
{
bool IsAbsolutePath(std::string_view path)
{
    if (path.empty())
        return false;
    if (path.front() == '/' || path.front() == '\\')
        return true;
    // A drive letter ("C:") is absolute on the platforms that have them.
    return path.size() >= 2 && path[1] == ':';
}

// True when a part of the path is ".." (climbs out) or "." (names the folder itself).
bool HasDotPart(std::string_view path)
{
    size_t start = 0;
    while (start <= path.size())
    {
        const size_t end = path.find_first_of("/\\", start);
        const std::string_view part = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (part == ".." || part == ".")
            return true;
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return false;
}

// The reason a library path built from these parts is refused, or null when it is sound.
const char* LibraryPathProblem(std::string_view assetFilePath, std::string_view id)
{
    if (assetFilePath.empty())
        return "the asset file path is empty";
    if (IsAbsolutePath(assetFilePath) || IsAbsolutePath(id))
        return "the path is absolute";
    if (HasDotPart(assetFilePath) || HasDotPart(id))
        return "the path has a \".\" or \"..\" part";
    return nullptr;
}

bool CheckLibraryPath(std::string_view assetFilePath, std::string_view id)
{
    const char* problem = LibraryPathProblem(assetFilePath, id);
    if (!problem)
        return true;
    const std::string assetText(assetFilePath);
    const std::string idText(id);
    LOG_ERROR("Refused library path of '%s' with id '%s': %s", assetText.c_str(), idText.c_str(), problem);
    return false;
}
} // namespace

std::string AssetDatabase::GetLibraryPathFromId(std::string_view assetFilePath, std::string_view id) const
{
    if (!CheckLibraryPath(assetFilePath, id))
        return {};
    std::string path = libraryRootFolder;
    path.append(assetFilePath);
    path += '/';
    path.append(id);
    return path;
}

std::string AssetDatabase::GetLibrarySystemPathFromId(std::string_view assetFilePath, std::string_view id) const
{
    const std::string libraryPath = GetLibraryPathFromId(assetFilePath, id);
    if (libraryPath.empty())
        return {};
    return LibraryFilePathToSystemPath(std::string_view(libraryPath).substr(libraryRootFolder.size()));
}

bool AssetDatabase::DeleteLibraryFolder(std::string_view assetFilePath) const
{
    QX_PROFILE_FUNCTION();
    if (!CheckLibraryPath(assetFilePath, {}))
        return false;
    // The folder is mapped like the files written into it, so a library mounted from a
    // folder of another name, or a build's own library, loses the right folder.
    const std::string folder = LibraryFilePathToSystemPath(assetFilePath);
    if (folder.empty())
        return false;
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    if (error)
    {
        LOG_WARNING("Failed to delete library folder '%s': %s", folder.c_str(), error.message().c_str());
        return false;
    }
    return true;
}

std::string AssetDatabase::GetToolPath(std::string_view toolName) const
{
    std::string toolsDir = CfgGet("toolsDir", std::string());
    if (toolsDir.empty())
        toolsDir = CfgGet("engineRootFolder", std::string("engine")) + "/tools";

    const std::string_view extension = GetFileExtension(toolName);
    std::string folder;
    std::string_view baseName = toolName;
    const char* suffix = "";
    if (extension.empty() || extension == "exe" || extension == "dll")
    {
        folder = "x86_linux/";
        if (!extension.empty())
            baseName = toolName.substr(0, toolName.size() - extension.size() - 1);
        const bool windows = qx::platform::Current() == Platform::Windows;
        if (extension == "dll")
            suffix = windows ? ".dll" : ".so";
        else
            suffix = windows ? ".exe" : "";
    }
    return toolsDir + "/" + folder + std::string(baseName) + suffix;
}

std::string AssetDatabase_BinaryImporterHandle::GetLibraryPathFromId(std::string_view id) const
{
    return database ? database->GetLibraryPathFromId(assetFilePath, id) : std::string();
}

std::string AssetDatabase_BinaryImporterHandle::GetLibrarySystemPathFromId(std::string_view id) const
{
    return database ? database->GetLibrarySystemPathFromId(assetFilePath, id) : std::string();
}
