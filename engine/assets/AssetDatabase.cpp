// The asset database object: construction, start-up and shut-down, the records of asset
// files, and the lookup rules of the public loading calls.

#include "assets/AssetDatabase.h"

#include "core/Logging.h"
#include "core/Prefetch.h"
#include "core/StringsStorage.h"
#include "core/TinyProfiler.h"
#include "serialization/Config.h"
#include "serialization/Object.h"

#include <gfx/gfx.h>
#include <qx/yaml/Yaml.h>

#include <cstring>
#include <utility>

// Answers each load from the records in `assets` first. Load looks an address up there, and when
// it is missing LoadAsset queues the file, ProcessLoadingQueue runs a pass, and the lookup is
// repeated. The lookups end in Asset::Get, which picks an object by id and type. Init has to mount
// the file system before files can be read, and Term empties the database before letting go of it.
// An AssetRef locates one object's serialized data, either in a YAML tree or in a binary buffer,
// and gives both the same interface.
REFLECT_BEGIN(AssetDatabase)
    REFLECT_FUNCTION("Load", &AssetDatabase::Load<Object>, "");
REFLECT_END()

static SystemRegistrator<AssetDatabase> s_assetDatabaseRegistrator("AssetDatabase");

// Construction and lifecycle ---------------------------------------------------------------

ObjectDatabase* ObjectDatabase::GetMain()
{
    return System<AssetDatabase>::GetInternal();
}

AssetDatabase::AssetDatabase()
{
    UseDenseMaps();
    config.targetPlatform = qx::platform::Current();
    // The renderer is read once, at construction; a later change has to come through
    // SetMainRendererType.
    config.targetRendererTypes = {static_cast<AssetDatabaseConfig::BgfxRendererTypeFwd>(gfx::getRendererType())};
    config.allowBlendFilesConversion = CfgGet("allowBlendFilesConversion", true);
    config.targetHasEditor = true;
}

AssetDatabase::AssetDatabase(AssetDatabaseConfig inConfig)
    : config(std::move(inConfig))
{
    UseDenseMaps();
}

void AssetDatabase::UseDenseMaps()
{
    // The maps with an entry per loaded object or pending reference are never walked, only
    // probed: filled to 80 % before they grow, they take half the memory (and the memory
    // traffic) of the default half-full tables, at a probe length robin-hood hashing keeps short.
    objectPaths.max_load_factor(kDenseMapLoadFactor);
    m_pointerRequestsByTarget.max_load_factor(kDenseMapLoadFactor);
}

AssetDatabase::~AssetDatabase()
{
    // Term normally leaves nothing; records of a database that was never terminated are
    // still owned here.
    for (auto& [path, asset] : assets)
        delete asset;
    // Until this clear the map still holds pointers to deleted records.
    assets.clear();
    if (m_holdsFileSystem)
        Unmount();
}

bool AssetDatabase::Init()
{
    QX_PROFILE_FUNCTION();
    const bool mounted = Mount();
    // The handlers load assets, so they are called only once the file system is mounted.
    if (mounted)
        onLoadPersistentAssetsRequest.Invoke(this);
    return mounted;
}

void AssetDatabase::Term()
{
    QX_PROFILE_FUNCTION();
    // Both events are static and shared by all databases. Only the process-wide one may drop the
    // handlers; a build database doing so would silence them for the others.
    const bool isProcessWide = GetInternal() == this;
    if (isProcessWide)
        onLoadPersistentAssetsRequest.UnsubscribeAll();
    // Keeps UnloadAll from asking for the persistent assets again. Other instances need this too,
    // since the handlers stay subscribed for them.
    isTerminating = true;
    UnloadAll();
    // These handlers are dropped only now because UnloadAll has just called them.
    if (isProcessWide)
        onBeforeUnloaded.UnsubscribeAll();
    Unmount();
    isTerminating = false;
}

void AssetDatabase::SetMainRendererType(AssetDatabaseConfig::BgfxRendererTypeFwd type)
{
    config.targetRendererTypes.assign(1, type);
}

// Loading and lookup -----------------------------------------------------------------------

std::shared_ptr<Object> AssetDatabase::Load(std::string_view assetFullOrFilePath, ReflectedTypeBase* type)
{
    QX_PROFILE_FUNCTION();
    if (assetFullOrFilePath.empty())
        return nullptr;
    const AssetPathDescriptor uid(assetFullOrFilePath);
    if (std::shared_ptr<Object> loaded = GetLoaded(uid, type))
        return loaded;
    // The whole file is loaded, not just the object asked for, so later loads of its neighbours
    // are answered by the first lookup.
    LoadAsset(uid.GetAssetPath());
    if (std::shared_ptr<Object> loaded = GetLoaded(uid, type))
        return loaded;
    // The view need not end in a zero byte, hence the explicit length.
    LOG_WARNING("Failed to find asset of type %s in '%.*s'", type ? type->GetName() : "?",
                static_cast<int>(assetFullOrFilePath.size()), assetFullOrFilePath.data());
    return nullptr;
}

void AssetDatabase::LoadAsset(std::string_view path)
{
    QX_PROFILE_FUNCTION();
    // The view outlives the temporary descriptor because descriptor addresses are interned.
    const std::string_view filePath = AssetPathDescriptor(path).GetAssetPath();
    const auto it = assets.find(filePath);
    // A file that was tried and failed is not tried again either; Unload removes its record and so
    // permits a new attempt.
    if (it != assets.end() && it->second && it->second->triedToLoad)
        return;
    loadingQueue.push_back({filePath});
    m_directRequests.push_back(filePath);
    // Inside a running pass this returns at once and the file stays queued, so the caller's next
    // lookup may still find nothing.
    ProcessLoadingQueue();
}

std::vector<std::shared_ptr<Object>> AssetDatabase::LoadAll(std::string_view assetFilePath)
{
    QX_PROFILE_FUNCTION();
    const AssetPathDescriptor uid(assetFilePath);
    if (!GetLoaded(uid, nullptr))
        LoadAsset(uid.GetAssetPath());

    std::vector<std::shared_ptr<Object>> result;
    const auto it = assets.find(assetFilePath);
    if (it == assets.end() || !it->second)
        return result;
    // In the order the objects were added, which is the file's order.
    const Asset& asset = *it->second;
    result.reserve(asset.objectIdsList.size());
    for (const std::string_view id : asset.objectIdsList)
    {
        const auto found = asset.objects.find(id);
        // Entries without an object are skipped, so the result can be shorter than the id list.
        if (found != asset.objects.end() && found->second.obj)
            result.push_back(found->second.obj);
    }
    return result;
}

std::shared_ptr<Object> AssetDatabase::GetLoaded(const AssetPathDescriptor& uid, const ReflectedTypeBase* type) const
{
    return GetLoadedAt(uid.GetAssetPath(), uid.GetAssetId(), type);
}

std::shared_ptr<Object> AssetDatabase::GetLoadedAt(std::string_view path, std::string_view id,
                                                   const ReflectedTypeBase* type) const
{
    const auto it = assets.find(path);
    if (it == assets.end() || !it->second)
        return nullptr;
    return it->second->Get(type, id);
}

// The raw pointer is compared but not dereferenced, so one that belongs to no record simply gives
// null.
std::shared_ptr<Object> AssetDatabase::FindSharedPtrFromRaw(const Object* object) const
{
    if (!object)
        return nullptr;
    for (const auto& [path, asset] : assets)
    {
        if (!asset)
            continue;
        for (const auto& [id, single] : asset->objects)
            if (single.obj.get() == object)
                return single.obj;
    }
    return nullptr;
}

// "models/chair.v2.glb" gives "glb", and "notes." gives an empty view. The result points into
// path, which must outlive it.
std::string_view AssetDatabase::GetFileExtension(std::string_view path)
{
    if (path.empty() || path.back() == '/')
        return {};
    const size_t dot = path.rfind('.');
    if (dot == std::string_view::npos)
        return {};
    return path.substr(dot + 1);
}

AssetPathDescriptor AssetDatabase::GetParentUIDFromNode(const qx::yaml::NodeRef& node, std::string_view nodeFilePath)
{
    if (!node.IsValid())
        return {};
    const qx::yaml::ConstNodeRef parentNode = static_cast<const qx::yaml::ConstNodeRef&>(node)[parentNodePath];
    if (!parentNode.IsValid())
        return {};
    if (!parentNode.IsVal())
    {
        LOG_WARNING("wrong parent node");
        return {};
    }
    AssetPathDescriptor parent(parentNode.Val());
    // A parent in the same file is written without a path: "$7" in a node of "prefabs/a.asset"
    // becomes "prefabs/a.asset$7", while "prefabs/b.asset$3" is kept as it is.
    if (parent.GetAssetPath().empty() && !parent.GetAssetId().empty())
        parent = AssetPathDescriptor(nodeFilePath, parent.GetAssetId());
    return parent;
}

// Unloading --------------------------------------------------------------------------------

void AssetDatabase::Unload(std::string_view assetFilePath)
{
    QX_PROFILE_FUNCTION();
    const auto it = assets.find(assetFilePath);
    if (it == assets.end())
        return;
    Asset* asset = it->second;
    if (asset)
    {
        // Registrations still pending are taken in first; otherwise one could enter the map later
        // for an object already unloaded. The keys are shared pointers, so an entry left behind
        // would also keep its object alive.
        auto& paths = RegisteredObjectPaths();
        for (const auto& [id, single] : asset->objects)
            if (single.obj)
                paths.erase(single.obj);
    }
    assets.erase(it);
    runtimeAssets.erase(assetFilePath);
    loadedFileStamps.erase(assetFilePath);
    // Deleted last, so an object destructor that looks into the database no longer finds this
    // record. Objects held elsewhere live on without an address.
    delete asset;
}

void AssetDatabase::UnloadAll()
{
    QX_PROFILE_FUNCTION();
    // Handlers run while all records and addresses are still in place.
    onBeforeUnloaded.Invoke(this);
    // Records go first, so that no destructor of an object sees a half-emptied database.
    tsl::robin_map<std::string_view, Asset*, qx::TextKeyHash> records;
    records.swap(assets);
    for (auto& [path, asset] : records)
        delete asset;
    runtimeAssets.clear();
    fileModificationDates.clear();
    loadedFileStamps.clear();
    // This map and the pending list hold shared pointers, so a registered object that nobody else
    // holds is destroyed here rather than with its record.
    objectPaths.clear();
    m_pendingObjectPaths.clear();
    if (!isTerminating)
        onLoadPersistentAssetsRequest.Invoke(this);
}

// Asset records ----------------------------------------------------------------------------

AssetDatabase::Asset::Asset(std::string_view inAssetFilePath)
    : assetFilePath(StringsStorage::GetView(inAssetFilePath))
{
    cachedNodes.max_load_factor(kDenseMapLoadFactor);
    objects.max_load_factor(kDenseMapLoadFactor);
}

// A null type lets everything through, including a null object.
std::shared_ptr<Object> AssetDatabase::Asset::IfOfType(const ReflectedTypeBase* type, const std::shared_ptr<Object>& object)
{
    if (!type)
        return object;
    return object && ReflectedTypeBase::IsAssignable(type, object->GetType()) ? object : nullptr;
}

std::shared_ptr<Object> AssetDatabase::Asset::Get(const ReflectedTypeBase* type, std::string_view id) const
{
    if (!id.empty())
    {
        const auto it = objects.find(id);
        // An id whose object has the wrong type gives null; no other object is tried.
        return it != objects.end() ? IfOfType(type, it->second.obj) : nullptr;
    }
    for (const std::string_view objectId : objectIdsList)
    {
        const auto it = objects.find(objectId);
        if (it == objects.end())
            continue;
        // With ids "1" (a material) and "2" (a mesh), asking for a mesh without an id passes over
        // "1" and returns "2". With a null type the first entry found ends the search, even if its
        // object is null.
        if (std::shared_ptr<Object> object = IfOfType(type, it->second.obj); object || !type)
            return object;
    }
    return nullptr;
}

const std::shared_ptr<Object>* AssetDatabase::Asset::FindAndPrefetch(std::string_view id) const
{
    const auto it = objects.find(id);
    if (it == objects.end())
        return nullptr;
    // An entry may hold no object yet. The caller then gets a pointer to an empty shared pointer,
    // which is distinct from the null of an unknown id.
    if (it->second.obj)
        qx::Prefetch(it->second.obj.get());
    return &it->second.obj;
}

std::shared_ptr<Object> AssetDatabase::Asset::GetMain() const
{
    if (objectIdsList.empty())
        return nullptr;
    // Only the first id is considered; unlike Get, this does not move on to the next when that
    // entry is missing.
    const auto it = objects.find(objectIdsList.front());
    return it != objects.end() ? it->second.obj : nullptr;
}

AssetDatabase::Asset::SingleObject* AssetDatabase::Asset::GetSingleObjectPtr(std::string_view id)
{
    // This is the first entry in hash order, which need not be the first one added; use GetMain
    // for that.
    if (id.empty())
        return objects.empty() ? nullptr : &objects.begin().value();
    const auto it = objects.find(id);
    // Iterators of this map give write access only through value(). Adding entries can move the
    // stored ones, so the pointer must not be kept across an insertion.
    return it != objects.end() ? &it.value() : nullptr;
}

void AssetDatabase::Asset::Add(std::string_view id, std::shared_ptr<Object> obj)
{
    const auto it = objects.find(id);
    if (it != objects.end())
    {
        // The metadata and the place in the id list stay as they were.
        it.value().obj = std::move(obj);
        return;
    }
    // The map key, the metadata and the list keep this view, so it must not depend on the caller's
    // text.
    const std::string_view internedId = StringsStorage::GetView(id);
    objects.insert({internedId, SingleObject{std::move(obj), ObjectMetaData{internedId, false, true}}});
    // Map and list have to grow together: Get without an id and LoadAll go through the list and
    // would miss an object that is only in the map.
    objectIdsList.push_back(internedId);
}

// References to serialized data ------------------------------------------------------------

AssetDatabase::Asset::AssetRef::AssetRef()
    : binaryOffset(0)
    , parentAssetBlob(nullptr)
{
}

AssetDatabase::Asset::AssetRef::AssetRef(const RymlNodeRefDummy& node, Asset* parent)
    : nodeRef(node)
    , binaryOffset(0)
    , parentAssetBlob(parent)
{
}

// The id is kept as a view and the record as a plain pointer, so both must outlive the reference.
AssetDatabase::Asset::AssetRef::AssetRef(uint32_t offset, std::string_view localId, Asset* parent)
    : binaryOffset(offset)
    , tempLocalId(localId)
    , parentAssetBlob(parent)
{
}

bool AssetDatabase::Asset::AssetRef::IsBinary() const
{
    // The record's flag decides, not the constructor used; a reference without a record counts as
    // YAML.
    return parentAssetBlob && parentAssetBlob->isBinary;
}

std::string_view AssetDatabase::Asset::AssetRef::GetTypeName() const
{
    if (IsBinary())
    {
        // The object record starts with the i32 length of its type name and the name's bytes.
        const std::vector<uint8_t>& buffer = parentAssetBlob->originalBuffer;
        const size_t offset = binaryOffset;
        // The offset is compared first because the unsigned subtraction would wrap for one past
        // the end. With 20 bytes and offset 18, only 2 remain for the 4-byte length, so the name
        // is empty.
        if (offset > buffer.size() || buffer.size() - offset < sizeof(int32_t))
            return {};
        int32_t length = 0;
        // Copied bytewise because a record may start at an unaligned offset.
        std::memcpy(&length, buffer.data() + offset, sizeof(length));
        const size_t nameStart = offset + sizeof(int32_t);
        // A negative length is refused before the cast would turn it into a huge size. At offset 8
        // with length 4, the name starts at 12 and the buffer needs at least 16 bytes.
        if (length < 0 || buffer.size() - nameStart < static_cast<size_t>(length))
            return {};
        return std::string_view(reinterpret_cast<const char*>(buffer.data() + nameStart), static_cast<size_t>(length));
    }
    const std::string_view key = nodeRef.ToNodeRef().Key();
    // "Material$3" gives "Material"; a key without "$" is returned whole.
    return key.substr(0, key.find('$'));
}

std::string AssetDatabase::Asset::AssetRef::GetLocalAssetId() const
{
    if (IsBinary())
        return std::string(tempLocalId);
    const std::string_view key = nodeRef.ToNodeRef().Key();
    const size_t dollar = key.find('$');
    // "Material$3" gives "3". A key without "$" serves as both type name and id.
    return std::string(dollar == std::string_view::npos ? key : key.substr(dollar + 1));
}

bool AssetDatabase::Asset::AssetRef::IsValid() const
{
    // Offset 0 stands for no record. The upper bound is not tested here; GetTypeName checks it
    // when reading.
    if (IsBinary())
        return binaryOffset != 0;
    const qx::yaml::NodeRef& node = nodeRef.ToNodeRef();
    return node.GetTree() != nullptr && node.Id() != qx::yaml::NONE;
}

AssetPathDescriptor AssetDatabase::Asset::AssetRef::GetParentUID() const
{
    if (IsBinary())
        return {};
    // The record's path completes a parent written as "$" and an id; without a record that path
    // stays empty.
    return GetParentUIDFromNode(nodeRef.ToNodeRef(), parentAssetBlob ? parentAssetBlob->assetFilePath : std::string_view());
}

qx::yaml::NodeRef AssetDatabase::Asset::AssetRef::GetRymlNodeRef() const
{
    return nodeRef.ToNodeRef();
}
