#pragma once
// Health: the hit points of a creature (the player, every zombie). Bullets, grenades and zombie
// attacks take points away with DoDamage, which also stamps the scene time of the hit; the
// player's regeneration adds them back with DoHeal. The amount always stays between 0 and the
// maximum, and the maximum is the amount the component had when it was last enabled, so the
// stored "amount" of a prefab is also its creature's maximum. Nothing happens per tick and no
// event is raised: callers poll IsDead.

#include "scene/Component.h"

#include <cstdint>

class Health : public Component
{
    REFLECTED_CLASS(Health, Component)

public:
    ~Health() override = default;

    /// Takes the current amount as the maximum.
    void OnEnable() override;

    /// Subtracts damage (a negative one heals) within 0 and the maximum and stamps the scene
    /// time; nothing while invulnerable.
    void DoDamage(int damage);
    /// Adds heal within 0 and the maximum; no time stamp, invulnerable or not.
    void DoHeal(int heal);
    /// True when no hit points are left.
    bool IsDead() const { return amount <= 0; }

    int32_t GetAmount() const { return amount; }
    int32_t GetMaxAmount() const { return maxAmount; }
    /// The scene time in seconds of the last damage applied; -100 before any.
    float GetLastDamageTime() const { return lastDamageTime; }
    /// Makes damage ignored (true) or applied again (false).
    void SetInvinsible(bool invinsible) { isInvinsible = invinsible; }

    int32_t maxAmount = 100;
    int32_t amount = 100;
    float lastDamageTime = -100.0f;
    bool isInvinsible = false;
};
