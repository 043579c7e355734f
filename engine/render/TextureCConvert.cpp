// The texture converter (see TextureCConvert.h): parse, fit the size, colour pre-pass,
// pass-through, cube maps from panoramas and strips, radiance, then level by level.

#include "render/TextureCConvert.h"

#include "core/TinyProfiler.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

using image::ImageContainer;
using image::ImageMip;
using image::TextureFormat;

namespace
{
/// Conversions started in this process (a counter, not state: it only grows).
std::atomic<uint64_t> g_conversionCount{0};
} // namespace

namespace texturec
{
// Works in place and leaves alpha as it is. With srgb set, colour is decoded, multiplied in linear
// light and encoded again, so white at alpha 0.5 becomes roughly 0.73; without it the product is
// taken directly and gives 0.5. A format without both a pack and an unpack function leaves the
// data untouched, with no error reported.
void imagePremultiplyAlpha(void* data, uint32_t width, uint32_t height, uint32_t depth, TextureFormat::Enum format, bool srgb)
{
    const image::PackFn pack = image::getPack(format);
    const image::UnpackFn unpack = image::getUnpack(format);
    if (!pack || !unpack)
        return;
    // The stride between texels in bytes, so this walk suits only formats whose texels fill whole
    // bytes and lie tightly packed, without row padding.
    const uint32_t bytes = image::getBitsPerPixel(format) / 8;
    uint8_t* texel = static_cast<uint8_t*>(data);
    const size_t count = size_t(width) * height * std::max<uint32_t>(1, depth);
    for (size_t i = 0; i < count; ++i, texel += bytes)
    {
        float rgba[4];
        unpack(rgba, texel);
        for (int c = 0; c < 3; ++c)
            rgba[c] = srgb ? image::toGamma(image::toLinear(rgba[c]) * rgba[3]) : rgba[c] * rgba[3];
        pack(texel, rgba);
    }
}

// Scales XYZ of each texel to unit length and carries the fourth component through. Source rows
// lie srcPitch bytes apart, while the destination is written tightly at 16 bytes a texel. It may
// run in place when srcPitch equals width * 16, which is how the normal map path calls it.
void imageRgba32fNormalize(void* dst, uint32_t width, uint32_t height, uint32_t srcPitch, const void* src)
{
    float* out = static_cast<float*>(dst);
    for (uint32_t y = 0; y < height; ++y)
    {
        const uint8_t* row = static_cast<const uint8_t*>(src) + size_t(y) * srcPitch;
        for (uint32_t x = 0; x < width; ++x, out += 4)
        {
            float v[4];
            // The texel is copied out before anything is written, so dst and src may be the same
            // memory; the copy also asks no float alignment of the source.
            std::memcpy(v, row + size_t(x) * 16, 16);
            const float lengthSq = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
            // The threshold is the smallest normal float. A shorter vector has no usable
            // direction, and a zero one would divide by zero, so it becomes (0, 0, 0) instead of
            // infinities or NaNs.
            const float inverse = lengthSq >= 1.1754944e-38f ? 1.0f / std::sqrt(lengthSq) : 0.0f;
            out[0] = v[0] * inverse;
            out[1] = v[1] * inverse;
            out[2] = v[2] * inverse;
            out[3] = v[3];
        }
    }
}
// Failed conversions are included, because textureCConvert counts before it parses. The relaxed
// load gives a correct number but orders no other memory, so it can't be used to tell that a
// conversion has finished.
uint64_t GetConversionCount()
{
    return g_conversionCount.load(std::memory_order_relaxed);
}
} // namespace texturec

namespace
{
// Lets unique_ptr hold containers, so the many early returns of textureCConvert release them
// through imageFree rather than delete.
struct ImageDeleter
{
    void operator()(ImageContainer* image) const { image::imageFree(image); }
};

// Rounds up to a multiple of block, which need not be a power of two, and never below minBlocks
// blocks. With block 4, 10 gives 13 / 4 * 4 = 12; with minBlocks 2, 1 gives 8.
uint32_t AlignUp(uint32_t value, uint32_t block, uint32_t minBlocks)
{
    return std::max((value + block - 1) / block * block, block * minBlocks);
}

// Rounds down to a multiple of block, but keeps at least minBlocks blocks: with block 4 and
// minBlocks 1, 10 gives 8, while 3 would give 0 and is raised to 4. The result can therefore be
// larger than value.
uint32_t AlignDown(uint32_t value, uint32_t block, uint32_t minBlocks) { return std::max(value / block * block, block * minBlocks); }

// Moves the three general quality levels to their normal map counterparts; any other value, such
// as one that is already a normal map level, passes through.
image::Quality::Enum NormalQuality(image::Quality::Enum quality)
{
    switch (quality)
    {
    case image::Quality::Highest: return image::Quality::NormalMapHighest;
    case image::Quality::Fastest: return image::Quality::NormalMapFastest;
    case image::Quality::Default: return image::Quality::NormalMapDefault;
    default: return quality;
    }
}

/// A buffer from the converter's allocator, freed when the scope ends.
class Buffer
{
public:
    // The memory is 16-byte aligned for float texels and starts zeroed. A failed allocation raises
    // no error here: Get() returns null, and the user of the buffer has to test it. m_allocator
    // must stay declared before m_data, since members are initialised in that order.
    Buffer(image::Allocator* allocator, size_t size) : m_allocator(allocator), m_data(static_cast<uint8_t*>(allocator->Alloc(size, 16)))
    {
        if (m_data)
            std::memset(m_data, 0, size);
    }
    ~Buffer() { m_allocator->Free(m_data); }
    // The destructor frees m_data, so a copy would free the same block twice.
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    uint8_t* Get() const { return m_data; }
    float* Floats() const { return reinterpret_cast<float*>(m_data); }

private:
    image::Allocator* m_allocator;
    uint8_t* m_data;
};

/// Rebuilds blue of two-channel normals (red and green holding X and Y in 0..1) and sets alpha 1.
void RebuildNormalZ(float* texels, size_t count)
{
    for (size_t i = 0; i < count; ++i, texels += 4)
    {
        // X and Y go from 0..1 to -1..1, and Z follows from the unit length. Red 0.8 and green 0.5
        // give x = 0.6, y = 0 and z = 0.8, stored as blue 0.9. Compressed X and Y can together
        // exceed length 1; the clamp to 0 then keeps the square root from returning NaN. Only the
        // positive Z is ever produced.
        const float x = texels[0] * 2.0f - 1.0f;
        const float y = texels[1] * 2.0f - 1.0f;
        texels[2] = std::sqrt(std::max(0.0f, 1.0f - x * x - y * y)) * 0.5f + 0.5f;
        texels[3] = 1.0f;
    }
}

/// Encodes every side and mip of source into a new container of format (the same sizes).
ImageContainer* EncodeAll(image::Allocator* allocator, const ImageContainer& source, TextureFormat::Enum format,
                          image::Quality::Enum quality, bool srgb, image::Error* err)
{
    // The new container gets a mip chain only if the source has more than one level. The caller
    // owns the result and frees it with imageFree.
    ImageContainer* output = image::imageAlloc(allocator, format, uint16_t(source.width), uint16_t(source.height), uint16_t(source.depth),
                                               source.numLayers, source.cubeMap, source.numMips > 1);
    if (!output)
    {
        err->setError("texturec: out of memory");
        return nullptr;
    }
    // A side is one face of one layer: a cube map with 2 layers has 12 sides, a plain image with 1
    // layer has 1.
    const uint32_t sides = uint32_t(source.numLayers) * (source.cubeMap ? 6u : 1u);
    for (uint32_t side = 0; side < sides && err->isOk(); ++side)
        for (uint8_t lod = 0; lod < output->numMips && err->isOk(); ++lod)
        {
            ImageMip srcMip;
            ImageMip dstMip;
            if (!image::imageGetRawData(source, uint16_t(side), lod, source.data, source.size, srcMip) ||
                !image::imageGetRawData(*output, uint16_t(side), lod, output->data, output->size, dstMip))
            {
                // The break leaves only the loop over levels; the loop over sides ends because its
                // condition sees the error just set.
                err->setError("texturec: damaged image layout");
                break;
            }
            // Each level halves the size but stops at 1 texel: a 256x4 image has 32x1 at lod 3,
            // where 4 >> 3 alone would give 0. The destination pointer is const only because
            // ImageMip is shared with reading; it points into output, which this function owns.
            image::imageEncode(allocator, const_cast<uint8_t*>(dstMip.data), srcMip.data, source.format,
                               std::max<uint32_t>(1, source.width >> lod), std::max<uint32_t>(1, source.height >> lod), srcMip.depth, format,
                               quality, err, srgb);
        }
    // After an error output holds only some of its levels, so it is freed here and not handed on.
    if (!err->isOk())
    {
        image::imageFree(output);
        return nullptr;
    }
    return output;
}
} // namespace

// Returns a container the caller must free with imageFree, or null on failure with the reason in
// err. A null err or allocator is allowed and replaced by a local or default one. The image
// travels in input, which the colour pre-pass and the cube map step replace with a new container,
// so later steps must read size and layout from input and not from values taken earlier.
ImageContainer* textureCConvert(image::Allocator* allocator, const void* inputData, uint32_t inputSize, const texturec::Options& options,
                                image::Error* err)
{
    QX_PROFILE_FUNCTION();
    g_conversionCount.fetch_add(1, std::memory_order_relaxed);
    image::Error localError;
    err = err ? err : &localError;
    allocator = allocator ? allocator : image::getDefaultAllocator();

    // 1. Parse, keeping the source's format.
    std::unique_ptr<ImageContainer, ImageDeleter> input(image::imageParse(allocator, inputData, inputSize, TextureFormat::Count, err));
    if (!input || !err->isOk())
    {
        // A parser that fails without setting an error still gets one here, so a caller who looks
        // only at err notices the failure. An error the parser did set is kept.
        if (err->isOk())
            err->setError("texturec: cannot parse the input image");
        return nullptr;
    }
    // Remembered now because the pre-pass can replace input by an RGBA32F image. The BC5 test
    // after it and the choice between byte and float paths still need the format that was read.
    const TextureFormat::Enum sourceFormat = input->format;

    // 2. Output format.
    const TextureFormat::Enum outputFormat =
        options.sdf ? TextureFormat::R8 : (options.format == TextureFormat::Count ? input->format : options.format);
    // The signed distance option forces R8 whatever format was asked for, and a format of Count
    // means keeping the source's own. An image in an invalid format stops here, before its block
    // size is looked up.
    if (!image::isValid(outputFormat))
    {
        err->setError("texturec: %u is not a texture format", uint32_t(outputFormat));
        return nullptr;
    }
    const image::ImageBlockInfo& block = image::getBlockInfo(outputFormat);

    // 3. Output size.
    uint32_t width = AlignUp(input->width, block.blockWidth, block.minBlockX);
    uint32_t height = AlignUp(input->height, block.blockHeight, block.minBlockY);
    uint32_t depth = input->depth;
    if (options.mips && options.mipSkip != 0)
        for (uint32_t i = 0; i < options.mipSkip; ++i)
        {
            // Every step rounds up to whole blocks again, not just the last. With 4x4 blocks and
            // two skipped levels, 100 becomes 50, rounded to 52, then 26, rounded to 28. Without
            // options.mips nothing is skipped.
            width = AlignUp(width / 2, block.blockWidth, block.minBlockX);
            height = AlignUp(height / 2, block.blockHeight, block.minBlockY);
            depth = std::max<uint32_t>(1, depth / 2);
        }

    // 4. Fit to the size limit.
    const uint32_t maxSize = std::max<uint32_t>(1, options.maxSize);
    if (options.equirect)
    {
        if (depth != 1 || height != width / 2)
        {
            err->setError("Input image format is not equirectangular projection.");
            return nullptr;
        }
        if (maxSize < height)
        {
            // The 2:1 shape is kept: a 4096x2048 panorama under a limit of 512 becomes 2048x1024.
            width = 4 * maxSize;
            height = 2 * maxSize;
        }
    }
    else if (options.strip)
    {
        // Six square faces lie side by side or stacked, so one side must be exactly six times the
        // other. The test uses the size after block rounding and mip skipping, so those steps can
        // turn a valid strip into a rejected one.
        const bool horizontal = width == 6 * height;
        const bool vertical = height == 6 * width;
        if (depth != 1 || !(horizontal || vertical))
        {
            err->setError("Input image format is not horizontal or vertical strip.");
            return nullptr;
        }
        // Six faces of maxSize, counted in 64 bits: a large limit must not wrap around.
        const uint64_t sixFaces = uint64_t(maxSize) * 6;
        if (horizontal)
        {
            // Height and width reach their limits together because width is six times height:
            // 6144x1024 with a limit of 256 becomes 1536x256, still a strip.
            height = std::min(height, maxSize);
            width = uint32_t(std::min<uint64_t>(width, sixFaces));
        }
        else
        {
            width = std::min(width, maxSize);
            height = uint32_t(std::min<uint64_t>(height, sixFaces));
        }
    }
    else if (width > maxSize || height > maxSize || depth > maxSize)
    {
        // The products below are taken in 64 bits, since a side times the limit can pass 32 bits:
        // 65536 * 65536 is already 2^32.
        const uint64_t w = width;
        const uint64_t h = height;
        const uint64_t d = depth;
        if (d > w && d > h)
        {
            width = uint32_t(w * maxSize / d);
            height = uint32_t(h * maxSize / d);
            depth = maxSize;
        }
        else if (w > h)
        {
            // The longest side gets the limit and the others shrink in proportion: 4000x1000 with
            // a limit of 1024 becomes 1024x256. The old width must be used for both divisions,
            // which is why they read the 64-bit copies. Equal width and height fall to the last
            // branch, with the same result.
            height = uint32_t(h * maxSize / w);
            depth = uint32_t(d * maxSize / w);
            width = maxSize;
        }
        else
        {
            width = uint32_t(w * maxSize / h);
            depth = uint32_t(d * maxSize / h);
            height = maxSize;
        }
        // A flat image keeps one slice however small the scale.
        depth = std::max<uint32_t>(1, depth);
        // Rounding goes down here so that the limit still holds: with 4x4 blocks a limit of 510
        // gives 508, where rounding up would give 512. Only the minimum block count can push a
        // tiny side back up.
        width = AlignDown(width, block.blockWidth, block.minBlockX);
        height = AlignDown(height, block.blockHeight, block.minBlockY);
    }
    // Containers take their sizes as uint16_t, and the casts below would wrap silently: 65536
    // would become 0.
    if (width > 65535 || height > 65535 || depth > 65535)
    {
        err->setError("texturec: output size %ux%ux%u is too large", width, height, depth);
        return nullptr;
    }

    // 5. The path.
    if (options.sdf)
    {
        // Distance fields keep the source's size, which undoes the block rounding, mip skipping
        // and size limit above. It must come before sizeChanged is computed, so that no resize is
        // started for them.
        width = input->width;
        height = input->height;
        depth = input->depth;
    }
    // Pass-through is chosen only if the size stays, the presence of mips already matches
    // options.mips, and no option that works on the texels or the layout is set. Any new option of
    // that kind has to be added to this test, or it would be ignored on that path.
    const bool sizeChanged = width != input->width || height != input->height;
    const bool passThrough = !sizeChanged && options.mips == (input->numMips > 1) && !options.sdf && !options.alphaTest &&
                             !options.normalMap && !options.equirect && !options.strip && !options.iqa && !options.pma &&
                             options.radiance == image::LightingModel::Count;

    // 6. Colour pre-pass.
    if (!options.sdf && (sizeChanged || options.linearIn != options.linearOut))
    {
        std::unique_ptr<ImageContainer, ImageDeleter> rgba32f(image::imageConvert(allocator, TextureFormat::RGBA32F, *input, false));
        if (!rgba32f)
        {
            err->setError("texturec: cannot decode %s", image::getName(input->format));
            return nullptr;
        }
        // Resizing averages neighbouring texels, which is right only for linear light, so encoded
        // input is decoded first and encoded again after the resize if the output wants it. Both
        // steps must stay on their side of the resize.
        if (!options.linearIn)
            image::imageRgba32fToLinear(rgba32f.get());
        if (sizeChanged)
        {
            std::unique_ptr<ImageContainer, ImageDeleter> resized(image::imageAlloc(allocator, TextureFormat::RGBA32F, uint16_t(width),
                                                                                    uint16_t(height), uint16_t(depth), input->numLayers,
                                                                                    input->cubeMap, false));
            if (!resized || !image::imageResizeRgba32fLinear(resized.get(), rgba32f.get()))
            {
                err->setError("texturec: resize to %ux%u failed", width, height);
                return nullptr;
            }
            rgba32f = std::move(resized);
        }
        if (!options.linearOut)
            image::imageRgba32fToGamma(rgba32f.get());
        // Uncompressed images return to their own format. Compressed ones stay in RGBA32F, which
        // avoids a lossy encode in the middle of the conversion.
        const TextureFormat::Enum workingFormat = image::isCompressed(input->format) ? TextureFormat::RGBA32F : input->format;
        std::unique_ptr<ImageContainer, ImageDeleter> working(image::imageConvert(allocator, workingFormat, *rgba32f));
        if (!working)
        {
            err->setError("texturec: cannot convert to %s", image::getName(workingFormat));
            return nullptr;
        }
        // The converted container is a new one, so the source's alpha flag has to be carried over
        // before input is replaced; the result's own flag is taken from it at the end.
        working->hasAlpha = input->hasAlpha;
        input = std::move(working);
        // A BC5 source is RGBA32F by now, so the later test for a BC5 working format can't catch
        // it and Z must be rebuilt here. At 16 bytes a texel, size / 16 is the number of texels.
        if (sourceFormat == TextureFormat::BC5 && options.normalMap)
            RebuildNormalZ(static_cast<float*>(input->data), input->size / 16);
    }
    const TextureFormat::Enum workingFormat = input->format;
    const bool workingSrgb = !options.linearOut;

    ImageContainer* output = nullptr;
    if (passThrough)
    {
        // 7. Pass-through: encode or convert every level as it stands.
        if (workingFormat == outputFormat)
            output = image::imageAlloc(allocator, outputFormat, uint16_t(input->width), uint16_t(input->height), uint16_t(input->depth),
                                       input->numLayers, input->cubeMap, input->numMips > 1, input->data);
        else if (image::isCompressed(outputFormat))
            output = EncodeAll(allocator, *input, outputFormat, options.quality, workingSrgb, err);
        else
            output = image::imageConvert(allocator, outputFormat, *input, true);
        // EncodeAll reports its own error, while the other two routes may return null without one.
        // The general message is set only when nothing more exact is there.
        if (!output)
        {
            if (err->isOk())
                err->setError("texturec: cannot convert %s to %s", image::getName(workingFormat), image::getName(outputFormat));
            return nullptr;
        }
    }
    else
    {
        // 8. Cube maps from panoramas and strips.
        if (options.equirect || options.strip)
        {
            std::unique_ptr<ImageContainer, ImageDeleter> rgba32f(image::imageConvert(allocator, TextureFormat::RGBA32F, *input, false));
            if (!rgba32f)
            {
                err->setError("texturec: cannot decode %s", image::getName(input->format));
                return nullptr;
            }
            // The shape decides, not the option: a strip is 6:1 or 1:6 and so can't pass the 2:1
            // test of a panorama.
            std::unique_ptr<ImageContainer, ImageDeleter> cube(rgba32f->width == 2 * rgba32f->height
                                                                   ? image::imageCubemapFromLatLongRgba32F(allocator, *rgba32f, true, err)
                                                                   : image::imageCubemapFromStripRgba32F(allocator, *rgba32f, err));
            if (!cube)
                return nullptr;
            const TextureFormat::Enum cubeFormat = image::isCompressed(workingFormat) ? TextureFormat::RGBA32F : workingFormat;
            std::unique_ptr<ImageContainer, ImageDeleter> converted(image::imageConvert(allocator, cubeFormat, *cube));
            if (!converted)
            {
                err->setError("texturec: cannot convert the cube map to %s", image::getName(cubeFormat));
                return nullptr;
            }
            input = std::move(converted);
        }

        if (options.radiance != image::LightingModel::Count)
        {
            // 9. Radiance.
            ImageContainer* filtered = image::imageCubemapRadianceFilter(allocator, *input, options.radiance, err);
            if (!filtered)
                return nullptr;
            // The filter's result becomes the output directly when RGBA32F is wanted. Otherwise it
            // is only an intermediate held by a raw pointer, and must be freed before the null
            // check that may return.
            if (outputFormat == TextureFormat::RGBA32F)
                output = filtered;
            else
            {
                output = EncodeAll(allocator, *filtered, outputFormat, options.quality, workingSrgb, err);
                image::imageFree(filtered);
                if (!output)
                    return nullptr;
            }
        }
        else
        {
            // 10. Level by level.
            output = image::imageAlloc(allocator, outputFormat, uint16_t(input->width), uint16_t(input->height), uint16_t(input->depth),
                                       input->numLayers, input->cubeMap, options.mips);
            if (!output)
            {
                err->setError("texturec: out of memory");
                return nullptr;
            }
            const uint32_t w = input->width;
            const uint32_t h = input->height;
            const uint32_t d = input->depth;
            // Counted in size_t because buffer sizes multiply it further: 16384x16384 at 16 bytes
            // a texel is 2^32 bytes, which no longer fits 32 bits.
            const size_t texels = size_t(w) * h * d;
            const uint32_t sides = uint32_t(input->numLayers) * (input->cubeMap ? 6u : 1u);
            const bool eightBit = image::isCompressed(workingFormat) || image::getBlockInfo(sourceFormat).rBits == 8;
            for (uint32_t side = 0; side < sides && err->isOk(); ++side)
            {
                ImageMip srcMip;
                ImageMip dstMip;
                if (!image::imageGetRawData(*input, uint16_t(side), 0, input->data, input->size, srcMip))
                    continue;
                image::imageGetRawData(*output, uint16_t(side), 0, output->data, output->size, dstMip);
                // Gives the place in output where a level of the current side is written. It
                // captures side by reference and is therefore valid only within this pass of the
                // loop.
                auto levelTarget = [&](uint8_t lod) -> uint8_t* {
                    ImageMip mip;
                    image::imageGetRawData(*output, uint16_t(side), lod, output->data, output->size, mip);
                    return const_cast<uint8_t*>(mip.data);
                };

                if (options.normalMap)
                {
                    // normals holds the chain as vectors in -1..1, and encoded receives each level
                    // in 0..1 for the encoder. Keeping them apart means each level is made from
                    // float vectors and not from already quantised texels.
                    Buffer normals(allocator, texels * 16);
                    Buffer encoded(allocator, texels * 16);
                    if (!normals.Get() || !encoded.Get() ||
                        !image::imageDecodeToRgba32f(allocator, normals.Get(), srcMip.data, w, h, d, w * 16, workingFormat))
                    {
                        err->setError("texturec: cannot decode %s", image::getName(workingFormat));
                        break;
                    }
                    float* n = normals.Floats();
                    if (workingFormat == TextureFormat::BC5)
                        RebuildNormalZ(n, texels);
                    for (size_t i = 0; i < texels; ++i)
                    {
                        // The flip is done while green is still in 0..1, so it must come before
                        // the remapping: 0.75 becomes 0.25, which is y going from 0.5 to -0.5. The
                        // rebuilt Z is unaffected, as it depends only on the square of y.
                        if (options.flipY)
                            n[i * 4 + 1] = 1.0f - n[i * 4 + 1];
                        for (int c = 0; c < 4; ++c)
                            n[i * 4 + c] = n[i * 4 + c] * 2.0f - 1.0f;
                    }
                    // Slices follow each other in memory, so the volume is treated as one image of
                    // height h * d. Source and destination are the same buffer, which the tight
                    // pitch of w * 16 allows.
                    texturec::imageRgba32fNormalize(n, w, h * d, w * 16, n);
                    const image::Quality::Enum quality = NormalQuality(options.quality);
                    image::imageRgba32f11to01(encoded.Get(), w, h, d, w * 16, n);
                    image::imageEncodeFromRgba32f(allocator, const_cast<uint8_t*>(dstMip.data), encoded.Get(), w, h, d, outputFormat, quality,
                                                  err, false);
                    uint32_t lw = w;
                    uint32_t lh = h;
                    for (uint8_t lod = 1; lod < output->numMips && err->isOk(); ++lod)
                    {
                        QX_PROFILE_SCOPE("lod generation");
                        {
                            QX_PROFILE_SCOPE("imageRgba32fDownsample2x2NormalMap");
                            // Halves the level in place, with the new rows packed at the smaller
                            // pitch. lw and lh must still hold the old size here and are halved
                            // only afterwards, for the encode. An 8x2 map goes to 4x1, 2x1 and
                            // 1x1.
                            image::imageRgba32fDownsample2x2NormalMap(n, lw, lh, lw * 16, std::max<uint32_t>(1, lw / 2) * 16, n);
                        }
                        lw = std::max<uint32_t>(1, lw / 2);
                        lh = std::max<uint32_t>(1, lh / 2);
                        image::imageRgba32f11to01(encoded.Get(), lw, lh, 1, lw * 16, n);
                        image::imageEncodeFromRgba32f(allocator, levelTarget(lod), encoded.Get(), lw, lh, 1, outputFormat, quality, err, false);
                    }
                }
                else if (eightBit && options.sdf)
                {
                    Buffer r8(allocator, size_t(w) * h);
                    if (!r8.Get() || !image::imageDecodeToR8(allocator, r8.Get(), srcMip.data, w, h, w, workingFormat))
                    {
                        err->setError("texturec: cannot decode %s", image::getName(workingFormat));
                        break;
                    }
                    // Writes straight into level 0 of the output, which works because the distance
                    // option has forced the output format to R8: one byte a texel, w bytes a row.
                    image::imageMakeDist(const_cast<uint8_t*>(dstMip.data), w, h, w, r8.Get(), w, options.edge);
                    if (options.mips)
                    {
                        Buffer rgba(allocator, size_t(w) * h * 4);
                        // The distances are read as A8 so that they land in the alpha channel, the
                        // one the coverage functions measure and scale. The smaller levels are
                        // later encoded as A8 too, which has the same one byte a texel as the R8
                        // output.
                        image::imageConvert(allocator, rgba.Get(), TextureFormat::RGBA8, dstMip.data, TextureFormat::A8, w, h, 1);
                        const float coverage = image::imageAlphaTestCoverage(TextureFormat::RGBA8, w, h, w * 4, rgba.Get(), options.edge);
                        uint32_t lw = w;
                        uint32_t lh = h;
                        for (uint8_t lod = 1; lod < output->numMips && err->isOk(); ++lod)
                        {
                            QX_PROFILE_SCOPE("lod generation");
                            {
                                QX_PROFILE_SCOPE("imageRgba8Downsample2x2");
                                image::imageRgba8Downsample2x2(rgba.Get(), lw, lh, 1, lw * 4, std::max<uint32_t>(1, lw / 2) * 4, rgba.Get());
                            }
                            lw = std::max<uint32_t>(1, lw / 2);
                            lh = std::max<uint32_t>(1, lh / 2);
                            image::imageScaleAlphaToCoverage(TextureFormat::RGBA8, lw, lh, lw * 4, rgba.Get(), coverage, options.edge);
                            image::imageEncodeFromRgba8(allocator, levelTarget(lod), rgba.Get(), lw, lh, 1, TextureFormat::A8, options.quality,
                                                        err);
                        }
                    }
                }
                else if (eightBit)
                {
                    // The chain is made from the unpremultiplied level; each level is premultiplied
                    // once, in the second buffer, just before it is encoded.
                    Buffer rgba(allocator, texels * 4);
                    Buffer premultiplied(allocator, texels * 4);
                    if (!rgba.Get() || !premultiplied.Get() ||
                        !image::imageDecodeToRgba8(allocator, rgba.Get(), srcMip.data, w, h * d, w * 4, workingFormat))
                    {
                        err->setError("texturec: cannot decode %s", image::getName(workingFormat));
                        break;
                    }
                    const float coverage =
                        options.alphaTest ? image::imageAlphaTestCoverage(TextureFormat::RGBA8, w, h, w * 4, rgba.Get(), options.edge) : 0.0f;
                    std::vector<uint8_t> reference;
                    // Kept aside because the mip loop below halves rgba in place and destroys
                    // level 0, which the quality score needs at the end.
                    if (options.iqa)
                        reference.assign(rgba.Get(), rgba.Get() + size_t(w) * h * 4);
                    auto encodeLevel = [&](uint8_t* target, uint32_t lw, uint32_t lh, uint32_t ld) {
                        const uint8_t* source = rgba.Get();
                        if (options.pma)
                        {
                            std::memcpy(premultiplied.Get(), rgba.Get(), size_t(lw) * lh * ld * 4);
                            texturec::imagePremultiplyAlpha(premultiplied.Get(), lw, lh, ld, TextureFormat::RGBA8, workingSrgb);
                            source = premultiplied.Get();
                        }
                        image::imageEncodeFromRgba8(allocator, target, source, lw, lh, ld, outputFormat, options.quality, err, workingSrgb);
                    };
                    encodeLevel(const_cast<uint8_t*>(dstMip.data), w, h, d);
                    uint32_t lw = w;
                    uint32_t lh = h;
                    uint32_t ld = d;
                    for (uint8_t lod = 1; lod < output->numMips && err->isOk(); ++lod)
                    {
                        QX_PROFILE_SCOPE("lod generation");
                        {
                            QX_PROFILE_SCOPE("imageRgba8Downsample2x2");
                            image::imageRgba8Downsample2x2(rgba.Get(), lw, lh, ld, lw * 4, std::max<uint32_t>(1, lw / 2) * 4, rgba.Get());
                        }
                        lw = std::max<uint32_t>(1, lw / 2);
                        lh = std::max<uint32_t>(1, lh / 2);
                        ld = std::max<uint32_t>(1, ld / 2);
                        // Averaging can pull alpha below the edge, so cut-out shapes would thin
                        // out in the smaller levels. Alpha is scaled to bring back the coverage
                        // measured on level 0. This happens in rgba itself, so the next level
                        // starts from the scaled alpha.
                        if (options.alphaTest)
                            image::imageScaleAlphaToCoverage(TextureFormat::RGBA8, lw, lh, lw * 4, rgba.Get(), coverage, options.edge);
                        encodeLevel(levelTarget(lod), lw, lh, ld);
                    }
                    if (options.iqa && err->isOk())
                    {
                        std::vector<uint8_t> result(size_t(w) * h * 4);
                        // Prints one score to standard output for each side, comparing the first
                        // slice of level 0 with its decoded result. If the decode fails, nothing
                        // is printed and the conversion still succeeds.
                        if (image::imageDecodeToRgba8(allocator, result.data(), dstMip.data, w, h, w * 4, outputFormat))
                            std::printf("%f\n", double(image::imageQualityRgba8(reference.data(), result.data(), w, h)));
                    }
                }
                else
                {
                    // Float sources. The chain is made in linear colour; only an sRGB working image
                    // is decoded before and encoded again after.
                    Buffer chain(allocator, texels * 16);
                    Buffer encoded(allocator, texels * 16);
                    if (!chain.Get() || !encoded.Get() ||
                        !image::imageDecodeToRgba32f(allocator, chain.Get(), srcMip.data, w, h, d, w * 16, workingFormat))
                    {
                        err->setError("texturec: cannot decode %s", image::getName(workingFormat));
                        break;
                    }
                    // Level 0 is encoded from a copy in the working encoding, so chain stays
                    // unpremultiplied for the smaller levels and goes through no gamma round trip
                    // first.
                    std::memcpy(encoded.Get(), chain.Get(), texels * 16);
                    if (options.pma)
                        texturec::imagePremultiplyAlpha(encoded.Get(), w, h, d, TextureFormat::RGBA32F, workingSrgb);
                    image::imageEncodeFromRgba32f(allocator, const_cast<uint8_t*>(dstMip.data), encoded.Get(), w, h, d, outputFormat,
                                                  options.quality, err, workingSrgb);
                    if (output->numMips > 1 && err->isOk())
                    {
                        if (workingSrgb)
                            image::imageRgba32fToLinear(chain.Get(), w, h, d, w * 16, chain.Get());
                        uint32_t lw = w;
                        uint32_t lh = h;
                        uint32_t ld = d;
                        for (uint8_t lod = 1; lod < output->numMips && err->isOk(); ++lod)
                        {
                            QX_PROFILE_SCOPE("lod generation");
                            {
                                QX_PROFILE_SCOPE("imageRgba32fLinearDownsample2x2");
                                image::imageRgba32fLinearDownsample2x2(chain.Get(), lw, lh, ld, lw * 16, chain.Get());
                            }
                            lw = std::max<uint32_t>(1, lw / 2);
                            lh = std::max<uint32_t>(1, lh / 2);
                            ld = std::max<uint32_t>(1, ld / 2);
                            const size_t count = size_t(lw) * lh * ld;
                            std::memcpy(encoded.Get(), chain.Get(), count * 16);
                            if (options.pma)
                                texturec::imagePremultiplyAlpha(encoded.Get(), lw, lh, ld, TextureFormat::RGBA32F, false);
                            if (workingSrgb)
                                image::imageRgba32fToGamma(encoded.Get(), lw, lh, ld, lw * 16, encoded.Get());
                            image::imageEncodeFromRgba32f(allocator, levelTarget(lod), encoded.Get(), lw, lh, ld, outputFormat, options.quality,
                                                          err, workingSrgb);
                        }
                    }
                }
            }
        }
    }

    // 11. Result.
    if (!err->isOk())
    {
        // Errors inside the level loops only end those loops, so a partly filled output arrives
        // here and is freed.
        image::imageFree(output);
        return nullptr;
    }
    output->srgb = !options.linearOut;
    // The flag needs both an output format that can store alpha and an input marked as having it;
    // an opaque source stays marked opaque even in a format with an alpha channel.
    output->hasAlpha = image::supportsAlpha(outputFormat) && input->hasAlpha;
    return output;
}
