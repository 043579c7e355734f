#pragma once
// Engine: one run of the engine, from start-up to termination. The executable's entry
// (EngineMain) constructs one Engine per pass of its restart loop, initialises it
// (configuration, game libraries, systems, command-line commands, the first scene request),
// runs the main loop until a quit is requested and terminates it. The Engine is itself the
// global system "Engine", reachable as Engine::Get() and published to Lua; it is made by
// the entry, never by its registrator. Built-in tests drive an Engine frame by frame with
// Initialize, MainLoopTick and Terminate.

#include "core/Platform.h"
#include "core/System.h"
#include "reflection/Reflection.h"
#include "serialization/PlatformEnum.h"

#include <memory>
#include <string>

class EngineImpl;

class Engine : public System<Engine>
{
    REFLECTED_CLASS(Engine)

public:
    Engine();
    /// Terminates an engine that was not terminated, with a warning.
    ~Engine() override;

    /// Creates and initialises the implementation; false means start-up failed (the
    /// termination has run already).
    bool Initialize(int argc, const char** argv);
    /// Runs frames until a quit is requested.
    void MainLoop();
    /// Runs one frame; forceFixedTick adds one fixed tick before the catch-up ticks.
    void MainLoopTick(bool forceFixedTick);
    /// Terminates and deletes the implementation.
    void Terminate();

    /// Asks the main loop to stop after the current frame.
    void Quit();
    /// True once a quit was requested.
    bool IsQuitPending() const;
    /// True while the render tick runs.
    bool IsInRenderUpdate() const;
    /// True when the loaded scene is open for editing.
    static bool IsEditorMode();
    /// True while the Lua console is executing a command typed by the user.
    static bool IsExecutingLuaConsoleCommand();
    /// Called by the Lua console around each command it executes.
    static void SetExecutingLuaConsoleCommand(bool executing);
    /// argv[0] as given.
    const std::string& GetExePath() const { return qx::platform::GetExePath(); }
    /// The configuration value "scene", else "firstScene", else empty.
    static std::string GetFirstSceneName();
    /// The platform this build runs on.
    static Platform GetCurrentPlatform();
    /// Sets the process exit code of this pass of the restart loop.
    static void SetReturnCode(int returnCode);

    std::unique_ptr<EngineImpl> impl;
};
