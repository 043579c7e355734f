// The outliner's cost per frame: a 1,000-object tree drawn by OutlinerWindow, every node open,
// against Dear ImGui alone drawing the same 1,000 tree nodes, in a display tall enough that no
// node is clipped.

#include "UiTestSupport.h"

#include "editor/OutlinerWindow.h"
#include "scene/GameObject.h"

#include <catch2/catch.hpp>
#include <imgui_internal.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kRoots = 10;
constexpr int kChildrenPerRoot = 99;
constexpr ImGuiTreeNodeFlags kFlags = ImGuiTreeNodeFlags_OpenOnDoubleClick | ImGuiTreeNodeFlags_OpenOnArrow;

/// One frame of the display, whose content draw builds inside one window as tall as it.
template <class Draw>
void Frame(const Draw& draw)
{
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("Outliner");
    draw();
    ImGui::End();
    ImGui::Render();
}
} // namespace

TEST_CASE("Outliner: a frame of a 1,000-object open tree against ImGui alone drawing 1,000 nodes",
          "[editor][!benchmark]")
{
    qxtest::BareContext bare(ImVec2(800.0f, 24000.0f));
    std::vector<std::shared_ptr<GameObject>> roots;
    for (int r = 0; r < kRoots; ++r)
    {
        auto root = std::make_shared<GameObject>();
        root->tag = "group " + std::to_string(r);
        for (int c = 0; c < kChildrenPerRoot; ++c)
        {
            auto child = std::make_shared<GameObject>();
            child->tag = "object " + std::to_string(r * kChildrenPerRoot + c);
            child->SetParent(root);
        }
        roots.push_back(std::move(root));
    }
    OutlinerWindow outliner;
    const auto drawOutliner = [&] {
        for (const std::shared_ptr<GameObject>& root : roots)
            outliner.DrawGameObjectTree(root);
    };
    const auto drawImGui = [] {
        char label[32];
        for (int r = 0; r < kRoots; ++r)
        {
            ImGui::PushID(r);
            std::snprintf(label, sizeof(label), "group %d###", r);
            if (ImGui::TreeNodeEx(label, kFlags))
            {
                for (int c = 0; c < kChildrenPerRoot; ++c)
                {
                    ImGui::PushID(c);
                    std::snprintf(label, sizeof(label), "object %d###", r * kChildrenPerRoot + c);
                    if (ImGui::TreeNodeEx(label, kFlags | ImGuiTreeNodeFlags_Leaf))
                        ImGui::TreePop();
                    ImGui::PopID();
                }
                ImGui::TreePop();
            }
            ImGui::PopID();
        }
    };

    // Every group open, as the user left them.
    Frame(drawOutliner);
    Frame(drawImGui);
    ImGuiWindow* window = ImGui::FindWindowByName("Outliner");
    REQUIRE(window);
    for (int r = 0; r < kRoots; ++r)
    {
        const void* pointer = roots[size_t(r)].get();
        window->StateStorage.SetInt(ImHashStr("###", 0, ImHashData(&pointer, sizeof(pointer), window->ID)), 1);
        window->StateStorage.SetInt(ImHashStr("###", 0, ImHashData(&r, sizeof(r), window->ID)), 1);
    }
    // Both draw every node: the window's content (measured in the frame after) holds 1,000 rows.
    Frame(drawOutliner);
    Frame(drawOutliner);
    const float outlinerHeight = window->ContentSize.y;
    Frame(drawImGui);
    Frame(drawImGui);
    CHECK(window->ContentSize.y == Approx(outlinerHeight));
    CHECK(outlinerHeight > 1000.0f * ImGui::GetTextLineHeight());

    BENCHMARK("outliner, 1,000 objects")
    {
        Frame(drawOutliner);
        return ImGui::GetDrawData()->TotalVtxCount;
    };
    BENCHMARK("ImGui alone, 1,000 tree nodes")
    {
        Frame(drawImGui);
        return ImGui::GetDrawData()->TotalVtxCount;
    };
}
