// Loading a converted model from the library (the library read, LZ4 decompression, the binary
// object form's read and the mesh upload to the Noop device) against the library read and the
// decompression alone; prints MB/s of each (of the decompressed copy) and the ratio of their
// medians over interleaved runs, and the floor the stored form sets: the mesh's index stream
// decoded alone into a warm array (its codec is sequential, so no thread shortens it).

#include "ModelImportTestSupport.h"

#include "core/BinaryBuffer.h"
#include "core/Compression.h"

#include <meshoptimizer.h>

#include <cstdio>

using namespace model_tests;
using gltf_tests::GridModel;
using gltf_tests::InterleavedMedians;

TEST_CASE("Benchmark: a model loaded from the library against its library read and LZ4 decompression alone", "[import][!benchmark]")
{
    texture_test::Device device(gfx::RendererType::Noop, false);
    REQUIRE(device.ok);
    Project p("model_load_benchmark");
    gltf_tests::ModelBuilder b;
    GridModel(b, 620);
    p.WriteModel("grid.glb", b);
    REQUIRE(p.Load("grid.glb"));
    REQUIRE(p.Conversions() == 1);

    MeshAssetImporter& importer = p.Importer();
    AssetDatabase_BinaryImporterHandle handle(p.database.get(), "grid.glb");
    const auto load = [&] {
        REQUIRE(importer.ImportAll(handle));
        // The replaced meshes' buffers are released with the frame.
        gfx::frame();
        const std::shared_ptr<FullMeshAsset> asset = p.Load("grid.glb");
        return asset && !asset->meshes.empty() && gfx::isValid(asset->meshes[0]->vertexBuffer);
    };
    size_t decompressedSize = 0;
    const auto readAndDecompress = [&] {
        std::vector<uint8_t> bytes;
        REQUIRE(handle.ReadFromLibraryFile("MeshAsset", bytes));
        BinaryBuffer compressed;
        compressed.buffer = std::move(bytes);
        BinaryBuffer raw;
        REQUIRE(Compression::Decompress(compressed, raw));
        decompressedSize = raw.buffer.size();
        return raw.buffer.size();
    };
    REQUIRE(load());
    readAndDecompress();
    CHECK(p.Conversions() == 1);

    BENCHMARK("model load from the library") { return load(); };
    BENCHMARK("library read and LZ4 decompression") { return readAndDecompress(); };

    const double megabytes = double(decompressedSize) / (1024.0 * 1024.0);
    const double compressedMegabytes = double(fs::file_size("library/grid.glb/MeshAsset")) / (1024.0 * 1024.0);
    const auto [loadSeconds, rawSeconds] = InterleavedMedians(load, readAndDecompress, 15);
    std::printf("\nModel load of a %.1f MB library copy (%.1f MB compressed): whole load %.1f MB/s, read and LZ4 alone %.1f MB/s "
                "(the load takes %.2fx the read and decompression, %.2f ms against %.2f ms; medians of 15 interleaved runs)\n",
                megabytes, compressedMegabytes, megabytes / loadSeconds, megabytes / rawSeconds, loadSeconds / rawSeconds, loadSeconds * 1e3,
                rawSeconds * 1e3);
    CHECK(p.Conversions() == 1);

    const std::shared_ptr<FullMeshAsset> asset = p.Load("grid.glb");
    REQUIRE(asset);
    REQUIRE(asset->meshes.size() == 1);
    const Mesh& mesh = *asset->meshes[0];
    std::vector<uint8_t> vertexStream, indexStream;
    MeshAssetImporter::CompressMesh(mesh, vertexStream, indexStream);
    std::vector<uint8_t> indices(mesh.rawIndices.size());
    const auto decodeIndices = [&] {
        REQUIRE(meshopt_decodeIndexBuffer(indices.data(), mesh.GetIndexCount(), size_t(mesh.bytesPerIndex), indexStream.data(),
                                          indexStream.size()) == 0);
    };
    decodeIndices();
    CHECK(indices == mesh.rawIndices);
    const auto [indexSeconds, rawAgainSeconds] = InterleavedMedians(decodeIndices, readAndDecompress, 15);
    std::printf("Its %u indices' stream decoded alone into a warm array: %.2f ms, %.2fx the read and decompression (%.2f ms)\n",
                mesh.GetIndexCount(), indexSeconds * 1e3, indexSeconds / rawAgainSeconds, rawAgainSeconds * 1e3);
}
