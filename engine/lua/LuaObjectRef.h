#pragma once
// LuaObjectRef: a reference to one Lua value held from C++ (a slot of the Lua registry). It
// releases its slot when destroyed, unless the state was closed first: the Lua system tells
// every reference it keeps that the state is gone before it closes it.

struct lua_State;

class LuaObjectRef
{
public:
    /// References the value at idx of L.
    LuaObjectRef(lua_State* L, int idx);
    /// Releases the registry slot while the state lives.
    ~LuaObjectRef();
    LuaObjectRef(const LuaObjectRef&) = delete;
    LuaObjectRef& operator=(const LuaObjectRef&) = delete;

    /// Pushes the referenced value onto L (nil once the state is gone).
    void Push(lua_State* L) const;
    /// Forgets the state: it is about to be closed, so the slot is never released.
    void HandleLuaStateDestroyed() { L = nullptr; }
    /// The state the value lives in; null once it is gone.
    lua_State* GetState() const { return L; }

private:
    lua_State* L = nullptr;
    int ref = -2;
};
