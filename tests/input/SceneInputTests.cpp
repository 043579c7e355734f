// The scene input without an engine: the copy of the fixed state, its queries and the
// injection of named values.

#include <catch2/catch.hpp>

#include "TestLogCapture.h"
#include "input/Input.h"
#include "input/SceneInput.h"
#include "scene/GlobalInputsState.h"
#include "scene/Scene.h"

#include <memory>

namespace
{
/// A played scene with its scene input; the input system's fixed copy is set by the test.
struct SceneInputFixture
{
    // The button and axis names are entered in the static fixed state, not in the scene input,
    // because the scene input learns them from the copy made by its Update. Before that first
    // Update a test can't rely on "Shoot" or "MoveX" being known. MoveX starts at 0.25 so that a
    // refreshed value can be told from the 0.0 an unknown axis gives.
    SceneInputFixture()
    {
        Input::FixedState() = InputsState();
        Input::FixedState().buttonStates.emplace("Shoot", ButtonState{});
        Input::FixedState().axisStates.emplace("MoveX", 0.25f);
        scene->Init(false);
        input = scene->GetSystem<SceneInput>();
        REQUIRE(input);
        REQUIRE(input->GetUpdateOrder() == -100);
        // Without "enableInputsRecording" the recorder neither records nor replays.
        REQUIRE(scene->GetSystem<GlobalInputsState>());
        REQUIRE_FALSE(scene->GetSystem<GlobalInputsState>()->IsEnabled());
    }
    // The fixed state is static and outlives the fixture, so it is emptied here; otherwise keys
    // and names set by one test would reach the next.
    ~SceneInputFixture()
    {
        scene->Term();
        Input::FixedState() = InputsState();
    }

    std::shared_ptr<Scene> scene = std::make_shared<Scene>();
    SceneInput* input = nullptr;
};
} // namespace

TEST_CASE("The scene input copies the fixed state each update and answers from its copy", "[input]")
{
    SceneInputFixture f;
    InputsState& live = Input::FixedState();
    live.justPressed[SDL_SCANCODE_E] = true;
    live.pressed[SDL_SCANCODE_E] = true;
    // Gamepad buttons share the pressed array with the keys, each at the slot that
    // input_slots::Gamepad computes.
    live.pressed[size_t(input_slots::Gamepad(SDL_GAMEPAD_BUTTON_WEST))] = true;
    live.mouseState = input_slots::kMouseLeftBit | input_slots::kMouseMiddleBit;
    live.mousePos = {3.0f, 4.0f};
    live.quitPressed = true;
    f.input->Update();
    live = InputsState(); // later changes of the live state do not reach this update's copy

    CHECK(f.input->GetKeyDown(SDL_SCANCODE_E));
    CHECK(f.input->GetKey(SDL_SCANCODE_E));
    CHECK_FALSE(f.input->GetKeyUp(SDL_SCANCODE_E));
    CHECK(f.input->GetGamepadKey(SDL_GAMEPAD_BUTTON_WEST));
    CHECK_FALSE(f.input->GetGamepadKey(SDL_GamepadButton(26)));
    // 512 is one past the last SDL scancode. The query has to answer false rather than read
    // whatever slot lies at that index.
    CHECK_FALSE(f.input->GetKey(SDL_Scancode(512)));
    CHECK(f.input->GetMouseButtonDown(0));
    CHECK(f.input->GetMouseButton(2));
    CHECK_FALSE(f.input->GetMouseButtonDown(2));
    CHECK(f.input->GetMousePosition() == qx::Vector2{3.0f, 4.0f});
    CHECK(f.input->GetAxis("MoveX") == 0.25f);
    // The quit flag was true when Update ran, yet the scene's query answers false: a quit request
    // is not passed on to the scene.
    CHECK_FALSE(f.input->GetQuit());
}

TEST_CASE("Injected named values last for the update; unknown names warn and change nothing", "[input]")
{
    SceneInputFixture f;
    qxtest::LogCapture log;
    // This first Update brings the names into the copy. Injection has to come after an Update,
    // since each refresh overwrites what was injected.
    f.input->Update();
    SECTION("SetButton gives the press edge again after the refresh")
    {
        // The second pass proves the refresh: GetButtonUp is false after its press only because
        // the Update at the end of the first pass cleared the release edge.
        for (int update = 0; update < 2; ++update)
        {
            INFO("update " << update);
            CHECK_FALSE(f.input->GetButton("Shoot"));
            f.input->SetButton("Shoot", true);
            CHECK(f.input->GetButtonDown("Shoot"));
            CHECK(f.input->GetButton("Shoot"));
            CHECK_FALSE(f.input->GetButtonUp("Shoot"));
            f.input->SetButton("Shoot", false);
            CHECK(f.input->GetButtonUp("Shoot"));
            CHECK(f.input->GetButtonDown("Shoot")); // edges are only set, never cleared here
            f.input->Update();
        }
    }
    SECTION("SetAxis keeps 2.5 until the next update")
    {
        f.input->SetAxis("MoveX", 2.5f);
        CHECK(f.input->GetAxis("MoveX") == 2.5f);
        f.input->Update();
        // SetAxis wrote to the copy alone, so the untouched live value 0.25 comes back.
        CHECK(f.input->GetAxis("MoveX") == 0.25f);
    }
    SECTION("unknown names")
    {
        const InputsState before = f.input->GetState();
        f.input->SetAxis("MoveZ", 1.0f);
        f.input->SetButton("Jump", true);
        CHECK(f.input->GetState() == before);
        CHECK(log.CountExact("Unknown axis name: MoveZ") == 1);
        CHECK(log.CountExact("Unknown button name: Jump") == 1);
        CHECK_FALSE(f.input->GetButtonDown("Jump"));
        // Reading an unknown button warns as well, which takes the count from 1 to 2.
        CHECK(log.CountExact("Unknown button name: Jump") == 2);
        CHECK(f.input->GetAxis("MoveZ") == 0.0f);
    }
}

TEST_CASE("A replaying scene without \"enableInputsRecording\" reads nothing and sees no input", "[input]")
{
    SceneInputFixture f;
    GlobalInputsState* recorder = f.scene->GetSystem<GlobalInputsState>();
    recorder->SetAsReading();
    // Key and mouse button are held in the live state, so a plain copy would make the checks below
    // fail. Reading mode keeps them out although the recorder opens nothing, and three updates
    // show that this lasts beyond the first.
    Input::FixedState().pressed[SDL_SCANCODE_E] = true;
    Input::FixedState().mouseState = input_slots::kMouseLeftBit;
    for (int update = 0; update < 3; ++update)
    {
        f.input->Update();
        CHECK_FALSE(f.input->GetKey(SDL_SCANCODE_E));
        CHECK_FALSE(f.input->GetMouseButton(0));
        CHECK_FALSE(recorder->IsOpen());
    }
}
