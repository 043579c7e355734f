#pragma once
// MeshRenderer: the component that draws a mesh with a material at its game object's
// transform. While enabled it sits in its scene's two spatial indexes (all renderers, and
// shadow casters when castsShadows is set) under its world bounding sphere, and it is
// re-indexed through Scene::MarkMeshRendererChanged whenever it or its transform changes.
// Meshes and materials come with the meshes subsystem, which is not part of this build: a
// renderer then has neither, HasMeshAndMaterial() is false and the scene indexes nothing.

#include "math/Sphere.h"
#include "scene/Component.h"

#include <memory>

class Mesh;
class Material;

class MeshRenderer : public Component
{
    REFLECTED_CLASS(MeshRenderer, Component)

public:
    /// True when both a mesh and a material are set: only such a renderer is indexed.
    virtual bool HasMeshAndMaterial() const { return mesh && material; }
    /// The mesh's bounding sphere in its own space (a point at the origin without a mesh).
    virtual Sphere GetLocalBoundingSphere() const { return Sphere(qx::Vector3(0.0f, 0.0f, 0.0f), 0.0f); }
    /// The local sphere placed by the object's transform, its radius scaled by the largest scale.
    Sphere GetBoundingSphere() const;

    /// Joins the scene's indexes.
    void OnEnable() override;
    /// Leaves the scene's indexes.
    void OnDisable() override;

    std::shared_ptr<Mesh> mesh;
    std::shared_ptr<Material> material;
    bool castsShadows = true;
};
