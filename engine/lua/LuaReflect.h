#pragma once
// LuaReflect: the bridge between the reflection system and Lua. Every reflected type is
// registered with the Lua state when the state is built: engine objects (types derived from
// Object) through RegisterShared, enums through RegisterEnum, every other value type through
// Register. The two type lists remember what was registered, so that each rebuild of the
// state registers again the types that were added only while the engine ran.
//
// This build records the registrations only: the types' Lua globals, metatables and value
// conversions are not published yet, and the script object type of a module is an empty
// type named after the module.

#include <map>
#include <memory>
#include <vector>

class LuaObjectRef;
class ReflectedTypeBase;
struct lua_State;

class LuaReflect
{
public:
    /// Registers a value type (neither an Object nor an enum).
    static void Register(lua_State* L, ReflectedTypeBase* type);
    /// Registers a type derived from Object.
    static void RegisterShared(lua_State* L, ReflectedTypeBase* type);
    /// Registers an enum type.
    static void RegisterEnum(lua_State* L, ReflectedTypeBase* type);

    /// The script object type of a module, made from its value at idx.
    static std::shared_ptr<ReflectedTypeBase> GenerateReflectedTypeForLuaObject(lua_State* L, int idx,
                                                                                const char* moduleName);

    /// The value types registered, in order.
    static inline std::vector<ReflectedTypeBase*> registeredTypesSimpleInLua;
    /// The object types registered, in order.
    static inline std::vector<ReflectedTypeBase*> registeredTypesInLua;
    /// The metatable of each registered value type in the current state.
    static inline std::map<ReflectedTypeBase*, std::shared_ptr<LuaObjectRef>> registeredTypesSimpleMetaRefInLua;
};
