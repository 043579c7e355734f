#pragma once
// qx::sparse_set: a dense array of members walked in order, with handles that stay valid
// while other members come and go. A handle is a slot of a second array that holds the
// member's dense position; free slots form a chain, so adding and removing are constant
// time and freed handles are reused, last freed first. Removing a member moves the last
// member into its dense place (the moved member keeps its handle). The octree keeps its
// elements in one; the scene's sets of game objects and components follow the same scheme
// with the slot kept inside the member.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace qx
{
template <typename T>
class sparse_set
{
public:
    struct TNode
    {
        T obj;
        uint32_t sparseIndex; ///< The member's slot in indices.
    };

    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    /// Stores a copy of value and returns its handle.
    uint32_t insert(const T& value)
    {
        uint32_t slot;
        if (nextFreeIndex != kNone)
        {
            slot = nextFreeIndex;
            nextFreeIndex = indices[slot];
        }
        else
        {
            slot = static_cast<uint32_t>(indices.size());
            indices.push_back(0);
        }
        indices[slot] = static_cast<uint32_t>(dense.size());
        dense.push_back(TNode{value, slot});
        return slot;
    }

    /// Removes the member of handle; a handle that holds no member is ignored.
    void remove(uint32_t handle)
    {
        if (!contains(handle))
            return;
        const uint32_t d = indices[handle];
        if (d + 1 != dense.size())
        {
            dense[d] = std::move(dense.back());
            indices[dense[d].sparseIndex] = d;
        }
        indices[handle] = nextFreeIndex;
        nextFreeIndex = handle;
        dense.pop_back();
    }

    /// True when handle holds a member.
    bool contains(uint32_t handle) const
    {
        if (handle >= indices.size())
            return false;
        const uint32_t d = indices[handle];
        return d < dense.size() && dense[d].sparseIndex == handle;
    }

    /// The member of handle (which must hold one).
    T& operator[](uint32_t handle) { return dense[indices[handle]].obj; }
    /// The member of handle (which must hold one).
    const T& operator[](uint32_t handle) const { return dense[indices[handle]].obj; }
    /// The number of members.
    size_t size() const { return dense.size(); }
    /// True without members.
    bool empty() const { return dense.empty(); }
    /// Removes every member and forgets every handle.
    void clear()
    {
        dense.clear();
        indices.clear();
        nextFreeIndex = kNone;
    }

    uint32_t nextFreeIndex = kNone; ///< First free slot of indices; kNone when none is free.
    std::vector<TNode> dense;       ///< The members in iteration order.
    std::vector<uint32_t> indices;  ///< Dense position of a used slot, next free slot of a free one.
};
} // namespace qx
