#pragma once
// CorpseRemoveSystem: bounds the number of corpses in a scene. A dying zombie hands its game
// object in; in every fixed tick the oldest corpses beyond 100 are removed from the scene. The
// list holds the corpses alive, so a removed corpse is destroyed when nothing else holds it.

#include "core/System.h"

#include <cstdint>
#include <memory>
#include <vector>

class GameObject;

class CorpseRemoveSystem : public SceneSystem<CorpseRemoveSystem>
{
    REFLECTED_CLASS(CorpseRemoveSystem)

public:
    ~CorpseRemoveSystem() override = default;

    /// Appends corpse as the newest.
    void Add(std::shared_ptr<GameObject> corpse);
    /// Removes the oldest corpses beyond maxCorpsesCount from the system's scene.
    void Update() override;

    int32_t maxCorpsesCount = 100;
    std::vector<std::shared_ptr<GameObject>> corpses;
};
