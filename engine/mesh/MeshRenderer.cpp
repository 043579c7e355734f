// The mesh renderer: its place in the scene's spatial indexes, its bone matrices and the
// editor's creator of new renderers.

#include "mesh/MeshRenderer.h"

#include "assets/UndoableAssetActions.h"
#include "core/TinyProfiler.h"
#include "mesh/Material.h"
#include "mesh/Mesh.h"
#include "serialization/FieldAttributes.h"
#include "render/DefaultRenderAssets.h"
#include "render/Render.h"
#include "scene/GameObject.h"
#include "scene/Scene.h"
#include "scene/Transform.h"

#include <algorithm>
#include <cmath>

namespace
{
// Not owned. While this is null, CreateDefaultMeshRenderer takes its assets from the running
// Render instead.
IMeshRendererDefaults* g_meshRendererDefaults = nullptr;

std::shared_ptr<MeshRenderer> SharedOf(MeshRenderer& renderer)
{
    return Component::ToShared(&renderer);
}
} // namespace

void mesh_renderer_defaults::SetInterface(IMeshRendererDefaults* defaults)
{
    g_meshRendererDefaults = defaults;
}

IMeshRendererDefaults* mesh_renderer_defaults::GetInterface()
{
    return g_meshRendererDefaults;
}

Sphere MeshRenderer::GetLocalBoundingSphere() const
{
    return mesh ? mesh->boundingSphere : Sphere(qx::Vector3(0.0f, 0.0f, 0.0f), 0.0f);
}

Sphere MeshRenderer::GetBoundingSphere() const
{
    // Called for every renderer the mesh collection visits: no profiler scope of its own.
    const Sphere local = GetLocalBoundingSphere();
    // The cached pointer is null until a refresh has run, so the sphere can be asked for earlier;
    // the transform is then looked up through the owner, and held keeps it alive while the raw
    // pointer is in use.
    const Transform* transform = m_transform;
    std::shared_ptr<Transform> held;
    if (!transform)
    {
        const std::shared_ptr<GameObject> owner = gameObject();
        held = owner ? owner->transform() : nullptr;
        transform = held.get();
    }
    if (!transform)
        return local;
    const qx::Vector3 scale = transform->GetScale();
    // A sphere has one radius, so the largest axis scale is used to keep the mesh covered under
    // uneven scaling. The absolute value handles mirrored axes: scale (-3, 1, 2) with radius 2
    // gives 6.
    const float largest = std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
    return Sphere(transform->GetMatrix() * local.pos, local.radius * largest);
}

// Compares the drawable state with addedToRenderers and reports only a flip. Replacing one mesh by
// another on a drawable renderer is no flip, so AfterSetter reports that itself.
void MeshRenderer::RefreshInRenderersListAndBoness()
{
    QX_PROFILE_FUNCTION();
    const std::shared_ptr<GameObject> owner = gameObject();
    if (!owner)
        return;
    m_transform = owner->transform().get();
    const bool drawable = m_transform && HasMeshAndMaterial() && IsEnabled();
    if (drawable != addedToRenderers)
    {
        addedToRenderers = drawable;
        if (const std::shared_ptr<Scene> scene = owner->GetScene())
            if (const std::shared_ptr<MeshRenderer> self = SharedOf(*this))
                scene->MarkMeshRendererChanged(self);
    }
    if (mesh)
    {
        // Without a mesh the arrays keep their previous size and contents.
        const size_t count = mesh->bones.size();
        bonesFinalMatricesPrevFrame.resize(count);
        bonesFinalMatrices.resize(count);
        bonesWorldMatrices.resize(count);
        bonesLocalMatrices.resize(count);
    }
}

// A disabled renderer only keeps the stored value; the refresh in OnEnable picks it up later.
void MeshRenderer::AfterSetter()
{
    if (!IsEnabled())
        return;
    RefreshInRenderersListAndBoness();
    if (!m_transform)
        return;
    // Reported even when the refresh has just done so: a new mesh changes the bounding sphere, and
    // castsShadows changes the shadow index, without changing the drawable state. A repeat is
    // harmless because MarkMeshRendererChanged removes before it inserts.
    if (const std::shared_ptr<GameObject> owner = gameObject())
        if (const std::shared_ptr<Scene> scene = owner->GetScene())
            if (const std::shared_ptr<MeshRenderer> self = SharedOf(*this))
                scene->MarkMeshRendererChanged(self);
}

void MeshRenderer::SetMesh(std::shared_ptr<Mesh> newMesh)
{
    mesh = std::move(newMesh);
    AfterSetter();
}

void MeshRenderer::SetMaterial(std::shared_ptr<Material> newMaterial)
{
    material = std::move(newMaterial);
    AfterSetter();
}

void MeshRenderer::SetCastShadows(bool castShadows)
{
    castsShadows = castShadows;
    AfterSetter();
}

void MeshRenderer::OnEnable()
{
    RefreshInRenderersListAndBoness();
}

void MeshRenderer::OnDisable()
{
    // Relies on IsEnabled() already being false here; drawable then turns false and the scene
    // drops the renderer from both indexes.
    RefreshInRenderersListAndBoness();
}

void MeshRenderer::OnAfterDeserializeCallback()
{
    RefreshInRenderersListAndBoness();
}

void MeshRenderer::GetInterpolatedFinalMatrices(std::vector<qx::Matrix4>& outResult, float interpolationT) const
{
    // After a teleport the previous matrices belong to the old place, and blending would draw the
    // mesh somewhere between the two.
    if (m_transform && m_transform->HasTeleportedFlag())
    {
        outResult.insert(outResult.end(), bonesFinalMatrices.begin(), bonesFinalMatrices.end());
        return;
    }
    const float t = interpolationT < 0.0f ? 0.0f : std::min(interpolationT, 1.0f);
    // The shorter length bounds the loop, so arrays of different sizes are never read past their
    // end.
    const size_t count = std::min(bonesFinalMatrices.size(), bonesFinalMatricesPrevFrame.size());
    outResult.reserve(outResult.size() + count);
    // With prev 2, cur 6 and t 0.25 an element becomes 3. Results are appended, so what outResult
    // already holds stays in place.
    for (size_t i = 0; i < count; ++i)
    {
        const qx::Matrix4& prev = bonesFinalMatricesPrevFrame[i];
        const qx::Matrix4& cur = bonesFinalMatrices[i];
        qx::Matrix4 blended;
        for (int e = 0; e < 16; ++e)
            blended(e) = prev(e) + (cur(e) - prev(e)) * t;
        outResult.push_back(blended);
    }
}

void CreateDefaultMeshRenderer(const std::shared_ptr<Object>& newObject)
{
    // This type check is what makes the static_cast below valid.
    if (!newObject || !ReflectedTypeBase::IsAssignable(MeshRenderer::TypeOf(), newObject->GetType()))
        return;
    MeshRenderer& renderer = static_cast<MeshRenderer&>(*newObject);
    IMeshRendererDefaults* defaults = mesh_renderer_defaults::GetInterface();
    // Without an installed answer, the running render system's default assets.
    const Render* render = Render::Get();
    // An installed interface has the last word: if it returns null, Render's assets are not tried
    // and both fields become null.
    const std::shared_ptr<DefaultRenderAssets> assets =
        defaults ? defaults->GetDefaultAssets() : (render ? render->GetDefaultAssets() : nullptr);
    // The fields are written directly, so AfterSetter does not run for these assignments.
    renderer.mesh = assets ? assets->unitCube : nullptr;
    editor_utils::undoable_actions::execute::ApplyFieldChange(newObject, "mesh", nullptr);
    renderer.material = assets ? assets->defaultMaterial : nullptr;
    editor_utils::undoable_actions::execute::ApplyFieldChange(newObject, "material", nullptr);
}

REFLECT_BEGIN(MeshRenderer)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_CLASS_ATTRIBUTE(ExecuteInEditModeAttribute());
REFLECT_CLASS_ATTRIBUTE(DefaultObjectCreatorAttribute(&CreateDefaultMeshRenderer));
REFLECT_FIELD(mask, DisplayFormatAttribute("0x%08X"));
REFLECT_FIELD(mesh);
REFLECT_FIELD(material);
REFLECT_FIELD(castsShadows);
REFLECT_METHOD(SetMesh, "");
REFLECT_METHOD(SetMaterial, "");
REFLECT_END()

// The scene's two spatial indexes of mesh renderers are kept here, with the renderer they index.
void Scene::MarkMeshRendererChanged(const std::shared_ptr<MeshRenderer>& renderer)
{
    QX_PROFILE_FUNCTION();
    if (!renderer)
        return;
    MeshRenderer* raw = renderer.get();
    // Removal comes before every test, so a renderer that was disabled, lost its mesh or moved to
    // another scene leaves this scene's indexes even though the return below skips the insert.
    enabledMeshRenderersTree.Remove(raw);
    enabledShadowCastersTree.Remove(raw);
    const std::shared_ptr<GameObject> owner = renderer->gameObject();
    if (!owner || owner->GetScene().get() != this || !renderer->IsEnabled() || !renderer->HasMeshAndMaterial())
        return;
    // Both indexes get the same sphere, computed now; a later move of the transform needs another
    // call to this method.
    const Sphere sphere = renderer->GetBoundingSphere();
    enabledMeshRenderersTree.Insert(raw, sphere);
    if (renderer->castsShadows)
        enabledShadowCastersTree.Insert(raw, sphere);
}

void Scene::MarkMeshRenderersOfObjectChanged(const std::shared_ptr<GameObject>& go)
{
    // go must not be null; an object without a MeshRenderer is ignored.
    if (const std::shared_ptr<MeshRenderer> renderer = go->GetComponent<MeshRenderer>())
        MarkMeshRendererChanged(renderer);
}
