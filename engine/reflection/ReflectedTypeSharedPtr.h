#pragma once
// The type object of a shared pointer to an object of a reflected class, named
// "shared_ptr<" + class name + ">". One class serves every element type, also those the type
// registry only meets at run time, so values are handled through std::shared_ptr<void>:
// every std::shared_ptr<C> has the same layout (object pointer, control block), and the
// control block alone decides how the object is released.

#include "reflection/ReflectedTypeBase.h"

#include <memory>

class ReflectedTypeSharedPtrBase : public ReflectedTypeBase
{
public:
    ReflectedTypeSharedPtrBase(const char* name, size_t size, size_t alignment = alignof(void*));

    /// An empty pointer.
    void Construct(void* value) const override;
    /// Drops the strong reference.
    void Destruct(void* value) const override;
    /// The destination drops its old reference and shares the source's object.
    void CopyAssign(void* dst, const void* src) const override;
    using ReflectedTypeBase::Serialize;
    using ReflectedTypeBase::Deserialize;
    /// Writes the reference text of the object (queued with the document).
    bool Serialize(TextSerializer& serializer, const void* value) const override;
    /// Reads the reference text and hands it to the document's loading handle, which sets
    /// the pointer once the objects of the load exist.
    bool Deserialize(const TextSerializer& serializer, void* value) const override;

    /// The class pointed to.
    ReflectedTypeBase* GetElementType() const { return m_elementType; }

    /// The value viewed as the untyped pointer it is laid out as.
    static std::shared_ptr<void>& AsUntyped(void* value) { return *static_cast<std::shared_ptr<void>*>(value); }
    /// The value viewed as the untyped pointer it is laid out as.
    static const std::shared_ptr<void>& AsUntyped(const void* value)
    {
        return *static_cast<const std::shared_ptr<void>*>(value);
    }

    ReflectedTypeBase* m_elementType = nullptr;
};
