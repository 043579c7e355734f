#pragma once
// MeshColliderStorageSystem: the process-wide cache of meshes' triangle collision shapes,
// keyed by the mesh object itself. A mesh's shape is the one its physics data carries (from
// import or loading), computed on the first request when it has none; a mesh that gives no
// shape is remembered too, so it is asked only once. The running asset database's unload of
// all assets empties the cache.
//
//     std::shared_ptr<MeshShapeData> data = MeshColliderStorageSystem::Get()->GetStored(mesh);

#include "core/GameEvent.h"
#include "core/System.h"

#include <memory>
#include <unordered_map>

class Mesh;
struct MeshShapeData;

class MeshColliderStorageSystem : public System<MeshColliderStorageSystem>
{
public:
    static constexpr int32_t updateOrder = 0;

    /// What the cache keeps of one mesh.
    struct StoredMesh
    {
        std::shared_ptr<MeshShapeData> shape; ///< Null when the mesh gave no shape.
    };

    ~MeshColliderStorageSystem() override;
    /// Subscribes to the asset database's unload; always true.
    bool Init() override;
    /// Unsubscribes and empties the cache.
    void Term() override;

    /// The cached shape of mesh, made and cached on the first request (null stays cached).
    std::shared_ptr<MeshShapeData> GetStored(const std::shared_ptr<Mesh>& mesh);
    /// Makes the entry of mesh anew (replacing any) and returns its shape.
    std::shared_ptr<MeshShapeData> AddNew(const std::shared_ptr<Mesh>& mesh);
    /// The mesh's shape, computing its physics data first when it has none.
    static std::shared_ptr<MeshShapeData> Create(const std::shared_ptr<Mesh>& mesh);
    /// Empties the cache.
    void OnUnloaded() { meshes.clear(); }

    GameEventHandle unloadHandle; ///< Id -1 until Init.
    std::unordered_map<std::shared_ptr<Mesh>, StoredMesh> meshes;
};
