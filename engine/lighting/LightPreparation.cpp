// Clustered light preparation: the light list, the tile index table, their uploads, the
// directional light and its shadow draws of one scene view.

#include "lighting/LightPreparation.h"

#include "core/Logging.h"
#include "core/TinyProfiler.h"
#include "lighting/Decal.h"
#include "lighting/DecalSystem.h"
#include "lighting/Light.h"
#include "math/Frustum.h"
#include "render/ICamera.h"
#include "render/RenderPreset.h"
#include "render/RenderSettings.h"
#include "scene/GameObject.h"
#include "scene/Scene.h"
#include "scene/Time.h"
#include "scene/Transform.h"

#include <gfx/gfx.h>
#include <xxhash.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Besides converting degrees, this is the threshold by which ItemType tells point lights from spot
// lights.
constexpr float kPi = 3.1415927f;

// The bounding spheres of this call's decal records, in record order; the storage is kept.
thread_local std::vector<Sphere> tempDecalBoundingSpheres;

using LightRecord = Render::DecalOrLightData;
using TableEntry = Render::LightClusterOrItemData;

/// The transform of a component that takes part, or null: it needs one, and without dynamic
/// content only static objects count.
std::shared_ptr<Transform> ParticipatingTransform(const Component& component, bool drawDynamic)
{
    const std::shared_ptr<GameObject> go = component.gameObject();
    if (!go || (!drawDynamic && !go->IsStatic()))
        return nullptr;
    return go->transform();
}

// Alpha is ignored, and one channel above zero is enough to count as lit. Intensity is not looked
// at, so a coloured light of zero intensity still takes a record.
bool IsBlack(const Color& c)
{
    return c.r <= 0.0f && c.g <= 0.0f && c.b <= 0.0f;
}

void SetXyz(float* out, const qx::Vector4& v)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

LightRecord ZeroRecord()
{
    LightRecord record;
    // The record is shared by lights and decals and is later hashed and uploaded as raw bytes.
    // Clearing all of it keeps unused bytes from changing the hash between frames.
    std::memset(&record, 0, sizeof(record));
    return record;
}

/// A point or spot light record of the common fields; the spot light overwrites the cone.
LightRecord MakeLightRecord(const Light& light, const qx::Vector3& pos, float radius)
{
    LightRecord record = ZeroRecord();
    Render::LightData& d = record.lightData;
    d.pos[0] = pos.x;
    d.pos[1] = pos.y;
    d.pos[2] = pos.z;
    d.radius = radius;
    // Intensity is folded into the colour here; the record has no separate intensity that a reader
    // could apply.
    d.color[0] = light.color.r * light.intensity;
    d.color[1] = light.color.g * light.intensity;
    d.color[2] = light.color.b * light.intensity;
    d.halfDeltaAngleInv = 100.0f;
    d.dir[0] = 0.0f;
    d.dir[1] = 0.0f;
    d.dir[2] = 1.0f;
    // No real half angle reaches 100 radians, so ItemType reads this value as a point light. A
    // spot light must overwrite it, along with the direction and halfDeltaAngleInv.
    d.halfInnerAngle = 100.0f;
    return record;
}

uint32_t Hash32(const void* data, size_t size)
{
    // Keeps the low 32 bits of the 64-bit hash, the width of the stored last-update hashes it is
    // compared with.
    return uint32_t(XXH3_64bits(data, size) & 0xFFFFFFFFu);
}

Render::LightType ItemType(const Render::LightData& light)
{
    // A spot light with an inner angle of 15 degrees stores about 0.131 and yields Spot; the 100
    // set by MakeLightRecord yields Point.
    return light.halfInnerAngle >= kPi ? Render::LightType::Point : Render::LightType::Spot;
}
} // namespace

namespace LightClusters
{
// Builds a clip-space scale and shift that stretches one tile over the whole -1 to 1 range, so an
// ordinary frustum built from the product encloses just that tile. With a clusterWidth of 4, tile
// x = 0 gets scale 4 and shift 3: -1 maps to -1 and -0.5 maps to 1. Tile 0 therefore lies at the
// -1 end of each axis.
qx::Matrix4 TileMatrix(int x, int y)
{
    qx::Matrix4 e;
    e(0, 0) = float(Render::clusterWidth);
    e(1, 1) = float(Render::clusterHeight);
    e(2, 2) = 1.0f;
    e(0, 3) = float(Render::clusterWidth - 1 - 2 * x);
    e(1, 3) = float(Render::clusterHeight - 1 - 2 * y);
    e(2, 3) = 0.0f;
    return e;
}

// Expects table to arrive with one entry per tile at its head, and appends the items behind them.
// Records must hold the lights first and then the decals, with decalSpheres[d] belonging to record
// lightCount + d. Returns true when an item was dropped because its tile or the table was full.
bool AssignToTiles(const qx::Matrix4& viewProjection, const std::vector<Render::DecalOrLightData>& records, size_t lightCount,
                   const std::vector<Sphere>& decalSpheres, std::vector<Render::LightClusterOrItemData>& table)
{
    bool leftOut = false;
    lightCount = std::min(lightCount, records.size());
    // Decals without a matching sphere are not assigned, which also keeps both indices in range
    // below.
    const size_t decalCount = std::min(records.size() - lightCount, decalSpheres.size());
    // The limit covers the tile entries as well as the items, since both share the table.
    const size_t maxEntries = size_t(Render::clustersCount) + size_t(Render::maxItemsCount);
    Frustum frustum;
    for (int x = 0; x < Render::clusterWidth; ++x)
    {
        for (int y = 0; y < Render::clusterHeight; ++y)
        {
            // The tile's items start at the current end of the table. They are appended without a
            // gap, lights before decals, so this offset and two counts describe them completely.
            const size_t offset = table.size();
            int numLights = 0, numDecals = 0;
            if (!records.empty())
            {
                {
                    QX_PROFILE_SCOPE("calc matrix");
                    frustum.SetFromViewProjection(TileMatrix(x, y) * viewProjection);
                }
                for (size_t i = 0; i < lightCount; ++i)
                {
                    const Render::LightData& light = records[i].lightData;
                    if (!frustum.IsOverlapingSphere(Sphere({light.pos[0], light.pos[1], light.pos[2]}, light.radius)))
                        continue;
                    // Lights and decals each have their own per-tile limit but draw on the same
                    // table space, so lights of earlier tiles can use up the room for decals of
                    // later ones.
                    if (numLights == kMaxPerTile || table.size() >= maxEntries)
                    {
                        leftOut = true;
                        continue;
                    }
                    TableEntry item;
                    item.itemData = {uint16_t(i), ItemType(light), 0};
                    table.push_back(item);
                    ++numLights;
                }
                for (size_t d = 0; d < decalCount; ++d)
                {
                    if (!frustum.IsOverlapingSphere(decalSpheres[d]))
                        continue;
                    if (numDecals == kMaxPerTile || table.size() >= maxEntries)
                    {
                        leftOut = true;
                        continue;
                    }
                    const size_t i = lightCount + d;
                    TableEntry item;
                    // For a decal the type slot carries its 8-bit alpha instead of a light type. A
                    // reader has to tell the two apart by the tile's light and decal counts.
                    item.itemData = {uint16_t(i), Render::LightType(records[i].decalData.alpha), 0};
                    table.push_back(item);
                    ++numDecals;
                }
            }
            // The reference is taken only after the tile's items are appended, because push_back
            // may reallocate the table and leave an earlier reference dangling. Tiles are stored
            // column by column: x = 2, y = 3 is entry 2 * clusterHeight + 3.
            TableEntry& tile = table[size_t(x * Render::clusterHeight + y)];
            tile.clusterData = {uint16_t(offset), uint8_t(numLights), uint8_t(numDecals)};
        }
    }
    return leftOut;
}
} // namespace LightClusters

// Collects the visible lights and decals into records, sorts them into screen tiles and uploads
// both tables when their contents changed. Shadow maps are drawn along the way, for directional
// lights only. The order of the sections fixes the record order that AssignToTiles relies on, so
// decals must stay after both kinds of light.
void Render::PrepareLights(RenderData& renderData, const ICamera& camera, const ICamera& cameraForShadowRenderers,
                           const std::shared_ptr<Scene>& scene, bool disableShadows, bool drawDynamic)
{
    QX_PROFILE_FUNCTION();
    std::vector<DecalOrLightData>& records = renderData.lightDataTemp;
    std::vector<LightClusterOrItemData>& table = renderData.lightClustersAndItemDataTemp;
    std::vector<Sphere>& decalSpheres = tempDecalBoundingSpheres;
    records.clear();
    // The tile entries must exist before any item is appended, because AssignToTiles writes them
    // by index. The vectors live in renderData so that their storage serves the next call too.
    table.assign(size_t(clustersCount), LightClusterOrItemData{});
    decalSpheres.clear();
    const float t = float(Time::getRenderInterpolationFactor());
    // Past the light texture's records the rest are left out: lights first, then decals.
    bool leftOut = false;
    // Has a side effect: a refusal sets leftOut. Callers test it last, so that only something that
    // would really have been listed triggers the warning.
    const auto hasRoom = [&]() {
        if (records.size() < size_t(maxLightsCount))
            return true;
        leftOut = true;
        return false;
    };
    // Whether a point or spot light is listed for this view, with its render matrix.
    const auto isListed = [&](const auto& light, qx::Matrix4& outMatrix) {
        if (light.radius <= 0.0f || IsBlack(light.color))
            return false;
        const std::shared_ptr<Transform> transform = ParticipatingTransform(light, drawDynamic);
        if (!transform)
            return false;
        // Written only once the cheap tests have passed; the caller may use the matrix only when
        // the result is true.
        outMatrix = transform->GetInterpolatedRenderMatrix(t);
        return camera.IsVisible(Sphere(outMatrix.GetColumn(3).xyz(), light.radius)) && hasRoom();
    };

    {
        QX_PROFILE_SCOPE("dir lights");
        bool anyDirLight = false;
        // Missing settings or a missing preset count as shadows on; only a preset without shadows
        // or the caller's flag turns them off.
        const bool shadows = !disableShadows && (!renderSettings || !renderSettings->preset || renderSettings->preset->hasShadows);
        if (scene)
        {
            // Each usable light gets its shadow draws, but there is one colour and one direction
            // per view, so the last usable light in the list overwrites the others.
            for (DirLight* light : scene->dirLights)
            {
                if (!light || IsBlack(light->color))
                    continue;
                const std::shared_ptr<Transform> transform = ParticipatingTransform(*light, drawDynamic);
                if (!transform)
                    continue;
                const qx::Matrix4 m = transform->GetInterpolatedRenderMatrix(t);
                if (shadows)
                {
                    // The shadow data belongs to the scene last drawn with shadows. On a change of
                    // scene it is cleared once, before the first light draws, and the new scene is
                    // remembered for the following lights and frames.
                    if (renderData.prevRenderedShadowsScene.lock() != scene)
                    {
                        if (renderData.shadowmap)
                            renderData.shadowmap->ClearRendererData();
                        renderData.prevRenderedShadowsScene = scene;
                    }
                    // A view without dynamic content overrides the mode for these two draws only.
                    // The light is shared with other views, so its own mode is put back
                    // afterwards.
                    const ShadowDrawingMode mode = light->shadowDrawingMode;
                    if (!drawDynamic)
                        light->shadowDrawingMode = ShadowDrawingMode::StaticOnly;
                    if (renderData.shadowRendererStatic)
                        renderData.shadowRendererStatic->Draw(&renderData, light, cameraForShadowRenderers, scene, true);
                    if (renderData.shadowRenderer)
                        renderData.shadowRenderer->Draw(&renderData, light, cameraForShadowRenderers, scene, false);
                    light->shadowDrawingMode = mode;
                }
                const float intensity = light->intensity;
                renderData.dirLightColor = Color(light->color.r * intensity, light->color.g * intensity, light->color.b * intensity, 1.0f);
                const qx::Vector4& dir = m.GetColumn(2);
                renderData.dirLightDir = qx::Vector3(dir.x, dir.y, dir.z);
                anyDirLight = true;
            }
        }
        // Zero colour marks a view without a directional light; dirLightDir keeps its previous
        // value.
        if (!anyDirLight)
            renderData.dirLightColor = Color(0.0f, 0.0f, 0.0f, 0.0f);
    }

    if (scene)
    {
        QX_PROFILE_SCOPE("point lights");
        for (PointLight* light : scene->pointLights)
        {
            qx::Matrix4 m;
            if (!light || !isListed(*light, m))
                continue;
            const qx::Vector3 pos = m.GetColumn(3).xyz();
            records.push_back(MakeLightRecord(*light, pos, light->radius));
        }
    }

    if (scene)
    {
        QX_PROFILE_SCOPE("spot lights");
        for (SpotLight* light : scene->spotLights)
        {
            qx::Matrix4 m;
            if (!light || !isListed(*light, m))
                continue;
            const qx::Vector3 pos = m.GetColumn(3).xyz();
            LightRecord record = MakeLightRecord(*light, pos, light->radius);
            LightData& d = record.lightData;
            // Turns a full angle in degrees into half an angle in radians: 15 degrees gives about
            // 0.131.
            const float halfInner = light->innerAngle * kPi / 180.0f * 0.5f;
            const float halfOuter = light->outerAngle * kPi / 180.0f * 0.5f;
            SetXyz(d.dir, m.GetColumn(2));
            d.halfInnerAngle = halfInner;
            // Angles of 15 and 30 degrees give 1 / 0.131, about 7.6. The lower bound caps the
            // result at 1000 and avoids a division by zero or a negative value when the outer
            // angle does not exceed the inner one.
            d.halfDeltaAngleInv = 1.0f / std::max(0.001f, halfOuter - halfInner);
            records.push_back(record);
        }
    }

    // The light texture holds fewer records than a 16-bit item can name, so the cut to 65535
    // entries is always met by the record cap.
    const size_t lightCount = records.size();

    if (scene)
    {
        QX_PROFILE_SCOPE("decals");
        Scene* decalScene = renderData.currentScene ? renderData.currentScene : scene.get();
        DecalSystem* decalSystem = decalScene->GetSystem<DecalSystem>();
        // Packing has to come before the GetOffsetAndSize calls below, or decals with newly used
        // parameters would get the empty rectangle for this frame.
        if (decalSystem)
            decalSystem->OnBeforeRender();
        for (Decal* decal : scene->decals)
        {
            if (!decal || !decal->parameters)
                continue;
            const std::shared_ptr<Transform> transform = ParticipatingTransform(*decal, drawDynamic);
            if (!transform)
                continue;
            const qx::Matrix4 m = transform->GetInterpolatedRenderMatrix(t);
            const qx::Vector3 s = transform->GetScale();
            const float radius = std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)}) * 0.5f * 1.4142135f;
            const Sphere sphere(transform->GetMatrix().GetColumn(3).xyz(), radius);
            // The room test stands last so that invisible or fully faded decals never count as
            // left out.
            if (!camera.IsVisible(sphere) || decal->alpha <= 0.0f || !hasRoom())
                continue;
            LightRecord record = ZeroRecord();
            DecalData& d = record.decalData;
            // The inverse takes world positions into the decal's own space. Three rows are enough
            // for an affine matrix, whose fourth row is always 0, 0, 0, 1.
            const qx::AffineTransform inverse = qx::Matrix4::ToAffineTransform(m.Inverse());
            const qx::Vector4* rows = inverse.data_;
            std::memcpy(d.worldAffineMatrix1, &rows[0].x, sizeof(d.worldAffineMatrix1));
            std::memcpy(d.worldAffineMatrix2, &rows[1].x, sizeof(d.worldAffineMatrix2));
            std::memcpy(d.worldAffineMatrix3, &rows[2].x, sizeof(d.worldAffineMatrix3));
            const qx::Vector4 offsetSize =
                decalSystem ? decalSystem->GetOffsetAndSize(decal->parameters) : qx::Vector4(0.0f, 0.0f, 0.0f, 0.0f);
            d.texturePosU = gfx::halfFromFloat(offsetSize.x);
            d.texturePosV = gfx::halfFromFloat(offsetSize.y);
            d.textureSizeU = gfx::halfFromFloat(offsetSize.z);
            d.textureSizeV = gfx::halfFromFloat(offsetSize.w);
            d.mask = decal->decalMask;
            // Clamping first keeps the conversion within a byte. The fraction is cut off, so 0.5
            // becomes 127 and an alpha below 1/255 becomes 0.
            d.alpha = uint8_t(std::clamp(decal->alpha, 0.0f, 1.0f) * 255.0f);
            records.push_back(record);
            // Pushed together with the record and nowhere else, which keeps sphere d matched to
            // record lightCount + d.
            decalSpheres.push_back(sphere);
        }
    }

    {
        QX_PROFILE_SCOPE("clusters");
        // Combined with the earlier flag, so records refused by hasRoom are still reported.
        leftOut |= LightClusters::AssignToTiles(camera.GetViewProjectionMatrix(), records, lightCount, decalSpheres, table);
    }

    // Logged once per Render object, as an overfull scene would otherwise repeat the warning each
    // frame.
    if (leftOut && !m_lightTablesFullLogged)
    {
        m_lightTablesFullLogged = true;
        LOG_WARNING("PrepareLights: more lights and decals than the light tables hold (%d records, %d items, %d per tile); "
                    "the rest are left out",
                    maxLightsCount, maxItemsCount, LightClusters::kMaxPerTile);
    }

    {
        QX_PROFILE_SCOPE("update textures");
        const uint32_t tableHash = Hash32(table.data(), table.size() * sizeof(LightClusterOrItemData));
        // The hash is stored only when an upload happens, so contents that met an invalid texture
        // are tried again on the next call.
        if (tableHash != renderData.clustersAndItemsListTexLastUpdateHash && gfx::isValid(renderData.clustersAndItemsListTex))
        {
            renderData.clustersAndItemsListTexLastUpdateHash = tableHash;
            const size_t n = table.size();
            const size_t width = std::min(n, size_t(itemsDiv));
            // Rounds up to whole rows. If itemsDiv were 100, 250 entries would need width 100 and
            // height 3, and the table would be padded to 300 so that the upload does not read past
            // its end.
            const size_t height = (n + size_t(itemsDiv) - 1) / size_t(itemsDiv);
            table.resize(width * height, LightClusterOrItemData{});
            gfx::updateTexture2D(renderData.clustersAndItemsListTex, 0, 0, 0, 0, uint16_t(width), uint16_t(height),
                                 gfx::copy(table.data(), uint32_t(table.size() * sizeof(LightClusterOrItemData))));
            // Drops the padding again, leaving just the tile entries and their items.
            table.resize(n);
        }
        // Without records no tile has items, so nothing refers to the old texels and they can
        // stay.
        if (!records.empty())
        {
            const uint32_t listHash = Hash32(records.data(), records.size() * sizeof(DecalOrLightData));
            if (listHash != renderData.lightsListTexLastUpdateHash && gfx::isValid(renderData.lightsListTex))
            {
                renderData.lightsListTexLastUpdateHash = listHash;
                // All records go into a single row, texelsPerLight texels each, so the row's width
                // limits how many fit.
                gfx::updateTexture2D(renderData.lightsListTex, 0, 0, 0, 0, uint16_t(records.size() * size_t(texelsPerLight)), 1,
                                     gfx::copy(records.data(), uint32_t(records.size() * sizeof(DecalOrLightData))));
            }
        }
    }

    // Comes after the shadow draws above, and also runs when shadows are disabled.
    if (renderData.shadowmap)
        renderData.shadowmap->PrepareUniforms();
}
