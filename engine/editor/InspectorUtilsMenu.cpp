// The inspector's right-click menu of a row and the word filter of its search boxes.

#include "editor/InspectorUtils.h"

#include "assets/AssetDatabase.h"
#include "core/StringUtils.h"
#include "editor/Editor.h"
#include "editor/EditorClipboard.h"
#include "editor/EditorUtils.h"
#include "editor/ImGuiStringInput.h"
#include "reflection/ReflectedTypeSharedPtr.h"
#include "scene/Component.h"
#include "scene/GameObject.h"
#include "serialization/Object.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace InspectorUtils
{
namespace
{
/// The object that owns the value, or the one a shared-pointer value holds; null otherwise.
std::shared_ptr<Object> ObjectOfValue(void* object, ReflectedTypeBase* type, AssetDatabase& database)
{
    // Here the value is itself an Object, known by a raw address; the database is asked for the
    // shared pointer that owns it.
    if (ReflectedTypeBase::IsAssignable(Object::TypeOf(), type))
        return database.FindSharedPtrFromRaw(static_cast<const Object*>(object));
    // The element type is not checked here. DrawPopupMenu reaches this through OpenInCodeEditor
    // after OffersOpen has found that the pointer's element type derives from Object.
    if (type->IsSharedPtr())
        return *static_cast<std::shared_ptr<Object>*>(object);
    return nullptr;
}

// Decides by type alone, without looking at the value. A null pointer field therefore still shows
// the entry, and OpenInCodeEditor then returns without doing anything.
bool OffersOpen(ReflectedTypeBase* type)
{
    if (ReflectedTypeBase::IsAssignable(Object::TypeOf(), type))
        return true;
    if (!type->IsSharedPtr())
        return false;
    const auto* pointer = static_cast<const ReflectedTypeSharedPtrBase*>(type);
    return ReflectedTypeBase::IsAssignable(Object::TypeOf(), pointer->GetElementType());
}

// The caller must have checked that the value's type is a Component, since the address is read as
// an Object. Nothing is drawn when the component has no game object or that object does not own
// it.
void DrawRemoveComponent(void* object)
{
    AssetDatabase* database = AssetDatabase::Get();
    if (!database)
        return;
    const std::shared_ptr<Component> component =
        std::dynamic_pointer_cast<Component>(database->FindSharedPtrFromRaw(static_cast<const Object*>(object)));
    const std::shared_ptr<GameObject> gameObject = component ? component->gameObject() : nullptr;
    if (!gameObject || !gameObject->OwnsComponent(component))
        return;
    std::string reason;
    const bool allowed = EditorUtils::CanRemoveComponent(gameObject, component, &reason);
    if (!allowed)
    {
        // A refused removal stays visible but greyed, so its reason can be shown. Both pushes
        // depend on allowed and are popped under the same condition, which keeps ImGui's stacks
        // balanced.
        ImGui::PushItemFlag(ImGuiItemFlags_Disabled, true);
        ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * 0.5f);
    }
    const bool chosen = ImGui::Selectable("remove component");
    if (!allowed)
    {
        // Popped before the tooltip is drawn, so its text is not faded like the entry.
        ImGui::PopStyleVar();
        ImGui::PopItemFlag();
        // A disabled item normally reports no hover; the flag lets the tooltip appear anyway.
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        {
            ImGui::BeginTooltip();
            ImGui::PushStyleColor(ImGuiCol_Text, 0xFF80FFFFu);
            ImGui::Text("%s", reason.c_str());
            ImGui::PopStyleColor();
            ImGui::EndTooltip();
        }
    }
    // The two local shared pointers keep the component and its game object alive for the length of
    // this call.
    if (chosen && allowed)
        EditorUtils::RemoveComponent(gameObject, component);
}

// Goes from value to owning object, to asset path, to system path, and gives up silently at the
// first step that yields nothing.
void OpenInCodeEditor(void* object, ReflectedTypeBase* type)
{
    AssetDatabase* database = AssetDatabase::Get();
    if (!database)
        return;
    const std::shared_ptr<Object> owner = ObjectOfValue(object, type, *database);
    if (!owner)
        return;
    const std::string_view assetPath = database->GetAssetFilePath(owner);
    if (assetPath.empty())
        return;
    std::string systemPath = database->AssetFilePathToSystemPath(assetPath);
    if (systemPath.empty())
        return;
    // One argument, never a shell line: the path's blanks and quotes reach the program as they are.
    Editor::CallApp("code", {std::move(systemPath)});
}
} // namespace

// Call this right after the row's widget: the popup attaches to the last item drawn. Of the menu's
// entries, paste alone fills in the returned flags.
ValueChangeInfo DrawPopupMenu(void* object, ReflectedTypeBase* type, std::string_view fieldName, const editor_utils::VarInfo& varInfo)
{
    ValueChangeInfo result;
    ImGui::PushID("context menu");
    // The address separates rows that have the same field name in different objects; otherwise
    // they would share one popup.
    ImGui::PushID(object);
    const std::string id(fieldName);
    if (ImGui::BeginPopupContextItem(id.c_str(), ImGuiPopupFlags_MouseButtonRight))
    {
        const bool readOnly = IsReadOnly();
        ImGui::Selectable(FormatString("%s (%s)", id.c_str(), type->GetName()).c_str(), false, ImGuiSelectableFlags_Disabled);
        // A row on a path without a root shows a copy: there is nothing stored to reset.
        if (!readOnly && varInfo.rootObject && ImGui::Selectable("reset"))
            editor_utils::undoable_actions::execute::ResetField(varInfo);
        // Copying leaves the value as it is, so it stays available in read-only sections.
        if (ImGui::Selectable("copy"))
            editor_utils::CopyVarInfoToClipboard(varInfo, object, type);
        if (!readOnly && ImGui::Selectable("paste"))
        {
            editor_utils::undoable_actions::execute::PasteVarInfoFromClipboard(varInfo, object, type);
            result = {true, true};
        }
        // This check is what allows DrawRemoveComponent to treat the address as an Object.
        if (ReflectedTypeBase::IsAssignable(Component::TypeOf(), type))
            DrawRemoveComponent(object);
        if (OffersOpen(type) && ImGui::Selectable("open in vscode"))
            OpenInCodeEditor(object, type);
        ImGui::EndPopup();
    }
    // The ids were pushed whether or not the popup is open, so they are popped outside the if.
    ImGui::PopID();
    ImGui::PopID();
    return result;
}

// enterPressed is set to true here but never to false, so the caller has to initialise it.
void DrawFilter(std::string& filter, bool& enterPressed)
{
    if (ImGui::IsWindowAppearing())
    {
        // Focus goes to the next widget submitted, so this must come before the InputText.
        ImGui::SetKeyboardFocusHere(0);
        filter.clear();
    }
    if (ImGui::InputText("filter", filter, ImGuiInputTextFlags_EnterReturnsTrue))
        enterPressed = true;
}

// The words may match in any order and may overlap. "col box" accepts "BoxCollider": "col" is
// found at 3 and "box" at 0. An empty filter is one empty word and accepts any text. Bytes outside
// A to Z are compared unchanged, so accented letters match in their own case only.
bool IsValidForFilter(std::string_view text, const std::string& filter)
{
    // Byte-wise lower case on both sides, without copies: this runs for every row of a list.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    const auto containsIgnoringCase = [text, lower](std::string_view word) {
        if (word.size() > text.size())
            return false;
        for (size_t start = 0; start + word.size() <= text.size(); ++start)
        {
            size_t i = 0;
            while (i < word.size() && lower(text[start + i]) == lower(word[i]))
                ++i;
            if (i == word.size())
                return true;
        }
        return false;
    };
    // Every space-separated word (empty ones too, which occur everywhere) must occur.
    std::string_view rest(filter);
    while (true)
    {
        // Without a further space, find gives npos and substr takes the whole rest, which is the
        // last word. A trailing space, as in "box ", leaves an empty last word, which matches.
        const size_t space = rest.find(' ');
        if (!containsIgnoringCase(rest.substr(0, space)))
            return false;
        if (space == std::string_view::npos)
            return true;
        rest.remove_prefix(space + 1);
    }
}
} // namespace InspectorUtils
