// Tests of the image layer's containers, texel conversion, block codecs, readers and writers:
// the storage layout against the render device's, pack and unpack of every uncompressed
// format, each encoder decoded back within its bound, formats without an encoder, DDS and EXR
// round trips, PNG files, and truncated or damaged input.

#include <catch2/catch.hpp>

#include "ImageTestUtils.h"

#include <gfx/gfx.h>
#include <stb/stb_image_write.h>

#include <type_traits>

#include <ImfRgbaFile.h>

#include <algorithm>
#include <filesystem>

using namespace imagetest;
using image::TextureFormat;
namespace fs = std::filesystem;

namespace
{
// Deletes what an earlier run left under this name before creating the folder again. The PNG test
// relies on that, since it compares the complete listing of its folder. Tests must use different
// names, or one would erase the files of another.
fs::path ScratchFolder(const char* name)
{
    const fs::path folder = fs::path(QX_TEST_SCRATCH_DIR) / "image" / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// The REQUIRE ends the calling test case when writing fails, so callers can use the returned bytes
// without a check of their own.
std::vector<uint8_t> DdsOf(const image::ImageContainer& img)
{
    std::vector<uint8_t> bytes;
    image::Error err;
    REQUIRE(image::imageWriteDds(bytes, img, &err));
    return bytes;
}
} // namespace

TEST_CASE("Formats carry the render device's numbers, names and storage layout", "[image]")
{
    // One list serves both layers: a format passes between them without conversion.
    STATIC_REQUIRE(std::is_same_v<image::TextureFormat::Enum, gfx::TextureFormat::Enum>);
    STATIC_REQUIRE(sizeof(TextureFormat::Enum) == 4);
    // The loop also covers the marker values such as Unknown. Going from format to name and back
    // to the same format also proves that no two formats share a name.
    for (uint32_t i = 0; i < TextureFormat::Count; ++i)
    {
        const auto format = TextureFormat::Enum(i);
        INFO(image::getName(format));
        CHECK(std::string(image::getName(format)) == gfx::getName(gfx::TextureFormat::Enum(i)));
        CHECK(image::getFormat(image::getName(format)) == format);
    }
    // The lookup takes the exact spelling only, and Count is its answer for a name it does not
    // find.
    CHECK(image::getFormat("rgba8") == TextureFormat::Count);

    struct Case
    {
        TextureFormat::Enum format;
        uint16_t width, height, depth, layers;
        bool cube, mips;
    };
    // Several sizes are no multiple of the block size and must round up. BC3 at 13x7 needs 4 by 2
    // blocks of 16 bytes, so 128 bytes for the top mip; ASTC6x6 at 37x41 needs 7 by 7 blocks. The
    // other rows add a cube array, a volume with mips and a single-mip image.
    const Case cases[] = {
        {TextureFormat::BC1, 100, 60, 1, 1, false, true},  {TextureFormat::BC3, 13, 7, 1, 3, false, true},
        {TextureFormat::ASTC6x6, 37, 41, 1, 1, false, true}, {TextureFormat::RGBA8, 16, 16, 1, 2, true, true},
        {TextureFormat::RGBA16F, 8, 4, 4, 1, false, true},   {TextureFormat::PTC12, 8, 8, 1, 1, false, true},
        {TextureFormat::R8, 5, 3, 1, 1, false, false},
    };
    for (const Case& c : cases)
    {
        INFO(image::getName(c.format) << " " << c.width << "x" << c.height << "x" << c.depth);
        gfx::TextureInfo info;
        gfx::calcTextureSize(info, c.width, c.height, c.depth, c.cube, c.mips, c.layers, c.format);
        image::ImageContainer desc;
        // The size is worked out without allocating anything, and desc is filled on the way. It
        // must equal the render device's figure to the byte.
        CHECK(image::imageGetSize(&desc, c.width, c.height, c.depth, c.cube, c.mips, c.layers, c.format) == info.storageSize);
        CHECK(desc.numMips == info.numMips);
        // The argument order differs from imageGetSize: here the format comes first and the layers
        // come before the cube and mip flags. Mixing up the two orders still compiles, because the
        // integers and flags convert silently.
        ImagePtr img(image::imageAlloc(nullptr, c.format, c.width, c.height, c.depth, c.layers, c.cube, c.mips));
        REQUIRE(img);
        // The last mip of the last side ends exactly at the end of the data.
        image::ImageMip last;
        // A side is one face of one layer. The RGBA8 case has two cube layers, so 12 sides, and
        // the last valid index is 11.
        const uint16_t sides = uint16_t(c.layers * (c.cube ? 6 : 1));
        REQUIRE(image::imageGetRawData(*img, uint16_t(sides - 1), uint8_t(img->numMips - 1), img->data, img->size, last));
        CHECK(last.data + last.size == static_cast<const uint8_t*>(img->data) + img->size);
        image::ImageMip beyond;
        // One past the last side and one past the last mip are refused separately. The third check
        // uses valid indices but claims one byte less data, so the lookup must also compare the
        // end of the mip with the size it was given.
        CHECK_FALSE(image::imageGetRawData(*img, sides, 0, img->data, img->size, beyond));
        CHECK_FALSE(image::imageGetRawData(*img, 0, img->numMips, img->data, img->size, beyond));
        CHECK_FALSE(image::imageGetRawData(*img, uint16_t(sides - 1), uint8_t(img->numMips - 1), img->data, img->size - 1, beyond));
    }
}

TEST_CASE("The 40 description bytes round-trip and refuse inconsistent sizes", "[image]")
{
    // Two layers and a full mip chain give the layer and mip fields values other than their
    // defaults, so a field that is dropped on the way shows up.
    ImagePtr img(image::imageAlloc(nullptr, TextureFormat::BC3, 64, 32, 1, 2, false, true));
    REQUIRE(img);
    img->srgb = true;
    img->hasAlpha = true;
    uint8_t bytes[image::kDescriptionSize];
    image::writeDescription(*img, bytes);
    // Fixed offsets are checked besides the round trip, because a writer and a reader that moved a
    // field together would still agree with each other. The 7 at offset 30 is the mip count: 64
    // halves to 1 in six steps, which makes seven levels.
    CHECK(bytes[0] == uint8_t(TextureFormat::BC3));
    CHECK(bytes[16] == 64);
    CHECK(bytes[28] == 2);
    CHECK(bytes[30] == 7);
    CHECK(bytes[36] == 1);
    image::ImageContainer back;
    REQUIRE(image::readDescription(bytes, back));
    CHECK(back.format == img->format);
    CHECK(back.size == img->size);
    CHECK(back.numMips == img->numMips);
    CHECK(back.srgb);
    CHECK(back.hasAlpha);

    uint8_t damaged[image::kDescriptionSize];
    // Each damaged copy starts again from the intact bytes, so a refusal can only come from the
    // one byte changed after it.
    std::memcpy(damaged, bytes, sizeof(bytes));
    damaged[8] ^= 1; // data size no longer matches the sizes
    CHECK_FALSE(image::readDescription(damaged, back));
    std::memcpy(damaged, bytes, sizeof(bytes));
    damaged[0] = 200; // no such format
    CHECK_FALSE(image::readDescription(damaged, back));
    std::memcpy(damaged, bytes, sizeof(bytes));
    damaged[30] = 30; // more mips than the size has
    CHECK_FALSE(image::readDescription(damaged, back));
}

TEST_CASE("Every uncompressed format packs and unpacks a colour within its precision", "[image]")
{
    const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    // Starts just past Unknown, so BC1, which has no pack function, must lie before this range. A
    // format added to the range is tested without a change here, and fails at REQUIRE(pack) if it
    // has no pack function.
    for (uint32_t i = uint32_t(TextureFormat::Unknown) + 1; i < TextureFormat::Count; ++i)
    {
        const auto format = TextureFormat::Enum(i);
        if (format == TextureFormat::UnknownDepth || format == TextureFormat::R1)
            continue;
        INFO(image::getName(format));
        const image::PackFn pack = image::getPack(format);
        const image::UnpackFn unpack = image::getUnpack(format);
        REQUIRE(pack);
        REQUIRE(unpack);
        const image::ImageBlockInfo& info = image::getBlockInfo(format);
        // Integer formats are recognised by the last letter of their name, as in RGBA8U. A new
        // integer format whose name ends otherwise would be treated as fractional and given the
        // wrong input.
        const bool integer = std::string(image::getName(format)).back() == 'I' || std::string(image::getName(format)).back() == 'U';
        float in[4];
        // Integer channels hold whole numbers, so the colour becomes 25, 50, 75 and 100. These
        // values also fit a signed 8-bit channel, whose largest value is 127.
        for (int c = 0; c < 4; ++c)
            in[c] = integer ? std::round(colour[c] * 100.0f) : colour[c];
        // Sixteen bytes hold the widest texel, four 32-bit channels. They start at zero so that
        // bits a format leaves unused have a known value when the texel is unpacked.
        uint8_t texel[16] = {};
        pack(texel, in);
        float out[4];
        unpack(out, texel);
        const int channelBits[4] = {info.rBits, info.gBits, info.bBits, info.aBits};
        const bool depthFormat = image::isDepth(format);
        for (int c = 0; c < 4; ++c)
        {
            // Depth formats are compared in the first channel only, and taking the larger of depth
            // and stencil bits keeps a stencil-only format from being skipped. RGB9E5F counts as
            // nine bits for each colour and none for alpha, since its remaining five bits are an
            // exponent shared by the three colours.
            const int bits = depthFormat ? (c == 0 ? std::max<int>(info.depthBits, info.stencilBits) : 0)
                                         : (format == TextureFormat::RGB9E5F ? (c < 3 ? 9 : 0) : channelBits[c]);
            // Channels that a format does not store are left out, so this test says nothing about
            // the values unpack gives them.
            if (bits == 0 || (format == TextureFormat::A8 && c < 3))
                continue;
            // Allows two steps of the channel: 2/255, about 0.008, for 8 bits and 2/31, about
            // 0.065, for 5 bits. Capping the bits at 20 avoids shifting a 32-bit value by 32,
            // which is undefined. The floor of 0.001 is there for wide channels, where two steps
            // would ask more than a 16-bit float can hold.
            const float tolerance = integer ? 0.0f : std::max(2.0f / float((1u << std::min(bits, 20)) - 1), 1e-3f);
            INFO("channel " << c);
            CHECK(out[c] == Approx(in[c]).margin(tolerance));
        }
    }
    // A block format cannot be written one texel at a time, so the lookup returns null and callers
    // have to test for it.
    CHECK(image::getPack(TextureFormat::BC1) == nullptr);
}

TEST_CASE("sRGB transfer functions match the standard curve and invert each other", "[image]")
{
    CHECK(image::toLinear(0.0f) == 0.0f);
    CHECK(image::toLinear(1.0f) == Approx(1.0f));
    // 0.04045 is where the standard curve changes from its straight part to its power part. The
    // value must still come out as the plain division by 12.92.
    CHECK(image::toLinear(0.04045f) == Approx(0.04045f / 12.92f));
    CHECK(image::toLinear(0.5f) == Approx(0.2140411f).epsilon(1e-5));
    CHECK(image::toGamma(0.2140411f) == Approx(0.5f).epsilon(1e-5));
    // 0.002 lies on the straight part near black, so the result is simply 0.002 x 12.92 = 0.02584.
    CHECK(image::toGamma(0.002f) == Approx(0.02584f));
    // A step of 1/64 is exact in binary, so the sum does not drift and the loop visits 65 values,
    // with 1.0 itself as the last.
    for (float v = 0.0f; v <= 1.0f; v += 1.0f / 64.0f)
        CHECK(image::toGamma(image::toLinear(v)) == Approx(v).margin(1e-5));
}

TEST_CASE("Each encoder's output decodes back to the source within the format's bound", "[image]")
{
    const uint32_t w = 64, h = 48;
    const std::vector<uint8_t> source = MakePicture(w, h);
    struct Case
    {
        TextureFormat::Enum format;
        unsigned channels; // compared channels
        int bound;
    };
    // The masks have one bit per channel, red lowest: 0x1 is red, 0x3 red and green, 0x7 adds blue
    // and 0xF adds alpha. The ASTC bounds widen with the footprint because a block is 16 bytes at
    // any size: 8 bits a texel at 4x4, but under 1 bit at 12x12.
    const Case cases[] = {
        {TextureFormat::BC1, 0x7, 24}, {TextureFormat::BC2, 0xF, 24},     {TextureFormat::BC3, 0xF, 24},
        {TextureFormat::BC4, 0x1, 8},  {TextureFormat::BC5, 0x3, 8},      {TextureFormat::ASTC4x4, 0xF, 16},
        {TextureFormat::ASTC6x6, 0xF, 40}, {TextureFormat::ASTC8x8, 0xF, 56}, {TextureFormat::ASTC12x12, 0xF, 80},
    };
    for (const Case& c : cases)
    {
        for (const image::Quality::Enum quality : {image::Quality::Fastest, image::Quality::Default})
        {
            INFO(image::getName(c.format) << " quality " << int(quality));
            image::ImageContainer desc;
            // The encoder gets a bare output pointer and no length, so the buffer must be sized
            // for the same format and extents. BC1 at 64x48 is 16 by 12 blocks of 8 bytes, 1536 in
            // all.
            std::vector<uint8_t> encoded(image::imageGetSize(&desc, w, h, 1, false, false, 1, c.format));
            image::Error err;
            REQUIRE(image::imageEncodeFromRgba8(nullptr, encoded.data(), source.data(), w, h, 1, c.format, quality, &err));
            CHECK(err.isOk());
            std::vector<uint8_t> decoded(size_t(w) * h * 4);
            REQUIRE(image::imageDecodeToRgba8(nullptr, decoded.data(), encoded.data(), w, h, w * 4, c.format));
            // A lossy codec cannot return the exact bytes, so the largest single-channel error is
            // held to the bound of the format. Channels outside the mask do not count.
            CHECK(MaxDifference(source, decoded, c.channels) <= c.bound);
            // Channels the format does not store read as the GPU reads them.
            if (c.format == TextureFormat::BC4)
                CHECK((decoded[1] == 0 && decoded[2] == 0 && decoded[3] == 255));
        }
    }

    // Odd sizes fill their edge blocks; BC1 keeps punch-through texels (alpha below 128) at
    // every quality, also where the fastest quality takes stb_dxt for the other blocks.
    {
        // 61 = 15 x 4 + 1 and 29 = 7 x 4 + 1, so the picture takes 16 by 8 blocks, and the last
        // column and row of blocks have a single column or row of real texels. Reading a full 4x4
        // block there would run past the picture.
        const uint32_t ow = 61, oh = 29;
        // Byte offset of the texel at x 30, y 13: (13 x 61 + 30) x 4 = 3292. It lies in an inner
        // block, away from the partly filled edges, so the two special cases do not mix.
        const size_t hole = (size_t(13) * ow + 30) * 4;
        std::vector<uint8_t> odd = MakePicture(ow, oh);
        odd[hole + 3] = 20;
        for (const TextureFormat::Enum format : {TextureFormat::BC1, TextureFormat::BC3, TextureFormat::BC4, TextureFormat::BC5})
            for (const image::Quality::Enum quality : {image::Quality::Fastest, image::Quality::Default, image::Quality::Highest})
            {
                INFO(image::getName(format) << " " << ow << "x" << oh << " quality " << int(quality));
                // The 0xCD fill makes a block that the encoder skipped decode to garbage instead
                // of to zeros that might pass as dark texels.
                std::vector<uint8_t> encoded(image::imageGetSize(nullptr, ow, oh, 1, false, false, 1, format), 0xCD);
                REQUIRE(image::imageEncodeFromRgba8(nullptr, encoded.data(), odd.data(), ow, oh, 1, format, quality, nullptr));
                std::vector<uint8_t> decoded(size_t(ow) * oh * 4);
                REQUIRE(image::imageDecodeToRgba8(nullptr, decoded.data(), encoded.data(), ow, oh, ow * 4, format));
                std::vector<uint8_t> expected = odd;
                // Only BC1 gives up the colour of the texel along with its alpha. BC3 stores alpha
                // apart from colour, so there the expected colour stays that of the source.
                if (format == TextureFormat::BC1)
                {
                    // A punch-through texel reads as transparent black.
                    CHECK(int(decoded[hole + 3]) == 0);
                    expected[hole] = expected[hole + 1] = expected[hole + 2] = 0;
                }
                // Alpha is outside the mask for BC3 too, so the lone jump to 20 is not measured
                // there. For BC1 the check on the hole above covers it.
                const unsigned channels = format == TextureFormat::BC4 ? 0x1 : format == TextureFormat::BC5 ? 0x3 : 0x7;
                // A denser picture than above (steeper gradients per block): a looser bound.
                CHECK(MaxDifference(expected, decoded, channels) <= 32);
            }
    }

    // The float path reaches the same encoders.
    std::vector<float> floats(source.size());
    // Dividing by 255 maps the bytes to the range 0 to 1 that the float entry takes. The final
    // check reuses the BC3 bound of 24 from the table, so the detour through floats may not cost
    // extra precision.
    for (size_t i = 0; i < source.size(); ++i)
        floats[i] = float(source[i]) / 255.0f;
    std::vector<uint8_t> bc3(image::imageGetSize(nullptr, w, h, 1, false, false, 1, TextureFormat::BC3));
    REQUIRE(image::imageEncodeFromRgba32f(nullptr, bc3.data(), floats.data(), w, h, 1, TextureFormat::BC3, image::Quality::Default, nullptr));
    std::vector<uint8_t> decoded(size_t(w) * h * 4);
    REQUIRE(image::imageDecodeToRgba8(nullptr, decoded.data(), bc3.data(), w, h, w * 4, TextureFormat::BC3));
    CHECK(MaxDifference(source, decoded) <= 24);
}

TEST_CASE("Formats without an encoder fail with their name and leave the output alone", "[image]")
{
    const std::vector<uint8_t> source = MakePicture(8, 8);
    for (const TextureFormat::Enum format : {TextureFormat::BC6H, TextureFormat::BC7, TextureFormat::ETC1, TextureFormat::ETC2A,
                                             TextureFormat::EACR11, TextureFormat::PTC14, TextureFormat::ATCI})
    {
        INFO(image::getName(format));
        CHECK_FALSE(image::hasEncoder(format));
        // The buffer is larger than an 8x8 picture needs and is filled with a marker byte, so even
        // a partial write before the refusal would be seen.
        std::vector<uint8_t> out(256, 0xAB);
        image::Error err;
        CHECK_FALSE(image::imageEncodeFromRgba8(nullptr, out.data(), source.data(), 8, 8, 1, format, image::Quality::Default, &err));
        // The whole text is compared, so rewording the message in the layer means changing it here
        // as well.
        CHECK(err.getMessage() == std::string("no encoder for texture format ") + image::getName(format));
        CHECK(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0xAB; }));
    }
}

TEST_CASE("A DDS written by the layer reads back bit-exact for every layer, face and mip", "[image]")
{
    struct Case
    {
        TextureFormat::Enum format;
        uint16_t width, height, depth, layers;
        bool cube, mips, srgb;
    };
    // The rows combine the ways in which images nest: a cube array with mips, a plain array, a
    // volume with mips, a size that does not fill its ASTC blocks, a single image and a cube
    // without mips. The sRGB flag varies as well, because it has to travel in the file next to the
    // format.
    const Case cases[] = {
        {TextureFormat::BC1, 32, 32, 1, 2, true, true, true},     {TextureFormat::RGBA8, 20, 12, 1, 3, false, true, false},
        {TextureFormat::RGBA16F, 8, 8, 4, 1, false, true, false}, {TextureFormat::ASTC4x4, 17, 9, 1, 1, false, true, true},
        {TextureFormat::BC5, 16, 16, 1, 1, false, false, false},  {TextureFormat::BGRA8, 4, 4, 1, 1, true, false, true},
    };
    for (const Case& c : cases)
    {
        INFO(image::getName(c.format) << (c.cube ? " cube" : "") << " layers " << c.layers << " depth " << c.depth);
        ImagePtr img(image::imageAlloc(nullptr, c.format, c.width, c.height, c.depth, c.layers, c.cube, c.mips));
        REQUIRE(img);
        img->srgb = c.srgb;
        // 131 is odd, so the pattern runs through all 256 byte values before it repeats. Data put
        // back in the wrong place differs unless it moved by a multiple of 256 bytes.
        for (uint32_t i = 0; i < img->size; ++i)
            static_cast<uint8_t*>(img->data)[i] = uint8_t(i * 131 + 7);
        const std::vector<uint8_t> dds = DdsOf(*img);
        image::Error err;
        // Passing Count as the wanted format asks the reader to keep the format stored in the
        // file.
        ImagePtr back(image::imageParse(nullptr, dds.data(), uint32_t(dds.size()), TextureFormat::Count, &err));
        REQUIRE(back);
        CHECK(err.isOk());
        CHECK(back->format == img->format);
        CHECK(back->width == img->width);
        CHECK(back->height == img->height);
        CHECK(back->depth == img->depth);
        CHECK(back->numLayers == img->numLayers);
        CHECK(back->cubeMap == img->cubeMap);
        CHECK(back->numMips == img->numMips);
        CHECK(back->srgb == img->srgb);
        // REQUIRE rather than CHECK, because the comparison below reads img->size bytes from both
        // images and would run past a smaller one.
        REQUIRE(back->size == img->size);
        CHECK(std::memcmp(back->data, img->data, img->size) == 0);
    }

    // DXGI has no 24-bit RGB format. The refusal must come before the output is touched, so the
    // three bytes already in the vector have to survive.
    ImagePtr rgb(image::imageAlloc(nullptr, TextureFormat::RGB8, 4, 4, 1, 1, false, false));
    std::vector<uint8_t> bytes{1, 2, 3};
    image::Error err;
    CHECK_FALSE(image::imageWriteDds(bytes, *rgb, &err));
    CHECK(bytes == std::vector<uint8_t>{1, 2, 3});
    CHECK_FALSE(err.isOk());
}

TEST_CASE("Legacy DDS headers of block-compressed and RGBA images are read", "[image]")
{
    // A 4x4 DXT5 image with one block, written field by field as older tools do.
    std::vector<uint8_t> dds(128 + 16, 0);
    // Stores a 32-bit number lowest byte first, the byte order of DDS fields, whatever the byte
    // order of the machine running the test.
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            dds[at + i] = uint8_t(v >> (8 * i));
    };
    std::memcpy(dds.data(), "DDS ", 4);
    put(4, 124);
    put(8, 0x1007);
    put(12, 4);
    put(16, 4);
    put(76, 32);
    put(80, 0x4);
    std::memcpy(dds.data() + 84, "DXT5", 4);
    put(108, 0x1000);
    for (int i = 0; i < 16; ++i)
        dds[128 + i] = uint8_t(i + 1);
    ImagePtr img(image::imageParse(nullptr, dds.data(), uint32_t(dds.size())));
    REQUIRE(img);
    CHECK(img->format == TextureFormat::BC3);
    // The mip count at offset 28 was left at 0, and the reader has to take that as one mip, not as
    // an empty image.
    CHECK(img->numMips == 1);
    CHECK(std::memcmp(img->data, dds.data() + 128, 16) == 0);

    // The same header as 32-bit BGRA masks.
    put(80, 0x41);
    // Clears the four-character code of the first half, so that the pixel format is described by
    // the bit count and the four masks alone.
    put(84, 0);
    put(88, 32);
    // Red sits in bits 16 to 23, so in memory, lowest byte first, the order is blue, green, red,
    // alpha. That is why the reader must answer BGRA8 and not RGBA8.
    put(92, 0xFF0000);
    put(96, 0xFF00);
    put(100, 0xFF);
    put(104, 0xFF000000);
    // Sixteen texels of 4 bytes take 64 bytes, where the compressed block took 16. Without the
    // longer buffer the image would be cut short.
    dds.resize(128 + 64);
    ImagePtr bgra(image::imageParse(nullptr, dds.data(), uint32_t(dds.size())));
    REQUIRE(bgra);
    CHECK(bgra->format == TextureFormat::BGRA8);
    CHECK(bgra->hasAlpha);
}

TEST_CASE("Readers keep 8-bit, 16-bit and float data and convert on request", "[image]")
{
    const std::vector<uint8_t> picture = MakePicture(9, 5);
    const std::vector<uint8_t> png = PngBytes(picture, 9, 5);
    ImagePtr img(image::imageParse(nullptr, png.data(), uint32_t(png.size())));
    REQUIRE(img);
    CHECK(img->format == TextureFormat::RGBA8);
    CHECK(img->hasAlpha);
    CHECK(std::memcmp(img->data, picture.data(), picture.size()) == 0);

    ImagePtr floats(image::imageParse(nullptr, png.data(), uint32_t(png.size()), TextureFormat::RGBA32F));
    REQUIRE(floats);
    CHECK(floats->format == TextureFormat::RGBA32F);
    // Looks at the red channel of the fourth texel, byte 12 of the picture. The conversion is a
    // plain division by 255, with no sRGB curve applied.
    CHECK(static_cast<const float*>(floats->data)[4 * 3 + 0] == Approx(picture[12] / 255.0f));

    // Grey PNGs are grey in red, green and blue, with their alpha when they have one (as one
    // or two channels they would decode as red, or red and green).
    std::vector<uint8_t> grey(6 * 2);
    for (size_t i = 0; i < grey.size(); ++i)
        grey[i] = uint8_t(i * 20);
    std::vector<uint8_t> greyPng;
    REQUIRE(image::imageWritePng(greyPng, 6, 2, 6, grey.data(), TextureFormat::R8, false, nullptr));
    ImagePtr fromGrey(image::imageParse(nullptr, greyPng.data(), uint32_t(greyPng.size())));
    REQUIRE(fromGrey);
    CHECK(fromGrey->format == TextureFormat::RGBA8);
    // The texels have four channels with alpha filled in as 255, yet hasAlpha stays false. The
    // flag tells whether the source had alpha, which the format alone cannot.
    CHECK_FALSE(fromGrey->hasAlpha);
    const uint8_t* texels = static_cast<const uint8_t*>(fromGrey->data);
    for (size_t i = 0; i < grey.size(); ++i)
    {
        INFO("texel " << i);
        CHECK((texels[i * 4] == grey[i] && texels[i * 4 + 1] == grey[i] && texels[i * 4 + 2] == grey[i] && texels[i * 4 + 3] == 255));
    }

    // Grey with alpha, as a TGA (image type 3, 16 bits a pixel: grey then alpha).
    std::vector<uint8_t> tga(18, 0);
    tga[2] = 3;
    tga[12] = 2;
    tga[14] = 1;
    tga[16] = 16;
    tga[17] = 0x20; // top-left origin, eight alpha bits
    tga.insert(tga.end(), {100, 30, 200, 255});
    ImagePtr greyAlpha(image::imageParse(nullptr, tga.data(), uint32_t(tga.size())));
    REQUIRE(greyAlpha);
    CHECK(greyAlpha->format == TextureFormat::RGBA8);
    CHECK(greyAlpha->hasAlpha);
    const uint8_t* ga = static_cast<const uint8_t*>(greyAlpha->data);
    // Each grey and alpha pair becomes four bytes: 100, 30 turns into 100, 100, 100, 30. Only the
    // grey value is repeated, and alpha moves to the last channel.
    CHECK(std::vector<uint8_t>(ga, ga + 8) == std::vector<uint8_t>{100, 100, 100, 30, 200, 200, 200, 255});
}

TEST_CASE("An EXR written through OpenEXR reads back as RGBA32F", "[image]")
{
    const fs::path folder = ScratchFolder("exr");
    const std::string path = (folder / "sky.exr").string();
    const int w = 7, h = 3;
    std::vector<Imf::Rgba> pixels(size_t(w) * h);
    // The values are multiples of 0.25 no larger than 9, which the 16-bit floats of Imf::Rgba hold
    // exactly. That is what allows the checks further down to compare with == and no margin.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels[size_t(y) * w + x] = Imf::Rgba(float(x) * 1.5f, float(y) * 0.25f, 8.0f, 0.5f);
    {
        // The inner scope matters: the file object completes and closes the file in its
        // destructor, so reading it back before the brace could find it unfinished.
        Imf::RgbaOutputFile file(path.c_str(), w, h, Imf::WRITE_RGBA);
        // OpenEXR takes both strides in pixels, not in bytes: 1 to the next texel and w to the
        // next row.
        file.setFrameBuffer(pixels.data(), 1, w);
        file.writePixels(h);
    }
    const std::vector<uint8_t> bytes = ReadFile(path);
    image::Error err;
    ImagePtr img(image::imageParse(nullptr, bytes.data(), uint32_t(bytes.size()), TextureFormat::Count, &err));
    REQUIRE(img);
    CHECK(img->format == TextureFormat::RGBA32F);
    CHECK(img->width == uint32_t(w));
    CHECK(img->height == uint32_t(h));
    CHECK(img->hasAlpha);
    const float* texels = static_cast<const float*>(img->data);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const float* t = texels + (size_t(y) * w + x) * 4;
            CHECK(t[0] == float(x) * 1.5f);
            CHECK(t[1] == float(y) * 0.25f);
            CHECK(t[2] == 8.0f);
            CHECK(t[3] == 0.5f);
        }

    // Every prefix of the file is refused.
    for (size_t length = 1; length < bytes.size(); length += std::max<size_t>(1, bytes.size() / 40))
    {
        // A new Error for each length, as one that still held the previous failure would let a
        // silent refusal pass. The loop advances by a fortieth of the file size, so long files
        // stay quick to test.
        image::Error prefixError;
        ImagePtr cut(image::imageParse(nullptr, bytes.data(), uint32_t(length), TextureFormat::Count, &prefixError));
        INFO("prefix " << length);
        CHECK_FALSE(cut);
        CHECK_FALSE(prefixError.isOk());
    }
}

TEST_CASE("Every prefix of a PNG and a DDS, and damaged headers, give an error and no image", "[image]")
{
    const std::vector<uint8_t> picture = MakePicture(8, 8);
    const std::vector<uint8_t> png = PngBytes(picture, 8, 8);
    ImagePtr cube(image::imageAlloc(nullptr, TextureFormat::BC1, 8, 8, 1, 1, true, true));
    const std::vector<uint8_t> dds = DdsOf(*cube);

    for (const std::vector<uint8_t>* file : {&png, &dds})
    {
        // Starts at length 0, so empty input must give an error as well. The longest prefix lacks
        // a single byte: a PNG missing only the end of its closing chunk is refused although its
        // pixels are complete.
        for (size_t length = 0; length < file->size(); ++length)
        {
            image::Error err;
            ImagePtr img(image::imageParse(nullptr, file->data(), uint32_t(length), TextureFormat::Count, &err));
            INFO((file == &png ? "png" : "dds") << " prefix " << length);
            CHECK_FALSE(img);
            CHECK_FALSE(err.isOk());
        }
    }

    // Takes the bytes by value, so png and dds stay intact for the next case. It overwrites in
    // place and never grows the vector, so the patch must fit between the offset and the end.
    auto damaged = [](std::vector<uint8_t> bytes, size_t at, std::vector<uint8_t> with) {
        std::copy(with.begin(), with.end(), bytes.begin() + std::ptrdiff_t(at));
        return bytes;
    };
    struct Damage
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> flippedData = png;
    // Skips the 8-byte signature, the 25-byte header chunk and the 8 bytes that open the data
    // chunk, 41 in all, and leaves the last 16: a 4-byte checksum and the 12-byte end chunk. With
    // one data chunk the chunk layout stays valid and only the compressed stream is spoiled.
    for (size_t i = 41; i + 16 < flippedData.size(); ++i)
        flippedData[i] ^= 0x5A;
    // DDS numbers are stored lowest byte first, so {0x00, 0x40, 0x00, 0x00} is a width of 16384.
    // PNG stores the highest first, so {0x7F, 0xFF, 0xFF, 0xFF} is a height of 2147483647. An 8x8
    // image has four mips at most, far below 200.
    const Damage damages[] = {
        {"dds width beyond the data", damaged(dds, 16, {0x00, 0x40, 0x00, 0x00})},
        {"dds mip count beyond the size", damaged(dds, 28, {200, 0, 0, 0})},
        {"dds unknown DXGI code", damaged(dds, 128, {0xEE, 0x01, 0, 0})},
        {"dds header size", damaged(dds, 4, {0, 0, 0, 0})},
        {"dds array size huge", damaged(dds, 140, {0xFF, 0xFF, 0xFF, 0x7F})},
        {"png signature", damaged(png, 1, {'X'})},
        {"png width zero", damaged(png, 16, {0, 0, 0, 0})},
        {"png huge height", damaged(png, 20, {0x7F, 0xFF, 0xFF, 0xFF})},
        {"png compressed data scrambled", flippedData},
    };
    for (const Damage& d : damages)
    {
        INFO(d.what);
        image::Error err;
        ImagePtr img(image::imageParse(nullptr, d.bytes.data(), uint32_t(d.bytes.size()), TextureFormat::Count, &err));
        CHECK_FALSE(img);
        CHECK_FALSE(err.isOk());
    }
}

TEST_CASE("Every prefix of a TGA, a JPG and an HDR file gives an error and no image", "[image]")
{
    const uint32_t w = 16, h = 8;
    const std::vector<uint8_t> picture = MakePicture(w, h);
    std::vector<float> floats(picture.size());
    // Dividing by 64 instead of 255 lets values reach almost 4, so the HDR file also carries
    // brightness above 1.
    for (size_t i = 0; i < picture.size(); ++i)
        floats[i] = float(picture[i]) / 64.0f;
    // The lambda captures nothing, so it converts to the C callback stb_image_write expects. The
    // target vector comes in through the context pointer instead.
    auto append = [](void* context, void* data, int size) {
        auto* out = static_cast<std::vector<uint8_t>*>(context);
        out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    };
    struct File
    {
        const char* what;
        std::vector<uint8_t> bytes;
        TextureFormat::Enum format;
    };
    File files[4] = {{"tga", {}, TextureFormat::RGBA8},
                     {"run-length tga", {}, TextureFormat::RGBA8},
                     {"jpg", {}, TextureFormat::RGBA8},
                     {"hdr", {}, TextureFormat::RGBA32F}};
    // This is a global switch of stb_image_write, so it is set before each of the two TGA writes
    // to get one plain and one run-length coded file.
    stbi_write_tga_with_rle = 0;
    REQUIRE(stbi_write_tga_to_func(append, &files[0].bytes, int(w), int(h), 4, picture.data()));
    stbi_write_tga_with_rle = 1;
    REQUIRE(stbi_write_tga_to_func(append, &files[1].bytes, int(w), int(h), 4, picture.data()));
    REQUIRE(stbi_write_jpg_to_func(append, &files[2].bytes, int(w), int(h), 4, picture.data(), 90));
    // Run-length coded scanlines (16 texels wide): stb_image spins on a cut one, or on a run of
    // length 0, unless the reader walks the scanlines first.
    REQUIRE(stbi_write_hdr_to_func(append, &files[3].bytes, int(w), int(h), 4, floats.data()));
    for (const File& file : files)
    {
        INFO(file.what);
        // The complete file has to load first, otherwise the refusals below could come from a file
        // that was never readable.
        ImagePtr whole(image::imageParse(nullptr, file.bytes.data(), uint32_t(file.bytes.size())));
        REQUIRE(whole);
        CHECK(whole->format == file.format);
        CHECK(whole->width == w);
        CHECK(whole->height == h);
        for (size_t length = 0; length < file.bytes.size(); ++length)
        {
            INFO("prefix " << length << " of " << file.bytes.size());
            image::Error err;
            ImagePtr cut(image::imageParse(nullptr, file.bytes.data(), uint32_t(length), TextureFormat::Count, &err));
            CHECK_FALSE(cut);
            CHECK_FALSE(err.isOk());
        }
    }

    // A run of length 0 in a complete HDR file.
    std::vector<uint8_t> zeroRun = files[3].bytes;
    // A run-length coded scanline opens with 2, 2 and the width, highest byte first. Searching for
    // these four bytes finds the first scanline without parsing the text header.
    const uint8_t scanline[4] = {2, 2, 0, uint8_t(w)};
    const auto found = std::search(zeroRun.begin(), zeroRun.end(), scanline, scanline + 4);
    REQUIRE(found != zeroRun.end());
    // The byte after the four-byte marker is the count of the first run. The file keeps its
    // length, so only a look at the runs themselves can find the damage.
    found[4] = 0;
    image::Error err;
    CHECK_FALSE(ImagePtr(image::imageParse(nullptr, zeroRun.data(), uint32_t(zeroRun.size()), TextureFormat::Count, &err)));
    CHECK(err.getMessage() == "hdr: bad run-length data");
}

TEST_CASE("PNG files are written whole or not at all, with one warning naming the path", "[image]")
{
    const fs::path folder = ScratchFolder("png");
    // A 3x2 BGRA8 image in rows of 16 bytes, written upside down.
    std::vector<uint8_t> bgra(16 * 2, 0xEE);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
        {
            // Rows are 16 bytes apart while three texels take 12. The last 4 bytes of each row
            // keep the 0xEE fill, and a writer that ignored the row pitch would carry them into
            // the picture.
            uint8_t* p = bgra.data() + y * 16 + x * 4;
            p[0] = uint8_t(10 * x);      // blue
            p[1] = uint8_t(100 + y);     // green
            p[2] = uint8_t(200 + x + y); // red
            p[3] = 255;
        }
    LogCapture log;
    const std::string base = (folder / "shot").string();
    // The path is given without an extension, and the writer adds .png. The last argument turns
    // the picture upside down.
    REQUIRE(image::writePngFile(base, 3, 2, 16, bgra.data(), TextureFormat::BGRA8, true));
    CHECK(log.Empty());
    const std::vector<uint8_t> written = ReadFile(base + ".png");
    ImagePtr img(image::imageParse(nullptr, written.data(), uint32_t(written.size())));
    REQUIRE(img);
    REQUIRE(img->format == TextureFormat::RGBA8);
    const uint8_t* first = static_cast<const uint8_t*>(img->data);
    // Row 0 of the file is the source's last row, channels in RGBA order.
    CHECK(first[0] == 201);
    CHECK(first[1] == 101);
    CHECK(first[2] == 0);
    // Red of the third texel is 200 + 2 + 1 = 203. The decoded rows are packed at 12 bytes, so
    // byte 12 in the next check starts the second row, which is the source's first row with red
    // 200.
    CHECK(first[4 * 2 + 0] == 203);
    CHECK(first[12 + 0] == 200);

    std::vector<uint8_t> r8(4 * 4, 77);
    REQUIRE(image::writePngFile((folder / "grey").string(), 4, 4, 4, r8.data(), TextureFormat::R8, false));
    CHECK(fs::exists(folder / "grey.png"));

    const std::string unsupported = (folder / "float").string();
    std::vector<float> texels(16, 0.5f);
    CHECK_FALSE(image::writePngFile(unsupported, 2, 2, 32, texels.data(), TextureFormat::RGBA32F, false));
    // The parent folder does not exist and the writer must not create it, as the directory listing
    // at the end would show.
    const std::string missingFolder = (folder / "no such folder" / "shot").string();
    CHECK_FALSE(image::writePngFile(missingFolder, 3, 2, 16, bgra.data(), TextureFormat::BGRA8, false));
    // Two failures must give exactly two entries, so the successful writes log nothing and neither
    // failure is reported twice. REQUIRE stops here if the total is off.
    REQUIRE(log.Size() == 2);
    CHECK(log.Count(image::LogLevel::Warning, unsupported + ".png") == 1);
    CHECK(log.Count(image::LogLevel::Warning, missingFolder + ".png") == 1);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before comparing. The exact
    // list also proves that neither a partial nor a temporary file stays behind.
    std::sort(names.begin(), names.end());
    CHECK(names == std::vector<std::string>{"grey.png", "shot.png"});
}
