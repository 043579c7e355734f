// The text forms of the reflection system's own type objects: scalars and strings, the
// field-wise form of classes, growable arrays, shared pointers (as reference texts) and enums.

#include "core/Logging.h"
#include "reflection/ReflectedTypeBase.h"
#include "reflection/ReflectedTypeEnum.h"
#include "reflection/ReflectedTypes.h"
#include "reflection/ReflectedTypeSharedPtr.h"
#include "reflection/ReflectedTypeStdVector.h"
#include "serialization/Object.h"
#include "serialization/TextSerializer.h"

#include <qx/yaml/Yaml.h>

#include <string>

namespace qx::reflection::detail
{
// Writes values at, and reads them from, the node a TextSerializer stands on. Composite values
// make a child serializer for each key or entry and pass it to the type object of that part, so
// nested values are walked recursively down to the scalar overloads made by this macro. Shared
// pointers end the walk: they only queue a request, and the pointer is filled in later. Until then
// the serializer holds the address of the pointer, which is why the array reader has to report
// elements that vanish or move.
#define QX_SCALAR_TEXT(ValueType)                                                                                    \
    bool WriteScalarText(TextSerializer& serializer, ValueType value)                                                \
    {                                                                                                                \
        serializer << value;                                                                                         \
        return serializer.IsDefined();                                                                               \
    }                                                                                                                \
    bool ReadScalarText(const TextSerializer& serializer, ValueType& value)                                          \
    {                                                                                                                \
        return serializer >> value;                                                                                  \
    }

// The std::string_view reader yields a view, so its result is good only while the text it points
// into exists. std::string has its own pair below because its writer takes the value by reference.
QX_SCALAR_TEXT(bool)
QX_SCALAR_TEXT(int8_t)
QX_SCALAR_TEXT(int16_t)
QX_SCALAR_TEXT(int32_t)
QX_SCALAR_TEXT(int64_t)
QX_SCALAR_TEXT(uint8_t)
QX_SCALAR_TEXT(uint16_t)
QX_SCALAR_TEXT(uint32_t)
QX_SCALAR_TEXT(uint64_t)
QX_SCALAR_TEXT(float)
QX_SCALAR_TEXT(double)
QX_SCALAR_TEXT(std::string_view)
#undef QX_SCALAR_TEXT

bool WriteScalarText(TextSerializer& serializer, const std::string& value)
{
    serializer << value;
    return serializer.IsDefined();
}

bool ReadScalarText(const TextSerializer& serializer, std::string& value)
{
    return serializer >> value;
}
} // namespace qx::reflection::detail

bool ReflectedTypeBase::SerializeFields(TextSerializer& serializer, const void* value) const
{
    if (!serializer.IsDefined())
        return false;
    // The node is not cleared first, unlike in the array writer.
    serializer.SetType(TextSerializerType::Map);
    for (const ReflectedField& field : fields)
    {
        // A skipped field gets no child, so its key is not added here.
        if (serializer.IsSkipSerialization(field.name))
            continue;
        TextSerializer child = serializer.Child(std::string_view(field.name));
        field.type->Serialize(child, field.GetPtr(value));
    }
    // True says that the node could be written to; the results of the single fields are not passed
    // on.
    return true;
}

bool ReflectedTypeBase::DeserializeFields(const TextSerializer& serializer, void* value) const
{
    // A missing node counts as success and leaves the value as it is, unlike in the array and
    // pointer readers, which return false.
    if (!serializer.IsDefined())
        return true;
    for (const ReflectedField& field : fields)
    {
        TextSerializer child = serializer.Child(std::string_view(field.name));
        // Has to be set before the field's type reads the child: the array reader hands the flag
        // on to its entries.
        child.isOwningField = field.isOwningObject;
        // A key absent from the text leaves the field with the value it already has.
        if (child.IsDefined())
            field.type->Deserialize(child, field.GetPtr(value));
    }
    return true;
}

bool ReflectedTypeStdVectorBase::Serialize(TextSerializer& serializer, const void* value) const
{
    if (!serializer.IsDefined() || !m_elementType)
        return false;
    // Old entries have to go first, since the loop only appends.
    serializer.ClearValue();
    serializer.SetType(TextSerializerType::Sequence);
    const size_t count = GetCount(value);
    const size_t elementSize = m_elementType->SizeOf();
    const char* data = static_cast<const char*>(GetData(value));
    for (size_t i = 0; i < count; ++i)
    {
        // The entry is appended before the element is written, so entry i belongs to element i
        // even when an element fails to write.
        TextSerializer child = serializer.AppendArrayChild();
        m_elementType->Serialize(child, data + i * elementSize);
    }
    return true;
}

bool ReflectedTypeStdVectorBase::Deserialize(const TextSerializer& serializer, void* value) const
{
    if (!serializer.IsSequence() || !m_elementType)
        return false;
    const size_t newCount = serializer.Size();
    // The old count and address must be taken before Resize, which may replace the storage.
    const size_t oldCount = GetCount(value);
    const size_t elementSize = m_elementType->SizeOf();
    void* oldData = GetData(value);
    // References already requested into elements that go away are dropped, and those into
    // elements that move with the storage follow them.
    if (oldData && newCount < oldCount)
        serializer.IgnoreRequestedPointers(static_cast<char*>(oldData) + newCount * elementSize,
                                           (oldCount - newCount) * elementSize);
    // Dropping comes before this call, while the departing elements still exist; moving comes
    // after it, when the new address is known. With 16-byte elements, going from 5 to 3 drops 32
    // bytes starting at offset 48. Going from 2 to 4 drops nothing, and if the storage moved, the
    // requests in the first 32 bytes are redirected.
    Resize(value, newCount);
    void* newData = GetData(value);
    const size_t kept = newCount < oldCount ? newCount : oldCount;
    if (oldData && newData != oldData && kept > 0)
        serializer.MoveRequestedPointers(oldData, kept * elementSize, newData);

    char* data = static_cast<char*>(newData);
    // Entry by entry along the siblings, as Child(i) would give them one after another.
    qx::yaml::NodeRef entry = serializer.GetYamlNode().FirstChild();
    for (size_t i = 0; i < newCount; ++i, entry = entry.NextSibling())
    {
        TextSerializer child(serializer.context, entry);
        // This child is built from the context and the node alone, so the flag must be carried
        // over by hand.
        if (serializer.isOwningField)
            child.isOwningField = true;
        m_elementType->Deserialize(child, data + i * elementSize);
    }
    return true;
}

bool ReflectedTypeSharedPtrBase::Serialize(TextSerializer& serializer, const void* value) const
{
    const std::shared_ptr<void>& untyped = AsUntyped(value);
    // A null pointer passes whatever its element type is. For others the check must precede the
    // cast below, which turns an untyped address into an Object pointer without any test of its
    // own.
    if (untyped && !ReflectedTypeBase::IsAssignable(Object::TypeOf(), m_elementType))
    {
        LOG_ERROR("'%s' cannot be written: its class is not an Object", GetName());
        serializer.ClearValue();
        return false;
    }
    serializer.RequestSerialization(std::shared_ptr<Object>(untyped, static_cast<Object*>(untyped.get())));
    return true;
}

bool ReflectedTypeSharedPtrBase::Deserialize(const TextSerializer& serializer, void* value) const
{
    // True from this method means that a request was queued, not that the object exists. The
    // pointer must stay at its address until the request is met, or be reported as moved or
    // dropped.
    if (!serializer.IsDefined())
        return false;
    // A view of the tree's text: the loading handle keeps its own copy of what it needs.
    std::string_view referenceText;
    serializer >> referenceText;
    // Every shared pointer has the layout of a shared pointer to the root class; the pointer
    // is set by the asset database once the referenced object exists.
    serializer.RequestDeserialization(static_cast<std::shared_ptr<Object>*>(value), m_elementType, referenceText);
    return true;
}

bool ReflectedTypeEnumBase::SerializeBase(TextSerializer& serializer, uint64_t value) const
{
    std::string text;
    // A value that ValueToText cannot express is written as a plain number instead of being lost.
    if (ValueToText(value, text))
        serializer << text;
    else
        serializer << value;
    return serializer.IsDefined();
}

bool ReflectedTypeEnumBase::DeserializeBase(const TextSerializer& serializer, uint64_t& value) const
{
    if (!serializer.IsDefined())
        return false;
    std::string_view text;
    // Names and numbers both arrive here as text; ValueFromText decides what they mean.
    serializer >> text;
    return ValueFromText(text, value);
}
