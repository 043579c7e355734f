// The registry of types by name and importers by extension, and the merging of game
// libraries' registries into the executable's.

#include "serialization/SerializationInfoStorage.h"

#include "core/Logging.h"
#include "reflection/ReflectedTypeBase.h"
#include "reflection/ReflectedTypeSharedPtr.h"
#include "reflection/ReflectUtils.h"
#include "serialization/AssetImporter.h"

#include <algorithm>
#include <xxhash.h>

namespace
{
// Finds type objects by name and importers by file extension, and makes shared-pointer types on
// demand. Registered types are held as plain pointers and must outlive their entry; only the
// pointer types made here are owned, through runtimeCreatedTypes. Merging another registry copies
// what is new and notes it in a MergeRecord, so that Unregister takes out just those entries and
// leaves earlier ones alone. Types made on demand stand in allTypes but not in typesByName, which
// shapes both the lookup and the merge.
constexpr std::string_view kSharedPtrPrefix = "shared_ptr<";
constexpr std::string_view kSharedPtrSuffix = ">";

/// A shared-pointer type made at run time; it keeps its own name.
class RuntimeSharedPtrType final : public ReflectedTypeSharedPtrBase
{
public:
    explicit RuntimeSharedPtrType(ReflectedTypeBase* elementType)
        : ReflectedTypeSharedPtrBase("", sizeof(std::shared_ptr<void>))
        , m_name(ReflectUtils::MakeSharedPointerTypeName(elementType))
    {
        m_elementType = elementType;
        // Set here because the base is constructed before m_name exists.
        __name__ = m_name.c_str();
    }

private:
    // Holds the characters that __name__ points to. A short string may be stored inside the object
    // itself, so the object must not be copied or moved; it is created in place and handled by
    // shared pointer.
    std::string m_name;
};
} // namespace

SerializationInfoStorage::SerializationInfoStorage() = default;
SerializationInfoStorage::SerializationInfoStorage(SerializationInfoStorage&&) noexcept = default;
SerializationInfoStorage& SerializationInfoStorage::operator=(SerializationInfoStorage&&) noexcept = default;
SerializationInfoStorage::~SerializationInfoStorage() = default;

void SerializationInfoStorage::Register(ReflectedTypeBase* type)
{
    if (!type)
    {
        LOG_ERROR("A null type cannot be registered");
        return;
    }
    const std::string_view name = type->GetName();
    // The first type under a name wins; a later one is dropped silently and does not enter
    // allTypes either.
    if (typesByName.find(name) != typesByName.end())
        return;
    typesByName.emplace(name, type);
    allTypes.push_back(type);
}

void SerializationInfoStorage::Register(ReflectedTypeBase* type, std::shared_ptr<AssetImporter> importer)
{
    Register(type);
    if (!importer)
    {
        LOG_ERROR("A null importer cannot be registered");
        return;
    }
    binaryImportersTypes[importer] = type;
    for (const std::string& extension : importer->GetListOfAcceptableFileExtentions())
    {
        // Extensions are settled one by one. If one importer already has "png" and a second
        // accepts "png" and "tga", the second gets only "tga".
        if (binaryImporters.find(extension) != binaryImporters.end())
        {
            LOG_ERROR("multiple importers for extention '%s'", extension.c_str());
            continue;
        }
        binaryImporters.emplace(extension, importer);
    }
}

void SerializationInfoStorage::UnregisterSimple(ReflectedTypeBase* type)
{
    if (!type)
        return;
    const auto it = typesByName.find(std::string_view(type->GetName()));
    if (it == typesByName.end())
        return;
    typesByName.erase(it);
    RemoveFromAllTypes(type);
}

void SerializationInfoStorage::UnregisterBinary(std::string_view typeName)
{
    const auto it = typesByName.find(typeName);
    if (it != typesByName.end())
        UnregisterSimple(it->second);
    const auto importer = binaryImporters.find(typeName);
    if (importer != binaryImporters.end())
        binaryImporters.erase(importer);
}

void SerializationInfoStorage::Register(const SerializationInfoStorage& otherStorage)
{
    // Merging into itself could append to allTypes while the loop below walks it, because pointer
    // types made on demand are missing from typesByName and would look new.
    if (&otherStorage == this)
        return;
    MergeRecord record;
    // Unregister recognizes the merge by this address, so the source registry must not move in the
    // meantime.
    record.source = &otherStorage;
    for (const auto& [importer, type] : otherStorage.binaryImportersTypes)
    {
        RegisterMerged(type, record);
        if (!importer)
            continue;
        // Has to be tested before the assignment below creates the entry. Only links that are new
        // here are recorded, so that undoing the merge keeps those that existed before.
        if (binaryImportersTypes.find(importer) == binaryImportersTypes.end())
            record.importerLinks.push_back(importer);
        binaryImportersTypes[importer] = type;
        for (const std::string& extension : importer->GetListOfAcceptableFileExtentions())
        {
            if (binaryImporters.find(extension) != binaryImporters.end())
            {
                // Meeting the same importer again is no conflict and passes silently.
                if (binaryImporters.find(extension)->second != importer)
                    LOG_ERROR("multiple importers for extention '%s'", extension.c_str());
                continue;
            }
            binaryImporters.emplace(extension, importer);
            record.extensions.push_back(extension);
        }
    }
    // Catches the types without an importer; those already added above are found by name and
    // skipped.
    for (ReflectedTypeBase* type : otherStorage.allTypes)
        RegisterMerged(type, record);
    m_merges.push_back(std::move(record));
}

void SerializationInfoStorage::Unregister(const SerializationInfoStorage& otherStorage)
{
    const auto merge = std::find_if(m_merges.begin(), m_merges.end(),
                                    [&otherStorage](const MergeRecord& record) { return record.source == &otherStorage; });
    if (merge == m_merges.end())
        return;
    // Moved out first, since erasing the entry destroys it.
    const MergeRecord record = std::move(*merge);
    m_merges.erase(merge);

    for (const std::string& extension : record.extensions)
        binaryImporters.erase(extension);
    for (const std::shared_ptr<AssetImporter>& importer : record.importerLinks)
        binaryImportersTypes.erase(importer);
    // The names are read from the type objects, so this must run while the source's types still
    // exist.
    for (ReflectedTypeBase* type : record.types)
    {
        const auto it = typesByName.find(std::string_view(type->GetName()));
        // The name may belong to a different type by now; that entry is left in place.
        if (it != typesByName.end() && it->second == type)
            typesByName.erase(it);
        RemoveFromAllTypes(type);
        // Pointer types made here over the departing type would outlive it.
        RemoveRuntimeTypesOver(type);
    }
}

ReflectedTypeBase* SerializationInfoStorage::GetTypeByName(std::string_view name)
{
    const auto it = typesByName.find(name);
    if (it != typesByName.end())
        return it->second;
    const size_t wrapper = kSharedPtrPrefix.size() + kSharedPtrSuffix.size();
    // The name "shared_ptr<shared_ptr<Foo>>" has 27 characters; taking off 12 leaves
    // "shared_ptr<Foo>", and the next call leaves "Foo". An empty element name is refused by the
    // length test, and an unknown element gives null without creating anything.
    if (name.size() > wrapper && name.starts_with(kSharedPtrPrefix) && name.ends_with(kSharedPtrSuffix))
    {
        ReflectedTypeBase* element = GetTypeByName(name.substr(kSharedPtrPrefix.size(), name.size() - wrapper));
        if (element)
            return GetSharedPtrType(element);
    }
    return nullptr;
}

ReflectedTypeBase* SerializationInfoStorage::GetSharedPtrType(ReflectedTypeBase* elementType)
{
    if (!elementType)
        return nullptr;
    // Compares element types rather than names, so a registered pointer type is preferred and
    // repeated requests return the same object.
    for (ReflectedTypeBase* type : allTypes)
        if (type->IsSharedPtr() && static_cast<ReflectedTypeSharedPtrBase*>(type)->GetElementType() == elementType)
            return type;
    auto type = std::make_shared<RuntimeSharedPtrType>(elementType);
    // This entry owns the type; allTypes only points to it.
    runtimeCreatedTypes.push_back(type);
    allTypes.push_back(type.get());
    return type.get();
}

std::shared_ptr<ReflectedTypeBase> SerializationInfoStorage::FindRuntimeCreatedType(const ReflectedTypeBase* type) const
{
    // Compares addresses, so a type registered from outside gives null even if its name matches.
    for (const std::shared_ptr<ReflectedTypeBase>& owned : runtimeCreatedTypes)
        if (owned.get() == type)
            return owned;
    return nullptr;
}

std::shared_ptr<AssetImporter> SerializationInfoStorage::GetBinaryImporter(const ReflectedTypeBase* assetType) const
{
    // If several importers produce the type, the first in the map's order is returned.
    for (const auto& [importer, type] : binaryImportersTypes)
        if (type == assetType)
            return importer;
    return nullptr;
}

std::shared_ptr<AssetImporter> SerializationInfoStorage::GetBinaryImporter(std::string_view extension) const
{
    const auto it = binaryImporters.find(extension);
    return it != binaryImporters.end() ? it->second : nullptr;
}

void SerializationInfoStorage::RegisterMerged(ReflectedTypeBase* type, MergeRecord& record)
{
    // A type whose name is taken is not recorded, so undoing the merge cannot remove the earlier
    // holder.
    if (!type || typesByName.find(std::string_view(type->GetName())) != typesByName.end())
        return;
    Register(type);
    record.types.push_back(type);
}

void SerializationInfoStorage::RemoveFromAllTypes(const ReflectedTypeBase* type)
{
    const auto it = std::find(allTypes.begin(), allTypes.end(), type);
    if (it != allTypes.end())
        allTypes.erase(it);
}

void SerializationInfoStorage::RemoveRuntimeTypesOver(const ReflectedTypeBase* elementType)
{
    for (size_t i = 0; i < runtimeCreatedTypes.size();)
    {
        ReflectedTypeBase* type = runtimeCreatedTypes[i].get();
        if (static_cast<ReflectedTypeSharedPtrBase*>(type)->GetElementType() != elementType)
        {
            ++i;
            continue;
        }
        RemoveFromAllTypes(type);
        // Pointers to this pointer type must go first, while it is still alive to be compared
        // with. When Foo leaves, shared_ptr<Foo> is found, the nested call removes
        // shared_ptr<shared_ptr<Foo>>, and only then is shared_ptr<Foo> erased. A
        // ReflectedGenericObject that kept one of them still holds it alive.
        RemoveRuntimeTypesOver(type);
        // The nested call may have removed entries: find this one again before erasing.
        const auto it = std::find_if(runtimeCreatedTypes.begin(), runtimeCreatedTypes.end(),
                                     [type](const auto& owned) { return owned.get() == type; });
        runtimeCreatedTypes.erase(it);
        // The nested call may have shifted entries before this one, so the search starts over.
        i = 0;
    }
}
