#pragma once
// ReflectionProbeRenderer: a component that bakes the probe of its own position (the scene's
// reflection probe and a single irradiance probe) and places a probe grid around the scene for
// inspection. Its buttons work in edit mode; the placed probes are drawn as short white lines.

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
    /// Places a probe grid over the scene's static geometry and keeps its enabled positions.
    void CalcPlacement();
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
