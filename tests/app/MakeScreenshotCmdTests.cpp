// The "make_screenshot" command: the delay read as leading digits, fewer than two arguments
// ignored, and the back-buffer screenshot requested only once the delay has passed.

#include <catch2/catch.hpp>

#include "EngineTestSupport.h"

#include "app/GlobalScheduler.h"
#include "app/MakeScreenshotCmd.h"
#include "scene/Time.h"

#include <gfx/gfx.h>

using namespace engine_tests;

TEST_CASE("make_screenshot: the delay is the argument's leading decimal digits", "[engine]")
{
    struct Row
    {
        const char* text;
        int delay;
    };
    for (const Row& row : {Row{"2", 2}, Row{"abc", 0}, Row{"12abc", 12}, Row{"", 0}, Row{"-3", -3}, Row{"99999999999", INT_MAX}})
    {
        INFO(row.text);
        CHECK(MakeScreenshotCmd::ReadDelay(row.text) == row.delay);
    }
}

TEST_CASE("make_screenshot: the back buffer is requested after the delay, and not without both arguments", "[engine]")
{
    gfx::Init init;
    init.type = gfx::RendererType::Noop;
    init.recording = true;
    init.resolution.width = 16;
    init.resolution.height = 16;
    REQUIRE(gfx::init(init));
    {
        FakeClock clock;
        Time time;
        REQUIRE(time.Init());
        GlobalScheduler scheduler;
        REQUIRE(scheduler.Init());
        REQUIRE(GlobalScheduler::Get() == &scheduler);
        MakeScreenshotCmd cmd;
        const auto screenshotsAfterFrame = [&]() {
            Time::BeginRenderFrame(1.0);
            scheduler.RenderUpdate();
            gfx::frame();
            return gfx::getRecordedFrame()->numScreenShots;
        };

        cmd.Handle("make_screenshot", {"shot"});
        cmd.Handle("make_screenshot", {});
        CHECK(scheduler.callsRender.empty());

        cmd.Handle("make_screenshot", {"shot", "2"});
        CHECK(scheduler.callsRender.size() == 1);
        CHECK(screenshotsAfterFrame() == 0);
        CHECK(screenshotsAfterFrame() == 1);
        CHECK(screenshotsAfterFrame() == 0);

        // A delay that is not a number counts as none: the next render frame.
        cmd.Handle("make_screenshot", {"shot", "abc"});
        CHECK(screenshotsAfterFrame() == 1);
        scheduler.Term();
    }
    gfx::shutdown();
}
