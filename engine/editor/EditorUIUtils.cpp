// The editor's structural operations on game objects.

#include "editor/EditorUIUtils.h"

#include "assets/AssetDatabase.h"
#include "assets/UndoableAssetActions.h"
#include "editor/Editor.h"
#include "editor/EditorUtils.h"
#include "editor/UndoSystem.h"
#include "scene/GameObject.h"
#include "scene/Scene.h"
#include "scene/Transform.h"

#include <cmath>
#include <optional>
#include <string>

namespace
{
namespace execute = editor_utils::undoable_actions::execute;

/// The largest change of a world position, rotation (radians) or scale SetParent lets pass.
constexpr float kKeepPoseThreshold = 0.001f;

/// The file of the asset that holds object (empty without a database or an asset).
std::string AssetFileOf(const std::shared_ptr<Object>& object)
{
    AssetDatabase* database = AssetDatabase::Get();
    return database && object ? std::string(database->GetAssetFilePath(object)) : std::string();
}

/// Marks the asset holding object edited. A play-mode copy belongs to no asset: marking it
/// would only make the next save fail.
void MarkDirty(const std::shared_ptr<Object>& object)
{
    if (!AssetFileOf(object).empty())
        Editor::SetDirty(object);
}

/// Records the scene's list of root objects.
void RecordSceneObjects(const std::shared_ptr<Scene>& scene)
{
    execute::ApplyFieldChange(editor_utils::VarInfo(scene, nullptr).Child("gameObjects"), nullptr);
}

/// A new game object made part of the asset file, as an instance of prefab when it is set.
std::shared_ptr<GameObject> NewObjectInAsset(const std::string& file, const std::shared_ptr<GameObject>& prefab)
{
    auto go = std::make_shared<GameObject>();
    execute::AddObjectToAsset(file, go, prefab, "");
    // The new entry only names its prefab: the instance takes the prefab's components and
    // children when it is read from it, so the editor shows it whole at once.
    AssetDatabase* database = AssetDatabase::Get();
    if (prefab && database && !database->GetAssetUID(go).empty())
        database->ReDeserialize(AssetPathDescriptor(database->GetAssetUID(go)));
    return go;
}

/// The rotation a world matrix carries, its columns freed of their scale.
qx::Quaternion WorldRotation(const qx::Matrix4& matrix)
{
    qx::Quaternion rotation = Transform::RotationOf(matrix, matrix.ScaleVector3D());
    rotation.Normalize();
    return rotation;
}

/// Puts back each part of the world pose of transform that moved away from before, recording it.
void RestoreWorldPose(const std::shared_ptr<Transform>& transform, const qx::Matrix4& before)
{
    const qx::Matrix4 after = transform->GetMatrix();
    const qx::Vector3 positionBefore = before.GetColumn(3).xyz();
    if (qx::Vector3::Distance(after.GetColumn(3).xyz(), positionBefore) > kKeepPoseThreshold)
    {
        transform->SetPosition(positionBefore);
        execute::ApplyFieldChange(transform, "pos", nullptr);
    }
    const qx::Quaternion rotationBefore = WorldRotation(before);
    qx::Quaternion turn = WorldRotation(after) * rotationBefore.Inverse();
    turn.Normalize();
    const float angle = 2.0f * std::atan2(qx::Vector3(turn.x, turn.y, turn.z).Length(), turn.w);
    if (std::fabs(angle) > kKeepPoseThreshold)
    {
        transform->SetRotation(rotationBefore);
        execute::ApplyFieldChange(transform, "euler", nullptr);
    }
    const qx::Vector3 scaleBefore = before.ScaleVector3D();
    if (qx::Vector3::Distance(transform->GetMatrix().ScaleVector3D(), scaleBefore) > kKeepPoseThreshold)
    {
        transform->SetScale(scaleBefore);
        execute::ApplyFieldChange(transform, "scale", nullptr);
    }
}

/// A new object (an instance of prefab when it is set) under parent, stored in parent's asset.
std::shared_ptr<GameObject> AddToPrefab(const std::shared_ptr<GameObject>& parent, const std::shared_ptr<GameObject>& prefab)
{
    UndoSystem::AtomicActionScope step;
    auto go = NewObjectInAsset(AssetFileOf(parent), prefab);
    EditorUIUtils::SetParent(go, parent);
    MarkDirty(parent);
    return go;
}
} // namespace

std::shared_ptr<GameObject> EditorUIUtils::AddNewGameObjectToScene(std::shared_ptr<Scene> scene)
{
    if (!scene)
        return nullptr;
    UndoSystem::AtomicActionScope step;
    auto go = NewObjectInAsset(AssetFileOf(scene), nullptr);
    scene->AddGameObject(go);
    RecordSceneObjects(scene);
    MarkDirty(scene);
    EditorUtils::AddComponent<Transform>(go);
    return go;
}

std::shared_ptr<GameObject> EditorUIUtils::AddNewGameObjectToPrefab(std::shared_ptr<GameObject> prefab)
{
    if (!prefab)
        return nullptr;
    return AddToPrefab(prefab, nullptr);
}

std::shared_ptr<GameObject> EditorUIUtils::AddPrefabInstanceToScene(std::shared_ptr<Scene> scene, std::shared_ptr<GameObject> prefab,
                                                                    std::shared_ptr<GameObject> parent)
{
    if (!scene || !prefab)
        return nullptr;
    UndoSystem::AtomicActionScope step;
    auto instance = NewObjectInAsset(AssetFileOf(scene), prefab);
    scene->AddGameObject(instance);
    RecordSceneObjects(scene);
    SetParent(instance, parent);
    MarkDirty(scene);
    return instance;
}

std::shared_ptr<GameObject> EditorUIUtils::AddPrefabInstanceToPrefab(std::shared_ptr<GameObject> prefabInstance,
                                                                     std::shared_ptr<GameObject> parentInPrefab)
{
    if (!prefabInstance || !parentInPrefab)
        return nullptr;
    return AddToPrefab(parentInPrefab, prefabInstance);
}

void EditorUIUtils::SetParent(std::shared_ptr<GameObject> go, std::shared_ptr<GameObject> parent)
{
    if (!go || go->GetParent() == parent)
        return;
    const std::shared_ptr<Transform> transform = go->GetComponent<Transform>();
    const qx::Matrix4 worldBefore = transform ? transform->GetMatrix() : qx::Matrix4();

    UndoSystem::AtomicActionScope step;
    const std::shared_ptr<GameObject> oldParent = go->GetParent();
    go->SetParent(parent);
    if (oldParent)
        execute::ApplyFieldChange(oldParent, "children", nullptr);
    if (parent)
        execute::ApplyFieldChange(parent, "children", nullptr);
    if (const std::shared_ptr<Scene> scene = go->GetScene())
        RecordSceneObjects(scene);
    if (transform)
        RestoreWorldPose(transform, worldBefore);
    MarkDirty(go);
}

bool EditorUIUtils::CanDeleteGameObject(const std::shared_ptr<GameObject>& go)
{
    if (!go)
        return false;
    const std::shared_ptr<GameObject> parent = go->GetParent();
    Editor* editor = Editor::GetInternal();
    if (!parent && editor && editor->GetEditedObject(go->GetScene()))
        return false;
    return !parent || parent->OwnsChild(go);
}

bool EditorUIUtils::RemoveGameObjectFromScene(std::shared_ptr<GameObject> go)
{
    const std::shared_ptr<Scene> scene = go ? go->GetScene() : nullptr;
    if (!scene || IsPrefabOwned(go))
        return false;
    const bool isEditMode = scene->IsInEditMode();
    std::optional<UndoSystem::AtomicActionScope> step;
    if (isEditMode)
        step.emplace();
    if (go->GetParent())
        SetParent(go, nullptr);
    scene->RemoveGameObject(go);
    if (isEditMode)
    {
        RecordSceneObjects(scene);
        execute::RemoveObjectFromDatabase(go);
    }
    return true;
}

bool EditorUIUtils::IsPrefabOwned(const std::shared_ptr<GameObject>& go)
{
    AssetDatabase* database = AssetDatabase::Get();
    if (!go || !database)
        return false;
    const auto derivedFrom = std::dynamic_pointer_cast<GameObject>(database->GetSerializationParent(go));
    return derivedFrom && derivedFrom->GetParent();
}
