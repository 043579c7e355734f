// The selection's gizmos in a headless editor, driven through the game-view overlay with ImGui's
// and the input system's mouse set by hand: a translate drag over several frames is one "pos"
// step that undoes to the old position, a scale drag writes the axis lengths, a turn records
// "euler", no tool shows no gizmo, and a press on a handle selects no object. The UI rectangle
// handles pick within 50 px (a tie takes the lower index), move the offsets and pivots by the
// canvas scale, record the four fields as one step, keep the pivots of a parent without
// height, show only with the translate tool, and draw through their own window while the
// editor is hidden.

#include "EditorViewsTestSupport.h"

#include "editor/UndoSystem.h"
#include "lighting/Light.h"
#include "render/Dbg.h"
#include "ui/UIComponents.h"

#include <imgui_internal.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <utility>

using namespace editor_tests;

namespace
{
/// A mover with a Transform, and a canvas of scale 2 holding a UI element (with a Transform of
/// its own, as the game's UI objects have).
constexpr const char* kLevel = "Scene$1:\n"
                               "  gameObjects: [$2, $10]\n"
                               "GameObject$2:\n"
                               "  tag: mover\n"
                               "  components: [$3]\n"
                               "Transform$3: {}\n"
                               "GameObject$10:\n"
                               "  tag: canvas\n"
                               "  components: [$11, $12, $13]\n"
                               "  children: [$20]\n"
                               "Transform$11: {}\n"
                               "UITransform$12: {}\n"
                               "UICanvas$13:\n"
                               "  scale: 2\n"
                               "GameObject$20:\n"
                               "  tag: element\n"
                               "  components: [$21, $22]\n"
                               "Transform$21: {}\n"
                               "UITransform$22:\n"
                               "  pivotMin: [0.25, 0.25]\n"
                               "  pivotMax: [0.75, 0.75]\n"
                               "  offsetMin: [10, 10]\n"
                               "  offsetMax: [10, 10]\n";

// The editor camera 10 in front of the origin looking along +z with a vertical field of 60°:
// the origin is at the view's centre, X points right, Y up; one unit there is
// 360 / tan(30°) / 10 ≈ 62.35 px, and the handles are 12 % of the height long (86.4 px).
constexpr float kPixelsPerUnit = 62.353829f;
constexpr int kCentreX = 640, kCentreY = 360;

/// The editor on kLevel with the main view stood in for, the editor camera placed as above and
/// one mouse for ImGui and the input system.
class GizmoRun
{
public:
    explicit GizmoRun(const std::string& name, bool drawnWhileHidden = false)
        : run(name)
        , mainView(drawnWhileHidden)
    {
        run.folder.WriteFile("game/levels/a.asset", kLevel);
        run.StartWithScene();
        // After the start, whose UI test engine takes the frame hooks.
        mouse.emplace();
        RunningUI().RegisterWindow(&mainView);
        scene = run.CurrentScene();
        for (int i = 0; i < 3; ++i)
            run.Frame();
        const std::shared_ptr<Camera> camera = EditorCameraObject(scene)->GetComponent<Camera>();
        REQUIRE(camera);
        qx::Matrix4 view;
        view(14) = 10.0f;
        float projection[16];
        gfx::mtxProj(projection, 60.0f, 1280.0f / 720.0f, 0.1f, 100.0f, true, gfx::Handedness::Left);
        camera->viewMatrix = view;
        camera->projectionMatrix = qx::Matrix4(projection);
        mover = Find("mover");
        element = Find("element");
        rect = element->GetComponent<UITransform>();
        REQUIRE(rect);
        // The layout never runs headless: the parent rectangle is set here, in canvas units.
        rect->parentRect = Rect{{0.0f, 0.0f}, {200.0f, 100.0f}};
    }
    ~GizmoRun()
    {
        RunningUI().UnregisterWindow(&mainView);
        mouse.reset();
        run.Terminate();
    }
    GizmoRun(const GizmoRun&) = delete;
    GizmoRun& operator=(const GizmoRun&) = delete;

    std::shared_ptr<GameObject> Find(const std::string& tag) const
    {
        std::shared_ptr<GameObject> go = scene->FindGameObjectByTag(tag);
        REQUIRE(go);
        return go;
    }
    /// One frame with the mouse at (x, y), the left button down or up.
    void Frame(int x, int y, bool down)
    {
        mouse->position = ImVec2(float(x), float(y));
        mouse->leftDown = down;
        MouseEvents::Motion(x, y, 0, 0);
        run.Frame();
    }
    /// Hover, press, release at (x, y).
    void Click(int x, int y)
    {
        Frame(x, y, false);
        Frame(x, y, true);
        Frame(x, y, false);
    }
    /// Hover at from, press, move to to over four frames, release there.
    void Drag(int fromX, int fromY, int toX, int toY)
    {
        Frame(fromX, fromY, false);
        Frame(fromX, fromY, true);
        REQUIRE(qx::gizmo::IsUsing());
        for (int i = 1; i <= 4; ++i)
            Frame(fromX + (toX - fromX) * i / 4, fromY + (toY - fromY) * i / 4, true);
        Frame(toX, toY, false);
        CHECK_FALSE(qx::gizmo::IsUsing());
    }
    /// A press and release at (x, y) that ImGui and the input system both see; true when the
    /// view's selection click ran (it moves the click cycle on, also over nothing).
    bool PressSelects(int x, int y)
    {
        // The editor sees the move a frame later and starts the click cycle again.
        Frame(x, y, false);
        Frame(x, y, false);
        const int32_t index = RunningUI().nextSelectedObjectIndex;
        MouseEvents::MouseButton(SDL_BUTTON_LEFT, true, x, y);
        Frame(x, y, true);
        MouseEvents::MouseButton(SDL_BUTTON_LEFT, false, x, y);
        Frame(x, y, true);
        Frame(x, y, false);
        return RunningUI().nextSelectedObjectIndex != index;
    }
    /// The recorded entry of object in the level.
    std::string Entry(const std::shared_ptr<Object>& object) const
    {
        const qx::yaml::ConstNodeRef node = run.database().GetOriginalSerializedObjectNode(object);
        return node.IsValid() ? qx::yaml::EmitToString(node) : "<none>";
    }

    EditorRun run;
    MainViewStandIn mainView;
    std::optional<HeadlessImGuiMouse> mouse;
    std::shared_ptr<Scene> scene;
    std::shared_ptr<GameObject> mover;
    std::shared_ptr<GameObject> element;
    std::shared_ptr<UITransform> rect;
};

/// The number of undo steps the actions from index first on make.
size_t StepsSince(size_t first)
{
    const UndoSystem& undo = *UndoSystem::Get();
    size_t steps = 0;
    for (size_t i = first; i < undo.actionsAtomicIndex.size(); ++i)
        steps += i == first || undo.actionsAtomicIndex[i] != undo.actionsAtomicIndex[i - 1] ? 1 : 0;
    return steps;
}

bool Near(const qx::Vector2& a, const qx::Vector2& b)
{
    return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f;
}
} // namespace

TEST_CASE("The transform gizmo: a translate drag is one \"pos\" step, scale writes the axis lengths, no tool no gizmo",
          "[editor]")
{
    GizmoRun g("gizmo-transform");
    EditorUIImpl& ui = RunningUI();
    UndoSystem& undo = *UndoSystem::Get();
    g.run.editor().SetSelectedObject(g.mover);
    const std::shared_ptr<Transform> transform = g.mover->GetComponent<Transform>();
    const size_t before = undo.actions.size();

    SECTION("translate along X over several frames: one step recording \"pos\"; its undo gives the old position back")
    {
        ui.mCurrentGizmoOperation = qx::gizmo::Translate;
        g.Drag(kCentreX + 60, kCentreY, kCentreX + 100, kCentreY);
        CHECK(transform->GetPosition().x == Approx(40.0f / kPixelsPerUnit).margin(1e-3));
        CHECK(transform->GetPosition().y == Approx(0.0f).margin(1e-5));
        CHECK(g.Entry(transform).find("pos:") != std::string::npos);
        CHECK(g.Entry(transform).find("euler") == std::string::npos);
        CHECK(StepsSince(before) == 1);
        REQUIRE(undo.UndoOneAction());
        CHECK(qx::Vector3::Distance(transform->GetPosition(), qx::Vector3(0.0f, 0.0f, 0.0f)) < 1e-6f);
        REQUIRE(undo.RedoOneAction());
        CHECK(transform->GetPosition().x == Approx(40.0f / kPixelsPerUnit).margin(1e-3));
    }
    SECTION("a tool chosen during a drag ends it, and the move is recorded as one step")
    {
        ui.mCurrentGizmoOperation = qx::gizmo::Translate;
        g.Frame(kCentreX + 60, kCentreY, false);
        g.Frame(kCentreX + 60, kCentreY, true);
        g.Frame(kCentreX + 100, kCentreY, true);
        REQUIRE(qx::gizmo::IsUsing());
        ui.mCurrentGizmoOperation = qx::gizmo::Rotate;
        g.Frame(kCentreX + 100, kCentreY, true);
        CHECK_FALSE(qx::gizmo::IsUsing());
        CHECK(g.Entry(transform).find("pos:") != std::string::npos);
        CHECK(StepsSince(before) == 1);
        REQUIRE(undo.UndoOneAction());
        CHECK(transform->GetPosition().x == 0.0f);
    }
    SECTION("scale an object turned 90° about Z by its local X: the axis lengths, the turn kept")
    {
        transform->SetEulerAngles(qx::Vector3(0.0f, 0.0f, std::numbers::pi_v<float> / 2.0f));
        const qx::Vector3 right = transform->GetRight();
        REQUIRE(std::fabs(right.y) == Approx(1.0f).margin(1e-5));
        // Local X on screen: up for +Y, down for -Y.
        const int towards = right.y > 0.0f ? -1 : 1;
        ui.mCurrentGizmoOperation = qx::gizmo::Scale;
        g.Drag(kCentreX, kCentreY + towards * 86, kCentreX, kCentreY + towards * 172);
        CHECK(transform->GetLocalScale().x == Approx(2.0f).margin(1e-4));
        CHECK(transform->GetLocalScale().y == Approx(1.0f).margin(1e-5));
        CHECK(transform->GetLocalScale().z == Approx(1.0f).margin(1e-5));
        CHECK(qx::Vector3::Distance(transform->GetRight(), right * 2.0f) < 1e-3f);
        CHECK(g.Entry(transform).find("scale:") != std::string::npos);
        CHECK(StepsSince(before) == 1);
        REQUIRE(undo.UndoOneAction());
        CHECK(transform->GetLocalScale().x == Approx(1.0f));
    }
    SECTION("a quarter turn on the Z ring (facing the camera) records \"euler\"")
    {
        ui.mCurrentGizmoOperation = qx::gizmo::Rotate;
        // The ring's radius is the handles' length; ImGui floors the mouse to whole pixels.
        const auto onRing = [](int degrees) {
            const float a = float(degrees) * std::numbers::pi_v<float> / 180.0f;
            return std::pair<int, int>(kCentreX + int(std::lround(86.4f * std::cos(a))), kCentreY - int(std::lround(86.4f * std::sin(a))));
        };
        g.Frame(onRing(0).first, onRing(0).second, false);
        g.Frame(onRing(0).first, onRing(0).second, true);
        REQUIRE(qx::gizmo::IsUsing());
        for (int degrees = 15; degrees <= 90; degrees += 15)
            g.Frame(onRing(degrees).first, onRing(degrees).second, true);
        g.Frame(onRing(90).first, onRing(90).second, false);
        CHECK_FALSE(qx::gizmo::IsUsing());
        // +X turned onto +Y on screen: a quarter turn about Z, whichever sign the angles take.
        CHECK(transform->GetRight().y == Approx(1.0f).margin(1e-2));
        CHECK(std::fabs(transform->GetEulerAngles().z) == Approx(std::numbers::pi_v<float> / 2.0f).margin(1e-2));
        CHECK(g.Entry(transform).find("euler:") != std::string::npos);
        CHECK(StepsSince(before) == 1);
        REQUIRE(undo.UndoOneAction());
        CHECK(transform->GetRight().x == Approx(1.0f).margin(1e-5));
    }
    SECTION("with no tool nothing is over a handle and a drag moves nothing; the debug drawing still comes")
    {
        ui.mCurrentGizmoOperation = qx::gizmo::Translate;
        g.Frame(kCentreX + 60, kCentreY, false);
        CHECK(qx::gizmo::IsOver());
        ui.mCurrentGizmoOperation.reset();
        g.Frame(kCentreX + 60, kCentreY, false);
        CHECK_FALSE(qx::gizmo::IsOver());
        g.Frame(kCentreX + 60, kCentreY, true);
        CHECK_FALSE(qx::gizmo::IsUsing());
        g.Frame(kCentreX + 100, kCentreY, true);
        g.Frame(kCentreX + 100, kCentreY, false);
        CHECK(transform->GetPosition().x == 0.0f);
        CHECK(undo.actions.size() == before);

        g.mover->AddComponent<PointLight>();
        Dbg::SetCurrentScene(g.scene);
        REQUIRE(Dbg::currentInstance);
        Dbg::currentInstance->Clear();
        ui.DrawGizmosSelected(g.mover);
        CHECK(Dbg::currentInstance->points.size() == 2);
    }
    SECTION("a press on a handle selects nothing; one beside the handles does")
    {
        ui.mCurrentGizmoOperation = qx::gizmo::Translate;
        CHECK(g.PressSelects(kCentreX - 150, kCentreY + 100));
        CHECK_FALSE(g.PressSelects(kCentreX + 60, kCentreY));
        CHECK(g.run.editor().GetSelectedObject() == g.mover);
    }
}

TEST_CASE("UI rectangle handles: picking within 50 px, the lower index on a tie", "[editor]")
{
    GizmoRun g("gizmo-rect-pick");
    EditorUIImpl& ui = RunningUI();
    g.run.editor().SetSelectedObject(g.element);
    ui.mCurrentGizmoOperation = qx::gizmo::Translate;
    // On screen (y down, the canvas at the view's bottom, 2 px a unit): corners 0 (120, 650),
    // 1 (280, 650), 2 (120, 590), 3 (280, 590); anchor corners (100, 670) to (300, 570), picked
    // 4 px outside: 4 (96, 674), 5 (304, 674), 6 (96, 566), 7 (304, 566).
    struct Case
    {
        int x, y;
        int picked;
    };
    const Case cases[] = {
        {120, 650, 0}, {282, 651, 1}, {121, 589, 2}, {280, 590, 3}, {96, 674, 4}, {305, 673, 5}, {96, 566, 6}, {304, 566, 7},
        {108, 662, 0},  // as near to 0 as to 4
        {170, 650, 0},  // 50 px from 0
        {171, 650, -1}, // 51 px from 0
        {640, 100, -1},
    };
    for (const Case& c : cases)
    {
        CAPTURE(c.x, c.y);
        ui.selectedElement = 5;
        g.Click(c.x, c.y);
        CHECK(ui.selectedElement == c.picked);
    }
    // The press that picks a handle selects no object in the view; one beyond every handle does.
    CHECK_FALSE(g.PressSelects(120, 650));
    CHECK(ui.selectedElement == 0);
    CHECK(g.PressSelects(640, 100));
    CHECK(ui.selectedElement == -1);
    CHECK(g.run.editor().GetSelectedObject() == g.element);
    // Rotate and scale show no rectangle handles: a click on a corner picks nothing.
    for (const qx::gizmo::Operation operation : {qx::gizmo::Rotate, qx::gizmo::Scale})
    {
        ui.mCurrentGizmoOperation = operation;
        ui.selectedElement = -1;
        g.Click(120, 650);
        CHECK(ui.selectedElement == -1);
    }
}

TEST_CASE("UI rectangle handles: a drag moves the offsets or pivots by the canvas scale, as one step of four fields",
          "[editor]")
{
    struct Case
    {
        const char* what;
        Rect parent;
        int pickX, pickY; // where the handle is picked
        int handleX, handleY; // the handle's point
        qx::Vector2 offsetMin, offsetMax, pivotMin, pivotMax; // after a move 10 px right and 10 px down
    };
    const Rect parent{{0.0f, 0.0f}, {200.0f, 100.0f}};
    const Case cases[] = {
        {"corner 0", parent, 120, 650, 120, 650, {15.0f, 5.0f}, {10.0f, 10.0f}, {0.25f, 0.25f}, {0.75f, 0.75f}},
        {"corner 3", parent, 280, 590, 280, 590, {10.0f, 10.0f}, {5.0f, 15.0f}, {0.25f, 0.25f}, {0.75f, 0.75f}},
        {"pivot 4", parent, 96, 674, 100, 670, {10.0f, 10.0f}, {10.0f, 10.0f}, {0.275f, 0.2f}, {0.75f, 0.75f}},
        // The anchors of a parent without height lie at y 100 (520 on screen).
        {"pivot 4 of a parent without height", Rect{{0.0f, 100.0f}, {200.0f, 100.0f}}, 96, 524, 100, 520, {10.0f, 10.0f},
         {10.0f, 10.0f}, {0.25f, 0.25f}, {0.75f, 0.75f}},
    };
    for (const Case& c : cases)
    {
        DYNAMIC_SECTION(c.what)
        {
            GizmoRun g("gizmo-rect-drag");
            EditorUIImpl& ui = RunningUI();
            UndoSystem& undo = *UndoSystem::Get();
            g.run.editor().SetSelectedObject(g.element);
            ui.mCurrentGizmoOperation = qx::gizmo::Translate;
            g.rect->parentRect = c.parent;
            g.Click(c.pickX, c.pickY);
            REQUIRE(ui.selectedElement >= 0);
            const size_t before = undo.actions.size();

            // The handle's arrows: its XY square lies 22 to 43 px right of and below the point.
            g.Drag(c.handleX + 32, c.handleY + 32, c.handleX + 42, c.handleY + 42);
            CHECK(Near(g.rect->offsetMin, c.offsetMin));
            CHECK(Near(g.rect->offsetMax, c.offsetMax));
            CHECK(Near(g.rect->pivotMin, c.pivotMin));
            CHECK(Near(g.rect->pivotMax, c.pivotMax));
            CHECK(std::isfinite(g.rect->pivotMin.y));
            // The element's own transform gizmo sat still.
            CHECK(g.element->GetComponent<Transform>()->GetPosition().x == 0.0f);

            // One step of the four fields in their order, whatever changed.
            REQUIRE(undo.actions.size() == before + 4);
            CHECK(StepsSince(before) == 1);
            const std::string entry = g.Entry(g.rect);
            for (const char* field : {"offsetMin", "offsetMax", "pivotMin", "pivotMax"})
                CHECK(entry.find(field) != std::string::npos);
            REQUIRE(undo.UndoOneAction());
            CHECK(Near(g.rect->offsetMin, {10.0f, 10.0f}));
            CHECK(Near(g.rect->offsetMax, {10.0f, 10.0f}));
            CHECK(Near(g.rect->pivotMin, {0.25f, 0.25f}));
        }
    }
}

TEST_CASE("UI rectangle handles with the editor hidden draw through the \"gizmo2d\" window", "[editor]")
{
    GizmoRun g("gizmo-rect-hidden", true);
    EditorUIImpl& ui = RunningUI();
    g.run.editor().SetSelectedObject(g.element);
    g.run.editor().SetEditorVisible(false);
    const auto drawnThisFrame = [] {
        const ImGuiWindow* window = ImGui::FindWindowByName("gizmo2d");
        return window && window->LastFrameActive == ImGui::GetFrameCount() && window->DrawList->VtxBuffer.Size > 0;
    };
    ui.mCurrentGizmoOperation = qx::gizmo::Translate;
    g.Frame(120, 650, false);
    CHECK(drawnThisFrame());
    // Picking works there too.
    g.Click(120, 650);
    CHECK(ui.selectedElement == 0);
    // The rotate tool's rings go there as well, and there are no rectangle handles.
    ui.mCurrentGizmoOperation = qx::gizmo::Rotate;
    ui.selectedElement = -1;
    g.Click(120, 650);
    CHECK(drawnThisFrame());
    CHECK(ui.selectedElement == -1);
    // No tool: no window.
    ui.mCurrentGizmoOperation.reset();
    g.Frame(120, 650, false);
    CHECK_FALSE(drawnThisFrame());
    g.run.editor().SetEditorVisible(true);
}
