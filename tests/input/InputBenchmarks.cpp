// The input system's per-frame pass with an empty event queue and the mappings of a small game
// (12 buttons, 4 axes), against a plain loop that clears the three flag tables of both copies
// and evaluates the same mappings into fixed arrays: what the drain, the gamepad and touch
// polling and the named tables cost on top.

#include "InputTestSupport.h"

#include <array>

using namespace input_tests;

namespace
{
void AddMappings(InputSettings& settings)
{
    const SDL_Scancode keys[] = {SDL_SCANCODE_SPACE, SDL_SCANCODE_E, SDL_SCANCODE_R, SDL_SCANCODE_Q, SDL_SCANCODE_F,
                                 SDL_SCANCODE_G, SDL_SCANCODE_1, SDL_SCANCODE_2, SDL_SCANCODE_3, SDL_SCANCODE_TAB,
                                 SDL_SCANCODE_ESCAPE, SDL_SCANCODE_LSHIFT};
    for (int i = 0; i < 12; ++i)
    {
        InputButtonMapping button;
        button.name = "Button" + std::to_string(i);
        button.keyboardKeys = {keys[i]};
        button.mouseKeys = {MouseButton(i % 3)};
        button.gamepadKeys = {SDL_GamepadButton(i)};
        button.gamepadAxis = {GamepadAxisButton{SDL_GamepadAxis(i % 6), -2.0f, 0.5f}};
        settings.buttons.push_back(button);
    }
    const char* axes[] = {"MoveX", "MoveY", "LookX", "LookY"};
    const SDL_Scancode plus[] = {SDL_SCANCODE_D, SDL_SCANCODE_W, SDL_SCANCODE_RIGHT, SDL_SCANCODE_UP};
    const SDL_Scancode minus[] = {SDL_SCANCODE_A, SDL_SCANCODE_S, SDL_SCANCODE_LEFT, SDL_SCANCODE_DOWN};
    for (int i = 0; i < 4; ++i)
    {
        InputAxisMapping axis;
        axis.name = axes[i];
        axis.positiveKeyboardKeys = {plus[i]};
        axis.negativeKeyboardKeys = {minus[i]};
        axis.positiveGamepadAxis = {SDL_GamepadAxis(i)};
        settings.axis.push_back(axis);
    }
}
} // namespace

TEST_CASE("Input::RenderUpdate with an empty queue against a plain clear-and-evaluate loop", "[input][!benchmark]")
{
    InputFixture f;
    AddMappings(f.settings());
    f.RenderFrame();
    REQUIRE(Input::RenderState().buttonStates.size() == 12);
    REQUIRE(Input::RenderState().axisStates.size() == 4);

    BENCHMARK("Input::RenderUpdate, 12 buttons, 4 axes")
    {
        f.input.RenderUpdate();
        f.input.Update();
        return Input::FixedState().buttonStates.size();
    };

    // SDL's share: pumping its event sources (joysticks included) and polling the empty queue.
    BENCHMARK("SDL_PollEvent on the empty queue")
    {
        SDL_Event event;
        return SDL_PollEvent(&event);
    };

    InputsState fixedCopy, renderCopy;
    const GamepadAxisReadings readings{};
    std::array<ButtonState, 12> buttons{};
    std::array<float, 4> axes{};
    BENCHMARK("plain loop: clear 3 x 538 flags of both copies, evaluate the mappings")
    {
        for (InputsState* state : {&fixedCopy, &renderCopy})
        {
            state->justPressed.fill(false);
            state->justReleased.fill(false);
            state->pressed.fill(false);
        }
        const InputSettings& settings = f.settings();
        for (size_t i = 0; i < buttons.size(); ++i)
        {
            const bool pressed = input_mapping::IsButtonPressed(settings.buttons[i], renderCopy, readings);
            buttons[i].justPressed = pressed && !buttons[i].isPressed;
            buttons[i].isPressed = pressed;
        }
        for (size_t i = 0; i < axes.size(); ++i)
            axes[i] = input_mapping::AxisValue(settings.axis[i], renderCopy, readings);
        return axes[0] + float(buttons[3].isPressed);
    };
}
