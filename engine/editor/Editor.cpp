// What the engine asks of the editor.

#include "editor/Editor.h"

#include "scene/Scene.h"
#include "scene/SceneManager.h"
#include "serialization/Config.h"

Editor::Editor()
{
    if (Get() == this)
        InGameCameraChoice::Attach(&inGameCameraType);
}

Editor::~Editor()
{
    InGameCameraChoice::Detach(&inGameCameraType);
}

std::string Editor::GetFirstSceneName()
{
    return CfgGet("scene", "");
}

bool Editor::IsInEditMode()
{
    const SceneManager* sceneManager = SceneManager::Get();
    // Edit mode is the mode of the current scene: none before the first load is performed.
    const Scene* scene = sceneManager ? sceneManager->GetCurrentScene().get() : nullptr;
    return scene && scene->IsInEditMode();
}
