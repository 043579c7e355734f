// The type-object base, the array and shared-pointer type objects and the process-lifetime
// keeper of reflection metadata.

#include "reflection/ReflectedTypeBase.h"

#include "core/Logging.h"
#include "reflection/ClassAttribute.h"
#include "reflection/ReflectedTypeSharedPtr.h"
#include "reflection/ReflectedTypeStdVector.h"

#include <cstddef>
#include <new>

namespace qx::reflection
{
void KeepForever(const void* object)
{
    // Never destroyed: what it holds must outlive every type object, also during exit.
    static std::vector<const void*>* kept = new std::vector<const void*>();
    kept->push_back(object);
}
} // namespace qx::reflection

ReflectedTypeBase::ReflectedTypeBase(const char* name, size_t size, bool isTriviallyDestructable, size_t alignment)
    : __name__(name ? name : "")
    , m_size(size)
    , m_alignment(alignment)
    , flags(isTriviallyDestructable ? ReflectedTypeBase::isTriviallyDestructable : none)
{
}

ReflectedTypeBase::~ReflectedTypeBase() = default;

void ReflectedTypeBase::Construct(void*) const {}
void ReflectedTypeBase::Destruct(void*) const {}
void ReflectedTypeBase::CopyAssign(void*, const void*) const {}
void ReflectedTypeBase::CallOnAfterDeserializeCallback(void*) const {}
void ReflectedTypeBase::CallOnBeforeDeserializeCallback(void*) const {}

// Every concrete type object gives its own text form (the field-wise one lives with the
// text serializer); one that does not fails with an error instead of writing or reading
// nothing. The binary forms, the base's and the field-wise one, live with the binary
// serializer (BinarySerializerTypes.cpp).
bool ReflectedTypeBase::Serialize(TextSerializer&, const void*) const
{
    LOG_ERROR("Type '%s' has no text form", GetName());
    return false;
}

bool ReflectedTypeBase::Deserialize(const TextSerializer&, void*) const
{
    LOG_ERROR("Type '%s' has no text form", GetName());
    return false;
}

std::shared_ptr<void> ReflectedTypeBase::MakeShared() const
{
    constexpr std::align_val_t alignment{alignof(std::max_align_t)};
    void* storage = ::operator new(m_size > 0 ? m_size : 1, alignment, std::nothrow);
    if (!storage)
        return {};
    Construct(storage);
    const ReflectedTypeBase* self = this;
    return std::shared_ptr<void>(storage, [self, alignment](void* value) {
        self->Destruct(value);
        ::operator delete(value, alignment);
    });
}

ClassAttribute* ReflectedTypeBase::FindAttribute(const ReflectedTypeBase* attributeType) const
{
    for (ClassAttribute* attribute : attributes)
        if (attribute && attribute->GetType() == attributeType)
            return attribute;
    return nullptr;
}

bool ReflectedTypeBase::IsAssignable(const ReflectedTypeBase* to, const ReflectedTypeBase* from)
{
    while (to && to->IsSharedPtr())
    {
        if (!from || !from->IsSharedPtr())
            return false;
        to = static_cast<const ReflectedTypeSharedPtrBase*>(to)->GetElementType();
        from = static_cast<const ReflectedTypeSharedPtrBase*>(from)->GetElementType();
    }
    if (!from)
        return false;
    for (const ReflectedTypeBase* type = from; type; type = type->__parentType__)
        if (type == to)
            return true;
    return false;
}

ReflectedTypeStdVectorBase::ReflectedTypeStdVectorBase(const char* name, size_t size, size_t alignment)
    : ReflectedTypeBase(name, size, false, alignment)
{
    SetFlag(isQxVector);
}

void* ReflectedTypeStdVectorBase::GetElement(void* value, size_t index) const
{
    const size_t count = GetCount(value);
    if (index >= count || !m_elementType)
    {
        LOG_ERROR("Element %zu of '%s' is out of range (size %zu)", index, GetName(), count);
        return nullptr;
    }
    return static_cast<char*>(GetData(value)) + index * m_elementType->SizeOf();
}

const void* ReflectedTypeStdVectorBase::GetElement(const void* value, size_t index) const
{
    return GetElement(const_cast<void*>(value), index);
}

void ReflectedTypeStdVectorBase::SetElement(void* value, size_t index, const void* element) const
{
    if (void* target = GetElement(value, index))
        m_elementType->CopyAssign(target, element);
}

ReflectedTypeSharedPtrBase::ReflectedTypeSharedPtrBase(const char* name, size_t size, size_t alignment)
    : ReflectedTypeBase(name, size, false, alignment)
{
    static_assert(sizeof(std::shared_ptr<void>) == sizeof(std::shared_ptr<ReflectedTypeBase>));
    SetFlag(isSharedPtr);
}

void ReflectedTypeSharedPtrBase::Construct(void* value) const
{
    ::new (value) std::shared_ptr<void>();
}

void ReflectedTypeSharedPtrBase::Destruct(void* value) const
{
    AsUntyped(value).~shared_ptr();
}

void ReflectedTypeSharedPtrBase::CopyAssign(void* dst, const void* src) const
{
    AsUntyped(dst) = AsUntyped(src);
}
