#pragma once
// ReflectionProbeRenderer: a component that bakes the probes of its own position, the scene's
// reflection probe (the six cube faces, "RenderProbe") and a single irradiance probe
// ("RenderIrradianceProbe"), and places a probe grid over the scene for inspection
// ("CalcPlacement"). Its buttons work in edit mode; with renderEvery5Frames it renders its
// reflection probe again every fifth render frame. The placed probes are drawn as short white
// lines. The lighting bake also renders the field's fallback probe at the last such object.

#include "lighting/bake/SphericalHarmonics.h"
#include "math/Vector3.h"
#include "math/Vector3Int.h"
#include "scene/Component.h"

#include <memory>
#include <vector>

class ReflectionProbeRenderer : public Component
{
    REFLECTED_CLASS(ReflectionProbeRenderer, Component)

public:
    /// Renders the cube at the object's position at 512 × 512 per face and writes it to the
    /// scene environment's reflection-probe texture file, or "assets/reflection_probe.dds".
    void RenderProbe();
    /// Renders one irradiance probe at the object's position and writes its tiles to
    /// "assets/irradiance_probe.dds" and "assets/irradiance_probe_visibility.dds".
    void RenderIrradianceProbe();
    /// Places a probe grid over the scene's static geometry and keeps its enabled positions.
    void CalcPlacement();
    /// Renders the reflection probe every fifth render frame when renderEvery5Frames is set.
    void RenderUpdate() override;
    /// Draws a short line at every placed probe.
    void Update() override;

    float placementRadiusParam = 1.0f;
    bool renderEvery5Frames = false;
    qx::Vector3 placementOffset = qx::Vector3(0.0f, 0.0f, 0.0f);
    std::shared_ptr<SphericalHarmonics> sh;
    std::vector<qx::Vector3> placement;
    qx::Vector3 placementMinPos = qx::Vector3(0.0f, 0.0f, 0.0f);
    qx::Vector3Int placementGridSize = qx::Vector3Int(0, 0, 0);
};
