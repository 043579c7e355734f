// The process-wide SplitMix64 generator and the uniform draws built on it.

#include "math/Random.h"

#include "core/Logging.h"

#include <cmath>

SplitMix64RandGenerator Random::generator;

namespace
{
// The draw as the nearest double. The two 32-bit halves convert exactly and their sum rounds
// once, as the direct conversion does; the direct one branches on the top bit, which a draw
// sets half of the time at random.
double DrawToDouble(uint64_t draw)
{
    const double high = static_cast<double>(static_cast<uint32_t>(draw >> 32)) * 0x1p32;
    const double low = static_cast<double>(static_cast<uint32_t>(draw));
    return high + low;
}

// One draw as a float in [0, 1]: the output times 2^-64 in double, rounded to float (rounding
// can give exactly 1, which Range handles).
float Uniform01()
{
    return static_cast<float>(DrawToDouble(Random::generator.next()) * 0x1p-64);
}
} // namespace

float Random::Range(float minInclusive, float maxExclusive)
{
    const float u = Uniform01();
    float r = minInclusive + (maxExclusive - minInclusive) * u;
    if (!std::isfinite(maxExclusive - minInclusive) && std::isfinite(minInclusive) && std::isfinite(maxExclusive))
    {
        // The width overflows float (say -FLT_MAX to FLT_MAX): interpolate in double instead.
        const double lo = minInclusive;
        r = static_cast<float>(lo + (static_cast<double>(maxExclusive) - lo) * static_cast<double>(u));
    }
    // u can round to 1, and the product can round up to the bound: the maximum is exclusive.
    if (minInclusive != maxExclusive && (maxExclusive > minInclusive ? r >= maxExclusive : r <= maxExclusive))
        r = std::nextafter(maxExclusive, minInclusive);
    return r;
}

int Random::Range(int min, int max)
{
    const uint64_t draw = generator.next();
    if (max <= min)
    {
        if (max < min)
            LOG_WARNING("Random::Range: empty range [%d, %d); returning %d", min, max, min);
        return min;
    }
    const uint64_t width = static_cast<uint64_t>(static_cast<int64_t>(max) - static_cast<int64_t>(min));
    return static_cast<int>(static_cast<int64_t>(min) + static_cast<int64_t>(draw % width));
}

qx::Vector3 Random::InsideUnitSphere()
{
    for (;;)
    {
        const float x = 2.0f * Uniform01() - 1.0f;
        const float y = 2.0f * Uniform01() - 1.0f;
        const float z = 2.0f * Uniform01() - 1.0f;
        if (x * x + y * y + z * z <= 1.0f)
            return {x, y, z};
    }
}
