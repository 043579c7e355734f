#pragma once
// ShadowRenderer: draws the shadow maps of directional lights into regions of a render data's
// shadow-map atlas and publishes each region's matrices and parameters for the lit shaders. A
// render data holds two: one for the static maps (redrawn only when the light, its settings or
// the camera's neighbourhood changed) and one for the dynamic maps (every frame). The light
// preparation hands every shadowed directional light to both, static first.
//
// Each renderer keeps the regions of every light it is handed, and gives a light's regions back
// once a frame passes without that light, so several shadowed lights keep their maps.
//
// The casters are the scene's shadow-casting mesh renderers and instanced renderers, drawn
// depth-only by the renderer's mesh drawing; a test may install an IShadowCasterSource of its
// own instead.

#include "lighting/ShadowSettings.h"
#include "math/AABB.h"
#include "math/Vector3.h"
#include "render/Render.h"

#include <gfx/gfx.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class ICamera;
class Light;
class Scene;
class ShadowmapBuffer;

/// What the shadow renderer asks of the mesh drawing (installed by tests; the renderer's own
/// mesh drawing answers otherwise).
class IShadowCasterSource
{
public:
    virtual ~IShadowCasterSource() = default;
    /// The box of the scene's drawn meshes (static ones only when staticOnly); empty without any.
    virtual AABB CalcRenderAABB(const std::shared_ptr<Scene>& scene, bool staticOnly) = 0;
    /// Culls the scene's shadow casters with camera and draws them depth-only into view.
    virtual void DrawCasters(gfx::ViewId view, const ICamera& camera, const std::shared_ptr<Scene>& scene, bool drawStatic,
                             bool drawDynamic) = 0;
};

namespace ShadowCasters
{
/// Installs (or with null removes) a caster source in place of the renderer's mesh drawing.
void Set(IShadowCasterSource* source);
IShadowCasterSource* Get();
} // namespace ShadowCasters

class ShadowRenderer : public IShadowRenderer
{
public:
    static constexpr int maxNumSplits = ShadowSettings::maxNumSplits;

    /// The shadow uniforms and the default settings.
    void Init(Render::RenderData* renderData);
    /// Gives every held region back to renderData's atlas.
    void Term(Render::RenderData* renderData) override;
    /// Draws light's static maps (staticOnly) or dynamic maps into renderData's atlas.
    void Draw(Render::RenderData* renderData, Light* light, const ICamera& camera, const std::shared_ptr<Scene>& scene,
              bool staticOnly) override;
    /// The atlas uniforms of view, "u_shadowParams" and "u_cameraPosForShadows".
    void ApplyViewUniforms(gfx::ViewId view, IShadowmapBuffer* shadowmap) override;

    /// The atlas region ids held for light (one per split); empty when none.
    const std::vector<int>& GetRegions(const Light* light) const;

    int32_t lastRenderedFrame = -1;
    std::shared_ptr<ShadowSettings> settings;
    std::shared_ptr<ShadowSettings> lastUsedSettings;
    float m_csmFarDistances[maxNumSplits] = {};
    float m_shadowMapTexelSize = 0.0f;
    gfx::UniformHandle u_shadowParams;
    gfx::UniformHandle u_cameraPosForShadows;
    float m_shadowMapMtx[maxNumSplits][16] = {};
    float m_shadowMapViewMtx[maxNumSplits][16] = {};
    int32_t m_numSplits = 1;
    float m_mapScaleX = 1.0f;
    float m_mapScaleY = 1.0f;
    qx::Vector3 cameraPosForShadows = {0.0f, 0.0f, 0.0f};

private:
    /// The regions of one light.
    struct LightRegions
    {
        int32_t currentShadowMapSize = 0;
        std::vector<int> ids;
        uint64_t lastFrame = 0;
    };
    /// Frees the regions of lights not handed over in the previous frame this renderer drew.
    void ForgetLightsNotDrawn(ShadowmapBuffer* atlas, uint64_t frame);

    /// The scene box: the installed source's or the renderer's.
    AABB CalcRenderAABB(Render& render, const std::shared_ptr<Scene>& scene) const;
    /// Draws the casters of one split: the installed source's or the renderer's mesh drawing.
    void DrawCasters(Render& render, gfx::ViewId view, const ICamera& camera, const std::shared_ptr<Scene>& scene, bool drawStatic,
                     bool drawDynamic);

    std::unordered_map<const Light*, LightRegions> m_lights;
    /// The mesh renderers of one split, kept for every split and frame.
    std::vector<Render::MeshRendererToDraw> m_renderersToDraw;
    uint64_t m_lastDrawFrame = UINT64_MAX;
};

/// The 8 world corners of the view frustum slice between nearPlane and farPlane (near plane
/// first, (−,+), (+,+), (+,−), (−,−)); with frustum360 a box around the camera position that
/// ignores its orientation.
void worldSpaceFrustumCorners(float corners[8][3], float nearPlane, float farPlane, float projWidth, float projHeight,
                              const float invView[16], bool frustum360);
/// The rotation matrix of yaw, pitch and roll (radians).
void mtxYawPitchRoll(float result[16], float yaw, float pitch, float roll);
