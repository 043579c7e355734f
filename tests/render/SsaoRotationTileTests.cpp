// The SSAO's rotation tile, engineRoot/assets/engine/textures/blueNoise.png: 4 × 4 grey texels,
// each row and each column holding each of the turns 0, 1/4, 1/2 and 3/4 (of 256) once, so a
// blur over four texels of a row sees every turn. The test checks that the committed file holds
// what the generator below makes now; run with QX_WRITE_SSAO_TILE=1 it first writes it:
//
//   QX_WRITE_SSAO_TILE=1 build/default/quorvex_tests "The committed SSAO rotation tile*"

#include <catch2/catch.hpp>
#include <stb_image.h>
#include <stb_image_write.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <vector>

namespace
{
std::filesystem::path TileFile()
{
    return std::filesystem::path(QX_TEST_ENGINE_ROOT) / "assets" / "engine" / "textures" / "blueNoise.png";
}

/// The tile as RGBA texels, rows top-down.
std::vector<uint8_t> MakeTile()
{
    const std::array<std::array<int, 4>, 4> turns = {{{0, 2, 1, 3}, {2, 0, 3, 1}, {1, 3, 0, 2}, {3, 1, 2, 0}}};
    std::vector<uint8_t> texels;
    for (const auto& row : turns)
        for (int turn : row)
            texels.insert(texels.end(), {uint8_t(turn * 64), uint8_t(turn * 64), uint8_t(turn * 64), 255});
    return texels;
}
} // namespace

TEST_CASE("The committed SSAO rotation tile is what its generator makes, every turn once per row and column", "[render]")
{
    const std::vector<uint8_t> tile = MakeTile();
    if (std::getenv("QX_WRITE_SSAO_TILE"))
        REQUIRE(stbi_write_png(TileFile().string().c_str(), 4, 4, 4, tile.data(), 16) != 0);
    int width = 0, height = 0, channels = 0;
    stbi_uc* committed = stbi_load(TileFile().string().c_str(), &width, &height, &channels, 4);
    REQUIRE(committed);
    const std::vector<uint8_t> read(committed, committed + size_t(width) * size_t(height) * 4);
    stbi_image_free(committed);
    REQUIRE(width == 4);
    REQUIRE(height == 4);
    CHECK(read == tile);
    for (int i = 0; i < 4; ++i)
    {
        std::set<int> row, column;
        for (int j = 0; j < 4; ++j)
        {
            row.insert(read[size_t(i * 4 + j) * 4]);
            column.insert(read[size_t(j * 4 + i) * 4]);
        }
        CHECK(row == std::set<int>{0, 64, 128, 192});
        CHECK(column == std::set<int>{0, 64, 128, 192});
    }
}
