// The inspector's page of a game object: its flags, layer, "open in editor", the object it
// inherits from, its tag, its components and the "Add Component" menu.

#include "editor/InspectorUtils.h"

#include "assets/AssetDatabase.h"
#include "editor/Editor.h"
#include "editor/EditorUtils.h"
#include "editor/InspectorClassMenu.h"
#include "reflection/GetReflectedType.h"
#include "scene/Component.h"
#include "scene/GameObject.h"
#include "serialization/TextSerializer.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace InspectorUtils
{
namespace
{
/// A flag box: a click sets the flag through setter and reports it on the "flags" path.
void DrawFlagBox(GameObject& object, const char* label, GameObject::Flags::Enum flag, bool mixed, void (GameObject::*setter)(bool),
                 const editor_utils::VarInfo& varInfo)
{
    bool value = object.HasFlag(flag);
    if (mixed)
        ImGui::PushItemFlag(ImGuiItemFlags_MixedValue, true);
    const bool clicked = ImGui::Checkbox(label, &value);
    if (mixed)
        ImGui::PopItemFlag();
    if (!clicked || IsReadOnly())
        return;
    (object.*setter)(value);
    GenericFieldChange(varInfo.Child("flags"), true, ImGui::IsItemDeactivatedAfterEdit());
}
} // namespace

void DrawInspectorGameObject(GameObject& object, ReflectedTypeBase* /*type*/, const std::string& /*fieldName*/,
                             const editor_utils::VarInfo& varInfo, const SkipSerializationHelper& prevSerializationInfo)
{
    DrawFlagBox(object, "IsActive", GameObject::Flags::IsActiveSelf, false, &GameObject::SetActive, varInfo);
    ImGui::SameLine();
    const bool staticByInheritance = object.IsStatic() && !object.HasFlag(GameObject::Flags::IsStaticSelf);
    DrawFlagBox(object, "##IsStaticSelf", GameObject::Flags::IsStaticSelf, staticByInheritance, &GameObject::SetStatic, varInfo);
    ImGui::SameLine();
    DrawFlagBox(object, "is/inherit static##inheritStatic", GameObject::Flags::IsInheritStaticFromParent, false,
                &GameObject::SetInheritStaticFromParent, varInfo);

    DrawInspector(&object.layer, GetReflectedType<GameObject::Layer::Enum>(), nullptr, varInfo.Child("layer"),
                  prevSerializationInfo.GetChild("layer"), true, {});

    const std::shared_ptr<GameObject> self = std::static_pointer_cast<GameObject>(object.weak_from_this().lock());
    Editor* editor = Editor::Get();
    if (editor && self && editor->CanOpenObjectEditor(self) && ImGui::Button("open in editor"))
        editor->TryToOpenObjectEditor(self);

    // The link exists only for an object that inherits from another one.
    if (varInfo.rootObjectParentPtr && *varInfo.rootObjectParentPtr && varInfo.rootObject.get() == &object)
        DrawInspector(varInfo.rootObjectParentPtr, GetReflectedType<std::shared_ptr<GameObject>>(), nullptr, varInfo.Child(AssetDatabase::parentNodePath),
                      prevSerializationInfo, true, {});

    DrawInspector(&object.tag, GetReflectedType<std::string>(), nullptr, varInfo.Child("tag"), prevSerializationInfo.GetChild("tag"),
                  true, {});

    // A copy: a component added or removed while drawing changes the object's list.
    const std::vector<std::shared_ptr<Component>> components = object.GetComponents();
    for (size_t i = 0; i < components.size(); ++i)
    {
        ImGui::PushID(static_cast<int>(i));
        DrawInspectorObject(components[i]);
        ImGui::PopID();
    }

    ImGui::PushStyleColor(ImGuiCol_Text, 0xFFFFFFFFu);
    ImGui::Button("Add Component");
    ReflectedTypeBase* chosen = nullptr;
    if (ImGui::BeginPopupContextItem("AddComponent", ImGuiPopupFlags_MouseButtonLeft))
    {
        chosen = DrawClassMenuRows(ClassMenu::AddComponent, true);
        ImGui::EndPopup();
    }
    ImGui::PopStyleColor();
    if (chosen && self)
        EditorUtils::AddComponent(self, chosen);
}
} // namespace InspectorUtils
