#pragma once
// The engine object: one run of the engine from start-up to termination. For now it only
// answers whether a Lua console command is running, which the console logger filters on;
// the rest of the engine object (lifecycle, main loop, systems) is added here.

/// The engine of one run of the restart loop.
class Engine
{
public:
    /// True while the Lua console is executing a command typed by the user.
    static bool IsExecutingLuaConsoleCommand();
    /// Called by the Lua console around each command it executes; false when no console runs.
    static void SetExecutingLuaConsoleCommand(bool executing);
};
