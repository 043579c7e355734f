// Tests of the device layer's helpers: half floats, MurmurHash2A, the radix sort, projection
// matrices, vertex packing, texture storage sizes and the shader binary format.

#include <catch2/catch.hpp>

#include <gfx/gfx.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace
{
// p transformed by m as a column vector (translation in 12-14), divided by w.
void Project(const float* m, const float p[3], float out[3])
{
    // The implicit fourth component of p is 1, so elements 12 to 14 add the translation unscaled
    // and r[3] becomes w.
    float r[4];
    for (int i = 0; i < 4; ++i)
        r[i] = m[i] * p[0] + m[4 + i] * p[1] + m[8 + i] * p[2] + m[12 + i];
    // The divide turns clip coordinates into normalised ones. Callers must pass points whose w is
    // not 0; for an affine matrix w stays 1 and the divide changes nothing.
    for (int i = 0; i < 3; ++i)
        out[i] = r[i] / r[3];
}
} // namespace

TEST_CASE("Half floats round to nearest even and keep special values", "[gfx]")
{
    struct Case
    {
        float value;
        uint16_t half;
    };
    // 65504 is the largest finite half. 65520 lies midway between it and 65536, and the tie goes
    // to the even side, which is infinity, while 65519 still rounds down. At the small end 2^-24
    // is the smallest subnormal, 2^-25 ties to 0, and 1.5 * 2^-25 is past the tie and rounds up to
    // 1. Near 1.0, 1 + 2^-11 ties down to 0x3c00 but 1 + 3 * 2^-11 ties up to 0x3c02, so neither
    // plain truncation nor round-half-up passes.
    const Case cases[] = {
        {0.0f, 0x0000},
        {-0.0f, 0x8000},
        {1.0f, 0x3c00},
        {-2.0f, 0xc000},
        {0.1f, 0x2e66},
        {1.0f / 3.0f, 0x3555},
        {65504.0f, 0x7bff},
        {65519.0f, 0x7bff},
        {65520.0f, 0x7c00},
        {1e10f, 0x7c00},
        {std::numeric_limits<float>::infinity(), 0x7c00},
        {-std::numeric_limits<float>::infinity(), 0xfc00},
        {std::ldexp(1.0f, -14), 0x0400},
        {std::ldexp(1.0f, -24), 0x0001},
        {std::ldexp(1.0f, -25), 0x0000},
        {std::ldexp(1.5f, -25), 0x0001},
        {1.0f + std::ldexp(1.0f, -11), 0x3c00},
        {1.0f + 3.0f * std::ldexp(1.0f, -11), 0x3c02},
        {1e-9f, 0x0000},
    };
    for (const Case& c : cases)
    {
        INFO("value " << c.value);
        // Bit patterns are compared rather than floats, because 0.0f == -0.0f would hide a lost
        // sign.
        CHECK(gfx::halfFromFloat(c.value) == c.half);
    }
    // The NaN payload is left open. An all-ones exponent with a non-zero mantissa is required,
    // since a zero mantissa would mean infinity.
    const uint16_t nan = gfx::halfFromFloat(std::numeric_limits<float>::quiet_NaN());
    CHECK((nan & 0x7c00) == 0x7c00);
    CHECK((nan & 0x03ff) != 0);

    // The counter is 32 bits wide because a uint16_t would wrap from 0xffff to 0 and the loop
    // would never end.
    for (uint32_t h = 0; h < 0x10000; ++h)
    {
        const bool isNan = (h & 0x7c00) == 0x7c00 && (h & 0x3ff) != 0;
        if (isNan)
        {
            CHECK(std::isnan(gfx::halfToFloat(uint16_t(h))));
            continue;
        }
        // Each half is exactly representable as a float, so the way there and back must return the
        // same bits, including -0 and both infinities. The plain if with FAIL registers an
        // assertion only on a mismatch and stops at the first one.
        if (gfx::halfFromFloat(gfx::halfToFloat(uint16_t(h))) != h)
            FAIL("half " << h << " does not survive a round trip");
    }
}

TEST_CASE("MurmurHash2A matches reference values, fed whole or in pieces", "[gfx]")
{
    struct Case
    {
        const char* text;
        uint32_t seed;
        uint32_t hash;
    };
    const Case cases[] = {
        {"", 0, 0x0u},
        {"a", 0, 0x803888bu},
        {"hello", 0, 0xf7e3bdau},
        {"The quick brown fox jumps over the lazy dog", 0, 0x53e1b5e5u},
        {"hello", 0x1234, 0x7b7f04f7u},
    };
    for (const Case& c : cases)
    {
        const uint32_t len = uint32_t(std::strlen(c.text));
        INFO(c.text);
        CHECK(gfx::hashMurmur2A(c.text, len, c.seed) == c.hash);
        // The two split points cut the text into three consecutive pieces, some of them empty.
        // "hello" gives 21 pairs; the pair 1,2 feeds "h", "e" and "llo", so the first four-byte
        // block is spread over three add calls and the hasher must carry leftover bytes from one
        // call to the next.
        for (uint32_t split1 = 0; split1 <= len; ++split1)
        {
            for (uint32_t split2 = split1; split2 <= len; ++split2)
            {
                // A new hasher for each pair keeps state from leaking between splits. The order is
                // begin with the seed, then the adds, then end.
                gfx::HashMurmur2A hash;
                hash.begin(c.seed);
                hash.add(c.text, int32_t(split1));
                hash.add(c.text + split1, int32_t(split2 - split1));
                hash.add(c.text + split2, int32_t(len - split2));
                if (hash.end() != c.hash)
                    FAIL("split at " << split1 << "," << split2 << " differs");
            }
        }
    }
}

TEST_CASE("Radix sort is a stable sort of 64-bit keys", "[gfx]")
{
    // The fixed seed makes the key sequence the same on each run, so a failure can be reproduced.
    std::mt19937_64 rng(7);
    const uint32_t sizes[] = {0, 1, 2, 17, 1000, 5000};
    // 0x3 leaves just four distinct keys, which forces many duplicates and so exercises stability.
    // The second mask varies the top byte alone, which catches a sort that skips the high digits.
    // The last one keeps all 64 bits.
    const uint64_t masks[] = {0x3, 0xff00000000000000ull, ~0ull};
    for (uint32_t size : sizes)
    {
        for (uint64_t mask : masks)
        {
            std::vector<uint64_t> keys(size), temp(size);
            std::vector<uint32_t> values(size), tempValues(size);
            for (uint32_t i = 0; i < size; ++i)
            {
                keys[i] = rng() & mask;
                // The value is the key's original index, so among equal keys the sorted values
                // must still ascend.
                values[i] = i;
            }
            std::vector<std::pair<uint64_t, uint32_t>> expected;
            for (uint32_t i = 0; i < size; ++i)
                expected.emplace_back(keys[i], values[i]);
            // Comparing the key alone leaves the order of equal keys to std::stable_sort, which
            // makes it the reference for stability.
            std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

            // The copy has to be taken before the first sort, which works in place; otherwise the
            // keys-only overload would be handed sorted input.
            std::vector<uint64_t> keysOnly = keys;
            gfx::radixSort(keys.data(), temp.data(), values.data(), tempValues.data(), size);
            // temp still holds whatever the previous call left in it, so the result must not
            // depend on the scratch contents. The sorted data must also end up in the key array,
            // not in temp, as that is where the checks look.
            gfx::radixSort(keysOnly.data(), temp.data(), size);
            INFO("size " << size << " mask " << mask);
            for (uint32_t i = 0; i < size; ++i)
            {
                REQUIRE(keys[i] == expected[i].first);
                REQUIRE(values[i] == expected[i].second);
                REQUIRE(keysOnly[i] == expected[i].first);
            }
        }
    }
}

TEST_CASE("Projection matrices map the frustum to clip space of either depth range", "[gfx]")
{
    for (bool homogeneous : {true, false})
    {
        // Homogeneous clip space runs from -1 to 1 in depth and the other kind from 0 to 1, so
        // only the near value differs; far maps to 1 in both.
        const float nearZ = homogeneous ? -1.0f : 0.0f;
        INFO("homogeneous " << homogeneous);
        float proj[16];
        // A square 90-degree view from the near-plane extents.
        gfx::mtxProj(proj, 0.001f, -0.001f, -0.001f, 0.001f, 0.001f, 100.0f, homogeneous);
        float out[3];
        // The half-width equals the distance at 90 degrees, so x = y = 1 at depth 1 lies on the
        // frustum's edge and must land on (1, 1).
        const float corner[3] = {1.0f, 1.0f, 1.0f};
        Project(proj, corner, out);
        CHECK(out[0] == Approx(1.0f));
        CHECK(out[1] == Approx(1.0f));
        const float onNear[3] = {0.0f, 0.0f, 0.001f};
        Project(proj, onNear, out);
        // The absolute margin is needed because Approx scales its default tolerance with the
        // expected value, which is 0 in one of the two ranges.
        CHECK(out[2] == Approx(nearZ).margin(1e-4));
        // At depth 100 the half-width is 100, so x = -50 projects to -0.5.
        const float onFar[3] = {-50.0f, 50.0f, 100.0f};
        Project(proj, onFar, out);
        CHECK(out[0] == Approx(-0.5f));
        CHECK(out[2] == Approx(1.0f).margin(1e-4));

        // Right-handed: the camera looks down -z.
        gfx::mtxProj(proj, 90.0f, 2.0f, 1.0f, 10.0f, homogeneous, gfx::Handedness::Right);
        // With a vertical angle of 90 degrees and an aspect of 2, the near plane at distance 1 has
        // half-height 1 and half-width 2. This point is therefore its upper right corner.
        const float ahead[3] = {2.0f, 1.0f, -1.0f};
        Project(proj, ahead, out);
        CHECK(out[0] == Approx(1.0f));
        CHECK(out[1] == Approx(1.0f));
        CHECK(out[2] == Approx(nearZ).margin(1e-5));

        // Orthographic view of a 1920 x 1080 game view, y down.
        float ortho[16];
        // Passing 1080 as bottom and 0 as top flips the axis: y = 0 maps to +1 and y = 1080 to -1.
        gfx::mtxOrtho(ortho, 0.0f, 1920.0f, 1080.0f, 0.0f, 0.0f, 1000.0f, 0.0f, homogeneous);
        const float topLeft[3] = {0.0f, 0.0f, 0.0f};
        Project(ortho, topLeft, out);
        CHECK(out[0] == Approx(-1.0f));
        CHECK(out[1] == Approx(1.0f));
        CHECK(out[2] == Approx(nearZ));
        const float bottomRightFar[3] = {1920.0f, 1080.0f, 1000.0f};
        Project(ortho, bottomRightFar, out);
        CHECK(out[0] == Approx(1.0f));
        CHECK(out[1] == Approx(-1.0f));
        CHECK(out[2] == Approx(1.0f));
    }
}

TEST_CASE("Matrix product applies the first matrix first; the inverse undoes it", "[gfx]")
{
    float translate[16], scale[16], both[16], inverse[16], identity[16];
    // Bounds symmetric about 0 leave no translation. The factors are 2 / 4, 2 / 8 and, for the -1
    // to 1 depth range, 1.
    gfx::mtxOrtho(scale, -2, 2, -4, 4, -1, 1, 0, true); // a scale (0.5, 0.25, 1)
    for (float& f : translate)
        f = 0.0f;
    translate[0] = translate[5] = translate[10] = translate[15] = 1.0f;
    translate[12] = 10.0f;
    translate[13] = 20.0f;
    gfx::mtxMul(both, translate, scale); // translate, then scale
    // Translating first gives (12, 24), which scales to (6, 6). The opposite order would give (11,
    // 21), so the result tells the two conventions apart.
    const float p[3] = {2, 4, 0};
    float out[3];
    Project(both, p, out);
    CHECK(out[0] == Approx(6.0f));
    CHECK(out[1] == Approx(6.0f));
    gfx::mtxInverse(inverse, both);
    gfx::mtxMul(identity, both, inverse);
    // Indices 0, 5, 10 and 15 form the diagonal, which i % 5 == 0 selects. The margin absorbs
    // rounding in the elements that should be 0.
    for (int i = 0; i < 16; ++i)
        CHECK(identity[i] == Approx(i % 5 == 0 ? 1.0f : 0.0f).margin(1e-6));
    const float singular[16] = {};
    // The output still holds the previous inverse, whose first element is 2, so a call that leaves
    // it untouched on a singular input fails the next check.
    gfx::mtxInverse(inverse, singular);
    CHECK(inverse[0] == 1.0f);
    CHECK(inverse[1] == 0.0f);
}

TEST_CASE("Vertex layouts pack the stored mesh encodings", "[gfx]")
{
    // The stored mesh layout (half floats) and its device form with floats.
    struct Case
    {
        gfx::AttribType::Enum h;
        bool bones;
        uint16_t stride;
        uint16_t texcoordOffset;
    };
    // With halves the sizes are 8 + 4 + 4 + 4 = 20 and the texture coordinate starts at 16. With
    // floats they are 16 + 4 + 4 + 8 = 32, starting at 24. Bones append two four-byte attributes,
    // adding 8 to the stride without moving the earlier offsets.
    const Case cases[] = {
        {gfx::AttribType::Half, false, 20, 16},
        {gfx::AttribType::Half, true, 28, 16},
        {gfx::AttribType::Float, false, 32, 24},
        {gfx::AttribType::Float, true, 40, 24},
    };
    for (const Case& c : cases)
    {
        gfx::VertexLayout layout;
        layout.begin()
            .add(gfx::Attrib::Position, 4, c.h)
            .add(gfx::Attrib::Normal, 4, gfx::AttribType::Uint8, true, true)
            .add(gfx::Attrib::Tangent, 4, gfx::AttribType::Uint8, true, true)
            .add(gfx::Attrib::TexCoord0, 2, c.h);
        // These come last so that the offsets of the shared attributes stay the same with and
        // without bones.
        if (c.bones)
            layout.add(gfx::Attrib::Indices, 4, gfx::AttribType::Uint8, false, true).add(gfx::Attrib::Weight, 4, gfx::AttribType::Uint8, true);
        layout.end();
        CHECK(layout.getStride() == c.stride);
        CHECK(layout.getOffset(gfx::Attrib::TexCoord0) == c.texcoordOffset);
        CHECK(layout.has(gfx::Attrib::Weight) == c.bones);
    }

    // The stride is 12 + 12 + 16 + 8 + 16 + 4 = 68. Weights precede indices here but follow them
    // in the packed layout, so the conversion has to match attributes by kind, not by position.
    gfx::VertexLayout raw;
    raw.begin()
        .add(gfx::Attrib::Position, 3, gfx::AttribType::Float)
        .add(gfx::Attrib::Normal, 3, gfx::AttribType::Float)
        .add(gfx::Attrib::Tangent, 4, gfx::AttribType::Float)
        .add(gfx::Attrib::TexCoord0, 2, gfx::AttribType::Float)
        .add(gfx::Attrib::Weight, 4, gfx::AttribType::Float)
        .add(gfx::Attrib::Indices, 4, gfx::AttribType::Uint8, false, true)
        .end();
    REQUIRE(raw.getStride() == 68);

    // The resulting offsets are position 0, normal 8, tangent 12, texture coordinate 16, indices
    // 20 and weights 24, for a stride of 28. The byte checks below rely on them.
    gfx::VertexLayout packed;
    packed.begin()
        .add(gfx::Attrib::Position, 4, gfx::AttribType::Half)
        .add(gfx::Attrib::Normal, 4, gfx::AttribType::Uint8, true, true)
        .add(gfx::Attrib::Tangent, 4, gfx::AttribType::Uint8, true, true)
        .add(gfx::Attrib::TexCoord0, 2, gfx::AttribType::Half)
        .add(gfx::Attrib::Indices, 4, gfx::AttribType::Uint8, false, true)
        .add(gfx::Attrib::Weight, 4, gfx::AttribType::Uint8, true)
        .end();

    uint8_t rawVertex[68] = {};
    const float pos[4] = {1.5f, -2.0f, 0.25f, 0.0f};
    const float normal[4] = {-1.0f, 0.0f, 1.0f, 0.0f};
    const float tangent[4] = {0.5f, -0.5f, 0.0f, 1.0f};
    const float uv[4] = {0.125f, 0.75f, 0.0f, 0.0f};
    const float weight[4] = {1.0f, 0.5f, 0.0f, 0.0f};
    const float indices[4] = {7.0f, 200.0f, 0.0f, 3.0f};
    gfx::vertexPack(pos, true, gfx::Attrib::Position, raw, rawVertex);
    gfx::vertexPack(normal, true, gfx::Attrib::Normal, raw, rawVertex);
    gfx::vertexPack(tangent, true, gfx::Attrib::Tangent, raw, rawVertex);
    gfx::vertexPack(uv, true, gfx::Attrib::TexCoord0, raw, rawVertex);
    gfx::vertexPack(weight, true, gfx::Attrib::Weight, raw, rawVertex);
    gfx::vertexPack(indices, true, gfx::Attrib::Indices, raw, rawVertex);

    uint8_t packedVertex[28];
    // 0xcd equals none of the bytes expected below, so a checked byte the conversion failed to
    // write shows up as a mismatch.
    std::memset(packedVertex, 0xcd, sizeof(packedVertex));
    gfx::vertexConvert(packed, packedVertex, raw, rawVertex, 1);
    // trunc(v * 127 + 128) for normals, trunc(v * 255) for weights, integers for indices.
    CHECK(packedVertex[8] == 1);
    CHECK(packedVertex[9] == 128);
    CHECK(packedVertex[10] == 255);
    // 0.5 * 127 + 128 = 191.5 truncates to 191, and -0.5 gives 64.5, hence 64. Rounding to nearest
    // would fail here.
    CHECK(packedVertex[12] == 191);
    CHECK(packedVertex[13] == 64);
    CHECK(packedVertex[20] == 7);
    CHECK(packedVertex[21] == 200);
    CHECK(packedVertex[23] == 3);
    CHECK(packedVertex[24] == 255);
    // 0.5 * 255 = 127.5, truncated to 127.
    CHECK(packedVertex[25] == 127);
    uint16_t halfX;
    std::memcpy(&halfX, packedVertex, 2);
    CHECK(halfX == gfx::halfFromFloat(1.5f));

    float back[4];
    gfx::vertexUnpack(back, gfx::Attrib::Position, packed, packedVertex);
    // Exact comparison works because 1.5, -2 and 0.25 are all representable as halves.
    CHECK(back[0] == 1.5f);
    CHECK(back[1] == -2.0f);
    CHECK(back[2] == 0.25f);
    gfx::vertexUnpack(back, gfx::Attrib::Normal, packed, packedVertex);
    CHECK(back[0] == Approx(-1.0f).margin(0.01));
    CHECK(back[2] == Approx(1.0f).margin(0.01));
    gfx::vertexUnpack(back, gfx::Attrib::Indices, packed, packedVertex);
    CHECK(back[1] == 200.0f);
    // The packed layout has no bitangent, and such an attribute must read as 0. back[0] held 7
    // from the indices, so a call that wrote nothing would fail.
    gfx::vertexUnpack(back, gfx::Attrib::Bitangent, packed, packedVertex);
    CHECK(back[0] == 0.0f);

    // Out-of-range inputs clamp instead of wrapping.
    uint8_t clampVertex[28] = {};
    // As a normal, 4 would encode to 636, which wraps to 124 in a byte; as an index, 1000 would
    // wrap to 232. Both must become 255, and the negative inputs 0.
    const float huge[4] = {4.0f, -4.0f, 1000.0f, -1000.0f};
    gfx::vertexPack(huge, true, gfx::Attrib::Normal, packed, clampVertex);
    gfx::vertexPack(huge, true, gfx::Attrib::Indices, packed, clampVertex);
    CHECK(clampVertex[8] == 255);
    CHECK(clampVertex[9] == 0);
    CHECK(clampVertex[22] == 255);
    CHECK(clampVertex[23] == 0);
}

TEST_CASE("Texture storage sizes cover every mip, layer and face", "[gfx]")
{
    struct Case
    {
        uint16_t width, height, depth;
        bool cube, mips;
        uint16_t layers;
        gfx::TextureFormat::Enum format;
        uint32_t size;
        uint8_t numMips;
    };
    // Mip counts follow the larger side, so 64 x 32 has 7 levels. The RGBA8 chain is 4 * (4096 +
    // 1024 + 256 + 64 + 16 + 4 + 1) = 21844. Block formats round up to whole blocks: 5 x 5 in BC3
    // takes 2 x 2 blocks, 64 pixels in ASTC6x6 take 11 blocks, and the 2 x 2 and 1 x 1 BC1 mips
    // still cost 8 bytes each.
    const Case cases[] = {
        {64, 64, 1, false, false, 1, gfx::TextureFormat::RGBA8, 64 * 64 * 4, 1},
        {64, 64, 1, false, true, 1, gfx::TextureFormat::RGBA8, 21844, 7},
        {64, 32, 1, false, true, 1, gfx::TextureFormat::R8, 2048 + 512 + 128 + 32 + 8 + 2 + 1, 7},
        {64, 64, 1, false, false, 3, gfx::TextureFormat::RGBA16F, 3 * 64 * 64 * 8, 1},
        {16, 16, 1, true, false, 1, gfx::TextureFormat::RGBA8, 6 * 16 * 16 * 4, 1},
        {8, 8, 4, false, false, 1, gfx::TextureFormat::RGBA32F, 8 * 8 * 4 * 16, 1},
        {64, 64, 1, false, false, 1, gfx::TextureFormat::BC1, 16 * 16 * 8, 1},
        {64, 64, 1, false, true, 1, gfx::TextureFormat::BC1, 2048 + 512 + 128 + 32 + 8 + 8 + 8, 7},
        {5, 5, 1, false, false, 1, gfx::TextureFormat::BC3, 4 * 16, 1},
        {64, 64, 1, false, false, 1, gfx::TextureFormat::ASTC6x6, 11 * 11 * 16, 1},
        {1024, 33, 1, false, false, 1, gfx::TextureFormat::RGBA8U, 1024 * 33 * 4, 1},
    };
    for (const Case& c : cases)
    {
        gfx::TextureInfo info;
        gfx::calcTextureSize(info, c.width, c.height, c.depth, c.cube, c.mips, c.layers, c.format);
        INFO(gfx::getName(c.format) << " " << c.width << "x" << c.height);
        CHECK(info.storageSize == c.size);
        CHECK(info.numMips == c.numMips);
        CHECK(info.format == c.format);
        CHECK(info.cubeMap == c.cube);
    }
    CHECK(std::string(gfx::getName(gfx::TextureFormat::RGBA8)) == "RGBA8");
    CHECK(std::string(gfx::getName(gfx::TextureFormat::D0S8)) == "D0S8");
    // These pin the enum's numeric values, so a format inserted ahead of one of them fails here
    // instead of silently renumbering the rest.
    CHECK(int(gfx::TextureFormat::RGBA8) == 71);
    CHECK(int(gfx::TextureFormat::RGBA32F) == 82);
    CHECK(int(gfx::TextureFormat::UnknownDepth) == 91);
    CHECK(int(gfx::TextureFormat::Count) == 100);
}

TEST_CASE("Shader binaries round-trip and damaged ones are refused", "[gfx]")
{
    const std::vector<gfx::ShaderUniformDesc> uniforms = {
        {"u_tint", gfx::UniformType::Vec4, 1},
        {"s_tex", gfx::UniformType::Sampler, 1},
        {"u_bones", gfx::UniformType::Mat4, 32},
    };
    const std::string glsl = "void main() {}\n";
    const std::vector<uint8_t> binary = gfx::writeShaderBinary(gfx::ShaderStage::Fragment, uniforms, glsl);

    // Starting from a different stage than the one written proves that the reader sets it.
    gfx::ShaderStage stage = gfx::ShaderStage::Vertex;
    std::vector<gfx::ShaderUniformDesc> read;
    std::string text;
    REQUIRE(gfx::readShaderBinary(binary.data(), uint32_t(binary.size()), stage, read, text));
    CHECK(stage == gfx::ShaderStage::Fragment);
    CHECK(text == glsl);
    // The count must match before the loop indexes read with positions taken from uniforms.
    REQUIRE(read.size() == uniforms.size());
    for (size_t i = 0; i < uniforms.size(); ++i)
    {
        CHECK(read[i].name == uniforms[i].name);
        CHECK(read[i].type == uniforms[i].type);
        CHECK(read[i].num == uniforms[i].num);
    }

    // Each proper prefix is tried, from 0 bytes up to one short of the full size, so a cut inside
    // a field is covered as well as one between fields.
    for (uint32_t len = 0; len < binary.size(); ++len)
    {
        if (gfx::readShaderBinary(binary.data(), len, stage, read, text))
            FAIL("a binary cut to " << len << " bytes was accepted");
    }
    // One extra byte must be refused too, so the contents have to account for the exact length.
    std::vector<uint8_t> longer = binary;
    longer.push_back(0);
    CHECK_FALSE(gfx::readShaderBinary(longer.data(), uint32_t(longer.size()), stage, read, text));
    std::vector<uint8_t> badMagic = binary;
    badMagic[0] ^= 0xff;
    CHECK_FALSE(gfx::readShaderBinary(badMagic.data(), uint32_t(badMagic.size()), stage, read, text));
    std::vector<uint8_t> badType = binary;
    // The index is 18: 12 bytes come before the name and 6 are the name itself. Renaming the first
    // uniform to another length would move the type byte.
    badType[4 + 2 + 2 + 2 + 2 + 6] = 0x7f; // the type byte of "u_tint"
    CHECK_FALSE(gfx::readShaderBinary(badType.data(), uint32_t(badType.size()), stage, read, text));
    CHECK_FALSE(gfx::readShaderBinary(nullptr, 10, stage, read, text));
}

TEST_CASE("vertexPack stores a NaN component as 0 in every integer encoding", "[gfx]")
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The 1.0 sits between NaN components to show that its neighbours do not disturb it.
    const float input[4] = {nan, 1.0f, nan, nan};
    struct Case
    {
        gfx::AttribType::Enum type;
        bool normalized;
        bool asInt;
    };
    const Case cases[] = {{gfx::AttribType::Uint8, true, true},  {gfx::AttribType::Uint8, true, false}, {gfx::AttribType::Uint8, false, false},
                          {gfx::AttribType::Uint10, true, true}, {gfx::AttribType::Int16, true, false}, {gfx::AttribType::Int16, false, false},
                          {gfx::AttribType::Half, false, false}};
    for (const Case& c : cases)
    {
        INFO("type " << int(c.type) << (c.normalized ? " normalised" : "") << (c.asInt ? " as int" : ""));
        gfx::VertexLayout layout;
        layout.begin().add(gfx::Attrib::Normal, 4, c.type, c.normalized, c.asInt).end();
        uint8_t packed[16] = {};
        gfx::vertexPack(input, true, gfx::Attrib::Normal, layout, packed);
        // The reference is made by the packer itself, because the encoding of 0 is not always a
        // zero byte: a normalised Uint8 packed as int stores it as 128.
        const float zero[4] = {0.0f, 1.0f, 0.0f, 0.0f};
        uint8_t expected[16] = {};
        gfx::vertexPack(zero, true, gfx::Attrib::Normal, layout, expected);
        // Both buffers start zeroed, so the bytes past the attribute match and the full 16 can be
        // compared.
        CHECK(std::memcmp(packed, expected, sizeof(packed)) == 0);
        float back[4];
        gfx::vertexUnpack(back, gfx::Attrib::Normal, layout, packed);
        CHECK(std::isfinite(back[0]));
        CHECK(back[1] == Approx(1.0f).margin(0.01f));
    }
}
