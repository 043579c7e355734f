// The level's script: doors, waves, checkpoints and the camera zone, then the fixed step table.

#include "GameplaySceneScenario.h"

#include "DuskwarrenGame.h"
#include "EnemyCreep.h"
#include "Gun.h"
#include "PlayerController.h"
#include "RandomObjectSpawner.h"

#include "core/Logging.h"
#include "lighting/Light.h"
#include "math/Color.h"
#include "math/Quaternion.h"
#include "math/Random.h"
#include "physics/RigidBody.h"
#include "render/Camera.h"
#include "scene/GameObject.h"
#include "scene/Scene.h"
#include "scene/Time.h"
#include "scene/Transform.h"
#include "serialization/Config.h"

#include <algorithm>
#include <cmath>

namespace
{
// Takes the level from its first wave to the win: each update walks the named steps in order and
// stops at the first condition that does not hold yet. triggeredEvents is the progress, so copying
// it into lastCheckpoint and back is what lets a reloaded level resume. SpawnZombies raises
// countSpawned, the creepDeath event leads to HandleCreepDeath, which raises countSpawnedDead, and
// doors open when the two are equal. OnEnable finds the doors and the hide plane before it
// restores a checkpoint, because restoring opens a door and may take the plane away.
constexpr std::string_view kPlayerTag = "Player";
constexpr const char* kDoorNames[] = {"door1", "door2", "door3", "door4", "door5"};

// Mirrors countDead of the scenario that last handled a death, so the static GetDeadCount needs no
// instance; enabling a scenario sets it back to 0.
int32_t staticCountDead = 0;

std::shared_ptr<Scene> SceneOf(const Component& component)
{
    const std::shared_ptr<GameObject> go = component.gameObject();
    return go ? go->GetScene() : nullptr;
}

void SetLightColor(const std::shared_ptr<GameObject>& light, const Color& color)
{
    if (!light)
        return;
    if (const std::shared_ptr<PointLight> pointLight = light->GetComponent<PointLight>())
        pointLight->color = color;
}
} // namespace

bool GameplaySceneScenario::hasCheckpoint = false;
GameplaySceneScenario::Checkpoint GameplaySceneScenario::lastCheckpoint;

// For "door1" the lookups use the tags "door1" and "door1_light". Either pointer may stay empty,
// as both do without a scene; SetOpened copes with that.
GameplaySceneScenario::Door::Door(const std::shared_ptr<Scene>& inScene, std::string_view inName)
    : name(inName)
    , scene(inScene)
{
    if (!inScene)
        return;
    door = inScene->FindGameObjectByTag(name);
    light = inScene->FindGameObjectByTag(name + "_light");
    if (light && !light->GetComponent<PointLight>())
        LOG_WARNING("GameplaySceneScenario: door light '%s' has no PointLight, its colour stays", light->GetDbgName().c_str());
}

void GameplaySceneScenario::Door::SetOpened(bool inIsOpened)
{
    // A door starts as closed, so closing one that was never opened returns here and its light
    // keeps the colour the scene gave it.
    if (isOpened == inIsOpened)
        return;
    isOpened = inIsOpened;
    // The scene is held weakly. Once it is gone the state and the light still change, but no
    // object is added or removed.
    const std::shared_ptr<Scene> ownScene = scene.lock();
    if (door && ownScene)
    {
        if (isOpened)
            ownScene->RemoveGameObject(door);
        else
            ownScene->AddGameObject(door);
    }
    SetLightColor(light, isOpened ? Color(0.0f, 1.0f, 0.0f, 1.0f) : Color(1.0f, 0.0f, 0.0f, 1.0f));
}

void GameplaySceneScenario::OnEnable()
{
    const std::shared_ptr<Scene> scene = SceneOf(*this);
    doors.clear();
    for (const char* name : kDoorNames)
        doors.emplace_back(scene, name);
    indoorHidePlane = scene ? scene->FindGameObjectByTag("indoorHidePlane") : nullptr;
    if (GameEvents* events = GameSystem<GameEvents>::Get())
        creepDeathHandler = events->creepDeath.Subscribe([this](EnemyCreepController* creep) { HandleCreepDeath(creep); });
    bool disableCheckpoints = false;
    // Checkpoints are on unless the config has the key and its value is true; a missing key leaves
    // them on.
    if (!CfgTryGet("disableCheckpoints", &disableCheckpoints, GetReflectedType<bool>()) || !disableCheckpoints)
        LoadLastCheckpoint();
    staticCountDead = 0;
}

void GameplaySceneScenario::OnDisable()
{
    // The handler captures this, so it has to leave the event before the component goes away.
    if (GameEvents* events = GameSystem<GameEvents>::Get())
        events->creepDeath.Unsubscribe(creepDeathHandler);
    creepDeathHandler = GameEventHandle{};
}

int32_t GameplaySceneScenario::GetDeadCount()
{
    return staticCountDead;
}

bool GameplaySceneScenario::IsTriggered(std::string_view name) const
{
    return std::find(triggeredEvents.begin(), triggeredEvents.end(), name) != triggeredEvents.end();
}

void GameplaySceneScenario::Trigger(std::string_view name)
{
    // Appends without looking for the name, so callers test IsTriggered first; a second call would
    // store the name twice.
    triggeredEvents.emplace_back(name);
}

bool GameplaySceneScenario::IsPlayerAtSphere(const qx::Vector3& center, float radius) const
{
    const std::shared_ptr<Scene> scene = SceneOf(*this);
    const std::shared_ptr<GameObject> player = scene ? scene->FindGameObjectByTag(kPlayerTag) : nullptr;
    const std::shared_ptr<Transform> transform = player ? player->transform() : nullptr;
    if (!transform)
        return false;
    return (transform->GetPosition() - center).Length() < radius;
}

bool GameplaySceneScenario::TriggeredSphere(const qx::Vector3& center, float radius, const std::string& name)
{
    if (IsTriggered(name) || !IsPlayerAtSphere(center, radius))
        return false;
    Trigger(name);
    return true;
}

qx::Vector2 GameplaySceneScenario::SunflowerPattern(int32_t n, float seedRadius)
{
    // Successive seeds turn by about 137.5 degrees, and the square root keeps the density even,
    // since the covered area then grows in step with n. With the 0.5 that SpawnZombies passes, the
    // distance is 0.25 × √n: seed 0 sits at the centre, seed 16 lies 1 unit out and seed 299, the
    // last of the largest wave, about 4.3.
    const float theta = static_cast<float>(n) * 2.3999631f;
    const float r = seedRadius * seedRadius * std::sqrt(static_cast<float>(n));
    return qx::Vector2(std::sin(theta) * r, std::cos(theta) * r);
}

void GameplaySceneScenario::SpawnZombies(const std::shared_ptr<GameObject>& prefab, const qx::Vector3& centerPos, int32_t amount)
{
    const std::shared_ptr<Scene> scene = SceneOf(*this);
    // A wave that cannot be made adds nothing to countSpawned, so the next "all dead" condition
    // does not wait for it.
    if (!prefab || !scene || amount <= 0)
        return;
    // The prefab is serialized once and the copies are made from the text, so a wave of 300 does
    // not write it out 300 times.
    const std::string text = Object::SerializeToString(prefab);
    for (int32_t i = 0; i < amount; ++i)
    {
        const qx::Vector2 s = SunflowerPattern(i, 0.5f);
        const std::shared_ptr<GameObject> zombie = std::dynamic_pointer_cast<GameObject>(Object::Instantiate(text));
        if (!zombie)
        {
            LOG_WARNING("GameplaySceneScenario: a zombie prefab does not make a game object");
            return;
        }
        if (const std::shared_ptr<Transform> transform = zombie->transform())
        {
            // The pattern lies flat: its x and y become the world's x and z, and the height is
            // that of centerPos.
            transform->SetPosition(qx::Vector3(centerPos.x + s.x, centerPos.y, centerPos.z + s.y));
            transform->SetRotation(qx::Quaternion::FromAngleAxis(Random::Range(0.0f, 6.2831855f), qx::Vector3(0.0f, 1.0f, 0.0f)));
        }
        // HandleCreepDeath recognises a zombie of a wave by this entry, so it is made before the
        // zombie joins the scene. The entry is weak and does not keep the zombie alive.
        if (const std::shared_ptr<EnemyCreepController> creep = zombie->GetComponent<EnemyCreepController>())
            livingSpawned.push_back(creep);
        scene->AddGameObject(zombie);
        ++countSpawned;
    }
}

void GameplaySceneScenario::SaveCheckpoint(int32_t idx, const qx::Vector3& pos)
{
    hasCheckpoint = true;
    // The steps are copied as they stand now, so UpdateSteps calls Trigger before it saves. Saved
    // the other way round, the level would resume with the door's opening step still to do.
    lastCheckpoint = Checkpoint{idx, pos, triggeredEvents};
}

void GameplaySceneScenario::LoadLastCheckpoint()
{
    // idx picks an entry of checkpointAmmo, so a checkpoint without an entry is ignored and the
    // level starts from its first step.
    if (!hasCheckpoint || lastCheckpoint.idx < 0 || lastCheckpoint.idx >= static_cast<int32_t>(checkpointAmmo.size()))
        return;
    const std::shared_ptr<Scene> scene = SceneOf(*this);
    const std::shared_ptr<GameObject> player = scene ? scene->FindGameObjectByTag(kPlayerTag) : nullptr;
    if (!player)
    {
        LOG_WARNING("GameplaySceneScenario: no object tagged \"Player\", the checkpoint is not restored");
        return;
    }
    // The body's pose is copied into the transform after every tick, so it moves as well.
    if (const std::shared_ptr<Transform> transform = player->transform())
    {
        transform->SetPosition(lastCheckpoint.pos);
        transform->SetTeleportedFlag();
    }
    if (const std::shared_ptr<RigidBody> body = player->GetComponent<RigidBody>())
        body->SetPosition(lastCheckpoint.pos);

    const CheckpointAmmo& ammo = checkpointAmmo[static_cast<size_t>(lastCheckpoint.idx)];
    if (const std::shared_ptr<PlayerController> controller = player->GetComponent<PlayerController>())
    {
        for (const std::shared_ptr<Gun>& gun : ammo.guns)
            controller->AddGun(gun);
        controller->SetGrenadesCount(ammo.grenades);
    }
    // From here on UpdateSteps skips the steps done before the save, and their waves are not
    // spawned again.
    triggeredEvents = lastCheckpoint.triggers;
    // The step that opened this door now counts as done and will not run, so the door is opened
    // here. idx counts from 0 and door numbers from 1: checkpoint 1, saved when door 2 opened,
    // opens doors[1], which is "door2".
    if (lastCheckpoint.idx < static_cast<int32_t>(doors.size()))
        doors[static_cast<size_t>(lastCheckpoint.idx)].SetOpened(true);
    // The plane is taken away in step "door2_close", which lies between checkpoints 1 and 2. From
    // checkpoint 2 on that step is skipped, so its effect is repeated here.
    if (lastCheckpoint.idx >= 2)
        RemoveIndoorHidePlane();
}

void GameplaySceneScenario::UpdateCamera()
{
    // Two overlapping spheres cover the indoor area, and being in either is enough. The flag is
    // set before the camera is looked up, so IsIndoor stays current without one.
    isIndoor = IsPlayerAtSphere(qx::Vector3(20.435696f, 3.0f, 133.7652f), 11.86f) ||
               IsPlayerAtSphere(qx::Vector3(20.977686f, 3.0f, 122.81269f), 12.737f);
    const std::shared_ptr<Camera> camera = Camera::GetMain(SceneOf(*this));
    if (!camera || !indoorCameraSettings || !outdoorCameraSettings)
        return;
    const float target = isIndoor ? indoorCameraSettings->fov : outdoorCameraSettings->fov;
    // Each update covers the share t of the remaining gap, so the view eases in: with a tick of
    // 0.02 s t is 0.04, and going from 60 to 40 gives 59.2, then about 58.4. The clamp keeps a
    // long tick from overshooting the target.
    const float t = std::clamp(2.0f * static_cast<float>(Time::deltaTime()), 0.0f, 1.0f);
    camera->fov = camera->fov + (target - camera->fov) * t;
}

void GameplaySceneScenario::HandleCreepDeath(EnemyCreepController* creep)
{
    if (randomGun && creep)
    {
        const std::shared_ptr<GameObject> go = creep->gameObject();
        if (const std::shared_ptr<Transform> transform = go ? go->transform() : nullptr)
            randomGun->Spawn(SceneOf(*this), transform->GetPosition());
    }
    // Only the zombies of the waves count toward "all dead"; one placed in the scene or made by
    // a script would otherwise keep the level from ever going on.
    const auto spawned = std::find_if(livingSpawned.begin(), livingSpawned.end(),
                                      [creep](const std::weak_ptr<EnemyCreepController>& weak) { return weak.lock().get() == creep; });
    // An expired entry locks to null and would match a null creep, hence the test of creep. The
    // last entry then takes the place of the found one, which is fine because the order of the
    // list has no meaning.
    if (creep && spawned != livingSpawned.end())
    {
        *spawned = std::move(livingSpawned.back());
        livingSpawned.pop_back();
        ++countSpawnedDead;
    }
    // Deaths of zombies outside the waves count here too, so this number can exceed
    // countSpawnedDead and must not decide when a door opens.
    ++countDead;
    staticCountDead = countDead;
}

void GameplaySceneScenario::SetDoorOpened(size_t doorNumber, bool isOpened)
{
    // Doors are numbered from 1, so 3 means doors[2]. Other numbers are ignored, and 0 is caught
    // before the subtraction could wrap around.
    if (doorNumber >= 1 && doorNumber <= doors.size())
        doors[doorNumber - 1].SetOpened(isOpened);
}

void GameplaySceneScenario::RemoveIndoorHidePlane()
{
    if (!indoorHidePlane)
        return;
    if (const std::shared_ptr<Scene> scene = SceneOf(*this))
        scene->RemoveGameObject(indoorHidePlane);
}

void GameplaySceneScenario::Update()
{
    UpdateCamera();
    UpdateSteps();
}

void GameplaySceneScenario::UpdateSteps()
{
    using V = qx::Vector3;
    // The blocks are a chain without else: a finished step falls through to the next, so one
    // update can finish several, and the first unmet condition ends it. Their order is the order
    // of the level, and each name must be unique because a checkpoint restores progress by name.
    if (!IsTriggered("init"))
    {
        Trigger("init");
        SpawnZombies(slowZombiePrefab, V(-0.179f, 1.0f, 26.682f), 15);
    }
    if (!IsTriggered("roof"))
    {
        if (!IsPlayerAtSphere(V(5.88f, 0.0f, 43.25f), 7.5f))
            return;
        Trigger("roof");
        SpawnZombies(fastZombiePrefab, V(-6.3466f, 5.0f, 46.4766f), 40);
    }
    if (!IsTriggered("door1_open"))
    {
        // Reaching the roof did not require the first wave to be dead, so both are due here: with
        // all copies made, 15 + 40 = 55 deaths.
        if (!AreAllSpawnedDead())
            return;
        Trigger("door1_open");
        SetDoorOpened(1, true);
        // The index is the door's number less one; LoadLastCheckpoint relies on that to open the
        // right door again.
        SaveCheckpoint(0, V(10.75f, 0.0f, 60.65f));
    }
    if (!IsTriggered("door1_close"))
    {
        if (!IsPlayerAtSphere(V(10.844f, 2.0f, 75.042f), 3.5f))
            return;
        Trigger("door1_close");
        SetDoorOpened(1, false);
        SpawnZombies(chadZombiePrefab, V(-15.374444f, 3.0f, 88.3885f), 1);
        SpawnZombies(fastZombiePrefab, V(1.3199927f, 3.0f, 104.84073f), 50);
    }
    if (!IsTriggered("door2_open"))
    {
        if (!AreAllSpawnedDead())
            return;
        Trigger("door2_open");
        SetDoorOpened(2, true);
        SaveCheckpoint(1, V(5.72489f, 3.0f, 128.65347f));
    }
    if (!IsTriggered("door2_close"))
    {
        if (!IsPlayerAtSphere(V(11.6675825f, 3.0f, 131.62785f), 1.67f))
            return;
        RemoveIndoorHidePlane();
        Trigger("door2_close");
        SetDoorOpened(2, false);
        SpawnZombies(slowZombiePrefab, V(15.708334f, 3.0f, 124.26817f), 55);
    }
    if (!IsTriggered("door3"))
    {
        if (!AreAllSpawnedDead())
            return;
        Trigger("door3");
        SetDoorOpened(3, true);
        SaveCheckpoint(2, V(18.938995f, 3.0f, 123.13555f));
    }
    if (!IsTriggered("door3_close"))
    {
        if (!IsPlayerAtSphere(V(34.63745f, 3.0f, 121.02752f), 1.9f))
            return;
        Trigger("door3_close");
        SetDoorOpened(3, false);
        SpawnZombies(mediumZombiePrefab, V(55.265972f, 5.0f, 152.82094f), 300);
    }
    if (!IsTriggered("door4"))
    {
        if (!AreAllSpawnedDead())
            return;
        Trigger("door4");
        SetDoorOpened(4, true);
        SaveCheckpoint(3, V(34.842846f, 3.0f, 155.75023f));
    }
    if (!IsTriggered("door4_close_1"))
    {
        if (!IsPlayerAtSphere(V(8.697355f, 3.0f, 155.04105f), 3.8f))
            return;
        Trigger("door4_close_1");
        SetDoorOpened(4, false);
        SpawnZombies(mediumZombiePrefab, V(-15.99447f, 5.6f, 148.37071f), 100);
        // Ending the update here and after the next group spreads 500 zombies over three updates,
        // as 100, 200 and 200. "door5" comes after the last group, so its count cannot be met by
        // the first group alone.
        return;
    }
    if (!IsTriggered("door4_close_2"))
    {
        Trigger("door4_close_2");
        SpawnZombies(mediumZombiePrefab, V(0.1325413f, 3.0f, 170.07346f), 200);
        return;
    }
    if (!IsTriggered("door4_close_3"))
    {
        Trigger("door4_close_3");
        SpawnZombies(slowZombiePrefab, V(0.80054677f, 3.0f, 182.22063f), 200);
        return;
    }
    if (!IsTriggered("door5"))
    {
        if (!AreAllSpawnedDead())
            return;
        Trigger("door5");
        // No checkpoint is saved here, so a reload after this door resumes from checkpoint 3,
        // before the last three groups.
        SetDoorOpened(5, true);
    }
    // The win is never recorded: it is declared again in every update inside the sphere.
    if (!IsPlayerAtSphere(V(-54.15214f, 8.6f, 165.51457f), 1.0f))
        return;
    const std::shared_ptr<Scene> scene = SceneOf(*this);
    const std::shared_ptr<GameObject> player = scene ? scene->FindGameObjectByTag(kPlayerTag) : nullptr;
    if (const std::shared_ptr<PlayerController> controller = player ? player->GetComponent<PlayerController>() : nullptr)
        controller->SetWon();
}

REFLECT_BEGIN(CheckpointAmmo)
REFLECT_FIELD(guns);
REFLECT_FIELD(grenades);
REFLECT_END()

REFLECT_BEGIN(GameplaySceneScenario)
REFLECT_COMPONENT_ATTRIBUTE();
// The list holds the settings; progress such as triggeredEvents, the doors and the counters is
// left out and built up at run time.
REFLECT_FIELD(randomGun);
REFLECT_FIELD(chadZombiePrefab);
REFLECT_FIELD(slowZombiePrefab);
REFLECT_FIELD(mediumZombiePrefab);
REFLECT_FIELD(fastZombiePrefab);
REFLECT_FIELD(indoorCameraSettings);
REFLECT_FIELD(outdoorCameraSettings);
// The order matters: entry idx belongs to checkpoint idx, and UpdateSteps saves 0 to 3, so four
// entries cover them all.
REFLECT_FIELD(checkpointAmmo);
REFLECT_METHOD(GetDeadCount);
REFLECT_END()
