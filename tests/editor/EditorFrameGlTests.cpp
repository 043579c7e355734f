// The editor frame with an OpenGL window under Xvfb, driven by xdotool like a user: a click on
// a cube in the main game view selects it and its outliner row is drawn highlighted, W picks
// the translate tool, Ctrl+Z takes back a move of the cube, and F4 switches the window title
// between " Editor" and " Engine". The screenshot of the editor with its toolbar, outliner and
// game view is kept in the scratch folder as "editor/frame-gl-editor.png".

#include "EditorGlTestSupport.h"

#include "assets/UndoableAssetActions.h"
#include "input/Input.h"
#include "editor/OutlinerWindow.h"
#include "render/Render.h"

#include <gfx/gfx.h>
#include <imgui_internal.h>

using namespace editor_tests;

namespace
{
/// A cube five units in front of the editor camera's starting place.
const char* kCubeLevel = "Scene$1:\n  gameObjects: [$2]\n"
                         "GameObject$2:\n  tag: cube\n  components: [$3, $4]\n"
                         "Transform$3:\n  pos: [0, 0, 5]\n"
                         "MeshRenderer$4:\n  mesh: engine/meshes/cube.gltf$cube\n  material: engine/materials/default.asset$Material\n";

/// The window's title as the X server has it.
std::string WindowName(const std::string& windowId)
{
    std::string text;
    if (!Xdotool({"getwindowname", windowId}, &text))
        return {};
    return text.substr(0, text.find('\n'));
}

/// True when the title names the mode: "Varnholt Editor - …" or "Varnholt Engine - …".
bool TitleSays(const std::string& title, const char* mode)
{
    return title.rfind(std::string("Varnholt ") + mode + " - ", 0) == 0;
}
} // namespace

TEST_CASE("The editor under X11: click selects the cube, W the tool, Ctrl+Z takes a move back, F4 switches the title",
          "[editor][gl]")
{
    if (!HasDisplay())
    {
        WARN("no X display here: skipped");
        return;
    }
    EditorRun run("frame-gl", GlArguments());
    run.folder.WriteFile("game/levels/a.asset", kCubeLevel);
    const std::string windowId = StartFocusedOnX11(run);
    if (windowId.empty())
        return;
    qx::uitest::SetItemRecording(true);
    const std::shared_ptr<GameObject> cube = run.CurrentScene()->FindGameObjectByTag("cube");
    REQUIRE(cube);

    // A click in the middle of the main game view, where the cube is.
    const Render& render = *Render::Get();
    const qx::Vector2Int centre((render.gameViewMin.x + render.gameViewMax.x) / 2, (render.gameViewMin.y + render.gameViewMax.y) / 2);
    REQUIRE(Xdotool({"mousemove", "--window", windowId, "--sync", std::to_string(centre.x), std::to_string(centre.y)}));
    REQUIRE(PollFrames(run, [&] { return render.IsGameViewHovered(); }));
    REQUIRE(Xdotool({"click", "1"}));
    REQUIRE(PollFrames(run, [&] { return run.editor().GetSelectedObject() == cube; }));

    // The outliner draws the cube's row highlighted.
    const void* pointer = cube.get();
    const ImGuiID row = ImHashStr("###", 0, ImHashData(&pointer, sizeof(pointer), ImHashStr("Outliner", 0, 0)));
    run.Frame();
    const qx::uitest::ItemInfo* item = qx::uitest::FindRecordedItem(row);
    REQUIRE(item);
    int width = 0;
    int height = 0;
    const std::vector<uint8_t> pixels = Screenshot(run, "frame-gl-editor", width, height);
    REQUIRE(width == 1280);
    REQUIRE(height == 720);
    // A point of the row right of its label: the selection's header colour, not the window's.
    const int x = std::min(int(item->max.x) - 4, width - 1);
    const int y = int((item->min.y + item->max.y) * 0.5f);
    const uint8_t* texel = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
    const ImVec4 header = ImGui::GetStyle().Colors[ImGuiCol_Header];
    const ImVec4 background = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    CAPTURE(int(texel[0]), int(texel[1]), int(texel[2]));
    // The default dark style's header is blue; the window background is grey.
    CHECK(header.z > background.z);
    CHECK(int(texel[2]) > int(texel[0]) + 20);

    // W picks the translate tool.
    EditorUIImpl& ui = RunningUI();
    REQUIRE(Xdotool({"key", "--window", windowId, "w"}));
    REQUIRE(PollFrames(run, [&] { return ui.mCurrentGizmoOperation == qx::gizmo::Translate; }));

    // A recorded move of the cube, then Ctrl+Z puts it back.
    cube->transform()->SetPosition(qx::Vector3(2.0f, 0.0f, 5.0f));
    editor_utils::undoable_actions::execute::ApplyFieldChange(cube->transform(), "pos", nullptr);
    // Ctrl held down as a user holds it, across frames, while Z is struck.
    REQUIRE(Xdotool({"keydown", "--window", windowId, "ctrl"}));
    REQUIRE(PollFrames(run, [] { return Input::GetKey(SDL_SCANCODE_LCTRL); }));
    REQUIRE(Xdotool({"key", "--window", windowId, "z"}));
    const bool undone = PollFrames(run, [&] { return qx::Vector3::Distance(cube->transform()->GetPosition(), qx::Vector3(0.0f, 0.0f, 5.0f)) < 1e-4f; });
    REQUIRE(Xdotool({"keyup", "--window", windowId, "ctrl"}));
    REQUIRE(undone);

    // F4 plays (" Engine") and F4 again edits (" Editor").
    REQUIRE(TitleSays(WindowName(windowId), "Editor"));
    REQUIRE(Xdotool({"key", "--window", windowId, "F4"}));
    CHECK(PollFrames(run, [&] { return TitleSays(WindowName(windowId), "Engine"); }));
    REQUIRE(Xdotool({"key", "--window", windowId, "F4"}));
    CHECK(PollFrames(run, [&] { return TitleSays(WindowName(windowId), "Editor"); }));
}
