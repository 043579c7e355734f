// Component: enabling through the owner's scene, and the type objects of Component and of
// the two class attributes component classes carry.

#include "scene/Component.h"

#include "scene/GameObject.h"
#include "scene/Scene.h"

void Component::SetEnabled(bool enabled)
{
    const std::shared_ptr<GameObject> owner = m_gameObject.lock();
    if (!owner)
        return;
    const std::shared_ptr<Scene> scene = owner->GetScene();
    if (!scene)
        return;
    scene->SetComponentEnabledInternal(this, enabled);
}

std::shared_ptr<Component> Component::ToSharedBase(const Component* component)
{
    if (!component)
        return nullptr;
    const std::shared_ptr<GameObject> owner = component->m_gameObject.lock();
    if (!owner)
        return nullptr;
    for (const std::shared_ptr<Component>& listed : owner->GetComponents())
        if (listed.get() == component)
            return listed;
    return nullptr;
}

REFLECT_BEGIN(ComponentAttribute)
REFLECT_END()

REFLECT_BEGIN(ExecuteInEditModeAttribute)
REFLECT_END()

REFLECT_BEGIN(Component)
REFLECT_METHOD(SetEnabled, "");
REFLECT_METHOD(IsEnabled);
REFLECT_METHOD(gameObject);
REFLECT_END()

// The way from a component to the scene systems of its scene.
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
