// The UI test system in an engine run: it drives the editor's own ImGui frames, its windows
// are editor windows, and the configuration picks its speed.

#include "EditorTestSupport.h"
#include "TestGl.h"

#include "builtin/ImGuiTestSystem.h"
#include "editor/EditorLayout.h"
#include "editor/EditorUIImpl.h"
#include "render/RenderBackend.h"

#include <SDL_video.h>
#include <gfx/gfx.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace
{
using editor_tests::EditorRun;
using editor_tests::RunningTestEngine;
using editor_tests::RunningUI;
using editor_tests::RunUiTest;

} // namespace

TEST_CASE("UI test system in the editor: the menu opens windows, its own windows start hidden", "[editor]")
{
    // Catch runs the test case from the top for each section, so each one gets a fresh editor with
    // its windows in their starting state.
    EditorRun run("ui-tests", {"imguiFastTestEngineSpeed=true"});
    run.StartWithScene();
    EditorUIImpl& ui = RunningUI();
    CHECK(RunningTestEngine().GetIO().ConfigRunSpeed == qx::uitest::RunSpeed::Fast);
    CHECK(RunningTestEngine().IsStarted());

    SECTION("\"Debug Vars\" opened from the \"Windows\" menu")
    {
        // If the window were enabled from the start, the check after the click would say nothing
        // about the menu.
        REQUIRE_FALSE(ui.FindWindow("Debug Vars")->isEnabled);
        CHECK(RunUiTest(run, [](qx::uitest::TestContext& ctx) {
            ctx.MenuAction(qx::uitest::MenuActions::Click, "##MainMenuBar/Windows/Debug Vars");
        }) == qx::uitest::TestStatus::Success);
        CHECK(ui.FindWindow("Debug Vars")->isEnabled);
        // The click only enables the window; a further frame makes sure that it has been drawn
        // before ImGui is asked for it.
        run.Frame();
        // The editor knows the window as "Debug Vars", while its ImGui title is "dbg vars". The
        // menu path uses the first and FindWindowByName needs the second.
        const ImGuiWindow* window = ImGui::FindWindowByName("dbg vars");
        REQUIRE(window);
        // ImGui keeps a record of windows that are no longer drawn, so finding one is not enough.
        // It must have been active in the current frame or the one before.
        CHECK(window->LastFrameActive >= ImGui::GetFrameCount() - 1);
    }

    SECTION("the tests window and the demo window: hidden at start, openable from the menu")
    {
        for (const char* name : {"imguiTestsWindow", "imgui demo window"})
        {
            CAPTURE(name);
            REQUIRE(ui.FindWindow(name));
            CHECK(ui.FindWindow(name)->window);
            CHECK_FALSE(ui.FindWindow(name)->isEnabled);
            // The menu entry carries the editor's name for the window. The lambda takes its own
            // copy of the path.
            const std::string path = std::string("##MainMenuBar/Windows/") + name;
            CHECK(RunUiTest(run, [path](qx::uitest::TestContext& ctx) {
                ctx.MenuAction(qx::uitest::MenuActions::Click, path);
            }) == qx::uitest::TestStatus::Success);
            CHECK(ui.FindWindow(name)->isEnabled);
        }
        // One frame serves both windows, since the loop left both enabled. Their ImGui titles
        // again differ from their editor names.
        run.Frame();
        CHECK(ImGui::FindWindowByName("UI Tests"));
        CHECK(ImGui::FindWindowByName("Dear ImGui Demo"));
    }

    // Ended by hand, not left to the destructor, so that the missing system can be checked while
    // the test still runs.
    run.Terminate();
    CHECK(ImGuiTestSystem::Get() == nullptr);
}

TEST_CASE("UI test system: the speed follows \"imguiFastTestEngineSpeed\"; no engine after Term", "[editor]")
{
    struct Case
    {
        std::vector<std::string> arguments;
        qx::uitest::RunSpeed speed;
    };
    // No argument and "false" both give Cinematic, so the first row pins the default and only
    // "true" selects Fast.
    const Case cases[] = {
        {{}, qx::uitest::RunSpeed::Cinematic},
        {{"imguiFastTestEngineSpeed=false"}, qx::uitest::RunSpeed::Cinematic},
        {{"imguiFastTestEngineSpeed=true"}, qx::uitest::RunSpeed::Fast},
    };
    for (const Case& c : cases)
    {
        CAPTURE(c.arguments);
        // The speed comes from the start arguments, so each case needs an engine run of its own.
        EditorRun run("ui-speed", c.arguments);
        run.Start();
        ImGuiTestSystem* system = ImGuiTestSystem::Get();
        REQUIRE(system);
        REQUIRE(system->GetImGuiTestEngine());
        CHECK(system->GetImGuiTestEngine()->GetIO().ConfigRunSpeed == c.speed);
        CHECK_FALSE(system->GetImGuiTestEngine()->GetIO().ConfigSavedSettings);
        // Term drops the test engine but leaves the system object in place, which is why system
        // can still be asked on the next line.
        system->Term();
        CHECK(system->GetImGuiTestEngine() == nullptr);
        // The engine's own Term runs it again, harmlessly.
    }
}

TEST_CASE("UI test system in a window: \"Debug Vars\" opened through the menu sits where the layout puts it",
          "[editor][gl]")
{
    EditorRun run("ui-gl", {"headless=false", "renderer=OpenGL", "linuxDisplayServer=x11",
                            "forcedInitialScreenWidth=1280", "forcedInitialScreenHeight=720",
                            "imguiFastTestEngineSpeed=true"});
    // The engine's assets for the ImGui shader, so the editor is drawn.
    run.MountEngineAssets();
    run.StartWithScene();
    // Without a window or a graphics device the case reports this and returns early, so on such a
    // machine nothing below is checked.
    if (!RenderBackend::GetWindow() || !gfx::isInitialized())
    {
        QX_REPORT_NO_GL_CONTEXT();
        return;
    }
    EditorUIImpl& ui = RunningUI();
    CHECK(RunUiTest(run, [](qx::uitest::TestContext& ctx) {
        ctx.MenuAction(qx::uitest::MenuActions::Click, "##MainMenuBar/Windows/Debug Vars");
    }) == qx::uitest::TestStatus::Success);
    REQUIRE(ui.FindWindow("Debug Vars")->isEnabled);
    // A few frames for the newly opened window to be placed before its rectangle is read.
    for (int i = 0; i < 3; ++i)
        run.Frame();

    const ImGuiWindow* window = ImGui::FindWindowByName("dbg vars");
    REQUIRE(window);
    int width = 0;
    int height = 0;
    // The layout is computed from the window's real size in pixels, which need not be the 1280 x
    // 720 asked for above.
    SDL_GetWindowSizeInPixels(RenderBackend::GetWindow(), &width, &height);
    const std::vector<EditorLayout::WindowRect> layout =
        EditorLayout::Compute(width, height, EditorLayout::CurrentMenuBarHeight());
    // Layout entries are looked up by ImGui title, so "Debug Vars" would find nothing here.
    const auto placed = std::find_if(layout.begin(), layout.end(),
                                     [](const EditorLayout::WindowRect& rect) { return rect.title == "dbg vars"; });
    REQUIRE(placed != layout.end());
    CHECK(window->Pos.x == float(placed->x));
    CHECK(window->Pos.y == float(placed->y));
    CHECK(window->Size.x == float(placed->width));
    CHECK(window->Size.y == float(placed->height));

    const std::string shot = (run.folder.Path() / "debug-vars").string();
    gfx::requestScreenShot(gfx::FrameBufferHandle{}, shot.c_str());
    // The picture is written while later frames run, so up to four are drawn, stopping as soon as
    // the file appears. The path was passed without an extension and the file is expected with
    // ".png" added.
    for (int i = 0; i < 4 && !std::filesystem::exists(shot + ".png"); ++i)
        run.Frame();
    CHECK(std::filesystem::exists(shot + ".png"));
}
