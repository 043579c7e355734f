// The "Outliner" window: the focused scene's game-object tree with its drags, drops and context
// menus, and the list of settings classes.

#include "editor/OutlinerWindow.h"

#include "assets/AssetDatabase.h"
#include "assets/Resources.h"
#include "assets/SettingsManager.h"
#include "core/StringUtils.h"
#include "editor/DragDropPayload.h"
#include "editor/Editor.h"
#include "editor/EditorUIUtils.h"
#include "scene/GameObject.h"
#include "scene/Scene.h"
#include "scene/SceneManager.h"
#include "serialization/GameLibraryStaticStorage.h"
#include "serialization/SerializationInfoStorage.h"

#include <algorithm>
#include <cstring>

namespace
{
// Turns clicks, menus and drops on a game-object tree, or on a list of settings classes, into
// selections and edits. Draw starts DrawGameObjectTree on the parentless objects; that method
// recurses through open nodes and makes each drawn node both a drag source and a drop target.
// DragDropOutlinerTarget decides whether a drop re-parents an object or creates a prefab instance,
// and leaves the change itself to EditorUIUtils. The selection is not stored here: small helpers
// read and write the editor's own, and tolerate a missing editor.
void Select(std::shared_ptr<Object> object)
{
    if (Editor* editor = Editor::Get())
        editor->SetSelectedObject(std::move(object));
}

std::shared_ptr<Object> Selected()
{
    const Editor* editor = Editor::Get();
    return editor ? editor->GetSelectedObject() : nullptr;
}

// Callers take a non-null result to mean that scene is the editing scene of a prefab, where new
// objects must go below the prefab's root.
std::shared_ptr<Object> EditedObjectOf(const std::shared_ptr<Scene>& scene)
{
    const Editor* editor = Editor::Get();
    return editor ? editor->GetEditedObject(scene) : nullptr;
}

/// True when node is go or lies below it.
bool IsSelfOrDescendant(std::shared_ptr<GameObject> node, const std::shared_ptr<GameObject>& go)
{
    // A null node gives false at once, which lets a drop on the scene root through. With A above B
    // above C, asking whether C lies below A visits C, B and A and gives true.
    for (; node; node = node->GetParent())
    {
        if (node == go)
            return true;
    }
    return false;
}

/// The settings object of type when it is loaded already; never loads or makes one.
std::shared_ptr<Object> LoadedSettings(ReflectedTypeBase* type)
{
    const SettingsManager* manager = SettingsManager::Get();
    const Resources* resources = manager ? manager->GetResources() : nullptr;
    const AssetDatabase* database = resources ? resources->GetDatabase() : nullptr;
    if (!database)
        return nullptr;
    return database->GetLoadedAt(Resources::MakePath(SettingsManager::GetSettingsRelativePath(type)), "", type);
}
} // namespace

std::string OutlinerWindow::MakeLabel(const GameObject& go)
{
    // ImGui displays only the part before "###" and hashes only from there on. All labels
    // therefore yield the same ID within one scope, and the caller must push an ID of its own
    // around each node.
    std::string label = go.tag.empty() ? std::string("-") : go.tag;
    label += "###";
    return label;
}

std::vector<ReflectedTypeBase*> OutlinerWindow::GetSettingsTypes()
{
    std::vector<ReflectedTypeBase*> types;
    for (ReflectedTypeBase* type : GameLibraryStaticStorage::Get().GetSerializationInfoStorage().GetAllTypes())
    {
        if (type && type != SettingsBase::TypeOf() && type != EditorSettingsBase::TypeOf() &&
            ReflectedTypeBase::IsAssignable(SettingsBase::TypeOf(), type))
            types.push_back(type);
    }
    // Being stable, the sort keeps names that differ only in case in the order the storage listed
    // them.
    std::stable_sort(types.begin(), types.end(), [](const ReflectedTypeBase* a, const ReflectedTypeBase* b) {
        return qx::string_utils::CompareI(a->GetName(), b->GetName()) < 0;
    });
    return types;
}

void OutlinerWindow::Draw()
{
    ImGui::Begin(GetName());
    const SceneManager* sceneManager = SceneManager::Get();
    const std::shared_ptr<Scene> scene = sceneManager ? sceneManager->GetFocusedScene() : nullptr;

    if (ImGui::Button(isSettings ? "GameObjects" : "Settings"))
        isSettings = !isSettings;
    ImGui::SameLine();
    if (ImGui::Button("Scene"))
        Select(scene);

    char buffer[kFilterBufferSize];
    // Leaves one byte for the terminator. A filter of 300 bytes set from outside shows its first
    // 255 and keeps the rest until the field is edited.
    const size_t length = std::min(filter.size(), kFilterBufferSize - 1);
    std::memcpy(buffer, filter.data(), length);
    buffer[length] = '\0';
    if (ImGui::InputText("filter", buffer, sizeof(buffer)))
        filter = buffer;

    if (isSettings)
    {
        DrawSettingsList();
    }
    else if (scene)
    {
        // Index walk over the live list: a node's menu or drop may add or remove objects.
        for (size_t i = 0; i < scene->GetAllGameObjects().size(); ++i)
        {
            // The copied pointer keeps the object alive while its own context menu removes it from
            // the scene.
            const std::shared_ptr<GameObject> go = scene->GetAllGameObjects()[i];
            // Objects with a parent are reached through that parent's node; drawing them here as
            // well would list them twice.
            if (go && !go->GetParent())
                DrawGameObjectTree(go);
        }
        if (ImGui::Button("new gameObject"))
        {
            const auto edited = std::dynamic_pointer_cast<GameObject>(EditedObjectOf(scene));
            Select(edited ? EditorUIUtils::AddNewGameObjectToPrefab(edited) : EditorUIUtils::AddNewGameObjectToScene(scene));
        }
        // Must directly follow the button, since a drop target attaches to the last item
        // submitted. The null parent stands for the scene's root.
        DragDropOutlinerTarget(scene, nullptr);
    }
    ImGui::End();
}

void OutlinerWindow::DrawSettingsList()
{
    // Read once before the loop, so a click moves the highlight in the next frame and not halfway
    // down the list.
    const std::shared_ptr<Object> selected = Selected();
    for (ReflectedTypeBase* type : GetSettingsTypes())
    {
        const std::shared_ptr<Object> loaded = LoadedSettings(type);
        ImGui::PushID(type);
        if (ImGui::Selectable(type->GetName(), loaded && loaded == selected))
        {
            // Only a click makes a missing object (an undo step of the new asset).
            SettingsManager* manager = SettingsManager::Get();
            Select(loaded ? loaded : (manager ? std::shared_ptr<Object>(manager->Load(type)) : nullptr));
        }
        ImGui::PopID();
    }
}

void OutlinerWindow::DrawGameObjectTree(std::shared_ptr<GameObject> go)
{
    if (!go)
        return;
    const std::string label = MakeLabel(*go);
    // The comparison is case-sensitive and covers the "###" too: "door" does not find "Door###",
    // while "#" matches every label.
    if (!filter.empty() && label.find(filter) == std::string::npos)
        return;
    if (go->HasRuntimeFlag(GameObject::RuntimeFlags::IsHiddenInInspector))
        return;

    const bool hasChildren = !go->GetDirectChildren().empty();
    const bool selected = Selected() == go;
    ImGui::PushID(go.get());
    // Opening takes the arrow or a double click, which leaves the single click free for selecting.
    ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_OpenOnDoubleClick | ImGuiTreeNodeFlags_OpenOnArrow;
    if (selected)
        flags |= ImGuiTreeNodeFlags_Selected;
    if (!hasChildren)
        flags |= ImGuiTreeNodeFlags_Leaf;
    ImGui::PushStyleColor(ImGuiCol_Text, kGameObjectTextColor);
    const bool open = ImGui::TreeNodeEx(label.c_str(), flags);
    ImGui::PopStyleColor();

    if (ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceNoPreviewTooltip))
    {
        DragDropPayload* payload = DragDropPayload::GetStaticPtr();
        payload->SetObject(go);
        DragDropPayload::SetToImgui(payload);
        ImGui::EndDragDropSource();
    }
    // Has to run while the tree node is still the last item; the hover, focus and popup checks
    // below refer to that same item.
    DragDropOutlinerTarget(go->GetScene(), go);

    // A release that ends a drag is a drop, whose target chose the selection.
    const bool clicked = ImGui::IsItemHovered() && ImGui::IsMouseReleased(ImGuiMouseButton_Left) && !ImGui::GetDragDropPayload();
    if ((clicked || ImGui::IsItemFocused()) && !ImGui::IsItemToggledOpen())
        Select(go);

    if (ImGui::BeginPopupContextItem(("context " + label).c_str()))
    {
        // go is held by value, so the rest of this method can still use the object after it has
        // been removed from the scene.
        if (EditorUIUtils::CanDeleteGameObject(go) && ImGui::Selectable(("delete " + label).c_str()))
            EditorUIUtils::RemoveGameObjectFromScene(go);
        ImGui::EndPopup();
    }

    if (open)
    {
        // A copy: a child's menu or drop may change the list during the walk.
        const std::vector<std::shared_ptr<GameObject>> children = go->GetDirectChildren();
        for (const std::shared_ptr<GameObject>& child : children)
            DrawGameObjectTree(child);
        // TreeNodeEx pushes a level only when it returns true, so the pop belongs inside this
        // branch, whereas PopID runs in either case.
        ImGui::TreePop();
    }
    ImGui::PopID();
}

void OutlinerWindow::DragDropOutlinerTarget(std::shared_ptr<Scene> scene, std::shared_ptr<GameObject> parent)
{
    if (!ImGui::BeginDragDropTarget())
        return;
    const DragDropPayload* payload = DragDropPayload::GetFromImgui();
    const std::shared_ptr<GameObject> dragged =
        payload && !payload->IsExternal() ? std::dynamic_pointer_cast<GameObject>(payload->GetObject()) : nullptr;
    // No object may become its own descendant, a prefab has one root, and a child that came
    // with a prefab stays where the prefab put it.
    const std::shared_ptr<GameObject> draggedParent = dragged ? dragged->GetParent() : nullptr;
    // Dropping A on its own child B makes IsSelfOrDescendant(B, A) true and is refused, as is
    // dropping A on itself. The test for a missing object comes first, so a drag of something else
    // ends here.
    const bool refused = !dragged || IsSelfOrDescendant(parent, dragged) || (EditedObjectOf(scene) && !parent) ||
                         (draggedParent && !draggedParent->OwnsChild(dragged));
    // Testing refused first keeps ImGui from highlighting a target that would not take the drop.
    // The accept call gives a payload only once the mouse button is released.
    if (!refused && ImGui::AcceptDragDropPayload(DragDropPayload::ImguiPayloadType))
    {
        const Editor* editor = Editor::Get();
        const std::shared_ptr<Scene> draggedScene = dragged->GetScene();
        // An object without a scene counts as a prefab, and so does one dragged from a prefab
        // editor's scene into a different scene. A drag within the target scene is a re-parenting,
        // even inside the prefab editor.
        const bool isPrefab = !draggedScene || (editor && editor->IsPrefabEditorScene(draggedScene) && draggedScene != scene);
        std::shared_ptr<GameObject> result;
        if (!isPrefab)
        {
            EditorUIUtils::SetParent(dragged, parent);
            result = dragged;
        }
        else if (editor && editor->IsPrefabEditorScene(scene))
        {
            if (parent)
                result = EditorUIUtils::AddPrefabInstanceToPrefab(dragged, parent);
        }
        else
        {
            result = EditorUIUtils::AddPrefabInstanceToScene(scene, dragged, parent);
        }
        // When no object came out of the drop, the current selection is left as it was.
        if (result)
            Select(result);
    }
    ImGui::EndDragDropTarget();
}
