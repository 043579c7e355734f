// Converting a generated GLB of about 20 MB (one grid mesh: positions, normals, texture
// coordinates, 32-bit indices) into a model asset without levels of detail, against tinygltf's
// LoadBinaryFromFile alone; prints MB/s of each, the ratio of their medians over interleaved
// runs, and the conversion with levels.

#include "GltfTestSupport.h"

#include "scene/SceneTestSupport.h"

#include <cstdio>
#include <filesystem>

using namespace gltf_tests;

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

    const auto [convertSeconds, readSeconds] = InterleavedMedians([&] { convert(noLods); }, readOnly, 9);
    const auto [lodSeconds, lodReadSeconds] = InterleavedMedians([&] { convert(withLods); }, readOnly, 3);
    std::printf("\nglTF import of %.1f MB: tinygltf alone %.1f MB/s, conversion without levels %.1f MB/s (%.2fx the reading time), "
                "with levels %.1f MB/s (%.2fx; medians of interleaved runs)\n",
                megabytes, megabytes / readSeconds, megabytes / convertSeconds, convertSeconds / readSeconds, megabytes / lodSeconds,
                lodSeconds / lodReadSeconds);
    CHECK(run.asset->meshes.size() == 1);
}
