// Shadow settings: their hash and the cascade split distances, and the registrations of the
// shadow code (the atlas system, the filtering enum and the settings type).

#include "lighting/ShadowSettings.h"

#include "core/System.h"
#include "lighting/ShadowmapBuffer.h"
#include "serialization/FieldAttributes.h"

#include <xxhash.h>

#include <cstring>

static SystemRegistrator<ShadowmapBufferSystem> s_shadowmapBufferSystemRegistrator("ShadowmapBufferSystem");

REGISTER_REFLECTED_TYPE(ShadowsType)

REFLECT_BEGIN(ShadowSettings)
REFLECT_FIELD(resolutionStatic);
REFLECT_FIELD(resolutionDynamic);
REFLECT_FIELD(type);
REFLECT_FIELD(numSplits, RangeAttribute(1.0f, 4.0f, 1, 4, true));
REFLECT_FIELD(numSplitsStatic, RangeAttribute(1.0f, 4.0f, 1, 4, true));
REFLECT_FIELD(splitBlendRatio);
REFLECT_FIELD(wholeSceneOnLastStaticSplit);
REFLECT_FIELD(staticShadowFarPlaneOffset);
REFLECT_FIELD(splitNearPlanes);
REFLECT_FIELD(stabilize);
REFLECT_FIELD(meshNormalOffset);
REFLECT_FIELD(shadowBias);
REFLECT_FIELD(minDistance);
REFLECT_FIELD(maxDistance);
REFLECT_END()

namespace
{
/// Appends the bytes of a value to a fixed buffer.
struct ValueBytes
{
    uint8_t bytes[64] = {};
    size_t size = 0;

    template <class T>
    void Add(const T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        std::memcpy(bytes + size, &value, sizeof(T));
        size += sizeof(T);
    }
};
} // namespace

uint32_t ShadowSettings::CalcHash() const
{
    // The values alone, in reflected order: the object's memory holds padding and the list's
    // heap pointer, which differ between runs.
    ValueBytes values;
    values.Add(resolutionStatic);
    values.Add(resolutionDynamic);
    values.Add(int32_t(type));
    values.Add(numSplits);
    values.Add(numSplitsStatic);
    values.Add(splitBlendRatio);
    values.Add(uint8_t(wholeSceneOnLastStaticSplit ? 1 : 0));
    values.Add(staticShadowFarPlaneOffset);
    values.Add(uint32_t(splitNearPlanes.size()));
    values.Add(uint8_t(stabilize ? 1 : 0));
    values.Add(meshNormalOffset);
    values.Add(shadowBias);
    values.Add(minDistance);
    values.Add(maxDistance);
    const uint32_t seed = uint32_t(XXH3_64bits(values.bytes, values.size));
    return uint32_t(XXH3_64bits_withSeed(splitNearPlanes.data(), splitNearPlanes.size() * sizeof(float), seed));
}

void splitFrustum(float* splits, uint8_t numSplits, float nearPlane, float farPlane, const ShadowSettings& settings, bool isStatic)
{
    if (numSplits == 0)
        return;
    splits[0] = nearPlane;
    for (uint8_t k = 1; k < numSplits; ++k)
    {
        float start = settings.splitNearPlanes.size() > k ? settings.splitNearPlanes[k] : 1000.0f;
        if (isStatic)
            start += float(k) * settings.staticShadowFarPlaneOffset;
        splits[2 * k] = start;
        splits[2 * k - 1] = start * 1.1f;
    }
    splits[2 * numSplits - 1] = farPlane;
}
