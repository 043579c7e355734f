#pragma once
// Lights: the components that light a scene. While enabled, each light keeps itself in its
// scene's list of its kind (dirLights, pointLights, spotLights), which the renderer reads to
// build its light clusters and shadow maps (Render::PrepareLights, lighting/LightPreparation.cpp).
// The fields below are what the light preparation reads; they are not part of the saved form yet.

#include "math/Color.h"
#include "scene/Component.h"

#include <cstdint>

/// How a light's shadows are drawn.
enum class ShadowDrawingMode : uint32_t
{
    None = 0,
    StaticOnly = 1,
    DynamicAndStaticCombined = 2,
    DynamicAndStaticSplit = 3,
    Count = 4
};

/// The base of every light component.
class Light : public Component
{
    REFLECTED_CLASS(Light, Component)

public:
    Color color = Color(1.0f, 1.0f, 1.0f, 1.0f);
    float intensity = 1.0f;
    ShadowDrawingMode shadowDrawingMode = ShadowDrawingMode::DynamicAndStaticSplit;
};

/// A light from one direction (the sun).
class DirLight : public Light
{
    REFLECTED_CLASS(DirLight, Light)

public:
    /// Joins the scene's directional lights.
    void OnEnable() override;
    /// Leaves the scene's directional lights.
    void OnDisable() override;
};

/// A light shining from a point in every direction.
class PointLight : public Light
{
    REFLECTED_CLASS(PointLight, Light)

public:
    /// Joins the scene's point lights.
    void OnEnable() override;
    /// Leaves the scene's point lights.
    void OnDisable() override;

    float radius = 5.0f;
    float innerRadius = 0.0f;
};

/// A light shining from a point in a cone.
class SpotLight : public Light
{
    REFLECTED_CLASS(SpotLight, Light)

public:
    /// Joins the scene's spot lights.
    void OnEnable() override;
    /// Leaves the scene's spot lights.
    void OnDisable() override;

    float radius = 5.0f;
    float innerRadius = 0.0f;
    /// Cone angles in degrees.
    float innerAngle = 15.0f;
    float outerAngle = 30.0f;
};
