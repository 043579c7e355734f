#pragma once
// The collision-shape side of a mesh, reached without the physics folder (which comes after
// meshes): the physics system installs an IMeshPhysics while it runs, and the mesh's binary
// form hands its collision tail to it.
//
// The tail of a mesh record is a presence byte, then, when 1, a u32 byte count and that many
// bytes of the physics engine's own shape state. The count lets a reader without physics (or
// a physics engine that cannot read the shape) step over the tail and keep reading whatever
// the enclosing document stores after the mesh.

#include <cstdint>
#include <memory>
#include <vector>

class Mesh;

/// The precomputed triangle collision shape of a mesh; the physics system derives its own.
struct MeshPhysicsData
{
    virtual ~MeshPhysicsData() = default;
};

/// The three mesh calls of the physics system.
class IMeshPhysics
{
public:
    virtual ~IMeshPhysics() = default;
    /// Builds mesh.physicsData from the mesh's vertices and indices (empty on failure, logged).
    virtual void CalcMeshPhysicsDataFromBuffer(Mesh& mesh) = 0;
    /// Appends the shape's state to out; false when there is nothing the physics engine can store.
    virtual bool SerializeMeshPhysicsDataToBuffer(const MeshPhysicsData& data, std::vector<uint8_t>& out) = 0;
    /// Restores a shape from exactly the bytes its writer produced; null when they are damaged.
    virtual std::shared_ptr<MeshPhysicsData> DeserializeMeshPhysicsDataFromBuffer(const uint8_t* data, size_t size) = 0;
};

namespace mesh_physics
{
/// Installs the physics system's implementation (null: none). The physics system clears it
/// when it terminates.
void SetInterface(IMeshPhysics* physics);
/// The installed implementation, or null.
IMeshPhysics* GetInterface();
} // namespace mesh_physics
