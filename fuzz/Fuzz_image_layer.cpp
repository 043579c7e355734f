// The image layer's readers (PNG, TGA, JPG, HDR through stb_image, our DDS reader, EXR), then
// a conversion of what they read to RGBA8 and a resize. Seeds: the layer's PNG and DDS
// writers and stb_image_write's TGA, JPG and HDR forms.

#include "FuzzSupport.h"

#include <image/image.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <vector>

namespace
{
// The write callback for stb_image_write, with the seed's byte vector as context. It appends
// because one picture may arrive in several pieces.
void Append(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

std::vector<qx_fuzz::Seed> MakeSeeds()
{
    const uint32_t w = 8, h = 6;
    std::vector<uint8_t> rgba(w * h * 4);
    for (size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = uint8_t(i * 37 + i / 4);
    // The bytes are widened without scaling, so the HDR seed holds values from 0 to 255 rather
    // than 0 to 1.
    std::vector<float> floats(rgba.begin(), rgba.end());
    std::vector<qx_fuzz::Seed> seeds(6);
    seeds[0].name = "picture.png";
    image::imageWritePng(seeds[0].bytes, w, h, w * 4, rgba.data(), image::TextureFormat::RGBA8, false, nullptr);
    image::ImageContainer* container = image::imageAlloc(nullptr, image::TextureFormat::RGBA8, uint16_t(w), uint16_t(h), 1, 1, false, true);
    std::copy(rgba.begin(), rgba.end(), static_cast<uint8_t*>(container->data));
    seeds[1].name = "picture.dds";
    image::imageWriteDds(seeds[1].bytes, *container, nullptr);
    // When there is no BC1 result, slot 2 keeps its empty name and WriteSeedsWhenAsked passes over
    // it.
    if (image::ImageContainer* bc1 = image::imageConvert(nullptr, image::TextureFormat::BC1, *container))
    {
        seeds[2].name = "picture_bc1.dds";
        image::imageWriteDds(seeds[2].bytes, *bc1, nullptr);
        image::imageFree(bc1);
    }
    // Freed only here, since both the plain DDS writer and the BC1 conversion read from it.
    image::imageFree(container);
    seeds[3].name = "picture.tga";
    stbi_write_tga_to_func(Append, &seeds[3].bytes, int(w), int(h), 4, rgba.data());
    seeds[4].name = "picture.jpg";
    stbi_write_jpg_to_func(Append, &seeds[4].bytes, int(w), int(h), 4, rgba.data(), 80);
    seeds[5].name = "picture.hdr";
    stbi_write_hdr_to_func(Append, &seeds[5].bytes, int(w), int(h), 4, floats.data());
    return seeds;
}
} // namespace

QX_FUZZ_INITIALIZE_WITH_SEEDS(&MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes(data, data + size);
    image::Error err;
    image::ImageContainer* parsed = image::imageParse(nullptr, bytes.data(), uint32_t(bytes.size()), image::TextureFormat::Count, &err);
    if (!parsed)
        return 0;
    // Bigger pictures are parsed and freed but not converted, which bounds the time and memory of
    // a run: at 16 bytes per RGBA32F texel, 256 x 256 already takes 1 MiB per layer.
    if (parsed->width * parsed->height <= 256 * 256)
    {
        if (image::ImageContainer* rgba8 = image::imageConvert(nullptr, image::TextureFormat::RGBA8, *parsed, false))
            image::imageFree(rgba8);
        if (image::ImageContainer* linear = image::imageConvert(nullptr, image::TextureFormat::RGBA32F, *parsed, false))
        {
            // The two axes shrink by different factors, and the + 1 keeps each at least 1: 8 x 6
            // becomes 3 x 4, and 1 x 1 stays 1 x 1. Layer count and cube flag are carried over
            // from the source.
            image::ImageContainer* smaller = image::imageAlloc(nullptr, image::TextureFormat::RGBA32F, uint16_t(linear->width / 3 + 1),
                                                               uint16_t(linear->height / 2 + 1), 1, linear->numLayers, linear->cubeMap, false);
            if (smaller)
                image::imageResizeRgba32fLinear(smaller, linear);
            image::imageFree(smaller);
            image::imageFree(linear);
        }
    }
    // Reached for pictures of every size, so the parsed image is released whether or not it was
    // converted.
    image::imageFree(parsed);
    return 0;
}
