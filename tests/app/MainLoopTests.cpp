// The main loop on a hand-driven clock: fixed ticks per frame of real time, the per-frame
// cap, the editor's pause and single steps, the forced tick, the fixed-frame-rate wait, a
// quit requested inside a fixed tick, and the ImGui frame around every iteration.

#include <catch2/catch.hpp>

#include "EngineProbes.h"
#include "EngineTestSupport.h"

#include "app/EngineImpl.h"
#include "editor/Editor.h"
#include "render/ImGuiGlue.h"
#include "scene/Time.h"

#include <imgui.h>

using namespace engine_tests;

namespace
{
/// A running engine on a fake clock at 60 updates per second, after one settling frame at
/// time 0 (which runs the tick of simulated time 0).
struct LoopFixture
{
    LoopFixture()
    {
        REQUIRE(run.Initialize());
        REQUIRE(Time::updatesPerSecond() == 60);
        run.Tick();
        REQUIRE(Time::updatesCount() == 1);
    }
    ~LoopFixture() { run.Terminate(); }

    /// Runs one frame that took ms of real time; gives the fixed ticks it ran.
    uint64_t Frame(uint64_t ms, bool forceFixedTick = false)
    {
        clock.Advance(ms);
        const uint64_t before = Time::updatesCount();
        run.Tick(forceFixedTick);
        return Time::updatesCount() - before;
    }

    ScratchWorkingFolder folder{"main-loop"};
    FakeClock clock;
    EngineRun run;
};
} // namespace

TEST_CASE("A frame runs the fixed ticks that catch the simulated time up with the render time", "[engine]")
{
    LoopFixture loop;
    CHECK(loop.Frame(50) == 3);
    // The simulated time then lies ahead of the render time by less than one step.
    CHECK(Time::unscaledTime() >= Time::getRenderTime());
    CHECK(Time::unscaledTime() - Time::getRenderTime() < 1.0 / 60.0);
    CHECK(loop.Frame(0) == 0);
    CHECK(loop.Frame(16) == 0); // render 0.066 s, simulated 4/60 s: not reached yet
    CHECK(loop.Frame(1) == 1);
    CHECK(Time::renderFramesCount() == 5);
}

TEST_CASE("Frames of a steady length that is a whole number of steps run that many ticks each, for minutes on end", "[engine]")
{
    // The simulated time is counted in steps, not summed: a sum of 1/60 s drifts off the render
    // clock's whole milliseconds, and a steady 100 ms frame then runs five ticks and the next seven.
    struct Case
    {
        uint64_t ms;
        uint64_t ticks;
    };
    const Case cases[] = {{50, 3}, {100, 6}, {250, 15}, {1000, 60}};
    for (const Case& c : cases)
    {
        LoopFixture loop;
        CAPTURE(c.ms);
        int uneven = 0;
        for (int frame = 0; frame < 3 * 60 * 1000 / int(c.ms); ++frame) // three minutes of frames
            if (loop.Frame(c.ms) != c.ticks)
                ++uneven;
        CHECK(uneven == 0);
        CHECK(Time::updatesCount() == 1 + 3 * 60 * 60);
    }
}

TEST_CASE("A ten-second frame runs at most 100 ticks and the render clock only as far as they reach", "[engine]")
{
    LoopFixture loop;
    const double renderBefore = Time::getRenderTime();
    CHECK(loop.Frame(10000) == 100);
    // The budget's 100 steps plus the lead the simulation already had (one step).
    CHECK(Time::getRenderTime() - renderBefore <= 101.0 / 60.0);
    CHECK(Time::getRenderTime() <= Time::unscaledTime());
    CHECK(Time::unscaledRenderDeltaTime() == Approx(10.0));
    // No backlog: the next short frame is back to normal.
    CHECK(loop.Frame(16) <= 1);
}

TEST_CASE("While paused without steps no tick runs and the render clock stops just below the simulation",
          "[engine]")
{
    LoopFixture loop;
    REQUIRE(Editor::Get());
    Editor& editor = *Editor::Get();
    editor.m_isPaused = true;
    const uint64_t renderFrames = Time::renderFramesCount();
    for (int i = 0; i < 5; ++i)
        CHECK(loop.Frame(40) == 0);
    CHECK(Time::renderFramesCount() == renderFrames + 5);
    CHECK(Time::getRenderTime() < Time::unscaledTime());
    CHECK(Time::unscaledTime() - Time::getRenderTime() < 0.001);
    // The factor then stays just below 1.
    CHECK(Time::getRenderInterpolationFactor() > 0.9);
    CHECK(Time::getRenderInterpolationFactor() < 1.0);

    // A forced tick runs even so, outside the budget.
    CHECK(loop.Frame(40, true) == 1);
    CHECK(editor.m_requestedPausedTicks == 0);
}

TEST_CASE("While paused with requested steps one tick runs per frame until the steps are used", "[engine]")
{
    LoopFixture loop;
    REQUIRE(Editor::Get());
    Editor& editor = *Editor::Get();
    editor.m_isPaused = true;
    editor.m_requestedPausedTicks = 3;
    for (int expected = 2; expected >= 0; --expected)
    {
        CHECK(loop.Frame(500) == 1);
        CHECK(editor.m_requestedPausedTicks == expected);
    }
    CHECK(loop.Frame(500) == 0);

    // A negative request counts as none.
    editor.m_requestedPausedTicks = -4;
    CHECK(loop.Frame(500) == 0);
    CHECK(editor.m_requestedPausedTicks == -4);
}

TEST_CASE("The fixed-frame-rate wait yields until the target frame time has passed", "[engine]")
{
    LoopFixture loop;
    struct Case
    {
        int fps;
        int expectedYields;
    };
    // At 1 ms per yield: 20 fps waits 50 ms, 60 fps 17 ms, 0 or a negative rate a whole
    // second (the clock moves during the frame only through the yields).
    const Case cases[] = {{20, 50}, {60, 17}, {0, 1000}, {-3, 1000}};
    dbg_forceFixedFps = true;
    for (const Case& c : cases)
    {
        CAPTURE(c.fps);
        dbg_fixedfps = c.fps;
        loop.clock.yields = 0;
        loop.Frame(0);
        CHECK(loop.clock.yields == c.expectedYields);
    }
    dbg_forceFixedFps = false;
    dbg_fixedfps = 30;
    loop.clock.yields = 0;
    loop.Frame(0);
    CHECK(loop.clock.yields == 0);
}

TEST_CASE("A frame longer than the fixed-rate target does not wait", "[engine]")
{
    ProbeSystems probes;
    LoopFixture loop;
    Journal().onUpdate = [&](const std::string& name) {
        if (name == "ProbeFirst")
            loop.clock.Advance(80); // the work of the tick takes 80 ms of real time
    };
    dbg_forceFixedFps = true;
    dbg_fixedfps = 30;
    loop.clock.yields = 0;
    CHECK(loop.Frame(20) == 1);
    CHECK(loop.clock.yields == 0);
    dbg_forceFixedFps = false;
}

TEST_CASE("A quit requested inside a fixed tick still lets the frame's render tick run", "[engine]")
{
    ProbeSystems probes;
    LoopFixture loop;
    int renderUpdatesAfterQuit = 0;
    int frames = 0;
    Journal().onUpdate = [&](const std::string& name) {
        if (name == "ProbeTieA")
            Engine::Get()->Quit();
    };
    Journal().onRenderUpdate = [&](const std::string& name) {
        if (name != "ProbeLast")
            return;
        if (Engine::Get()->IsQuitPending())
        {
            ++renderUpdatesAfterQuit;
            CHECK(Engine::Get()->IsInRenderUpdate());
        }
        if (++frames == 10)
            Engine::Get()->Quit(); // bounds the loop should the fixed tick never come
    };
    loop.clock.Advance(20); // enough for one fixed tick
    loop.run.engine->MainLoop(); // ends after the frame of the quit
    CHECK(frames == 1);
    CHECK(renderUpdatesAfterQuit == 1);
    CHECK_FALSE(Engine::Get()->IsInRenderUpdate());
    // The loop tests the flag before every iteration: it runs no frame at all now.
    const uint64_t renderFrames = Time::renderFramesCount();
    loop.run.engine->MainLoop();
    CHECK(Time::renderFramesCount() == renderFrames);
}

TEST_CASE("Every iteration whose frame is seen begins and ends an ImGui frame; an unseen headless one begins none",
          "[engine]")
{
    for (int pass = 0; pass < 2; ++pass) // a second engine lifetime gets a fresh context
    {
        ScratchWorkingFolder folder("main-loop-imgui");
        EngineRun run;
        REQUIRE(run.Initialize());
        REQUIRE(ImGuiGlue::IsCreated());
        // Headless, without a test reading the frames: nobody sees them.
        REQUIRE_FALSE(ImGuiGlue::IsFrameShown());
        const int framesBefore = ImGui::GetFrameCount();
        run.Tick();
        run.Tick();
        CHECK(ImGui::GetFrameCount() == framesBefore);
        CHECK_FALSE(ImGui::GetIO().Fonts->IsBuilt());

        ImGuiGlue::SetHeadlessFramesShown(true);
        run.Tick();
        run.Tick();
        CHECK(ImGui::GetFrameCount() == framesBefore + 2);
        CHECK(ImGui::GetIO().Fonts->IsBuilt());
        const ImGuiIO& io = ImGui::GetIO();
        CHECK((io.ConfigFlags & ImGuiConfigFlags_NavEnableKeyboard) != 0);
        CHECK(io.ConfigWindowsMoveFromTitleBarOnly);
        CHECK(io.IniFilename == nullptr);
        CHECK(ImGui::GetDrawData() != nullptr);
        run.Terminate();
        CHECK_FALSE(ImGuiGlue::IsCreated());
    }
}
