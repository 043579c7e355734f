// The texture converter and the library blob. The first byte chooses: odd reads the rest as a
// library blob; even converts the rest as a source picture with options taken from the next
// byte (format, mips, normal map, cube map forms, premultiplied alpha, distance field, alpha
// test, a size limit). Seeds: a PNG of the layer's writer under several options, and the blob
// of its conversion as the texture importer writes it.

#include "FuzzSupport.h"

#include "core/BinaryBuffer.h"
#include "core/Compression.h"
#include "render/TextureCConvert.h"
#include "render/TextureImporter.h"

#include <image/image.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
texturec::Options OptionsOf(uint8_t bits, uint8_t formatByte)
{
    static const image::TextureFormat::Enum kFormats[] = {image::TextureFormat::Count, image::TextureFormat::RGBA8, image::TextureFormat::BC1,
                                                          image::TextureFormat::BC3,   image::TextureFormat::BC5,   image::TextureFormat::RGBA16F,
                                                          image::TextureFormat::R8,    image::TextureFormat::ASTC4x4};
    texturec::Options options;
    options.format = kFormats[formatByte & 7];
    options.quality = image::Quality::Fastest;
    options.mips = bits & 1;
    options.normalMap = bits & 2;
    options.equirect = (bits & 12) == 4;
    options.strip = (bits & 12) == 8;
    options.pma = bits & 16;
    options.sdf = (bits & 96) == 32;
    options.alphaTest = (bits & 96) == 64;
    if (bits & 128)
        options.maxSize = 8u + (formatByte >> 3);
    return options;
}

std::vector<qx_fuzz::Seed> MakeSeeds()
{
    const uint32_t w = 16, h = 8;
    std::vector<uint8_t> rgba(w * h * 4);
    for (size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = uint8_t(i * 29 + i / 8);
    std::vector<uint8_t> png;
    image::imageWritePng(png, w, h, w * 4, rgba.data(), image::TextureFormat::RGBA8, false, nullptr);
    std::vector<qx_fuzz::Seed> seeds;
    const uint8_t optionSets[][2] = {{0, 0}, {1, 1}, {1, 2}, {3, 4}, {4 | 1, 5}, {16, 6}, {32, 6}, {64 | 1, 3}, {128 | 1, (5 << 3) | 1}};
    for (const auto& set : optionSets)
    {
        qx_fuzz::Seed seed{"convert_" + std::to_string(seeds.size()), {0, set[0], set[1]}};
        seed.bytes.insert(seed.bytes.end(), png.begin(), png.end());
        seeds.push_back(std::move(seed));
    }
    // The blob of one conversion, as the importer writes it.
    image::Error err;
    if (image::ImageContainer* image = textureCConvert(nullptr, png.data(), uint32_t(png.size()), OptionsOf(1, 1), &err))
    {
        BinaryBuffer raw;
        raw.buffer.resize(image::kDescriptionSize + image->size);
        image::writeDescription(*image, raw.buffer.data());
        std::memcpy(raw.buffer.data() + image::kDescriptionSize, image->data, image->size);
        image::imageFree(image);
        BinaryBuffer compressed;
        if (Compression::Compress(raw, compressed))
        {
            qx_fuzz::Seed blob{"blob", {1}};
            blob.bytes.insert(blob.bytes.end(), compressed.buffer.begin(), compressed.buffer.end());
            seeds.push_back(std::move(blob));
        }
    }
    return seeds;
}
} // namespace

QX_FUZZ_INITIALIZE_WITH_SEEDS(&MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    if (data[0] & 1)
    {
        std::string damage;
        image::imageFree(ReadTextureLibraryBlob(std::vector<uint8_t>(data + 1, data + size), damage));
        return 0;
    }
    if (size < 3)
        return 0;
    const std::vector<uint8_t> source(data + 3, data + size);
    image::Error err;
    image::imageFree(textureCConvert(nullptr, source.data(), uint32_t(source.size()), OptionsOf(data[1], data[2]), &err));
    return 0;
}
