// The renderer: its start and stop, the frame steps, view ids, uniform caches, shader
// replacement functions, default assets and the debug texture registry.

#include "render/Render.h"

#include "assets/AssetDatabase.h"
#include "assets/Resources.h"
#include "assets/SettingsManager.h"
#include "core/Logging.h"
#include "core/TinyProfiler.h"
#include "render/Camera.h"
#include "render/Dbg.h"
#include "render/DefaultRenderAssets.h"
#include "render/Graphics.h"
#include "render/ImGuiGlue.h"
#include "render/RenderBackend.h"
#include "render/RenderInterfaces.h"
#include "render/RenderPreset.h"
#include "render/Texture.h"
#include "scene/Scene.h"
#include "scene/SceneManager.h"
#include "scene/Time.h"
#include "serialization/Config.h"
#include "serialization/DbgVars.h"

#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>


// Runs the renderer as a system that owns its uniforms, render targets and default assets. A frame
// passes through BeginFrame, which settles window sizes, reset flags and frame uniforms, then
// DrawMain, which rebuilds the targets if those values changed and draws the scene, then
// SubmitFrame, which hands everything to the device. LoadAssets and UnloadAssets follow the asset
// database and switch the settings and default shaders in and out. The settings are held twice, in
// the member and in s_renderSettings, so that static functions can read them without an instance;
// both references have to change together.
REFLECT_BEGIN(Render)
    REFLECT_FIELD(windowSizeInPixels);
    REFLECT_FIELD(windowSize);
    REFLECT_METHOD(SetFullScreen, "isFullscreen");
    REFLECT_METHOD(IsFullScreen);
    REFLECT_METHOD(TakeScreenshotFromAllCameras);
REFLECT_END()

static SystemRegistrator<Render> renderRegistrator("Render");

namespace
{
// The full-screen state remembered when there is no window.
bool s_isFullscreen = false;
// A second reference to the settings object of the main database.
std::shared_ptr<RenderSettings> s_renderSettings;
// The maker of shadow objects of the lighting subsystem.
IRenderShadows* s_shadows = nullptr;

// SDL2 scancodes of the full-screen toggle.
constexpr int kScancodeReturn = SDL_SCANCODE_RETURN;
constexpr int kScancodeLeftAlt = SDL_SCANCODE_LALT;
constexpr int kScancodeRightAlt = SDL_SCANCODE_RALT;

// The first view id past the device's last: everything named with it is dropped.
constexpr gfx::ViewId kDroppedViewId = 256;

bool WindowIsFullScreen(SDL_Window* window)
{
    return RenderBackend::IsWindowFullScreen(window);
}

// The window's size in pixels (SDL2: the drawable size) and in window coordinates.
void ReadWindowSizes(SDL_Window* window, qx::Vector2Int& pixels, qx::Vector2Int& size)
{
    SDL_GL_GetDrawableSize(window, &pixels.x, &pixels.y);
    SDL_GetWindowSize(window, &size.x, &size.y);
    // A window may report a zero side. BeginFrame divides pixels by window size, and the back
    // buffer is reset to the pixel size, so each side is kept at 1 or more.
    pixels.x = std::max(pixels.x, 1);
    pixels.y = std::max(pixels.y, 1);
    size.x = std::max(size.x, 1);
    size.y = std::max(size.y, 1);
}
} // namespace

namespace RenderShadows
{
// Only the raw pointer is kept, without ownership, so the object must outlive its registration.
void Set(IRenderShadows* shadows) { s_shadows = shadows; }
IRenderShadows* Get() { return s_shadows; }
} // namespace RenderShadows

// Transforms v as a point and divides by the absolute value of w, so a negative w does not mirror
// the result: (4, 2, 6, -2) gives (2, 1, 3), where a plain division would give (-2, -1, -3). The
// caller must rule out w = 0, which has no finite result.
qx::Vector3 multH(const qx::Matrix4& m, const qx::Vector3& v)
{
    const qx::Vector4 r = m * qx::Vector4(v, 1.0f);
    const float w = std::fabs(r.w);
    return qx::Vector3(r.x / w, r.y / w, r.z / w);
}

// Drops references and bookkeeping only. The uniform handles in the caches are plain ids whose
// device objects are destroyed in Term, so Term has to run before this.
Render::~Render()
{
    renderSettings.reset();
    prevWindowTitle.clear();
    vectorUniforms.clear();
    textureUniforms.clear();
    matrixUniforms.clear();
    dbgRegisteredTextures.clear();
    defaultAssetsPerDatabase.clear();
    defaultAssets.reset();
}

// ---------------------------------------------------------------------------------------------
// System

bool Render::Init()
{
    QX_PROFILE_FUNCTION();
    SDL_Window* window = GetSDLWindow();
    if (window)
        s_isFullscreen = WindowIsFullScreen(window);

    renderSettings = SettingsManager::Load<RenderSettings>();
    // The code below reads renderSettings without a null test, for example for the SSAO define, so
    // a failed load is replaced by default settings.
    if (!renderSettings)
        renderSettings = std::make_shared<RenderSettings>();
    s_renderSettings = renderSettings;

    LOG("Using bgfx renderer '%s'", gfx::getRendererName(gfx::getRendererType()));

    {
        QX_PROFILE_SCOPE("create uniforms");
        using gfx::UniformType;
        using gfx::UniformFreq;
        // The frequency given here must match the way the value is set: SetFrameUniforms uses
        // setFrameUniform, which bgfx accepts only for Frame uniforms. The light direction and
        // colour below are View uniforms, so each view can carry its own values.
        u_time = gfx::createUniform("u_time", UniformFreq::Frame, UniformType::Vec4);
        u_postProcessSettings = gfx::createUniform("u_postProcessSettings", UniformType::Vec4);
        u_color = gfx::createUniform("u_color", UniformType::Vec4);
        s_texColor = gfx::createUniform("s_texColor", UniformType::Sampler);
        s_texSceneDepth = gfx::createUniform("s_texSceneDepth", UniformType::Sampler);
        s_texSceneAO = gfx::createUniform("s_texSceneAO", UniformType::Sampler);
        // Shaders bind by the string, which here and for s_texLightsList differs from the member's
        // name. Changing the string cuts the link to the shader; renaming the member does not.
        s_texClusterAndItemsList = gfx::createUniform("s_texClusterAndItems", UniformType::Sampler);
        s_texGIIrradiance = gfx::createUniform("s_texGIIrradiance", UniformType::Sampler);
        s_texGIVisibility = gfx::createUniform("s_texGIVisibility", UniformType::Sampler);
        s_texLightsList = gfx::createUniform("s_texLightParams", UniformType::Sampler);
        s_texDecalsAlbedo = gfx::createUniform("s_texDecalsAlbedo", UniformType::Sampler);
        s_texBlueNoise = gfx::createUniform("s_texBlueNoise", UniformType::Sampler);
        s_texDecalsPbr = gfx::createUniform("s_texDecalsPbr", UniformType::Sampler);
        // This one comes from the vector cache, so a later request for the same name returns the
        // same handle, and the cache is what releases it in Term.
        u_debugShaderParams = GetOrCreateVectorUniform("u_debugShaderParams", 1, UniformFreq::Frame);
        u_gameViewProjInv = gfx::createUniform("u_gameViewProjInv", UniformType::Mat4);
        u_gameViewInv = gfx::createUniform("u_gameViewInv", UniformType::Mat4);
        u_gameProjInv = gfx::createUniform("u_gameProjInv", UniformType::Mat4);
        u_gameProj = gfx::createUniform("u_gameProj", UniformType::Mat4);
        u_gameView = gfx::createUniform("u_gameView", UniformType::Mat4);
        u_gameViewProj = gfx::createUniform("u_gameViewProj", UniformType::Mat4);
        u_dirLightDirHandle = gfx::createUniform("u_lightDir", UniformFreq::View, UniformType::Vec4);
        u_dirLightColorHandle = gfx::createUniform("u_lightColor", UniformFreq::View, UniformType::Vec4);
        u_ssaoParams = gfx::createUniform("u_ssaoParams", UniformType::Vec4);
    }

    if (window)
        ReadWindowSizes(window, windowSizeInPixels, windowSize);

    // First targets, made at window size with reset flags 0. DrawMain compares them with what the
    // frame needs and replaces them if, say, vsync or a resolution scale asks for something else.
    InitRenderData(m_renderData, windowSizeInPixels, windowSizeInPixels, 0, BackBufferFormat::Rgba8, false);

    // Both handlers capture this, so Term has to unsubscribe them before the object goes away.
    // They serve databases that ask later; a main database that already exists is loaded by the
    // direct call below.
    loadAssetsHandle = AssetDatabase::onLoadPersistentAssetsRequest.Subscribe([this](AssetDatabase* database) { LoadAssets(database); });
    databaseBeforeUnloadedHandle = AssetDatabase::onBeforeUnloaded.Subscribe([this](AssetDatabase* database) { UnloadAssets(database); });

    // Added before the default assets are loaded, so the define is already in place when their
    // shaders arrive.
    Shader::AddGlobalDefine(ShaderDefine{"SSAO_DOWNSAMPLE", renderSettings->ssaoDownsample});

    // The vertex layouts' system creates its layouts here once it exists (it initialises after
    // the renderer, whose default assets already need them).

    if (AssetDatabase* database = AssetDatabase::Get())
        LoadAssets(database);

    {
        QX_PROFILE_SCOPE("init imgui");
        // Read after LoadAssets, which fills defaultAssets. An invalid program is acceptable: the
        // overlay then draws nothing until a later LoadAssets supplies one through
        // imguiSetProgram.
        const gfx::ProgramHandle program =
            defaultAssets && defaultAssets->defaultImguiShader ? defaultAssets->defaultImguiShader->GetProgram(0) : gfx::ProgramHandle{};
        QX_PROFILE_SCOPE("imguiCreate");
        if (gfx::isInitialized())
            ImGuiGlue::imguiCreate(gfx::getRendererType() == gfx::RendererType::Noop ? 1.0f : 18.0f, program);
    }

    Dbg::Init();
    Graphics::SetRenderPtr(this);
    return true;
}

void Render::Term()
{
    QX_PROFILE_FUNCTION();
    // Taken back first, in reverse of Init where it is set last, so Graphics never holds a
    // renderer that is half built or half torn down.
    Graphics::SetRenderPtr(nullptr);
    ImGuiGlue::imguiDestroy();

    // Once the handlers are gone, nothing the database raises while unloading reaches this object,
    // which is why UnloadAssets is called directly below.
    AssetDatabase::onBeforeUnloaded.Unsubscribe(databaseBeforeUnloadedHandle);
    AssetDatabase::onLoadPersistentAssetsRequest.Unsubscribe(loadAssetsHandle);
    databaseBeforeUnloadedHandle = {};
    loadAssetsHandle = {};

    Dbg::Term();

    if (AssetDatabase* database = AssetDatabase::Get())
    {
        // Lets go of the default assets and settings first, so the renderer's own references do
        // not keep them alive through UnloadAll.
        UnloadAssets(database);
        database->UnloadAll();
    }

    for (auto* cache : {&textureUniforms, &vectorUniforms, &matrixUniforms})
        for (auto& [name, handle] : *cache)
            gfx::destroy(handle);

    // These handles belong to the renderer directly, not to a cache. The validity test skips any
    // that were never created, and clearing each one keeps a repeated Term from destroying it
    // twice.
    for (gfx::UniformHandle* handle :
         {&u_time, &u_postProcessSettings, &u_color, &s_texColor, &s_texSceneDepth, &s_texSceneAO, &s_texClusterAndItemsList,
          &s_texGIIrradiance, &s_texGIVisibility, &s_texLightsList, &s_texDecalsAlbedo, &s_texBlueNoise, &s_texDecalsPbr,
          &u_gameViewProjInv, &u_gameViewInv, &u_gameProjInv, &u_gameProj, &u_gameView, &u_gameViewProj, &u_dirLightDirHandle,
          &u_dirLightColorHandle, &u_ssaoParams})
    {
        if (gfx::isValid(*handle))
            gfx::destroy(*handle);
        *handle = gfx::UniformHandle{};
    }
    // Only forgotten here, because its device object was already destroyed with the vector cache
    // above; a second destroy would hit a released handle.
    u_debugShaderParams = gfx::UniformHandle{};

    if (m_renderData.isValid)
        TermRenderData(m_renderData);

    // Nothing of this run may reach the next one.
    Shader::RemoveGlobalDefine("SSAO_DOWNSAMPLE");
    s_isFullscreen = false;
    s_renderSettings.reset();
    gameViewDockId = 0;
}

// ---------------------------------------------------------------------------------------------
// Frame

void Render::BeginFrame()
{
    QX_PROFILE_FUNCTION();
    SDL_Window* window = GetSDLWindow();
    {
        // The title is rebuilt only when what it shows changes: the mode, the current scene or
        // its path, and the unsaved mark. (A scene without a path is named by a database look-up.)
        const SceneManager* sceneManager = SceneManager::Get();
        const Scene* scene = sceneManager ? sceneManager->GetCurrentScene().get() : nullptr;
        // Gives the conditional below two const string lvalues, so path binds by reference to one
        // of them and no string is copied in a frame whose title stays the same.
        static const std::string kNoPath;
        const std::string& path = scene ? sceneManager->currentScenePath : kNoPath;
        const bool editMode = RenderInterfaces::IsInEditMode();
        const bool unsaved = RenderInterfaces::HasUnsavedFiles();
        if (!m_titleBuilt || scene != m_titleScene || editMode != m_titleEditMode || unsaved != m_titleUnsaved || path != m_titlePath)
        {
            m_titleBuilt = true;
            // Kept only for comparison with the next frame's pointer and not dereferenced here, so
            // it does not matter if the scene is destroyed meanwhile.
            m_titleScene = scene;
            m_titleEditMode = editMode;
            m_titleUnsaved = unsaved;
            m_titlePath = path;
            std::string title = "Varnholt";
            // In edit mode, with the path maps/a.scene and unsaved changes, the title ends in "
            // Editor - maps/a.scene [NOT SAVED]". A scene without a path shows its debug name, and
            // without a scene nothing follows the dash.
            title += editMode ? " Editor" : " Engine";
            title += " - ";
            if (!path.empty())
                title += path;
            else if (scene)
                title += scene->GetDbgName();
            if (unsaved)
                title += " [NOT SAVED]";
            // Different inputs can still produce the same text, so the window is touched only when
            // the text itself differs.
            if (title != prevWindowTitle)
            {
                prevWindowTitle = title;
                if (window)
                    SDL_SetWindowTitle(window, title.c_str());
            }
        }
    }

    // View ids are handed out afresh each frame, so this must run before any pass calls
    // GetNextFreeViewId. Clearing the flag beside it allows one overflow message per frame.
    currentFreeViewId = kFirstFreeViewId;
    m_viewRangeLogged = false;

    if (RenderInterfaces::GetKeyDown(kScancodeReturn) &&
        (RenderInterfaces::GetKey(kScancodeLeftAlt) || RenderInterfaces::GetKey(kScancodeRightAlt)))
    {
        // The current state is asked of the window when there is one, since its mode can change
        // without SetFullScreen being called; the remembered flag serves only when no window
        // exists.
        const bool state = !(window ? WindowIsFullScreen(window) : s_isFullscreen);
        SetFullScreen(state);
    }

    const RenderBackend* backend = RenderBackend::Get();
    const bool profile = backend && backend->settings && backend->settings->profile;
    // Built from zero and sent every frame, so switching a setting off also clears its flag on the
    // device.
    uint32_t debugFlags = 0;
    if (renderSettings && renderSettings->bgfxDebugStats)
        debugFlags |= gfx::GFX_DEBUG_STATS | gfx::GFX_DEBUG_TEXT;
    if (profile)
        debugFlags |= gfx::GFX_DEBUG_PROFILER;
    gfx::setDebug(debugFlags);

    if (window)
    {
        // Read after the full-screen toggle above, so a change of size that takes effect at once
        // is already used by this frame's reset and targets.
        ReadWindowSizes(window, windowSizeInPixels, windowSize);
        if (ImGuiGlue::IsCreated())
        {
            ImGuiIO& io = ImGui::GetIO();
            // A 1440 x 900 window with 2880 x 1800 pixels gives a scale of 2. DrawMain multiplies
            // by it to turn ImGui coordinates into pixels.
            io.DisplayFramebufferScale =
                ImVec2(float(windowSizeInPixels.x) / float(windowSize.x), float(windowSizeInPixels.y) / float(windowSize.y));
            const bool touch = RenderInterfaces::IsTouchModeActive();
            // SDL2 has no display scale: the pixel density alone says how large text should be.
            io.FontGlobalScale = touch ? 2.0f : 1.0f;
            ImGui::GetStyle().TouchExtraPadding = touch ? ImVec2(10.0f, 10.0f) : ImVec2(0.0f, 0.0f);
        }
    }

    // Stored in a member because DrawMain compares it with the flags the targets were made with; a
    // change of MSAA or vsync therefore rebuilds them in the same frame. The format Count tells
    // bgfx to keep the back buffer's present format.
    bgfxResetFlags = renderSettings ? ComputeResetFlags(*renderSettings) : 0;
    gfx::reset(uint32_t(windowSizeInPixels.x), uint32_t(windowSizeInPixels.y), bgfxResetFlags, gfx::TextureFormat::Count);

    SetFrameUniforms();
}

void Render::SetFrameUniforms()
{
    const double renderTime = Time::getRenderTime();
    const uint64_t frames = Time::renderFramesCount();
    // The fraction in z is taken in double before narrowing: at 100000 seconds a float moves in
    // steps of about 0.008, too coarse for smooth animation, while z stays fine. The frame count
    // in w wraps at 2^24, the limit up to which a float holds each integer: frame 16777217 gives w
    // = 1, while y rounds to 16777216.
    const float time[4] = {float(renderTime), float(frames), float(renderTime - std::trunc(renderTime)),
                           float(frames % (uint64_t(1) << 24))};
    gfx::setFrameUniform(u_time, time);
    // The debug type travels as its enum number, so reordering RenderDebugDrawType changes what
    // the shaders receive. Without settings all four values are 0.
    const float debug[4] = {renderSettings ? float(int(renderSettings->debugType)) : 0.0f,
                            renderSettings ? renderSettings->debugOverdrawAlpha : 0.0f, 0.0f, 0.0f};
    gfx::setFrameUniform(u_debugShaderParams, debug);
}

uint32_t Render::ComputeResetFlags(const RenderSettings& settings)
{
    uint32_t flags = 0;
    if (settings.vsync)
        flags |= gfx::GFX_RESET_VSYNC;
    if (settings.maxAnisotropy)
        flags |= gfx::GFX_RESET_MAXANISOTROPY;
    // bgfx stores a code in this field, not a sample count: 1 stands for 2 samples, 2 for 4, 3 for
    // 8 and 4 for 16. The clamp keeps an odd value from spilling into neighbouring flag bits.
    if (settings.msaa != MsaaType::None)
        flags |= uint32_t(std::clamp(int(settings.msaa), 1, 4)) << gfx::GFX_RESET_MSAA_SHIFT;
    return flags;
}

// A fixed resolution wins and is returned as it stands; next comes the preset's scale, which
// replaces the settings' own scale and is not multiplied with it. A scale of 0.5 turns 1281 x 721
// into 640 x 360, since fractions are cut off. A scale of zero or below counts as unset and gives
// the full pixel size.
qx::Vector2Int Render::ComputeRenderSize(const RenderSettings& settings, qx::Vector2Int pixels)
{
    if (settings.fixGameResolution)
        return settings.fixedGameResolution;
    const float scale = settings.preset ? settings.preset->resolutionScale : settings.resolutionScale;
    // A target needs one texel: a scale that rounds a side to nothing keeps one.
    if (scale > 0.0f)
        return qx::Vector2Int(std::max(1, int(scale * float(pixels.x))), std::max(1, int(scale * float(pixels.y))));
    return pixels;
}

// Fits the largest rectangle of the render size's shape into the content area and centres it. For
// 1920 x 1080 the aspect, height over width, is 0.5625. Content of 800 x 600 at (10, 20) has 0.75,
// so the width is filled, the height becomes 450, and the result runs from (10, 95) to (810, 545).
void Render::ComputeLetterbox(qx::Vector2Int renderSize, float contentPosX, float contentPosY, float contentWidth, float contentHeight,
                              qx::Vector2Int& outMin, qx::Vector2Int& outMax)
{
    const float aspect = renderSize.x > 0 ? float(renderSize.y) / float(renderSize.x) : 1.0f;
    float drawnWidth = 0.0f;
    float drawnHeight = 0.0f;
    // The width test comes first so that an empty content area does not divide by zero; it falls
    // to the other branch, which fills the height instead.
    if (contentWidth > 0.0f && contentHeight / contentWidth > aspect)
    {
        drawnWidth = contentWidth;
        drawnHeight = aspect * contentWidth;
    }
    else
    {
        drawnHeight = contentHeight;
        drawnWidth = aspect > 0.0f ? contentHeight / aspect : contentWidth;
    }
    const int x0 = int(contentPosX + (contentWidth - drawnWidth) * 0.5f);
    // The maximum is built from this truncated corner, so the rectangle keeps the size
    // int(drawnWidth) by int(drawnHeight) wherever it lies and does not flicker by a pixel as the
    // window moves.
    const int y0 = int(contentPosY + (contentHeight - drawnHeight) * 0.5f);
    outMin = qx::Vector2Int(x0, y0);
    outMax = qx::Vector2Int(x0 + int(drawnWidth), y0 + int(drawnHeight));
}

// The size of the game view is settled first, because the render size, the letterbox and the
// targets all derive from it. The ImGui window opened for the game stays open across the scene
// draw, so the overlay is called while it is still the current window.
void Render::DrawMain()
{
    QX_PROFILE_FUNCTION();
    qx::Vector2Int size = windowSize;
    qx::Vector2Int pixels = windowSizeInPixels;

    // A frame nobody sees gets no game-view window: the game fills the (placeholder) window.
    const bool inWindow = RenderInterfaces::IsGameViewInWindow() && ImGuiGlue::IsInFrame() && ImGuiGlue::IsFrameShown();
    float contentPosX = 0.0f, contentPosY = 0.0f, contentWidth = 0.0f, contentHeight = 0.0f;
    if (inWindow)
    {
        ImGui::SetNextWindowSize(ImVec2(100.0f, 100.0f), ImGuiCond_FirstUseEver);
        ImGui::SetNextWindowBgAlpha(1.0f);
        // Without padding the content region reaches the window's edges. The push is undone after
        // End under the same inWindow condition; the two must stay paired or ImGui's style stack
        // goes out of balance.
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
        ImGui::Begin(c_gameViewImguiWindowName, nullptr,
                     ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoNavInputs);
        // No docking in this Dear ImGui: the dock id stays 0.
        gameViewDockId = 0;
        const ImVec2 min = ImGui::GetWindowContentRegionMin();
        const ImVec2 max = ImGui::GetWindowContentRegionMax();
        const ImVec2 windowPos = ImGui::GetWindowPos();
        const qx::Vector2Int content(int(max.x - min.x), int(max.y - min.y));
        const ImVec2 scale = ImGui::GetIO().DisplayFramebufferScale;
        // Two units are in play: content of 800 x 600 at a framebuffer scale of 2 asks for 1600 x
        // 1200 pixels of targets, while the letterbox rectangle stays in the 800 x 600 of ImGui
        // coordinates.
        pixels = qx::Vector2Int(int(float(content.x) * scale.x), int(float(content.y) * scale.y));
        size = content;
        // The content region is measured from the window's own corner, so its position has to be
        // added to get display coordinates.
        contentPosX = windowPos.x + min.x;
        contentPosY = windowPos.y + min.y;
        contentWidth = float(content.x);
        contentHeight = float(content.y);
    }
    (void)size;

    const qx::Vector2Int renderSize = renderSettings ? ComputeRenderSize(*renderSettings, pixels) : pixels;

    if (inWindow)
        ComputeLetterbox(renderSize, contentPosX, contentPosY, contentWidth, contentHeight, gameViewMin, gameViewMax);
    else
    {
        gameViewMin = qx::Vector2Int(0, 0);
        gameViewMax = windowSize;
    }

    {
        const int downsample = renderSettings ? renderSettings->ssaoDownsample : 0;
        const BackBufferFormat format = renderSettings ? renderSettings->backBufferFormat : BackBufferFormat::Rgba8;
        const GBuffer& g = m_renderData.gBuffer;
        // Targets are costly to recreate, so they are kept while every input matches. Comparing
        // the AO size is what notices a new ssaoDownsample; any new value that shapes the targets
        // needs its own comparison here, or a change to it would go unseen.
        const bool unchanged = m_renderData.isValid && g.size == renderSize && g.fullResSize == pixels &&
                               g.aoSize == ComputeAoSize(renderSize, downsample) && m_renderData.resetFlags == bgfxResetFlags &&
                               m_renderData.backBufferFormat == format;
        if (!unchanged)
        {
            // The old targets are released before the new ones are made, since InitRenderData
            // writes into the same object and their handles would be lost.
            if (m_renderData.isValid)
                TermRenderData(m_renderData);
            InitRenderData(m_renderData, renderSize, pixels, bgfxResetFlags, format, false);
        }
    }

    gfx::dbgTextClear();

    {
        const double t = Time::getRealTime();
        // Rates are refreshed when the clock enters a new whole second and divided by the time
        // really passed: 60 frames between 10.02 and 11.01 span 0.99 seconds and give 60.6.
        // Between refreshes the last values stay on show.
        if (std::floor(t) != std::floor(m_fpsPrevTime))
        {
            const double span = t - m_fpsPrevTime;
            if (span > 0.0)
            {
                m_fps = double(Time::renderFramesCount() - m_fpsPrevFrames) / span;
                m_fixedFps = double(Time::updatesCount() - m_fpsPrevUpdates) / span;
            }
            m_fpsPrevTime = t;
            m_fpsPrevFrames = Time::renderFramesCount();
            m_fpsPrevUpdates = Time::updatesCount();
        }
        bool showFps = false;
        if (CfgTryGet("showFps", &showFps, GetReflectedType<bool>()) && showFps)
        {
            char line[64];
            std::snprintf(line, sizeof(line), "FPS: %.1f", m_fps);
            Dbg::Text(line);
            std::snprintf(line, sizeof(line), "fixed FPS: %.1f", m_fixedFps);
            Dbg::Text(line);
        }
    }

    const SceneManager* sceneManager = SceneManager::Get();
    const std::shared_ptr<Scene> currentScene = sceneManager ? sceneManager->GetCurrentScene() : nullptr;
    std::shared_ptr<Scene> scene = currentScene;
    if (!scene)
    {
        Dbg::Text("NO SCENE");
        scene = std::make_shared<Scene>();
    }
    std::shared_ptr<Camera> mainCamera = Camera::GetMain(scene);
    // The stand-in camera looks through identity matrices (its zero defaults cannot be inverted).
    ManualCamera fallbackCamera;
    fallbackCamera.viewMatrix = qx::Matrix4::Identity();
    fallbackCamera.projectionMatrix = qx::Matrix4::Identity();
    // Only a raw pointer travels in the draw parameters; mainCamera holds the reference that keeps
    // the camera alive until this function returns.
    ICamera* camera = mainCamera.get();
    if (!camera)
    {
        Dbg::Text("NO CAMERA");
        camera = &fallbackCamera;
    }

    gfx::setViewFrameBuffer(gfx::ViewId(kImGuiViewId), gfx::FrameBufferHandle{});
    // With the game inside an ImGui window the back buffer is cleared to opaque black (the low
    // byte of the colour is alpha). Otherwise the game fills the window itself, and a clear by
    // this late view would wipe it out.
    gfx::setViewClear(gfx::ViewId(kImGuiViewId), inWindow ? gfx::GFX_CLEAR_COLOR : gfx::GFX_CLEAR_NONE, 0x000000FF, 1.0f, 0);

    if (dbg_disableRender || gfx::getRendererType() == gfx::RendererType::Noop)
    {
        // Nothing is drawn on this path, so the view gets a small fixed rectangle that is not
        // empty for code that reads its corners or divides by its size.
        gameViewMin = qx::Vector2Int(0, 0);
        gameViewMax = qx::Vector2Int(100, 100);
        isGameViewHovered = false;
        // The other branch asks the scene draw to clear the gizmos. It is not reached here, so
        // they are dropped by hand and cannot pile up from frame to frame.
        Dbg::ClearAll();
    }
    else
    {
        DrawSceneParams params;
        params.scene = scene;
        params.camera = camera;
        params.drawDynamic = true;
        params.drawStatic = true;
        params.applyPostProcessing = true;
        params.drawGizmos = true;
        params.clearGizmos = true;
        params.isGameView = true;
        DrawSceneToTexture(m_renderData, params);
        RenderInterfaces::DrawGameViewOverlay(gameViewMin, gameViewMax - gameViewMin, currentScene);
    }

    if (inWindow)
    {
        // ImGui requires End after every Begin, even when the window is collapsed, so this depends
        // on inWindow alone.
        ImGui::End();
        ImGui::PopStyleVar();
    }
}

void Render::SubmitFrame()
{
    QX_PROFILE_FUNCTION();
    // The capture request is good for one frame: it is passed on here and cleared right after. The
    // returned frame number lets other code tell which frame the device has reached.
    m_lastRenderedFrameNum = gfx::frame(m_captureFrame);
    m_captureFrame = false;
}

// ---------------------------------------------------------------------------------------------
// View ids

gfx::ViewId Render::GetNextFreeViewId(const char* debugName)
{
    if (currentFreeViewId >= kImGuiViewId)
    {
        // View 255 is the ImGui overlay's and the device has no view past it: the pass is
        // dropped by the device, and ImGui keeps its view.
        if (!m_viewRangeLogged)
        {
            m_viewRangeLogged = true;
            LOG_ERROR("GetNextFreeViewId: no view left for '%s' (views %d-%d are taken this frame); its drawing is dropped",
                      debugName ? debugName : "", kFirstFreeViewId, kImGuiViewId - 1);
        }
        // The counter is not advanced, so each further request this frame ends here too and gets
        // the same dropped id; only the first one logs.
        return kDroppedViewId;
    }
    // By default bgfx runs views in ascending id, so the order in which passes ask for ids is the
    // order in which they draw.
    const gfx::ViewId id = gfx::ViewId(currentFreeViewId);
    // A view keeps its clear, target and mode between frames; the pass that takes it this
    // frame must not inherit those of the pass that had it before.
    gfx::resetView(id);
    gfx::setViewName(id, debugName ? debugName : "", INT32_MAX);
    ++currentFreeViewId;
    return id;
}

// ---------------------------------------------------------------------------------------------
// Uniform caches

gfx::UniformHandle Render::GetOrCreateUniform(UniformCache& cache, std::string_view name, gfx::UniformType::Enum type, int count,
                                              gfx::UniformFreq::Enum freq)
{
    // Type, count and frequency matter only when a name is first seen; later calls get the
    // existing handle whatever they pass, so the first caller has to ask for the largest array
    // needed. An empty name gives an invalid handle and no cache entry.
    if (name.empty())
        return {};
    const auto found = cache.find(name);
    if (found != cache.end())
        return found->second;
    std::string key(name);
    // Clamped before the narrowing cast: a count of 65536 would otherwise wrap to 0. A count of
    // zero or below becomes 1.
    const gfx::UniformHandle handle = gfx::createUniform(key.c_str(), freq, type, uint16_t(std::clamp(count, 1, 0xFFFF)));
    cache.emplace(std::move(key), handle);
    return handle;
}

// The handle stays owned by the cache and is destroyed in Term, so callers must not destroy it.
// The same holds for the two functions below.
gfx::UniformHandle Render::GetOrCreateVectorUniform(std::string_view name, int count, gfx::UniformFreq::Enum freq)
{
    return GetOrCreateUniform(vectorUniforms, name, gfx::UniformType::Vec4, count, freq);
}

gfx::UniformHandle Render::GetOrCreateTextureUniform(std::string_view name, int count, gfx::UniformFreq::Enum freq)
{
    return GetOrCreateUniform(textureUniforms, name, gfx::UniformType::Sampler, count, freq);
}

gfx::UniformHandle Render::GetOrCreateMatrix4Uniform(std::string_view name, int count, gfx::UniformFreq::Enum freq)
{
    return GetOrCreateUniform(matrixUniforms, name, gfx::UniformType::Mat4, count, freq);
}

// ---------------------------------------------------------------------------------------------
// Shader replacement functions

const Shader* Render::GetShader(const Shader* shader)
{
    // The identity among the replacement functions: it fits where a function of this signature is
    // expected but no shader is to change.
    return shader;
}

const Shader* Render::DefaultShaderReplacementFunction(const Shader* shader)
{
    if (!s_renderSettings || !s_renderSettings->preset)
        return shader;
    return RenderPresetShaderReplacementFunction(shader);
}

// Swaps by identity: only the very shader objects named in the default assets as main and particle
// shader are replaced, and any other shader passes through unchanged. A preset that leaves a
// replacement empty also keeps the original. The result is a borrowed pointer that lives as long
// as the preset or assets holding it.
const Shader* Render::RenderPresetShaderReplacementFunction(const Shader* shader)
{
    if (!shader)
        return nullptr;
    const Render* render = Get();
    const RenderPreset* preset = s_renderSettings ? s_renderSettings->preset.get() : nullptr;
    const DefaultRenderAssets* assets = render ? render->defaultAssets.get() : nullptr;
    if (!preset || !assets)
        return shader;
    if (shader == assets->mainShader.get())
        return preset->mainReplacementShader ? preset->mainReplacementShader.get() : shader;
    if (shader == assets->mainParticleShader.get())
        return preset->particlesReplacementShader ? preset->particlesReplacementShader.get() : shader;
    return shader;
}

// A shader's own depth-only variant comes before the default one. The result can be null even for
// a valid shader, when no default assets are loaded, so callers need to test it.
const Shader* Render::GetDepthOnlyShader(const Shader* shader)
{
    if (!shader)
        return nullptr;
    if (shader->depthOnlyShader)
        return shader->depthOnlyShader.get();
    const Render* render = Get();
    return render && render->defaultAssets ? render->defaultAssets->depthOnlyShaderDefault.get() : nullptr;
}

void Render::ApplyMaterialProperties(const std::shared_ptr<Material>& material, bool lodTransition, bool depthOnly)
{
    if (!material)
        return;
    if (const IRenderMaterials* materials = RenderInterfaces::GetMaterials())
        materials->ApplyMaterialProperties(*material, lodTransition, depthOnly);
}

// ---------------------------------------------------------------------------------------------
// Default assets

const std::shared_ptr<RenderSettings>& Render::GetRenderSettings()
{
    // A reference to the shared pointer itself, which UnloadAssets and Term reset. A caller that
    // needs the settings for longer has to copy the pointer, and it is null outside the renderer's
    // run.
    return s_renderSettings;
}

void Render::LoadAssets(AssetDatabase* database)
{
    QX_PROFILE_FUNCTION();
    if (!database)
        return;
    // Bound to the database passed in and not to the main one, so a second database loads its own
    // copies of the assets.
    Resources resources(database);
    SettingsManager settingsManager(&resources);

    struct Solid
    {
        const char* name;
        Color color;
        bool cube;
    };
    // Positions matter: the assignments further down pick textures by index, from 0 for black to 4
    // for the cube map. Add new entries at the end and raise both the array size and the loop
    // bound.
    static constexpr Solid kSolids[] = {
        {"black", Color(0.0f, 0.0f, 0.0f, 1.0f), false},
        {"white", Color(1.0f, 1.0f, 1.0f, 1.0f), false},
        {"defaultMetalic", Color(0.0f, 1.0f, 1.0f, 1.0f), false},
        {"normal", Color(0.5f, 0.5f, 1.0f, 1.0f), false},
        {"blackCubemap", Color(0.0f, 0.0f, 0.0f, 1.0f), true},
    };
    std::shared_ptr<Texture> solids[5];
    for (size_t i = 0; i < 5; ++i)
    {
        const Solid& solid = kSolids[i];
        auto texture = std::make_shared<Texture>();
        const uint32_t rgba = solid.color.ToIntRGBA();
        // The packed colour has red in its top byte, so shifting writes R, G, B, A in memory order
        // on any byte order. "defaultMetalic" (0, 1, 1, 1) becomes the bytes 00 FF FF FF.
        const uint8_t texel[4] = {uint8_t(rgba >> 24), uint8_t(rgba >> 16), uint8_t(rgba >> 8), uint8_t(rgba)};
        const uint32_t texels = solid.cube ? 6 : 1;
        // One texel of 4 bytes, or 24 bytes for the six faces of a cube. The create call takes the
        // memory over, so it is not freed here.
        const gfx::Memory* memory = gfx::alloc(4 * texels);
        for (uint32_t t = 0; t < texels; ++t)
            std::copy(texel, texel + 4, memory->data + 4 * t);
        if (solid.cube)
        {
            texture->handle = gfx::createTextureCube(1, false, 1, gfx::TextureFormat::RGBA8, 0, memory);
            texture->size = qx::Vector2Int(1, 6);
        }
        else
        {
            texture->handle = gfx::createTexture2D(1, 1, false, 1, gfx::TextureFormat::RGBA8, 0, memory);
            texture->size = qx::Vector2Int(1, 1);
        }
        texture->format = TextureFormat::RGBA8;
        // Registered before the default assets are loaded below, so anything that load refers to
        // can already be found, for example under runtime/textures/white.
        database->AddRuntimeObject(std::string("runtime/textures/") + solid.name, texture);
        gfx::setName(texture->handle, solid.name);
        solids[i] = std::move(texture);
    }

    std::shared_ptr<RenderSettings> settings = std::static_pointer_cast<RenderSettings>(settingsManager.Load(RenderSettings::TypeOf()));

    std::shared_ptr<DefaultRenderAssets> assets = resources.Load<DefaultRenderAssets>("defaultRenderAssets.asset");
    // A missing file is not fatal: an empty asset object still receives the solid textures below,
    // and code that uses its shaders tests for null.
    if (!assets)
    {
        LOG_WARNING("Failed to find default assets");
        assets = std::make_shared<DefaultRenderAssets>();
    }
    defaultAssetsPerDatabase[database] = assets;

    // The solid textures replace whatever the asset file held in these members. Black also serves
    // as the emissive default, where it adds no light.
    assets->blackTexture = solids[0];
    assets->defaultEmissiveTexture = solids[0];
    assets->whiteTexture = solids[1];
    assets->defaultMetalic = solids[2];
    assets->defaultNormalTexture = solids[3];
    assets->defaultCubemap = solids[4];

    // Only the main database's assets and settings are the ones the renderer draws with; a
    // database made for a build keeps its own in defaultAssetsPerDatabase.
    if (database == AssetDatabase::Get())
    {
        // When the load fails, the settings already in use stay; the static reference is then
        // brought in line with the member either way.
        if (settings)
            renderSettings = settings;
        defaultAssets = assets;
        ImGuiGlue::imguiSetProgram(assets->defaultImguiShader ? assets->defaultImguiShader->GetProgram(0) : gfx::ProgramHandle{});
        s_renderSettings = renderSettings;
    }
}

// For the main database the renderer drops its settings and default assets, and null settings are
// a normal state until the next LoadAssets, which is why the frame steps test for them. Another
// database loses only its own entry.
void Render::UnloadAssets(AssetDatabase* database)
{
    if (database && database == AssetDatabase::Get())
    {
        defaultAssets.reset();
        renderSettings.reset();
        s_renderSettings.reset();
        // The program belongs to a shader of the database being unloaded, so the overlay must stop
        // using it before it is destroyed.
        ImGuiGlue::imguiSetProgram(gfx::ProgramHandle{});
    }
    defaultAssetsPerDatabase.erase(database);
}

// The database pointer is only a key and is not dereferenced. UnloadAssets erases its entry, so a
// new database at a reused address does not find old assets. An unknown database gives null.
std::shared_ptr<DefaultRenderAssets> Render::GetDefaultAssets(AssetDatabase* database) const
{
    const auto found = defaultAssetsPerDatabase.find(database);
    return found != defaultAssetsPerDatabase.end() ? found->second : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Debug texture registry

void Render::DbgRegisterTexture(gfx::TextureHandle texture, std::string_view name)
{
    const auto taken = [this](std::string_view candidate) {
        return std::any_of(dbgRegisteredTextures.begin(), dbgRegisteredTextures.end(),
                           [&](const auto& entry) { return entry.second == candidate; });
    };
    std::string unique(name);
    // The suffix is put on the original name each time: a second "depth" becomes "depth_1" and a
    // third "depth_2", not "depth_1_2". A name freed by unregistering can be given out again.
    for (int n = 1; taken(unique); ++n)
    {
        unique = std::string(name) + "_" + std::to_string(n);
    }
    dbgRegisteredTextures.emplace_back(texture, std::move(unique));
}

// Removes the first entry with this handle, so a texture registered twice needs two calls; an
// unknown handle changes nothing. Unregister before destroying the texture, because bgfx reuses
// handle indices and the entry could come to name another texture.
void Render::DbgUnregisterTexture(gfx::TextureHandle texture)
{
    const auto found = std::find_if(dbgRegisteredTextures.begin(), dbgRegisteredTextures.end(),
                                    [&](const auto& entry) { return entry.first == texture; });
    if (found != dbgRegisteredTextures.end())
        dbgRegisteredTextures.erase(found);
}

// ---------------------------------------------------------------------------------------------
// Other queries

SDL_Window* Render::GetSDLWindow()
{
    return RenderBackend::GetWindow();
}

void Render::SetFullScreen(bool isFullscreen)
{
    LOG("SetFullScreen %d", isFullscreen ? 1 : 0);
    // Remembered even when a window exists, so IsFullScreen and the toggle in BeginFrame still
    // have an answer when there is none.
    s_isFullscreen = isFullscreen;
    if (SDL_Window* window = GetSDLWindow())
        RenderBackend::SetWindowFullScreen(window, isFullscreen);
}

bool Render::IsFullScreen() const
{
    SDL_Window* window = GetSDLWindow();
    return window ? WindowIsFullScreen(window) : s_isFullscreen;
}

bool Render::ShouldDoPostProcessing() const
{
    // Debug draw modes show raw values that post-processing would alter. Missing settings count as
    // normal drawing.
    return !renderSettings || renderSettings->debugType == RenderDebugDrawType::None;
}

int Render::GetProbeSampleResolution() const
{
    // The fallback reads a freshly built settings object, so the default value is written in one
    // place only, the type itself.
    return renderSettings ? renderSettings->probeSampleResolution : RenderSettings().probeSampleResolution;
}
