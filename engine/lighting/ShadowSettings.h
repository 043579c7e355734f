#pragma once
// ShadowSettings: the settings object that tunes shadow rendering (atlas region sizes, cascade
// counts and split distances, filtering and biases). Each shadow renderer loads the shared
// instance once (SettingsManager::Load<ShadowSettings>()) for every light that has no settings of
// its own; a light may name another instance. The values are read afresh on every shadow pass,
// and any change of them (CalcHash) makes the static maps of the lights using them redraw.

#include "assets/SettingsManager.h"
#include "reflection/Reflection.h"

#include <cstdint>
#include <vector>

/// The filtering of shadow lookups, which also scales the biases.
enum class ShadowsType : int32_t
{
    Hard = 0,
    PCF1Dithered = 1,
    PCF4Dithered = 2,
    Count = 3
};
REFLECT_ENUM(ShadowsType, "ShadowsType", Hard, PCF1Dithered, PCF4Dithered)

class ShadowSettings : public SettingsBase
{
    REFLECTED_CLASS(ShadowSettings, SettingsBase)

public:
    /// The number of split slots of every per-split array.
    static constexpr int maxNumSplits = 4;

    /// A hash of every value in reflected order, then of the split list: equal contents give an
    /// equal hash in every run, and any changed value changes it.
    uint32_t CalcHash() const;

    int32_t resolutionDynamic = 2048; ///< side in texels of each dynamic split region
    int32_t resolutionStatic = 2048;  ///< side in texels of each static split region
    int32_t numSplits = 1;            ///< cascades of the dynamic map (1 to 4)
    int32_t numSplitsStatic = 1;      ///< cascades of the static map (1 to 4)
    float splitBlendRatio = 20.0f;    ///< divisor turning split distances into blend distances
    bool wholeSceneOnLastStaticSplit = true;
    /// Start distance of cascades 1, 2, 3 (entry 0 is not used).
    std::vector<float> splitNearPlanes;
    ShadowsType type = ShadowsType::PCF4Dithered;
    /// Extra reach of static cascades and the camera travel that redraws them.
    float staticShadowFarPlaneOffset = 10.0f;
    float meshNormalOffset = 0.0f;
    bool stabilize = true;
    float shadowBias = 1.0f;
    float minDistance = 0.001f;
    float maxDistance = 1000.0f;
};

/// The cascade distances of numSplits cascades between nearPlane and farPlane: 2 × numSplits
/// floats, start and end of each, consecutive cascades overlapping by 10 % of the next start.
/// A missing start is 1000; static cascades reach k × staticShadowFarPlaneOffset further.
void splitFrustum(float* splits, uint8_t numSplits, float nearPlane, float farPlane, const ShadowSettings& settings, bool isStatic);
