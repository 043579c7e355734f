// Outside pictures the layer must refuse or read safely: kinds stb_image decodes that the layer
// does not take, JPEG start and Huffman forms stb_image mishandles, a DDS declaring more than
// it holds, NaN texels converted to integers, and resizes of every ratio.

#include <catch2/catch.hpp>

#include "ImageTestUtils.h"

#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace imagetest;
using image::TextureFormat;

namespace
{
using Bytes = std::vector<uint8_t>;

// The length is passed in because the binary texels after the text header may hold any byte. It
// also keeps the terminating zero of the literal out: 13 header bytes and 4 texel bytes make 17.
Bytes Text(const char* text, size_t length) { return Bytes(text, text + length); }

// Has the signature of the stb_image_write callback. The library may deliver a file in several
// pieces, so each call adds to the end of the vector.
void AppendTo(void* context, void* data, int size)
{
    auto* out = static_cast<Bytes*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

Bytes Jpg(uint32_t w, uint32_t h)
{
    Bytes out;
    const std::vector<uint8_t> picture = MakePicture(w, h);
    REQUIRE(stbi_write_jpg_to_func(AppendTo, &out, int(w), int(h), 4, picture.data(), 90));
    return out;
}

/// An allocator that counts the largest block asked for.
struct CountingAllocator final : image::Allocator
{
    // Keeps the largest single request, not the sum, so one allocation sized from a declared
    // picture stands out among small ones.
    size_t largest = 0;
    void* Alloc(size_t size, size_t align) override
    {
        // Only records the size and passes the request on. Blocks come from the default allocator,
        // which is why Free hands them back to it.
        largest = std::max(largest, size);
        return image::getDefaultAllocator()->Alloc(size, align);
    }
    void Free(void* block) override { image::getDefaultAllocator()->Free(block); }
};
} // namespace

TEST_CASE("Only PNG, TGA, JPG and HDR pictures reach stb_image; the other kinds it knows are refused", "[image]")
{
    // 1 x 1 files of the kinds stb_image also decodes (a 16-bit PNM it reads as 8 bits).
    Bytes bmp = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0};
    // 58 = 54 header bytes plus one 3-byte texel padded to a 4-byte row, matching the file size
    // given in the header.
    bmp.resize(58, 0);
    const uint8_t gif[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 255, 255, 255, 0, 0, 0,
                           ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 'D', 1, 0, ';'};
    Bytes psd = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 1, 0, 8, 0, 3};
    // Adds three section lengths of zero, 4 bytes each, and the 2-byte compression field. The
    // three bytes that follow are one texel stored as separate red, green and blue planes.
    psd.resize(psd.size() + 12 + 2, 0); // empty colour mode, resources and layers; raw data
    psd.insert(psd.end(), {10, 20, 30});
    const struct
    {
        const char* what;
        Bytes bytes;
    } kinds[] = {
        {"bmp", bmp},
        {"gif", Bytes(gif, gif + sizeof(gif))},
        {"psd", psd},
        {"16-bit pnm", Text("P5 2 1 65535\n\x12\x34\x56\x78", 17)},
        {"8-bit pnm", Text("P6 1 1 255\n\x10\x20\x30", 14)},
    };
    for (const auto& kind : kinds)
    {
        INFO(kind.what);
        image::Error err;
        ImagePtr img(image::imageParse(nullptr, kind.bytes.data(), uint32_t(kind.bytes.size()), TextureFormat::Count, &err));
        CHECK_FALSE(img);
        // One common message for these kinds shows that they are turned away by their kind, not by
        // a decoder that failed on their contents.
        CHECK(err.getMessage() == "image: not a PNG, TGA, JPG or HDR picture");
    }
}

TEST_CASE("A JPEG is walked as the decoder reads it: fill bytes first, Huffman tables of at most 256 codes", "[image]")
{
    const Bytes plain = Jpg(16, 8);
    ImagePtr reference(image::imageParse(nullptr, plain.data(), uint32_t(plain.size())));
    REQUIRE(reference);

    Bytes filled = plain;
    // JPEG allows extra 0xFF bytes before a marker, so the file now starts FF FF FF D8 and must
    // decode to the same texels.
    filled.insert(filled.begin(), {0xFF, 0xFF});
    ImagePtr fromFilled(image::imageParse(nullptr, filled.data(), uint32_t(filled.size())));
    REQUIRE(fromFilled);
    CHECK(std::memcmp(fromFilled->data, reference->data, reference->size) == 0);
    // Cut short after the fill bytes, it is still a truncated JPEG.
    image::Error cutErr;
    // Taking off the last two bytes removes the end marker only. The picture data is still there,
    // yet the file counts as cut short.
    CHECK_FALSE(ImagePtr(image::imageParse(nullptr, filled.data(), uint32_t(filled.size() - 2), TextureFormat::Count, &cutErr)));
    CHECK(cutErr.getMessage() == "jpg: truncated file");

    // The first Huffman table claims 16 x 20 codes.
    const uint8_t dht[2] = {0xFF, 0xC4};
    for (const bool withFill : {false, true})
    {
        INFO((withFill ? "with fill bytes" : "plain"));
        Bytes bad = withFill ? filled : plain;
        const auto found = std::search(bad.begin(), bad.end(), dht, dht + 2);
        REQUIRE(found != bad.end());
        // The marker, the length and the table number take 2 + 2 + 1 bytes, so the 16 code counts
        // start at offset 5. Setting each to 20 claims 320 codes, more than the 256 a table can
        // hold.
        std::fill(found + 5, found + 5 + 16, uint8_t(20));
        image::Error err;
        CHECK_FALSE(ImagePtr(image::imageParse(nullptr, bad.data(), uint32_t(bad.size()), TextureFormat::Count, &err)));
        CHECK(err.getMessage() == "jpg: damaged Huffman table");
    }
}

TEST_CASE("A DDS declaring more texels than it holds is refused before anything is allocated", "[image]")
{
    // A 4096 x 4096 RGBA32F header (256 MB) over 16 bytes of texels, legacy and DX10.
    for (const bool dx10 : {false, true})
    {
        INFO((dx10 ? "dx10" : "legacy"));
        Bytes dds(128, 0);
        std::memcpy(dds.data(), "DDS ", 4);
        dds[4] = 124;
        dds[8] = 0x07;
        dds[13] = 0x10; // height 4096
        dds[17] = 0x10; // width 4096
        dds[80] = 0x04; // four-character code
        if (dx10)
        {
            std::memcpy(dds.data() + 84, "DX10", 4);
            dds.resize(148, 0);
            dds[128] = 2; // DXGI_FORMAT_R32G32B32A32_FLOAT
            dds[132] = 3; // 2D
            dds[140] = 1;
        }
        else
            dds[84] = 116; // RGBA32F
        // Sixteen bytes are one RGBA32F texel, against 4096 x 4096 x 16 = 268435456 bytes
        // declared. The header is complete, so only comparing the two sizes can refuse the file.
        dds.resize(dds.size() + 16, 0);
        CountingAllocator counting;
        image::Error err;
        CHECK_FALSE(ImagePtr(image::imageParse(&counting, dds.data(), uint32_t(dds.size()), TextureFormat::Count, &err)));
        CHECK(err.getMessage() == "dds: truncated image data");
        // Small blocks are allowed, but the limit lies far below the declared image, so the size
        // check has to run before the texels get memory.
        CHECK(counting.largest < 4096);
    }
}

TEST_CASE("NaN texels convert to 0 in every integer format", "[image]")
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Converting a NaN to an integer is undefined in C++, and range clamps built on comparisons
    // can let it through, so the conversion has to settle it beforehand.
    const float texel[4] = {nan, nan, nan, nan};
    const TextureFormat::Enum formats[] = {TextureFormat::RGBA8,  TextureFormat::RGBA8S, TextureFormat::RGBA8U,
                                           TextureFormat::RGBA16, TextureFormat::RGBA16U, TextureFormat::R5G6B5,
                                           TextureFormat::RGB10A2, TextureFormat::BGRA8, TextureFormat::R8};
    for (const TextureFormat::Enum format : formats)
    {
        INFO(image::getName(format));
        REQUIRE(image::imageConvert(format, TextureFormat::RGBA32F));
        uint8_t out[16];
        // The marker fill makes bytes that the conversion never wrote fail the check for zero.
        // Only the bytes of one texel are checked, for example 1 for R8 and 8 for RGBA16.
        std::memset(out, 0xAB, sizeof(out));
        REQUIRE(image::imageConvert(nullptr, out, format, texel, TextureFormat::RGBA32F, 1, 1, 1, 16));
        const uint32_t bytes = image::getBitsPerPixel(format) / 8;
        CHECK(std::all_of(out, out + bytes, [](uint8_t b) { return b == 0; }));
    }
}

TEST_CASE("Linear resize of any ratio keeps a constant picture constant and a ramp within its range", "[image]")
{
    const struct
    {
        // The sizes mix uneven shrinking such as 77 to 64, strong shrinking such as 1000 to 3,
        // enlarging, and one-texel sources, including shrinking one axis while enlarging the
        // other.
        uint32_t srcW, srcH, dstW, dstH;
    } sizes[] = {{77, 8, 64, 6}, {77, 8, 64, 7}, {1, 1, 1, 1},  {3, 1, 1, 1},   {1000, 1, 3, 1}, {5, 3, 17, 9},
                 {65, 65, 64, 64}, {2, 2, 1, 1}, {64, 4, 63, 3}, {129, 3, 64, 1}, {7, 300, 2, 64}, {1, 9, 4, 2}};
    for (const auto& s : sizes)
    {
        INFO(s.srcW << " x " << s.srcH << " to " << s.dstW << " x " << s.dstH);
        ImagePtr src(image::imageAlloc(nullptr, TextureFormat::RGBA32F, uint16_t(s.srcW), uint16_t(s.srcH), 1, 1, false, false));
        float* in = static_cast<float*>(src->data);
        for (uint32_t y = 0; y < s.srcH; ++y)
            for (uint32_t x = 0; x < s.srcW; ++x)
            {
                float* t = in + (size_t(y) * s.srcW + x) * 4;
                // A source one texel wide has no ramp, and dividing by srcW - 1 would give 0/0, so
                // it takes the constant 0.5.
                t[0] = s.srcW > 1 ? float(x) / float(s.srcW - 1) : 0.5f;
                t[1] = 0.25f;
                t[2] = s.srcH > 1 ? float(y) / float(s.srcH - 1) : 0.5f;
                t[3] = 1.0f;
            }
        ImagePtr dst(image::imageAlloc(nullptr, TextureFormat::RGBA32F, uint16_t(s.dstW), uint16_t(s.dstH), 1, 1, false, false));
        REQUIRE(image::imageResizeRgba32fLinear(dst.get(), src.get()));
        const float* out = static_cast<const float*>(dst->data);
        // The flags gather the result over the whole picture, so each size reports three checks
        // instead of several per texel.
        bool constant = true, inRange = true, monotonic = true;
        for (uint32_t y = 0; y < s.dstH; ++y)
            for (uint32_t x = 0; x < s.dstW; ++x)
            {
                const float* t = out + (size_t(y) * s.dstW + x) * 4;
                // Green and alpha are constant in the source, so they stay constant only if the
                // filter weights of each output texel add up to 1, also at the borders.
                constant = constant && std::fabs(t[1] - 0.25f) < 1e-5f && std::fabs(t[3] - 1.0f) < 1e-5f;
                inRange = inRange && t[0] >= -1e-5f && t[0] <= 1.00001f && t[2] >= -1e-5f && t[2] <= 1.00001f;
                // t[-4] is red of the texel to the left, hence the test for x > 0. The ramp rises
                // from left to right, so a drop would mean that source texels were weighted out of
                // order.
                if (x > 0 && s.srcW > 1)
                    monotonic = monotonic && t[0] >= t[-4] - 1e-6f;
            }
        CHECK(constant);
        CHECK(inRange);
        CHECK(monotonic);
    }
}
