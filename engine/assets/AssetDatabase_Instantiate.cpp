// Object::Instantiate from YAML: the entries of an object-graph document become new objects,
// whose references are then set, to each other or to assets of the main database. The
// references are collected by a database of their own, so they stay apart from the running
// loading pass; that is why this part of Object lives with the asset database.

#include "assets/AssetDatabase.h"
#include "core/Logging.h"
#include "core/StringsStorage.h"
#include "core/TinyProfiler.h"
#include "serialization/GameLibraryStaticStorage.h"
#include "serialization/Object.h"
#include "serialization/SerializationInfoStorage.h"
#include "serialization/TextSerializer.h"
#include "serialization/TextSerializerContext.h"

#include <qx/yaml/Yaml.h>

#include <tsl/robin_map.h>

#include <utility>
#include <vector>

namespace
{
constexpr std::string_view kTemporaryYamlAssetPath = "***temp_asset***.asset";

/// A database that only collects the pointer requests of one text read, so that they stay
/// apart from the process-wide database's own queue. It never becomes the process-wide one:
/// the singleton slot is held while it is made, and given back right after.
class PointerRequestCollector
{
public:
    PointerRequestCollector()
        : m_saved(HoldSlot(this))
        , m_database(AssetDatabaseConfig{})
    {
        System<AssetDatabase>::GetInternal() = m_saved;
    }
    PointerRequestCollector(const PointerRequestCollector&) = delete;
    PointerRequestCollector& operator=(const PointerRequestCollector&) = delete;

    AssetDatabase& Get() { return m_database; }

private:
    static AssetDatabase* HoldSlot(PointerRequestCollector* self)
    {
        AssetDatabase*& slot = System<AssetDatabase>::GetInternal();
        AssetDatabase* saved = slot;
        slot = &self->m_database;
        return saved;
    }

    AssetDatabase* m_saved;
    AssetDatabase m_database;
};

struct TextEntry
{
    std::shared_ptr<Object> object;
    std::string_view id;
    qx::yaml::NodeRef node;
};

/// Builds the objects of a YAML object-graph document whose root is root: every entry
/// "Type$id" becomes a new object read from its node; then its references are set.
std::shared_ptr<Object> InstantiateFromYamlRoot(const std::shared_ptr<qx::yaml::Tree>& tree)
{
    const qx::yaml::NodeRef root = tree->Root();
    if (!root.IsMap() || root.NumChildren() == 0)
        return nullptr;

    SerializationInfoStorage& types = GameLibraryStaticStorage::Get().GetSerializationInfoStorage();
    PointerRequestCollector collector;
    AssetDatabase& requests = collector.Get();
    AssetDatabase_BinaryImporterHandle handle(&requests, kTemporaryYamlAssetPath);
    handle.alternativeEmptyPath = kTemporaryYamlAssetPath;
    TextSerializerContext context;
    context.yamlTree = tree;
    context.database = System<AssetDatabase>::GetInternal();
    context.databaseHandle = &handle;

    std::vector<TextEntry> entries;
    for (qx::yaml::NodeRef node : root)
    {
        const std::string_view key = node.Key();
        const size_t dollar = key.find('$');
        if (dollar == std::string_view::npos)
        {
            LOG_ERROR("Failed to deserialize '%.*s': the entry names no type", static_cast<int>(key.size()), key.data());
            continue;
        }
        const std::string_view typeName = key.substr(0, dollar);
        ReflectedTypeBase* type = types.GetTypeByName(typeName);
        if (!type || type->IsSharedPtr() || !ReflectedTypeBase::IsAssignable(Object::TypeOf(), type))
        {
            LOG_ERROR("Failed to deserialize '%.*s': unknown type '%.*s'", static_cast<int>(key.size()), key.data(),
                      static_cast<int>(typeName.size()), typeName.data());
            continue;
        }
        std::shared_ptr<void> value = type->MakeShared();
        if (!value)
            continue;
        entries.push_back({std::shared_ptr<Object>(value, static_cast<Object*>(value.get())),
                           StringsStorage::GetView(key.substr(dollar + 1)), node});
    }

    for (TextEntry& entry : entries)
    {
        requests.currentlyDeserializedObject = entry.object;
        requests.currentlyDeserializedObjectUID = AssetPathDescriptor(kTemporaryYamlAssetPath, entry.id);
        const TextSerializer serializer(&context, entry.node);
        entry.object->GetType()->Deserialize(serializer, dynamic_cast<void*>(entry.object.get()));
    }
    requests.currentlyDeserializedObject.reset();

    AssetDatabase* database = System<AssetDatabase>::GetInternal();
    tsl::robin_map<std::string_view, const std::shared_ptr<Object>*, qx::TextKeyHash> byId;
    for (const TextEntry& entry : entries)
        byId.emplace(entry.id, &entry.object);
    for (const AssetDatabase::SetPointerRequest& request : requests.setPointerRequests)
    {
        if (!request.target)
            continue;
        std::shared_ptr<Object> found;
        const AssetDatabase::RequestedAddress& address = request.descriptor;
        if (address.IsEmpty())
            found = nullptr;
        else if (address.GetAssetPath() == kTemporaryYamlAssetPath)
        {
            if (const auto it = byId.find(address.GetAssetId()); it != byId.end())
                found = *it->second;
        }
        else if (database)
            found = database->Load(address.GetFullPath(), request.targetType);
        if (found && request.targetType && !ReflectedTypeBase::IsAssignable(request.targetType, found->GetType()))
            found.reset();
        *request.target = std::move(found);
    }
    requests.ClearPointerRequests();
    requests.loadingQueue.clear();

    for (const TextEntry& entry : entries)
        entry.object->GetType()->CallOnAfterDeserializeCallback(dynamic_cast<void*>(entry.object.get()));
    return entries.empty() ? nullptr : entries.front().object;
}
} // namespace

std::shared_ptr<Object> Object::Instantiate(std::string_view yamlText)
{
    QX_PROFILE_FUNCTION();
    auto tree = std::make_shared<qx::yaml::Tree>();
    if (!qx::yaml::Parse(*tree, yamlText))
        return nullptr;
    return InstantiateFromYamlRoot(tree);
}

std::shared_ptr<Object> Object::Instantiate(const TextSerializer& serializer)
{
    QX_PROFILE_FUNCTION();
    if (!serializer.IsDefined())
        return nullptr;
    auto tree = std::make_shared<qx::yaml::Tree>();
    YamlUtils::DuplicateSerialized(serializer.GetYamlNode(), tree->Root(), false);
    return InstantiateFromYamlRoot(tree);
}
