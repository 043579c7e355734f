// The player's equipment: gun copies keyed by the asset they were made from, grenades, the win.

#include "PlayerController.h"

#include "Gun.h"
#include "PostProcessingEffect.h"

#include "audio/AudioClip.h"
#include "scene/GameObject.h"
#include "scene/Scene.h"
#include "scene/Time.h"

void PlayerController::AddGun(std::shared_ptr<Gun> gun)
{
    if (!gun)
        return;
    if (guns.empty() && gun != startGun)
        AddGun(startGun); // the start gun always comes first
    const auto found = gunTemplateToAvailableGun.find(gun);
    if (found != gunTemplateToAvailableGun.end())
    {
        found->second->AddAmmo(gun->GetInitialAmmo());
        return;
    }
    std::shared_ptr<Gun> copy = Object::Instantiate<Gun>(gun);
    if (!copy)
        return;
    gunTemplateToAvailableGun.emplace(gun, copy);
    guns.push_back(std::move(copy));
}

void PlayerController::AddGrenades(int32_t count)
{
    grenadesCount += count;
}

void PlayerController::SetWon()
{
    if (won)
        return;
    won = true;
    const std::shared_ptr<GameObject> go = gameObject();
    const std::shared_ptr<Scene> scene = go ? go->GetScene() : nullptr;
    const SceneTime* sceneTime = scene ? scene->GetSystem<SceneTime>() : nullptr;
    winTime = sceneTime ? static_cast<float>(sceneTime->time()) : 0.0f;
}

std::shared_ptr<Gun> PlayerController::GetCurrentGun() const
{
    for (auto it = guns.rbegin(); it != guns.rend(); ++it)
        if (*it && (*it)->HasAmmo())
            return *it;
    return nullptr;
}

REFLECT_BEGIN(PlayerController)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_FIELD(speed);
REFLECT_FIELD(jumpVelocity);
REFLECT_FIELD(jumpPushImpulse);
REFLECT_FIELD(jumpPushRadius);
REFLECT_FIELD(bulletSpeed);
REFLECT_FIELD(bulletSpawnOffset);
REFLECT_FIELD(shootingLightPrefab);
REFLECT_FIELD(shootingLightOffset);
REFLECT_FIELD(healPerSecond);
REFLECT_FIELD(healDelay);
REFLECT_FIELD(startGun);
REFLECT_FIELD(grenadePrefab);
REFLECT_FIELD(shootingSounds);
REFLECT_FIELD(footstepSounds);
REFLECT_FIELD(postprocessingEffect);
REFLECT_METHOD(AddGun, "gun");
REFLECT_METHOD(AddGrenades, "grenadesCount");
REFLECT_END()
