#pragma once
// SphericalHarmonics: the light around a point as nine RGB coefficients of the real spherical
// harmonics of bands 0 to 2. The bake projects rendered probe cubes onto them and packs them into
// the seven vectors (PackedSH) the lighting shaders evaluate per pixel. The cube's face order and
// orientation come from CubemapCameraLookDirs, which the probe renderer's cube cameras share.

#include "math/Color.h"
#include "math/Quaternion.h"
#include "scene/SceneEnvironment.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

/// Nine coefficients, index band² + band + m; r, g, b are the colour channels (a unused).
struct SphericalHarmonics
{
    /// Nine (0, 0, 0, 1) coefficients.
    SphericalHarmonics();

    std::vector<Color> coeffs;
};

/// The rotations of the six cube faces +X, −X, +Y, −Y, +Z, −Z (forward and up of each face's camera).
const std::array<qx::Quaternion, 6>& CubemapCameraLookDirs();

/// Writes the 25 real basis values of bands 0 to 4 at the unit direction dir.
void EvalSHBasis(const float* dir, float* res);

/// The solid angle of texel (u, v) of a square cube face of size texels.
float TexelCoordSolidAngle(int32_t u, int32_t v, int32_t size);

/// Projects a cube of six width × width RGBA32F faces (face after face, row after row) onto the
/// basis; height is ignored. Main thread only: the solid-angle table is shared.
std::shared_ptr<SphericalHarmonics> CubemapToSphericalHarmonics(int32_t width, int32_t height, const float* data);

/// The packed form of sh's nine coefficients that the shaders evaluate.
PackedSH PackSH(const SphericalHarmonics& sh);
