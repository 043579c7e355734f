#pragma once
// SerializationInfoStorage: the registry that maps type names to type objects, filled at
// start-up from the types every source file registered (GameLibraryStaticStorage::Init).
// The first type registered under a name keeps it. Type objects are not owned here: they live
// for the whole process, and so do their names, which key the map.

#include <string_view>
#include <tsl/robin_map.h>
#include <vector>

class ReflectedTypeBase;

class SerializationInfoStorage
{
public:
    /// Registers type under its name; a name already taken is left as it is.
    void Register(ReflectedTypeBase* type);
    /// Every registered type in registration order.
    const std::vector<ReflectedTypeBase*>& GetAllTypes() const { return allTypes; }
    /// The type registered under name, or null.
    ReflectedTypeBase* GetTypeByName(std::string_view name) const;

    struct NameHash
    {
        size_t operator()(std::string_view text) const;
    };

    tsl::robin_map<std::string_view, ReflectedTypeBase*, NameHash> typesByName;
    std::vector<ReflectedTypeBase*> allTypes;
};
