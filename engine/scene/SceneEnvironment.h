#pragma once
// SceneEnvironment: the surroundings of a scene, an asset the scene refers to (Scene::environment):
// the sky drawn behind everything and the clear colour, height fog, the exposure and ACES mix of
// the final image, a factor on emissive light, the reflection cube map and the baked probe field
// (SHField) that lights everything with diffuse ambient light. The renderer reads it in every
// view of the scene it draws.
//
// The class is declared here, beside the scene that holds it; its behaviour (fog and sky
// colours, view uniforms, texture bindings, the bake buttons) and its type object live with the
// lighting code (lighting/SceneEnvironment.cpp), which also defines SHField.

#include "math/Color.h"
#include "math/Vector3.h"
#include "math/Vector4.h"
#include "serialization/Object.h"

#include <gfx/gfx.h>

#include <cstdint>
#include <memory>

class SHField;
class Texture;

/// The kind of sky a scene environment draws.
enum class SkyboxType : int32_t
{
    Color = 0,    ///< the plain clear colour skyboxColor
    Cubemap = 1,  ///< skyboxCubemap drawn as sky
    FogColor = 2, ///< a clear colour from the fog in the probe field's ambient light
    Gradient = 3, ///< skyboxColor above, groundColor below, drawn by the sky shader
    Count = 4
};
REFLECT_ENUM(SkyboxType, "SkyboxType", Color, Cubemap, FogColor, Gradient)

/// Second-order spherical harmonics of irradiance in the packed form that evaluates with a few
/// dot products: per colour channel the linear terms and the constant (cA*), the quadratic
/// terms x·y, y·z, z·z, x·z (cB*), and the x·x − y·y factors of r, g, b (cC).
struct PackedSH
{
    REFLECTED_STRUCT(PackedSH)

    /// The irradiance in unit direction n (the zero vector: the constant term), never negative.
    Color Sample(const qx::Vector3& n) const;

    qx::Vector4 cAr;
    qx::Vector4 cAg;
    qx::Vector4 cAb;
    qx::Vector4 cBr;
    qx::Vector4 cBg;
    qx::Vector4 cBb;
    qx::Vector4 cC;
};

/// Height fog.
struct FogSettings
{
    REFLECTED_STRUCT(FogSettings)

    /// Lerp(white, ambient, envFallbackPower) × color, alpha included.
    Color GetColorInAmbient(const Color& ambient) const;

    bool isEnabled = false;
    /// How much the probe field's ambient light tints the fog: 0 not at all, 1 fully.
    float envFallbackPower = 1.0f;
    Color color = Color(1.0f, 1.0f, 1.0f, 1.0f);
    float density = 0.002f;
    float heightFalloff = 0.025f;
    float heightFalloffOrigin = 0.0f;
};

class SceneEnvironment : public Object
{
    REFLECTED_CLASS(SceneEnvironment, Object)

public:
    /// The sky colour (gamma space): skyboxColor, or for a FogColor sky the fog colour in the
    /// probe field's ambient light.
    Color GetSkyboxColor() const;
    /// The probe field's constant ambient light (its fallback probe at the zero vector, times
    /// its intensities); white without a field.
    Color GetAmbientLight() const;

    /// Sets "u_envParams", "u_shFallbackC" and "u_fogParams" of a view (env may be empty: the
    /// defaults) and chooses the reflection cube map the next texture bindings use.
    static void ApplyViewUniforms(gfx::ViewId viewId, const std::shared_ptr<SceneEnvironment>& env);

    /// Runs the lighting bake of the current scene into this environment.
    void Bake();
    /// Runs the bake as many times as the probe field's cleanBakesCount, the first one clean.
    void CleanBake();

    Color skyboxColor = Color(0.0f, 0.0f, 0.0f, 1.0f); ///< Sky colour, gamma space.
    Color groundColor = Color(0.0f, 0.0f, 0.0f, 1.0f); ///< Ground colour of the gradient sky, gamma space.
    SkyboxType skyboxType = SkyboxType::Color;
    std::shared_ptr<Texture> skyboxCubemap;
    /// The cube map of specular reflections (written by the bake).
    std::shared_ptr<Texture> reflectionProbe;
    float exposure = 1.0f;      ///< Exposure of the final image.
    float acesMixFactor = 0.0f; ///< Mix of the ACES tone curve in the final image.
    std::shared_ptr<SHField> shField;
    FogSettings fog;
    float emissiveMultiplier = 1.0f;

    /// The reflection cube map chosen by the last ApplyViewUniforms (not saved).
    gfx::TextureHandle currentReflectionProbe;
};
