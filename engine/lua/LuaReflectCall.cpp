// Calls of reflected methods from Lua: the hand-over point of the method closures.

#include "lua/LuaReflect.h"
#include "reflection/ReflectedMethod.h"

#include <lua.hpp>

int LuaReflect::call_function(lua_State* L, const ReflectedMethod& method, void* self)
{
    (void)self;
    // Argument conversion and invocation are not part of this build: the closure reports it.
    return luaL_error(L, "Calling reflected method '%s' from Lua is not supported yet", method.name);
}
