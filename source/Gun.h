#pragma once
// Gun: the tuning and the live state of one weapon, an asset. Each fixed tick its owner sets the
// trigger and calls Update with the muzzle's matrix; Update counts the shot cool-down and the
// magazine reload down, decides whether a shot goes off and hands that shot's bullets to the
// scene's BulletSystem. Owners fire private copies made with Object::Instantiate, whose load
// gives them a full magazine and their starting ammunition; the asset itself stays untouched.
//
//     gun->PullTrigger();
//     if (gun->Update(muzzle->GetMatrix(), scene)) { /* recoil, muzzle flash */ }

#include "math/Color.h"
#include "math/Matrix4.h"
#include "math/Vector3.h"
#include "reflection/ReflectedTypeBase.h"
#include "serialization/Object.h"

#include <cstdint>
#include <limits>
#include <memory>

class Scene;

class Gun : public Object, public IOnAfterDeserializeCallback
{
    REFLECTED_CLASS(Gun, Object)

public:
    /// The ammunition that never runs out.
    static constexpr int32_t kInfiniteAmmo = std::numeric_limits<int32_t>::max();

    /// Starts with a full magazine and the starting ammunition (negative: infinite).
    void OnAfterDeserializeCallback() override;

    void PullTrigger() { isTriggerPulled = true; }
    void ReleaseTrigger() { isTriggerPulled = false; }
    const Color& GetBulletColor() const { return bulletColor; }
    /// True while ammunition is left.
    bool HasAmmo() const { return currentAmmo > 0; }
    /// The starting ammunition as stored.
    int32_t GetInitialAmmo() const { return ammo; }
    /// Adds ammunition; infinite stays infinite, and a finite sum stops just below infinite.
    void AddAmmo(int amount);
    int32_t GetCurrentAmmo() const { return currentAmmo; }
    /// The rounds in the magazine (all ammunition for a gun without a magazine).
    int32_t GetCurrentAmmoInMagazine() const;
    /// The rounds outside the magazine (infinite when the ammunition is).
    int32_t GetCurrentAmmoNotInMagazine() const;
    /// Starts a magazine reload unless the magazine is full or nothing is left to load.
    void Reload();
    /// Runs this tick's timers and fires when the trigger allows; true when a shot went off.
    bool Update(const qx::Matrix4& bulletSpawnMatrix, const std::shared_ptr<Scene>& scene);

    /// The direction of one bullet in the gun's frame (forward +z): two draws of the shared
    /// generator, tilted within half the spread cone and flattened vertically.
    static qx::Vector3 SpreadDirection(float spread, float spreadPow);

    bool isTriggerPulled = false;
    bool wasTriggerPulled = false;
    int32_t currentShotsInMagazine = 0;
    float bulletReloadingTimer = 0.0f;
    float magazineReloadingTimer = 0.0f;
    int32_t currentAmmo = 0;

    bool shootOnlyOnTrigger = false;
    float shotsPerSecond = 1.0f;
    float reloadingTime = 0.0f;
    int32_t shotsInMagazine = 1;
    float spread = 0.0f;
    float spreadPow = 1.0f;
    float bulletSpeed = 1.0f;
    int32_t bulletsInShot = 1;
    Color bulletColor = Color(1.0f, 1.0f, 1.0f, 1.0f);
    int32_t ammo = kInfiniteAmmo;
};
