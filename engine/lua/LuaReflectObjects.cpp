// The bridge's engine objects: one Lua table per object, bound through Bind and found again
// through the system's weak cache; the object-type metatables and globals, field access on
// object tables and the method closures.
//
// Key 0 of an object table holds a userdata with a strong pointer to the object; its
// metatable is the object type's metatable, whose finaliser releases the pointer. In Lua 5.1
// only userdata are finalised, so the same metatable on the tables themselves is harmless.
// Each (type, method) has one closure, kept in the type's metatable; binding copies them into
// the table, so a push allocates one table and one userdata.

#include "lua/LuaObjectRef.h"
#include "lua/LuaReflect.h"
#include "lua/LuaReflectInternal.h"
#include "lua/LuaSystem.h"
#include "serialization/Object.h"

#include <algorithm>
#include <cstring>
#include <new>

using namespace qx::lua::reflect;

namespace
{
using ObjectPtr = std::shared_ptr<Object>;

/// The object of the table at argument 1 (through its key 0), or null.
Object* TableObject(lua_State* L)
{
    if (!lua_istable(L, 1))
        return nullptr;
    lua_rawgeti(L, 1, 0);
    ObjectPtr* held = LuaReflect::ToObjectUserData(L, -1);
    lua_pop(L, 1);
    return held ? held->get() : nullptr;
}

/// The object held by the key-0 userdata at idx, or null. Only full userdata are listed as
/// live, so the address alone tells the bridge's own userdata from anything else.
Object* HeldObject(lua_State* L, int idx)
{
    void* data = lua_touserdata(L, idx);
    return data && liveObjectUserData.Contains(data) ? static_cast<ObjectPtr*>(data)->get() : nullptr;
}

// Field reads are the hot path of scripts: every Lua API call here costs a few nanoseconds,
// so the object is read once and the key's type is asked once.
int __indexShared(lua_State* L)
{
    if (lua_type(L, 1) != LUA_TTABLE)
    {
        lua_pushnil(L);
        return 1;
    }
    if (lua_type(L, 2) == LUA_TSTRING)
    {
        lua_rawgeti(L, 1, 0);
        if (Object* object = HeldObject(L, -1))
        {
            size_t length = 0;
            const char* key = lua_tolstring(L, 2, &length);
            if (const ReflectedField* field = FindField(object->GetType(), key, length))
                return LuaReflect::PushToLua(L, field->type, field->GetPtr(object));
        }
    }
    lua_settop(L, 2);
    lua_rawget(L, 1);
    return 1;
}

int __newindexShared(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_settop(L, 3);
    if (Object* object = TableObject(L); object && lua_type(L, 2) == LUA_TSTRING)
    {
        size_t length = 0;
        const char* key = lua_tolstring(L, 2, &length);
        if (const ReflectedField* field = FindField(object->GetType(), key, length))
        {
            LuaReflect::DeserializeFromLua(L, field->type, field->GetPtr(object), 3);
            return 0;
        }
    }
    lua_rawset(L, 1);
    return 0;
}

int __constructorShared(lua_State* L)
{
    auto* type = static_cast<ReflectedTypeBase*>(lua_touserdata(L, lua_upvalueindex(1)));
    return LuaReflect::constructorShared(L, type);
}

/// The finaliser of key-0 userdata: releases the strong pointer.
int destructor_shared_ptr(lua_State* L)
{
    if (ObjectPtr* held = LuaReflect::ToObjectUserData(L, 1))
    {
        liveObjectUserData.Erase(held);
        held->~ObjectPtr();
    }
    return 0;
}

int thunkShared(lua_State* L)
{
    bool isStatic = false;
    const ReflectedMethod& method = ThunkMethod(L, isStatic);
    if (isStatic)
        return LuaReflect::call_function(L, method, nullptr);
    auto* type = static_cast<ReflectedTypeBase*>(lua_touserdata(L, lua_upvalueindex(2)));
    if (lua_gettop(L) < 1 || !lua_istable(L, 1))
        RaiseNoSelf(L, method.name);
    lua_rawgeti(L, 1, 0);
    auto* held = static_cast<ObjectPtr*>(luaL_checkudata(L, -1, type->GetName()));
    Object* self = held->get();
    lua_pop(L, 1);
    if (!self)
        RaiseNoSelf(L, method.name);
    return LuaReflect::call_function(L, method, self);
}

/// Stores the method closures of type (kept in its metatable at mt) into the table at target.
void bindMethodsShared(lua_State* L, ReflectedTypeBase* type, int mt, int target)
{
    for (const ReflectedMethod& method : type->methods)
    {
        lua_pushstring(L, method.name);
        lua_pushvalue(L, -1);
        lua_rawget(L, mt);
        lua_rawset(L, target);
    }
}

/// Pushes the metatable of object type, registering the type when it has none yet.
void PushObjectMetatable(lua_State* L, ReflectedTypeBase* type)
{
    luaL_getmetatable(L, type->GetName());
    if (!lua_isnil(L, -1))
        return;
    lua_pop(L, 1);
    LuaReflect::RegisterShared(L, type);
    luaL_getmetatable(L, type->GetName());
}

/// The cache entry of object when it is alive and names this very object.
LuaSystem::SharedPointerEntry* FindEntry(LuaSystem& system, const ObjectPtr& object)
{
    const auto found = system.sharedPointersInLua.find(object.get());
    if (found == system.sharedPointersInLua.end())
        return nullptr;
    const std::weak_ptr<Object>& weak = found->second.object;
    // A reused address belongs to another control block: that entry is dead.
    if (weak.expired() || weak.owner_before(object) || object.owner_before(weak))
        return nullptr;
    return &found->second;
}
} // namespace

void LuaReflect::RegisterShared(lua_State* L, ReflectedTypeBase* type)
{
    if (!type)
        return;
    registeredTypesInLua.push_back(type);
    const char* name = type->GetName();
    luaL_newmetatable(L, name);
    lua_pushcfunction(L, __newindexShared);
    lua_setfield(L, -2, "__newindex");
    lua_pushcfunction(L, __indexShared);
    lua_setfield(L, -2, "__index");
    lua_pushstring(L, name);
    lua_setfield(L, -2, "typeName");
    lua_pushlightuserdata(L, type);
    lua_setfield(L, -2, "ReflectedTypeBase");
    lua_pushlightuserdata(L, type);
    lua_pushcclosure(L, __constructorShared, 1);
    lua_setfield(L, -2, "new");
    lua_pushcfunction(L, destructor_shared_ptr);
    lua_setfield(L, -2, "__gc");
    for (size_t i = 0; i < type->methods.size(); ++i)
    {
        lua_pushstring(L, type->methods[i].name);
        lua_pushinteger(L, MethodCode(type, i));
        lua_pushlightuserdata(L, type);
        lua_pushcclosure(L, thunkShared, 2);
        lua_rawset(L, -3);
    }
    SetSharedGlobal(L, name);
}

void LuaReflect::UnregisterShared(lua_State* L, ReflectedTypeBase* type)
{
    (void)L;
    const auto found = std::find(registeredTypesInLua.begin(), registeredTypesInLua.end(), type);
    if (found != registeredTypesInLua.end())
        registeredTypesInLua.erase(found);
}

std::shared_ptr<Object>* LuaReflect::ToObjectUserData(lua_State* L, int idx)
{
    if (lua_type(L, idx) != LUA_TUSERDATA)
        return nullptr;
    void* data = lua_touserdata(L, idx);
    return liveObjectUserData.Contains(data) ? static_cast<ObjectPtr*>(data) : nullptr;
}

void LuaReflect::ForgetState()
{
    // Every finaliser ran when the state closed; nothing listed can be alive any more.
    liveObjectUserData.Clear();
}

void LuaReflect::Push(lua_State* L, const std::shared_ptr<Object>& object)
{
    if (!object)
    {
        lua_pushnil(L);
        return;
    }
    LuaSystem* system = SystemOf(L);
    if (!system)
    {
        luaL_error(L, "No Lua system owns this state");
        return;
    }
    if (LuaSystem::SharedPointerEntry* entry = FindEntry(*system, object))
    {
        entry->ref->Push(L);
        return;
    }
    lua_createtable(L, 0, static_cast<int>(object->GetType()->methods.size()) + 1);
    Bind(L, object, object->GetType(), -1);
}

std::shared_ptr<LuaObjectRef> LuaReflect::Bind(lua_State* L, const std::shared_ptr<Object>& object, int index)
{
    return Bind(L, object, object ? object->GetType() : Object::TypeOf(), index);
}

std::shared_ptr<LuaObjectRef> LuaReflect::Bind(lua_State* L, const std::shared_ptr<Object>& object,
                                               ReflectedTypeBase* type, int index)
{
    (void)index; // the table is the value on top
    LuaSystem* system = SystemOf(L);
    if (!system)
    {
        luaL_error(L, "No Lua system owns this state");
        return {};
    }
    if (!object)
        return {};
    if (LuaSystem::SharedPointerEntry* entry = FindEntry(*system, object))
        return entry->ref;
    if (!type)
        type = object->GetType();

    const int table = lua_gettop(L);
    luaL_checktype(L, table, LUA_TTABLE);
    // Checks first, so that a refused binding changes nothing.
    lua_rawgeti(L, table, 0);
    if (lua_type(L, -1) != LUA_TNIL)
    {
        const ObjectPtr* held = ToObjectUserData(L, -1);
        if (held && held->get() && held->get() != object.get())
        {
            luaL_error(L, "Lua table is already bound to another object (%s)", (*held)->GetType()->GetName());
            return {};
        }
    }
    lua_pop(L, 1);

    PushObjectMetatable(L, type);
    const int mt = lua_gettop(L);
    // The end of the table's metatable chain: X has no metatable, or only itself.
    bool endsInMt = false;
    lua_pushvalue(L, table);
    for (int links = 0;; ++links)
    {
        if (!lua_getmetatable(L, -1))
            break;
        if (lua_rawequal(L, -1, -2))
        {
            lua_pop(L, 1);
            break;
        }
        if (lua_rawequal(L, -1, mt))
        {
            lua_pop(L, 1);
            endsInMt = true;
            break;
        }
        if (links >= maxMetatableChain)
        {
            luaL_error(L, "metatable chain too long");
            return {};
        }
        lua_remove(L, -2);
    }
    const int chainEnd = lua_gettop(L);

    bindMethodsShared(L, type, mt, table);
    void* memory = lua_newuserdata(L, sizeof(ObjectPtr));
    ::new (memory) ObjectPtr(object);
    liveObjectUserData.Insert(memory);
    lua_pushvalue(L, mt);
    lua_setmetatable(L, -2);
    lua_rawseti(L, table, 0);
    if (!endsInMt)
    {
        lua_pushvalue(L, mt);
        lua_setmetatable(L, chainEnd);
    }
    // Assignments to the table always reach the reflected fields, also through a class table.
    lua_getmetatable(L, table);
    lua_pushstring(L, "__newindex");
    lua_pushcfunction(L, __newindexShared);
    lua_rawset(L, -3);
    lua_settop(L, table);

    // The reference belongs to the main thread: a coroutine may be collected before it.
    lua_State* main = MainThread(L);
    lua_pushvalue(L, table);
    if (main != L)
        lua_xmove(L, main, 1);
    auto ref = std::make_shared<LuaObjectRef>(main, -1);
    lua_pop(main, 1);
    system->sharedPointersInLua[object.get()] = LuaSystem::SharedPointerEntry{object, ref};
    return ref;
}

std::shared_ptr<LuaObjectRef> LuaReflect::TryGetRef(lua_State* L, const std::shared_ptr<Object>& object)
{
    LuaSystem* system = object ? SystemOf(L) : nullptr;
    if (!system)
        return {};
    LuaSystem::SharedPointerEntry* entry = FindEntry(*system, object);
    return entry ? entry->ref : nullptr;
}

int LuaReflect::constructorShared(lua_State* L, ReflectedTypeBase* type)
{
    const std::shared_ptr<void> made = type->MakeShared();
    if (!made)
        return luaL_error(L, "Type '%s' cannot make an object", type->GetName());
    Push(L, std::static_pointer_cast<Object>(made));
    return 1;
}
