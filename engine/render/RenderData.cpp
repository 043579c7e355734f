// Render data: the targets of one drawn view (G-buffer, depth copy, ambient occlusion, light
// tables, shadow objects) and the scene draw into them.

#include "render/Render.h"

#include "core/Logging.h"
#include "core/TinyProfiler.h"
#include "render/Camera.h"
#include "render/Dbg.h"
#include "render/DefaultRenderAssets.h"
#include "render/Graphics.h"
#include "render/ImGuiGlue.h"
#include "render/RenderEvents.h"
#include "render/RenderInterfaces.h"
#include "render/RenderPreset.h"
#include "render/RenderSettings.h"
#include "render/Shader.h"
#include "render/Texture.h"
#include "scene/GameObject.h"
#include "scene/Scene.h"
#include "scene/SceneManager.h"
#include "scene/Time.h"
#include "serialization/DbgVars.h"

#include <imgui.h>

#include <algorithm>
#include <cstring>

namespace
{
// InitRenderData swaps Count for the format from the settings before it calls this, so the default
// case is reached only when the settings themselves hold Count or a value outside the enum.
gfx::TextureFormat::Enum ColorFormat(BackBufferFormat format)
{
    switch (format)
    {
    case BackBufferFormat::Rgb8: return gfx::TextureFormat::RGB8;
    case BackBufferFormat::Rgba8: return gfx::TextureFormat::RGBA8;
    case BackBufferFormat::Rg11b10f: return gfx::TextureFormat::RG11B10F;
    case BackBufferFormat::Rgba16f: return gfx::TextureFormat::RGBA16F;
    case BackBufferFormat::Rgba32f: return gfx::TextureFormat::RGBA32F;
    default: return gfx::TextureFormat::RGBA32F;
    }
}

// A zero-filled block holding a whole texture of the format.
const gfx::Memory* ZeroUpload(uint16_t width, uint16_t height, gfx::TextureFormat::Enum format)
{
    // The device calculates the size: the 1024 x 33 RGBA8U table takes 1024 * 33 * 4 = 135168
    // bytes. Memory from gfx::alloc belongs to the device once it is passed to a create call, so
    // the callers do not free it.
    gfx::TextureInfo info;
    gfx::calcTextureSize(info, width, height, 1, false, false, 1, format);
    const gfx::Memory* memory = gfx::alloc(info.storageSize);
    if (memory && memory->data)
        std::memset(memory->data, 0, memory->size);
    return memory;
}

// DrawSceneToTexture calls this when the ImGui window showing the game view has the focus, or when
// the game view is presented straight to the back buffer.
void FocusCurrentScene()
{
    if (SceneManager* sceneManager = SceneManager::Get())
        sceneManager->SetFocusedScene(sceneManager->GetCurrentScene());
}

uint16_t Extent(int value)
{
    // Texture and view sizes are 16 bits wide. Zero and negative values become 1, and 70000
    // becomes 65535; a bare cast would wrap 65536 to 0.
    return uint16_t(std::clamp(value, 1, 0xFFFF));
}
} // namespace

qx::Vector2Int Render::ComputeAoSize(qx::Vector2Int size, int ssaoDownsample)
{
    // The setting counts halvings: 1920 x 1080 becomes 960 x 540 with 1 and 480 x 270 with 2. The
    // clamp to 0..30 keeps the shift defined for a 32-bit int, and the floor of 1 keeps a large
    // shift from giving an empty size.
    const int shift = std::clamp(ssaoDownsample, 0, 30);
    const auto axis = [shift](int c) { return c < 2 ? 1 : std::max(1, c >> shift); };
    return qx::Vector2Int(axis(size.x), axis(size.y));
}

// The new handles are written over whatever renderData held, so an object already in use has to
// pass through TermRenderData first. With inheritStuffFromDefault the shadow objects are taken
// from m_renderData, which must be initialised by then.
void Render::InitRenderData(RenderData& renderData, qx::Vector2Int gBufferSize, qx::Vector2Int fullResSize, uint32_t resetFlags,
                            BackBufferFormat backBufferFormat, bool inheritStuffFromDefault)
{
    QX_PROFILE_FUNCTION();
    const RenderSettings defaults;
    const RenderSettings& settings = renderSettings ? *renderSettings : defaults;
    // Count as the argument means that the caller leaves the format to the settings.
    if (backBufferFormat == BackBufferFormat::Count)
        backBufferFormat = settings.backBufferFormat;

    GBuffer& g = renderData.gBuffer;
    g.size = gBufferSize;
    g.fullResSize = fullResSize;
    g.aoSize = ComputeAoSize(gBufferSize, settings.ssaoDownsample);
    renderData.resetFlags = resetFlags;
    renderData.backBufferFormat = backBufferFormat;
    renderData.msaa = MsaaType(std::clamp(int(settings.msaa), int(MsaaType::None), int(MsaaType::x16)));

    const gfx::TextureFormat::Enum colorFormat = ColorFormat(backBufferFormat);
    const uint64_t tsFlags = gfx::GFX_TEXTURE_RT | gfx::GFX_SAMPLER_POINT | gfx::GFX_SAMPLER_U_CLAMP | gfx::GFX_SAMPLER_V_CLAMP;
    // One bit field holds both cases: the plain render target flag without multisampling,
    // otherwise the setting plus one. A setting of 1 stores 2 and a setting of 4 stores 5; the
    // clamp keeps larger values from reaching the bits above the field.
    const uint64_t rtFlag = settings.msaa == MsaaType::None
                                ? gfx::GFX_TEXTURE_RT
                                : (uint64_t(std::clamp(int(settings.msaa), 1, 4)) + 1) << gfx::GFX_TEXTURE_RT_MSAA_SHIFT;
    const uint64_t tsFlagsWithMsaa = rtFlag | gfx::GFX_SAMPLER_U_CLAMP | gfx::GFX_SAMPLER_V_CLAMP;
    // Point sampling hands back depths as they were stored. A blend of a near and a far depth
    // would describe a surface that is not there.
    const uint64_t depthFlags = tsFlagsWithMsaa | gfx::GFX_SAMPLER_POINT | gfx::GFX_SAMPLER_UVW_CLAMP;
    const uint64_t aoFlags = gfx::GFX_TEXTURE_RT | gfx::GFX_SAMPLER_UVW_CLAMP;

    const uint16_t w = Extent(g.size.x), h = Extent(g.size.y);
    const uint16_t fw = Extent(g.fullResSize.x), fh = Extent(g.fullResSize.y);
    const uint16_t aw = Extent(g.aoSize.x), ah = Extent(g.aoSize.y);

    renderData.clustersAndItemsListTex = gfx::createTexture2D(1024, 33, false, 1, gfx::TextureFormat::RGBA8U, tsFlags,
                                                              ZeroUpload(1024, 33, gfx::TextureFormat::RGBA8U));
    gfx::setName(renderData.clustersAndItemsListTex, "clustersAndItemsListTex");
    // The hash starts over with the texture, so one left from an earlier texture does not pass for
    // the contents of this one.
    renderData.clustersAndItemsListTexLastUpdateHash = 0;
    renderData.lightsListTex =
        gfx::createTexture2D(4096, 1, false, 1, gfx::TextureFormat::RGBA32F, tsFlags, ZeroUpload(4096, 1, gfx::TextureFormat::RGBA32F));
    gfx::setName(renderData.lightsListTex, "lightsList");
    renderData.lightsListTexLastUpdateHash = 0;

    g.albedoTexture = gfx::createTexture2D(w, h, false, 1, colorFormat, tsFlagsWithMsaa);
    gfx::setName(g.albedoTexture, "albedo");
    g.albedoTexture2 = gfx::createTexture2D(w, h, false, 1, colorFormat, tsFlagsWithMsaa);
    gfx::setName(g.albedoTexture2, "albedo2");
    g.fullResTexture = gfx::createTexture2D(fw, fh, false, 1, colorFormat, tsFlagsWithMsaa);
    gfx::setName(g.fullResTexture, "fullResTexture");
    g.depthTexture = gfx::createTexture2D(w, h, false, 1, gfx::TextureFormat::D32F, depthFlags);
    gfx::setName(g.depthTexture, "depth");
    g.depthTextureCopy = gfx::createTexture2D(w, h, false, 1, gfx::TextureFormat::D32F, depthFlags | gfx::GFX_TEXTURE_BLIT_DST,
                                              ZeroUpload(w, h, gfx::TextureFormat::D32F));
    // The last argument, true, makes the frame buffer the owner of its texture, and destroying the
    // buffer destroys the texture too. TermRenderData counts on this and has no list of the
    // G-buffer's textures.
    g.depthCopyBuffer = gfx::createFrameBuffer(1, &g.depthTextureCopy, true);
    gfx::setName(g.depthCopyBuffer, "depthCopyBuffer");
    g.ambientOcclusionTextureNonBlured = gfx::createTexture2D(aw, ah, false, 1, gfx::TextureFormat::R8, aoFlags);
    g.ambientOcclusionBufferNonBlured = gfx::createFrameBuffer(1, &g.ambientOcclusionTextureNonBlured, true);
    g.ambientOcclusionTexture = gfx::createTexture2D(aw, ah, false, 1, gfx::TextureFormat::R8, aoFlags);
    g.ambientOcclusionBuffer = gfx::createFrameBuffer(1, &g.ambientOcclusionTexture, true);
    // Colour comes first and depth second. DrawSceneToTexture later fetches the game image as
    // attachment 0, so the order matters.
    const gfx::TextureHandle gbufferTextures[2] = {g.albedoTexture, g.depthTexture};
    g.buffer = gfx::createFrameBuffer(2, gbufferTextures, true);
    gfx::setName(g.buffer, "gbuffer");
    g.buffer2 = gfx::createFrameBuffer(1, &g.albedoTexture2, true);
    gfx::setName(g.buffer2, "gbuffer2");
    const gfx::TextureHandle newestWithDepth[2] = {g.albedoTexture2, g.depthTexture};
    // This buffer does not own its textures: g.buffer2 and g.buffer already do, and a second owner
    // would destroy them twice. It exists so that debug shapes drawn over the second colour image
    // can still be tested against the scene's depth.
    g.buffer2WithDepth = gfx::createFrameBuffer(2, newestWithDepth, false);
    gfx::setName(g.buffer2WithDepth, "gbuffer2WithDepth");
    g.fullResBuffer = gfx::createFrameBuffer(1, &g.fullResTexture, true);
    gfx::setName(g.fullResBuffer, "fullResBuffer");
    g.lastRenderedBuffer = g.buffer;

    renderData.inheritStuffFromDefault = inheritStuffFromDefault;
    if (inheritStuffFromDefault)
    {
        renderData.shadowmap = m_renderData.shadowmap;
        renderData.shadowRenderer = m_renderData.shadowRenderer;
        renderData.shadowRendererStatic = m_renderData.shadowRendererStatic;
    }
    else if (IRenderShadows* shadows = RenderShadows::Get())
    {
        // The atlas is as large as the device allows, up to 8192: a limit of 16384 gives 8192, a
        // limit of 4096 gives 4096.
        const int atlasSize = int(std::min<uint32_t>(gfx::getCaps()->limits.maxTextureSize, 8192));
        renderData.shadowmap = shadows->CreateShadowmap(atlasSize);
        renderData.shadowRenderer = shadows->CreateShadowRenderer(&renderData);
        renderData.shadowRendererStatic = shadows->CreateShadowRenderer(&renderData);
    }
    // Set last, once the targets have been requested; DrawSceneToTexture returns at once while
    // this is false.
    renderData.isValid = true;
}

void Render::TermRenderData(RenderData& renderData)
{
    GBuffer& g = renderData.gBuffer;
    for (gfx::FrameBufferHandle handle :
         {g.buffer2WithDepth, g.fullResBuffer, g.buffer2, g.depthCopyBuffer, g.buffer, g.ambientOcclusionBufferNonBlured, g.ambientOcclusionBuffer})
    {
        if (gfx::isValid(handle))
            gfx::destroy(handle);
    }
    // The two light tables are attached to no frame buffer, so they need a destroy of their own.
    for (gfx::TextureHandle handle : {renderData.clustersAndItemsListTex, renderData.lightsListTex})
    {
        if (gfx::isValid(handle))
            gfx::destroy(handle);
    }
    // Inherited shadow objects still serve m_renderData, and terminating them here would take them
    // from the default view. In that case only the references are dropped, by the resets below.
    // Objects of its own are terminated renderers first, then the shadow map.
    if (!renderData.inheritStuffFromDefault)
    {
        if (renderData.shadowRendererStatic)
            renderData.shadowRendererStatic->Term(&renderData);
        if (renderData.shadowRenderer)
            renderData.shadowRenderer->Term(&renderData);
        if (renderData.shadowmap)
            renderData.shadowmap->Term();
    }
    renderData.shadowmap.reset();
    renderData.shadowRenderer.reset();
    renderData.shadowRendererStatic.reset();
    renderData.isValid = false;
}

// Draws one view of a scene into renderData's targets. The device runs views by id and not in the
// order the code fills them, so the geometry view is set up here before the depth pass that runs
// ahead of it. The camera's layer mask, settings.preset, currentScene and
// m_currentlyRenderingRenderData are changed for the length of the draw and put back by the last
// lines; a return added in between would leave them changed.
void Render::DrawSceneToTexture(RenderData& renderData, const DrawSceneParams& params)
{
    QX_PROFILE_FUNCTION();
    if (!renderData.isValid)
        return;
    // This reference keeps the scene alive for the whole draw, which makes the raw pointer stored
    // in renderData.currentScene valid until it is cleared at the end.
    std::shared_ptr<Scene> scene = params.scene;
    if (!scene)
    {
        const SceneManager* sceneManager = SceneManager::Get();
        scene = sceneManager ? sceneManager->GetCurrentScene() : nullptr;
    }
    ICamera* camera = params.camera;
    // Owns the main camera while the raw camera pointer is in use.
    std::shared_ptr<Camera> mainCamera;
    if (!camera && scene)
    {
        mainCamera = Camera::GetMain(scene);
        camera = mainCamera.get();
    }
    // The stand-in camera looks through identity matrices (its zero defaults cannot be inverted).
    ManualCamera fallbackCamera;
    fallbackCamera.viewMatrix = qx::Matrix4::Identity();
    fallbackCamera.projectionMatrix = qx::Matrix4::Identity();
    if (!camera)
        camera = &fallbackCamera;
    const GameObject::LayerMask::Enum startLayerMask = camera->layerMask;
    // Solid physics debug shapes are seen alone (the mask is restored at the end).
    if (RenderInterfaces::ShowsOnlyPhysicsShapes())
        camera->layerMask = GameObject::LayerMask::FromLayer(GameObject::Layer::ReservedPhysics);

    GBuffer& g = renderData.gBuffer;
    renderData.currentScene = scene.get();
    renderData.hasReadableZBuffer = false;
    m_currentlyRenderingRenderData = &renderData;
    RenderSettings fallbackSettings;
    RenderSettings& settings = renderSettings ? *renderSettings : fallbackSettings;
    const std::shared_ptr<RenderPreset> startPreset = settings.preset;
    // The shader quality is read before the debug preset takes the place of the user's, the other
    // switches after it. Whatever the debug preset changes in the switches therefore does not
    // reach currentShaderQuality.
    currentShaderQuality = settings.GetSwitchesInEffect().shaderQuality;
    if (settings.debugType != RenderDebugDrawType::None)
        settings.preset = defaultAssets ? defaultAssets->debugPreset : nullptr;
    const RenderSwitches switches = settings.GetSwitchesInEffect();

    const uint16_t width = Extent(g.size.x), height = Extent(g.size.y);
    // The camera gets the target's size before its matrices are read below. The debug cameras get
    // the same call before they are used.
    camera->OnBeforeRender(g.size);
    // Debugging views: cull, or draw the shadows, as the game's camera would while looking
    // through the editor's.
    ICamera* cullingCamera = camera;
    std::shared_ptr<Camera> debugCullingCamera;
    // The assignment is part of the test: when there is no such camera, culling stays with the
    // camera that draws.
    if (dbg_debugCulling && (debugCullingCamera = Camera::GetMainNonEditor(scene)))
    {
        debugCullingCamera->OnBeforeRender(g.size);
        cullingCamera = debugCullingCamera.get();
    }
    ICamera* shadowCamera = camera;
    if (dbg_debugShadows && scene)
    {
        // An ICamera need not be one of the scene's cameras, so it is looked up by address in the
        // scene's list. Only if it is found there as an editor camera does the first non-editor
        // camera take over the shadows; if there is none, shadowCamera stays as it is.
        const auto drawing = std::find_if(scene->cameras.begin(), scene->cameras.end(),
                                          [camera](Camera* c) { return c && static_cast<ICamera*>(c) == camera; });
        if (drawing != scene->cameras.end() && (*drawing)->IsEditorCamera())
        {
            for (Camera* c : scene->cameras)
            {
                if (c && !c->IsEditorCamera())
                {
                    c->OnBeforeRender(g.size);
                    shadowCamera = c;
                    break;
                }
            }
        }
    }

    // This stands before the view ids are taken below, so views it takes for shadows come ahead of
    // the passes that read them.
    PrepareLights(renderData, *camera, *shadowCamera, scene, params.disableShadows, params.drawDynamic);

    // Which passes run, and their views in order.
    const bool zPrepass = switches.zPrepass && !params.disableZPrepass;
    const bool ssao = switches.ssao && params.applyPostProcessing;
    // Ambient occlusion reads the depth texture, so it forces the depth pass even with zPrepass
    // off. With ssao on and zPrepass off the depth is drawn but not copied, and hasReadableZBuffer
    // stays false.
    const bool depthPrepass = zPrepass || ssao;
    gfx::ViewId depthView = 0, depthBlitView = 0, ssaoView = 0, ssaoBlurXView = 0;
    if (depthPrepass)
    {
        // Ids are taken in the order the passes must run: depth, its copy, occlusion, blur,
        // geometry. Taking the geometry id earlier would let the lit pass run before the depth and
        // occlusion it depends on.
        depthView = GetNextFreeViewId("DrawSceneToTexture_DepthPrepass");
        depthBlitView = GetNextFreeViewId("DrawSceneToTexture_DepthPrepassBlit");
    }
    if (ssao)
    {
        ssaoView = GetNextFreeViewId("DrawSceneToTexture_SSAO");
        ssaoBlurXView = GetNextFreeViewId("DrawSceneToTexture_SSAOBlurX");
    }
    const gfx::ViewId geometryView = GetNextFreeViewId("DrawSceneToTexture_Geometry");
    renderData.geometryViewId = geometryView;

    // Geometry view: targets, environment and light uniforms.
    IRenderEnvironment* environmentSource = RenderInterfaces::GetEnvironment();
    RenderEnvironment environment;
    const bool hasEnvironment = scene && RenderInterfaces::GetSceneEnvironment(*scene, environment);
    gfx::setViewFrameBuffer(geometryView, g.buffer);
    gfx::setViewRect(geometryView, 0, 0, width, height);
    if (environmentSource)
        environmentSource->ApplyViewUniforms(geometryView, scene.get());
    else
    {
        // Without the lighting code's environment: no fog, and emissive light at its own strength.
        const float fogParams[8] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};
        gfx::setViewUniform(geometryView, GetOrCreateVectorUniform("u_fogParams", 2, gfx::UniformFreq::View), fogParams, 2);
    }
    if (renderData.shadowRenderer)
        renderData.shadowRenderer->ApplyViewUniforms(geometryView, renderData.shadowmap.get());
    const float lightDir[4] = {renderData.dirLightDir.x, renderData.dirLightDir.y, renderData.dirLightDir.z, 0.0f};
    const float lightColor[4] = {renderData.dirLightColor.r, renderData.dirLightColor.g, renderData.dirLightColor.b,
                                 renderData.dirLightColor.a};
    gfx::setViewUniform(geometryView, u_dirLightDirHandle, lightDir);
    gfx::setViewUniform(geometryView, u_dirLightColorHandle, lightColor);

    // The camera's colour holds when the caller forces it or when the scene has no environment.
    // Otherwise the environment's colour is used, converted to linear. With a sky drawn the colour
    // is not cleared at all, and this value has no effect.
    Color clearColor = camera->GetClearColor();
    if (!params.forceClearColorFromCamera && hasEnvironment)
    {
        const float* c = environment.skyboxColorForClear;
        clearColor = Color::ToLinear(Color(c[0], c[1], c[2], c[3]));
    }
    // The sky is drawn over the cleared depth for a gradient, or a cube map the environment has,
    // when the sky shader and a sky mesh with its GPU buffers exist.
    const gfx::ProgramHandle skyboxProgram =
        defaultAssets && defaultAssets->skyboxShader ? defaultAssets->skyboxShader->GetProgram(0) : gfx::ProgramHandle{};
    // The order of the tests matters: a valid skyboxProgram can only have come from existing
    // defaultAssets, so the mesh may be read through that pointer without another null test.
    const bool drawSkybox = hasEnvironment &&
                            (environment.skyboxType == RenderEnvironment::Gradient ||
                             (environment.skyboxType == RenderEnvironment::Cubemap && gfx::isValid(environment.skyboxCubemap))) &&
                            gfx::isValid(skyboxProgram) && IsMeshReady(defaultAssets->skyboxMesh.get(), 0);
    uint16_t clearFlags = 0;
    if (!drawSkybox)
        clearFlags |= gfx::GFX_CLEAR_COLOR;
    // After a depth pass the geometry view has to keep the depth it finds, because both views draw
    // into g.buffer. Clearing it here would throw the depth pass away.
    if (!depthPrepass)
        clearFlags |= gfx::GFX_CLEAR_DEPTH;
    gfx::setViewClear(geometryView, clearFlags, clearColor.ToIntRGBA(), 1.0f, 0);
    gfx::setViewTransform(geometryView, &camera->GetViewMatrix(), &camera->GetProjectionMatrix());
    {
        QX_PROFILE_SCOPE("bgfx::touch");
        // A view without draw calls is skipped together with its clear. The touch makes an empty
        // scene still clear its targets.
        gfx::touch(geometryView);
        if (depthPrepass)
            gfx::touch(depthView);
    }

    // The meshes every pass of this draw submits, culled with the culling camera.
    float lodMovement = 10.0f;
    if (params.disableLodMovementAndSmoothing)
        lodMovement = 0.0f;
    else if (dbg_meshLodTransitionEnabled && settings.lodTransitionDuration > 0.01f)
        lodMovement = float(Time::getRenderDeltaTime()) / settings.lodTransitionDuration;
    // The depth and the geometry pass share this one list. Collecting separately for each could
    // give them different meshes or detail levels, and the depth would no longer match the lit
    // surfaces.
    CollectMeshesForDrawAll(m_sceneMeshesToDraw, *camera, *cullingCamera, scene, false, lodMovement,
                            !params.disableLodMovementAndSmoothing);

    if (depthPrepass)
    {
        gfx::setViewFrameBuffer(depthView, g.buffer);
        gfx::setViewRect(depthView, 0, 0, width, height);
        gfx::setViewClear(depthView, gfx::GFX_CLEAR_DEPTH, 0, 1.0f, 0);
        gfx::setViewTransform(depthView, &camera->GetViewMatrix(), &camera->GetProjectionMatrix());
        DrawAllMeshes(depthView, *camera, m_sceneMeshesToDraw, scene, true, GetDepthOnlyShader, false, params.drawStatic,
                      params.drawDynamic, false, params.conservativeRaster, false);
        if (zPrepass)
        {
            // The geometry view has g.depthTexture bound as its target, so shaders that want the
            // scene's depth need a copy. Both branches fill g.depthTextureCopy: a device blit
            // where supported, otherwise a drawn pass into g.depthCopyBuffer, which wraps the same
            // texture.
            if (gfx::getCaps()->supported & gfx::GFX_CAPS_TEXTURE_BLIT)
                gfx::blit(depthBlitView, g.depthTextureCopy, 0, 0, g.depthTexture);
            else
                Graphics::Blit(nullptr, g.depthTexture, g.depthCopyBuffer, g.size, nullptr, depthBlitView, true);
            renderData.hasReadableZBuffer = true;
        }
    }

    renderData.aoRenderedThisFrame = false;
    if (ssao)
    {
        const qx::Matrix4& view = camera->GetViewMatrix();
        const qx::Matrix4& proj = camera->GetProjectionMatrix();
        // Matrices act on column vectors here, so proj * view applies the view first and the
        // projection second.
        const qx::Matrix4 viewProj = proj * view;
        const qx::Matrix4 viewProjInv = viewProj.Inverse();
        const qx::Matrix4 viewInv = view.Inverse();
        const qx::Matrix4 projInv = proj.Inverse();
        gfx::setUniform(u_gameViewProjInv, &viewProjInv);
        gfx::setUniform(u_gameViewInv, &viewInv);
        gfx::setUniform(u_gameProjInv, &projInv);
        gfx::setUniform(u_gameProj, &proj);
        gfx::setUniform(u_gameView, &view);
        gfx::setUniform(u_gameViewProj, &viewProj);
        const float n = camera->GetNearPlane(), f = camera->GetFarPlane();
        // The last two values turn a 0 to 1 depth d back into a distance as A / (B - d). With near
        // 0.5 and far 100.5, A is 0.5025 and B is 1.005: d = 0 gives 0.5 and d = 1 gives 100.5.
        // The two planes must differ.
        const float ssaoParams[4] = {settings.ssaoMult, settings.ssaoPower, f * n / (f - n), f / (f - n)};
        gfx::setUniform(u_ssaoParams, ssaoParams);

        IRenderMaterials* materials = RenderInterfaces::GetMaterials();
        const gfx::ProgramHandle ssaoProgram =
            materials && defaultAssets && defaultAssets->ssao ? materials->GetProgram(*defaultAssets->ssao) : gfx::ProgramHandle{};
        const gfx::ProgramHandle blurXProgram = materials && defaultAssets && defaultAssets->ssaoBlurX
                                                    ? materials->GetProgram(*defaultAssets->ssaoBlurX)
                                                    : gfx::ProgramHandle{};
        if (defaultAssets && defaultAssets->ssao && defaultAssets->ssaoBlurX && defaultAssets->ssaoBlurY &&
            gfx::isValid(ssaoProgram) && gfx::isValid(blurXProgram))
        {
            // The screen quad spans -0.5 to 0.5 (SetScreenSpaceQuadBuffer): the blits' projection
            // maps it onto the whole target, where the unit square would cover a quarter of it.
            float ortho[16];
            Graphics::GetBlitProjection(ortho);
            const uint16_t aoW = Extent(g.aoSize.x), aoH = Extent(g.aoSize.y);
            for (gfx::ViewId v : {ssaoView, ssaoBlurXView})
            {
                gfx::setViewTransform(v, nullptr, ortho);
                gfx::setViewRect(v, 0, 0, aoW, aoH);
                gfx::setViewClear(v, gfx::GFX_CLEAR_NONE, 0, 1.0f, 0);
            }
            gfx::setViewFrameBuffer(ssaoView, g.ambientOcclusionBufferNonBlured);
            gfx::setViewFrameBuffer(ssaoBlurXView, g.ambientOcclusionBuffer);
            if (Graphics::SetScreenSpaceQuadBuffer(qx::Vector2(0.0f, 0.0f), qx::Vector2(1.0f, 1.0f)))
            {
                gfx::setTexture(0, s_texSceneDepth, g.depthTexture);
                // The rotation tile that turns the occlusion's sample pattern per pixel.
                if (defaultAssets->blueNoise && gfx::isValid(defaultAssets->blueNoise->handle))
                    gfx::setTexture(1, s_texBlueNoise, defaultAssets->blueNoise->handle);
                // The target is a single channel R8 texture, so only red is written. Depth test
                // and blending stay off because the quad replaces the whole image, which is also
                // why these views need no clear.
                gfx::setState(gfx::GFX_STATE_WRITE_R);
                gfx::submit(ssaoView, ssaoProgram);
            }
            if (Graphics::SetScreenSpaceQuadBuffer(qx::Vector2(0.0f, 0.0f), qx::Vector2(1.0f, 1.0f)))
            {
                // A submit drops the bound buffers, textures and state, so the second pass binds
                // everything again. Its input is the first pass's output, finished by then because
                // ssaoView has the lower id.
                gfx::setTexture(0, s_texColor, g.ambientOcclusionTextureNonBlured);
                gfx::setTexture(1, s_texSceneDepth, g.depthTexture);
                gfx::setState(gfx::GFX_STATE_WRITE_R);
                gfx::submit(ssaoBlurXView, blurXProgram);
                // Only a submitted pass leaves an occlusion image for the geometry to read.
                renderData.aoRenderedThisFrame = true;
            }
        }
    }

    // The lit geometry, then the sky behind it.
    GetReplacementShaderFunc replacement = params.replacementFunction;
    // The caller's function comes first, then the preset's, then the plain GetShader. A debug draw
    // type set its preset further up, so it takes effect here unless the caller brought a function
    // of its own.
    if (!replacement)
        replacement = settings.preset ? RenderPresetShaderReplacementFunction : GetShader;
    DrawAllMeshes(geometryView, *camera, m_sceneMeshesToDraw, scene, !depthPrepass, replacement, false, params.drawStatic,
                  params.drawDynamic, true, params.conservativeRaster, params.disableBackfaceCulling);
    if (drawSkybox)
        DrawSkybox(geometryView, *camera, environment, skyboxProgram);

    if (scene)
    {
        // Systems get both cameras, since with debug culling on the one that culls differs from
        // the one that draws.
        const SystemDrawParams drawParams{*camera, *cullingCamera};
        scene->DrawSystems(drawParams);
    }

    // Post-processing: each pass reads the newest image and draws into the other colour buffer.
    if (params.applyPostProcessing && !switches.disablePostProcess && defaultAssets && defaultAssets->uberPostProcess)
    {
        // The passes use the same material and differ in the third value of u_postProcessSettings:
        // 2 for depth of field, 0 for exposure, 1 for FXAA. The uniform has to be set before each
        // blit, as the submit takes the value that is current then. Starting from g.buffer, one or
        // three passes leave the newest image in g.buffer2, two leave it in g.buffer.
        const std::shared_ptr<Material>& uber = defaultAssets->uberPostProcess;
        const float n = camera->GetNearPlane(), f = camera->GetFarPlane();
        if (settings.dofFocusScale > 0.0f)
        {
            const float dofParams[4] = {settings.dofFocusPoint, settings.dofFocusScale, f * n / (f - n), f / (f - n)};
            // The first value falls as quality rises: quality 0 gives 1 / 0.1 = 10, 0.5 gives
            // about 1.82 and 1 gives 1. The added 0.1 keeps the division away from zero at quality
            // 0.
            const float dofParams2[4] = {1.0f / (settings.dofQuality * 0.9f + 0.1f), settings.dofMaxBlurSize,
                                         settings.dofRadiusScale, 0.0f};
            gfx::setUniform(GetOrCreateVectorUniform("u_dofParams"), dofParams);
            gfx::setUniform(GetOrCreateVectorUniform("u_dofParams2"), dofParams2);
            const float pass[4] = {0.0f, 0.0f, 2.0f, 0.0f};
            gfx::setUniform(u_postProcessSettings, pass);
            Graphics::BlitGameView(uber);
        }
        // The exposure pass runs whenever post-processing does, the other two only when their
        // settings ask for them. Without an environment the exposure comes from the settings and
        // the ACES mix is 0.
        const float exposurePass[4] = {hasEnvironment ? environment.exposure : settings.exposure,
                                       hasEnvironment ? environment.acesMixFactor : 0.0f, 0.0f, 0.0f};
        gfx::setUniform(u_postProcessSettings, exposurePass);
        Graphics::BlitGameView(uber);
        // FXAA comes last so that it works on the image after exposure.
        if (settings.fxaa)
        {
            const float pass[4] = {0.0f, 0.0f, 1.0f, 0.0f};
            gfx::setUniform(u_postProcessSettings, pass);
            Graphics::BlitGameView(uber);
        }
    }

    // Listeners are called after post-processing but before debug shapes and UI are added to the
    // image.
    if (params.isGameView)
    {
        if (RenderEvents* events = RenderEvents::Get())
            events->onGameViewRendered.Invoke(*this);
    }

    Dbg::SetCurrentScene(scene);
    if (params.drawGizmos)
    {
        // Debug shapes go onto the newest image, depth-tested against the scene.
        const gfx::ViewId dbgView = GetNextFreeViewId("dbg draw");
        // g.buffer2 has no depth attachment, so its variant with the scene's depth takes its place
        // when the newest image is there.
        gfx::setViewFrameBuffer(dbgView, g.lastRenderedBuffer == g.buffer2 ? g.buffer2WithDepth : g.buffer);
        gfx::setViewRect(dbgView, 0, 0, width, height);
        gfx::setViewTransform(dbgView, &camera->GetViewMatrix(), &camera->GetProjectionMatrix());
        Dbg::DrawAll(dbgView);
        Dbg::ClearAll();
    }

    // UI.
    const bool drawUI = !params.disableUI && scene && !(scene->IsInEditMode() && !RenderInterfaces::IsGameUIDebugDrawEnabled(scene));
    gfx::TextureHandle gameTexture = gfx::getTexture(g.lastRenderedBuffer, 0);
    // The order of these three ids decides what ends up on top. The copy to full resolution runs
    // before the UI drawn over it, and so does the blit to the screen when the UI goes straight
    // onto the back buffer.
    const gfx::ViewId preUIView = GetNextFreeViewId("Pr-DrawUI Blit game view to full res");
    const gfx::ViewId blitToScreenView = GetNextFreeViewId("blitToScreen");
    const gfx::ViewId uiView = GetNextFreeViewId("DrawUI");
    if (!drawUI)
        renderData.outputTexture = gameTexture;
    else
    {
        if (settings.fullResUI)
        {
            if (RenderInterfaces::IsGameViewInWindow())
            {
                Graphics::Blit(nullptr, gameTexture, g.fullResBuffer, g.fullResSize, nullptr, preUIView, true);
                // From here on the game image is the full-resolution copy, so the ImGui image
                // further down shows it with the UI included.
                gameTexture = g.fullResTexture;
                gfx::setViewFrameBuffer(uiView, g.fullResBuffer);
            }
            else
                gfx::setViewFrameBuffer(uiView, gfx::FrameBufferHandle{});
            gfx::setViewRect(uiView, 0, 0, Extent(g.fullResSize.x), Extent(g.fullResSize.y));
            // Only the window path copies the image into the full-resolution texture; with the UI
            // drawn straight onto the back buffer the game image is the output.
            renderData.outputTexture = RenderInterfaces::IsGameViewInWindow() ? g.fullResTexture : gameTexture;
        }
        else
        {
            gfx::setViewFrameBuffer(uiView, g.lastRenderedBuffer);
            gfx::setViewRect(uiView, 0, 0, width, height);
            renderData.outputTexture = gfx::getTexture(g.lastRenderedBuffer, 0);
        }
        // The UI view must not clear, as it draws over an image that is already in its target.
        gfx::setViewClear(uiView, gfx::GFX_CLEAR_NONE, 0, 1.0f, 0);
        if (IRenderUI* ui = RenderInterfaces::GetUI())
            ui->DrawTo(*scene, uiView, geometryView, params.isGameView, *camera);
    }
    // The next draw starts its geometry in g.buffer again. The present step below is not affected,
    // because gameTexture already holds the texture to show.
    g.lastRenderedBuffer = g.buffer;

    if (params.isGameView)
    {
        if (RenderInterfaces::IsGameViewInWindow() && ImGuiGlue::IsCreated())
        {
            const ImVec2 windowPos = ImGui::GetWindowPos();
            // gameViewMin is in screen coordinates, while SetCursorPos counts from the window's
            // corner. A view at (300, 120) in a window at (280, 90) gives a cursor of (20, 30).
            ImGui::SetCursorPos(ImVec2(float(gameViewMin.x) - windowPos.x, float(gameViewMin.y) - windowPos.y));
            // Where the origin is at the bottom left, a rendered texture is stored upside down
            // from ImGui's point of view, so the vertical texture coordinates are swapped.
            const bool bottomLeft = gfx::getCaps()->originBottomLeft;
            const qx::Vector2Int shown = gameViewMax - gameViewMin;
            ImGui::Image(reinterpret_cast<ImTextureID>(uintptr_t(ImGuiGlue::MakeTextureId(gameTexture, false, 0))),
                         ImVec2(float(shown.x), float(shown.y)), bottomLeft ? ImVec2(0.0f, 1.0f) : ImVec2(0.0f, 0.0f),
                         bottomLeft ? ImVec2(1.0f, 0.0f) : ImVec2(1.0f, 1.0f));
            // IsItemHovered asks about the last item submitted, so it has to follow the Image call
            // directly.
            isGameViewHovered = ImGui::IsItemHovered();
            if (ImGui::IsWindowFocused())
                FocusCurrentScene();
        }
        else
        {
            // Without the default blit material there is nothing to present with; the frame
            // still runs (the default assets name it).
            if (defaultAssets && defaultAssets->simpleBlitMat)
                Graphics::Blit(nullptr, gameTexture, gfx::FrameBufferHandle{}, windowSizeInPixels, nullptr, blitToScreenView, true);
            // With no surrounding ImGui window the game view counts as hovered and focused all the
            // time.
            isGameViewHovered = true;
            FocusCurrentScene();
        }
    }

    // The mask goes back onto the caller's own camera object, which would otherwise keep showing
    // only the physics layer after a debug draw.
    camera->layerMask = startLayerMask;
    settings.preset = startPreset;
    renderData.currentScene = nullptr;
    m_currentlyRenderingRenderData = nullptr;
}

// Reads defaultAssets and its sky mesh without a null test, so it may only be called once the
// drawSkybox conditions in DrawSceneToTexture hold.
void Render::DrawSkybox(gfx::ViewId view, const ICamera& camera, const RenderEnvironment& environment, gfx::ProgramHandle program)
{
    // A gradient sky may come without a cube map. The default one is then bound if it exists, so
    // that the shader's sampler has a texture; skyboxType in the settings uniform tells the shader
    // which kind of sky to draw.
    const gfx::TextureHandle cubemap = gfx::isValid(environment.skyboxCubemap) ? environment.skyboxCubemap
                                       : defaultAssets->defaultCubemap        ? defaultAssets->defaultCubemap->handle
                                                                              : gfx::TextureHandle{};
    gfx::setTexture(0, GetOrCreateTextureUniform("s_reflectionProbe"), cubemap);
    const float skySettings[4] = {float(environment.skyboxType), 0.0f, 0.0f, 0.0f};
    gfx::setUniform(GetOrCreateVectorUniform("uparam_skyboxSettings"), skySettings);
    gfx::setUniform(GetOrCreateVectorUniform("u_skyboxColor"), environment.skyboxColor);
    gfx::setUniform(GetOrCreateVectorUniform("u_groundboxColor"), environment.groundColor);
    // Around the camera, unrotated, reaching half-way to the far plane.
    const qx::Vector3 position = camera.GetViewMatrix().Inverse().GetColumn(3).xyz();
    const float scale = camera.GetFarPlane() * 0.5f;
    const qx::Matrix4 model = qx::Matrix4::Transform(position, qx::Matrix3::Identity(), qx::Vector3(scale, scale, scale));
    gfx::setTransform(&model);
    // The sky is opaque: with the colour clear left out for it, writing its alpha too keeps the
    // image (and every screenshot of it) from carrying whatever alpha the target held before.
    const RenderData* target = m_currentlyRenderingRenderData;
    // The sky is tested against depth but does not write it: it fills the pixels that no nearer
    // surface covers and leaves the scene's depth as it was for the debug shapes drawn later.
    gfx::setState(gfx::GFX_STATE_WRITE_RGB | gfx::GFX_STATE_WRITE_A | gfx::GFX_STATE_DEPTH_TEST_LEQUAL | (target ? target->MsaaState() : 0));
    SetMeshToGfx(defaultAssets->skyboxMesh.get(), 0);
    gfx::submit(view, program);
}

