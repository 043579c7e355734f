// Objects put into assets while the engine runs: objects the loader and importers register,
// objects the editor adds to an asset file (with the id chooser), runtime objects that live
// under an address but have no file, and the temporary asset that keeps the inspector's
// copies addressable. Every operation changes the database's maps at once.

#include "assets/AssetDatabase.h"

#include "assets/AssetDatabase_LoadingQueueInfoHelper.h"
#include "core/Logging.h"
#include "core/Reserve.h"
#include "core/StringsStorage.h"
#include "serialization/AssetImporter.h"
#include "serialization/GameLibraryStaticStorage.h"
#include "serialization/Object.h"
#include "serialization/SerializationInfoStorage.h"

#include <qx/yaml/Yaml.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string>

namespace
{
// The value of an id that starts with an optional '-' and at least one digit, read up to
// its first non-digit; false when it has no such start or does not fit a signed 32-bit value.
bool ReadLeadingInt32(std::string_view id, int64_t& outValue)
{
    size_t position = 0;
    const bool negative = !id.empty() && id[0] == '-';
    if (negative)
        position = 1;
    if (position >= id.size() || id[position] < '0' || id[position] > '9')
        return false;
    constexpr int64_t limit = static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1;
    int64_t magnitude = 0;
    for (; position < id.size() && id[position] >= '0' && id[position] <= '9'; ++position)
    {
        magnitude = magnitude * 10 + (id[position] - '0');
        if (magnitude > limit)
            return false;
    }
    const int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<int32_t>::max() || value < std::numeric_limits<int32_t>::min())
        return false;
    outValue = value;
    return true;
}
} // namespace

// Records ----------------------------------------------------------------------------------

void AssetDatabase::Asset::Add(const ObjectMetaData& metadata, std::shared_ptr<Object> obj)
{
    const std::string_view internedId = StringsStorage::GetView(metadata.localId);
    if (internedId.size() == metadata.localId.size())
    {
        // The common case: one probe finds the record or makes the slot for it.
        ObjectMetaData stored = metadata;
        stored.localId = internedId;
        AddWithLastingId(stored, std::move(obj));
        return;
    }
    const auto it = objects.find(metadata.localId);
    if (it != objects.end())
    {
        it.value().obj = std::move(obj);
        it.value().metadata = metadata;
        it.value().metadata.localId = it->first;
        return;
    }
    ObjectMetaData stored = metadata;
    stored.localId = internedId;
    objects.insert({internedId, SingleObject{std::move(obj), stored}});
    objectIdsList.push_back(internedId);
}

AssetDatabase::Asset::SingleObject& AssetDatabase::Asset::AddWithLastingId(const ObjectMetaData& metadata,
                                                                          std::shared_ptr<Object> obj)
{
    const auto [it, inserted] = objects.try_emplace(metadata.localId);
    SingleObject& stored = it.value();
    stored.obj = std::move(obj);
    stored.metadata = metadata;
    stored.metadata.localId = it->first;
    if (inserted)
        objectIdsList.push_back(it->first);
    return stored;
}

void AssetDatabase::Asset::Remove(const std::shared_ptr<Object>& obj)
{
    for (auto it = objects.begin(); it != objects.end(); ++it)
    {
        if (it->second.obj.get() != obj.get())
            continue;
        const std::string_view id = it->first;
        objectIdsList.erase(std::remove(objectIdsList.begin(), objectIdsList.end(), id), objectIdsList.end());
        objects.erase(it);
        return;
    }
}

// Registration -----------------------------------------------------------------------------

SerializationInfoStorage& AssetDatabase::GetTypeRegistry() const
{
    return typeRegistry ? *typeRegistry : GameLibraryStaticStorage::Get().GetSerializationInfoStorage();
}

std::shared_ptr<AssetImporter> AssetDatabase::GetAssetImporter(std::string_view extension) const
{
    return GetTypeRegistry().GetBinaryImporter(extension);
}

bool AssetDatabase::IsObjectOfType(const std::shared_ptr<Object>& object, const ReflectedTypeBase* type)
{
    return object && ReflectedTypeBase::IsAssignable(type, object->GetType());
}

AssetDatabase::Asset::SingleObject* AssetDatabase::AddObjectToAsset(Asset* asset, const AssetPathDescriptor& path,
                                                                   std::shared_ptr<Object> object)
{
    if (!asset)
        return nullptr;
    if (object)
        m_pendingObjectPaths.emplace_back(object, path.GetFullPath());
    // The id is the tail of the address's interned text.
    Asset::SingleObject& stored =
        asset->AddWithLastingId(ObjectMetaData(path.GetAssetId(), false, true), std::move(object));
    cachedAllAssetsInfoDirty = true;
    return &stored;
}

void AssetDatabase::TakeInPendingObjectPaths() const
{
    const size_t count = m_pendingObjectPaths.size();
    qx::ReserveMoreEntries(objectPaths, count);
    // Enough registrations are first moved into bucket order by a counting sort on the top bits
    // of each entry's first bucket: the entries of one bin fall into a stretch of the table a
    // few hundred bytes long, and the bins are taken in table order. Registration order is kept
    // within a bin, where all registrations of one object are, so the last one still wins.
    std::vector<std::pair<std::shared_ptr<Object>, std::string_view>>* ordered = &m_pendingObjectPaths;
    if (count >= 256)
    {
        constexpr size_t kMaxBins = 4096;
        const size_t buckets = objectPaths.bucket_count(); // a power of two above count
        unsigned shift = 0;
        while ((buckets >> shift) > kMaxBins)
            ++shift;
        const auto binOf = [this, buckets, shift](const std::shared_ptr<Object>& object) {
            return (objectPaths.hash_function()(object) & (buckets - 1)) >> shift;
        };
        std::array<size_t, kMaxBins + 1> starts{};
        for (const auto& entry : m_pendingObjectPaths)
            ++starts[binOf(entry.first) + 1];
        for (size_t bin = 1; bin <= kMaxBins; ++bin)
            starts[bin] += starts[bin - 1];
        m_sortedObjectPaths.resize(count);
        for (auto& entry : m_pendingObjectPaths)
            m_sortedObjectPaths[starts[binOf(entry.first)]++] = std::move(entry);
        ordered = &m_sortedObjectPaths;
    }
    for (auto& [object, path] : *ordered)
        objectPaths.insert_or_assign(std::move(object), path);
    m_pendingObjectPaths.clear();
    m_sortedObjectPaths.clear();
}

void AssetDatabase::AddObjectToAsset(const AssetPathDescriptor& uid, const std::shared_ptr<Object>& object)
{
    Asset*& slot = assets[StringsStorage::GetView(uid.GetAssetPath())];
    if (!slot)
        slot = new Asset(uid.GetAssetPath());
    AddObjectToAsset(slot, uid, object);
}

std::string_view AssetDatabase::AddObjectToAsset(std::string_view path, const std::shared_ptr<Object>& object)
{
    Asset*& slot = assets[StringsStorage::GetView(path)];
    if (!slot)
    {
        slot = new Asset(path);
        LOG("Creating new asset '%.*s'", static_cast<int>(path.size()), path.data());
    }
    Asset* asset = slot;
    if (!asset->originalTree)
    {
        // Built in memory: the record counts as read and is never loaded from a file.
        asset->originalTree = std::make_shared<qx::yaml::Tree>();
        asset->triedToPreload = true;
        asset->preloaded = true;
    }

    const std::string_view candidate = object ? std::string_view(object->GetType()->GetName()) : std::string_view();
    if (asset->objects.find(candidate) == asset->objects.end())
    {
        const AssetPathDescriptor uid(asset->assetFilePath, candidate);
        AddObjectToAsset(asset, uid, object);
        return uid.GetAssetId();
    }

    // One more than the largest numeric id, computed in 64 bits: the largest 32-bit id
    // gives 2147483648, not a wrapped negative number.
    int64_t next = 0;
    for (const auto& [id, single] : asset->objects)
    {
        int64_t value = 0;
        if (ReadLeadingInt32(id, value))
            next = std::max(next, value + 1);
    }
    const std::string chosen = std::to_string(next);
    const AssetPathDescriptor uid(asset->assetFilePath, chosen);
    AddObjectToAsset(asset, uid, object);
    return uid.GetAssetId();
}

std::string_view AssetDatabase::AddRuntimeObject(std::string_view path, const std::shared_ptr<Object>& object)
{
    const std::string_view internedPath = StringsStorage::GetView(path);
    const std::string_view id = AddObjectToAsset(internedPath, object);
    const auto record = assets.find(internedPath);
    if (record != assets.end() && record->second)
    {
        record->second->triedToLoad = true;
        runtimeAssets.insert(record->second->assetFilePath);
    }
    cachedAllAssetsInfoDirty = true;
    return id;
}

std::string_view AssetDatabase::RemoveObjectFromAsset(const std::shared_ptr<Object>& object)
{
    auto& paths = RegisteredObjectPaths();
    const auto registered = paths.find(object);
    if (registered == paths.end())
        return {};
    const AssetPathDescriptor uid(registered->second);
    if (!uid.GetAssetId().empty())
    {
        const auto record = assets.find(uid.GetAssetPath());
        if (record != assets.end() && record->second)
            record->second->Remove(object);
    }
    paths.erase(object);
    cachedAllAssetsInfoDirty = true;
    return uid.GetAssetId();
}

void AssetDatabase::AddTempObject(const std::shared_ptr<Object>& object, const qx::yaml::ConstNodeRef* serialized)
{
    if (!object)
        return;
    const std::string_view id = AddObjectToAsset(std::string_view(tempAssetPath), object);
    const AssetPathDescriptor uid(tempAssetPath, id);
    qx::yaml::NodeRef node = GetOriginalSerializedObjectNode(uid);
    if (!node.IsValid())
    {
        const std::shared_ptr<qx::yaml::Tree> tree = GetOriginalSerializedAssetTree(tempAssetPath);
        if (!tree)
            return;
        const std::string key = std::string(object->GetType()->GetName()) + "$" + std::string(id);
        node = tree->Root().AppendChild(key);
    }
    if (serialized && serialized->IsValid())
    {
        // The node keeps its own key and takes the value of the serialized form.
        const std::string key(node.Key());
        node.CopyFrom(*serialized);
        node.SetKey(key);
    }
}

void AssetDatabase::RemoveTempObject(const std::shared_ptr<Object>& object)
{
    RemoveObjectFromAsset(object);
}

bool AssetDatabase::IsTempObject(const std::shared_ptr<Object>& object) const
{
    const std::string_view path = GetAssetFilePath(object);
    return !path.empty() && path == tempAssetPath;
}

bool AssetDatabase::IsTempObjectPath(std::string_view path) const
{
    return path == tempAssetPath;
}

// The importer handle's registrations and progress -----------------------------------------

void AssetDatabase_BinaryImporterHandle::AddAssetToLoaded(std::string_view id, const std::shared_ptr<Object>& object)
{
    if (database)
        database->AddObjectToAsset(AssetPathDescriptor(assetFilePath, id), object);
}

void AssetDatabase_BinaryImporterHandle::SetLoadingStatus(std::string_view status)
{
    if (database && database->currentLoadingQueueInfoHelper)
        database->currentLoadingQueueInfoHelper->SetLoadingStatus(status);
}

void AssetDatabase_BinaryImporterHandle::SetLoadingProgress(float currentProgress, float totalProgress)
{
    if (database && database->currentLoadingQueueInfoHelper)
        database->currentLoadingQueueInfoHelper->SetLoadingProgress(currentProgress, totalProgress);
}
