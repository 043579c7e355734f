// The binary forms of the reflection system's own type objects: scalars and strings, growable
// arrays, shared pointers, enums, the field-wise form of classes, and the raw-component forms
// of the math and colour value types.
//
// Scalars and enums are their raw bytes at their width (bools one byte 0 or 1), strings a
// u32 length and the bytes, arrays a u64 count and the elements, pointers a u64 index into
// the document's reference table (BinarySerializer.h).

#include "serialization/BinarySerializer.h"

#include "core/Logging.h"
#include "core/TinyProfiler.h"
#include "math/Color.h"
#include "math/Matrix4.h"
#include "math/Quaternion.h"
#include "math/Vector2.h"
#include "math/Vector2Int.h"
#include "math/Vector3.h"
#include "math/Vector3Int.h"
#include "math/Vector4.h"
#include "reflection/ReflectedTypeBase.h"
#include "reflection/ReflectedTypes.h"
#include "reflection/ReflectedTypeSharedPtr.h"
#include "reflection/ReflectedTypeStdVector.h"
#include "serialization/Object.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace
{
namespace detail = qx::reflection::detail;

/// The scalar types whose binary form is their raw bytes (bool is read apart).
const std::array<const ReflectedTypeBase*, 10>& RawScalarTypes()
{
    static const std::array<const ReflectedTypeBase*, 10> types = {
        detail::ScalarType<int8_t>(),  detail::ScalarType<int16_t>(),  detail::ScalarType<int32_t>(),
        detail::ScalarType<int64_t>(), detail::ScalarType<uint8_t>(),  detail::ScalarType<uint16_t>(),
        detail::ScalarType<uint32_t>(), detail::ScalarType<uint64_t>(), detail::ScalarType<float>(),
        detail::ScalarType<double>()};
    return types;
}

bool IsRawScalar(const ReflectedTypeBase* type)
{
    // Every raw scalar fits in 8 bytes: classes, pointers, vectors and texts are told apart
    // by their size alone.
    if (type->SizeOf() > sizeof(uint64_t))
        return false;
    for (const ReflectedTypeBase* scalar : RawScalarTypes())
        if (scalar == type)
            return true;
    return false;
}

/// Values of this type are their raw bytes (numbers and enums).
bool IsRawValue(const ReflectedTypeBase* type)
{
    return type && (type->IsEnum() || IsRawScalar(type));
}

/// The fewest bytes one value of type takes in the binary form, for checking counts. A
/// class may write no bytes at all (no fields, or a form of its own), so it counts 0.
size_t MinBinarySize(const ReflectedTypeBase* type)
{
    if (!type)
        return 0;
    if (IsRawValue(type))
        return type->SizeOf();
    if (type->IsQxVector() || type->IsSharedPtr())
        return sizeof(uint64_t);
    if (type == detail::ScalarType<std::string>() || type == detail::ScalarType<std::string_view>())
        return sizeof(uint32_t);
    if (type == detail::ScalarType<bool>())
        return 1;
    for (const ReflectedTypeBase* raw : {GetReflectedType<qx::Vector2>(), GetReflectedType<qx::Vector3>(),
                                         GetReflectedType<qx::Vector4>(), GetReflectedType<qx::Vector2Int>(),
                                         GetReflectedType<qx::Vector3Int>(), GetReflectedType<qx::Quaternion>(),
                                         GetReflectedType<qx::Matrix4>(), GetReflectedType<Color>()})
        if (type == raw)
            return type->SizeOf();
    return 0;
}

/// Elements that take no bytes are never more than this in one array: a count beyond it is
/// damage, not data.
constexpr uint64_t kMaxBytelessElements = uint64_t(1) << 20;

bool SerializeVector(BinarySerializer& serializer, const ReflectedTypeStdVectorBase* type, const void* value)
{
    const ReflectedTypeBase* elementType = type->GetElementType();
    const size_t count = type->GetSize(value);
    if (!serializer.Write(static_cast<uint64_t>(count)) || count == 0)
        return serializer.context != nullptr;
    if (IsRawValue(elementType))
        return serializer.Write(type->GetData(value), count * elementType->SizeOf());
    const size_t elementSize = elementType->SizeOf();
    const auto* data = static_cast<const char*>(type->GetData(value));
    // Object pointers, the most frequent arrays (a game object's lists): the element type is
    // checked once, and each entry written as the pointer type writes it, without a call through it.
    if (elementType->IsSharedPtr() &&
        ReflectedTypeBase::IsAssignable(Object::TypeOf(),
                                        static_cast<const ReflectedTypeSharedPtrBase*>(elementType)->GetElementType()))
    {
        for (size_t i = 0; i < count; ++i)
            serializer.SerializePointer(*reinterpret_cast<const std::shared_ptr<Object>*>(data + i * elementSize));
        return true;
    }
    for (size_t i = 0; i < count; ++i)
        if (!elementType->Serialize(serializer, data + i * elementSize))
            return false;
    return true;
}

bool DeserializeVector(const BinarySerializer& serializer, const ReflectedTypeStdVectorBase* type, void* value)
{
    int64_t count = 0;
    if (!serializer.Read(count))
        return false;
    qx::BinaryReader* reader = serializer.GetReader();
    const ReflectedTypeBase* elementType = type->GetElementType();
    if (count < 0)
    {
        reader->Fail("negative element count");
        return false;
    }
    const size_t minSize = MinBinarySize(elementType);
    const auto size = static_cast<size_t>(count);
    if (minSize == 0)
    {
        if (static_cast<uint64_t>(count) > reader->Left() + kMaxBytelessElements)
        {
            reader->Fail("element count larger than the data left");
            return false;
        }
    }
    else if (!reader->CheckCount(static_cast<uint64_t>(count), minSize))
        return false;
    if (size == 0)
    {
        type->Resize(value, 0);
        return true;
    }
    if (IsRawValue(elementType))
    {
        type->Resize(value, size);
        return serializer.Read(type->GetData(value), size * elementType->SizeOf());
    }
    // Elements may be far larger in memory than in the data: the storage grows with what is
    // read, starting from what the bytes left could hold, so a damaged count costs no more
    // memory than the data behind it.
    const size_t elementSize = elementType->SizeOf();
    size_t allocated = std::min(size, std::max<size_t>(16, reader->Left() / std::max<size_t>(elementSize, 1)));
    type->Resize(value, allocated);
    auto* data = static_cast<char*>(type->GetData(value));
    // Object pointers are read as the pointer type reads them, without a call through it.
    const ReflectedTypeBase* const pointedType =
        elementType->IsSharedPtr() ? static_cast<const ReflectedTypeSharedPtrBase*>(elementType)->GetElementType() : nullptr;
    for (size_t i = 0; i < size; ++i)
    {
        if (i == allocated)
        {
            void* oldData = data;
            allocated = std::min(size, allocated * 2);
            type->Resize(value, allocated);
            data = static_cast<char*>(type->GetData(value));
            if (data != oldData)
                serializer.MoveRequestedPointers(oldData, i * elementSize, data);
        }
        if (pointedType)
        {
            if (!serializer.DeserializePointer(*reinterpret_cast<std::shared_ptr<Object>*>(data + i * elementSize), pointedType))
                return false;
        }
        else if (!elementType->Deserialize(serializer, data + i * elementSize))
            return false;
    }
    return true;
}

bool SerializeSharedPtr(BinarySerializer& serializer, const ReflectedTypeSharedPtrBase* type, const void* value)
{
    const std::shared_ptr<void>& untyped = ReflectedTypeSharedPtrBase::AsUntyped(value);
    if (untyped && !ReflectedTypeBase::IsAssignable(Object::TypeOf(), type->GetElementType()))
    {
        LOG_ERROR("BinarySerializer: '%s' does not point to an Object", type->GetName());
        serializer.Write(uint64_t(0));
        return false;
    }
    // Every object pointer has the layout of a pointer to the root class: no copy is taken.
    serializer.SerializePointer(*static_cast<const std::shared_ptr<Object>*>(value));
    return true;
}

bool DeserializeSharedPtr(const BinarySerializer& serializer, const ReflectedTypeSharedPtrBase* type, void* value)
{
    // Every object pointer has the layout of a pointer to the root class.
    auto& pointer = *static_cast<std::shared_ptr<Object>*>(value);
    return serializer.DeserializePointer(pointer, type->GetElementType());
}

// The math and colour value types: raw components in storage order.
template <class T>
bool WriteRaw(BinarySerializer& serializer, const T& value)
{
    return serializer.Write(&value, sizeof(T));
}

template <class T>
bool ReadRaw(const BinarySerializer& serializer, T& value)
{
    return serializer.Read(&value, sizeof(T));
}

template <class T, size_t expectedSize>
void InstallRawForm()
{
    static_assert(sizeof(T) == expectedSize, "the binary form is the raw components without padding");
    auto* type = dynamic_cast<ReflectedTypeCustom<T>*>(GetReflectedType<T>());
    if (!type)
        return;
    if (!type->sbf)
        type->sbf = &WriteRaw<T>;
    if (!type->dbf)
        type->dbf = &ReadRaw<T>;
}

/// Gives the value types that leave their binary form to the binary serializer the raw one.
struct RawFormsInstaller
{
    RawFormsInstaller()
    {
        InstallRawForm<qx::Vector2, 8>();
        InstallRawForm<qx::Vector3, 12>();
        InstallRawForm<qx::Vector4, 16>();
        InstallRawForm<qx::Vector2Int, 8>();
        InstallRawForm<qx::Vector3Int, 12>();
        InstallRawForm<qx::Quaternion, 16>();
        InstallRawForm<qx::Matrix4, 64>();
        InstallRawForm<Color, 16>();
    }
};
const RawFormsInstaller s_rawFormsInstaller;
} // namespace

bool ReflectedTypeBase::Serialize(BinarySerializer& serializer, const void* value) const
{
    if (IsRawValue(this))
        return serializer.Write(value, m_size);
    // Pointers and arrays, the most frequent values of object bodies, before the scalars.
    if (IsSharedPtr())
        return SerializeSharedPtr(serializer, static_cast<const ReflectedTypeSharedPtrBase*>(this), value);
    if (IsQxVector())
        return SerializeVector(serializer, static_cast<const ReflectedTypeStdVectorBase*>(this), value);
    if (this == detail::ScalarType<bool>())
        return serializer.Write(static_cast<uint8_t>(*static_cast<const bool*>(value) ? 1 : 0));
    if (this == detail::ScalarType<std::string>())
        return serializer.WriteString(*static_cast<const std::string*>(value));
    if (this == detail::ScalarType<std::string_view>())
        return serializer.WriteString(*static_cast<const std::string_view*>(value));
    LOG_ERROR("Type '%s' has no binary form", GetName());
    return false;
}

bool ReflectedTypeBase::Deserialize(const BinarySerializer& serializer, void* value) const
{
    if (IsRawValue(this))
        return serializer.Read(value, m_size);
    if (IsSharedPtr())
        return DeserializeSharedPtr(serializer, static_cast<const ReflectedTypeSharedPtrBase*>(this), value);
    if (IsQxVector())
        return DeserializeVector(serializer, static_cast<const ReflectedTypeStdVectorBase*>(this), value);
    if (this == detail::ScalarType<bool>())
        return serializer.Read(*static_cast<bool*>(value));
    if (this == detail::ScalarType<std::string>())
        return serializer.ReadString(*static_cast<std::string*>(value));
    if (this == detail::ScalarType<std::string_view>())
        return serializer.ReadStringView(*static_cast<std::string_view*>(value));
    LOG_ERROR("Type '%s' has no binary form", GetName());
    if (qx::BinaryReader* reader = serializer.GetReader())
        reader->Fail("a value without a binary form");
    return false;
}

bool ReflectedTypeBase::SerializeFields(BinarySerializer& serializer, const void* value) const
{
    bool complete = true;
    for (const ReflectedField& field : fields)
    {
        BinarySerializer fieldSerializer(serializer.context, field.isOwningObject);
        if (!field.type || !field.type->Serialize(fieldSerializer, field.GetPtr(value)))
        {
            LOG_ERROR("Field '%s' of '%s' could not be written", field.name.c_str(), GetName());
            complete = false;
        }
    }
    return complete;
}

bool ReflectedTypeBase::DeserializeFields(const BinarySerializer& serializer, void* value) const
{
    for (const ReflectedField& field : fields)
    {
        const BinarySerializer fieldSerializer(serializer.context, field.isOwningObject);
        if (!field.type || !field.type->Deserialize(fieldSerializer, field.GetPtr(value)))
            return false;
    }
    return true;
}
