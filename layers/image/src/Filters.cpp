// Filters: sRGB transfer, linear resize (a separable triangle filter of our own), the 2x2 downsamplers, normal-map
// helpers, cube maps from panoramas and strips, the GGX radiance prefilter, alpha-test
// coverage, the SSIM quality figure and distance fields.

#include "ImageInternal.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace image
{
namespace
{
constexpr float kPi = 3.14159265358979323846f;

// The pitch is in bytes and may exceed width * 16, so the row step is done on a byte pointer
// before the cast. A texel is four floats, 16 bytes.
const float* TexelF(const void* base, uint32_t pitch, uint32_t x, uint32_t y)
{
    return reinterpret_cast<const float*>(static_cast<const uint8_t*>(base) + size_t(y) * pitch + size_t(x) * 16);
}

struct Vec3
{
    float x, y, z;
};

// A zero vector has no direction; it becomes +Z here so that callers get a unit vector instead of
// a division by zero.
Vec3 Normalize(Vec3 v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 0.0f ? Vec3{v.x / length, v.y / length, v.z / length} : Vec3{0.0f, 0.0f, 1.0f};
}

/// Direction through texel centre (u, v in -1..1, v down) of a cube face (+X, -X, +Y, -Y, +Z, -Z).
Vec3 FaceDirection(uint32_t face, float u, float v)
{
    // This mapping and DirectionToFace are inverses and must change together, or a filtered cube
    // would read its source faces rotated or mirrored. The centre of face 0 (u = v = 0) gives (1,
    // 0, 0).
    switch (face)
    {
    case 0: return Normalize({1.0f, -v, -u});
    case 1: return Normalize({-1.0f, -v, u});
    case 2: return Normalize({u, 1.0f, v});
    case 3: return Normalize({u, -1.0f, -v});
    case 4: return Normalize({u, -v, 1.0f});
    default: return Normalize({-u, -v, -1.0f});
    }
}

/// The face and face coordinates (0..1) a direction hits.
void DirectionToFace(Vec3 d, uint32_t& face, float& s, float& t)
{
    // The direction need not have unit length, because the division by the major axis cancels it,
    // but it must not be zero.
    const float ax = std::fabs(d.x);
    const float ay = std::fabs(d.y);
    const float az = std::fabs(d.z);
    float u;
    float v;
    float major;
    // The largest component picks the face, with ties going to x and then y. The other two are
    // therefore no larger than major, which keeps s and t within 0..1.
    if (ax >= ay && ax >= az)
    {
        major = ax;
        face = d.x > 0.0f ? 0 : 1;
        u = d.x > 0.0f ? -d.z : d.z;
        v = -d.y;
    }
    else if (ay >= az)
    {
        major = ay;
        face = d.y > 0.0f ? 2 : 3;
        u = d.x;
        v = d.y > 0.0f ? d.z : -d.z;
    }
    else
    {
        major = az;
        face = d.z > 0.0f ? 4 : 5;
        u = d.z > 0.0f ? d.x : -d.x;
        v = -d.y;
    }
    // Maps -1..1 to 0..1. For d = (2, 0, 1) the face is 0, u is -1, major is 2, so s = (-0.5 + 1)
    // / 2 = 0.25 and t = 0.5.
    s = (u / major + 1.0f) * 0.5f;
    t = (v / major + 1.0f) * 0.5f;
}

/// Bilinear sample of a dense RGBA32F image with clamped (y) and wrapped (x when wrapX) edges.
void SampleBilinear(const float* image, uint32_t width, uint32_t height, float x, float y, bool wrapX, float* out)
{
    // Texel centres lie at half coordinates, so x = 0.5 must hit column 0 exactly. After the shift
    // the integer part names the left texel and the fraction is the weight of the right one.
    x -= 0.5f;
    y -= 0.5f;
    const float fx = std::floor(x);
    const float fy = std::floor(y);
    const float ax = x - fx;
    const float ay = y - fy;
    auto column = [&](int64_t c) -> uint32_t {
        // The remainder of a negative number is negative in C++, hence the added width: column -1
        // of 8 gives -1 + 8 = 7, the texel across the seam.
        if (wrapX)
            return uint32_t(((c % int64_t(width)) + int64_t(width)) % int64_t(width));
        return uint32_t(std::clamp<int64_t>(c, 0, int64_t(width) - 1));
    };
    auto row = [&](int64_t r) -> uint32_t { return uint32_t(std::clamp<int64_t>(r, 0, int64_t(height) - 1)); };
    // The neighbours go through column and row separately, so at an edge both may name the same
    // texel, or with wrapping the opposite one.
    const uint32_t x0 = column(int64_t(fx));
    const uint32_t x1 = column(int64_t(fx) + 1);
    const uint32_t y0 = row(int64_t(fy));
    const uint32_t y1 = row(int64_t(fy) + 1);
    for (int c = 0; c < 4; ++c)
    {
        const float top = image[(size_t(y0) * width + x0) * 4 + c] * (1.0f - ax) + image[(size_t(y0) * width + x1) * 4 + c] * ax;
        const float bottom = image[(size_t(y1) * width + x0) * 4 + c] * (1.0f - ax) + image[(size_t(y1) * width + x1) * 4 + c] * ax;
        out[c] = top * (1.0f - ay) + bottom * ay;
    }
}

/// Box downsample by 2 in x, y and z of dense float texels read through a loader.
template <class Load, class Store>
void Downsample(uint32_t width, uint32_t height, uint32_t depth, Load load, Store store)
{
    // Sizes round down but stay at least 1, so 5 texels give 2 and 1 stays 1. Callers that compute
    // the destination layout themselves use the same formula.
    const uint32_t dw = std::max<uint32_t>(1, width / 2);
    const uint32_t dh = std::max<uint32_t>(1, height / 2);
    const uint32_t dd = std::max<uint32_t>(1, depth / 2);
    // A flat image reads one slice, so it averages 4 texels; a volume averages 8.
    const uint32_t zs = depth > 1 ? 2 : 1;
    for (uint32_t z = 0; z < dd; ++z)
        for (uint32_t y = 0; y < dh; ++y)
            for (uint32_t x = 0; x < dw; ++x)
            {
                float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
                uint32_t count = 0;
                for (uint32_t k = 0; k < zs; ++k)
                    for (uint32_t j = 0; j < 2; ++j)
                        for (uint32_t i = 0; i < 2; ++i)
                        {
                            float texel[4];
                            // The clamp matters when an axis is already one texel long: with width
                            // 1 both taps read column 0, and since each counts, the average is
                            // unchanged.
                            load(std::min(x * 2 + i, width - 1), std::min(y * 2 + j, height - 1), std::min(z * 2 + k, depth - 1), texel);
                            for (int c = 0; c < 4; ++c)
                                sum[c] += texel[c];
                            ++count;
                        }
                for (float& value : sum)
                    value /= float(count);
                // The store callback gets plain averages; rounding, renormalising and the
                // destination layout are left to it.
                store(x, y, z, sum);
            }
}

// Reverses the 32 bits by swapping halves, then neighbouring bits, pairs, nibbles and bytes, and
// scales by 2^-32. Indices 0, 1, 2, 3 become 0, 0.5, 0.25, 0.75, which spreads any number of
// consecutive samples evenly.
float RadicalInverse(uint32_t bits)
{
    bits = (bits << 16u) | (bits >> 16u);
    bits = ((bits & 0x55555555u) << 1u) | ((bits & 0xAAAAAAAAu) >> 1u);
    bits = ((bits & 0x33333333u) << 2u) | ((bits & 0xCCCCCCCCu) >> 2u);
    bits = ((bits & 0x0F0F0F0Fu) << 4u) | ((bits & 0xF0F0F0F0u) >> 4u);
    bits = ((bits & 0x00FF00FFu) << 8u) | ((bits & 0xFF00FF00u) >> 8u);
    return float(bits) * 2.3283064365386963e-10f;
}

/// One cube with a box mip chain, for sampling by direction and level.
struct CubeChain
{
    // Edge length of level 0 in texels. It has to match the data in faces, as Fetch derives the
    // size of each level from it.
    uint32_t size = 0;
    std::vector<std::vector<float>> faces[6]; // faces[face][level] dense RGBA32F

    // Bilinear within one level and one face: the level is not blended with its neighbour, and
    // taps at a face border clamp instead of crossing to the next face. The level must exist in
    // the chain, as it is used as an index unchecked.
    void Fetch(Vec3 direction, uint32_t level, float* out) const
    {
        uint32_t face;
        float s;
        float t;
        DirectionToFace(direction, face, s, t);
        const uint32_t levelSize = std::max<uint32_t>(1, size >> level);
        SampleBilinear(faces[face][level].data(), levelSize, levelSize, s * float(levelSize), t * float(levelSize), false, out);
    }
};
} // namespace

// The sRGB decoding curve, straight near black and a power above. Negative input takes the
// straight part, so pow does not see a negative base, and values above 1 follow the curve
// unclamped. 0.5 becomes about 0.214.
float toLinear(float value)
{
    return value <= 0.04045f ? value / 12.92f : std::pow((value + 0.055f) / 1.055f, 2.4f);
}

// Inverse of toLinear; the threshold is the other one carried through the straight part, 0.04045 /
// 12.92 = 0.0031308, so the two switch branches at the same point.
float toGamma(float value)
{
    return value <= 0.0031308f ? value * 12.92f : 1.055f * std::pow(value, 1.0f / 2.4f) - 0.055f;
}

// The source has a byte pitch but the output is written densely, width * 16 bytes a row. With a
// dense source both pointers may be the same buffer, since each float is read before it is
// overwritten.
void imageRgba32fToLinear(void* dst, uint32_t width, uint32_t height, uint32_t depth, uint32_t srcPitch, const void* src)
{
    float* out = static_cast<float*>(dst);
    // Slices are treated as further rows, so they must follow one another at height * srcPitch
    // bytes. A depth of 0 counts as 1.
    for (uint32_t y = 0; y < height * std::max<uint32_t>(1, depth); ++y)
        for (uint32_t x = 0; x < width; ++x, out += 4)
        {
            const float* in = TexelF(src, srcPitch, x, y);
            // Alpha is coverage, not colour, and passes through without the curve.
            const float alpha = in[3];
            out[0] = toLinear(in[0]);
            out[1] = toLinear(in[1]);
            out[2] = toLinear(in[2]);
            out[3] = alpha;
        }
}

// Same layout rules as the pointer version of imageRgba32fToLinear: pitched source, dense output,
// depth 0 taken as 1.
void imageRgba32fToGamma(void* dst, uint32_t width, uint32_t height, uint32_t depth, uint32_t srcPitch, const void* src)
{
    float* out = static_cast<float*>(dst);
    for (uint32_t y = 0; y < height * std::max<uint32_t>(1, depth); ++y)
        for (uint32_t x = 0; x < width; ++x, out += 4)
        {
            const float* in = TexelF(src, srcPitch, x, y);
            const float alpha = in[3];
            out[0] = toGamma(in[0]);
            out[1] = toGamma(in[1]);
            out[2] = toGamma(in[2]);
            out[3] = alpha;
        }
}

// Converts in place and walks the whole data block by its size, so every layer, face and mip
// stored there is converted. Other formats and null are left alone without an error.
void imageRgba32fToLinear(ImageContainer* image)
{
    if (!image || image->format != TextureFormat::RGBA32F)
        return;
    float* texels = static_cast<float*>(image->data);
    for (size_t i = 0; i < image->size / 16; ++i)
        for (int c = 0; c < 3; ++c)
            texels[i * 4 + c] = toLinear(texels[i * 4 + c]);
}

// In-place counterpart for the whole container. Calling it twice applies the curve twice, as
// nothing in the container records that it ran.
void imageRgba32fToGamma(ImageContainer* image)
{
    if (!image || image->format != TextureFormat::RGBA32F)
        return;
    float* texels = static_cast<float*>(image->data);
    for (size_t i = 0; i < image->size / 16; ++i)
        for (int c = 0; c < 3; ++c)
            texels[i * 4 + c] = toGamma(texels[i * 4 + c]);
}

namespace
{
/// The source texels one output texel of an axis reads and their weights.
struct Taps
{
    // The taps are the source texels first to first + count - 1. Their weights sit in the shared
    // weight array from weightAt on, which spares each output texel a vector of its own.
    uint32_t first = 0;
    uint32_t count = 0;
    uint32_t weightAt = 0;
};

/// Triangle-filter taps of every output texel of an axis of srcSize texels resized to
/// dstSize: a tent one source texel wide when enlarging, one output texel wide when
/// shrinking; sources past the edge repeat the edge texel; weights sum to 1.
void AxisTaps(uint32_t srcSize, uint32_t dstSize, std::vector<Taps>& outTaps, std::vector<float>& outWeights)
{
    // Both sizes must be at least 1: scale is a divisor below, and the clamps need a valid range.
    const double scale = double(dstSize) / double(srcSize);
    // Shrinking widens the tent so that every source texel contributes. From 4 to 2 texels the
    // radius is 2; enlarging keeps it at 1, which is ordinary linear interpolation.
    const double radius = scale < 1.0 ? 1.0 / scale : 1.0;
    outTaps.assign(dstSize, {});
    outWeights.clear();
    for (uint32_t x = 0; x < dstSize; ++x)
    {
        // Centre of the output texel in source texel indices. From 4 to 2, output 0 lies at 0.5 /
        // 0.5 - 0.5 = 0.5, halfway between sources 0 and 1, and its taps run from -1 to 2.
        const double centre = (double(x) + 0.5) / scale - 0.5;
        const int64_t first = int64_t(std::ceil(centre - radius));
        const int64_t last = int64_t(std::floor(centre + radius));
        Taps& taps = outTaps[x];
        // Must be taken before the array grows for this texel, as it is the index of the first
        // weight about to be added.
        taps.weightAt = uint32_t(outWeights.size());
        std::vector<double> weights;
        double total = 0.0;
        for (int64_t s = first; s <= last; ++s)
        {
            const double w = std::max(0.0, 1.0 - std::fabs(double(s) - centre) / radius);
            weights.push_back(w);
            total += w;
        }
        // Clamped to the edge: taps outside fold onto the edge texel.
        const int64_t lo = std::clamp<int64_t>(first, 0, int64_t(srcSize) - 1);
        // In the 4 to 2 example -1 clamps to 0, so taps -1 to 2 become the three texels 0 to 2.
        const int64_t hi = std::clamp<int64_t>(last, 0, int64_t(srcSize) - 1);
        taps.first = uint32_t(lo);
        taps.count = uint32_t(hi - lo + 1);
        outWeights.resize(outWeights.size() + taps.count, 0.0f);
        for (int64_t s = first; s <= last; ++s)
        {
            const int64_t at = std::clamp<int64_t>(s, 0, int64_t(srcSize) - 1) - lo;
            // Dividing by the total keeps flat areas at their brightness. If all weights were
            // zero, the first tap takes the full weight, so the sum is still 1.
            const double w = total > 0.0 ? weights[size_t(s - first)] / total : (s == first ? 1.0 : 0.0);
            // Added rather than assigned because several taps may fold onto one texel. In the
            // example the weights 0.125, 0.375, 0.375, 0.125 end up as 0.5, 0.375, 0.125.
            outWeights[taps.weightAt + size_t(at)] += float(w);
        }
    }
}

/// One plane of RGBA32F resized: rows first into scratch, then columns.
void ResizePlane(const float* in, uint32_t srcW, uint32_t srcH, float* out, uint32_t dstW, uint32_t dstH, const std::vector<Taps>& tapsX,
                 const std::vector<float>& weightsX, const std::vector<Taps>& tapsY, const std::vector<float>& weightsY,
                 std::vector<float>& scratch)
{
    // Holds dstW columns by srcH rows. It is zeroed on each call because the first pass
    // accumulates into it and the caller reuses the buffer from plane to plane.
    scratch.assign(size_t(dstW) * srcH * 4, 0.0f);
    for (uint32_t y = 0; y < srcH; ++y)
        for (uint32_t x = 0; x < dstW; ++x)
        {
            const Taps& t = tapsX[x];
            float* o = scratch.data() + (size_t(y) * dstW + x) * 4;
            for (uint32_t k = 0; k < t.count; ++k)
            {
                const float w = weightsX[t.weightAt + k];
                const float* i = in + (size_t(y) * srcW + t.first + k) * 4;
                for (int c = 0; c < 4; ++c)
                    o[c] += w * i[c];
            }
        }
    // The second pass adds whole scratch rows scaled by their weight, so it runs along memory
    // instead of jumping down each column. The output must not overlap the input.
    for (uint32_t y = 0; y < dstH; ++y)
    {
        const Taps& t = tapsY[y];
        float* o = out + size_t(y) * dstW * 4;
        std::fill(o, o + size_t(dstW) * 4, 0.0f);
        for (uint32_t k = 0; k < t.count; ++k)
        {
            const float w = weightsY[t.weightAt + k];
            const float* row = scratch.data() + size_t(t.first + k) * dstW * 4;
            for (size_t i = 0; i < size_t(dstW) * 4; ++i)
                o[i] += w * row[i];
        }
    }
}
} // namespace

// Resizes mip 0 of each side into mip 0 of dst; other mips of dst are not written. Both containers
// must be RGBA32F already. A false result can leave earlier sides written.
bool imageResizeRgba32fLinear(ImageContainer* dst, const ImageContainer* src)
{
    if (!dst || !src || dst->format != TextureFormat::RGBA32F || src->format != TextureFormat::RGBA32F)
        return false;
    // A cube counts as six sides per layer. With unequal counts just the sides both images have
    // are processed.
    const uint32_t sides = std::min<uint32_t>(dst->numLayers * (dst->cubeMap ? 6 : 1), src->numLayers * (src->cubeMap ? 6 : 1));
    std::vector<Taps> tapsX, tapsY;
    std::vector<float> weightsX, weightsY, scratch;
    for (uint32_t side = 0; side < sides; ++side)
    {
        ImageMip srcMip;
        ImageMip dstMip;
        if (!imageGetRawData(*src, uint16_t(side), 0, src->data, src->size, srcMip) ||
            !imageGetRawData(*dst, uint16_t(side), 0, dst->data, dst->size, dstMip))
            return false;
        // The sides of a container share their mip 0 size, so the taps are worked out once and
        // reused.
        if (side == 0)
        {
            AxisTaps(srcMip.width, dstMip.width, tapsX, weightsX);
            AxisTaps(srcMip.height, dstMip.height, tapsY, weightsY);
        }
        // Slices are paired by index, with no filtering along z; when depths differ, the shorter
        // one sets the count.
        for (uint32_t z = 0; z < std::min(srcMip.depth, dstMip.depth); ++z)
        {
            const float* in = reinterpret_cast<const float*>(srcMip.data) + size_t(z) * srcMip.width * srcMip.height * 4;
            float* out = reinterpret_cast<float*>(const_cast<uint8_t*>(dstMip.data)) + size_t(z) * dstMip.width * dstMip.height * 4;
            ResizePlane(in, srcMip.width, srcMip.height, out, dstMip.width, dstMip.height, tapsX, weightsX, tapsY, weightsY, scratch);
        }
    }
    return true;
}

// Averages the stored byte values as they are, with no sRGB decoding. Both pitches are in bytes.
void imageRgba8Downsample2x2(void* dst, uint32_t width, uint32_t height, uint32_t depth, uint32_t srcPitch, uint32_t dstPitch,
                             const void* src)
{
    const uint32_t dh = std::max<uint32_t>(1, height / 2);
    const uint32_t srcSlice = srcPitch * height;
    // Destination slices are packed by the halved height, which has to agree with the row count
    // Downsample produces.
    const uint32_t dstSlice = dstPitch * dh;
    Downsample(
        width, height, std::max<uint32_t>(1, depth),
        [&](uint32_t x, uint32_t y, uint32_t z, float* texel) {
            const uint8_t* in = static_cast<const uint8_t*>(src) + size_t(z) * srcSlice + size_t(y) * srcPitch + size_t(x) * 4;
            for (int c = 0; c < 4; ++c)
                texel[c] = float(in[c]);
        },
        [&](uint32_t x, uint32_t y, uint32_t z, const float* texel) {
            uint8_t* out = static_cast<uint8_t*>(dst) + size_t(z) * dstSlice + size_t(y) * dstPitch + size_t(x) * 4;
            // The cast truncates, so adding 0.5 first rounds to nearest: 10, 11, 11, 11 average
            // 10.75 and store 11.
            for (int c = 0; c < 4; ++c)
                out[c] = uint8_t(std::clamp(texel[c] + 0.5f, 0.0f, 255.0f));
        });
}

// The input should be linear light, as texels are averaged directly. The source is pitched and the
// output dense; the radiance filter relies on that to feed each level back in with a pitch of its
// width * 16.
void imageRgba32fLinearDownsample2x2(void* dst, uint32_t width, uint32_t height, uint32_t depth, uint32_t srcPitch, const void* src)
{
    const uint32_t dw = std::max<uint32_t>(1, width / 2);
    const uint32_t dh = std::max<uint32_t>(1, height / 2);
    Downsample(
        width, height, std::max<uint32_t>(1, depth),
        [&](uint32_t x, uint32_t y, uint32_t z, float* texel) { std::memcpy(texel, TexelF(src, srcPitch, x, z * height + y), 16); },
        [&](uint32_t x, uint32_t y, uint32_t z, const float* texel) {
            std::memcpy(static_cast<float*>(dst) + ((size_t(z) * dh + y) * dw + x) * 4, texel, 16);
        });
}

// Expects vectors in -1..1 rather than packed 0..1 values, because the length is taken from the
// averaged components directly.
void imageRgba32fDownsample2x2NormalMap(void* dst, uint32_t width, uint32_t height, uint32_t srcPitch, uint32_t dstPitch, const void* src)
{
    Downsample(
        width, height, 1, [&](uint32_t x, uint32_t y, uint32_t, float* texel) { std::memcpy(texel, TexelF(src, srcPitch, x, y), 16); },
        [&](uint32_t x, uint32_t y, uint32_t, const float* texel) {
            float* out = reinterpret_cast<float*>(static_cast<uint8_t*>(dst) + size_t(y) * dstPitch + size_t(x) * 16);
            const float lengthSq = texel[0] * texel[0] + texel[1] * texel[1] + texel[2] * texel[2];
            // Averaging shortens vectors that differ, so xyz is scaled back to unit length.
            // Opposite normals may cancel out; below the smallest normal float the result is set
            // to zero instead of dividing by almost nothing.
            const float inverse = lengthSq >= 1.1754944e-38f ? 1.0f / std::sqrt(lengthSq) : 0.0f;
            out[0] = texel[0] * inverse;
            out[1] = texel[1] * inverse;
            out[2] = texel[2] * inverse;
            // The fourth channel is not part of the vector and keeps its plain average.
            out[3] = texel[3];
        });
}

// Maps -1, 0, 1 to 0, 0.5, 1 in all four channels, alpha included. No clamping is done, so input
// outside -1..1 lands outside 0..1.
void imageRgba32f11to01(void* dst, uint32_t width, uint32_t height, uint32_t depth, uint32_t srcPitch, const void* src)
{
    float* out = static_cast<float*>(dst);
    for (uint32_t y = 0; y < height * std::max<uint32_t>(1, depth); ++y)
        for (uint32_t x = 0; x < width; ++x, out += 4)
        {
            const float* in = TexelF(src, srcPitch, x, y);
            float values[4];
            std::memcpy(values, in, 16);
            for (int c = 0; c < 4; ++c)
                out[c] = values[c] * 0.5f + 0.5f;
        }
}

// Walks the output texels, turns each into a direction and looks up where it falls in the
// panorama, so no output texel is left unfilled. Returns a new container, or null with err set.
ImageContainer* imageCubemapFromLatLongRgba32F(Allocator* allocator, const ImageContainer& input, bool useBilinear, Error* err)
{
    if (input.format != TextureFormat::RGBA32F || input.cubeMap || input.depth != 1 || input.width != input.height * 2 || input.height < 2)
    {
        QX_IMAGE_ERROR(err, "Input image format is not equirectangular projection.");
        return nullptr;
    }
    // The panorama spans 360 degrees in width and a face spans 90, so a face is a quarter of the
    // width: 2048x1024 gives 512.
    const uint32_t size = input.height / 2;
    ImageContainer* output = imageAlloc(allocator, TextureFormat::RGBA32F, uint16_t(size), uint16_t(size), 1, 1, true, false);
    if (!output)
    {
        QX_IMAGE_ERROR(err, "image: out of memory");
        return nullptr;
    }
    const float* source = static_cast<const float*>(input.data);
    float* faces = static_cast<float*>(output->data);
    for (uint32_t face = 0; face < 6; ++face)
        for (uint32_t y = 0; y < size; ++y)
            for (uint32_t x = 0; x < size; ++x)
            {
                const Vec3 d = FaceDirection(face, (float(x) + 0.5f) / float(size) * 2.0f - 1.0f, (float(y) + 0.5f) / float(size) * 2.0f - 1.0f);
                // Longitude from atan2 in -pi..pi becomes a column, with +X in the middle of the
                // image. Latitude becomes a row, with +Y at row 0.
                const float u = (std::atan2(d.z, d.x) / (2.0f * kPi) + 0.5f) * float(input.width);
                // Rounding can leave d.y slightly beyond 1, where asin would return NaN, hence the
                // clamp.
                const float v = (0.5f - std::asin(std::clamp(d.y, -1.0f, 1.0f)) / kPi) * float(input.height);
                float* out = faces + ((size_t(face) * size + y) * size + x) * 4;
                if (useBilinear)
                    SampleBilinear(source, input.width, input.height, u, v, true, out);
                else
                {
                    // At a longitude of exactly pi u equals the width, one past the last column,
                    // so the index is limited.
                    const uint32_t sx = std::min<uint32_t>(uint32_t(u), input.width - 1);
                    const uint32_t sy = std::min<uint32_t>(uint32_t(v), input.height - 1);
                    std::memcpy(out, source + (size_t(sy) * input.width + sx) * 4, 16);
                }
            }
    return output;
}

// Faces are taken in strip order as +X, -X, +Y, -Y, +Z, -Z and copied without rotation, so the
// strip must already use that order and orientation.
ImageContainer* imageCubemapFromStripRgba32F(Allocator* allocator, const ImageContainer& input, Error* err)
{
    const bool horizontal = input.width == input.height * 6;
    const bool vertical = input.height == input.width * 6;
    if (input.format != TextureFormat::RGBA32F || input.cubeMap || input.depth != 1 || !(horizontal || vertical))
    {
        QX_IMAGE_ERROR(err, "Input image format is not horizontal or vertical strip.");
        return nullptr;
    }
    const uint32_t size = horizontal ? input.height : input.width;
    ImageContainer* output = imageAlloc(allocator, TextureFormat::RGBA32F, uint16_t(size), uint16_t(size), 1, 1, true, false);
    if (!output)
    {
        QX_IMAGE_ERROR(err, "image: out of memory");
        return nullptr;
    }
    const float* source = static_cast<const float*>(input.data);
    float* faces = static_cast<float*>(output->data);
    for (uint32_t face = 0; face < 6; ++face)
        for (uint32_t y = 0; y < size; ++y)
        {
            const uint32_t sx = horizontal ? face * size : 0;
            const uint32_t sy = horizontal ? y : face * size + y;
            // One row of a face per copy. The source row step is the width of the full strip: six
            // faces when horizontal, one when vertical.
            std::memcpy(faces + (size_t(face) * size + y) * size * 4, source + (size_t(sy) * input.width + sx) * 4, size_t(size) * 16);
        }
    return output;
}

// Builds a blurred mip chain for GGX reflections: lod 0 is the source itself and higher lods stand
// for rougher surfaces. The source is first decoded and reduced to a box-filtered chain, so that a
// few samples per texel can stand for wide areas.
ImageContainer* imageCubemapRadianceFilter(Allocator* allocator, const ImageContainer& input, LightingModel::Enum model, Error* err)
{
    if (model != LightingModel::Ggx)
    {
        QX_IMAGE_ERROR(err, "radiance filter: only the Ggx lighting model is supported");
        return nullptr;
    }
    if (!input.cubeMap || input.width != input.height || input.depth != 1)
    {
        QX_IMAGE_ERROR(err, "radiance filter: input is not a cube map");
        return nullptr;
    }
    // The source as RGBA32F with a box mip chain per face.
    CubeChain chain;
    chain.size = input.width;
    const uint32_t levels = imageGetNumMips(TextureFormat::RGBA32F, uint16_t(input.width), uint16_t(input.width));
    for (uint32_t face = 0; face < 6; ++face)
    {
        ImageMip mip;
        if (!imageGetRawData(input, uint16_t(face), 0, input.data, input.size, mip))
        {
            QX_IMAGE_ERROR(err, "radiance filter: damaged cube map");
            return nullptr;
        }
        // Just mip 0 of each face is read; mips the input may already carry are ignored and
        // rebuilt here.
        std::vector<float> level(size_t(input.width) * input.width * 4);
        if (!imageDecodeToRgba32f(allocator, level.data(), mip.data, input.width, input.width, 1, input.width * 16, input.format))
        {
            QX_IMAGE_ERROR(err, "radiance filter: cannot decode %s", getName(input.format));
            return nullptr;
        }
        chain.faces[face].push_back(std::move(level));
        // Each level is made from the one before it, so the levels must be pushed in order.
        for (uint32_t l = 1; l < levels; ++l)
        {
            const uint32_t previous = std::max<uint32_t>(1, input.width >> (l - 1));
            const uint32_t current = std::max<uint32_t>(1, input.width >> l);
            std::vector<float> next(size_t(current) * current * 4);
            imageRgba32fLinearDownsample2x2(next.data(), previous, previous, 1, previous * 16, chain.faces[face][l - 1].data());
            chain.faces[face].push_back(std::move(next));
        }
    }

    ImageContainer* output = imageAlloc(allocator, TextureFormat::RGBA32F, uint16_t(input.width), uint16_t(input.width), 1, 1, true, true);
    if (!output)
    {
        QX_IMAGE_ERROR(err, "image: out of memory");
        return nullptr;
    }
    constexpr uint32_t kSamples = 64;
    for (uint32_t face = 0; face < 6; ++face)
    {
        for (uint8_t lod = 0; lod < output->numMips; ++lod)
        {
            ImageMip mip;
            imageGetRawData(*output, uint16_t(face), lod, output->data, output->size, mip);
            float* out = reinterpret_cast<float*>(const_cast<uint8_t*>(mip.data));
            const uint32_t size = mip.width;
            if (lod == 0)
            {
                std::memcpy(out, chain.faces[face][0].data(), size_t(size) * size * 16);
                continue;
            }
            // Roughness rises evenly over the chain: with 9 mips, lod 4 has roughness 0.5 and
            // alpha 0.25. The last lod reaches 1.
            const float roughness = output->numMips > 1 ? float(lod) / float(output->numMips - 1) : 1.0f;
            const float alpha = roughness * roughness;
            // Mean solid angle of a level 0 texel: the full sphere, 4 pi, shared by the 6 * size *
            // size texels.
            const float texelSolidAngle = 4.0f * kPi / (6.0f * float(chain.size) * float(chain.size));
            for (uint32_t y = 0; y < size; ++y)
                for (uint32_t x = 0; x < size; ++x)
                {
                    const Vec3 n = FaceDirection(face, (float(x) + 0.5f) / float(size) * 2.0f - 1.0f, (float(y) + 0.5f) / float(size) * 2.0f - 1.0f);
                    // Tangent frame around the normal.
                    const Vec3 up = std::fabs(n.z) < 0.999f ? Vec3{0.0f, 0.0f, 1.0f} : Vec3{1.0f, 0.0f, 0.0f};
                    // The cross product of up and n. If up were nearly parallel to n it would
                    // shrink towards zero, which is why up switches to X close to the poles.
                    Vec3 tx = Normalize({up.y * n.z - up.z * n.y, up.z * n.x - up.x * n.z, up.x * n.y - up.y * n.x});
                    const Vec3 ty{n.y * tx.z - n.z * tx.y, n.z * tx.x - n.x * tx.z, n.x * tx.y - n.y * tx.x};
                    float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
                    float weight = 0.0f;
                    for (uint32_t i = 0; i < kSamples; ++i)
                    {
                        // The first number steps evenly around the circle and the second is its
                        // bit-reversed index, so the 64 points are well spread and the same for
                        // every texel, which makes results repeatable.
                        const float e1 = (float(i) + 0.5f) / float(kSamples);
                        const float e2 = RadicalInverse(i);
                        const float phi = 2.0f * kPi * e1;
                        // Inverts the GGX distribution: a small alpha keeps the half vector close
                        // to n, and alpha 1 spreads it widely. Sample 0 has e2 = 0, so cosTheta is
                        // 1 and it looks straight along n.
                        const float cosTheta = std::sqrt((1.0f - e2) / (1.0f + (alpha * alpha - 1.0f) * e2));
                        const float sinTheta = std::sqrt(std::max(0.0f, 1.0f - cosTheta * cosTheta));
                        const Vec3 h{tx.x * sinTheta * std::cos(phi) + ty.x * sinTheta * std::sin(phi) + n.x * cosTheta,
                                     tx.y * sinTheta * std::cos(phi) + ty.y * sinTheta * std::sin(phi) + n.y * cosTheta,
                                     tx.z * sinTheta * std::cos(phi) + ty.z * sinTheta * std::sin(phi) + n.z * cosTheta};
                        const float nDotH = cosTheta;
                        // The view direction is taken equal to n, so l is n mirrored about h. This
                        // makes the result independent of the real view angle.
                        const Vec3 l{2.0f * nDotH * h.x - n.x, 2.0f * nDotH * h.y - n.y, 2.0f * nDotH * h.z - n.z};
                        const float nDotL = n.x * l.x + n.y * l.y + n.z * l.z;
                        // The light direction can fall below the surface for large angles; such
                        // samples add neither colour nor weight.
                        if (nDotL <= 0.0f)
                            continue;
                        // Filtered importance sampling: read the level whose texels cover the sample's solid angle.
                        const float a2 = alpha * alpha;
                        const float denominator = nDotH * nDotH * (a2 - 1.0f) + 1.0f;
                        const float distribution = a2 / (kPi * denominator * denominator);
                        const float pdf = distribution / 4.0f; // D * NdotH / (4 VdotH) with V = N
                        const float sampleSolidAngle = 1.0f / (float(kSamples) * pdf + 1e-6f);
                        // Each level covers four times the solid angle per texel, so half the log2
                        // of the ratio is the level. A ratio of 16 gives 2, and the extra 1 reads
                        // one level blurrier to hide sampling noise.
                        const float level = std::clamp(0.5f * std::log2(sampleSolidAngle / texelSolidAngle) + 1.0f, 0.0f, float(levels - 1));
                        float texel[4];
                        // Adding 0.5 rounds to the nearest level. The clamp above tops out at
                        // levels - 1, so the index stays inside the chain.
                        chain.Fetch(l, uint32_t(level + 0.5f), texel);
                        for (int c = 0; c < 4; ++c)
                            sum[c] += texel[c] * nDotL;
                        weight += nDotL;
                    }
                    float* target = out + (size_t(y) * size + x) * 4;
                    for (int c = 0; c < 4; ++c)
                        target[c] = weight > 0.0f ? sum[c] / weight : 0.0f;
                }
        }
    }
    return output;
}

// Fraction of texels whose scaled alpha passes the test. Other formats and empty images return 0.
float imageAlphaTestCoverage(TextureFormat::Enum format, uint32_t width, uint32_t height, uint32_t srcPitch, const void* src, float alphaRef,
                             float scale)
{
    if (width == 0 || height == 0 || (format != TextureFormat::RGBA8 && format != TextureFormat::RGBA32F))
        return 0.0f;
    uint64_t covered = 0;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
        {
            const uint8_t* row = static_cast<const uint8_t*>(src) + size_t(y) * srcPitch;
            float alpha;
            // Bytes are brought to 0..1, so alphaRef has the same meaning for both formats.
            if (format == TextureFormat::RGBA8)
                alpha = float(row[x * 4 + 3]) / 255.0f;
            else
                std::memcpy(&alpha, row + size_t(x) * 16 + 12, 4);
            // The comparison is strict: alpha equal to the reference counts as not covered.
            covered += alpha * scale > alphaRef ? 1 : 0;
        }
    return float(double(covered) / (double(width) * height));
}

// Finds by bisection one factor for all alphas that brings coverage near the wanted value, then
// applies it in place. Useful for mips, where averaging alpha changes how many texels pass the
// test.
void imageScaleAlphaToCoverage(TextureFormat::Enum format, uint32_t width, uint32_t height, uint32_t srcPitch, void* src,
                               float desiredCoverage, float alphaRef)
{
    if (format != TextureFormat::RGBA8 && format != TextureFormat::RGBA32F)
        return;
    float low = 0.0f;
    float high = 4.0f;
    float scale = 1.0f;
    // Coverage does not fall as the scale grows, which bisection needs. The first try is 1, so an
    // image that already matches keeps its alpha; otherwise the next try is 2.5 or 0.5, and the
    // range halves from there.
    for (int i = 0; i < 12; ++i)
    {
        const float coverage = imageAlphaTestCoverage(format, width, height, srcPitch, src, alphaRef, scale);
        if (coverage < desiredCoverage)
            low = scale;
        else if (coverage > desiredCoverage)
            high = scale;
        else
            break;
        scale = (low + high) * 0.5f;
    }
    for (uint32_t y = 0; y < height; ++y)
    {
        uint8_t* row = static_cast<uint8_t*>(src) + size_t(y) * srcPitch;
        for (uint32_t x = 0; x < width; ++x)
        {
            // Scaled alpha can pass the top of the range, so it saturates; a plain cast of a
            // larger float to a byte would be undefined.
            if (format == TextureFormat::RGBA8)
                row[x * 4 + 3] = uint8_t(std::clamp(float(row[x * 4 + 3]) * scale + 0.5f, 0.0f, 255.0f));
            else
            {
                float alpha;
                std::memcpy(&alpha, row + size_t(x) * 16 + 12, 4);
                alpha = std::clamp(alpha * scale, 0.0f, 1.0f);
                std::memcpy(row + size_t(x) * 16 + 12, &alpha, 4);
            }
        }
    }
}

// Mean SSIM of the luma of two images, both dense RGBA8 of the same size. Identical images score
// 1; alpha has no influence.
float imageQualityRgba8(const void* reference, const void* data, uint32_t width, uint32_t height)
{
    auto luma = [](const uint8_t* p) { return 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2]; };
    const uint8_t* a = static_cast<const uint8_t*>(reference);
    const uint8_t* b = static_cast<const uint8_t*>(data);
    // Images smaller than 8 texels on a side use a smaller window, so at least one fits.
    const uint32_t window = std::min<uint32_t>(8, std::min(width, height));
    if (window == 0)
        return 0.0f;
    // Windows overlap by half: with a width of 16 they start at 0, 4 and 8.
    const uint32_t step = std::max<uint32_t>(1, window / 2);
    // The usual SSIM constants for a range of 255, 6.5025 and 58.5225. They keep the quotient
    // defined where both windows are black or flat.
    constexpr float c1 = (0.01f * 255.0f) * (0.01f * 255.0f);
    constexpr float c2 = (0.03f * 255.0f) * (0.03f * 255.0f);
    double total = 0.0;
    uint32_t windows = 0;
    for (uint32_t wy = 0; wy + window <= height; wy += step)
        for (uint32_t wx = 0; wx + window <= width; wx += step)
        {
            double sa = 0.0, sb = 0.0, saa = 0.0, sbb = 0.0, sab = 0.0;
            for (uint32_t y = wy; y < wy + window; ++y)
                for (uint32_t x = wx; x < wx + window; ++x)
                {
                    const double la = luma(a + (size_t(y) * width + x) * 4);
                    const double lb = luma(b + (size_t(y) * width + x) * 4);
                    sa += la;
                    sb += lb;
                    saa += la * la;
                    sbb += lb * lb;
                    sab += la * lb;
                }
            const double n = double(window) * window;
            const double ma = sa / n;
            const double mb = sb / n;
            // Variance as the mean of squares minus the squared mean. This subtracts two large,
            // close numbers, which is why the sums are double.
            const double va = saa / n - ma * ma;
            const double vb = sbb / n - mb * mb;
            const double cov = sab / n - ma * mb;
            total += ((2.0 * ma * mb + c1) * (2.0 * cov + c2)) / ((ma * ma + mb * mb + c1) * (va + vb + c2));
            ++windows;
        }
    return windows ? float(total / windows) : 0.0f;
}

// Turns a one-channel mask into a distance field by searching a square around each texel for the
// nearest one on the other side of 128. The destination must be a separate buffer, as later texels
// still read the original mask. The cost per texel grows with the square of edge.
void imageMakeDist(void* dst, uint32_t width, uint32_t height, uint32_t dstPitch, const void* src, uint32_t srcPitch, float edge)
{
    // At least 1, so that the immediate neighbours are searched and the division below is valid.
    const int radius = std::max(1, int(std::ceil(edge)));
    const uint8_t* in = static_cast<const uint8_t*>(src);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
        {
            const bool inside = in[size_t(y) * srcPitch + x] >= 128;
            // Starting at radius caps the distance: the corners of the square are farther away and
            // cannot raise it, and a texel with no opposite in reach gets the extreme value.
            float nearest = float(radius);
            for (int dy = -radius; dy <= radius; ++dy)
                for (int dx = -radius; dx <= radius; ++dx)
                {
                    const int sx = int(x) + dx;
                    const int sy = int(y) + dy;
                    if (sx < 0 || sy < 0 || sx >= int(width) || sy >= int(height))
                        continue;
                    if ((in[size_t(sy) * srcPitch + sx] >= 128) != inside)
                        nearest = std::min(nearest, std::sqrt(float(dx * dx + dy * dy)));
                }
            const float offset = 0.5f * nearest / float(radius);
            // The outline lies around 0.5, brighter inside. With edge 4 and an opposite neighbour
            // at distance 1 the offset is 0.125, so inside stores 159 and outside 96; far texels
            // reach 255 and 0.
            const float value = inside ? 0.5f + offset : 0.5f - offset;
            static_cast<uint8_t*>(dst)[size_t(y) * dstPitch + x] = uint8_t(std::clamp(value * 255.0f + 0.5f, 0.0f, 255.0f));
        }
}

} // namespace image
