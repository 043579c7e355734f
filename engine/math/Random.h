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
    static float Range(float minInclusive, float maxExclusive);
    /// A uniform integer in [min, max) from one draw; min when max <= min.
    static int Range(int min, int max);
    /// A uniform point in the unit ball (rejection sampling, three draws per attempt).
    static qx::Vector3 InsideUnitSphere();
    /// Sets the generator's state.
    static void SetSeed(uint64_t v) { generator.seed(v); }
    /// The generator's current state.
    static uint64_t GetSeed() { return generator.x; }
};
