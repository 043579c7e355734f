// The inspector's curve rows: a float curve's line plot and its "Edit Curve" popup over the
// curve-editor layer, and a colour curve's gradient bar.

#include "editor/InspectorUtils.h"

#include "lighting/ParticleCurves.h"
#include "reflection/ReflectedTypeBase.h"
#include "serialization/FieldAttributes.h"

#include <qx/curveedit/CurveEdit.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <vector>

namespace InspectorUtils
{
namespace
{
/// The view of the curve whose popup is open.
CurveEditContext g_editContext;
/// The keys read as points for the curve editor; kept to spare a buffer per frame.
std::vector<ImVec2> g_points;

/// The editor's view of one FloatCurve: its keys as points, one undoable edit per gesture.
class CurveDelegate final : public qx::curveedit::Delegate
{
public:
    CurveDelegate(FloatCurve& inCurve, CurveEditContext& inContext, bool& outEdited, bool& outFinishedEditing)
        : m_curve(inCurve)
        , m_context(inContext)
        , m_edited(outEdited)
        , m_finishedEditing(outFinishedEditing)
    {
    }

    size_t GetCurveCount() override { return 1; }
    qx::curveedit::CurveType GetCurveType(size_t /*curveIndex*/) const override { return qx::curveedit::CurveLinear; }
    ImVec2& GetMin() override { return m_context.min; }
    ImVec2& GetMax() override { return m_context.max; }
    ImVec2 GetHardMin() override { return m_context.hardMin; }
    ImVec2 GetHardMax() override { return m_context.hardMax; }
    size_t GetPointCount(size_t /*curveIndex*/) override { return m_curve.keyValues.size(); }
    uint32_t GetCurveColor(size_t /*curveIndex*/) override { return 0xFFFFFFFFu; }
    const ImVec2* GetPoints(size_t /*curveIndex*/) override
    {
        g_points.clear();
        for (const FloatCurveKeyValue& keyValue : m_curve.keyValues)
            g_points.emplace_back(keyValue.key, keyValue.value);
        return g_points.data();
    }
    /// Moves the key; keys keep their indices while the gesture runs.
    int EditPoint(size_t /*curveIndex*/, int pointIndex, ImVec2 value) override
    {
        if (pointIndex < 0 || static_cast<size_t>(pointIndex) >= m_curve.keyValues.size())
            return pointIndex;
        m_curve.keyValues[static_cast<size_t>(pointIndex)] = {value.x, value.y};
        m_edited = true;
        return pointIndex;
    }
    /// Inserts the key before the first greater key.
    void AddPoint(size_t /*curveIndex*/, ImVec2 value) override
    {
        const auto at = std::find_if(m_curve.keyValues.begin(), m_curve.keyValues.end(),
                                     [&](const FloatCurveKeyValue& keyValue) { return keyValue.key > value.x; });
        m_curve.keyValues.insert(at, FloatCurveKeyValue{value.x, value.y});
        m_edited = true;
    }
    void DeletePoint(size_t /*curveIndex*/, int pointIndex) override
    {
        if (pointIndex >= 0 && static_cast<size_t>(pointIndex) < m_curve.keyValues.size())
            m_curve.keyValues.erase(m_curve.keyValues.begin() + pointIndex);
    }
    /// The gesture ended: the keys go back into key order before the edit is recorded, since
    /// evaluation and the plot scan them in stored order.
    void EndEdit() override
    {
        std::stable_sort(m_curve.keyValues.begin(), m_curve.keyValues.end(),
                         [](const FloatCurveKeyValue& a, const FloatCurveKeyValue& b) { return a.key < b.key; });
        m_finishedEditing = true;
    }

private:
    FloatCurve& m_curve;
    CurveEditContext& m_context;
    bool& m_edited;
    bool& m_finishedEditing;
};
} // namespace

CurveEditContext CurveEditView(const FloatCurve& curve, const ReflectedField* field)
{
    CurveEditContext view;
    view.hardMin = ImVec2(-FLT_MAX, -FLT_MAX);
    view.hardMax = ImVec2(FLT_MAX, FLT_MAX);
    // The points and the origin.
    view.min = ImVec2(0.0f, 0.0f);
    view.max = ImVec2(0.0f, 0.0f);
    for (const FloatCurveKeyValue& keyValue : curve.keyValues)
    {
        view.min = ImVec2(std::min(view.min.x, keyValue.key), std::min(view.min.y, keyValue.value));
        view.max = ImVec2(std::max(view.max.x, keyValue.key), std::max(view.max.y, keyValue.value));
    }
    if (view.max.x == view.min.x)
    {
        view.min.x -= 0.1f;
        view.max.x += 0.1f;
    }
    if (view.max.y == view.min.y)
    {
        view.min.y -= 0.1f;
        view.max.y += 0.1f;
    }
    if (field)
        for (const FieldAttribute* attribute : field->attributes)
        {
            if (!ReflectedTypeBase::IsAssignable(FloatCurveRangeAttribute::TypeOf(), attribute->GetType()))
                continue;
            const auto* range = static_cast<const FloatCurveRangeAttribute*>(attribute);
            view.hardMin = ImVec2(range->keyRange.min, range->valueRange.min);
            view.hardMax = ImVec2(range->keyRange.max, range->valueRange.max);
            if (range->keyRange.min > -FLT_MAX)
                view.min.x = range->keyRange.min;
            if (range->keyRange.max < FLT_MAX)
                view.max.x = range->keyRange.max;
            if (range->valueRange.min > -FLT_MAX)
                view.min.y = range->valueRange.min;
            if (range->valueRange.max < FLT_MAX)
                view.max.y = range->valueRange.max;
            break;
        }
    const ImVec2 margin((view.max.x - view.min.x) * 0.05f, (view.max.y - view.min.y) * 0.05f);
    view.min = ImVec2(view.min.x - margin.x, view.min.y - margin.y);
    view.max = ImVec2(view.max.x + margin.x, view.max.y + margin.y);
    return view;
}

void CurvePlotSamples(const FloatCurve& curve, float (&outSamples)[kCurvePlotSamples])
{
    const std::vector<FloatCurveKeyValue>& keys = curve.keyValues;
    if (keys.empty())
    {
        std::fill(std::begin(outSamples), std::end(outSamples), 0.0f);
        return;
    }
    // The last sample lies at 99 % of the key span.
    const float first = keys.front().key;
    const float span = keys.back().key - first;
    const auto sampleAt = [&](int i) { return first + static_cast<float>(i) / static_cast<float>(kCurvePlotSamples) * span; };
    bool ascending = first == first;
    for (size_t k = 1; k < keys.size() && ascending; ++k)
        ascending = keys[k].key >= keys[k - 1].key;
    if (!ascending)
    {
        for (int i = 0; i < kCurvePlotSamples; ++i)
            outSamples[i] = curve.Evaluate(sampleAt(i));
        return;
    }
    // Keys in ascending order: the samples rise too, so one walk over the keys finds each
    // sample's first greater key, where Evaluate would scan from the start every time.
    size_t next = 0;
    for (int i = 0; i < kCurvePlotSamples; ++i)
    {
        const float t = sampleAt(i);
        while (next < keys.size() && !(keys[next].key > t))
            ++next;
        if (next == 0 || next == keys.size())
        {
            outSamples[i] = next == 0 ? keys.front().value : keys.back().value;
            continue;
        }
        const FloatCurveKeyValue& a = keys[next - 1];
        const FloatCurveKeyValue& b = keys[next];
        outSamples[i] = a.value + (b.value - a.value) * std::clamp((t - a.key) / (b.key - a.key), 0.0f, 1.0f);
    }
}

bool DrawCurve(const std::string& label, const FloatCurve& curve)
{
    float samples[kCurvePlotSamples];
    CurvePlotSamples(curve, samples);
    ImGui::PlotLines(label.c_str(), samples, kCurvePlotSamples, 0, nullptr, FLT_MAX, FLT_MAX, ImVec2(0.0f, 0.0f));
    return ImGui::IsItemClicked(ImGuiMouseButton_Left);
}

bool DrawGradient(const std::string& label, const ColorCurve& curve)
{
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems)
        return false;
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImGuiID id = window->GetID(label.c_str());
    const ImVec2 size(ImGui::CalcItemWidth(), ImGui::CalcTextSize(label.c_str(), nullptr, true).y + style.FramePadding.y * 2.0f);
    const ImVec2 topLeft = window->DC.CursorPos;
    const ImRect bar(topLeft, ImVec2(topLeft.x + size.x, topLeft.y + size.y));
    ImGui::ItemSize(size, style.FramePadding.y);
    if (!ImGui::ItemAdd(bar, id))
        return false;
    const bool hovered = ImGui::ItemHoverable(bar, id);

    const std::vector<ColorCurveKeyValue>& keys = curve.keyValues;
    if (keys.size() >= 2)
    {
        const float first = keys.front().key;
        const float span = keys.back().key - first;
        // Keys all at one place share the left edge.
        const auto xOf = [&](float key) {
            const float t = span != 0.0f ? std::clamp((key - first) / span, 0.0f, 1.0f) : 0.0f;
            return bar.Min.x + bar.GetWidth() * t;
        };
        ImDrawList* drawList = window->DrawList;
        for (size_t i = 0; i + 1 < keys.size(); ++i)
        {
            const Color& a = keys[i].value;
            const Color& b = keys[i + 1].value;
            const ImU32 left = ImGui::ColorConvertFloat4ToU32(ImVec4(a.r, a.g, a.b, a.a));
            const ImU32 right = ImGui::ColorConvertFloat4ToU32(ImVec4(b.r, b.g, b.b, b.a));
            drawList->AddRectFilledMultiColor(ImVec2(xOf(keys[i].key), bar.Min.y), ImVec2(xOf(keys[i + 1].key), bar.Max.y), left, right,
                                              right, left);
        }
    }
    return hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left);
}

void DrawInspectorFloatCurve(FloatCurve& object, const std::string& fieldName, const editor_utils::VarInfo& varInfo,
                             const ReflectedField* field, const SkipSerializationHelper& /*skipSerializationHelper*/)
{
    const ImGuiID curveId = ImGui::GetID(&object);
    ImGui::PushID(&object);
    bool edited = false;
    bool finishedEditing = false;
    if (DrawCurve(LabelPrefix(fieldName), object))
    {
        // The popup's top-right corner at the mouse, on its first frame only.
        ImGui::SetNextWindowSize(ImVec2(500.0f, 300.0f), ImGuiCond_Always);
        ImGui::SetNextWindowPos(ImGui::GetIO().MousePos, ImGuiCond_Always, ImVec2(1.0f, 0.0f));
        ImGui::OpenPopup("Edit Curve");
        g_editContext = CurveEditView(object, field);
        g_editContext.id = curveId;
    }
    // A plain popup, which a click outside closes.
    ImGui::PushStyleColor(ImGuiCol_ModalWindowDimBg, 0u);
    if (ImGui::BeginPopup("Edit Curve", ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings))
    {
        CurveDelegate delegate(object, g_editContext, edited, finishedEditing);
        qx::curveedit::Edit(delegate, ImGui::GetContentRegionAvail(), curveId, nullptr, nullptr);
        ImGui::EndPopup();
        GenericFieldChange(varInfo, edited, finishedEditing);
    }
    ImGui::PopStyleColor();
    ImGui::PopID();
}

void DrawInspectorColorCurve(ColorCurve& object, const std::string& fieldName, const editor_utils::VarInfo& /*varInfo*/,
                             const SkipSerializationHelper& /*skipSerializationHelper*/)
{
    DrawGradient(LabelPrefix(fieldName), object);
}
} // namespace InspectorUtils
