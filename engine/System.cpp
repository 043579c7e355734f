// The reflected type of SystemBase, the type every system without its own is published with,
// and the way from a component to the scene systems of its scene.

#include "System.h"

#include "Component.h"
#include "GameObject.h"
#include "Scene.h"

REFLECT_BEGIN(SystemBase)
REFLECT_END()

namespace qx::systems_detail
{
SceneSystemBase* FindSceneSystemOfComponent(const Component* component, ReflectedTypeBase* type)
{
    if (!component)
        return nullptr;
    const std::shared_ptr<GameObject> gameObject = component->gameObject();
    if (!gameObject)
        return nullptr;
    const std::shared_ptr<Scene> scene = gameObject->GetScene();
    return scene ? scene->GetSystem(type) : nullptr;
}
} // namespace qx::systems_detail
