// Converting a generated GLB of about 20 MB (one grid mesh: positions, normals, texture
// coordinates, 32-bit indices) into a model asset without levels of detail, against tinygltf's
// LoadBinaryFromFile alone; prints MB/s of each, the ratio, and the conversion with levels.

#include "GltfTestSupport.h"

#include "scene/SceneTestSupport.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

using namespace gltf_tests;

namespace
{
/// A grid of side x side vertices as one glTF mesh.
void GridModel(ModelBuilder& b, int side)
{
    std::vector<float> positions, normals, uvs;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            const float fx = float(x) / float(side - 1), fy = float(y) / float(side - 1);
            positions.insert(positions.end(), {fx * 10.0f, std::sin(fx * 20.0f) * std::cos(fy * 20.0f) * 0.3f, fy * 10.0f});
            normals.insert(normals.end(), {0.0f, 1.0f, 0.0f});
            uvs.insert(uvs.end(), {fx, fy});
        }
    std::vector<uint32_t> indices;
    for (int y = 0; y + 1 < side; ++y)
        for (int x = 0; x + 1 < side; ++x)
        {
            const uint32_t a = uint32_t(y * side + x), c = a + uint32_t(side);
            indices.insert(indices.end(), {a, c, a + 1, a + 1, c, c + 1});
        }
    tinygltf::Primitive p;
    p.mode = TINYGLTF_MODE_TRIANGLES;
    p.attributes["POSITION"] = b.Floats(positions, TINYGLTF_TYPE_VEC3);
    p.attributes["NORMAL"] = b.Floats(normals, TINYGLTF_TYPE_VEC3);
    p.attributes["TEXCOORD_0"] = b.Floats(uvs, TINYGLTF_TYPE_VEC2);
    p.indices = b.Indices32(indices);
    b.Mesh("Grid", {p});
    b.Scene({b.Node("grid", 0)});
}

template <class F>
double Seconds(F&& f, int runs)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i)
        f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs;
}
} // namespace

TEST_CASE("Benchmark: a 20 MB GLB into a model asset against tinygltf's reading alone", "[import][!benchmark]")
{
    scene_tests::RegistryScope registry;
    ImportRun run("benchmark");
    ModelBuilder b;
    GridModel(b, 620);
    b.Write("game/grid.glb", true);
    const double megabytes = double(std::filesystem::file_size("game/grid.glb")) / (1024.0 * 1024.0);

    ModelMeta noLods;
    noLods.generateLods = false;
    ModelMeta withLods;
    const auto readOnly = [] {
        tinygltf::TinyGLTF loader;
        tinygltf::Model model;
        std::string error, warning;
        REQUIRE(loader.LoadBinaryFromFile(&model, &error, &warning, "game/grid.glb"));
        return model.meshes.size();
    };
    const auto convert = [&](const ModelMeta& meta) {
        REQUIRE(run.ImportFile("grid.glb", meta));
        return run.asset->meshes.size();
    };

    BENCHMARK("tinygltf LoadBinaryFromFile") { return readOnly(); };
    BENCHMARK("ImportUsingTinyGltf without levels of detail") { return convert(noLods); };

    const double readSeconds = Seconds(readOnly, 3);
    const double convertSeconds = Seconds([&] { convert(noLods); }, 3);
    const double lodSeconds = Seconds([&] { convert(withLods); }, 1);
    std::printf("\nglTF import of %.1f MB: tinygltf alone %.1f MB/s, conversion without levels %.1f MB/s (%.2fx the reading time), "
                "with levels %.1f MB/s\n",
                megabytes, megabytes / readSeconds, megabytes / convertSeconds, convertSeconds / readSeconds, megabytes / lodSeconds);
    CHECK(run.asset->meshes.size() == 1);
}
