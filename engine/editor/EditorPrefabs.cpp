// The Editor's prefab-editing scenes: a prefab opens in a copy of the preview scene, shown in
// a game view of its own until the view is closed.

#include "editor/Editor.h"
#include "editor/EditorAssetDatabase.h"
#include "editor/EditorUI.h"
#include "editor/PrefabEditorComponent.h"

#include "assets/AssetDatabase.h"
#include "scene/GameObject.h"
#include "scene/Scene.h"

// Opening a prefab builds a scene around the prefab object itself plus a tagged marker object
// whose component holds the prefab. The later queries keep no table of open scenes: they find the
// marker by its tag and read editedPrefab back, so a scene without that marker counts as an
// ordinary one.
REFLECT_BEGIN(PrefabEditorComponent)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_END()

bool Editor::CanOpenObjectEditor(std::shared_ptr<GameObject> object) const
{
    const AssetDatabase* database = AssetDatabase::Get();
    // An object that already sits in a scene is refused, because opening adds this very object,
    // not a copy, to the new scene.
    return object && database && !database->GetAssetUID(object).empty() && !object->GetScene();
}

bool Editor::TryToOpenObjectEditor(std::shared_ptr<GameObject> object)
{
    if (!CanOpenObjectEditor(object))
        return false;
    std::shared_ptr<Scene> scene;
    if (const auto preview = EditorAssetDatabase::Load<Scene>(PrefabEditorComponent::kPreviewScene))
        scene = Object::Instantiate(preview);
    if (!scene)
        scene = std::make_shared<Scene>();

    auto marker = std::make_shared<GameObject>();
    marker->tag = PrefabEditorComponent::kMarkerTag;
    if (const auto component = marker->AddComponent<PrefabEditorComponent>())
        component->editedPrefab = object;
    scene->AddGameObject(marker);
    // This must run before the prefab is added: it hides the marker and the preview scene's own
    // objects, while the prefab's objects stay visible in the inspector.
    for (const std::shared_ptr<GameObject>& go : scene->GetAllGameObjects())
        go->SetRuntimeFlag(GameObject::RuntimeFlags::IsHiddenInInspector, true);
    scene->AddGameObject(object);

    if (EditorUI* ui = EditorUI::Get())
        ui->CreateGameView(scene, object->tag);
    return true;
}

std::shared_ptr<Object> Editor::GetEditedObject(const std::shared_ptr<Scene>& prefabEditorScene) const
{
    if (!prefabEditorScene)
        return nullptr;
    const std::shared_ptr<GameObject> marker = prefabEditorScene->FindGameObjectByTag(PrefabEditorComponent::kMarkerTag);
    const auto component = marker ? marker->GetComponent<PrefabEditorComponent>() : nullptr;
    return component ? component->editedPrefab : nullptr;
}

bool Editor::IsPrefabEditorScene(const std::shared_ptr<Scene>& scene) const
{
    // A null scene, a missing marker and a marker without a prefab all end in null, hence false.
    return GetEditedObject(scene) != nullptr;
}
