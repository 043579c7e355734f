// The inspector's page of a selected asset file: its objects, and for YAML assets the
// "Add Object" menu, which adds a new object of the chosen class and saves at once.

#include "editor/InspectorUtils.h"

#include "core/Logging.h"
#include "editor/Editor.h"
#include "editor/EditorAssetDatabase.h"
#include "editor/InspectorClassMenu.h"
#include "serialization/Object.h"

#include <imgui.h>

namespace InspectorUtils
{
bool CanAddObjectsToFile(std::string_view filePath)
{
    // Textures, models and the other imported files have no YAML tree to take an object.
    for (const std::string_view extension : {std::string_view(".asset"), std::string_view(".meta")})
        if (filePath.size() > extension.size() && filePath.substr(filePath.size() - extension.size()) == extension)
            return true;
    return false;
}

void DrawInspectorFile(const std::string& filePath)
{
    if (filePath.empty())
        return;
    Editor* editor = Editor::Get();
    for (const std::shared_ptr<Object>& object : EditorAssetDatabase::LoadAll(filePath))
    {
        if (editor && !editor->GetSelectedObject())
            editor->SetSelectedObject(object);
        DrawInspectorObject(object);
    }
    if (!CanAddObjectsToFile(filePath))
        return;

    ImGui::Button("Add Object");
    ReflectedTypeBase* chosen = nullptr;
    if (ImGui::BeginPopupContextItem("AddObject", ImGuiPopupFlags_MouseButtonLeft))
    {
        chosen = DrawClassMenuRows(ClassMenu::AddObject, false);
        ImGui::EndPopup();
    }
    if (!chosen)
        return;
    const std::shared_ptr<void> made = chosen->MakeShared();
    if (!made)
    {
        LOG_ERROR("failed to create object of type '%s'", chosen->GetName());
        return;
    }
    const std::shared_ptr<Object> object(made, static_cast<Object*>(made.get()));
    editor_utils::undoable_actions::execute::AddObjectToAsset(filePath, object, nullptr, "");
    if (editor)
        editor->SaveAllDirty();
}
} // namespace InspectorUtils
