#pragma once
// ImGuiTestSystem: the editor's UI test engine (qx::uitest). It lives from Init to Term in
// every run, attached to the editor's ImGui context through the glue's frame hooks, and runs
// the tests queued on it during the main loop's ImGui frames. Its settings: log to the
// terminal, info lines (debug ones on an error), no saved settings, a stop in the debugger on
// a failure (only when one is attached), and the fast speed when the configuration key
// "imguiFastTestEngineSpeed" is true, else the cinematic one.
//
// ShowTestsWindow ("imguiTestsWindow") shows the engine's "UI Tests" window and
// ImGuiExamplesWindow ("imgui demo window") Dear ImGui's demo window; both are editor
// windows, hidden until opened from the "Windows" menu.

#include "core/EditorWindow.h"
#include "core/System.h"

#include <qx/uitest/UiTest.h>

#include <memory>

class ImGuiTestSystem : public System<ImGuiTestSystem>
{
    REFLECTED_CLASS(ImGuiTestSystem, SystemBase)

public:
    static constexpr int32_t updateOrder = 0;

    /// Creates, configures and starts the test engine, registers the tests window; true.
    bool Init() override;
    /// Unregisters the tests window, stops and destroys the test engine.
    void Term() override;

    /// The test engine; null before Init and after Term.
    qx::uitest::TestEngine* GetImGuiTestEngine() const { return engine.get(); }

    std::unique_ptr<qx::uitest::TestEngine> engine;
};

/// The editor window showing the test engine's windows.
class ShowTestsWindow final : public IEditorWindow
{
public:
    void Draw() override;
    const char* GetName() const override { return "imguiTestsWindow"; }
    bool ShownByDefault() const override { return false; }
};

/// The editor window showing Dear ImGui's demo window.
class ImGuiExamplesWindow : public System<ImGuiExamplesWindow>, public IEditorWindow
{
    REFLECTED_CLASS(ImGuiExamplesWindow, SystemBase)

public:
    static constexpr int32_t updateOrder = 0;

    /// Registers the window; true.
    bool Init() override;
    /// Unregisters the window.
    void Term() override;

    void Draw() override;
    const char* GetName() const override { return "imgui demo window"; }
    bool ShownByDefault() const override { return false; }
};
