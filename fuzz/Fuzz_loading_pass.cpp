// The asset database's loading pass: the input is written as one asset file of a mounted
// folder (a YAML ".asset" or a binary ".bin", chosen by its first byte), loaded whole with
// every type the engine registers, and unloaded again, so that each run starts from an empty
// database.

#include "FuzzSupport.h"

#include "assets/AssetDatabase.h"
#include "serialization/Config.h"
#include "serialization/Object.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace
{
Config* g_config = nullptr;
AssetDatabase* g_database = nullptr;
std::filesystem::path g_folder;

/// The working folder of the process goes with it.
void RemoveFolder()
{
    std::error_code error;
    std::filesystem::current_path(std::filesystem::temp_directory_path(), error);
    std::filesystem::remove_all(g_folder, error);
}

void WriteFile(const std::filesystem::path& path, std::string_view text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qx_fuzz::InitTypes();
    g_folder = std::filesystem::temp_directory_path() / ("qx_fuzz_loading_" + std::to_string(getpid()));
    std::filesystem::remove_all(g_folder);
    std::filesystem::create_directories(g_folder / "game");
    std::filesystem::current_path(g_folder);
    std::atexit(&RemoveFolder);
    WriteFile("config.yaml", "mountAssets: [game]\n");
    WriteFile("settings.yaml", "{}");
    const char* argv[] = {"qx_fuzz_loading_pass", "--config_path", "config.yaml", "--settings_path", "settings.yaml"};
    g_config = new Config();
    g_config->Init(5, argv);
    g_database = new AssetDatabase();
    if (!g_database->Init())
        return 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool binary = (data[0] & 1) != 0;
    const std::string name = binary ? "fuzz.bin" : "fuzz.asset";
    WriteFile(std::filesystem::path("game") / name, qx_fuzz::AsText(data + 1, size - 1));
    {
        const std::vector<std::shared_ptr<Object>> objects = g_database->LoadAll(name);
        (void)objects;
    }
    g_database->UnloadAll();
    return 0;
}
