#pragma once
// Fixtures of the editor tests with an OpenGL window under Xvfb: the window's arguments,
// xdotool run against this process's window, and frames polled until the X server's events
// have arrived.

#include "EditorViewsTestSupport.h"
#include "TestGl.h"

#include "core/ExternalProgram.h"
#include "render/RenderBackend.h"

#include <SDL_keyboard.h>
#include <SDL_timer.h>
#include <SDL_video.h>
#include <gfx/gfx.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace editor_tests
{
/// The editor in a 1280 x 720 X11 window (with the engine's own assets, so everything is drawn).
inline std::vector<std::string> GlArguments()
{
    return {"headless=false", "renderer=OpenGL", "linuxDisplayServer=x11", "forcedInitialScreenWidth=1280",
            "forcedInitialScreenHeight=720"};
}

inline bool HasDisplay()
{
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

/// Runs xdotool with args; its output into outText.
inline bool Xdotool(const std::vector<std::string>& args, std::string* outText = nullptr)
{
    std::string text;
    const bool ok = ExternalProgram::Run("xdotool", args, text).Succeeded();
    if (outText)
        *outText = text;
    return ok;
}

/// The pointer's desktop position as xdotool reports it.
inline bool PointerLocation(int& outX, int& outY)
{
    std::string text;
    if (!Xdotool({"getmouselocation"}, &text))
        return false;
    // "x:640 y:360 screen:0 window:12345"
    return std::sscanf(text.c_str(), "x:%d y:%d", &outX, &outY) == 2;
}

/// The X11 id of this process's window, as xdotool finds it.
inline std::string OwnWindowId()
{
    std::string text;
    if (!Xdotool({"search", "--pid", std::to_string(getpid())}, &text))
        return {};
    // One id per line; the first is the window.
    return text.substr(0, text.find('\n'));
}

/// Frames until done() holds, at most about two seconds of real time for the X server.
inline bool PollFrames(EditorRun& run, const std::function<bool()>& done)
{
    for (int attempt = 0; attempt < 400; ++attempt)
    {
        run.Frame();
        if (done())
            return true;
        SDL_Delay(5);
    }
    return false;
}

/// Mounts the engine's assets, starts run with its window and gives that window the keyboard
/// through the X server; the window's X11 id, or empty (reported) without a GL context.
inline std::string StartFocusedOnX11(EditorRun& run)
{
    run.MountEngineAssets();
    run.StartWithScene();
    SDL_Window* window = RenderBackend::GetWindow();
    if (!window || !gfx::isInitialized())
    {
        QX_REPORT_NO_GL_CONTEXT();
        return {};
    }
    const std::string windowId = OwnWindowId();
    REQUIRE_FALSE(windowId.empty());
    SDL_RaiseWindow(window);
    REQUIRE(Xdotool({"windowfocus", "--sync", windowId}));
    REQUIRE(PollFrames(run, [&] { return SDL_GetKeyboardFocus() == window; }));
    return windowId;
}
} // namespace editor_tests
