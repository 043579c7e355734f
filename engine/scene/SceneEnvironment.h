#pragma once
// SceneEnvironment: the sky, exposure and tone mapping of a scene, stored with the scene's
// asset. The renderer reads the sky colour (the clear colour), the sky kind and the exposure
// and ACES mix of the final image from it. The sky and reflection cube maps, fog, the probe
// field and the emissive factor belong to the lighting code and are added there.

#include "math/Color.h"
#include "serialization/Object.h"

#include <cstdint>

/// The kind of sky a scene environment draws.
enum class SkyboxType : int32_t
{
    Color = 0,
    Cubemap = 1,
    FogColor = 2,
    Gradient = 3,
    Count = 4
};
REFLECT_ENUM(SkyboxType, "SkyboxType", Color, Cubemap, FogColor, Gradient)

class SceneEnvironment : public Object
{
    REFLECTED_CLASS(SceneEnvironment, Object)

public:
    /// The sky colour (gamma space) for every sky kind but FogColor, whose colour comes from the
    /// fog and the probe field (the lighting code); until then it is skyboxColor too.
    Color GetSkyboxColor() const { return skyboxColor; }

    Color skyboxColor = Color(0.0f, 0.0f, 0.0f, 1.0f); ///< Sky colour, gamma space.
    Color groundColor = Color(0.0f, 0.0f, 0.0f, 1.0f); ///< Ground colour of the gradient sky, gamma space.
    SkyboxType skyboxType = SkyboxType::Color;
    float exposure = 1.0f;      ///< Exposure of the final image.
    float acesMixFactor = 0.0f; ///< Mix of the ACES tone curve in the final image.
};
