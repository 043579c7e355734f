#pragma once
// Clustered light preparation: Render::PrepareLights (declared with the renderer) is defined
// here, beside the lights it reads. It gathers a view's directional light and the point
// lights, spot lights and decals the camera sees into the render data's light list, assigns
// them to the 16 x 8 screen tiles and uploads both tables when their content changed.
//
// The tile assignment is a function of its own so the benchmark can drive it directly:
//
//     table.assign(Render::clustersCount, {});
//     const bool full = LightClusters::AssignToTiles(camera.GetViewProjectionMatrix(), records,
//                                                    lightCount, decalSpheres, table);

#include "math/Matrix4.h"
#include "math/Sphere.h"
#include "render/Render.h"

#include <cstddef>
#include <vector>

namespace LightClusters
{
/// The most light items and the most decal items one tile lists (8-bit counts).
constexpr int kMaxPerTile = 255;

/// The tile transform E of tile (x, y): it maps the tile's part of normalised device space onto
/// -1..1 in x and y and keeps depth, so Frustum::SetFromViewProjection(E × VP) is the tile's frustum.
qx::Matrix4 TileMatrix(int x, int y);

/// Fills tile entries 0..127 of table (which holds exactly those on entry) and appends each tile's
/// items: records 0..lightCount-1 of records are lights tested with their {pos, radius}, the rest
/// decals tested with decalSpheres (one per decal record, in order). Stops a tile's lights or
/// decals at kMaxPerTile and the items at Render::maxItemsCount; returns true when anything was
/// left out for it.
bool AssignToTiles(const qx::Matrix4& viewProjection, const std::vector<Render::DecalOrLightData>& records, size_t lightCount,
                   const std::vector<Sphere>& decalSpheres, std::vector<Render::LightClusterOrItemData>& table);
} // namespace LightClusters
