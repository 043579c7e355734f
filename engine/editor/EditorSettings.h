#pragma once
// EditorSettings: the editor-only settings object, stored as the editor-only settings asset
// "editor_only/EditorSettings.asset". It names the scene the editor opens first.

#include "assets/SettingsManager.h"

#include <memory>

class Scene;

class EditorSettings : public EditorSettingsBase
{
    REFLECTED_CLASS(EditorSettings, EditorSettingsBase)

public:
    /// The scene asset the editor opens first; null when none is chosen.
    std::shared_ptr<Scene> defaultScene;
};
