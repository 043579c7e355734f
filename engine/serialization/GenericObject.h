#pragma once
// GenericObject: one value of a run-time type (ReflectedGenericObject.h), the storage of the
// fields a Lua script declares. It holds its type and a block of storage laid out by it, and
// copies, moves and destroys its fields through that type. Its own type object,
// GenericGenericObjectType, lets a GenericObject be a field of a compiled class; its text and
// binary forms carry the field names and type names beside the data, so a value reads back
// without the script that described it.
//
//     auto type = std::make_shared<ReflectedGenericObject>();
//     type->AddField("speed", GetReflectedType<float>());
//     GenericObject value(type);
//
// Text form: {data: {speed: 2.5}, type: {speed: float}}; an empty value writes nothing.
// Binary form: u32 field count; per field the type name and the field name (strings); then per
// field a u32 byte length and the field's binary form. The lengths let a reader that does not
// know a field's type skip just that field and read the others.

#include "serialization/ReflectedGenericObject.h"

#include <memory>

class GenericObject
{
public:
    using ReflectedSelf = GenericObject;

    /// An empty value: no type, no storage.
    GenericObject() = default;
    /// A value of type with every field constructed (empty for a null type).
    explicit GenericObject(std::shared_ptr<ReflectedGenericObject> inType);
    /// Same type, new storage copied field by field.
    GenericObject(const GenericObject& other);
    /// Takes over type and storage; other becomes empty.
    GenericObject(GenericObject&& other) noexcept;
    ~GenericObject();
    /// Drops the own fields, then copies other's type and fields.
    GenericObject& operator=(const GenericObject& other);
    /// Drops the own fields, then takes over other's type and storage.
    GenericObject& operator=(GenericObject&& other) noexcept;

    /// The value's run-time type, or GenericObject::TypeOf() for an empty value.
    ReflectedTypeBase* GetType() const;
    /// The type object of GenericObject values, made on the first call.
    static ReflectedTypeBase* TypeOf();

    /// The address of the field named name inside the storage, or null.
    void* GetFieldPtr(std::string_view name) const;
    /// True when the value has no type.
    bool IsEmpty() const { return !type; }

    std::shared_ptr<ReflectedGenericObject> type;
    void* data = nullptr;

private:
    void Release();
    void CopyFrom(const GenericObject& other);
};

/// The type object of GenericObject values, named "GenericObject".
class GenericGenericObjectType final : public ReflectedTypeBase
{
public:
    GenericGenericObjectType();

    void Construct(void* value) const override;
    void Destruct(void* value) const override;
    void CopyAssign(void* dst, const void* src) const override;
    /// Writes "data" and "type" (nothing for an empty value).
    bool Serialize(TextSerializer& serializer, const void* value) const override;
    /// Rebuilds the run-time type from "type" and reads "data" into a new value; references
    /// already queued for the old value's fields follow the fields that survive.
    bool Deserialize(const TextSerializer& serializer, void* value) const override;
    /// The field table, then each field's length and bytes.
    bool Serialize(BinarySerializer& serializer, const void* value) const override;
    /// Rebuilds the run-time type from the field table and reads the fields; a field whose
    /// type is not registered is skipped by its length, with a warning.
    bool Deserialize(const BinarySerializer& serializer, void* value) const override;
};
