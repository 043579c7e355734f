// The cache of meshes' triangle collision shapes.

#include "physics/MeshColliderStorageSystem.h"

#include "assets/AssetDatabase.h"
#include "mesh/Mesh.h"
#include "physics/MeshShapeData.h"
#include "physics/PhysicsSystem.h"

MeshColliderStorageSystem::~MeshColliderStorageSystem()
{
    // The map holds shared pointers to both meshes and shapes, so clearing it gives up the cache's
    // share of each; a body's scaled view keeps its own.
    meshes.clear();
}

bool MeshColliderStorageSystem::Init()
{
    // The handler captures this, which is why Term unsubscribes it before clearing. Unloads of a
    // database other than the running one are ignored.
    unloadHandle = AssetDatabase::onBeforeUnloaded.Subscribe([this](AssetDatabase* database) {
        if (database && database == AssetDatabase::Get())
            OnUnloaded();
    });
    return true;
}

void MeshColliderStorageSystem::Term()
{
    AssetDatabase::onBeforeUnloaded.Unsubscribe(unloadHandle);
    unloadHandle = GameEventHandle{};
    meshes.clear();
}

std::shared_ptr<MeshShapeData> MeshColliderStorageSystem::GetStored(const std::shared_ptr<Mesh>& mesh)
{
    const auto it = meshes.find(mesh);
    if (it != meshes.end())
        return it->second.shape;
    return AddNew(mesh);
}

std::shared_ptr<MeshShapeData> MeshColliderStorageSystem::AddNew(const std::shared_ptr<Mesh>& mesh)
{
    std::shared_ptr<MeshShapeData> shape;
    if (mesh)
    {
        // Physics data of another type, or without a built shape, falls through to Create.
        auto held = std::dynamic_pointer_cast<MeshShapeData>(mesh->physicsData);
        shape = held && held->shape ? held : Create(mesh);
    }
    // A null mesh also gets an entry, under the null key.
    meshes[mesh].shape = shape;
    return shape;
}

std::shared_ptr<MeshShapeData> MeshColliderStorageSystem::Create(const std::shared_ptr<Mesh>& mesh)
{
    if (!mesh)
        return nullptr;
    // Existing physics data is never recomputed here, even when it has no shape.
    if (!mesh->physicsData)
    {
        if (PhysicsSystem* physics = PhysicsSystem::Get())
            physics->CalcMeshPhysicsDataFromBuffer(*mesh);
        else
            mesh->physicsData = qx::physics::BuildMeshShapeData(*mesh);
    }
    // Both branches leave their result in physicsData, so it is read back from the mesh.
    auto data = std::dynamic_pointer_cast<MeshShapeData>(mesh->physicsData);
    return data && data->shape ? data : nullptr;
}

static SystemRegistrator<MeshColliderStorageSystem> meshColliderStorageSystemRegistrator("MeshColliderStorageSystem");
