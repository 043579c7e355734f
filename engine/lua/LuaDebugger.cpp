// The debugger hooks of a build without a script debugger.

#include "lua/LuaDebugger.h"

bool LuaDebugger::Init(lua_State* L)
{
    (void)L;
    return true;
}

void LuaDebugger::Term() {}

void LuaDebugger::OnNewModuleLoaded(const char* moduleName)
{
    (void)moduleName;
}

void LuaDebugger::Update() {}
