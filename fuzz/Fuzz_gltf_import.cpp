// The glTF import: the input is written as a model file of a mounted folder (".glb", or
// ".gltf" when its first byte is odd) and imported into a model asset with its textures and
// materials, as a model conversion does. Seeds: GLB files of the engine's exporter.

#include "FuzzSupport.h"

#include "assets/AssetDatabase.h"
#include "mesh/FullMeshAsset.h"
#include "mesh/Mesh.h"
#include "mesh/MeshAssetImporter.h"
#include "mesh/MeshGlbExport.h"

#include <filesystem>
#include <memory>
#include <string>

namespace
{
AssetDatabase* g_database = nullptr;

std::vector<qx_fuzz::Seed> MakeSeeds()
{
    auto asset = std::make_shared<FullMeshAsset>();
    asset->meshes.push_back(qx_fuzz::CubeMesh());
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "qx_fuzz_seed_cube.glb";
    if (!editor_utils::SaveMeshAssetToGlb(asset, path.string()))
        return {};
    std::vector<uint8_t> glb = qx_fuzz::ReadFile(path);
    std::filesystem::remove(path);
    glb.insert(glb.begin(), uint8_t(0)); // the binary form
    return {{"cube_glb", glb}};
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qx_fuzz::InitTypes();
    qx_fuzz::WriteSeedsWhenAsked(&MakeSeeds);
    qx_fuzz::InitNoopDevice();
    g_database = &qx_fuzz::Workspace("gltf_import");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string name = (data[0] & 1) ? "fuzz.gltf" : "fuzz.glb";
    qx_fuzz::WriteFile(std::filesystem::path("game") / name, data + 1, size - 1);
    ModelMeta meta;
    meta.importTextures = true;
    meta.importMaterials = true;
    meta.generateLods = (data[0] & 2) != 0;
    {
        auto asset = std::make_shared<FullMeshAsset>();
        AssetDatabase_BinaryImporterHandle handle(g_database, name);
        float stage = 0.0f;
        MeshAssetImporter::ImportUsingTinyGltf("game/" + name, handle, asset, meta, {}, stage, 10.0f);
    }
    g_database->UnloadAll();
    return 0;
}
