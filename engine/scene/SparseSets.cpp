// The scene's sets of game objects and components, with the slot kept in the member.

#include "scene/SparseSets.h"

#include "scene/GameObject.h"

namespace
{
/// Takes a free slot (or a new one) for a member at dense position denseIndex.
int32_t TakeSlot(std::vector<int32_t>& indices, int32_t& nextFreeIndex, int32_t denseIndex)
{
    int32_t slot;
    // A free slot's entry in indices holds the next free slot instead of a dense position, and -1
    // ends the chain.
    if (nextFreeIndex >= 0)
    {
        slot = nextFreeIndex;
        // The link must be read here, before the entry is overwritten with denseIndex below.
        nextFreeIndex = indices[static_cast<size_t>(slot)];
    }
    else
    {
        slot = static_cast<int32_t>(indices.size());
        indices.push_back(0);
    }
    indices[static_cast<size_t>(slot)] = denseIndex;
    return slot;
}

/// Puts slot at the head of the chain of free slots.
void FreeSlot(std::vector<int32_t>& indices, int32_t& nextFreeIndex, int32_t slot)
{
    // With an empty chain, freeing slot 2 and then slot 5 leaves nextFreeIndex 5, indices[5] = 2
    // and indices[2] = -1, so slot 5 is handed out first.
    indices[static_cast<size_t>(slot)] = nextFreeIndex;
    nextFreeIndex = slot;
}
} // namespace

void SparseGameObjectsSet::Insert(const std::shared_ptr<GameObject>& go)
{
    if (!go)
        return;
    // The size before push_back is the position go is about to get.
    const int32_t slot = TakeSlot(indices, nextFreeIndex, static_cast<int32_t>(dense.size()));
    dense.push_back(go);
    go->sparseIndex[type] = static_cast<uint32_t>(slot);
}

void SparseGameObjectsSet::Remove(const std::shared_ptr<GameObject>& go)
{
    if (!go || !Contains(go.get()))
        return;
    const int32_t slot = static_cast<int32_t>(go->sparseIndex[type]);
    const int32_t d = indices[static_cast<size_t>(slot)];
    const size_t last = dense.size() - 1;
    // Removing A from {A, B, C} moves C to position 0 and writes 0 into C's entry of indices; C
    // keeps its slot, so its sparseIndex stays valid. When go is last, the pop alone is enough.
    if (static_cast<size_t>(d) != last)
    {
        dense[static_cast<size_t>(d)] = std::move(dense[last]);
        indices[dense[static_cast<size_t>(d)]->sparseIndex[type]] = d;
    }
    FreeSlot(indices, nextFreeIndex, slot);
    dense.pop_back();
    go->sparseIndex[type] = GameObject::kNoSlot;
}

void SparseGameObjectsSet::Clear()
{
    for (const std::shared_ptr<GameObject>& go : dense)
        if (go)
            go->sparseIndex[type] = GameObject::kNoSlot;
    dense.clear();
    indices.clear();
    // The chain must end with the table: a leftover head would make TakeSlot index into the
    // emptied indices.
    nextFreeIndex = -1;
}

bool SparseGameObjectsSet::Contains(const GameObject* go) const
{
    if (!go)
        return false;
    const uint32_t slot = go->sparseIndex[type];
    if (slot >= indices.size())
        return false;
    const int32_t d = indices[slot];
    // A freed slot's link can look like a valid dense position, so only the pointer comparison
    // proves membership.
    return d >= 0 && static_cast<size_t>(d) < dense.size() && dense[static_cast<size_t>(d)].get() == go;
}

void SparseComponentsSet::Insert(Component* component)
{
    const int32_t slot = TakeSlot(indices, nextFreeIndex, static_cast<int32_t>(dense.size()));
    dense.push_back(component);
    component->sparseIndex[type] = static_cast<uint32_t>(slot);
}

void SparseComponentsSet::Remove(Component* component)
{
    // The lookup also filters out null and non-members, so the slot read below is a live one.
    const int32_t d = DenseIndexOf(component);
    if (d < 0)
        return;
    const int32_t slot = static_cast<int32_t>(component->sparseIndex[type]);
    const size_t last = dense.size() - 1;
    if (static_cast<size_t>(d) != last)
    {
        dense[static_cast<size_t>(d)] = dense[last];
        indices[dense[static_cast<size_t>(d)]->sparseIndex[type]] = d;
    }
    FreeSlot(indices, nextFreeIndex, slot);
    dense.pop_back();
    component->sparseIndex[type] = Component::kNoSlot;
}

int32_t SparseComponentsSet::DenseIndexOf(const Component* component) const
{
    if (!component)
        return -1;
    const uint32_t slot = component->sparseIndex[type];
    if (slot >= indices.size())
        return -1;
    const int32_t d = indices[slot];
    // As in Contains, the entry may be a free-chain link, so range and pointer are both checked.
    if (d < 0 || static_cast<size_t>(d) >= dense.size() || dense[static_cast<size_t>(d)] != component)
        return -1;
    return d;
}
