#pragma once
// Input: keyboard, mouse, gamepad and touch input, and the quit request. Until the input
// devices are built this is the global system "Input" that owns SDL's event queue and
// nothing else: it starts SDL's event subsystem (which turns SIGINT and SIGTERM into SDL's
// quit event), drains the queue once per render tick, hands every event to Dear ImGui's SDL
// binding while a window exists, and remembers a quit event. The main
// loop reads GetQuit after each render tick, so Ctrl+C or a kill ends a run through the
// normal termination, and IsTouchModeActive (always false here) when it sets up the ImGui
// frame.

#include "core/System.h"

class Input : public System<Input>
{
    REFLECTED_CLASS(Input, SystemBase)

public:
    static constexpr int32_t updateOrder = 0;

    /// Starts SDL's event subsystem; false (with a log line) when SDL refuses.
    bool Init() override;
    /// Drains SDL's event queue and remembers a quit event.
    void RenderUpdate() override;
    /// Stops the event subsystem when Init started it.
    void Term() override;

    /// True once a quit event (a window close, SIGINT or SIGTERM) was seen in this run.
    static bool GetQuit();
    /// True while touch input is the active input mode.
    static bool IsTouchModeActive();

private:
    bool m_eventsStarted = false;
    bool m_quitPressed = false;
};
