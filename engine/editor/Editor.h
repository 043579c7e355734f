#pragma once
// Editor: the engine's editor. The engine asks it for the first scene to request at start-up,
// whether the current scene is open for editing, and whether the simulation is paused with
// single steps requested. The editor itself is not part of this build yet: no Editor system
// is registered, so Editor::Get() is null and the engine runs unpaused; the first scene comes
// from the configuration. The static runners of external programs work without an instance.

#include "core/ExternalProgram.h"
#include "core/System.h"
#include "render/EditorCameraType.h"

#include <string>
#include <string_view>
#include <vector>

class Editor : public System<Editor>
{
public:
    /// The running editor makes its camera choice the one cameras read.
    Editor();
    ~Editor() override;
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    /// The scene start-up requests: the configuration value "scene"; empty when it is absent
    /// (there are no editor settings to name a default scene yet).
    static std::string GetFirstSceneName();
    /// True when the scene manager's current scene is open for editing; false without one.
    static bool IsInEditMode();

    /// Runs app with args (each passed as one argument), waits for it, logs its output and
    /// returns true when it ended with exit status 0.
    static bool CallApp(std::string_view app, std::vector<std::string> args)
    {
        return ExternalProgram::CallApp(app, args);
    }

    /// Starts app with args detached, without waiting for it; true when it was started.
    static bool CallBackgroundApp(std::string_view app, std::vector<std::string> args)
    {
        return ExternalProgram::CallBackgroundApp(app, args);
    }

    /// Pauses or resumes the simulation; while paused the main loop runs only requested steps.
    void SetPaused(bool paused) { m_isPaused = paused; }

    /// The simulation is paused.
    bool m_isPaused = false;
    /// Single steps requested while paused; the main loop subtracts the ticks it ran.
    int m_requestedPausedTicks = 0;
    /// The camera the game view renders with (Camera::GetMain honours it).
    EditorCameraType inGameCameraType = EditorCameraType::GameCamera;
};
