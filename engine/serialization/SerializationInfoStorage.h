#pragma once
// SerializationInfoStorage: the registry that maps type names to type objects and file
// extensions to the asset importers that convert source files. Documents name types by text
// (a YAML entry key, a binary record, a component added by name, a Lua table's type), and
// the asset database picks an importer by a file's extension; both go through here.
//
// Each registration storage owns one registry, filled at start-up from the registrations of
// its image (GameLibraryStaticStorage::Init). The registries of loaded game libraries are
// merged into the executable's and taken out again when a library is unloaded. The first
// type registered under a name keeps it. Named type objects are not owned (they live for the
// whole process); shared-pointer types made at run time are owned by the registry.

#include "core/TextHash.h"

#include <tsl/robin_map.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class ReflectedTypeBase;
class AssetImporter;

class SerializationInfoStorage
{
public:
    SerializationInfoStorage();
    SerializationInfoStorage(SerializationInfoStorage&&) noexcept;
    SerializationInfoStorage& operator=(SerializationInfoStorage&&) noexcept;
    SerializationInfoStorage(const SerializationInfoStorage&) = delete;
    SerializationInfoStorage& operator=(const SerializationInfoStorage&) = delete;
    ~SerializationInfoStorage();

    /// Registers type under its name; a name already taken is left as it is.
    void Register(ReflectedTypeBase* type);
    /// Registers type, links importer to it, and registers importer for each extension it
    /// accepts (an extension already taken logs "multiple importers for extention '%s'").
    void Register(ReflectedTypeBase* type, std::shared_ptr<AssetImporter> importer);
    /// Removes the by-name entry for type's name and type's first place in the list.
    void UnregisterSimple(ReflectedTypeBase* type);
    /// Unregisters the type registered under the text, and the importer entry keyed by it.
    void UnregisterBinary(std::string_view typeName);
    /// Merges another registry (a game library's) into this one.
    void Register(const SerializationInfoStorage& otherStorage);
    /// Takes out of this registry what merging otherStorage added, and nothing else: names
    /// and extensions this registry had before the merge stay.
    void Unregister(const SerializationInfoStorage& otherStorage);

    /// Every registered type in registration order (run-time types included).
    const std::vector<ReflectedTypeBase*>& GetAllTypes() const { return allTypes; }
    /// The type registered under name; "shared_ptr<Name>" gives the pointer type over Name,
    /// made on first request. Null when unknown.
    ReflectedTypeBase* GetTypeByName(std::string_view name);
    /// The shared-pointer type over elementType, made on first request.
    ReflectedTypeBase* GetSharedPtrType(ReflectedTypeBase* elementType);
    /// The owning pointer of type when this registry made it at run time, else null: a holder
    /// of values of such a type keeps it, so that the values can still be destroyed after the
    /// registry is emptied.
    std::shared_ptr<ReflectedTypeBase> FindRuntimeCreatedType(const ReflectedTypeBase* type) const;
    /// The importer that produces exactly assetType, or null.
    std::shared_ptr<AssetImporter> GetBinaryImporter(const ReflectedTypeBase* assetType) const;
    /// The importer registered for an extension (without the dot), or null.
    std::shared_ptr<AssetImporter> GetBinaryImporter(std::string_view extension) const;

    /// XXH3 of a text's bytes; usable with std::string and std::string_view keys alike.
    using NameHash = qx::TextKeyHash;
    struct NameEqual
    {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const { return a == b; }
    };
    /// Hashes an importer by its address.
    struct ImporterHash
    {
        size_t operator()(const std::shared_ptr<AssetImporter>& importer) const
        {
            return std::hash<const void*>()(importer.get());
        }
    };

    tsl::robin_map<std::string_view, ReflectedTypeBase*, NameHash, NameEqual> typesByName;
    std::vector<ReflectedTypeBase*> allTypes;
    std::vector<std::shared_ptr<ReflectedTypeBase>> runtimeCreatedTypes;
    tsl::robin_map<std::string, std::shared_ptr<AssetImporter>, NameHash, NameEqual> binaryImporters;
    tsl::robin_map<std::shared_ptr<AssetImporter>, ReflectedTypeBase*, ImporterHash> binaryImportersTypes;

private:
    /// What merging one other registry added here, so that unmerging takes out that and no more.
    struct MergeRecord
    {
        const SerializationInfoStorage* source = nullptr;
        std::vector<ReflectedTypeBase*> types;
        std::vector<std::string> extensions;
        std::vector<std::shared_ptr<AssetImporter>> importerLinks;
    };

    void RegisterMerged(ReflectedTypeBase* type, MergeRecord& record);
    void RemoveFromAllTypes(const ReflectedTypeBase* type);
    void RemoveRuntimeTypesOver(const ReflectedTypeBase* elementType);

    std::vector<MergeRecord> m_merges;
};
