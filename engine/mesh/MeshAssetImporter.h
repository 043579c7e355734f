#pragma once
// MeshAssetImporter: the importer of model sources ("blend", "glb", "gltf", "fbx"). A model is
// converted only when its library copy is missing or stale (Blender files first become GLB
// through Blender itself): the glTF model is read into a FullMeshAsset, written in the binary
// object form (LZ4-compressed) as the library file "MeshAsset", and recorded in the library
// meta "meta" (a LibraryMeshMeta). Every load then reads the library copy back. Its static
// helpers serve the mesh's binary form and run-time meshes (the stream codecs of the mesh
// record, the bounding sphere of a vertex list) and the glTF reading half of a conversion:
// meshes in engine coordinates with their levels of detail, textures, PBR materials and the
// node tree as game objects, all into one FullMeshAsset.
//
// glTF data are mirrored in z into engine coordinates: vectors (x, y, z) become (x, y, -z),
// quaternions (x, y, z, w) become (-x, -y, z, w), matrices M become S M S with
// S = diag(1, 1, -1, 1), and each triangle's first two indices swap.

#include "math/Matrix4.h"
#include "math/Sphere.h"
#include "serialization/AssetImporter.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class AssetDatabase_BinaryImporterHandle;
class DefaultRenderAssets;
class FullMeshAsset;
class GameObject;
class Material;
class Mesh;
class ModelMeta;
struct RawVertexData;

namespace tinygltf
{
class Model;
class Node;
} // namespace tinygltf

/// One simplification of a level of detail: writes at most indexCount indices of the
/// simplified triangles into destination and returns their count. options are the level's
/// meshoptimizer options (LockBorder for levels 1 and 2; Prune | Regularize | Permissive for
/// levels 3 and 4, which the installed library does not have).
using MeshSimplifyFunction = size_t (*)(unsigned int* destination, const unsigned int* indices, size_t indexCount,
                                        const float* positions, size_t vertexCount, size_t stride, size_t targetIndexCount,
                                        float targetError, unsigned int options);

class MeshAssetImporter : public AssetImporter
{
public:
    ~MeshAssetImporter() override = default;
    /// "blend", "glb", "gltf", "fbx" ("fbx" files are read as GLB).
    std::vector<std::string> GetListOfAcceptableFileExtentions() const override;
    /// The objects the library copy holds, from the library meta alone; nothing when the copy
    /// is missing or stale. The last entry is the FullMeshAsset itself.
    void GetListOfObjectInfos(std::vector<ObjectInfo>& outObjectInfos, const AssetDatabase_BinaryImporterHandle& databaseHandle) override;
    /// Converts the file into the library when its copy is missing or stale (or conversion is
    /// forced), then loads the copy: the FullMeshAsset, the objects it owns and its textures.
    bool ImportAll(AssetDatabase_BinaryImporterHandle& databaseHandle) override;
    /// ModelMeta.
    ReflectedTypeBase* GetMetaType() const override;

    /// Runs Blender in background mode on inFile with the converter script, which writes the
    /// scene as GLB to outFile (made absolute); the settings reach the script through the
    /// child's environment only. True when Blender exited with status 0.
    static bool ConvertBlendToGlb(AssetDatabase_BinaryImporterHandle& databaseHandle, const std::string& inFile, const std::string& outFile,
                                  const ModelMeta& meta);

    /// Raising it makes every library copy stale.
    int importerVersion = 44;
    /// The library copy is LZ4-compressed.
    bool compress = true;

    /// Encodes the mesh's vertices (meshoptimizer's vertex codec, format 0) and indices (its
    /// index codec; 16-bit indices are widened first). A stream without elements is empty.
    static void CompressMesh(const Mesh& mesh, std::vector<uint8_t>& outVertices, std::vector<uint8_t>& outIndices);
    /// Decodes both streams into the mesh, whose layout and bytesPerIndex are already set.
    /// False when a stream does not decode to the counts given (the arrays are then cleared).
    static bool DecompressMesh(Mesh& mesh, uint32_t verticesCount, uint32_t indicesCount, const uint8_t* vertexStream,
                               size_t vertexStreamSize, const uint8_t* indexStream, size_t indexStreamSize);
    /// A sphere holding every vertex position (radius 0 at the origin for none).
    static Sphere CalcBoundingSphere(const std::vector<RawVertexData>& vertices);

    /// Reads a glTF (extension "gltf") or GLB file (any other extension) into result: clips,
    /// meshes, textures (meta.importTextures), materials (meta.importMaterials) and the node
    /// tree of the first scene. False, result untouched, when the file cannot be read.
    static bool ImportUsingTinyGltf(const std::string& assetPath, AssetDatabase_BinaryImporterHandle& databaseHandle,
                                    const std::shared_ptr<FullMeshAsset>& result, ModelMeta meta,
                                    const std::unordered_map<std::string, std::shared_ptr<Material>>& mockMaterials,
                                    float& currentStage, float totalStages);
    /// Appends one mesh per usable triangle primitive of glTF mesh meshIndex to the asset and
    /// records which mesh each primitive became (asset.primitiveMeshes).
    static void CreatesMeshesFromGltfModel(AssetDatabase_BinaryImporterHandle& databaseHandle, int meshIndex,
                                           const tinygltf::Model& model, const ModelMeta& meta, FullMeshAsset& fullMeshAsset,
                                           float& currentStage, float totalStages);
    /// Fills dstGameObject from srcNode (name, renderers, transform) and recurses into its children.
    static void CopyNodesHierarchy(tinygltf::Model& model, const tinygltf::Node& srcNode, const std::shared_ptr<FullMeshAsset>& dstScene,
                                   std::shared_ptr<GameObject>& dstGameObject, const ModelMeta& meta,
                                   AssetDatabase_BinaryImporterHandle& handle,
                                   const std::unordered_map<std::string, std::shared_ptr<Material>>& mockMaterials,
                                   std::shared_ptr<DefaultRenderAssets> defaultRenderAssets);
    /// The node's local transform in engine coordinates.
    static qx::Matrix4 GetTransform(const tinygltf::Node& node);

    /// Merges equal vertices, orders triangles for the vertex cache and for overdraw and
    /// vertices for fetch, estimates the bounding-sphere coverage and appends levels of detail
    /// 1 to 4 behind the full mesh (IndexType: uint16_t or uint32_t). A null simplifier uses
    /// meshoptimizer's.
    template <class IndexType>
    static void OptimizeMesh(std::vector<RawVertexData>& rawVertices, std::vector<uint8_t>& rawIndices, uint32_t* indexBufferLodsStart,
                             uint32_t* indexBufferLodsSize, bool generateLods, float& outCoverage, float boundingSphereRadius,
                             MeshSimplifyFunction simplifier = nullptr);
    /// The simplifier of levels of detail: meshopt_simplify over positions, for levels 3 and 4
    /// without options and with meshopt_simplifySloppy when that stops above 1.5 x the target.
    static size_t DefaultSimplify(unsigned int* destination, const unsigned int* indices, size_t indexCount, const float* positions,
                                  size_t vertexCount, size_t stride, size_t targetIndexCount, float targetError, unsigned int options);
    /// The share of the area of the square over the largest extent that the mesh covers seen
    /// along each axis (x, y, z): triangles rasterised into a 256 x 256 grid.
    static void EstimateCoverage(const std::vector<RawVertexData>& vertices, const uint32_t* indices, size_t indexCount,
                                 float outCoverage[3], float& outExtent);
};
