// The input system's frame state from pushed SDL events: the edge protocol of the fixed copy
// across render frames and fixed ticks, repeats, the mouse, drops, touch, a virtual gamepad
// and codes outside the table.

#include "InputTestSupport.h"

#include "core/Logging.h"

using namespace input_tests;

// RenderState() is rebuilt by each RenderFrame, while the queries called outside a render tick
// read the fixed copy, which gathers edges over any number of render frames until a FixedTick
// hands them over. The sections vary how many frames fall between ticks, and how many ticks
// between frames, because that is where an edge could be lost or seen twice.
TEST_CASE("Key edges reach exactly one fixed tick, however the render frames and fixed ticks interleave", "[input]")
{
    // Catch2 runs the test body again for each section, so every section starts with a new fixture
    // and no keys left over from another one.
    InputFixture f;
    SECTION("pressed and released over two render frames between fixed ticks")
    {
        // Press and release fall in separate render frames with no fixed tick between them. The
        // fixed copy must therefore keep both edges: after the tick GetKeyDown and GetKeyUp are
        // both true, while GetKey already reads false. Code that looked only at the held state
        // would miss this tap.
        f.Key(SDL_SCANCODE_A, true);
        f.RenderFrame();
        CHECK(Input::RenderState().justPressed[SDL_SCANCODE_A]);
        f.Key(SDL_SCANCODE_A, false);
        f.RenderFrame();
        // The render copy holds only its own frame's edge.
        CHECK_FALSE(Input::RenderState().justPressed[SDL_SCANCODE_A]);
        CHECK(Input::RenderState().justReleased[SDL_SCANCODE_A]);
        f.FixedTick();
        CHECK(Input::GetKeyDown(SDL_SCANCODE_A));
        CHECK(Input::GetKeyUp(SDL_SCANCODE_A));
        CHECK_FALSE(Input::GetKey(SDL_SCANCODE_A));
        // A frame without events followed by a tick shows that the edges handed over above are
        // gone and do not come back.
        f.RenderFrame();
        f.FixedTick();
        CHECK_FALSE(Input::GetKeyDown(SDL_SCANCODE_A));
        CHECK_FALSE(Input::GetKeyUp(SDL_SCANCODE_A));
    }
    SECTION("two fixed ticks in one iteration: only the first sees the edge")
    {
        f.Key(SDL_SCANCODE_B, true);
        f.RenderFrame();
        f.FixedTick();
        CHECK(Input::GetKeyDown(SDL_SCANCODE_B));
        // No RenderFrame runs between the two ticks, so dropping the edge cannot depend on new
        // events being drained. The held state is not an edge and stays true.
        f.FixedTick();
        CHECK_FALSE(Input::GetKeyDown(SDL_SCANCODE_B));
        CHECK(Input::GetKey(SDL_SCANCODE_B));
    }
    SECTION("auto-repeat gives one press edge")
    {
        f.Key(SDL_SCANCODE_C, true);
        f.RenderFrame();
        f.FixedTick();
        CHECK(Input::GetKeyDown(SDL_SCANCODE_C));
        for (int frame = 0; frame < 3; ++frame)
        {
            // The third argument marks the event as an auto-repeat. The key never goes up in this
            // section, so a repeated down event must leave the held state alone and add no press
            // edge to either copy.
            f.Key(SDL_SCANCODE_C, true, true);
            f.RenderFrame();
            CHECK_FALSE(Input::RenderState().justPressed[SDL_SCANCODE_C]);
            f.FixedTick();
            CHECK_FALSE(Input::GetKeyDown(SDL_SCANCODE_C));
            CHECK(Input::GetKey(SDL_SCANCODE_C));
        }
    }
    SECTION("inside the render tick the queries answer from the render copy")
    {
        f.Key(SDL_SCANCODE_D, true);
        f.RenderFrame();
        f.FixedTick();
        // This frame drains no events, so the render copy now has the key held but without a press
        // edge. The answers below, no edge but held, are the ones that copy gives.
        f.RenderFrame();
        // The flag is static and is put back by hand at the end of the section. CHECK carries on
        // after a failure, so the reset is still reached; a REQUIRE in between would leave the
        // queries of later tests on the render copy.
        ScopedRenderQuery::renderTick = true;
        CHECK_FALSE(Input::GetKeyDown(SDL_SCANCODE_D));
        CHECK(Input::GetKey(SDL_SCANCODE_D));
        ScopedRenderQuery::renderTick = false;
    }
}

TEST_CASE("Mouse motion, wheel and buttons come from the drained events", "[input]")
{
    InputFixture f;
    SECTION("motion and wheel sum in the fixed copy until a fixed tick; the render copy holds one frame")
    {
        // The arguments are the absolute position, then the relative movement. Over the two frames
        // the fixed copy sums 3 + 2 = 5 and 4 + 5 = 9, and the wheel 1.0 + 0.5 = 1.5, while the
        // render copy shows just the second frame's 2, 5 and 0.5. The position is not summed: the
        // last event's 12, 25 wins. All these values are exact in binary, so == is enough.
        f.Motion(10, 20, 3, 4);
        f.Wheel(1.0f);
        f.RenderFrame();
        f.Motion(12, 25, 2, 5);
        f.Wheel(0.5f);
        f.RenderFrame();
        CHECK(Input::RenderState().mouseDeltaPos == qx::Vector2{2.0f, 5.0f});
        CHECK(Input::RenderState().mouseScrollY == 0.5f);
        f.FixedTick();
        CHECK(Input::GetMouseDeltaPosition() == qx::Vector2{5.0f, 9.0f});
        CHECK(Input::GetMouseScrollY() == 1.5f);
        CHECK(Input::GetMousePosition() == qx::Vector2{12.0f, 25.0f});
        // With no new motion the delta falls back to zero, but the position is a lasting state and
        // keeps its last value.
        f.RenderFrame();
        f.FixedTick();
        CHECK(Input::GetMouseDeltaPosition() == qx::Vector2{0.0f, 0.0f});
        CHECK(Input::GetMousePosition() == qx::Vector2{12.0f, 25.0f});
    }
    SECTION("the middle button is held but has no edges")
    {
        // The query indices differ from SDL's button numbers: 0 is left, 1 is right and 2 is
        // middle, whereas SDL counts left 1, middle 2, right 3. The checks on 0 and 1 make sure
        // that a middle press does not show up as another button.
        f.MouseButton(SDL_BUTTON_MIDDLE, true);
        f.RenderFrame();
        f.FixedTick();
        CHECK(Input::GetMouseButton(2));
        CHECK_FALSE(Input::GetMouseButtonDown(2));
        CHECK_FALSE(Input::GetMouseButton(0));
        CHECK_FALSE(Input::GetMouseButton(1));
    }
    SECTION("left and right buttons: edges from the mask against the previous one")
    {
        // The button event carries its own position, 7, 8, and the mouse position follows it
        // although no motion event was pushed.
        f.MouseButton(SDL_BUTTON_RIGHT, true, 7, 8);
        f.RenderFrame();
        f.FixedTick();
        CHECK(Input::GetMouseButtonDown(1));
        CHECK(Input::GetMouseButton(1));
        CHECK(Input::GetMousePosition() == qx::Vector2{7.0f, 8.0f});
        f.MouseButton(SDL_BUTTON_RIGHT, false);
        f.RenderFrame();
        f.FixedTick();
        CHECK(Input::GetMouseButtonUp(1));
        CHECK_FALSE(Input::GetMouseButton(1));
        // Valid indices are 0 to 2. One below, one above and one far outside must answer false,
        // not reach for a mask bit that does not exist.
        for (int index : {-1, 3, 100})
        {
            CHECK_FALSE(Input::GetMouseButton(index));
            CHECK_FALSE(Input::GetMouseButtonDown(index));
        }
    }
    SECTION("a click within one render frame reads down, then up in the next frame")
    {
        // Both events are drained by the same RenderFrame, so the mask after the last one would be
        // 0 and the click would vanish. The press is shown for this frame and the release is held
        // back until the next one.
        f.MouseButton(SDL_BUTTON_LEFT, true);
        f.MouseButton(SDL_BUTTON_LEFT, false);
        f.RenderFrame();
        CHECK(Input::RenderState().mouseState == SDL_BUTTON_LMASK);
        f.FixedTick();
        CHECK(Input::GetMouseButtonDown(0));
        // Nothing was pushed since the last frame: the release seen here is the one held back from
        // it.
        f.RenderFrame();
        CHECK(Input::RenderState().mouseState == 0u);
        f.FixedTick();
        CHECK(Input::GetMouseButtonUp(0));
    }
}

TEST_CASE("Quit, drops and codes outside the table", "[input]")
{
    InputFixture f;
    SECTION("a quit event is the quit request of the next fixed reader")
    {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        f.Push(quit);
        f.RenderFrame();
        // The request is already visible before any fixed tick has run. Once a tick has passed,
        // the next render frame clears it, so a single quit event does not count again.
        CHECK(Input::GetQuit());
        f.FixedTick();
        f.RenderFrame();
        CHECK_FALSE(Input::GetQuit());
    }
    SECTION("a finished drop shows in exactly one render frame, with the file path")
    {
        SDL_Event event{};
        event.type = SDL_DROPBEGIN;
        f.Push(event);
        // A drop spans several events and may span several frames: the begin event alone turns on
        // isDragNDropping, which stays separate from the finished flag checked below.
        f.RenderFrame();
        CHECK(Input::RenderState().isDragNDropping);
        event.type = SDL_DROPFILE;
        // In SDL 2 the receiver of a drop event frees drop.file with SDL_free, so the path has to
        // be memory allocated by SDL; a string literal here could not be freed.
        event.drop.file = SDL_strdup("/tmp/dropped file.png");
        f.Push(event);
        event.type = SDL_DROPCOMPLETE;
        // The same event object is pushed again, so the pointer is cleared first. Otherwise the
        // complete event would carry the path that the file event has already handed over.
        event.drop.file = nullptr;
        f.Push(event);
        f.RenderFrame();
        CHECK_FALSE(Input::RenderState().isDragNDropping);
        CHECK(Input::RenderState().isDragNDroppingFinished);
        CHECK(Input::RenderState().dragNDroppedFilePath == "/tmp/dropped file.png");
        // Kept in the render copy only.
        CHECK_FALSE(Input::IsDragNDroppingFinished());
        // An empty frame is enough to end the finished flag, so a reader in the render tick
        // handles one drop once.
        f.RenderFrame();
        CHECK_FALSE(Input::RenderState().isDragNDroppingFinished);
    }
    SECTION("scancodes and pad buttons outside the 538 slots answer false")
    {
        // A key is really held during the lookups, so the table is not simply empty. The last
        // check of the section confirms that the odd codes did not disturb it.
        f.Key(SDL_SCANCODE_Z, true);
        f.RenderFrame();
        f.FixedTick();
        // The 538 slots are numbered 0 to 537. SDL has room for 512 scancodes, so 512 is the first
        // value past the keyboard, 537 the last slot of the table and 538 the first value beyond
        // it.
        for (int code : {-1, 512, 537, 538, 100000})
        {
            INFO(code);
            CHECK_FALSE(Input::GetKey(SDL_Scancode(code)));
            CHECK_FALSE(Input::GetKeyDown(SDL_Scancode(code)));
            CHECK_FALSE(Input::GetKeyUp(SDL_Scancode(code)));
        }
        // 538 - 512 leaves 26 slots for pad buttons, 0 to 25, which makes 26 the first button out
        // of range.
        for (int button : {-1, 26, 1000})
        {
            INFO(button);
            CHECK_FALSE(Input::GetGamepadKey(SDL_GamepadButton(button)));
            CHECK_FALSE(Input::GetGamepadKeyDown(SDL_GamepadButton(button)));
            CHECK_FALSE(Input::GetGamepadKeyUp(SDL_GamepadButton(button)));
        }
        CHECK(Input::GetKey(SDL_SCANCODE_Z));
    }
    SECTION("unknown names warn and answer false or 0")
    {
        // The capture has to exist before the queries, since the warnings are written at the
        // moment an unknown name is looked up.
        qxtest::LogCapture log;
        f.RenderFrame();
        CHECK_FALSE(Input::GetButton("Nope"));
        CHECK(Input::GetAxis("NoAxis") == 0.0f);
        CHECK(log.CountExact("Unknown button name: Nope") == 1);
        CHECK(log.CountExact("Unknown axis name: NoAxis") == 1);
    }
}

TEST_CASE("Named buttons and axes follow the devices and keep their edges in the fixed copy", "[input]")
{
    InputFixture f;
    InputButtonMapping shoot;
    shoot.name = "Shoot";
    shoot.keyboardKeys = {SDL_SCANCODE_SPACE};
    shoot.mouseKeys = {MouseButton::Left};
    // The mappings are set before the first RenderFrame, so the frame below already evaluates them
    // and gives a baseline with nothing held.
    f.settings().buttons = {shoot};
    InputAxisMapping moveX;
    moveX.name = "MoveX";
    moveX.positiveKeyboardKeys = {SDL_SCANCODE_RIGHT};
    moveX.negativeKeyboardKeys = {SDL_SCANCODE_LEFT};
    f.settings().axis = {moveX};

    f.RenderFrame();
    f.FixedTick();
    CHECK_FALSE(Input::GetButton("Shoot"));
    // Exactly 0 is expected because this axis has keyboard sources only. A pad axis among its
    // sources would add the centred stick's 1/65535.
    CHECK(Input::GetAxis("MoveX") == 0.0f);

    f.Key(SDL_SCANCODE_SPACE, true);
    f.Key(SDL_SCANCODE_RIGHT, true);
    f.RenderFrame();
    // Space goes up in the second frame but Right stays down. An axis is a level and not an edge,
    // so MoveX still reads 1 after the tick.
    f.Key(SDL_SCANCODE_SPACE, false);
    f.RenderFrame();
    f.FixedTick();
    // Pressed and released between fixed ticks: both edges, not held.
    CHECK(Input::GetButtonDown("Shoot"));
    CHECK(Input::GetButtonUp("Shoot"));
    CHECK_FALSE(Input::GetButton("Shoot"));
    CHECK(Input::GetAxis("MoveX") == 1.0f);

    // The same named button is now pressed through its other source, which gives a fresh press
    // edge. Right is still held from before, so adding Left makes the axis 1 - 1 = 0.
    f.MouseButton(SDL_BUTTON_LEFT, true);
    f.Key(SDL_SCANCODE_LEFT, true);
    f.RenderFrame();
    f.FixedTick();
    CHECK(Input::GetButtonDown("Shoot"));
    CHECK_FALSE(Input::GetButtonUp("Shoot"));
    CHECK(Input::GetAxis("MoveX") == 0.0f);
}

TEST_CASE("A button or axis name that is not UTF-8 is ignored with one warning; the others work", "[input]")
{
    InputFixture f;
    qxtest::LogCapture log;
    InputButtonMapping shoot;
    shoot.name = "Shoot";
    shoot.keyboardKeys = {SDL_SCANCODE_SPACE};
    // The broken mapping shares the Space key with the good one, so its sources are fine and the
    // name alone decides that it is ignored.
    InputButtonMapping broken = shoot;
    // The byte FF never occurs in UTF-8. The escape ends before the S because S is no hex digit; a
    // name starting with a letter from A to F would be swallowed into it.
    broken.name = "\xFFShoot";
    // The broken entry comes first, which shows that it does not stop the evaluation of the
    // entries after it.
    f.settings().buttons = {broken, shoot};
    InputAxisMapping moveX;
    // C3 starts a two-byte sequence in UTF-8, but the name ends there, so this is a truncated
    // character and not an invalid byte.
    moveX.name = "Move\xC3";
    moveX.positiveKeyboardKeys = {SDL_SCANCODE_RIGHT};
    f.settings().axis = {moveX};

    f.Key(SDL_SCANCODE_SPACE, true);
    f.Key(SDL_SCANCODE_RIGHT, true);
    // Three frames evaluate the mappings three times, yet the counts below expect one warning per
    // bad name: 1 for the button and 1 for the axis, 2 in total.
    for (int i = 0; i < 3; ++i)
    {
        f.RenderFrame();
        f.FixedTick();
    }
    CHECK(Input::GetButton("Shoot"));
    CHECK(Input::RenderState().buttonStates.size() == 1);
    CHECK(Input::RenderState().axisStates.empty());
    CHECK(log.Count(LogLevel::Warning, "is not UTF-8") == 2);
    CHECK(log.Count(LogLevel::Warning, "the button is ignored") == 1);
    CHECK(log.Count(LogLevel::Warning, "the axis is ignored") == 1);
}

TEST_CASE("Touch mode turns on with a direct touch device and stays on", "[input]")
{
    // SDL adds its mouse-as-touch device only with a video driver running.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    REQUIRE(SDL_InitSubSystem(SDL_INIT_VIDEO) == 0);
    {
        // The inner block destroys the fixture before the video subsystem is shut down below.
        InputFixture f;
        f.RenderFrame();
        CHECK_FALSE(Input::RenderState().isTouchModeActive);
        f.settings().forceTouchMode = true;
        f.RenderFrame(); // asks SDL for mouse touch events: SDL adds a direct touch device
        f.RenderFrame();
        CHECK(Input::RenderState().isTouchModeActive);
        f.FixedTick();
        CHECK(Input::IsTouchModeActive());
        // Taking the setting back must not end touch mode: once it is on, later frames keep it, in
        // the render copy as well as in the fixed one.
        f.settings().forceTouchMode = false;
        for (int frame = 0; frame < 3; ++frame)
            f.RenderFrame();
        CHECK(Input::RenderState().isTouchModeActive);
        CHECK(Input::FixedState().isTouchModeActive);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // The hint is global to the process, so it is reset for tests that need another video driver.
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
}

TEST_CASE("A virtual game controller: button edges, axis values, unplugging and a pad attached that frame", "[input]")
{
    InputFixture f;
    InputAxisMapping look;
    look.name = "LookX";
    look.positiveGamepadAxis = {SDL_GAMEPAD_AXIS_LEFTX};
    f.settings().axis = {look};
    InputButtonMapping jump;
    jump.name = "Jump";
    jump.gamepadKeys = {SDL_GAMEPAD_BUTTON_SOUTH};
    f.settings().buttons = {jump};

    f.RenderFrame();
    f.FixedTick();
    // Without a pad the raw reading is 0, which reads 1/65535.
    CHECK(Input::GetAxis("LookX") == input_mapping::GamepadAxisValue(0));
    {
        // The pad and its held buttons exist before the RenderFrame below, so that one frame has
        // to notice the device, open it and read its buttons. The block's end destroys this pad
        // before the second one is made.
        VirtualPad pad;
        pad.Button(SDL_CONTROLLER_BUTTON_A, true);
        pad.Button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
        f.RenderFrame();
        // Opened in the frame it appeared in, its held buttons give press edges.
        REQUIRE(f.input.gGameController);
        // Pad buttons share the justPressed table with the keys, so the button number has to be
        // turned into its slot first.
        CHECK(Input::RenderState().justPressed[size_t(input_slots::Gamepad(SDL_GAMEPAD_BUTTON_SOUTH))]);
        f.FixedTick();
        CHECK(Input::GetGamepadKeyDown(SDL_GAMEPAD_BUTTON_SOUTH));
        CHECK(Input::GetGamepadKey(SDL_GAMEPAD_BUTTON_DPAD_LEFT));
        CHECK(Input::GetButtonDown("Jump"));
        CHECK(Input::GetAxis("LookX") == Approx(1.0f / 65535.0f).epsilon(1e-6));

        struct AxisCase
        {
            int16_t raw;
            float value;
        };
        // The three cases fit (2 * raw + 1) / 65535: -32768 gives -65535/65535 = -1, 32767 gives
        // 65535/65535 = 1, and 0 gives 1/65535. Both ends are reached exactly, at the price of a
        // centred stick that is not quite 0.
        for (const AxisCase& c : {AxisCase{-32768, -1.0f}, AxisCase{32767, 1.0f}, AxisCase{0, 1.0f / 65535.0f}})
        {
            INFO(c.raw);
            pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, c.raw);
            f.RenderFrame();
            f.FixedTick();
            CHECK(Input::GetAxis("LookX") == input_mapping::GamepadAxisValue(c.raw));
            // The margin of 1e-7 is far below 1/65535, about 1.5e-5, so this check still tells the
            // centred stick from a plain 0.
            CHECK(Input::GetAxis("LookX") == Approx(c.value).margin(1e-7));
        }
        CHECK(input_mapping::GamepadAxisValue(32767) == 1.0f);
        CHECK(input_mapping::GamepadAxisValue(-32768) == -1.0f);

        pad.Button(SDL_CONTROLLER_BUTTON_A, false);
        f.RenderFrame();
        f.FixedTick();
        CHECK(Input::GetGamepadKeyUp(SDL_GAMEPAD_BUTTON_SOUTH));
        // South is pressed again so that two buttons are down when the pad goes away; D-pad left
        // has been held since the start.
        pad.Button(SDL_CONTROLLER_BUTTON_A, true);
        f.RenderFrame();
        f.FixedTick();
        REQUIRE(Input::GetGamepadKey(SDL_GAMEPAD_BUTTON_SOUTH));

        // No button is let go before the pad is detached, so the release edges checked below can
        // come only from the unplugging.
        pad.Detach();
        f.RenderFrame();
        CHECK_FALSE(f.input.gGameController);
        f.FixedTick();
        // Unplugging releases every button the pad held.
        CHECK(Input::GetGamepadKeyUp(SDL_GAMEPAD_BUTTON_SOUTH));
        CHECK(Input::GetGamepadKeyUp(SDL_GAMEPAD_BUTTON_DPAD_LEFT));
        CHECK(Input::GetButtonUp("Jump"));
        CHECK(Input::GetAxis("LookX") == input_mapping::GamepadAxisValue(0));
    }
    {
        // After one pad has been closed, another must be picked up in the same session. It holds
        // just its B button, which is the east one.
        VirtualPad other;
        other.Button(SDL_CONTROLLER_BUTTON_B, true);
        f.RenderFrame();
        f.FixedTick();
        CHECK(Input::GetGamepadKeyDown(SDL_GAMEPAD_BUTTON_EAST));
        CHECK_FALSE(Input::GetGamepadKey(SDL_GAMEPAD_BUTTON_MISC6));
    }
}
