// Delayed calls: the order of due calls, negative and zero delays, the separation of fixed
// ticks and render frames, handles, and calls that schedule calls while a pass runs.

#include <catch2/catch.hpp>

#include "EngineTestSupport.h"

#include "app/GlobalScheduler.h"
#include "scene/Time.h"

#include <string>
#include <vector>

using namespace engine_tests;

namespace
{
/// A scheduler beside a Time system whose counters the test advances.
struct SchedulerFixture
{
    SchedulerFixture() { REQUIRE(time.Init()); }

    /// One fixed tick: the clock advances, then the scheduler runs (Time comes first here).
    void FixedTick()
    {
        time.Update();
        scheduler.Update();
    }
    /// One render frame.
    void RenderFrame()
    {
        Time::BeginRenderFrame(1.0);
        scheduler.RenderUpdate();
    }
    std::function<void()> Record(const std::string& name)
    {
        return [this, name]() { ran.push_back(name); };
    }

    FakeClock clock;
    Time time;
    GlobalScheduler scheduler;
    std::vector<std::string> ran;
};
} // namespace

TEST_CASE("Due calls run by ascending target, the later-scheduled first among equal targets", "[engine]")
{
    struct Case
    {
        std::vector<std::pair<std::string, int>> schedule; // name, delay
        std::vector<std::vector<std::string>> perTick;
    };
    const Case cases[] = {
        {{{"two", 2}, {"one", 1}}, {{"one"}, {"two"}}},
        {{{"first", 1}, {"second", 1}}, {{"second", "first"}}},
        // A longer delay after a shorter one goes to the front and keeps the order.
        {{{"short", 1}, {"long", 3}, {"mid", 2}}, {{"short"}, {"mid"}, {"long"}}},
        // 0 and negative delays run in the next pass, not at once; a call for a later tick
        // that is due as well runs after them.
        {{{"zero", 0}, {"negative", -3}, {"one", 1}}, {{"negative", "zero", "one"}}},
    };
    for (const Case& c : cases)
    {
        SchedulerFixture fixture;
        fixture.time.Update(); // counters at 1, so "-3" would reach below 0
        for (const auto& [name, delay] : c.schedule)
            fixture.scheduler.CallDelayed(delay, fixture.Record(name));
        CHECK(fixture.ran.empty());
        for (const std::vector<std::string>& expected : c.perTick)
        {
            fixture.ran.clear();
            fixture.FixedTick();
            CHECK(fixture.ran == expected);
        }
        CHECK(fixture.scheduler.calls.empty());
    }
}

TEST_CASE("A negative delay at counter 0 is already due instead of wrapping around", "[engine]")
{
    SchedulerFixture fixture;
    fixture.scheduler.CallRenderDelayed(-3, fixture.Record("past"));
    CHECK(fixture.scheduler.callsRender.front().frameToCall == 0);
    fixture.RenderFrame();
    CHECK(fixture.ran == std::vector<std::string>{"past"});
}

TEST_CASE("Fixed-tick and render calls each run only from their own pass, handles are shared", "[engine]")
{
    SchedulerFixture fixture;
    CHECK(fixture.scheduler.CallRenderDelayed(1, fixture.Record("render")) == 1);
    CHECK(fixture.scheduler.CallDelayed(1, fixture.Record("fixed")) == 2);
    CHECK(fixture.scheduler.CallDelayed(1, {}) == 3); // an empty callable is skipped when due

    for (int i = 0; i < 3; ++i)
        fixture.FixedTick();
    CHECK(fixture.ran == std::vector<std::string>{"fixed"});
    CHECK(fixture.scheduler.calls.empty());
    fixture.RenderFrame();
    CHECK(fixture.ran == std::vector<std::string>{"fixed", "render"});
    CHECK(fixture.scheduler.callsRender.empty());
}

TEST_CASE("A call may schedule more calls on its own list while the pass runs", "[engine]")
{
    SchedulerFixture fixture;
    fixture.scheduler.CallDelayed(1, [&]() {
        fixture.ran.push_back("outer");
        fixture.scheduler.CallDelayed(0, fixture.Record("again now"));
        fixture.scheduler.CallDelayed(1, fixture.Record("next"));
    });
    fixture.scheduler.CallDelayed(1, fixture.Record("sibling"));
    fixture.FixedTick();
    CHECK(fixture.ran == std::vector<std::string>{"sibling", "outer"});
    fixture.scheduler.Update(); // same tick, next pass: the already-due call runs
    CHECK(fixture.ran == std::vector<std::string>{"sibling", "outer", "again now"});
    fixture.FixedTick();
    CHECK(fixture.ran.back() == "next");
    CHECK(fixture.scheduler.calls.empty());
}

TEST_CASE("Calls that never became due are destroyed with the scheduler without running", "[engine]")
{
    bool ran = false;
    auto token = std::make_shared<int>(0);
    {
        SchedulerFixture fixture;
        fixture.scheduler.CallDelayed(5, [&ran, token]() { ran = true; });
        CHECK(token.use_count() == 2);
    }
    CHECK_FALSE(ran);
    CHECK(token.use_count() == 1);
}
