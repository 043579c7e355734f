// The mesh renderer's bounding sphere and its place in the scene's spatial indexes.

#include "mesh/MeshRenderer.h"

#include "core/TinyProfiler.h"
#include "scene/GameObject.h"
#include "scene/Scene.h"
#include "scene/Transform.h"

#include <algorithm>
#include <cmath>

Sphere MeshRenderer::GetBoundingSphere() const
{
    QX_PROFILE_FUNCTION();
    const Sphere local = GetLocalBoundingSphere();
    const std::shared_ptr<GameObject> owner = gameObject();
    const std::shared_ptr<Transform> transform = owner ? owner->transform() : nullptr;
    if (!transform)
        return local;
    const qx::Vector3 scale = transform->GetScale();
    const float largest = std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
    return Sphere(transform->GetMatrix() * local.pos, local.radius * largest);
}

void MeshRenderer::OnEnable()
{
    if (const std::shared_ptr<GameObject> owner = gameObject())
        if (const std::shared_ptr<Scene> scene = owner->GetScene())
            if (const std::shared_ptr<Object> self = weak_from_this().lock())
                scene->MarkMeshRendererChanged(std::static_pointer_cast<MeshRenderer>(self));
}

void MeshRenderer::OnDisable()
{
    if (const std::shared_ptr<GameObject> owner = gameObject())
        if (const std::shared_ptr<Scene> scene = owner->GetScene())
            if (const std::shared_ptr<Object> self = weak_from_this().lock())
                scene->MarkMeshRendererChanged(std::static_pointer_cast<MeshRenderer>(self));
}

REFLECT_BEGIN(MeshRenderer)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_FIELD(castsShadows);
REFLECT_END()

// The scene's two spatial indexes of mesh renderers are kept here, with the renderer they index.
void Scene::MarkMeshRendererChanged(const std::shared_ptr<MeshRenderer>& renderer)
{
    QX_PROFILE_FUNCTION();
    if (!renderer)
        return;
    MeshRenderer* raw = renderer.get();
    enabledMeshRenderersTree.Remove(raw);
    enabledShadowCastersTree.Remove(raw);
    const std::shared_ptr<GameObject> owner = renderer->gameObject();
    if (!owner || owner->GetScene().get() != this || !renderer->IsEnabled() || !renderer->HasMeshAndMaterial())
        return;
    const Sphere sphere = renderer->GetBoundingSphere();
    enabledMeshRenderersTree.Insert(raw, sphere);
    if (renderer->castsShadows)
        enabledShadowCastersTree.Insert(raw, sphere);
}

void Scene::MarkMeshRenderersOfObjectChanged(const std::shared_ptr<GameObject>& go)
{
    if (const std::shared_ptr<MeshRenderer> renderer = go->GetComponent<MeshRenderer>())
        MarkMeshRendererChanged(renderer);
}
