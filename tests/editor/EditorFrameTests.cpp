// The editor frame in a headless engine: undo, redo and delete keys (also while the editor is
// hidden), the transform tools and their space from Q W E R T and the tool buttons, the play,
// pause and "Sim one frame" buttons, the "gizmos" combo, the play-mode "Editor camera" switch,
// F framing the selection, and files dragged onto the window from outside.

#include "EditorViewsTestSupport.h"
#include "TestLogCapture.h"

#include "editor/DragDropPayload.h"
#include "editor/EditorUIUtils.h"
#include "editor/UndoSystem.h"
#include "lighting/Light.h"
#include "render/Dbg.h"
#include "serialization/DbgVars.h"
#include "serialization/Config.h"

#include <SDL_stdinc.h>
#include <imgui_internal.h>

#include <cmath>
#include <cstdint>

using namespace editor_tests;

namespace
{
// Runs one more frame after the press, so that the editor has handled the key before the caller
// checks the result. The keys in held are down together with key: Z with {SDL_SCANCODE_LCTRL} is
// Ctrl+Z.
void PressAndSettle(EditorRun& run, SDL_Scancode key, std::initializer_list<SDL_Scancode> held = {})
{
    run.Press(key, held);
    run.Frame();
}

/// The id ImGui gives the image button under the id scope of ref showing textureId.
ImGuiID ImageButtonId(std::string_view ref, ImTextureID textureId)
{
    // ImGui scopes an image button by its texture id pushed as a pointer. The bytes of the pointer
    // itself are hashed, not what it points to, with the id of ref as the seed.
    const void* pointer = textureId;
    const ImGuiID scope = ImHashData(&pointer, sizeof(pointer), ItemIdOf(ref));
    return ImHashStr("#image", 0, scope);
}

/// The texture id of a tool button whose icon did not load.
ImTextureID MissingIconId()
{
    // Buttons without a loaded icon share this texture id, so only the scope name, such as
    // "Rotate" or "Select", tells them apart. The arguments have to match those the toolbar uses,
    // or the computed id finds no item.
    return reinterpret_cast<ImTextureID>(uintptr_t(ImGuiGlue::MakeTextureId(gfx::TextureHandle{gfx::kInvalidHandle}, true, 0)));
}

/// Clicks ImGui's left button at the centre of the item of id.
void ClickItem(EditorRun& run, HeadlessImGuiMouse& mouse, ImGuiID id)
{
    // The item is found only if recording was switched on and a frame has drawn it since. The
    // click goes to the rectangle recorded then, so a popup that is still moving needs more frames
    // first.
    const qx::uitest::ItemInfo* item = qx::uitest::FindRecordedItem(id);
    REQUIRE(item);
    ClickImGuiAt(run, mouse, ImRect(item->min, item->max).GetCenter());
}
} // namespace

TEST_CASE("Editor frame: Ctrl+Z undoes, Ctrl+Shift+Z redoes only, Delete removes a selected game object, also hidden",
          "[editor]")
{
    EditorRun run("frame-undo");
    run.StartWithScene();
    const std::shared_ptr<Scene> scene = run.CurrentScene();
    UndoSystem& undo = *UndoSystem::Get();
    for (const bool hidden : {false, true})
    {
        CAPTURE(hidden);
        run.editor().SetEditorVisible(!hidden);
        // Both passes share one undo history. The second begins where the first ended, so the
        // starting index is read anew instead of being taken as fixed.
        const int32_t start = undo.lastDoneAction;
        REQUIRE(EditorUIUtils::AddNewGameObjectToScene(scene));
        // Adding an object may record more than one action. The indices are therefore remembered
        // after each addition and not computed by adding one.
        const int32_t first = undo.lastDoneAction;
        const std::shared_ptr<GameObject> go = EditorUIUtils::AddNewGameObjectToScene(scene);
        REQUIRE(go);
        const int32_t second = undo.lastDoneAction;
        REQUIRE(second > first);

        // Two undos walk from second to first and then to start. The left and the right Ctrl key
        // take turns here and in the redos, so that both are covered.
        PressAndSettle(run, SDL_SCANCODE_Z, {SDL_SCANCODE_LCTRL});
        CHECK(undo.lastDoneAction == first);
        PressAndSettle(run, SDL_SCANCODE_Z, {SDL_SCANCODE_RCTRL});
        CHECK(undo.lastDoneAction == start);
        // Redo brings the older step back and does not also undo it again.
        PressAndSettle(run, SDL_SCANCODE_Z, {SDL_SCANCODE_LCTRL, SDL_SCANCODE_LSHIFT});
        CHECK(undo.lastDoneAction == first);
        PressAndSettle(run, SDL_SCANCODE_Z, {SDL_SCANCODE_RCTRL, SDL_SCANCODE_RSHIFT});
        CHECK(undo.lastDoneAction == second);
        // Both steps are back, so nothing is left to redo.
        CHECK_FALSE(undo.CanRedoOneAction());

        // A component selection is not deleted; its game object is, as one undo step.
        REQUIRE(go->GetScene() == scene);
        run.editor().SetSelectedObject(go->transform());
        PressAndSettle(run, SDL_SCANCODE_DELETE);
        CHECK(go->GetScene() == scene);
        CHECK(undo.lastDoneAction == second);
        run.editor().SetSelectedObject(go);
        // Shift held with Delete must not delete, even though a game object is now selected.
        PressAndSettle(run, SDL_SCANCODE_DELETE, {SDL_SCANCODE_LSHIFT});
        CHECK(go->GetScene() == scene);
        PressAndSettle(run, SDL_SCANCODE_DELETE);
        // The deleted object leaves its scene but stays alive through the test's own shared
        // pointer, which is why it can still be asked for its scene.
        CHECK_FALSE(go->GetScene());
        CHECK(undo.lastDoneAction > second);
        // However many actions the deletion recorded, one Ctrl+Z has to return to second.
        PressAndSettle(run, SDL_SCANCODE_Z, {SDL_SCANCODE_LCTRL});
        CHECK(undo.lastDoneAction == second);
        // The next pass must not begin with a selected object, as its Delete and Ctrl+Z checks
        // rely on the selection they set themselves.
        run.editor().SetSelectedObject(nullptr);
    }
    run.editor().SetEditorVisible(true);
}

TEST_CASE("Editor frame: Q W E R pick the tool, T switches its space and icon, the buttons do the same", "[editor]")
{
    EditorRun run("frame-tools");
    run.StartWithScene();
    EditorUIImpl& ui = RunningUI();
    qx::uitest::SetItemRecording(true);
    // An empty operation stands for the Select tool: the Q key and the Select button both lead
    // back to it.
    CHECK_FALSE(ui.mCurrentGizmoOperation);
    CHECK(ui.mCurrentGizmoMode == qx::gizmo::World);

    SECTION("keys: W twice keeps translate, Q clears; T with Ctrl does nothing")
    {
        PressAndSettle(run, SDL_SCANCODE_W);
        CHECK(ui.mCurrentGizmoOperation == qx::gizmo::Translate);
        // Pressing the key of the current tool again must not switch the tool off.
        PressAndSettle(run, SDL_SCANCODE_W);
        CHECK(ui.mCurrentGizmoOperation == qx::gizmo::Translate);
        PressAndSettle(run, SDL_SCANCODE_E);
        CHECK(ui.mCurrentGizmoOperation == qx::gizmo::Rotate);
        PressAndSettle(run, SDL_SCANCODE_R);
        CHECK(ui.mCurrentGizmoOperation == qx::gizmo::Scale);
        PressAndSettle(run, SDL_SCANCODE_R, {SDL_SCANCODE_LCTRL});
        CHECK(ui.mCurrentGizmoOperation == qx::gizmo::Scale);
        PressAndSettle(run, SDL_SCANCODE_Q);
        CHECK_FALSE(ui.mCurrentGizmoOperation);

        // The local-space icon is first asked for once the space is local.
        CHECK(ui.resources.count("3d-world.png") == 1);
        CHECK(ui.resources.count("3d-model.png") == 0);
        PressAndSettle(run, SDL_SCANCODE_T, {SDL_SCANCODE_LCTRL});
        CHECK(ui.mCurrentGizmoMode == qx::gizmo::World);
        PressAndSettle(run, SDL_SCANCODE_T);
        CHECK(ui.mCurrentGizmoMode == qx::gizmo::Local);
        // The toolbar has to be drawn once more with the new space before it asks for the other
        // icon.
        run.Frame();
        CHECK(ui.resources.count("3d-model.png") == 1);
        PressAndSettle(run, SDL_SCANCODE_T);
        CHECK(ui.mCurrentGizmoMode == qx::gizmo::World);
        // Each icon asked for once, kept also when it did not load.
        CHECK(ui.resources.size() == 6);
    }
    SECTION("the editor hidden: the tool keys do nothing")
    {
        run.editor().SetEditorVisible(false);
        PressAndSettle(run, SDL_SCANCODE_W);
        PressAndSettle(run, SDL_SCANCODE_T);
        // The run starts with no tool and in world space, so either key getting through would show
        // here.
        CHECK_FALSE(ui.mCurrentGizmoOperation);
        CHECK(ui.mCurrentGizmoMode == qx::gizmo::World);
        run.editor().SetEditorVisible(true);
    }
    SECTION("buttons: Rotate, then Select, then the space button")
    {
        HeadlessImGuiMouse mouse;
        // Draws the toolbar with recording on, so that the buttons have rectangles to click.
        run.Frame();
        ClickItem(run, mouse, ImageButtonId("##MainMenuBar/##menubar/Rotate", MissingIconId()));
        CHECK(ui.mCurrentGizmoOperation == qx::gizmo::Rotate);
        ClickItem(run, mouse, ImageButtonId("##MainMenuBar/##menubar/Select", MissingIconId()));
        CHECK_FALSE(ui.mCurrentGizmoOperation);
        ClickItem(run, mouse, ImageButtonId("##MainMenuBar/##menubar/toggleGizmosMode", MissingIconId()));
        CHECK(ui.mCurrentGizmoMode == qx::gizmo::Local);
        // Hovered, the space button tells the space it switches from.
        mouse.position.x += 1.0f;
        run.Frame();
        run.Frame();
        // This is the name ImGui gives its first tooltip window. The lookup also finds windows
        // that are no longer shown, hence the separate check of Active.
        const ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
        REQUIRE(tooltip);
        CHECK(tooltip->Active);
    }
}

TEST_CASE("Editor frame: play, pause and a single step from the buttons; the step only while paused", "[editor]")
{
    EditorRun run("frame-play");
    run.StartWithScene();
    qx::uitest::SetItemRecording(true);
    HeadlessImGuiMouse mouse;
    run.Frame();
    Editor& editor = run.editor();

    // Not paused: the step button is drawn disabled and grants nothing.
    ClickItem(run, mouse, ItemIdOf("##MainMenuBar/##menubar/###step"));
    CHECK(editor.m_requestedPausedTicks == 0);

    // ImGui hashes a label only from "###" on, so this id stays the same whatever text the button
    // shows before it.
    ClickItem(run, mouse, ItemIdOf("##MainMenuBar/##menubar/###pause"));
    REQUIRE(editor.m_isPaused);
    run.Frame(500);
    // Read after a whole paused frame, so a tick still under way when the button was clicked is
    // not counted against the pause.
    const uint64_t ticks = Time::updatesCount();
    run.Frame(500);
    CHECK(Time::updatesCount() == ticks);
    ClickItem(run, mouse, ItemIdOf("##MainMenuBar/##menubar/###step"));
    // Several frames follow the one click, to show that the granted step is used up: the count
    // rises by exactly one and not once per frame.
    for (int i = 0; i < 5; ++i)
        run.Frame(500);
    CHECK(Time::updatesCount() == ticks + 1);
    CHECK(editor.m_requestedPausedTicks == 0);
    ClickItem(run, mouse, ItemIdOf("##MainMenuBar/##menubar/###pause"));
    CHECK_FALSE(editor.m_isPaused);

    SECTION("\"Editor camera\" only in play mode, where it switches the camera")
    {
        CHECK_FALSE(DrawnItem(ItemIdOf("##MainMenuBar/##menubar/Editor camera")));
        ClickItem(run, mouse, ItemIdOf("##MainMenuBar/##menubar/###play"));
        // The switch of mode may take some frames. The loop stops after ten, so a switch that does
        // not happen fails the check below instead of hanging the test.
        for (int i = 0; i < 10 && Editor::IsInEditMode(); ++i)
            run.Frame();
        REQUIRE_FALSE(Editor::IsInEditMode());
        // The toolbar must be drawn once in play mode before the new item can be looked for.
        run.Frame();
        REQUIRE(DrawnItem(ItemIdOf("##MainMenuBar/##menubar/Editor camera")));
        // The checks compare with the value found here, so they do not depend on which camera is
        // the default in play mode.
        const EditorCameraType before = editor.inGameCameraType;
        ClickItem(run, mouse, ItemIdOf("##MainMenuBar/##menubar/Editor camera"));
        CHECK(editor.inGameCameraType != before);
        ClickItem(run, mouse, ItemIdOf("##MainMenuBar/##menubar/Editor camera"));
        CHECK(editor.inGameCameraType == before);
        ClickItem(run, mouse, ItemIdOf("##MainMenuBar/##menubar/###play"));
        for (int i = 0; i < 10 && !Editor::IsInEditMode(); ++i)
            run.Frame();
        CHECK(Editor::IsInEditMode());
    }
}

TEST_CASE("Editor frame: \"Grid\" in the gizmos combo inverts bit 3, keeps the combo open and is stored", "[editor]")
{
    EditorRun run("frame-gizmos");
    run.StartWithScene();
    qx::uitest::SetItemRecording(true);
    HeadlessImGuiMouse mouse;
    run.Frame();
    // Bit 3 has the value 8, so the XOR below flips it whichever way it stood: 5 becomes 13, and
    // 13 becomes 5. The other flags have to stay as they are.
    const uint64_t before = GetDebugDrawFlags();

    ClickItem(run, mouse, ItemIdOf("##MainMenuBar/##menubar/##gizmos"));
    // ImGui names the popup of a combo by its nesting depth, so "##Combo_00" is the outermost one.
    // The pointer stays valid for the later check that the click left it open.
    const ImGuiWindow* popup = ImGui::FindWindowByName("##Combo_00");
    REQUIRE(popup);
    REQUIRE(popup->Active);
    // A popup finds its place in the frames after it opens.
    run.Frame();
    run.Frame();
    ClickItem(run, mouse, ItemIdOf("##Combo_00/Grid"));
    CHECK(GetDebugDrawFlags() == (before ^ 8u));
    CHECK(SettingsTryGet<uint64_t>("debugDrawFlags", 0) == (before ^ 8u));
    CHECK(popup->Active);
    // The second click needs no reopening of the combo, and it puts both the flags in use and the
    // stored setting back to what they were.
    ClickItem(run, mouse, ItemIdOf("##Combo_00/Grid"));
    CHECK(GetDebugDrawFlags() == before);
    CHECK(SettingsTryGet<uint64_t>("debugDrawFlags", 0) == before);
    // The combo is as wide as its preview text and arrow.
    const qx::uitest::ItemInfo* combo = qx::uitest::FindRecordedItem(ItemIdOf("##MainMenuBar/##menubar/##gizmos"));
    REQUIRE(combo);
    // The text, a square arrow button as wide as the frame is high, and the padding on both sides.
    // With a text of 42, a frame height of 19 and a padding of 4 this gives 42 + 19 + 8 = 69.
    const float expected = ImGui::CalcTextSize("gizmos").x + ImGui::GetFrameHeight() + ImGui::GetStyle().FramePadding.x * 2.0f;
    CHECK(combo->max.x - combo->min.x == Approx(expected).margin(1.0f));
}

TEST_CASE("Editor frame: F puts the editor camera 2.5 radii back from the selection, turned as it was", "[editor]")
{
    EditorRun run("frame-f");
    run.folder.WriteFile("game/levels/a.asset", "Scene$1:\n  gameObjects: [$2]\n"
                                                "GameObject$2:\n  tag: lamp\n  components: [$3, $4]\n"
                                                "Transform$3:\n  pos: [3, 1, -2]\nPointLight$4:\n  radius: 2\n");
    run.StartWithScene();
    const std::shared_ptr<Scene> scene = run.CurrentScene();
    const std::shared_ptr<GameObject> lamp = scene->FindGameObjectByTag("lamp");
    REQUIRE(lamp);
    const std::shared_ptr<Transform> camera = EditorCameraObject(scene)->transform();
    // A turn about a slanted axis moves all three components of the forward vector, so a swapped
    // axis or a wrong sign would show in the position.
    const qx::Quaternion turned = qx::Quaternion::FromAngleAxis(0.7f, qx::Vector3(0.3f, 1.0f, 0.2f).Normalized());
    camera->SetRotation(turned);
    // The lamp's position as written in the asset above; the two have to be changed together.
    const qx::Vector3 c(3.0f, 1.0f, -2.0f);

    struct Case
    {
        const char* what;
        std::shared_ptr<Object> selected;
        bool moves;
    };
    const Case cases[] = {
        {"nothing selected", nullptr, false},
        {"a settings-like object that is no game object", std::make_shared<Scene>(), false},
        {"the lamp's light: its game object", lamp->GetComponent<PointLight>(), true},
        {"the lamp", lamp, true},
    };
    for (const Case& c2 : cases)
    {
        INFO(c2.what);
        // Each case starts from the same far point, so a move made by the case before cannot pass
        // for one of its own.
        camera->SetPosition(qx::Vector3(40.0f, 40.0f, 40.0f));
        run.editor().SetSelectedObject(c2.selected);
        PressAndSettle(run, SDL_SCANCODE_F);
        const qx::Matrix4 matrix = camera->GetMatrix();
        const qx::Vector3 position = matrix.GetColumn(3).xyz();
        if (!c2.moves)
        {
            // Exact comparison is right here, because the position must not have been written at
            // all.
            CHECK(position == qx::Vector3(40.0f, 40.0f, 40.0f));
            continue;
        }
        const qx::Vector3 forward = turned * qx::Vector3(0.0f, 0.0f, 1.0f);
        // The light's radius is 2, and 2.5 times 2 is 5: the camera ends five units behind the
        // lamp along its own view direction, with the lamp straight ahead.
        CHECK(qx::Vector3::Distance(position, c - forward * 5.0f) < 1e-3f);
        const qx::Quaternion now = camera->GetRotation();
        // A quaternion and its negative are the same rotation, so the absolute value of their dot
        // product is compared with 1.
        CHECK(std::fabs(std::fabs(now.x * turned.x + now.y * turned.y + now.z * turned.z + now.w * turned.w) - 1.0f) < 1e-4f);
        CHECK(matrix.ScaleVector3D().x == Approx(1.0f));
    }
    // With Ctrl held F is not the framing key.
    camera->SetPosition(qx::Vector3(40.0f, 40.0f, 40.0f));
    PressAndSettle(run, SDL_SCANCODE_F, {SDL_SCANCODE_LCTRL});
    // The lamp is still selected from the last case, so F alone would have moved the camera.
    CHECK(camera->GetMatrix().GetColumn(3).xyz() == qx::Vector3(40.0f, 40.0f, 40.0f));
}

TEST_CASE("Editor frame: a file dropped from outside onto a game view is logged once; the record is cleared after",
          "[editor]")
{
    struct Case
    {
        const char* what;
        bool inOneFrame;
    };
    const Case cases[] = {{"dragged over for a while, then dropped", false}, {"begun and dropped within one frame", true}};
    for (const Case& c : cases)
    {
        INFO(c.what);
        // A fresh run for each case, so that the drag record and the view of one case do not reach
        // into the next.
        EditorRun run("frame-file-drop");
        run.StartWithScene();
        Pointer pointer;
        OpenView(run, pointer, std::make_shared<Scene>(), "Drops");
        qxtest::LogCapture log;
        PushDrop(SDL_DROPBEGIN);
        // In the second case no frame runs here, so the begin, the file and the completion are all
        // waiting when the next frame starts.
        if (!c.inOneFrame)
        {
            for (int i = 0; i < 4; ++i)
                run.Frame();
            // The drag counts as external from its beginning, before any file path has arrived.
            CHECK(DragDropPayload::GetStaticPtr()->IsExternal());
        }
        PushDrop(SDL_DROPFILE, "/tmp/outside/dropped file.png");
        PushDrop(SDL_DROPCOMPLETE);
        // More frames than one drop needs, so that a drop handled again in a later frame would
        // raise the count above one. The log is only read afterwards.
        for (int i = 0; i < 3; ++i)
            run.Frame();
        CHECK(log.CountExact("Dropped /tmp/outside/dropped file.png to the game view") == 1);
        CHECK(log.CountStartingWith("Dropped") == 1);
        run.Frame();
        // The record is one static object shared by all drags, so anything left in it would look
        // like a drag still going on.
        CHECK_FALSE(DragDropPayload::GetStaticPtr()->IsExternal());
        CHECK(DragDropPayload::GetStaticPtr()->GetExternalFilePath().empty());
        CHECK_FALSE(DragDropPayload::GetStaticPtr()->GetObject());
    }
}

TEST_CASE("Editor frame: the selected game object's debug drawing follows the gizmo gate", "[editor]")
{
    EditorRun run("frame-selected-gizmos");
    run.StartWithScene();
    const std::shared_ptr<Scene> scene = run.CurrentScene();
    auto lamp = MakeObject("lamp", {1.0f, 2.0f, 3.0f});
    lamp->AddComponent<PointLight>()->radius = 4.0f;
    scene->AddGameObject(lamp);
    run.editor().SetSelectedObject(lamp);
    // The gate is a global that outlives this run, so its value is kept here and put back at the
    // end.
    const bool oldInEdit = dbg_drawGizmosInEditMode;
    struct Case
    {
        bool gate;
        std::shared_ptr<Object> selected;
        size_t spheres;
    };
    // Only the game object itself with the gate open gives the two entries. Selecting its light
    // component, or nothing, gives none even then.
    const Case cases[] = {{true, lamp, 2}, {false, lamp, 0}, {true, lamp->GetComponent<PointLight>(), 0}, {true, nullptr, 0}};
    for (const Case& c : cases)
    {
        CAPTURE(c.gate, c.spheres);
        dbg_drawGizmosInEditMode = c.gate;
        run.editor().SetSelectedObject(c.selected);
        Dbg::SetCurrentScene(scene);
        // The call above chooses the queue that debug drawing goes to; without a current instance
        // there would be nothing to count.
        REQUIRE(Dbg::currentInstance);
        SceneDbgInstance& queue = *Dbg::currentInstance;
        // Emptied for each case, so that entries from earlier frames or cases do not add to the
        // count.
        queue.Clear();
        // Only the editor frame, without the rest of the tick (whose render takes the queue).
        ImGuiGlue::BeginFrame(1280, 720, 1.0f / 60.0f);
        RunningUI().RenderUpdate();
        ImGuiGlue::EndFrame();
        CHECK(queue.points.size() == c.spheres);
    }
    dbg_drawGizmosInEditMode = oldInEdit;
}
