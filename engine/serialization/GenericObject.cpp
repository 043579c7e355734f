// Values of run-time types: storage, copies and moves, and their text and binary forms.

#include "serialization/GenericObject.h"

#include "core/Logging.h"
#include "core/TinyProfiler.h"
#include "reflection/ReflectUtils.h"
#include "serialization/BinarySerializer.h"
#include "serialization/GameLibraryStaticStorage.h"
#include "serialization/SerializationInfoStorage.h"
#include "serialization/TextSerializer.h"

#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr std::align_val_t kStorageAlignment{16};

// Returns raw storage for one value of type; the caller still has to run Construct on it. A type
// without fields gets one byte, so that a typed object has non-null data.
void* Allocate(const ReflectedGenericObject& type)
{
    // Zeroed: the gaps between fields are written out as they are by raw copies.
    const size_t size = type.SizeOf() > 0 ? type.SizeOf() : 1;
    void* storage = ::operator new(size, kStorageAlignment);
    std::memset(storage, 0, size);
    return storage;
}

// Releases the bytes only, so Destruct must have run before. The alignment has to match the one
// given to operator new.
void Free(void* data)
{
    ::operator delete(data, kStorageAlignment);
}

// Prefers the registry carried by the serializer's context and falls back to the one of this
// image.
SerializationInfoStorage& RegistryOf(const BinarySerializer& serializer)
{
    if (serializer.context && serializer.context->types)
        return *serializer.context->types;
    return GameLibraryStaticStorage::Get().GetSerializationInfoStorage();
}
} // namespace

// ---------------------------------------------------------------------------------------
// Values

GenericObject::GenericObject(std::shared_ptr<ReflectedGenericObject> inType)
    : type(std::move(inType))
{
    // A null type gives an empty object: no type and no storage.
    if (!type)
        return;
    data = Allocate(*type);
    type->Construct(data);
}

GenericObject::GenericObject(const GenericObject& other)
{
    CopyFrom(other);
}

// The storage changes hands without being reallocated, so field addresses stay the same; the
// source is left empty.
GenericObject::GenericObject(GenericObject&& other) noexcept
    : type(std::move(other.type))
    , data(std::exchange(other.data, nullptr))
{
}

GenericObject::~GenericObject()
{
    Release();
}

GenericObject& GenericObject::operator=(const GenericObject& other)
{
    // Without this check, assigning an object to itself would release the very values about to be
    // copied.
    if (this == &other)
        return *this;
    Release();
    CopyFrom(other);
    return *this;
}

GenericObject& GenericObject::operator=(GenericObject&& other) noexcept
{
    if (this == &other)
        return *this;
    Release();
    type = std::move(other.type);
    data = std::exchange(other.data, nullptr);
    return *this;
}

void GenericObject::Release()
{
    // The type knows how to destroy the fields, so it is reset last. Both members end up null,
    // which makes a second call harmless.
    if (type && data)
    {
        type->Destruct(data);
        Free(data);
    }
    data = nullptr;
    type.reset();
}

// Overwrites type and data without freeing them, so it may run only on an object that holds no
// storage: in the copy constructor or after Release. The copy shares the type object but gets its
// own storage, so adding fields to a type already in use would break the layout of each object
// that shares it.
void GenericObject::CopyFrom(const GenericObject& other)
{
    type = other.type;
    if (!type)
        return;
    data = Allocate(*type);
    // CopyAssign assigns to live values, so the fields are constructed first.
    type->Construct(data);
    if (other.data)
        type->CopyAssign(data, other.data);
}

ReflectedTypeBase* GenericObject::GetType() const
{
    // An empty object reports the type of GenericObject itself, so the result is not null.
    return type ? static_cast<ReflectedTypeBase*>(type.get()) : TypeOf();
}

ReflectedTypeBase* GenericObject::TypeOf()
{
    static GenericGenericObjectType typeObject;
    if (!typeObject.IsInitialized())
        ReflectUtils::EnsureInited(&typeObject);
    return &typeObject;
}

// Gives null for an empty object or an unknown name. The pointer leads into this object's storage
// and dangles once the object is assigned to or destroyed.
void* GenericObject::GetFieldPtr(std::string_view name) const
{
    if (!type || !data)
        return nullptr;
    const ReflectedField* field = type->FindField(name);
    return field ? field->GetPtr(data) : nullptr;
}

// ---------------------------------------------------------------------------------------
// Type object

GenericGenericObjectType::GenericGenericObjectType()
    : ReflectedTypeBase("GenericObject", sizeof(GenericObject), false)
{
}

void GenericGenericObjectType::Construct(void* value) const
{
    ::new (value) GenericObject();
}

void GenericGenericObjectType::Destruct(void* value) const
{
    static_cast<GenericObject*>(value)->~GenericObject();
}

void GenericGenericObjectType::CopyAssign(void* dst, const void* src) const
{
    *static_cast<GenericObject*>(dst) = *static_cast<const GenericObject*>(src);
}

bool GenericGenericObjectType::Serialize(TextSerializer& serializer, const void* value) const
{
    const auto& object = *static_cast<const GenericObject*>(value);
    // An empty object writes neither node; Deserialize takes the missing "type" node as the sign
    // of an empty object.
    if (!object.type || !object.data)
        return true;
    TextSerializer dataNode = serializer.Child(std::string_view("data"));
    dataNode.SetType(TextSerializerType::Map);
    const bool complete = object.type->Serialize(dataNode, object.data);
    TextSerializer typeNode = serializer.Child(std::string_view("type"));
    typeNode.SetType(TextSerializerType::Map);
    // The type node maps field names to type names, letting the reader rebuild the layout: a field
    // "a" of type T has its value under "data" and the entry a: T here.
    for (const ReflectedField& field : object.type->fields)
    {
        TextSerializer entry = typeNode.AppendChild(field.name);
        entry << std::string_view(field.type->GetName());
    }
    return complete;
}

bool GenericGenericObjectType::Deserialize(const TextSerializer& serializer, void* value) const
{
    auto& object = *static_cast<GenericObject*>(value);
    // The old value stays allocated until its pending references are moved or dropped, so
    // that the new storage cannot take its addresses while requests still name them.
    GenericObject old = std::move(object);

    const TextSerializer typeNode = serializer.Child(std::string_view("type"));
    if (!typeNode.IsDefined())
    {
        // The object stays empty, and requests aimed at the old storage are dropped before old is
        // destroyed on return.
        if (old.type)
            serializer.IgnoreRequestedPointers(old.data, old.type->SizeOf());
        return true;
    }

    SerializationInfoStorage& types = GameLibraryStaticStorage::Get().GetSerializationInfoStorage();
    auto newType = std::make_shared<ReflectedGenericObject>();
    const std::vector<std::string> names = typeNode.GetChildrenNames();
    // Names and children are paired by index, so entry i of the node must belong to names[i].
    for (size_t i = 0; i < names.size(); ++i)
    {
        std::string typeName;
        typeNode.Child(static_cast<int>(i)) >> typeName;
        if (ReflectedTypeBase* fieldType = types.GetTypeByName(typeName))
            newType->AddField(names[i], fieldType, types);
        else
            LOG_WARNING("GenericObject: field '%s' has the unknown type '%s' and is dropped", names[i].c_str(),
                        typeName.c_str());
    }
    // The storage is sized from the type, so it is made only after the last AddField.
    object = GenericObject(newType);
    newType->Deserialize(serializer.Child(std::string_view("data")), object.data);

    if (old.type && old.data)
    {
        // A pending reference follows its field when name and type object both match. If the old
        // fields were a and b and the new ones are b and c, requests in b move to the new b and
        // those in a are dropped. This must finish before old is freed at the end of the function.
        for (const ReflectedField& oldField : old.type->fields)
        {
            void* oldPlace = oldField.GetPtr(old.data);
            const ReflectedField* newField = newType->FindField(oldField.name);
            if (newField && newField->type == oldField.type)
                serializer.MoveRequestedPointers(oldPlace, oldField.type->SizeOf(), newField->GetPtr(object.data));
            else
                serializer.IgnoreRequestedPointers(oldPlace, oldField.type->SizeOf());
        }
    }
    return true;
}

// Writes the field count, then the type name and name of each field, then each value behind its
// byte length. With all descriptions in front, the reader can build the whole type and allocate
// once before it reads a value.
bool GenericGenericObjectType::Serialize(BinarySerializer& serializer, const void* value) const
{
    const auto& object = *static_cast<const GenericObject*>(value);
    if (!object.type || !object.data || !serializer.context)
        return serializer.Write(uint32_t(0));
    const ReflectedGenericObject& type = *object.type;
    bool complete = serializer.Write(static_cast<uint32_t>(type.fields.size()));
    for (const ReflectedField& field : type.fields)
    {
        // The call stands before "&& complete" so that it still runs after an earlier failure.
        complete = serializer.WriteString(field.type->GetName()) && complete;
        complete = serializer.WriteString(field.name) && complete;
    }
    RawBinaryBuffer& buffer = serializer.context->buffer;
    for (const ReflectedField& field : type.fields)
    {
        // The length is unknown until the value is written, so a zero holds its place and is
        // patched afterwards. With lengthAt 40 and a buffer ending at 56, the length is 56 - 40 -
        // 4 = 12.
        const size_t lengthAt = buffer.TotalSize();
        complete = serializer.Write(uint32_t(0)) && complete;
        complete = field.type->Serialize(serializer, field.GetPtr(object.data)) && complete;
        const size_t length = buffer.TotalSize() - lengthAt - sizeof(uint32_t);
        const auto length32 = static_cast<uint32_t>(length);
        complete = buffer.Patch(lengthAt, &length32, sizeof(length32)) && complete;
    }
    return complete;
}

bool GenericGenericObjectType::Deserialize(const BinarySerializer& serializer, void* value) const
{
    QX_PROFILE_FUNCTION();
    auto& object = *static_cast<GenericObject*>(value);
    // Pointers queued earlier for the old storage must not outlive it.
    if (object.type && object.data)
        serializer.IgnoreRequestedPointers(object.data, object.type->SizeOf());
    // Emptied up front, so a failure while the descriptions are read leaves an empty object; a
    // failure later, among the values, leaves the new type with the values read so far.
    object = GenericObject();
    qx::BinaryReader* reader = serializer.GetReader();
    if (!reader)
        return false;

    int32_t count = 0;
    if (!serializer.Read(count))
        return false;
    auto newType = std::make_shared<ReflectedGenericObject>();
    // A stored zero yields an object that has a type without fields, not a null type, although an
    // empty object also writes zero.
    if (count <= 0)
    {
        object = GenericObject(newType);
        return true;
    }
    // The count comes from the data, so it is checked at 8 bytes per field before it sizes the
    // vector: 1000 fields need 8000 bytes.
    if (!reader->CheckCount(static_cast<uint64_t>(count), 2 * sizeof(uint32_t)))
        return false;

    SerializationInfoStorage& types = RegistryOf(serializer);
    struct StoredField
    {
        std::string_view typeName;
        std::string_view name;
        bool known = false;
    };
    // Unknown fields are kept in this list too, because their values still occupy a place in the
    // data that follows.
    std::vector<StoredField> stored(static_cast<size_t>(count));
    for (StoredField& field : stored)
    {
        if (!serializer.ReadStringView(field.typeName) || !serializer.ReadStringView(field.name))
            return false;
        if (ReflectedTypeBase* fieldType = types.GetTypeByName(field.typeName))
        {
            newType->AddField(field.name, fieldType, types);
            field.known = true;
        }
    }

    object = GenericObject(newType);
    // Walks the known fields in step with the stored ones and relies on AddField having appended
    // them in stored order. For stored a, b, c with b unknown, the type holds a and c: b is
    // skipped by its length without advancing the iterator, and c then meets the second field.
    auto fieldIt = newType->fields.begin();
    for (const StoredField& field : stored)
    {
        uint32_t length = 0;
        if (!serializer.Read(length) || !reader->CheckCount(length, 1))
            return false;
        if (!field.known)
        {
            LOG_WARNING("GenericObject: field '%.*s' has the unknown type '%.*s'; its value is skipped",
                        static_cast<int>(field.name.size()), field.name.data(), static_cast<int>(field.typeName.size()),
                        field.typeName.data());
            if (!reader->Skip(length))
                return false;
            continue;
        }
        const ReflectedField& target = *fieldIt;
        ++fieldIt;
        const size_t start = reader->Position();
        if (!target.type->Deserialize(serializer, target.GetPtr(object.data)))
            return false;
        // A value that consumed more or fewer bytes than recorded, say 8 of 12, would leave the
        // next length to be read from the wrong place, so the whole read fails here.
        if (reader->Position() - start != length)
        {
            reader->Fail("generic object field of the wrong length");
            return false;
        }
    }
    return true;
}
