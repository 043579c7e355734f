// BoolArray and its type object "vector<bool>".

#include "builtin/BoolArray.h"

#include "reflection/Reflection.h"

#include <algorithm>
#include <new>
#include <string>
#include <utility>

// Implements a growable bool array with one byte per element, and the type object that lets
// reflection handle it through untyped pointers. Storage changes go through Reallocate, which
// keeps the first m_size elements; callers then fill new slots and set m_size. BoolArrayType
// forwards each virtual call to these methods, and TypeOf builds its single instance on first use.
BoolArray::BoolArray(std::initializer_list<bool> values)
{
    Reallocate(values.size());
    std::copy(values.begin(), values.end(), m_data.get());
    m_size = values.size();
}

BoolArray::BoolArray(const BoolArray& other)
{
    *this = other;
}

BoolArray::BoolArray(BoolArray&& other) noexcept
    : m_data(std::move(other.m_data))
    , m_size(std::exchange(other.m_size, 0))
    , m_capacity(std::exchange(other.m_capacity, 0))
{
}

BoolArray& BoolArray::operator=(const BoolArray& other)
{
    if (this == &other)
        return *this;
    // Storage that is already large enough is reused, so capacity never shrinks here.
    if (m_capacity < other.m_size)
        Reallocate(other.m_size);
    std::copy(other.begin(), other.end(), m_data.get());
    m_size = other.m_size;
    return *this;
}

BoolArray& BoolArray::operator=(BoolArray&& other) noexcept
{
    // Moving an array onto itself keeps its contents, because each exchange returns the old value
    // before it is assigned back.
    m_data = std::move(other.m_data);
    m_size = std::exchange(other.m_size, 0);
    m_capacity = std::exchange(other.m_capacity, 0);
    return *this;
}

void BoolArray::Reallocate(size_t capacity)
{
    // Needs capacity >= m_size, or the copy below overruns. Zero still allocates one byte, so
    // data() is non-null while m_capacity stays 0. New elements are uninitialised.
    std::unique_ptr<bool[]> storage(new bool[capacity > 0 ? capacity : 1]);
    if (m_data)
        std::copy(m_data.get(), m_data.get() + m_size, storage.get());
    m_data = std::move(storage);
    m_capacity = capacity;
}

void BoolArray::resize(size_t count)
{
    if (count > m_capacity)
        Reallocate(count);
    // Also clears leftovers from an earlier shrink: {true, true} after resize(1) and resize(2) is
    // {true, false}.
    if (count > m_size)
        std::fill(m_data.get() + m_size, m_data.get() + count, false);
    m_size = count;
}

void BoolArray::push_back(bool value)
{
    // From empty, capacity goes 0, 4, 8; after resize(5) on an empty array, the next push makes it
    // 10.
    if (m_size == m_capacity)
        Reallocate(m_capacity == 0 ? 4 : m_capacity * 2);
    m_data[m_size++] = value;
}

bool BoolArray::operator==(const BoolArray& other) const
{
    // The four-iterator form also compares lengths; capacity plays no part.
    return std::equal(begin(), end(), other.begin(), other.end());
}

namespace
{
/// The array type object over BoolArray: the serializers see an array of bool elements.
class BoolArrayType final : public ReflectedTypeStdVectorBase
{
public:
    BoolArrayType()
        : ReflectedTypeStdVectorBase("", sizeof(BoolArray))
    {
    }

    // Builds in memory the caller provides; Destruct ends the lifetime without freeing that
    // memory.
    void Construct(void* value) const override { ::new (value) BoolArray(); }
    void Destruct(void* value) const override { static_cast<BoolArray*>(value)->~BoolArray(); }
    void CopyAssign(void* dst, const void* src) const override
    {
        *static_cast<BoolArray*>(dst) = *static_cast<const BoolArray*>(src);
    }
    std::shared_ptr<void> MakeShared() const override { return std::make_shared<BoolArray>(); }
    void Resize(void* value, size_t count) const override { static_cast<BoolArray*>(value)->resize(count); }
    size_t GetCount(const void* value) const override { return static_cast<const BoolArray*>(value)->size(); }
    void* GetData(void* value) const override { return static_cast<BoolArray*>(value)->data(); }
    const void* GetData(const void* value) const override { return static_cast<const BoolArray*>(value)->data(); }
};

void BoolArraySizeInvoker(const uint8_t*, void* object, void* result, void* const*)
{
    if (object && result)
        *static_cast<int32_t*>(result) = static_cast<int32_t>(static_cast<const BoolArray*>(object)->size());
}
} // namespace

ReflectedTypeBase* BoolArray::TypeOf()
{
    static BoolArrayType* const type = [] {
        static BoolArrayType object;
        object.m_elementType = GetReflectedType<bool>();
        // Static because __name__ keeps only a pointer into this string.
        static const std::string name = ReflectUtils::MakeVectorTypeName(object.m_elementType);
        object.__name__ = name.c_str();
        qx::reflection::detail::BindVectorSizeMethod(object, &BoolArraySizeInvoker);
        ReflectUtils::EnsureInited(&object);
        return &object;
    }();
    return type;
}
