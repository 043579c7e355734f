#pragma once
// Time: the global clock. The simulated clock advances by one constant step in every fixed
// tick (unscaled: 1 / updates per second; game time: time scale / updates per second); the
// render clock advances once per frame by the real time that passed, clamped by the main
// loop so that it never runs further ahead than the frame's tick budget reaches. From the
// two comes the render interpolation factor. Rate and scale come from TimeSettings and are
// re-read every tick. SceneTime is the clock of one scene: it advances only while its scene
// is updated.

#include "assets/SettingsManager.h"
#include "core/System.h"

#include <cstdint>
#include <memory>

/// The clock's settings object.
class TimeSettings : public SettingsBase
{
    REFLECTED_CLASS(TimeSettings, SettingsBase)

public:
    float timeScale = 1.0f;
    int updatesPerSecond = 60;
};

class Time : public System<Time>
{
    REFLECTED_CLASS(Time)

public:
    /// Takes the settings object and restarts every clock value.
    bool Init() override;
    /// Advances the simulated clock by one step.
    void Update() override;
    /// Computes the interpolation factor of this render tick.
    void RenderUpdate() override;
    void Term() override {}

    /// Advances the render clock by the real time since the previous call, at most maxDeltaTime seconds.
    static void BeginRenderFrame(double maxDeltaTime);

    /// Game-time step of a fixed tick in seconds.
    static double deltaTime() { return s_deltaTime; }
    /// Game time in seconds.
    static double time() { return s_time; }
    /// Unscaled step of a fixed tick in seconds.
    static double unscaledDeltaTime() { return s_unscaledDeltaTime; }
    /// Simulated time in seconds.
    static double unscaledTime() { return s_unscaledTime; }
    /// Fixed ticks run.
    static uint64_t updatesCount() { return s_updatesCount; }
    /// Fixed ticks per second in effect.
    static int updatesPerSecond() { return s_updatesPerSecond; }
    /// The render clock in seconds since Init.
    static double getRenderTime() { return s_renderTime; }
    /// The render clock's advance of this frame in seconds.
    static double getRenderDeltaTime() { return s_renderDeltaTime; }
    /// The real time of this frame in seconds, before clamping.
    static double unscaledRenderDeltaTime() { return s_unscaledRenderDeltaTime; }
    /// Where the render time lies between the last two simulated states.
    static double getRenderInterpolationFactor() { return s_renderinterpolationFactor; }
    /// Render frames begun.
    static uint64_t renderFramesCount() { return s_renderFramesCount; }
    /// The time scale in effect.
    static double getTimeScale() { return s_timeScale; }
    /// Sets the time scale until the next fixed tick re-reads the settings.
    static void setTimeScale(double scale) { s_timeScale = scale; }
    /// The wall clock in seconds.
    static double getRealTime();

    /// The interpolation factor of renderTime between the state one step before
    /// unscaledTime and unscaledTime; differences are taken in double precision.
    static double ComputeInterpolationFactor(double renderTime, double unscaledTime, int updatesPerSecond);

    std::shared_ptr<TimeSettings> settings;

private:
    static inline int s_updatesPerSecond = 10;
    static inline double s_timeScale = 1.0;
    static inline double s_unscaledDeltaTime = 0.0;
    static inline double s_deltaTime = 0.1;
    static inline double s_unscaledTime = 0.0;
    static inline double s_time = 0.0;
    static inline uint64_t s_updatesCount = 0;
    // The simulated time and tick count when the rate last changed, from which it is counted.
    static inline double s_unscaledTimeAtRate = 0.0;
    static inline uint64_t s_updatesAtRate = 0;
    static inline double s_renderTime = 0.0;
    static inline double s_renderDeltaTime = 0.1;
    static inline double s_unscaledRenderDeltaTime = 0.0;
    static inline uint64_t s_renderFramesCount = 0;
    static inline uint64_t s_startRenderTicks = 0;
    static inline uint64_t s_currentRenderTicks = 0;
    static inline uint64_t s_prevRenderTicksSdl = 0;
    static inline double s_renderinterpolationFactor = 0.0;
};

/// The clock of one scene.
class SceneTime : public SceneSystem<SceneTime>
{
    REFLECTED_CLASS(SceneTime)

public:
    bool Init() override { return true; }
    /// Accumulates one global step.
    void Update() override;
    void Term() override {}

    /// Game-time step of the scene's last update.
    double deltaTime() const { return m_deltaTime; }
    /// The scene's game time.
    double time() const { return m_time; }
    /// The scene's simulated time.
    double unscaledTime() const { return m_unscaledTime; }
    /// Updates the scene received.
    uint64_t updatesCount() const { return m_updatesCount; }

    double m_deltaTime = 0.0;
    double m_time = 0.0;
    double m_unscaledTime = 0.0;
    uint64_t m_updatesCount = 0;
};
