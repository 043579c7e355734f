// The bridge's value types and enums: their metatables and globals, value userdata (owned
// copies and raw pointers), field and vector-element access, and the method closures of value
// types. Also the helpers every part of the bridge shares.

#include "lua/LuaReflect.h"

#include "core/Logging.h"
#include "core/StringsStorage.h"
#include "lua/LuaCompat.h"
#include "lua/LuaObjectRef.h"
#include "lua/LuaReflectInternal.h"
#include "lua/LuaSystem.h"
#include "reflection/GetReflectedType.h"
#include "serialization/GameLibraryStaticStorage.h"
#include "serialization/Object.h"
#include "serialization/ReflectedGenericObject.h"
#include "serialization/SerializationInfoStorage.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace qx::lua::reflect
{
// The marker's address is the key and the type is the value stored under it in the metatable.
// Register writes that entry. Userdata of other origin lacks it and yields null.
ReflectedTypeBase* MarkedType(lua_State* L, int idx, const char* marker)
{
    if (lua_type(L, idx) != LUA_TUSERDATA || !lua_getmetatable(L, idx))
        return nullptr;
    lua_pushlightuserdata(L, const_cast<char*>(marker));
    // A raw read, so that no metamethod can answer for a missing marker.
    lua_rawget(L, -2);
    auto* type = static_cast<ReflectedTypeBase*>(lua_touserdata(L, -1));
    lua_pop(L, 2);
    return type;
}

const ReflectedField* FindField(const ReflectedTypeBase* type, const char* name, size_t length)
{
    for (const ReflectedField& field : type->fields)
        if (field.name.size() == length && std::memcmp(field.name.data(), name, length) == 0)
            return &field;
    return nullptr;
}

// Packs the method's position and its kind into one integer for a closure upvalue. Counting starts
// at 1 because 0 has no sign: a static method at index 0 gives -1, an object method at index 2
// gives 3. ThunkMethod undoes this.
int MethodCode(const ReflectedTypeBase* type, size_t i)
{
    const int position = static_cast<int>(i) + 1;
    return type->methods[i].objectType == GetReflectedType<void>() ? -position : position;
}

// Pops the value on top and stores it under name, in the registry's shared table when there is
// one, otherwise in the globals of L.
void SetSharedGlobal(lua_State* L, const char* name)
{
    lua_getfield(L, LUA_REGISTRYINDEX, kSharedGlobals);
    if (!lua_istable(L, -1))
    {
        lua_pop(L, 1);
        lua_setfield(L, LUA_GLOBALSINDEX, name);
        return;
    }
    // Puts the table below the value, since lua_setfield takes the value from the top.
    lua_insert(L, -2);
    lua_setfield(L, -2, name);
    lua_pop(L, 1);
}

bool IsMainThread(lua_State* L)
{
    const bool isMain = lua_pushthread(L) == 1;
    lua_pop(L, 1);
    return isMain;
}

// Finds the main thread for a coroutine through the registry; when nothing is stored there, L
// itself is the answer.
lua_State* MainThread(lua_State* L)
{
    if (IsMainThread(L))
        return L;
    lua_getfield(L, LUA_REGISTRYINDEX, kMainThreadKey);
    lua_State* main = lua_tothread(L, -1);
    lua_pop(L, 1);
    return main ? main : L;
}

LuaSystem* SystemOf(lua_State* L)
{
    return LuaSystem::FromState(L);
}

// Reads the two upvalues that the binding code stored: code, then type. Code -3 means index 2 and
// static.
const ReflectedMethod& ThunkMethod(lua_State* L, bool& isStatic)
{
    const int code = static_cast<int>(lua_tointeger(L, lua_upvalueindex(1)));
    auto* type = static_cast<ReflectedTypeBase*>(lua_touserdata(L, lua_upvalueindex(2)));
    // A code of 0 wraps round to the largest size_t here and so fails the range check below.
    const size_t position = static_cast<size_t>(code < 0 ? -code : code) - 1;
    if (!type || position >= type->methods.size())
        luaL_error(L, "Method %d of type '%s' does not exist", code, type ? type->GetName() : "?");
    isStatic = code < 0;
    return type->methods[position];
}

void RaiseNoSelf(lua_State* L, const char* methodName)
{
    luaL_error(L, "Calling %s with no self object! (try to use ':' instead of '.')", methodName);
    // luaL_error does not return; this keeps the compiler told.
    std::abort();
}
} // namespace qx::lua::reflect

using namespace qx::lua::reflect;

namespace
{
/// Raises the error of a key that names nothing in a value of type.
int RaiseNoField(lua_State* L, int keyIdx, const ReflectedTypeBase* type)
{
    size_t length = 0;
    const char* key = qx::lua::ToLString(L, keyIdx, &length);
    return luaL_error(L, "No field with name '%s' in object of type '%s'", key, type->GetName());
}

/// The value userdata at argument 1 of a metamethod, or an argument error.
LuaReflect::SimpleUserData* CheckSimple(lua_State* L)
{
    LuaReflect::SimpleUserData* data = LuaReflect::ToSimpleUserData(L, 1);
    if (!data)
        luaL_typerror(L, 1, "reflected value");
    return data;
}

// Reads value.key. String keys look through the fields first and then the methods, so a field
// hides a method of the same name; number keys index vectors from 1.
int __indexSimple(lua_State* L)
{
    LuaReflect::SimpleUserData* data = CheckSimple(L);
    ReflectedTypeBase* type = data->type;
    void* value = data->GetDataPtr();
    if (lua_type(L, 2) == LUA_TSTRING)
    {
        size_t length = 0;
        const char* key = lua_tolstring(L, 2, &length);
        if (const ReflectedField* field = FindField(type, key, length))
            return LuaReflect::PushToLua(L, field->type, field->GetPtr(value));
        for (const ReflectedMethod& method : type->methods)
            if (std::strlen(method.name) == length && std::memcmp(method.name, key, length) == 0)
            {
                // The type's one closure of that method, kept in its metatable.
                lua_getmetatable(L, 1);
                // This is reached only for the name of a reflected method, so other metatable
                // entries such as "typeName" do not show through a value.
                lua_pushvalue(L, 2);
                lua_rawget(L, -2);
                return 1;
            }
    }
    else if (lua_type(L, 2) == LUA_TNUMBER && type->IsQxVector())
    {
        const auto* vectorType = static_cast<const ReflectedTypeStdVectorBase*>(type);
        const lua_Number position = lua_tonumber(L, 2);
        const size_t count = vectorType->GetCount(value);
        // Lua positions start at 1: with 3 elements, position 3 gives index 2, and 4 falls through
        // to nil, which ends a script's loop quietly. NaN fails both comparisons, and a fraction
        // is cut off, so 2.5 reads index 1.
        if (position >= 1 && position <= static_cast<lua_Number>(count))
        {
            const size_t index = static_cast<size_t>(position) - 1;
            ReflectedTypeBase* element = vectorType->GetElementType();
            return LuaReflect::PushToLua(
                L, element, static_cast<char*>(vectorType->GetData(value)) + index * element->SizeOf());
        }
        lua_pushnil(L);
        return 1;
    }
    // Unknown names end here, as do number keys on a type that is no vector and keys of other
    // kinds.
    return RaiseNoField(L, 2, type);
}

// Writes value.key = x straight into the memory of the value. Only fields and existing vector
// elements can be assigned; the name of a method raises like an unknown one.
int __newindexSimple(lua_State* L)
{
    LuaReflect::SimpleUserData* data = CheckSimple(L);
    ReflectedTypeBase* type = data->type;
    void* value = data->GetDataPtr();
    // Fixes the new value at index 3, whatever number of arguments came in.
    lua_settop(L, 3);
    if (lua_type(L, 2) == LUA_TSTRING)
    {
        size_t length = 0;
        const char* key = lua_tolstring(L, 2, &length);
        if (const ReflectedField* field = FindField(type, key, length))
        {
            LuaReflect::DeserializeFromLua(L, field->type, field->GetPtr(value), 3);
            return 0;
        }
    }
    else if (lua_type(L, 2) == LUA_TNUMBER && type->IsQxVector())
    {
        const auto* vectorType = static_cast<const ReflectedTypeStdVectorBase*>(type);
        const lua_Number position = lua_tonumber(L, 2);
        const size_t count = vectorType->GetCount(value);
        // Written as a negated range so that NaN is refused too. Unlike reading, writing outside
        // raises, and a vector does not grow by assignment: with 3 elements, v[4] = x is an error.
        if (!(position >= 1 && position <= static_cast<lua_Number>(count)))
            return luaL_error(L, "Array out of index (size is %d, idx from lua is %d)", static_cast<int>(count),
                              static_cast<int>(lua_tointeger(L, 2)));
        const size_t index = static_cast<size_t>(position) - 1;
        ReflectedTypeBase* element = vectorType->GetElementType();
        LuaReflect::DeserializeFromLua(L, element,
                                       static_cast<char*>(vectorType->GetData(value)) + index * element->SizeOf(), 3);
        return 0;
    }
    return RaiseNoField(L, 2, type);
}

// The type comes from the upvalue set in Register; arguments of the script's new() are not used.
int __constructorSimple(lua_State* L)
{
    auto* type = static_cast<ReflectedTypeBase*>(lua_touserdata(L, lua_upvalueindex(1)));
    return LuaReflect::constructorSimple(L, type);
}

/// The finaliser of owned values; raw pointers are never destroyed from Lua.
int destructor_simple(lua_State* L)
{
    LuaReflect::SimpleUserData* data = LuaReflect::ToSimpleUserData(L, 1);
    // Pointers are skipped because the object belongs to someone else. ToSimpleUserData already
    // returns null for a value whose type was cleared.
    if (data && !data->isPtr && data->type)
    {
        ReflectedTypeBase* type = data->type;
        // A second finalisation (a resurrected userdata) must not destroy the value again.
        data->type = nullptr;
        // Ends only the object's life; the memory is part of the userdata and Lua frees it.
        type->Destruct(data->GetPayload());
    }
    return 0;
}

// The body shared by the bound methods of value types. An object method needs a value at argument
// 1 whose type the method's class accepts, so a call written with '.' and no value ends in the
// self error.
int thunkSimple(lua_State* L)
{
    bool isStatic = false;
    const ReflectedMethod& method = ThunkMethod(L, isStatic);
    if (isStatic)
        return LuaReflect::call_function(L, method, nullptr);
    LuaReflect::SimpleUserData* self = LuaReflect::ToSimpleUserData(L, 1);
    if (!self || !ReflectedTypeBase::IsAssignable(method.objectType, self->type))
        RaiseNoSelf(L, method.name);
    return LuaReflect::call_function(L, method, self->GetDataPtr());
}

void SetCFunction(lua_State* L, const char* key, lua_CFunction function)
{
    lua_pushcfunction(L, function);
    lua_setfield(L, -2, key);
}

/// Stores the method closures of type into the metatable on top.
void bindMethodsSimple(lua_State* L, ReflectedTypeBase* type)
{
    // An absolute index, because the pushes in the loop would shift a relative one.
    const int mt = lua_gettop(L);
    for (size_t i = 0; i < type->methods.size(); ++i)
    {
        lua_pushstring(L, type->methods[i].name);
        // The order of the upvalues is a contract with ThunkMethod: code first, type second.
        lua_pushinteger(L, MethodCode(type, i));
        lua_pushlightuserdata(L, type);
        lua_pushcclosure(L, thunkSimple, 2);
        WrapFastCall(L, type->methods[i], SelfKind::Value, mt);
        // Takes the name pushed first and whatever WrapFastCall left on top of it.
        lua_rawset(L, mt);
    }
}

/// True when a value of type fits the payload of a value userdata; logs the refusal when not.
bool FitsPayload(const ReflectedTypeBase* type)
{
    if (type->AlignOf() <= LuaReflect::payloadAlignment)
        return true;
    LOG_ERROR("Lua cannot hold values of type '%s': it needs alignment %zu, a userdata gives %zu", type->GetName(),
              type->AlignOf(), LuaReflect::payloadAlignment);
    return false;
}

/// Allocates a value userdata with room for payload bytes after the header.
LuaReflect::SimpleUserData* NewSimpleUserData(lua_State* L, ReflectedTypeBase* type, bool isPtr, size_t payload)
{
    // One block holds the header and, from payloadOffset on, the value or pointer. It has no
    // metatable yet, so no finaliser can run on it until the caller has filled the payload and
    // attached one.
    void* memory = lua_newuserdata(L, LuaReflect::payloadOffset + payload);
    auto* data = ::new (memory) LuaReflect::SimpleUserData();
    data->type = type;
    data->isPtr = isPtr;
    return data;
}
} // namespace

// Builds the metatable of a value type, which is also the global that scripts see under the type's
// name; hence both the metamethods and new live in it. The stack ends as it began.
void LuaReflect::Register(lua_State* L, ReflectedTypeBase* type)
{
    if (!type || !FitsPayload(type))
        return;
    registeredTypesSimpleInLua.push_back(type);
    const char* name = type->GetName();
    // If a table of that name exists already, it is reused and filled again, so values that carry
    // it follow the new entries.
    luaL_newmetatable(L, name);
    // The reference keeps L to release its slot later, and a coroutine may be collected before
    // that. From a coroutine only the registry name is set; the main thread then misses the type
    // in its map and registers it when it first constructs one.
    if (IsMainThread(L))
        registeredTypesSimpleMetaRefInLua[type] = std::make_shared<LuaObjectRef>(L, -1);
    lua_pushstring(L, name);
    lua_setfield(L, -2, "typeName");
    // The plain-text key serves GetUserDataType and GetNativeTypeFromLuaType, which recognise the
    // type from a userdata or from the global itself.
    lua_pushlightuserdata(L, type);
    lua_setfield(L, -2, "ReflectedTypeBase");
    SetCFunction(L, "__newindex", __newindexSimple);
    SetCFunction(L, "__index", __indexSimple);
    lua_pushlightuserdata(L, type);
    lua_pushcclosure(L, __constructorSimple, 1);
    lua_setfield(L, -2, "new");
    // One metatable serves owned values and raw pointers; its finaliser skips the latter.
    if (!type->IsTriviallyDestructable())
        SetCFunction(L, "__gc", destructor_simple);
    // The entry MarkedType looks for. Without it, values of this type would not be accepted as
    // self or by the metamethods.
    lua_pushlightuserdata(L, const_cast<char*>(&valueTypeMarker));
    lua_pushlightuserdata(L, type);
    lua_rawset(L, -3);
    bindMethodsSimple(L, type);
    SetSharedGlobal(L, name);
}

// The enum's table holds its entries as plain numbers: an entry Green with value 1 reads as 1
// through the enum's global. It gets neither the value marker nor metamethods.
void LuaReflect::RegisterEnum(lua_State* L, ReflectedTypeBase* type)
{
    if (!type || !type->IsEnum())
        return;
    registeredTypesSimpleInLua.push_back(type);
    luaL_newmetatable(L, type->GetName());
    if (IsMainThread(L))
        registeredTypesSimpleMetaRefInLua[type] = std::make_shared<LuaObjectRef>(L, -1);
    for (const EnumEntry& entry : static_cast<const ReflectedTypeEnumBase*>(type)->GetEnumEntries())
    {
        lua_pushlstring(L, entry.name.data(), entry.name.size());
        // Lua numbers are doubles, exact for integers up to 2^53.
        lua_pushnumber(L, static_cast<lua_Number>(entry.value));
        lua_rawset(L, -3);
    }
    SetSharedGlobal(L, type->GetName());
}

// Drops the C++ records only. The metatable stays in the registry under its name and the global
// stays set; on the main thread PushMetaTable gives nil until the type is registered again.
void LuaReflect::Unregister(lua_State* L, ReflectedTypeBase* type)
{
    (void)L;
    const auto found = std::find(registeredTypesSimpleInLua.begin(), registeredTypesSimpleInLua.end(), type);
    if (found != registeredTypesSimpleInLua.end())
        registeredTypesSimpleInLua.erase(found);
    registeredTypesSimpleMetaRefInLua.erase(type);
}

// Pushes exactly one value, the metatable or nil. The main thread goes through the reference map
// by type; a coroutine asks the registry by name, which also finds types that were registered from
// a coroutine.
void LuaReflect::PushMetaTable(lua_State* L, ReflectedTypeBase* type)
{
    if (!IsMainThread(L))
    {
        luaL_getmetatable(L, type->GetName());
        return;
    }
    const auto found = registeredTypesSimpleMetaRefInLua.find(type);
    if (found == registeredTypesSimpleMetaRefInLua.end() || !found->second)
        lua_pushnil(L);
    else
        found->second->Push(L);
}

// Leaves one new value on the stack, default-constructed and owned by Lua, or nil when the type's
// alignment is refused.
int LuaReflect::constructorSimple(lua_State* L, ReflectedTypeBase* type)
{
    if (!FitsPayload(type))
    {
        lua_pushnil(L);
        return 1;
    }
    SimpleUserData* data = NewSimpleUserData(L, type, false, type->SizeOf());
    // The value is constructed before the metatable is attached, so the finaliser cannot meet raw
    // memory.
    type->Construct(data->GetPayload());
    PushMetaTable(L, type);
    // A type met for the first time is registered here on demand, then asked for again.
    if (lua_isnil(L, -1))
    {
        lua_pop(L, 1);
        if (type->IsEnum())
            RegisterEnum(L, type);
        else
            Register(L, type);
        PushMetaTable(L, type);
    }
    lua_setmetatable(L, -2);
    return 1;
}

// The copy is default-constructed and then assigned, so the type must support both. A null source
// or type gives nil.
void LuaReflect::PushCopy(lua_State* L, ReflectedTypeBase* type, const void* ptr)
{
    if (!ptr || !type)
    {
        lua_pushnil(L);
        return;
    }
    constructorSimple(L, type);
    // The type was refused; the nil already on the stack is the result.
    if (lua_isnil(L, -1))
        return;
    type->CopyAssign(static_cast<SimpleUserData*>(lua_touserdata(L, -1))->GetPayload(), ptr);
}

// Pushes a view of an object that Lua does not own. Nothing here keeps the object alive, so it
// must outlive the script's use of the userdata.
void LuaReflect::PushRawPointer(lua_State* L, ReflectedTypeBase* type, void* ptr)
{
    if (!ptr || !type)
    {
        lua_pushnil(L);
        return;
    }
    // The payload is just the pointer, so the alignment of the type does not matter and is not
    // checked.
    SimpleUserData* data = NewSimpleUserData(L, type, true, sizeof(void*));
    *static_cast<void**>(data->GetPayload()) = ptr;
    PushMetaTable(L, type);
    // Unlike constructorSimple, this does not register an unknown type. The userdata then stays
    // without a metatable, and ToSimpleUserData does not accept it.
    if (lua_isnil(L, -1))
        lua_pop(L, 1);
    else
        lua_setmetatable(L, -2);
}

// The gate through which metamethods and thunks take a value: it returns null for anything but a
// marked, still living value userdata.
LuaReflect::SimpleUserData* LuaReflect::ToSimpleUserData(lua_State* L, int idx)
{
    ReflectedTypeBase* type = MarkedType(L, idx, &valueTypeMarker);
    // The size is checked before the header is read, so a block too short to hold one is not
    // touched.
    if (!type || lua_objlen(L, idx) < payloadOffset)
        return nullptr;
    auto* data = static_cast<SimpleUserData*>(lua_touserdata(L, idx));
    // A finalised value (type cleared) is no value any more.
    return data->type ? data : nullptr;
}

// Looks at the metatable's text key and not at the header, so it answers for any userdata whose
// metatable has that key, even for a value already finalised.
ReflectedTypeBase* LuaReflect::GetUserDataType(lua_State* L, int idx)
{
    if (lua_type(L, idx) != LUA_TUSERDATA || !lua_getmetatable(L, idx))
        return nullptr;
    lua_getfield(L, -1, "ReflectedTypeBase");
    auto* type = lua_islightuserdata(L, -1) ? static_cast<ReflectedTypeBase*>(lua_touserdata(L, -1)) : nullptr;
    lua_pop(L, 2);
    return type;
}

// Recognises a type's global, the table Register filled. Enum tables do not get this key from
// RegisterEnum, so they normally give null.
ReflectedTypeBase* LuaReflect::GetNativeTypeFromLuaType(lua_State* L, int idx)
{
    if (!lua_istable(L, idx))
        return nullptr;
    // Raw: a script's table with an "__index" of its own must not run (or raise) here.
    const int table = idx < 0 && idx > LUA_REGISTRYINDEX ? lua_gettop(L) + idx + 1 : idx;
    // This push shifts relative positions, hence the absolute index above: with 5 values on the
    // stack, -1 became 5. Pseudo-indices are kept as they are.
    lua_pushstring(L, "ReflectedTypeBase");
    lua_rawget(L, table);
    auto* type = lua_islightuserdata(L, -1) ? static_cast<ReflectedTypeBase*>(lua_touserdata(L, -1)) : nullptr;
    lua_pop(L, 1);
    return type;
}

// Describes a script module as a type with the fields it declares. The result is never null: a
// module that is no table, or has no usable declaration, gives a type to which no fields were
// added.
std::shared_ptr<ReflectedTypeBase> LuaReflect::GenerateReflectedTypeForLuaObject(lua_State* L, int idx,
                                                                                 const char* moduleName)
{
    auto type = std::make_shared<ReflectedGenericObject>(StringsStorage::Get(moduleName));
    if (!lua_istable(L, idx))
        return type;
    const int top = lua_gettop(L);
    const int table = idx < 0 && idx > LUA_REGISTRYINDEX ? top + idx + 1 : idx;
    lua_checkstack(L, 4);
    // The declaration: module.__editorInfo.fields maps names to type globals. Raw reads, so
    // that no script metamethod runs while the type is built.
    lua_pushstring(L, "__editorInfo");
    lua_rawget(L, table);
    if (lua_istable(L, -1))
    {
        lua_pushstring(L, "fields");
        lua_rawget(L, -2);
    }
    // On top is now either fields or, if __editorInfo was no table, that value itself; this one
    // check refuses both cases.
    if (!lua_istable(L, -1))
    {
        lua_settop(L, top);
        return type;
    }
    SerializationInfoStorage& storage = GameLibraryStaticStorage::Get().GetSerializationInfoStorage();
    ReflectedTypeBase* objectType = Object::TypeOf();
    const int fields = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, fields) != 0)
    {
        // Entries with a key that is no string, or a value that is no type global, become null and
        // are skipped.
        ReflectedTypeBase* fieldType = lua_type(L, -2) == LUA_TSTRING ? GetNativeTypeFromLuaType(L, -1) : nullptr;
        // Types derived from Object are held through a shared pointer, so the field gets the
        // pointer type; other types are stored as they are.
        if (fieldType && ReflectedTypeBase::IsAssignable(objectType, fieldType))
            fieldType = storage.GetSharedPtrType(fieldType);
        // The key is known to be a string here. lua_tostring would turn a number key into a string
        // in place and confuse lua_next.
        if (fieldType)
            type->AddField(lua_tostring(L, -2), fieldType, storage);
        // Drops the value and keeps the key, from which lua_next goes on. The order of the walk is
        // not defined, so fields need not follow the order of the declaration.
        lua_pop(L, 1);
    }
    lua_settop(L, top);
    return type;
}
