// The cost of loading the engine's shader assets with a warm library cache (every stage
// fresh: the freshness record and the binary read per stage, device programs on the Noop
// device) against plain reads of the same record and binary files, and, once, the cold
// compile time of the whole set.

#include "ShaderAssetTestSupport.h"

#include <chrono>
#include <cstdio>

using namespace shader_asset_test;

TEST_CASE("Engine shader assets: warm library cache against plain file reads", "[render][!benchmark]")
{
    Device device;
    REQUIRE(device.ok);
    ShaderWorkspace w("bench");
    auto loadAll = [&] {
        size_t programs = 0;
        for (const std::string& asset : EngineShaderAssets())
            for (const ShaderVariantCompiled& entry : w.Load(asset)->variantsCompiled)
                programs += gfx::isValid(entry.program) ? 1 : 0;
        return programs;
    };
    const auto coldStart = std::chrono::steady_clock::now();
    const size_t programs = loadAll();
    const double coldSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - coldStart).count();
    const int coldCalls = w.Calls();
    std::printf("cold compile of the engine shader set: %.3f s, %d compiler runs, %zu programs\n", coldSeconds, coldCalls, programs);
    REQUIRE(programs > 0);

    // Every library file a warm load reads: per stage its record and its binary.
    std::vector<fs::path> files;
    for (const std::string& asset : EngineShaderAssets())
        for (const std::string& id : ShaderWorkspace::LibraryIds(asset))
            if (!id.ends_with(".d"))
                files.push_back(ShaderWorkspace::LibraryFolder(asset) / id);
    REQUIRE(files.size() == size_t(coldCalls) * 2);

    BENCHMARK("warm: load every engine shader asset (records, binaries, programs)")
    {
        w.database->UnloadAll();
        gfx::frame(); // the device releases the unloaded programs
        return loadAll();
    };
    BENCHMARK("plain reads of the same records and binaries")
    {
        size_t bytes = 0;
        for (const fs::path& file : files)
            bytes += ReadText(file).size();
        return bytes;
    };
    CHECK(w.Calls() == coldCalls);
}
