// The global clock and the scene clock.

#include "scene/Time.h"

#include "core/EngineClock.h"
#include "serialization/DbgVars.h"

#include <algorithm>
#include <cmath>

static SystemRegistrator<Time> timeRegistrator("Time");
static SceneSystemRegistrator<SceneTime> sceneTimeRegistrator("SceneTime");

DBG_VAR(bool, dbg_overrideInterpolationFactor, "Time/OverrideInterpolationFactor", false, false, true);
DBG_VAR(float, dbg_interpolationFactor, "Time/InterpolationFactor", 0.5f, 0.0f, 1.0f);

REFLECT_BEGIN(TimeSettings)
    REFLECT_FIELD(updatesPerSecond);
    REFLECT_FIELD(timeScale);
REFLECT_END()

REFLECT_BEGIN(Time)
    REFLECT_METHOD(deltaTime);
    REFLECT_METHOD(getRenderTime);
    REFLECT_METHOD(getRenderDeltaTime);
    REFLECT_METHOD(time);
    REFLECT_METHOD(renderFramesCount);
    REFLECT_METHOD(updatesCount);
    REFLECT_METHOD(getTimeScale);
    REFLECT_METHOD(setTimeScale, "scale");
    REFLECT_METHOD(updatesPerSecond);
    REFLECT_METHOD(unscaledTime);
    REFLECT_METHOD(unscaledDeltaTime);
REFLECT_END()

REFLECT_BEGIN(SceneTime)
REFLECT_END()

bool Time::Init()
{
    settings = SettingsManager::Load<TimeSettings>();
    if (!settings)
    {
        LOG_ERROR("No time settings: using the defaults");
        settings = std::make_shared<TimeSettings>();
    }

    s_time = 0.0;
    s_unscaledTime = 0.0;
    s_renderTime = 0.0;
    s_unscaledRenderDeltaTime = 0.0;
    s_updatesCount = 0;
    s_unscaledTimeAtRate = 0.0;
    s_updatesAtRate = 0;
    s_renderFramesCount = 0;
    s_renderDeltaTime = 0.1;

    s_startRenderTicks = EngineClock::GetTicks();
    s_currentRenderTicks = s_startRenderTicks;
    s_prevRenderTicksSdl = EngineClock::GetTicks();

    s_updatesPerSecond = std::clamp(settings->updatesPerSecond, 10, 120);
    s_timeScale = settings->timeScale;
    s_unscaledDeltaTime = 1.0 / s_updatesPerSecond;
    s_deltaTime = s_timeScale / s_updatesPerSecond;
    return true;
}

void Time::Update()
{
    const int rate = std::clamp(settings->updatesPerSecond, 5, 120);
    if (rate != s_updatesPerSecond)
    {
        s_unscaledTimeAtRate = s_unscaledTime;
        s_updatesAtRate = s_updatesCount;
    }
    s_updatesPerSecond = rate;
    s_timeScale = settings->timeScale;
    s_unscaledDeltaTime = 1.0 / s_updatesPerSecond;
    s_deltaTime = s_timeScale / s_updatesPerSecond;
    s_updatesCount += 1;
    // Counted from the steps since the rate changed, not summed step by step: a sum of 1/60 s
    // drifts off the render clock's whole milliseconds, and a steady frame of six steps would
    // then run five ticks and the next one seven.
    s_unscaledTime = s_unscaledTimeAtRate + static_cast<double>(s_updatesCount - s_updatesAtRate) / s_updatesPerSecond;
    s_time += s_deltaTime;
}

void Time::BeginRenderFrame(double maxDeltaTime)
{
    const uint64_t now = EngineClock::GetTicks();
    // A clock that went backwards counts as no time passed.
    uint64_t elapsed = now > s_prevRenderTicksSdl ? now - s_prevRenderTicksSdl : 0;
    s_unscaledRenderDeltaTime = static_cast<double>(elapsed) / 1000.0;

    // A negative limit (the rate rose in the middle of a capped frame) holds the clock instead
    // of running it backwards.
    const float maxMilliseconds = 1000.0f * static_cast<float>(std::max(maxDeltaTime, 0.0));
    if (static_cast<double>(elapsed) > static_cast<double>(maxMilliseconds))
        elapsed = static_cast<uint64_t>(std::floor(maxMilliseconds));

    s_renderDeltaTime = static_cast<double>(elapsed) / 1000.0;
    s_currentRenderTicks += elapsed;
    s_renderTime = static_cast<double>(s_currentRenderTicks - s_startRenderTicks) / 1000.0;
    s_renderFramesCount += 1;
    s_prevRenderTicksSdl = now;
}

void Time::RenderUpdate()
{
    s_renderinterpolationFactor = ComputeInterpolationFactor(s_renderTime, s_unscaledTime, s_updatesPerSecond);
    if (dbg_overrideInterpolationFactor)
        s_renderinterpolationFactor = dbg_interpolationFactor;
}

double Time::ComputeInterpolationFactor(double renderTime, double unscaledTime, int updatesPerSecond)
{
    if (updatesPerSecond <= 0)
        return 0.0;
    const double previous = unscaledTime - 1.0 / updatesPerSecond;
    // Taken in double: in single precision the times of a long session lose the
    // milliseconds that the factor is made of.
    return static_cast<float>((renderTime - previous) / (unscaledTime - previous));
}

double Time::getRealTime()
{
    return static_cast<double>(EngineClock::GetTicks()) / 1000.0;
}

void SceneTime::Update()
{
    m_deltaTime = Time::deltaTime();
    m_time += m_deltaTime;
    m_unscaledTime += Time::unscaledDeltaTime();
    m_updatesCount += 1;
}
