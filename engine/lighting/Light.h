#pragma once
// Lights: the components that light a scene. While enabled, each light keeps itself in its
// scene's list of its kind (dirLights, pointLights, spotLights), which the renderer reads every
// frame (Render::PrepareLights, lighting/LightPreparation.cpp) to build its light clusters and
// to ask the shadow renderers for shadow maps. A light does no work of its own each tick; it
// carries its colour, intensity, shadow settings and shadow drawing mode, and the record of
// what its static shadow map was last drawn for.
//
//     auto sun = go->AddComponent<DirLight>();
//     sun->shadowDrawingMode = ShadowDrawingMode::StaticOnly;

#include "math/Color.h"
#include "math/Vector3.h"
#include "reflection/Reflection.h"
#include "scene/Component.h"

#include <cstdint>
#include <memory>

class ShadowSettings;

/// How a light's shadows are drawn.
enum class ShadowDrawingMode : uint32_t
{
    None = 0,                     ///< no shadow; the light's atlas regions are disabled
    StaticOnly = 1,               ///< one map of static casters, redrawn only when needed
    DynamicAndStaticCombined = 2, ///< one map of every caster, redrawn every frame
    DynamicAndStaticSplit = 3,    ///< a static map redrawn when needed and a dynamic one every frame
    Count = 4
};
REFLECT_ENUM(ShadowDrawingMode, "ShadowDrawingMode", None, StaticOnly, DynamicAndStaticCombined, DynamicAndStaticSplit)

/// What a light's static shadow map was last drawn for (written by the shadow renderer).
struct LastDrawnShadowsState
{
    qx::Vector3 position = {0.0f, 0.0f, 0.0f};
    /// The light's forward axis (third column of its world matrix).
    qx::Vector3 direction = {0.0f, 0.0f, 0.0f};
    ShadowDrawingMode mode = ShadowDrawingMode::None;
    /// ShadowSettings::CalcHash of the settings drawn with.
    uint32_t settingsCache = 0;
    /// The camera position at the last redraw of each static split.
    qx::Vector3 staticClusterCameraPos[4] = {};

    /// Compares position, direction, mode and settings; the camera positions take no part.
    bool operator==(const LastDrawnShadowsState& other) const
    {
        return position == other.position && direction == other.direction && mode == other.mode &&
               settingsCache == other.settingsCache;
    }
    bool operator!=(const LastDrawnShadowsState& other) const { return !(*this == other); }
};

/// The base of every light component (abstract: only its kinds are placed).
class Light : public Component
{
    REFLECTED_CLASS(Light, Component)

public:
    Color color = Color(1.0f, 1.0f, 1.0f, 1.0f);
    /// The light's own shadow settings; empty: the shadow renderer's.
    std::shared_ptr<ShadowSettings> shadowSettings;
    float intensity = 1.0f;
    ShadowDrawingMode shadowDrawingMode = ShadowDrawingMode::DynamicAndStaticSplit;

    /// Not saved: written by the shadow renderer.
    LastDrawnShadowsState lastStaticShadowsState;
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
