// The inspector's rows of fields that point at other objects: shared pointers and asset
// references. A pointer is set from the "Select Object" list (a first click previews the
// object in the field, a second click on the same row keeps it as one undo step, the close
// button puts the old value back), by a drop of a dragged object, or to nullptr; a click on
// the object's name selects it. An asset reference edits the object its address names with
// the same row and stores the new address before the step is recorded, so the step, the
// saved file and the next re-read all hold it.
//
// The one open dialog remembers its field by path, not by address: a field whose object went
// away (deleted, another scene loaded while the dialog was open) gets its value back through
// the path at the start of the next pass, only while that path still names such a field.

#include "editor/InspectorUtils.h"

#include "assets/AssetDatabase.h"
#include "assets/AssetReferenceBase.h"
#include "core/StringUtils.h"
#include "editor/DragDropPayload.h"
#include "editor/Editor.h"
#include "editor/EditorAssetDatabase.h"
#include "editor/InspectorClassMenu.h"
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
/// The state of the one "Select Object" dialog of the process.
struct PickDialog
{
    /// A dialog is open and its choice not yet confirmed.
    bool resetToOriginal = false;
    /// The field's value when the dialog opened.
    std::shared_ptr<Object> originalObjectBeforeEditing;
    /// The address an asset reference held when its dialog opened.
    std::string originalReferencePath;
    /// The field whose dialog is open, and its type (a shared-pointer type, or the reference's).
    editor_utils::VarInfo field;
    ReflectedTypeBase* fieldType = nullptr;
    bool isReference = false;
    /// The ImGui id of the open popup.
    ImGuiID popupId = 0;
    /// The ImGui frame in which a field last drew the open dialog.
    int lastDrawnFrame = -1;
    std::string searchFilterString;
    std::string prevSelectedPath;
    int prevSelectedPathId = 0;
};
PickDialog g_dialog;

bool SamePath(const editor_utils::VarInfo& a, const editor_utils::VarInfo& b)
{
    if (a.rootObject != b.rootObject || a.path.size() != b.path.size())
        return false;
    for (size_t i = 0; i < a.path.size(); ++i)
    {
        const editor_utils::VarInfo::FieldName& x = a.path[i];
        const editor_utils::VarInfo::FieldName& y = b.path[i];
        if (x.isString != y.isString || (x.isString ? x.name != y.name : x.index != y.index))
            return false;
    }
    return true;
}

/// Forgets the open dialog's field and saved value (the filter stays).
void ForgetDialogField()
{
    g_dialog.resetToOriginal = false;
    g_dialog.originalObjectBeforeEditing.reset();
    g_dialog.originalReferencePath.clear();
    g_dialog.field = {};
    g_dialog.fieldType = nullptr;
    g_dialog.isReference = false;
    g_dialog.popupId = 0;
}

/// The object a drop of candidate would store in a field pointing at elementType; null when
/// the field does not take it.
std::shared_ptr<Object> DropCandidate(std::shared_ptr<Object> candidate, const ReflectedTypeBase* elementType)
{
    if (!candidate || !elementType)
        return nullptr;
    if (ReflectedTypeBase::IsAssignable(GameObject::TypeOf(), candidate->GetType()) &&
        ReflectedTypeBase::IsAssignable(Component::TypeOf(), elementType))
    {
        // A game object stands for its first component of the field's class.
        for (const std::shared_ptr<Component>& component : std::static_pointer_cast<GameObject>(candidate)->GetComponents())
            if (component && ReflectedTypeBase::IsAssignable(elementType, component->GetType()))
            {
                candidate = component;
                break;
            }
    }
    return ReflectedTypeBase::IsAssignable(elementType, candidate->GetType()) ? candidate : nullptr;
}

/// The pointer row; reference is the asset reference the row edits the object of (null for a
/// plain field), in which case nothing is recorded here: the reference row records.
ValueChangeInfo DrawPointerRow(std::shared_ptr<Object>& object, ReflectedTypeSharedPtrBase* type, const std::string& fieldName,
                               const editor_utils::VarInfo& varInfo, AssetReferenceBase* reference)
{
    ValueChangeInfo result;
    ReflectedTypeBase* elementType = type ? type->GetElementType() : nullptr;
    ImGui::PushID(fieldName.c_str());
    const std::string objectName = Object::GetDbgName(object, Object::TypeOf());
    LabelPrefix(fieldName);

    const bool readOnly = IsReadOnly();
    ImGui::BeginDisabled(readOnly);
    if (ImGui::SmallButton("@"))
        ImGui::OpenPopup("Select Object");
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::SmallButton(objectName.c_str()) && object)
        if (Editor* editor = Editor::Get())
            editor->SetSelectedObject(object);

    if (!readOnly && ImGui::BeginDragDropTarget())
    {
        const DragDropPayload* payload = DragDropPayload::GetFromImgui();
        const std::shared_ptr<Object> candidate = payload ? DropCandidate(payload->GetObject(), elementType) : nullptr;
        if (candidate && ImGui::AcceptDragDropPayload(DragDropPayload::ImguiPayloadType))
        {
            object = candidate;
            if (!reference)
                editor_utils::undoable_actions::execute::ApplyFieldChange(varInfo, nullptr);
            result.finishedChanging = true;
        }
        ImGui::EndDragDropTarget();
    }

    if (ImGui::IsItemHovered())
    {
        AssetDatabase* database = AssetDatabase::Get();
        const std::string_view uid = database && object ? database->GetAssetUID(object) : std::string_view();
        const std::string tip = !uid.empty() ? std::string(uid)
                                : object     ? objectName
                                             : FormatString("nullptr(%s)", elementType ? elementType->GetName() : "Object");
        ImGui::SetTooltip("%s", tip.c_str());
    }

    std::shared_ptr<Object> pending = object;
    ImGui::PushStyleColor(ImGuiCol_Text, 0xFFFFFFFFu);
    bool isOpen = true;
    const ImGuiID popupId = ImGui::GetID("Select Object");
    if (ImGui::IsPopupOpen(popupId, ImGuiPopupFlags_None))
        ImGui::SetNextWindowSize(ImVec2(500.0f, 400.0f), ImGuiCond_Appearing);
    if (ImGui::BeginPopupModal("Select Object", &isOpen, 0))
    {
        const std::shared_ptr<Object> before = object;
        const bool appearing = ImGui::IsWindowAppearing();
        if (!appearing && !(g_dialog.resetToOriginal && SamePath(g_dialog.field, varInfo)))
        {
            // Another field's dialog under the same id (its object went away and another one
            // took its place): it ends here and touches nothing.
            ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
            ImGui::PopStyleColor();
            ImGui::PopID();
            return result;
        }
        if (appearing)
        {
            ImGui::SetKeyboardFocusHere(0);
            ForgetDialogField();
            g_dialog.originalObjectBeforeEditing = object;
            g_dialog.originalReferencePath = reference ? reference->pathDescriptor : std::string();
            g_dialog.field = varInfo;
            g_dialog.fieldType = reference ? nullptr : type;
            g_dialog.isReference = reference != nullptr;
            g_dialog.popupId = popupId;
            g_dialog.prevSelectedPath.clear();
            g_dialog.prevSelectedPathId = 0;
            g_dialog.resetToOriginal = true;
        }
        g_dialog.lastDrawnFrame = ImGui::GetFrameCount();
        ImGui::InputText(LabelPrefix("name filter").c_str(), g_dialog.searchFilterString, ImGuiInputTextFlags_AutoSelectAll);
        ImGui::Separator();

        AssetDatabase::SearchFilter filter;
        filter.type = elementType;
        filter.fileNameMustContain = g_dialog.searchFilterString;
        AssetDatabase* database = AssetDatabase::Get();
        const std::vector<std::string> candidates = database ? database->FindAllAssetFullPaths(filter) : std::vector<std::string>();

        bool confirm = false;
        if (ImGui::Selectable("nullptr", g_dialog.prevSelectedPath == "nullptr", ImGuiSelectableFlags_DontClosePopups))
        {
            confirm = g_dialog.prevSelectedPath == "nullptr";
            g_dialog.prevSelectedPath = "nullptr";
            g_dialog.prevSelectedPathId = 0;
            pending = nullptr;
        }
        for (size_t i = 0; i < candidates.size(); ++i)
        {
            const int k = static_cast<int>(i) + 1;
            const std::string& address = candidates[i];
            ImGui::PushID(k);
            const bool selected = g_dialog.prevSelectedPathId == k && g_dialog.prevSelectedPath == address;
            if (ImGui::Selectable(address.c_str(), selected, ImGuiSelectableFlags_DontClosePopups))
            {
                confirm = selected;
                g_dialog.prevSelectedPath = address;
                g_dialog.prevSelectedPathId = k;
                pending = EditorAssetDatabase::Load(address, nullptr);
            }
            ImGui::PopID();
        }

        object = pending;
        if (confirm)
        {
            g_dialog.resetToOriginal = false;
            if (!reference)
                editor_utils::undoable_actions::execute::ApplyFieldChange(varInfo, nullptr);
            result.finishedChanging = true;
            ForgetDialogField();
            ImGui::CloseCurrentPopup();
        }
        result.valueChanged = object != before;
        ImGui::EndPopup();
    }
    else if (g_dialog.resetToOriginal && g_dialog.popupId == popupId && SamePath(g_dialog.field, varInfo))
    {
        // Closed without a confirmation: the value from before the dialog, unrecorded.
        object = g_dialog.originalObjectBeforeEditing;
        if (reference)
            reference->pathDescriptor = g_dialog.originalReferencePath;
        ForgetDialogField();
    }
    ImGui::PopStyleColor();
    ImGui::PopID();
    return result;
}
} // namespace

ValueChangeInfo DrawInspectorSharedPointer(std::shared_ptr<Object>& object, ReflectedTypeSharedPtrBase* type,
                                           const std::string& fieldName, const editor_utils::VarInfo& varInfo)
{
    return DrawPointerRow(object, type, fieldName, varInfo, nullptr);
}

ValueChangeInfo DrawInspectorAssetReference(AssetReferenceBase& reference, const std::string& fieldName,
                                            const editor_utils::VarInfo& varInfo)
{
    auto* sharedPtrType = static_cast<ReflectedTypeSharedPtrBase*>(reference.baseSharedPtrType);
    if (!sharedPtrType || !sharedPtrType->IsSharedPtr())
        return {};
    std::shared_ptr<Object> loaded =
        reference.pathDescriptor.empty() ? nullptr : EditorAssetDatabase::Load(reference.pathDescriptor, sharedPtrType->GetElementType());
    const ValueChangeInfo result = DrawPointerRow(loaded, sharedPtrType, fieldName, varInfo, &reference);
    if (result.valueChanged || result.finishedChanging)
    {
        AssetDatabase* database = AssetDatabase::Get();
        reference.pathDescriptor = database && loaded ? std::string(database->GetAssetUID(loaded)) : std::string();
    }
    // Recorded once the address is in place, so the step's after-state holds it.
    if (result.finishedChanging)
        editor_utils::undoable_actions::execute::ApplyFieldChange(varInfo, nullptr);
    return result;
}

void RestoreAbandonedPickDialog()
{
    if (!g_dialog.resetToOriginal || g_dialog.lastDrawnFrame >= ImGui::GetFrameCount() - 1)
        return;
    void* variable = nullptr;
    ReflectedTypeBase* variableType = nullptr;
    editor_utils::GetVariableAndType(g_dialog.field, variable, variableType);
    if (variable && g_dialog.isReference && ReflectedTypeBase::IsAssignable(AssetReferenceBase::TypeOf(), variableType))
        static_cast<AssetReferenceBase*>(variable)->pathDescriptor = g_dialog.originalReferencePath;
    else if (variable && !g_dialog.isReference && variableType == g_dialog.fieldType)
        *static_cast<std::shared_ptr<Object>*>(variable) = g_dialog.originalObjectBeforeEditing;
    // A popup left open by a field no longer drawn must not take over the next field's value.
    if (ImGuiContext* g = GImGui)
        for (int i = 0; i < g->OpenPopupStack.Size; ++i)
            if (g->OpenPopupStack[i].PopupId == g_dialog.popupId)
            {
                ImGui::ClosePopupToLevel(i, false);
                break;
            }
    ForgetDialogField();
}

void ResetPickersAndFilters()
{
    g_dialog = PickDialog();
    ResetClassMenuFilters();
}
} // namespace InspectorUtils
