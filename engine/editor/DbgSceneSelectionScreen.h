#pragma once
// DbgSceneSelectionScreen: the scene selector ("scene selector", F3, closed at start). It
// lists every scene object the asset database knows, then the entries of the configuration
// list "knownScenes" not found already, and loads the chosen one: "Load", or a click on the
// row that is already selected (the first click selects). While editing the scene is loaded
// for editing and, in the fixed tick after the load, becomes the editor's default scene as
// one undo step; while playing it is loaded for playing and the default stays. A load while
// editing saves the edited assets first, and does not happen when they cannot be saved.
//
// The list is made once, at the first draw that finds it empty; with nothing to list it is
// searched again at every draw.

#include "core/EditorWindow.h"
#include "core/System.h"

#include <string>
#include <vector>

class DbgSceneSelectionScreen : public System<DbgSceneSelectionScreen>, public IEditorWindow
{
    REFLECTED_CLASS(DbgSceneSelectionScreen, SystemBase)

public:
    static constexpr int32_t updateOrder = 0;

    /// Registers the window with the editor UI; true.
    bool Init() override;
    /// Unregisters the window.
    void Term() override;

    /// Draws the "Scene selection" window into the current ImGui frame.
    void Draw() override;
    const char* GetName() const override { return "scene selector"; }
    bool ShownByDefault() const override { return false; }
    /// F3, without Ctrl or Shift.
    Hotkey GetDefaultHotkey() const override { return {SDL_SCANCODE_F3, false, false}; }

    /// Requests the load of the selected scene (for editing while in edit mode) and, in edit
    /// mode, its becoming the default scene a fixed tick after the load; nothing without a
    /// selection.
    void LoadSelectedScene();

    /// The listed scenes: every scene address found, then the other "knownScenes".
    std::vector<std::string> sceneAssets;
    /// The entry chosen in the list; empty when none is.
    std::string selectedScene;

private:
    /// Fills sceneAssets when it is empty.
    void FindScenes();
};
