// The registry of types by name.

#include "SerializationInfoStorage.h"

#include "Logging.h"
#include "ReflectedTypeBase.h"

#include <xxhash.h>

// Keeps types in a map for lookup by name and in a list for registration order, hashing names by
// their bytes.
size_t SerializationInfoStorage::NameHash::operator()(std::string_view text) const
{
    return static_cast<size_t>(XXH3_64bits(text.data(), text.size()));
}

void SerializationInfoStorage::Register(ReflectedTypeBase* type)
{
    if (!type)
    {
        LOG_ERROR("A null type cannot be registered");
        return;
    }
    const std::string_view name = type->GetName();
    // Returning before either container changes keeps them in step: a second type with a used name
    // enters neither.
    if (typesByName.find(name) != typesByName.end())
        return;
    typesByName.emplace(name, type);
    allTypes.push_back(type);
}

ReflectedTypeBase* SerializationInfoStorage::GetTypeByName(std::string_view name) const
{
    const auto it = typesByName.find(name);
    return it != typesByName.end() ? it->second : nullptr;
}
