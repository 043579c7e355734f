// The inspector's rows of growable arrays and of the Transform component.

#include "editor/InspectorUtils.h"

#include "core/Logging.h"
#include "math/Quaternion.h"
#include "math/Vector3.h"
#include "reflection/ReflectedTypeStdVector.h"
#include "scene/Transform.h"
#include "serialization/TextSerializer.h"

#include <imgui.h>

#include <algorithm>
#include <climits>

namespace InspectorUtils
{
namespace
{
constexpr float kDegreesPerRadian = 57.295776f;
constexpr float kRadiansPerDegree = 0.017453292f;

/// Draws a copy of one of the transform's vectors as the row name through the dispatch, on a
/// path without a root so that the row itself records nothing: the caller writes the copy back
/// and reports on the transform's own path.
ValueChangeInfo DrawTransformRow(qx::Vector3& copy, const char* name, const SkipSerializationHelper& skipSerializationHelper)
{
    return DrawInspector(&copy, qx::Vector3::TypeOf(), nullptr, editor_utils::VarInfo().Child(name),
                         skipSerializationHelper.GetChild(name), true, {});
}

/// Reports a row's change on the transform's path. A drag ends in a frame without a change of
/// its own: the finish is reported too, or the edit would wait for the next pending flush.
void ReportTransformRow(const editor_utils::VarInfo& varInfo, const char* name, const ValueChangeInfo& change)
{
    if (change.valueChanged || change.finishedChanging)
        GenericFieldChange(varInfo.Child(name), change.valueChanged, change.finishedChanging);
}
} // namespace

void DrawInspectorQxVector(void* object, ReflectedTypeStdVectorBase* type, const std::string& fieldName,
                           const editor_utils::VarInfo& varInfo, const SkipSerializationHelper& prevSerializationInfo)
{
    if (!ImGui::TreeNode(fieldName.c_str()))
        return;
    size_t count = type->GetCount(object);
    int size = static_cast<int>(std::min<size_t>(count, INT_MAX));
    const bool readOnly = IsReadOnly();
    // Applied on Enter (or a step button), not per keystroke: typing "12" over "3" would first
    // cut the array to one element.
    const ImGuiInputTextFlags flags = ImGuiInputTextFlags_EnterReturnsTrue | (readOnly ? ImGuiInputTextFlags_ReadOnly : 0);
    if (ImGui::InputInt(LabelPrefix("size").c_str(), &size, 1, 100, flags) && !readOnly)
    {
        const int newSize = std::max(size, 0);
        if (newSize > kMaxVectorSizeInput)
            LOG_WARNING("'%s' keeps its %zu elements: %d is more than %d", fieldName.c_str(), count, newSize, kMaxVectorSizeInput);
        else if (static_cast<size_t>(newSize) != count)
        {
            type->Resize(object, static_cast<size_t>(newSize));
            editor_utils::undoable_actions::execute::ApplyFieldChange(varInfo, nullptr);
            count = type->GetCount(object);
        }
    }
    ReflectedTypeBase* elementType = type->GetElementType();
    // One path for all elements, its last step moved along (a copy per row costs more than the row).
    editor_utils::VarInfo elementPath = varInfo.Child(0);
    for (size_t i = 0; i < count; ++i)
    {
        const int index = static_cast<int>(i);
        elementPath.path.back().index = index;
        DrawInspector(type->GetElement(object, i), elementType, nullptr, elementPath, prevSerializationInfo.GetChild(index), true, {});
    }
    ImGui::TreePop();
}

void DrawInspectorTransform(Transform& object, const editor_utils::VarInfo& varInfo, const SkipSerializationHelper& skipSerializationHelper)
{
    ImGui::SetNextItemOpen(true, ImGuiCond_Once);
    const bool isOpen = ImGui::TreeNode("Transform");
    DrawPopupMenu(&object, Transform::TypeOf(), "Transform", varInfo);
    if (!isOpen)
        return;

    const qx::Matrix4& local = object.localMatrix;
    qx::Vector3 position =
        object.hasEditorOnlyData ? object.editorOnlyPosition : qx::Vector3(local(0, 3), local(1, 3), local(2, 3));
    const ValueChangeInfo positionChange = DrawTransformRow(position, "pos", skipSerializationHelper);
    if (positionChange.valueChanged)
        object.SetLocalPosition(position);
    ReportTransformRow(varInfo, "pos", positionChange);

    qx::Vector3 degrees = (object.hasEditorOnlyData ? object.editorOnlyEuler : object.GetLocalEulerAngles()) * kDegreesPerRadian;
    const ValueChangeInfo rotationChange = DrawTransformRow(degrees, "euler", skipSerializationHelper);
    if (rotationChange.valueChanged)
    {
        const qx::Vector3 radians = degrees * kRadiansPerDegree;
        // Setting the rotation drops the editor-only values; the typed angles keep them.
        const bool hadEditorOnlyData = object.hasEditorOnlyData;
        object.SetLocalRotation(qx::Quaternion::FromEulerAngles(radians));
        object.editorOnlyEuler = radians;
        object.hasEditorOnlyEuler = true;
        object.hasEditorOnlyData = hadEditorOnlyData;
    }
    ReportTransformRow(varInfo, "euler", rotationChange);

    qx::Vector3 scale = object.hasEditorOnlyData ? object.editorOnlyScale : object.localScale;
    const ValueChangeInfo scaleChange = DrawTransformRow(scale, "scale", skipSerializationHelper);
    if (scaleChange.valueChanged)
        object.SetLocalScale(scale);
    ReportTransformRow(varInfo, "scale", scaleChange);
    ImGui::TreePop();
}
} // namespace InspectorUtils
