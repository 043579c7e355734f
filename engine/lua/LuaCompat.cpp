// The LuaJIT layer: vectors, sandboxes, the library whitelist, compiled-code framing and the
// protected trampoline.

#include "lua/LuaCompat.h"

#include "core/StringUtils.h"

#include <lua.hpp>
#include <xxhash.h>

#include <charconv>
#include <cstring>

namespace qx::lua
{
namespace
{
// Vectors -----------------------------------------------------------------------------------

/// The three components of operand idx of an arithmetic metamethod: a vector, or a number
/// used for every component. Raises for anything else.
void ReadOperand(lua_State* L, int idx, float out[3])
{
    if (const float* v = ToVector(L, idx))
    {
        out[0] = v[0];
        out[1] = v[1];
        out[2] = v[2];
        return;
    }
    // The type is tested because lua_isnumber would also accept numeric strings; vector + "2"
    // raises an error.
    if (lua_type(L, idx) == LUA_TNUMBER)
    {
        out[0] = out[1] = out[2] = static_cast<float>(lua_tonumber(L, idx));
        return;
    }
    luaL_error(L, "attempt to perform arithmetic on a %s value", luaL_typename(L, idx));
}

// Lua calls the metamethod when either operand has one, so a number may stand on either side: 2 *
// vector(1, 2, 3) gives (2, 4, 6). The result is a new vector and the operands stay unchanged.
template <class Op>
int VectorArith(lua_State* L, Op op)
{
    float a[3], b[3];
    ReadOperand(L, 1, a);
    ReadOperand(L, 2, b);
    PushVector(L, op(a[0], b[0]), op(a[1], b[1]), op(a[2], b[2]));
    return 1;
}

int VectorAdd(lua_State* L)
{
    return VectorArith(L, [](float a, float b) { return a + b; });
}
int VectorSub(lua_State* L)
{
    return VectorArith(L, [](float a, float b) { return a - b; });
}
int VectorMul(lua_State* L)
{
    return VectorArith(L, [](float a, float b) { return a * b; });
}
// Float division per component: a zero divisor gives an infinity or NaN, not an error.
int VectorDiv(lua_State* L)
{
    return VectorArith(L, [](float a, float b) { return a / b; });
}

int VectorUnm(lua_State* L)
{
    const float* v = ToVector(L, 1);
    if (!v)
        return luaL_error(L, "attempt to perform arithmetic on a %s value", luaL_typename(L, 1));
    PushVector(L, -v[0], -v[1], -v[2]);
    return 1;
}

// Lua finds an object equal to itself without calling this. Two separate vectors are compared
// exactly, so one holding NaN differs from another with the same contents.
int VectorEq(lua_State* L)
{
    const float* a = ToVector(L, 1);
    const float* b = ToVector(L, 2);
    lua_pushboolean(L, a && b && a[0] == b[0] && a[1] == b[1] && a[2] == b[2]);
    return 1;
}

int VectorIndex(lua_State* L)
{
    const float* v = ToVector(L, 1);
    size_t length = 0;
    // The type test comes first because lua_tolstring would turn a number key into a string in
    // place.
    const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tolstring(L, 2, &length) : nullptr;
    // The three letters are consecutive, so key[0] - 'x' is the component index: "y" gives 1. The
    // length test turns away names such as "xy".
    if (v && key && length == 1 && key[0] >= 'x' && key[0] <= 'z')
    {
        lua_pushnumber(L, v[key[0] - 'x']);
        return 1;
    }
    return luaL_error(L, "%s is not a valid member of vector", key ? key : luaL_typename(L, 2));
}

int VectorToString(lua_State* L)
{
    const float* v = ToVector(L, 1);
    if (!v)
        return luaL_error(L, "vector expected");
    // Each component in the shortest text that reads back to the same float.
    char text[3 * 24 + 4];
    // 24 characters per component are more than the shortest form of any float needs, and 4 hold
    // the two separators, so to_chars cannot run out of room.
    char* at = text;
    char* const end = text + sizeof(text);
    for (int i = 0; i < 3; ++i)
    {
        if (i > 0)
        {
            *at++ = ',';
            *at++ = ' ';
        }
        at = std::to_chars(at, end, v[i]).ptr;
    }
    // to_chars writes no terminator, so the length comes from at. vector(1, 0.5, -2) reads "1,
    // 0.5, -2".
    lua_pushlstring(L, text, static_cast<size_t>(at - text));
    return 1;
}

// Libraries ---------------------------------------------------------------------------------

void OpenLibrary(lua_State* L, lua_CFunction open, const char* name)
{
    // The opener gets the library name as its argument and its results are dropped. lua_call is
    // unprotected, so an error goes to whichever protected call surrounds this one.
    lua_pushcfunction(L, open);
    lua_pushstring(L, name);
    lua_call(L, 1, 0);
}

/// load and loadstring in text mode: the third argument (the mode) is always "t"; the
/// original function is upvalue 1.
int LoadTextOnly(lua_State* L)
{
    // Missing arguments become nil so that slot 3 exists to be overwritten; a fourth argument, the
    // environment, is passed on.
    if (lua_gettop(L) < 3)
        lua_settop(L, 3);
    lua_pushliteral(L, "t");
    lua_replace(L, 3);
    lua_pushvalue(L, lua_upvalueindex(1));
    // The original function goes below its arguments, hence top − 1 of them. After the call the
    // stack holds just the results, so its height is their count.
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

/// collectgarbage with the option "count" only (also the default): the memory in use in KB.
int CollectGarbageCount(lua_State* L)
{
    static const char* const options[] = {"count", nullptr};
    luaL_checkoption(L, 1, "count", options);
    // LUA_GCCOUNT gives whole KB and LUA_GCCOUNTB the bytes left over: 2 and 512 make 2.5.
    lua_pushnumber(L, lua_gc(L, LUA_GCCOUNT, 0) + lua_gc(L, LUA_GCCOUNTB, 0) / 1024.0);
    return 1;
}

/// Replaces the global table name by a new table holding only the listed fields of it.
void KeepOnly(lua_State* L, const char* name, std::initializer_list<const char*> fields)
{
    lua_getglobal(L, name);
    lua_createtable(L, 0, static_cast<int>(fields.size()));
    for (const char* field : fields)
    {
        // Here -2 is the old table; once the value is pushed, -2 is the new one. A field the
        // library lacks reads as nil, and storing nil adds nothing.
        lua_getfield(L, -2, field);
        lua_setfield(L, -2, field);
    }
    lua_setglobal(L, name);
    lua_pop(L, 1);
}

void ClearGlobal(lua_State* L, const char* name)
{
    lua_pushnil(L);
    lua_setglobal(L, name);
}

// Lowest byte first whatever the machine's byte order: 0x01020304 is stored as 04 03 02 01. ReadLE
// is the inverse.
void WriteU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// count may be at most 8. The cast comes before the shift because a promoted int cannot be shifted
// by 32 or more.
uint64_t ReadLE(const uint8_t* bytes, int count)
{
    uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    return value;
}

// lua_dump calls this for each piece of the dump; 0 tells it to go on.
int DumpWriter(lua_State*, const void* data, size_t size, void* userData)
{
    auto* out = static_cast<std::vector<uint8_t>*>(userData);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
    return 0;
}

// Carries both values through the single pointer that lua_cpcall passes on. It lives on
// CallProtected's stack, which outlasts the call.
struct ProtectedPack
{
    ProtectedBody body;
    void* context;
};

// The pack is the only stack entry, so the body starts with an empty stack. Nothing the body
// pushes is returned; its results must leave through context.
int Trampoline(lua_State* L)
{
    const auto* pack = static_cast<const ProtectedPack*>(lua_touserdata(L, 1));
    lua_pop(L, 1);
    pack->body(L, pack->context);
    return 0;
}
} // namespace

// Must run before the first PushVector in a state, or that vector gets no metatable and ToVector
// rejects it. The list has no __newindex, so v.x = 1 raises an error in scripts.
void RegisterVectorType(lua_State* L)
{
    luaL_newmetatable(L, kVectorMetatable);
    const luaL_Reg methods[] = {
        {"__index", VectorIndex}, {"__add", VectorAdd}, {"__sub", VectorSub},           {"__mul", VectorMul},
        {"__div", VectorDiv},     {"__unm", VectorUnm}, {"__eq", VectorEq}, {"__tostring", VectorToString},
        {nullptr, nullptr},
    };
    luaL_register(L, nullptr, methods);
    // Scripts cannot reach or change the metatable shared by every vector.
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
    lua_pop(L, 1);
}

// Leaves the new vector on the stack; its memory belongs to Lua's garbage collector.
void PushVector(lua_State* L, float x, float y, float z)
{
    auto* v = static_cast<float*>(lua_newuserdata(L, 3 * sizeof(float)));
    v[0] = x;
    v[1] = y;
    v[2] = z;
    luaL_getmetatable(L, kVectorMetatable);
    lua_setmetatable(L, -2);
}

// Null for anything but a vector, with the stack left as it was. The pointer leads into the
// userdata, so it is valid only while Lua keeps that value alive.
const float* ToVector(lua_State* L, int idx)
{
    void* data = lua_touserdata(L, idx);
    // A light userdata also yields a pointer, but to memory Lua does not own. lua_getmetatable
    // pushes nothing when it fails, so this return leaves the stack balanced.
    if (!data || lua_islightuserdata(L, idx) || !lua_getmetatable(L, idx))
        return nullptr;
    luaL_getmetatable(L, kVectorMetatable);
    const bool isVector = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return isVector ? static_cast<const float*>(data) : nullptr;
}

// Order matters: a library must be open before it is trimmed, and the raw getmetatable must be
// saved before the debug table is cut down.
void OpenSafeLibraries(lua_State* L)
{
    // LuaJIT's base library brings `coroutine` along.
    OpenLibrary(L, luaopen_base, "");
    OpenLibrary(L, luaopen_table, LUA_TABLIBNAME);
    OpenLibrary(L, luaopen_string, LUA_STRLIBNAME);
    OpenLibrary(L, luaopen_math, LUA_MATHLIBNAME);
    OpenLibrary(L, luaopen_os, LUA_OSLIBNAME);
    OpenLibrary(L, luaopen_debug, LUA_DBLIBNAME);
    OpenLibrary(L, luaopen_bit, LUA_BITLIBNAME);
    // Opening the jit library is what turns the compiler on; the library itself stays hidden.
    OpenLibrary(L, luaopen_jit, LUA_JITLIBNAME);
    ClearGlobal(L, LUA_JITLIBNAME);

    for (const char* name : {"dofile", "loadfile", "module", "gcinfo", "require"})
        ClearGlobal(L, name);
    for (const char* name : {"load", "loadstring"})
    {
        lua_getglobal(L, name);
        lua_pushcclosure(L, LoadTextOnly, 1);
        lua_setglobal(L, name);
    }
    lua_pushcfunction(L, CollectGarbageCount);
    lua_setglobal(L, "collectgarbage");

    // The field is cleared in the library table itself because the metatable of strings points to
    // that table: s:dump() goes too, while s:upper() still works.
    lua_getglobal(L, LUA_STRLIBNAME);
    lua_pushnil(L);
    lua_setfield(L, -2, "dump");
    lua_pop(L, 1);

    KeepOnly(L, LUA_OSLIBNAME, {"clock", "date", "difftime", "time"});
    // The engine's own Lua code needs a metatable read that no "__metatable" field can forge.
    lua_getglobal(L, LUA_DBLIBNAME);
    lua_getfield(L, -1, "getmetatable");
    lua_setfield(L, LUA_REGISTRYINDEX, kRawGetMetatable);
    lua_pop(L, 1);
    KeepOnly(L, LUA_DBLIBNAME, {"traceback", "getinfo"});

    // LuaJIT's bit operations stand in for bit32 (their results are signed).
    lua_getglobal(L, LUA_BITLIBNAME);
    lua_setglobal(L, "bit32");
    ClearGlobal(L, LUA_BITLIBNAME);
}

// Stores a reference, not a copy, so globals added later show up in sandboxes too. SandboxThread
// needs this to have run.
void StoreSharedGlobals(lua_State* L)
{
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    lua_setfield(L, LUA_REGISTRYINDEX, kSharedGlobals);
}

// Gives co its own global table: reads that miss it fall through to the shared globals, while
// plain global writes stay in it. Functions loaded on co afterwards take it as their environment;
// existing ones keep theirs.
void SandboxThread(lua_State* co)
{
    lua_newtable(co);
    lua_createtable(co, 0, 2);
    lua_getfield(co, LUA_REGISTRYINDEX, kSharedGlobals);
    lua_setfield(co, -2, "__index");
    // With this field getmetatable returns false for the table and setmetatable raises an error.
    lua_pushboolean(co, 0);
    lua_setfield(co, -2, "__metatable");
    lua_setmetatable(co, -2);
    lua_replace(co, LUA_GLOBALSINDEX);
}

// Leaves the text on top of the stack, and the caller pops it; the returned pointer is valid only
// while that string is alive.
const char* ToLString(lua_State* L, int idx, size_t* len)
{
    // A relative index would shift with each push: with three values on the stack, -1 becomes 3.
    // Pseudo-indices stay as they are.
    if (idx < 0 && idx > LUA_REGISTRYINDEX)
        idx = lua_gettop(L) + idx + 1;
    if (luaL_callmeta(L, idx, "__tostring"))
    {
        if (!lua_isstring(L, -1))
            luaL_error(L, "'__tostring' must return a string");
    }
    else
    {
        switch (lua_type(L, idx))
        {
        case LUA_TNUMBER:
        case LUA_TSTRING:
            // A copy, because the lua_tolstring below converts a number in place and would change
            // the caller's value.
            lua_pushvalue(L, idx);
            break;
        case LUA_TBOOLEAN:
            lua_pushstring(L, lua_toboolean(L, idx) ? "true" : "false");
            break;
        case LUA_TNIL:
            lua_pushliteral(L, "nil");
            break;
        default:
            lua_pushfstring(L, "%s: %p", luaL_typename(L, idx), lua_topointer(L, idx));
            break;
        }
    }
    return lua_tolstring(L, -1, len);
}

// A syntax error also returns true: out then holds a 0 byte and the message. False means that no
// temporary state could be created. With a null L the work is done in a state closed at the end; a
// given L gets its stack height back.
bool CompileSource(lua_State* L, std::string_view source, std::string_view moduleName, std::vector<uint8_t>& out)
{
    lua_State* state = L ? L : luaL_newstate();
    if (!state)
        return false;
    const int top = lua_gettop(state);
    // The leading "=" makes Lua show the name as it stands in messages, as in "menu:3:".
    const std::string chunkName = "=" + std::string(moduleName);
    out.clear();
    if (luaL_loadbufferx(state, source.data(), source.size(), chunkName.c_str(), "t") != 0)
    {
        size_t length = 0;
        const char* message = lua_tolstring(state, -1, &length);
        out.push_back(0);
        if (message)
            out.insert(out.end(), message, message + length);
    }
    else
    {
        std::vector<uint8_t> dump;
        lua_dump(state, DumpWriter, &dump);
        // Layout: magic at 0, format version at 4, LuaJIT version at 8, code length at 12, hash at
        // 16, code from 24. CheckCompiled reads the same offsets, so both must change together.
        out.insert(out.end(), kBytecodeMagic, kBytecodeMagic + 4);
        WriteU32(out, kBytecodeFormatVersion);
        WriteU32(out, LUAJIT_VERSION_NUM);
        WriteU32(out, static_cast<uint32_t>(dump.size()));
        const uint64_t hash = XXH3_64bits(dump.data(), dump.size());
        // Low half first, so that ReadLE with a count of 8 gives the whole hash back.
        WriteU32(out, static_cast<uint32_t>(hash));
        WriteU32(out, static_cast<uint32_t>(hash >> 32));
        out.insert(out.end(), dump.begin(), dump.end());
    }
    lua_settop(state, top);
    if (!L)
        lua_close(state);
    return true;
}

// Each test relies on those before it: the size test precedes any field read, and the length test
// precedes the hash. A stored compile error, marked by first byte 0, passes here and is reported
// by LoadCompiled.
bool CheckCompiled(const std::vector<uint8_t>& code, std::string& outReason)
{
    if (code.empty())
    {
        outReason = "the file is empty";
        return false;
    }
    if (code[0] == 0)
        return true;
    if (code.size() < kBytecodeHeaderSize)
    {
        outReason = FormatString("%zu bytes are shorter than the header", code.size());
        return false;
    }
    if (std::memcmp(code.data(), kBytecodeMagic, 4) != 0)
    {
        outReason = "no QXLJ header";
        return false;
    }
    const uint64_t version = ReadLE(code.data() + 4, 4);
    if (version != kBytecodeFormatVersion)
    {
        outReason = FormatString("format version %llu, expected %u", static_cast<unsigned long long>(version),
                                 kBytecodeFormatVersion);
        return false;
    }
    const uint64_t luajitVersion = ReadLE(code.data() + 8, 4);
    if (luajitVersion != LUAJIT_VERSION_NUM)
    {
        outReason = FormatString("compiled by LuaJIT %llu, this is %d", static_cast<unsigned long long>(luajitVersion),
                                 LUAJIT_VERSION_NUM);
        return false;
    }
    const uint64_t length = ReadLE(code.data() + 12, 4);
    if (length != code.size() - kBytecodeHeaderSize)
    {
        outReason = FormatString("the header names %llu bytes of code, the file holds %zu",
                                 static_cast<unsigned long long>(length), code.size() - kBytecodeHeaderSize);
        return false;
    }
    if (ReadLE(code.data() + 16, 8) != XXH3_64bits(code.data() + kBytecodeHeaderSize, length))
    {
        outReason = "the code does not match its hash";
        return false;
    }
    return true;
}

// Pushes one value on each path: the chunk's function with status 0, or a message with an error
// status. The function is not run here.
int LoadCompiled(lua_State* L, const std::vector<uint8_t>& code, std::string_view moduleName,
                 const LuaCompileOptions& options)
{
    std::string reason;
    if (!CheckCompiled(code, reason))
    {
        lua_pushlstring(L, reason.data(), reason.size());
        return LUA_ERRSYNTAX;
    }
    if (code[0] == 0)
    {
        lua_pushlstring(L, reinterpret_cast<const char*>(code.data()) + 1, code.size() - 1);
        return LUA_ERRSYNTAX;
    }
    const std::string chunkName = "=" + std::string(moduleName);
    const int status = luaL_loadbufferx(L, reinterpret_cast<const char*>(code.data()) + kBytecodeHeaderSize,
                                        code.size() - kBytecodeHeaderSize, chunkName.c_str(), "b");
    // Level 0 keeps the chunk and the functions nested in it in the interpreter.
    if (status == 0 && options.optimizationLevel == 0)
        luaJIT_setmode(L, -1, LUAJIT_MODE_ALLFUNC | LUAJIT_MODE_OFF);
    return status;
}

// Turns a Lua error raised in body into false plus outError, and restores the stack height. On
// success outError is not touched.
bool CallProtected(lua_State* L, ProtectedBody body, void* context, std::string& outError)
{
    if (InsideFastCall())
    {
        outError = "Lua cannot be entered from an engine call made through the FFI";
        return false;
    }
    const int top = lua_gettop(L);
    ProtectedPack pack{body, context};
    if (lua_cpcall(L, Trampoline, &pack) == 0)
        return true;
    // The text is copied before lua_settop drops the error object that owns it. An error object
    // that is a table, say, has no text, so its type is named instead.
    if (const char* message = lua_tostring(L, -1))
        outError = message;
    else
        outError = FormatString("(error object is a %s value)", luaL_typename(L, -1));
    lua_settop(L, top);
    return false;
}
} // namespace qx::lua
