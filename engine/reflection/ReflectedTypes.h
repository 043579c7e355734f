#pragma once
// The type-object classes of concrete C++ types: ReflectedTypeTemplated gives construction,
// destruction and copy assignment of a T; ReflectedType is the type object of a reflected
// class (field-wise forms unless the class implements ISerializable); ReflectedTypeSimple
// serves the scalars and strings; ReflectedTypeVoid is "void"; ReflectedTypeCustom is a
// value type with text and binary forms of its own (vectors, quaternions, colours).

#include "core/Logging.h"
#include "core/TinyProfiler.h"
#include "reflection/ReflectedTypeBase.h"

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>

/// Construction, destruction and copy assignment of a concrete T.
template <class T>
class ReflectedTypeTemplated : public ReflectedTypeBase
{
public:
    explicit ReflectedTypeTemplated(const char* name, bool isTriviallyDestructable = false)
        : ReflectedTypeBase(name, sizeof(T), isTriviallyDestructable, alignof(T))
    {
    }

    /// Default construction in place: member defaults run, a scalar is left as it is.
    void Construct(void* value) const override
    {
        if constexpr (std::is_default_constructible_v<T>)
            ::new (value) T(); // value-initialised: a scalar starts at zero, never at what the storage held
        else
            LOG_ERROR("Type '%s' cannot be default constructed", GetName());
    }
    /// T's destructor.
    void Destruct(void* value) const override { static_cast<T*>(value)->~T(); }
    /// T's copy assignment.
    void CopyAssign(void* dst, const void* src) const override
    {
        if constexpr (std::is_copy_assignable_v<T>)
            *static_cast<T*>(dst) = *static_cast<const T*>(src);
        else
            LOG_ERROR("Type '%s' cannot be copy assigned", GetName());
    }
};

/// The type object of a reflected class T.
template <class T>
class ReflectedType : public ReflectedTypeTemplated<T>
{
    using Base = ReflectedTypeTemplated<T>;

public:
    explicit ReflectedType(const char* name)
        : Base(name, false)
    {
    }

    /// The object's own text form when T is ISerializable, else the field-wise one.
    bool Serialize(TextSerializer& serializer, const void* value) const override
    {
        if constexpr (std::is_base_of_v<ISerializable, T>)
            return static_cast<const ISerializable*>(static_cast<const T*>(value))->Serialize(serializer);
        else
            return this->SerializeFields(serializer, value);
    }
    /// Reads the object's own text form when T is ISerializable, else field by field.
    bool Deserialize(const TextSerializer& serializer, void* value) const override
    {
        if constexpr (std::is_base_of_v<ISerializable, T>)
            return static_cast<ISerializable*>(static_cast<T*>(value))->Deserialize(serializer);
        else
            return this->DeserializeFields(serializer, value);
    }
    /// The object's own binary form when T is ISerializable, else the field-wise one.
    bool Serialize(BinarySerializer& serializer, const void* value) const override
    {
        if constexpr (std::is_base_of_v<ISerializable, T>)
            return static_cast<const ISerializable*>(static_cast<const T*>(value))->Serialize(serializer);
        else
            return this->SerializeFields(serializer, value);
    }
    /// Reads the object's own binary form when T is ISerializable, else field by field.
    bool Deserialize(const BinarySerializer& serializer, void* value) const override
    {
        if constexpr (std::is_base_of_v<ISerializable, T>)
            return static_cast<ISerializable*>(static_cast<T*>(value))->Deserialize(serializer);
        else
            return this->DeserializeFields(serializer, value);
    }
    /// A new default T made by make_shared (which also sets an enable_shared_from_this link).
    std::shared_ptr<void> MakeShared() const override
    {
        if constexpr (std::is_default_constructible_v<T>)
            return std::make_shared<T>();
        else
        {
            LOG_ERROR("Type '%s' cannot be default constructed", this->GetName());
            return {};
        }
    }
    void CallOnAfterDeserializeCallback(void* value) const override
    {
        if constexpr (std::is_base_of_v<IOnAfterDeserializeCallback, T>)
            static_cast<IOnAfterDeserializeCallback*>(static_cast<T*>(value))->OnAfterDeserializeCallback();
    }
    void CallOnBeforeDeserializeCallback(void* value) const override
    {
        if constexpr (std::is_base_of_v<IOnBeforeDeserializeCallback, T>)
            static_cast<IOnBeforeDeserializeCallback*>(static_cast<T*>(value))->OnBeforeDeserializeCallback();
    }
};

namespace qx::reflection::detail
{
/// The text form of the scalar and string types: the serializer's output operator.
bool WriteScalarText(TextSerializer& serializer, bool value);
bool WriteScalarText(TextSerializer& serializer, int8_t value);
bool WriteScalarText(TextSerializer& serializer, int16_t value);
bool WriteScalarText(TextSerializer& serializer, int32_t value);
bool WriteScalarText(TextSerializer& serializer, int64_t value);
bool WriteScalarText(TextSerializer& serializer, uint8_t value);
bool WriteScalarText(TextSerializer& serializer, uint16_t value);
bool WriteScalarText(TextSerializer& serializer, uint32_t value);
bool WriteScalarText(TextSerializer& serializer, uint64_t value);
bool WriteScalarText(TextSerializer& serializer, float value);
bool WriteScalarText(TextSerializer& serializer, double value);
bool WriteScalarText(TextSerializer& serializer, const std::string& value);
bool WriteScalarText(TextSerializer& serializer, std::string_view value);
/// Reads a scalar or string with the serializer's input operator; an undefined node leaves
/// value unchanged (false).
bool ReadScalarText(const TextSerializer& serializer, bool& value);
bool ReadScalarText(const TextSerializer& serializer, int8_t& value);
bool ReadScalarText(const TextSerializer& serializer, int16_t& value);
bool ReadScalarText(const TextSerializer& serializer, int32_t& value);
bool ReadScalarText(const TextSerializer& serializer, int64_t& value);
bool ReadScalarText(const TextSerializer& serializer, uint8_t& value);
bool ReadScalarText(const TextSerializer& serializer, uint16_t& value);
bool ReadScalarText(const TextSerializer& serializer, uint32_t& value);
bool ReadScalarText(const TextSerializer& serializer, uint64_t& value);
bool ReadScalarText(const TextSerializer& serializer, float& value);
bool ReadScalarText(const TextSerializer& serializer, double& value);
bool ReadScalarText(const TextSerializer& serializer, std::string& value);
bool ReadScalarText(const TextSerializer& serializer, std::string_view& value);
} // namespace qx::reflection::detail

/// The type object of a scalar or string type.
template <class T>
class ReflectedTypeSimple : public ReflectedTypeTemplated<T>
{
public:
    explicit ReflectedTypeSimple(const char* name)
        : ReflectedTypeTemplated<T>(name, false)
    {
    }

    using ReflectedTypeTemplated<T>::Serialize;
    using ReflectedTypeTemplated<T>::Deserialize;
    /// The scalar's text form.
    bool Serialize(TextSerializer& serializer, const void* value) const override
    {
        return qx::reflection::detail::WriteScalarText(serializer, *static_cast<const T*>(value));
    }
    /// Reads the scalar when the node is defined; the value stays otherwise.
    bool Deserialize(const TextSerializer& serializer, void* value) const override
    {
        return qx::reflection::detail::ReadScalarText(serializer, *static_cast<T*>(value));
    }
};

/// The type "void": no value, nothing to write or read.
class ReflectedTypeVoid final : public ReflectedTypeBase
{
public:
    ReflectedTypeVoid()
        : ReflectedTypeBase("void", 0, true, 1)
    {
    }
    bool Serialize(TextSerializer&, const void*) const override { return true; }
    bool Deserialize(const TextSerializer&, void*) const override { return true; }
    bool Serialize(BinarySerializer&, const void*) const override { return true; }
    bool Deserialize(const BinarySerializer&, void*) const override { return true; }
};

/// A value type whose text and binary forms are four functions of its own.
template <class T>
class ReflectedTypeCustom : public ReflectedTypeTemplated<T>
{
public:
    using TextWriter = bool (*)(TextSerializer&, const T&);
    using TextReader = bool (*)(const TextSerializer&, T&);
    using BinaryWriter = bool (*)(BinarySerializer&, const T&);
    using BinaryReader = bool (*)(const BinarySerializer&, T&);

    ReflectedTypeCustom(const char* name, TextWriter inSf, TextReader inDf, BinaryWriter inSbf, BinaryReader inDbf)
        : ReflectedTypeTemplated<T>(name, false)
        , sf(inSf)
        , df(inDf)
        , sbf(inSbf)
        , dbf(inDbf)
    {
    }

    bool Serialize(TextSerializer& serializer, const void* value) const override
    {
        return sf ? sf(serializer, *static_cast<const T*>(value)) : Missing("text writer");
    }
    bool Deserialize(const TextSerializer& serializer, void* value) const override
    {
        return df ? df(serializer, *static_cast<T*>(value)) : Missing("text reader");
    }
    bool Serialize(BinarySerializer& serializer, const void* value) const override
    {
        return sbf ? sbf(serializer, *static_cast<const T*>(value)) : Missing("binary writer");
    }
    bool Deserialize(const BinarySerializer& serializer, void* value) const override
    {
        return dbf ? dbf(serializer, *static_cast<T*>(value)) : Missing("binary reader");
    }

    TextWriter sf;
    TextReader df;
    BinaryWriter sbf;
    BinaryReader dbf;

private:
    bool Missing(const char* what) const
    {
        LOG_ERROR("Type '%s' has no %s", this->GetName(), what);
        return false;
    }
};

/// The type object of type objects, "ReflectedTypeBase": construction and copying do
/// nothing, destruction runs the type object's destructor, MakeShared gives an empty pointer.
class ReflectedTypeOfReflectedTypeBase final : public ReflectedType<ReflectedTypeBase>
{
public:
    ReflectedTypeOfReflectedTypeBase()
        : ReflectedType<ReflectedTypeBase>("ReflectedTypeBase")
    {
    }
    void Construct(void*) const override {}
    void Destruct(void* value) const override { static_cast<ReflectedTypeBase*>(value)->~ReflectedTypeBase(); }
    void CopyAssign(void*, const void*) const override {}
    std::shared_ptr<void> MakeShared() const override { return {}; }
};

/// The single ReflectedTypeOfReflectedTypeBase.
ReflectedTypeBase* GetReflectedTypeOfReflectedTypeBase();
