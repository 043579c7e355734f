// Input through SDL's X11 driver: xdotool drives the keyboard and the pointer of a real window
// under Xvfb; and a recording made headless replays identically in an engine with a GL window.

#include "InputRecordingSupport.h"
#include "render/RenderBackend.h"
#include "render/RenderTestSupport.h"

#include "core/ExternalProgram.h"

#include <SDL_syswm.h>

#include <cstdlib>
#include <functional>
#include <string>

using namespace input_tests;

namespace
{
bool HasDisplay()
{
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

#define REQUIRE_DISPLAY_AND_XDOTOOL()                                                                                  \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!HasDisplay())                                                                                             \
        {                                                                                                              \
            WARN("no X display here: skipped");                                                                        \
            return;                                                                                                    \
        }                                                                                                              \
    } while (false)

/// Runs xdotool with args; true when it succeeded.
bool Xdotool(const std::vector<std::string>& args)
{
    std::string output;
    return ExternalProgram::Run("xdotool", args, output).Succeeded();
}

/// Render frames until done() holds, at most about two seconds.
bool PollFrames(InputFixture& f, const std::function<bool()>& done)
{
    for (int attempt = 0; attempt < 400; ++attempt)
    {
        f.RenderFrame();
        f.FixedTick();
        if (done())
            return true;
        SDL_Delay(5);
    }
    return false;
}
} // namespace

TEST_CASE("xdotool's key, pointer, button and wheel events reach the input state through X11", "[input][gl]")
{
    REQUIRE_DISPLAY_AND_XDOTOOL();
    render_tests::BackendRun run("input-xdotool", {"linuxDisplayServer=x11", "forcedInitialScreenWidth=320",
                                                   "forcedInitialScreenHeight=240"});
    REQUIRE(run.Start());
    SDL_Window* window = run.backend->window;
    REQUIRE(window);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    REQUIRE(SDL_GetWindowWMInfo(window, &info));
    REQUIRE(info.subsystem == SDL_SYSWM_X11);
    const std::string windowId = std::to_string(static_cast<unsigned long>(info.info.x11.window));

    InputFixture f;
    SDL_RaiseWindow(window);
    REQUIRE(Xdotool({"windowfocus", "--sync", windowId}));
    REQUIRE(PollFrames(f, [&] { return SDL_GetKeyboardFocus() == window; }));

    REQUIRE(Xdotool({"mousemove", "--window", windowId, "--sync", "100", "120"}));
    CHECK(PollFrames(f, [] { return Input::GetMousePosition() == qx::Vector2{100.0f, 120.0f}; }));
    int sdlX = -1, sdlY = -1;
    SDL_GetMouseState(&sdlX, &sdlY);
    CHECK(Input::GetMousePosition() == qx::Vector2{float(sdlX), float(sdlY)});

    REQUIRE(Xdotool({"keydown", "q"}));
    CHECK(PollFrames(f, [] { return Input::GetKey(SDL_SCANCODE_Q); }));
    REQUIRE(Xdotool({"keyup", "q"}));
    CHECK(PollFrames(f, [] { return !Input::GetKey(SDL_SCANCODE_Q); }));

    REQUIRE(Xdotool({"mousedown", "1"}));
    CHECK(PollFrames(f, [] { return Input::GetMouseButton(0); }));
    CHECK(Input::FixedState().mouseState == SDL_GetMouseState(nullptr, nullptr));
    REQUIRE(Xdotool({"mouseup", "1"}));
    CHECK(PollFrames(f, [] { return !Input::GetMouseButton(0); }));
    REQUIRE(Xdotool({"mousedown", "3"}));
    CHECK(PollFrames(f, [] { return Input::GetMouseButton(1); }));
    REQUIRE(Xdotool({"mouseup", "3"}));
    CHECK(PollFrames(f, [] { return !Input::GetMouseButton(1); }));

    float scrolled = 0.0f;
    REQUIRE(Xdotool({"click", "4"}));
    CHECK(PollFrames(f, [&] {
        scrolled += Input::GetMouseScrollY();
        return scrolled > 0.0f;
    }));
}

TEST_CASE("A recording made headless replays identically in an engine with a GL window", "[input][gl]")
{
    REQUIRE_DISPLAY_AND_XDOTOOL();
    MoverFolder folder("replay-gl");
    const std::vector<MoverCapture> recorded = RunMover(MoverRunKind::Record, 90);
    REQUIRE(recorded.size() == 90);
    const std::vector<MoverCapture> replayed = RunMover(MoverRunKind::ReplayUnderOtherInput, 90,
                                                        {"headless=false", "renderer=OpenGL", "linuxDisplayServer=x11"});
    ExpectSameUpdates(recorded, replayed);
}
