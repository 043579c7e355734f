// The colliders generator: static mesh bodies for drawn level geometry.

#include "physics/CollidersGenerator.h"

#include "mesh/MeshRenderer.h"
#include "physics/MeshCollider.h"
#include "physics/RigidBody.h"
#include "scene/GameObject.h"

// Walks the object and its descendants when enabled, pairing a triangle collider with a static
// body wherever a mesh is drawn and no collision has been set up.
void CollidersGenerator::OnEnable()
{
    const std::shared_ptr<GameObject> root = gameObject();
    if (!root)
        return;
    root->ForSelfAndEachChildRecursive([this](const std::shared_ptr<GameObject>& go) {
        const std::shared_ptr<MeshRenderer> renderer = go->GetComponent<MeshRenderer>();
        if (!renderer || !renderer->mesh)
            return;
        // Either component is enough to skip the object, which keeps hand-made collision as it is
        // and stops a second enable from adding duplicates.
        if (go->GetComponent<MeshCollider>() || go->GetComponent<RigidBody>())
            return;
        // The collider first: the body finds it when it is enabled.
        auto collider = std::make_shared<MeshCollider>();
        collider->mesh = renderer->mesh;
        collider->isConvex = false;
        go->AddComponent(collider);
        auto body = std::make_shared<RigidBody>();
        // Static state and layer are set before AddComponent, so they are in place when the body
        // is enabled.
        body->SetIsStatic(true);
        body->SetLayer(physicsLayer);
        go->AddComponent(body);
    });
}

REFLECT_BEGIN(CollidersGenerator)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_FIELD(physicsLayer);
REFLECT_END()
