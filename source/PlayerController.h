#pragma once
// PlayerController: the component on the player's object. It keeps the player's equipment: one
// private copy per gun asset handed to it (the start gun always first, the newest gun with
// ammunition being the current one), the grenades left, and whether the level was won and when.
// Every fixed tick it lets the zombies within reach attack, moves the body along the move axes
// relative to the camera's heading, turns it towards the cursor on the ground plane or along the
// look stick, fires the current gun while "Shoot" is held (shot sounds, a flickering muzzle light
// that fades out between shots), throws grenades at the point under the cursor, writes the
// current gun's ammunition into the displays tagged "PlayerBulletsUIText", offers god mode's
// jump, sprint and kill-all keys, regenerates the player's health after a quiet spell, turns the
// player into a loose body when its health runs out (Space or "Shoot" then reloads the level
// once), drives the damage and win overlays and plays a footstep every 2 units walked. Aiming goes
// through the camera's fixed-tick conversions, so a recording aims alike headless and under any
// frame rate. The level scenario hands out guns and grenades at checkpoints and declares the win.
//
//     player->AddGun(shotgunAsset);   // a copy with full magazine, or more ammunition for it
//     player->GetCurrentGun();        // the newest gun that still has ammunition

#include "scene/Component.h"

#include "math/Vector3.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class AudioClip;
class AudioSourceComponent;
class Health;
class RigidBody;
class UIText;
class GameObject;
class Gun;
class PostProcessingEffect;

class PlayerController : public Component
{
    REFLECTED_CLASS(PlayerController, Component)

public:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    /// Gives the player a copy of gun, or adds the asset's starting ammunition to the copy it has.
    void AddGun(std::shared_ptr<Gun> gun);
    /// Adds grenadesCount grenades.
    void AddGrenades(int32_t grenadesCount);
    /// Sets the grenades left.
    void SetGrenadesCount(int32_t count) { grenadesCount = count; }
    int32_t GetGrenadesCount() const { return grenadesCount; }
    /// The first call marks the level won at the scene's current time; later calls do nothing.
    void SetWon();
    bool IsWon() const { return won; }
    float GetWinTime() const { return winTime; }
    /// The newest gun that has ammunition; null when none has any.
    std::shared_ptr<Gun> GetCurrentGun() const;
    bool IsDead() const { return isDead; }
    /// True once a dead player asked for the level to be loaded again.
    bool IsRestarting() const { return isRestarting; }
    float GetDefaultSpeed() const { return defaultSpeed; }
    /// The display text of a gun with magazine count m and reserve r: empty with an infinite
    /// magazine, "m" with an infinite reserve, else "m / r".
    static std::string AmmoText(int32_t m, int32_t r);
    /// The player's gun copies in the order they were first given.
    const std::vector<std::shared_ptr<Gun>>& GetGuns() const { return guns; }
    /// The muzzle light instance while enabled; null without shootingLightPrefab.
    const std::shared_ptr<GameObject>& GetShootingLight() const { return shootingLight; }
    /// True while the look follows the mouse cursor rather than the look stick.
    bool IsLookingAtMouse() const { return lookAtMouse; }

    float speed = 1.0f;
    float bulletSpeed = 10.0f;
    float jumpVelocity = 10.0f;
    float jumpPushImpulse = 100.0f;
    float jumpPushRadius = 5.0f;
    float bulletSpawnOffset = 1.0f;
    qx::Vector3 shootingLightOffset = qx::Vector3(0.0f, 0.0f, 0.0f);
    float healPerSecond = 1.0f;
    float healDelay = 5.0f;
    std::vector<std::shared_ptr<AudioClip>> shootingSounds;
    std::vector<std::shared_ptr<AudioClip>> footstepSounds;
    std::shared_ptr<GameObject> shootingLightPrefab;
    std::shared_ptr<Gun> startGun;
    std::shared_ptr<GameObject> grenadePrefab;
    std::shared_ptr<PostProcessingEffect> postprocessingEffect;

private:
    /// The scene time of the player's scene, 0 outside one.
    float SceneNow() const;
    /// The length of the scene's fixed tick.
    float SceneDelta() const;
    /// Asks every zombie within 1.5 of the player to attack.
    void UpdateZombiesAttacking();
    /// Drives the body along the move axes, turned by the main camera's heading, at speed.
    void UpdateMovement();
    /// Turns the body towards the cursor on the horizontal plane through it, or along the stick.
    void UpdateLook();
    /// Pulls or releases the current gun's trigger, fires it, and plays the shot and its light.
    void UpdateShooting();
    /// Throws a grenade at the point under the cursor (G held, or the right button pressed).
    void UpdateGrenading();
    /// Records a footstep every 2 units walked and plays one of footstepSounds.
    void UpdateFootsteps();
    /// Places the muzzle light and gives it a flickering colour and radius.
    void SetRandomShootingLight();
    /// Moves the muzzle light's colour towards black; off once it is dark.
    void FadeAwayShootingLight();
    /// Black, radius 0.
    void DisableShootingLight();
    /// Writes the current gun's ammunition into the displays; R reloads that gun.
    void UpdateAmmoDisplays();
    void UpdateHealth();
    /// God mode's debug abilities: triple speed with left Shift, left Shift+K kills every other creature.
    void UpdateGodMode();
    /// True in god mode once jumpDelay has passed since the last jump.
    bool CanJump() const;
    void Jump();
    /// Lets the player fall over as a loose body.
    void OnDeath();

    std::vector<std::shared_ptr<UIText>> buttetsOutputTexts;
    std::shared_ptr<RigidBody> rigidBody;
    std::shared_ptr<Health> health;
    std::shared_ptr<AudioSourceComponent> audioSource;
    std::shared_ptr<GameObject> shootingLight;
    qx::Vector3 prevFootstepPos = qx::Vector3(0.0f, 0.0f, 0.0f);
    float prevHealTime = -1000.0f;
    float lastJumpTime = 0.0f;
    float jumpDelay = 0.25f;
    bool isDead = false;
    bool isRestarting = false;
    float defaultSpeed = 1.0f;
    std::unordered_map<std::shared_ptr<Gun>, std::shared_ptr<Gun>> gunTemplateToAvailableGun;
    std::vector<std::shared_ptr<Gun>> guns;
    int32_t grenadesCount = 0;
    bool won = false;
    float winTime = 0.0f;
    bool lookAtMouse = false;
};
