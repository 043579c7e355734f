#pragma once
// InputSettings: the named buttons and axes gameplay asks for ("Shoot", "MoveX"), and which
// keys, mouse buttons, gamepad buttons and gamepad axes feed each of them. It is a settings
// asset loaded by the input system; the two rules below turn one snapshot's device state
// into a button's pressed state and an axis value once per render frame.
//
// Keys are written in YAML by SDL's key names ("Space", "Left Shift"), gamepad buttons and
// axes by SDL3's identifiers ("SDL_GAMEPAD_BUTTON_SOUTH"), mouse buttons as "Left", "Right",
// "Middle".

#include "assets/SettingsManager.h"
#include "input/InputsState.h"
#include "reflection/Reflection.h"

#include <SDL_scancode.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

/// The reflected type of SDL scancodes: "Unknown" for 0, then SDL's own key names.
class ReflectedTypeScancodeEnum final : public ReflectedTypeEnumBase
{
public:
    ReflectedTypeScancodeEnum();
    void Construct(void* value) const override { *static_cast<SDL_Scancode*>(value) = SDL_SCANCODE_UNKNOWN; }
    void CopyAssign(void* dst, const void* src) const override
    {
        *static_cast<SDL_Scancode*>(dst) = *static_cast<const SDL_Scancode*>(src);
    }
    bool Serialize(TextSerializer& serializer, const void* value) const override;
    bool Deserialize(const TextSerializer& serializer, void* value) const override;
    std::span<const EnumEntry> GetEnumEntries() const override;
};

/// The type object of SDL_Scancode, found by GetReflectedType.
ReflectedTypeEnumBase* QxReflectedEnumType(SDL_Scancode*);

REFLECT_ENUM(SDL_GamepadButton, "SDL_GamepadButton", SDL_GAMEPAD_BUTTON_INVALID, SDL_GAMEPAD_BUTTON_SOUTH,
             SDL_GAMEPAD_BUTTON_EAST, SDL_GAMEPAD_BUTTON_WEST, SDL_GAMEPAD_BUTTON_NORTH, SDL_GAMEPAD_BUTTON_BACK,
             SDL_GAMEPAD_BUTTON_GUIDE, SDL_GAMEPAD_BUTTON_START, SDL_GAMEPAD_BUTTON_LEFT_STICK,
             SDL_GAMEPAD_BUTTON_RIGHT_STICK, SDL_GAMEPAD_BUTTON_LEFT_SHOULDER, SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER,
             SDL_GAMEPAD_BUTTON_DPAD_UP, SDL_GAMEPAD_BUTTON_DPAD_DOWN, SDL_GAMEPAD_BUTTON_DPAD_LEFT,
             SDL_GAMEPAD_BUTTON_DPAD_RIGHT, SDL_GAMEPAD_BUTTON_MISC1, SDL_GAMEPAD_BUTTON_RIGHT_PADDLE1,
             SDL_GAMEPAD_BUTTON_LEFT_PADDLE1, SDL_GAMEPAD_BUTTON_RIGHT_PADDLE2, SDL_GAMEPAD_BUTTON_LEFT_PADDLE2,
             SDL_GAMEPAD_BUTTON_TOUCHPAD, SDL_GAMEPAD_BUTTON_MISC2, SDL_GAMEPAD_BUTTON_MISC3, SDL_GAMEPAD_BUTTON_MISC4,
             SDL_GAMEPAD_BUTTON_MISC5, SDL_GAMEPAD_BUTTON_MISC6, SDL_GAMEPAD_BUTTON_COUNT)

REFLECT_ENUM(SDL_GamepadAxis, "SDL_GamepadAxis", SDL_GAMEPAD_AXIS_INVALID, SDL_GAMEPAD_AXIS_LEFTX, SDL_GAMEPAD_AXIS_LEFTY,
             SDL_GAMEPAD_AXIS_RIGHTX, SDL_GAMEPAD_AXIS_RIGHTY, SDL_GAMEPAD_AXIS_LEFT_TRIGGER,
             SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, SDL_GAMEPAD_AXIS_COUNT)

REFLECT_ENUM(MouseButton, "MouseButton", Left, Right, Middle)

/// A gamepad axis that presses a button past either threshold.
struct GamepadAxisButton
{
    REFLECTED_STRUCT(GamepadAxisButton)

    SDL_GamepadAxis axis = SDL_GAMEPAD_AXIS_LEFTX;
    /// Pressed when the axis value is at or below it.
    float minThreshold = -0.5f;
    /// Pressed when the axis value is at or above it.
    float maxThreshold = 0.5f;
};

/// One named button and its sources.
struct InputButtonMapping
{
    REFLECTED_STRUCT(InputButtonMapping)

    std::string name;
    std::vector<MouseButton> mouseKeys;
    std::vector<SDL_Scancode> keyboardKeys;
    std::vector<SDL_GamepadButton> gamepadKeys;
    std::vector<GamepadAxisButton> gamepadAxis;
};

/// One named axis and its sources.
struct InputAxisMapping
{
    REFLECTED_STRUCT(InputAxisMapping)

    std::string name;
    std::vector<SDL_Scancode> positiveKeyboardKeys;
    std::vector<SDL_Scancode> negativeKeyboardKeys;
    std::vector<SDL_GamepadButton> positiveGamepadKeys;
    std::vector<SDL_GamepadButton> negativeGamepadKeys;
    std::vector<SDL_GamepadAxis> positiveGamepadAxis;
    std::vector<SDL_GamepadAxis> negativeGamepadAxis;
};

/// The input system's settings object (resources/settings/InputSettings.asset).
class InputSettings : public SettingsBase
{
    REFLECTED_CLASS(InputSettings, SettingsBase)

public:
    std::vector<InputButtonMapping> buttons;
    std::vector<InputAxisMapping> axis;
    /// Asks SDL to report mouse input as touch input as well ("SDL_MOUSE_TOUCH_EVENTS").
    bool forceTouchMode = false;
};

/// The raw readings of the six gamepad axes (0 each without a gamepad).
using GamepadAxisReadings = std::array<int16_t, SDL_GAMEPAD_AXIS_COUNT>;

namespace input_mapping
{
/// A raw axis reading in [-1, 1]: 2 * clamp01((raw + 32768) / 65535) - 1, so 0 reads 1/65535.
float GamepadAxisValue(int16_t raw);
/// The value of axis from the readings (centred for an axis outside the table).
float AxisReading(const GamepadAxisReadings& readings, SDL_GamepadAxis axis);
/// Whether any source of the mapping is active in state (held flags and mouse mask).
bool IsButtonPressed(const InputButtonMapping& mapping, const InputsState& state, const GamepadAxisReadings& readings);
/// The mapping's sum of sources limited to [-1, 1].
float AxisValue(const InputAxisMapping& mapping, const InputsState& state, const GamepadAxisReadings& readings);
} // namespace input_mapping
