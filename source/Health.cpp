// Health: clamped damage and healing, and the time stamp of the last damage.

#include "Health.h"

#include "scene/Time.h"

#include <algorithm>
#include <cstdint>

namespace
{
// value within 0 and max, computed wide so that no sum overflows (a negative max: 0).
int32_t ClampAmount(int64_t value, int32_t max)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, 0, std::max(max, 0)));
}
} // namespace

void Health::OnEnable()
{
    maxAmount = amount;
}

void Health::DoDamage(int damage)
{
    if (isInvinsible)
        return;
    amount = ClampAmount(int64_t{amount} - damage, maxAmount);
    // A creature outside any scene has no clock to stamp the hit with: the stamp stays.
    if (const SceneTime* clock = SceneSystem<SceneTime>::Get(this))
        lastDamageTime = static_cast<float>(clock->time());
}

void Health::DoHeal(int heal)
{
    amount = ClampAmount(int64_t{amount} + heal, maxAmount);
}

REFLECT_BEGIN(Health)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_FIELD(amount);
REFLECT_END()
