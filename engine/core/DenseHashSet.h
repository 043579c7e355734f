#pragma once
// A small open-addressing hash set for keys that are cheap to copy (views, ids, pointers).
// One key value is reserved to mark empty slots and can never be stored. Slots are probed
// from hash & (capacity - 1), the i-th collision moving i + 1 slots further, so that a
// power-of-two table is walked completely. The table doubles before an insertion of an
// absent key once it is three quarters full, and never shrinks except through Clear.
// There is no erase: the set is meant for data that only accumulates (interned texts, the
// binary writer's notes per object). Slots live in one block from calloc; when the empty key
// is all zero bytes (a null view, a null pointer) the block is used as it comes, so a large
// table costs no time until its slots are written: the system hands such a block out as
// untouched zero pages.

#include "core/Prefetch.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>

namespace qx
{

template <class Key, class Hash, class Equal>
class DenseHashSet
{
    static_assert(std::is_trivially_copyable_v<Key> && std::is_trivially_destructible_v<Key>,
                  "DenseHashSet keys are plain values: the slots are raw memory");

public:
    /// Creates a set of capacity slots (rounded up to a power of two, at least 1), all empty.
    explicit DenseHashSet(const Key& emptyKey, size_t capacity = 16, const Hash& hash = Hash(), const Equal& equal = Equal())
        : m_emptyKey(emptyKey)
        , m_hash(hash)
        , m_equal(equal)
    {
        Clear(capacity);
    }

    /// The stored element equal to key, or null when there is none.
    const Key* Find(const Key& key) const
    {
        if (IsEmptyKey(key))
            return nullptr;
        const size_t index = FindSlot(key, m_hash(key));
        return IsEmptyKey(m_slots[index]) ? nullptr : &m_slots[index];
    }

    /// True when an element equal to key is stored.
    bool Contains(const Key& key) const { return Find(key) != nullptr; }

    /// Asks the processor to fetch the first slot a key of this hash is probed at, so that a
    /// look-up made a little later does not wait for memory.
    void Prefetch(size_t hash) const { qx::Prefetch(&m_slots[hash & (m_capacity - 1)]); }

    /// The first slot a key of this hash is probed at (read after Prefetch fetched it, to
    /// fetch what the element there points to in turn).
    const Key& FirstProbedSlot(size_t hash) const { return m_slots[hash & (m_capacity - 1)]; }

    /// Stores key unless an equal element exists; returns the stored element, or null for the
    /// reserved empty key. The pointer stays valid until the table grows or is cleared.
    const Key* Insert(const Key& key)
    {
        return FindOrInsert(key, [&key]() { return key; });
    }

    /// Returns the element equal to probe; when absent, stores makeStored() instead, which
    /// must return a key equal to probe (a long-lived copy of it, for example). The probe is
    /// hashed once. Returns null for the reserved empty key.
    template <class MakeStored>
    const Key* FindOrInsert(const Key& probe, MakeStored&& makeStored)
    {
        if (IsEmptyKey(probe))
            return nullptr;
        const size_t hash = m_hash(probe);
        size_t index = FindSlot(probe, hash);
        if (!IsEmptyKey(m_slots[index]))
            return &m_slots[index];

        if (m_count >= m_capacity * 3 / 4)
        {
            Grow();
            index = FindSlot(probe, hash);
        }
        m_slots[index] = std::forward<MakeStored>(makeStored)();
        ++m_count;
        return &m_slots[index];
    }

    /// Removes every element and resets the table to capacity empty slots (rounded up to a
    /// power of two, at least 1).
    void Clear(size_t capacity)
    {
        m_slots.reset();
        m_capacity = std::bit_ceil(capacity < 1 ? size_t(1) : capacity);
        m_slots = MakeEmptySlots(m_capacity);
        m_count = 0;
    }

    /// Removes every element, keeping the slots (a set filled again and again to about the
    /// same size allocates nothing).
    void ClearKeepingSlots()
    {
        std::fill(m_slots.get(), m_slots.get() + m_capacity, m_emptyKey);
        m_count = 0;
    }

    /// Number of stored elements.
    size_t Size() const { return m_count; }
    /// Number of slots.
    size_t Capacity() const { return m_capacity; }

    /// True when slot index holds no element.
    bool IsSlotEmpty(size_t index) const { return IsEmptyKey(m_slots[index]); }
    /// The raw content of slot index (the empty key when unused); for diagnostics and tests.
    const Key& GetSlot(size_t index) const { return m_slots[index]; }

    /// Calls fn(const Key&) for every stored element, in slot order.
    template <class Fn>
    void ForEach(Fn&& fn) const
    {
        for (size_t i = 0; i < m_capacity; ++i)
        {
            if (!IsEmptyKey(m_slots[i]))
                fn(m_slots[i]);
        }
    }

private:
    struct FreeSlots
    {
        void operator()(Key* slots) const { std::free(slots); }
    };
    using Slots = std::unique_ptr<Key[], FreeSlots>;

    bool IsEmptyKey(const Key& key) const { return m_equal(key, m_emptyKey); }

    // count slots holding the empty key.
    Slots MakeEmptySlots(size_t count) const
    {
        Key* slots = static_cast<Key*>(std::calloc(count, sizeof(Key)));
        if (!slots)
            std::abort(); // out of memory: the end a growing std::vector would come to as well
        static constexpr unsigned char kZeroKey[sizeof(Key)] = {};
        if (std::memcmp(&m_emptyKey, kZeroKey, sizeof(Key)) != 0)
        {
            for (size_t i = 0; i < count; ++i)
                slots[i] = m_emptyKey;
        }
        return Slots(slots);
    }

    // The slot holding key, or the first empty slot of its probe sequence. The table always
    // keeps an empty slot, and the probe walks every slot of a power-of-two table.
    size_t FindSlot(const Key& key, size_t hash) const
    {
        const size_t mask = m_capacity - 1;
        size_t index = hash & mask;
        for (size_t probe = 0; probe < m_capacity; ++probe)
        {
            const Key& slot = m_slots[index];
            if (IsEmptyKey(slot) || m_equal(slot, key))
                return index;
            index = (index + probe + 1) & mask;
        }
        return index;
    }

    void Grow()
    {
        const size_t oldCapacity = m_capacity;
        Slots old = std::exchange(m_slots, MakeEmptySlots(oldCapacity * 2));
        m_capacity = oldCapacity * 2;
        for (size_t i = 0; i < oldCapacity; ++i)
        {
            if (!IsEmptyKey(old[i]))
                m_slots[FindSlot(old[i], m_hash(old[i]))] = old[i];
        }
    }

    Key m_emptyKey;
    Hash m_hash;
    Equal m_equal;
    Slots m_slots;
    size_t m_capacity = 0;
    size_t m_count = 0;
};

} // namespace qx
