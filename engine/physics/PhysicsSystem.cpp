// The physics system: the library's shared callbacks, the settings, the layer questions, the
// debug variable, and the Physics facade.

#include "physics/PhysicsSystem.h"

#include "core/Logging.h"
#include "core/TinyProfiler.h"
#include "input/InputDebugServices.h"
#include "mesh/Mesh.h"
#include "physics/BulletInternals.h"
#include "physics/MeshShapeData.h"
#include "physics/PhysicsDebugRenderer.h"
#include "physics/PhysicsGroupRoot.h"
#include "render/RenderInterfaces.h"
#include "physics/PhysicsWorld.h"
#include "scene/Scene.h"
#include "scene/SceneManager.h"
#include "serialization/DbgVars.h"

#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <algorithm>
#include <cmath>


namespace
{
// The library's defaults, restored when the system stops.
constexpr btScalar kBulletDefaultDeactivationTime = btScalar(2.0);

/// Friction of a contact: the geometric mean of the two bodies' frictions.
btScalar CombineFriction(const btCollisionObject* body0, const btCollisionObject* body1)
{
    // Example: frictions 0.9 and 0.4 give a product of 0.36 and a combined friction of 0.6. A zero
    // or negative product gives 0, which also keeps a negative number out of the square root,
    // where it would become NaN.
    const btScalar product = body0->getFriction() * body1->getFriction();
    return product > 0 ? std::sqrt(product) : btScalar(0);
}

/// The input debug window's dump of a scene's world.
bool DumpSceneWorld(const std::shared_ptr<Scene>& scene, std::string_view filePath)
{
    // A null scene and a scene without a physics world end in the same error and return false, so
    // no dump is attempted for either.
    PhysicsWorld* world = scene ? scene->GetSystem<PhysicsWorld>() : nullptr;
    if (!world)
    {
        LOG_ERROR("Physics world dump: the scene has no physics world");
        return false;
    }
    return world->DumpWorldState(filePath);
}

/// Restitution of a contact: the larger of the two bodies' restitutions.
btScalar CombineRestitution(const btCollisionObject* body0, const btCollisionObject* body1)
{
    return std::max(body0->getRestitution(), body1->getRestitution());
}

// Bullet's stock friction rule: the plain product, limited to the range -10 to 10. Term installs
// it in place of CombineFriction.
btScalar ProductFriction(const btCollisionObject* body0, const btCollisionObject* body1)
{
    return std::clamp(body0->getFriction() * body1->getFriction(), btScalar(-10), btScalar(10));
}

// Bullet's stock restitution rule, the plain product, put back by Term.
btScalar ProductRestitution(const btCollisionObject* body0, const btCollisionObject* body1)
{
    return body0->getRestitution() * body1->getRestitution();
}
} // namespace

/// The scene passes' question: solid physics shapes drawn, seen alone.
class PhysicsRenderHook final : public IRenderPhysicsDebug
{
public:
    explicit PhysicsRenderHook(const PhysicsSystem& inSystem)
        : system(inSystem)
    {
    }
    // True when shape drawing is switched on, settings are loaded and shapes are drawn solid.
    // Wireframe shapes answer false, as does a system whose settings are not set yet.
    bool ShowsOnlyPhysicsShapes() const override
    {
        if (!dbg_drawPhysShapes || !system.settings)
            return false;
        const PhysicsDebugDrawSettings& draw = system.settings->debugDrawSettings;
        return draw.mDrawShape && !draw.mDrawShapeWireframe;
    }

private:
    const PhysicsSystem& system;
};

PhysicsSystem::PhysicsSystem() = default;
PhysicsSystem::~PhysicsSystem() = default;

// Fills Bullet's process-wide callback pointers, so they act on every world in the process. Term
// undoes the registrations made here, and the two must be kept in step when one is added.
bool PhysicsSystem::Init()
{
    debugRenderer = std::make_unique<PhysicsDebugRenderer>();
    renderHook = std::make_unique<PhysicsRenderHook>(*this);
    // The raw pointer is handed out while renderHook keeps ownership, so Term withdraws it before
    // destroying the hook.
    RenderInterfaces::SetPhysicsDebug(renderHook.get());
    gCalculateCombinedFrictionCallback = &CombineFriction;
    gCalculateCombinedRestitutionCallback = &CombineRestitution;
    gContactStartedCallback = &qx::physics::OnManifoldStarted;
    gContactEndedCallback = &qx::physics::OnManifoldEnded;
    gContactAddedCallback = &qx::physics::AdjustMeshContact;
    gDeactivationTime = kTimeBeforeSleep;

    // SetSettings accepts a failed load: a null pointer is replaced by the compiled defaults,
    // which is why Init has no failure path.
    SetSettings(SettingsManager::Load<PhysicsSettings>());
    mesh_physics::SetInterface(this);
    PhysicsGroupRoot::ResetGroupIds();
    InputDebugServices::AttachDumpWorldState(&DumpSceneWorld);
    return true;
}

void PhysicsSystem::Update()
{
    QX_PROFILE_SCOPE("PhysicsSystem::Update");
}

void PhysicsSystem::Term()
{
    RenderInterfaces::SetPhysicsDebug(nullptr);
    renderHook.reset();
    debugRenderer.reset();
    // Another object may have registered itself as the mesh physics interface since Init; its
    // registration is left alone.
    if (mesh_physics::GetInterface() == this)
        mesh_physics::SetInterface(nullptr);
    InputDebugServices::DetachDumpWorldState(&DumpSceneWorld);
    // Bullet calls the two material callbacks without testing them for null, so they get working
    // functions here. The contact callbacks below are optional and can be cleared.
    gCalculateCombinedFrictionCallback = &ProductFriction;
    gCalculateCombinedRestitutionCallback = &ProductRestitution;
    gContactStartedCallback = nullptr;
    gContactEndedCallback = nullptr;
    gContactAddedCallback = nullptr;
    gDeactivationTime = kBulletDefaultDeactivationTime;
}

void PhysicsSystem::SetSettings(std::shared_ptr<PhysicsSettings> inSettings)
{
    if (!inSettings)
    {
        LOG_ERROR("PhysicsSystem: no physics settings, using the compiled defaults");
        inSettings = std::make_shared<PhysicsSettings>();
    }
    // An object made with the compiled defaults was never read, so nothing built its table.
    if (inSettings->runtimeLayers.empty())
        inSettings->BuildLayerTable();
    // Worlds hold their own shared pointer to the settings. PhysicsWorld::Update compares it with
    // this one and takes over a replaced object before its next step.
    settings = std::move(inSettings);
}

void PhysicsSystem::CalcMeshPhysicsDataFromBuffer(Mesh& mesh)
{
    QX_PROFILE_SCOPE("PhysicsSystem::CalcMeshPhysicsDataFromBuffer");
    mesh.physicsData = qx::physics::BuildMeshShapeData(mesh);
}

void PhysicsSystem::CalcMeshPhysicsDataFromBuffer(const std::shared_ptr<Mesh>& mesh)
{
    if (mesh)
        CalcMeshPhysicsDataFromBuffer(*mesh);
}

// Returns false before touching `out` when the data is of another type or holds no shape, so the
// caller's buffer keeps its content.
bool PhysicsSystem::SerializeMeshPhysicsDataToBuffer(const MeshPhysicsData& data, std::vector<uint8_t>& out)
{
    const auto* shapeData = dynamic_cast<const MeshShapeData*>(&data);
    if (!shapeData || !shapeData->shape)
        return false;
    qx::physics::WriteMeshShapeData(*shapeData, out);
    return true;
}

std::shared_ptr<MeshPhysicsData> PhysicsSystem::DeserializeMeshPhysicsDataFromBuffer(const uint8_t* data, size_t size)
{
    return qx::physics::ReadMeshShapeData(data, size);
}

int PhysicsSystem::GetLayerIndex(std::string_view layerName) const
{
    return settings ? settings->GetLayerIndex(layerName) : 0;
}

void PhysicsSystem::GetGroupAndMask(std::string_view groupName, int& outGroup, int& outMask) const
{
    // Cleared first, so the caller gets defined values even when no settings are loaded.
    outGroup = 0;
    outMask = 0;
    if (settings)
        settings->GetGroupAndMask(groupName, outGroup, outMask);
}

bool PhysicsSystem::IsLayerColisionEnabled(int layerIndexA, int layerIndexB) const
{
    const int count = settings ? static_cast<int>(settings->runtimeLayers.size()) : 0;
    if (layerIndexA < 0 || layerIndexB < 0 || layerIndexA >= count || layerIndexB >= count)
    {
        LOG_WARNING("unknown layer index");
        return false;
    }
    // Reads B's group bit from A's mask. With mask 5 (bits 0 and 2), layer 2 answers true and
    // layer 1 false. Layer 34 shares bit 2 with layer 2, because 34 mod 32 is 2. The unsigned cast
    // keeps the shift free of sign extension when bit 31 is set.
    return (static_cast<uint32_t>(settings->runtimeLayers[static_cast<size_t>(layerIndexA)].mask) >> (layerIndexB % 32)) & 1u;
}

bool PhysicsSystem::IsStaticLayer(int layerIndex) const
{
    const int count = settings ? static_cast<int>(settings->runtimeLayers.size()) : 0;
    if (layerIndex < 0 || layerIndex >= count)
    {
        LOG_WARNING("unknown layer index");
        return false;
    }
    return settings->runtimeLayers[static_cast<size_t>(layerIndex)].isStatic;
}

namespace
{
// Null when there is no scene manager, no current scene or no physics world in it; the facade
// functions below turn that into a default or do nothing.
PhysicsWorld* CurrentWorld()
{
    SceneManager* manager = SceneManager::Get();
    if (!manager)
        return nullptr;
    const std::shared_ptr<Scene> scene = manager->GetCurrentScene();
    return scene ? scene->GetSystem<PhysicsWorld>() : nullptr;
}
} // namespace

qx::Vector3 Physics::GetGravity()
{
    PhysicsWorld* world = CurrentWorld();
    return world ? world->GetGravity() : qx::Vector3(0.0f, 0.0f, 0.0f);
}

// The settings object is left unchanged, so a world created later starts again from the gravity
// stored there.
void Physics::SetGravity(const qx::Vector3& gravity)
{
    if (PhysicsWorld* world = CurrentWorld())
        world->SetGravity(gravity);
}

// Returns 0 when no physics system exists. PhysicsWorld's queries treat a mask of 0 as "nothing to
// find" and return at once.
int Physics::GetLayerCollisionMask(std::string_view layer)
{
    int group = 0, mask = 0;
    if (PhysicsSystem* system = PhysicsSystem::Get())
        system->GetGroupAndMask(layer, group, mask);
    return mask;
}

// Returns the layer's own group bit. Since bits repeat after 32 layers, the mask also admits a
// layer whose index differs by 32.
int Physics::GetLayerAsMask(std::string_view layer)
{
    int group = 0, mask = 0;
    if (PhysicsSystem* system = PhysicsSystem::Get())
        system->GetGroupAndMask(layer, group, mask);
    return group;
}

static SystemRegistrator<PhysicsSystem> physicsSystemRegistrator("PhysicsSystem");
