#pragma once
// Curves and random distributions: how a particle's properties vary. The float and colour
// curves are sampled by a particle's normalised age (0 at birth, 1 at death); the random
// float and vector are sampled once when a particle is born, from the process-wide generator.
// They are plain reflected value types living as fields inside the particle emitter.

#include "reflection/Reflection.h"
#include "serialization/FieldAttributes.h"
#include "math/Color.h"
#include "math/Vector3.h"

#include <cstdint>
#include <vector>

/// One key of a float curve.
struct FloatCurveKeyValue
{
    REFLECTED_STRUCT(FloatCurveKeyValue)

    float key = 0.0f;
    float value = 0.0f;
};

/// A piecewise linear curve of floats, flat outside its keys. Keys are meant to be in
/// ascending order; nothing sorts them, evaluation scans them in array order.
struct FloatCurve
{
    REFLECTED_STRUCT(FloatCurve)

    FloatCurve() = default;
    /// The two-key curve {0, val0}, {1, val1}.
    FloatCurve(float val0, float val1)
        : keyValues{{0.0f, val0}, {1.0f, val1}}
    {
    }

    /// 0 for no keys; v0 before the first key; the last value from the last key on (and for NaN).
    float Evaluate(float t) const
    {
        const size_t n = keyValues.size();
        if (n == 0)
            return 0.0f;
        size_t i = 0;
        while (i < n && !(keyValues[i].key > t))
            ++i;
        if (i == n)
            return keyValues[n - 1].value;
        if (i == 0)
            return keyValues[0].value;
        const FloatCurveKeyValue& a = keyValues[i - 1];
        const FloatCurveKeyValue& b = keyValues[i];
        float f = (t - a.key) / (b.key - a.key);
        f = f < 1.0f ? f : 1.0f; // NaN becomes 1
        if (f < 0.0f)
            f = 0.0f;
        return a.value + (b.value - a.value) * f;
    }

    std::vector<FloatCurveKeyValue> keyValues;
};

/// One key of a colour curve.
struct ColorCurveKeyValue
{
    REFLECTED_STRUCT(ColorCurveKeyValue)

    float key = 0.0f;
    Color value = Colors::white;
};

/// A piecewise linear curve of colours; an empty curve is white.
struct ColorCurve
{
    REFLECTED_STRUCT(ColorCurve)

    Color Evaluate(float t) const
    {
        const size_t n = keyValues.size();
        if (n == 0)
            return Colors::white;
        size_t i = 0;
        while (i < n && !(keyValues[i].key > t))
            ++i;
        if (i == n)
            return keyValues[n - 1].value;
        if (i == 0)
            return keyValues[0].value;
        const ColorCurveKeyValue& a = keyValues[i - 1];
        const ColorCurveKeyValue& b = keyValues[i];
        return Color::Lerp(a.value, b.value, (t - a.key) / (b.key - a.key));
    }

    std::vector<ColorCurveKeyValue> keyValues;
};

/// How a random distribution draws a sample.
enum class RandomDistributionType : int32_t
{
    FixedValue = 0,
    Uniform = 1,
    Count = 2,
};
REFLECT_ENUM(RandomDistributionType, "RandomDistributionType", FixedValue, Uniform)

/// A float spread evenly around a mean.
struct RandomDistribution
{
    REFLECTED_STRUCT(RandomDistribution)

    /// mean + randomness × Range(−1, 1) for Uniform (one draw); mean otherwise (no draw).
    float Sample() const;

    float mean = 0.0f;
    float randomness = 0.0f;
    RandomDistributionType type = RandomDistributionType::Uniform;
};

/// A vector spread evenly in a ball around a mean.
struct RandomDistributionVector3
{
    REFLECTED_STRUCT(RandomDistributionVector3)

    /// mean + randomness × a point of the unit ball for Uniform; mean otherwise (no draw).
    qx::Vector3 Sample() const;

    qx::Vector3 mean = {0.0f, 0.0f, 0.0f};
    float randomness = 0.0f;
    RandomDistributionType type = RandomDistributionType::Uniform;
};
