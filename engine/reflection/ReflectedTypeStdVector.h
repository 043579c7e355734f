#pragma once
// Type objects of growable arrays (std::vector). ReflectedTypeStdVectorBase lets the
// serializers, the inspector and Lua walk any array through its element type and element
// size; ReflectedTypeStdVector<T> is the one instance per element type, made on first use by
// GetReflectedType and named "vector<" + element name + ">".

#include "reflection/ReflectedTypeBase.h"

#include <cstddef>
#include <new>
#include <vector>

/// The type object of a growable array, independent of the element type.
class ReflectedTypeStdVectorBase : public ReflectedTypeBase
{
public:
    ReflectedTypeStdVectorBase(const char* name, size_t size, size_t alignment = alignof(void*));

    using ReflectedTypeBase::Serialize;
    using ReflectedTypeBase::Deserialize;
    /// Writes the elements as a sequence, each in its element type's text form.
    bool Serialize(TextSerializer& serializer, const void* value) const override;
    /// Resizes to the sequence's length and reads each element; a node that is not a
    /// sequence leaves the array unchanged.
    bool Deserialize(const TextSerializer& serializer, void* value) const override;

    /// Resizes the array to count elements (new ones default, scalars zero).
    virtual void Resize(void* value, size_t count) const = 0;
    /// Number of elements.
    virtual size_t GetCount(const void* value) const = 0;
    /// Address of the first element (null for an empty array).
    virtual void* GetData(void* value) const = 0;
    /// Address of the first element (null for an empty array).
    virtual const void* GetData(const void* value) const = 0;

    /// The type of the elements.
    ReflectedTypeBase* GetElementType() const { return m_elementType; }
    /// Number of elements.
    size_t GetSize(const void* value) const { return GetCount(value); }
    /// Address of element index; null (with an error) when index is out of range.
    void* GetElement(void* value, size_t index) const;
    /// Address of element index; null (with an error) when index is out of range.
    const void* GetElement(const void* value, size_t index) const;
    /// Copy-assigns element onto element index (nothing, with an error, when out of range).
    void SetElement(void* value, size_t index, const void* element) const;

    ReflectedTypeBase* m_elementType = nullptr;
};

/// The type object of std::vector<T>.
template <class T>
class ReflectedTypeStdVector final : public ReflectedTypeStdVectorBase
{
    using Vector = std::vector<T>;

public:
    ReflectedTypeStdVector()
        : ReflectedTypeStdVectorBase("", sizeof(Vector), alignof(Vector))
    {
    }

    void Construct(void* value) const override { ::new (value) Vector(); }
    void Destruct(void* value) const override { static_cast<Vector*>(value)->~Vector(); }
    void CopyAssign(void* dst, const void* src) const override
    {
        *static_cast<Vector*>(dst) = *static_cast<const Vector*>(src);
    }
    void Resize(void* value, size_t count) const override { static_cast<Vector*>(value)->resize(count); }
    size_t GetCount(const void* value) const override { return static_cast<const Vector*>(value)->size(); }
    void* GetData(void* value) const override { return static_cast<Vector*>(value)->data(); }
    const void* GetData(const void* value) const override { return static_cast<const Vector*>(value)->data(); }
};
