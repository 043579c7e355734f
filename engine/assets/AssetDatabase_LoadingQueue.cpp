// The loading pass of the asset database. A pass takes asset files from the loading queue
// (the latest request first, so references are followed depth first), reads each one and
// builds its objects, then sets every requested pointer in the order the requests were made
// and runs the after-deserialize callbacks, scenes last. Objects are built one at a time by
// LoadSingle, which reads an object's prefab parents into it first.

#include "assets/AssetDatabase.h"

#include "assets/AssetDatabase_LoadingQueueInfoHelper.h"
#include "core/Logging.h"
#include "core/Prefetch.h"
#include "core/StringsStorage.h"
#include "core/StringUtils.h"
#include "core/TinyProfiler.h"
#include "reflection/ReflectUtils.h"
#include "serialization/AssetImporter.h"
#include "serialization/BinarySerializer.h"
#include "serialization/Object.h"
#include "serialization/SerializationInfoStorage.h"
#include "serialization/TextSerializerContext.h"

#include <physfs.h>
#include <qx/yaml/Yaml.h>

#include <algorithm>
#include <string>
#include <utility>

namespace
{
// Owners above a private copy that receive its redirections; the 1026th is the last.
constexpr int kMaxOwnerRedirectionDepth = 1025;
// Prefab parents read into one object before the chain is taken for a loop.
constexpr size_t kMaxParentChainLength = 1024;

int AsInt(size_t count)
{
    return count > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(count);
}

} // namespace

// Progress ---------------------------------------------------------------------------------

void LoadingQueueInfoHelper::SetProcessing(std::string_view name)
{
    ++countProcessed;
    assetName.assign(name);
    UpdateStatus();
}

void LoadingQueueInfoHelper::SetQueueLeft(int count)
{
    countLeft = count;
    UpdateStatus();
}

void LoadingQueueInfoHelper::SetLoadingStatus(std::string_view status)
{
    assetStatus.assign(status);
    UpdateStatus();
}

void LoadingQueueInfoHelper::SetLoadingProgress(float current, float total)
{
    assetProgressCurrent = current;
    assetProgressTotal = total;
    UpdateStatus();
}

void LoadingQueueInfoHelper::UpdateStatus()
{
    // countProcessed already counts the file being loaded: the first of three reads [1/3].
    if (assetStatus.empty())
        statusText = FormatString("Loading asset [%d/%d] %s", countProcessed, countProcessed + countLeft,
                                  assetName.c_str());
    else
        statusText = FormatString("Loading asset [%d/%d] %s:\n%s", countProcessed, countProcessed + countLeft,
                                  assetName.c_str(), assetStatus.c_str());
    // The text first, so that a progress line always names the file being loaded. A file
    // without a progress of its own counts as just begun.
    modalWindow.SetText(statusText);
    const bool hasAssetProgress = assetProgressTotal > 0.0f;
    modalWindow.SetProgress(std::max(countProcessed - 1, 0), std::max(countProcessed + countLeft, 1),
                            hasAssetProgress ? assetProgressCurrent : 0.0f, hasAssetProgress ? assetProgressTotal : 1.0f);
}

// The pass ---------------------------------------------------------------------------------

bool AssetDatabase::IsBinaryFileExtension(std::string_view extension)
{
    return extension == "bin";
}

void AssetDatabase::ProcessLoadingQueue()
{
    QX_PROFILE_FUNCTION();
    if (isInsideLoadingQueue)
        return;
    isInsideLoadingQueue = true;
    LoadingQueueInfoHelper progress;
    currentLoadingQueueInfoHelper = &progress;

    // Private copies asked for outside a pass.
    for (size_t i = 0; i < loadingQueueOwned.size(); ++i)
    {
        const AssetPathDescriptor entry = loadingQueueOwned[i];
        const auto record = assets.find(entry.GetAssetPath());
        if (record == assets.end() || !record->second)
            continue;
        const auto object = record->second->objects.find(entry.GetAssetId());
        if (object == record->second->objects.end() || object->second.metadata.unloaded)
            LoadSingleInternal(entry, record->second, Asset::AssetRef());
    }
    loadingQueueOwned.clear();

    // Files, the latest request first. Readers queue the file of every reference they read,
    // mostly the file being read: a run of requests for a record already tried is skipped
    // without looking the path up again. Only skips follow one another that way, so the
    // record stays where it was.
    const Asset* lastTried = nullptr;
    while (!loadingQueue.empty())
    {
        const std::string_view requested = loadingQueue.back().assetPath;
        loadingQueue.pop_back();
        if (requested.empty())
            continue;
        if (lastTried && requested == lastTried->assetFilePath)
            continue;
        Asset*& slot = assets[StringsStorage::GetView(requested)];
        if (!slot)
            slot = new Asset(requested);
        Asset* asset = slot;
        if (asset->triedToLoad)
        {
            lastTried = asset;
            continue;
        }
        lastTried = nullptr;
        asset->triedToLoad = true;
        QX_PROFILE_FUNCTION_DYNAMIC(StringsStorage::Get(FormatString("Loading '%.*s'", QX_VIEW_ARG(asset->assetFilePath))));

        progress.SetProcessing(asset->assetFilePath);
        progress.SetQueueLeft(AsInt(loadingQueue.size()));
        progress.SetLoadingStatus("");
        progress.SetLoadingProgress(0.0f, 1.0f);

        const std::string_view extension = GetFileExtension(asset->assetFilePath);
        if (!asset->preloaded)
            PreloadAsset(asset);
        if (extension == "asset" || extension == "meta")
        {
            if (asset->preloaded)
                LoadTreeInternal(asset);
        }
        else if (IsBinaryFileExtension(extension))
        {
            if (asset->preloaded)
                LoadTreeBinInternal(asset);
        }
    }

    // Owners receive the redirections of their private copies, as recorded while reading,
    // so that a reference read anywhere in an owner's chain reaches the copy.
    if (!objectOwners.empty())
    {
        const auto recorded = objectPointerRedirections;
        for (const auto& [copyAddress, ownerAddress] : objectOwners)
        {
            const std::shared_ptr<Object> copy = GetLoaded(AssetPathDescriptor(copyAddress), Object::TypeOf());
            if (!copy)
                continue;
            const auto copyRedirections = recorded.find(copy.get());
            if (copyRedirections == recorded.end() || copyRedirections->second.empty())
                continue;
            std::string_view owner = ownerAddress;
            for (int depth = 0;; ++depth)
            {
                const std::shared_ptr<Object> parent = GetLoaded(AssetPathDescriptor(owner), Object::TypeOf());
                if (!parent)
                    break;
                auto& parentRedirections = objectPointerRedirections[parent.get()];
                for (const auto& [referenced, redirected] : copyRedirections->second)
                    parentRedirections[referenced] = redirected;
                const auto next = objectOwners.find(owner);
                const std::string_view nextOwner = next != objectOwners.end() ? next->second : std::string_view();
                if (depth >= kMaxOwnerRedirectionDepth)
                    break;
                if (nextOwner.empty() || objectOwners.find(nextOwner) == objectOwners.end())
                    break;
                owner = nextOwner;
            }
        }
    }

    // References, in the order they were read; every object of the pass is registered by now.
    RegisteredObjectPaths();
    {
        QX_PROFILE_SCOPE("set pointer requests");
        // Each request reads the object it names and writes the field it sets, both anywhere in
        // memory: the walk asks for those of the request a few places ahead meanwhile.
        constexpr size_t kLookAhead = 8;
        // Requests come in runs into one file: its record is looked up once per run, by the
        // walk ahead and by the resolution each.
        struct RecordOfRun
        {
            const AssetDatabase* database = nullptr;
            std::string_view path{};
            const Asset* record = nullptr;
            bool known = false;

            const Asset* For(std::string_view wanted)
            {
                if (!known || wanted != path)
                {
                    path = wanted;
                    const auto found = database->assets.find(path);
                    record = found != database->assets.end() ? found->second : nullptr;
                    known = true;
                }
                return record;
            }
        };
        RecordOfRun aheadRun{this};
        RecordOfRun resolvingRun{this};
        // What the walk ahead found of each request it looked at: the stored pointer its
        // address names (null: no such object), for the resolution to take as it is unless the
        // request is redirected. Nothing is added to a record while requests are set, so the
        // entries stay in place; the finds are dropped when setting a field lets go of an
        // object, whose destruction could change that.
        struct FoundAhead
        {
            const std::shared_ptr<Object>* object = nullptr;
            bool known = false;
        };
        FoundAhead found[kLookAhead];
        const auto lookAhead = [&aheadRun, &found](size_t index, const SetPointerRequest& ahead) {
            FoundAhead& slot = found[index % kLookAhead];
            slot = FoundAhead();
            if (!ahead.target)
                return;
            qx::PrefetchForWrite(ahead.target);
            const std::string_view id = ahead.descriptor.GetAssetId();
            if (ahead.descriptor.IsEmpty() || id.empty())
                return;
            if (const Asset* record = aheadRun.For(ahead.descriptor.GetAssetPath()))
                slot.object = record->FindAndPrefetch(id);
            slot.known = true;
        };
        for (size_t i = 0; i < kLookAhead && i < setPointerRequests.size(); ++i)
            lookAhead(i, setPointerRequests[i]);
        for (size_t i = 0; i < setPointerRequests.size(); ++i)
        {
            SetPointerRequest& request = setPointerRequests[i];
            const FoundAhead foundHere = found[i % kLookAhead];
            if (i + kLookAhead < setPointerRequests.size())
                lookAhead(i + kLookAhead, setPointerRequests[i + kLookAhead]);
            if (!request.target)
                continue;
            bool wasRedirected = false;
            RequestedAddress descriptor = request.descriptor;
            // Without private copies there is nothing to redirect.
            const bool redirecting = !objectOwners.empty() || !objectPointerRedirections.empty();
            std::shared_ptr<Object> root = redirecting ? request.requester : nullptr;
            // An ownership loop must not hold the pass: one step per owner at most.
            for (size_t steps = 0; root && steps <= objectOwners.size(); ++steps)
            {
                const auto redirections = objectPointerRedirections.find(root.get());
                if (redirections != objectPointerRedirections.end())
                {
                    const auto redirected = redirections->second.find(descriptor.GetFullPath());
                    if (redirected != redirections->second.end())
                    {
                        descriptor = RequestedAddress(AssetPathDescriptor(redirected->second));
                        wasRedirected = true;
                        break;
                    }
                }
                const std::string_view rootAddress = GetAssetUID(root);
                const auto owner = rootAddress.empty() ? objectOwners.end() : objectOwners.find(rootAddress);
                if (owner == objectOwners.end())
                    break;
                root = GetLoaded(AssetPathDescriptor(owner->second), Object::TypeOf());
            }
            std::shared_ptr<Object> object;
            if (foundHere.known && !wasRedirected)
                object = foundHere.object ? Asset::IfOfType(request.targetType, *foundHere.object) : nullptr;
            else if (!descriptor.IsEmpty())
                if (const Asset* record = resolvingRun.For(descriptor.GetAssetPath()))
                    object = record->Get(request.targetType, descriptor.GetAssetId());
            if (!object && !descriptor.IsEmpty())
                LOG_ERROR("Requested object not found: '%.*s'", QX_VIEW_ARG(descriptor.GetFullPath()));
            const bool releases = *request.target != nullptr;
            *request.target = std::move(object);
            if (releases)
                for (FoundAhead& slot : found)
                    slot = FoundAhead();
        }
    }
    objectPointerRedirections.clear();
    ClearPointerRequests();
    objectOwners.clear();
    ownedCopySources.clear();

    // After-deserialize callbacks, scenes last, when every reference of the pass is set.
    m_passReferencesSet = true;
    std::vector<std::shared_ptr<Object>> created;
    created.swap(objectsCreatedDuringLoading);
    const ReflectedTypeBase* sceneType = GetTypeRegistry().GetTypeByName("Scene");
    std::vector<const std::shared_ptr<Object>*> scenes;
    // The objects were made one after another long enough ago to have left the cache: the one
    // a few places on is fetched while one is finished.
    constexpr size_t kFinishAhead = 4;
    for (size_t i = 0; i < created.size(); ++i)
    {
        const std::shared_ptr<Object>& object = created[i];
        if (i + kFinishAhead < created.size())
            qx::PrefetchLines(created[i + kFinishAhead].get(), 4);
        if (sceneType && object->GetType() == sceneType)
            scenes.push_back(&object);
        else
            FinishLoadedObject(object);
    }
    for (const std::shared_ptr<Object>* scene : scenes)
        FinishLoadedObject(*scene);

    m_passReferencesSet = false;
    // A missing file that only references or parents named leaves no record behind: a run
    // that names many would otherwise keep one empty record for each. A file asked for by a
    // load keeps its record, so that it is not looked for again until it is unloaded.
    for (const std::string_view missing : m_missingFileRecords)
    {
        if (std::find(m_directRequests.begin(), m_directRequests.end(), missing) != m_directRequests.end())
            continue;
        const auto record = assets.find(missing);
        if (record != assets.end() && record->second && record->second->objects.empty() && !record->second->preloaded &&
            !record->second->originalTree && record->second->originalBuffer.empty())
            Unload(missing);
    }
    m_missingFileRecords.clear();
    m_directRequests.clear();
    loadingQueueOwned.clear();
    objectsCreatedDuringLoading.clear();
    isInsideLoadingQueue = false;
    currentLoadingQueueInfoHelper = nullptr;
}

bool AssetDatabase::OwnsCopyOfItself(std::string_view source) const
{
    std::string_view owner = currentlyDeserializedObjectUID.GetFullPath();
    for (size_t steps = 0; !owner.empty() && steps <= objectOwners.size(); ++steps)
    {
        if (owner == source)
            return true;
        if (const auto copied = ownedCopySources.find(owner); copied != ownedCopySources.end() && copied->second == source)
            return true;
        const auto next = objectOwners.find(owner);
        if (next == objectOwners.end())
            break;
        owner = next->second;
    }
    return false;
}

void AssetDatabase::FinishLoadedObject(const std::shared_ptr<Object>& object)
{
    ReflectedTypeBase* type = object->GetType();
    type->CallOnAfterDeserializeCallback(dynamic_cast<void*>(object.get()));
    // The callback may have finished objects of its own: the scratch list is filled only now.
    m_dependencyScratch.clear();
    ReflectUtils::GetDependOnObjects(object, m_dependencyScratch);
    for (const std::shared_ptr<Object>& dependency : m_dependencyScratch)
    {
        const std::string_view address = GetAssetUID(dependency);
        if (!address.empty())
            dependentObjects[address].push_back(object);
    }
    m_dependencyScratch.clear();
}

// Reading one file -------------------------------------------------------------------------

void AssetDatabase::PreloadAsset(Asset* asset)
{
    QX_PROFILE_FUNCTION();
    if (!asset)
        return;
    const std::string_view path = asset->assetFilePath;
    const std::string_view extension = GetFileExtension(path);
    const bool binary = IsBinaryFileExtension(extension);
    if (extension == "asset" || extension == "meta" || binary)
    {
        if (asset->triedToPreload)
            return;
        asset->triedToPreload = true;
        asset->isBinary = binary;
        const std::string mountedPath = assetsRootFolder + std::string(path);
        PHYSFS_File* file = PHYSFS_isInit() ? PHYSFS_openRead(mountedPath.c_str()) : nullptr;
        if (!file)
        {
            // A reload of a YAML file that went missing keeps what was loaded before.
            if (!binary && asset->originalTree)
            {
                LOG_WARNING("Asset file not found '%s': keeping the version loaded before", mountedPath.c_str());
                asset->preloaded = true;
                return;
            }
            LOG_ERROR("Asset file not found '%s'", mountedPath.c_str());
            m_missingFileRecords.push_back(path);
            return;
        }
        bool read = false;
        if (binary)
        {
            const PHYSFS_sint64 length = PHYSFS_fileLength(file);
            if (length >= 0)
            {
                asset->originalBuffer.resize(static_cast<size_t>(length));
                read = length == 0 || PHYSFS_readBytes(file, asset->originalBuffer.data(),
                                                       static_cast<PHYSFS_uint64>(length)) == length;
            }
            // An index of earlier bytes (before a reload) must not describe these.
            asset->orderedRefs.clear();
            asset->cachedNodes.clear();
            asset->idToDescriptor.clear();
            if (!read)
            {
                asset->originalBuffer.clear();
                LOG_ERROR("Failed to read binary asset'%s' : unexpected read count", mountedPath.c_str());
            }
        }
        else if (std::unique_ptr<qx::yaml::Tree> tree = FileToYAML(file, mountedPath))
        {
            asset->originalTree = std::shared_ptr<qx::yaml::Tree>(std::move(tree));
            CacheTreeNodes(*asset->originalTree, asset);
            read = true;
        }
        else
        {
            LOG_ERROR("Failed to parse asset file '%s'", mountedPath.c_str());
            // A reload of a file caught half-written keeps what was loaded before, instead of
            // leaving its objects at their defaults.
            if (asset->originalTree)
            {
                LOG_WARNING("Keeping the version of '%s' loaded before", mountedPath.c_str());
                read = true;
            }
        }
        PHYSFS_close(file);
        asset->preloaded = read;
        if (read)
            RecordFileStamp(path);
        return;
    }

    asset->triedToLoad = true;
    if (std::shared_ptr<AssetImporter> importer = GetAssetImporter(extension))
    {
        AssetDatabase_BinaryImporterHandle handle(this, path);
        RecordFileStamp(path);
        const bool imported = importer->ImportAll(handle);
        // A file that is not there and gave nothing is dropped with the pass, as a missing
        // ".asset" file is (an importer may still build objects from the library alone).
        const std::string mountedPath = assetsRootFolder + std::string(path);
        if (!imported && asset->objects.empty() && !(PHYSFS_isInit() && PHYSFS_exists(mountedPath.c_str())))
        {
            m_missingFileRecords.push_back(path);
            return;
        }
        asset->preloaded = true;
        return;
    }
    LOG_ERROR("Unknown asset extension '%.*s' in '%.*s'", QX_VIEW_ARG(extension), QX_VIEW_ARG(path));
}

// Building one object ----------------------------------------------------------------------

void AssetDatabase::LoadSingleInternal(const AssetPathDescriptor& uid, Asset* asset, const Asset::AssetRef& nodeHint)
{
    if (!asset)
        return;
    Asset::SingleObject entry{nullptr, ObjectMetaData(uid.GetAssetId(), false, true)};
    if (const auto existing = asset->objects.find(uid.GetAssetId()); existing != asset->objects.end())
        entry = existing->second;
    if (!entry.metadata.unloaded)
        return;
    entry.metadata.unloaded = false;
    LoadSingle(asset, uid, uid, std::string(), &entry, nodeHint);
    if (entry.metadata.errored || !entry.obj)
        return;
    // Nothing is added to the map between the two: the entry handed back is still in place.
    if (Asset::SingleObject* stored = AddObjectToAsset(asset, uid, std::move(entry.obj)))
    {
        stored->metadata.errored = false;
        stored->metadata.unloaded = false;
    }
}

void AssetDatabase::LoadSingle(Asset* asset, const AssetPathDescriptor& fullPath, const AssetPathDescriptor& fullPathOriginal,
                               const std::string& emptyPathLidPrefix, Asset::SingleObject* loadTo,
                               const Asset::AssetRef& nodeRefHint)
{
    const std::string_view address = fullPath.GetFullPath();
    QX_PROFILE_FUNCTION_DYNAMIC(address.empty() ? "" : address.data());
    const std::string_view localId = fullPath.GetAssetId();

    const Asset::AssetRef kv = nodeRefHint.IsValid() ? nodeRefHint : FindCachedRef(asset, localId);
    AssetPathDescriptor parent;
    if (kv.IsValid())
    {
        parent = kv.GetParentUID();
    }
    else
    {
        const size_t slash = localId.find('/');
        if (slash == std::string_view::npos)
        {
            loadTo->metadata.errored = true;
            LOG_ERROR("Failed to deserialize '%.*s': node not found in asset", QX_VIEW_ARG(address));
            return;
        }
        // An owned copy: owner id '/' inner id, made from the inner object of the owner's prefab.
        const Asset::AssetRef ownerKv = FindCachedRef(asset, localId.substr(0, slash));
        const AssetPathDescriptor ownerParent = ownerKv.IsValid() ? ownerKv.GetParentUID() : AssetPathDescriptor();
        if (ownerParent.IsEmpty())
        {
            loadTo->metadata.errored = true;
            return;
        }
        parent = AssetPathDescriptor(ownerParent.GetAssetPath(), localId.substr(slash + 1));
    }

    if (parent.IsEmpty())
    {
        const std::string_view typeName = kv.GetTypeName();
        ReflectedTypeBase* type = GetTypeRegistry().GetTypeByName(typeName);
        if (!type)
        {
            LOG_ERROR("Failed to deserialize '%.*s': unknown type '%.*s'", QX_VIEW_ARG(address), QX_VIEW_ARG(typeName));
            loadTo->metadata.errored = true;
            return;
        }
        if (!ReflectedTypeBase::IsAssignable(Object::TypeOf(), type))
        {
            LOG_ERROR("Failed to deserialize '%.*s': type '%.*s' is not an object type", QX_VIEW_ARG(address),
                      QX_VIEW_ARG(typeName));
            loadTo->metadata.errored = true;
            return;
        }
        if (!loadTo->obj)
        {
            std::shared_ptr<void> made = type->MakeShared();
            if (!made)
            {
                LOG_ERROR("Failed to deserialize '%.*s': type '%.*s' cannot be made", QX_VIEW_ARG(address),
                          QX_VIEW_ARG(typeName));
                loadTo->metadata.errored = true;
                return;
            }
            loadTo->obj = std::static_pointer_cast<Object>(std::move(made));
        }
        objectsCreatedDuringLoading.push_back(loadTo->obj);
    }
    else
    {
        if (parent == fullPathOriginal)
        {
            loadTo->metadata.errored = true;
            LOG_ERROR("Failed to deserialize '%.*s': node is parented to itself", QX_VIEW_ARG(address));
            return;
        }
        // A chain that comes back to one of its own links would recurse without end.
        if (m_parentChain.size() >= kMaxParentChainLength ||
            std::find(m_parentChain.begin(), m_parentChain.end(), parent) != m_parentChain.end())
        {
            loadTo->metadata.errored = true;
            LOG_ERROR("Failed to deserialize '%.*s': parent chain loops back to '%.*s'", QX_VIEW_ARG(address),
                      QX_VIEW_ARG(parent.GetFullPath()));
            return;
        }
        std::string prefix = emptyPathLidPrefix;
        prefix.append(localId.substr(0, localId.find('/')));
        prefix += '/';

        Asset*& slot = assets[StringsStorage::GetView(parent.GetAssetPath())];
        if (!slot)
            slot = new Asset(parent.GetAssetPath());
        Asset* parentAsset = slot;
        if (!parentAsset->preloaded)
            PreloadAsset(parentAsset);
        // A binary prefab's tables are read when one of its objects is first needed alone.
        if (!parentAsset->preloaded || (parentAsset->isBinary && !IndexBinaryRecord(parentAsset)))
        {
            loadTo->metadata.errored = true;
            LOG_ERROR("Failed to deserialize '%.*s': failed to deserialize parent", QX_VIEW_ARG(address));
            return;
        }
        m_parentChain.push_back(fullPath);
        LoadSingle(parentAsset, parent, fullPathOriginal, prefix, loadTo, Asset::AssetRef());
        m_parentChain.pop_back();
        if (loadTo->metadata.errored)
        {
            LOG_ERROR("Failed to deserialize '%.*s': failed to deserialize parent", QX_VIEW_ARG(address));
            return;
        }
        if (loadTo->metadata.unloaded)
        {
            LOG_VERBOSE("'%.*s' is marked as unloaded (probably waiting for binary parent)", QX_VIEW_ARG(address));
            return;
        }
        // Inside the instance a reference to the object it is built on (a prefab component
        // naming its own game object, at any level of the chain) names the instance itself.
        objectPointerRedirections[loadTo->obj.get()].emplace(parent.GetFullPath(), fullPathOriginal.GetFullPath());
    }

    const std::shared_ptr<Object> object = loadTo->obj;
    currentlyDeserializedObject = object;
    currentlyDeserializedObjectUID = fullPathOriginal;

    AssetDatabase_BinaryImporterHandle handle(this, fullPath.GetAssetPath());
    handle.emptyPathAssetFilePathReplacement = fullPathOriginal.GetAssetPath();
    handle.emptyPathLIDPrefix = emptyPathLidPrefix;
    handle.alternativeEmptyPath = fullPath.GetAssetPath();
    TextSerializerContext context;
    context.database = this;
    context.databaseHandle = &handle;
    ReflectedTypeBase* type = object->GetType();
    void* value = dynamic_cast<void*>(object.get());
    if (kv.IsValid() && !kv.IsBinary())
    {
        QX_PROFILE_SCOPE("Deserialize from text");
        type->Deserialize(TextSerializer(&context, kv.GetRymlNodeRef()), value);
    }
    else if (kv.IsValid())
    {
        QX_PROFILE_SCOPE("Deserialize from binary");
        if (!DeserializeBinaryRecord(kv, object, handle, fullPath))
            loadTo->metadata.errored = true;
    }
    else
    {
        // An owned copy has no node of its own: only what its parent chain set remains.
        QX_PROFILE_SCOPE("no valid node deserialization");
        qx::yaml::Tree empty;
        empty.Root().SetType(qx::yaml::NodeType::Map);
        type->Deserialize(TextSerializer(&context, empty.Root()), value);
    }
    currentlyDeserializedObject = nullptr;
    currentlyDeserializedObjectUID = AssetPathDescriptor();

    if (!parent.IsEmpty() && !loadTo->metadata.errored)
        dependentObjects[parent.GetFullPath()].push_back(object);
}
