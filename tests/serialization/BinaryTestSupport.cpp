// Registrations of the binary test fixtures.

#include "serialization/BinaryTestSupport.h"

namespace binary_tests
{
REFLECT_BEGIN_UNREGISTERED(BnItem)
REFLECT_FIELD(value);
REFLECT_FIELD(label);
REFLECT_FIELD(link);
// The attribute marks the references a BnItem owns; link is registered without it and so stays a
// plain reference, though both point at BnItem objects.
REFLECT_FIELD(owned, OwnedObjectFieldAttribute());
REFLECT_END()

REFLECT_BEGIN_UNREGISTERED(BnTagged)
REFLECT_FIELD(tag);
REFLECT_FIELD(owned, OwnedObjectFieldAttribute());
REFLECT_END()

REFLECT_BEGIN_UNREGISTERED(BnMaterial)
REFLECT_FIELD(shininess);
REFLECT_END()

REFLECT_BEGIN_UNREGISTERED(BnHolder)
REFLECT_FIELD(material);
REFLECT_FIELD(outside);
REFLECT_FIELD(self);
REFLECT_FIELD(none);
REFLECT_FIELD(owned, OwnedObjectFieldAttribute());
// The members written by the after-load callback, afterLoadCalls and materialSetBeforeCallback,
// are not registered, so they show what the callback did and not what a document held.
REFLECT_FIELD(extra);
REFLECT_END()

REFLECT_BEGIN_UNREGISTERED(BnUnknown)
REFLECT_FIELD(secret);
REFLECT_END()

REFLECT_BEGIN_UNREGISTERED(BnEmpty)
REFLECT_END()

REFLECT_BEGIN_UNREGISTERED(BnBulky)
REFLECT_FIELD(value);
// scratch stays unregistered, which keeps the reflected content to one int32_t while the object
// takes over 4096 bytes in memory.
REFLECT_END()

REFLECT_BEGIN_UNREGISTERED(BnArrays)
REFLECT_FIELD(empties);
REFLECT_FIELD(bulky);
REFLECT_FIELD(after);
REFLECT_END()

REFLECT_BEGIN_UNREGISTERED(BnGenericHost)
REFLECT_FIELD(before);
REFLECT_FIELD(generic);
REFLECT_FIELD(after);
REFLECT_END()

namespace
{
// BnEmpty, BnBulky and BnGenericHost are not added here either, only the classes and scalars
// listed.
void RegisterFixtures(SerializationInfoStorage& types)
{
    types.Register(BnItem::TypeOf());
    types.Register(BnTagged::TypeOf());
    types.Register(BnMaterial::TypeOf());
    types.Register(BnHolder::TypeOf());
    types.Register(BnArrays::TypeOf());
    types.Register(GetReflectedType<float>());
    types.Register(GetReflectedType<int32_t>());
    types.Register(GetReflectedType<std::string>());
    types.Register(GetReflectedType<bool>());
}
} // namespace

SerializationInfoStorage& FixtureTypes()
{
    static SerializationInfoStorage types;
    // Only a call that finds the registry empty fills it; later calls return the same object
    // unchanged.
    if (types.GetAllTypes().empty())
        RegisterFixtures(types);
    return types;
}

void RegisterFixtureTypesGlobally()
{
    // The first registration of a name keeps it, so repeating this is harmless.
    RegisterFixtures(GameLibraryStaticStorage::Get().GetSerializationInfoStorage());
}
} // namespace binary_tests
