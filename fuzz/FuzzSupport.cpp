// The engine's built-in test cases are compiled into it and need Catch2's implementation,
// which a harness (with libFuzzer's main) provides here; no session is ever run.
#define CATCH_CONFIG_RUNNER
#include <catch2/catch.hpp>

#include "FuzzSupport.h"

#include "assets/AssetDatabase.h"
#include "core/Logging.h"
#include "mesh/Mesh.h"
#include "serialization/Config.h"
#include "serialization/GameLibraryStaticStorage.h"

#include <gfx/gfx.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace qx_fuzz
{
namespace
{
class StderrLog final : public LogHandler
{
public:
    void Log(LogLevel, const char* text) override { std::fputs(text, stderr); }
};
} // namespace

void InitTypes()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    if (std::getenv("QX_FUZZ_LOG"))
    {
        // Static because only its address is handed over, and that must stay valid after this
        // function returns.
        static StderrLog log;
        RegisterLogHandler(&log);
    }
    GameLibraryStaticStorage::Get().Init();
}

void WriteSeedsWhenAsked(const std::function<std::vector<Seed>()>& make)
{
    const char* folder = std::getenv("QX_FUZZ_SEEDS");
    if (!folder)
        return;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    bool ok = true;
    for (const Seed& seed : make())
    {
        // An unnamed seed is a slot its harness could not fill, such as the image harness's BC1
        // picture when the conversion gives nothing.
        if (seed.name.empty())
            continue;
        const std::filesystem::path path = std::filesystem::path(folder) / seed.name;
        WriteFile(path, seed.bytes.data(), seed.bytes.size());
        // WriteFile reports no failure, so each seed is read back and its size compared; one
        // mismatch makes the exit code 1, but the remaining seeds are still written.
        ok = ok && ReadFile(path).size() == seed.bytes.size();
        std::fprintf(stderr, "seed: %s (%zu bytes)\n", path.c_str(), seed.bytes.size());
    }
    std::exit(ok ? 0 : 1);
}

namespace
{
std::filesystem::path g_folder;

void RemoveFolder()
{
    std::error_code error;
    // Workspace made g_folder the working folder, so the process steps out of it before deleting
    // it.
    std::filesystem::current_path(std::filesystem::temp_directory_path(), error);
    std::filesystem::remove_all(g_folder, error);
}
} // namespace

AssetDatabase& Workspace(const char* name)
{
    // The first call decides the folder's name; a later call gets the same database whatever name
    // it passes.
    static AssetDatabase* database = nullptr;
    if (database)
        return *database;
    // The process id keeps harnesses running side by side apart; what an earlier process with the
    // same id left behind is cleared next.
    g_folder = std::filesystem::temp_directory_path() / (std::string("qx_fuzz_") + name + "_" + std::to_string(getpid()));
    std::filesystem::remove_all(g_folder);
    std::filesystem::create_directories(g_folder / "game");
    std::filesystem::current_path(g_folder);
    std::atexit(&RemoveFolder);
    // These relative paths land in g_folder only because the working folder has already moved. The
    // 20 counts the text without its terminating zero and must follow any edit of it.
    WriteFile("config.yaml", "mountAssets: [game]\n", 20);
    WriteFile("settings.yaml", "{}", 2);
    const char* argv[] = {"qx_fuzz", "--config_path", "config.yaml", "--settings_path", "settings.yaml"};
    static Config config;
    config.Init(5, argv);
    database = new AssetDatabase();
    if (!database->Init())
        std::exit(1);
    return *database;
}

void WriteFile(const std::filesystem::path& path, const void* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::vector<uint8_t> ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::shared_ptr<Mesh> CubeMesh()
{
    auto mesh = std::make_shared<Mesh>();
    mesh->name = "cube";
    mesh->layout.begin().add(gfx::Attrib::Position, 3, gfx::AttribType::Float).end();
    mesh->rawVertices.resize(8 * 12);
    for (int i = 0; i < 8; ++i)
    {
        // Bits 0, 1 and 2 of i choose the sign of x, y and z: corner 5 (binary 101) is (0.5, -0.5,
        // 0.5).
        const float p[3] = {i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f};
        std::memcpy(mesh->rawVertices.data() + i * 12, p, 12);
        mesh->aabb.Expand(qx::Vector3{p[0], p[1], p[2]});
    }
    // The first six indices use corners 0 to 3, the face at z = -0.5. The mesh collision harness
    // cuts the list down to them for its floor seed, so that face must stay first.
    const uint32_t indices[] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4, 2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    mesh->bytesPerIndex = 4;
    mesh->rawIndices.resize(sizeof(indices));
    std::memcpy(mesh->rawIndices.data(), indices, sizeof(indices));
    mesh->indexBufferLodsStart = {0, 0, 0, 0, 0};
    // Only the first level has indices: 12 triangles of 3 make 36, the count stored in rawIndices.
    mesh->indexBufferLodsSize = {36, 0, 0, 0, 0};
    return mesh;
}

void InitNoopDevice()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    gfx::Init init;
    init.type = gfx::RendererType::Noop;
    init.resolution.width = 64;
    init.resolution.height = 64;
    if (!gfx::init(init))
        std::exit(1);
}
} // namespace qx_fuzz
