// The asset browser over a folder of 10,000 files: rebuilding the tree against listing the
// folder alone, and a frame of the window with the folder open (sorted every frame) against
// ImGui alone drawing 10,000 tree rows of the same labels.

#include "EditorTestSupport.h"
#include "UiTestSupport.h"

#include "editor/AssetBrowser.h"

#include <cstdio>

using namespace editor_tests;

namespace
{
constexpr int kFiles = 10000;

/// An editor run whose game folder holds kFiles asset files besides its scene.
struct ManyFilesRun
{
    ManyFilesRun()
        : run("asset-browser-benchmark")
    {
        fs::create_directories(run.folder.Path() / "game");
        char name[32];
        for (int i = 0; i < kFiles; ++i)
        {
            std::snprintf(name, sizeof(name), "game/f%05d.asset", i);
            std::ofstream(run.folder.Path() / name) << "GameObject$1: {}\n";
        }
        run.StartWithScene();
        browser = AssetBrowser::Get();
        REQUIRE(browser);
    }

    EditorRun run;
    AssetBrowser* browser = nullptr;
};
} // namespace

TEST_CASE("AssetBrowser::ReloadRoot over 10,000 files against listing them", "[editor][!benchmark]")
{
    ManyFilesRun r;
    r.browser->ReloadRoot();
    REQUIRE(r.browser->rootFolder->children.size() == 1);
    REQUIRE(r.browser->rootFolder->children[0]->children.size() == kFiles + 1);

    BENCHMARK("GetAllAssetFilePathsInAssetsFolder")
    {
        return r.run.database().GetAllAssetFilePathsInAssetsFolder("", true, false).size();
    };
    BENCHMARK("ReloadRoot")
    {
        r.browser->ReloadRoot();
        return r.browser->rootFolder->children.size();
    };
}

TEST_CASE("An asset browser frame over an open folder of 10,000 files against ImGui's tree rows", "[editor][!benchmark]")
{
    ManyFilesRun r;
    qxtest::BareContext bare(ImVec2(1280.0f, 720.0f));
    auto frame = [](const auto& draw) {
        ImGui::NewFrame();
        draw();
        ImGui::Render();
    };
    auto browserFrame = [&] { r.browser->Draw(); };
    // The top-level folder opens in its first frame and stays open.
    frame(browserFrame);
    frame(browserFrame);
    REQUIRE(r.browser->rootFolder->children[0]->uiTreeNodeIconIsOpened);

    std::vector<std::string> labels;
    for (const std::shared_ptr<AssetBrowser::FileOrFolder>& node : r.browser->rootFolder->children[0]->children)
        labels.push_back("* " + node->displayedName + "###" + node->displayedName);
    auto plainFrame = [&] {
        ImGui::Begin("AssetBrowser", nullptr, ImGuiWindowFlags_MenuBar);
        if (ImGui::TreeNodeEx("+ game###game", ImGuiTreeNodeFlags_DefaultOpen))
        {
            for (const std::string& label : labels)
                if (ImGui::TreeNodeEx(label.c_str(), ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_OpenOnDoubleClick))
                    ImGui::TreePop();
            ImGui::TreePop();
        }
        ImGui::End();
    };

    BENCHMARK("ImGui alone: 10,000 tree rows")
    {
        frame(plainFrame);
    };
    BENCHMARK("AssetBrowser::Draw, folder open")
    {
        frame(browserFrame);
    };
}
