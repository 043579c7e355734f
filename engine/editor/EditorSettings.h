#pragma once
// EditorSettings: the editor-only settings object, stored as the editor-only settings asset
// "editor_only/EditorSettings.asset". It names the scene the editor opens first (unless the
// configuration's "scene" names another); SetCurrentSceneAsDefault, a button in the inspector,
// makes the scene being edited that scene, as one undo step that marks the asset for saving.

#include "assets/SettingsManager.h"

#include <memory>

class Scene;

class EditorSettings : public EditorSettingsBase
{
    REFLECTED_CLASS(EditorSettings, EditorSettingsBase)

public:
    /// Makes the current scene the default scene; an error and no change when the current
    /// scene is no asset (none at all, or the runtime copy play mode runs on).
    void SetCurrentSceneAsDefault();

    /// The scene asset the editor opens first; null when none is chosen.
    std::shared_ptr<Scene> defaultScene;
};
