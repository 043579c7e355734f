#pragma once
// LuaDebugger: the hooks through which a script debugger follows the Lua state's life. This
// build has no debugger: Init accepts every state and the other hooks do nothing.

struct lua_State;

class LuaDebugger
{
public:
    /// A new state was made; false refuses it (the Lua system then fails to start).
    static bool Init(lua_State* L);
    /// The state is about to be closed.
    static void Term();
    /// A module's main function was loaded.
    static void OnNewModuleLoaded(const char* moduleName);
    /// Once per fixed tick.
    static void Update();
};
