// The scene as far as this build holds one: without systems and objects.

#include "Scene.h"

#include "System.h"

SceneSystemBase* Scene::GetSystem(ReflectedTypeBase* /*type*/) const
{
    return nullptr;
}

void Scene::Update()
{
}

void Scene::RenderUpdate()
{
}

namespace qx::systems_detail
{
SceneSystemBase* FindSceneSystem(const Scene* scene, ReflectedTypeBase* type)
{
    return scene ? scene->GetSystem(type) : nullptr;
}
} // namespace qx::systems_detail
