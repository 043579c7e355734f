// The editor cameras in a headless engine: every shown scene gets one, it starts where the
// scene's game camera is (or where it was last flown in that scene during the run), it flies
// with the right button or Z over the scene's view, its speed steps with the wheel, it is
// inert in play mode unless paused, and the system pointer is released whenever flying ends,
// also when the controller stops being active, is disabled or goes with its scene.

#include "EditorViewsTestSupport.h"

#include "editor/EditorCameraController.h"
#include "editor/FlyCameraMovement.h"
#include "render/Dbg.h"
#include "render/Render.h"

#include <cmath>

using namespace editor_tests;

namespace
{
/// The fixture level: a plain object and a game camera at (1, 2, 3) with its own fov and colour.
const char* const kLevelWithCamera = "Scene$1:\n"
                                     "  gameObjects: [$2, $5]\n"
                                     "GameObject$2:\n"
                                     "  tag: a\n"
                                     "GameObject$5:\n"
                                     "  tag: game camera\n"
                                     "  components: [$6, $7]\n"
                                     "Transform$6:\n"
                                     "  pos: [1, 2, 3]\n"
                                     "Camera$7:\n"
                                     "  fov: 40\n"
                                     "  clearColor: [0.25, 0.5, 0.75, 1]\n";

/// Collects the debug text lines of each frame in place of the on-screen text.
class TextLines final : public IDbgTextSystem
{
public:
    // The system in use is read in the initializer, before the body registers this object; the
    // other way round previous would point to this object itself.
    TextLines()
        : previous(Dbg::GetTextSystem())
    {
        Dbg::RegisterTextSystem(this);
    }
    // Runs when a failed REQUIRE unwinds the test too, so Dbg is not left with a pointer to a
    // destroyed object.
    ~TextLines() override { Dbg::RegisterTextSystem(previous); }
    // The text is copied, as a view need not outlive the call. Lines pile up over the frames until
    // a test clears them.
    void AddText(std::string_view text) override { lines.emplace_back(text); }
    bool Saw(const std::string& text) const { return std::find(lines.begin(), lines.end(), text) != lines.end(); }

    IDbgTextSystem* previous;
    std::vector<std::string> lines;
};

/// An editor run on the fixture level with the pointer recorded; frames say whether the mouse
/// is over the main view (the renderer's answer, which the headless device resets each frame).
class CameraRun
{
public:
    // Both members, run and mouse, are built before this body, so the fake mouse exists by the
    // time the engine starts with the scene.
    explicit CameraRun(const std::string& name)
        : run(name)
    {
        // The level has to be on disk before StartWithScene loads it.
        run.folder.WriteFile("game/levels/a.asset", kLevelWithCamera);
        run.StartWithScene();
    }

    void Frame(bool overView = true, uint64_t ms = 17)
    {
        // Set anew before every frame, so a frame away from the view does not affect the one after
        // it.
        Render::Get()->isGameViewHovered = overView;
        run.Frame(ms);
    }
    // Looked up in the current scene on each call, so after a reload it gives the new scene's
    // camera object.
    std::shared_ptr<GameObject> Camera() const { return EditorCameraObject(run.CurrentScene()); }
    // The local pointer ends with the call and the component then lives on through its game
    // object. The reference is therefore good only until the scene is reloaded; ask again after
    // SwitchMode.
    EditorCameraController& Controller() const
    {
        const std::shared_ptr<EditorCameraController> controller = Camera()->GetComponent<EditorCameraController>();
        REQUIRE(controller);
        return *controller;
    }
    qx::Vector3 Position() const { return Camera()->transform()->GetPosition(); }
    /// Presses the right button over the view (flying starts in that frame).
    void StartFlyingWithRightButton()
    {
        MouseEvents::MouseButton(SDL_BUTTON_RIGHT, true, 50, 50);
        Frame();
        REQUIRE(Controller().IsFlying());
    }
    void ReleaseRightButton()
    {
        // Needs the frame below it: the controller only notices the release when it next runs.
        MouseEvents::MouseButton(SDL_BUTTON_RIGHT, false, 50, 50);
        Frame();
    }
    /// Switches mode and runs frames until the reloaded scene is current in the other mode.
    void SwitchMode()
    {
        // The mode does not change inside ToggleEditMode but in a later frame, so the old mode is
        // kept for comparison. The wait is limited to ten frames, and REQUIRE reports a switch
        // that never came.
        const bool wasEditMode = Editor::IsInEditMode();
        run.editor().ToggleEditMode();
        for (int i = 0; i < 10 && Editor::IsInEditMode() == wasEditMode; ++i)
            Frame(false);
        REQUIRE(Editor::IsInEditMode() != wasEditMode);
        // One more frame runs in the new mode before the caller looks at the scene.
        Frame(false);
    }

    EditorRun run;
    FakeFlyMouse mouse;
};

bool NearlyEqual(const qx::Matrix4& a, const qx::Matrix4& b)
{
    // Each of the 16 elements may differ by up to 1e-4, so position, rotation and scale are all
    // compared in one go.
    for (int i = 0; i < 16; ++i)
    {
        if (std::fabs(a(i) - b(i)) > 1e-4f)
            return false;
    }
    return true;
}
} // namespace

TEST_CASE("Editor camera: hidden, never saved, at the game camera with its fov and colour; a flown place is kept across "
          "mode switches and gone after a restart",
          "[editor]")
{
    // Declared outside the block so that the second engine can be compared with where the first
    // one's camera ended.
    qx::Matrix4 flown;
    {
        CameraRun c("camera-place");
        const std::shared_ptr<GameObject> camera = c.Camera();
        CHECK(camera->HasRuntimeFlag(GameObject::RuntimeFlags::IsHiddenInInspector));
        CHECK(camera->HasRuntimeFlag(GameObject::RuntimeFlags::DontSerialize));
        const std::shared_ptr<::Camera> lens = camera->GetComponent<::Camera>();
        REQUIRE(lens);
        // 40 and 0.75 are the values of Camera$7 in the fixture level, so the editor camera has
        // taken over the game camera's lens.
        CHECK(lens->fov == 40.0f);
        CHECK(lens->clearColor.b == 0.75f);
        CHECK(c.Position() == qx::Vector3(1.0f, 2.0f, 3.0f));
        // The edit-mode scene draws through it.
        CHECK(::Camera::GetMain(c.run.CurrentScene()) == lens);
        CHECK(RunningUI().GetEditorCamera(c.run.CurrentScene()) == lens);

        c.StartFlyingWithRightButton();
        EditorRun::Push(SDL_SCANCODE_W, true);
        // The motion turns the camera while W moves it, so the remembered matrix differs from the
        // game camera's in rotation as well as position.
        MouseEvents::Motion(60, 55, 10, 5);
        for (int i = 0; i < 5; ++i)
            c.Frame();
        EditorRun::Push(SDL_SCANCODE_W, false);
        c.ReleaseRightButton();
        // Taken after the button is released, when the camera no longer moves.
        flown = camera->transform()->GetMatrix();
        REQUIRE(c.Position() != qx::Vector3(1.0f, 2.0f, 3.0f));

        // To play mode and back; each switch loads the scene again and with it a new camera
        // object.
        c.SwitchMode();
        CHECK_FALSE(c.run.CurrentScene()->IsInEditMode());
        c.SwitchMode();
        REQUIRE(c.run.CurrentScene()->IsInEditMode());
        // The old object is still held by camera, so the new one cannot have the same address. A
        // different object with the same matrix shows that the place was carried over, not the
        // object.
        CHECK(c.Camera() != camera);
        CHECK(NearlyEqual(c.Camera()->transform()->GetMatrix(), flown));
    }
    // A new engine remembers nothing: the camera starts at the game camera again.
    CameraRun restarted("camera-place-restarted");
    // The first run was destroyed at the end of the block. This engine runs in the same process,
    // so a place kept in static data would show up here.
    CHECK(restarted.Position() == qx::Vector3(1.0f, 2.0f, 3.0f));
    CHECK_FALSE(NearlyEqual(restarted.Camera()->transform()->GetMatrix(), flown));
}

TEST_CASE("Editor camera flight: started only over the view, ImGui blind meanwhile, the pointer put back", "[editor]")
{
    CameraRun c("camera-flight");
    // Where the pointer is before flying; the warp at the end has to bring it back to exactly this
    // point.
    c.mouse.x = 700;
    c.mouse.y = 400;

    SECTION("the right button away from the view does nothing; over it flying starts and holds while held")
    {
        MouseEvents::MouseButton(SDL_BUTTON_RIGHT, true, 50, 50);
        c.Frame(false);
        CHECK_FALSE(c.Controller().IsFlying());
        // Let go before the next part, so that flying there starts from a new press over the view.
        MouseEvents::MouseButton(SDL_BUTTON_RIGHT, false, 50, 50);
        c.Frame(false);

        c.StartFlyingWithRightButton();
        CHECK(c.mouse.relative);
        // With this flag ImGui ignores the mouse, so its windows do not react while the camera
        // flies.
        CHECK((ImGui::GetIO().ConfigFlags & ImGuiConfigFlags_NoMouse) != 0);
        // Moving away from the view keeps flying while the button is held.
        c.mouse.x = 10;
        // The pointer is now at (10, 20), but the single warp expected below is to (700, 400): the
        // place is stored when flying starts, not when it ends.
        c.mouse.y = 20;
        for (int i = 0; i < 3; ++i)
            c.Frame(false);
        CHECK(c.Controller().IsFlying());
        c.ReleaseRightButton();
        CHECK_FALSE(c.Controller().IsFlying());
        CHECK_FALSE(c.mouse.relative);
        CHECK(c.mouse.warps == std::vector<std::pair<int, int>>{{700, 400}});
        CHECK((ImGui::GetIO().ConfigFlags & ImGuiConfigFlags_NoMouse) == 0);
    }

    SECTION("Z flies too; Z with left Ctrl neither starts flight nor keeps it")
    {
        c.run.Press(SDL_SCANCODE_Z, {SDL_SCANCODE_LCTRL});
        CHECK_FALSE(c.Controller().IsFlying());
        // A second frame makes sure that flying does not start late, after the key combination was
        // handled.
        c.Frame();
        CHECK_FALSE(c.Controller().IsFlying());

        EditorRun::Push(SDL_SCANCODE_Z, true);
        c.Frame();
        CHECK(c.Controller().IsFlying());
        c.Frame();
        CHECK(c.Controller().IsFlying());
        // Z stays down here, so it is left Ctrl alone that ends the flight.
        EditorRun::Push(SDL_SCANCODE_LCTRL, true);
        c.Frame();
        CHECK_FALSE(c.Controller().IsFlying());
        CHECK_FALSE(c.mouse.relative);
        EditorRun::Push(SDL_SCANCODE_LCTRL, false);
        EditorRun::Push(SDL_SCANCODE_Z, false);
        c.Frame();
    }
}

TEST_CASE("Editor camera speed: W and D together about 1.41 times W alone, left Ctrl three times", "[editor]")
{
    CameraRun c("camera-speed");
    // Flown with the right button because one case holds left Ctrl, which would end a flight made
    // with Z.
    c.StartFlyingWithRightButton();
    // The distance of one frame of 17 ms with the keys held (unscaled camera, no mouse motion).
    const auto step = [&c](std::initializer_list<SDL_Scancode> keys) {
        for (const SDL_Scancode key : keys)
            EditorRun::Push(key, true);
        // This frame lets the pressed keys take effect; only the next one, between the two
        // positions, is measured.
        c.Frame();
        const qx::Vector3 before = c.Position();
        c.Frame();
        const float distance = qx::Vector3::Distance(before, c.Position());
        for (const SDL_Scancode key : keys)
            EditorRun::Push(key, false);
        // Lets the releases take effect, so the next call starts with no movement key held.
        c.Frame();
        return distance;
    };
    const float w = step({SDL_SCANCODE_W});
    const float wd = step({SDL_SCANCODE_W, SDL_SCANCODE_D});
    const float fast = step({SDL_SCANCODE_W, SDL_SCANCODE_LCTRL});
    // Speed times the 0.017 seconds of one frame. The multiplier is still at its first step,
    // 20^0.1, about 1.35.
    const float expected = c.Controller().GetSpeedMultiplier() * c.Controller().baseSpeed * 0.017f;
    CHECK(w == Approx(expected).epsilon(0.02));
    // The two directions are added without normalizing: one unit forward and one to the side make
    // a length of sqrt(2).
    CHECK(wd / w == Approx(std::sqrt(2.0f)).epsilon(0.01));
    CHECK(fast / w == Approx(3.0f).epsilon(0.01));
    // Left Ctrl was held in the last case and the flight goes on, unlike a flight made with Z.
    CHECK(c.Controller().IsFlying());
}

TEST_CASE("Editor camera speed steps: one per wheel notch while flying, clamped to +-10, shown for two seconds",
          "[editor]")
{
    CameraRun c("camera-wheel");
    // Declared after c and so destroyed before it, which puts the former text system back before
    // the run is taken down.
    TextLines text;
    EditorCameraController& controller = c.Controller();
    // The step is an exponent: the multiplier is 20^(step / 10). Step 1 gives about 1.35, step 10
    // gives 20 and step -10 gives 0.05.
    CHECK(controller.speedMultiplierLn == 1);
    CHECK(controller.GetSpeedMultiplier() == Approx(std::pow(20.0f, 0.1f)));

    // Not flying: the wheel is the ImGui windows' own.
    MouseEvents::Wheel(3.0f);
    c.Frame(false);
    CHECK(controller.speedMultiplierLn == 1);

    c.StartFlyingWithRightButton();
    struct Case
    {
        float wheel;
        int step;
    };
    // Each turn goes on from the step before, so the order matters: 1 + 3 = 4; 4 + 20 is clamped
    // to 10; -1.9 counts as one whole notch, giving 9 and not 8; 9 - 40 is clamped to -10.
    for (const Case& turn : {Case{3.0f, 4}, Case{20.0f, 10}, Case{-1.9f, 9}, Case{-40.0f, -10}})
    {
        CAPTURE(turn.wheel);
        MouseEvents::Wheel(turn.wheel);
        c.Frame();
        CHECK(controller.speedMultiplierLn == turn.step);
    }
    CHECK(controller.GetSpeedMultiplier() == Approx(1.0f / 20.0f));
    // The turns above have left lines of their own, so they are cleared to see the text of one
    // frame alone.
    text.lines.clear();
    c.Frame();
    CHECK(text.Saw("CameraSpeed x0.05"));
    // The line goes in the first frame two seconds of fixed ticks after the change.
    const uint64_t changedAt = controller.lastSpeedChangeUpdatesCount;
    // Clearing before each frame makes the loop stop at the first frame that does not show the
    // line. 400 frames of 17 ms are 6.8 seconds, well past the two that are expected.
    for (int i = 0; i < 400 && text.Saw("CameraSpeed x0.05"); ++i)
    {
        text.lines.clear();
        c.Frame();
    }
    CHECK_FALSE(text.Saw("CameraSpeed x0.05"));
    // The time is counted in fixed ticks and must match exactly, so the frames have to be short
    // enough not to step over that tick.
    CHECK(Time::updatesCount() == changedAt + 2 * uint64_t(Time::updatesPerSecond()));
}

TEST_CASE("Editor camera in play mode: inert unless paused; flying ends when the pause ends, the controller is disabled "
          "or its scene reloads",
          "[editor]")
{
    CameraRun c("camera-play");

    SECTION("play mode: no flight until paused; unpausing mid-flight releases the pointer")
    {
        c.SwitchMode();
        // Taken after the switch, since the camera belongs to the newly loaded scene.
        const qx::Vector3 start = c.Position();
        // Button, key and view are all as flying needs them, so only play mode can be what holds
        // the camera still.
        MouseEvents::MouseButton(SDL_BUTTON_RIGHT, true, 50, 50);
        EditorRun::Push(SDL_SCANCODE_W, true);
        for (int i = 0; i < 3; ++i)
            c.Frame();
        CHECK_FALSE(c.Controller().IsFlying());
        CHECK(c.Position() == start);
        // Released before the pause, so that the flight below starts from a new press.
        MouseEvents::MouseButton(SDL_BUTTON_RIGHT, false, 50, 50);
        c.Frame();

        c.run.editor().SetPaused(true);
        c.StartFlyingWithRightButton();
        // W has been held since before the pause, so this frame moves the camera without another
        // key press.
        c.Frame();
        CHECK(c.Position() != start);
        CHECK(c.mouse.relative);
        // The button is still down, so it is the end of the pause that stops the flight, not a
        // release.
        c.run.editor().SetPaused(false);
        c.Frame();
        CHECK_FALSE(c.Controller().IsFlying());
        CHECK_FALSE(c.mouse.relative);
        // The pointer was put back once only.
        CHECK(c.mouse.warps.size() == 1);
        CHECK((ImGui::GetIO().ConfigFlags & ImGuiConfigFlags_NoMouse) == 0);
        EditorRun::Push(SDL_SCANCODE_W, false);
        MouseEvents::MouseButton(SDL_BUTTON_RIGHT, false, 50, 50);
        c.Frame();
    }

    SECTION("disabling the controller mid-flight releases the pointer")
    {
        c.StartFlyingWithRightButton();
        // No frame runs between this call and the checks: disabling has to end the flight and free
        // the pointer by itself.
        c.Controller().SetEnabled(false);
        CHECK_FALSE(c.Controller().IsFlying());
        CHECK_FALSE(c.mouse.relative);
        CHECK((ImGui::GetIO().ConfigFlags & ImGuiConfigFlags_NoMouse) == 0);
        MouseEvents::MouseButton(SDL_BUTTON_RIGHT, false, 50, 50);
        c.Frame();
    }

    SECTION("reloading the scene mid-flight releases the pointer")
    {
        c.StartFlyingWithRightButton();
        // Holding the old scene keeps it alive through the reload, so the pointer must be freed
        // when the scene is replaced, without waiting for its destruction. It also keeps the
        // address from being reused in the comparison.
        const std::shared_ptr<Scene> before = c.run.CurrentScene();
        c.run.Press(SDL_SCANCODE_F6);
        // The reload may take a few frames; the right button stays down all the while.
        for (int i = 0; i < 5 && c.run.CurrentScene() == before; ++i)
            c.Frame();
        REQUIRE(c.run.CurrentScene() != before);
        CHECK_FALSE(c.mouse.relative);
        CHECK(c.mouse.warps.size() == 1);
        CHECK((ImGui::GetIO().ConfigFlags & ImGuiConfigFlags_NoMouse) == 0);
        MouseEvents::MouseButton(SDL_BUTTON_RIGHT, false, 50, 50);
        c.Frame();
    }
}

TEST_CASE("FlyCameraMovement: keys move along the object's axes, arrows turn it, scale kept", "[editor]")
{
    EditorRun run("fly-movement");
    run.StartWithScene();
    const std::shared_ptr<Scene> scene = run.CurrentScene();
    // In play mode only: its type has no edit-mode attribute.
    run.editor().ToggleEditMode();
    for (int i = 0; i < 10 && Editor::IsInEditMode(); ++i)
        run.Frame();
    REQUIRE_FALSE(Editor::IsInEditMode());
    // Fetched after the switch, because the object must join the scene that is being played.
    const std::shared_ptr<Scene> played = run.CurrentScene();

    auto go = MakeObject("flyer");
    const std::shared_ptr<Transform> transform = go->transform();
    // A scale other than 1 would show if it leaked into the movement: the distances expected below
    // contain no factor of 2.
    transform->SetScale(qx::Vector3(2.0f, 2.0f, 2.0f));
    // Facing -x: its forward is world -x, its right world +z.
    transform->SetRotation(qx::Quaternion::FromAngleAxis(-3.14159265f * 0.5f, qx::Vector3(0.0f, 1.0f, 0.0f)));
    auto fly = go->AddComponent<FlyCameraMovement>();
    REQUIRE(fly);
    fly->speed = 6.0f;
    played->AddGameObject(go);

    const double dt = Time::deltaTime();
    struct Case
    {
        SDL_Scancode key;
        qx::Vector3 direction;
    };
    // World directions for the turned object: forward +z turned by -90 degrees about y is -x, and
    // right +x becomes +z. Movement along the world's own axes would fail for W, S, A and D.
    const Case cases[] = {
        {SDL_SCANCODE_W, {-1.0f, 0.0f, 0.0f}}, {SDL_SCANCODE_S, {1.0f, 0.0f, 0.0f}},  {SDL_SCANCODE_D, {0.0f, 0.0f, 1.0f}},
        {SDL_SCANCODE_A, {0.0f, 0.0f, -1.0f}}, {SDL_SCANCODE_E, {0.0f, 1.0f, 0.0f}}, {SDL_SCANCODE_Q, {0.0f, -1.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        CAPTURE(int(c.key));
        EditorRun::Push(c.key, true);
        // The press takes effect in this frame; the tick count and position are read after it, so
        // only the next frame is measured.
        run.Frame();
        const uint64_t ticks = Time::updatesCount();
        const qx::Vector3 before = transform->GetPosition();
        run.Frame();
        const qx::Vector3 moved = transform->GetPosition() - before;
        // The movement runs in fixed ticks and a frame need not hold exactly one, so the distance
        // is worked out from the ticks that ran: two ticks give 6 * dt * 2.
        const float expected = 6.0f * float(dt) * float(Time::updatesCount() - ticks);
        CHECK(qx::Vector3::Distance(moved, c.direction * expected) < 1e-3f);
        EditorRun::Push(c.key, false);
        run.Frame();
    }
    // The right arrow turns by rotationSpeed radians per second about the world's up axis.
    const qx::Vector3 forward = transform->GetForward();
    EditorRun::Push(SDL_SCANCODE_RIGHT, true);
    run.Frame();
    const uint64_t ticks = Time::updatesCount();
    // Both directions are normalized because acos below gives the angle only for the dot product
    // of unit vectors.
    const qx::Vector3 before = transform->GetForward().Normalized();
    run.Frame();
    const qx::Vector3 after = transform->GetForward().Normalized();
    // Rounding can push the dot product slightly above 1, where acos would return NaN; the clamp
    // prevents that.
    const float turned = std::acos(std::clamp(qx::Vector3::DotProduct(before, after), -1.0f, 1.0f));
    // Towards its right, world +z.
    CHECK(after.z > before.z);
    // 0.1 is the default rotationSpeed, which this test does not set. The angle of one frame is
    // tiny, so the tolerance is an absolute margin and not a share of the value.
    CHECK(turned == Approx(0.1f * float(dt) * float(Time::updatesCount() - ticks)).margin(1e-4));
    // forward was read after the movement keys and before the arrow, so this shows that moving did
    // not tilt the object.
    CHECK(forward.y == Approx(0.0f).margin(1e-5));
    CHECK(transform->GetScale().x == Approx(2.0f));
    EditorRun::Push(SDL_SCANCODE_RIGHT, false);
    (void)scene;
}

TEST_CASE("Editor camera template: the resource when there is one, else built in memory without a word", "[editor]")
{
    SECTION("no resource: an object built in memory, at the origin of a scene without other cameras")
    {
        EditorRun run("camera-template-none");
        // Set up before the start, so that the messages of start-up are counted as well.
        qxtest::LogCapture log;
        run.StartWithScene();
        run.Frame();
        const std::shared_ptr<GameObject> camera = EditorCameraObject(run.CurrentScene());
        CHECK(camera->GetComponent<EditorCameraController>());
        CHECK(camera->transform()->GetPosition() == qx::Vector3(0.0f, 0.0f, 0.0f));
        // Start-up warns about the fixture's other missing resources, never about this one.
        for (const LogLevel level : {LogLevel::Warning, LogLevel::Error})
            CHECK(log.Count(level, "editorCamera") == 0);
        // One per scene: later ticks add none.
        CHECK(run.CurrentScene()->FindAllGameObjectByTag("EditorCamera").size() == 1);
        // It is never saved with the scene.
        Editor::SetDirty("levels/a.asset");
        // Marked dirty by hand just above, because nothing in the scene was edited and the save
        // has to cover it.
        REQUIRE(run.editor().SaveAllDirty());
        const std::string saved = run.folder.ReadFile("game/levels/a.asset");
        // Shows that the file holds the scene's own object; otherwise an empty file would pass the
        // next check.
        CHECK(saved.find("tag: a") != std::string::npos);
        CHECK(saved.find("EditorCamera") == std::string::npos);
    }
    SECTION("the resource: its placement stays where the scene has no other camera")
    {
        EditorRun run("camera-template-file");
        // Written before the start so that it is there when the scene gets its camera. The
        // position and fov differ from those of the fixture level, so they can only come from this
        // file.
        run.folder.WriteFile("game/resources/editor_only/editorCamera.asset",
                             "GameObject$1:\n  tag: EditorCamera\n  components: [$2, $3, $4]\n"
                             "Transform$2:\n  pos: [7, 8, 9]\nCamera$3:\n  fov: 33\nEditorCameraController$4: {}\n");
        run.StartWithScene();
        run.Frame();
        const std::shared_ptr<GameObject> camera = EditorCameraObject(run.CurrentScene());
        CHECK(camera->transform()->GetPosition() == qx::Vector3(7.0f, 8.0f, 9.0f));
        CHECK(camera->GetComponent<Camera>()->fov == 33.0f);
        // The resource's text sets no such flag, so it has to be put on the object after loading.
        CHECK(camera->HasRuntimeFlag(GameObject::RuntimeFlags::IsHiddenInInspector));
    }
}
