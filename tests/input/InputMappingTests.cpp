// Button and axis mappings: the two rules over a table of device states, and the text forms
// of keys, pad buttons, pad axes and mouse buttons in a settings asset.

#include <catch2/catch.hpp>

#include "TestLogCapture.h"
#include "input/InputSettings.h"
#include "serialization/TextSerializer.h"

#include <SDL_keyboard.h>
#include <qx/yaml/Yaml.h>

#include <string>
#include <vector>

namespace
{
// Fills in held state only, no edges, since the mapping rules look at what is down. Slots may be
// scancodes or pad slots, as both index the same table; mouseMask uses SDL's bits: 1 left, 2
// middle, 4 right.
InputsState Holding(std::vector<int> slots, uint32_t mouseMask = 0)
{
    InputsState state;
    for (int slot : slots)
        state.pressed[size_t(slot)] = true;
    state.mouseState = mouseMask;
    return state;
}

GamepadAxisReadings Readings(int16_t leftX = 0, int16_t rightTrigger = 0)
{
    // The braces set every axis to 0, so an axis that is not named here reads as centred.
    GamepadAxisReadings readings{};
    readings[SDL_GAMEPAD_AXIS_LEFTX] = leftX;
    readings[SDL_GAMEPAD_AXIS_RIGHT_TRIGGER] = rightTrigger;
    return readings;
}

constexpr int Pad(SDL_GamepadButton button)
{
    return input_slots::Gamepad(int(button));
}
} // namespace

TEST_CASE("Button and axis mappings evaluate their sources", "[input]")
{
    InputButtonMapping keys;
    keys.keyboardKeys = {SDL_SCANCODE_SPACE, SDL_SCANCODE_RETURN};
    InputButtonMapping mouse;
    mouse.mouseKeys = {MouseButton::Right};
    InputButtonMapping middle;
    middle.mouseKeys = {MouseButton::Middle};
    InputButtonMapping pad;
    pad.gamepadKeys = {SDL_GAMEPAD_BUTTON_NORTH};
    InputButtonMapping stick;
    // The default source is left as it is: the stick cases below show that it watches the left
    // stick's X axis and presses from 0.5 outwards on both sides.
    stick.gamepadAxis = {GamepadAxisButton{}};
    InputButtonMapping oneSided;
    // An axis value never falls below -1, so a lower threshold of -2 can never be met and only a
    // push above 0.5 presses the button.
    oneSided.gamepadAxis = {GamepadAxisButton{SDL_GAMEPAD_AXIS_LEFTX, -2.0f, 0.5f}};
    InputButtonMapping none;

    struct ButtonCase
    {
        const char* what;
        const InputButtonMapping* mapping;
        InputsState state;
        GamepadAxisReadings readings;
        bool pressed;
    };
    // The stick cases sit right at the thresholds. With (2 * raw + 1) / 65535, raw 16384 gives
    // 32769/65535, just over 0.5, and 16383 gives 32767/65535, just under it; -16385 gives
    // -32769/65535, just past -0.5. The last case holds a key, all mouse buttons and the stick,
    // and a mapping without sources must still read as not pressed.
    const std::vector<ButtonCase> buttons = {
        {"second key of the list", &keys, Holding({SDL_SCANCODE_RETURN}), Readings(), true},
        {"another key", &keys, Holding({SDL_SCANCODE_A}), Readings(), false},
        {"right mouse is mask bit 2", &mouse, Holding({}, 4), Readings(), true},
        {"left mouse does not press Right", &mouse, Holding({}, 1), Readings(), false},
        {"middle mouse is mask bit 1", &middle, Holding({}, 2), Readings(), true},
        {"pad button", &pad, Holding({Pad(SDL_GAMEPAD_BUTTON_NORTH)}), Readings(), true},
        {"pad button's scancode slot is not the pad's", &pad, Holding({int(SDL_GAMEPAD_BUTTON_NORTH)}), Readings(), false},
        {"centred stick", &stick, Holding({}), Readings(0), false},
        {"stick at +0.5", &stick, Holding({}), Readings(16384), true},
        {"stick just below +0.5", &stick, Holding({}), Readings(16383), false},
        {"stick at -0.5 or below", &stick, Holding({}), Readings(-16385), true},
        {"one-sided: pushed left", &oneSided, Holding({}), Readings(-32768), false},
        {"one-sided: pushed right", &oneSided, Holding({}), Readings(32767), true},
        {"no sources", &none, Holding({SDL_SCANCODE_SPACE}, 7), Readings(32767), false},
    };
    for (const ButtonCase& c : buttons)
    {
        INFO(c.what);
        CHECK(input_mapping::IsButtonPressed(*c.mapping, c.state, c.readings) == c.pressed);
    }

    InputAxisMapping arrows;
    arrows.positiveKeyboardKeys = {SDL_SCANCODE_RIGHT, SDL_SCANCODE_D};
    arrows.negativeKeyboardKeys = {SDL_SCANCODE_LEFT};
    InputAxisMapping stickAndKey;
    stickAndKey.positiveKeyboardKeys = {SDL_SCANCODE_RIGHT};
    stickAndKey.positiveGamepadAxis = {SDL_GAMEPAD_AXIS_LEFTX};
    InputAxisMapping padKeys;
    padKeys.positiveGamepadKeys = {SDL_GAMEPAD_BUTTON_DPAD_RIGHT};
    padKeys.negativeGamepadKeys = {SDL_GAMEPAD_BUTTON_DPAD_LEFT};
    InputAxisMapping twice;
    // W is listed twice on purpose. Held with the trigger fully pulled, it gives 2 - 1 = 1; if the
    // positive side were limited to 1 before the subtraction, the result would be 0. This fixes
    // the order: sum everything, then limit.
    twice.positiveKeyboardKeys = {SDL_SCANCODE_W, SDL_SCANCODE_W};
    twice.negativeGamepadAxis = {SDL_GAMEPAD_AXIS_RIGHT_TRIGGER};
    InputAxisMapping empty;

    struct AxisCase
    {
        const char* what;
        const InputAxisMapping* mapping;
        InputsState state;
        GamepadAxisReadings readings;
        float value;
    };
    const float rest = input_mapping::GamepadAxisValue(0);
    // Sources add up and the sum is limited to the range -1 to 1: two keys make 2 and read 1,
    // opposite keys make 0. A mapping with a pad axis never rests at exactly 0, which is why the
    // first case expects 1/65535.
    const std::vector<AxisCase> axes = {
        {"nothing held: the centred stick's 1/65535", &stickAndKey, Holding({}), Readings(0), rest},
        {"left and right cancel", &arrows, Holding({SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT}), Readings(), 0.0f},
        {"two positive keys limit to 1", &arrows, Holding({SDL_SCANCODE_RIGHT, SDL_SCANCODE_D}), Readings(), 1.0f},
        {"stick pushed plus a key limits to 1", &stickAndKey, Holding({SDL_SCANCODE_RIGHT}), Readings(32767), 1.0f},
        {"stick pushed left", &stickAndKey, Holding({}), Readings(-32768), -1.0f},
        {"pad keys", &padKeys, Holding({Pad(SDL_GAMEPAD_BUTTON_DPAD_LEFT)}), Readings(), -1.0f},
        {"a key listed twice counts twice before the limit", &twice, Holding({SDL_SCANCODE_W}), Readings(0, 32767), 1.0f},
        {"no sources", &empty, Holding({SDL_SCANCODE_W}), Readings(32767), 0.0f},
    };
    for (const AxisCase& c : axes)
    {
        INFO(c.what);
        // Approx compares relative to the expected value, which allows nothing around 0, so the
        // cases that expect 0 need an absolute margin.
        CHECK(input_mapping::AxisValue(*c.mapping, c.state, c.readings) == Approx(c.value).margin(1e-7));
    }
    // 2 - 1 (the trigger fully pulled, negated) = 1, exactly.
    CHECK(input_mapping::AxisValue(twice, Holding({SDL_SCANCODE_W}), Readings(0, 32767)) == 1.0f);
    CHECK(input_mapping::AxisValue(twice, Holding({}), Readings(0, 32767)) == -1.0f);
}

TEST_CASE("Input settings write keys by SDL's names and pad buttons by SDL3's identifiers, and read them back", "[input]")
{
    InputSettings settings;
    InputButtonMapping shoot;
    shoot.name = "Shoot";
    // The keys cover different kinds of names: a plain word, one with a space, one that is the
    // beginning of another, and a digit, which could be taken for a number in YAML.
    shoot.keyboardKeys = {SDL_SCANCODE_SPACE, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_LEFT, SDL_SCANCODE_1};
    shoot.mouseKeys = {MouseButton::Left, MouseButton::Middle};
    shoot.gamepadKeys = {SDL_GAMEPAD_BUTTON_SOUTH, SDL_GAMEPAD_BUTTON_RIGHT_PADDLE1, SDL_GAMEPAD_BUTTON_MISC6};
    shoot.gamepadAxis = {GamepadAxisButton{SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, -2.0f, 0.25f}};
    settings.buttons = {shoot};
    InputAxisMapping move;
    move.name = "MoveX";
    move.positiveGamepadAxis = {SDL_GAMEPAD_AXIS_LEFTX};
    settings.axis = {move};
    settings.forceTouchMode = true;

    const std::string text = TextSerializer::SerializeToString(InputSettings::TypeOf(), &settings, nullptr);
    // This looks only for the presence of each name in the text; that the names stand in the right
    // fields is checked by reading the text back below.
    for (const char* name : {"Space", "Left Shift", "Left", "- 1\n", "SDL_GAMEPAD_BUTTON_SOUTH", "SDL_GAMEPAD_BUTTON_RIGHT_PADDLE1",
                             "SDL_GAMEPAD_BUTTON_MISC6", "SDL_GAMEPAD_AXIS_RIGHT_TRIGGER", "SDL_GAMEPAD_AXIS_LEFTX", "Middle"})
    {
        INFO(name << " in\n" << text);
        CHECK(text.find(name) != std::string::npos);
    }

    // Reading goes into a new object, so the values compared below cannot be left over from the
    // settings that were written.
    InputSettings read;
    REQUIRE(TextSerializer::DeserializeFromString(InputSettings::TypeOf(), &read, text));
    // REQUIRE stops the test on a wrong size, before the element is accessed.
    REQUIRE(read.buttons.size() == 1);
    CHECK(read.buttons[0].name == "Shoot");
    CHECK(read.buttons[0].keyboardKeys == shoot.keyboardKeys);
    CHECK(read.buttons[0].mouseKeys == shoot.mouseKeys);
    CHECK(read.buttons[0].gamepadKeys == shoot.gamepadKeys);
    REQUIRE(read.buttons[0].gamepadAxis.size() == 1);
    CHECK(read.buttons[0].gamepadAxis[0].axis == SDL_GAMEPAD_AXIS_RIGHT_TRIGGER);
    // -2 and 0.25 are exact in binary, so they must survive the trip through text unchanged and
    // can be compared with ==.
    CHECK(read.buttons[0].gamepadAxis[0].minThreshold == -2.0f);
    CHECK(read.buttons[0].gamepadAxis[0].maxThreshold == 0.25f);
    REQUIRE(read.axis.size() == 1);
    CHECK(read.axis[0].positiveGamepadAxis == move.positiveGamepadAxis);
    CHECK(read.forceTouchMode);
}

TEST_CASE("Scancode names: SDL's names round-trip, \"Unknown\" is 0, unknown names warn", "[input]")
{
    ReflectedTypeBase* type = GetReflectedType<SDL_Scancode>();
    REQUIRE(std::string(type->GetName()) == "SDL_Scancode");
    struct NameCase
    {
        const char* text;
        SDL_Scancode code;
    };
    for (const NameCase& c : {NameCase{"Space", SDL_SCANCODE_SPACE}, NameCase{"Left Shift", SDL_SCANCODE_LSHIFT},
                              NameCase{"Left", SDL_SCANCODE_LEFT}, NameCase{"A", SDL_SCANCODE_A},
                              NameCase{"1", SDL_SCANCODE_1}, NameCase{"Unknown", SDL_SCANCODE_UNKNOWN}})
    {
        INFO(c.text);
        SDL_Scancode read = SDL_SCANCODE_F12;
        std::vector<SDL_Scancode> list;
        // The quotes make each name a YAML string, for example ["Left Shift"], and keep 1 from
        // being a bare number.
        const std::string yaml = std::string("[\"") + c.text + "\"]";
        REQUIRE(TextSerializer::DeserializeFromString(GetReflectedType<std::vector<SDL_Scancode>>(), &list, yaml));
        REQUIRE(list.size() == 1);
        read = list[0];
        CHECK(read == c.code);
        // SDL has no name for scancode 0 and returns an empty string, so "Unknown" is accepted
        // when reading but cannot be compared on the way back.
        if (c.code != SDL_SCANCODE_UNKNOWN)
            CHECK(std::string(SDL_GetScancodeName(read)) == c.text);
    }

    // The capture starts after the loop of valid names, so the count covers only the unknown one.
    qxtest::LogCapture log;
    std::vector<SDL_Scancode> list{SDL_SCANCODE_Q};
    TextSerializer::DeserializeFromString(GetReflectedType<std::vector<SDL_Scancode>>(), &list, "[No Such Key]");
    CHECK(log.Count(LogLevel::Warning, "No Such Key") == 1);

    std::vector<SDL_GamepadButton> buttons;
    // The two limit values, INVALID and COUNT, are read by name just like a real button, and the
    // order of the list is kept.
    REQUIRE(TextSerializer::DeserializeFromString(GetReflectedType<std::vector<SDL_GamepadButton>>(), &buttons,
                                                  "[SDL_GAMEPAD_BUTTON_INVALID, SDL_GAMEPAD_BUTTON_TOUCHPAD, SDL_GAMEPAD_BUTTON_COUNT]"));
    CHECK(buttons == std::vector<SDL_GamepadButton>{SDL_GAMEPAD_BUTTON_INVALID, SDL_GAMEPAD_BUTTON_TOUCHPAD,
                                                     SDL_GAMEPAD_BUTTON_COUNT});
}
