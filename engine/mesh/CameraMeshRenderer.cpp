// The cameras' tests of mesh renderers: layer mask, bounding sphere, and the level of detail
// with the mesh's coverage factor. Declared with the camera (render/ICamera.h) and defined here
// with the mesh renderer and mesh they read. A renderer without a game object (removed, or
// never attached) is never visible.

#include "render/ICamera.h"

#include "mesh/Mesh.h"
#include "mesh/MeshRenderer.h"
#include "scene/GameObject.h"

namespace
{
/// True when the renderer is on a game object whose layer is in mask.
bool IsOnSeenLayer(const MeshRenderer& renderer, GameObject::LayerMask::Enum mask)
{
    const std::shared_ptr<GameObject> owner = renderer.gameObject();
    return owner && GameObject::LayerMask::Contains(mask, owner->GetLayer());
}
} // namespace

bool ICamera::IsVisible(const MeshRenderer& renderer, int* outLod, bool skipFrustumCheck) const
{
    if (!IsOnSeenLayer(renderer, layerMask))
        return false;
    return IsVisible(renderer.GetBoundingSphere(), outLod, skipFrustumCheck);
}

bool ICamera::IsVisibleNoFrustumCheck(const MeshRenderer& renderer, int& outLod) const
{
    if (!renderer.mesh || !IsOnSeenLayer(renderer, layerMask))
        return false;
    outLod = CalcLod(renderer.GetBoundingSphere(), cameraPos, renderer.mesh->boundingSphereCoverage);
    return true;
}

float ICamera::CalcApproxScreenCoverage(const MeshRenderer& renderer) const
{
    const Sphere sphere = renderer.GetBoundingSphere();
    const float meshCoverage = renderer.mesh ? renderer.mesh->boundingSphereCoverage : 1.0f;
    return CalcSphereCoverage((sphere.pos - cameraPos).LengthSquared(), sphere.radius) * meshCoverage;
}
