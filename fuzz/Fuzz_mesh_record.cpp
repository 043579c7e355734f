// The binary mesh record (the form a mesh takes in a model's library copy). Seeds: the record
// the mesh writer makes of a cube, with 32-bit and 16-bit indices.

#include "FuzzSupport.h"

#include "core/BinaryReader.h"
#include "mesh/Mesh.h"

#include <vector>

namespace
{
std::vector<qx_fuzz::Seed> MakeSeeds()
{
    std::vector<qx_fuzz::Seed> seeds(2);
    std::shared_ptr<Mesh> cube = qx_fuzz::CubeMesh();
    seeds[0].name = "cube32";
    cube->WriteRecord(seeds[0].bytes);
    std::vector<uint8_t> narrow;
    for (size_t i = 0; i < cube->rawIndices.size(); i += 4)
        narrow.insert(narrow.end(), {cube->rawIndices[i], cube->rawIndices[i + 1]});
    cube->rawIndices = narrow;
    cube->bytesPerIndex = 2;
    seeds[1].name = "cube16";
    cube->WriteRecord(seeds[1].bytes);
    return seeds;
}
} // namespace

QX_FUZZ_INITIALIZE_WITH_SEEDS(&MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes(data, data + size);
    qx::BinaryReader reader(bytes.data(), bytes.size(), "mesh");
    Mesh mesh;
    mesh.ReadRecord(reader);
    return 0;
}
