// What the engine asks of the editor.

#include "Editor/Editor.h"

#include "Config.h"
#include "Scene.h"
#include "SceneManager.h"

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
