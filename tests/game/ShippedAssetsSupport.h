#pragma once
// The game's shipped assets in a headless run: a copy of the repository's "assets" folder
// mounted beside the engine's own, converted into the run's library, with the game's own
// settings (physics layers, input names) in force. The arena is the small level the asset
// tests play in: a floor, the HUD, the camera rig and the player from their prefabs.

#include "GameTestSupport.h"
#include "TestLogCapture.h"
#include "content/GameContent.h"

#include "assets/AssetDatabase.h"
#include "core/System.h"

#include <filesystem>
#include <string>
#include <vector>

namespace game_tests
{
/// The paths under the repository's "assets" folder of the files the game loads (its README and
/// the importers' ".meta" files left out), sorted.
inline std::vector<std::string> ShippedAssetPaths()
{
    namespace fs = std::filesystem;
    const fs::path root = game_content::AssetsFolder();
    std::vector<std::string> paths;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
    {
        if (!entry.is_regular_file())
            continue;
        const std::string extension = entry.path().extension().string();
        if (extension == ".meta" || extension == ".md")
            continue;
        paths.push_back(fs::relative(entry.path(), root).generic_string());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

/// Every shipped file as a file of a run's folder "assets".
inline FileList ShippedAssetFiles()
{
    namespace fs = std::filesystem;
    const fs::path root = game_content::AssetsFolder();
    FileList files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files.emplace_back("assets/" + fs::relative(entry.path(), root).generic_string(), game_content::ReadFile(entry.path()));
    return files;
}

/// The configuration of a run of the shipped game: its assets mounted and converted, the player mortal.
inline std::string ShippedGameConfig()
{
    return MountedAssetsConfig() + "playerCanDie: true\n";
}

/// The asset database of the running engine.
inline AssetDatabase& Database()
{
    AssetDatabase* database = System<AssetDatabase>::GetInternal();
    REQUIRE(database != nullptr);
    return *database;
}

/// The shipped asset at address, REQUIREd to load as T.
template <class T>
std::shared_ptr<T> ShippedAsset(std::string_view address)
{
    INFO(address);
    std::shared_ptr<T> asset = std::dynamic_pointer_cast<T>(Database().Load(address, T::TypeOf()));
    REQUIRE(asset != nullptr);
    return asset;
}

/// A copy of the shipped prefab at path, in no scene.
inline std::shared_ptr<GameObject> ShippedPrefabCopy(std::string_view path)
{
    std::shared_ptr<GameObject> copy = Object::Instantiate(ShippedAsset<GameObject>(path));
    REQUIRE(copy != nullptr);
    return copy;
}
/// A line of the engine itself that says nothing about the game's data: the engine settings
/// that the settings manager makes with their defaults (the game ships only its own two), the
/// file watcher that a headless run leaves off, and the test executable's own fixture type.
inline bool IsEngineNoise(const std::string& text)
{
    const bool gameSettings = text.find("InputSettings") != std::string::npos || text.find("PhysicsSettings") != std::string::npos;
    const bool engineSettings =
        text.find("resources/settings/") != std::string::npos || text.find("resources/default_settings/") != std::string::npos;
    return (engineSettings && !gameSettings) || text.find("disabled in headless mode") != std::string::npos ||
           text.find("UndeclaredComponent") != std::string::npos;
}

/// Fails on every warning or error line of log that is not the engine's own noise.
inline void CheckQuiet(const qxtest::LogCapture& log)
{
    for (const qxtest::LogCapture::Line& line : log.Lines())
        if (line.level >= LogLevel::Warning && !IsEngineNoise(line.text))
            FAIL_CHECK(line.text);
}
} // namespace game_tests
