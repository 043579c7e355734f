// The shadow renderer: cascades of directional lights fitted to the camera (or the whole scene
// for the last static split), redrawn on need, into regions of the render data's atlas.

#include "lighting/ShadowRenderer.h"

#include "core/TinyProfiler.h"
#include "lighting/Light.h"
#include "lighting/ShadowmapBuffer.h"
#include "math/Matrix3.h"
#include "math/Matrix4.h"
#include "math/Quaternion.h"
#include "render/Camera.h"
#include "render/Dbg.h"
#include "render/ICamera.h"
#include "scene/GameObject.h"
#include "scene/Scene.h"
#include "scene/Time.h"
#include "scene/Transform.h"
#include "serialization/DbgVars.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Not owned here. While it is set, it replaces the Render path for both the caster bounds and the
// caster drawing, so it must outlive its use or be reset to null through ShadowCasters::Set.
IShadowCasterSource* g_casterSource = nullptr;

// Views the matrix as 16 consecutive floats for the gfx math calls and memcpy. The pointer is
// valid only as long as the matrix it came from.
const float* Ptr(const qx::Matrix4& m) { return &m.data_[0].x; }

/// v transformed by m (row vector, bx order) and divided by w.
qx::Vector3 ProjectH(const float* m, const qx::Vector3& v)
{
    const float x = v.x * m[0] + v.y * m[4] + v.z * m[8] + m[12];
    const float y = v.x * m[1] + v.y * m[5] + v.z * m[9] + m[13];
    const float z = v.x * m[2] + v.y * m[6] + v.z * m[10] + m[14];
    const float w = v.x * m[3] + v.y * m[7] + v.z * m[11] + m[15];
    // A w of zero leaves the point undivided instead of producing infinities.
    const float inv = w != 0.0f ? 1.0f / w : 1.0f;
    return {x * inv, y * inv, z * inv};
}

/// Two half floats in the bits of one float: low in the low 16 bits.
float PackHalf2(float low, float high)
{
    // PackHalf2(1.0, 2.0) gives the bits 0x40003C00: 0x3C00 is 1.0 as a half and 0x4000 is 2.0.
    // The float only carries these bits, so arithmetic on it would destroy both values.
    const uint32_t bits = uint32_t(gfx::halfFromFloat(low)) | (uint32_t(gfx::halfFromFloat(high)) << 16);
    float result;
    std::memcpy(&result, &bits, sizeof(result));
    return result;
}

void DrawBoxEdges(const float corners[8][3], const Color& color)
{
    // Corners 0 to 3 form the near ring and 4 to 7 the far ring, in the same winding. The first
    // eight edges close the two rings and the last four join corner i to corner i + 4.
    static constexpr int kEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                          {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (const auto& edge : kEdges)
    {
        const float* a = corners[edge[0]];
        const float* b = corners[edge[1]];
        Dbg::DrawLine({a[0], a[1], a[2]}, {b[0], b[1], b[2]}, color);
    }
}

/// The world corners of the clip volume of viewProj.
void ClipVolumeCorners(const float* viewProj, bool homogeneousDepth, float out[8][3])
{
    float inv[16];
    gfx::mtxInverse(inv, viewProj);
    // The near plane lies at depth -1 or 0 depending on the backend; the far plane is at 1 in both
    // conventions.
    const float zNear = homogeneousDepth ? -1.0f : 0.0f;
    static constexpr float kXY[4][2] = {{-1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, -1.0f}, {-1.0f, -1.0f}};
    for (int i = 0; i < 8; ++i)
    {
        const qx::Vector3 p = ProjectH(inv, {kXY[i & 3][0], kXY[i & 3][1], i < 4 ? zNear : 1.0f});
        out[i][0] = p.x, out[i][1] = p.y, out[i][2] = p.z;
    }
}
} // namespace

namespace ShadowCasters
{
void Set(IShadowCasterSource* source) { g_casterSource = source; }
IShadowCasterSource* Get() { return g_casterSource; }
} // namespace ShadowCasters

// projWidth and projHeight are half extents at distance 1, so they scale with depth: with
// projWidth 1, projHeight 0.5 and planes 1 and 10, corner 0 is (-1, 0.5, 1) and corner 4 is (-10,
// 5, 10) in view space. With frustum360 the result is a box around the camera instead of a
// frustum.
void worldSpaceFrustumCorners(float corners[8][3], float nearPlane, float farPlane, float projWidth, float projHeight,
                              const float invView[16], bool frustum360)
{
    if (frustum360)
    {
        projWidth = projHeight = std::max(projWidth, projHeight);
        // The box reaches as far behind the camera as in front of it, and the larger half extent
        // serves both sides.
        nearPlane = -farPlane;
    }
    const float nw = nearPlane * projWidth, nh = nearPlane * projHeight;
    const float fw = farPlane * projWidth, fh = farPlane * projHeight;
    const float local[8][3] = {{-nw, nh, nearPlane}, {nw, nh, nearPlane}, {nw, -nh, nearPlane}, {-nw, -nh, nearPlane},
                               {-fw, fh, farPlane},  {fw, fh, farPlane},  {fw, -fh, farPlane},  {-fw, -fh, farPlane}};
    for (int i = 0; i < 8; ++i)
    {
        if (frustum360)
        {
            // Only the translation of invView is applied, so the box stays the same when the
            // camera turns and changes only when it moves.
            corners[i][0] = local[i][0] + invView[12];
            corners[i][1] = local[i][1] + invView[13];
            corners[i][2] = local[i][2] + invView[14];
        }
        else
        {
            const qx::Vector3 p = ProjectH(invView, {local[i][0], local[i][1], local[i][2]});
            corners[i][0] = p.x, corners[i][1] = p.y, corners[i][2] = p.z;
        }
    }
}

// Angles are in radians. For row vectors the roll is applied first, then the pitch, then the yaw.
// A yaw of half pi with no pitch or roll turns +Z into +X, as the third row becomes (1, 0, 0).
void mtxYawPitchRoll(float result[16], float yaw, float pitch, float roll)
{
    const float sy = std::sin(yaw), cy = std::cos(yaw);
    const float sp = std::sin(pitch), cp = std::cos(pitch);
    const float sr = std::sin(roll), cr = std::cos(roll);
    const float m[16] = {cr * cy + sr * sp * sy,  sr * cp, -cr * sy + sr * sp * cy, 0.0f,
                         -sr * cy + cr * sp * sy, cr * cp, sr * sy + cr * sp * cy,  0.0f,
                         cp * sy,                 -sp,     cp * cy,                 0.0f,
                         0.0f,                    0.0f,    0.0f,                    1.0f};
    std::memcpy(result, m, sizeof(m));
}

// The uniforms need a running Render, while the settings are loaded either way. These settings
// serve lights that carry none of their own.
void ShadowRenderer::Init(Render::RenderData* renderData)
{
    (void)renderData;
    if (Render* render = Render::Get())
    {
        u_shadowParams = render->GetOrCreateVectorUniform("u_shadowParams", 1, gfx::UniformFreq::View);
        u_cameraPosForShadows = render->GetOrCreateVectorUniform("u_cameraPosForShadows", 1, gfx::UniformFreq::View);
    }
    settings = SettingsManager::Load<ShadowSettings>();
}

// Hands the regions of each known light back to the atlas. Without a ShadowmapBuffer there is
// nothing to free them from, so the ids are just dropped.
void ShadowRenderer::Term(Render::RenderData* renderData)
{
    auto* atlas = renderData ? dynamic_cast<ShadowmapBuffer*>(renderData->shadowmap.get()) : nullptr;
    for (auto& [light, regions] : m_lights)
    {
        if (atlas)
            for (const int id : regions.ids)
                atlas->FreeRegion(id);
        regions.ids.clear();
    }
    m_lights.clear();
}

// These bounds decide how far the light volumes are extended and where static passes are centred,
// so they must come from the same source that DrawCasters uses.
AABB ShadowRenderer::CalcRenderAABB(Render& render, const std::shared_ptr<Scene>& scene) const
{
    if (g_casterSource)
        return g_casterSource->CalcRenderAABB(scene, false);
    return scene ? render.CalcRenderAABB(scene, false) : AABB();
}

// Draws one split, seen through the light's camera, into the given view. A caster source takes
// over completely and is also called with a null scene; the Render path needs a scene.
void ShadowRenderer::DrawCasters(Render& render, gfx::ViewId view, const ICamera& camera, const std::shared_ptr<Scene>& scene,
                                 bool drawStatic, bool drawDynamic)
{
    if (g_casterSource)
    {
        g_casterSource->DrawCasters(view, camera, scene, drawStatic, drawDynamic);
        return;
    }
    if (!scene)
        return;
    // The list is a member reused between splits, so the meshes of the previous split must go
    // before this one collects its own.
    m_renderersToDraw.clear();
    render.CollectMeshesForDrawAll(m_renderersToDraw, camera, camera, scene, true, 0.0f, false);
    render.DrawAllMeshes(view, camera, m_renderersToDraw, scene, true, Render::GetDepthOnlyShader, true, drawStatic, drawDynamic, false,
                         false, false);
}

// Returns a reference to the stored ids, or to a shared empty list for an unknown light. Don't
// keep it across Draw or Term, which may change the ids or erase the entry.
const std::vector<int>& ShadowRenderer::GetRegions(const Light* light) const
{
    static const std::vector<int> kNone;
    const auto found = m_lights.find(light);
    return found != m_lights.end() ? found->second.ids : kNone;
}

// Does its work on the first Draw of a frame, while m_lastDrawFrame still names the previous frame
// that drew shadows. A light drawn in frame 7 but not in frame 8 survives the first Draw of frame
// 8 and is erased at that of frame 9. Frames without any Draw don't count against a light.
void ShadowRenderer::ForgetLightsNotDrawn(ShadowmapBuffer* atlas, uint64_t frame)
{
    if (frame == m_lastDrawFrame)
        return;
    for (auto it = m_lights.begin(); it != m_lights.end();)
    {
        if (it->second.lastFrame != m_lastDrawFrame)
        {
            // The atlas may have given the id to another light by now, so it is freed only while
            // still registered to this one.
            for (const int id : it->second.ids)
                if (atlas->IsLightRegistred(id, it->first))
                    atlas->FreeRegion(id);
            it = m_lights.erase(it);
        }
        else
            ++it;
    }
    m_lastDrawFrame = frame;
}

// Updates one light's shadow regions for either the static or the non-static pass. It chooses
// which casters and splits need drawing, fits a light projection to each split, submits the
// casters into the atlas and stores the matrices. The split members, such as m_shadowMapMtx, are
// shared by all lights, so the next call may overwrite them.
void ShadowRenderer::Draw(Render::RenderData* renderData, Light* light, const ICamera& camera, const std::shared_ptr<Scene>& scene,
                          bool staticOnly)
{
    QX_PROFILE_FUNCTION();
    auto* atlas = renderData ? dynamic_cast<ShadowmapBuffer*>(renderData->shadowmap.get()) : nullptr;
    Render* render = Render::Get();
    const std::shared_ptr<GameObject> owner = light ? light->gameObject() : nullptr;
    const std::shared_ptr<Transform> transform = owner ? owner->transform() : nullptr;
    if (!atlas || !render || !transform)
        return;

    // 1. Camera and settings.
    cameraPosForShadows = camera.GetPos();
    const std::shared_ptr<ShadowSettings> s = light->shadowSettings ? light->shadowSettings : settings;
    if (!s)
        return;
    // Kept for ApplyViewUniforms, which has no light to ask for its settings.
    lastUsedSettings = s;

    const uint64_t frame = Time::renderFramesCount();
    // Must run before lastFrame is stamped below, as it compares the stamps left by the previous
    // drawing frame.
    ForgetLightsNotDrawn(atlas, frame);
    LightRegions& regions = m_lights[light];
    regions.lastFrame = frame;

    // 2. The state this pass draws for.
    const qx::Matrix4 lightMatrix = transform->GetMatrix();
    LastDrawnShadowsState next;
    next.position = lightMatrix.GetColumn(3).xyz();
    next.direction = lightMatrix.GetColumn(2).xyz();
    next.mode = light->shadowDrawingMode;
    next.settingsCache = s->CalcHash();
    // A reference into the light, not a copy: redrawAll has to be computed before the stored state
    // is overwritten further down.
    const LastDrawnShadowsState& previous = light->lastStaticShadowsState;

    // 3., 4. Whether the atlas still holds this light's regions.
    const bool registered = !regions.ids.empty() && atlas->IsLightRegistred(regions.ids[0], light);
    // The ids are dropped without freeing because they no longer belong to this light.
    if (!regions.ids.empty() && !registered)
        regions.ids.clear();
    bool redrawAll = previous != next || !registered;

    // 5. The casters this pass draws.
    const auto disableAll = [&]() {
        for (const int id : regions.ids)
            atlas->SetEnabled(id, false);
    };
    bool drawStatic = false, drawDynamic = false;
    switch (light->shadowDrawingMode)
    {
    case ShadowDrawingMode::StaticOnly:
        redrawAll |= dbg_drawStaticShadowsEveryFrame;
        // The non-static pass leaves without touching the regions, so the static map drawn earlier
        // stays enabled.
        if (!staticOnly)
            return;
        drawStatic = true;
        break;
    case ShadowDrawingMode::DynamicAndStaticCombined:
        // This mode draws in the non-static pass, where each split is redrawn anyway, so the state
        // comparison has no say.
        redrawAll = false;
        if (staticOnly)
        {
            disableAll();
            return;
        }
        drawDynamic = drawStatic = true;
        break;
    case ShadowDrawingMode::DynamicAndStaticSplit:
        redrawAll |= dbg_drawStaticShadowsEveryFrame;
        if (staticOnly)
            drawStatic = true;
        else
            drawDynamic = true;
        break;
    default:
        disableAll();
        return;
    }
    if (drawStatic)
    {
        // The new state is stored only by passes that draw static casters, so a dynamic-only pass
        // can't use up a pending change. The camera positions are carried over because each split
        // updates its own when it is redrawn.
        qx::Vector3 cameraPositions[maxNumSplits];
        std::copy(std::begin(previous.staticClusterCameraPos), std::end(previous.staticClusterCameraPos), cameraPositions);
        light->lastStaticShadowsState = next;
        std::copy(std::begin(cameraPositions), std::end(cameraPositions), light->lastStaticShadowsState.staticClusterCameraPos);
    }

    // 6. Resolution and splits.
    const int32_t resolution = std::max(drawDynamic ? s->resolutionDynamic : s->resolutionStatic, 4);
    const float minDistance = s->minDistance;
    const float maxDistance = s->maxDistance;
    // The clamp keeps the split index inside the fixed arrays of maxNumSplits entries.
    m_numSplits = std::clamp(staticOnly ? s->numSplitsStatic : s->numSplits, 1, maxNumSplits);
    const bool stabilize = s->stabilize;

    // 7. The views.
    gfx::ViewId views[5];
    static constexpr const char* kViewNames[5] = {"Shadowmap view 0", "Shadowmap view 1", "Shadowmap view 2",
                                                  "Shadowmap view 3", "Shadowmap view 4"};
    for (int i = 0; i < 5; ++i)
        views[i] = render->GetNextFreeViewId(kViewNames[i]);

    // 8. The camera's projection.
    const qx::Vector2Int size = renderData->gBuffer.size;
    const float width = float(std::max(size.x, 1));
    const float height = float(std::max(size.y, 1));
    const qx::Matrix4& cameraProj = camera.GetProjectionMatrix();
    // For a perspective camera this is the tangent of half the vertical field of view: 90 degrees
    // gives 1, and a 1920 by 1080 buffer then gives a projWidth of about 1.78.
    const float projHeight = cameraProj(1, 1) != 0.0f ? 1.0f / cameraProj(1, 1) : 1.0f;
    const float projWidth = projHeight * width / height;

    // 9. The kind of light.
    const bool isPoint = light->GetType() == PointLight::TypeOf();

    // 10. Regions.
    if (regions.currentShadowMapSize != resolution || int(regions.ids.size()) != m_numSplits || !registered)
    {
        regions.currentShadowMapSize = resolution;
        for (const int id : regions.ids)
            atlas->FreeRegion(id);
        regions.ids.clear();
        for (int i = 0; i < m_numSplits; ++i)
            regions.ids.push_back(atlas->RequestRegion({resolution, resolution}, light));
        redrawAll = true;
    }
    m_shadowMapTexelSize = 1.0f / float(resolution);
    const float mapSize = float(regions.currentShadowMapSize);

    const gfx::Caps* caps = gfx::getCaps();
    const bool homogeneousDepth = caps && caps->homogeneousDepth;
    const bool originBottomLeft = caps && caps->originBottomLeft;

    bool redraw[maxNumSplits] = {};
    float lightView[maxNumSplits][16];
    float lightProj[maxNumSplits][16];

    // 11. Directional cascades (every light that is not a point light).
    if (!isPoint)
    {
        AABB worldAABB = CalcRenderAABB(*render, scene);
        const qx::Vector3 boxSize = worldAABB.GetSize();
        // A flat box has no volume: a 10 by 0 by 10 plane gives a product of 0. Including the cube
        // from -1 to 1 around the origin gives it depth on each axis.
        if (boxSize.x * boxSize.y * boxSize.z == 0.0f)
        {
            worldAABB.Expand(qx::Vector3(-1.0f, -1.0f, -1.0f));
            worldAABB.Expand(qx::Vector3(1.0f, 1.0f, 1.0f));
        }
        const qx::Vector3 worldSize = worldAABB.GetSize();
        const qx::Vector3 worldCenter = (worldAABB.min + worldAABB.max) * 0.5f;

        const qx::Matrix4 invCameraView = camera.GetViewMatrix().Inverse();
        // Static passes are centred on the scene, so the light view does not follow the camera;
        // other passes are centred on the camera.
        const qx::Vector3 center = staticOnly ? worldCenter : invCameraView.GetColumn(3).xyz();

        const qx::Vector3 forward = lightMatrix.GetColumn(2).xyz().Normalized();
        qx::Quaternion rotation;
        if (stabilize && !staticOnly)
        {
            // The up vector comes from the fixed world X axis, so a turning camera does not rotate
            // the map and make shadow edges crawl. A light along +Z gets the up vector -X.
            const qx::Vector3 up =
                qx::Vector3::CrossProduct(forward, qx::Vector3::CrossProduct(forward, qx::Vector3(1.0f, 0.0f, 0.0f))).Normalized();
            rotation = qx::Quaternion::LookAt(forward, up);
        }
        else
        {
            const qx::Matrix4 c = staticOnly ? qx::Matrix4::Identity() : invCameraView;
            const qx::Vector3 u = c.GetColumn(1).xyz();
            const qx::Vector3 r = c.GetColumn(0).xyz();
            // With the light nearly parallel to the up axis, the right axis is used as up
            // directly.
            if (qx::Vector3::CrossProduct(forward, u).LengthSquared() < 0.0001f)
                rotation = qx::Quaternion::LookAt(forward, r);
            else
                rotation = qx::Quaternion::LookAt(forward, qx::Vector3::CrossProduct(forward, r).Normalized());
        }
        const qx::Matrix3 rotationMatrix = rotation.ToMatrix();
        const qx::Matrix4 lightWorld = qx::Matrix4::Transform(center, rotationMatrix, qx::Vector3(1.0f, 1.0f, 1.0f));
        const qx::Matrix4 lightViewMatrix = lightWorld.Inverse();
        for (int i = 0; i < m_numSplits; ++i)
            std::memcpy(lightView[i], Ptr(lightViewMatrix), sizeof(lightView[i]));

        const float nearPlane = std::max(camera.GetNearPlane(), minDistance);
        const float farPlane = std::min(camera.GetFarPlane(), maxDistance);
        float splits[2 * maxNumSplits];
        float plainSplits[2 * maxNumSplits];
        // Entry 2 * i is the near distance of split i and 2 * i + 1 its far distance. The first
        // set shapes the volumes; the plain set gives the ranges written to the atlas parameters.
        splitFrustum(splits, uint8_t(m_numSplits), nearPlane, farPlane, *s, staticOnly);
        splitFrustum(plainSplits, uint8_t(m_numSplits), nearPlane, farPlane, *s, false);
        for (int i = 0; i < m_numSplits; ++i)
            m_csmFarDistances[i] = splits[2 * i + 1];

        float proj[16];
        // The bounds run from 1 to -1, which mirrors x and y: projected maxima fall below minima,
        // and the scale computed later is negative. Multiplying the crop by this projection
        // cancels the mirroring.
        gfx::mtxOrtho(proj, 1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 0.0f, homogeneousDepth, gfx::Handedness::Left);
        const float halfDiag = worldSize.Length() * 0.5f;
        const float dist = (worldCenter - center).Length();

        for (int i = 0; i < m_numSplits; ++i)
        {
            // Non-static passes redraw each split. A static pass needs a changed state, or, by the
            // check below, a camera that has moved far enough.
            redraw[i] = !staticOnly || redrawAll;
            const bool wholeScene = staticOnly && i == m_numSplits - 1 && s->wholeSceneOnLastStaticSplit;
            float corners[8][3];
            if (wholeScene)
            {
                const qx::Vector3& a = worldAABB.min;
                const qx::Vector3& b = worldAABB.max;
                const float box[8][3] = {{a.x, b.y, a.z}, {b.x, b.y, a.z}, {b.x, a.y, a.z}, {a.x, a.y, a.z},
                                         {a.x, b.y, b.z}, {b.x, b.y, b.z}, {b.x, a.y, b.z}, {a.x, a.y, b.z}};
                std::memcpy(corners, box, sizeof(corners));
            }
            else
                worldSpaceFrustumCorners(corners, splits[2 * i], splits[2 * i + 1], projWidth, projHeight, Ptr(invCameraView),
                                         staticOnly);

            qx::Vector3& lastCameraPos = light->lastStaticShadowsState.staticClusterCameraPos[i];
            // The allowed distance grows with the split: with an offset of 5, split 0 is redrawn
            // after more than 5 units and split 1 after more than 10. The whole-scene split is
            // left out because its volume does not depend on the camera.
            if (staticOnly && !wholeScene && !redraw[i])
                redraw[i] = (cameraPosForShadows - lastCameraPos).Length() > float(i + 1) * s->staticShadowFarPlaneOffset;
            // A skipped split keeps its atlas contents, parameters and matrices from the last time
            // it was drawn.
            if (!redraw[i])
                continue;
            if (staticOnly)
                lastCameraPos = cameraPosForShadows;
            if (dbg_debugShadows)
                DrawBoxEdges(corners, Color(1.0f, 1.0f, 1.0f, 1.0f));

            qx::Vector3 min(9000.0f, 9000.0f, 9000.0f);
            qx::Vector3 max(-9000.0f, -9000.0f, -9000.0f);
            for (const auto& corner : corners)
            {
                const qx::Vector3 p = ProjectH(lightView[0], {corner[0], corner[1], corner[2]});
                min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
                max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
            }

            if (stabilize)
            {
                const qx::Vector3 c0(corners[0][0], corners[0][1], corners[0][2]);
                const qx::Vector3 c4(corners[4][0], corners[4][1], corners[4][2]);
                const qx::Vector3 c6(corners[6][0], corners[6][1], corners[6][2]);
                // These diagonals don't change when the camera turns, so using them as the least
                // width and height keeps the map's scale steady. A width of 14 against a target of
                // 20 grows by 3 on each side.
                const float target = std::max((c0 - c6).Length(), (c4 - c6).Length());
                if (max.x - min.x < target)
                {
                    const float grow = (target - (max.x - min.x)) * 0.5f;
                    min.x -= grow, max.x += grow;
                }
                if (max.y - min.y < target)
                {
                    const float grow = (target - (max.y - min.y)) * 0.5f;
                    min.y -= grow, max.y += grow;
                }
            }

            const qx::Vector3 minProj = ProjectH(proj, min);
            // The depth is extended by enough to reach across the scene from this centre; offsetZ
            // then moves the extra length to the side facing the light, where casters outside the
            // split may stand.
            const qx::Vector3 maxProj = ProjectH(proj, {max.x, max.y, max.z + halfDiag + dist});
            const qx::Vector3 maxProjPlain = ProjectH(proj, max);

            // Both candidates are negative, so the maximum picks the larger extent: widths of 20
            // and 40 give -0.1 and -0.05, and -0.05 fits both.
            float scale = std::max(2.0f / (maxProj.x - minProj.x), 2.0f / (maxProj.y - minProj.y));
            // Rounding 64 / scale to a whole number makes small changes in extent land on the same
            // scale, which would otherwise make the texels shimmer.
            if (stabilize)
                scale = 64.0f / std::ceil(64.0f / scale);
            const float scaleZ = 2.0f / (maxProj.z - minProj.z);

            const int id = regions.ids[i];
            const qx::Vector4Int rect = atlas->GetOffsetSize(id);
            // Each split begins where the plain range of the previous one ends; the first begins
            // at its own near distance.
            const float start = i > 0 ? plainSplits[2 * i - 1] : plainSplits[0];
            const float end = wholeScene ? worldSize.Length() * 100.0f : plainSplits[2 * i + 1];
            // The sign of blendStart tells the passes apart: negative for non-static, positive for
            // static. The minimum of 0.01 keeps the value off zero, where the sign would be lost.
            float blendStart = std::max(start / s->splitBlendRatio, 0.01f);
            if (!staticOnly)
                blendStart = -blendStart;
            const float blendEnd = std::max(plainSplits[2 * i + 1] / s->splitBlendRatio, 0.01f);
            if (id >= 0 && rect.w > 0)
            {
                // A scale of -0.05 over 1024 texels gives -51.2. The inverse, about 0.02 without
                // its sign, is half the world size of a texel. The check above keeps an empty
                // region from causing a division by zero.
                const float texelScale = scale * float(rect.w);
                atlas->params[id] = qx::Vector4(PackHalf2(std::fabs(scaleZ / texelScale), std::fabs(1.0f / texelScale)), start, end,
                                                PackHalf2(blendStart, blendEnd));
            }

            m_mapScaleX = m_mapScaleY = scale;
            float offsetX = (minProj.x + maxProj.x) * 0.5f * scale;
            float offsetY = (minProj.y + maxProj.y) * 0.5f * scale;
            if (stabilize)
            {
                // Clip space is 2 units wide, so one texel is 2 / mapSize: at 1024 the offsets
                // move in steps of 1/512.
                const float half = mapSize * 0.5f;
                offsetX = std::ceil(offsetX * half) / half;
                offsetY = std::ceil(offsetY * half) / half;
            }
            // With a -1 to 1 depth range, a split from z -10 to 10 and an extension of 80 give
            // scaleZ 0.02 and offsetZ 0.8. Then z 10 maps to 1 and z -90 to -1, so the extra depth
            // lies before the split.
            const float offsetZ = 0.5f * scaleZ * (maxProj.z - maxProjPlain.z) - 0.5f * scaleZ * (maxProjPlain.z + minProj.z);
            const float crop[16] = {scale, 0.0f, 0.0f,   0.0f, 0.0f,    scale,   0.0f,    0.0f,
                                    0.0f,  0.0f, scaleZ, 0.0f, offsetX, offsetY, offsetZ, 1.0f};

            if (stabilize)
            {
                // Snap the light origin to whole texels in the light's axes.
                const float k = mapSize * 0.5f * scale;
                const qx::Vector3 axisX = rotationMatrix.data_[0];
                const qx::Vector3 axisY = rotationMatrix.data_[1];
                const qx::Vector3 axisZ = rotationMatrix.data_[2];
                float vx = qx::Vector3::DotProduct(center, axisX);
                float vy = qx::Vector3::DotProduct(center, axisY);
                const float vz = qx::Vector3::DotProduct(center, axisZ);
                if (k != 0.0f)
                {
                    vx = std::ceil(vx * k) / k;
                    vy = std::ceil(vy * k) / k;
                }
                const qx::Vector3 origin = axisX * vx + axisY * vy + axisZ * vz;
                const qx::Matrix4 snapped = qx::Matrix4::Transform(origin, rotationMatrix, qx::Vector3(1.0f, 1.0f, 1.0f)).Inverse();
                std::memcpy(lightView[i], Ptr(snapped), sizeof(lightView[i]));
            }
            // With row vectors the crop applies first, in light view space, and the mirrored
            // projection after it.
            gfx::mtxMul(lightProj[i], crop, proj);
        }
    }
    // 12. A point light would get four tetrahedron faces over the quarters of its area; the
    // light preparation never hands one over, so no face is marked for redraw.

    // 13. Views: only the renderer's own.
    for (int i = 0; i < 5; ++i)
    {
        // All five views get a default target first; only the splits being redrawn are then
        // pointed at the atlas.
        gfx::setViewFrameBuffer(views[i], gfx::FrameBufferHandle{});
        gfx::setViewRect(views[i], 0, 0, uint16_t(width), uint16_t(height));
    }
    for (int i = 0; i < m_numSplits && !isPoint; ++i)
    {
        if (!redraw[i])
            continue;
        const gfx::ViewId view = views[1 + i];
        const qx::Vector4Int rect = atlas->GetOffsetSize(regions.ids[i]);
        gfx::setViewRect(view, uint16_t(rect.x), uint16_t(rect.y), uint16_t(rect.z), uint16_t(rect.w));
        gfx::setViewTransform(view, lightView[i], lightProj[i]);
        gfx::setViewFrameBuffer(view, atlas->shadowmap);
        gfx::setViewClear(view, gfx::GFX_CLEAR_COLOR | gfx::GFX_CLEAR_DEPTH, 0xfefefefe, 1.0f, 0);
        // Makes the clear happen even when no caster is submitted, so old shadows don't stay in
        // the region.
        gfx::touch(view);
    }

    // 14. The casters.
    if (!isPoint)
    {
        for (int i = 0; i < m_numSplits; ++i)
        {
            if (!redraw[i] || atlas->GetOffsetSize(regions.ids[i]).z == 0)
                continue;
            ManualCamera splitCamera;
            splitCamera.viewMatrix = qx::Matrix4(lightView[i]);
            splitCamera.projectionMatrix = qx::Matrix4(lightProj[i]);
            splitCamera.OnBeforeRender({0, 0});
            DrawCasters(*render, views[1 + i], splitCamera, scene, drawStatic, drawDynamic);
        }
    }

    // 15., 16. Matrices and enabled regions.
    const float biasY = originBottomLeft ? 0.5f : -0.5f;
    const float biasZ = originBottomLeft ? 0.5f : 1.0f;
    const float biasA = originBottomLeft ? 0.5f : 0.0f;
    const float bias[16] = {0.5f, 0.0f, 0.0f, 0.0f, 0.0f, biasY, 0.0f, 0.0f, 0.0f, 0.0f, biasZ, 0.0f, 0.5f, 0.5f, biasA, 1.0f};
    for (int i = 0; i < m_numSplits; ++i)
    {
        const int id = regions.ids[i];
        if (redraw[i] && !isPoint)
        {
            float viewProj[16];
            gfx::mtxMul(viewProj, lightView[i], lightProj[i]);
            // World space to shadow map coordinates; the inverse below leads from the map back to
            // the world.
            gfx::mtxMul(m_shadowMapMtx[i], viewProj, bias);
            gfx::mtxInverse(m_shadowMapViewMtx[i], m_shadowMapMtx[i]);
            if (dbg_debugShadows)
            {
                float frustumCorners[8][3];
                ClipVolumeCorners(viewProj, homogeneousDepth, frustumCorners);
                DrawBoxEdges(frustumCorners, Color(1.0f, 1.0f, 0.0f, 1.0f));
            }
            if (id >= 0)
                atlas->SetMatrices(id, qx::Matrix4(m_shadowMapMtx[i]), qx::Matrix4(m_shadowMapViewMtx[i]));
        }
        // Also reached by splits that were not redrawn: their earlier contents are still in use,
        // and another pass or mode may have disabled them.
        if (id >= 0)
            atlas->SetEnabled(id, true);
    }
    for (size_t i = size_t(m_numSplits); i < regions.ids.size(); ++i)
        atlas->SetEnabled(regions.ids[i], false);
    lastRenderedFrame = int32_t(Time::renderFramesCount());
}

// Uploads the settings and camera position left by the last Draw, so it belongs after the shadow
// passes; Init must have created the uniforms. Without a Draw so far, the default settings are
// used.
void ShadowRenderer::ApplyViewUniforms(gfx::ViewId view, IShadowmapBuffer* shadowmap)
{
    const ShadowSettings* s = lastUsedSettings ? lastUsedSettings.get() : settings.get();
    auto* atlas = dynamic_cast<ShadowmapBuffer*>(shadowmap);
    // The texel size comes from the atlas width, or from the dynamic resolution when no atlas size
    // is known. With neither, the size stays 0 and so does its inverse.
    int size = atlas ? atlas->bufferSize.x : 0;
    if (size == 0)
        size = s ? std::max(s->resolutionDynamic, 4) : 0;
    if (atlas)
        atlas->ApplyViewUniforms(view);
    float params[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (s)
    {
        // Wider filters get larger offsets: a shadowBias of 0.002 stays as it is for Hard, becomes
        // 0.004 for PCF1Dithered and 0.008 for the other types. The normal offset uses the same
        // factor.
        const float m = s->type == ShadowsType::Hard ? 1.0f : s->type == ShadowsType::PCF1Dithered ? 2.0f : 4.0f;
        params[0] = m * s->shadowBias;
        params[1] = size > 0 ? 1.0f / float(size) : 0.0f;
        params[2] = m * s->meshNormalOffset;
        params[3] = float(int(s->type));
    }
    gfx::setViewUniform(view, u_shadowParams, params);
    const float cameraPos[4] = {cameraPosForShadows.x, cameraPosForShadows.y, cameraPosForShadows.z, 0.0f};
    gfx::setViewUniform(view, u_cameraPosForShadows, cameraPos);
}
