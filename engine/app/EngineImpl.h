#pragma once
// EngineImpl: what one initialised engine owns (configuration, systems, game libraries, the
// console logger) and its three flags, plus the main loop's frame, fixed tick and render tick.

#include "app/GameLibrariesManager.h"
#include "app/SystemsManager.h"
#include "core/DefaultLogger.h"
#include "core/GameEvent.h"
#include "serialization/Config.h"

#include <cstdint>

/// The fixed-frame-rate switch and rate of the main loop.
extern bool dbg_forceFixedFps;
extern int dbg_fixedfps;

class EngineImpl
{
public:
    /// Most fixed ticks one frame runs.
    static constexpr int kMaxTicksPerFrame = 100;

    /// Start-up, in order: logger, crash handler, YAML errors, configuration, assertion
    /// handler, ImGui context, game libraries, systems, commands, first scene request.
    bool Init(int argc, const char** argv);
    /// Termination in reverse; runs fully after a failed Init too.
    void Term();

    /// One iteration of the main loop.
    void MainLoopTick(bool forceFixedTick);
    /// One fixed tick: every system's Update, then the current scene's.
    void FixedTick();
    /// One render tick between the renderer's begin-frame and main draw.
    void RenderTick();

    Config config;
    SystemsManager systemsManager;
    GameLibrariesManager libs;
    DefaultLogger logger;
    bool isQuitPending = false;
    bool initCalled = false;
    bool isInRenderUpdate = false;

private:
    uint64_t m_prevFrameCounter = 0;
    /// Watches the first scene's load: a first scene that does not load fails the run.
    GameEventHandle m_firstSceneFailedHandle;
};
