#pragma once
// GameplaySceneScenario: the script of the game's one level. Every fixed tick it blends the main
// camera's field of view between its indoor and outdoor values, then walks a fixed table of named
// steps: spawn a wave of zombies, wait for the player to reach a sphere or for every zombie it
// spawned to die, open or close one of five doors, save a checkpoint, and finally declare the
// win. A step's name is recorded once it is done. Checkpoints live in process-wide state that
// outlives scene reloads (never on disk), so a level reloaded after the player's death resumes
// from the last checkpoint with the equipment the scene lists for it.

#include "core/GameEvent.h"
#include "math/Vector2.h"
#include "math/Vector3.h"
#include "scene/Component.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Camera;
class EnemyCreepController;
class GameObject;
class Gun;
class RandomObjectSpawner;
class Scene;

/// The equipment the player gets back when the level resumes from one checkpoint.
struct CheckpointAmmo
{
    REFLECTED_STRUCT(CheckpointAmmo)

public:
    std::vector<std::shared_ptr<Gun>> guns;
    int32_t grenades = 0;
};

class GameplaySceneScenario : public Component
{
    REFLECTED_CLASS(GameplaySceneScenario, Component)

public:
    /// A saved point of progress: its index, where the player resumes and the steps done.
    struct Checkpoint
    {
        int32_t idx = 0;
        qx::Vector3 pos = qx::Vector3(0.0f, 0.0f, 0.0f);
        std::vector<std::string> triggers;
    };

    /// One of the level's doors, found by tag, with its light (tag + "_light"). It holds its
    /// objects, so a door taken out of the scene can be put back.
    struct Door
    {
        Door(const std::shared_ptr<Scene>& scene, std::string_view name);
        /// Opens (takes the door out, light green) or closes (puts it back, light red); the
        /// current state asked again changes nothing.
        void SetOpened(bool isOpened);

        std::string name;
        bool isOpened = false;
        std::shared_ptr<GameObject> door;
        std::shared_ptr<GameObject> light;
        std::weak_ptr<Scene> scene;
    };

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    /// The zombie deaths seen by the scenario enabled last.
    static int32_t GetDeadCount();
    /// True when the step name is done.
    bool IsTriggered(std::string_view name) const;
    /// Records the step name as done.
    void Trigger(std::string_view name);
    /// True when the object tagged "Player" is strictly closer than radius to center; false without one.
    bool IsPlayerAtSphere(const qx::Vector3& center, float radius) const;
    /// Records name and answers true when it is not done yet and the player is in the sphere.
    bool TriggeredSphere(const qx::Vector3& center, float radius, const std::string& name);
    /// Adds amount copies of prefab around centerPos in a sunflower pattern, each turned at random.
    void SpawnZombies(const std::shared_ptr<GameObject>& prefab, const qx::Vector3& centerPos, int32_t amount);
    /// The offset of seed n of a sunflower whose seeds lie seedRadius² × √n from the centre.
    static qx::Vector2 SunflowerPattern(int32_t n, float seedRadius);
    /// Saves the process-wide checkpoint idx at pos with the steps done so far.
    void SaveCheckpoint(int32_t idx, const qx::Vector3& pos);
    /// Resumes from the saved checkpoint when the scene lists equipment for it.
    void LoadLastCheckpoint();
    /// Decides indoors or outdoors and blends the main camera's field of view toward it.
    void UpdateCamera();
    /// Counts a zombie's death and drops a random object where it died.
    void HandleCreepDeath(EnemyCreepController* creep);

    const std::vector<std::string>& GetTriggeredEvents() const { return triggeredEvents; }
    const std::vector<Door>& GetDoors() const { return doors; }
    bool IsIndoor() const { return isIndoor; }
    int32_t GetCountDead() const { return countDead; }
    int32_t GetCountSpawned() const { return countSpawned; }

    std::shared_ptr<RandomObjectSpawner> randomGun;
    std::shared_ptr<GameObject> chadZombiePrefab;
    std::shared_ptr<GameObject> slowZombiePrefab;
    std::shared_ptr<GameObject> mediumZombiePrefab;
    std::shared_ptr<GameObject> fastZombiePrefab;
    std::shared_ptr<Camera> indoorCameraSettings;
    std::shared_ptr<Camera> outdoorCameraSettings;
    std::vector<CheckpointAmmo> checkpointAmmo;

    /// Process-wide: a checkpoint was saved, and which. They last as long as the process.
    static bool hasCheckpoint;
    static Checkpoint lastCheckpoint;

private:
    /// True when every zombie this scenario spawned has died.
    bool AreAllSpawnedDead() const { return countSpawned == countSpawnedDead; }
    /// Runs the step table from the first step not done; ends where a condition fails.
    void UpdateSteps();
    void SetDoorOpened(size_t doorNumber, bool isOpened);
    void RemoveIndoorHidePlane();

    std::vector<std::string> triggeredEvents;
    std::shared_ptr<GameObject> indoorHidePlane;
    std::vector<Door> doors;
    bool isIndoor = false;
    GameEventHandle creepDeathHandler;
    int32_t countDead = 0;
    int32_t countSpawned = 0;
    /// The zombies of the waves not dead yet; a death of one of them counts toward "all dead".
    std::vector<std::weak_ptr<EnemyCreepController>> livingSpawned;
    int32_t countSpawnedDead = 0;
};
