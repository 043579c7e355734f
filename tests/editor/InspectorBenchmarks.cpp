// The cost of inspector rows against ImGui alone drawing the same widgets, one ImGui frame per
// iteration on a bare context: an open 200-entry enum combo filtered by "e" against its matching
// Selectables, a 1,000-key curve's row against PlotLines of 100 ready samples, and an inspector
// frame with an open vector of 1,000 floats against 1,000 labelled DragFloat rows.

#include "UiTestSupport.h"
#include "UndoableEditSupport.h"

#include "editor/InspectorUtils.h"
#include "editor/InspectorWindow.h"
#include "lighting/ParticleCurves.h"
#include "reflection/ReflectedTypeEnum.h"
#include "reflection/Reflection.h"
#include "serialization/TextSerializer.h"

#include <imgui_internal.h>

#include <functional>
#include <string>
#include <vector>

enum class BenchWide : int32_t
{
};

namespace
{
/// 200 entries; every other name holds an "e".
std::span<const EnumEntry> WideEntries()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (int i = 0; i < 200; ++i)
            list.push_back((i % 2 ? "Alpha" : "Zed") + std::to_string(i));
        return list;
    }();
    static const std::vector<EnumEntry> entries = [] {
        std::vector<EnumEntry> list;
        for (int i = 0; i < 200; ++i)
            list.push_back(EnumEntry{uint64_t(i), names[size_t(i)]});
        return list;
    }();
    return entries;
}

/// One frame of a 800 × height context drawing body in a full-size window "Bench".
void Frame(const std::function<void()>& body)
{
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("Bench", nullptr, ImGuiWindowFlags_NoDecoration);
    body();
    ImGui::End();
    ImGui::Render();
}

/// Opens the combo labelled label in the current window (the popup BeginCombo looks for).
void OpenCombo(const char* label)
{
    ImGui::OpenPopupEx(ImHashStr("##ComboPopup", 0, ImGui::GetID(label)), ImGuiPopupFlags_None);
}

} // namespace

namespace inspector_bench
{
class BenchVector : public Object
{
    REFLECTED_CLASS(BenchVector, Object)

public:
    std::vector<float> values = std::vector<float>(1000, 1.5f);
};
REFLECT_BEGIN(BenchVector)
REFLECT_FIELD(values);
REFLECT_END()
} // namespace inspector_bench
using inspector_bench::BenchVector;

TEST_CASE("An open 200-entry enum combo filtered by \"e\" against ImGui drawing its matching Selectables", "[editor][!benchmark]")
{
    qxtest::BareContext context;
    static ReflectedTypeEnum<BenchWide, false, false> type("BenchWide", &WideEntries);
    BenchWide value{};
    const editor_utils::VarInfo detached;
    bool open = true;
    const auto inspectorRow = [&] {
        if (open)
            OpenCombo("##wide");
        open = false;
        InspectorUtils::DrawInspectorEnum(&value, &type, "wide", detached);
    };
    Frame(inspectorRow);
    InspectorUtils::EnumNameFilter() = "e";
    Frame(inspectorRow);
    REQUIRE(GImGui->OpenPopupStack.Size == 1);
    BENCHMARK("DrawInspectorEnum, open, filter \"e\"") { Frame(inspectorRow); };
    CHECK(GImGui->OpenPopupStack.Size == 1);
    CHECK(InspectorUtils::EnumNameFilter() == "e");

    std::vector<std::string> matching;
    for (const EnumEntry& entry : WideEntries())
        if (std::string(entry.name).find('e') != std::string::npos)
            matching.emplace_back(entry.name);
    REQUIRE(matching.size() == 100);
    char filter[16] = "e";
    open = true;
    const auto plainRows = [&] {
        if (open)
            OpenCombo("##plain");
        open = false;
        if (ImGui::BeginCombo("##plain", "Zed0"))
        {
            ImGui::InputText("filter", filter, sizeof(filter));
            for (const std::string& name : matching)
                ImGui::Selectable(name.c_str(), false);
            ImGui::EndCombo();
        }
    };
    Frame(plainRows);
    BENCHMARK("ImGui: combo with the filter box and the 100 matching Selectables") { Frame(plainRows); };
}

TEST_CASE("A 1,000-key curve's row against PlotLines of 100 ready samples", "[editor][!benchmark]")
{
    qxtest::BareContext context;
    FloatCurve curve;
    for (int i = 0; i < 1000; ++i)
        curve.keyValues.push_back({float(i) * 0.001f, float(i % 7)});
    const editor_utils::VarInfo detached;
    const SkipSerializationHelper walker(false);
    Frame([&] { InspectorUtils::DrawInspectorFloatCurve(curve, "curve", detached, nullptr, walker); });
    BENCHMARK("DrawInspectorFloatCurve, 1,000 keys")
    {
        Frame([&] { InspectorUtils::DrawInspectorFloatCurve(curve, "curve", detached, nullptr, walker); });
    };
    float samples[InspectorUtils::kCurvePlotSamples];
    InspectorUtils::CurvePlotSamples(curve, samples);
    BENCHMARK("ImGui::PlotLines, 100 samples")
    {
        Frame([&] { ImGui::PlotLines("##curve", samples, InspectorUtils::kCurvePlotSamples); });
    };
}

TEST_CASE("An inspector frame with an open vector of 1,000 floats against 1,000 labelled DragFloat rows", "[editor][!benchmark]")
{
    undo_tests::EditWorkspace workspace("inspector-vector-bench");
    // Tall enough that every row is on screen and drawn in both.
    qxtest::BareContext context(ImVec2(800.0f, 24000.0f));
    const auto object = std::make_shared<BenchVector>();
    const auto inspector = [&] { InspectorWindow::DrawInspector(object); };
    Frame(inspector);
    // Opens the vector's node ("values" inside the root node "BenchVector").
    ImGuiWindow* window = ImGui::FindWindowByName("Bench");
    REQUIRE(window);
    window->StateStorage.SetInt(ImHashStr("values", 0, ImHashStr("BenchVector", 0, window->ID)), 1);
    InspectorUtils::SetDispatchRecording(true);
    Frame(inspector);
    const size_t rows = InspectorUtils::GetRecordedRows().size();
    InspectorUtils::SetDispatchRecording(false);
    REQUIRE(rows == 1002);
    BENCHMARK("InspectorWindow::DrawInspector, 1,000 float rows") { Frame(inspector); };

    std::vector<float> values(1000, 1.5f);
    std::vector<std::string> labels;
    for (int i = 0; i < 1000; ++i)
        labels.push_back(std::to_string(i));
    BENCHMARK("ImGui::DragFloat, 1,000 labelled rows")
    {
        Frame([&] {
            for (size_t i = 0; i < values.size(); ++i)
                ImGui::DragFloat(labels[i].c_str(), &values[i]);
        });
    };
}
