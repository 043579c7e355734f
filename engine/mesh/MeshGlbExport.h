#pragma once
// SaveMeshAssetToGlb: an editor utility that writes the meshes of an imported model asset to a
// GLB file (glTF 2.0, binary container) for other tools. Geometry only: one glTF mesh of one
// triangle primitive per engine mesh, its level 0 (the full mesh), with float positions (and
// their bounds), normals, tangents, texture coordinates and weights and byte joints, mirrored
// back out of engine coordinates (z negated, each triangle's first two indices swapped). No
// nodes, scenes, materials, textures, skins or animations are written.

#include <memory>
#include <string_view>

class FullMeshAsset;

namespace editor_utils
{
/// Writes meshAsset's meshes to the GLB file at systemFilePath (a system path). Meshes keep
/// their names, made unique as "N", "N_1", "N_2", ...; a mesh without triangles is left out
/// (one warning line). The file is written beside the target
/// first and moved over it only when complete, so a failed export leaves an existing file as it
/// was. False (one log line) for a null asset, a damaged mesh or a failed write.
bool SaveMeshAssetToGlb(const std::shared_ptr<FullMeshAsset>& meshAsset, std::string_view systemFilePath);
} // namespace editor_utils
