// Component: enabling through the owner's scene, and the type objects of Component and of
// the two class attributes component classes carry.

#include "Component.h"

#include "GameObject.h"
#include "Scene.h"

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

REFLECT_BEGIN(ComponentAttribute)
REFLECT_END()

REFLECT_BEGIN(ExecuteInEditModeAttribute)
REFLECT_END()

REFLECT_BEGIN(Component)
REFLECT_METHOD(SetEnabled, "");
REFLECT_METHOD(IsEnabled);
REFLECT_METHOD(gameObject);
REFLECT_END()
