#pragma once
// RandomObjectSpawner: an asset listing prefabs with weights. Spawn picks one entry at random in
// proportion to its weight and places a copy of its prefab in a scene; an entry without a prefab
// stands for placing nothing. The level drops pickups with it where zombies die. Every draw comes
// from the engine's one generator, so a replayed session drops the same objects.

#include "math/Vector3.h"
#include "serialization/Object.h"

#include <memory>
#include <vector>

class GameObject;
class Scene;

/// One entry of a spawner: the prefab to copy (none: nothing is placed) and its relative chance.
struct PrefabWithWeight
{
    REFLECTED_STRUCT(PrefabWithWeight)

public:
    std::shared_ptr<GameObject> prefab;
    float weight = 0.0f;
};

class RandomObjectSpawner : public Object
{
    REFLECTED_CLASS(RandomObjectSpawner, Object)

public:
    /// Places at most one object, a copy of a randomly chosen entry's prefab, at world position pos.
    void Spawn(const std::shared_ptr<Scene>& scene, const qx::Vector3& pos);

    std::vector<PrefabWithWeight> availableObjects;
};
