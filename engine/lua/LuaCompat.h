#pragma once
// LuaCompat: the thin layer between the scripting system and LuaJIT. Everything the engine's
// scripting model needs that LuaJIT does not offer as such lives here and nowhere else: the
// immutable `vector` userdata, per-thread sandboxed globals, the whitelist of libraries a
// script may reach, tostring rules for C code, compilation of a source into a dump framed by
// our own "QXLJ" header (magic, format version, LuaJIT version, length, XXH3-64), loading such
// a dump, and the one protected trampoline through which C++ enters Lua.
//
//     std::vector<uint8_t> code;
//     qx::lua::CompileSource(L, source, "Player", code);     // header + dump, or 0 + error text
//     qx::lua::LoadCompiled(co, code, "Player", options);     // pushes the chunk or the error
//
// Scripts are Lua 5.1 with LuaJIT's extensions, loaded as text only ("t"); bytecode loading,
// `io`, `package`, `ffi`, `jit` and the process-level parts of `os` are never reachable.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct lua_State;

namespace qx::lua
{
/// How scripts are compiled. Derived from LuaSettings each time a state is built. LuaJIT
/// keeps debug information at every level (positions in messages need it); level 0 runs a
/// module's functions in the interpreter, levels 1 and 2 let the JIT compile them.
struct LuaCompileOptions
{
    int optimizationLevel = 0;
    int debugLevel = 0;
    /// The global whose calls make vectors; `vector` is our own global, so nothing reads it.
    const char* vectorCtor = nullptr;
};

/// The registry key of the vector metatable.
inline constexpr const char* kVectorMetatable = "qx.vector";
/// The registry key of the table every sandbox reads through to.
inline constexpr const char* kSharedGlobals = "qx.globals";
/// The registry key of the state's main thread.
inline constexpr const char* kMainThreadKey = "qx.mainthread";
/// The registry key of debug.getmetatable, which scripts never reach.
inline constexpr const char* kRawGetMetatable = "qx.rawgetmetatable";

/// The library file header: magic, format version, LuaJIT version, dump length, dump hash.
inline constexpr char kBytecodeMagic[4] = {'Q', 'X', 'L', 'J'};
inline constexpr uint32_t kBytecodeFormatVersion = 1;
inline constexpr size_t kBytecodeHeaderSize = 4 + 4 + 4 + 4 + 8;

// Vectors -----------------------------------------------------------------------------------

/// Creates the vector metatable in the registry (x, y, z, arithmetic, ==, tostring).
void RegisterVectorType(lua_State* L);
/// Pushes a new vector.
void PushVector(lua_State* L, float x, float y, float z);
/// The vector at idx, or null when the value there is not one.
const float* ToVector(lua_State* L, int idx);

// Environment -------------------------------------------------------------------------------

/// Opens the whitelisted libraries into the globals of L (see the header comment) and turns
/// the JIT on. The caller adds the engine's own globals afterwards.
void OpenSafeLibraries(lua_State* L);
/// Records the current globals of L as the shared globals that sandboxes read through.
void StoreSharedGlobals(lua_State* L);
/// Gives thread co a global table of its own that reads through to the shared globals and
/// whose metatable is hidden; globals co assigns stay in that table.
void SandboxThread(lua_State* co);

/// Converts the value at idx by tostring's rules (__tostring honoured) and pushes the text;
/// returns it and its length. Raises for a __tostring that returns no string.
const char* ToLString(lua_State* L, int idx, size_t* len);

// Compilation -------------------------------------------------------------------------------

/// Compiles source as the chunk "=" + moduleName in text mode, and fills out with the header
/// and the dump; a source that does not compile gives byte 0 and the compiler's message.
/// L may be null (a scratch state is used). False only when no state could be made.
bool CompileSource(lua_State* L, std::string_view source, std::string_view moduleName, std::vector<uint8_t>& out);
/// Checks a library file: a compile-error record (byte 0) or a header whose magic, versions,
/// length and hash match the dump behind it. False with the reason otherwise.
bool CheckCompiled(const std::vector<uint8_t>& code, std::string& outReason);
/// Loads compiled code onto L as one function (0) or pushes the error message (non-zero):
/// the compile error it carries, the header's fault, or LuaJIT's own refusal.
int LoadCompiled(lua_State* L, const std::vector<uint8_t>& code, std::string_view moduleName,
                 const LuaCompileOptions& options);

// Protected calls ---------------------------------------------------------------------------

/// Counts the engine calls made through the FFI that are running. Such a call must not enter
/// Lua again (LuaJIT's state is not consistent inside it): the entries refuse while it runs.
inline int fastCallDepth = 0;
/// True inside an engine call made through the FFI.
inline bool InsideFastCall()
{
    return fastCallDepth > 0;
}

using ProtectedBody = void (*)(lua_State* L, void* context);
/// Runs body(L, context) inside a protected call on L. An error raised in it (C++ frames
/// unwind, destructors run) gives false with its text in outError; the stack of L is left
/// as it was. Refused (false) inside a fast call.
bool CallProtected(lua_State* L, ProtectedBody body, void* context, std::string& outError);
/// CallProtected for any callable taking the state.
template <class F>
bool CallProtected(lua_State* L, F& body, std::string& outError)
{
    return CallProtected(
        L, [](lua_State* state, void* context) { (*static_cast<F*>(context))(state); }, &body, outError);
}
} // namespace qx::lua
