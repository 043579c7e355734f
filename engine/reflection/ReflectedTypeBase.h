#pragma once
// Type objects: the run-time description of every value the engine stores, edits, copies
// or hands to Lua. A ReflectedTypeBase knows its value's name, size, alignment, kind flags, parent
// type, class attributes, ordered fields and bound methods, and constructs, destroys,
// copies, writes and reads a value of its type through an untyped pointer. One instance
// exists per type for the whole process; see Reflection.h for how classes describe
// themselves.
//
// Reflected classes use single inheritance with the parent part at the start of the child,
// so a parent's field lies at the same offset in every child object.

#include "reflection/ReflectedMethod.h"
#include "reflection/ReflectionLinkedList.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

class TextSerializer;
class BinarySerializer;
class ClassAttribute;
class FieldAttribute;
class ReflectedTypeBase;

namespace qx::reflection
{
/// Keeps an object that reflection metadata points to for the rest of the process (class,
/// field and method attributes, method argument arrays). The pointers stay reachable, so
/// leak checkers do not report them.
void KeepForever(const void* object);

/// Creates a T that lives until the process ends.
template <class T, class... Args>
T* NewPermanent(Args&&... args)
{
    T* object = new T(std::forward<Args>(args)...);
    KeepForever(object);
    return object;
}
} // namespace qx::reflection

/// One field of a reflected type: its value's type object, name and byte offset, the two
/// ownership flags the object walks read, and the attributes attached at registration.
class ReflectedField
{
public:
    ReflectedField() = default;
    /// A field without flags and attributes.
    ReflectedField(ReflectedTypeBase* inType, std::string inName, size_t inOffset)
        : type(inType)
        , name(std::move(inName))
        , offset(inOffset)
    {
    }
    ReflectedField(const ReflectedField&) = default;
    ReflectedField& operator=(const ReflectedField&) = default;
    virtual ~ReflectedField() = default;

    /// Address of the field inside object.
    virtual void* GetPtr(void* object) const { return static_cast<char*>(object) + offset; }
    /// Address of the field inside object.
    virtual const void* GetPtr(const void* object) const { return static_cast<const char*>(object) + offset; }

    /// Attaches a new A built from the arguments, lets it adjust this field, returns the field.
    template <class A, class... Args>
    ReflectedField& AddAttribute(Args&&... args)
    {
        static_assert(std::is_base_of_v<FieldAttribute, A>, "field attributes derive from FieldAttribute");
        A* attribute = qx::reflection::NewPermanent<A>(std::forward<Args>(args)...);
        attributes.push_back(attribute);
        attribute->OnAssignedTo(this);
        return *this;
    }

    ReflectedTypeBase* type = nullptr;
    std::string name;
    size_t offset = 0;
    bool isOwningObject = false;
    bool isDependOnObject = false;
    std::vector<FieldAttribute*> attributes;
};

namespace qx::reflection
{
using FieldNode = LinkedList<ReflectedField>::Node;
}

/// The interface of every type object.
class ReflectedTypeBase
{
public:
    enum FLAGS : uint8_t
    {
        none = 0,
        isSharedPtr = 1,
        isQxVector = 2,
        isEnum = 4,
        isTriviallyDestructable = 8,
        isInitialized = 16,
    };

    /// A type object without parent, fields, methods and attributes. A type built without an
    /// alignment is taken as pointer-aligned.
    ReflectedTypeBase(const char* name, size_t size, bool isTriviallyDestructable,
                      size_t alignment = alignof(void*));
    virtual ~ReflectedTypeBase();
    ReflectedTypeBase(const ReflectedTypeBase&) = delete;
    ReflectedTypeBase& operator=(const ReflectedTypeBase&) = delete;

    /// Constructs a default value in the storage at value.
    virtual void Construct(void* value) const;
    /// Destroys the value in place.
    virtual void Destruct(void* value) const;
    /// Assigns a copy of src to the existing value dst.
    virtual void CopyAssign(void* dst, const void* src) const;
    /// Writes the value's text form at the serializer's node; false when it could not.
    virtual bool Serialize(TextSerializer& serializer, const void* value) const;
    /// Reads the value from the serializer's node; false when it could not.
    virtual bool Deserialize(const TextSerializer& serializer, void* value) const;
    /// Appends the value's binary form; false when it could not.
    virtual bool Serialize(BinarySerializer& serializer, const void* value) const;
    /// Reads the value's binary form; false on short or damaged input.
    virtual bool Deserialize(const BinarySerializer& serializer, void* value) const;
    /// A new default value owned by a shared pointer; empty when storage cannot be had.
    virtual std::shared_ptr<void> MakeShared() const;
    /// Runs the value's after-load callback when its class has one.
    virtual void CallOnAfterDeserializeCallback(void* value) const;
    /// Runs the value's before-load callback when its class has one.
    virtual void CallOnBeforeDeserializeCallback(void* value) const;

    bool IsSharedPtr() const { return HasFlag(isSharedPtr); }
    bool IsQxVector() const { return HasFlag(isQxVector); }
    bool IsEnum() const { return HasFlag(isEnum); }
    bool IsTriviallyDestructable() const { return HasFlag(isTriviallyDestructable); }
    bool IsInitialized() const { return HasFlag(isInitialized); }
    bool HasFlag(FLAGS flag) const { return (flags & flag) != 0; }
    void SetFlag(FLAGS flag) { flags = static_cast<FLAGS>(flags | flag); }
    size_t SizeOf() const { return m_size; }
    size_t AlignOf() const { return m_alignment; }
    const char* GetName() const { return __name__; }
    ReflectedTypeBase* GetParentType() const { return __parentType__; }
    const std::vector<ReflectedMethod>& GetMethods() const { return methods; }

    /// The first class attribute (own before inherited) whose type is exactly attributeType.
    ClassAttribute* FindAttribute(const ReflectedTypeBase* attributeType) const;
    /// Whether a value of type from may be used where to is expected.
    static bool IsAssignable(const ReflectedTypeBase* to, const ReflectedTypeBase* from);

    /// Writes every field, in list order, as the map of the serializer's node.
    bool SerializeFields(TextSerializer& serializer, const void* value) const;
    /// Reads every field present in the serializer's map node.
    bool DeserializeFields(const TextSerializer& serializer, void* value) const;
    /// Appends every field's binary form in list order.
    bool SerializeFields(BinarySerializer& serializer, const void* value) const;
    /// Reads every field's binary form in list order.
    bool DeserializeFields(const BinarySerializer& serializer, void* value) const;

    /// Attaches a new class attribute A built from the arguments; returns this type.
    template <class A, class... Args>
    ReflectedTypeBase& AddEditorAttribute(Args&&... args)
    {
        AddAttributeInternal<A>(std::forward<Args>(args)...);
        return *this;
    }
    /// Attaches a new class attribute A built from the arguments; returns the attribute.
    template <class A, class... Args>
    A* AddAttributeInternal(Args&&... args)
    {
        static_assert(std::is_base_of_v<ClassAttribute, A>, "class attributes derive from ClassAttribute");
        A* attribute = qx::reflection::NewPermanent<A>(std::forward<Args>(args)...);
        attributes.push_back(attribute);
        return attribute;
    }

    std::vector<ClassAttribute*> attributes;
    qx::reflection::LinkedList<ReflectedField> fields;
    std::vector<ReflectedMethod> methods;
    /// The nodes holding the copies of the parent's fields, one block.
    std::unique_ptr<qx::reflection::FieldNode[]> parentDataBlob;
    ReflectedTypeBase* __parentType__ = nullptr;
    const char* __name__ = "";
    size_t m_size = 0;
    size_t m_alignment = alignof(void*);
    FLAGS flags = none;
    /// True while the class's own registration runs; completion waits until it ends.
    bool registrationRunning = false;
};

/// A class that writes and reads its own text and binary form instead of the field-wise one.
class ISerializable
{
public:
    virtual ~ISerializable() = default;
    /// Reads the object from the serializer's node.
    virtual bool Deserialize(const TextSerializer& serializer) = 0;
    /// Writes the object at the serializer's node.
    virtual bool Serialize(TextSerializer& serializer) const = 0;
    /// Reads the object's binary form.
    virtual bool Deserialize(const BinarySerializer& serializer) = 0;
    /// Appends the object's binary form.
    virtual bool Serialize(BinarySerializer& serializer) const = 0;
};

/// A class called after it has been read in place.
class IOnAfterDeserializeCallback
{
public:
    virtual ~IOnAfterDeserializeCallback() = default;
    /// Called once the object's fields and references are set.
    virtual void OnAfterDeserializeCallback() = 0;
};

/// A class called before it is read in place.
class IOnBeforeDeserializeCallback
{
public:
    virtual ~IOnBeforeDeserializeCallback() = default;
    /// Called before the object's fields are read.
    virtual void OnBeforeDeserializeCallback() = 0;
};
