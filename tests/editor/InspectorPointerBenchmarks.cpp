// The inspector's pick lists: "Add Component" opened over every registered type against a
// plain case-insensitive sort of the component classes and a loop of selectable rows, and the
// "Select Object" dialog over 10,000 addresses against 10,000 plain selectable rows.

#include "EditorTestSupport.h"
#include "UiTestSupport.h"

#include "core/StringUtils.h"
#include "editor/InspectorClassMenu.h"
#include "editor/InspectorUtils.h"
#include "reflection/GetReflectedType.h"
#include "reflection/ReflectedTypeSharedPtr.h"
#include "scene/GameObject.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

using namespace editor_tests;

namespace
{
// One number serves three places: the entries written to the file, the lower bound on the search
// result and the size named in the benchmark titles.
constexpr int kAddresses = 10000;

// Runs draw inside one fixed window and closes the ImGui frame, so both sides of a comparison pay
// the same window cost. ImGui::Render builds the draw data, but nothing here hands it to a
// renderer.
void Frame(const std::function<void()>& draw)
{
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(10.0f, 10.0f));
    ImGui::SetNextWindowSize(ImVec2(600.0f, 500.0f));
    ImGui::Begin("Rows");
    draw();
    ImGui::End();
    ImGui::Render();
}
} // namespace

TEST_CASE("Add Component opened over every registered type against a plain sort and rows", "[editor][!benchmark]")
{
    EditorRun run("add-component-benchmark");
    run.StartWithScene();
    // Declared after run, so it is destroyed before it.
    qxtest::BareContext bare(ImVec2(1280.0f, 720.0f));
    const std::vector<ReflectedTypeBase*> components = InspectorUtils::ClassMenuCandidates(InspectorUtils::ClassMenu::AddComponent);
    REQUIRE(components.size() > 10);

    // Each frame opens the menu anew, so each one lists and sorts the classes.
    BENCHMARK("Add Component menu, opened")
    {
        Frame([] {
            ImGui::OpenPopup("AddComponent");
            if (ImGui::BeginPopup("AddComponent"))
            {
                InspectorUtils::DrawClassMenuRows(InspectorUtils::ClassMenu::AddComponent, true);
                // Closing the popup in the frame that opened it makes the next OpenPopup a fresh
                // opening. Left open, later frames would measure a menu that is already up.
                ImGui::CloseCurrentPopup();
                ImGui::EndPopup();
            }
        });
    };
    BENCHMARK("CompareI sort and selectable rows")
    {
        Frame([&] {
            ImGui::OpenPopup("Plain");
            if (ImGui::BeginPopup("Plain"))
            {
                // Sorting a copy gives each pass the same starting order. Sorting components in
                // place would hand every later pass a list that is already sorted.
                std::vector<ReflectedTypeBase*> sorted = components;
                std::sort(sorted.begin(), sorted.end(), [](const ReflectedTypeBase* a, const ReflectedTypeBase* b) {
                    return qx::string_utils::CompareI(a->GetName(), b->GetName()) < 0;
                });
                for (const ReflectedTypeBase* type : sorted)
                    ImGui::Selectable(type->GetName(), false);
                ImGui::CloseCurrentPopup();
                ImGui::EndPopup();
            }
        });
    };
}

TEST_CASE("The Select Object dialog over 10,000 addresses against 10,000 plain rows", "[editor][!benchmark]")
{
    EditorRun run("select-object-benchmark");
    {
        // The inner block ends the stream's life, which flushes and closes the file before the run
        // starts and reads the folder.
        std::ofstream out(run.folder.Path() / "game/many.asset");
        for (int i = 0; i < kAddresses; ++i)
            out << "GameObject$" << i << ":\n  tag: g" << i << "\n";
    }
    run.StartWithScene();
    qxtest::BareContext bare(ImVec2(1280.0f, 720.0f));
    AssetDatabase::SearchFilter filter;
    filter.type = GameObject::TypeOf();
    std::vector<std::string> addresses = run.database().FindAllAssetFullPaths(filter);
    // At least, not exactly: other assets of the run may hold game objects too.
    REQUIRE(addresses.size() >= size_t(kAddresses));

    std::shared_ptr<Object> field;
    auto* type = static_cast<ReflectedTypeSharedPtrBase*>(GetReflectedType<std::shared_ptr<GameObject>>());
    const editor_utils::VarInfo path;
    // Popup IDs depend on the ID stack, so the popup is opened under the pushed "target" to match
    // the ID the row's dialog uses. This happens once; the benchmark frames below draw the dialog
    // that is already open.
    Frame([&] {
        ImGui::PushID("target");
        ImGui::OpenPopup("Select Object");
        ImGui::PopID();
        InspectorUtils::DrawInspectorSharedPointer(field, type, "target", path);
    });
    BENCHMARK("Select Object dialog, 10,000 addresses")
    {
        Frame([&] { InspectorUtils::DrawInspectorSharedPointer(field, type, "target", path); });
    };
    BENCHMARK("10,000 plain selectable rows")
    {
        Frame([&] {
            ImGui::SetNextWindowSize(ImVec2(500.0f, 400.0f), ImGuiCond_Appearing);
            ImGui::OpenPopup("Plain");
            if (ImGui::BeginPopupModal("Plain", nullptr, 0))
            {
                for (size_t i = 0; i < addresses.size(); ++i)
                {
                    ImGui::PushID(int(i) + 1);
                    // DontClosePopups matches a list that stays open on a click, and the index
                    // pushed as ID keeps rows apart even if two addresses were equal.
                    ImGui::Selectable(addresses[i].c_str(), false, ImGuiSelectableFlags_DontClosePopups);
                    ImGui::PopID();
                }
                ImGui::EndPopup();
            }
        });
    };
    // No row was clicked, so drawing the dialog must have left the field empty.
    CHECK_FALSE(field);
}
