// YAML asset trees: reading a YAML asset file into its record, the node cache of each file,
// the walk that builds every object of a file, the lookups of an object's node as read, and
// the deserialization of YAML held in memory (copies and instantiation of object graphs).
// A file's root map holds one entry per object, keyed "Type$id"; the tree stays in the
// record for as long as the asset is loaded.

#include "assets/AssetDatabase.h"

#include "core/Logging.h"
#include "core/Reserve.h"
#include "core/StringsStorage.h"
#include "core/TinyProfiler.h"
#include "serialization/Object.h"

#include <physfs.h>
#include <qx/yaml/Yaml.h>

#include <memory>
#include <string>
#include <utility>

namespace
{
// The id part of an entry key: after its first "$", else the whole key.
std::string_view IdOfKey(std::string_view key)
{
    const size_t dollar = key.find('$');
    if (dollar == std::string_view::npos || dollar + 1 == key.size())
        return key;
    return key.substr(dollar + 1);
}
} // namespace

std::unique_ptr<qx::yaml::Tree> AssetDatabase::FileToYAML(PHYSFS_File* file, std::string_view fileName)
{
    QX_PROFILE_FUNCTION();
    if (!file)
        return nullptr;
    const PHYSFS_sint64 length = PHYSFS_fileLength(file);
    if (length < 0)
        return nullptr;
    // Read into memory that is not cleared first: every byte is written by the read.
    const std::unique_ptr<char[]> text(new char[static_cast<size_t>(length) + 1]);
    if (length > 0 && PHYSFS_readBytes(file, text.get(), static_cast<PHYSFS_uint64>(length)) != length)
        return nullptr;
    auto tree = std::make_unique<qx::yaml::Tree>();
    // The parser reports what it could not read, with the file's name, through the YAML
    // error callback; a tree that did not parse is not handed out half-built.
    if (!qx::yaml::Parse(*tree, std::string_view(text.get(), static_cast<size_t>(length)), fileName))
        return nullptr;
    return tree;
}

std::string_view AssetDatabase::LocalIdFromNode(const qx::yaml::ConstNodeRef& node)
{
    if (!node.IsValid())
        return {};
    return IdOfKey(node.Key());
}

void AssetDatabase::CacheTreeNodes(const qx::yaml::Tree& tree, Asset* asset)
{
    if (!asset)
        return;
    // Loading a file whole needs no cache: each object is read from the node the walk is at.
    asset->nodeCachePending = &tree == asset->originalTree.get();
    if (asset->nodeCachePending)
        asset->cachedNodes.clear();
    else
        BuildTreeNodeCache(tree, asset);
}

void AssetDatabase::BuildTreeNodeCache(const qx::yaml::Tree& tree, Asset* asset)
{
    QX_PROFILE_FUNCTION();
    asset->nodeCachePending = false;
    asset->cachedNodes.clear();
    qx::yaml::Tree& editable = const_cast<qx::yaml::Tree&>(tree);
    const qx::yaml::NodeRef root = editable.Root();
    if (!root.IsMap())
        return;
    asset->cachedNodes.reserve(root.NumChildren());
    // The keys are views into the tree's text, which lives as long as the cache does.
    for (qx::yaml::NodeRef entry = root.FirstChild(); entry.IsValid(); entry = entry.NextSibling())
        asset->cachedNodes.insert({IdOfKey(entry.Key()), Asset::CachedNode{entry.Id(), 0}});
}

AssetDatabase::Asset::AssetRef AssetDatabase::FindAssetBlobRef(const AssetPathDescriptor& fullPath) const
{
    const auto record = assets.find(fullPath.GetAssetPath());
    if (record == assets.end())
        return {};
    return FindCachedRef(record->second, fullPath.GetAssetId());
}

AssetDatabase::Asset::AssetRef AssetDatabase::FindCachedRef(const Asset* asset, std::string_view localId)
{
    if (!asset)
        return {};
    if (asset->nodeCachePending && !asset->isBinary && asset->originalTree)
        BuildTreeNodeCache(*asset->originalTree, const_cast<Asset*>(asset));
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        const auto cached = asset->cachedNodes.find(localId);
        if (cached == asset->cachedNodes.end())
            return {};
        Asset::AssetRef ref;
        if (asset->isBinary)
            ref = Asset::AssetRef(cached->second.binaryOffset, cached->first, const_cast<Asset*>(asset));
        else if (asset->originalTree)
            ref = Asset::AssetRef(RymlNodeRefDummy(asset->originalTree->Ref(cached->second.node)), const_cast<Asset*>(asset));
        else
            return {};
        // A top-level entry with the id: a freed slot may hold a field node by now.
        if (ref.GetLocalAssetId() == localId &&
            (asset->isBinary || ref.GetRymlNodeRef().Parent() == asset->originalTree->Root()))
            return ref;
        // The editor removes entries of a tree in place: a cached node that is gone, or whose
        // slot holds another entry now, makes the cache be built again.
        if (asset->isBinary || !asset->originalTree)
            return {};
        BuildTreeNodeCache(*asset->originalTree, const_cast<Asset*>(asset));
    }
    return {};
}

void AssetDatabase::LoadTreeInternal(Asset* asset)
{
    QX_PROFILE_FUNCTION();
    if (!asset || !asset->originalTree)
        return;
    const qx::yaml::NodeRef root = asset->originalTree->Root();
    if (root.NumChildren() == 0 && root.Val().empty())
    {
        LOG_WARNING("Empty asset file '%.*s'", QX_VIEW_ARG(asset->assetFilePath));
        return;
    }
    if (!root.IsMap())
    {
        LOG_ERROR("Failed to load asset file '%.*s': its root is not a map of objects", QX_VIEW_ARG(asset->assetFilePath));
        return;
    }
    // Room for every object of the file up front, so the maps do not grow step by step.
    const size_t entries = root.NumChildren();
    qx::ReserveMoreEntries(asset->objects, entries);
    qx::ReserveMore(asset->objectIdsList, entries);
    qx::ReserveMore(m_pendingObjectPaths, entries);
    qx::ReserveMore(objectsCreatedDuringLoading, entries);
    // Objects of a scene or prefab hold about one reference each.
    ReservePointerRequests(entries);
    // Each object's address is interned: a look-up in a large table that would wait for memory
    // every time. The walk asks for the slot of the object a few entries ahead meanwhile, and
    // for the node and the key text of the entry after that one, which the next step reads:
    // the tree was written by the parse long before and is no longer in the cache. The nodes
    // that follow an entry's node in the tree's array are its fields (the parse adds a subtree
    // in order), so the first few of them are asked for with it.
    // Half-way there, the interned copy that slot points to is fetched as well (a file loaded
    // again compares its addresses with the copies interned the first time).
    constexpr size_t kLookAhead = 8;
    constexpr size_t kStoredAhead = kLookAhead / 2;
    constexpr size_t kEntryNodesAhead = 8;
    size_t aheadHashes[kLookAhead] = {};
    qx::yaml::NodeRef ahead = root.FirstChild();
    for (size_t i = 0; i < kLookAhead && ahead.IsValid(); ++i, ahead = ahead.NextSibling())
        aheadHashes[i] = AssetPathDescriptor::Prefetch(asset->assetFilePath, LocalIdFromNode(ahead));
    qx::yaml::NodeRef after = ahead.NextSibling();
    after.Prefetch(kEntryNodesAhead);
    size_t position = 0;
    for (qx::yaml::NodeRef entry = root.FirstChild(); entry.IsValid(); entry = entry.NextSibling(), ++position)
    {
        if (position + kStoredAhead < entries)
            AssetPathDescriptor::PrefetchStoredAddress(aheadHashes[(position + kStoredAhead) % kLookAhead]);
        // Hashed by the walk ahead when it was kLookAhead entries away: interned with that hash.
        const size_t entryHash = aheadHashes[position % kLookAhead];
        if (ahead.IsValid())
        {
            // Entry position + kLookAhead: its hash takes the place of this entry's.
            aheadHashes[position % kLookAhead] = AssetPathDescriptor::Prefetch(asset->assetFilePath, LocalIdFromNode(ahead));
            after.PrefetchKey();
            ahead = after;
            after = after.NextSibling();
            after.Prefetch(kEntryNodesAhead);
        }
        LoadSingleInternal(AssetPathDescriptor(asset->assetFilePath, LocalIdFromNode(entry), entryHash), asset,
                           Asset::AssetRef(RymlNodeRefDummy(entry), asset));
    }

    // Private copies that the objects of this file asked for while they were read.
    for (size_t i = 0; i < loadingQueueOwned.size(); ++i)
    {
        const AssetPathDescriptor copy = loadingQueueOwned[i];
        Asset* record = asset;
        if (copy.GetAssetPath() != asset->assetFilePath)
        {
            const auto found = assets.find(copy.GetAssetPath());
            record = found != assets.end() ? found->second : nullptr;
        }
        if (!record)
            continue;
        const auto object = record->objects.find(copy.GetAssetId());
        if (object == record->objects.end() || object->second.metadata.unloaded)
            LoadSingleInternal(copy, record, Asset::AssetRef());
    }
    loadingQueueOwned.clear();
}

std::shared_ptr<Object> AssetDatabase::DeserializeFromYAMLInternal(std::string_view text)
{
    QX_PROFILE_FUNCTION();
    if (isInsideLoadingQueue)
    {
        LOG_ERROR("Failed to deserialize YAML text: a loading pass is running, nothing was built");
        return nullptr;
    }
    qx::yaml::Tree tree;
    if (!qx::yaml::Parse(tree, text))
    {
        LOG_ERROR("Failed to deserialize YAML text: it does not parse");
        return nullptr;
    }
    return DeserializeFromYAMLInternal(tree.Root());
}

std::shared_ptr<Object> AssetDatabase::DeserializeFromYAMLInternal(const qx::yaml::ConstNodeRef& node)
{
    QX_PROFILE_FUNCTION();
    // A pass that is running would take the request only after this call returned, when the
    // temporary record is gone; the call is refused instead, and nothing is queued.
    if (isInsideLoadingQueue)
    {
        LOG_ERROR("Failed to deserialize YAML node: a loading pass is running, nothing was built");
        return nullptr;
    }
    if (!node.IsValid())
        return nullptr;

    Asset*& slot = assets[StringsStorage::GetView(tempYamlAssetPath)];
    if (!slot)
        slot = new Asset(tempYamlAssetPath);
    Asset* record = slot;
    record->originalTree = std::make_shared<qx::yaml::Tree>();
    record->originalTree->Root().CopyFrom(node);
    CacheTreeNodes(*record->originalTree, record);
    record->triedToPreload = true;
    record->preloaded = true;

    loadingQueue.push_back({record->assetFilePath});
    ProcessLoadingQueue();

    std::shared_ptr<Object> result = record->GetMain();
    Unload(tempYamlAssetPath);
    return result;
}

std::shared_ptr<qx::yaml::Tree> AssetDatabase::GetOriginalSerializedAssetTree(std::string_view assetPath) const
{
    const auto record = assets.find(assetPath);
    if (record == assets.end() || !record->second)
        return nullptr;
    return record->second->originalTree;
}

qx::yaml::NodeRef AssetDatabase::GetOriginalSerializedObjectNode(const AssetPathDescriptor& uid) const
{
    if (uid.GetAssetPath().empty())
        return {};
    const auto record = assets.find(uid.GetAssetPath());
    if (record == assets.end() || !record->second || !record->second->originalTree)
        return {};
    const std::shared_ptr<qx::yaml::Tree>& tree = record->second->originalTree;
    // The cache checks what it finds against the tree; a miss may be an entry added after the
    // file was cached, so the tree itself is searched then.
    if (!record->second->isBinary)
        if (const Asset::AssetRef cached = FindCachedRef(record->second, uid.GetAssetId()); cached.IsValid())
            return cached.GetRymlNodeRef();
    for (qx::yaml::NodeRef entry = tree->Root().FirstChild(); entry.IsValid(); entry = entry.NextSibling())
        if (LocalIdFromNode(entry) == uid.GetAssetId())
            return entry;
    return {};
}

qx::yaml::NodeRef AssetDatabase::GetOriginalSerializedObjectNode(const std::shared_ptr<Object>& object) const
{
    return GetOriginalSerializedObjectNode(AssetPathDescriptor(GetAssetUID(object)));
}

std::shared_ptr<Object> AssetDatabase::GetSerializationParent(const std::shared_ptr<Object>& object)
{
    if (!object)
        return nullptr;
    const qx::yaml::NodeRef node = GetOriginalSerializedObjectNode(object);
    if (node.IsValid())
    {
        const AssetPathDescriptor parent = GetParentUIDFromNode(node, GetAssetFilePath(object));
        if (parent.IsEmpty())
            return nullptr;
        return Load(parent.GetFullPath(), object->GetType());
    }
    const AssetPathDescriptor uid(GetAssetUID(object));
    const std::string_view id = uid.GetAssetId();
    const size_t slash = id.find('/');
    if (slash == std::string_view::npos)
        return nullptr;
    const std::shared_ptr<Object> owner = GetLoaded(AssetPathDescriptor(uid.GetAssetPath(), id.substr(0, slash)), Object::TypeOf());
    if (!owner)
    {
        LOG_ERROR("todo");
        return nullptr;
    }
    if (owner == object)
        return nullptr;
    const AssetPathDescriptor ownerParent = GetParentUIDFromNode(GetOriginalSerializedObjectNode(owner), uid.GetAssetPath());
    if (ownerParent.IsEmpty())
        return nullptr;
    return Load(AssetPathDescriptor(ownerParent.GetAssetPath(), id.substr(slash + 1)).GetFullPath(), object->GetType());
}
