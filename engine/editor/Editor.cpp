// What the engine asks of the editor.

#include "editor/Editor.h"

#include "input/InputDebugServices.h"
#include "scene/Scene.h"
#include "scene/SceneManager.h"
#include "serialization/Config.h"

namespace
{
// The input debug tools pause the running editor's simulation (the stop frame of a recording).
void SetRunningEditorPaused(bool paused)
{
    if (Editor* editor = Editor::Get())
        editor->SetPaused(paused);
}
} // namespace

Editor::Editor()
{
    if (Get() == this)
    {
        InGameCameraChoice::Attach(&inGameCameraType);
        InputDebugServices::AttachSetPaused(&SetRunningEditorPaused);
    }
}

Editor::~Editor()
{
    InGameCameraChoice::Detach(&inGameCameraType);
    if (Get() == this)
        InputDebugServices::DetachSetPaused(&SetRunningEditorPaused);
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
