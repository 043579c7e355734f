// Guns: the shot timers, the magazine, ammunition bookkeeping and the spread of each bullet.

#include "Gun.h"

#include "BulletSystem.h"

#include "core/StringUtils.h"
#include "math/Mathf.h"
#include "math/Quaternion.h"
#include "math/Random.h"
#include "render/Dbg.h"
#include "scene/Scene.h"
#include "scene/Time.h"

#include <algorithm>

void Gun::OnAfterDeserializeCallback()
{
    currentShotsInMagazine = shotsInMagazine;
    currentAmmo = ammo >= 0 && ammo < kInfiniteAmmo ? ammo : kInfiniteAmmo;
}

void Gun::AddAmmo(int amount)
{
    if (amount == kInfiniteAmmo || currentAmmo == kInfiniteAmmo)
    {
        currentAmmo = kInfiniteAmmo;
        return;
    }
    // Summed wide: a sum past the top would wrap, and one landing on the top would read as
    // infinite, so finite ammunition stops one short of it.
    const int64_t sum = int64_t{currentAmmo} + amount;
    currentAmmo = static_cast<int32_t>(std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(), kInfiniteAmmo - 1));
}

int32_t Gun::GetCurrentAmmoInMagazine() const
{
    return reloadingTime > 0.0f ? currentShotsInMagazine : currentAmmo;
}

int32_t Gun::GetCurrentAmmoNotInMagazine() const
{
    if (currentAmmo == kInfiniteAmmo)
        return kInfiniteAmmo;
    return reloadingTime > 0.0f ? currentAmmo - currentShotsInMagazine : 0;
}

void Gun::Reload()
{
    if (currentShotsInMagazine >= shotsInMagazine)
        return;
    if (currentAmmo == kInfiniteAmmo || (reloadingTime > 0.0f && currentAmmo > currentShotsInMagazine))
        magazineReloadingTimer = reloadingTime;
}

qx::Vector3 Gun::SpreadDirection(float spread, float spreadPow)
{
    const float spreadFactor = Mathf::Pow(Random::Range(0.0f, 1.0f), spreadPow);
    const float roll = Random::Range(0.0f, 1.0f) * 2.0f * Mathf::pi;
    const float tilt = Mathf::DegToRad(spreadFactor * spread * 0.5f);
    // Tilted about the local x axis, then rolled about the forward axis.
    const qx::Quaternion rotation =
        qx::Quaternion::FromAngleAxis(roll, qx::Vector3(0.0f, 0.0f, 1.0f)) * qx::Quaternion::FromEulerAngles(qx::Vector3(tilt, 0.0f, 0.0f));
    qx::Vector3 direction = rotation * qx::Vector3(0.0f, 0.0f, 1.0f);
    direction.y /= 5.0f;
    return direction;
}

namespace
{
// A timer counted down by whole fixed steps ends a rounding error short of zero: 0.1 s held as
// a float is 5e-9 s longer than six steps of 1/60 s, which without this slack would fire a
// 10-shots-a-second gun every seventh step (8.6 shots a second).
constexpr float kTimerTolerance = 1e-6f;
} // namespace

bool Gun::Update(const qx::Matrix4& bulletSpawnMatrix, const std::shared_ptr<Scene>& scene)
{
    const bool triggerJustPulled = !wasTriggerPulled && isTriggerPulled;
    wasTriggerPulled = isTriggerPulled;
    const double dt = Time::deltaTime();

    if (magazineReloadingTimer > 0.0f)
    {
        magazineReloadingTimer = static_cast<float>(magazineReloadingTimer - dt);
        if (magazineReloadingTimer > kTimerTolerance)
        {
            Dbg::Text(FormatString("Reloading: %d", static_cast<int>(magazineReloadingTimer)));
            return false;
        }
        bulletReloadingTimer = 0.0f;
        currentShotsInMagazine = std::min(currentAmmo, shotsInMagazine);
    }
    else if (bulletReloadingTimer > 0.0f)
    {
        bulletReloadingTimer = static_cast<float>(bulletReloadingTimer - dt);
        if (bulletReloadingTimer > kTimerTolerance)
            return false;
    }

    if (!isTriggerPulled || (shootOnlyOnTrigger && !triggerJustPulled))
        return false;
    if (currentAmmo <= 0)
        return false;

    if (bulletsInShot > 0)
    {
        BulletSystem* bullets = scene ? static_cast<BulletSystem*>(scene->GetSystem(BulletSystem::TypeOf())) : nullptr;
        const qx::Vector3 position = bulletSpawnMatrix.GetColumn(3).xyz();
        // The muzzle's rotation: its axes with the scale divided out.
        const qx::Vector3 scale = bulletSpawnMatrix.ScaleVector3D();
        qx::Matrix3 rotation = qx::Matrix4::ToRotationMatrix(bulletSpawnMatrix);
        for (int axis = 0; axis < 3; ++axis)
            if ((&scale.x)[axis] > 1e-6f)
                rotation.data_[axis] = rotation.data_[axis] / (&scale.x)[axis];
        for (int i = 0; i < bulletsInShot; ++i)
        {
            const qx::Vector3 direction = SpreadDirection(spread, spreadPow);
            const qx::Vector3 velocity = rotation * direction * bulletSpeed;
            if (bullets)
                bullets->CreateBullet(position, velocity, bulletColor);
            bulletReloadingTimer = 1.0f / std::max(shotsPerSecond, 0.00001f);
        }
    }

    if (currentAmmo != kInfiniteAmmo)
        --currentAmmo;
    if (currentShotsInMagazine-- <= 1)
        magazineReloadingTimer = reloadingTime;
    return true;
}

REFLECT_BEGIN(Gun)
REFLECT_FIELD(shootOnlyOnTrigger);
REFLECT_FIELD(shotsPerSecond);
REFLECT_FIELD(reloadingTime);
REFLECT_FIELD(shotsInMagazine);
REFLECT_FIELD(spread);
REFLECT_FIELD(spreadPow);
REFLECT_FIELD(bulletSpeed);
REFLECT_FIELD(bulletsInShot);
REFLECT_FIELD(bulletColor);
REFLECT_FIELD(ammo);
REFLECT_END()
