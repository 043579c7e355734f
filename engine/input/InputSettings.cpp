// The input settings' reflected types and the two mapping rules.

#include "input/InputSettings.h"

#include "core/Logging.h"
#include "core/StringUtils.h"
#include "serialization/TextSerializer.h"

#include <SDL_keyboard.h>

#include <algorithm>
#include <cstring>

// --- Scancodes by SDL's key names ----------------------------------------------------

ReflectedTypeScancodeEnum::ReflectedTypeScancodeEnum()
    : ReflectedTypeEnumBase("SDL_Scancode", sizeof(SDL_Scancode))
{
}

// The names are views into SDL's texts and the span points into the static list, so both stay
// valid for callers that keep them.
std::span<const EnumEntry> ReflectedTypeScancodeEnum::GetEnumEntries() const
{
    // SDL's names are static texts of the library, so the list is built once for the process.
    static const std::vector<EnumEntry> entries = [] {
        std::vector<EnumEntry> list;
        list.push_back({0, "Unknown"});
        for (int code = 0; code < SDL_NUM_SCANCODES; ++code)
        {
            const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(code));
            // SDL answers an empty name for codes it has no name for, code 0 among them. Skipping
            // those leaves the "Unknown" entry above as the only one for 0.
            if (name && *name)
                list.push_back({uint64_t(code), std::string_view(name)});
        }
        return list;
    }();
    return entries;
}

bool ReflectedTypeScancodeEnum::Serialize(TextSerializer& serializer, const void* value) const
{
    return SerializeBase(serializer, CastToU64(value));
}

// Accepts a key name or a scancode number. The value is written only on success, so after a
// failure the caller's previous key is still there.
bool ReflectedTypeScancodeEnum::Deserialize(const TextSerializer& serializer, void* value) const
{
    std::string_view text;
    if (!(serializer >> text))
        return false;
    // Key names come first: the digit keys are named "1", "2", ... and are not numbers here.
    for (const EnumEntry& entry : GetEnumEntries())
    {
        // The comparison is exact, including upper and lower case. The text "4" finds the digit
        // key, whose scancode is 33, and not scancode 4, which is the A key.
        if (entry.name == text)
        {
            *static_cast<SDL_Scancode*>(value) = static_cast<SDL_Scancode>(entry.value);
            return true;
        }
    }
    uint64_t number = 0;
    // Reached only by texts that name no key: "400" becomes scancode 400, while a number at or
    // above SDL_NUM_SCANCODES is refused.
    if (qx::string_utils::ParseUnsigned(text, number) && number < SDL_NUM_SCANCODES)
    {
        *static_cast<SDL_Scancode*>(value) = static_cast<SDL_Scancode>(number);
        return true;
    }
    LOG_WARNING("unknown enum value '%.*s' of SDL_Scancode", int(text.size()), text.data());
    return false;
}

// The pointer parameter only selects this overload by its type and is never read. All callers
// share the one static object.
ReflectedTypeEnumBase* QxReflectedEnumType(SDL_Scancode*)
{
    static ReflectedTypeScancodeEnum type;
    return &type;
}

REGISTER_REFLECTED_TYPE(SDL_Scancode)
REGISTER_REFLECTED_TYPE(SDL_GamepadButton)
REGISTER_REFLECTED_TYPE(SDL_GamepadAxis)
REGISTER_REFLECTED_TYPE(MouseButton)

REFLECT_BEGIN(GamepadAxisButton)
REFLECT_FIELD(axis);
REFLECT_FIELD(minThreshold);
REFLECT_FIELD(maxThreshold);
REFLECT_END()

REFLECT_BEGIN(InputButtonMapping)
REFLECT_FIELD(name);
REFLECT_FIELD(mouseKeys);
REFLECT_FIELD(keyboardKeys);
REFLECT_FIELD(gamepadKeys);
REFLECT_FIELD(gamepadAxis);
REFLECT_END()

REFLECT_BEGIN(InputAxisMapping)
REFLECT_FIELD(name);
REFLECT_FIELD(positiveKeyboardKeys);
REFLECT_FIELD(negativeKeyboardKeys);
REFLECT_FIELD(positiveGamepadKeys);
REFLECT_FIELD(negativeGamepadKeys);
REFLECT_FIELD(positiveGamepadAxis);
REFLECT_FIELD(negativeGamepadAxis);
REFLECT_END()

REFLECT_BEGIN(InputSettings)
REFLECT_FIELD(buttons);
REFLECT_FIELD(axis);
REFLECT_FIELD(forceTouchMode);
REFLECT_END()

// --- The rules ------------------------------------------------------------------------

namespace input_mapping
{
namespace
{
bool KeyHeld(const InputsState& state, SDL_Scancode key)
{
    // The bound is the keyboard's and not the whole array's, since pressed also holds the gamepad
    // slots and a key must not read one of them.
    return int(key) < input_slots::kKeyboardCount && InputsState::Slot(state.pressed, int(key));
}

bool PadHeld(const InputsState& state, SDL_GamepadButton button)
{
    return int(button) >= 0 && int(button) < input_slots::kGamepadCount &&
           state.pressed[size_t(input_slots::Gamepad(int(button)))];
}

bool MouseHeld(const InputsState& state, MouseButton button)
{
    // Goes by name instead of shifting by the button's value, because SDL puts the middle button's
    // bit before the right one's. An unknown value counts as released.
    switch (button)
    {
    case MouseButton::Left:
        return (state.mouseState & input_slots::kMouseLeftBit) != 0;
    case MouseButton::Right:
        return (state.mouseState & input_slots::kMouseRightBit) != 0;
    case MouseButton::Middle:
        return (state.mouseState & input_slots::kMouseMiddleBit) != 0;
    default:
        return false;
    }
}
} // namespace

float GamepadAxisValue(int16_t raw)
{
    // Maps the uneven range of 16 bits onto -1 to 1 with both ends exact: -32768 gives -1 and
    // 32767 gives 1. The middle is not exact: raw 0 gives 32768 / 65535 and so about 0.000015,
    // which is why a resting stick should not be compared with 0.
    const double t = std::clamp((double(raw) + 32768.0) / 65535.0, 0.0, 1.0);
    return float(2.0 * t - 1.0);
}

float AxisReading(const GamepadAxisReadings& readings, SDL_GamepadAxis axis)
{
    // An axis outside the readings counts as raw 0, the same as an axis without a gamepad.
    const int index = int(axis);
    return GamepadAxisValue(index >= 0 && index < int(readings.size()) ? readings[size_t(index)] : 0);
}

// Any single source is enough, and the first one held ends the search. A mapping with no sources
// is never pressed.
bool IsButtonPressed(const InputButtonMapping& mapping, const InputsState& state, const GamepadAxisReadings& readings)
{
    for (SDL_Scancode key : mapping.keyboardKeys)
        if (KeyHeld(state, key))
            return true;
    for (MouseButton button : mapping.mouseKeys)
        if (MouseHeld(state, button))
            return true;
    for (SDL_GamepadButton button : mapping.gamepadKeys)
        if (PadHeld(state, button))
            return true;
    for (const GamepadAxisButton& axisButton : mapping.gamepadAxis)
    {
        const float value = AxisReading(readings, axisButton.axis);
        // Pressed means outside the band between the thresholds, with the thresholds themselves
        // included. With -0.5 and 0.5, a value of 0.2 is released and 0.5 is pressed. To react to
        // one direction only, put the other threshold beyond the range, such as -2, as a full
        // deflection reaches exactly -1.
        if (value <= axisButton.minThreshold || value >= axisButton.maxThreshold)
            return true;
    }
    return false;
}

// Keys, buttons and sticks all add to one sum, so opposite keys cancel out and a key at 1 with a
// stick at 0.4 gives 1.4, cut to 1.
float AxisValue(const InputAxisMapping& mapping, const InputsState& state, const GamepadAxisReadings& readings)
{
    float sum = 0.0f;
    for (SDL_Scancode key : mapping.positiveKeyboardKeys)
        sum += KeyHeld(state, key) ? 1.0f : 0.0f;
    for (SDL_Scancode key : mapping.negativeKeyboardKeys)
        sum -= KeyHeld(state, key) ? 1.0f : 0.0f;
    for (SDL_GamepadButton button : mapping.positiveGamepadKeys)
        sum += PadHeld(state, button) ? 1.0f : 0.0f;
    for (SDL_GamepadButton button : mapping.negativeGamepadKeys)
        sum -= PadHeld(state, button) ? 1.0f : 0.0f;
    for (SDL_GamepadAxis axis : mapping.positiveGamepadAxis)
        sum += AxisReading(readings, axis);
    for (SDL_GamepadAxis axis : mapping.negativeGamepadAxis)
        sum -= AxisReading(readings, axis);
    // Limited once at the end, not after each step: two positive keys and one negative give 2 - 1
    // = 1, where limiting along the way would give 0.
    return std::clamp(sum, -1.0f, 1.0f);
}
} // namespace input_mapping
