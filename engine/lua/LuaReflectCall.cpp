// Calls of reflected methods from Lua. Every method closure, static function and published
// free function ends in call_function: it checks the argument count, builds each argument and
// the result with its type's Construct in one block on the native stack, converts the Lua
// values into the arguments, invokes the bound function and pushes the result. A guard
// destroys what was built, also when a conversion raises: LuaJIT's errors unwind C++ frames.
//
// Fast calls: with `optimize` on, a method whose arguments and result are bools, 32-bit
// integers, floats or doubles is bound as a small Lua wrapper instead. It checks the count and
// self in Lua, packs the numbers into a preallocated double array and calls one C entry
// through LuaJIT's FFI, which compiled code does in a few nanoseconds where a C closure costs
// 30 or more. Whatever the wrapper does not expect (a wrong count, a foreign self, a value of
// another type) goes to the C closure, so messages and conversions are the same on both roads.
// The FFI library is opened once per state as a local of a private chunk whose environment is
// an empty table; the library and every cdata stay in upvalues, which scripts cannot read.
// Only const methods of engine objects qualify: Lua must not be entered again from inside an
// FFI call, and changing an object may run scripts. With `optimize` off the interpreter gets a
// number closure instead, a C closure that reads the numbers straight from the stack.

#include "lua/LuaCompat.h"
#include "lua/LuaReflect.h"
#include "lua/LuaReflectInternal.h"
#include "reflection/ReflectedMethod.h"
#include "serialization/Object.h"

#include <alloca.h>
#include <lua.hpp>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <string>

using namespace qx::lua::reflect;

namespace
{
ReflectedTypeBase* VoidType()
{
    return CachedType<void>();
}

size_t AlignUp(size_t value, size_t alignment)
{
    return (value + alignment - 1) & ~(alignment - 1);
}

/// The values a call built, destroyed in reverse order when the call returns or unwinds.
struct BuiltValues
{
    struct Entry
    {
        ReflectedTypeBase* type;
        void* value;
    };

    BuiltValues() = default;
    BuiltValues(const BuiltValues&) = delete;
    BuiltValues& operator=(const BuiltValues&) = delete;
    ~BuiltValues()
    {
        while (count > 0)
        {
            --count;
            entries[count].type->Destruct(entries[count].value);
        }
    }

    Entry* entries = nullptr;
    int count = 0;
};

[[noreturn]] void RaiseArgumentCount(lua_State* L, const ReflectedMethod& method, int expected, int given)
{
    luaL_error(L, "Unexpected number of arguments for function '%s'. Expected %d, Got %d", method.ToString().c_str(),
               expected, given);
    std::abort();
}

// Fast calls -------------------------------------------------------------------------------

/// The registry keys of the fast-call machinery of a state.
constexpr const char* kFastBinderKey = "qx.fastcall.binder";
constexpr const char* kFastShapesKey = "qx.fastcall.shapes";
constexpr const char* kFastEnvKey = "qx.fastcall.env";
constexpr const char* kFastLibraryKey = "qx.fastcall.ffi";
/// The most arguments a fast call takes.
constexpr int kMaxFastArgs = 8;

enum class FastKind : uint8_t
{
    Void,
    Bool,
    Int32,
    UInt32,
    Float,
    Double,
    Unsupported,
};

FastKind KindOf(const ReflectedTypeBase* type)
{
    if (!type)
        return FastKind::Void;
    if (type == CachedType<bool>())
        return FastKind::Bool;
    if (type == CachedType<int32_t>())
        return FastKind::Int32;
    if (type == CachedType<uint32_t>())
        return FastKind::UInt32;
    if (type == CachedType<float>())
        return FastKind::Float;
    if (type == CachedType<double>())
        return FastKind::Double;
    return FastKind::Unsupported;
}

/// What the C entry needs of one method; kept in a userdata upvalue of its wrapper.
struct FastMethod
{
    ReflectedMethod::Invoker func = nullptr;
    alignas(8) uint8_t raw[16] = {};
    SelfKind self = SelfKind::None;
    FastKind result = FastKind::Void;
    int32_t argsCount = 0;
    FastKind args[kMaxFastArgs] = {};
    /// The C closure's own function: the number closure hands over to it whatever it does
    /// not expect, with the same upvalues, so that messages stay the same.
    lua_CFunction fallback = nullptr;
};

union FastValue
{
    bool b;
    int32_t i;
    uint32_t u;
    float f;
    double d;
};

/// The call of a fast method: (record, self payload, numbers). It never touches the Lua state.
double FastEntry(const void* record, void* self, const double* numbers)
{
    const auto& method = *static_cast<const FastMethod*>(record);
    void* object = nullptr;
    if (method.self == SelfKind::Value)
        object = static_cast<LuaReflect::SimpleUserData*>(self)->GetDataPtr();
    else if (method.self == SelfKind::Object)
        object = static_cast<std::shared_ptr<Object>*>(self)->get();
    FastValue values[kMaxFastArgs];
    void* pointers[kMaxFastArgs];
    for (int i = 0; i < method.argsCount; ++i)
    {
        const double number = numbers[i];
        switch (method.args[i])
        {
        case FastKind::Bool:
            values[i].b = number != 0;
            break;
        case FastKind::Int32:
            values[i].i = ToInt32(number);
            break;
        case FastKind::UInt32:
            values[i].u = ToUInt32(number);
            break;
        case FastKind::Float:
            values[i].f = static_cast<float>(number);
            break;
        default:
            values[i].d = number;
            break;
        }
        pointers[i] = &values[i];
    }
    FastValue result;
    result.d = 0;
    method.func(method.raw, object, method.result == FastKind::Void ? nullptr : &result, pointers);
    switch (method.result)
    {
    case FastKind::Bool:
        return result.b ? 1 : 0;
    case FastKind::Int32:
        return result.i;
    case FastKind::Float:
        return result.f;
    case FastKind::Double:
        return result.d;
    default:
        return 0;
    }
}

/// The number closure of the interpreter: the C closure's upvalues 1..N-1, the record at N
/// and the type's metatable at N+1. It reads numbers and bools straight from the stack and
/// calls the fast entry; anything else goes to the record's fallback.
template <int N>
int thunkNumbers(lua_State* L)
{
    const auto& record = *static_cast<const FastMethod*>(lua_touserdata(L, lua_upvalueindex(N)));
    const int first = record.self == SelfKind::None ? 1 : 2;
    if (lua_gettop(L) != record.argsCount + first - 1)
        return record.fallback(L);
    void* self = nullptr;
    if (record.self != SelfKind::None)
    {
        if (record.self == SelfKind::Object)
        {
            if (!lua_istable(L, 1))
                return record.fallback(L);
            lua_rawgeti(L, 1, 0);
        }
        else
            lua_pushvalue(L, 1);
        self = lua_touserdata(L, -1);
        const bool isType = self && !lua_islightuserdata(L, -1) && lua_getmetatable(L, -1) &&
                            lua_rawequal(L, -1, lua_upvalueindex(N + 1));
        lua_settop(L, record.argsCount + 1);
        if (!isType)
            return record.fallback(L);
    }
    double numbers[kMaxFastArgs];
    for (int i = 0; i < record.argsCount; ++i)
    {
        const int idx = first + i;
        if (record.args[i] == FastKind::Bool)
        {
            if (lua_type(L, idx) != LUA_TBOOLEAN)
                return record.fallback(L);
            numbers[i] = lua_toboolean(L, idx);
        }
        else
        {
            if (lua_type(L, idx) != LUA_TNUMBER)
                return record.fallback(L);
            numbers[i] = lua_tonumber(L, idx);
        }
    }
    const double result = FastEntry(&record, self, numbers);
    if (record.result == FastKind::Void)
        return 0;
    if (record.result == FastKind::Bool)
        lua_pushboolean(L, result != 0);
    else
        lua_pushnumber(L, result);
    return 1;
}

/// The C function the wrappers call through the FFI: FastEntry, counted as a fast call.
double FfiEntry(const void* record, void* self, const double* numbers)
{
    ++qx::lua::fastCallDepth;
    const double result = FastEntry(record, self, numbers);
    --qx::lua::fastCallDepth;
    return result;
}

/// Fills record from method; false when a fast call cannot serve it.
bool DescribeFast(const ReflectedMethod& method, SelfKind kind, FastMethod& record)
{
    if (!method.func || method.argsCount < 0 || method.argsCount > kMaxFastArgs)
        return false;
    // A method that changes an engine object may run scripts (enabling a component runs its
    // OnEnable); Lua must not be entered from inside an FFI call, so only const methods of
    // objects qualify.
    if (kind == SelfKind::Object && method.objectType != VoidType() && !method.isConst)
        return false;
    record.func = method.func;
    std::memcpy(record.raw, method.originalFunctionRaw, sizeof(record.raw));
    record.self = method.objectType == VoidType() ? SelfKind::None : kind;
    record.result = KindOf(method.returnType);
    // A uint32 result reaches Lua as a value userdata, which only the C road makes.
    if (record.result == FastKind::Unsupported || record.result == FastKind::UInt32)
        return false;
    record.argsCount = method.argsCount;
    for (int i = 0; i < method.argsCount; ++i)
    {
        record.args[i] = method.args[i].type ? KindOf(method.args[i].type) : FastKind::Unsupported;
        if (record.args[i] == FastKind::Void || record.args[i] == FastKind::Unsupported)
            return false;
    }
    return true;
}

/// The chunk of one signature shape: given the private upvalues it returns the factory
/// (slow, record, mt) -> wrapper.
std::string ShapeSource(const FastMethod& record)
{
    const bool hasSelf = record.self != SelfKind::None;
    const int count = record.argsCount + (hasSelf ? 1 : 0);
    std::string source = "local entry, args, select, rawget, rawequal, rawgetmetatable, type = ...\n"
                         "return function(slow, record, mt)\n"
                         "  return function(...)\n";
    source += "    if select('#', ...) ~= " + std::to_string(count) + " then return slow(...) end\n";
    if (count > 0)
    {
        source += "    local ";
        if (hasSelf)
            source += "s";
        for (int i = 0; i < record.argsCount; ++i)
            source += (i > 0 || hasSelf ? ", a" : "a") + std::to_string(i + 1);
        source += " = ...\n";
    }
    const char* selfValue = "nil";
    if (record.self == SelfKind::Value)
    {
        source += "    if type(s) ~= 'userdata' or not rawequal(rawgetmetatable(s), mt) then return slow(...) end\n";
        selfValue = "s";
    }
    else if (record.self == SelfKind::Object)
    {
        source += "    if type(s) ~= 'table' then return slow(...) end\n"
                  "    local u = rawget(s, 0)\n"
                  "    if type(u) ~= 'userdata' or not rawequal(rawgetmetatable(u), mt) then return slow(...) end\n";
        selfValue = "u";
    }
    for (int i = 0; i < record.argsCount; ++i)
    {
        const std::string name = "a" + std::to_string(i + 1);
        const char* luaType = record.args[i] == FastKind::Bool ? "boolean" : "number";
        source += "    if type(" + name + ") ~= '" + luaType + "' then return slow(...) end\n";
    }
    for (int i = 0; i < record.argsCount; ++i)
    {
        const std::string name = "a" + std::to_string(i + 1);
        source += "    args[" + std::to_string(i) + "] = " + name +
                  (record.args[i] == FastKind::Bool ? " and 1 or 0\n" : "\n");
    }
    const std::string call = std::string("entry(record, ") + selfValue + ", args)";
    if (record.result == FastKind::Void)
        source += "    " + call + "\n";
    else if (record.result == FastKind::Bool)
        source += "    return " + call + " ~= 0\n";
    else
        source += "    return " + call + "\n";
    source += "  end\nend\n";
    return source;
}

/// The private chunk: opens nothing itself, receives the FFI library and the base functions,
/// and returns the binder that hands them to each shape chunk.
constexpr const char* kFastBinderSource =
    "local ffi, entryAddress, slots, select, rawget, rawequal, rawgetmetatable, type = ...\n"
    "local entry = ffi.cast('double (*)(const void*, void*, const double*)', entryAddress)\n"
    "local args = ffi.new('double[?]', slots)\n"
    "return function(shape)\n"
    "  return shape(entry, args, select, rawget, rawequal, rawgetmetatable, type)\n"
    "end\n";

/// Loads text as a chunk with the private environment; raises when it does not compile.
void LoadPrivateChunk(lua_State* L, const char* text, size_t length)
{
    if (luaL_loadbufferx(L, text, length, "=fastcall", "t") != 0)
        lua_error(L);
    lua_getfield(L, LUA_REGISTRYINDEX, kFastEnvKey);
    lua_setfenv(L, -2);
}
/// Replaces the C closure on top by its number closure (same upvalues, then the record and
/// the metatable at mt, or nil).
void WrapNumberClosure(lua_State* L, FastMethod record, int mt)
{
    const int closure = lua_gettop(L);
    record.fallback = lua_tocfunction(L, closure);
    int upvalues = 0;
    while (lua_getupvalue(L, closure, upvalues + 1))
        ++upvalues;
    lua_CFunction thunk = nullptr;
    if (upvalues == 2)
        thunk = thunkNumbers<3>;
    else if (upvalues == 3)
        thunk = thunkNumbers<4>;
    if (!record.fallback || !thunk)
    {
        lua_settop(L, closure);
        return;
    }
    ::new (lua_newuserdata(L, sizeof(FastMethod))) FastMethod(record);
    if (record.self == SelfKind::None)
        lua_pushnil(L);
    else
        lua_pushvalue(L, mt);
    lua_pushcclosure(L, thunk, upvalues + 2);
    lua_replace(L, closure);
}
} // namespace

namespace qx::lua::reflect
{
void WrapFastCall(lua_State* L, const ReflectedMethod& method, SelfKind kind, int mt)
{
    FastMethod record;
    if (!DescribeFast(method, kind, record))
        return;
    if (mt < 0 && mt > LUA_REGISTRYINDEX)
        mt = lua_gettop(L) + mt + 1;
    const int slow = lua_gettop(L);
    lua_getfield(L, LUA_REGISTRYINDEX, kFastShapesKey);
    if (!lua_istable(L, -1))
    {
        // Fast calls are off in this state: the number closure serves.
        lua_settop(L, slow);
        WrapNumberClosure(L, record, mt);
        return;
    }
    const int shapes = slow + 1;
    const std::string source = ShapeSource(record);
    lua_pushlstring(L, source.data(), source.size());
    lua_rawget(L, shapes);
    if (lua_isnil(L, -1))
    {
        lua_pop(L, 1);
        lua_getfield(L, LUA_REGISTRYINDEX, kFastBinderKey);
        LoadPrivateChunk(L, source.data(), source.size());
        lua_call(L, 1, 1);
        lua_pushlstring(L, source.data(), source.size());
        lua_pushvalue(L, -2);
        lua_rawset(L, shapes);
    }
    lua_pushvalue(L, slow);
    ::new (lua_newuserdata(L, sizeof(FastMethod))) FastMethod(record);
    if (record.self == SelfKind::None)
        lua_pushnil(L);
    else
        lua_pushvalue(L, mt);
    lua_call(L, 3, 1);
    lua_replace(L, slow);
    lua_settop(L, slow);
}
} // namespace qx::lua::reflect

void LuaReflect::EnableFastCalls(lua_State* L)
{
    luaL_checkstack(L, 16, "fast calls");
    const int top = lua_gettop(L);
    lua_newtable(L);
    lua_setfield(L, LUA_REGISTRYINDEX, kFastEnvKey);
    LoadPrivateChunk(L, kFastBinderSource, std::strlen(kFastBinderSource));
    lua_pushcfunction(L, luaopen_ffi);
    lua_call(L, 0, 1);
    // Opening lists the library as loaded; it moves to a key of its own. It must stay
    // reachable from the registry: LuaJIT's state closes badly after collecting it.
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, kFastLibraryKey);
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    if (lua_istable(L, -1))
    {
        lua_pushnil(L);
        lua_setfield(L, -2, LUA_FFILIBNAME);
    }
    lua_pop(L, 1);
    lua_pushlightuserdata(L, reinterpret_cast<void*>(&FfiEntry));
    lua_pushinteger(L, kMaxFastArgs);
    for (const char* name : {"select", "rawget", "rawequal"})
        lua_getfield(L, LUA_GLOBALSINDEX, name);
    lua_getfield(L, LUA_REGISTRYINDEX, qx::lua::kRawGetMetatable);
    lua_getfield(L, LUA_GLOBALSINDEX, "type");
    lua_call(L, 8, 1);
    lua_setfield(L, LUA_REGISTRYINDEX, kFastBinderKey);
    lua_newtable(L);
    lua_setfield(L, LUA_REGISTRYINDEX, kFastShapesKey);
    lua_settop(L, top);
}

void LuaReflect::WrapFreeFunction(lua_State* L, const ReflectedMethod& method)
{
    WrapFastCall(L, method, SelfKind::None, 0);
}

// The C road ------------------------------------------------------------------------------------

int LuaReflect::call_function(lua_State* L, const ReflectedMethod& method, void* self)
{
    const int given = lua_gettop(L);
    const int argsCount = method.argsCount;
    const int expected = argsCount + (method.objectType != VoidType() ? 1 : 0);
    if (given != expected)
        RaiseArgumentCount(L, method, expected, given);

    ReflectedTypeBase* const resultType =
        method.returnType && method.returnType->SizeOf() > 0 ? method.returnType : nullptr;
    const int parts = argsCount + (resultType ? 1 : 0);
    const auto partType = [&](int i) { return i < argsCount ? method.args[i].type : resultType; };

    // One block: the argument addresses, the list of built values, then every part at its
    // own alignment.
    size_t alignment = alignof(std::max_align_t);
    size_t dataSize = 0;
    for (int i = 0; i < parts; ++i)
    {
        const ReflectedTypeBase* type = partType(i);
        if (!type)
            luaL_error(L, "Argument %d of function '%s' has no type", i + 1, method.name);
        const size_t partAlignment = std::max<size_t>(type->AlignOf(), 1);
        alignment = std::max(alignment, partAlignment);
        dataSize = AlignUp(dataSize, partAlignment) + type->SizeOf();
    }
    const size_t headSize =
        AlignUp(static_cast<size_t>(argsCount) * sizeof(void*) + static_cast<size_t>(parts) * sizeof(BuiltValues::Entry),
                alignof(std::max_align_t));
    auto* block = static_cast<char*>(alloca(headSize + dataSize + alignment));
    void** args = reinterpret_cast<void**>(block);
    BuiltValues built;
    built.entries = reinterpret_cast<BuiltValues::Entry*>(block + static_cast<size_t>(argsCount) * sizeof(void*));
    char* data = reinterpret_cast<char*>(AlignUp(reinterpret_cast<uintptr_t>(block + headSize), alignment));
    void* result = nullptr;
    size_t offset = 0;
    for (int i = 0; i < parts; ++i)
    {
        ReflectedTypeBase* type = partType(i);
        offset = AlignUp(offset, std::max<size_t>(type->AlignOf(), 1));
        void* part = data + offset;
        offset += type->SizeOf();
        type->Construct(part);
        built.entries[built.count++] = BuiltValues::Entry{type, part};
        if (i < argsCount)
            args[i] = part;
        else
            result = part;
    }

    // A value userdata of exactly the argument's type is passed by reference.
    for (int i = 0; i < argsCount; ++i)
        DeserializeFromLua(L, method.args[i].type, &args[i], i - argsCount);

    method.Invoke(self, result, args);
    if (!method.returnType)
        return 0;
    if (result)
        PushToLua(L, resultType, result);
    else
        lua_pushnil(L);
    return 1;
}

int LuaReflect::CallFunctionFromLua(lua_State* L, const ReflectedMethod& method)
{
    return call_function(L, method, nullptr);
}

int LuaReflect::call_method(lua_State* L, int index, void* self, ReflectedTypeBase* type)
{
    if (!type || index < 0 || static_cast<size_t>(index) >= type->methods.size())
        return luaL_error(L, "Method %d of type '%s' does not exist", index, type ? type->GetName() : "?");
    return call_function(L, type->methods[static_cast<size_t>(index)], self);
}
