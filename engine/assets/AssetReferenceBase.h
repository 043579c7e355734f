#pragma once
// AssetReferenceBase: a reference to an asset held by its address text rather than by a
// loaded object, so that a field can name an asset without loading it. It is written as a
// node holding its one field "pathDescriptor"; the reflected shared-pointer type of the
// referenced class tells which kind of object the address is to be loaded as.

#include "reflection/Reflection.h"

#include <string>

struct AssetReferenceBase
{
    REFLECTED_STRUCT(AssetReferenceBase)

public:
    /// The full asset address of the referenced object; empty for none.
    std::string pathDescriptor;
    /// The reflected shared-pointer type of the referenced class; null when unknown.
    ReflectedTypeBase* baseSharedPtrType = nullptr;
};
