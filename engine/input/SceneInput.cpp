// The scene input: the per-scene snapshot, its exchange with the input recording, and the
// injection of named values by on-screen controls.

#include "input/SceneInput.h"

#include "core/Logging.h"
#include "core/StringsStorage.h"
#include "core/TinyProfiler.h"
#include "input/Input.h"
#include "input/InputTablesTypes.h"
#include "reflection/Reflection.h"
#include "scene/GlobalInputsState.h"
#include "scene/Scene.h"

// Refreshes a scene's input snapshot once per update and answers gameplay's queries from it, so
// that what is read stays the same until the next refresh or an injection. Update takes one of
// three paths: a plain copy of the fixed input, a copy that is also handed to the recorder, or a
// rebuild from the recorder. The queries read the snapshot through slot checks or the shared
// helpers, and the setters change named values in place. Update must therefore run before the
// components that query or inject.
REFLECT_BEGIN(SceneInput)
REFLECT_END()

static SceneSystemRegistrator<SceneInput> sceneInputRegistrator("SceneInput");

namespace
{
// Limited to the keyboard part of the table: 512 would be a valid index, but it belongs to the
// first gamepad button.
bool KeySlot(SDL_Scancode key, int& outSlot)
{
    outSlot = int(key);
    return outSlot >= 0 && outSlot < input_slots::kKeyboardCount;
}

bool PadSlot(SDL_GamepadButton button, int& outSlot)
{
    // The button is tested rather than the slot, because SDL_GAMEPAD_BUTTON_INVALID (-1) maps to
    // 511, a keyboard slot that lies inside the table. Button 0 maps to 512 and button 25 to 537,
    // the last slot.
    outSlot = input_slots::Gamepad(int(button));
    return int(button) >= 0 && int(button) < input_slots::kGamepadCount;
}

// Appends in ascending slot order and does not empty the list first; Update clears all three lists
// at its start.
void Collect(const AllButtonsBoolArray& flags, std::vector<int>& outSlots)
{
    for (int slot = 0; slot < input_slots::kCount; ++slot)
        if (flags[size_t(slot)])
            outSlots.push_back(slot);
}

// Only sets flags, so the caller has to clear the array beforehand. Slots come from recorded data,
// hence the range check; a repeated slot has no further effect.
void Apply(AllButtonsBoolArray& flags, const std::vector<int>& slots)
{
    for (int slot : slots)
        if (slot >= 0 && slot < input_slots::kCount)
            flags[size_t(slot)] = true;
}
} // namespace

bool SceneInput::Init()
{
    inputsState->Clear();
    return true;
}

void SceneInput::Update()
{
    QX_PROFILE_FUNCTION();
    tempJustPressedButtons.clear();
    tempJustReleasedButtons.clear();
    tempPressedButtons.clear();

    InputsState& state = *inputsState;
    const std::shared_ptr<Scene> owner = GetScene();
    // A scene without the recorder system, or no scene at all, falls through to plain live input
    // below.
    GlobalInputsState* recorder = owner ? owner->GetSystem<GlobalInputsState>() : nullptr;
    // A replaying scene never reads live input, also when recording is switched off (then it
    // has nothing to replay and sees no input at all).
    if (!recorder || (!recorder->IsEnabled() && !recorder->IsReading()))
    {
        // This path keeps the input system's own previous mouse mask, unlike the recorded paths,
        // which replace it.
        state = Input::FixedState();
        return;
    }

    // A recording holds everything the update reads, and the replay rebuilds the rest the
    // same way on both sides: the previous mouse mask is the one of the scene's previous
    // update, and values that are not recorded stay neutral.
    const bool reading = recorder->IsReading();
    // Must be read before the copy below overwrites mouseState. If the last update saw mask 1 and
    // this one sees 0, the previous mask becomes 1 and the left button reads as released in this
    // update.
    const uint32_t previousMouseState = state.mouseState;
    if (!reading && recorder->IsOpen())
    {
        state = Input::FixedState();
        state.quitPressed = false;
        state.consumed = false;
        state.isDragNDropping = false;
        state.isDragNDroppingFinished = false;
        state.dragNDroppedFilePath.clear();
    }
    // Until the file is open (the scene's first update) nothing is recorded, so the recording
    // scene sees the cleared snapshot its replay will see.
    state.prevMouseState = previousMouseState;

    // These calls serve both directions: a replay fills the snapshot's fields through the same
    // pointers a recording writes from. Names and types must stay matched between the two.
    recorder->ReadOrWrite("mouseScrollY", &state.mouseScrollY, GetReflectedType<float>());
    recorder->ReadOrWrite("mouseDeltaPos", &state.mouseDeltaPos, GetReflectedType<qx::Vector2>());
    recorder->ReadOrWrite("mousePos", &state.mousePos, GetReflectedType<qx::Vector2>());
    recorder->ReadOrWrite("mouseState", &state.mouseState, GetReflectedType<uint32_t>());
    recorder->ReadOrWrite("isTouchModeActive", &state.isTouchModeActive, GetReflectedType<bool>());

    ReflectedTypeBase* slotsType = GetReflectedType<std::vector<int>>();
    if (reading)
    {
        // The lists were emptied at the top, so one that the recorder leaves untouched applies no
        // slots.
        recorder->ReadOrWrite("justPressedButtons", &tempJustPressedButtons, slotsType);
        recorder->ReadOrWrite("justReleasedButtons", &tempJustReleasedButtons, slotsType);
        recorder->ReadOrWrite("pressedButtons", &tempPressedButtons, slotsType);
        // Without these fills a key held in the previous frame would stay held, since Apply never
        // turns a flag off.
        state.justPressed.fill(false);
        state.justReleased.fill(false);
        state.pressed.fill(false);
        Apply(state.justReleased, tempJustReleasedButtons);
        Apply(state.justPressed, tempJustPressedButtons);
        Apply(state.pressed, tempPressedButtons);

        // Past the end of the recording (or before it opens) named buttons read released
        // and axes 0; a recorded frame fills them.
        for (auto it = state.buttonStates.begin(); it != state.buttonStates.end(); ++it)
            it.value() = ButtonState{};
        for (auto it = state.axisStates.begin(); it != state.axisStates.end(); ++it)
            it.value() = 0.0f;
        // The table types merge into what is there, so the reset above is what makes a name absent
        // from the frame read as released instead of keeping its last state.
        recorder->ReadOrWrite("buttonStates", &state.buttonStates, input_tables::ButtonStatesType());
        recorder->ReadOrWrite("axisStates", &state.axisStates, input_tables::AxisStatesType());
        return;
    }

    if (!recorder->IsOpen())
        return;
    // Lists of active slots stand in for the 538 flags: holding Space (scancode 44) and the south
    // gamepad button gives 44 and 512.
    Collect(state.justPressed, tempJustPressedButtons);
    Collect(state.justReleased, tempJustReleasedButtons);
    Collect(state.pressed, tempPressedButtons);
    // An empty list is left out of the frame. The replay starts from empty lists and cleared
    // flags, so it reaches the same result.
    if (!tempJustPressedButtons.empty())
        recorder->ReadOrWrite("justPressedButtons", &tempJustPressedButtons, slotsType);
    if (!tempJustReleasedButtons.empty())
        recorder->ReadOrWrite("justReleasedButtons", &tempJustReleasedButtons, slotsType);
    if (!tempPressedButtons.empty())
        recorder->ReadOrWrite("pressedButtons", &tempPressedButtons, slotsType);
    if (!state.buttonStates.empty())
        recorder->ReadOrWrite("buttonStates", &state.buttonStates, input_tables::ButtonStatesType());
    if (!state.axisStates.empty())
        recorder->ReadOrWrite("axisStates", &state.axisStates, input_tables::AxisStatesType());
}

bool SceneInput::GetKeyDown(SDL_Scancode key) const
{
    // KeySlot comes first in the condition, so the array is indexed only with a slot that passed
    // its check; an invalid key simply reads false.
    int slot = 0;
    return KeySlot(key, slot) && inputsState->justPressed[size_t(slot)];
}

bool SceneInput::GetKey(SDL_Scancode key) const
{
    int slot = 0;
    return KeySlot(key, slot) && inputsState->pressed[size_t(slot)];
}

bool SceneInput::GetKeyUp(SDL_Scancode key) const
{
    int slot = 0;
    return KeySlot(key, slot) && inputsState->justReleased[size_t(slot)];
}

bool SceneInput::GetGamepadKeyDown(SDL_GamepadButton key) const
{
    // Gamepad buttons live in the same three arrays as the keys, offset by PadSlot.
    int slot = 0;
    return PadSlot(key, slot) && inputsState->justPressed[size_t(slot)];
}

bool SceneInput::GetGamepadKey(SDL_GamepadButton key) const
{
    int slot = 0;
    return PadSlot(key, slot) && inputsState->pressed[size_t(slot)];
}

bool SceneInput::GetGamepadKeyUp(SDL_GamepadButton key) const
{
    int slot = 0;
    return PadSlot(key, slot) && inputsState->justReleased[size_t(slot)];
}

bool SceneInput::GetButtonDown(std::string_view buttonName) const
{
    return GetButtonStateWithChecks(*inputsState, buttonName).justPressed;
}

bool SceneInput::GetButton(std::string_view buttonName) const
{
    return GetButtonStateWithChecks(*inputsState, buttonName).isPressed;
}

bool SceneInput::GetButtonUp(std::string_view buttonName) const
{
    return GetButtonStateWithChecks(*inputsState, buttonName).justReleased;
}

float SceneInput::GetAxis(std::string_view axisName) const
{
    return GetAxisWithChecks(*inputsState, axisName);
}

bool SceneInput::GetMouseButton(int button) const
{
    return input_mouse::Held(*inputsState, button);
}

bool SceneInput::GetMouseButtonDown(int button) const
{
    // The edge compares against prevMouseState, which Update sets, so it holds for the whole
    // update however often it is asked.
    return input_mouse::Down(*inputsState, button);
}

bool SceneInput::GetMouseButtonUp(int button) const
{
    return input_mouse::Up(*inputsState, button);
}

// Injected values are written after Update has handed the frame to the recorder, so they are not
// part of that frame. They last until a later Update refreshes the tables.
void SceneInput::SetAxis(std::string_view name, float value)
{
    const auto it = inputsState->axisStates.find(name);
    if (it == inputsState->axisStates.end())
    {
        LOG_WARNING("Unknown axis name: %.*s", int(name.size()), name.data());
        return;
    }
    it.value() = value;
}

void SceneInput::SetButton(std::string_view name, bool isPressed)
{
    const auto it = inputsState->buttonStates.find(name);
    if (it == inputsState->buttonStates.end())
    {
        LOG_WARNING("Unknown button name: %.*s", int(name.size()), name.data());
        return;
    }
    ButtonState& state = it.value();
    // An edge is set only on a real change, and neither branch clears the other's flag. A press
    // followed by a release within one update leaves justPressed and justReleased both true and
    // isPressed false.
    if (isPressed && !state.isPressed)
        state.justPressed = true;
    if (!isPressed && state.isPressed)
        state.justReleased = true;
    state.isPressed = isPressed;
}
