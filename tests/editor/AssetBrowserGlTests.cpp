// The asset browser in an editor with an OpenGL window under Xvfb: the row of the selected
// asset is drawn in the style's header colour, and the row last clicked (no longer the
// selection) in that colour at half its alpha, halfway between it and the window behind.

#include "EditorViewsTestSupport.h"
#include "TestGl.h"

#include "editor/AssetBrowser.h"
#include "render/RenderBackend.h"

#include <imgui_internal.h>
#include <qx/uitest/UiTest.h>

#include <cmath>
#include <vector>

using namespace editor_tests;

namespace
{
struct Pixel
{
    float rgb[3] = {};
};

Pixel PixelAt(const std::vector<uint8_t>& pixels, int width, int x, int y)
{
    Pixel p;
    const uint8_t* at = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
    for (int c = 0; c < 3; ++c)
        p.rgb[c] = float(at[c]);
    return p;
}

/// The colour over background of a fill of colour at alpha.
Pixel Blend(const Pixel& background, const ImVec4& colour, float alpha)
{
    const float source[3] = {colour.x * 255.0f, colour.y * 255.0f, colour.z * 255.0f};
    Pixel p;
    for (int c = 0; c < 3; ++c)
        p.rgb[c] = background.rgb[c] + (source[c] - background.rgb[c]) * alpha;
    return p;
}

bool Near(const Pixel& a, const Pixel& b, float tolerance)
{
    for (int c = 0; c < 3; ++c)
        if (std::abs(a.rgb[c] - b.rgb[c]) > tolerance)
            return false;
    return true;
}

std::string Text(const Pixel& p)
{
    return std::to_string(int(p.rgb[0])) + "," + std::to_string(int(p.rgb[1])) + "," + std::to_string(int(p.rgb[2]));
}

/// The recorded rectangle of the item ref, or null.
const qx::uitest::ItemInfo* RowOf(const char* ref)
{
    qx::uitest::ItemRef parsed;
    if (!qx::uitest::ParseRef(ref, parsed))
        return nullptr;
    const std::vector<ImGuiID> ids = qx::uitest::ResolveRef(parsed);
    return ids.empty() ? nullptr : qx::uitest::FindRecordedItem(ids.back());
}
} // namespace

TEST_CASE("The asset browser draws the selected row in the header colour and the last clicked one at half", "[editor][gl]")
{
    EditorRun run("asset-browser-gl", {"headless=false", "renderer=OpenGL", "linuxDisplayServer=x11",
                                       "forcedInitialScreenWidth=1280", "forcedInitialScreenHeight=720"});
    run.folder.WriteFile("game/b.asset", "GameObject$1:\n  tag: b\n");
    run.folder.WriteFile("game/c.asset", "GameObject$1:\n  tag: c\n");
    run.folder.WriteFile("game/d.asset", "GameObject$1:\n  tag: d\n");
    run.MountEngineAssets();
    run.StartWithScene();
    if (!RenderBackend::GetWindow() || !gfx::isInitialized())
    {
        QX_REPORT_NO_GL_CONTEXT();
        return;
    }
    AssetBrowser* browser = AssetBrowser::Get();
    REQUIRE(browser);
    HeadlessImGuiMouse mouse;
    mouse.position = ImVec2(1200.0f, 700.0f);
    run.editor().SetSelectedObject(run.database().Load("b.asset", nullptr));
    browser->lastSelectedUID = "c.asset";
    run.Frame();
    // Room right of the labels, where the highlight spans the row and no text is drawn.
    ImGui::SetWindowPos("AssetBrowser", ImVec2(10.0f, 30.0f));
    ImGui::SetWindowSize("AssetBrowser", ImVec2(400.0f, 500.0f));
    ImGui::SetWindowFocus("AssetBrowser");
    for (int i = 0; i < 4; ++i)
        run.Frame();
    const ImGuiWindow* window = ImGui::FindWindowByName("AssetBrowser");
    REQUIRE(window);
    const qx::uitest::ItemInfo* selected = RowOf("AssetBrowser/###game/###b.asset");
    const qx::uitest::ItemInfo* half = RowOf("AssetBrowser/###game/###c.asset");
    const qx::uitest::ItemInfo* plain = RowOf("AssetBrowser/###game/###d.asset");
    REQUIRE(selected);
    REQUIRE(half);
    REQUIRE(plain);

    int width = 0, height = 0;
    const std::vector<uint8_t> pixels = Screenshot(run, "asset-browser-rows", width, height);
    REQUIRE_FALSE(pixels.empty());
    const int x = int(window->InnerRect.Max.x) - 20;
    auto rowPixel = [&](const qx::uitest::ItemInfo* row) {
        return PixelAt(pixels, width, x, int((row->min.y + row->max.y) * 0.5f));
    };
    REQUIRE(x > 0);
    REQUIRE(x < width);
    REQUIRE(plain->max.y < float(height));
    const Pixel background = rowPixel(plain);
    const Pixel selectedPixel = rowPixel(selected);
    const Pixel halfPixel = rowPixel(half);
    const ImVec4 header = ImGui::GetStyle().Colors[ImGuiCol_Header];
    INFO("background " << Text(background) << ", selected " << Text(selectedPixel) << ", half " << Text(halfPixel)
                       << ", header alpha " << header.w);
    CHECK_FALSE(Near(selectedPixel, background, 4.0f));
    CHECK(Near(selectedPixel, Blend(background, header, header.w), 3.0f));
    CHECK(Near(halfPixel, Blend(background, header, header.w * 0.5f), 3.0f));
}
