// Without an input system there is no window to close and no touch input.

#include "input/Input.h"

bool Input::GetQuit()
{
    return false;
}

bool Input::IsTouchModeActive()
{
    return false;
}
