// The render backend: SDL, the application window and the render device's start and stop,
// and the callbacks through which the device reports to the engine.

#include "render/RenderBackend.h"

#include "assets/AssetDatabase.h"
#include "core/Asserts.h"
#include "core/Logging.h"
#include "core/TinyProfiler.h"
#include "reflection/Reflection.h"
#include "render/ImGuiGlue.h"
#include "serialization/Config.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <backends/imgui_impl_sdl.h>
#include <image/image.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Init looks this type up through GetReflectedType to read the "renderer" configuration key into
// the enum.
REGISTER_REFLECTED_TYPE(gfx::RendererType::Enum)

REFLECT_BEGIN(RenderBackendSettings)
    REFLECT_FIELD(backend);
    REFLECT_FIELD(forceSingleThreaded);
    REFLECT_FIELD(debug);
    REFLECT_FIELD(profile);
REFLECT_END()

REFLECT_BEGIN(RenderBackend)
REFLECT_END()

static SystemRegistrator<RenderBackend> renderBackendRegistrator("RenderBackend");

// Init hands the device this object's address, and the device may call it until gfx::shutdown
// returns. Being global, the object is still there whenever that happens.
bgfxCallbacks callbacksForBgfx;

namespace
{
// The size of a window opened with no stored size; it opens maximized.
constexpr int kDefaultWindowWidth = 1280;
constexpr int kDefaultWindowHeight = 720;

// The device's own log lines, into the engine's log at the matching level.
void LogFromDevice(gfx::LogLevel level, const char* text, void*)
{
    // The text goes in as an argument of "%s", so a percent sign in a device message is printed
    // and not read as a format. A level outside these four logs nothing.
    switch (level)
    {
    case gfx::LogLevel::Verbose: LOG_VERBOSE("%s", text); break;
    case gfx::LogLevel::Info: LOG("%s", text); break;
    case gfx::LogLevel::Warning: LOG_WARNING("%s", text); break;
    case gfx::LogLevel::Error: LOG_ERROR("%s", text); break;
    }
}

// An integer configuration key, or fallback when absent.
int CfgInt(const char* name, int fallback)
{
    return CfgGet<int>(name, fallback);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Callbacks

void bgfxCallbacks::fatal(const char*, uint16_t, gfx::Fatal::Enum, const char* str)
{
    if (str)
        LOG(LogLevel::Error, "%s", str);
}

void bgfxCallbacks::traceVargs(const char*, uint16_t, const char* format, va_list args)
{
    if (!format)
        return;
    // A va_list can be walked only once and the caller may still need its own, so the formatting
    // uses up a copy.
    va_list copy;
    va_copy(copy, args);
    LogVArg(LogLevel::Verbose, format, copy);
    va_end(copy);
}

void bgfxCallbacks::profilerBegin(const char* name, uint32_t, const char*, uint16_t)
{
    static constexpr TinyProfilerScopeDescription site{__FILE__, __PRETTY_FUNCTION__, "gfx scope", __LINE__};
    // The device's names are transient; the profiler keeps the frame's names until it is read.
    TinyProfilerBegin(site, TinyProfilerPermanentName(name ? name : ""));
}

void bgfxCallbacks::profilerBeginLiteral(const char* name, uint32_t, const char*, uint16_t)
{
    static constexpr TinyProfilerScopeDescription site{__FILE__, __PRETTY_FUNCTION__, "gfx literal scope", __LINE__};
    // A literal lives as long as the program, so it can go to the profiler without the
    // TinyProfilerPermanentName step that profilerBegin needs.
    TinyProfilerBegin(site, name ? name : "");
}

void bgfxCallbacks::profilerEnd()
{
    TinyProfilerEnd();
}

uint32_t bgfxCallbacks::cacheReadSize(uint64_t)
{
    return 0;
}

bool bgfxCallbacks::cacheRead(uint64_t, void*, uint32_t)
{
    return false;
}

void bgfxCallbacks::cacheWrite(uint64_t, const void*, uint32_t)
{
}

void bgfxCallbacks::screenShot(const char* filePath, uint32_t width, uint32_t height, uint32_t pitch,
                               gfx::TextureFormat::Enum format, const void* data, uint32_t size, bool yflip)
{
    const std::string path = std::string(filePath ? filePath : "") + ".png";
    image::Error error;
    std::vector<uint8_t> bytes;
    // The sums are done in 64 bits so that a large pitch and height cannot wrap. The last row
    // needs its pixels but not the padding up to pitch: 100 x 50 RGBA8 pixels with a pitch of 512
    // need 512 * 49 + 400 = 25488 bytes, not 25600. The height test keeps height - 1 from wrapping
    // at zero.
    const uint64_t rowBytes = uint64_t(width) * (format == gfx::TextureFormat::R8 ? 1u : 4u);
    if (!data || (height > 0 && uint64_t(pitch) * (height - 1) + rowBytes > size))
        error.setError("the pixel data is shorter than %u rows of %u bytes", height, pitch);
    else if (image::imageWritePng(bytes, width, height, pitch, data, format, yflip, &error))
        image::writeFileAtomically(path, bytes.data(), bytes.size(), &error);
    // The file is only ever written whole: a refused format or a failed write leaves none.
    if (!error.isOk())
        LOG_WARNING("Screenshot '%s' not written: %s", path.c_str(), error.getMessage().c_str());
}

void bgfxCallbacks::captureBegin(uint32_t, uint32_t, uint32_t, gfx::TextureFormat::Enum, bool)
{
}

void bgfxCallbacks::captureEnd()
{
}

void bgfxCallbacks::captureFrame(const void*, uint32_t)
{
}

bool bxAssertHandler(const gfx::Location& location, uint32_t, const char* format, va_list args)
{
    LogRendererAssertion(location.filePath, location.line, format, args);
    return location.filePath && std::strcmp(location.filePath, "Exception Handler") == 0;
}

// ---------------------------------------------------------------------------------------------
// RenderBackend

RenderBackend::~RenderBackend()
{
    // Only the settings are dropped here. The window, the device and SDL are released by Term,
    // which has to run before the object is destroyed.
    settings.reset();
}

SDL_Window* RenderBackend::GetWindow()
{
    const RenderBackend* backend = Get();
    return backend ? backend->window : nullptr;
}

bool RenderBackend::SetWindowFullScreen(SDL_Window* inWindow, bool fullScreen)
{
    if (!inWindow)
        return false;
    if (SDL_SetWindowFullscreen(inWindow, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
    {
        LOG_WARNING("SDL_SetWindowFullscreen failed: %s", SDL_GetError());
        return false;
    }
    return true;
}

bool RenderBackend::IsWindowFullScreen(SDL_Window* inWindow)
{
    // SDL_WINDOW_FULLSCREEN_DESKTOP contains the SDL_WINDOW_FULLSCREEN bit, so this one test finds
    // both kinds.
    return inWindow && (SDL_GetWindowFlags(inWindow) & SDL_WINDOW_FULLSCREEN) != 0;
}

RenderBackend::WindowRequest RenderBackend::GetWindowRequest()
{
    // A forced value replaces the stored one axis by axis: a forced width of 800 with a stored
    // height of 600 gives 800 x 600. The stored values are the ones Term wrote, and 0 stands for
    // none.
    const int width = CfgInt("forcedInitialScreenWidth", SettingsTryGet<int>("screenWidth", 0));
    const int height = CfgInt("forcedInitialScreenHeight", SettingsTryGet<int>("screenHeight", 0));
    const int x = SettingsTryGet<int>("screenPosX", 0);
    const int y = SettingsTryGet<int>("screenPosY", 0);
    const bool fullscreen = CfgGet("fullscreen", false);
    const bool highDpi = CfgGet("highDpi", true);
    // Both axes must be positive. A width of 800 without a height counts as unknown, and the
    // request becomes 1280 x 720, maximized, with the position left to SDL.
    const bool sizeKnown = width > 0 && height > 0;

    WindowRequest request;
    request.placed = sizeKnown && !fullscreen;
    request.x = request.placed ? x : int(SDL_WINDOWPOS_UNDEFINED);
    request.y = request.placed ? y : int(SDL_WINDOWPOS_UNDEFINED);
    request.width = request.placed ? width : kDefaultWindowWidth;
    request.height = request.placed ? height : kDefaultWindowHeight;
    // The device makes its own GL context on the window.
    request.flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE;
    if (fullscreen || !sizeKnown)
        request.flags |= SDL_WINDOW_MAXIMIZED;
    if (highDpi)
        request.flags |= SDL_WINDOW_ALLOW_HIGHDPI;
    if (fullscreen)
        request.flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    return request;
}

bool RenderBackend::Init()
{
    QX_PROFILE_FUNCTION();
    settings.reset();
    // A load that yields nothing is replaced by default settings, so the code below can read
    // settings without a null test.
    settings = SettingsManager::Load<RenderBackendSettings>();
    if (!settings)
        settings = std::make_shared<RenderBackendSettings>();

    // Renderer choice: the configuration wins over the settings asset.
    gfx::RendererType::Enum backend = settings->backend;
    // The local copy is written back only when the key was read, so a missing key leaves the
    // asset's choice alone. The headless test comes later and therefore overrides both.
    if (CfgTryGet("renderer", &backend, GetReflectedType<gfx::RendererType::Enum>()))
        settings->backend = backend;
    if (CfgGet("headless", false))
    {
        LOG("got headless config, switching to noop backend");
        settings->backend = gfx::RendererType::Noop;
    }
    const bool noop = settings->backend == gfx::RendererType::Noop;

    {
        QX_PROFILE_SCOPE("SDL_Init");
        const std::string displayServer = CfgGet("linuxDisplayServer", std::string("wayland"));
        // SDL2 lets an SDL_VIDEODRIVER environment variable win over this hint.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, displayServer.c_str());
        SDL_SetHint(SDL_HINT_VIDEO_WAYLAND_ALLOW_LIBDECOR, "false");
        LOG("displayServer: %s", displayServer.c_str());
        SDL_SetHint("SDL_PEN_TOUCH_EVENTS", "false");
        // Term passes the same flags to SDL_QuitSubSystem, which keeps SDL's count of users per
        // subsystem balanced. For Noop they are 0, so neither video nor controllers start.
        m_sdlFlags = noop ? 0u : uint32_t(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER);
        if (SDL_InitSubSystem(m_sdlFlags) != 0)
        {
            // The asked display server is not there: let SDL pick its driver itself.
            SDL_ResetHint(SDL_HINT_VIDEODRIVER);
            if (SDL_InitSubSystem(m_sdlFlags) != 0)
            {
                LOG(LogLevel::Error, "SDL could not initialize! SDL_Error: %s\n", SDL_GetError());
                return false;
            }
        }
        // Each started step records itself in a flag or pointer. A later failure just returns
        // false, and Term undoes what was recorded.
        m_sdlStarted = true;
    }

    // Window parameters, read whether or not a window is made.
    const WindowRequest request = GetWindowRequest();
    if (noop)
    {
        LOG("Skipping window creation, running in headless mode");
    }
    else
    {
        QX_PROFILE_SCOPE("SDL_CreateWindow");
        window = SDL_CreateWindow("Varnholt", request.x, request.y, request.width, request.height, request.flags);
        if (!window)
        {
            std::printf("Window could not be created! SDL_Error: %s\n", SDL_GetError());
            std::fflush(stdout);
            return false;
        }
    }

    // Without a window these stay 1 x 1, which still gives the device a valid resolution and
    // scale.
    int pixelWidth = 1, pixelHeight = 1, pointWidth = 1, pointHeight = 1;
    if (window)
    {
        SDL_GetWindowSizeInPixels(window, &pixelWidth, &pixelHeight);
        SDL_GetWindowSize(window, &pointWidth, &pointHeight);
    }

    // bgfx starts no render thread of its own when renderFrame is called before init, so this call
    // has to stay ahead of gfx::init.
    if (settings->forceSingleThreaded)
        gfx::renderFrame();

    // The handlers go in before gfx::init so that messages from the device's own start reach the
    // log. Term removes them after gfx::shutdown, which covers the messages of the stop as well.
    gfx::setAssertHandler(&bxAssertHandler);
    gfx::setLogHandler(&LogFromDevice, nullptr);

    gfx::Init init;
    init.type = settings->backend;
    init.callback = &callbacksForBgfx;
    init.debug = settings->debug;
    init.profile = settings->profile;
    init.resolution.width = uint32_t(std::max(pixelWidth, 1));
    init.resolution.height = uint32_t(std::max(pixelHeight, 1));
    // Integer division: 2560 pixels over 1280 points gives a scale of 2, while 1920 over 1280
    // gives 1. The clamp keeps the result within the 8 bits of the field.
    init.resolution.debugTextScale = uint8_t(std::clamp(pixelWidth / std::max(pointWidth, 1), 1, 255));
    if (!noop && window)
    {
        init.platformData.sdlWindow = window;
        SDL_SysWMinfo info;
        // SDL_GetWindowWMInfo reads this version first and fails when it is not filled in, which
        // would leave the native handles unset.
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(window, &info))
        {
#if defined(SDL_VIDEO_DRIVER_X11)
            if (info.subsystem == SDL_SYSWM_X11)
            {
                init.platformData.ndt = info.info.x11.display;
                init.platformData.nwh = reinterpret_cast<void*>(uintptr_t(info.info.x11.window));
            }
#endif
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
            if (info.subsystem == SDL_SYSWM_WAYLAND)
            {
                init.platformData.ndt = info.info.wl.display;
                init.platformData.nwh = info.info.wl.surface;
            }
#endif
        }
    }

    {
        QX_PROFILE_SCOPE("bgfx::init");
        if (!gfx::init(init))
            return false;
    }
    m_deviceStarted = true;
    // The device may settle on another renderer than the one asked for, so the database is told
    // the type gfx reports and not settings->backend.
    if (AssetDatabase* database = AssetDatabase::Get())
        database->SetMainRendererType(AssetDatabaseConfig::BgfxRendererTypeFwd(gfx::getRendererType()));

    {
        // The ImGui glue's device side; the ImGui shader comes with the render assets.
        QX_PROFILE_SCOPE("init imgui");
        // This comes before the SDL platform part because that part needs an existing ImGui
        // context. Term takes the two down in the opposite order.
        m_imguiStarted = ImGuiGlue::imguiCreate(gfx::getRendererType() == gfx::RendererType::Noop ? 1.0f : 18.0f, gfx::ProgramHandle{});
        if (window)
            m_imguiPlatformStarted = ImGui_ImplSDL2_InitForOpenGL(window, nullptr);
    }
    return true;
}

void RenderBackend::Term()
{
    QX_PROFILE_FUNCTION();
    // Termination also reaches a backend whose Init failed part way or never ran.
    if (m_imguiPlatformStarted)
        ImGui_ImplSDL2_Shutdown();
    // Clearing each flag after its step lets a second Term skip it. The steps undo Init backwards,
    // so the device is gone before the window it draws on is destroyed.
    m_imguiPlatformStarted = false;
    if (m_imguiStarted)
        ImGuiGlue::imguiDestroy();
    m_imguiStarted = false;
    if (m_deviceStarted)
        gfx::shutdown();
    m_deviceStarted = false;
    gfx::setLogHandler(nullptr);
    gfx::setAssertHandler(nullptr);

    if (window)
    {
        int width = 0, height = 0, x = 0, y = 0;
        // This size is in points, the unit SDL_CreateWindow takes. Storing pixels would turn a
        // 1280 wide window on a 2x display into a 2560 wide one at the next start.
        SDL_GetWindowSize(window, &width, &height);
        SDL_GetWindowPosition(window, &x, &y);
        SettingsSet("screenWidth", width);
        SettingsSet("screenHeight", height);
        SettingsSet("screenPosX", x);
        SettingsSet("screenPosY", y);
        SDL_DestroyWindow(window);
        window = nullptr;
    }
    if (m_sdlStarted)
    {
        SDL_QuitSubSystem(m_sdlFlags);
        // The last user of SDL takes its global state (hints included) down with it.
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0)
            SDL_Quit();
    }
    m_sdlStarted = false;
    m_sdlFlags = 0;
}
