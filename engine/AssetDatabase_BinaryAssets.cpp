// Binary asset loading: ".bin" object files, and in-memory binary documents read as an asset
// (deep copies). The database reads the document's tables itself, keeping every local id
// with the offset of its record and every reference text, so later type queries can look
// a record up; the bodies are read by the binary serializer, whose pointers join the running
// loading pass. A reload reads into the objects already registered, so holders keep them.

#include "AssetDatabase.h"

#include "BinaryReader.h"
#include "BinarySerializer.h"
#include "Logging.h"
#include "Object.h"
#include "SerializationInfoStorage.h"
#include "StringsStorage.h"
#include "TinyProfiler.h"

#include <string>

// A view as the precision and pointer of a "%.*s".
#define QX_VIEW_ARG(view) static_cast<int>((view).size()), (view).data()

namespace
{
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
    {
        QX_PROFILE_SCOPE("read local ids");
        uint32_t count = 0;
        if (!reader.Seek(outTablesOffset) || !reader.Read(count) || !reader.CheckCount(count, 2 * sizeof(uint32_t)))
            return false;
        asset->orderedRefs.reserve(count);
        for (uint32_t i = 0; i < count; ++i)
        {
            uint32_t offset = 0;
            std::string_view id;
            if (!reader.Read(offset) || !reader.ReadStringView(id))
                return false;
            if (offset < sizeof(uint32_t) || offset >= outTablesOffset)
            {
                reader.Fail("record offset outside the records");
                return false;
            }
            const std::string_view interned = StringsStorage::GetView(id);
            const AssetDatabase::Asset::AssetRef ref(offset, interned, asset);
            asset->orderedRefs.push_back({interned, ref});
            asset->cachedNodes[interned] = ref;
        }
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
} // namespace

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
    // Read in place: the record keeps its bytes for as long as it lives.
    context.buffer = RawBinaryBuffer(bytes.data(), bytes.size());
    context.database = this;
    context.databaseHandle = &handle;
    context.assetFilePath = std::string(asset->assetFilePath);
    context.types = &GetTypeRegistry();
    qx::BinaryReader& reader = context.buffer.reader;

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
            const std::string_view id = asset->orderedRefs[k].localId;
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

    LoadTreeBinInternal(asset);
    if (!isInsideLoadingQueue)
        ProcessLoadingQueue();

    std::shared_ptr<Object> result;
    if (const auto record = assets.find(path); record != assets.end() && record->second)
        result = record->second->GetMain();
    if (temporary)
        Unload(path);
    return result;
}
