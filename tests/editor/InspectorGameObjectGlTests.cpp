// The game object page in an editor with an OpenGL window under Xvfb: the static box of an
// object static only through its parent is drawn mixed (a square of the check-mark colour in
// its middle), while an unchecked box shows its frame colour there.

#include "EditorViewsTestSupport.h"
#include "TestGl.h"

#include "render/RenderBackend.h"

#include <imgui_internal.h>
#include <qx/uitest/UiTest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace editor_tests;

namespace
{
// Channels are floats on the 0 to 255 scale, so a captured byte and a blended style colour compare
// directly, before any rounding.
struct Rgb
{
    float c[3] = {};
};

// Reads four bytes per pixel from tightly packed rows and drops the fourth. With width 1280, the
// point (10, 2) starts at byte (2 * 1280 + 10) * 4 = 10280. The point must lie inside the image.
Rgb PixelAt(const std::vector<uint8_t>& pixels, int width, ImVec2 at)
{
    Rgb p;
    const uint8_t* px = &pixels[(size_t(at.y) * size_t(width) + size_t(at.x)) * 4];
    for (int i = 0; i < 3; ++i)
        p.c[i] = float(px[i]);
    return p;
}

Rgb Over(const Rgb& background, const ImVec4& colour)
{
    const float source[3] = {colour.x * 255.0f, colour.y * 255.0f, colour.z * 255.0f};
    Rgb p;
    for (int i = 0; i < 3; ++i)
        p.c[i] = background.c[i] + (source[i] - background.c[i]) * colour.w;
    return p;
}

bool Near(const Rgb& a, const Rgb& b, float tolerance)
{
    for (int i = 0; i < 3; ++i)
        if (std::abs(a.c[i] - b.c[i]) > tolerance)
            return false;
    return true;
}

std::string Text(const Rgb& p)
{
    return std::to_string(int(p.c[0])) + "," + std::to_string(int(p.c[1])) + "," + std::to_string(int(p.c[2]));
}

/// The middle of the square of the check box ref (its label, if any, is right of it).
ImVec2 BoxCentre(const char* ref)
{
    qx::uitest::ItemRef parsed;
    REQUIRE(qx::uitest::ParseRef(ref, parsed));
    const std::vector<ImGuiID> ids = qx::uitest::ResolveRef(parsed);
    REQUIRE_FALSE(ids.empty());
    const qx::uitest::ItemInfo* item = qx::uitest::FindRecordedItem(ids.back());
    REQUIRE(item);
    // The item's rectangle may include the label, so the side comes from its height. A box from
    // (700, 100) to (860, 119) has side 19 and centre (709, 109).
    const float side = item->max.y - item->min.y;
    return ImVec2(std::floor(item->min.x + side * 0.5f), std::floor(item->min.y + side * 0.5f));
}

// No static flag is stored here: the test sets both flags in code and finds the objects by tag.
const char* const kScene = "Scene$1:\n"
                           "  gameObjects: [$2]\n"
                           "GameObject$2:\n"
                           "  tag: parent\n"
                           "  children: [$3]\n"
                           "GameObject$3:\n"
                           "  tag: child\n";
} // namespace

TEST_CASE("The static box of an object static through its parent is drawn mixed", "[editor][gl]")
{
    EditorRun run("inspector-static-gl", {"headless=false", "renderer=OpenGL", "linuxDisplayServer=x11",
                                          "forcedInitialScreenWidth=1280", "forcedInitialScreenHeight=720"});
    run.folder.WriteFile("game/levels/a.asset", kScene);
    run.MountEngineAssets();
    run.StartWithScene();
    if (!RenderBackend::GetWindow() || !gfx::isInitialized())
    {
        QX_REPORT_NO_GL_CONTEXT();
        return;
    }
    const std::shared_ptr<GameObject> parent = run.CurrentScene()->FindGameObjectByTag("parent");
    const std::shared_ptr<GameObject> child = run.CurrentScene()->FindGameObjectByTag("child");
    REQUIRE(parent);
    REQUIRE(child);
    // The child's own static flag is not set; it becomes static only through its parent, which is
    // the state drawn as mixed.
    parent->SetStatic(true);
    child->SetInheritStaticFromParent(true);
    REQUIRE(child->IsStatic());

    HeadlessImGuiMouse mouse;
    // The bottom left corner is outside the inspector, so no hover colour changes the sampled
    // boxes.
    mouse.position = ImVec2(5.0f, 715.0f);
    run.editor().SetSelectedObject(child);
    // The window has to exist before it is placed, because ImGui ignores a position or size set by
    // name for an unknown window.
    run.Frame();
    ImGui::SetWindowPos("Inspector", ImVec2(700.0f, 30.0f));
    ImGui::SetWindowSize("Inspector", ImVec2(560.0f, 650.0f));
    ImGui::SetWindowFocus("Inspector");
    for (int i = 0; i < 4; ++i)
        run.Frame();
    const ImVec2 mixedAt = BoxCentre("Inspector/##IsStaticSelf");
    int width = 0, height = 0;
    const std::vector<uint8_t> mixedShot = Screenshot(run, "inspector-static-mixed", width, height);
    REQUIRE_FALSE(mixedShot.empty());
    // PixelAt indexes the shot with this point, so it is checked against the image's size first.
    REQUIRE(mixedAt.x < float(width));
    REQUIRE(mixedAt.y < float(height));

    // The parent: static by itself, not inheriting: its inherit box is unchecked.
    run.editor().SetSelectedObject(parent);
    for (int i = 0; i < 4; ++i)
        run.Frame();
    // The escaped slash belongs to the label; a bare one would split the path.
    const ImVec2 uncheckedAt = BoxCentre("Inspector/is\\/inherit static##inheritStatic");
    const ImGuiWindow* window = ImGui::FindWindowByName("Inspector");
    REQUIRE(window);
    // An empty spot of the window, below its rows.
    const ImVec2 emptyAt(std::floor(window->InnerRect.Max.x - 20.0f), std::floor(window->InnerRect.Max.y - 20.0f));
    // This call overwrites width, which is then used to read both shots, so the window must keep
    // its size between them.
    const std::vector<uint8_t> uncheckedShot = Screenshot(run, "inspector-static-unchecked", width, height);
    REQUIRE_FALSE(uncheckedShot.empty());

    const ImGuiStyle& style = ImGui::GetStyle();
    const Rgb mixed = PixelAt(mixedShot, width, mixedAt);
    const Rgb unchecked = PixelAt(uncheckedShot, width, uncheckedAt);
    const Rgb windowBg = PixelAt(uncheckedShot, width, emptyAt);
    // With alpha forced to 1, Over ignores the black background and just scales the style colour
    // to 0 to 255.
    const Rgb checkMark = Over(Rgb{}, ImVec4(style.Colors[ImGuiCol_CheckMark].x, style.Colors[ImGuiCol_CheckMark].y,
                                             style.Colors[ImGuiCol_CheckMark].z, 1.0f));
    // Blending over a sampled pixel of the window gives the frame colour as it appears, even when
    // the style makes it translucent.
    const Rgb frame = Over(windowBg, style.Colors[ImGuiCol_FrameBg]);
    INFO("mixed " << Text(mixed) << ", check mark " << Text(checkMark) << ", unchecked " << Text(unchecked) << ", frame "
                  << Text(frame) << ", window " << Text(windowBg));
    CHECK(Near(mixed, checkMark, 4.0f));
    CHECK(Near(unchecked, frame, 4.0f));
    // Guards the two checks above: they would prove little if the check mark and the frame had
    // nearly the same colour.
    CHECK_FALSE(Near(mixed, unchecked, 20.0f));
}
