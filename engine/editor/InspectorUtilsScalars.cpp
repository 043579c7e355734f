// The inspector's row layout, commit rule and the scalar, boolean, colour and string editors.

#include "editor/InspectorUtils.h"

#include "core/Logging.h"
#include "editor/EditorUtils.h"
#include "editor/ImGuiStringInput.h"
#include "math/Color.h"
#include "serialization/FieldAttributes.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace InspectorUtils
{
namespace
{
// Chosen by exact type. A T that is not listed falls through to U64, the branch meant for
// uint64_t, so a new type needs its own branch here as well as a line in the instantiation list at
// the end.
template <class T>
constexpr ImGuiDataType kDataType = std::is_same_v<T, float>      ? ImGuiDataType_Float
                                    : std::is_same_v<T, double>   ? ImGuiDataType_Double
                                    : std::is_same_v<T, int8_t>   ? ImGuiDataType_S8
                                    : std::is_same_v<T, int16_t>  ? ImGuiDataType_S16
                                    : std::is_same_v<T, int32_t>  ? ImGuiDataType_S32
                                    : std::is_same_v<T, int64_t>  ? ImGuiDataType_S64
                                    : std::is_same_v<T, uint8_t>  ? ImGuiDataType_U8
                                    : std::is_same_v<T, uint16_t> ? ImGuiDataType_U16
                                    : std::is_same_v<T, uint32_t> ? ImGuiDataType_U32
                                                                  : ImGuiDataType_U64;

/// A change reported without its finish: recorded once its widget is no longer active.
struct PendingChange
{
    // A copy of the field's path, so the edit can be recorded after its row has stopped drawing.
    editor_utils::VarInfo varInfo;
    // The widget that was active when the change came in; 0 if none was, in which case the next
    // flush does not wait.
    ImGuiID activeId = 0;
    bool isPending = false;
};
// There is a single slot: GenericFieldChange flushes another widget's unfinished edit before it
// stores a new one.
PendingChange g_pending;
/// The widget whose last change was refused: its deactivation records nothing.
ImGuiID g_refusedId = 0;

template <class T>
bool AllFinite(const T* values, int components)
{
    // Integers have no infinities or NaN, so for them the loop is compiled out and the answer is
    // true.
    if constexpr (std::is_floating_point_v<T>)
        for (int i = 0; i < components; ++i)
            if (!std::isfinite(values[i]))
                return false;
    return true;
}

// All four bounds must equal the unclamped ones; a range that narrows just its float or just its
// integer pair counts as limited.
bool IsUnclamped(const RangeAttribute& range)
{
    const RangeAttribute unclamped = RangeAttribute::Unclamped();
    return range.min == unclamped.min && range.max == unclamped.max && range.minInt == unclamped.minInt &&
           range.maxInt == unclamped.maxInt;
}
} // namespace

// Reads the flags now in effect for coming items, not those of the last item drawn. Without an
// ImGui context the answer is false.
bool IsReadOnly() { return GImGui && (GImGui->CurrentItemFlags & ImGuiItemFlags_ReadOnly) != 0; }

// Draws the label, places the cursor for the widget and returns the widget's id. Call it directly
// before that widget, because the width set here applies to the next item. The id uses the raw
// label behind "##", which ImGui does not display.
std::string LabelPrefix(std::string_view label)
{
    // Width and position are taken before the text moves the cursor. With a width of 200, x at 10
    // and a spacing of 4, the widget starts at 10 + 100 + 4 = 114.
    const float width = ImGui::CalcItemWidth();
    const float x = ImGui::GetCursorPosX();
    const std::string text = editor_utils::BeautifyVarName(label);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::SameLine();
    ImGui::SetCursorPosX(x + width * 0.5f + ImGui::GetStyle().ItemInnerSpacing.x);
    ImGui::SetNextItemWidth(-1.0f);
    return "##" + std::string(label);
}

// Callers store the new value first, since both the notification and the recorded step concern the
// stored state. A finish may come without a change: a drag is often released in a later frame than
// its last movement.
void GenericFieldChange(const editor_utils::VarInfo& varInfo, bool isChanged, bool hasFinishedChanging)
{
    // A row on a path without a root edits a copy: its owner writes it back and reports.
    if (!varInfo.rootObject)
        return;
    if (isChanged)
    {
        EditorUtils::CallOnAfterDeserialize(varInfo.rootObject);
        if (!hasFinishedChanging)
        {
            // Another row's unfinished edit ends here: record it before this one takes over.
            if (g_pending.isPending && g_pending.activeId != ImGui::GetActiveID())
                FlushPendingFieldChange(true);
            g_pending = {varInfo, ImGui::GetActiveID(), true};
        }
    }
    if (hasFinishedChanging)
    {
        // The finish records the edit itself; a pending entry left here would be recorded a second
        // time by the next flush.
        g_pending = {};
        editor_utils::undoable_actions::execute::ApplyFieldChange(varInfo, nullptr);
    }
}

void FlushPendingFieldChange(bool force)
{
    if (!g_pending.isPending)
        return;
    // Unforced, the edit waits while its widget is still active, so a whole drag becomes one step.
    if (!force && GImGui && g_pending.activeId != 0 && ImGui::GetActiveID() == g_pending.activeId)
        return;
    // The path is taken out and the slot emptied before recording, so a nested call would find
    // nothing pending.
    const editor_utils::VarInfo varInfo = std::move(g_pending.varInfo);
    g_pending = {};
    editor_utils::undoable_actions::execute::ApplyFieldChange(varInfo, nullptr);
}

// Forgets the unfinished edit without recording it; the value already written to the field stays.
void DropPendingFieldChange()
{
    g_pending = {};
    g_refusedId = 0;
}

// One hundredth of the largest magnitude per pixel, with a floor of 0.01 for floating types and
// 0.1 for integers. The values 3 and -250 give 2.5; a lone integer 4 gives 0.04, raised to 0.1.
template <class T>
float ScalarDragSpeed(const T* values, int components)
{
    float largest = 0.0f;
    for (int i = 0; i < components; ++i)
        largest = std::max(largest, std::fabs(static_cast<float>(values[i])));
    const float minimum = std::is_floating_point_v<T> ? 0.01f : 0.1f;
    return std::max(largest / 100.0f, minimum);
}

// Returns false and leaves both outputs untouched when the range is unclamped. Floating types read
// min and max, integers minInt and maxInt.
template <class T>
bool ScalarLimits(const RangeAttribute& range, T& outMin, T& outMax)
{
    if (IsUnclamped(range))
        return false;
    if constexpr (std::is_floating_point_v<T>)
    {
        outMin = static_cast<T>(range.min);
        outMax = static_cast<T>(range.max);
    }
    else
    {
        // The integer bounds saturated into the type's own range.
        const auto saturate = [](int32_t value) {
            // A range of -5 to 300 becomes 0 to 255 for uint8_t. For 64-bit types the upper limit
            // is int64_t's maximum, because uint64_t's own maximum would turn negative in the cast
            // and fall below low.
            const int64_t low = std::is_signed_v<T> ? static_cast<int64_t>(std::numeric_limits<T>::min()) : 0;
            const int64_t high = sizeof(T) >= sizeof(int64_t) ? std::numeric_limits<int64_t>::max()
                                                               : static_cast<int64_t>(std::numeric_limits<T>::max());
            return static_cast<T>(std::clamp<int64_t>(value, low, high));
        };
        outMin = saturate(range.minInt);
        outMax = saturate(range.maxInt);
    }
    return true;
}

template <class T>
ValueChangeInfo DrawInspectorScalar(const ReflectedField* field, T* values, const std::string& fieldName,
                                    const editor_utils::VarInfo& varInfo, int components)
{
    const float speed = ScalarDragSpeed(values, components);
    RangeAttribute range = RangeAttribute::Unclamped();
    const char* format = nullptr;
    if (field)
        for (const FieldAttribute* attribute : field->attributes)
        {
            if (ReflectedTypeBase::IsAssignable(RangeAttribute::TypeOf(), attribute->GetType()))
                range = *static_cast<const RangeAttribute*>(attribute);
            else if (ReflectedTypeBase::IsAssignable(DisplayFormatAttribute::TypeOf(), attribute->GetType()))
            {
                const char* text = static_cast<const DisplayFormatAttribute*>(attribute)->format;
                // An empty format counts as none; null makes ImGui use its default for the data
                // type.
                format = text && *text ? text : nullptr;
            }
        }
    T min{};
    T max{};
    const bool limited = ScalarLimits(range, min, max);

    // Kept to undo a refused or read-only edit; the min keeps the copy within the four slots.
    T before[4] = {};
    std::copy(values, values + std::min(components, 4), before);
    const std::string label = LabelPrefix(fieldName);
    // A slider needs both ends, so an unclamped range gets a drag even if it asks for a slider.
    // NoRoundToFormat keeps the stored value from being rounded to the digits shown.
    bool changed = range.useSlider && limited
                       ? ImGui::SliderScalarN(label.c_str(), kDataType<T>, values, components, &min, &max, format,
                                              ImGuiSliderFlags_NoRoundToFormat)
                       : ImGui::DragScalarN(label.c_str(), kDataType<T>, values, components, speed, limited ? &min : nullptr,
                                            limited ? &max : nullptr, format, ImGuiSliderFlags_NoRoundToFormat);
    if (changed && !AllFinite(values, components))
    {
        std::copy(before, before + std::min(components, 4), values);
        LOG_WARNING("'%s' keeps its value: the entered number is not finite", fieldName.c_str());
        changed = false;
        // The widget still counts as edited when it is deactivated, so its id is remembered and
        // that finish can be dropped below. A later accepted change clears the id, and the finish
        // counts again.
        g_refusedId = ImGui::GetItemID();
    }
    else if (changed)
        g_refusedId = 0;
    bool finished = ImGui::IsItemDeactivatedAfterEdit();
    // ImGui's typed input of a drag reports an edit even while read-only: nothing is kept.
    if (IsReadOnly())
    {
        std::copy(before, before + std::min(components, 4), values);
        changed = false;
        finished = false;
    }
    // Handles a refusal and a deactivation in the same frame as well as in separate ones; the id
    // is used up once.
    if (finished && g_refusedId != 0 && g_refusedId == ImGui::GetItemID())
    {
        finished = false;
        g_refusedId = 0;
    }
    GenericFieldChange(varInfo, changed, finished);
    // Rows without a root depend on these flags, since GenericFieldChange returns early for them.
    return {changed, finished};
}

void DrawInspectorBool(bool& value, const std::string& fieldName, const editor_utils::VarInfo& varInfo)
{
    const bool before = value;
    bool clicked = ImGui::Checkbox(LabelPrefix(fieldName).c_str(), &value);
    if (clicked && IsReadOnly())
    {
        value = before;
        clicked = false;
    }
    GenericFieldChange(varInfo, clicked, clicked);
}

ValueChangeInfo DrawInspectorColor(Color& value, const std::string& fieldName, const editor_utils::VarInfo& varInfo)
{
    const Color before = value;
    constexpr ImGuiColorEditFlags flags =
        ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_AlphaPreviewHalf | ImGuiColorEditFlags_HDR | ImGuiColorEditFlags_Float;
    // ImGui reads and writes four floats starting at r, so the colour's components must lie next
    // to each other in memory.
    bool changed = ImGui::ColorEdit4(LabelPrefix(fieldName).c_str(), &value.r, flags);
    if (changed && IsReadOnly())
    {
        value = before;
        changed = false;
    }
    // Dragging can report a change in many frames but finishes once, when the widget is released.
    const bool finished = ImGui::IsItemDeactivatedAfterEdit() && !IsReadOnly();
    GenericFieldChange(varInfo, changed, finished);
    return {changed, finished};
}

void DrawInspectorString(std::string& value, const std::string& fieldName, const editor_utils::VarInfo& varInfo)
{
    // Read-only is passed to the widget itself, so no old text needs restoring. Typing reports
    // changes as it goes; the step is recorded when the box loses focus after an edit.
    const bool changed =
        ImGui::InputText(LabelPrefix(fieldName).c_str(), value, IsReadOnly() ? ImGuiInputTextFlags_ReadOnly : ImGuiInputTextFlags_None);
    GenericFieldChange(varInfo, changed, ImGui::IsItemDeactivatedAfterEdit());
}

// The templates are defined in this source file, so other files can link only to the types
// instantiated here.
#define QX_INSPECTOR_SCALAR(T)                                                                                                           \
    template ValueChangeInfo DrawInspectorScalar<T>(const ReflectedField*, T*, const std::string&, const editor_utils::VarInfo&, int); \
    template float ScalarDragSpeed<T>(const T*, int);                                                                                  \
    template bool ScalarLimits<T>(const RangeAttribute&, T&, T&);
QX_INSPECTOR_SCALAR(float)
QX_INSPECTOR_SCALAR(double)
QX_INSPECTOR_SCALAR(int8_t)
QX_INSPECTOR_SCALAR(int16_t)
QX_INSPECTOR_SCALAR(int32_t)
QX_INSPECTOR_SCALAR(int64_t)
QX_INSPECTOR_SCALAR(uint8_t)
QX_INSPECTOR_SCALAR(uint16_t)
QX_INSPECTOR_SCALAR(uint32_t)
QX_INSPECTOR_SCALAR(uint64_t)
#undef QX_INSPECTOR_SCALAR
} // namespace InspectorUtils
