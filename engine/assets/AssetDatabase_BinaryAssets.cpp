// Binary asset loading: ".bin" object files, and in-memory binary documents read as an asset
// (deep copies). The database reads the document's tables itself, keeping every local id
// with the offset of its record and every reference text, so type queries and single-object
// reads (a YAML instance whose prefab parent is a binary object) find a record by its id; the
// bodies are read by the binary serializer, whose pointers join the running loading pass. A
// reload reads into the objects already registered, so holders keep them.

#include "assets/AssetDatabase.h"

#include "core/BinaryReader.h"
#include "core/Logging.h"
#include "core/StringsStorage.h"
#include "core/TinyProfiler.h"
#include "serialization/BinarySerializer.h"
#include "serialization/Object.h"
#include "serialization/SerializationInfoStorage.h"

#include <algorithm>
#include <cstddef>
#include <string>

namespace
{
// A context reading the record's bytes in place (the record keeps them for as long as it
// lives), with its pointers handed to the handle.
void BindRecordContext(BinarySerializerContext& context, AssetDatabase* database, AssetDatabase_BinaryImporterHandle& handle,
                       const AssetDatabase::Asset& asset)
{
    const std::vector<uint8_t>& bytes = asset.originalBuffer;
    context.buffer = RawBinaryBuffer(bytes.data(), bytes.size());
    context.database = database;
    context.databaseHandle = &handle;
    context.assetFilePath = std::string(asset.assetFilePath);
    context.types = &database->GetTypeRegistry();
}

// Reads the id and reference tables of a binary record into the record and the context.
// False, with the reader's one failure line, when they reach past the data.
bool ReadBinaryTables(AssetDatabase::Asset* asset, BinarySerializerContext& context, uint32_t& outTablesOffset)
{
    qx::BinaryReader& reader = context.buffer.reader;
    if (!reader.Seek(0) || !reader.Read(outTablesOffset))
        return false;
    if (outTablesOffset < sizeof(uint32_t) || outTablesOffset > reader.Size())
    {
        reader.Fail("tables offset outside the data");
        return false;
    }
    std::vector<BinaryLocalId> ids;
    {
        QX_PROFILE_SCOPE("read local ids");
        if (!BinarySerializer::ReadLocalIdTable(reader, outTablesOffset, ids))
            return false;
    }
    asset->orderedRefs.reserve(ids.size());
    for (const BinaryLocalId& entry : ids)
    {
        const AssetDatabase::Asset::AssetRef ref(entry.offset, entry.id, asset);
        asset->orderedRefs.push_back({entry.id, ref});
        asset->cachedNodes[entry.id] = AssetDatabase::Asset::CachedNode{0xFFFFFFFFu, entry.offset};
    }
    {
        QX_PROFILE_SCOPE("read refTable");
        uint32_t count = 0;
        if (!reader.Read(count) || !reader.CheckCount(count, sizeof(uint32_t)))
            return false;
        asset->idToDescriptor.reserve(count);
        context.idToDescriptor.reserve(count);
        for (uint32_t i = 0; i < count; ++i)
        {
            std::string_view text;
            if (!reader.ReadStringView(text))
                return false;
            const std::string_view interned = StringsStorage::GetView(text);
            asset->idToDescriptor.push_back(interned);
            context.idToDescriptor.push_back(interned);
        }
    }
    return true;
}

/// Finds ids that name more than one record (the index then has fewer entries than the
/// table) and points the index back at the first record of each: a repeated record would
/// replace an object its file still lists, which no unload would then release.
std::vector<size_t> RepeatedRecords(AssetDatabase::Asset* asset)
{
    std::vector<size_t> repeated;
    if (asset->cachedNodes.size() == asset->orderedRefs.size())
        return repeated;
    asset->cachedNodes.clear();
    for (size_t k = 0; k < asset->orderedRefs.size(); ++k)
        if (!asset->cachedNodes
                 .emplace(asset->orderedRefs[k].localId,
                          AssetDatabase::Asset::CachedNode{0xFFFFFFFFu, asset->orderedRefs[k].ref.binaryOffset})
                 .second)
        {
            repeated.push_back(k);
            LOG_ERROR("Refused record of '%.*s' with repeated id '%.*s'", QX_VIEW_ARG(asset->assetFilePath),
                      QX_VIEW_ARG(asset->orderedRefs[k].localId));
        }
    return repeated;
}
} // namespace

bool AssetDatabase::IndexBinaryRecord(Asset* asset)
{
    if (!asset || !asset->isBinary)
        return false;
    if (!asset->orderedRefs.empty())
        return true;
    BinarySerializerContext context;
    context.buffer = RawBinaryBuffer(asset->originalBuffer.data(), asset->originalBuffer.size());
    asset->cachedNodes.clear();
    asset->idToDescriptor.clear();
    uint32_t tablesOffset = 0;
    if (ReadBinaryTables(asset, context, tablesOffset))
    {
        RepeatedRecords(asset);
        return true;
    }
    LOG_ERROR("Failed to load binary asset '%.*s': damaged tables", QX_VIEW_ARG(asset->assetFilePath));
    asset->orderedRefs.clear();
    asset->cachedNodes.clear();
    asset->idToDescriptor.clear();
    // Nothing can be read from it: further objects and the loading pass see an unread file
    // instead of reporting the damage again.
    asset->preloaded = false;
    return false;
}

bool AssetDatabase::DeserializeBinaryRecord(const Asset::AssetRef& ref, const std::shared_ptr<Object>& object,
                                            AssetDatabase_BinaryImporterHandle& handle, const AssetPathDescriptor& address)
{
    const Asset* asset = ref.parentAssetBlob;
    if (!asset || !object)
        return false;
    const std::vector<uint8_t>& bytes = asset->originalBuffer;
    BinarySerializerContext context;
    BindRecordContext(context, this, handle, *asset);
    context.idToDescriptor = asset->idToDescriptor;
    // Owning fields of a prefab's object give the instance copies of its own.
    context.emptyPathAssetFilePathReplacement = handle.emptyPathAssetFilePathReplacement;
    context.emptyPathLIDPrefix = handle.emptyPathLIDPrefix;
    context.alternativeEmptyPath = handle.alternativeEmptyPath;
    qx::BinaryReader& reader = context.buffer.reader;

    uint32_t tablesOffset = 0;
    std::string_view typeName;
    bool read = reader.Seek(0) && reader.Read(tablesOffset) && tablesOffset <= bytes.size() && ref.binaryOffset < tablesOffset;
    if (read)
    {
        // The body may not run into the tables.
        reader.Rebind(bytes.data(), tablesOffset);
        read = reader.Seek(ref.binaryOffset) && reader.ReadStringView(typeName);
    }
    if (!read)
    {
        LOG_ERROR("Failed to deserialize '%.*s': damaged object record", QX_VIEW_ARG(address.GetFullPath()));
        return false;
    }
    ReflectedTypeBase* type = object->GetType();
    if (GetTypeRegistry().GetTypeByName(typeName) != type)
    {
        LOG_ERROR("Failed to deserialize '%.*s': the record is a '%.*s', not a '%s'", QX_VIEW_ARG(address.GetFullPath()),
                  QX_VIEW_ARG(typeName), type->GetName());
        return false;
    }
    const BinarySerializer serializer(&context, false);
    if (!type->Deserialize(serializer, dynamic_cast<void*>(object.get())) || reader.Failed())
    {
        LOG_ERROR("Failed to deserialize '%.*s': damaged object record", QX_VIEW_ARG(address.GetFullPath()));
        return false;
    }
    return true;
}

void AssetDatabase::LoadTreeBinInternal(Asset* asset)
{
    QX_PROFILE_FUNCTION();
    if (!asset)
        return;
    currentlyLoadingBinaryAssetPath = asset->assetFilePath;
    const std::vector<uint8_t>& bytes = asset->originalBuffer;

    AssetDatabase_BinaryImporterHandle handle(this, asset->assetFilePath);
    handle.alternativeEmptyPath = asset->assetFilePath;
    handle.emptyPathAssetFilePathReplacement = asset->assetFilePath;
    BinarySerializerContext context;
    BindRecordContext(context, this, handle, *asset);
    qx::BinaryReader& reader = context.buffer.reader;

    // Only this read skips the records of objects a reload of some objects left alone.
    const bool keepLoadedObjects = asset->keepLoadedObjects;
    asset->keepLoadedObjects = false;
    // The tables describe the bytes read now; a reload reads them again.
    asset->orderedRefs.clear();
    asset->cachedNodes.clear();
    asset->idToDescriptor.clear();
    uint32_t tablesOffset = 0;
    bool tablesRead = false;
    {
        QX_PROFILE_SCOPE("load refTable");
        tablesRead = ReadBinaryTables(asset, context, tablesOffset);
    }
    if (!tablesRead)
    {
        LOG_ERROR("Failed to load binary asset '%.*s': damaged tables", QX_VIEW_ARG(asset->assetFilePath));
        asset->orderedRefs.clear();
        asset->cachedNodes.clear();
        asset->idToDescriptor.clear();
        currentlyLoadingBinaryAssetPath = {};
        return;
    }
    const std::vector<size_t> repeated = RepeatedRecords(asset);
    size_t nextRepeated = 0;

    {
        QX_PROFILE_SCOPE("deserializing");
        // Bodies may not run into the tables: the records end at the tables offset.
        reader.Rebind(bytes.data(), tablesOffset);
        reader.Seek(sizeof(uint32_t));
        for (size_t k = 0; !reader.Failed() && reader.Position() < tablesOffset; ++k)
        {
            if (k >= asset->orderedRefs.size())
            {
                reader.Fail("more records than ids");
                break;
            }
            // A record that does not start where its id says would pair objects with wrong ids.
            if (reader.Position() != asset->orderedRefs[k].ref.binaryOffset)
            {
                reader.Fail("record does not start at the offset of its id");
                break;
            }
            const std::string_view id = asset->orderedRefs[k].localId;
            // Ascending, as the records are walked.
            const bool skip = nextRepeated < repeated.size() && repeated[nextRepeated] == k;
            if (skip)
                ++nextRepeated;
            if (keepLoadedObjects || skip)
            {
                const auto kept = asset->objects.find(id);
                if (skip || (kept != asset->objects.end() && kept->second.obj && !kept->second.metadata.unloaded))
                {
                    // The record ends where the next one starts, or at the tables.
                    const size_t next =
                        k + 1 < asset->orderedRefs.size() ? asset->orderedRefs[k + 1].ref.binaryOffset : tablesOffset;
                    if (next <= reader.Position())
                    {
                        reader.Fail("record offsets out of order");
                        break;
                    }
                    reader.Seek(next);
                    continue;
                }
            }
            std::string_view typeName;
            if (!reader.ReadStringView(typeName))
                break;
            ReflectedTypeBase* type = GetTypeRegistry().GetTypeByName(typeName);
            if (!type)
            {
                LOG_ERROR("Unknown type %.*s", QX_VIEW_ARG(typeName));
                break;
            }
            if (type->IsSharedPtr() || !ReflectedTypeBase::IsAssignable(Object::TypeOf(), type))
            {
                LOG_ERROR("Failed to load binary asset '%.*s': record type '%s' is not an object type",
                          QX_VIEW_ARG(asset->assetFilePath), type->GetName());
                break;
            }
            std::shared_ptr<Object> object;
            const auto existing = asset->objects.find(id);
            if (existing != asset->objects.end() && existing->second.obj && existing->second.metadata.unloaded &&
                existing->second.obj->GetType() == type)
            {
                object = existing->second.obj;
            }
            else
            {
                std::shared_ptr<void> made = type->MakeShared();
                if (!made)
                {
                    LOG_ERROR("Failed to load binary asset '%.*s': type '%s' cannot be made",
                              QX_VIEW_ARG(asset->assetFilePath), type->GetName());
                    break;
                }
                object = std::static_pointer_cast<Object>(std::move(made));
            }
            const AssetPathDescriptor descriptor(asset->assetFilePath, id);
            currentlyDeserializedObject = object;
            currentlyDeserializedObjectUID = descriptor;
            {
                QX_PROFILE_SCOPE("type->Deserialize");
                const BinarySerializer serializer(&context, false);
                if (!type->Deserialize(serializer, dynamic_cast<void*>(object.get())) && !reader.Failed())
                    reader.Fail("a value did not read");
            }
            currentlyDeserializedObject = nullptr;
            currentlyDeserializedObjectUID = AssetPathDescriptor();
            if (reader.Failed())
                break;
            AddObjectToAsset(asset, descriptor, object);
            if (const auto stored = asset->objects.find(id); stored != asset->objects.end())
                stored.value().metadata.unloaded = false;
            objectsCreatedDuringLoading.push_back(object);
        }
        if (reader.Failed())
            LOG_ERROR("Failed to load binary asset '%.*s': damaged object record", QX_VIEW_ARG(asset->assetFilePath));
    }
    reader.Rebind(bytes.data(), bytes.size());
    currentlyLoadingBinaryAssetPath = {};
}

std::shared_ptr<Object> AssetDatabase::DeserializeFromBinaryInternal(const BinarySerializer& serializer)
{
    QX_PROFILE_FUNCTION();
    const BinarySerializerContext* context = serializer.context;
    if (!context)
        return nullptr;
    const bool temporary = context->assetFilePath.empty();
    const std::string_view path =
        StringsStorage::GetView(temporary ? BinarySerializerContext::temporaryAssetPath : std::string_view(context->assetFilePath));

    if (temporary)
    {
        // Each copy starts from a record of its own.
        Unload(path);
        assets[path] = new Asset(path);
    }
    const auto found = assets.find(path);
    if (found == assets.end() || !found->second)
    {
        LOG_ERROR("Failed to read binary data into '%.*s': the asset is not loaded", QX_VIEW_ARG(path));
        return nullptr;
    }
    Asset* asset = found->second;
    asset->isBinary = true;
    asset->triedToPreload = true;
    asset->triedToLoad = true;
    asset->preloaded = true;
    const RawBinaryBuffer& written = context->buffer;
    asset->originalBuffer.assign(written.begin, written.begin + written.TotalSize());

    const size_t firstRequest = setPointerRequests.size();
    const size_t firstQueued = loadingQueue.size();
    const size_t firstCreated = objectsCreatedDuringLoading.size();
    LoadTreeBinInternal(asset);
    if (!isInsideLoadingQueue)
        ProcessLoadingQueue();
    else if (temporary)
        FinishTemporaryCopyInsidePass(path, firstRequest, firstQueued, firstCreated);

    std::shared_ptr<Object> result;
    if (const auto record = assets.find(path); record != assets.end() && record->second)
        result = record->second->GetMain();
    if (temporary)
        Unload(path);
    return result;
}

void AssetDatabase::FinishTemporaryCopyInsidePass(std::string_view path, size_t firstRequest, size_t firstQueued,
                                                  size_t firstCreated)
{
    // The temporary record goes before the running pass sets its references, so references
    // into the copy itself are set now, and the copy's file is taken off the queue.
    for (size_t i = firstRequest; i < setPointerRequests.size(); ++i)
    {
        SetPointerRequest& request = setPointerRequests[i];
        if (!request.target || request.descriptor.GetAssetPath() != path)
            continue;
        std::shared_ptr<Object> object = GetLoaded(request.descriptor, request.targetType);
        if (!object)
            LOG_ERROR("Requested object not found: '%.*s'", QX_VIEW_ARG(request.descriptor.GetFullPath()));
        *request.target = std::move(object);
        request.target = nullptr;
    }
    loadingQueue.erase(std::remove_if(loadingQueue.begin() + static_cast<std::ptrdiff_t>(std::min(firstQueued, loadingQueue.size())),
                                      loadingQueue.end(),
                                      [path](const LoadingRequest& request) { return request.assetPath == path; }),
                       loadingQueue.end());
    if (!m_passReferencesSet)
        return;

    // Made from an after-deserialize callback: the pass has set its references already, so
    // the copy's other references are set now from what is loaded (a file that is not loaded
    // stays queued for the next pass, as a Load from a callback does), and the copy's own
    // callbacks run before it is handed out.
    std::vector<SetPointerRequest> waiting;
    for (size_t i = firstRequest; i < setPointerRequests.size(); ++i)
    {
        SetPointerRequest& request = setPointerRequests[i];
        if (!request.target)
            continue;
        std::shared_ptr<Object> object =
            request.descriptor.IsEmpty() ? nullptr : GetLoaded(request.descriptor, request.targetType);
        if (!object && !request.descriptor.IsEmpty())
        {
            const auto record = assets.find(request.descriptor.GetAssetPath());
            if (record == assets.end() || !record->second || !record->second->triedToLoad)
            {
                waiting.push_back(std::move(request));
                continue;
            }
            LOG_ERROR("Requested object not found: '%.*s'", QX_VIEW_ARG(request.descriptor.GetFullPath()));
        }
        *request.target = std::move(object);
    }
    setPointerRequests.resize(firstRequest);
    for (SetPointerRequest& request : waiting)
        setPointerRequests.push_back(std::move(request));
    RebuildPointerRequestIndex();
    // Files the pass has taken already need no second request.
    loadingQueue.erase(std::remove_if(loadingQueue.begin() + static_cast<std::ptrdiff_t>(std::min(firstQueued, loadingQueue.size())),
                                      loadingQueue.end(),
                                      [this](const LoadingRequest& request) {
                                          const auto record = assets.find(request.assetPath);
                                          return record != assets.end() && record->second && record->second->triedToLoad;
                                      }),
                       loadingQueue.end());
    std::vector<std::shared_ptr<Object>> created(objectsCreatedDuringLoading.begin() + static_cast<std::ptrdiff_t>(firstCreated),
                                                 objectsCreatedDuringLoading.end());
    objectsCreatedDuringLoading.resize(firstCreated);
    for (const std::shared_ptr<Object>& object : created)
        FinishLoadedObject(object);
}
