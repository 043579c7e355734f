// Bounds of game objects and the objects under the cursor.

#include "editor/EditorPicking.h"

#include "core/TinyProfiler.h"
#include "editor/Editor.h"
#include "input/Input.h"
#include "lighting/Decal.h"
#include "lighting/Light.h"
#include "lighting/ParticleEmitter.h"
#include "math/GeomUtils.h"
#include "mesh/InstancedMeshRenderer.h"
#include "mesh/Mesh.h"
#include "mesh/MeshRenderer.h"
#include "physics/MeshCollider.h"
#include "physics/MeshColliderStorageSystem.h"
#include "physics/PhysicsSystem.h"
#include "physics/PhysicsWorld.h"
#include "physics/RigidBody.h"
#include "render/Camera.h"
#include "scene/GameObject.h"
#include "scene/Scene.h"
#include "scene/SceneManager.h"
#include "scene/Transform.h"

#include <algorithm>
#include <cmath>

namespace
{
/// How far the exact mesh test casts.
constexpr float kExactRayLength = 100000.0f;

/// Gathers spheres: the first is taken as it is, the others are combined with it.
struct SphereGatherer
{
    void Add(const Sphere& sphere)
    {
        out = has ? Sphere::Combine(out, sphere) : sphere;
        has = true;
    }
    Sphere& out;
    bool has = false;
};

/// The box in component's local space: a mesh's box, a decal's unit cube, an emitter's
/// largest extent; empty for anything else, and once the component's object is gone.
std::optional<AABB> GetLocalAABB(const std::shared_ptr<Component>& component)
{
    if (!component || !component->gameObject())
        return std::nullopt;
    if (const auto* renderer = dynamic_cast<const MeshRenderer*>(component.get()); renderer && renderer->mesh)
        return renderer->mesh->aabb;
    if (dynamic_cast<const Decal*>(component.get()))
        return AABB(qx::Vector3(-0.5f, -0.5f, -0.5f), qx::Vector3(0.5f, 0.5f, 0.5f));
    if (const auto* emitter = dynamic_cast<const ParticleEmitter*>(component.get()))
        return emitter->ComputeMaximumLocalAABB();
    return std::nullopt;
}

/// Takes box into outBox: as it is the first time, expanded by it afterwards.
void AddBox(std::optional<AABB>& outBox, const AABB& box)
{
    if (outBox)
        outBox->Expand(box);
    else
        outBox = box;
}

/// The ray test of one sphere: its line crosses the sphere and the point nearest the centre
/// lies ahead of the origin; outDistance is the distance to that point.
bool HitsSphereAhead(const Sphere& sphere, const Ray& ray, float& outDistance)
{
    if (!GeomUtils::IsOverlapping(sphere, ray))
        return false;
    const float distance = qx::Vector3::DotProduct(sphere.pos - ray.origin, ray.dir);
    if (distance <= 0.0f)
        return false;
    outDistance = distance;
    return true;
}

/// The ray against the triangles of mesh placed at world in scene, through a static body on
/// the engine's reserved layer that lives for this call only. False, with outUsed false, when
/// the scene cannot cast (no running physics world or physics system).
bool RaycastMeshShape(Scene& scene, const std::shared_ptr<Mesh>& mesh, const qx::Matrix4& world, const Ray& ray,
                      float& outDistance, bool& outUsed)
{
    outUsed = false;
    PhysicsWorld* physicsWorld = scene.GetSystem<PhysicsWorld>();
    const PhysicsSystem* physics = PhysicsSystem::Get();
    if (!physicsWorld || !physics || !scene.IsInited())
        return false;
    outUsed = true;

    auto probe = std::make_shared<GameObject>();
    probe->tag = "editor picking probe";
    probe->SetRuntimeFlag(GameObject::RuntimeFlags::IsHiddenInInspector, true);
    probe->SetRuntimeFlag(GameObject::RuntimeFlags::DontSerialize, true);
    probe->AddComponent<Transform>()->SetMatrix(world);
    probe->AddComponent<MeshCollider>()->mesh = mesh;
    const std::shared_ptr<RigidBody> body = probe->AddComponent<RigidBody>();
    body->SetLayer(PhysicsSystem::reservedLayerName);
    // Triangle shapes belong to static bodies only.
    body->SetIsStatic(true);
    scene.AddGameObject(probe);
    Physics::RaycastHit hit;
    const int layerMask = 1 << physics->GetLayerIndex(PhysicsSystem::reservedLayerName);
    const bool hitProbe = physicsWorld->Raycast(hit, ray, kExactRayLength, layerMask) && hit.rigidBody == body.get();
    scene.RemoveGameObject(probe);
    if (!hitProbe)
        return false;
    outDistance = (hit.point - ray.origin).Length();
    return true;
}

/// RaycastExact past the rejection by the hierarchy's sphere: the object's own parts.
bool RaycastOwnParts(const std::shared_ptr<GameObject>& go, const Ray& ray, float& outDistance)
{
    const std::shared_ptr<Transform> transform = go->transform();
    if (const std::shared_ptr<MeshRenderer> renderer = go->GetComponent<MeshRenderer>(); renderer && renderer->mesh)
    {
        MeshColliderStorageSystem* storage = MeshColliderStorageSystem::Get();
        const std::shared_ptr<Scene> scene = go->GetScene();
        bool exactUsed = false;
        if (storage && scene && storage->GetStored(renderer->mesh))
        {
            const qx::Matrix4 world = transform ? transform->GetMatrix() : qx::Matrix4::Identity();
            if (RaycastMeshShape(*scene, renderer->mesh, world, ray, outDistance, exactUsed))
                return true;
        }
        // Without a shape, or a scene that cannot cast, the bounding sphere stands in.
        if (!exactUsed && HitsSphereAhead(renderer->GetBoundingSphere(), ray, outDistance))
            return true;
    }
    if (!transform)
        return false;
    const qx::Vector3 position = transform->GetPosition();
    if (const std::shared_ptr<PointLight> light = go->GetComponent<PointLight>();
        light && HitsSphereAhead(Sphere(position, light->radius), ray, outDistance))
        return true;
    if (const std::shared_ptr<SpotLight> light = go->GetComponent<SpotLight>();
        light && HitsSphereAhead(Sphere(position, light->radius), ray, outDistance))
        return true;
    if (const std::shared_ptr<ParticleEmitter> emitter = go->GetComponent<ParticleEmitter>())
    {
        const OBB box = transform->GetMatrix() * emitter->ComputeCurrentLocalAABB();
        if (HitsSphereAhead(Sphere(box.GetCenter(), box.GetHalfSize().Length()), ray, outDistance))
            return true;
    }
    return false;
}

/// The sphere the cheap rejection tests: the hierarchy's, grown by the object's own spot light,
/// which GetSphere leaves out (without it a spot light could be hit only through its centre).
bool GetRejectionSphere(const std::shared_ptr<GameObject>& go, Sphere& outSphere)
{
    if (!GetSphere(outSphere, go))
        return false;
    const std::shared_ptr<SpotLight> light = go->GetComponent<SpotLight>();
    const std::shared_ptr<Transform> transform = light ? go->transform() : nullptr;
    if (transform)
        outSphere = Sphere::Combine(outSphere, Sphere(transform->GetPosition(), light->radius));
    return true;
}

/// One object the ray hit.
struct Candidate
{
    std::shared_ptr<GameObject> go;
    float distance = 0.0f;
    bool completeMesh = false;
};

/// The ray from camera through the window pixel point of a view shown in rect, by the view the
/// camera was last drawn with; the camera's forward ray when no pixel maps to a direction.
Ray RayThroughView(const Camera& camera, const RectInt& rect, const qx::Vector2& point)
{
    const std::shared_ptr<GameObject> owner = camera.gameObject();
    const std::shared_ptr<Transform> transform = owner ? owner->transform() : nullptr;
    const qx::Vector3 origin = transform ? transform->GetPosition() : camera.GetPos();
    const qx::Vector3 forward = transform ? transform->GetRotation() * qx::Vector3(0.0f, 0.0f, 1.0f) : qx::Vector3(0.0f, 0.0f, 1.0f);
    const float halfX = float(rect.max.x - rect.min.x) * 0.5f;
    const float halfY = float(rect.max.y - rect.min.y) * 0.5f;
    if (halfX <= 0.0f || halfY <= 0.0f)
        return Ray(origin, forward);
    const qx::Vector3 ndc((point.x - float(rect.min.x) - halfX) / halfX, -(point.y - float(rect.min.y) - halfY) / halfY, 1.0f);
    const qx::Vector3 dir = camera.GetViewProjectionMatrix().Inverse() * ndc - origin;
    if (!std::isfinite(dir.x) || !std::isfinite(dir.y) || !std::isfinite(dir.z) || dir.LengthSquared() == 0.0f)
        return Ray(origin, forward);
    return Ray(origin, dir);
}

/// The ray under the mouse in the view that shows scene. The main view's goes through the
/// camera's own conversion; a scene in an editor game view maps the mouse through that view's
/// rectangle, which the camera's conversion (made for the main view) does not know.
Ray MouseRay(const std::shared_ptr<Scene>& scene, const Camera& camera)
{
    const qx::Vector2 mouse = Input::GetMousePosition();
    const SceneManager* sceneManager = SceneManager::Get();
    const Editor* editor = Editor::Get();
    if (!editor || !sceneManager || sceneManager->GetCurrentScene() == scene)
        return camera.ScreenPointToRay(mouse);
    return RayThroughView(camera, editor->GetSceneWindowRect(scene), mouse);
}

bool HasCompleteMeshRenderer(const GameObject& go)
{
    const std::shared_ptr<MeshRenderer> renderer = go.GetComponent<MeshRenderer>();
    return renderer && renderer->mesh && renderer->material;
}
} // namespace

Ray GetMouseRay(const std::shared_ptr<Scene>& scene, const Camera& camera)
{
    return MouseRay(scene, camera);
}

bool GetSphere(Sphere& outSphere, const std::shared_ptr<GameObject>& go)
{
    outSphere = Sphere(qx::Vector3(0.0f, 0.0f, 0.0f), 0.0f);
    if (!go)
        return false;
    SphereGatherer gathered{outSphere};
    for (const std::shared_ptr<GameObject>& child : go->GetDirectChildren())
    {
        Sphere childSphere;
        if (GetSphere(childSphere, child))
            gathered.Add(childSphere);
    }
    const std::shared_ptr<Transform> transform = go->transform();
    if (!transform)
        return gathered.has;
    if (const std::shared_ptr<MeshRenderer> renderer = go->GetComponent<MeshRenderer>(); renderer && renderer->mesh)
        gathered.Add(renderer->GetBoundingSphere());
    if (const std::shared_ptr<PointLight> light = go->GetComponent<PointLight>())
        gathered.Add(Sphere(transform->GetPosition(), light->radius));
    if (const std::shared_ptr<InstancedMeshRendererComponent> instanced = go->GetComponent<InstancedMeshRendererComponent>())
        gathered.Add(instanced->renderer.ComputeBoundingSphere());
    if (const std::shared_ptr<ParticleEmitter> emitter = go->GetComponent<ParticleEmitter>())
    {
        const OBB box = transform->GetMatrix() * emitter->ComputeMaximumLocalAABB();
        gathered.Add(Sphere(box.GetCenter(), 0.5f * box.GetSize().Length()));
    }
    if (!gathered.has)
        outSphere = Sphere(transform->GetPosition(), 0.0f);
    return true;
}

std::optional<OBB> GetOBB(const std::shared_ptr<GameObject>& go, bool recursive)
{
    if (!go)
        return std::nullopt;
    std::optional<AABB> box;
    for (const std::shared_ptr<Component>& component : go->GetComponents())
    {
        if (const std::optional<AABB> local = GetLocalAABB(component))
            AddBox(box, *local);
    }
    const std::shared_ptr<Transform> transform = go->transform();
    const qx::Matrix4 world = transform ? transform->GetMatrix() : qx::Matrix4::Identity();
    if (recursive)
    {
        // Children's bounds in this object's own space.
        const qx::Matrix4 toLocal = transform ? world.Inverse() : qx::Matrix4::Identity();
        for (const std::shared_ptr<GameObject>& child : go->GetDirectChildren())
        {
            if (const std::optional<OBB> childBox = GetOBB(child, true))
                AddBox(box, (toLocal * *childBox).ToAABB());
        }
    }
    if (!box)
        return std::nullopt;
    return world * *box;
}

AABB GetAABB(const std::shared_ptr<GameObject>& go)
{
    return GetOBB(go, true).value_or(OBB()).ToAABB();
}

bool RaycastExact(const std::shared_ptr<GameObject>& go, Ray ray, float& outDistance)
{
    Sphere sphere;
    if (!GetRejectionSphere(go, sphere) || !GeomUtils::IsOverlapping(sphere, ray))
        return false;
    return RaycastOwnParts(go, ray, outDistance);
}

std::vector<std::shared_ptr<GameObject>> GetObjectsUnderCursor(const std::shared_ptr<Scene>& scene)
{
    QX_PROFILE_FUNCTION();
    const std::shared_ptr<Camera> camera = scene ? Camera::GetMain(scene) : nullptr;
    if (!camera)
        return {};
    const Ray ray = MouseRay(scene, *camera);

    // The cheap rejection first, over the scene's own list; the exact tests may add and remove
    // a probe object, so they run over the objects that passed.
    std::vector<Candidate> candidates;
    for (const std::shared_ptr<GameObject>& go : scene->GetAllGameObjects())
    {
        if (!go || go->HasRuntimeFlag(GameObject::RuntimeFlags::IsHiddenInInspector) || !go->IsActiveInHierarchy())
            continue;
        Sphere sphere;
        if (GetRejectionSphere(go, sphere) && GeomUtils::IsOverlapping(sphere, ray))
            candidates.push_back({go, 0.0f, false});
    }
    const auto missed = std::remove_if(candidates.begin(), candidates.end(), [&ray](Candidate& candidate) {
        if (!RaycastOwnParts(candidate.go, ray, candidate.distance))
            return true;
        candidate.completeMesh = HasCompleteMeshRenderer(*candidate.go);
        return false;
    });
    candidates.erase(missed, candidates.end());
    // Complete mesh renderers before everything else, then nearest first; ties in no order.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.completeMesh != b.completeMesh)
            return a.completeMesh;
        return a.distance < b.distance;
    });
    std::vector<std::shared_ptr<GameObject>> result;
    result.reserve(candidates.size());
    for (Candidate& candidate : candidates)
        result.push_back(std::move(candidate.go));
    return result;
}

std::shared_ptr<GameObject> GetGameObject(const std::shared_ptr<Object>& object)
{
    if (const auto component = std::dynamic_pointer_cast<Component>(object))
        return component->gameObject();
    return std::dynamic_pointer_cast<GameObject>(object);
}
