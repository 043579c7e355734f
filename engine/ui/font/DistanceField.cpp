// The exact Euclidean distance transform behind distance-field glyphs: the lower envelope of
// parabolas along columns, then along rows (Felzenszwalb and Huttenlocher's method).

#include "ui/font/DistanceField.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kFar = 1e20f;

struct Lines
{
    float* f; // squared distances along the line (kFar: no feature)
    float* d; // the transformed line
    int32_t* v; // parabola apexes of the envelope
    float* z; // boundaries between them
};

// d[q] = min over p of (q - p)^2 + f[p], for the n values of f.
void Transform1D(const Lines& l, uint32_t n)
{
    int32_t k = -1;
    for (uint32_t q = 0; q < n; ++q)
    {
        if (l.f[q] >= kFar)
            continue;
        const double fq = double(l.f[q]) + double(q) * q;
        double s = -1e30;
        while (k >= 0)
        {
            const int32_t p = l.v[k];
            s = (fq - (double(l.f[p]) + double(p) * p)) / (2.0 * (double(q) - p));
            if (s > l.z[k])
                break;
            --k;
        }
        ++k;
        l.v[k] = int32_t(q);
        l.z[k] = k == 0 ? -kFar : float(s);
        l.z[k + 1] = kFar;
    }
    if (k < 0)
    {
        for (uint32_t q = 0; q < n; ++q)
            l.d[q] = kFar;
        return;
    }
    int32_t j = 0;
    for (uint32_t q = 0; q < n; ++q)
    {
        while (j < k && l.z[j + 1] < float(q))
            ++j;
        const float dq = float(q) - float(l.v[j]);
        l.d[q] = dq * dq + l.f[l.v[j]];
    }
}

// Squared distance of every texel to the nearest texel whose "inside" equals featureInside.
void Transform2D(float* grid, const uint8_t* img, uint32_t width, uint32_t height, uint32_t imgStride, bool featureInside,
                 const Lines& l)
{
    for (uint32_t x = 0; x < width; ++x)
    {
        for (uint32_t y = 0; y < height; ++y)
            l.f[y] = ((img[size_t(y) * imgStride + x] >= 128) == featureInside) ? 0.0f : kFar;
        Transform1D(l, height);
        for (uint32_t y = 0; y < height; ++y)
            grid[size_t(y) * width + x] = l.d[y];
    }
    for (uint32_t y = 0; y < height; ++y)
    {
        float* row = grid + size_t(y) * width;
        std::copy(row, row + width, l.f);
        Transform1D(l, width);
        std::copy(l.d, l.d + width, row);
    }
}
} // namespace

size_t sdfScratchSize(uint32_t width, uint32_t height)
{
    const size_t n = std::max(width, height);
    return size_t(width) * height * 2 * sizeof(float) + n * (sizeof(float) * 2 + sizeof(int32_t)) + (n + 1) * sizeof(float);
}

bool sdfBuildDistanceFieldNoAlloc(uint8_t* out, uint32_t outStride, float radius, const uint8_t* img, uint32_t width, uint32_t height,
                                  uint32_t imgStride, void* scratch)
{
    if (!out || !img || !scratch || !(radius > 0.0f))
        return false;
    if (width == 0 || height == 0)
        return true;
    const size_t n = std::max(width, height);
    float* toInside = static_cast<float*>(scratch);
    float* toOutside = toInside + size_t(width) * height;
    Lines l;
    l.f = toOutside + size_t(width) * height;
    l.d = l.f + n;
    l.v = reinterpret_cast<int32_t*>(l.d + n);
    l.z = reinterpret_cast<float*>(l.v + n);

    Transform2D(toInside, img, width, height, imgStride, true, l);
    Transform2D(toOutside, img, width, height, imgStride, false, l);
    const float toByte = 127.0f / radius;
    for (uint32_t y = 0; y < height; ++y)
    {
        for (uint32_t x = 0; x < width; ++x)
        {
            const size_t i = size_t(y) * width + x;
            const bool inside = img[size_t(y) * imgStride + x] >= 128;
            const float distance = inside ? std::sqrt(toOutside[i]) - 0.5f : -(std::sqrt(toInside[i]) - 0.5f);
            const float value = std::round(128.0f + distance * toByte);
            out[size_t(y) * outStride + x] = uint8_t(std::clamp(value, 0.0f, 255.0f));
        }
    }
    return true;
}
