#pragma once
// The scene's sparse sets: dense arrays walked in order whose members keep their own slot
// (in their sparseIndex), so that a member is added and removed in constant time without a
// search. SparseGameObjectsSet holds game objects by shared pointer (the scene's set of all
// objects and its set of active ones); SparseComponentsSet holds the enabled components of
// one class for one kind of update by plain pointer (their game objects own them). Removing
// a member moves the last member into its place; freed slots are reused, last freed first.

#include "scene/Component.h"

#include <cstdint>
#include <memory>
#include <vector>

class GameObject;

/// A set of game objects; type names the entry of GameObject::sparseIndex that holds the slot.
class SparseGameObjectsSet
{
public:
    explicit SparseGameObjectsSet(int32_t inType)
        : type(inType)
    {
    }

    /// Adds go (null is ignored); go must not be a member yet.
    void Insert(const std::shared_ptr<GameObject>& go);
    /// Removes go (null is ignored) and clears its slot; go must be a member.
    void Remove(const std::shared_ptr<GameObject>& go);
    /// Releases every member and clears their slots.
    void Clear();
    /// True when go holds a slot of this set.
    bool Contains(const GameObject* go) const;

    int32_t type = 0;
    int32_t nextFreeIndex = -1;
    std::vector<std::shared_ptr<GameObject>> dense;
    std::vector<int32_t> indices;
};

/// The enabled components of one class for one kind of update.
class SparseComponentsSet
{
public:
    SparseComponentsSet() = default;
    explicit SparseComponentsSet(Component::SparseIndex::Enum inType)
        : type(inType)
    {
    }

    /// Adds component, which must not be a member yet.
    void Insert(Component* component);
    /// Removes component and clears its slot; a component without a slot here is ignored.
    void Remove(Component* component);
    /// The dense position of component, or -1 when it holds no slot here.
    int32_t DenseIndexOf(const Component* component) const;

    Component::SparseIndex::Enum type = Component::SparseIndex::Update;
    int32_t nextFreeIndex = -1;
    std::vector<Component*> dense;
    std::vector<int32_t> indices;
};
