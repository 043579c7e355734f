// Corpse removal: the oldest corpses beyond the limit leave the scene in each fixed tick.

#include "CorpseRemoveSystem.h"

#include "scene/GameObject.h"
#include "scene/Scene.h"

#include <utility>

static SceneSystemRegistrator<CorpseRemoveSystem> corpseRemoveSystemRegistrator("CorpseRemoveSystem");

void CorpseRemoveSystem::Add(std::shared_ptr<GameObject> corpse)
{
    corpses.push_back(std::move(corpse));
}

void CorpseRemoveSystem::Update()
{
    const std::ptrdiff_t excess = static_cast<std::ptrdiff_t>(corpses.size()) - maxCorpsesCount;
    if (excess <= 0)
        return;
    // The system's own scene, which need not be the current one (a second loaded scene).
    if (const std::shared_ptr<Scene> own = GetScene())
        for (std::ptrdiff_t i = 0; i < excess; ++i)
            own->RemoveGameObject(corpses[static_cast<size_t>(i)]);
    corpses.erase(corpses.begin(), corpses.begin() + excess);
}

REFLECT_BEGIN(CorpseRemoveSystem)
REFLECT_END()
