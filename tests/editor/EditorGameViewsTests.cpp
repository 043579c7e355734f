// The editor UI's game views and overlay in a headless engine: a view starts its scene in edit
// mode and runs it, answers the scene queries, focuses its scene, and closing its window ends
// the scene while the next view is still drawn; clicks in a view select the objects under the
// cursor in turn, a prefab instance's root before its part, and nothing in play mode or through
// another window.

#include "EditorViewsTestSupport.h"
#include "physics/MeshPhysicsTestSupport.h"

#include "editor/EditorPicking.h"
#include "editor/EditorUIUtils.h"
#include "editor/GameView.h"
#include "mesh/Material.h"
#include "mesh/MeshRenderer.h"
#include "render/GameplayRenderData.h"

#include <imgui_internal.h>
#include <qx/uitest/UiTest.h>

#include <cstdio>

using namespace editor_tests;

namespace
{
/// The ImGui window of view.
ImGuiWindow* WindowOf(const GameView& view)
{
    char title[512];
    std::snprintf(title, sizeof(title), "%s##%p", view.name.c_str(), static_cast<const void*>(&view));
    return ImGui::FindWindowByName(title);
}

/// A small window kept in front, at the display's centre.
class CoverWindow final : public IEditorWindow
{
public:
    void Draw() override
    {
        ImGui::SetNextWindowPos(ImVec2(600.0f, 320.0f));
        ImGui::SetNextWindowSize(ImVec2(80.0f, 80.0f));
        ImGui::SetNextWindowFocus();
        ImGui::Begin("Zz cover", nullptr, ImGuiWindowFlags_NoSavedSettings);
        ImGui::End();
    }
    const char* GetName() const override { return "Zz cover"; }
};
} // namespace

TEST_CASE("Editor game views: edit-mode scenes run by the editor, scene queries, focus, closing ends the scene",
          "[editor]")
{
    EditorRun run("views");
    run.StartWithScene();
    Pointer pointer;
    EditorUIImpl& ui = RunningUI();
    auto first = std::make_shared<Scene>();
    auto second = std::make_shared<Scene>();
    ui.CreateGameView(first, "Prefab");
    ui.CreateGameView(second, "Prefab");
    CHECK(first->IsInited());
    CHECK(first->IsInEditMode());
    REQUIRE(ui.gameViews.size() == 2);
    GameView& a = *ui.gameViews[0];
    GameView& b = *ui.gameViews[1];
    CHECK(a.scene == first);
    CHECK(a.name == "Prefab");

    // Before the first draw: the view's initial rectangle; a scene without a view: nothing.
    CHECK(run.editor().GetSceneWindowRect(first) == RectInt({-1, -1}, {1, 1}));
    const auto unknown = std::make_shared<Scene>();
    CHECK(run.editor().GetSceneWindowRect(unknown) == RectInt({0, 0}, {0, 0}));
    CHECK_FALSE(run.editor().IsRectForSceneHovered(unknown));
    CHECK(run.editor().GetSceneImguiWindowName(first).empty());

    run.Frame();
    run.Frame();
    // The views' scenes ran their fixed ticks: their game-view rectangle followed the renderer.
    const GameplayRenderData* data = first->GetSystem<GameplayRenderData>();
    REQUIRE(data);
    CHECK(data->GetWindowRect() == RectInt({0, 0}, {100, 100}));
    REQUIRE(WindowOf(a));
    REQUIRE(WindowOf(b));
    CHECK(run.editor().GetSceneWindowRect(first) == a.lastRect);
    CHECK(a.lastRect.max.x - a.lastRect.min.x > 400);

    SECTION("the mouse over a view's image is the scene's hover; a focused view's scene is focused and gets an editor camera")
    {
        pointer.MoveTo(a.lastRect.min.x + 20, a.lastRect.min.y + 20);
        ImGui::SetWindowPos(WindowOf(b)->Name, ImVec2(900.0f, 300.0f));
        // ImGui finds the hovered window from the last frame's rectangles.
        run.Frame();
        run.Frame();
        CHECK(run.editor().IsRectForSceneHovered(first));
        CHECK_FALSE(run.editor().IsRectForSceneHovered(second));
        CHECK_FALSE(first->FindGameObjectByTag("EditorCamera"));
        ImGui::SetWindowFocus(WindowOf(a)->Name);
        run.Frame();
        CHECK(run.manager().GetFocusedScene() == first);
        run.Frame();
        CHECK(first->FindGameObjectByTag("EditorCamera"));
        CHECK(ui.GetEditorCamera(first));
        CHECK_FALSE(ui.GetEditorCamera(unknown));
    }

    SECTION("the right button over a view flies that view's editor camera")
    {
        FakeFlyMouse flyMouse;
        ImGui::SetWindowPos(WindowOf(b)->Name, ImVec2(900.0f, 300.0f));
        ImGui::SetWindowFocus(WindowOf(a)->Name);
        pointer.MoveTo(a.lastRect.min.x + 20, a.lastRect.min.y + 20);
        for (int i = 0; i < 3; ++i)
            run.Frame();
        const std::shared_ptr<GameObject> camera = EditorCameraObject(first);
        const std::shared_ptr<EditorCameraController> controller = camera->GetComponent<EditorCameraController>();
        REQUIRE(controller);
        REQUIRE(run.editor().IsRectForSceneHovered(first));
        // A view's scene runs inside the editor UI's render update, before the input system's:
        // it sees a press in the frame after.
        MouseEvents::MouseButton(SDL_BUTTON_RIGHT, true, pointer.at.x, pointer.at.y);
        run.Frame();
        run.Frame();
        CHECK(controller->IsFlying());
        CHECK(flyMouse.relative);
        MouseEvents::MouseButton(SDL_BUTTON_RIGHT, false, pointer.at.x, pointer.at.y);
        run.Frame();
        run.Frame();
        CHECK_FALSE(controller->IsFlying());
        CHECK_FALSE(flyMouse.relative);
    }

    SECTION("closing the first view's window ends its scene; the second view is drawn in that frame")
    {
        ImGui::SetWindowPos(WindowOf(b)->Name, ImVec2(900.0f, 300.0f));
        ImGui::SetWindowFocus(WindowOf(a)->Name);
        run.Frame();
        const ImGuiWindow* window = WindowOf(a);
        const ImGuiID closeId = ImHashStr("#CLOSE", 0, window->ID);
        const qx::uitest::ItemInfo* close = qx::uitest::FindRecordedItem(closeId);
        REQUIRE(close);
        const ImRect rect(close->min, close->max);
        const std::shared_ptr<GameView> survivor = ui.gameViews[1];
        pointer.ImGuiClick(run, rect);
        REQUIRE(ui.gameViews.size() == 1);
        CHECK(ui.gameViews[0] == survivor);
        CHECK_FALSE(first->IsInited());
        CHECK(second->IsInited());
        CHECK(WindowOf(*survivor)->LastFrameActive == ImGui::GetFrameCount());
        CHECK(run.manager().GetFocusedScene() != first);
        CHECK(run.editor().GetSceneWindowRect(first) == RectInt({0, 0}, {0, 0}));
    }

    run.Terminate();
    // The editor UI ends the views' scenes when it stops.
    CHECK_FALSE(second->IsInited());
}

TEST_CASE("Clicks in a game view: still clicks cycle through the objects under the cursor, nearest first", "[editor]")
{
    EditorRun run("view-clicks");
    run.StartWithScene();
    Pointer pointer;
    auto scene = std::make_shared<Scene>();
    const std::shared_ptr<GameObject> near = MakeCube("near", qx::Vector3(0.0f, 0.0f, 3.0f));
    const std::shared_ptr<GameObject> far = MakeCube("far", qx::Vector3(0.0f, 0.0f, 6.0f));
    scene->AddGameObject(far);
    scene->AddGameObject(near);
    const std::shared_ptr<GameObject> aside = MakeCube("aside", qx::Vector3(1.2f, 0.8f, 5.0f));
    scene->AddGameObject(aside);
    const GameView& view = OpenView(run, pointer, scene, "Clicks");
    const qx::Vector2Int centre = Centre(view.lastRect);

    std::vector<std::shared_ptr<Object>> selected;
    for (int i = 0; i < 3; ++i)
    {
        pointer.Click(run);
        selected.push_back(run.editor().GetSelectedObject());
    }
    CHECK(selected == std::vector<std::shared_ptr<Object>>{near, far, near});

    // A moved mouse starts again at the first object.
    pointer.Click(run);
    CHECK(run.editor().GetSelectedObject() == far);
    pointer.MoveTo(centre.x + 1, centre.y);
    run.Frame();
    pointer.MoveTo(centre.x, centre.y);
    run.Frame();
    pointer.Click(run);
    CHECK(run.editor().GetSelectedObject() == near);

    // Off the middle the ray goes through the view's own pixels, not the main view's: the
    // pixel where the view shows the aside cube picks it.
    const std::shared_ptr<Camera> camera = RunningUI().GetEditorCamera(scene);
    REQUIRE(camera);
    const qx::Vector3 ndc = camera->GetViewProjectionMatrix() * aside->transform()->GetPosition();
    const RectInt rect = view.lastRect;
    const int x = rect.min.x + int((ndc.x + 1.0f) * 0.5f * float(rect.max.x - rect.min.x));
    const int y = rect.min.y + int((1.0f - ndc.y) * 0.5f * float(rect.max.y - rect.min.y));
    REQUIRE(x > centre.x + 20);
    REQUIRE(y < centre.y - 20);
    pointer.MoveTo(x, y);
    run.Frame();
    pointer.Click(run);
    CHECK(run.editor().GetSelectedObject() == aside);
    pointer.MoveTo(centre.x, centre.y);
    run.Frame();

    // G picks like a click, and cycles alike.
    run.editor().SetSelectedObject(nullptr);
    run.Press(SDL_SCANCODE_G);
    run.Frame();
    CHECK(run.editor().GetSelectedObject() == near);
    run.Press(SDL_SCANCODE_G);
    run.Frame();
    CHECK(run.editor().GetSelectedObject() == far);
}

TEST_CASE("Clicks on a prefab instance's part select the instance's root first, then the part", "[editor]")
{
    EditorRun run("view-prefab");
    run.folder.WriteFile("game/prefabs/crate.asset", "GameObject$1:\n  tag: crate\n  components: [$3]\n  children: [$2]\n"
                                                     "GameObject$2:\n  tag: lid\n  components: [$4]\n"
                                                     "Transform$3: {}\nTransform$4:\n  pos: [0, 0, 4]\n");
    run.folder.WriteFile("game/levels/b.asset", "Scene$1:\n  gameObjects: [$10]\n"
                                                "GameObject$10:\n  __parent: prefabs/crate.asset$1\n  tag: my crate\n");
    run.StartWithScene();
    const std::shared_ptr<Scene> scene = run.database().Load<Scene>("levels/b.asset");
    REQUIRE(scene);
    const std::shared_ptr<GameObject> root = scene->FindGameObjectByTag("my crate");
    REQUIRE(root);
    REQUIRE(root->GetDirectChildren().size() == 1);
    const std::shared_ptr<GameObject> lid = root->GetDirectChildren()[0];
    CHECK(EditorUIUtils::IsPrefabOwned(lid));
    CHECK_FALSE(EditorUIUtils::IsPrefabOwned(root));
    CHECK_FALSE(EditorUIUtils::IsPrefabOwned(nullptr));
    // The part shows a cube; the root shows nothing of its own.
    auto renderer = lid->AddComponent<MeshRenderer>();
    renderer->mesh = physics_tests::MakeCubeMesh("lid");
    renderer->mesh->boundingSphere = Sphere(qx::Vector3(0.0f, 0.0f, 0.0f), 0.87f);
    renderer->material = std::make_shared<Material>();
    Pointer pointer;
    OpenView(run, pointer, scene, "Level b");

    pointer.Click(run);
    CHECK(run.editor().GetSelectedObject() == root);
    pointer.Click(run);
    CHECK(run.editor().GetSelectedObject() == lid);
    pointer.Click(run);
    CHECK(run.editor().GetSelectedObject() == root);
}

TEST_CASE("Clicks over the main view: nothing in play mode unless paused, nothing through a window in front", "[editor]")
{
    EditorRun run("view-main-clicks");
    run.folder.WriteFile("game/levels/a.asset", "Scene$1:\n  gameObjects: [$2, $5]\n"
                                                "GameObject$2:\n  tag: camera\n  components: [$3, $4]\n"
                                                "Transform$3: {}\nCamera$4: {}\n"
                                                "GameObject$5:\n  tag: target\n  components: [$6, $7]\n"
                                                "Transform$6:\n  pos: [0, 0, 4]\nPointLight$7:\n  radius: 1\n");
    run.StartWithScene();
    MainViewStandIn mainView;
    RunningUI().RegisterWindow(&mainView);
    const auto target = [&run] { return run.CurrentScene()->FindGameObjectByTag("target"); };
    // The headless main view is the renderer's 100 x 100 stand-in rectangle, whose middle gives
    // the camera's forward ray; ImGui's mouse lies in the middle of the display.
    Pointer pointer;
    pointer.MoveTo(50, 50);
    pointer.imgui.position = ImVec2(640.0f, 360.0f);
    run.Frame();

    SECTION("edit mode: the click selects")
    {
        pointer.Click(run);
        CHECK(run.editor().GetSelectedObject() == target());
    }
    SECTION("play mode: nothing until paused")
    {
        run.editor().ToggleEditMode();
        for (int i = 0; i < 10 && Editor::IsInEditMode(); ++i)
            run.Frame();
        REQUIRE_FALSE(Editor::IsInEditMode());
        pointer.Click(run);
        CHECK_FALSE(run.editor().GetSelectedObject());
        run.editor().SetPaused(true);
        pointer.Click(run);
        CHECK(run.editor().GetSelectedObject() == target());
        run.editor().SetPaused(false);
    }
    SECTION("a window in front of the main view takes the click")
    {
        CoverWindow cover;
        RunningUI().RegisterWindow(&cover);
        run.Frame();
        pointer.Click(run);
        CHECK_FALSE(run.editor().GetSelectedObject());
        RunningUI().UnregisterWindow(&cover);
    }
    RunningUI().UnregisterWindow(&mainView);
}
