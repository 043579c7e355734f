#pragma once
// Bullet holes: every spark hit of the bullets adds a copy of the bullet-hole prefab, whose
// BulletDecal registers its game object with the scene's BulletDecalsSystem while it is enabled.
// When a new hole takes the count past 200, the oldest hole is removed from its scene; holes
// neither fade nor expire otherwise.

#include "core/System.h"
#include "scene/Component.h"

#include <deque>
#include <memory>

class GameObject;

/// The enabled bullet holes of one scene, oldest first. A double-ended queue: the hole the limit
/// retires is the first, and leaves in constant time.
class BulletDecalsSystem : public SceneSystem<BulletDecalsSystem>
{
    REFLECTED_CLASS(BulletDecalsSystem)

public:
    ~BulletDecalsSystem() override = default;

    /// True when hole is listed first, the next to go when the list overflows.
    bool IsOldest(const std::weak_ptr<GameObject>& hole) const;
    /// Makes the oldest hole the newest, as its leaving and coming back would: the bullet system
    /// moves that hole to a new hit instead of making a copy that pushes it out.
    void MoveOldestToNewest();

    std::deque<std::weak_ptr<GameObject>> decalObjects;
};

/// Marks a game object as a bullet hole counted against its scene's limit.
class BulletDecal : public Component
{
    REFLECTED_CLASS(BulletDecal, Component)

public:
    /// The most holes a scene keeps.
    static constexpr size_t maxDecals = 200;

    /// Appends the hole as the newest; removes the oldest from its scene past the limit.
    void OnEnable() override;
    /// Takes the hole out of the list, the others keeping their order.
    void OnDisable() override;
};
