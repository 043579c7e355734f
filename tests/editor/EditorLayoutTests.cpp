// The editor's window layout: the designed table scaled to a 1280 x 720 window below the menu
// bar, floating windows moved and shrunk into the window, the settings text, and in a headless
// engine: a moved window saved at Term and restored by the next engine, "saveImguiSettings"
// false writing nothing, ApplyDefaultLayout moving a window back, and no layout saved while
// the renderer has only its 1 x 1 placeholder window.

#include "EditorTestSupport.h"

#include "core/System.h"
#include "editor/EditorLayout.h"
#include "render/Render.h"

#include <imgui.h>

#include <functional>
#include <optional>

using namespace editor_tests;

namespace
{
const EditorLayout::WindowRect& Find(const std::vector<EditorLayout::WindowRect>& layout, std::string_view title)
{
    const auto found =
        std::find_if(layout.begin(), layout.end(), [&](const EditorLayout::WindowRect& r) { return r.title == title; });
    REQUIRE(found != layout.end());
    return *found;
}

bool Overlap(const EditorLayout::WindowRect& a, const EditorLayout::WindowRect& b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

/// A system that draws one window in every render update while the test says so.
class LayoutWindowProbe : public System<LayoutWindowProbe>
{
public:
    void RenderUpdate() override
    {
        if (draw && ImGuiGlue::IsInFrame())
            draw();
    }
    static inline std::function<void()> draw;
};

/// The position ImGui gives the window "Outliner" in each frame; moveTo places it once.
struct OutlinerProbe
{
    OutlinerProbe()
    {
        LayoutWindowProbe::draw = [this] {
            if (moveTo)
                ImGui::SetNextWindowPos(*moveTo);
            moveTo.reset();
            ImGui::Begin("Outliner");
            pos = ImGui::GetWindowPos();
            size = ImGui::GetWindowSize();
            ImGui::End();
        };
    }
    ~OutlinerProbe() { LayoutWindowProbe::draw = nullptr; }
    OutlinerProbe(const OutlinerProbe&) = delete;
    OutlinerProbe& operator=(const OutlinerProbe&) = delete;

    std::optional<ImVec2> moveTo;
    ImVec2 pos;
    ImVec2 size;
};

/// Gives the headless renderer a 1280 x 720 window, the size ImGui's frames take. Headless
/// fonts are one pixel high, so the menu bar is only 7 pixels; ImGui's padding that keeps a
/// window's title bar 19 pixels inside the display would push windows down from there.
void SetWindowSize1280x720()
{
    Render* render = Render::Get();
    REQUIRE(render);
    render->windowSize = render->windowSizeInPixels = qx::Vector2Int(1280, 720);
    ImGui::GetStyle().DisplayWindowPadding = ImVec2(0.0f, 0.0f);
}
} // namespace

TEST_CASE("The default layout tiles the six main windows below the menu bar of a 1280 x 720 window", "[editor]")
{
    const std::vector<EditorLayout::WindowRect> layout = EditorLayout::Compute(1280, 720, 19);
    // The table's 2880 x 1667 area scaled to 1280 x 701 under a 19-pixel menu bar, edge by edge.
    const EditorLayout::WindowRect expected[] = {
        {"AssetBrowser", 0, 19, 99, 701},   {"GameView", 100, 19, 866, 541},    {"Logs", 100, 561, 866, 159},
        {"Outliner", 967, 19, 145, 701},    {"Inspector", 1113, 19, 167, 480}, {"AssetPreview", 1113, 500, 167, 220},
    };
    for (const EditorLayout::WindowRect& want : expected)
    {
        CAPTURE(want.title);
        const EditorLayout::WindowRect& got = Find(layout, want.title);
        CHECK(got.x == want.x);
        CHECK(got.y == want.y);
        CHECK(got.width == want.width);
        CHECK(got.height == want.height);
    }
    for (size_t i = 0; i < 6; ++i)
    {
        CAPTURE(layout[i].title);
        CHECK(layout[i].x >= 0);
        CHECK(layout[i].y >= 19);
        CHECK(layout[i].x + layout[i].width <= 1280);
        CHECK(layout[i].y + layout[i].height <= 720);
        for (size_t j = i + 1; j < 6; ++j)
            CHECK_FALSE(Overlap(layout[i], layout[j]));
    }

    // Floating windows keep their size and are moved into the window: the UI tests' window
    // (1240, 244, 650 x 520 as designed) would reach past both edges.
    const EditorLayout::WindowRect& uiTests = Find(layout, "UI Tests");
    CHECK(uiTests.x == 630);
    CHECK(uiTests.y == 200);
    CHECK(uiTests.width == 650);
    CHECK(uiTests.height == 520);
    const EditorLayout::WindowRect& debug = Find(layout, "Debug##Default");
    CHECK((debug.x == 92 && debug.y == 19 && debug.width == 400 && debug.height == 187));

    // In a small window a floating window is shrunk to fit below the menu bar.
    const std::vector<EditorLayout::WindowRect> small = EditorLayout::Compute(300, 200, 19);
    const EditorLayout::WindowRect& vars = Find(small, "dbg vars");
    CHECK((vars.x == 0 && vars.y == 19 && vars.width == 300 && vars.height == 181));

    const std::string ini = EditorLayout::ToIni(layout);
    CHECK(ini.find("[Window][GameView]\nPos=100,19\nSize=866,541\n") != std::string::npos);
    CHECK(ini.find("[Window][UI Tests]\nPos=630,200\nSize=650,520\n") != std::string::npos);
}

TEST_CASE("A moved window is saved at Term and restored by the next engine; ApplyDefaultLayout moves it back",
          "[editor]")
{
    engine_tests::ScopedSystemRegistration<LayoutWindowProbe> probeSystem("LayoutWindowProbe",
                                                                          SystemRegistrationOrder::kUnlisted);
    EditorRun e("layout");
    e.StartWithScene();
    SetWindowSize1280x720();
    e.editor().ApplyDefaultLayout();
    const EditorLayout::WindowRect designed =
        Find(EditorLayout::Compute(1280, 720, EditorLayout::CurrentMenuBarHeight()), "Outliner");
    REQUIRE(designed.y > 0);
    {
        OutlinerProbe outliner;
        e.Frame();
        CHECK(outliner.pos.x == float(designed.x));
        CHECK(outliner.pos.y == float(designed.y));
        CHECK(outliner.size.x == float(designed.width));
        CHECK(outliner.size.y == float(designed.height));

        outliner.moveTo = ImVec2(300.0f, 200.0f);
        e.Frame();
        e.Frame();
        CHECK(outliner.pos.x == 300.0f);

        // The default layout moves it back at run time.
        e.editor().ApplyDefaultLayout();
        e.Frame();
        CHECK(outliner.pos.x == float(designed.x));
        CHECK(outliner.pos.y == float(designed.y));

        outliner.moveTo = ImVec2(300.0f, 200.0f);
        e.Frame();
        e.Terminate();
    }
    CHECK(e.folder.ReadFile(Editor::kLayoutFile).find("[Window][Outliner]\nPos=300,200\n") != std::string::npos);
    CHECK_FALSE(fs::exists(e.folder.Path() / "SAVES/.imguiSettings.ini.saving"));

    engine_tests::EngineRun next({"scene=levels/a.asset"});
    REQUIRE(next.Initialize());
    // The test reads the headless frames.
    ImGuiGlue::SetHeadlessFramesShown(true);
    {
        OutlinerProbe outliner;
        SetWindowSize1280x720();
        e.clock.Advance(17);
        next.Tick();
        CHECK(outliner.pos.x == 300.0f);
        CHECK(outliner.pos.y == 200.0f);
    }
    next.Terminate();
}

TEST_CASE("With saveImguiSettings false the layout file is neither created nor updated", "[editor]")
{
    SECTION("not created")
    {
        EditorRun e("layout-not-saved", {"saveImguiSettings=false"});
        e.StartWithScene();
        e.Terminate();
        CHECK_FALSE(fs::exists(e.folder.Path() / "SAVES"));
    }
    SECTION("not updated")
    {
        EditorRun e("layout-not-updated", {"saveImguiSettings=false"});
        e.folder.WriteFile(Editor::kLayoutFile, "[Window][Outliner]\nPos=5,6\nSize=7,8\n");
        e.StartWithScene();
        e.Frame();
        e.Terminate();
        CHECK(e.folder.ReadFile(Editor::kLayoutFile) == "[Window][Outliner]\nPos=5,6\nSize=7,8\n");
    }
    SECTION("empty: the default layout, and the file written whole at the end")
    {
        // An empty file once made ImGui's own loader read past its buffer (seen under ASan).
        EditorRun e("layout-empty");
        e.folder.WriteFile(Editor::kLayoutFile, "");
        e.StartWithScene();
        SetWindowSize1280x720();
        e.Frame();
        e.Terminate();
        CHECK(e.folder.ReadFile(Editor::kLayoutFile).find("[Window][GameView]") != std::string::npos);
    }
    SECTION("absent: written")
    {
        EditorRun e("layout-saved");
        e.StartWithScene();
        SetWindowSize1280x720();
        e.Terminate();
        CHECK(e.folder.ReadFile(Editor::kLayoutFile).find("[Window][GameView]") != std::string::npos);
    }
}

TEST_CASE("A headless run's layout, made for the renderer's 1 x 1 placeholder, is not saved", "[editor]")
{
    SECTION("absent: not created")
    {
        EditorRun e("layout-placeholder");
        e.StartWithScene();
        REQUIRE(Render::Get());
        REQUIRE(Render::Get()->windowSizeInPixels == Render::kDefaultWindowSizeInPixels);
        e.Frame();
        e.Terminate();
        CHECK_FALSE(fs::exists(e.folder.Path() / Editor::kLayoutFile));
    }
    SECTION("present: a windowed run's layout is kept as it was")
    {
        EditorRun e("layout-placeholder-kept");
        const std::string windowed = "[Window][Outliner]\nPos=300,200\nSize=328,600\nCollapsed=0\n\n";
        e.folder.WriteFile(Editor::kLayoutFile, windowed);
        e.StartWithScene();
        e.Frame();
        e.Terminate();
        CHECK(e.folder.ReadFile(Editor::kLayoutFile) == windowed);
    }
}
