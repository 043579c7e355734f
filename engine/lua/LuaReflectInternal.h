#pragma once
// What the parts of the Lua bridge share: how the bridge tells its own userdata from anything
// else (a hidden metatable marker for values, the set of live key-0 userdata for objects),
// field look-up by name, method codes and the shared globals. Only the LuaReflect*.cpp files include it.

#include "core/AddressHash.h"
#include "lua/LuaReflect.h"
#include "reflection/ReflectedTypeBase.h"

#include <lua.hpp>

#include <tsl/robin_set.h>

#include <cstddef>

class LuaSystem;

namespace qx::lua::reflect
{
/// The address whose light userdata keys the type of a value-type metatable.
inline const char valueTypeMarker = 0;

/// The addresses of the live key-0 userdata of object tables: added when a table is bound,
/// removed by the userdata's finaliser. A userdata whose address is listed is one.
class LiveObjectUserData
{
public:
    /// True when data is listed. The address last found is remembered: a script reading
    /// fields of one object in a loop asks about the same address again and again.
    bool Contains(const void* data)
    {
        if (data == m_lastFound)
            return data != nullptr;
        if (!m_live.contains(data))
            return false;
        m_lastFound = data;
        return true;
    }
    void Insert(const void* data) { m_live.insert(data); }
    void Erase(const void* data)
    {
        m_live.erase(data);
        if (data == m_lastFound)
            m_lastFound = nullptr;
    }
    void Clear()
    {
        m_live.clear();
        m_lastFound = nullptr;
    }

private:
    tsl::robin_set<const void*, qx::AddressHash> m_live;
    const void* m_lastFound = nullptr;
};
inline LiveObjectUserData liveObjectUserData;

/// The type stored under marker in the metatable of the full userdata at idx, or null.
ReflectedTypeBase* MarkedType(lua_State* L, int idx, const char* marker);
/// The first field of type named by the text, or null.
const ReflectedField* FindField(const ReflectedTypeBase* type, const char* name, size_t length);
/// The code of method i of type: i+1 with a self, -(i+1) for a static function.
int MethodCode(const ReflectedTypeBase* type, size_t i);
/// Stores the value on top as the global name in the shared globals (pops it).
void SetSharedGlobal(lua_State* L, const char* name);
/// True when L is the main thread of its state.
bool IsMainThread(lua_State* L);
/// The main thread of L's state (L itself when it is not recorded).
lua_State* MainThread(lua_State* L);
/// The system that owns L's state, or null.
LuaSystem* SystemOf(lua_State* L);
/// The method a thunk closure stands for (upvalues: code, type); sets isStatic. Raises when
/// the type has no method at that position.
const ReflectedMethod& ThunkMethod(lua_State* L, bool& isStatic);
/// Raises the missing-self error of the method.
[[noreturn]] void RaiseNoSelf(lua_State* L, const char* methodName);
} // namespace qx::lua::reflect
