// The rectangle allocator against stb_rect_pack: 1,000 rectangles of mixed sizes on a 4096
// square. Our allocator rounds to powers of two and scans a grid per request; stb packs the
// exact sizes with its skyline in one call.
#include "render/TexturePacker.h"

#include <catch2/catch.hpp>
#include <stb/stb_rect_pack.h>

#include <vector>

namespace
{
std::vector<qx::Vector2Int> MixedSizes()
{
    std::vector<qx::Vector2Int> sizes;
    uint32_t seed = 12345;
    for (int i = 0; i < 1000; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        const int w = 8 + int((seed >> 8) % 120);
        const int h = 8 + int((seed >> 20) % 120);
        sizes.push_back({w, h});
    }
    return sizes;
}
} // namespace

TEST_CASE("TextureRectPacker: 1,000 mixed rectangles on 4096 against stb_rect_pack", "[render][packer][!benchmark]")
{
    const std::vector<qx::Vector2Int> sizes = MixedSizes();

    TextureRectPacker check(4096);
    int placed = 0;
    for (const qx::Vector2Int& s : sizes)
        placed += check.AddRect(s) >= 0 ? 1 : 0;
    REQUIRE(placed == 1000);

    std::vector<stbrp_node> nodes(4096);
    std::vector<stbrp_rect> rects(sizes.size());

    BENCHMARK("TextureRectPacker::AddRect x 1000")
    {
        TextureRectPacker packer(4096);
        int sum = 0;
        for (const qx::Vector2Int& s : sizes)
            sum += packer.AddRect(s);
        return sum;
    };
    BENCHMARK("stbrp_pack_rects of the same 1000")
    {
        for (size_t i = 0; i < sizes.size(); ++i)
        {
            rects[i].id = int(i);
            rects[i].w = sizes[i].x;
            rects[i].h = sizes[i].y;
            rects[i].was_packed = 0;
        }
        stbrp_context context;
        stbrp_init_target(&context, 4096, 4096, nodes.data(), int(nodes.size()));
        return stbrp_pack_rects(&context, rects.data(), int(rects.size()));
    };
}
