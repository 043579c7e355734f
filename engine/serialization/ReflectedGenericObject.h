#pragma once
// ReflectedGenericObject: a type object whose field list is built while the program runs,
// for value types that exist only at run time (the fields a Lua script declares). Fields are
// appended in order with a name and a type object; each is placed behind the previous one,
// raised to its alignment. The type constructs, destroys, copies, writes and reads a value
// field by field; a value of it is a GenericObject (GenericObject.h). A run-time type is held
// by shared pointer and never entered in the type registry. Field types that a registry made
// at run time (pointer types over objects) are kept alive by the type, so that its values can
// be destroyed after the engine emptied that registry.

#include "reflection/ReflectedTypeBase.h"

#include <memory>
#include <string_view>
#include <vector>

class SerializationInfoStorage;

class ReflectedGenericObject final : public ReflectedTypeBase
{
public:
    /// A type named "GenericObject" of size 0 without fields.
    ReflectedGenericObject();
    /// A type with another name (an interned text that outlives the type).
    explicit ReflectedGenericObject(const char* name);
    ~ReflectedGenericObject() override;

    /// Appends a field of fieldType named name behind the fields so far; returns it.
    ReflectedField& AddField(std::string_view name, ReflectedTypeBase* fieldType);
    /// As AddField, for a field type found in registry: one the registry made at run time is
    /// kept alive with this type.
    ReflectedField& AddField(std::string_view name, ReflectedTypeBase* fieldType, const SerializationInfoStorage& registry);
    /// The field named name, or null.
    const ReflectedField* FindField(std::string_view name) const;

    /// Constructs every field.
    void Construct(void* value) const override;
    /// Destroys every field.
    void Destruct(void* value) const override;
    /// Copy-assigns every field from src.
    void CopyAssign(void* dst, const void* src) const override;
    /// Writes every field under its name into the serializer's map (defaults included).
    bool Serialize(TextSerializer& serializer, const void* value) const override;
    /// Reads every field from the child named by the field.
    bool Deserialize(const TextSerializer& serializer, void* value) const override;
    /// Every field's binary form, in order, without names.
    bool Serialize(BinarySerializer& serializer, const void* value) const override;
    /// Reads every field's binary form, in order.
    bool Deserialize(const BinarySerializer& serializer, void* value) const override;

    /// The strictest alignment the storage of any value of this type needs.
    size_t GetAlignment() const { return m_alignment; }
    /// The alignment the engine assumes for a value of type (the largest power of two, up
    /// to 16, that divides its size).
    static size_t AlignmentOf(const ReflectedTypeBase* type);

    /// The field nodes this type owns, in field order.
    std::vector<std::unique_ptr<qx::reflection::FieldNode>> allocatedFieldNodes;

private:
    size_t m_alignment = 1;
    /// The run-time field types, owned with the registry that made them.
    std::vector<std::shared_ptr<ReflectedTypeBase>> m_keptFieldTypes;
};
