#pragma once
// Random: the process-wide pseudo-random generator, one SplitMix64 state shared by the
// engine and the game so that a recorded session replays the same draws. The state starts
// at 0 and is set back to 0 whenever a scene's input-state system initialises (SetSeed).
// Main thread only; the state is a plain integer.

#include "core/ReflectionMacros.h"
#include "math/Vector3.h"

#include <cstdint>
#include <limits>

/// The published SplitMix64 generator: a 64-bit counter stepped by the golden-ratio
/// increment and mixed into each output.
struct SplitMix64RandGenerator
{
    uint64_t x = 0; ///< The whole state.

    /// Advances the state one step and returns its mixed 64-bit output.
    uint64_t next()
    {
        x += 0x9E3779B97F4A7C15ull;
        uint64_t z = x;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    /// Sets the state.
    void seed(uint64_t v) { x = v; }
    /// The largest output.
    static constexpr uint64_t max() { return std::numeric_limits<uint64_t>::max(); }
};

class Random
{
    REFLECTED_STRUCT(Random)

public:
    /// The one generator of the process.
    static SplitMix64RandGenerator generator;

    /// A uniform float in [minInclusive, maxExclusive) from one draw; never maxExclusive
    /// itself (min when the two are equal).
    static float Range(float minInclusive, float maxExclusive)
    {
        const float u = Uniform01();
        const float width = maxExclusive - minInclusive;
        const float r = minInclusive + width * u;
        // The common case inline (draws come by the dozen in a bullet hit); reversed, empty or
        // overflowing ranges and a result rounded onto the bound go the long way.
        if (width > 0.0f && width <= std::numeric_limits<float>::max() && r < maxExclusive)
            return r;
        return RangeEdge(minInclusive, maxExclusive, u);
    }
    /// A uniform integer in [min, max) from one draw; min when max <= min.
    static int Range(int min, int max)
    {
        const uint64_t draw = generator.next();
        if (max <= min)
            return EmptyRange(min, max);
        // Inline, so that a constant width divides by multiplication.
        const uint64_t width = static_cast<uint64_t>(static_cast<int64_t>(max) - static_cast<int64_t>(min));
        return static_cast<int>(static_cast<int64_t>(min) + static_cast<int64_t>(draw % width));
    }
    /// A uniform point in the unit ball (rejection sampling, three draws per attempt).
    static qx::Vector3 InsideUnitSphere()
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
    /// Sets the generator's state.
    static void SetSeed(uint64_t v) { generator.seed(v); }
    /// The generator's current state.
    static uint64_t GetSeed() { return generator.x; }

    /// The draw as the nearest double. The two 32-bit halves convert exactly and their sum
    /// rounds once, as the direct conversion does; the direct one branches on the top bit,
    /// which a draw sets half of the time at random.
    static double DrawToDouble(uint64_t draw)
    {
        const double high = static_cast<double>(static_cast<uint32_t>(draw >> 32)) * 0x1p32;
        const double low = static_cast<double>(static_cast<uint32_t>(draw));
        return high + low;
    }
    /// One draw as a float in [0, 1]: the output times 2^-64 in double, rounded to float
    /// (rounding can give exactly 1, which Range handles).
    static float Uniform01() { return static_cast<float>(DrawToDouble(generator.next()) * 0x1p-64); }

private:
    /// Range for what its inline part leaves: u is the draw already made.
    static float RangeEdge(float minInclusive, float maxExclusive, float u);
    /// The integer Range of max <= min: min, with a warning when max < min.
    static int EmptyRange(int min, int max);
};
