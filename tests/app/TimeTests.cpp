// The global clock on a hand-driven wall clock: the rate clamps of Init and of every tick,
// the time scale, the render-clock limit, the interpolation factor and its override, and the
// scene clock.

#include <catch2/catch.hpp>

#include "EngineTestSupport.h"

#include "scene/Time.h"

#include <cmath>

using namespace engine_tests;

extern bool dbg_overrideInterpolationFactor;
extern float dbg_interpolationFactor;

namespace
{
/// A Time system outside any engine, on a fake clock, with its settings object at hand.
struct ClockFixture
{
    explicit ClockFixture(int updatesPerSecond = 60, float timeScale = 1.0f)
    {
        settings->updatesPerSecond = updatesPerSecond;
        settings->timeScale = timeScale;
        REQUIRE(Time::Get() == &time);
        REQUIRE(time.Init());
        REQUIRE(time.settings == settings);
    }

    FakeClock clock;
    std::shared_ptr<TimeSettings> settings = SettingsManager::Load<TimeSettings>();
    Time time;
};
} // namespace

TEST_CASE("Time clamps the update rate to 10..120 at Init and to 5..120 in every tick", "[engine]")
{
    struct Case
    {
        int setting;
        int afterInit;
        int afterTick;
    };
    const Case cases[] = {{200, 120, 120}, {1, 10, 5}, {7, 10, 7}, {60, 60, 60}, {0, 10, 5}, {-4, 10, 5}};
    for (const Case& c : cases)
    {
        CAPTURE(c.setting);
        ClockFixture fixture(c.setting);
        CHECK(Time::updatesPerSecond() == c.afterInit);
        CHECK(Time::unscaledDeltaTime() == Approx(1.0 / c.afterInit));
        fixture.time.Update();
        CHECK(Time::updatesPerSecond() == c.afterTick);
        CHECK(Time::unscaledDeltaTime() == Approx(1.0 / c.afterTick));
        CHECK(Time::unscaledTime() == Approx(1.0 / c.afterTick));
        CHECK(Time::updatesCount() == 1);
    }
}

TEST_CASE("Time scale slows game time but not simulated time, and settings win over setTimeScale", "[engine]")
{
    ClockFixture fixture(60, 0.5f);
    fixture.time.Update();
    fixture.time.Update();
    CHECK(Time::unscaledTime() == Approx(2.0 / 60.0));
    CHECK(Time::time() == Approx(2.0 / 120.0));
    CHECK(Time::deltaTime() == Approx(1.0 / 120.0));

    Time::setTimeScale(3.0);
    CHECK(Time::getTimeScale() == 3.0);
    CHECK(Time::deltaTime() == Approx(1.0 / 120.0)); // keeps the last tick's step
    fixture.time.Update();
    CHECK(Time::getTimeScale() == 0.5);

    fixture.settings->timeScale = 2.0f; // an edit takes effect in the next tick
    fixture.time.Update();
    CHECK(Time::deltaTime() == Approx(2.0 / 60.0));

    // Init starts every value again, after a "restart" too.
    REQUIRE(fixture.time.Init());
    CHECK(Time::time() == 0.0);
    CHECK(Time::updatesCount() == 0);
    CHECK(Time::renderFramesCount() == 0);
    CHECK(Time::getRenderTime() == 0.0);
}

TEST_CASE("The render clock advances by the real time, at most the given limit in whole milliseconds", "[engine]")
{
    struct Case
    {
        uint64_t frameMs;
        double maxDeltaTime;
        double renderDelta;
    };
    const Case cases[] = {
        {250, 0.1, 0.100}, {250, 0.0166, 0.016}, {5, 0.1, 0.005}, {30, 0.0, 0.0}, {30, -2.0, 0.0}, {0, 1.0, 0.0}};
    for (const Case& c : cases)
    {
        CAPTURE(c.frameMs, c.maxDeltaTime);
        ClockFixture fixture;
        fixture.clock.Advance(c.frameMs);
        Time::BeginRenderFrame(c.maxDeltaTime);
        CHECK(Time::getRenderDeltaTime() == Approx(c.renderDelta).margin(1e-12));
        CHECK(Time::getRenderTime() == Approx(c.renderDelta).margin(1e-12));
        CHECK(Time::unscaledRenderDeltaTime() == Approx(c.frameMs / 1000.0));
        CHECK(Time::renderFramesCount() == 1);

        // The time lost by clamping is never made up.
        Time::BeginRenderFrame(10.0);
        CHECK(Time::getRenderTime() == Approx(c.renderDelta).margin(1e-12));
    }
}

TEST_CASE("A wall clock that runs backwards does not move the render clock", "[engine]")
{
    ClockFixture fixture;
    fixture.clock.Advance(40);
    Time::BeginRenderFrame(1.0);
    fixture.clock.ticksMs -= 30;
    Time::BeginRenderFrame(1.0);
    CHECK(Time::getRenderTime() == Approx(0.040));
    CHECK(Time::getRenderDeltaTime() == 0.0);
    fixture.clock.Advance(10);
    Time::BeginRenderFrame(1.0);
    CHECK(Time::getRenderTime() == Approx(0.050));
}

TEST_CASE("The interpolation factor places the render time within the last step", "[engine]")
{
    ClockFixture fixture(10); // steps of 100 ms
    fixture.time.Update();    // simulated 0.1 s
    fixture.clock.Advance(25);
    Time::BeginRenderFrame(1.0);
    fixture.time.RenderUpdate();
    CHECK(Time::getRenderInterpolationFactor() == Approx(0.25));

    dbg_overrideInterpolationFactor = true;
    dbg_interpolationFactor = 0.9f;
    fixture.time.RenderUpdate();
    CHECK(Time::getRenderInterpolationFactor() == Approx(0.9));
    dbg_overrideInterpolationFactor = false;
    dbg_interpolationFactor = 0.5f;
}

TEST_CASE("The interpolation factor stays smooth after a long session", "[engine]")
{
    // Ten days of simulated time at 60 updates per second: single-precision times would be
    // 0.0625 s apart here, coarser than a whole step, and give a factor of 0 or 4.
    const int updatesPerSecond = 60;
    const double step = 1.0 / updatesPerSecond;
    const double unscaledTime = 864000.0 + step;
    double previousFactor = -1.0;
    for (int ms = 0; ms <= 16; ms += 2)
    {
        const double renderTime = 864000.0 + ms / 1000.0;
        const double factor = Time::ComputeInterpolationFactor(renderTime, unscaledTime, updatesPerSecond);
        CAPTURE(ms);
        CHECK(factor == Approx((ms / 1000.0) / step).margin(1e-3));
        CHECK(factor > previousFactor);
        previousFactor = factor;
    }
}

TEST_CASE("SceneTime accumulates the global steps of the updates its scene receives", "[engine]")
{
    ClockFixture fixture(50, 2.0f);
    SceneTime sceneTime;
    fixture.time.Update();
    fixture.time.Update(); // the scene was not updated in these ticks
    for (int i = 0; i < 3; ++i)
    {
        fixture.time.Update();
        sceneTime.Update();
    }
    CHECK(sceneTime.updatesCount() == 3);
    CHECK(sceneTime.unscaledTime() == Approx(3.0 / 50.0));
    CHECK(sceneTime.time() == Approx(6.0 / 50.0));
    CHECK(sceneTime.deltaTime() == Approx(2.0 / 50.0));
    CHECK(sceneTime.time() < Time::time());
}
