// Sampling of the random distributions and the curve types' reflection.

#include "lighting/ParticleCurves.h"

#include "math/Random.h"

// Draws one value around a mean for a float or a vector, and registers the curve and distribution
// types with reflection. Any type other than Uniform returns the mean before the shared generator
// is touched, so it does not shift later draws.
float RandomDistribution::Sample() const
{
    if (type != RandomDistributionType::Uniform)
        return mean;
    return mean + randomness * Random::Range(-1.0f, 1.0f);
}

qx::Vector3 RandomDistributionVector3::Sample() const
{
    if (type != RandomDistributionType::Uniform)
        return mean;
    const qx::Vector3 p = Random::InsideUnitSphere();
    // One radius scales all three axes: randomness 2 keeps the sample within 2 units of the mean.
    return {mean.x + randomness * p.x, mean.y + randomness * p.y, mean.z + randomness * p.z};
}

REFLECT_BEGIN(FloatCurveKeyValue)
REFLECT_FIELD(key);
REFLECT_FIELD(value);
REFLECT_END()

REFLECT_BEGIN(FloatCurve)
REFLECT_FIELD(keyValues);
REFLECT_END()

REFLECT_BEGIN(ColorCurveKeyValue)
REFLECT_FIELD(key);
REFLECT_FIELD(value);
REFLECT_END()

REFLECT_BEGIN(ColorCurve)
REFLECT_FIELD(keyValues);
REFLECT_END()

REFLECT_BEGIN(RandomDistribution)
REFLECT_FIELD(mean);
REFLECT_FIELD(randomness);
REFLECT_FIELD(type);
REFLECT_END()

REFLECT_BEGIN(RandomDistributionVector3)
REFLECT_FIELD(mean);
REFLECT_FIELD(randomness);
REFLECT_FIELD(type);
REFLECT_END()

REGISTER_REFLECTED_TYPE(RandomDistributionType)
