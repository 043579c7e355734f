// Tests of the texture converter and the "convert_texture" command handler: output sizes and
// the two fitting messages, the colour pre-pass and sRGB flag, premultiplied alpha at every
// level, normal maps (green flip, BC5 sources), the float branch in linear and sRGB images,
// radiance cubes, the options made from a TextureMeta, and the command's messages and files.

#include <catch2/catch.hpp>

#include "TestLogCapture.h"
#include "app/TextureConvertSystem.h"
#include "render/Texture.h"
#include "render/TextureCConvert.h"
#include "serialization/TextSerializer.h"

#include <image/image.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

using ITF = image::TextureFormat;
namespace fs = std::filesystem;

namespace
{
// unique_ptr skips its deleter for a null pointer, so a failed conversion can be held in an
// ImagePtr and tested with CHECK_FALSE without reaching imageFree.
struct ImageDeleter
{
    void operator()(image::ImageContainer* img) const { image::imageFree(img); }
};
using ImagePtr = std::unique_ptr<image::ImageContainer, ImageDeleter>;

/// The DDS bytes of a width x height image of format whose texels come from fill(x, y, rgba).
template <class Fill>
std::vector<uint8_t> SourceDds(ITF::Enum format, uint16_t width, uint16_t height, Fill fill, bool cube = false)
{
    // Four floats per texel, with the six faces of a cube stored one after another. In an 8x8
    // cube, texel (0, 0) of side 1 is row 8, so it starts at float 8 * 8 * 4 = 256.
    std::vector<float> texels(size_t(width) * height * 4 * (cube ? 6 : 1));
    for (size_t side = 0; side < (cube ? 6u : 1u); ++side)
        for (uint16_t y = 0; y < height; ++y)
            for (uint16_t x = 0; x < width; ++x)
                fill(x, y, texels.data() + ((side * height + y) * width + x) * 4);
    ImagePtr img(image::imageAlloc(nullptr, format, width, height, 1, 1, cube, false));
    REQUIRE(img);
    // The depth argument carries the face count, so a cube is encoded as six slices in one call.
    // That fits because the image has a single level: with mips, the levels of one face would lie
    // between the faces.
    REQUIRE(image::imageEncodeFromRgba32f(nullptr, img->data, texels.data(), width, height, cube ? 6 : 1, format, image::Quality::Default,
                                          nullptr));
    std::vector<uint8_t> dds;
    REQUIRE(image::imageWriteDds(dds, *img, nullptr));
    return dds;
}

// Alpha is 1 everywhere and red and green stay below 1, since x / width stops one step short. The
// size and shape tests use it because its content does not matter to them.
std::vector<uint8_t> GradientDds(uint16_t width, uint16_t height)
{
    return SourceDds(ITF::RGBA8, width, height, [&](uint16_t x, uint16_t y, float* t) {
        t[0] = float(x) / float(width);
        t[1] = float(y) / float(height);
        t[2] = 0.5f;
        t[3] = 1.0f;
    });
}

// The result is null when the conversion fails. With err left at null the reason is lost, so the
// tests that check a message pass their own Error.
ImagePtr Convert(const std::vector<uint8_t>& source, const texturec::Options& options, image::Error* err = nullptr)
{
    return ImagePtr(textureCConvert(nullptr, source.data(), uint32_t(source.size()), options, err));
}

// The defaults ask for the plainest conversion: UINT32_MAX stands for no size limit, and one level
// is written. Fields not set here keep the defaults of texturec::Options, which several tests then
// change one at a time.
texturec::Options Opts(ITF::Enum format, uint32_t maxSize = UINT32_MAX, bool mips = false)
{
    texturec::Options options;
    options.format = format;
    options.maxSize = maxSize;
    options.mips = mips;
    return options;
}

/// RGBA8 texel (x, y) of mip lod of side 0.
const uint8_t* Texel8(const image::ImageContainer& img, uint8_t lod, uint32_t x, uint32_t y)
{
    image::ImageMip mip;
    REQUIRE(image::imageGetRawData(img, 0, lod, img.data, img.size, mip));
    // Works for uncompressed formats with whole bytes per texel. BC1 has 4 bits per pixel, so the
    // step would be 4 / 8 = 0. The pointer is used after mip is gone and refers to the image's
    // texels, so img has to stay alive while it is read.
    return mip.data + (size_t(y) * mip.width + x) * (mip.bitsPerPixel / 8);
}

// A file that cannot be opened gives an empty vector, not an error; the caller notices when the
// bytes fail to parse or compare.
std::vector<uint8_t> ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces an existing file. An empty vector is allowed and leaves a file of zero bytes, which the
// empty input check relies on.
void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
} // namespace

TEST_CASE("Output sizes follow blocks, the size limit and skipped mips", "[render]")
{
    // One conversion of a gradient: the source size and options first, then the size and level
    // count expected back. The limit applies to the longer side, and UINT32_MAX means none.
    struct Case
    {
        uint16_t width, height;
        ITF::Enum format;
        uint32_t maxSize;
        bool mips;
        uint32_t mipSkip;
        uint32_t outWidth, outHeight;
        uint8_t outMips;
    };
    // Without a limit, sizes round up to whole blocks: 101x61 in BC1 gives 104x64, and 8 rows in
    // ASTC6x6 give 12. With a limit the short side is scaled first: 1000 * 1024 / 3000 = 341.3,
    // which ends at 340, a multiple of 4. Uncompressed sizes drop the fraction, so 8 * 64 / 77 =
    // 6.6 gives 6. Skipping 2 mips of 1024 starts at 256, and 256 down to 1 is 9 levels.
    const Case cases[] = {
        {100, 60, ITF::BC1, UINT32_MAX, false, 0, 100, 60, 1},
        {101, 61, ITF::BC1, UINT32_MAX, false, 0, 104, 64, 1},
        {4096, 2048, ITF::RGBA8, 1024, false, 0, 1024, 512, 1},
        {2048, 4096, ITF::RGBA8, 1024, false, 0, 512, 1024, 1},
        {3000, 1000, ITF::BC1, 1024, false, 0, 1024, 340, 1},
        {1024, 1024, ITF::RGBA8, UINT32_MAX, true, 2, 256, 256, 9},
        {24, 8, ITF::ASTC6x6, UINT32_MAX, true, 0, 24, 12, 5},
        // Ratios whose filter weights the stock resizer asserted on.
        {77, 8, ITF::RGBA8, 64, true, 0, 64, 6, 7},
        {129, 3, ITF::RGBA8, 64, false, 0, 64, 1, 1},
        {300, 7, ITF::RGBA8, 64, false, 0, 64, 1, 1},
        {65, 65, ITF::RGBA8, 64, true, 0, 64, 64, 7},
        {7, 300, ITF::RGBA8, 64, false, 0, 1, 64, 1},
    };
    for (const Case& c : cases)
    {
        INFO(c.width << "x" << c.height << " to " << image::getName(c.format) << " max " << c.maxSize << " skip " << c.mipSkip);
        texturec::Options options = Opts(c.format, c.maxSize, c.mips);
        options.mipSkip = c.mipSkip;
        image::Error err;
        ImagePtr out = Convert(GradientDds(c.width, c.height), options, &err);
        REQUIRE(out);
        // An image alone is not enough: the error object must also have stayed clear, or a caller
        // that looks at it first would take a good result for a failure.
        CHECK(err.isOk());
        CHECK(out->format == c.format);
        CHECK(out->width == c.outWidth);
        CHECK(out->height == c.outHeight);
        CHECK(out->depth == 1);
        CHECK(out->numMips == c.outMips);
    }
}

TEST_CASE("Panoramas and strips are checked for their shape before they become cube maps", "[render]")
{
    // A panorama has to be twice as wide as it is high. 1000x400 is 2.5 to 1, so it is refused
    // with a message that the command test expects again further down.
    texturec::Options equirect = Opts(ITF::RGBA8, UINT32_MAX);
    equirect.equirect = true;
    image::Error err;
    CHECK_FALSE(Convert(GradientDds(1000, 400), equirect, &err));
    CHECK(err.getMessage() == "Input image format is not equirectangular projection.");

    // The limit counts for the faces, not for the panorama. A face is a quarter of the panorama's
    // width, so 512 a face still leaves a source of 2048x1024 to sample from.
    equirect.maxSize = 512;
    image::Error ok;
    ImagePtr cube = Convert(GradientDds(4096, 2048), equirect, &ok);
    REQUIRE(cube);
    CHECK(cube->cubeMap);
    CHECK(cube->width == 512); // faces of a 2048x1024 panorama
    CHECK(cube->height == 512);

    // A strip is six square faces in a row or a column, so 600x100 gives faces of 100.
    texturec::Options strip = Opts(ITF::RGBA8);
    strip.strip = true;
    ImagePtr fromStrip = Convert(GradientDds(600, 100), strip);
    REQUIRE(fromStrip);
    CHECK(fromStrip->cubeMap);
    CHECK(fromStrip->width == 100);
    // A limit below the face size shrinks the faces; one whose six-fold wraps 32 bits (6 x
    // 715827883 is 2 past 2^32) is no limit at all.
    for (const uint32_t limit : {50u, 715827883u})
    {
        INFO("maxSize " << limit);
        texturec::Options limited = strip;
        // The converter has to compare the limit without a wrapped product: 6 * 715827883 in 32
        // bits is 2, and a strip cut down to 2 could not give faces of 100. The expected widths
        // are therefore 50 and 100.
        limited.maxSize = limit;
        ImagePtr faces = Convert(GradientDds(600, 100), limited);
        REQUIRE(faces);
        CHECK(faces->width == std::min(limit, 100u));
    }
    // 600x200 is 3 to 1, neither 6 to 1 nor 1 to 6.
    image::Error stripError;
    CHECK_FALSE(Convert(GradientDds(600, 200), strip, &stripError));
    CHECK(stripError.getMessage() == "Input image format is not horizontal or vertical strip.");
}

TEST_CASE("The colour pre-pass runs when the size or the colour space changes, and the sRGB flag is not linearOut", "[render]")
{
    const std::vector<uint8_t> source = SourceDds(ITF::RGBA8, 8, 8, [](uint16_t x, uint16_t, float* t) {
        t[0] = float(x) / 8.0f;
        t[1] = 0.5f;
        t[2] = 1.0f;
        t[3] = 1.0f;
    });
    // The reference is parsed from the same DDS bytes the converter gets, so the comparisons are
    // against the stored 8-bit texels and not against the floats they were rounded from.
    ImagePtr original(image::imageParse(nullptr, source.data(), uint32_t(source.size())));
    REQUIRE(original);

    // sRGB in and out, same size: a copy of the texels.
    ImagePtr same = Convert(source, Opts(ITF::RGBA8));
    REQUIRE(same);
    CHECK(same->srgb);
    CHECK(same->numMips == 1);
    // An exact comparison is possible because nothing may be decoded and encoded again here. The
    // level count is checked first, so both sides are one 8x8 level.
    CHECK(std::memcmp(same->data, original->data, original->size) == 0);

    // sRGB in, linear out: decoded to linear before encoding.
    texturec::Options toLinear = Opts(ITF::RGBA8);
    toLinear.linearOut = true;
    ImagePtr linear = Convert(source, toLinear);
    REQUIRE(linear);
    CHECK_FALSE(linear->srgb);
    for (uint32_t x = 0; x < 8; ++x)
    {
        const uint8_t* in = Texel8(*original, 0, x, 0);
        const uint8_t* out = Texel8(*linear, 0, x, 0);
        // The expectation starts from the stored byte, and the margin of 1 covers rounding. A
        // green of 0.5 comes out near 55.
        CHECK(int(out[0]) == Approx(image::toLinear(in[0] / 255.0f) * 255.0f).margin(1));
        CHECK(int(out[1]) == Approx(image::toLinear(in[1] / 255.0f) * 255.0f).margin(1));
        // Alpha is not gamma-coded, so it must pass through the decoding unchanged.
        CHECK(out[3] == 255);
    }

    // Linear in and out: untouched, flag clear.
    texturec::Options bothLinear = toLinear;
    // With both sides linear the colour space does not change, so the texels stay equal to the
    // source even though the flag differs from the sRGB copy above. The flag tells how the texels
    // are to be read; it does not show that they were converted.
    bothLinear.linearIn = true;
    ImagePtr untouched = Convert(source, bothLinear);
    REQUIRE(untouched);
    CHECK_FALSE(untouched->srgb);
    CHECK(std::memcmp(untouched->data, original->data, original->size) == 0);
}

TEST_CASE("A resize averages sRGB colours in linear light and linear colours as they are", "[render]")
{
    // Columns alternate black and white: halved, each texel is the mean of one of each.
    const std::vector<uint8_t> source = SourceDds(ITF::RGBA8, 16, 16, [](uint16_t x, uint16_t, float* t) {
        // 0 and 1 have the same value in sRGB and in linear light, so decoding the source changes
        // nothing. What differs is the average, and that shows in which space the resize worked.
        t[0] = t[1] = t[2] = float(x % 2);
        t[3] = 1.0f;
    });
    struct Case
    {
        bool linearIn, linearOut;
        float expected; // red of an inner texel, 0..255
        bool srgbFlag;
    };
    // The two possible results, 188 and 127.5, are far apart compared with the margin of 2, so
    // averaging in the wrong space or leaving out the final encoding fails the check.
    const Case cases[] = {
        {false, false, image::toGamma(0.5f) * 255.0f, true}, // decoded, averaged, encoded again: 188
        {true, true, 127.5f, false},                         // averaged as stored
        {false, true, 127.5f, false},                        // decoded and kept linear
        {true, false, image::toGamma(0.5f) * 255.0f, true},  // averaged, then encoded
    };
    for (const Case& c : cases)
    {
        INFO("linearIn " << c.linearIn << " linearOut " << c.linearOut);
        texturec::Options options = Opts(ITF::RGBA8, 8);
        options.linearIn = c.linearIn;
        options.linearOut = c.linearOut;
        ImagePtr out = Convert(source, options);
        REQUIRE(out);
        REQUIRE(out->width == 8);
        CHECK(out->srgb == c.srgbFlag);
        // Columns 0 and 7 are left out: at the border the filter lacks neighbours on one side, so
        // black and white need not balance there.
        for (uint32_t x = 1; x < 7; ++x)
            CHECK(int(Texel8(*out, 0, x, 3)[0]) == Approx(c.expected).margin(2));
    }
}

TEST_CASE("Premultiplied alpha is applied once at every mip level", "[render]")
{
    // The image is constant, so without rounding every level should hold the same value, and a
    // second multiplication at a lower level would stand out.
    const std::vector<uint8_t> source = SourceDds(ITF::RGBA8, 16, 16, [](uint16_t, uint16_t, float* t) {
        t[0] = 200.0f / 255.0f;
        t[1] = 100.0f / 255.0f;
        t[2] = 1.0f;
        t[3] = 128.0f / 255.0f;
    });
    for (const bool linear : {false, true})
    {
        INFO((linear ? "linear" : "sRGB"));
        texturec::Options options = Opts(ITF::RGBA8, UINT32_MAX, true);
        options.pma = true;
        options.linearIn = linear;
        options.linearOut = linear;
        ImagePtr out = Convert(source, options);
        REQUIRE(out);
        REQUIRE(out->numMips == 5);
        const float alpha = 128.0f / 255.0f;
        // Linear red is 200 * 128 / 255, about 100; applied twice it would be about 50. In the
        // sRGB case the product is taken in linear light: 200 decodes to 0.578, times 0.502 is
        // 0.290, which encodes to about 147.
        const float expectedRed = linear ? 200.0f * alpha : image::toGamma(image::toLinear(200.0f / 255.0f) * alpha) * 255.0f;
        for (uint8_t lod = 0; lod < out->numMips; ++lod)
        {
            INFO("mip " << int(lod));
            // Texel (0, 0) exists in every level, down to the 1x1 one.
            const uint8_t* t = Texel8(*out, lod, 0, 0);
            CHECK(int(t[0]) == Approx(expectedRed).margin(1));
            // Multiplying scales the colour and leaves alpha as it was, since the alpha is still
            // needed for blending.
            CHECK(t[3] == 128);
        }
    }
}

TEST_CASE("Normal maps flip green at every level when asked and read two-channel BC5 sources", "[render]")
{
    // A constant normal (0.6, 0.8, 0) stored as 0..1.
    const std::vector<uint8_t> source = SourceDds(ITF::RGBA8, 16, 16, [](uint16_t, uint16_t, float* t) {
        t[0] = 0.8f;
        t[1] = 0.9f;
        t[2] = 0.5f;
        t[3] = 1.0f;
    });
    for (const bool flip : {false, true})
    {
        INFO((flip ? "flipped" : "kept"));
        texturec::Options options = Opts(ITF::RGBA8, UINT32_MAX, true);
        options.normalMap = true;
        options.flipY = flip;
        // A normal is a direction and not a colour; with both sides linear no gamma step bends the
        // components.
        options.linearIn = options.linearOut = true;
        ImagePtr out = Convert(source, options);
        REQUIRE(out);
        REQUIRE(out->numMips == 5);
        for (uint8_t lod = 0; lod < out->numMips; ++lod)
        {
            INFO("mip " << int(lod));
            const uint8_t* t = Texel8(*out, lod, 0, 0);
            CHECK(int(t[0]) == Approx(0.8f * 255.0f).margin(2));
            // Flipping turns y = 0.8 into -0.8, stored as 0.1. If every level were flipped again
            // from the already flipped one above it, mip 1 would be back at 0.9, so checking the
            // whole chain matters.
            CHECK(int(t[1]) == Approx((flip ? 0.1f : 0.9f) * 255.0f).margin(2));
            CHECK(int(t[2]) == Approx(0.5f * 255.0f).margin(2));
        }
    }

    // BC5 keeps X and Y; Z is rebuilt from them.
    const std::vector<uint8_t> bc5 = SourceDds(ITF::BC5, 8, 8, [](uint16_t, uint16_t, float* t) {
        t[0] = 0.8f; // x = 0.6
        t[1] = 0.5f; // y = 0
        // Blue is written as 0 and BC5 does not store it, so the 0.9 expected below can come from
        // nowhere but the rebuilt Z: sqrt(1 - 0.36 - 0) = 0.8.
        t[2] = 0.0f;
        t[3] = 1.0f;
    });
    for (const bool resized : {false, true})
    {
        INFO((resized ? "through the pre-pass" : "level by level"));
        // A limit of 4 shrinks the 8x8 source and so takes the resizing path, while no limit keeps
        // its size. Both paths have to rebuild Z.
        texturec::Options options = Opts(ITF::RGBA8, resized ? 4 : UINT32_MAX, true);
        options.normalMap = true;
        options.linearIn = options.linearOut = true;
        ImagePtr out = Convert(bc5, options);
        REQUIRE(out);
        // Texel (1, 1) lies inside both the 8x8 and the 4x4 result. The wider margin allows for
        // the loss in the BC5 encoding.
        const uint8_t* t = Texel8(*out, 0, 1, 1);
        CHECK(int(t[0]) == Approx(0.8f * 255.0f).margin(3));
        CHECK(int(t[1]) == Approx(0.5f * 255.0f).margin(3));
        CHECK(int(t[2]) == Approx(0.9f * 255.0f).margin(3)); // z = 0.8
    }
}

TEST_CASE("Float images are downsampled in linear colour and only sRGB ones are re-encoded", "[render]")
{
    // Columns alternate 0 and 1: the 2x2 average is 0.5 in linear colour.
    const std::vector<uint8_t> source = SourceDds(ITF::RGBA16F, 4, 4, [](uint16_t x, uint16_t, float* t) {
        t[0] = t[1] = t[2] = float(x % 2);
        t[3] = 1.0f;
    });
    for (const bool linear : {true, false})
    {
        INFO((linear ? "linear image" : "sRGB image"));
        texturec::Options options = Opts(ITF::RGBA32F, UINT32_MAX, true);
        options.linearIn = linear;
        options.linearOut = linear;
        ImagePtr out = Convert(source, options);
        REQUIRE(out);
        REQUIRE(out->numMips == 3);
        CHECK(out->srgb == !linear);
        image::ImageMip mip;
        // Level 1 is the first one made by downsampling. Its texel 0 averages two texels of 0 and
        // two of 1, which gives 0.5, or about 0.735 once encoded as sRGB.
        REQUIRE(image::imageGetRawData(*out, 0, 1, out->data, out->size, mip));
        const float* t = reinterpret_cast<const float*>(mip.data);
        CHECK(t[0] == Approx(linear ? 0.5f : image::toGamma(0.5f)).margin(1e-3));
        // Alpha is 1 in both cases: it is averaged but takes no part in the re-encoding.
        CHECK(t[3] == Approx(1.0f));
    }
}

TEST_CASE("Cube maps are radiance-filtered and returned as they are for RGBA32F", "[render]")
{
    // All six faces hold one colour, so a filter whose weights sum to 1 returns that colour at
    // every roughness. The blue of 2.0 also shows that values above 1 are not clamped.
    const std::vector<uint8_t> cube = SourceDds(
        ITF::RGBA32F, 8, 8,
        [](uint16_t, uint16_t, float* t) {
            t[0] = 0.25f;
            t[1] = 0.5f;
            t[2] = 2.0f;
            t[3] = 1.0f;
        },
        true);
    texturec::Options options = Opts(ITF::RGBA32F);
    options.radiance = image::LightingModel::Ggx;
    ImagePtr out = Convert(cube, options);
    REQUIRE(out);
    CHECK(out->cubeMap);
    // The options leave mips off; the chain comes from the radiance filter, and an 8x8 face gives
    // 8, 4, 2 and 1.
    CHECK(out->numMips == 4);
    image::ImageMip last;
    // Side 5 at level 3 is the 1x1 level of the last face, so a layout error in the faces or
    // levels before it would show here.
    REQUIRE(image::imageGetRawData(*out, 5, 3, out->data, out->size, last));
    CHECK(reinterpret_cast<const float*>(last.data)[2] == Approx(2.0f).margin(1e-3));

    // A format number outside the list (a ".meta" may hold any number) is refused.
    image::Error badFormat;
    CHECK_FALSE(Convert(GradientDds(4, 4), Opts(ITF::Enum(150)), &badFormat));
    CHECK(badFormat.getMessage() == "texturec: 150 is not a texture format");

    // A flat image is no cube: the radiance filter refuses it.
    image::Error err;
    // The options still ask for radiance. 12x2 has the 6 to 1 shape of a strip, but strip is not
    // set, so the image stays flat when it reaches the filter.
    CHECK_FALSE(Convert(GradientDds(12, 2), options, &err));
    CHECK_FALSE(err.isOk());
}

TEST_CASE("Converter options follow the meta and, for the importer, the platform rules", "[render]")
{
    TextureMeta meta;
    // The empty second argument leaves out the importer's platform rules, so the checks up to the
    // table depend on the meta alone.
    texturec::Options plain = TextureConvertOptions(meta, {});
    CHECK(plain.maxSize == UINT32_MAX);
    CHECK(plain.format == ITF::RGBA8);
    CHECK(plain.mips);
    CHECK_FALSE(plain.linearIn);
    CHECK_FALSE(plain.linearOut);
    // Count is the value for no radiance filter; the cube map case below changes it to Ggx.
    CHECK(plain.radiance == image::LightingModel::Count);

    // The same meta is changed step by step from here on, so each check also depends on the
    // settings made before it.
    meta.formatEnum = ::TextureFormat::BC4;
    CHECK(TextureConvertOptions(meta, {}).linearOut); // BC4 has no sRGB form
    meta.formatEnum = ::TextureFormat::ASTC8x5;
    CHECK(TextureConvertOptions(meta, {}).linearOut);
    meta.formatEnum = ::TextureFormat::ASTC8x6;
    CHECK_FALSE(TextureConvertOptions(meta, {}).linearOut);

    // The format is still ASTC8x6, which by itself gave an sRGB output just above. That linearOut
    // is now true therefore comes from the normal map setting.
    meta.isNormalMap = true;
    meta.isDirectXNormal = true;
    meta.isCubemap = true;
    const texturec::Options normal = TextureConvertOptions(meta, {});
    CHECK(normal.linearIn);
    CHECK(normal.linearOut);
    CHECK(normal.flipY);
    CHECK(normal.radiance == image::LightingModel::Ggx);
    // isDirectXNormal is still set: the green flip needs both flags, so a colour texture with a
    // leftover DirectX flag is not altered.
    meta.isNormalMap = false;
    CHECK_FALSE(TextureConvertOptions(meta, {}).flipY);

    struct Case
    {
        Platform platform;
        ::TextureFormat format;
        int32_t maxSize;
        bool sameSize;
        ::TextureFormat outFormat;
        uint32_t outMax;
    };
    // On Web, BC3 becomes ASTC4x4 and the platform limit of 1024 applies. A smaller limit of the
    // texture wins (512), a larger one is cut (2048 to 1024), and 0 means it has none. The same
    // size for all platforms lifts the limit but keeps the change of format. RGBA8 on Web and BC3
    // on Linux pass through unchanged.
    const Case cases[] = {
        {Platform::Web, ::TextureFormat::BC3, 0, false, ::TextureFormat::ASTC4x4, 1024},
        {Platform::Web, ::TextureFormat::BC3, 512, false, ::TextureFormat::ASTC4x4, 512},
        {Platform::Web, ::TextureFormat::BC3, 2048, false, ::TextureFormat::ASTC4x4, 1024},
        {Platform::Web, ::TextureFormat::BC3, 0, true, ::TextureFormat::ASTC4x4, UINT32_MAX},
        {Platform::Android, ::TextureFormat::ASTC6x6, 0, false, ::TextureFormat::ASTC6x6, 1024},
        {Platform::Linux, ::TextureFormat::BC3, 0, false, ::TextureFormat::BC3, UINT32_MAX},
        {Platform::Web, ::TextureFormat::RGBA8, 0, false, ::TextureFormat::RGBA8, UINT32_MAX},
    };
    for (const Case& c : cases)
    {
        INFO(int(c.platform) << " " << int(c.format) << " max " << c.maxSize);
        TextureMeta m;
        m.formatEnum = c.format;
        m.maxSize = c.maxSize;
        m.sameSizeForAllPlatforms = c.sameSize;
        const texturec::Options o = TextureConvertOptions(m, {true, c.platform, 1024});
        // The options and the meta use two different enum types that must agree in their numbers.
        // Adding or moving a format in one of them without the other breaks this comparison.
        CHECK(uint32_t(o.format) == uint32_t(c.outFormat));
        CHECK(o.maxSize == c.outMax);
        // The command ignores the platform rules.
        CHECK(uint32_t(TextureConvertOptions(m, {false, c.platform, 1024}).format) == uint32_t(c.format));
    }
}

TEST_CASE("TextureMeta is written with its 13 keys in order and enums by name", "[render]")
{
    TextureMeta meta;
    meta.wrapMode = TextureWrapMode::Clamp;
    const std::string text = TextSerializer::SerializeToString(TextureMeta::TypeOf(), &meta, nullptr);
    const char* keys[] = {"hasMips", "wrapMode", "formatEnum", "isNormalMap", "isDirectXNormal", "samplingMode", "isCubemap",
                          "isSrgbIn", "isSrgbOut", "maxSize", "preMultiplyAlpha", "sameSizeForAllPlatforms", "enableReadOnCPUInEditor"};
    size_t at = 0;
    for (const char* key : keys)
    {
        INFO(key << " in\n" << text);
        // Each search starts just after the previous hit, so a key written too early is not found
        // again and the test fails on wrong order as well as on a missing key.
        const size_t found = text.find(std::string(key) + ":", at);
        REQUIRE(found != std::string::npos);
        at = found + 1;
    }
    CHECK(text.find("wrapMode: Clamp") != std::string::npos);
    CHECK(text.find("formatEnum: RGBA8") != std::string::npos);
    CHECK(text.find("isLoaded") == std::string::npos);

    TextureMeta back;
    // Enums are read by name or by number, here Clamp as 1, and a text may hold just some of the
    // keys and no type line.
    REQUIRE(TextSerializer::DeserializeFromString(TextureMeta::TypeOf(), &back, "formatEnum: ASTC12x12\nwrapMode: 1\nsamplingMode: Point\n"));
    CHECK(back.formatEnum == ::TextureFormat::ASTC12x12);
    CHECK(back.wrapMode == TextureWrapMode::Clamp);
    CHECK(back.samplingMode == TextureSamplingMode::Point);
}

TEST_CASE("The convert_texture handler reads its pairs, writes DDS and PNG files and reports failures", "[render]")
{
    // Catch runs the test body from the top for each section, so every section starts with a
    // folder that holds in.dds and nothing else.
    const fs::path folder = fs::path(QX_TEST_SCRATCH_DIR) / "convert_texture";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::vector<uint8_t> gradient = GradientDds(600, 300);
    WriteFile(folder / "in.dds", gradient);
    TextureConvertSystem::Handler handler;
    qxtest::LogCapture log;
    // args is taken by value because the views point into its strings, which must live until
    // Handle returns. Clearing the log first makes the counts belong to this run alone.
    auto run = [&](std::vector<std::string> args) {
        std::vector<std::string_view> views(args.begin(), args.end());
        log.Clear();
        return handler.Handle("convert_texture", views);
    };
    auto parseOutput = [&](const fs::path& path) {
        const std::vector<uint8_t> bytes = ReadFile(path);
        // The bytes are gone once the lambda returns, so the image must hold its own copy of the
        // texels.
        return ImagePtr(image::imageParse(nullptr, bytes.data(), uint32_t(bytes.size())));
    };

    SECTION("no pairs: RGBA8, one level, sRGB")
    {
        CHECK(run({(folder / "in.dds").string(), (folder / "out.dds").string()}));
        ImagePtr out = parseOutput(folder / "out.dds");
        REQUIRE(out);
        CHECK(out->format == ITF::RGBA8);
        // A default TextureMeta asks for mips, as the options test shows, but the command without
        // pairs writes one level; hasMips has to be given to get a chain.
        CHECK(out->numMips == 1);
        CHECK(out->srgb);
        CHECK(log.Count(LogLevel::Info, "texture converted") == 1);
    }
    SECTION("BC3 with a full chain at most 512 a side")
    {
        CHECK(run({(folder / "in.dds").string(), (folder / "out.dds").string(), "formatEnum", "BC3", "hasMips", "true", "maxSize", "512"}));
        ImagePtr out = parseOutput(folder / "out.dds");
        REQUIRE(out);
        CHECK(out->format == ITF::BC3);
        CHECK(out->width == 512);
        CHECK(out->height == 256);
        // 600x300 is scaled to 512x256, and halving 512 down to 1 makes 10 levels.
        CHECK(out->numMips == 10);
        CHECK_FALSE(out->cubeMap);
    }
    SECTION("a setting that is not taken fails the command before anything is converted")
    {
        struct Case
        {
            std::vector<std::string> pairs;
            std::string error;
        };
        // The cases cover an unknown name, a name at the end without a value, and values that do
        // not fit an enum or a number. In the first two a valid BC3 pair is also present, so one
        // good pair must not let the command go on.
        const Case cases[] = {
            {{"quality", "high", "formatEnum", "BC3"}, "unknown texture setting 'quality'; the settings are hasMips, wrapMode, formatEnum"},
            {{"formatEnum", "BC3", "isCubemap"}, "texture setting 'isCubemap' has no value"},
            {{"formatEnum", "XYZ"}, "texture setting 'formatEnum' cannot be 'XYZ'"},
            {{"maxSize", "big"}, "texture setting 'maxSize' cannot be 'big'"},
        };
        for (const Case& c : cases)
        {
            CAPTURE(c.pairs);
            std::vector<std::string> args = {(folder / "in.dds").string(), (folder / "out.dds").string()};
            args.insert(args.end(), c.pairs.begin(), c.pairs.end());
            CHECK_FALSE(run(args));
            CHECK(log.Count(LogLevel::Error, c.error) == 1);
            // The absence of this line shows that the pairs are checked before the conversion
            // begins, so a mistyped setting costs no work and leaves no output.
            CHECK(log.Count(LogLevel::Info, "converting texture") == 0);
            CHECK_FALSE(fs::exists(folder / "out.dds"));
        }
    }
    SECTION("a format without an encoder writes nothing")
    {
        // BC7 is a valid value for the setting, so unlike the cases above this one gets past the
        // pairs and fails in the converter, still before an output file exists.
        CHECK_FALSE(run({(folder / "in.dds").string(), (folder / "bc7.dds").string(), "formatEnum", "BC7"}));
        CHECK(log.Count(LogLevel::Error, "texturec error: no encoder for texture format BC7") == 1);
        CHECK_FALSE(fs::exists(folder / "bc7.dds"));
    }
    SECTION("a path with normal in it is a linear normal map whatever the pairs say")
    {
        fs::copy_file(folder / "in.dds", folder / "Wall_NormalMap.dds");
        // The word is found although it is written with a capital N, and it is in the input name,
        // not in the output name. It outweighs the explicit isSrgbOut pair.
        run({(folder / "Wall_NormalMap.dds").string(), (folder / "n.dds").string(), "isSrgbOut", "true"});
        ImagePtr out = parseOutput(folder / "n.dds");
        REQUIRE(out);
        CHECK_FALSE(out->srgb);
    }
    SECTION("an upper-case PNG extension is reported and written as PNG")
    {
        run({(folder / "in.dds").string(), (folder / "out.PNG").string()});
        CHECK(log.Count(LogLevel::Error, "expected either png or dds file format for out file") == 1);
        ImagePtr out = parseOutput(folder / "out.PNG");
        REQUIRE(out);
        CHECK(out->format == ITF::RGBA8);
    }
    SECTION("alpha 254 becomes 255, 253 stays")
    {
        for (const int lowest : {254, 253})
        {
            const std::vector<uint8_t> source = SourceDds(ITF::RGBA8, 4, 4, [&](uint16_t x, uint16_t y, float* t) {
                t[0] = t[1] = t[2] = 0.5f;
                // A single texel is below full alpha and the same one is read back. Both 254 and
                // 253 are stored exactly in 8 bits, so the source adds no rounding of its own.
                t[3] = (x == 1 && y == 2) ? float(lowest) / 255.0f : 1.0f;
            });
            WriteFile(folder / "alpha.dds", source);
            run({(folder / "alpha.dds").string(), (folder / "alpha.png").string()});
            ImagePtr out = parseOutput(folder / "alpha.png");
            REQUIRE(out);
            CHECK(int(Texel8(*out, 0, 1, 2)[3]) == (lowest == 254 ? 255 : 253));
        }
    }
    SECTION("missing input, unwritable output and too few arguments log their line and write nothing")
    {
        CHECK_FALSE(run({(folder / "missing.png").string(), (folder / "x.dds").string()}));
        CHECK(log.Count(LogLevel::Error, "command input file '" + (folder / "missing.png").string() + "' not found") == 1);
        // A file that exists but holds nothing gets its own message, separate from the one for a
        // missing file.
        WriteFile(folder / "empty.png", {});
        CHECK_FALSE(run({(folder / "empty.png").string(), (folder / "x.dds").string()}));
        CHECK(log.Count(LogLevel::Error, "empty input file") == 1);
        // The folder in the output path does not exist, and the command is expected to fail
        // instead of creating it.
        CHECK_FALSE(run({(folder / "in.dds").string(), (folder / "no folder" / "x.dds").string()}));
        CHECK(log.Count(LogLevel::Error, "command failed to open output file") == 1);
        CHECK_FALSE(run({(folder / "in.dds").string()}));
        CHECK(log.Count(LogLevel::Error, "not enough args") == 1);
        CHECK_FALSE(fs::exists(folder / "x.dds"));
    }
    SECTION("the same path as input and output is replaced only by a complete file")
    {
        // The failing conversion has to come first, while in.dds still holds the gradient it is
        // compared with; the BC1 run then replaces it.
        run({(folder / "in.dds").string(), (folder / "in.dds").string(), "formatEnum", "BC7"});
        CHECK(ReadFile(folder / "in.dds") == gradient);
        run({(folder / "in.dds").string(), (folder / "in.dds").string(), "formatEnum", "BC1"});
        ImagePtr out = parseOutput(folder / "in.dds");
        REQUIRE(out);
        CHECK(out->format == ITF::BC1);
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        // The input should be the sole entry left, so a temporary file that stays behind after
        // either run fails the test.
        CHECK(names == std::vector<std::string>{"in.dds"});
    }
    SECTION("a cube map that is not one is tried as a panorama, then as a strip")
    {
        WriteFile(folder / "strip.dds", GradientDds(60, 10));
        run({(folder / "strip.dds").string(), (folder / "cube.dds").string(), "isCubemap", "true", "formatEnum", "RGBA32F"});
        // 60x10 is no 2 to 1 panorama, so the first attempt fails, yet no error may be logged
        // because the strip attempt succeeds with faces of 10.
        CHECK(log.Count(LogLevel::Error) == 0);
        ImagePtr out = parseOutput(folder / "cube.dds");
        REQUIRE(out);
        CHECK(out->cubeMap);
        CHECK(out->width == 10);

        WriteFile(folder / "flat.dds", GradientDds(30, 20));
        run({(folder / "flat.dds").string(), (folder / "flat_cube.dds").string(), "isCubemap", "true"});
        const std::vector<std::string> errors = log.Texts(LogLevel::Error);
        // 30x20 fits neither shape. Now both reasons are logged, in the order of the attempts, and
        // since run clears the log neither comes from the strip above.
        REQUIRE(errors.size() == 2);
        CHECK(errors[0].find("texturec error: Input image format is not equirectangular projection.") != std::string::npos);
        CHECK(errors[1].find("texturec error: Input image format is not horizontal or vertical strip.") != std::string::npos);
        CHECK_FALSE(fs::exists(folder / "flat_cube.dds"));
    }
}
