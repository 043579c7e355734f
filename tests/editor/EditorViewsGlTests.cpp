// The editor with an OpenGL window under Xvfb: a secondary scene shown in a game view the right
// way up, and the editor camera flown with a right-button drag that xdotool makes, after which
// the pointer is back where it started and ImGui sees the mouse again.

#include "EditorGlTestSupport.h"

#include "editor/GameView.h"
#include "mesh/MeshRenderer.h"
#include "render/DefaultRenderAssets.h"
#include "render/Render.h"
#include "render/RenderBackend.h"

#include <gfx/gfx.h>
#include <stb_image.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

using namespace editor_tests;

TEST_CASE("A secondary scene in a game view under GL: the scene's image, the right way up", "[editor][gl]")
{
    EditorRun run("views-gl", GlArguments());
    run.MountEngineAssets();
    run.StartWithScene();
    if (!RenderBackend::GetWindow() || !gfx::isInitialized())
    {
        QX_REPORT_NO_GL_CONTEXT();
        return;
    }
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
    const std::string windowId = StartFocusedOnX11(run);
    if (windowId.empty())
        return;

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
