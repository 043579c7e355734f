// The input snapshot's copy, clears and the queries shared by the global and the scene input.

#include "input/InputsState.h"

#include "core/Logging.h"

namespace
{
/// Makes dst hold exactly src's entries; existing names are updated without reallocation.
template <class Table>
void AssignTable(Table& dst, const Table& src)
{
    // Equal sizes are only the first test. Keys are unique, so if the sizes match and each src
    // name is found in dst, the two key sets are the same.
    bool sameKeys = dst.size() == src.size();
    if (sameKeys)
    {
        for (const auto& [name, value] : src)
        {
            const auto it = dst.find(name);
            if (it == dst.end())
            {
                // Some values may have been overwritten by now, which does no harm because the
                // full assignment below replaces the whole table.
                sameKeys = false;
                break;
            }
            it.value() = value;
        }
    }
    if (!sameKeys)
        dst = src;
}
} // namespace

// The copy constructor runs through here as well, so a new field must be added to this list and to
// operator==, or copies would silently lose it.
InputsState& InputsState::operator=(const InputsState& other)
{
    if (this == &other)
        return *this;
    justPressed = other.justPressed;
    pressed = other.pressed;
    justReleased = other.justReleased;
    AssignTable(buttonStates, other.buttonStates);
    AssignTable(axisStates, other.axisStates);
    mouseState = other.mouseState;
    prevMouseState = other.prevMouseState;
    mousePos = other.mousePos;
    mouseDeltaPos = other.mouseDeltaPos;
    mouseScrollY = other.mouseScrollY;
    isTouchModeActive = other.isTouchModeActive;
    quitPressed = other.quitPressed;
    isDragNDropping = other.isDragNDropping;
    isDragNDroppingFinished = other.isDragNDroppingFinished;
    dragNDroppedFilePath = other.dragNDroppedFilePath;
    consumed = other.consumed;
    return *this;
}

void InputsState::Clear()
{
    justPressed.fill(false);
    pressed.fill(false);
    justReleased.fill(false);
    isTouchModeActive = false;
    isDragNDropping = false;
    isDragNDroppingFinished = false;
    dragNDroppedFilePath.clear();
}

void InputsState::ClearEdges()
{
    mouseDeltaPos = {0.0f, 0.0f};
    justPressed.fill(false);
    justReleased.fill(false);
    mouseScrollY = 0.0f;
    // With both masks equal, Down and Up are false for every button until mouseState changes
    // again, while Held still answers from the current mask.
    prevMouseState = mouseState;
    for (auto it = buttonStates.begin(); it != buttonStates.end(); ++it)
    {
        // Written through value() because robin_map iterators expose the mapped value as const
        // otherwise. isPressed is left alone, so a held button stays held without its edge.
        it.value().justPressed = false;
        it.value().justReleased = false;
    }
}

bool InputsState::operator==(const InputsState& other) const
{
    // Floats are compared exactly, with no tolerance, so a NaN scroll value makes a snapshot
    // unequal even to itself.
    return justPressed == other.justPressed && pressed == other.pressed && justReleased == other.justReleased &&
           buttonStates == other.buttonStates && axisStates == other.axisStates && mouseState == other.mouseState &&
           prevMouseState == other.prevMouseState && mousePos == other.mousePos && mouseDeltaPos == other.mouseDeltaPos &&
           mouseScrollY == other.mouseScrollY && isTouchModeActive == other.isTouchModeActive &&
           quitPressed == other.quitPressed && isDragNDropping == other.isDragNDropping &&
           isDragNDroppingFinished == other.isDragNDroppingFinished &&
           dragNDroppedFilePath == other.dragNDroppedFilePath && consumed == other.consumed;
}

namespace input_mouse
{
namespace
{
/// The mask bit of a query's button index; 0 for an index no button has.
uint32_t Bit(int button)
{
    // Query indices do not follow the bit order: index 1 (right) is bit 4 and index 2 (middle) is
    // bit 2. Shifting 1 by the index would swap those two.
    switch (button)
    {
    case 0:
        return input_slots::kMouseLeftBit;
    case 1:
        return input_slots::kMouseRightBit;
    case 2:
        return input_slots::kMouseMiddleBit;
    default:
        return 0;
    }
}
} // namespace

bool Held(const InputsState& state, int button)
{
    return (state.mouseState & Bit(button)) != 0;
}

bool Down(const InputsState& state, int button)
{
    if (button != 0 && button != 1)
        return false;
    const uint32_t bit = Bit(button);
    // With a previous mask of 1 and a current mask of 5, Down(1) is true since bit 4 is new, and
    // Down(0) is false since the left button was already held.
    return (state.mouseState & bit) != 0 && (state.prevMouseState & bit) == 0;
}

bool Up(const InputsState& state, int button)
{
    if (button != 0 && button != 1)
        return false;
    const uint32_t bit = Bit(button);
    // The mirror of Down: going from mask 5 to mask 1 releases the right button only.
    return (state.mouseState & bit) == 0 && (state.prevMouseState & bit) != 0;
}
} // namespace input_mouse

ButtonState GetButtonStateWithChecks(const InputsState& state, std::string_view buttonName)
{
    const auto it = state.buttonStates.find(buttonName);
    if (it == state.buttonStates.end())
    {
        // The length is passed along because a string_view need not end in a null character. The
        // warning is issued on each failed query, not once per name.
        LOG_WARNING("Unknown button name: %.*s", int(buttonName.size()), buttonName.data());
        return {};
    }
    return it->second;
}

float GetAxisWithChecks(const InputsState& state, std::string_view axisName)
{
    const auto it = state.axisStates.find(axisName);
    if (it == state.axisStates.end())
    {
        LOG_WARNING("Unknown axis name: %.*s", int(axisName.size()), axisName.data());
        // An axis at rest reads 0 too, so a caller can tell an unknown name from a centred axis
        // only by the log.
        return 0.0f;
    }
    return it->second;
}
