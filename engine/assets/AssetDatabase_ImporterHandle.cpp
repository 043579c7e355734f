// What an importer reaches through its handle: its source file (as bytes or as an SDL
// stream over the mounted file system), its settings (the ".meta" file beside the source,
// or settings it keeps in the library), its library files "library/" + asset file path +
// "/" + id, the conversion switch, the objects it registers, and its log lines. Library
// files are written to the real file system, so that they reach the library folder however
// it is mounted, and read back through the mounted file system, so that a build's library
// archive reads the same way as the folder.

#include "assets/AssetDatabase.h"

#include "assets/physfs_rwops.h"
#include "core/Logging.h"
#include "core/StringUtils.h"
#include "core/TinyProfiler.h"
#include "serialization/Config.h"
#include "serialization/Object.h"
#include "serialization/TextSerializerContext.h"

#include <SDL_error.h>
#include <SDL_rwops.h>
#include <physfs.h>
#include <qx/yaml/Yaml.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

namespace
{
// Writes size bytes to a new file at systemPath with mode, closing it; the error text on failure.
bool WriteWholeFile(const std::string& systemPath, const char* mode, const void* data, size_t size, std::string& outError)
{
    SDL_RWops* stream = SDL_RWFromFile(systemPath.c_str(), mode);
    if (!stream)
    {
        outError = FormatString("Failed to create io stream for file %s: %s", systemPath.c_str(), SDL_GetError());
        return false;
    }
    // A short count (disk full) and a failed close (buffered bytes that never reached the
    // disk) both leave a truncated file.
    const size_t written = size > 0 ? SDL_RWwrite(stream, data, 1, size) : 0;
    const bool writeFailed = written != size;
    if (writeFailed)
        outError = FormatString("Failed to write file %s: %zu of %zu bytes written: %s", systemPath.c_str(), written, size,
                                SDL_GetError());
    const bool closed = SDL_RWclose(stream) == 0;
    if (!closed && !writeFailed)
        outError = FormatString("Failed to write file %s: %s", systemPath.c_str(), SDL_GetError());
    return !writeFailed && closed;
}
} // namespace

// Source reading ---------------------------------------------------------------------------

bool AssetDatabase_BinaryImporterHandle::ReadAssetAsBinary(std::vector<uint8_t>& buffer) const
{
    if (!database)
        return false;
    return database->ReadBinary(database->assetsRootFolder + std::string(assetFilePath), buffer);
}

SDL_RWops* AssetDatabase_BinaryImporterHandle::ReadAssetAsRWops() const
{
    if (!database)
        return nullptr;
    return ReadRWops(database->assetsRootFolder + std::string(assetFilePath));
}

bool AssetDatabase_BinaryImporterHandle::ReadBinary(std::string_view fullPath, std::vector<uint8_t>& buffer) const
{
    return database && database->ReadBinary(fullPath, buffer);
}

SDL_RWops* AssetDatabase_BinaryImporterHandle::ReadRWops(const std::string& fullPath) const
{
    if (!PHYSFS_isInit())
    {
        SDL_SetError("PhysicsFS error: the file system is not mounted");
        return nullptr;
    }
    return PHYSFSRWOPS_openRead(fullPath.c_str());
}

// Settings ---------------------------------------------------------------------------------

bool AssetDatabase_BinaryImporterHandle::ReadMeta(bool isLibrary, void* outMeta, ReflectedTypeBase* metaType,
                                                  std::string_view name) const
{
    QX_PROFILE_FUNCTION();
    if (!database || !outMeta || !metaType)
        return false;

    std::shared_ptr<qx::yaml::Tree> tree;
    std::string mountedPath;
    if (isLibrary)
    {
        mountedPath = database->GetLibraryPathFromId(assetFilePath, name);
        if (mountedPath.empty())
            return false;
    }
    else
    {
        std::string settingsPath(assetFilePath);
        settingsPath += '.';
        settingsPath.append(name);
        // A settings file loaded as an asset is read from its tree, as edited in memory.
        if (const auto record = database->assets.find(settingsPath); record != database->assets.end() && record->second)
            tree = record->second->originalTree;
        mountedPath = database->assetsRootFolder + settingsPath;
    }

    if (!tree)
    {
        PHYSFS_File* file = PHYSFS_isInit() ? PHYSFS_openRead(mountedPath.c_str()) : nullptr;
        if (!file)
            return false;
        std::unique_ptr<qx::yaml::Tree> parsed = AssetDatabase::FileToYAML(file, mountedPath);
        PHYSFS_close(file);
        if (!parsed)
            return false;
        tree = std::shared_ptr<qx::yaml::Tree>(std::move(parsed));
    }

    const qx::yaml::NodeRef root = tree->Root();
    if (!root.IsMap())
        return false;
    const std::string_view typeName = metaType->GetName();
    for (qx::yaml::NodeRef entry = root.FirstChild(); entry.IsValid(); entry = entry.NextSibling())
    {
        const std::string_view key = entry.Key();
        if (key.substr(0, key.find('$')) != typeName)
            continue;
        // References in the settings that name no file point into the imported file.
        AssetDatabase_BinaryImporterHandle handle(database, assetFilePath);
        handle.emptyPathAssetFilePathReplacement = assetFilePath;
        handle.alternativeEmptyPath = assetFilePath;
        TextSerializerContext context;
        context.database = database;
        context.databaseHandle = &handle;
        const size_t firstRequest = database->setPointerRequests.size();
        metaType->Deserialize(TextSerializer(&context, entry), outMeta);
        database->FlushPointerRequestsNow(firstRequest);
        return true;
    }
    return false;
}

void AssetDatabase::FlushPointerRequestsNow(size_t firstRequest)
{
    if (firstRequest >= setPointerRequests.size())
        return;
    if (!isInsideLoadingQueue)
    {
        ProcessLoadingQueue();
        return;
    }
    // The running pass would set these after the target is gone.
    for (size_t i = firstRequest; i < setPointerRequests.size(); ++i)
    {
        SetPointerRequest& request = setPointerRequests[i];
        if (!request.target)
            continue;
        std::shared_ptr<Object> object =
            request.descriptor.IsEmpty() ? nullptr : GetLoaded(request.descriptor, request.targetType);
        if (!object && !request.descriptor.IsEmpty())
            LOG_WARNING("Reference '%.*s' in import settings is not loaded yet and stays empty",
                        QX_VIEW_ARG(request.descriptor.GetFullPath()));
        *request.target = std::move(object);
    }
    setPointerRequests.resize(firstRequest);
}

bool AssetDatabase_BinaryImporterHandle::WriteLibraryMeta(const void* obj, ReflectedTypeBase* type, std::string_view name)
{
    QX_PROFILE_FUNCTION();
    if (!database || !obj || !type)
        return false;
    EnsureForderForLibraryFileExists(name);
    const std::string systemPath = GetLibrarySystemPathFromId(name);
    if (systemPath.empty())
        return false;
    const std::string text = TextSerializer::SerializeToString(type, obj, nullptr);
    std::string error;
    if (!WriteWholeFile(systemPath, "w", text.data(), text.size(), error))
    {
        LogError(error);
        std::error_code ignored;
        std::filesystem::remove(systemPath, ignored);
        return false;
    }
    return true;
}

// Library files ----------------------------------------------------------------------------

bool AssetDatabase_BinaryImporterHandle::EnsureForderForLibraryFileExists(std::string_view id)
{
    const std::string systemPath = GetLibrarySystemPathFromId(id);
    const size_t slash = systemPath.rfind('/');
    if (systemPath.empty() || slash == std::string::npos || slash == 0)
        return false;
    const std::string folder = systemPath.substr(0, slash);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return !error && std::filesystem::is_directory(folder, error);
}

bool AssetDatabase_BinaryImporterHandle::WriteToLibraryFile(std::string_view id, const std::vector<uint8_t>& buffer)
{
    QX_PROFILE_FUNCTION();
    if (!database)
        return false;
    EnsureForderForLibraryFileExists(id);
    const std::string systemPath = GetLibrarySystemPathFromId(id);
    if (systemPath.empty())
        return false;
    std::string error;
    if (!WriteWholeFile(systemPath, "wb", buffer.data(), buffer.size(), error))
    {
        LogError(error);
        // A truncated library file would later read as a complete conversion result.
        std::error_code ignored;
        std::filesystem::remove(systemPath, ignored);
        return false;
    }
    return true;
}

bool AssetDatabase_BinaryImporterHandle::ReadFromLibraryFile(std::string_view id, std::vector<uint8_t>& buffer) const
{
    const std::string libraryPath = GetLibraryPathFromId(id);
    if (libraryPath.empty() || !PHYSFS_isInit() || !PHYSFS_exists(libraryPath.c_str()))
        return false;
    return ReadBinary(libraryPath, buffer);
}

bool AssetDatabase_BinaryImporterHandle::ConvertionAllowed() const
{
    bool enabled = false;
    return CfgTryGet("assetConvertionEnabled", &enabled, GetReflectedType<bool>()) && enabled;
}

// Objects ----------------------------------------------------------------------------------

bool AssetDatabase_BinaryImporterHandle::RemoveObjectFromAsset(const std::shared_ptr<Object>& object)
{
    if (!database || !object || database->GetAssetUID(object).empty())
        return false;
    database->RemoveObjectFromAsset(object);
    return true;
}

void AssetDatabase_BinaryImporterHandle::AddDependsOn(const std::shared_ptr<Object>& object, std::string_view dependOnAssetFilePath)
{
    if (database)
        database->AddDependency(object, dependOnAssetFilePath);
}

// Messages ---------------------------------------------------------------------------------

void AssetDatabase_BinaryImporterHandle::Log(std::string_view message) const
{
    LOG("%.*s (while importing %.*s)", QX_VIEW_ARG(message), QX_VIEW_ARG(assetFilePath));
}

void AssetDatabase_BinaryImporterHandle::LogWarning(std::string_view message) const
{
    LOG_WARNING("%.*s (while importing %.*s)", QX_VIEW_ARG(message), QX_VIEW_ARG(assetFilePath));
}

void AssetDatabase_BinaryImporterHandle::LogError(std::string_view message) const
{
    LOG_ERROR("%.*s (while importing %.*s)", QX_VIEW_ARG(message), QX_VIEW_ARG(assetFilePath));
}
