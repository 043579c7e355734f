// Reading a 100k-vertex mesh record (Mesh::ReadRecord, what Mesh::Deserialize runs) against
// meshoptimizer's two decoders alone on the same streams; prints MB/s of decoded bytes.

#include <catch2/catch.hpp>

#include "MeshTestSupport.h"

#include "core/BinaryReader.h"
#include "mesh/MeshAssetImporter.h"

#include <meshoptimizer.h>

#include <chrono>
#include <cstdio>
#include <vector>

using namespace mesh_tests;

// The !benchmark tag hides this case from a normal run; it has to be asked for by name or tag.
TEST_CASE("Mesh record read of a 100k-vertex mesh against meshoptimizer's decoders alone", "[meshes][!benchmark]")
{
    const Mesh mesh = MakeGridMesh("bench", 100'000, 3, 4);
    std::vector<uint8_t> record;
    mesh.WriteRecord(record);
    std::vector<uint8_t> vertexStream, indexStream;
    MeshAssetImporter::CompressMesh(mesh, vertexStream, indexStream);
    const size_t stride = mesh.layout.getStride();
    const size_t vertexCount = mesh.GetVertexCount();
    const size_t indexCount = mesh.GetIndexCount();
    // Decimal megabytes of output, used for both speeds so that they can be compared.
    const double decodedMB = double(mesh.rawVertices.size() + mesh.rawIndices.size()) / 1e6;

    // Builds a new mesh on each call, so its time includes allocating the arrays. A failed read
    // returns 0.
    const auto readRecord = [&] {
        Mesh read;
        qx::BinaryReader reader(record.data(), record.size(), "bench");
        const bool ok = read.ReadRecord(reader);
        return ok ? read.rawVertices.size() : 0;
    };
    // Allocated once, outside the lambda, so the decoders' time covers decoding only. Each index
    // takes 4 bytes.
    std::vector<uint8_t> vertices(vertexCount * stride), indices(indexCount * 4);
    const auto decodersAlone = [&] {
        int r = meshopt_decodeVertexBuffer(vertices.data(), vertexCount, stride, vertexStream.data(), vertexStream.size());
        // Both decoders return 0 on success, so the combined value is 0 only if both succeed.
        r |= meshopt_decodeIndexBuffer(indices.data(), indexCount, 4, indexStream.data(), indexStream.size());
        return r;
    };
    // Checked once before timing, so that an early failure cannot pass for a fast run.
    REQUIRE(readRecord() == mesh.rawVertices.size());
    REQUIRE(decodersAlone() == 0);

    BENCHMARK("Mesh::ReadRecord (100k vertices)") { return readRecord(); };
    BENCHMARK("meshopt decoders alone (100k vertices)") { return decodersAlone(); };

    // Returns the mean seconds per call over 50 calls.
    const auto timeIt = [](auto&& f) {
        const int runs = 50;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < runs; ++i)
            f();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs;
    };
    // The ratio printed below is record time over decoder time: 3 ms against 2 ms prints 1.50.
    const double recordSeconds = timeIt(readRecord);
    const double decoderSeconds = timeIt(decodersAlone);
    std::printf("Mesh record read: %.1f MB/s; decoders alone: %.1f MB/s; ratio %.2f (%.2f MB decoded, %zu record bytes)\n",
                decodedMB / recordSeconds, decodedMB / decoderSeconds, recordSeconds / decoderSeconds, decodedMB, record.size());
}
