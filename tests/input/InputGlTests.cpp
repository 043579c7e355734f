// Input through SDL's X11 driver: xdotool drives the keyboard and the pointer of a real window
// under Xvfb; modifier keys held in an engine with a window, where Dear ImGui's SDL binding
// takes the events too; and a recording made headless replays identically in an engine with a
// GL window.

#include "InputRecordingSupport.h"
#include "render/RenderBackend.h"
#include "render/RenderTestSupport.h"

#include "core/ExternalProgram.h"
#include "core/Systems.h"

#include <SDL_syswm.h>
#include <imgui.h>

#include <cstdlib>
#include <functional>
#include <string>

using namespace input_tests;

namespace
{
// An unset DISPLAY and an empty one both count as no display.
bool HasDisplay()
{
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

// This is a macro because its return has to leave the calling test case, which a function could
// not do. The do/while (false) makes it a single statement that takes a semicolon.
#define REQUIRE_DISPLAY_AND_XDOTOOL()                                                                                  \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!HasDisplay())                                                                                             \
        {                                                                                                              \
            WARN("no X display here: skipped");                                                                        \
            return;                                                                                                    \
        }                                                                                                              \
    } while (false)

/// The X11 id of a window, as xdotool names it.
std::string X11WindowId(SDL_Window* window)
{
    SDL_SysWMinfo info;
    // SDL reads the version in the struct to know its layout, so it must be filled in before
    // SDL_GetWindowWMInfo is called.
    SDL_VERSION(&info.version);
    // An empty string stands for failure, and also for a window of another video driver, where the
    // x11 member of the union would mean nothing.
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return {};
    return std::to_string(static_cast<unsigned long>(info.info.x11.window));
}

/// Runs xdotool with args; true when it succeeded.
bool Xdotool(const std::vector<std::string>& args)
{
    std::string output;
    // The program's output is collected because Run takes a string for it, and is then dropped.
    return ExternalProgram::Run("xdotool", args, output).Succeeded();
}

/// Render frames until done() holds, at most about two seconds.
bool PollFrames(InputFixture& f, const std::function<bool()>& done)
{
    // X events reach SDL some time after xdotool has returned, so a fixed number of frames would
    // be unreliable. 400 attempts with a 5 ms pause give the two seconds. done() is asked after
    // the fixed tick, when the queries show what this frame brought; running out of attempts
    // returns false.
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

/// Counts, per scancode, the fixed updates that saw the key go down; it updates right after
/// the input system, as the scenes' updates do.
class KeyDownCounter : public System<KeyDownCounter>
{
public:
    static constexpr int32_t updateOrder = 0;
    void Update() override
    {
        for (size_t code = 0; code < counts.size(); ++code)
            counts[code] += Input::GetKeyDown(SDL_Scancode(code)) ? 1 : 0;
    }
    // Being static, the counts can be read by the test without access to the system's instance.
    // They also outlive an engine run, so a test has to zero them before it starts.
    static inline std::array<int, SDL_NUM_SCANCODES> counts{};
};
} // namespace

TEST_CASE("xdotool's key, pointer, button and wheel events reach the input state through X11", "[input][gl]")
{
    REQUIRE_DISPLAY_AND_XDOTOOL();
    // The forced size of 320 by 240 keeps the point 100, 120 used below inside the window.
    render_tests::BackendRun run("input-xdotool", {"linuxDisplayServer=x11", "forcedInitialScreenWidth=320",
                                                   "forcedInitialScreenHeight=240"});
    REQUIRE(run.Start());
    SDL_Window* window = run.backend->window;
    REQUIRE(window);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    REQUIRE(SDL_GetWindowWMInfo(window, &info));
    REQUIRE(info.subsystem == SDL_SYSWM_X11);
    const std::string windowId = X11WindowId(window);

    InputFixture f;
    SDL_RaiseWindow(window);
    REQUIRE(Xdotool({"windowfocus", "--sync", windowId}));
    // X sends key events to the focused window. xdotool's --sync waits for the X server, but SDL
    // learns of the focus when its events are drained, so frames are run until SDL agrees; a key
    // sent earlier could be missed.
    REQUIRE(PollFrames(f, [&] { return SDL_GetKeyboardFocus() == window; }));

    REQUIRE(Xdotool({"mousemove", "--window", windowId, "--sync", "100", "120"}));
    CHECK(PollFrames(f, [] { return Input::GetMousePosition() == qx::Vector2{100.0f, 120.0f}; }));
    // The -1 start values lie outside the window, so they cannot pass for a real position if SDL
    // writes nothing. The input state is then compared with SDL's own view of the pointer.
    int sdlX = -1, sdlY = -1;
    SDL_GetMouseState(&sdlX, &sdlY);
    CHECK(Input::GetMousePosition() == qx::Vector2{float(sdlX), float(sdlY)});

    // Down and up are sent separately, with a wait after each, so that the held state is certain
    // to be observed before the key is released.
    REQUIRE(Xdotool({"keydown", "q"}));
    CHECK(PollFrames(f, [] { return Input::GetKey(SDL_SCANCODE_Q); }));
    REQUIRE(Xdotool({"keyup", "q"}));
    CHECK(PollFrames(f, [] { return !Input::GetKey(SDL_SCANCODE_Q); }));

    // xdotool uses X's button numbers, where 1 is left and 3 is right; the queries call them 0 and
    // 1.
    REQUIRE(Xdotool({"mousedown", "1"}));
    CHECK(PollFrames(f, [] { return Input::GetMouseButton(0); }));
    CHECK(Input::FixedState().mouseState == SDL_GetMouseState(nullptr, nullptr));
    REQUIRE(Xdotool({"mouseup", "1"}));
    CHECK(PollFrames(f, [] { return !Input::GetMouseButton(0); }));
    REQUIRE(Xdotool({"mousedown", "3"}));
    CHECK(PollFrames(f, [] { return Input::GetMouseButton(1); }));
    REQUIRE(Xdotool({"mouseup", "3"}));
    CHECK(PollFrames(f, [] { return !Input::GetMouseButton(1); }));

    // X reports a wheel step up as a click of button 4. The scroll value lasts for one fixed tick
    // only, so it is added up over the polled frames.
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
    // The length is checked first so that two empty or shortened captures cannot pass as
    // identical.
    REQUIRE(recorded.size() == 90);
    // The replay gets different live input and a real window with the OpenGL renderer. Equal
    // captures therefore mean that the updates depend on the recording and not on the devices or
    // the renderer.
    const std::vector<MoverCapture> replayed = RunMover(MoverRunKind::ReplayUnderOtherInput, 90,
                                                        {"headless=false", "renderer=OpenGL", "linuxDisplayServer=x11"});
    ExpectSameUpdates(recorded, replayed);
}

TEST_CASE("Held modifier keys, Ctrl+S and Alt+Enter in an engine with a window reach Dear ImGui and the run ends cleanly",
          "[input][gl]")
{
    REQUIRE_DISPLAY_AND_XDOTOOL();
    engine_tests::ScratchWorkingFolder folder("modifier-keys");
    // An order of one past Input makes the counter run after the input system within the same
    // fixed update, while the edges are fresh. The registration is declared before the engine run,
    // so it is in place for Initialize and is removed only after the run object is gone.
    engine_tests::ScopedSystemRegistration<KeyDownCounter> counter("KeyDownCounter",
                                                                    SystemRegistrationOrder::Of("Input") + 1);
    KeyDownCounter::counts.fill(0);
    qxtest::LogCapture log;
    engine_tests::FakeClock clock;
    engine_tests::EngineRun run({"headless=false", "renderer=OpenGL", "linuxDisplayServer=x11",
                                 "forcedInitialScreenWidth=320", "forcedInitialScreenHeight=240"});
    REQUIRE(run.Initialize());
    SDL_Window* window = RenderBackend::GetWindow();
    REQUIRE(window);
    // Dear ImGui's platform binding sets this pointer when it starts, so a non-null value shows
    // that the binding is attached and can receive the events.
    REQUIRE(ImGui::GetIO().BackendPlatformUserData != nullptr);
    const std::string windowId = X11WindowId(window);
    REQUIRE_FALSE(windowId.empty());

    // Frames of 0 to 3 fixed ticks, so that a press meets frames without and with several.
    static constexpr uint64_t kFrameMs[] = {17, 0, 50, 16, 33};
    // The counter is shared by pollFrames and the loop that holds a modifier, so the pattern of
    // frame lengths carries on from one to the other.
    int frame = 0;
    // Like PollFrames, but each step is a whole engine tick on the fake clock. SDL_Delay still
    // spends real time, because the X events arrive in real time whatever the fake clock says.
    const auto pollFrames = [&](const std::function<bool()>& done) {
        for (int attempt = 0; attempt < 400; ++attempt, ++frame)
        {
            clock.Advance(kFrameMs[frame % 5]);
            run.Tick();
            if (done())
                return true;
            SDL_Delay(5);
        }
        return false;
    };
    SDL_RaiseWindow(window);
    REQUIRE(Xdotool({"windowfocus", "--sync", windowId}));
    REQUIRE(pollFrames([&] { return SDL_GetKeyboardFocus() == window; }));

    struct Modifier
    {
        const char* name;
        SDL_Scancode scancode;
        // A pointer to member lets one loop check a different ImGuiIO flag for each modifier.
        bool ImGuiIO::*flag;
    };
    const Modifier modifiers[] = {{"shift", SDL_SCANCODE_LSHIFT, &ImGuiIO::KeyShift},
                                  {"ctrl", SDL_SCANCODE_LCTRL, &ImGuiIO::KeyCtrl},
                                  {"alt", SDL_SCANCODE_LALT, &ImGuiIO::KeyAlt},
                                  {"super", SDL_SCANCODE_LGUI, &ImGuiIO::KeySuper}};
    // These return a condition for pollFrames. The key is captured by value because the returned
    // lambda outlives the parameter of the outer one.
    const auto held = [](SDL_Scancode key) { return [key] { return Input::GetKey(key); }; };
    const auto released = [](SDL_Scancode key) { return [key] { return !Input::GetKey(key); }; };
    for (const Modifier& modifier : modifiers)
    {
        INFO(modifier.name);
        REQUIRE(Xdotool({"keydown", modifier.name}));
        REQUIRE(pollFrames(held(modifier.scancode)));
        // Held over frames without and with fixed ticks, the ImGui frames stay consistent.
        for (int more = 0; more < 10; ++more, ++frame)
        {
            clock.Advance(kFrameMs[frame % 5]);
            run.Tick();
        }
        CHECK(ImGui::GetIO().*modifier.flag);
        REQUIRE(Xdotool({"keyup", modifier.name}));
        REQUIRE(pollFrames(released(modifier.scancode)));
        CHECK_FALSE(ImGui::GetIO().*modifier.flag);
    }

    // Chords: the modifier first, then the key, released in the other order.
    const std::pair<Modifier, std::pair<const char*, SDL_Scancode>> chords[] = {
        {modifiers[1], {"s", SDL_SCANCODE_S}}, {modifiers[2], {"Return", SDL_SCANCODE_RETURN}}};
    // The key is released while the modifier is still down, so each of the four changes is waited
    // for on its own and none can hide another.
    for (const auto& [modifier, key] : chords)
    {
        INFO(modifier.name << "+" << key.first);
        REQUIRE(Xdotool({"keydown", modifier.name}));
        REQUIRE(pollFrames(held(modifier.scancode)));
        REQUIRE(Xdotool({"keydown", key.first}));
        REQUIRE(pollFrames(held(key.second)));
        CHECK(ImGui::GetIO().*modifier.flag);
        REQUIRE(Xdotool({"keyup", key.first}));
        REQUIRE(pollFrames(released(key.second)));
        REQUIRE(Xdotool({"keyup", modifier.name}));
        REQUIRE(pollFrames(released(modifier.scancode)));
    }
    // The renderer took Alt+Enter as its full-screen toggle.
    CHECK(RenderBackend::IsWindowFullScreen(window));
    // One more frame with ticks hands the last edges to a fixed update.
    clock.Advance(50);
    run.Tick();

    // Every press reached exactly one fixed update.
    for (const SDL_Scancode key : {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_LGUI, SDL_SCANCODE_S, SDL_SCANCODE_RETURN})
        CHECK(KeyDownCounter::counts[size_t(key)] == 1);
    // Left Ctrl went down once in the modifier loop and once for Ctrl+S, and left Alt once in the
    // loop and once for Alt+Enter, which makes 2 each. Shift, Super, S and Return were each
    // pressed a single time.
    CHECK(KeyDownCounter::counts[SDL_SCANCODE_LCTRL] == 2);
    CHECK(KeyDownCounter::counts[SDL_SCANCODE_LALT] == 2);

    // The run is ended by hand, before the log is read, because the message looked for below is
    // written during the shutdown.
    run.Terminate();
    CHECK(log.Contains("Engine Terminated"));
}
