// The editor with an OpenGL window under Xvfb: a secondary scene shown in a game view the right
// way up, the editor camera flown with a right-button drag that xdotool makes, after which the
// pointer is back where it started and ImGui sees the mouse again, and the translate gizmo of
// the selection drawn over the main view with its arrows where the axes project.

#include "EditorGlTestSupport.h"

#include "core/ExternalProgram.h"
#include "editor/GameView.h"
#include "mesh/MeshRenderer.h"
#include "render/DefaultRenderAssets.h"
#include "render/Render.h"
#include "render/RenderBackend.h"

#include <SDL_mouse.h>
#include <SDL_timer.h>
#include <gfx/gfx.h>
#include <stb_image.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>

#include <unistd.h>


using namespace editor_tests;

namespace
{
/// Starts run with the engine's assets in a window; false, reported, without an OpenGL device.
bool StartWithGl(EditorRun& run)
{
    run.MountEngineAssets();
    run.StartWithScene();
    if (RenderBackend::GetWindow() && gfx::isInitialized())
        return true;
    QX_REPORT_NO_GL_CONTEXT();
    return false;
}
} // namespace

TEST_CASE("A secondary scene in a game view under GL: the scene's image, the right way up", "[editor][gl]")
{
    EditorRun run("views-gl", GlArguments());
    if (!StartWithGl(run))
        return;
    const DefaultRenderAssets* assets = Render::Get()->defaultAssets.get();
    REQUIRE(assets);
    REQUIRE(assets->unitCube);
    REQUIRE(assets->defaultMaterial);

    // A camera at the origin looking along +z and a cube above the middle of its view.
    auto scene = std::make_shared<Scene>();
    auto camera = MakeCameraObject("camera", qx::Vector3(0.0f, 0.0f, 0.0f));
    camera->GetComponent<Camera>()->clearColor = Color(0.0f, 0.0f, 1.0f, 1.0f);
    scene->AddGameObject(camera);
    auto cube = MakeObject("cube", qx::Vector3(0.0f, 1.6f, 5.0f));
    auto renderer = cube->AddComponent<MeshRenderer>();
    renderer->mesh = assets->unitCube;
    renderer->material = assets->defaultMaterial;
    scene->AddGameObject(cube);
    // The ground grid's horizon would cross the middle of the view: only the scene is looked at.
    SetDebugDrawFlags(GetDebugDrawFlags() & ~(uint64_t(1) << 3));
    EditorUIImpl& ui = RunningUI();
    ui.CreateGameView(scene, "Secondary");
    for (int i = 0; i < 6; ++i)
        run.Frame();
    REQUIRE(ui.gameViews.size() == 1);
    const GameView& view = *ui.gameViews[0];
    REQUIRE(view.renderData.IsValid());
    const RectInt rect = view.lastRect;
    REQUIRE(rect.max.x - rect.min.x > 100);
    REQUIRE(rect.max.y - rect.min.y > 100);

    int width = 0;
    int height = 0;
    const std::vector<uint8_t> pixels = Screenshot(run, "secondary-game-view", width, height);
    REQUIRE_FALSE(pixels.empty());
    REQUIRE(rect.max.x <= width);
    REQUIRE(rect.max.y <= height);
    // Rows of the view's image that hold something other than the empty scene's colour, taken
    // at the image's bottom corner.
    const auto pixel = [&](int x, int y) { return &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4]; };
    const uint8_t* empty = pixel(rect.min.x + 3, rect.max.y - 3);
    const auto isBackground = [&](int x, int y) {
        const uint8_t* p = pixel(x, y);
        return std::abs(p[0] - empty[0]) + std::abs(p[1] - empty[1]) + std::abs(p[2] - empty[2]) < 24;
    };
    int firstCubeRow = -1;
    int lastCubeRow = -1;
    int backgroundPixels = 0;
    for (int y = rect.min.y + 2; y < rect.max.y - 2; ++y)
    {
        for (int x = rect.min.x + 2; x < rect.max.x - 2; x += 2)
        {
            if (isBackground(x, y))
            {
                ++backgroundPixels;
                continue;
            }
            if (firstCubeRow < 0)
                firstCubeRow = y;
            lastCubeRow = y;
        }
    }
    INFO("view rows " << rect.min.y << " to " << rect.max.y << ", cube rows " << firstCubeRow << " to " << lastCubeRow);
    CHECK(backgroundPixels > 0);
    REQUIRE(firstCubeRow >= 0);
    // The cube sits above the middle: with the image flipped wrongly it would sit below.
    const int middle = (rect.min.y + rect.max.y) / 2;
    CHECK(lastCubeRow < middle);
    CHECK(firstCubeRow > rect.min.y + 2);
}

TEST_CASE("A right-button drag over the main view under X11 turns the editor camera and puts the pointer back",
          "[editor][gl]")
{
    if (!HasDisplay())
    {
        WARN("no X display here: skipped");
        return;
    }
    EditorRun run("fly-gl", GlArguments());
    if (!StartWithGl(run))
        return;
    SDL_Window* window = RenderBackend::GetWindow();
    const std::string windowId = OwnWindowId();
    REQUIRE_FALSE(windowId.empty());
    SDL_RaiseWindow(window);
    REQUIRE(Xdotool({"windowfocus", "--sync", windowId}));
    REQUIRE(PollFrames(run, [&] { return SDL_GetKeyboardFocus() == window; }));

    const Render& render = *Render::Get();
    const qx::Vector2Int centre((render.gameViewMin.x + render.gameViewMax.x) / 2, (render.gameViewMin.y + render.gameViewMax.y) / 2);
    REQUIRE(Xdotool({"mousemove", "--window", windowId, "--sync", std::to_string(centre.x), std::to_string(centre.y)}));
    REQUIRE(PollFrames(run, [&] { return render.IsGameViewHovered(); }));
    int startX = 0;
    int startY = 0;
    REQUIRE(PointerLocation(startX, startY));

    const std::shared_ptr<GameObject> camera = EditorCameraObject(run.CurrentScene());
    const std::shared_ptr<EditorCameraController> controller = camera->GetComponent<EditorCameraController>();
    REQUIRE(controller);
    const qx::Vector3 forward = camera->transform()->GetForward();
    REQUIRE(Xdotool({"mousedown", "3"}));
    REQUIRE(PollFrames(run, [&] { return controller->IsFlying(); }));
    CHECK((ImGui::GetIO().ConfigFlags & ImGuiConfigFlags_NoMouse) != 0);
    for (int step = 0; step < 10; ++step)
        REQUIRE(Xdotool({"mousemove_relative", "--sync", "--", "15", "5"}));
    CHECK(PollFrames(run, [&] { return qx::Vector3::Distance(camera->transform()->GetForward(), forward) > 0.01f; }));

    REQUIRE(Xdotool({"mouseup", "3"}));
    REQUIRE(PollFrames(run, [&] { return !controller->IsFlying(); }));
    CHECK((ImGui::GetIO().ConfigFlags & ImGuiConfigFlags_NoMouse) == 0);
    CHECK_FALSE(SDL_GetRelativeMouseMode());
    int endX = -1;
    int endY = -1;
    REQUIRE(PointerLocation(endX, endY));
    CHECK(endX == startX);
    CHECK(endY == startY);
    // ImGui follows the pointer again.
    REQUIRE(Xdotool({"mousemove", "--window", windowId, "--sync", std::to_string(centre.x + 20), std::to_string(centre.y)}));
    CHECK(PollFrames(run, [&] { return ImGui::GetIO().MousePos.x == float(centre.x + 20); }));
}

TEST_CASE("The translate gizmo on a selected cube under GL: red, green and blue arrow heads at the projected axis ends",
          "[editor][gl]")
{
    EditorRun run("gizmo-gl", GlArguments());
    if (!StartWithGl(run))
        return;
    SDL_Window* window = RenderBackend::GetWindow();
    const DefaultRenderAssets* assets = Render::Get()->defaultAssets.get();
    REQUIRE(assets);
    const std::shared_ptr<Scene> scene = run.CurrentScene();
    auto cube = MakeObject("cube");
    auto renderer = cube->AddComponent<MeshRenderer>();
    renderer->mesh = assets->unitCube;
    renderer->material = assets->defaultMaterial;
    scene->AddGameObject(cube);
    // Only the scene and the gizmo: no grid lines across the arrows.
    const uint64_t flagsBefore = GetDebugDrawFlags();
    SetDebugDrawFlags(flagsBefore & ~(uint64_t(1) << int(DebugDrawOptions::Grid)));
    // The editor camera above, to the right of and in front of the cube, looking at it: no axis end-on.
    const std::shared_ptr<GameObject> cameraObject = EditorCameraObject(scene);
    const qx::Vector3 eye(3.0f, 2.5f, -5.0f);
    for (int i = 0; i < 3; ++i)
        run.Frame();
    cameraObject->transform()->SetPosition(eye);
    cameraObject->transform()->SetRotation(qx::Quaternion::LookAt(eye * -1.0f, qx::Vector3(0.0f, 1.0f, 0.0f)));
    // A grey background, so that the unlit cube shows as a dark silhouette under the gizmo.
    cameraObject->GetComponent<Camera>()->clearColor = Color(0.35f, 0.35f, 0.4f, 1.0f);
    run.editor().SetSelectedObject(cube);
    EditorUIImpl& ui = RunningUI();
    ui.mCurrentGizmoOperation = qx::gizmo::Translate;
    ui.mCurrentGizmoMode = qx::gizmo::World;
    // The pointer far from the handles, so that none is lit.
    SDL_WarpMouseInWindow(window, 2, 2);
    for (int i = 0; i < 6; ++i)
        run.Frame();

    const Render& render = *Render::Get();
    const RectInt rect(render.gameViewMin, render.gameViewMax);
    const float width = float(rect.max.x - rect.min.x);
    const float height = float(rect.max.y - rect.min.y);
    REQUIRE(height > 100.0f);
    const std::shared_ptr<Camera> camera = cameraObject->GetComponent<Camera>();
    const qx::Matrix4 viewProjection = camera->GetProjectionMatrix() * camera->GetViewMatrix();
    const auto toPixel = [&](const qx::Vector3& p) {
        const qx::Vector4 clip = viewProjection * qx::Vector4(p, 1.0f);
        return qx::Vector2(float(rect.min.x) + (clip.x / clip.w * 0.5f + 0.5f) * width,
                           float(rect.min.y) + (0.5f - clip.y / clip.w * 0.5f) * height);
    };
    // The arrows are 12 % of the view's height long at the cube's depth; their heads reach 10 px
    // beyond the axis ends.
    const qx::Vector2 origin = toPixel(qx::Vector3(0.0f, 0.0f, 0.0f));
    const qx::Vector3 right = cameraObject->transform()->GetRight();
    const float unitPixels = qx::Vector2::Distance(toPixel(right * 0.01f), origin) / 0.01f;
    const float axisLength = 0.12f * height / unitPixels;

    int shotWidth = 0;
    int shotHeight = 0;
    const std::vector<uint8_t> pixels = Screenshot(run, "translate-gizmo", shotWidth, shotHeight);
    REQUIRE_FALSE(pixels.empty());
    struct Axis
    {
        const char* name;
        qx::Vector3 direction;
        int channel; // the colour's strong channel
    };
    for (const Axis axis : {Axis{"X", {1.0f, 0.0f, 0.0f}, 0}, Axis{"Y", {0.0f, 1.0f, 0.0f}, 1}, Axis{"Z", {0.0f, 0.0f, 1.0f}, 2}})
    {
        const qx::Vector2 end = toPixel(axis.direction * axisLength);
        const qx::Vector2 along = (end - origin) * (1.0f / qx::Vector2::Distance(end, origin));
        const qx::Vector2 head = end + along * 4.0f;
        INFO("axis " << axis.name << " head at " << head.x << ", " << head.y);
        REQUIRE(head.x > 3.0f);
        REQUIRE(head.y > 3.0f);
        REQUIRE(head.x < float(shotWidth - 3));
        REQUIRE(head.y < float(shotHeight - 3));
        // A pixel of the arrow head's colour near its middle: the strong channel above 150, the
        // others well below it.
        bool found = false;
        for (int dy = -2; dy <= 2 && !found; ++dy)
            for (int dx = -2; dx <= 2 && !found; ++dx)
            {
                const uint8_t* p = &pixels[(size_t(int(head.y) + dy) * size_t(shotWidth) + size_t(int(head.x) + dx)) * 4];
                bool match = p[axis.channel] > 150;
                for (int c = 0; c < 3; ++c)
                    match = match && (c == axis.channel || p[c] + 40 < p[axis.channel]);
                found = match;
            }
        CHECK(found);
    }
    SetDebugDrawFlags(flagsBefore);
}
