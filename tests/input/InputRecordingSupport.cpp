// The mover component, its scene and the engine runs of the recording tests.

#include "InputRecordingSupport.h"

#include "input/GlobalInputsDebugWindow.h"
#include "input/SceneInput.h"
#include "math/Random.h"
#include "reflection/Reflection.h"
#include "scene/Component.h"
#include "scene/GameObject.h"
#include "scene/SceneManager.h"
#include "scene/Transform.h"

#include <cstring>

namespace input_tests
{
namespace
{
// The list shared by InputMover::Update, which appends, and RunMover, which counts and collects.
// The component is created by loading the scene, so RunMover has no chance to hand it a list of
// its own.
std::vector<MoverCapture>& Captures()
{
    static std::vector<MoverCapture> captures;
    return captures;
}

// Returns a reference to the pointer so that RunMover can set it. The log it points to is a local
// of RunMover, so it is set before the engine starts and reset before that local dies. Null means
// no run is being watched.
qxtest::LogCapture*& PauseLog()
{
    static qxtest::LogCapture* log = nullptr;
    return log;
}

// A name can be missing from the snapshot's table, so it is looked up first and a missing axis
// counts as 0, which adds no movement.
float AxisIfKnown(const SceneInput& input, std::string_view name)
{
    return input.GetState().axisStates.contains(name) ? input.GetAxis(name) : 0.0f;
}

// The lookup must stay on the left: && then skips GetButtonDown for a name the snapshot does not
// hold.
bool ButtonDownIfKnown(const SceneInput& input, std::string_view name)
{
    return input.GetState().buttonStates.contains(name) && input.GetButtonDown(name);
}
} // namespace

} // namespace input_tests

/// Moves its Transform by everything its scene input reports, plus one random draw.
class InputMover : public Component
{
    // The scene text in MoverFolder names this class as "InputMover$4", so the class name, the
    // reflection block at the end and that text must change together.
    REFLECTED_CLASS(InputMover, Component)

public:
    // Turns the snapshot into movement and then stores one capture. Inputs are added with
    // different weights to a position carried over from the last update, so a difference in one
    // early update normally still shows in the later ones.
    void Update() override
    {
        SceneInput* input = SceneSystem<SceneInput>::Get(this);
        const std::shared_ptr<GameObject> owner = gameObject();
        // Leaving here stores no capture, so RunMover does not count this update.
        if (!input || !owner)
            return;
        const std::shared_ptr<Transform> transform = owner->transform();
        qx::Vector3 position = transform->GetLocalPosition();
        position.x += input_tests::AxisIfKnown(*input, "MoveX") * 0.25f + input_tests::AxisIfKnown(*input, "LookX") * 0.5f;
        position.y += (input->GetKey(SDL_SCANCODE_W) ? 1.0f : 0.0f) + (input->GetKeyDown(SDL_SCANCODE_W) ? 0.5f : 0.0f);
        // Drawn in each update that gets this far, whether or not Shoot is down, so the generator
        // advances at a steady rate. The draw is also captured, which exposes a generator out of
        // step even when Shoot does not use it.
        const float draw = Random::Range(0.0f, 1.0f);
        if (input_tests::ButtonDownIfKnown(*input, "Shoot"))
            position.y += draw * 2.0f;
        position.z += input->GetMousePosition().x * 0.001f + input->GetMouseDeltaPosition().y * 0.01f +
                      input->GetMouseScrollY() + (input->GetMouseButtonDown(0) ? 3.0f : 0.0f) +
                      (input->GetMouseButtonUp(1) ? 0.75f : 0.0f) +
                      (input->GetGamepadKey(SDL_GAMEPAD_BUTTON_SOUTH) ? 0.125f : 0.0f) + input_tests::AxisIfKnown(*input, "LookY");
        // An on-screen control's injection is seen by what follows in the same update.
        if (input->GetState().axisStates.contains("MoveY"))
        {
            // A MoveY of -1 is set to -2, and the next line reads the axis back instead of reusing
            // the product, so the result depends on the injection being visible at once.
            input->SetAxis("MoveY", input->GetAxis("MoveY") * 2.0f);
            position.z += input->GetAxis("MoveY");
        }
        transform->SetLocalPosition(position);

        input_tests::MoverCapture capture;
        // Taken after the SetAxis call, so the capture holds the snapshot as this update leaves
        // it, not as it found it.
        capture.state = input->GetState();
        capture.position = position;
        capture.randomDraw = draw;
        // Counts the lines logged up to this moment. With stopAtFrame 5 the fourth capture holds 0
        // and the fifth holds 1, which shows that the pause line came before the mover ran in
        // update 5.
        capture.pausedLogsBefore = input_tests::PauseLog() ? input_tests::PauseLog()->CountExact("Paused at stopFrame") : 0;
        input_tests::Captures().push_back(std::move(capture));
    }
};

namespace input_tests
{
MoverFolder::MoverFolder(const std::string& name)
    : ScratchWorkingFolder("input", std::filesystem::path(QX_TEST_DATA_DIR) / "engine", name)
{
    // The old text is read before the file is rewritten, so the mount line is added to the
    // folder's existing settings. Mounting "scenes" is what lets RunMover load the asset as
    // "levels/mover.asset".
    WriteFile("config.yaml", ReadFile("config.yaml") + "mountAssets: [scenes]\n");
    // The numbers after $ link the objects: the scene lists object 2, and that object lists
    // components 3 and 4.
    WriteFile("scenes/levels/mover.asset", "Scene$1:\n"
                                           "  gameObjects: [$2]\n"
                                           "GameObject$2:\n"
                                           "  tag: mover\n"
                                           "  components: [$3, $4]\n"
                                           "Transform$3: {}\n"
                                           "InputMover$4: {}\n");
}

namespace
{
// Must run after the engine is initialised, as it fills the live settings, and before the scene
// loads, so that its first update already uses them. W is left unmapped because the mover reads it
// as a plain key.
void ConfigureMappings(InputSettings& settings)
{
    InputButtonMapping shoot;
    shoot.name = "Shoot";
    shoot.keyboardKeys = {SDL_SCANCODE_SPACE};
    shoot.mouseKeys = {MouseButton::Left};
    InputButtonMapping jump;
    jump.name = "Jump";
    jump.gamepadKeys = {SDL_GAMEPAD_BUTTON_SOUTH};
    settings.buttons = {shoot, jump};
    InputAxisMapping moveX;
    moveX.name = "MoveX";
    moveX.positiveKeyboardKeys = {SDL_SCANCODE_RIGHT};
    moveX.negativeKeyboardKeys = {SDL_SCANCODE_LEFT};
    InputAxisMapping moveY;
    moveY.name = "MoveY";
    moveY.positiveKeyboardKeys = {SDL_SCANCODE_UP};
    // D is the key that OtherScript toggles, so the live run drives MoveY from a key that
    // MainScript does not touch.
    moveY.negativeKeyboardKeys = {SDL_SCANCODE_D};
    InputAxisMapping lookX;
    lookX.name = "LookX";
    lookX.positiveGamepadAxis = {SDL_GAMEPAD_AXIS_LEFTX};
    InputAxisMapping lookY;
    lookY.name = "LookY";
    lookY.negativeGamepadAxis = {SDL_GAMEPAD_AXIS_RIGHTY};
    settings.axis = {moveX, moveY, lookX, lookY};
}

/// The recorded run's events of one frame.
void MainScript(int frame, VirtualPad& pad)
{
    // W goes down in frames 0, 7, 14 and up in 3, 10, 17, so it is held for three frames of seven.
    // The periods 5, 7, 8, 11, 13 and 17 used here share no factor, which keeps the mix of held
    // inputs changing through the run.
    if (frame % 7 == 0)
        InputFixture::Key(SDL_SCANCODE_W, true);
    if (frame % 7 == 3)
        InputFixture::Key(SDL_SCANCODE_W, false);
    if (frame % 11 == 0)
        InputFixture::Key(SDL_SCANCODE_SPACE, true);
    if (frame % 11 == 1)
        InputFixture::Key(SDL_SCANCODE_SPACE, false);
    if (frame % 5 == 0)
        InputFixture::Key(SDL_SCANCODE_RIGHT, true);
    if (frame % 5 == 2)
        InputFixture::Key(SDL_SCANCODE_RIGHT, false);
    if (frame % 8 == 4)
        InputFixture::Key(SDL_SCANCODE_UP, true);
    if (frame % 8 == 6)
        InputFixture::Key(SDL_SCANCODE_UP, false);
    if (frame % 13 == 6)
    {
        // Press and release are pushed in the same frame, so the recording must keep a click that
        // has ended before the next tick. It happens in frames 6, 19, 32 and so on.
        InputFixture::MouseButton(SDL_BUTTON_LEFT, true, 40, 50);
        InputFixture::MouseButton(SDL_BUTTON_LEFT, false, 40, 50);
    }
    if (frame % 17 == 2)
        InputFixture::MouseButton(SDL_BUTTON_RIGHT, true);
    if (frame % 17 == 9)
        InputFixture::MouseButton(SDL_BUTTON_RIGHT, false);
    // Positions wrap inside 640 by 480: frame 18 gives x = 666 % 640 = 26 and y = 954 % 480 = 474.
    // The deltas are chosen separately, within -2 to 2 and -1 to 1, and do not match the change in
    // position.
    InputFixture::Motion((frame * 37) % 640, (frame * 53) % 480, frame % 5 - 2, frame % 3 - 1);
    if (frame % 4 == 1)
        InputFixture::Wheel(1.0f);
    if (frame % 6 == 0)
        InputFixture::Wheel(-0.5f);
    // The remainder lies in 0 to 65535, so after the subtraction it fits int16_t exactly. Frame 0
    // gives -32768 and frame 5 gives 39595 - 32768 = 6827, so the stick jumps across its whole
    // range.
    pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, int16_t((frame * 7919) % 65536 - 32768));
    pad.Axis(SDL_CONTROLLER_AXIS_RIGHTY, int16_t((frame * 104729) % 65536 - 32768));
    pad.Button(SDL_CONTROLLER_BUTTON_A, frame % 9 < 4);
}

/// Other live events, for the replay to ignore.
void OtherScript(int frame, VirtualPad& pad)
{
    if (frame == 0)
        InputFixture::Key(SDL_SCANCODE_LEFT, true);
    // An event is pushed each frame, a press when the condition holds and a release otherwise: D
    // is down in frames 0, 3, 6 and up in between.
    InputFixture::Key(SDL_SCANCODE_D, frame % 3 == 0);
    InputFixture::Key(SDL_SCANCODE_SPACE, frame % 2 == 0);
    InputFixture::MouseButton(SDL_BUTTON_LEFT, frame % 2 == 1, 100 + frame, 7);
    InputFixture::Motion(100 + frame, 7, 5, -3);
    InputFixture::Wheel(2.0f);
    pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, int16_t(20000 + frame));
    pad.Axis(SDL_CONTROLLER_AXIS_RIGHTY, int16_t(-1000));
    pad.Button(SDL_CONTROLLER_BUTTON_A, frame % 2 == 0);
    pad.Button(SDL_CONTROLLER_BUTTON_B, true);
}

// Replay is left out because it reads the file; RunMover adds the same switch for it separately.
bool Records(MoverRunKind kind)
{
    return kind == MoverRunKind::Record || kind == MoverRunKind::HoldAAndSouth || kind == MoverRunKind::RecordStopAt5;
}
} // namespace

std::vector<MoverCapture> RunMover(MoverRunKind kind, size_t updates, const std::vector<std::string>& extraArguments)
{
    Captures().clear();
    qxtest::LogCapture pauseLog;
    PauseLog() = &pauseLog;
    std::vector<std::string> arguments = extraArguments;
    // Replay needs the recorder enabled as well. What makes it read instead of write is
    // readInputsFromFile in the load parameters below.
    if (Records(kind) || kind == MoverRunKind::ReplayUnderOtherInput)
        arguments.push_back("enableInputsRecording=true");

    // Declared before the engine run, so it is destroyed after it and outlives the engine that
    // reads it.
    engine_tests::FakeClock clock;
    engine_tests::EngineRun run(arguments);
    REQUIRE(run.Initialize());
    REQUIRE(Input::Get());
    ConfigureMappings(*Input::Get()->settings);
    if (kind == MoverRunKind::RecordStopAt5)
    {
        REQUIRE(GlobalInputsDebugWindow::Get());
        GlobalInputsDebugWindow::Get()->settings->stopAtFrame = 5;
    }
    VirtualPad pad;

    // Input held when the scene loads: W and Up in the recorded run, Left in the other one.
    const bool preRoll = kind == MoverRunKind::Record || kind == MoverRunKind::ReplayUnderOtherInput ||
                         kind == MoverRunKind::LiveOtherInput;
    // Two ticks before the scene loads put keys into the held state. The replay run holds Left
    // where the recorded run held W and Up, so the live state at scene start differs and must not
    // leak into the replay.
    for (int frame = 0; preRoll && frame < 2; ++frame)
    {
        if (kind == MoverRunKind::Record)
            InputFixture::Key(frame == 0 ? SDL_SCANCODE_W : SDL_SCANCODE_UP, true);
        else
            InputFixture::Key(SDL_SCANCODE_LEFT, true);
        InputFixture::Motion(300, 200, 1, 1);
        clock.Advance(frame == 0 ? 0 : 17);
        run.Tick();
    }

    SceneManager::LoadSceneParams params("levels/mover.asset");
    params.readInputsFromFile = kind == MoverRunKind::ReplayUnderOtherInput;
    SceneManager::Get()->LoadScene(params);

    // Frame lengths that give 0 to 3 fixed ticks per frame at 60 updates per second.
    static constexpr uint64_t kVaryingMs[] = {16, 0, 50, 17, 33, 0, 5, 40, 1, 34};
    // These kinds step by 16 or 17 ms. Frames 1, 2 and 3 reach 17, 34 and 50 ms, just at or past
    // the ticks due at 16.67, 33.33 and 50 ms, so one update falls in each.
    const bool oneTickPerFrame = kind == MoverRunKind::HoldAAndSouth || kind == MoverRunKind::LiveTwoScenes ||
                                 kind == MoverRunKind::RecordStopAt5;
    bool reloaded = false;
    int idleFrames = 0;
    // Thirty frames in a row without a capture end the loop. The stop-frame run depends on this:
    // it asks for 12 updates but pauses after 5. The zero-length frames of the varying pattern are
    // far too few in a row to reach the limit.
    for (int frame = 0; Captures().size() < updates && idleFrames < 30; ++frame)
    {
        if (kind == MoverRunKind::Record)
            MainScript(frame, pad);
        else if (kind == MoverRunKind::ReplayUnderOtherInput || kind == MoverRunKind::LiveOtherInput)
            OtherScript(frame, pad);
        else if (kind == MoverRunKind::HoldAAndSouth && frame == 0)
        {
            InputFixture::Key(SDL_SCANCODE_A, true);
            pad.Button(SDL_CONTROLLER_BUTTON_A, true);
        }
        const size_t before = Captures().size();
        // Frame 0 runs the tick of simulated time 0; one-tick runs then step one update each.
        clock.Advance(frame == 0 && !preRoll ? 0 : oneTickPerFrame ? (frame % 3 == 0 ? 16 : 17) : kVaryingMs[frame % 10]);
        // Events were pushed and the clock moved before this call, so the tick sees the input of
        // its own frame.
        run.Tick();
        idleFrames = Captures().size() == before ? idleFrames + 1 : 0;
        // Testing for exactly 3 works because this kind gets one update a frame and cannot jump
        // past it. The flag stops a second load if the count stays at 3 for another frame.
        if (kind == MoverRunKind::LiveTwoScenes && !reloaded && Captures().size() == 3)
        {
            SceneManager::Get()->LoadScene(SceneManager::LoadSceneParams("levels/mover.asset"));
            reloaded = true;
        }
    }
    pad.Detach();
    run.Terminate();
    // Cleared after Terminate, when the mover can no longer run, and before the local log goes
    // away on return.
    PauseLog() = nullptr;
    // The last frame may have run more updates than asked for.
    std::vector<MoverCapture> captures = std::move(Captures());
    Captures().clear();
    // From 119 captures, a frame of three ticks would end at 122, so the surplus is cut. A shorter
    // result is returned as it is, and callers check its size.
    if (captures.size() > updates)
        captures.resize(updates);
    return captures;
}

// Guards the replay comparison: two runs in which the input did nothing would also be equal.
void ExpectRecordedInputMattered(const std::vector<MoverCapture>& recorded)
{
    int shootDowns = 0, wHeld = 0, leftClicks = 0, southHeld = 0;
    // The bounds start crossed and outside the axis range. If LookX never appears, the spread is
    // -2 - 2 = -4 and the last check fails.
    float minLookX = 2.0f, maxLookX = -2.0f;
    for (const MoverCapture& capture : recorded)
    {
        const auto shoot = capture.state.buttonStates.find("Shoot");
        shootDowns += shoot != capture.state.buttonStates.end() && shoot->second.justPressed ? 1 : 0;
        wHeld += capture.state.pressed[SDL_SCANCODE_W] ? 1 : 0;
        // Counts the press edge, the lowest bit set now and clear in the previous state, so a
        // button held over several updates counts once.
        leftClicks += (capture.state.mouseState & 1u) && !(capture.state.prevMouseState & 1u) ? 1 : 0;
        // Keys and pad buttons share one array. Keys are indexed by scancode, while pad buttons
        // need input_slots::Gamepad to find their slot.
        southHeld += capture.state.pressed[size_t(input_slots::Gamepad(SDL_GAMEPAD_BUTTON_SOUTH))] ? 1 : 0;
        const auto look = capture.state.axisStates.find("LookX");
        if (look != capture.state.axisStates.end())
        {
            minLookX = std::min(minLookX, look->second);
            maxLookX = std::max(maxLookX, look->second);
        }
    }
    CHECK(shootDowns >= 3);
    CHECK(wHeld >= 10);
    CHECK(leftClicks >= 3);
    CHECK(southHeld >= 10);
    CHECK(maxLookX - minLookX > 1.0f);
}

void ExpectSameUpdates(const std::vector<MoverCapture>& expected, const std::vector<MoverCapture>& actual)
{
    // Must stop the test on a mismatch, because the loop indexes both lists with the size of the
    // first.
    REQUIRE(actual.size() == expected.size());
    // -1 means no difference. Keeping the first index makes a failed check print the update where
    // the runs parted, instead of one failure for each later update.
    int firstDifferentState = -1, firstDifferentPosition = -1;
    for (size_t update = 0; update < expected.size(); ++update)
    {
        if (firstDifferentState < 0 && !(actual[update].state == expected[update].state))
            firstDifferentState = int(update);
        // Comparing bytes is stricter than ==: 0.0 and -0.0 count as different, and a NaN equals
        // an identical NaN. The random draw is part of this flag too.
        const bool samePosition = std::memcmp(&actual[update].position, &expected[update].position, sizeof(qx::Vector3)) == 0 &&
                                  std::memcmp(&actual[update].randomDraw, &expected[update].randomDraw, sizeof(float)) == 0;
        if (firstDifferentPosition < 0 && !samePosition)
            firstDifferentPosition = int(update);
    }
    CHECK(firstDifferentState == -1);
    CHECK(firstDifferentPosition == -1);
}
} // namespace input_tests

// Stands outside input_tests because InputMover itself is declared at global scope.
REFLECT_BEGIN(InputMover)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_END()
