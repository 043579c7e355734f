#pragma once
// BoolArray: a growable array of bools stored one byte per element, for reflected fields that
// hold a list of switches. std::vector<bool> packs its bits and hands out proxies instead of
// addresses, so the serializers and the inspector cannot walk it; this array can, through its
// type object "vector<bool>" (an array type object of element type bool, with the "size"
// method of every array), and its text form is a sequence of true/false items.
//
//     BoolArray flags = {true, false};
//     flags.resize(4);          // true, false, false, false
//     flags[3] = true;

#include <cstddef>
#include <initializer_list>
#include <memory>

class ReflectedTypeBase;

class BoolArray
{
public:
    using ReflectedSelf = BoolArray;

    BoolArray() = default;
    BoolArray(std::initializer_list<bool> values);
    BoolArray(const BoolArray& other);
    BoolArray(BoolArray&& other) noexcept;
    BoolArray& operator=(const BoolArray& other);
    BoolArray& operator=(BoolArray&& other) noexcept;
    ~BoolArray() = default;

    /// The type object "vector<bool>", built on the first call.
    static ReflectedTypeBase* TypeOf();

    /// Number of elements.
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    /// Address of the first element (null while nothing was ever stored).
    bool* data() { return m_data.get(); }
    const bool* data() const { return m_data.get(); }
    bool& operator[](size_t index) { return m_data[index]; }
    const bool& operator[](size_t index) const { return m_data[index]; }
    bool* begin() { return m_data.get(); }
    bool* end() { return m_data.get() + m_size; }
    const bool* begin() const { return m_data.get(); }
    const bool* end() const { return m_data.get() + m_size; }

    /// Grows the storage to exactly count when it is too small and sets every new element to
    /// false; a smaller count only shortens the array.
    void resize(size_t count);
    /// Appends one element (the storage doubles when full).
    void push_back(bool value);
    void clear() { m_size = 0; }

    bool operator==(const BoolArray& other) const;
    bool operator!=(const BoolArray& other) const { return !(*this == other); }

private:
    void Reallocate(size_t capacity);

    std::unique_ptr<bool[]> m_data;
    size_t m_size = 0;
    size_t m_capacity = 0;
};
