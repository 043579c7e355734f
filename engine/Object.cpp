// The root object class: its type object "Object", its log names, and instantiation: deep
// copies through the binary object form and new objects from YAML object-graph texts.
//
// A read builds its objects as one temporary document. References inside the document are
// set to the document's own new objects; references to other asset files go to the asset
// database, which gives objects it has loaded (and loads files it has not) and null for
// anything it cannot find.

#include "Object.h"

#include "AssetDatabase.h"
#include "BinarySerializer.h"
#include "GameLibraryStaticStorage.h"
#include "Logging.h"
#include "SerializationInfoStorage.h"
#include "StringsStorage.h"
#include "TextSerializer.h"
#include "TextSerializerContext.h"
#include "TinyProfiler.h"

#include <qx/yaml/Yaml.h>

#include <tsl/robin_map.h>

#include <utility>
#include <vector>

namespace
{
// Turns object graphs into text or binary form and back, and names objects for log lines. Both
// text overloads of Instantiate end in one routine, which makes an object for each usable entry,
// reads the fields while a private database collects the pointer requests, resolves those
// requests, and only then runs the after-deserialize callbacks. Because the objects exist before
// any reference is set, entries may refer to each other in any order, even in a cycle. The path
// below marks references that stay inside the document.
constexpr std::string_view kTemporaryYamlAssetPath = "***temp_asset***.asset";

AssetDatabase* Database()
{
    return System<AssetDatabase>::GetInternal();
}

/// A database that only collects the pointer requests of one text read, so that they stay
/// apart from the process-wide database's own queue. It never becomes the process-wide one:
/// the singleton slot is held while it is made, and given back right after.
class PointerRequestCollector
{
public:
    // Members are initialised in declaration order, so HoldSlot saves the old pointer and fills
    // the slot before m_database is constructed; the body then puts the old pointer back. Swapping
    // the two member declarations would break this order.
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
        // Only the address is taken here: m_database is not constructed yet, so nothing may be
        // called on it.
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
    // The handle names the collector, while the context below gets the process-wide database.
    AssetDatabase_BinaryImporterHandle handle(&requests, kTemporaryYamlAssetPath);
    handle.alternativeEmptyPath = kTemporaryYamlAssetPath;
    TextSerializerContext context;
    context.yamlTree = tree;
    context.database = Database();
    context.databaseHandle = &handle;

    std::vector<TextEntry> entries;
    for (qx::yaml::NodeRef node : root)
    {
        const std::string_view key = node.Key();
        // The first dollar sign splits the key: "Material$12" gives type "Material" and id "12",
        // and "A$b$c" gives id "b$c".
        const size_t dollar = key.find('$');
        if (dollar == std::string_view::npos)
        {
            LOG_ERROR("Failed to deserialize '%.*s': the entry names no type", static_cast<int>(key.size()), key.data());
            continue;
        }
        const std::string_view typeName = key.substr(0, dollar);
        ReflectedTypeBase* type = types.GetTypeByName(typeName);
        // The type must derive from Object because the new instance is cast to Object below. A
        // rejected entry is logged and skipped, and the rest are still read.
        if (!type || type->IsSharedPtr() || !ReflectedTypeBase::IsAssignable(Object::TypeOf(), type))
        {
            LOG_ERROR("Failed to deserialize '%.*s': unknown type '%.*s'", static_cast<int>(key.size()), key.data(),
                      static_cast<int>(typeName.size()), typeName.data());
            continue;
        }
        std::shared_ptr<void> value = type->MakeShared();
        if (!value)
            continue;
        // The shared pointer keeps the ownership made by MakeShared and only views it as Object,
        // which needs Object to sit at the start of the instance. The id is interned, so it does
        // not depend on the text of the tree.
        entries.push_back({std::shared_ptr<Object>(value, static_cast<Object*>(value.get())),
                           StringsStorage::GetView(key.substr(dollar + 1)), node});
    }

    for (TextEntry& entry : entries)
    {
        requests.currentlyDeserializedObject = entry.object;
        requests.currentlyDeserializedObjectUID = AssetPathDescriptor(kTemporaryYamlAssetPath, entry.id);
        const TextSerializer serializer(&context, entry.node);
        // The cast to void gives the address of the most derived object, whatever its base classes
        // are, to match the dynamic type whose Deserialize is called.
        entry.object->GetType()->Deserialize(serializer, dynamic_cast<void*>(entry.object.get()));
    }
    requests.currentlyDeserializedObject.reset();

    AssetDatabase* database = Database();
    // The map points into entries, so that vector must not grow from here on. With duplicate ids
    // the first entry keeps the id, as emplace does not overwrite.
    tsl::robin_map<std::string_view, const std::shared_ptr<Object>*, qx::TextKeyHash> byId;
    for (const TextEntry& entry : entries)
        byId.emplace(entry.id, &entry.object);
    for (const AssetDatabase::SetPointerRequest& request : requests.setPointerRequests)
    {
        if (!request.target)
            continue;
        std::shared_ptr<Object> found;
        const AssetPathDescriptor& address = request.descriptor;
        // An empty address gives null, the temporary path is looked up among this document's ids,
        // and any other path is loaded. An id that no entry has leaves the reference null.
        if (address.IsEmpty())
            found = nullptr;
        else if (address.GetAssetPath() == kTemporaryYamlAssetPath)
        {
            if (const auto it = byId.find(address.GetAssetId()); it != byId.end())
                found = *it->second;
        }
        else if (database)
            found = database->Load(address.GetFullPath(), request.targetType);
        // An object of the wrong type is dropped, so the target becomes null rather than a
        // mistyped pointer. A request without a target type accepts any object.
        if (found && request.targetType && !ReflectedTypeBase::IsAssignable(request.targetType, found->GetType()))
            found.reset();
        *request.target = std::move(found);
    }
    requests.setPointerRequests.clear();
    requests.loadingQueue.clear();

    // Callbacks wait until all references are set, so one may follow pointers to other objects of
    // the document.
    for (const TextEntry& entry : entries)
        entry.object->GetType()->CallOnAfterDeserializeCallback(dynamic_cast<void*>(entry.object.get()));
    // The first usable entry is the result, so if the first key is skipped the second takes its
    // place. Other objects live on only if something still holds them.
    return entries.empty() ? nullptr : entries.front().object;
}
} // namespace

std::string ObjectId::ToString() const
{
    // Number 0 is left out when there is a stem: "Light" with 0 gives "Light", with 3 "Light3". An
    // empty stem with 0 gives "0".
    if (id == 0 && !staticName.empty())
        return std::string(staticName);
    std::string text(staticName);
    text += std::to_string(id);
    return text;
}

std::string Object::GetDbgName() const
{
    if (const AssetDatabase* database = Database())
    {
        const std::shared_ptr<Object> self = database->FindSharedPtrFromRaw(this);
        const std::string_view path = self ? database->GetAssetFilePath(self) : std::string_view();
        if (!path.empty())
        {
            // Strips the folders and the last extension: "models/tree.old.asset" becomes
            // "tree.old".
            const size_t slash = path.rfind('/');
            std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
            const size_t dot = name.rfind('.');
            if (dot != std::string_view::npos)
                name = name.substr(0, dot);
            return std::string(name);
        }
    }
    // Objects without an asset path fall back to the name of their dynamic type.
    return GetType()->GetName();
}

std::string Object::GetDbgName(const std::shared_ptr<Object>& object, const ReflectedTypeBase* expectedType)
{
    if (object)
        return object->GetDbgName();
    if (expectedType)
        return std::string("nullptr (") + expectedType->GetName() + ")";
    return "nullptr";
}

const char* NameForLog(const Object* object)
{
    if (!object)
        return "nullptr";
    if (const AssetDatabase* database = Database())
        if (const std::shared_ptr<Object> shared = database->FindSharedPtrFromRaw(object))
        {
            const std::string_view uid = database->GetAssetUID(shared);
            // Both this name and the fallback are interned, so the returned pointer outlives the
            // local strings and callers do not free it.
            if (!uid.empty())
                return StringsStorage::GetView(uid).data();
        }
    return StringsStorage::Get(object->GetDbgName());
}

std::shared_ptr<Object> Object::Instantiate(const std::shared_ptr<Object>& object)
{
    QX_PROFILE_FUNCTION();
    // The copy is a round trip: the object is written to a local context and read back from it.
    BinarySerializerContext context;
    context.database = Database();
    BinarySerializer::SerializeToContext(GetReflectedType<std::shared_ptr<Object>>(), &object, context);
    return Instantiate(BinarySerializer(&context, false));
}

std::shared_ptr<Object> Object::Instantiate(const BinarySerializer& serializer)
{
    QX_PROFILE_FUNCTION();
    if (!serializer.context)
        return nullptr;
    return BinarySerializer::ReadMainObject(*serializer.context);
}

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
    // The node is copied into a tree of its own, because the shared routine takes a whole document
    // and reads from its root.
    auto tree = std::make_shared<qx::yaml::Tree>();
    YamlUtils::DuplicateSerialized(serializer.GetYamlNode(), tree->Root(), false);
    return InstantiateFromYamlRoot(tree);
}

void Object::SerializeToContext(const std::shared_ptr<Object>& object, TextSerializerContext& context)
{
    // Whatever the caller's context held is discarded first.
    context = TextSerializerContext();
    context.isMergingParent = true;
    context.database = Database();
    TextSerializer::SerializeToContext(GetReflectedType<std::shared_ptr<Object>>(), &object, context);
}

void Object::SerializeToContext(const std::shared_ptr<Object>& object, BinarySerializerContext& context)
{
    // Unlike the text overload, this one does not reset the context and replaces only its
    // database.
    context.database = Database();
    BinarySerializer::SerializeToContext(GetReflectedType<std::shared_ptr<Object>>(), &object, context);
}

std::string Object::SerializeToString(const std::shared_ptr<Object>& object)
{
    TextSerializerContext context;
    context.isMergingParent = true;
    context.database = Database();
    return TextSerializer::SerializeToString(GetReflectedType<std::shared_ptr<Object>>(), &object, &context);
}

REFLECT_BEGIN(Object)
REFLECT_END()
