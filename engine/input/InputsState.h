#pragma once
// InputsState: one snapshot of all input. Keyboard scancodes and gamepad buttons share one
// table of 538 slots (0-511 SDL scancodes, 512-537 the 26 gamepad buttons) with press, hold
// and release flags; the named buttons and axes of the input settings sit beside them in
// two small tables keyed by interned names; then the mouse, touch, quit and drop state.
// The input system keeps a fixed-update and a render-update copy, every scene one of its own.
//
//     const InputsState& state = *Input::GetInputState();
//     if (state.justPressed[SDL_SCANCODE_SPACE]) Jump();

#include "math/Vector2.h"

#include <SDL_scancode.h>
#include <tsl/robin_map.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/TextHash.h"

/// Gamepad buttons by their position, numbered and named as SDL3 names them. SDL2's
/// controller buttons 0-20 are the same buttons; 21-25 (MISC2-MISC6) have no SDL2 button and
/// always read released.
enum SDL_GamepadButton : int32_t
{
    SDL_GAMEPAD_BUTTON_INVALID = -1,
    SDL_GAMEPAD_BUTTON_SOUTH,
    SDL_GAMEPAD_BUTTON_EAST,
    SDL_GAMEPAD_BUTTON_WEST,
    SDL_GAMEPAD_BUTTON_NORTH,
    SDL_GAMEPAD_BUTTON_BACK,
    SDL_GAMEPAD_BUTTON_GUIDE,
    SDL_GAMEPAD_BUTTON_START,
    SDL_GAMEPAD_BUTTON_LEFT_STICK,
    SDL_GAMEPAD_BUTTON_RIGHT_STICK,
    SDL_GAMEPAD_BUTTON_LEFT_SHOULDER,
    SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER,
    SDL_GAMEPAD_BUTTON_DPAD_UP,
    SDL_GAMEPAD_BUTTON_DPAD_DOWN,
    SDL_GAMEPAD_BUTTON_DPAD_LEFT,
    SDL_GAMEPAD_BUTTON_DPAD_RIGHT,
    SDL_GAMEPAD_BUTTON_MISC1,
    SDL_GAMEPAD_BUTTON_RIGHT_PADDLE1,
    SDL_GAMEPAD_BUTTON_LEFT_PADDLE1,
    SDL_GAMEPAD_BUTTON_RIGHT_PADDLE2,
    SDL_GAMEPAD_BUTTON_LEFT_PADDLE2,
    SDL_GAMEPAD_BUTTON_TOUCHPAD,
    SDL_GAMEPAD_BUTTON_MISC2,
    SDL_GAMEPAD_BUTTON_MISC3,
    SDL_GAMEPAD_BUTTON_MISC4,
    SDL_GAMEPAD_BUTTON_MISC5,
    SDL_GAMEPAD_BUTTON_MISC6,
    SDL_GAMEPAD_BUTTON_COUNT
};

/// Gamepad axes, numbered and named as SDL3 names them (the same numbers as SDL2's).
enum SDL_GamepadAxis : int32_t
{
    SDL_GAMEPAD_AXIS_INVALID = -1,
    SDL_GAMEPAD_AXIS_LEFTX,
    SDL_GAMEPAD_AXIS_LEFTY,
    SDL_GAMEPAD_AXIS_RIGHTX,
    SDL_GAMEPAD_AXIS_RIGHTY,
    SDL_GAMEPAD_AXIS_LEFT_TRIGGER,
    SDL_GAMEPAD_AXIS_RIGHT_TRIGGER,
    SDL_GAMEPAD_AXIS_COUNT
};

/// The mouse buttons of button mappings (not SDL's numbering: see the mask bits below).
enum class MouseButton : int32_t
{
    Left = 0,
    Right = 1,
    Middle = 2,
    Count = 3,
};

/// One named button: held, and the two edges since the snapshot's edges were last cleared.
struct ButtonState
{
    bool isPressed = false;
    bool justPressed = false;
    bool justReleased = false;

    bool operator==(const ButtonState&) const = default;
};

namespace input_slots
{
/// Keyboard slots: SDL's scancode count.
constexpr int kKeyboardCount = 512;
/// Gamepad slots, after the keyboard's.
constexpr int kGamepadCount = 26;
/// Every slot.
constexpr int kCount = kKeyboardCount + kGamepadCount;
/// The slot of gamepad button b.
constexpr int Gamepad(int button) { return kKeyboardCount + button; }
/// SDL's mouse mask bits.
constexpr uint32_t kMouseLeftBit = 1u;
constexpr uint32_t kMouseMiddleBit = 2u;
constexpr uint32_t kMouseRightBit = 4u;
} // namespace input_slots

using AllButtonsBoolArray = std::array<bool, input_slots::kCount>;
using ButtonStatesTable = tsl::robin_map<std::string_view, ButtonState, qx::TextKeyHash>;
using AxisStatesTable = tsl::robin_map<std::string_view, float, qx::TextKeyHash>;

class InputsState
{
public:
    InputsState() = default;
    InputsState(const InputsState& other) { *this = other; }
    /// Copies every field; tables whose names are already present are updated in place.
    InputsState& operator=(const InputsState& other);

    /// Flags, touch mode and drop state off, the dropped path emptied; the quit flag, the
    /// mouse values, the named tables and consumed stay.
    void Clear();
    /// Motion and wheel sums 0, every press and release edge off (the named ones too), the
    /// previous mouse mask set to the current one. Held state and axis values stay.
    void ClearEdges();

    /// The flag of slot in one of the three arrays; false for a slot outside the table.
    static bool Slot(const AllButtonsBoolArray& flags, int slot)
    {
        return slot >= 0 && slot < input_slots::kCount && flags[size_t(slot)];
    }

    /// Field-by-field equality, the named tables included.
    bool operator==(const InputsState& other) const;

    AllButtonsBoolArray justPressed{};
    AllButtonsBoolArray pressed{};
    AllButtonsBoolArray justReleased{};
    ButtonStatesTable buttonStates;
    AxisStatesTable axisStates;
    uint32_t mouseState = 0;
    uint32_t prevMouseState = 0;
    qx::Vector2 mousePos{0.0f, 0.0f};
    qx::Vector2 mouseDeltaPos{0.0f, 0.0f};
    float mouseScrollY = 0.0f;
    bool isTouchModeActive = false;
    bool quitPressed = false;
    bool isDragNDropping = false;
    bool isDragNDroppingFinished = false;
    std::string dragNDroppedFilePath;
    bool consumed = false;
};

/// The mouse-button queries shared by the input system and the scene input: 0 left, 1 right,
/// 2 middle (held); press and release edges of buttons 0 and 1 only.
namespace input_mouse
{
bool Held(const InputsState& state, int button);
bool Down(const InputsState& state, int button);
bool Up(const InputsState& state, int button);
} // namespace input_mouse

/// The state of the named button, or (with the warning "Unknown button name: %.*s") all off.
ButtonState GetButtonStateWithChecks(const InputsState& state, std::string_view buttonName);
/// The value of the named axis, or (with the warning "Unknown axis name: %.*s") 0.
float GetAxisWithChecks(const InputsState& state, std::string_view axisName);
