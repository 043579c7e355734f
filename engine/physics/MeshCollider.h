#pragma once
// MeshCollider: the collider whose shape comes from a Mesh asset. Convex, it is the hull of
// the mesh's vertices, built anew for every body; otherwise it is the mesh's triangle shape,
// shared through MeshColliderStorageSystem by every body on that mesh. Triangle shapes are
// for static bodies only: a dynamic body leaves such a collider out with a warning.
//
//     auto collider = go->AddComponent<MeshCollider>();
//     collider->mesh = renderer->mesh;   // isConvex false: the level's static geometry

#include "physics/Collider.h"

#include <memory>

class Mesh;

class MeshCollider : public Collider
{
    REFLECTED_CLASS(MeshCollider, Collider)

public:
    /// Hull points closer than this to one plane make no hull.
    static constexpr float kFlatHullTolerance = 0.001f;
    /// How far the hull is shrunk before the collision margin grows it back out.
    static constexpr float kHullMargin = 0.05f;

    ~MeshCollider() override;
    /// The hull or the body's view of the shared triangle shape at scale; null without a mesh
    /// or when the mesh gives no shape (a hull failure logs "Failed to create hull shape: ...").
    std::unique_ptr<btCollisionShape> CreateShape(const qx::Vector3& scale) const override;

    std::shared_ptr<Mesh> mesh;
    bool isConvex = false;
};
