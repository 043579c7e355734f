#pragma once
// MeshAssetImporter: the importer of model sources ("blend", "glb", "gltf", "fbx"). So far
// only its static helpers exist, which the mesh's binary form and run-time meshes use: the
// stream codecs of the mesh record and the bounding sphere of a vertex list.

#include "math/Sphere.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class Mesh;
struct RawVertexData;

class MeshAssetImporter
{
public:
    /// Encodes the mesh's vertices (meshoptimizer's vertex codec, format 0) and indices (its
    /// index codec; 16-bit indices are widened first). A stream without elements is empty.
    static void CompressMesh(const Mesh& mesh, std::vector<uint8_t>& outVertices, std::vector<uint8_t>& outIndices);
    /// Decodes both streams into the mesh, whose layout and bytesPerIndex are already set.
    /// False when a stream does not decode to the counts given (the arrays are then cleared).
    static bool DecompressMesh(Mesh& mesh, uint32_t verticesCount, uint32_t indicesCount, const uint8_t* vertexStream,
                               size_t vertexStreamSize, const uint8_t* indexStream, size_t indexStreamSize);
    /// A sphere holding every vertex position (radius 0 at the origin for none).
    static Sphere CalcBoundingSphere(const std::vector<RawVertexData>& vertices);
};
