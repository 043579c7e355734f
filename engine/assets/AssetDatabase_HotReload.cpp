// Hot reload: loaded objects are read again in place when what they were loaded from
// changes, so every shared pointer to them stays valid. A reload first resets each object to
// the defaults of its type (fields the new data no longer mentions must not keep stale
// values), then runs the loading pass over the file again; everything that depends on the
// file, by the records importers and the loader made, is reloaded after it, each file or
// object once, so dependency cycles end. Also here: the bookkeeping of the engine's own saves
// and in-memory edits, and the file listeners other systems hear changed files through.

#include "assets/AssetDatabase.h"

#include "assets/AssetDatabase_AssetChangeListenerSystem.h"
#include "core/Logging.h"
#include "core/StringsStorage.h"
#include "core/TinyProfiler.h"
#include "serialization/Object.h"
#include "serialization/TextSerializerContext.h"

#include <physfs.h>
#include <qx/yaml/Yaml.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <utility>

namespace
{
// Resets object to the defaults of its type through the text form: a default instance is
// written into a fresh tree and read back into the live object.
void ResetToDefaults(AssetDatabase* database, const std::shared_ptr<Object>& object, std::string_view filePath)
{
    ReflectedTypeBase* type = object->GetType();
    std::shared_ptr<void> defaults = type->MakeShared();
    if (!defaults)
        return;
    AssetDatabase_BinaryImporterHandle handle(database, filePath);
    TextSerializerContext context;
    context.database = database;
    context.databaseHandle = &handle;
    context.isResetting = true;
    qx::yaml::Tree tree;
    tree.Root().SetType(qx::yaml::NodeType::Map);
    TextSerializer writer(&context, tree.Root());
    type->Serialize(writer, defaults.get());
    type->Deserialize(TextSerializer(&context, tree.Root()), dynamic_cast<void*>(object.get()));
}
} // namespace

void AssetDatabase::ReDeserialize(std::string_view filePath)
{
    QX_PROFILE_FUNCTION();
    const std::string_view start = StringsStorage::GetView(filePath);
    std::vector<std::string_view> files{start};
    tsl::robin_set<std::string_view, qx::TextKeyHash> visited{start};
    const auto addDependentsOf = [&](std::string_view key) {
        const auto dependents = dependentObjects.find(key);
        if (dependents == dependentObjects.end())
            return;
        for (const std::weak_ptr<Object>& weak : dependents->second)
        {
            const std::shared_ptr<Object> dependent = weak.lock();
            if (!dependent)
                continue;
            const std::string_view path = GetAssetFilePath(dependent);
            if (!path.empty() && visited.insert(path).second)
                files.push_back(path);
        }
    };
    for (size_t i = 0; i < files.size(); ++i)
    {
        const std::string_view path = files[i];
        if (const auto record = assets.find(path); record != assets.end() && record->second)
            for (const std::string_view id : record->second->objectIdsList)
                addDependentsOf(AssetPathDescriptor(path, id).GetFullPath());
        addDependentsOf(path);
    }

    // Picks up edits the editor made to the trees in memory.
    if (GetFileExtension(start) == "asset")
        for (const std::string_view path : files)
            if (const auto record = assets.find(path); record != assets.end() && record->second && record->second->originalTree)
                CacheTreeNodes(*record->second->originalTree, record->second);

    for (const std::string_view path : files)
    {
        // A file nothing was loaded from (a script, a shader source) only passes the change on.
        if (path == start && assets.find(path) == assets.end())
        {
            LOG_VERBOSE("'%.*s' is not loaded: only what depends on it is reloaded", QX_VIEW_ARG(path));
            continue;
        }
        ReDeserializeInternal(path, std::nullopt);
    }
}

void AssetDatabase::ReDeserialize(const AssetPathDescriptor& uid)
{
    QX_PROFILE_FUNCTION();
    const AssetPathDescriptor start(StringsStorage::GetView(uid.GetFullPath()));
    std::vector<AssetPathDescriptor> addresses{start};
    tsl::robin_set<std::string_view, qx::TextKeyHash> visited{start.GetFullPath()};
    // Files in the order they were met, each with the addresses to reload in it.
    std::vector<std::pair<std::string_view, std::unordered_set<AssetPathDescriptor>>> files;
    const auto addToFile = [&files](const AssetPathDescriptor& address) {
        for (auto& [path, set] : files)
            if (path == address.GetAssetPath())
            {
                set.insert(address);
                return;
            }
        files.push_back({address.GetAssetPath(), {address}});
    };
    addToFile(start);
    const auto addDependentsOf = [&](std::string_view key) {
        const auto dependents = dependentObjects.find(key);
        if (dependents == dependentObjects.end())
            return;
        for (const std::weak_ptr<Object>& weak : dependents->second)
        {
            const std::shared_ptr<Object> dependent = weak.lock();
            if (!dependent)
                continue;
            const std::string_view address = GetAssetUID(dependent);
            if (address.empty() || !visited.insert(address).second)
                continue;
            const AssetPathDescriptor descriptor(address);
            addresses.push_back(descriptor);
            addToFile(descriptor);
        }
    };
    for (size_t i = 0; i < addresses.size(); ++i)
    {
        const AssetPathDescriptor address = addresses[i];
        addDependentsOf(address.GetFullPath());
        addDependentsOf(address.GetAssetPath());
    }

    // Picks up edits the editor made to the trees in memory. An edited entry stays where it
    // was; the cache is built again only when one of the objects has a new entry.
    const std::string_view startExtension = GetFileExtension(start.GetAssetPath());
    if (startExtension == "asset" || startExtension == "meta")
        for (const auto& [path, set] : files)
            if (const auto record = assets.find(path); record != assets.end() && record->second && record->second->originalTree)
                for (const AssetPathDescriptor& address : set)
                    if (!FindCachedRef(record->second, address.GetAssetId()).IsValid() &&
                        GetOriginalSerializedObjectNode(address).IsValid())
                    {
                        CacheTreeNodes(*record->second->originalTree, record->second);
                        break;
                    }

    for (const auto& [path, set] : files)
        ReDeserializeInternal(path, set);
}

void AssetDatabase::ReDeserializeInternal(std::string_view filePath,
                                          const std::optional<std::unordered_set<AssetPathDescriptor>>& allowedDescriptors)
{
    QX_PROFILE_FUNCTION();
    const auto found = assets.find(filePath);
    if (found == assets.end() || !found->second)
    {
        LOG_ERROR("Failed to find %.*s in assets for ReDeserializeInternal", QX_VIEW_ARG(filePath));
        return;
    }
    Asset* asset = found->second;
    const std::string_view path = asset->assetFilePath;
    const auto started = std::chrono::steady_clock::now();

    // A YAML asset is read again from the tree it holds; anything else from its file.
    const std::string_view extension = GetFileExtension(path);
    const bool yaml = extension == "asset" || extension == "meta";
    const AssetPathDescriptor wholeFile(path, std::string_view());
    if (yaml && allowedDescriptors && allowedDescriptors->count(wholeFile) == 0)
    {
        // Some objects of a YAML file (an editor's edit of one object): each is read again from
        // its own entry, so the cost is what those objects hold, not what the file holds. An
        // object without an entry keeps its defaults, as a read of the whole file leaves it.
        std::vector<std::shared_ptr<Object>> reset;
        for (const AssetPathDescriptor& address : *allowedDescriptors)
        {
            const auto object = asset->objects.find(address.GetAssetId());
            if (object == asset->objects.end())
                continue;
            object.value().metadata.unloaded = true;
            if (object->second.obj)
                reset.push_back(object->second.obj);
            if (FindCachedRef(asset, address.GetAssetId()).IsValid() || address.GetAssetId().find('/') != std::string_view::npos)
                loadingQueueOwned.push_back(address);
        }
        {
            QX_PROFILE_SCOPE("reset to defaults");
            for (const std::shared_ptr<Object>& object : reset)
                ResetToDefaults(this, object, path);
        }
        ProcessLoadingQueue();
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        LOG("Redeserialized '%.*s' in %lums", QX_VIEW_ARG(path), static_cast<unsigned long>(elapsed.count()));
        return;
    }
    asset->triedToLoad = false;
    if (!yaml)
    {
        asset->preloaded = false;
        // Without this a binary file would not be read again and its objects would keep only their defaults.
        if (IsBinaryFileExtension(extension))
            asset->triedToPreload = false;
    }

    std::vector<std::shared_ptr<Object>> collected;
    // A binary file is read whole: the records of the objects left alone must be skipped,
    // or they would be made anew and their holders would keep stale objects.
    asset->keepLoadedObjects = IsBinaryFileExtension(extension) && allowedDescriptors && allowedDescriptors->count(wholeFile) == 0;
    for (const std::string_view id : asset->objectIdsList)
    {
        const auto object = asset->objects.find(id);
        if (object == asset->objects.end())
            continue;
        const AssetPathDescriptor address(path, id);
        if (allowedDescriptors && allowedDescriptors->count(address) == 0 && allowedDescriptors->count(wholeFile) == 0)
            continue;
        object.value().metadata.unloaded = true;
        if (object->second.obj)
            collected.push_back(object->second.obj);
        // A nested object is no top-level node of the file: the loader reloads it on its own.
        if (yaml && id.find('/') != std::string_view::npos)
            loadingQueueOwned.push_back(address);
    }

    {
        QX_PROFILE_SCOPE("reset to defaults");
        for (const std::shared_ptr<Object>& object : collected)
            ResetToDefaults(this, object, path);
    }

    loadingQueue.push_back({path});
    ProcessLoadingQueue();

    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    LOG("Redeserialized '%.*s' in %lums", QX_VIEW_ARG(path), static_cast<unsigned long>(elapsed.count()));
}

bool AssetDatabase::CanReadAssetFile(std::string_view assetFilePath) const
{
    if (!PHYSFS_isInit())
        return false;
    const std::string mountedPath = assetsRootFolder + std::string(assetFilePath);
    PHYSFS_File* file = PHYSFS_openRead(mountedPath.c_str());
    if (!file)
        return false;
    PHYSFS_close(file);
    return true;
}

void AssetDatabase::OnFileSaved(std::string_view assetFileName)
{
    assetFilePathEditedTimestamps.erase(assetFileName);
    fileModificationDates.erase(assetFileName);
    // What the engine wrote itself is no outside change: the change listener compares against this.
    RecordFileStamp(assetFileName);
    // The library files of the asset are produced again on its next import; a failure is
    // logged by the deletion and leaves the folder in place.
    if (std::filesystem::exists(LibraryFilePathToSystemPath(assetFileName)))
        DeleteLibraryFolder(assetFileName);
}

void AssetDatabase::OnFileEditedInMemory(std::string_view assetFileName)
{
    assetFilePathEditedTimestamps[StringsStorage::GetView(assetFileName)] = static_cast<uint64_t>(std::time(nullptr));
}

GameEventHandle AssetDatabase::AddFileListener(std::string_view path, const std::function<void(std::string)>& func)
{
    AssetDatabase_AssetChangeListenerSystem* listener = System<AssetDatabase_AssetChangeListenerSystem>::GetInternal();
    if (!listener)
    {
        LOG_WARNING("No asset change listener runs: changes of '%.*s' are not reported", QX_VIEW_ARG(path));
        return GameEventHandle{};
    }
    return listener->AddFileListener(path, func);
}

void AssetDatabase::RemoveFileListener(std::string_view path, GameEventHandle handle)
{
    if (AssetDatabase_AssetChangeListenerSystem* listener = System<AssetDatabase_AssetChangeListenerSystem>::GetInternal())
        listener->RemoveFileListener(path, handle);
}

AssetDatabase::FileStamp AssetDatabase::ReadFileStamp(std::string_view assetFilePath) const
{
    FileStamp stamp;
    const std::string systemPath = AssetFilePathToSystemPath(assetFilePath);
    if (systemPath.empty())
        return stamp;
    std::error_code error;
    const auto time = std::filesystem::last_write_time(systemPath, error);
    if (error)
        return stamp;
    const uintmax_t size = std::filesystem::file_size(systemPath, error);
    if (error)
        return stamp;
    stamp.modificationTimeNs = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
    stamp.size = static_cast<uint64_t>(size);
    stamp.exists = true;
    return stamp;
}

void AssetDatabase::RecordFileStamp(std::string_view assetFilePath)
{
    loadedFileStamps[StringsStorage::GetView(assetFilePath)] = ReadFileStamp(assetFilePath);
}
