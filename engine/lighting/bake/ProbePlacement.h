#pragma once
// ProbePlacement: where the irradiance probes of a probe field stand. The probes form a regular
// grid of cubic cells over the scene's static geometry; a probe is enabled in cells that hold
// surfaces or touch cells that do, and may be nudged inside its cell away from the back sides of
// surfaces so that it does not sit inside a wall. The triangles are sampled into a fine grid of
// 5 × 5 × 5 sub-cells per cell, which tells front sides from back sides.

#include "math/Vector3.h"
#include "math/Vector3Int.h"

#include <memory>
#include <optional>
#include <vector>

class Scene;

/// The probe positions of a field, in cell order: cell (x, y, z) is entry (x·size.y + y)·size.z + z.
struct ProbePlacement
{
    std::vector<qx::Vector3> allPositions;
    std::vector<bool> isPositionEnabled;
    std::vector<qx::Vector3> enabledPositions;
    float cellSize = 1.0f;
    /// Where the field's fallback harmonics are rendered from, when a probe renderer was found.
    std::optional<qx::Vector3> irradianceProbeFallbackPosition;
    /// Fine cells holding front-side surface samples (debug drawing).
    std::vector<qx::Vector3> hiresPoses;
};

/// Places probes of cell size placementRadiusParam over scene's static geometry, the grid shifted
/// by placementOffset (modulo the cell size). A locked placement keeps placementMinPos and
/// placementGridSize as given; otherwise both are recomputed. subdiv nudges probes away from
/// back sides; searchForFallbackProbePosition takes the last ReflectionProbeRenderer's position.
/// A bad cell size, an oversized grid or a scene without static geometry give an empty placement.
ProbePlacement CalcProbePlacement(const std::shared_ptr<Scene>& scene, const qx::Vector3& placementOffset, float placementRadiusParam,
                                  qx::Vector3& placementMinPos, qx::Vector3Int& placementGridSize, bool isLockedPlacement,
                                  bool searchForFallbackProbePosition, bool subdiv);
