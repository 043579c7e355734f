#pragma once
// The generators of the game's media (models, textures, sounds under the repository's
// "assets" folder) share this: the random stream they draw from, the check that the committed
// files are exactly what the generators make now, PNG encoding, and the picture layout that
// the figures' texture coordinates and their albedo pictures agree on.
//
// Run with QX_WRITE_GAME_CONTENT=1 the cases first write the files into "assets":
//
//   QX_WRITE_GAME_CONTENT=1 build/default/quorvex_tests "The committed game content*"

#include <catch2/catch.hpp>
#include <stb_image_write.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace game_content
{
namespace fs = std::filesystem;

/// The game's assets folder of the repository.
inline fs::path AssetsFolder()
{
    return fs::path(QX_TEST_ENGINE_ROOT).parent_path() / "assets";
}

/// Copies the named families (sub-folders) of the assets folder into the working folder's
/// "game" and gives the configuration that mounts the engine's assets and that folder,
/// converting what they hold into "library" for the running device.
inline std::string MountGameFamilies(std::initializer_list<const char*> families)
{
    for (const char* family : families)
        fs::copy(AssetsFolder() / family, fs::path("game") / family, fs::copy_options::recursive);
    return std::string("mountAssets: [\"") + QX_TEST_ENGINE_ROOT + "/assets\", game]\nmountLibraries: [library]\n" + "engineRootFolder: \"" +
           QX_TEST_ENGINE_ROOT + "\"\ntoolsDir: \"" + QX_TEST_TOOLS_DIR + "\"\nassetConvertionEnabled: true\n";
}

/// The files of one family: paths under the assets folder and their bytes, in a fixed order.
using Files = std::vector<std::pair<std::string, std::string>>;

/// A SplitMix64 stream of its own, so that the media never change with the engine's generator.
class ContentRandom
{
public:
    explicit ContentRandom(uint64_t seed) : state(seed) {}

    uint64_t Next()
    {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    /// Uniform in [0, 1).
    double Unit() { return double(Next() >> 11) * (1.0 / 9007199254740992.0); }
    /// Uniform in [lo, hi).
    double Range(double lo, double hi) { return lo + Unit() * (hi - lo); }

private:
    uint64_t state;
};

inline std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const fs::path& path, std::string_view bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    REQUIRE(out.good());
}

/// The files under folder whose bytes differ from the generated ones or that are missing.
inline std::vector<std::string> DifferingFiles(const fs::path& folder, const Files& files)
{
    std::vector<std::string> differing;
    for (const auto& [path, bytes] : files)
        if (!fs::is_regular_file(folder / path) || ReadFile(folder / path) != bytes)
            differing.push_back(path);
    return differing;
}

/// The files under folder/subfolder that no generator of files makes.
inline std::vector<std::string> StrayFiles(const fs::path& folder, const std::string& subfolder, const Files& files)
{
    std::set<std::string> made;
    for (const auto& entry : files)
        made.insert(entry.first);
    std::vector<std::string> stray;
    if (!fs::is_directory(folder / subfolder))
        return stray;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder / subfolder))
        if (entry.is_regular_file())
        {
            const std::string path = fs::relative(entry.path(), folder).generic_string();
            if (made.count(path) == 0)
                stray.push_back(path);
        }
    std::sort(stray.begin(), stray.end());
    return stray;
}

/// Writes files under the assets folder when QX_WRITE_GAME_CONTENT is 1; then regenerates
/// them into the scratch folder "game-content/<subfolder>" and checks that the committed files
/// of subfolder are byte for byte those, naming every file that differs, is missing or is
/// made by no generator. The scratch folder, where the imports read the files from.
inline fs::path CheckCommitted(const std::string& subfolder, const Files& files)
{
    const char* write = std::getenv("QX_WRITE_GAME_CONTENT");
    if (write && std::string_view(write) == "1")
    {
        fs::remove_all(AssetsFolder() / subfolder);
        for (const auto& [path, bytes] : files)
            WriteFile(AssetsFolder() / path, bytes);
    }
    const fs::path scratch = fs::path(QX_TEST_SCRATCH_DIR) / "game-content" / subfolder;
    fs::remove_all(scratch);
    for (const auto& [path, bytes] : files)
        WriteFile(scratch / path, bytes);
    for (const std::string& path : DifferingFiles(AssetsFolder(), files))
        FAIL_CHECK("the committed " << path << " is not what its generator makes: run QX_WRITE_GAME_CONTENT=1 build/default/quorvex_tests "
                                       "\"The committed game content*\"");
    for (const std::string& path : StrayFiles(AssetsFolder(), subfolder, files))
        FAIL_CHECK("the committed " << path << " is made by no generator");
    return scratch;
}

/// The PNG bytes of an RGBA8 picture, rows from the top (stb's encoder: the same bytes for the
/// same texels).
inline std::string Png(int width, int height, const std::vector<uint8_t>& rgba)
{
    std::string out;
    const auto append = [](void* context, void* data, int size) { static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size)); };
    REQUIRE(stbi_write_png_to_func(append, &out, width, height, 4, rgba.data(), width * 4) != 0);
    return out;
}

/// The cells of the figures' pictures: a 4 x 4 grid over a square picture, each cell one
/// material of the body. Texture coordinates of a cell keep a texel and a half off its edges
/// so that filtering never reaches the neighbour.
enum class Cell
{
    Skin,
    Face,
    Scalp,
    Wound,
    Shirt,
    ShirtBack,
    Trousers,
    Shoes,
    Metal,
    Grip,
    Wood,
    Band,
    Count
};

constexpr int kCellsPerRow = 4;
/// Side of the figures' pictures in texels.
constexpr int kFigurePictureSize = 128;
/// Side of the pickups' picture in texels.
constexpr int kPickupPictureSize = 64;

inline int CellColumn(Cell cell) { return int(cell) % kCellsPerRow; }
inline int CellRow(Cell cell) { return int(cell) / kCellsPerRow; }

/// The cell's texture coordinates (u0, v0, u1, v1), v growing down the picture, for a picture of side size.
inline std::array<float, 4> CellUv(Cell cell, int size)
{
    const float cellSize = float(size) / kCellsPerRow;
    const float inset = 1.5f * float(size) / kFigurePictureSize;
    const float u0 = float(CellColumn(cell)) * cellSize + inset, v0 = float(CellRow(cell)) * cellSize + inset;
    return {u0 / float(size), v0 / float(size), (u0 + cellSize - 2.0f * inset) / float(size), (v0 + cellSize - 2.0f * inset) / float(size)};
}

/// The cell that texel (x, y) of a picture of side size lies in.
inline Cell CellAt(int x, int y, int size)
{
    const int cellSize = size / kCellsPerRow;
    return Cell((y / cellSize) * kCellsPerRow + x / cellSize);
}

/// The level's model "models/level.glb" and its import settings, made from the level's layout
/// table (GameLevelContent.cpp); the models' family writes and checks them.
Files LevelModelFiles();

/// The four albedo looks of the zombies and the two variants of each.
constexpr const char* kZombieKinds[] = {"Slow", "Medium", "Fast", "Big"};
constexpr int kZombieVariants = 2;
} // namespace game_content
