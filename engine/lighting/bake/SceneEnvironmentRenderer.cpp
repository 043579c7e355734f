/*
 * Renders static geometry into six cube faces per enabled probe, convolves them on the GPU into
 * irradiance and visibility tiles and packs those into square images. Probes run in bulks, side by
 * side in one strip: draw, copy to the strip, convolve, copy to readable textures, wait some
 * frames, unpack on the CPU. The colour strips are also summed into an average cube for the
 * fallback harmonics. Ending a device frame restarts the view ids, so the code flushes before they
 * run out. Finished images are saved through temporary files, so that a failed write spares the
 * old ones.
 */
#include "lighting/bake/SceneEnvironmentRenderer.h"

#include "assets/AssetDatabase.h"
#include "assets/Resources.h"
#include "core/EngineClock.h"
#include "core/Logging.h"
#include "core/TinyProfiler.h"
#include "lighting/SHField.h"
#include "lighting/bake/ProbePlacement.h"
#include "mesh/Material.h"
#include "render/Camera.h"
#include "render/Graphics.h"
#include "render/Render.h"
#include "render/Shader.h"
#include "serialization/DbgVars.h"

#include <gfx/gfx.h>
#include <image/image.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <span>
#include <utility>
#include <vector>

namespace
{
// Side in texels of the square tile that one probe gets in the irradiance and visibility images.
constexpr int kTile = SHField::pixelsPerIrradianceProbe;
/// Frames a read-back may take before the rendering gives up on it.
constexpr int kMaxReadBackFrames = 16;
/// Views kept free at the end of a frame for the convolution and the read-back copies.
constexpr int kSpareViews = 50;
/// Faces up to this many texels get a render data each.
constexpr size_t kSeparateFaceTargetsTexels = 128 * 128;
// The cube cameras' projection: a square 90° view from 0.001 to 100, and the two constants
// that make its depth values linear again, n f / (f − n) and f / (f − n) (the first one just
// above 0.00100001).
constexpr float kNear = 0.001f;
constexpr float kFar = 100.0f;
// With these, A / (B − d) turns a depth d from 0 to 1 into a distance: d = 0 gives 0.001, the near
// plane, and d = 1 gives about 100, the far plane. Both have to change along with kNear and kFar.
constexpr float kDepthLinearA = 0.001000010059f;
constexpr float kDepthLinearB = 1.000010014f;

// A weak reference: the rendering locks it after each bulk and goes on without reports once the
// window is gone.
std::weak_ptr<IProbeRenderProgress> s_progressWindow;
// Null means plain gfx::frame. A function set here has to end the frame itself and return its
// number, which the read-back wait compares.
uint32_t (*s_frameFunction)() = nullptr;

uint32_t EndFrame()
{
    return s_frameFunction ? s_frameFunction() : gfx::frame();
}

/// Ends a device frame and restarts the renderer's view ids.
uint32_t FrameAndResetViews(Render& render)
{
    QX_PROFILE_SCOPE("frame");
    const uint32_t frame = EndFrame();
    // The ids start over only after the frame has been handed in; otherwise new work would share
    // views with draws still waiting in it.
    render.InternalResetCurrentFreeViewId();
    return frame;
}

// One flat layer without cube faces or mip levels; the six faces of a strip are stacked as rows of
// a plain 2D image.
image::ImageContainer* MakeImage(image::TextureFormat::Enum format, int width, int height, const void* data)
{
    return image::imageAlloc(image::getDefaultAllocator(), format, uint16_t(width), uint16_t(height), 1, 1, false, false, data);
}

/// A debug strip as a DDS file, when the file opens.
void WriteDebugDds(const char* path, image::TextureFormat::Enum format, int width, int height, const void* data)
{
    image::ImageContainer* img = MakeImage(format, width, height, data);
    std::vector<uint8_t> bytes;
    if (img && image::imageWriteDds(bytes, *img, nullptr))
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (out)
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    image::imageFree(img);
}

/// The world axes of each cube face's camera (right, up, forward), up turned towards the
/// strip's higher rows, as the convolution shaders take them.
void FaceAxes(bool originBottomLeft, float out[18 * 4])
{
    const std::array<qx::Quaternion, 6>& faces = CubemapCameraLookDirs();
    for (int f = 0; f < 6; ++f)
    {
        const qx::Vector3 axes[3] = {faces[size_t(f)] * qx::Vector3(1.0f, 0.0f, 0.0f),
                                     faces[size_t(f)] * qx::Vector3(0.0f, originBottomLeft ? 1.0f : -1.0f, 0.0f),
                                     faces[size_t(f)] * qx::Vector3(0.0f, 0.0f, 1.0f)};
        for (int a = 0; a < 3; ++a)
        {
            // Three axes per face, four floats per axis: the forward axis of face 2 is vector 2 ·
            // 3 + 2 = 8, at floats 32 to 35. The order has to match the 18 vectors of
            // u_probeFaceAxes.
            float* v = out + (f * 3 + a) * 4;
            v[0] = axes[a].x, v[1] = axes[a].y, v[2] = axes[a].z, v[3] = 0.0f;
        }
    }
}

/// The GPU objects of one rendering, created together and destroyed together.
struct ProbeTargets
{
    // The frame buffers below are what the device draws and copies into; each has a read texture
    // of the same size and format here, which it is blitted to before the CPU reads it.
    gfx::TextureHandle readIrradiance, readColor, readVisibility, readDepth;
    gfx::FrameBufferHandle colorStrip, depthStrip, irradiance, visibility;

    // Makes room for n probes side by side. When one object is missing it returns false and leaves
    // the others in place, so the caller runs Destroy in either case.
    bool Create(int n, qx::Vector2Int res)
    {
        // The caller bounds n and res by the device's largest texture and by 65535, which these
        // 16-bit sizes rely on.
        const uint16_t tilesW = uint16_t(n * kTile), stripW = uint16_t(n * res.x), stripH = uint16_t(6 * res.y);
        const uint64_t readFlags = gfx::GFX_TEXTURE_BLIT_DST | gfx::GFX_TEXTURE_READ_BACK;
        const uint64_t clampUV = gfx::GFX_SAMPLER_U_CLAMP | gfx::GFX_SAMPLER_V_CLAMP;
        readIrradiance = gfx::createTexture2D(tilesW, kTile, false, 1, gfx::TextureFormat::RGBA32F, readFlags);
        readColor = gfx::createTexture2D(stripW, stripH, false, 1, gfx::TextureFormat::RGBA32F, readFlags);
        readVisibility = gfx::createTexture2D(tilesW, kTile, false, 1, gfx::TextureFormat::RG32F, readFlags);
        readDepth = gfx::createTexture2D(stripW, stripH, false, 1, gfx::TextureFormat::D32F, readFlags);
        colorStrip = gfx::createFrameBuffer(stripW, stripH, gfx::TextureFormat::RGBA32F, gfx::GFX_TEXTURE_BLIT_DST);
        depthStrip = gfx::createFrameBuffer(stripW, stripH, gfx::TextureFormat::D32F, gfx::GFX_TEXTURE_BLIT_DST | gfx::GFX_SAMPLER_UVW_CLAMP);
        irradiance = gfx::createFrameBuffer(tilesW, kTile, gfx::TextureFormat::RGBA32F, clampUV);
        visibility = gfx::createFrameBuffer(tilesW, kTile, gfx::TextureFormat::RG32F, clampUV);
        for (gfx::TextureHandle t : {readIrradiance, readColor, readVisibility, readDepth})
            if (!gfx::isValid(t))
                return false;
        for (gfx::FrameBufferHandle fb : {colorStrip, depthStrip, irradiance, visibility})
            if (!gfx::isValid(fb))
                return false;
        return true;
    }
    // Tests each handle first, so it also clears up after a Create that succeeded only in part.
    void Destroy()
    {
        for (gfx::FrameBufferHandle* fb : {&colorStrip, &depthStrip, &irradiance, &visibility})
        {
            if (gfx::isValid(*fb))
                gfx::destroy(*fb);
            *fb = {};
        }
        for (gfx::TextureHandle* t : {&readIrradiance, &readColor, &readVisibility, &readDepth})
        {
            if (gfx::isValid(*t))
                gfx::destroy(*t);
            *t = {};
        }
    }
};

/// The least P with P² ≥ count (tiles per row of the result images).
int TilesPerRow(size_t count)
{
    // The square root is an estimate, which the two whole-number loops correct. For 10 probes the
    // answer is 4, since 16 ≥ 10 but 9 < 10; for 0 it is 0, which the caller raises to 1.
    int p = int(std::ceil(std::sqrt(double(count))));
    while (size_t(p) * size_t(p) < count)
        ++p;
    while (p > 0 && size_t(p - 1) * size_t(p - 1) >= count)
        --p;
    return p;
}
} // namespace

// The result owns its three images, so pointers taken from it must not be used after it is gone.
GIVolumeRenderingResult::~GIVolumeRenderingResult()
{
    image::imageFree(reflectionImage);
    image::imageFree(irradianceImage);
    image::imageFree(visibilityImage);
}

std::weak_ptr<IProbeRenderProgress>& ProbeRenderProgressWindow()
{
    return s_progressWindow;
}

// Passing null goes back to gfx::frame.
void SetProbeRenderFrameFunction(uint32_t (*frameFunction)())
{
    s_frameFunction = frameFunction;
}

// Null stands for a failure: no renderer or scene, no read-back support, missing shaders, targets
// that cannot be created, a read-back that did not arrive, or a failed fallback rendering. A
// cancelled rendering still returns a result, with zero tiles for the probes it did not reach.
// With no enabled probe the drawing is skipped and the images come out black.
std::shared_ptr<GIVolumeRenderingResult> RenderReflectionProbe(const std::shared_ptr<Scene>& scene, const ProbePlacement& placement,
                                                               bool makeReflectionImage, bool conservativeRaster,
                                                               std::optional<qx::Vector2Int> inResolution)
{
    QX_PROFILE_FUNCTION();
    Render* render = Render::Get();
    // The capabilities are asked for only once the device is initialized, so a null caps also
    // stands for a device that is not running.
    const gfx::Caps* caps = gfx::isInitialized() ? gfx::getCaps() : nullptr;
    if (!render || !caps || !scene)
    {
        LOG_ERROR("RenderReflectionProbe: %s", !scene ? "no scene to render" : "the renderer is not running");
        return nullptr;
    }
    if (!(caps->supported & gfx::GFX_CAPS_TEXTURE_READ_BACK))
    {
        LOG_ERROR("RenderReflectionProbe: the render device cannot read textures back");
        return nullptr;
    }
    const uint64_t startTime = EngineClock::GetPerformanceCounter();

    // Six faces stacked in one strip must fit the device's largest texture, and so must a row of
    // tiles: the face size is clamped, and a bulk holds as many probes as fit side by side.
    qx::Vector2Int res = inResolution ? *inResolution : qx::Vector2Int(render->GetProbeSampleResolution(), render->GetProbeSampleResolution());
    // Texture sizes are passed on as 16-bit numbers, hence the cap at 0xFFFF. A device limit of
    // 16384 allows faces of 16384 / 6 = 2730 texels, as six of them take 16380 rows.
    const int maxSize = int(std::min<uint32_t>(caps->limits.maxTextureSize, 0xFFFF));
    const qx::Vector2Int asked = res;
    const int largestFace = std::max(maxSize / 6, 1);
    res.x = std::clamp(res.x, 1, largestFace);
    res.y = std::clamp(res.y, 1, largestFace);
    if (res.x != asked.x || res.y != asked.y)
        LOG_WARNING("RenderReflectionProbe: probe resolution %d x %d does not fit the device's %d texels; %d x %d is used", asked.x,
                    asked.y, maxSize, res.x, res.y);
    const size_t total = placement.allPositions.size();
    // With a limit of 16384 and 512-texel faces, 32 probes fit side by side, or fewer if their
    // tiles need more room. A smaller placement narrows the strip to its own count. The value is
    // at least 1, because the bulk loop steps by it.
    const int perBulk = int(std::min<size_t>(size_t(std::max(1, std::min(maxSize / res.x, maxSize / kTile))), std::max<size_t>(total, 1)));
    // A probe beyond the end of the flag list counts as disabled.
    const auto isEnabled = [&](size_t t) { return t < placement.isPositionEnabled.size() && placement.isPositionEnabled[t]; };
    size_t enabledCount = 0;
    for (size_t t = 0; t < total; ++t)
        enabledCount += isEnabled(t) ? 1 : 0;

    auto result = std::make_shared<GIVolumeRenderingResult>();
    const int tilesPerRow = std::max(TilesPerRow(total), 1);
    const int side = kTile * tilesPerRow;
    // Zero-filled, so a disabled probe keeps a black tile and the other tiles stay at their index
    // in cell order.
    std::vector<float> irradiance(size_t(side) * size_t(side) * 4, 0.0f);
    std::vector<float> visibility(size_t(side) * size_t(side) * 2, 0.0f);
    const size_t faceFloats = size_t(res.x) * size_t(res.y) * 4;
    std::vector<float> cubeSum;
    int probesAdded = 0;

    if (enabledCount > 0)
    {
        Resources* resources = Resources::Get();
        // Stands in when there is no global Resources object; from refers to one of the two, so
        // this one has to outlive the loads.
        Resources fallbackResources(AssetDatabase::Get());
        Resources& from = resources ? *resources : fallbackResources;
        auto irradianceMaterial = std::make_shared<Material>();
        auto depthMaterial = std::make_shared<Material>();
        irradianceMaterial->shader = from.Load<Shader>("editor_only/irradiance_convolution_shader.asset");
        depthMaterial->shader = from.Load<Shader>("editor_only/depth_convolution_shader.asset");
        // Tested before the render data and the probe targets are made, so this return has none of
        // them to destroy.
        if (!irradianceMaterial->shader || !depthMaterial->shader)
        {
            LOG_ERROR("RenderReflectionProbe: the convolution shaders are missing from the resources folder");
            return nullptr;
        }

        const int stripW = perBulk * res.x, stripH = 6 * res.y;
        cubeSum.assign(faceFloats * 6, 0.0f);
        // These buffers live outside the bulk loop because the device fills them some frames after
        // readTexture is called. The columns of a disabled probe are not drawn anew and may hold
        // older texels, which is why the unpacking tests isEnabled again.
        std::vector<float> colorStrip(size_t(stripW) * size_t(stripH) * 4, 0.0f);
        std::vector<float> depthStrip(size_t(stripW) * size_t(stripH), 0.0f);
        std::vector<float> irradianceTiles(size_t(perBulk) * kTile * kTile * 4, 0.0f);
        std::vector<float> visibilityTiles(size_t(perBulk) * kTile * kTile * 2, 0.0f);
        std::vector<float> reflection;

        FrameAndResetViews(*render);
        // Small faces get a render data each, so that the copies of a cube wait for its six
        // draws together rather than one by one.
        std::array<Render::RenderData, 6> faceData;
        // A face of 128 × 128 = 16384 texels still gets six targets; one of 512 × 512 gets a
        // single target, which is drawn, copied and reused face by face.
        const int faceTargets = size_t(res.x) * size_t(res.y) <= kSeparateFaceTargetsTexels ? 6 : 1;
        for (int f = 0; f < faceTargets; ++f)
            render->InitRenderData(faceData[size_t(f)], res, res, 0, BackBufferFormat::Rgba32f, true);
        ProbeTargets targets;
        bool ok = targets.Create(perBulk, res);
        if (!ok)
            LOG_ERROR("RenderReflectionProbe: the probe targets (%d x %d texels) cannot be created", stripW, stripH);

        float proj[16];
        // The half extent at the near plane equals the near distance, and tan 45° = 1, so each
        // face sees 90° and the six close the cube.
        gfx::mtxProj(proj, kNear, -kNear, -kNear, kNear, kNear, kFar, caps->homogeneousDepth, gfx::Handedness::Left);
        const qx::Matrix4 projection(proj);
        // Texels that no surface covers take the main camera's background, or opaque black when
        // the scene has no main camera.
        const std::shared_ptr<Camera> mainCamera = Camera::GetMain(scene);
        const Color clearColor = mainCamera ? mainCamera->GetClearColor() : Color(0.0f, 0.0f, 0.0f, 1.0f);
        float faceAxes[18 * 4];
        FaceAxes(caps->originBottomLeft, faceAxes);
        const gfx::UniformHandle faceAxesUniform = render->GetOrCreateVectorUniform("u_probeFaceAxes", 18);
        // With 256 device views the limit is 206 at most. Draws and copies start a new frame once
        // it is reached, which leaves ids for the convolution and the read copies, as those follow
        // without a check of their own.
        const int viewLimit = std::min(int(caps->limits.maxViews), int(Render::kImGuiViewId)) - kSpareViews;
        const std::array<qx::Quaternion, 6>& faces = CubemapCameraLookDirs();
        int rendered = 0;

        // At 32 per bulk, 70 probes run as 32, 32 and 6; the strip keeps its full width for the
        // last 6.
        for (size_t first = 0; ok && first < total; first += size_t(perBulk))
        {
            const size_t count = std::min(size_t(perBulk), total - first);
            bool anyEnabled = false;
            for (size_t i = 0; i < count; ++i)
                anyEnabled = anyEnabled || isEnabled(first + i);
            // Such a bulk costs no device frame, and its tiles stay zero.
            if (!anyEnabled)
                continue;

            for (size_t i = 0; i < count; ++i)
            {
                if (!isEnabled(first + i))
                    continue;
                const qx::Vector3& position = placement.allPositions[first + i];
                // With six targets this runs once for all faces; with one target it runs six
                // times, and f - group is then 0 each time.
                for (int group = 0; group < 6; group += faceTargets)
                {
                    for (int f = group; f < group + faceTargets; ++f)
                    {
                        QX_PROFILE_SCOPE("RenderSide");
                        if (render->PeekNextFreeViewId() >= viewLimit)
                            FrameAndResetViews(*render);
                        ManualCamera camera;
                        camera.color = clearColor;
                        // The transform places the camera at the probe and turns it towards the
                        // face; the view matrix is its inverse.
                        camera.viewMatrix =
                            qx::Matrix4::Transform(position, faces[size_t(f)].ToMatrix(), qx::Vector3(1.0f, 1.0f, 1.0f)).Inverse();
                        camera.projectionMatrix = projection;

                        Render::DrawSceneParams params;
                        params.scene = scene;
                        params.camera = &camera;
                        params.drawDynamic = false;
                        params.drawStatic = true;
                        params.clearGizmos = true;
                        params.conservativeRaster = conservativeRaster;
                        // Irradiance probes draw back sides too, so a probe inside a wall meets
                        // the wall's inner side instead of looking out through it. The reflection
                        // image keeps the usual culling.
                        params.disableBackfaceCulling = !makeReflectionImage;
                        params.disableZPrepass = true;
                        params.disableUI = true;
                        params.disableLodMovementAndSmoothing = true;
                        // The scene draws are not the bake's own time.
                        TinyProfilerPause();
                        render->DrawSceneToTexture(faceData[size_t(f - group)], params);
                        TinyProfilerContinue();
                    }
                    // The copies start after the group's draws, so they get later view ids or fall
                    // into a later frame and find the faces finished. With 64-texel faces, face 2
                    // of probe 3 lands at column 192, row 128 of both strips.
                    for (int f = group; f < group + faceTargets; ++f)
                    {
                        if (render->PeekNextFreeViewId() >= viewLimit)
                            FrameAndResetViews(*render);
                        const Render::RenderData& data = faceData[size_t(f - group)];
                        const uint16_t x = uint16_t(int(i) * res.x), y = uint16_t(f * res.y);
                        gfx::blit(render->GetNextFreeViewId("Blit frame buffer"), gfx::getTexture(targets.colorStrip), x, y,
                                  gfx::getTexture(data.gBuffer.lastRenderedBuffer, 0));
                        gfx::blit(render->GetNextFreeViewId("Blit depth"), gfx::getTexture(targets.depthStrip), x, y,
                                  data.gBuffer.depthTexture);
                    }
                }
            }

            // The convolution of the whole bulk, then the copies the CPU reads.
            const qx::Vector4 textureSize(float(stripW), float(res.y), float(perBulk), float(kTile));
            const qx::Vector2Int tilesSize(perBulk * kTile, kTile);
            irradianceMaterial->SetVector4("uparam_textureSize", textureSize);
            gfx::setUniform(faceAxesUniform, faceAxes, 18);
            Graphics::Blit(irradianceMaterial, gfx::getTexture(targets.colorStrip), targets.irradiance, tilesSize, nullptr, -1, true, nullptr);
            // The depth strip holds device depth, so its shader gets the two linearising
            // constants, together with the placement's cell size.
            depthMaterial->SetVector4("uparam_textureSize2", qx::Vector4(kDepthLinearA, kDepthLinearB, placement.cellSize, 0.0f));
            depthMaterial->SetVector4("uparam_textureSize", textureSize);
            gfx::setUniform(faceAxesUniform, faceAxes, 18);
            Graphics::Blit(depthMaterial, gfx::getTexture(targets.depthStrip), targets.visibility, tilesSize, nullptr, -1, true, nullptr);

            gfx::blit(render->GetNextFreeViewId("Blit convoluted to read"), targets.readIrradiance, 0, 0, gfx::getTexture(targets.irradiance));
            gfx::blit(render->GetNextFreeViewId("Blit non convoluted to read"), targets.readColor, 0, 0, gfx::getTexture(targets.colorStrip));
            gfx::blit(render->GetNextFreeViewId("Blit convoluted depth to read"), targets.readVisibility, 0, 0,
                      gfx::getTexture(targets.visibility));
            gfx::blit(render->GetNextFreeViewId("Blit nonconvoluted depth to read"), targets.readDepth, 0, 0,
                      gfx::getTexture(targets.depthStrip));
            // readTexture returns the number of the frame by which its data has arrived, and
            // UINT32_MAX is taken as a refusal. The latest of the four counts: for 12, 12, 13 and
            // 12 the wait lasts until frame 13.
            uint32_t ready = 0;
            bool refused = false;
            for (const auto& [texture, cpu] : {std::pair{targets.readIrradiance, static_cast<void*>(irradianceTiles.data())},
                                               std::pair{targets.readColor, static_cast<void*>(colorStrip.data())},
                                               std::pair{targets.readVisibility, static_cast<void*>(visibilityTiles.data())},
                                               std::pair{targets.readDepth, static_cast<void*>(depthStrip.data())}})
            {
                const uint32_t frame = gfx::readTexture(texture, cpu);
                refused = refused || frame == UINT32_MAX;
                ready = std::max(ready, frame);
            }
            bool arrived = false;
            if (!refused)
            {
                QX_PROFILE_SCOPE("bgfx::frame");
                // The copies move forward only as frames end, so the loop ends frames until ready
                // is reached; the cap keeps a device that never delivers from hanging the bake.
                for (int i = 0; i < kMaxReadBackFrames && !arrived; ++i)
                    arrived = FrameAndResetViews(*render) >= ready;
            }
            if (!arrived)
            {
                LOG_ERROR("RenderReflectionProbe: the device %s the probe read-back; nothing is baked",
                          refused ? "refused" : "did not deliver");
                // Leaving by break instead of return lets the targets and the render data be
                // destroyed below before null is returned.
                ok = false;
                break;
            }

            for (size_t i = 0; i < count; ++i)
            {
                const size_t t = first + i;
                if (!isEnabled(t))
                    continue;
                // Tile column and row in the square image: with 4 tiles per row, probe 6 goes to
                // column 2, row 1. The index t counts disabled probes as well, so a tile can be
                // found from its cell alone.
                const size_t tileX = size_t(kTile) * (t % size_t(tilesPerRow)), tileY = size_t(kTile) * (t / size_t(tilesPerRow));
                for (int r = 0; r < kTile; ++r)
                {
                    // The strip is perBulk tiles wide and the image tilesPerRow tiles, so a tile
                    // has to be copied row by row. Both offsets count texels; irradiance
                    // multiplies them by 4 floats, visibility by 2.
                    const size_t from = size_t(r) * size_t(perBulk * kTile) + i * kTile;
                    const size_t to = (tileY + size_t(r)) * size_t(side) + tileX;
                    std::memcpy(&irradiance[to * 4], &irradianceTiles[from * 4], kTile * 4 * sizeof(float));
                    std::memcpy(&visibility[to * 2], &visibilityTiles[from * 2], kTile * 2 * sizeof(float));
                }
            }

            {
                QX_PROFILE_SCOPE("Convert cubemap to harmonics");
                const size_t rowFloats = size_t(stripW) * 4;
                if (makeReflectionImage)
                {
                    // Bands top row first, as the image is read; every texel opaque.
                    reflection = colorStrip;
                    for (int f = 0; f < 6; ++f)
                    {
                        QX_PROFILE_SCOPE("read texture to strip");
                        for (int r = 0; r < res.y; ++r)
                        {
                            // With a bottom-left origin, row 0 of a band is the face's lowest, so
                            // for 512-texel faces image row 0 comes from strip row 511. The flip
                            // stays inside each band, which keeps the order of the faces.
                            const int source = caps->originBottomLeft ? res.y - 1 - r : r;
                            float* row = &reflection[size_t(f * res.y + r) * rowFloats];
                            std::memcpy(row, &colorStrip[size_t(f * res.y + source) * rowFloats], rowFloats * sizeof(float));
                            for (int x = 0; x < stripW; ++x)
                                row[size_t(x) * 4 + 3] = 1.0f;
                        }
                    }
                    // An image from an earlier bulk is replaced, so the result ends up with the
                    // strip of the last bulk rendered.
                    image::imageFree(result->reflectionImage);
                    result->reflectionImage = MakeImage(image::TextureFormat::RGBA32F, stripW, stripH, reflection.data());
                    if (result->reflectionImage)
                        image::imageRgba32fToGamma(result->reflectionImage);
                }
                else if (dbg_debugProbeRender)
                {
                    // The bulk number in the names keeps the strips of one rendering from
                    // overwriting each other.
                    const int bulk = int(first / size_t(perBulk));
                    char name[128];
                    std::snprintf(name, sizeof(name), "assets/texture_strip_conv_%d.dds", bulk);
                    WriteDebugDds(name, image::TextureFormat::RGBA32F, perBulk * kTile, kTile, irradianceTiles.data());
                    std::snprintf(name, sizeof(name), "assets/texture_strip_nonconv_%d.dds", bulk);
                    WriteDebugDds(name, image::TextureFormat::RGBA32F, stripW, stripH, colorStrip.data());
                    std::snprintf(name, sizeof(name), "assets/texture_strip_depthconv_%d.dds", bulk);
                    WriteDebugDds(name, image::TextureFormat::RG32F, perBulk * kTile, kTile, visibilityTiles.data());
                    std::snprintf(name, sizeof(name), "assets/texture_strip_depth_%d.dds", bulk);
                    WriteDebugDds(name, image::TextureFormat::R32F, stripW, stripH, depthStrip.data());
                }

                // The average cube wants row 0 of a face at its bottom, as the projection reads it.
                for (size_t i = 0; i < count; ++i)
                {
                    if (!isEnabled(first + i))
                        continue;
                    for (int row = 0; row < stripH; ++row)
                    {
                        const int band = row / res.y, inBand = row % res.y;
                        // The flip is the opposite of the reflection image's: here a top-left
                        // origin is turned over, so row 0 of a 64-texel face reads row 63 of its
                        // band.
                        const int source = caps->originBottomLeft ? row : band * res.y + (res.y - 1 - inBand);
                        const float* from = &colorStrip[size_t(source) * rowFloats + i * size_t(res.x) * 4];
                        float* to = &cubeSum[size_t(row) * size_t(res.x) * 4];
                        for (size_t k = 0; k < size_t(res.x) * 4; ++k)
                            to[k] += from[k];
                    }
                    // Counted along with the sum, as this is the divisor that later turns it into
                    // the average cube.
                    ++probesAdded;
                    ++rendered;
                }
            }

            const double seconds = double(EngineClock::GetPerformanceCounter() - startTime) / double(EngineClock::GetPerformanceFrequency());
            char line[128];
            std::snprintf(line, sizeof(line), "Created %d/%d SHs. Probes per second: %.1f.", rendered, int(placement.enabledPositions.size()),
                          seconds > 0.0 ? double(rendered) / seconds : 0.0);
            if (const std::shared_ptr<IProbeRenderProgress> progress = s_progressWindow.lock())
            {
                // An empty list of enabled positions reports full progress instead of dividing by
                // zero.
                progress->SetProgress(placement.enabledPositions.empty() ? 1.0f : float(rendered) / float(placement.enabledPositions.size()));
                progress->SetText(line);
                // Cancelling leaves ok true, so the finished bulks are kept and the images are
                // still built from them.
                if (progress->IsCancelled())
                    break;
            }
        }

        targets.Destroy();
        for (int f = 0; f < faceTargets; ++f)
            render->TermRenderData(faceData[size_t(f)]);
        // Ends the frame in which the releases were issued and leaves the renderer with view ids
        // that start over.
        FrameAndResetViews(*render);
        if (!ok)
            return nullptr;
    }

    // The brightest colour becomes 1; the scale is kept to be multiplied back in.
    float maxBrightness = 0.0f;
    for (size_t i = 0; i < irradiance.size(); i += 4)
        maxBrightness = std::max({maxBrightness, irradiance[i], irradiance[i + 1], irradiance[i + 2]});
    // Keeps the division below defined when the whole image is black.
    maxBrightness = std::max(maxBrightness, 0.00001f);
    // If the brightest channel is 4, a value of 2 becomes 0.5 and irradianceMultiplier keeps the
    // 4. Negative values become 0. The scaling has to come before the gamma step, which then works
    // on colours from 0 to 1.
    for (size_t i = 0; i < irradiance.size(); i += 4)
        for (size_t c = 0; c < 3; ++c)
            irradiance[i + c] = std::max(0.0f, irradiance[i + c] / maxBrightness);
    result->irradianceMultiplier = maxBrightness;
    result->irradianceImage = MakeImage(image::TextureFormat::RGBA32F, side, side, irradiance.data());
    if (result->irradianceImage)
        image::imageRgba32fToGamma(result->irradianceImage);
    result->visibilityImage = MakeImage(image::TextureFormat::RG32F, side, side, visibility.data());

    if (placement.irradianceProbeFallbackPosition)
    {
        // This placement has no fallback position of its own, so the call nests one level deep.
        // Its single probe takes the averaging branch below, and the harmonics of that cube are
        // used in place of the field's average.
        ProbePlacement single;
        single.allPositions = {*placement.irradianceProbeFallbackPosition};
        single.enabledPositions = single.allPositions;
        single.isPositionEnabled = {true};
        single.cellSize = 1.0f;
        const std::shared_ptr<GIVolumeRenderingResult> fallback =
            RenderReflectionProbe(scene, single, false, conservativeRaster, inResolution);
        if (!fallback)
            return nullptr;
        result->fallbackHarmonics.coeffs = fallback->fallbackHarmonics.coeffs;
    }
    else if (probesAdded > 0)
    {
        // The average cube of the rendered probes.
        const float inverse = 1.0f / float(probesAdded);
        for (float& value : cubeSum)
            value *= inverse;
        result->fallbackHarmonics.coeffs = CubemapToSphericalHarmonics(res.x, res.y, cubeSum.data())->coeffs;
    }
    // With neither a fallback position nor a rendered probe, the harmonics are still as they were
    // constructed.
    return result;
}

// Saves a set of one, so a single image goes through the same temporary file and read-only test; a
// null image is logged and gives false.
bool SaveImage(const image::ImageContainer* img, std::string_view systemPath)
{
    const ImageFile file{img, systemPath};
    return SaveImages(std::span<const ImageFile>(&file, 1));
}

// Works in two passes. The first writes each image to a temporary file next to its target, so a
// failure to encode or write leaves the targets untouched. The second renames the temporaries over
// the targets; if a rename fails there, the targets before it have already been replaced. An empty
// list gives true.
bool SaveImages(std::span<const ImageFile> files)
{
    std::vector<std::string> written;
    // Returns false so that the failing paths can return its result directly. Errors while
    // removing are ignored, since the failure that led here is the one to report.
    const auto removeWritten = [&] {
        for (const std::string& temporary : written)
        {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
        }
        return false;
    };
    const auto fail = [&](const std::string& target, const std::string& why) {
        LOG_ERROR("SaveImage: cannot write '%s': %s", target.c_str(), why.c_str());
        return removeWritten();
    };
    for (const ImageFile& file : files)
    {
        if (!file.image)
        {
            LOG_ERROR("no image provided to SaveImage");
            return removeWritten();
        }
        const std::string target(file.systemPath);
        std::vector<uint8_t> bytes;
        image::Error error;
        if (!image::imageWriteDds(bytes, *file.image, &error))
            return fail(target, "cannot encode it as DDS: " + error.getMessage());
        // A read-only target stays as it is, even where the folder would let it be replaced.
        std::error_code ec;
        // A target that does not exist yet passes this test and is created by the rename.
        const std::filesystem::file_status status = std::filesystem::status(target, ec);
        if (!ec && std::filesystem::exists(status) &&
            (status.permissions() & std::filesystem::perms::owner_write) == std::filesystem::perms::none)
            return fail(target, "the file is read-only");

        // The temporary shares the target's folder, so the later rename does not have to move data
        // between volumes.
        const std::string temporary = target + ".writing";
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return fail(target, "the file cannot be opened");
        // Listed as soon as it is open, so that a failed write removes it as well. Entry i belongs
        // to files[i], which the rename pass relies on.
        written.push_back(temporary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // Closing flushes the last buffered bytes, so the test after it also catches a disk that
        // fills up at the very end.
        out.close();
        if (!out)
            return fail(target, "the file cannot be written");
    }
    for (size_t i = 0; i < files.size(); ++i)
    {
        std::error_code ec;
        std::filesystem::rename(written[i], std::string(files[i].systemPath), ec);
        if (ec)
        {
            // The first i temporaries have become targets and no longer need removing. If the
            // second of three renames fails, i is 1: entry 0 is dropped, and temporaries 1 and 2
            // are removed.
            written.erase(written.begin(), written.begin() + std::ptrdiff_t(i));
            return fail(std::string(files[i].systemPath), ec.message());
        }
    }

    // The database hears of the files only after the last rename has succeeded, so a reload does
    // not meet a set that is half old and half new.
    if (AssetDatabase* database = AssetDatabase::Get())
        for (const ImageFile& file : files)
        {
            const std::string name = database->SystemPathToAssetFileName(file.systemPath);
            database->OnFileSaved(name);
            database->ReDeserialize(name);
        }
    return true;
}
