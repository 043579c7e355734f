#pragma once
// Input: keyboard, mouse, gamepad and touch input, and the window's quit request. The main
// loop reads GetQuit after each render tick and IsTouchModeActive when it sets up the ImGui
// frame. Input is not part of this build yet: there is no window whose close could be seen
// and no touch input, so both answer false.

class Input
{
public:
    /// True when the window was asked to close.
    static bool GetQuit();
    /// True while touch input is the active input mode.
    static bool IsTouchModeActive();
};
