// Registry references of Lua values.

#include "lua/LuaObjectRef.h"

#include <lua.hpp>

LuaObjectRef::LuaObjectRef(lua_State* inL, int idx)
    : L(inL)
{
    // luaL_ref pops the value it stores, so it is given a copy and the caller's stack stays as it
    // was.
    lua_pushvalue(L, idx);
    ref = luaL_ref(L, LUA_REGISTRYINDEX);
}

LuaObjectRef::~LuaObjectRef()
{
    if (L)
        luaL_unref(L, LUA_REGISTRYINDEX, ref);
}

void LuaObjectRef::Push(lua_State* target) const
{
    if (L)
        lua_rawgeti(target, LUA_REGISTRYINDEX, ref);
    else
        lua_pushnil(target);
}
