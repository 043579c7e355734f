// Tests of the image layer's filters: downsamplers, resize, normal-map helpers, cube maps from
// panoramas and strips, the GGX radiance prefilter, alpha-test coverage and the quality figure.

#include <catch2/catch.hpp>

#include "ImageTestUtils.h"

using namespace imagetest;
using image::TextureFormat;

namespace
{
// Feeds small hand-made images to the layer's filters and compares the results with values worked
// out by hand. Sources are plain byte and float arrays or RGBA32F containers held by ImagePtr,
// which also owns the containers the filters return. The cube-map tests read single texels back
// through Texel, by face, mip and position. In the panorama test AxisColour both paints the source
// and gives the expected colour, so the two cannot drift apart. The test cases share no mutable
// state and can run in any order.
constexpr float kPi = 3.14159265358979323846f;

// Colour of the dominant axis of a direction: +X red, -X green, +Y blue, -Y yellow, +Z cyan, -Z magenta.
void AxisColour(float x, float y, float z, float* out)
{
    static const float colours[6][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {0, 1, 1}, {1, 0, 1}};
    int axis;
    // Ties go to X first, then to Y: (1, 1, 0) counts as +X and comes out red. The comparisons are
    // >= so that exactly one branch takes a direction lying on an edge between two faces.
    if (std::fabs(x) >= std::fabs(y) && std::fabs(x) >= std::fabs(z))
        axis = x > 0 ? 0 : 1;
    else if (std::fabs(y) >= std::fabs(z))
        axis = y > 0 ? 2 : 3;
    else
        axis = z > 0 ? 4 : 5;
    out[0] = colours[axis][0];
    out[1] = colours[axis][1];
    out[2] = colours[axis][2];
    out[3] = 1.0f;
}

// Returns a pointer to the four floats of one texel. It points into img.data, so the container
// must outlive it. Valid only for RGBA32F with tightly packed rows, since the offset is counted as
// (y * width + x) * 4 floats. A face or mip that the layer cannot locate ends the test case
// through REQUIRE.
const float* Texel(const image::ImageContainer& img, uint16_t side, uint8_t lod, uint32_t x, uint32_t y)
{
    image::ImageMip mip;
    REQUIRE(image::imageGetRawData(img, side, lod, img.data, img.size, mip));
    return reinterpret_cast<const float*>(mip.data) + (size_t(y) * mip.width + x) * 4;
}
} // namespace

TEST_CASE("2x2 downsamplers average blocks, clamp odd edges and renormalise normals", "[image]")
{
    // 3x2 RGBA8: the odd column is averaged with itself.
    const uint8_t rgba[3 * 2 * 4] = {0, 0, 0, 0, 100, 200, 40, 255, 9, 9, 9, 9, 100, 0, 0, 255, 0, 100, 0, 255, 9, 9, 9, 9};
    uint8_t out[4] = {};
    // The output is a single texel, taken from the left 2x2 block: red (0 + 100 + 100 + 0) / 4 =
    // 50, green (0 + 200 + 0 + 100) / 4 = 75, alpha 765 / 4 = 191.25, stored as 191. The texels of
    // 9 in the third column leave no trace in these values.
    image::imageRgba8Downsample2x2(out, 3, 2, 1, 12, 4, rgba);
    CHECK(out[0] == 50);
    CHECK(out[1] == 75);
    CHECK(out[2] == 10);
    CHECK(out[3] == 191);

    const float linear[2 * 2 * 4] = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 0};
    float averaged[4];
    // Two of the four texels have red and three have alpha, hence 2 / 4 and 3 / 4. Both fractions
    // are exact in binary, so the checks can use == instead of Approx.
    image::imageRgba32fLinearDownsample2x2(averaged, 2, 2, 1, 32, linear);
    CHECK(averaged[0] == 0.5f);
    CHECK(averaged[3] == 0.75f);

    const float normals[2 * 2 * 4] = {1, 0, 0, 1, 0, 1, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1};
    float n[4];
    // The mean of two X and two Y normals is (0.5, 0.5, 0), whose length is 0.7071. Scaled back to
    // unit length it becomes (0.7071, 0.7071, 0), so a plain average that skips this step fails at
    // 0.5.
    image::imageRgba32fDownsample2x2NormalMap(n, 2, 2, 32, 16, normals);
    CHECK(n[0] == Approx(std::sqrt(0.5f)));
    CHECK(n[1] == Approx(std::sqrt(0.5f)));
    CHECK(n[2] == 0.0f);

    float mapped[4];
    const float signedValues[4] = {-1.0f, 0.0f, 1.0f, 0.5f};
    // The mapping is (v + 1) / 2 and covers alpha as well: 0.5 becomes 0.75.
    image::imageRgba32f11to01(mapped, 1, 1, 1, 16, signedValues);
    CHECK(mapped[0] == 0.0f);
    CHECK(mapped[1] == 0.5f);
    CHECK(mapped[2] == 1.0f);
    CHECK(mapped[3] == 0.75f);
}

TEST_CASE("Linear resize keeps a constant image constant and a ramp monotonic", "[image]")
{
    ImagePtr src(image::imageAlloc(nullptr, TextureFormat::RGBA32F, 16, 4, 1, 1, false, false));
    float* texels = static_cast<float*>(src->data);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 16; ++x)
        {
            float* t = texels + (y * 16 + x) * 4;
            // Red rises from 0 at x = 0 to 1 at x = 15, while green and blue stay constant. Alpha
            // is zero everywhere, so a resize that weighted colours by alpha would lose the
            // constant 0.25.
            t[0] = float(x) / 15.0f;
            t[1] = 0.25f;
            t[2] = 0.5f;
            t[3] = 0.0f;
        }
    ImagePtr dst(image::imageAlloc(nullptr, TextureFormat::RGBA32F, 5, 3, 1, 1, false, false));
    REQUIRE(image::imageResizeRgba32fLinear(dst.get(), src.get()));
    const float* out = static_cast<const float*>(dst->data);
    for (uint32_t i = 0; i < 15; ++i)
    {
        CHECK(out[i * 4 + 1] == Approx(0.25f));
        CHECK(out[i * 4 + 3] == Approx(0.0f).margin(1e-6)); // alpha is not a premultiplier
        // The first texel of each row is skipped because the texel before it in memory ends the
        // previous row, where the ramp is at its highest.
        if (i % 5 > 0)
            CHECK(out[i * 4] > out[(i - 1) * 4]);
    }
}

TEST_CASE("Cube maps from a panorama put each direction's colour at its face centre", "[image]")
{
    // The panorama has to be twice as wide as it is high, 360 degrees by 180.
    const uint32_t w = 128, h = 64;
    ImagePtr pano(image::imageAlloc(nullptr, TextureFormat::RGBA32F, w, h, 1, 1, false, false));
    float* texels = static_cast<float*>(pano->data);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
        {
            // Longitude 0 at +X turning towards +Z; the top row looks up (+Y).
            const float longitude = ((float(x) + 0.5f) / float(w) - 0.5f) * 2.0f * kPi;
            // Sampling at texel centres keeps the rows off the poles: row 0 gives (0.5 - 0.5 / 64)
            // * 180 = 88.6 degrees.
            const float latitude = (0.5f - (float(y) + 0.5f) / float(h)) * kPi;
            AxisColour(std::cos(latitude) * std::cos(longitude), std::sin(latitude), std::cos(latitude) * std::sin(longitude),
                       texels + (size_t(y) * w + x) * 4);
        }
    for (const bool bilinear : {true, false})
    {
        image::Error err;
        ImagePtr cube(image::imageCubemapFromLatLongRgba32F(nullptr, *pano, bilinear, &err));
        REQUIRE(cube);
        CHECK(cube->cubeMap);
        // Four faces go round the horizon, so a panorama 128 wide gives faces of 128 / 4 = 32.
        CHECK(cube->width == 32);
        const float faceDirections[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
        for (uint16_t face = 0; face < 6; ++face)
        {
            INFO("face " << face << (bilinear ? " bilinear" : " nearest"));
            float expected[4];
            AxisColour(faceDirections[face][0], faceDirections[face][1], faceDirections[face][2], expected);
            // An even-sized face has no middle texel; (15, 15) is one of the four that touch the
            // centre. It lies half a texel off the axis, about 0.03 against 1, far from any colour
            // border, so bilinear and nearest sampling must agree here.
            const float* centre = Texel(*cube, face, 0, 15, 15);
            for (int c = 0; c < 4; ++c)
                CHECK(centre[c] == Approx(expected[c]).margin(1e-4));
        }
    }

    image::Error err;
    // 100x40 has the ratio 2.5 instead of 2, so the call must return null and set the error.
    ImagePtr notPano(image::imageAlloc(nullptr, TextureFormat::RGBA32F, 100, 40, 1, 1, false, false));
    CHECK_FALSE(image::imageCubemapFromLatLongRgba32F(nullptr, *notPano, true, &err));
    CHECK(err.getMessage() == "Input image format is not equirectangular projection.");
}

TEST_CASE("Cube maps from horizontal and vertical strips take the faces in order", "[image]")
{
    for (const bool horizontal : {true, false})
    {
        INFO((horizontal ? "horizontal" : "vertical"));
        const uint32_t face = 4;
        ImagePtr strip(image::imageAlloc(nullptr, TextureFormat::RGBA32F, uint16_t(horizontal ? face * 6 : face),
                                         uint16_t(horizontal ? face : face * 6), 1, 1, false, false));
        float* texels = static_cast<float*>(strip->data);
        for (uint32_t y = 0; y < strip->height; ++y)
            for (uint32_t x = 0; x < strip->width; ++x)
            {
                float* t = texels + (size_t(y) * strip->width + x) * 4;
                // The integer division has to come before the cast to float. In a horizontal strip
                // x = 13 gives face 13 / 4 = 3 and column 13 % 4 = 1.
                t[0] = float((horizontal ? x : y) / face); // face index
                t[1] = float(x % face);
                t[2] = float(y % face);
                t[3] = 1.0f;
            }
        image::Error err;
        ImagePtr cube(image::imageCubemapFromStripRgba32F(nullptr, *strip, &err));
        REQUIRE(cube);
        CHECK(cube->width == face);
        for (uint16_t side = 0; side < 6; ++side)
        {
            // The two coordinates differ and lie off the centre, so a transposed face would read
            // (1, 3) and a mirrored one would have column 0 or row 2.
            const float* t = Texel(*cube, side, 0, 3, 1);
            CHECK(t[0] == float(side));
            CHECK(t[1] == 3.0f);
            CHECK(t[2] == 1.0f);
        }
    }
    // 24x8 is 3:1, neither 6:1 nor 1:6.
    ImagePtr wrong(image::imageAlloc(nullptr, TextureFormat::RGBA32F, 24, 8, 1, 1, false, false));
    image::Error err;
    CHECK_FALSE(image::imageCubemapFromStripRgba32F(nullptr, *wrong, &err));
    CHECK(err.getMessage() == "Input image format is not horizontal or vertical strip.");
}

TEST_CASE("The GGX radiance filter keeps mip 0 and a constant cube constant at every mip", "[image]")
{
    ImagePtr cube(image::imageAlloc(nullptr, TextureFormat::RGBA32F, 16, 16, 1, 1, true, false));
    float* texels = static_cast<float*>(cube->data);
    for (size_t i = 0; i < cube->size / 16; ++i)
    {
        texels[i * 4 + 0] = 0.2f;
        texels[i * 4 + 1] = 0.4f;
        texels[i * 4 + 2] = 0.8f;
        texels[i * 4 + 3] = 1.0f;
    }
    // This is the red channel of the first texel, which is why the checks of the smaller mips
    // below leave red out: the filter may spread this change into them.
    texels[0] = 0.3f; // one texel of mip 0 differs: mip 0 must keep it
    image::Error err;
    ImagePtr filtered(image::imageCubemapRadianceFilter(nullptr, *cube, image::LightingModel::Ggx, &err));
    REQUIRE(filtered);
    // The chain runs down to a single texel: 16, 8, 4, 2, 1.
    CHECK(filtered->numMips == 5);
    CHECK(filtered->cubeMap);
    for (uint16_t face = 0; face < 6; ++face)
    {
        image::ImageMip top;
        image::ImageMip source;
        REQUIRE(image::imageGetRawData(*filtered, face, 0, filtered->data, filtered->size, top));
        REQUIRE(image::imageGetRawData(*cube, face, 0, cube->data, cube->size, source));
        // A byte comparison, because mip 0 has to be a copy of the source and not a filtered
        // result that comes close.
        CHECK(std::memcmp(top.data, source.data, source.size) == 0);
        for (uint8_t lod = 1; lod < filtered->numMips; ++lod)
        {
            const uint32_t size = 16u >> lod;
            for (uint32_t y = 0; y < size; ++y)
                for (uint32_t x = 0; x < size; ++x)
                {
                    INFO("face " << face << " mip " << int(lod) << " texel " << x << "," << y);
                    const float* t = Texel(*filtered, face, lod, x, y);
                    CHECK(t[1] == Approx(0.4f).margin(1e-4));
                    CHECK(t[2] == Approx(0.8f).margin(1e-4));
                    CHECK(t[3] == Approx(1.0f).margin(1e-4));
                }
        }
    }
    image::Error phong;
    // Phong is a lighting model this filter refuses: the result is null and the error is set.
    CHECK_FALSE(image::imageCubemapRadianceFilter(nullptr, *cube, image::LightingModel::Phong, &phong));
    CHECK_FALSE(phong.isOk());
}

TEST_CASE("Alpha-test coverage is measured and restored by scaling alpha", "[image]")
{
    std::vector<uint8_t> rgba(8 * 8 * 4, 0);
    for (size_t i = 0; i < 64; ++i)
        rgba[i * 4 + 3] = uint8_t(i * 4); // 0 .. 252
    // The reference 0.5 corresponds to 127.5 in bytes. Alphas 128 to 252, texels 32 to 63, pass
    // it, which is 32 of 64.
    const float coverage = image::imageAlphaTestCoverage(TextureFormat::RGBA8, 8, 8, 32, rgba.data(), 0.5f);
    CHECK(coverage == Approx(0.5f));
    // Works in place. For 0.75, 48 texels must pass, so the alpha of 64 at texel 16 has to reach
    // 127.5, a scale of about 2. The check allows one texel of 64 either way, as coverage moves in
    // such steps.
    image::imageScaleAlphaToCoverage(TextureFormat::RGBA8, 8, 8, 32, rgba.data(), 0.75f, 0.5f);
    CHECK(image::imageAlphaTestCoverage(TextureFormat::RGBA8, 8, 8, 32, rgba.data(), 0.5f) == Approx(0.75f).margin(1.0f / 64.0f));
}

TEST_CASE("The quality figure is 1 for equal images and falls with damage", "[image]")
{
    const std::vector<uint8_t> picture = MakePicture(32, 32);
    CHECK(image::imageQualityRgba8(picture.data(), picture.data(), 32, 32) == Approx(1.0f));
    std::vector<uint8_t> noisy = picture;
    // Damages red only. The multiplier scatters the index, and the cast keeps bits 24 to 31 of the
    // product, so the noise is the same on every run; at i = 4 the mask is 120.
    for (size_t i = 0; i < noisy.size(); i += 4)
        noisy[i] = uint8_t(noisy[i] ^ ((i * 2654435761u) >> 24));
    const float damaged = image::imageQualityRgba8(picture.data(), noisy.data(), 32, 32);
    CHECK(damaged < 0.9f);
    CHECK(damaged > 0.0f);
}
