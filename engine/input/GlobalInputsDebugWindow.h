#pragma once
// GlobalInputsDebugWindow: the small window for debugging recorded runs. Its settings'
// stopAtFrame makes the input recording pause the editor's simulation during a chosen fixed
// update of the scene (counting from 1; 0 never pauses); the window shows the current scene's
// update count and the random generator's state and saves the scene with a dump of its
// physics world under two fixed names ("test", "test2").
//
// The system is the window itself: it registers with the editor's window registry in Init
// (closed at start) and unregisters in Term; the registry draws it while it is open.

#include "assets/SettingsManager.h"
#include "core/EditorWindow.h"
#include "core/System.h"

#include <memory>
#include <string_view>

/// The input debug settings (resources/settings/GlobalInputsDebugSettings.asset).
class GlobalInputsDebugSettings : public SettingsBase
{
    REFLECTED_CLASS(GlobalInputsDebugSettings, SettingsBase)

public:
    /// The scene's fixed update, counting from 1, during which recording pauses; 0 never.
    int32_t stopAtFrame = 0;
    /// Kept with the settings and edited in the window; nothing reads it.
    float renderTimeScale = 1.0f;
};

class GlobalInputsDebugWindow : public System<GlobalInputsDebugWindow>, public IEditorWindow
{
    REFLECTED_CLASS(GlobalInputsDebugWindow, SystemBase)

public:
    static constexpr int32_t updateOrder = 0;

    /// Loads the settings and registers the window; true.
    bool Init() override;
    /// Unregisters the window and drops the settings.
    void Term() override;

    /// Draws the window into the current ImGui frame.
    void Draw() override;
    const char* GetName() const override { return "GlobalInputsDebugWindow"; }
    bool ShownByDefault() const override { return false; }

    /// The "saveScene" and "saveScene2" buttons: saves the current scene as name and dumps its
    /// physics world into physicsFile; false when either is not available.
    static bool SaveSceneAndWorld(std::string_view name, std::string_view physicsFile);

    /// The settings in use, loaded at Init.
    std::shared_ptr<GlobalInputsDebugSettings> settings;
};
