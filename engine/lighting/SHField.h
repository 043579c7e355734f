#pragma once
// SHField: baked diffuse ambient light for a box of a scene. A regular grid of light probes is
// stored as two textures, irradiance and visibility, one 8 × 8 texel tile per grid cell (cell
// (x, y, z) has the linear index (x · gridSize.y + y) · gridSize.z + z, its tile the
// (index mod n)-th of row (index div n) with n = width / 8 tiles a row), and one fallback probe
// that lights everything when there is no grid, and whose constant term tints fog and the
// fog-coloured sky. The lighting bake fills it; a scene environment points to it. Each frame the
// field hands its uniforms and textures to the lit views (probe textures at stages 4 and 5).

#include "lighting/LightingBake.h"
#include "math/AABB.h"
#include "math/Vector3.h"
#include "math/Vector3Int.h"
#include "render/Render.h"
#include "scene/SceneEnvironment.h"
#include "serialization/Object.h"

#include <gfx/gfx.h>

#include <memory>
#include <vector>

class Texture;

class SHField : public Object
{
    REFLECTED_CLASS(SHField, Object)

public:
    /// The edge of a probe's tile in texels.
    static constexpr int pixelsPerIrradianceProbe = 8;

    /// Sets "u_shFallbackC" and "u_envParams" of a view (field may be null: the defaults) and
    /// chooses the textures the next ApplyTextures binds.
    static void ApplyViewUniforms(gfx::ViewId viewId, SHField* field);
    /// Appends {4, "s_texGIVisibility"} and {5, "s_texGIIrradiance"} (black without a field).
    static void ApplyTextures(std::vector<Render::TextureBindingData>& bindings, const SHField* field);

    /// The cell lies in the grid and its tile holds a probe (alpha of its first texel above 0.5;
    /// true when the texture keeps no CPU copy).
    bool HasSHAt(const qx::Vector3Int& cell) const;

    /// Runs the field bake of the current scene once.
    void Bake();
    /// Runs it cleanBakesCount times, the first one clean.
    void CleanBake();

    AABB boundingBox = AABB(qx::Vector3(0.0f, 0.0f, 0.0f), qx::Vector3(0.0f, 0.0f, 0.0f));
    qx::Vector3Int gridSize;
    bool forceUseFallback = false;
    qx::Vector3 probesOriginShift = {0.0f, 0.0f, 0.0f};
    float intensity = 1.0f;
    float cellSize = 1.0f;
    PackedSH fallback;
    std::shared_ptr<Texture> irradianceTexture;
    std::shared_ptr<Texture> visibilityTexture;
    float bakedIntensityMultiplier = 1.0f;
    qx::Vector3Int dbgSphere = {-1, -1, -1};
    bool lockPlacement = false;
    bool searchForFallbackProbePosition = true;
    int32_t cleanBakesCount = 1;
    bool useSubdiv = false;
    bool conservativeRaster = true;

    /// The handles chosen by the last ApplyViewUniforms (not saved).
    gfx::TextureHandle currentIrradianceTex;
    gfx::TextureHandle currentVisibilityTex;
};
