// The editor settings' reflection and the default-scene button.

#include "editor/EditorSettings.h"

#include "assets/AssetDatabase.h"
#include "assets/UndoableAssetActions.h"
#include "core/Logging.h"
#include "scene/Scene.h"
#include "scene/SceneManager.h"
#include "serialization/EditorButtonAttribute.h"

REFLECT_BEGIN(EditorSettings)
REFLECT_FIELD(defaultScene);
REFLECT_METHOD(SetCurrentSceneAsDefault).AddAttribute<EditorButtonAttribute>();
REFLECT_END()

void EditorSettings::SetCurrentSceneAsDefault()
{
    const SceneManager* sceneManager = SceneManager::Get();
    std::shared_ptr<Scene> scene = sceneManager ? sceneManager->GetCurrentScene() : nullptr;
    const AssetDatabase* database = AssetDatabase::Get();
    if (!scene || !database || database->GetAssetUID(scene).empty())
    {
        LOG_ERROR("current scene is not an asset");
        return;
    }
    defaultScene = std::move(scene);
    // The edit is recorded against the owning pointer (Object keeps the shared-from-this link
    // of every object); an object no pointer owns has no asset to record it in.
    if (const std::shared_ptr<Object> self = weak_from_this().lock())
        editor_utils::undoable_actions::execute::ApplyFieldChange(self, "defaultScene", nullptr);
}
