// The mesh renderer's bounding sphere and its place in the scene's spatial indexes.

#include "MeshRenderer.h"

#include "GameObject.h"
#include "Scene.h"
#include "TinyProfiler.h"
#include "Transform.h"

#include <algorithm>
#include <cmath>

// Carries the renderer's local bounding sphere through its transform, and reports the renderer to
// its scene when it is enabled or disabled. Without an owner or transform the local sphere is
// returned as it is.
Sphere MeshRenderer::GetBoundingSphere() const
{
    QX_PROFILE_FUNCTION();
    const Sphere local = GetLocalBoundingSphere();
    const std::shared_ptr<GameObject> owner = gameObject();
    const std::shared_ptr<Transform> transform = owner ? owner->transform() : nullptr;
    if (!transform)
        return local;
    const qx::Vector3 scale = transform->GetScale();
    // A sphere has one radius, so the largest axis scale must cover all three: scale (1, -3, 2)
    // gives 3, and a radius of 2 becomes 6. The absolute value keeps mirrored axes from making it
    // negative.
    const float largest = std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
    return Sphere(transform->GetMatrix() * local.pos, local.radius * largest);
}

void MeshRenderer::OnEnable()
{
    // With no owner, scene or owning shared pointer, nothing is reported.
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
