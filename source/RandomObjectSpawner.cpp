// The weighted spawner: one draw over the summed weights, then a copy of the chosen prefab.

#include "RandomObjectSpawner.h"

#include "math/Random.h"
#include "scene/GameObject.h"
#include "scene/Scene.h"
#include "scene/Transform.h"

void RandomObjectSpawner::Spawn(const std::shared_ptr<Scene>& scene, const qx::Vector3& pos)
{
    if (availableObjects.empty())
        return;
    float totalWeight = 0.0f;
    for (const PrefabWithWeight& entry : availableObjects)
        totalWeight += entry.weight;
    if (totalWeight <= 1e-5f)
        return; // nothing to choose from, and the generator stays untouched

    const float t = Random::Range(0.0f, totalWeight);
    // Rounding may leave the running sum short of t: then the last entry is the one.
    const PrefabWithWeight* chosen = &availableObjects.back();
    float currentT = 0.0f;
    for (const PrefabWithWeight& entry : availableObjects)
    {
        currentT += entry.weight;
        if (currentT >= t)
        {
            chosen = &entry;
            break;
        }
    }
    if (!chosen->prefab || !scene)
        return;

    const std::shared_ptr<GameObject> copy = Object::Instantiate(chosen->prefab);
    if (!copy)
        return;
    if (const std::shared_ptr<Transform> transform = copy->transform())
        transform->SetPosition(pos);
    scene->AddGameObject(copy);
}

REFLECT_BEGIN(PrefabWithWeight)
REFLECT_FIELD(prefab);
REFLECT_FIELD(weight);
REFLECT_END()

REFLECT_BEGIN(RandomObjectSpawner)
REFLECT_FIELD(availableObjects);
REFLECT_END()
