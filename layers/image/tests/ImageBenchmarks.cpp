// Benchmarks of the image layer's block encoders against the libraries called directly on the
// same pixels: BC3 of a 2048x2048 RGBA8 picture through the layer and through libsquish, and
// ASTC 4x4 through the layer and through libastcenc (the same quality preset, one thread).
// The fastest quality of BC3 is measured against libsquish's range fit and stb_dxt: the layer
// takes stb_dxt there because it measures faster.
// Not run by CI: quorvex_tests "[!benchmark]" --benchmark-samples 3

#include <catch2/catch.hpp>

#include "ImageTestUtils.h"

#include <astcenc.h>
#include <squish.h>
#include <stb/stb_dxt.h>

#include <cstring>

using namespace imagetest;
using image::TextureFormat;

TEST_CASE("BC3 and ASTC 4x4 encoding through the layer against the raw libraries", "[image][!benchmark]")
{
    const uint32_t size = 2048;
    const std::vector<uint8_t> picture = MakePicture(size, size);
    std::vector<uint8_t> bc3(image::imageGetSize(nullptr, size, size, 1, false, false, 1, TextureFormat::BC3));
    std::vector<uint8_t> astc(image::imageGetSize(nullptr, size, size, 1, false, false, 1, TextureFormat::ASTC4x4));

    BENCHMARK("BC3 2048x2048 through the layer")
    {
        return image::imageEncodeFromRgba8(nullptr, bc3.data(), picture.data(), size, size, 1, TextureFormat::BC3, image::Quality::Default,
                                           nullptr);
    };
    BENCHMARK("BC3 2048x2048 through libsquish")
    {
        squish::CompressImage(picture.data(), int(size), int(size), int(size * 4), bc3.data(), squish::kDxt5 | squish::kColourClusterFit);
        return bc3[0];
    };
    BENCHMARK("BC3 2048x2048 fastest through the layer")
    {
        return image::imageEncodeFromRgba8(nullptr, bc3.data(), picture.data(), size, size, 1, TextureFormat::BC3, image::Quality::Fastest,
                                           nullptr);
    };
    BENCHMARK("BC3 2048x2048 through libsquish range fit")
    {
        squish::CompressImage(picture.data(), int(size), int(size), int(size * 4), bc3.data(), squish::kDxt5 | squish::kColourRangeFit);
        return bc3[0];
    };
    BENCHMARK("BC3 2048x2048 through stb_dxt")
    {
        uint8_t* out = bc3.data();
        for (uint32_t by = 0; by < size / 4; ++by)
            for (uint32_t bx = 0; bx < size / 4; ++bx, out += 16)
            {
                uint8_t block[64];
                for (uint32_t row = 0; row < 4; ++row)
                    std::memcpy(block + row * 16, picture.data() + ((size_t(by) * 4 + row) * size + bx * 4) * 4, 16);
                stb_compress_dxt_block(out, block, 1, STB_DXT_NORMAL);
            }
        return bc3[0];
    };
    BENCHMARK("ASTC 4x4 2048x2048 through the layer")
    {
        return image::imageEncodeFromRgba8(nullptr, astc.data(), picture.data(), size, size, 1, TextureFormat::ASTC4x4,
                                           image::Quality::Default, nullptr);
    };
    BENCHMARK("ASTC 4x4 2048x2048 through libastcenc")
    {
        astcenc_config config;
        astcenc_config_init(ASTCENC_PRF_LDR, 4, 4, 1, ASTCENC_PRE_MEDIUM, 0, &config);
        astcenc_context* context = nullptr;
        astcenc_context_alloc(&config, 1, &context);
        void* slices[1] = {const_cast<uint8_t*>(picture.data())};
        astcenc_image img{size, size, 1, ASTCENC_TYPE_U8, slices};
        const astcenc_swizzle swizzle{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
        const astcenc_error status = astcenc_compress_image(context, &img, &swizzle, astc.data(), astc.size(), 0);
        astcenc_context_free(context);
        return status;
    };
}
