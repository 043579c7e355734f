#pragma once
// Fixtures of the mesh collision tests: meshes of float positions built from point and index
// lists, and the cube and floor such tests stand on.

#include "mesh/Mesh.h"

#include <cstring>
#include <string>
#include <vector>

namespace physics_tests
{
/// A mesh whose vertices hold only a float position, with the given indices at bytesPerIndex.
inline std::shared_ptr<Mesh> MakePositionsMesh(const std::string& name, const std::vector<qx::Vector3>& points,
                                               const std::vector<uint32_t>& indices, int bytesPerIndex = 4)
{
    auto mesh = std::make_shared<Mesh>();
    mesh->name = name;
    mesh->layout.begin().add(gfx::Attrib::Position, 3, gfx::AttribType::Float).end();
    mesh->rawVertices.resize(points.size() * 12);
    for (size_t i = 0; i < points.size(); ++i)
    {
        const float p[3] = {points[i].x, points[i].y, points[i].z};
        std::memcpy(mesh->rawVertices.data() + i * 12, p, 12);
    }
    mesh->bytesPerIndex = bytesPerIndex;
    mesh->rawIndices.resize(indices.size() * size_t(bytesPerIndex));
    for (size_t i = 0; i < indices.size(); ++i)
    {
        if (bytesPerIndex == 4)
            std::memcpy(mesh->rawIndices.data() + i * 4, &indices[i], 4);
        else
        {
            const uint16_t index = uint16_t(indices[i]);
            std::memcpy(mesh->rawIndices.data() + i * 2, &index, 2);
        }
    }
    const uint32_t count = uint32_t(indices.size());
    mesh->indexBufferLodsStart = {0, 0, 0, 0, 0};
    mesh->indexBufferLodsSize = {count, 0, 0, 0, 0};
    for (const qx::Vector3& p : points)
        mesh->aabb.Expand(p);
    return mesh;
}

/// A cube of edge 2 * half centred on the origin, 12 outward triangles.
inline std::shared_ptr<Mesh> MakeCubeMesh(const std::string& name, float half = 0.5f, int bytesPerIndex = 4)
{
    std::vector<qx::Vector3> p;
    for (int i = 0; i < 8; ++i)
        p.emplace_back(i & 1 ? half : -half, i & 2 ? half : -half, i & 4 ? half : -half);
    const std::vector<uint32_t> indices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                           2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    return MakePositionsMesh(name, p, indices, bytesPerIndex);
}

/// A square floor of two triangles at y = 0, size wide, facing up.
inline std::shared_ptr<Mesh> MakeFloorMesh(const std::string& name, float size = 20.0f)
{
    const float h = size * 0.5f;
    return MakePositionsMesh(name, {{-h, 0, -h}, {h, 0, -h}, {h, 0, h}, {-h, 0, h}}, {0, 2, 1, 0, 3, 2});
}
} // namespace physics_tests
