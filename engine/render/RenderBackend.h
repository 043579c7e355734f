#pragma once
// RenderBackend: the platform side of rendering. Its Init loads RenderBackendSettings, picks
// the renderer (configuration "renderer" and "headless" win over the settings asset), starts
// SDL, opens the one application window (none when headless) and starts the render device
// on it; its Term stops the device, stores the window's size and position in the user
// settings for the next start, and stops what it started of SDL. The device reports back
// through callbacksForBgfx: errors and trace text into the log, profiler scopes into the
// frame profiler, screenshots into PNG files.

#include "assets/SettingsManager.h"
#include "core/System.h"

#include <gfx/gfx.h>

#include <cstdarg>
#include <cstdint>
#include <memory>

struct SDL_Window;

namespace gfx
{
REFLECT_ENUM(RendererType::Enum, "BgfxRendererType", Noop, Agc, Direct3D11, Direct3D12, Gnm, Metal, Nvn, OpenGLES, OpenGL,
             Vulkan, WebGPU)
} // namespace gfx

/// The render backend's settings object (resources/settings/RenderBackendSettings.asset).
class RenderBackendSettings : public SettingsBase
{
    REFLECTED_CLASS(RenderBackendSettings, SettingsBase)

public:
    /// Renderer asked of the device; Noop means no window and no rendering.
    gfx::RendererType::Enum backend = gfx::RendererType::Vulkan;
    /// Render on the main thread.
    bool forceSingleThreaded = false;
    /// The device's debug switch.
    bool debug = false;
    /// The device's profile switch (per-view profiler scopes); the renderer also shows the
    /// device's profiler lines while it is set.
    bool profile = false;
};

class RenderBackend : public System<RenderBackend>
{
    REFLECTED_CLASS(RenderBackend, SystemBase)

public:
    static constexpr int32_t updateOrder = -950;

    /// What SDL_CreateWindow is asked for, from the user settings "screenWidth",
    /// "screenHeight", "screenPosX", "screenPosY" and the configuration keys
    /// "forcedInitialScreenWidth", "forcedInitialScreenHeight", "fullscreen" and "highDpi".
    struct WindowRequest
    {
        int x = 0, y = 0, width = 0, height = 0;
        uint32_t flags = 0;
        /// Whether the size and position are given (a size is known and not full screen).
        bool placed = false;
    };
    /// The window request of the current configuration and user settings. Without a placement
    /// the window opens maximized at SDL's undefined position and the default size.
    static WindowRequest GetWindowRequest();

    ~RenderBackend() override;

    /// Settings, renderer choice, SDL, the window and the device, in that order; false stops
    /// the engine's start-up.
    bool Init() override;
    /// Stops the device, stores the window placement, closes the window and what Init started
    /// of SDL. Safe after a failed or missing Init.
    void Term() override;

    /// Switches the window between desktop full screen and windowed; false when SDL refuses
    /// or there is no window.
    static bool SetWindowFullScreen(SDL_Window* window, bool fullScreen);
    /// Whether the window is full screen (either kind); false without a window.
    static bool IsWindowFullScreen(SDL_Window* window);

    /// The window of the running backend; null without a backend or when headless.
    static SDL_Window* GetWindow();

    /// The settings in use, set by Init.
    std::shared_ptr<RenderBackendSettings> settings;
    /// The application window; null until made and when headless.
    SDL_Window* window = nullptr;

private:
    uint32_t m_sdlFlags = 0;
    bool m_sdlStarted = false;
    bool m_deviceStarted = false;
    bool m_imguiStarted = false;
    bool m_imguiPlatformStarted = false;
};

/// What the render device reports to the engine. One instance, callbacksForBgfx, is handed
/// to the device by RenderBackend::Init.
class bgfxCallbacks : public gfx::CallbackI
{
public:
    ~bgfxCallbacks() override = default;
    /// Logs str unchanged at Error level; the process goes on.
    void fatal(const char* filePath, uint16_t line, gfx::Fatal::Enum code, const char* str) override;
    /// Logs the formatted text at Verbose level exactly as formatted.
    void traceVargs(const char* filePath, uint16_t line, const char* format, va_list args) override;
    /// Opens a frame-profiler scope named name.
    void profilerBegin(const char* name, uint32_t abgr, const char* filePath, uint16_t line) override;
    /// Opens a frame-profiler scope named by a literal.
    void profilerBeginLiteral(const char* name, uint32_t abgr, const char* filePath, uint16_t line) override;
    /// Closes the innermost frame-profiler scope.
    void profilerEnd() override;
    /// No program cache: 0.
    uint32_t cacheReadSize(uint64_t id) override;
    /// No program cache: false.
    bool cacheRead(uint64_t id, void* data, uint32_t size) override;
    /// No program cache: nothing.
    void cacheWrite(uint64_t id, const void* data, uint32_t size) override;
    /// Writes filePath + ".png" (R8, RGBA8 or BGRA8 rows of pitch bytes, bottom-up when yflip).
    /// Any failure leaves no file and logs one warning naming the path.
    void screenShot(const char* filePath, uint32_t width, uint32_t height, uint32_t pitch, gfx::TextureFormat::Enum format,
                    const void* data, uint32_t size, bool yflip) override;
    /// No video capture.
    void captureBegin(uint32_t width, uint32_t height, uint32_t pitch, gfx::TextureFormat::Enum format, bool yflip) override;
    void captureEnd() override;
    void captureFrame(const void* data, uint32_t size) override;
};

extern bgfxCallbacks callbacksForBgfx;

/// The device layer's assertion handler: two Error lines (place, message), the call stack
/// when "logCallstackOnAssertions" is set; true (stop) only for the crash handler's report.
bool bxAssertHandler(const gfx::Location& location, uint32_t skip, const char* format, va_list args);
