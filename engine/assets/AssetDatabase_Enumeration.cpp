// Enumeration of the virtual file system and the asset info cache: listing the files and
// folders under a mounted folder, the cached list of every object of every asset file (read
// from YAML keys, or asked of the importer of the file's extension) searched by type and
// text, modification times of asset files, and file-level dependencies. Nothing here logs:
// a missing folder lists as empty and an unreadable file adds no records.

#include "assets/AssetDatabase.h"

#include "core/StringsStorage.h"
#include "core/StringUtils.h"
#include "core/TinyProfiler.h"
#include "serialization/AssetImporter.h"
#include "serialization/Object.h"
#include "serialization/SerializationInfoStorage.h"

#include <physfs.h>
#include <qx/yaml/Yaml.h>

#include <algorithm>
#include <string>
#include <unordered_set>

namespace
{
// Travels through the void pointer that PhysicsFS hands back to OnEntry. One instance serves all
// nesting levels of a listing, and its pointers refer to the caller's vector and to a local set of
// GetAllFilesInPath, so it must not outlive that call.
struct EnumerationState
{
    std::vector<std::string>* result = nullptr;
    // Folders already descended into, the start folder included. It guards the descent, not what
    // is added to result.
    std::unordered_set<std::string>* visited = nullptr;
    bool isRecursive = false;
    bool includeDirectories = false;
};

// Declared ahead because OnEntry and EnumerateFolder call each other.
void EnumerateFolder(const std::string& folder, EnumerationState& state);

// Called by PhysicsFS once for each name it reports, possibly more than once for a name
// that several mounts provide.
PHYSFS_EnumerateCallbackResult OnEntry(void* data, const char* origdir, const char* fname)
{
    EnumerationState& state = *static_cast<EnumerationState*>(data);
    std::string path = origdir ? origdir : "";
    // An empty origdir is the root of the file system, where a separator would give "/a.png" in
    // place of "a.png".
    if (!path.empty())
        path += '/';
    path += fname ? fname : "";

    PHYSFS_Stat stat;
    // A name whose stat fails is not skipped: it falls through and is listed as a file.
    if (PHYSFS_stat(path.c_str(), &stat) && stat.filetype == PHYSFS_FILETYPE_DIRECTORY)
    {
        if (state.includeDirectories)
            state.result->push_back(path);
        // Enumerating a folder by its path already covers the mounts that provide it, so one
        // descent is enough. A second report of the same folder fails the insert, which keeps its
        // contents from being listed again.
        if (state.isRecursive && state.visited->insert(path).second)
            EnumerateFolder(path, state);
        return PHYSFS_ENUM_OK;
    }
    state.result->push_back(std::move(path));
    return PHYSFS_ENUM_OK;
}

void EnumerateFolder(const std::string& folder, EnumerationState& state)
{
    // The return value is dropped: when the enumeration fails, result keeps what was added until
    // then.
    PHYSFS_enumerate(folder.c_str(), OnEntry, &state);
}

// The text after the last '.', empty when the path ends with '/', has no '.', or its only '.' is its first character.
std::string_view ExtensionForCache(std::string_view path)
{
    if (path.empty() || path.back() == '/')
        return {};
    const size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return {};
    return path.substr(dot + 1);
}
} // namespace

// Appends to result without clearing it. Entries keep the folder prefix and come in the order
// PhysicsFS reports them, so callers strip and sort as they need.
void AssetDatabase::GetAllFilesInPath(std::string_view path, std::vector<std::string>& result, bool isRecursive,
                                      bool includeDirectories)
{
    QX_PROFILE_FUNCTION();
    if (!PHYSFS_isInit())
        return;
    // OnEntry puts its own '/' after the folder. With "assets/" left as it is, an entry could
    // become "assets//a.png", and cutting the root prefix from it would leave "/a.png".
    if (!path.empty() && path.back() == '/')
        path.remove_suffix(1);
    std::unordered_set<std::string> visited;
    EnumerationState state{&result, &visited, isRecursive, includeDirectories};
    const std::string folder(path);
    visited.insert(folder);
    EnumerateFolder(folder, state);
}

// The two parts are joined without a separator, so rootRootPath has to end with '/'. Results are
// relative to rootRootPath, not to rootPath: "assets/" and "textures" turn "assets/textures/a.png"
// into "textures/a.png".
std::vector<std::string> AssetDatabase::GetAllAssetFilePathsInFolder(std::string_view rootRootPath, std::string_view rootPath,
                                                                     bool includeFolders, bool recursive)
{
    std::vector<std::string> result;
    std::string folder(rootRootPath);
    folder.append(rootPath);
    GetAllFilesInPath(folder, result, recursive, includeFolders);
    // Cuts by length without comparing text, which relies on the entries starting with
    // rootRootPath.
    for (std::string& entry : result)
        entry.erase(0, std::min(entry.size(), rootRootPath.size()));
    return result;
}

std::vector<std::string> AssetDatabase::GetAllAssetFilePathsInAssetsFolder(std::string_view rootPath, bool includeFolders,
                                                                           bool recursive) const
{
    return GetAllAssetFilePathsInFolder(assetsRootFolder, rootPath, includeFolders, recursive);
}

std::vector<std::string> AssetDatabase::GetAllAssetFilePathsInLibraryFolder(std::string_view rootPath, bool includeFolders,
                                                                            bool recursive) const
{
    return GetAllAssetFilePathsInFolder(libraryRootFolder, rootPath, includeFolders, recursive);
}

// Builds the list anew from scratch, though it is const; FindAllAssetFullPaths calls it when the
// dirty flag is set. YAML files are parsed for their top-level keys without creating the objects.
void AssetDatabase::CacheAllAssetsInfo() const
{
    QX_PROFILE_FUNCTION();
    // Cleared before the work, so a change flagged while the list is being built still causes a
    // rebuild at the next search.
    cachedAllAssetsInfoDirty = false;
    cachedAllAssetsInfo.clear();

    std::vector<std::string> paths;
    {
        QX_PROFILE_SCOPE("list asset files");
        GetAllFilesInPath(assetsRootFolder, paths, true, false);
        for (std::string& path : paths)
            path.erase(0, std::min(path.size(), assetsRootFolder.size()));
    }
    // Search results keep the order of this list, so sorting here makes them independent of the
    // order of the mounts. Runtime assets follow after the files.
    std::sort(paths.begin(), paths.end(),
              [](const std::string& a, const std::string& b) { return qx::string_utils::CompareI(std::string_view(a), std::string_view(b)) < 0; });

    SerializationInfoStorage& registry = GetTypeRegistry();
    // The handles the importers are given name this database; it is not changed through them.
    AssetDatabase* self = const_cast<AssetDatabase*>(this);
    std::vector<AssetImporter::ObjectInfo> infos;
    for (const std::string& path : paths)
    {
        const std::string_view extension = ExtensionForCache(path);
        if (extension == "asset" || extension == "meta")
        {
            PHYSFS_File* file = PHYSFS_openRead((assetsRootFolder + path).c_str());
            if (!file)
                continue;
            std::unique_ptr<qx::yaml::Tree> tree = FileToYAML(file, path);
            // Closed before the tree is checked, so a file that fails to parse does not leave its
            // handle open.
            PHYSFS_close(file);
            if (!tree)
                continue;
            const qx::yaml::NodeRef root = tree->Root();
            if (!root.IsMap())
                continue;
            // The records outlive the local paths vector, so they take the view from
            // StringsStorage, not one into path.
            const std::string_view filePath = StringsStorage::GetView(path);
            for (qx::yaml::NodeRef entry = root.FirstChild(); entry.IsValid(); entry = entry.NextSibling())
            {
                const std::string_view key = entry.Key();
                // The first '$' splits the key: "Material$main" gives type "Material" and id
                // "main", and "A$b$c" gives "A" and "b$c". A key without '$' serves as both type
                // name and id.
                const size_t dollar = key.find('$');
                const std::string_view typeName = dollar == std::string_view::npos ? key : key.substr(0, dollar);
                const std::string_view localId = dollar == std::string_view::npos ? key : key.substr(dollar + 1);
                cachedAllAssetsInfo.push_back({registry.GetTypeByName(typeName), AssetPathDescriptor(filePath, localId)});
            }
            continue;
        }
        const std::shared_ptr<AssetImporter> importer = GetAssetImporter(extension);
        if (!importer)
            continue;
        const std::string_view filePath = StringsStorage::GetView(path);
        const AssetDatabase_BinaryImporterHandle handle(self, filePath);
        // The vector is reused between files; without the clear, records of the previous file
        // could be added again under this path.
        infos.clear();
        importer->GetListOfObjectInfos(infos, handle);
        for (const AssetImporter::ObjectInfo& info : infos)
            cachedAllAssetsInfo.push_back({info.type, AssetPathDescriptor(filePath, info.localId)});
    }

    for (const std::string_view runtimePath : runtimeAssets)
    {
        const auto record = assets.find(runtimePath);
        if (record == assets.end() || !record->second)
            continue;
        // Runtime assets are listed from their live objects, so an entry whose object is not set
        // is left out.
        for (const auto& [id, single] : record->second->objects)
            if (single.obj)
                cachedAllAssetsInfo.push_back({single.obj->GetType(), AssetPathDescriptor(runtimePath, id)});
    }
}

// An entry must pass both filters; an unset type or an empty text lets everything through.
std::vector<std::string> AssetDatabase::FindAllAssetFullPaths(const SearchFilter& searchFilter) const
{
    QX_PROFILE_FUNCTION();
    std::string text = searchFilter.fileNameMustContain;
    qx::string_utils::ToLowerInplace(text);
    if (cachedAllAssetsInfoDirty)
        CacheAllAssetsInfo();

    std::vector<std::string> result;
    std::string address;
    for (const ObjectInfo& info : cachedAllAssetsInfo)
    {
        if (searchFilter.type && !ReflectedTypeBase::IsAssignable(searchFilter.type, info.type))
            continue;
        if (!text.empty())
        {
            // The text is sought in the whole address, so folder names match too: "WALLS" finds
            // "walls/Brick.png". Lowercasing works on a copy, and the result keeps the original
            // spelling.
            address.assign(info.path.GetFullPath());
            qx::string_utils::ToLowerInplace(address);
            if (address.find(text) == std::string::npos)
                continue;
        }
        result.emplace_back(info.path.GetFullPath());
    }
    return result;
}

// An in-memory edit time wins over the remembered file time, which wins over asking the file
// system. OnFileSaved erases both entries, so the next call reads the time of the saved file.
uint64_t AssetDatabase::GetLastModificationTime(std::string_view assetFileName)
{
    if (const auto edited = assetFilePathEditedTimestamps.find(assetFileName); edited != assetFilePathEditedTimestamps.end())
        return edited->second;
    if (const auto cached = fileModificationDates.find(assetFileName); cached != fileModificationDates.end())
        return cached->second;
    uint64_t time = 0;
    PHYSFS_Stat stat;
    // PhysicsFS reports an unknown time as -1, which the cast to unsigned would turn into a huge
    // value that looks newer than any real file.
    if (PHYSFS_isInit() && PHYSFS_stat((assetsRootFolder + std::string(assetFileName)).c_str(), &stat) && stat.modtime > 0)
        time = static_cast<uint64_t>(stat.modtime);
    // A missing file is remembered too, with 0.
    fileModificationDates[StringsStorage::GetView(assetFileName)] = time;
    return time;
}

// The key is what is depended on, the list holds those to reload when it changes. ReDeserialize
// follows these lists through weak pointers, so a dependency does not keep its object alive.
// Recording the same pair twice is harmless there, because visited addresses are skipped.
void AssetDatabase::AddDependency(const std::shared_ptr<Object>& object, std::string_view dependOnAssetFilePath)
{
    if (!object || dependOnAssetFilePath.empty())
        return;
    dependentObjects[StringsStorage::GetView(dependOnAssetFilePath)].push_back(object);
}
