// The process-wide SplitMix64 generator and the uniform draws built on it.

#include "math/Random.h"

#include "core/Logging.h"

#include <cmath>

SplitMix64RandGenerator Random::generator;

float Random::RangeEdge(float minInclusive, float maxExclusive, float u)
{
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

int Random::EmptyRange(int min, int max)
{
    if (max < min)
        LOG_WARNING("Random::Range: empty range [%d, %d); returning %d", min, max, min);
    return min;
}
