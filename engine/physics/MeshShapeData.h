#pragma once
// MeshShapeData: the triangle collision shape a mesh carries in its physicsData. It owns the
// cleaned positions and triangles and the bounding-volume tree Bullet builds over them; bodies
// place it through a scaled view of their own (MakeScaledMeshShape), so one shape serves every
// body and every scale. It is built from a mesh's vertex and index bytes (BuildMeshShapeData),
// and stored in the mesh's binary form as our own payload (version, scale, positions,
// triangles), from which loading rebuilds the tree:
//
//     std::shared_ptr<MeshShapeData> data = qx::physics::BuildMeshShapeData(*mesh);
//     std::vector<uint8_t> payload;  qx::physics::WriteMeshShapeData(*data, payload);

#include "mesh/MeshPhysics.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class btBvhTriangleMeshShape;
class btCollisionShape;
class btTriangleIndexVertexArray;
struct btTriangleInfoMap;
class Mesh;

struct MeshShapeData final : public MeshPhysicsData
{
    MeshShapeData();
    ~MeshShapeData() override;
    MeshShapeData(const MeshShapeData&) = delete;
    MeshShapeData& operator=(const MeshShapeData&) = delete;

    /// Builds the tree over positions and triangles, and the edge angles unless they are
    /// given (read with the payload); false when there is no triangle.
    bool BuildShape(bool computeEdgeInfo = true);

    /// The shape's own size over the mesh's: 1, or 100 for a mesh built enlarged because its
    /// triangles vanish at their real size. Bodies scale the shape by 1 / scale.
    float scale = 1.0f;
    std::vector<float> positions;   ///< x, y, z per vertex, already times scale.
    std::vector<int32_t> triangles; ///< Three vertex indices per triangle, all in range.
    std::unique_ptr<btTriangleIndexVertexArray> arrays;
    std::unique_ptr<btBvhTriangleMeshShape> shape; ///< Null until built.
    /// The angles between neighbouring triangles, by which contacts on edges inside the
    /// surface get the face's normal (no bumps where a body slides across two triangles).
    std::unique_ptr<btTriangleInfoMap> edgeInfo;
};

namespace qx::physics
{
/// The version of the stored payload.
constexpr uint32_t kMeshShapeDataVersion = 1;

/// Takes triangles out that repeat an index, have no area against their edge lengths (or none
/// at all), or repeat an earlier triangle in any rotation of its indices. Returns the kept ones.
std::vector<int32_t> SanitizeTriangles(std::span<const float> positions, std::span<const int32_t> triangles);

/// Builds a mesh's triangle shape from its vertex and index bytes. Null, with one warning
/// naming the mesh, when the mesh gives no shape (no position, stride 0, an index past the
/// vertices, or no triangle left after sanitising even enlarged); null without a message for
/// a mesh without vertices or indices.
std::shared_ptr<MeshShapeData> BuildMeshShapeData(const Mesh& mesh);

/// Appends the payload of data: u32 version, f32 scale, u32 vertex count, the positions, u32
/// triangle count, the indices (u32 each), u32 edge-angle count and per entry the triangle
/// (i32), its edge flags (i32) and its three edge angles (f32). Loading rebuilds the tree
/// (quick) but not the edge angles (three times the tree's time for a large mesh).
void WriteMeshShapeData(const MeshShapeData& data, std::vector<uint8_t>& out);
/// Reads exactly one payload and rebuilds the tree; null when the bytes are short, too long
/// or damaged (no message: the mesh reader names the mesh in its own warning).
std::shared_ptr<MeshShapeData> ReadMeshShapeData(const uint8_t* bytes, size_t size);

/// A body's own view of the shared shape at the object's scale (the shape's own scale divided
/// out); it keeps data alive. Null when data has no shape.
std::unique_ptr<btCollisionShape> MakeScaledMeshShape(const std::shared_ptr<MeshShapeData>& data, float sx, float sy,
                                                      float sz);
} // namespace qx::physics
