/*
 * Builds meshes in memory and byte-level records of them, so that the reader can be checked
 * against bytes the writer did not produce. MakeGridMesh fills raw vertices, converts them to the
 * stored layout and adds indices, levels, bones and bounds. RawRecord then puts such a mesh into a
 * byte vector through Put and PutBytes, in the field order the reader expects. VertexStreamOffset
 * walks the same order to find a position inside a finished record, so a change to the record's
 * fields has to be made in both.
 */
#pragma once
// Fixtures of the mesh tests: stored meshes made from a strip of vertices, and records written
// by hand with raw streams (compressed 0).

#include "mesh/Mesh.h"

#include <cstring>
#include <string>
#include <vector>

namespace mesh_tests
{
/// A mesh in the stored layout: vertexCount vertices on a curve, a triangle strip over them as
/// a list (when withIndices), two levels of detail, boneCount bones and its bounds.
inline Mesh MakeGridMesh(const std::string& name, int vertexCount, int boneCount, int bytesPerIndex, bool withIndices = true)
{
    Mesh mesh;
    mesh.name = name;
    mesh.bytesPerIndex = bytesPerIndex;
    mesh.layout = CreateLayout(false, boneCount > 0);
    std::vector<RawVertexData> raw(static_cast<size_t>(vertexCount));
    for (int i = 0; i < vertexCount; ++i)
    {
        RawVertexData& v = raw[size_t(i)];
        // The three coordinates follow different rules, so swapped or shifted components show up:
        // vertex 5 lies at (1, 0.5, -0.375).
        v.pos = qx::Vector3(float(i % 4), float(i / 4) * 0.5f, float(i) * 0.125f - 1.0f);
        v.normal = qx::Vector3(0.0f, i % 2 ? 1.0f : -1.0f, 0.0f);
        v.tangent = qx::Vector4(1.0f, 0.0f, 0.0f, 1.0f);
        v.uv = qx::Vector2(float(i) / 16.0f, 0.5f);
        if (boneCount > 0)
        {
            // The first slot carries the full weight and the bones are dealt out in turn: with
            // three bones, vertex 4 belongs to bone 1. The test on boneCount also keeps the modulo
            // from dividing by zero.
            v.boneIndices[0] = uint8_t(i % boneCount);
            v.boneWeights[0] = 1.0f;
        }
        mesh.aabb.Expand(v.pos);
    }
    // Must run before the conversion below, which takes rawBufferLayout as its source layout.
    VertexLayoutSystem::InitInternal();
    mesh.rawVertices = VertexLayoutSystem::ConvertVertexBuffer(VertexLayoutSystem::rawBufferLayout, raw.data(),
                                                               uint32_t(raw.size() * sizeof(RawVertexData)), mesh.layout);
    std::vector<uint32_t> indices;
    // Each vertex from the third on adds one triangle, so 9 vertices give 7 triangles and 21
    // indices. With fewer than three vertices the list stays empty.
    if (withIndices)
        for (int i = 0; i + 2 < vertexCount; ++i)
            indices.insert(indices.end(), {uint32_t(i), uint32_t(i + 1), uint32_t(i + 2)});
    for (uint32_t index : indices)
    {
        const size_t at = mesh.rawIndices.size();
        mesh.rawIndices.resize(at + size_t(bytesPerIndex));
        if (bytesPerIndex == 4)
            std::memcpy(mesh.rawIndices.data() + at, &index, 4);
        else
        {
            // Narrowing keeps the low 16 bits, so a mesh with more than 65536 vertices needs
            // bytesPerIndex 4.
            const uint16_t shortIndex = uint16_t(index);
            std::memcpy(mesh.rawIndices.data() + at, &shortIndex, 2);
        }
    }
    const uint32_t count = uint32_t(indices.size());
    // Level 1 is the second triangle, indices 3 to 5, and exists once there are two triangles,
    // that is from 4 vertices on. Levels 2 to 4 stay empty.
    mesh.indexBufferLodsStart = {0, count >= 6 ? 3u : 0u, 0, 0, 0};
    mesh.indexBufferLodsSize = {count, count >= 6 ? 3u : 0u, 0, 0, 0};
    for (int b = 0; b < boneCount; ++b)
    {
        Mesh::BoneInfo bone;
        bone.name = "bone" + std::to_string(b);
        bone.idx = b;
        // The bones form a chain: bone 0 gets parent -1 and is the root, bone 2 hangs under bone
        // 1.
        bone.parentBoneIdx = b - 1;
        bone.offset.SetColumn(3, qx::Vector4(float(b), 0.0f, -float(b), 1.0f));
        bone.initialLocal = qx::Matrix4(2.0f);
        mesh.bones.push_back(bone);
    }
    // Radius and coverage are fixed numbers, not measured from the vertices, so the sphere need
    // not enclose a large mesh.
    mesh.boundingSphere = Sphere(mesh.aabb.GetCenter(), 3.0f);
    mesh.boundingSphereCoverage = 0.75f;
    return mesh;
}

// Appends the bytes of value as they lie in memory, so T has to be trivially copyable. The
// argument's type sets the field width, which is why callers cast: uint8_t(0) adds one byte, a
// plain 0 would add four.
template <class T>
void Put(std::vector<uint8_t>& out, const T& value)
{
    const size_t at = out.size();
    out.resize(at + sizeof(T));
    std::memcpy(out.data() + at, &value, sizeof(T));
}

inline void PutBytes(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}

/// The record of mesh with raw streams (compressed 0), written field by field.
inline std::vector<uint8_t> RawRecord(const Mesh& mesh)
{
    std::vector<uint8_t> out;
    Put(out, uint32_t(mesh.name.size()));
    out.insert(out.end(), mesh.name.begin(), mesh.name.end());
    Put(out, uint8_t(0));
    Put(out, int32_t(mesh.bytesPerIndex));
    Put(out, int32_t(mesh.GetIndexCount()));
    Put(out, int32_t(mesh.GetVertexCount()));
    // A mesh without indices has no size field for them either; the level tables follow the counts
    // directly. The vertex stream below works the same way.
    if (mesh.GetIndexCount())
    {
        Put(out, int32_t(mesh.rawIndices.size()));
        PutBytes(out, mesh.rawIndices);
    }
    for (uint32_t v : mesh.indexBufferLodsStart)
        Put(out, v);
    for (uint32_t v : mesh.indexBufferLodsSize)
        Put(out, v);
    if (mesh.GetVertexCount())
    {
        Put(out, int32_t(mesh.rawVertices.size()));
        PutBytes(out, mesh.rawVertices);
    }
    Put(out, int32_t(mesh.bones.size()));
    for (const Mesh::BoneInfo& bone : mesh.bones)
    {
        Put(out, uint32_t(bone.name.size()));
        out.insert(out.end(), bone.name.begin(), bone.name.end());
        Put(out, bone.idx);
        Put(out, bone.parentBoneIdx);
        Put(out, bone.offset);
        Put(out, bone.initialLocal);
    }
    Put(out, mesh.aabb.min);
    Put(out, mesh.aabb.max);
    Put(out, mesh.boundingSphere.pos);
    Put(out, mesh.boundingSphere.radius);
    Put(out, mesh.boundingSphereCoverage);
    // A zero byte closes the record in place of a collision shape; physicsData of the mesh is not
    // looked at here.
    Put(out, uint8_t(0));
    return out;
}

/// The offset of the first byte of the vertex stream in a record of mesh that has indices.
inline size_t VertexStreamOffset(const std::vector<uint8_t>& record, const Mesh& mesh)
{
    // The 13 bytes after the name are the compressed flag (1) and three 4-byte fields: bytes per
    // index, index count and vertex count. For a six-letter name the size field is at 23.
    const size_t indexSizeAt = 4 + mesh.name.size() + 13;
    int32_t indexStreamSize = 0;
    // The size comes from the record, not from mesh.rawIndices, so the result also holds for a
    // compressed stream of another length. Without indices this would read a level start instead.
    std::memcpy(&indexStreamSize, record.data() + indexSizeAt, 4);
    // After the index stream come two tables of five 4-byte values (40 bytes) and the 4-byte size
    // of the vertex stream.
    return indexSizeAt + 4 + size_t(indexStreamSize) + 40 + 4;
}
} // namespace mesh_tests
