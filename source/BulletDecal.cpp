// Bullet holes: the per-scene list of holes and the limit on their number.

#include "BulletDecal.h"

#include "scene/GameObject.h"
#include "scene/Scene.h"

#include <algorithm>

namespace
{
/// True when the two links name one object (also once it is gone).
bool SameObject(const std::weak_ptr<GameObject>& a, const std::weak_ptr<GameObject>& b)
{
    return !a.owner_before(b) && !b.owner_before(a);
}
} // namespace

REFLECT_BEGIN(BulletDecalsSystem)
REFLECT_END()

static SceneSystemRegistrator<BulletDecalsSystem> bulletDecalsSystemRegistrator("BulletDecalsSystem");

bool BulletDecalsSystem::IsOldest(const std::weak_ptr<GameObject>& hole) const
{
    return !decalObjects.empty() && SameObject(decalObjects.front(), hole);
}

void BulletDecalsSystem::MoveOldestToNewest()
{
    if (decalObjects.empty())
        return;
    decalObjects.push_back(std::move(decalObjects.front()));
    decalObjects.pop_front();
}

void BulletDecal::OnEnable()
{
    // A scene without the system (one being torn down, one built by hand) keeps no holes.
    BulletDecalsSystem* system = SceneSystem<BulletDecalsSystem>::Get(this);
    if (!system)
        return;
    system->decalObjects.push_back(m_gameObject);
    if (system->decalObjects.size() <= maxDecals)
        return;
    // The removal disables the oldest hole, whose OnDisable erases its entry.
    const std::shared_ptr<GameObject> oldest = system->decalObjects.front().lock();
    if (const std::shared_ptr<Scene> scene = oldest ? oldest->GetScene() : nullptr)
        scene->RemoveGameObject(oldest);
}

void BulletDecal::OnDisable()
{
    BulletDecalsSystem* system = SceneSystem<BulletDecalsSystem>::Get(this);
    if (!system)
        return;
    std::deque<std::weak_ptr<GameObject>>& list = system->decalObjects;
    const auto it = std::find_if(list.begin(), list.end(),
                                 [this](const std::weak_ptr<GameObject>& entry) { return SameObject(entry, m_gameObject); });
    if (it != list.end())
        list.erase(it);
}

REFLECT_BEGIN(BulletDecal)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_END()
