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
#include "render/RenderInterfaces.h"
#include "scene/Scene.h"
#include "scene/SceneManager.h"

#include <imgui.h>

#include <algorithm>
#include <cstring>

namespace
{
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
    gfx::TextureInfo info;
    gfx::calcTextureSize(info, width, height, 1, false, false, 1, format);
    const gfx::Memory* memory = gfx::alloc(info.storageSize);
    if (memory && memory->data)
        std::memset(memory->data, 0, memory->size);
    return memory;
}

void FocusCurrentScene()
{
    if (SceneManager* sceneManager = SceneManager::Get())
        sceneManager->SetFocusedScene(sceneManager->GetCurrentScene());
}

uint16_t Extent(int value)
{
    return uint16_t(std::clamp(value, 1, 0xFFFF));
}
} // namespace

qx::Vector2Int Render::ComputeAoSize(qx::Vector2Int size, int ssaoDownsample)
{
    const int shift = std::clamp(ssaoDownsample, 0, 30);
    const auto axis = [shift](int c) { return c < 2 ? 1 : std::max(1, c >> shift); };
    return qx::Vector2Int(axis(size.x), axis(size.y));
}

void Render::InitRenderData(RenderData& renderData, qx::Vector2Int gBufferSize, qx::Vector2Int fullResSize, uint32_t resetFlags,
                            BackBufferFormat backBufferFormat, bool inheritStuffFromDefault)
{
    QX_PROFILE_FUNCTION();
    const RenderSettings defaults;
    const RenderSettings& settings = renderSettings ? *renderSettings : defaults;
    if (backBufferFormat == BackBufferFormat::Count)
        backBufferFormat = settings.backBufferFormat;

    GBuffer& g = renderData.gBuffer;
    g.size = gBufferSize;
    g.fullResSize = fullResSize;
    g.aoSize = ComputeAoSize(gBufferSize, settings.ssaoDownsample);
    renderData.resetFlags = resetFlags;
    renderData.backBufferFormat = backBufferFormat;

    const gfx::TextureFormat::Enum colorFormat = ColorFormat(backBufferFormat);
    const uint64_t tsFlags = gfx::GFX_TEXTURE_RT | gfx::GFX_SAMPLER_POINT | gfx::GFX_SAMPLER_U_CLAMP | gfx::GFX_SAMPLER_V_CLAMP;
    const uint64_t rtFlag = settings.msaa == MsaaType::None
                                ? gfx::GFX_TEXTURE_RT
                                : (uint64_t(std::clamp(int(settings.msaa), 1, 4)) + 1) << gfx::GFX_TEXTURE_RT_MSAA_SHIFT;
    const uint64_t tsFlagsWithMsaa = rtFlag | gfx::GFX_SAMPLER_U_CLAMP | gfx::GFX_SAMPLER_V_CLAMP;
    const uint64_t depthFlags = tsFlagsWithMsaa | gfx::GFX_SAMPLER_POINT | gfx::GFX_SAMPLER_UVW_CLAMP;
    const uint64_t aoFlags = gfx::GFX_TEXTURE_RT | gfx::GFX_SAMPLER_UVW_CLAMP;

    const uint16_t w = Extent(g.size.x), h = Extent(g.size.y);
    const uint16_t fw = Extent(g.fullResSize.x), fh = Extent(g.fullResSize.y);
    const uint16_t aw = Extent(g.aoSize.x), ah = Extent(g.aoSize.y);

    renderData.clustersAndItemsListTex = gfx::createTexture2D(1024, 33, false, 1, gfx::TextureFormat::RGBA8U, tsFlags,
                                                              ZeroUpload(1024, 33, gfx::TextureFormat::RGBA8U));
    gfx::setName(renderData.clustersAndItemsListTex, "clustersAndItemsListTex");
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
    g.depthCopyBuffer = gfx::createFrameBuffer(1, &g.depthTextureCopy, true);
    gfx::setName(g.depthCopyBuffer, "depthCopyBuffer");
    g.ambientOcclusionTextureNonBlured = gfx::createTexture2D(aw, ah, false, 1, gfx::TextureFormat::R8, aoFlags);
    g.ambientOcclusionBufferNonBlured = gfx::createFrameBuffer(1, &g.ambientOcclusionTextureNonBlured, true);
    g.ambientOcclusionTexture = gfx::createTexture2D(aw, ah, false, 1, gfx::TextureFormat::R8, aoFlags);
    g.ambientOcclusionBuffer = gfx::createFrameBuffer(1, &g.ambientOcclusionTexture, true);
    const gfx::TextureHandle gbufferTextures[2] = {g.albedoTexture, g.depthTexture};
    g.buffer = gfx::createFrameBuffer(2, gbufferTextures, true);
    gfx::setName(g.buffer, "gbuffer");
    g.buffer2 = gfx::createFrameBuffer(1, &g.albedoTexture2, true);
    gfx::setName(g.buffer2, "gbuffer2");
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
        const int atlasSize = int(std::min<uint32_t>(gfx::getCaps()->limits.maxTextureSize, 8192));
        renderData.shadowmap = shadows->CreateShadowmap(atlasSize);
        renderData.shadowRenderer = shadows->CreateShadowRenderer(&renderData);
        renderData.shadowRendererStatic = shadows->CreateShadowRenderer(&renderData);
    }
    renderData.isValid = true;
}

void Render::TermRenderData(RenderData& renderData)
{
    GBuffer& g = renderData.gBuffer;
    for (gfx::FrameBufferHandle handle :
         {g.fullResBuffer, g.buffer2, g.depthCopyBuffer, g.buffer, g.ambientOcclusionBufferNonBlured, g.ambientOcclusionBuffer})
    {
        if (gfx::isValid(handle))
            gfx::destroy(handle);
    }
    for (gfx::TextureHandle handle : {renderData.clustersAndItemsListTex, renderData.lightsListTex})
    {
        if (gfx::isValid(handle))
            gfx::destroy(handle);
    }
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

void Render::DrawSceneToTexture(RenderData& renderData, const DrawSceneParams& params)
{
    QX_PROFILE_FUNCTION();
    if (!renderData.isValid)
        return;
    std::shared_ptr<Scene> scene = params.scene;
    if (!scene)
    {
        const SceneManager* sceneManager = SceneManager::Get();
        scene = sceneManager ? sceneManager->GetCurrentScene() : nullptr;
    }
    ICamera* camera = params.camera;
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

    GBuffer& g = renderData.gBuffer;
    renderData.currentScene = scene.get();
    renderData.hasReadableZBuffer = false;
    renderData.aoRenderedThisFrame = false;
    m_currentlyRenderingRenderData = &renderData;
    const RenderSettings defaults;
    const RenderSettings& settings = renderSettings ? *renderSettings : defaults;
    currentShaderQuality = settings.GetSwitchesInEffect().shaderQuality;

    const uint16_t width = Extent(g.size.x), height = Extent(g.size.y);
    camera->OnBeforeRender(g.size);

    // Lit geometry: the mesh passes draw into this view; it is cleared and touched even when
    // nothing is submitted.
    const gfx::ViewId geometryView = GetNextFreeViewId("DrawSceneToTexture_Geometry");
    renderData.geometryViewId = geometryView;
    gfx::setViewFrameBuffer(geometryView, g.buffer);
    gfx::setViewRect(geometryView, 0, 0, width, height);
    const float lightDir[4] = {renderData.dirLightDir.x, renderData.dirLightDir.y, renderData.dirLightDir.z, 0.0f};
    const float lightColor[4] = {renderData.dirLightColor.r, renderData.dirLightColor.g, renderData.dirLightColor.b,
                                 renderData.dirLightColor.a};
    gfx::setViewUniform(geometryView, u_dirLightDirHandle, lightDir);
    gfx::setViewUniform(geometryView, u_dirLightColorHandle, lightColor);
    gfx::setViewClear(geometryView, gfx::GFX_CLEAR_COLOR | gfx::GFX_CLEAR_DEPTH, camera->GetClearColor().ToIntRGBA(), 1.0f, 0);
    gfx::setViewTransform(geometryView, &camera->GetViewMatrix(), &camera->GetProjectionMatrix());
    gfx::touch(geometryView);

    if (scene)
    {
        const SystemDrawParams drawParams{*camera, *camera};
        scene->DrawSystems(drawParams);
    }

    Dbg::SetCurrentScene(scene);
    if (params.drawGizmos)
    {
        const gfx::ViewId dbgView = GetNextFreeViewId("dbg draw");
        gfx::setViewFrameBuffer(dbgView, g.buffer);
        gfx::setViewRect(dbgView, 0, 0, width, height);
        gfx::setViewTransform(dbgView, &camera->GetViewMatrix(), &camera->GetProjectionMatrix());
        Dbg::DrawAll(dbgView);
        Dbg::ClearAll();
    }

    const gfx::TextureHandle gameTexture = gfx::getTexture(g.lastRenderedBuffer, 0);
    GetNextFreeViewId("Pr-DrawUI Blit game view to full res");
    const gfx::ViewId blitToScreenView = GetNextFreeViewId("blitToScreen");
    GetNextFreeViewId("DrawUI");
    renderData.outputTexture = gameTexture;
    g.lastRenderedBuffer = g.buffer;

    if (params.isGameView)
    {
        if (RenderInterfaces::IsGameViewInWindow() && ImGuiGlue::IsCreated())
        {
            const ImVec2 windowPos = ImGui::GetWindowPos();
            ImGui::SetCursorPos(ImVec2(float(gameViewMin.x) - windowPos.x, float(gameViewMin.y) - windowPos.y));
            const bool bottomLeft = gfx::getCaps()->originBottomLeft;
            const qx::Vector2Int shown = gameViewMax - gameViewMin;
            ImGui::Image(reinterpret_cast<ImTextureID>(uintptr_t(ImGuiGlue::MakeTextureId(gameTexture, false, 0))),
                         ImVec2(float(shown.x), float(shown.y)), bottomLeft ? ImVec2(0.0f, 1.0f) : ImVec2(0.0f, 0.0f),
                         bottomLeft ? ImVec2(1.0f, 0.0f) : ImVec2(1.0f, 1.0f));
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
            isGameViewHovered = true;
            FocusCurrentScene();
        }
    }

    renderData.currentScene = nullptr;
    m_currentlyRenderingRenderData = nullptr;
}
