// The Lua state: registration of the scripting unit, the global functions, the vector value,
// the library whitelist, the protected trampoline, the assertion handler and the compile
// options of LuaSettings.

#include "LuaTestSupport.h"

#include "app/EngineTestSupport.h"
#include "lua/LuaReflect.h"
#include "serialization/GameLibraryStaticStorage.h"

#include <SDL_assert.h>

#include <algorithm>

using namespace lua_test;

TEST_CASE("The scripting unit registers its importer, its types and its system in order", "[lua]")
{
    // The registrators run into a local storage, so the lookup below sees exactly what they put
    // there and needs no asset database.
    SerializationInfoStorage storage;
    for (ImporterRegistratorBase* registrator : GameLibraryStaticStorage::Get().importerRegistrators)
        registrator->Register(storage);
    const std::shared_ptr<AssetImporter> importer = storage.GetBinaryImporter("lua");
    REQUIRE(importer != nullptr);
    CHECK(dynamic_cast<LuaScriptImporter*>(importer.get()) != nullptr);
    CHECK(importer->GetMetaType() == nullptr);
    std::vector<AssetImporter::ObjectInfo> infos;
    // No script is written at this path, so the object list has to come out without the file's
    // content: one LuaScript under the fixed local id "script".
    importer->GetListOfObjectInfos(infos, AssetDatabase_BinaryImporterHandle(nullptr, "scripts/a.lua"));
    REQUIRE(infos.size() == 1);
    CHECK(infos[0].type == LuaScript::TypeOf());
    CHECK(infos[0].localId == "script");

    // Starting from 0 makes a missing registrator fail too: if no name matches, the check below
    // compares 0 with -900.
    int32_t order = 0;
    for (SystemRegistratorBase* registrator : GameLibraryStaticStorage::Get().systemRegistrators)
        if (std::string_view(registrator->systemName) == "LuaSystem")
            order = registrator->GetUpdateOrder();
    CHECK(order == -900);

    const auto& types = GameLibraryStaticStorage::Get().registeredTypes;
    // A type that is not found gets the index types.size(). The three strict comparisons below
    // therefore prove presence as well as order: without LuaSettings, for example, the second one
    // would compare size with a smaller index and fail.
    auto position = [&](ReflectedTypeBase* type) { return std::find(types.begin(), types.end(), type) - types.begin(); };
    CHECK(position(LuaScript::TypeOf()) < position(LuaSettings::TypeOf()));
    CHECK(position(LuaSettings::TypeOf()) < position(LuaSystem::TypeOf()));
    CHECK(position(LuaSystem::TypeOf()) < static_cast<long>(types.size()));
    CHECK(LuaSettings::TypeOf()->GetParentType() == SettingsBase::TypeOf());

    // A new settings object compiles optimised without debug information; copies carry both.
    const std::shared_ptr<void> fresh = LuaSettings::TypeOf()->MakeShared();
    REQUIRE(fresh);
    // A void pointer carries no type, so the cast goes through Object first. The second
    // static_cast can then apply whatever offset lies between Object and LuaSettings.
    const auto* made = static_cast<const LuaSettings*>(static_cast<const Object*>(fresh.get()));
    CHECK(made->optimize);
    CHECK_FALSE(made->debug);
    LuaSettings source;
    // Both values are the opposite of the defaults checked above, so a CopyAssign that copied
    // nothing, or just one field, would show.
    source.optimize = false;
    source.debug = true;
    LuaSettings copy;
    LuaSettings::TypeOf()->CopyAssign(&copy, &source);
    CHECK_FALSE(copy.optimize);
    CHECK(copy.debug);
}

TEST_CASE("print and the LOG functions log their arguments as one line, verbatim, at their level", "[lua]")
{
    LuaWorkspace w("lua_log");
    REQUIRE(w.Start());
    struct Case
    {
        const char* chunk;
        LogLevel level;
        const char* line;
    };
    // Arguments are joined by one space, while a vector brings its own commas. The percent signs
    // must come through unread, which fails if the text is ever used as a format string. In the
    // case with \\0 Lua receives an embedded zero: the first argument ends there as "a", and the
    // second still follows it.
    const Case cases[] = {
        {"print(1, nil, 'x')", LogLevel::Info, "1 nil x"},
        {"print()", LogLevel::Info, ""},
        {"print('100%s done %d')", LogLevel::Info, "100%s done %d"},
        {"print(true, 2.5, vector(1, 2, 3))", LogLevel::Info, "true 2.5 1, 2, 3"},
        {"print(setmetatable({}, {__tostring = function() return 'custom' end}))", LogLevel::Info, "custom"},
        {"print('a\\0b', 'c')", LogLevel::Info, "a c"},
        {"LOG('info')", LogLevel::Info, "info"},
        {"LOG_ERROR('bad', 1)", LogLevel::Error, "bad 1"},
        {"LOG_WARNING('careful')", LogLevel::Warning, "careful"},
        {"LOG_CRITICAL('fatal')", LogLevel::Critical, "fatal"},
        {"LOG_VERBOSE('chatty')", LogLevel::Verbose, "chatty"},
    };
    for (const Case& c : cases)
    {
        INFO(c.chunk);
        // The log is emptied for each case, so the single line required below belongs to this
        // chunk. That matters for print(), which must log one empty line rather than nothing.
        w.log.Clear();
        const ChunkResult result = w.Run(c.chunk);
        CHECK(result.error.empty());
        CHECK(result.results.empty());
        const std::vector<assets_test::LogCapture::Line> lines = w.log.Lines();
        REQUIRE(lines.size() == 1);
        CHECK(lines[0].level == c.level);
        CHECK(lines[0].Stripped() == c.line);
    }
    // A __tostring that returns no string is an error of the call, not a crash.
    CHECK(w.Eval("print(setmetatable({}, {__tostring = function() return {} end}))") ==
          "error: T:1: '__tostring' must return a string");
}

TEST_CASE("assert, vector and length behave as the engine's globals, errors carrying the script's position", "[lua]")
{
    LuaWorkspace w("lua_globals");
    REQUIRE(w.Start());
    struct Case
    {
        const char* chunk;
        const char* expected;
    };
    // The error cases of length store the result in a local before returning it. "return
    // length(1)" would be a tail call, which gives up the chunk's frame, and the "T:1:" position
    // is taken from that frame. Two leading newlines move the reported line to 3. In the
    // constructor a numeric string converts, while other values and missing components give 0, so
    // vector('4', {}, 3) reads "4, 0, 3". Comparing a vector with 0 gives false because Lua calls
    // no equality metamethod for operands of different types.
    const Case cases[] = {
        {"return assert(1, 2)", "1 2"},
        {"return assert('v')", "v"},
        {"assert(false)", "error: T:1: assertion failed!"},
        {"\n\nassert(nil, 'my message')", "error: T:3: my message"},
        {"assert(nil, 7)", "error: T:1: 7"},
        {"assert()", "error: T:1: bad argument #1 to 'assert' (value expected)"},
        {"assert(false, {})", "error: T:1: bad argument #2 to 'assert' (string expected, got table)"},
        {"return tostring(vector(1, 2))", "1, 2, 0"},
        {"return tostring(vector('s', 2, 3))", "0, 2, 3"},
        {"return tostring(vector('4', {}, 3))", "4, 0, 3"},
        {"return tostring(vector(0.1, -2.5, 1e10))", "0.1, -2.5, 1e+10"},
        {"return length(vector(3, 4, 0))", "5"},
        {"local n = length(1) return n", "error: T:1: bad argument #1 to 'length' (vector expected)"},
        {"local n = length() return n", "error: T:1: bad argument #1 to 'length' (vector expected)"},
        {"local n = length({}) return n", "error: T:1: bad argument #1 to 'length' (vector expected)"},
        {"local v = vector(1, 2, 3) return v.x, v.y, v.z", "1 2 3"},
        {"return tostring(vector(1, 2, 3) + vector(1, 1, 1))", "2, 3, 4"},
        {"return tostring(vector(1, 2, 3) - vector(1, 1, 1))", "0, 1, 2"},
        {"return tostring(vector(1, 2, 3) * 2)", "2, 4, 6"},
        {"return tostring(2 * vector(1, 2, 3))", "2, 4, 6"},
        {"return tostring(vector(1, 2, 3) * vector(2, 0, -1))", "2, 0, -3"},
        {"return tostring(vector(2, 4, 6) / 2)", "1, 2, 3"},
        {"return tostring(12 / vector(2, 4, 6))", "6, 3, 2"},
        {"return tostring(vector(1, 2, 3) + 1)", "2, 3, 4"},
        {"return tostring(-vector(1, -2, 3))", "-1, 2, -3"},
        {"return vector(1, 2, 3) == vector(1, 2, 3), vector(1, 2, 3) == vector(1, 2, 4)", "true false"},
        {"return vector() == 0", "false"},
        {"return type(vector())", "userdata"},
        // Not a value key: two equal vectors are two keys.
        {"local t = {} t[vector(1, 2, 3)] = 1 return t[vector(1, 2, 3)]", "nil"},
        {"return getmetatable(vector())", "false"},
        {"local v = vector() v.x = 1", "error: T:1: attempt to index local 'v' (a userdata value)"},
        {"return vector().w", "error: T:1: w is not a valid member of vector"},
        {"return vector() + 'a'", "error: T:1: attempt to perform arithmetic on a string value"},
    };
    for (const Case& c : cases)
    {
        INFO(c.chunk);
        CHECK(w.Eval(c.chunk) == c.expected);
    }
}

TEST_CASE("Scripts reach no file, process, package, FFI, JIT or bytecode facility", "[lua]")
{
    LuaWorkspace w("lua_safety");
    REQUIRE(w.Start());

    // A real LuaJIT dump of "return 1", handed to the scripts as the global `bytes`.
    {
        // The dump is made in a separate plain state, since string.dump is absent from the one
        // under test. luaL_loadstring leaves the compiled function on top of the stack, where
        // lua_dump expects it.
        lua_State* bare = luaL_newstate();
        REQUIRE(luaL_loadstring(bare, "return 1") == 0);
        std::string dump;
        lua_dump(
            bare,
            [](lua_State*, const void* data, size_t size, void* out) {
                // The writer may be called several times, so each piece is appended. It captures
                // nothing, as it must convert to a plain function pointer, and reaches the string
                // through the last argument of lua_dump.
                static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
                // Zero tells lua_dump to go on; any other value would stop it.
                return 0;
            },
            &dump);
        lua_close(bare);
        REQUIRE(dump.size() > 4);
        // The length is passed explicitly because a dump is binary and may contain zero bytes, at
        // which lua_pushstring would cut it.
        lua_pushlstring(w.lua.L, dump.data(), dump.size());
        lua_setglobal(w.lua.L, "bytes");
    }

    // Each chunk must give nil and not an error. "return os.execute" thus also shows that the os
    // table itself is still there, since indexing a missing table would raise. ('').dump takes the
    // second way to the string functions, through the metatable of strings.
    const char* const unreachable[] = {
        "return io",
        "return os.execute",
        "return os.exit",
        "return os.getenv",
        "return os.remove",
        "return os.rename",
        "return os.tmpname",
        "return os.setlocale",
        "return package",
        "return jit",
        "return ffi",
        "return dofile",
        "return loadfile",
        "return module",
        "return gcinfo",
        "return string.dump",
        "return ('').dump",
        "return bit",
        "return utf8",
        "return debug.sethook",
        "return debug.getregistry",
        "return debug.getlocal",
        "return debug.setupvalue",
    };
    for (const char* chunk : unreachable)
    {
        INFO(chunk);
        CHECK(w.Eval(chunk) == "nil");
    }

    struct Case
    {
        const char* chunk;
        const char* expected;
    };
    // load and loadstring report a refusal as nil plus a message instead of raising, hence the
    // results without "error: ". The mode arguments 'b' and 'bt' ask for binary chunks explicitly
    // and change nothing. The reader function hands over the dump as its first piece and ends the
    // input with nil on its second call.
    const Case refused[] = {
        {"require 'ffi'", "error: T:1: Module 'ffi' returned 'nil' as a result"},
        {"require 'jit'", "error: T:1: Module 'jit' returned 'nil' as a result"},
        {"require 'io'", "error: T:1: Module 'io' returned 'nil' as a result"},
        {"return load(bytes)", "nil attempt to load chunk with wrong mode"},
        {"return loadstring(bytes)", "nil attempt to load chunk with wrong mode"},
        {"return load(bytes, 'x', 'b')", "nil attempt to load chunk with wrong mode"},
        {"return load(bytes, 'x', 'bt', {})", "nil attempt to load chunk with wrong mode"},
        {"local done return load(function() if done then return nil end done = true return bytes end)",
         "nil attempt to load chunk with wrong mode"},
        {"local n = collectgarbage('collect') return n", "error: T:1: bad argument #1 to 'collectgarbage' (invalid option 'collect')"},
        {"local n = collectgarbage('stop') return n", "error: T:1: bad argument #1 to 'collectgarbage' (invalid option 'stop')"},
    };
    for (const Case& c : refused)
    {
        INFO(c.chunk);
        CHECK(w.Eval(c.chunk) == c.expected);
    }

    // What stays: text loading, the memory count, the whitelisted parts of os and debug, and
    // LuaJIT's bit operations as bit32 (their results are signed).
    CHECK(w.Eval("return load('return 1 + 1')()") == "2");
    CHECK(w.Eval("return loadstring('return ...')(5)") == "5");
    // The assignment to x lands in the table passed as the environment, so this chunk leaves no
    // global behind.
    CHECK(w.Eval("return load('x = 3 return x', 'c', 't', {})()") == "3");
    // Without an option the stock collectgarbage runs a full collection and returns 0; here the
    // result must be positive.
    CHECK(w.Eval("return type(collectgarbage('count')), collectgarbage() > 0") == "number true");
    CHECK(w.Eval("return type(os.clock), type(os.date), type(os.difftime), type(os.time)") ==
          "function function function function");
    CHECK(w.Eval("return type(debug.traceback), type(debug.getinfo)") == "function function");
    CHECK(w.Eval("return type(coroutine.wrap), type(table.concat), type(math.floor), type(string.format)") ==
          "function function function function");
    // All 32 bits set, read as a signed number, is -1; 1 shifted left by 4 is 16.
    CHECK(w.Eval("return bit32.band(0xFFFFFFFF, 0xFFFFFFFF), bit32.lshift(1, 4)") == "-1 16");
}

TEST_CASE("The protected trampoline unwinds C++ frames and hands back the error text", "[lua]")
{
    lua_State* L = luaL_newstate();
    // A marker below the protected calls: each of them, failed or not, must leave exactly this
    // value on the stack.
    lua_pushinteger(L, 11);
    int destroyed = 0;
    struct Guard
    {
        int* counter;
        ~Guard() { ++*counter; }
    };
    // The error leaves this function while two C++ objects are alive. Guard counts its
    // destruction, and the string is long enough to own heap memory, which would leak if the frame
    // were jumped over. The argument itself contains %s, so a message formatted a second time
    // would not arrive intact.
    auto raises = [&](lua_State* state) {
        Guard guard{&destroyed};
        std::string local(100, 'x');
        luaL_error(state, "raised with %s", "%s intact");
    };
    std::string error;
    CHECK_FALSE(qx::lua::CallProtected(L, raises, error));
    CHECK(destroyed == 1);
    CHECK(error == "raised with %s intact");
    // The caller's stack is as it was.
    CHECK(lua_gettop(L) == 1);
    CHECK(lua_tointeger(L, 1) == 11);

    // The error value here is a table without a __tostring, so there is no text to hand back and
    // the message names the value's type instead.
    auto raisesTable = [](lua_State* state) {
        lua_newtable(state);
        lua_error(state);
    };
    CHECK_FALSE(qx::lua::CallProtected(L, raisesTable, error));
    CHECK(error == "(error object is a table value)");

    int ran = 0;
    auto fine = [&](lua_State*) { ++ran; };
    // The text of the previous failure is still in the string; clearing it lets the check below
    // show that a successful call writes no error.
    error.clear();
    CHECK(qx::lua::CallProtected(L, fine, error));
    CHECK(ran == 1);
    CHECK(error.empty());
    CHECK(lua_gettop(L) == 1);
    lua_close(L);
}

namespace
{
// Carries data both ways: the test sets answer before an assertion, and RecordAssert returns it
// after filling in the other fields. The texts are copies, so they stay valid whatever happens to
// SDL's record afterwards.
struct AssertReport
{
    std::string condition, file, function;
    int line = 0;
    SDL_AssertState answer = SDL_ASSERTION_IGNORE;
    int calls = 0;
};

// Stands in for SDL's assertion dialog, so no case waits for a user. The userdata is the
// AssertReport given to SDL_SetAssertionHandler.
SDL_AssertState RecordAssert(const SDL_AssertData* data, void* userdata)
{
    auto* report = static_cast<AssertReport*>(userdata);
    ++report->calls;
    report->condition = data->condition;
    report->file = data->filename;
    report->function = data->function;
    report->line = data->linenum;
    return report->answer;
}
} // namespace

TEST_CASE("Lua_AssertHandler reports through SDL and asks to break only when SDL says so", "[lua]")
{
    void* previousData = nullptr;
    // The handler is shared by the whole process, so the previous one is kept and put back at the
    // end. Otherwise SDL would go on calling RecordAssert with a pointer to a report that no
    // longer exists.
    SDL_AssertionHandler previous = SDL_GetAssertionHandler(&previousData);
    AssertReport report;
    SDL_SetAssertionHandler(RecordAssert, &report);

    report.answer = SDL_ASSERTION_BREAK;
    CHECK(LuaSystem::Lua_AssertHandler("x > 1", "lvm.cpp", 42, "luaV_execute") == 1);
    // The odd quotes fit the pair that SDL's own message puts around a condition, which then reads
    // 'Lua assert': 'x > 1'.
    CHECK(report.condition == "Lua assert': 'x > 1");
    CHECK(report.file == "lvm.cpp");
    CHECK(report.line == 42);
    CHECK(report.function == "luaV_execute");
    for (SDL_AssertState answer : {SDL_ASSERTION_IGNORE, SDL_ASSERTION_RETRY, SDL_ASSERTION_ALWAYS_IGNORE})
    {
        report.answer = answer;
        CHECK(LuaSystem::Lua_AssertHandler("y", "f.cpp", 1, "g") == 0);
    }
    // A fresh record every time: a record SDL was told to ignore for ever is not reused.
    report.answer = SDL_ASSERTION_BREAK;
    CHECK(LuaSystem::Lua_AssertHandler("y", "f.cpp", 1, "g") == 1);
    // One break, three other answers and one more break make five calls: none was swallowed, not
    // even the one after ALWAYS_IGNORE.
    CHECK(report.calls == 5);
    SDL_SetAssertionHandler(previous, previousData);
}

TEST_CASE("LuaSettings decide the compile options at every build of the state", "[lua]")
{
    LuaWorkspace w("lua_options");
    w.Write("scripts/M.lua", "local function f() error('at line 2') end\nf()\n");
    // Start has to succeed although M raises: a failing module is logged and does not stop the
    // system.
    REQUIRE(w.Start());
    REQUIRE(w.lua.compilerOptions);
    // Defaults: level 2 without debug information, positions still in messages.
    CHECK(w.lua.compilerOptions->optimizationLevel == 2);
    CHECK(w.lua.compilerOptions->debugLevel == 0);
    CHECK(std::string(w.lua.compilerOptions->vectorCtor) == "vector");
    CHECK(w.log.CountExact("Failed to load module 'M' : M:1: at line 2") == 1);

    struct Case
    {
        bool optimize, debug;
        int level, debugLevel;
    };
    // The optimisation level depends on both flags: optimize alone gives 2, but together with
    // debug it drops to 1. The debug level follows debug alone, 0 or 2.
    const Case cases[] = {{false, false, 0, 0}, {false, true, 0, 2}, {true, false, 2, 0}, {true, true, 1, 2}};
    for (const Case& c : cases)
    {
        INFO("optimize " << c.optimize << " debug " << c.debug);
        w.lua.settings->optimize = c.optimize;
        w.lua.settings->debug = c.debug;
        w.log.Clear();
        // Changed settings take effect when the state is rebuilt. Calling the reload directly does
        // that at once, without a tick, and the fresh options are then read from compilerOptions.
        w.lua.ReloadScripts();
        REQUIRE(w.lua.compilerOptions);
        CHECK(w.lua.compilerOptions->optimizationLevel == c.level);
        CHECK(w.lua.compilerOptions->debugLevel == c.debugLevel);
        CHECK(w.log.CountExact("Failed to load module 'M' : M:1: at line 2") == 1);
    }
}

TEST_CASE("Term closes the state and drops every registration; a later Init starts from nothing", "[lua]")
{
    LuaWorkspace w("lua_term");
    int dummy = 0;
    // Registered before the state exists, so the check after Term covers an entry made ahead of
    // Init as well as those the system adds itself.
    w.lua.RegisterRawGlobalObject("Dummy", nullptr, &dummy);
    REQUIRE(w.Start());
    CHECK(w.lua.L != nullptr);
    // A type registered while the engine runs is registered again by every rebuild.
    LuaReflect::RegisterShared(w.lua.L, LuaScript::TypeOf());
    w.lua.ReloadScripts();
    // Exactly one entry: the rebuild must neither lose the type nor list it a second time.
    CHECK(std::count(LuaReflect::registeredTypesInLua.begin(), LuaReflect::registeredTypesInLua.end(),
                     LuaScript::TypeOf()) == 1);
    w.lua.Term();
    CHECK(w.lua.L == nullptr);
    CHECK(w.lua.compilerOptions == nullptr);
    CHECK(w.lua.GetRawGlobalObjects().empty());
    CHECK(LuaReflect::registeredTypesInLua.empty());
    CHECK(LuaReflect::registeredTypesSimpleInLua.empty());
    CHECK(LuaSystem::currentRequireStack.empty());
    // The same object is started again after Term. The destructor of the workspace later closes
    // this second state.
    REQUIRE(w.Start());
    CHECK(w.lua.L != nullptr);
    CHECK(w.Eval("return 1 + 1") == "2");
}

namespace
{
/// The opcodes of the module's function "run", read through LuaJIT's own jit.util (which
/// the state holds preloaded in its registry; scripts cannot reach it).
std::vector<int> OpcodesOfRun(lua_State* L)
{
    std::vector<int> opcodes;
    const int top = lua_gettop(L);
    // The registry's _PRELOAD table holds the loader of jit.util. Calling it leaves the library
    // table in the loader's place on the stack.
    lua_getfield(L, LUA_REGISTRYINDEX, "_PRELOAD");
    lua_getfield(L, -1, "jit.util");
    REQUIRE(lua_pcall(L, 0, 1, 0) == 0);
    lua_getfield(L, -1, "funcbc");
    lua_getfield(L, LUA_REGISTRYINDEX, "_MODULES");
    lua_getfield(L, -1, "Loop");
    lua_getfield(L, -1, "run");
    // Above top the stack now holds _PRELOAD, the jit.util table, funcbc, _MODULES, Loop and run,
    // in this order. With run at top + 6, function - 3 is top + 3, which is funcbc; another push
    // in between would break that offset.
    const int function = lua_gettop(L);
    // Position 0 is the function's header instruction, so reading starts at 1. funcbc returns nil
    // past the last instruction, which ends the loop.
    for (int pc = 1;; ++pc)
    {
        lua_pushvalue(L, function - 3);
        lua_pushvalue(L, function);
        lua_pushinteger(L, pc);
        REQUIRE(lua_pcall(L, 2, 1, 0) == 0);
        if (lua_isnil(L, -1))
            break;
        // The low byte of a LuaJIT instruction is its opcode. The operands are dropped, so two
        // lists differ only when an instruction was replaced by another kind.
        opcodes.push_back(static_cast<int>(lua_tointeger(L, -1)) & 0xFF);
        lua_pop(L, 1);
    }
    // Also removes the nil that ended the loop, along with the tables and functions fetched above.
    lua_settop(L, top);
    return opcodes;
}
} // namespace

TEST_CASE("With optimize off a module's functions are kept from the JIT", "[lua]")
{
    LuaWorkspace w("lua_interpreted");
    w.Write("scripts/Loop.lua", "local M = {}\nfunction M.run(n) local x = 0 for i = 1, n do x = x + i end return x end\n"
                                "return M\n");
    REQUIRE(w.Start());
    // Taken before run is ever called, because LuaJIT patches hot loop instructions in place. The
    // expected result below is 100000 * 100001 / 2 = 5000050000.
    const std::vector<int> fresh = OpcodesOfRun(w.lua.L);
    // A hot loop: the JIT takes its loop instruction over with a trace.
    CHECK(w.Eval("return require('Loop').run(100000)") == "5000050000");
    const std::vector<int> compiled = OpcodesOfRun(w.lua.L);
    // Patching swaps an opcode without adding or removing instructions, so the lengths must agree.
    REQUIRE(compiled.size() == fresh.size());
    CHECK(compiled != fresh);

    w.lua.settings->optimize = false;
    w.lua.ReloadScripts();
    // The reload replaced the state, so L is read again here. The opcodes match the first list:
    // switching optimize off shows once the loop gets hot, not in the freshly loaded code.
    CHECK(OpcodesOfRun(w.lua.L) == fresh);
    // Kept from the JIT, the hot loop's instruction becomes its interpreter-only form instead.
    CHECK(w.Eval("return require('Loop').run(100000)") == "5000050000");
    const std::vector<int> interpreted = OpcodesOfRun(w.lua.L);
    REQUIRE(interpreted.size() == fresh.size());
    CHECK(interpreted != fresh);
    // Differing from the fresh list would also hold if a trace had taken the loop over; this
    // comparison rules that out.
    CHECK(interpreted != compiled);
}
