#pragma once
// LuaConsole: the editor's command line for Lua, a one-line field at the foot of the "Logs"
// window that runs Lua text against the live engine state.

class LuaConsole
{
public:
    /// Draws the command line inside the current ImGui window and handles its keys.
    static void DrawInputField();
};
