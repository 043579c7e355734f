// Mesh collision data: the payload a mesh record carries for its triangle shape, read back
// and its tree rebuilt. Seeds: the payload the writer makes of a cube and of a flat floor.

#include "FuzzSupport.h"

#include "mesh/Mesh.h"
#include "physics/MeshShapeData.h"

#include <cstring>
#include <vector>

namespace
{
std::vector<qx_fuzz::Seed> MakeSeeds()
{
    std::vector<qx_fuzz::Seed> seeds;
    std::shared_ptr<Mesh> cube = qx_fuzz::CubeMesh();
    if (const auto data = qx::physics::BuildMeshShapeData(*cube))
    {
        seeds.push_back({"cube", {}});
        qx::physics::WriteMeshShapeData(*data, seeds.back().bytes);
    }
    // The cube's bottom face alone, scaled up: two triangles.
    cube->rawIndices.resize(6 * 4);
    cube->indexBufferLodsSize = {6, 0, 0, 0, 0};
    for (size_t i = 0; i < cube->rawVertices.size(); i += 4)
    {
        float c;
        std::memcpy(&c, cube->rawVertices.data() + i, 4);
        c *= 40.0f;
        std::memcpy(cube->rawVertices.data() + i, &c, 4);
    }
    if (const auto data = qx::physics::BuildMeshShapeData(*cube))
    {
        seeds.push_back({"floor", {}});
        qx::physics::WriteMeshShapeData(*data, seeds.back().bytes);
    }
    return seeds;
}
} // namespace

QX_FUZZ_INITIALIZE_WITH_SEEDS(&MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes(data, data + size);
    qx::physics::ReadMeshShapeData(bytes.data(), bytes.size());
    return 0;
}
