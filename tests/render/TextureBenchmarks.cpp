// The cost of loading a converted texture: a fresh 2048x2048 BC3 texture with mips read from
// the library by the importer (freshness check, blob read, decompression, GPU creation on the
// Noop device), against a plain LZ4_decompress_safe of the same blob plus one createTexture2D.

#include "TextureTestSupport.h"

#include "render/Render.h"

#include <lz4.h>

#include <cstring>

using namespace texture_test;

TEST_CASE("Texture load from the library: 2048x2048 BC3 with mips", "[render][!benchmark]")
{
    Device device(gfx::RendererType::Noop, false);
    REQUIRE(device.ok);
    Render render; // the reloaded textures give their GPU textures back
    Workspace w("texture_bench");
    w.Write("big.png", Png(2048, 2048, Pixels(2048, 2048, [](uint32_t x, uint32_t y, uint8_t* t) {
                t[0] = uint8_t(x ^ y);
                t[1] = uint8_t(x * 3 + y);
                t[2] = uint8_t((x * y) >> 5);
                t[3] = 255;
            })));
    w.WriteText("big.png.meta", "TextureMeta:\n  formatEnum: BC3\n");
    const auto texture = w.Load("big.png");
    REQUIRE(texture != nullptr);
    REQUIRE(texture->format == TextureFormat::BC3);
    REQUIRE(texture->GetMipCount() == 12);

    const std::vector<uint8_t> blob = Workspace::LibraryFile("big.png", "texture");
    REQUIRE(blob.size() > 8);
    uint64_t rawSize = 0;
    std::memcpy(&rawSize, blob.data() + blob.size() - 8, 8);
    std::vector<uint8_t> raw(rawSize);
    ConversionCounter conversions;

    BENCHMARK("importer: fresh library texture to a GPU texture")
    {
        const bool imported = w.Import("big.png");
        gfx::frame();
        return imported;
    };
    BENCHMARK("plain LZ4_decompress_safe of the blob + createTexture2D")
    {
        const int size = LZ4_decompress_safe(reinterpret_cast<const char*>(blob.data()), reinterpret_cast<char*>(raw.data()),
                                             int(blob.size() - 8), int(raw.size()));
        const gfx::TextureHandle handle =
            gfx::createTexture2D(2048, 2048, true, 1, gfx::TextureFormat::BC3, gfx::GFX_SAMPLER_MIN_ANISOTROPIC | gfx::GFX_SAMPLER_MAG_ANISOTROPIC,
                                 gfx::makeRef(raw.data() + image::kDescriptionSize, uint32_t(size) - image::kDescriptionSize));
        gfx::destroy(handle);
        gfx::frame();
        return size;
    };
    CHECK(conversions.Count() == 0);
}
