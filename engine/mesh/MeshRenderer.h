#pragma once
// MeshRenderer: the component that draws a mesh with a material at its game object's
// transform. It does no per-tick work: while it is drawable (enabled, on an object with a
// transform, with both a mesh and a material) it sits in its scene's two spatial indexes (all
// renderers, and shadow casters when castsShadows is set) under its world bounding sphere, and
// it is re-indexed through Scene::MarkMeshRendererChanged whenever it or its transform changes.
// For a skinned mesh it holds the bone matrices the animator computes each fixed tick, one per
// bone, and blends the last two ticks' skinning matrices for a rendered frame.

#include "math/Matrix4.h"
#include "math/Sphere.h"
#include "scene/Component.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

class DefaultRenderAssets;
class Mesh;
class Material;
class Transform;

class MeshRenderer : public Component, public IOnAfterDeserializeCallback
{
    REFLECTED_CLASS(MeshRenderer, Component)

public:
    /// True when both a mesh and a material are set: only such a renderer is indexed.
    virtual bool HasMeshAndMaterial() const { return mesh && material; }
    /// The mesh's bounding sphere in its own space (a point at the origin without a mesh).
    virtual Sphere GetLocalBoundingSphere() const;
    /// The local sphere placed by the object's transform, its radius scaled by the largest scale.
    Sphere GetBoundingSphere() const;

    /// Stores the mesh; on an enabled renderer refreshes and re-reports it to its scene.
    void SetMesh(std::shared_ptr<Mesh> newMesh);
    /// Stores the material; on an enabled renderer refreshes and re-reports it to its scene.
    void SetMaterial(std::shared_ptr<Material> newMaterial);
    /// Stores the shadow flag; on an enabled renderer refreshes and re-reports it to its scene.
    void SetCastShadows(bool castShadows);

    void OnEnable() override;
    void OnDisable() override;
    void OnAfterDeserializeCallback() override;

    /// Caches the transform, reports a change of the drawable state to the scene and sizes
    /// the bone arrays to the mesh's bone count.
    void RefreshInRenderersListAndBoness();

    /// Appends one skinning matrix per bone: the current ones when the transform teleported
    /// this frame, else prev + (cur - prev) x clamp(interpolationT, 0, 1) element by element.
    void GetInterpolatedFinalMatrices(std::vector<qx::Matrix4>& outResult, float interpolationT) const;

    std::shared_ptr<Mesh> mesh;
    std::shared_ptr<Material> material;
    std::vector<qx::Matrix4> bonesFinalMatricesPrevFrame;
    std::vector<qx::Matrix4> bonesFinalMatrices;
    std::vector<qx::Matrix4> bonesWorldMatrices;
    std::vector<qx::Matrix4> bonesLocalMatrices;
    bool bonesValid = false;
    /// The game object's transform, cached by the refresh; not owned.
    Transform* m_transform = nullptr;
    /// Handed to the shaders unchanged with every drawn instance.
    uint32_t mask = 0;
    int32_t currentLod = 0;
    float currentLodFloat = 0.0f;
    uint64_t lastRenderFrame = UINT64_MAX;
    bool castsShadows = true;
    /// Whether the renderer last reported itself drawable to its scene.
    bool addedToRenderers = false;

private:
    /// After a setter on an enabled renderer.
    void AfterSetter();
};

/// The editor's creator of a new mesh renderer: the default unit cube and default material,
/// each recorded as an undoable field change.
void CreateDefaultMeshRenderer(const std::shared_ptr<Object>& newObject);

/// What a new renderer is given when the running render system's default assets are not the
/// ones to use (a preview, a test); may be missing.
class IMeshRendererDefaults
{
public:
    virtual ~IMeshRendererDefaults() = default;
    /// The default assets a new renderer takes; null when none are loaded.
    virtual std::shared_ptr<DefaultRenderAssets> GetDefaultAssets() const = 0;
};

namespace mesh_renderer_defaults
{
/// Installs (null: removes) the answers used by CreateDefaultMeshRenderer.
void SetInterface(IMeshRendererDefaults* defaults);
IMeshRendererDefaults* GetInterface();
} // namespace mesh_renderer_defaults
