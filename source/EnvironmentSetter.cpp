// The environment setter: installs its environment into its scene when enabled.

#include "EnvironmentSetter.h"

#include "scene/GameObject.h"
#include "scene/Scene.h"
#include "scene/SceneEnvironment.h"

void EnvironmentSetter::OnEnable()
{
    const std::shared_ptr<GameObject> owner = gameObject();
    if (const std::shared_ptr<Scene> scene = owner ? owner->GetScene() : nullptr)
        scene->environment = environment;
}

REFLECT_BEGIN(EnvironmentSetter)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_FIELD(environment);
REFLECT_END()
