// Run-time type objects: field placement and the field-by-field value operations.

#include "serialization/ReflectedGenericObject.h"

#include "serialization/BinarySerializer.h"
#include "serialization/SerializationInfoStorage.h"
#include "serialization/TextSerializer.h"

// Lays out a type one field at a time and then works on values of it by walking the field list in
// order, handing each field's type object the address of that field inside the value. AddField
// derives each offset from the size so far, and every value operation relies on those offsets. Add
// all fields before the first value is constructed: a later field would lie beyond the storage of
// existing values.
ReflectedGenericObject::ReflectedGenericObject()
    : ReflectedGenericObject("GenericObject")
{
}

ReflectedGenericObject::ReflectedGenericObject(const char* name)
    : ReflectedTypeBase(name ? name : "GenericObject", 0, false)
{
    SetFlag(isInitialized);
}

ReflectedGenericObject::~ReflectedGenericObject() = default;

size_t ReflectedGenericObject::AlignmentOf(const ReflectedTypeBase* type)
{
    // Size 12 gives 4, size 24 gives 8 and size 48 gives 16. A null type or a size of 0 gives 1,
    // so AddField can divide by the result.
    const size_t size = type ? type->SizeOf() : 0;
    if (size == 0)
        return 1;
    size_t alignment = 1;
    while (alignment < 16 && size % (alignment * 2) == 0)
        alignment *= 2;
    return alignment;
}

ReflectedField& ReflectedGenericObject::AddField(std::string_view name, ReflectedTypeBase* fieldType)
{
    const size_t alignment = AlignmentOf(fieldType);
    // Rounds the size so far up to the alignment: size 5 with alignment 4 gives (5 + 3) / 4 * 4 =
    // 8.
    const size_t offset = (m_size + alignment - 1) / alignment * alignment;
    auto node = std::make_unique<qx::reflection::FieldNode>();
    node->object = ReflectedField(fieldType, std::string(name), offset);
    fields.push_back(*node);
    // Moving the unique_ptr leaves the node at its heap address, so the returned reference
    // survives later appends.
    allocatedFieldNodes.push_back(std::move(node));
    m_size = offset + (fieldType ? fieldType->SizeOf() : 0);
    if (alignment > m_alignment)
        m_alignment = alignment;
    return allocatedFieldNodes.back()->object;
}

ReflectedField& ReflectedGenericObject::AddField(std::string_view name, ReflectedTypeBase* fieldType,
                                                const SerializationInfoStorage& registry)
{
    // Only types the registry made at run time are found here; for others nothing is kept.
    if (std::shared_ptr<ReflectedTypeBase> owned = registry.FindRuntimeCreatedType(fieldType))
        m_keptFieldTypes.push_back(std::move(owned));
    return AddField(name, fieldType);
}

const ReflectedField* ReflectedGenericObject::FindField(std::string_view name) const
{
    for (const ReflectedField& field : fields)
        if (field.name == name)
            return &field;
    return nullptr;
}

void ReflectedGenericObject::Construct(void* value) const
{
    for (const ReflectedField& field : fields)
        field.type->Construct(field.GetPtr(value));
}

void ReflectedGenericObject::Destruct(void* value) const
{
    for (const ReflectedField& field : fields)
        field.type->Destruct(field.GetPtr(value));
}

void ReflectedGenericObject::CopyAssign(void* dst, const void* src) const
{
    for (const ReflectedField& field : fields)
        field.type->CopyAssign(field.GetPtr(dst), field.GetPtr(src));
}

bool ReflectedGenericObject::Serialize(TextSerializer& serializer, const void* value) const
{
    bool complete = true;
    for (const ReflectedField& field : fields)
    {
        TextSerializer child = serializer.Child(std::string_view(field.name));
        // The field's call stands left of the && so that it still runs after an earlier field
        // failed.
        complete = field.type->Serialize(child, field.GetPtr(value)) && complete;
    }
    return complete;
}

bool ReflectedGenericObject::Deserialize(const TextSerializer& serializer, void* value) const
{
    for (const ReflectedField& field : fields)
    {
        const TextSerializer child = serializer.Child(std::string_view(field.name));
        // Results of single fields are dropped, so a field that cannot be read does not stop the
        // ones after it.
        field.type->Deserialize(child, field.GetPtr(value));
    }
    return true;
}

bool ReflectedGenericObject::Serialize(BinarySerializer& serializer, const void* value) const
{
    bool complete = true;
    for (const ReflectedField& field : fields)
        complete = field.type->Serialize(serializer, field.GetPtr(value)) && complete;
    return complete;
}

bool ReflectedGenericObject::Deserialize(const BinarySerializer& serializer, void* value) const
{
    for (const ReflectedField& field : fields)
        if (!field.type->Deserialize(serializer, field.GetPtr(value)))
            return false;
    return true;
}
