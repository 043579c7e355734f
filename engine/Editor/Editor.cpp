// What the engine asks of the editor.

#include "Editor/Editor.h"

#include "Config.h"
#include "SceneManager.h"

std::string Editor::GetFirstSceneName()
{
    return CfgGet("scene", "");
}

bool Editor::IsInEditMode()
{
    const SceneManager* sceneManager = SceneManager::Get();
    // A scene is open for editing only once the manager has performed an editing load; no
    // scene is current before that.
    return sceneManager && sceneManager->GetCurrentScene() && sceneManager->GetLastLoadRequestParams().isForEditing &&
           !sceneManager->IsLoadRequested();
}
