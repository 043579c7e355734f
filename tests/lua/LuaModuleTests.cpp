// Script modules: running once per state, require and its cycles, the shapes a module's
// result can take, modules of one name, the privacy of module globals
// and the editor types built from the fields a module declares.

#include "LuaTestSupport.h"

#include "lua/LuaReflect.h"
#include "math/Vector3.h"
#include "reflection/GetReflectedType.h"
#include "scene/GameObject.h"
#include "serialization/GameLibraryStaticStorage.h"
#include "serialization/GenericObject.h"

using namespace lua_test;

TEST_CASE("A module required by another runs once and hands over its table", "[lua]")
{
    LuaWorkspace w("lua_require_once");
    // A is run first (modules run in name order) and requires B at its top.
    w.Write("scripts/A.lua", "local b = require 'B'\n_G.aGot = b.value\nreturn { b = b }\n");
    // The counter goes through _G because a plain global would stay private to B and could not be
    // read from Eval.
    w.Write("scripts/B.lua", "_G.bRuns = (_G.bRuns or 0) + 1\nreturn { value = 7 }\n");
    REQUIRE(w.Start());
    // B is wanted twice, by A's require and by the system's own pass over the modules, yet the
    // counter stands at 1.
    CHECK(w.Eval("return bRuns, aGot") == "1 7");
    // Lua compares tables by identity, so this holds only if require hands out the same table each
    // time, not a copy.
    CHECK(w.Eval("return require('A').b == require('B')") == "true");
    CHECK(w.Eval("return bRuns") == "1");
    CHECK(w.log.Count(LogLevel::Error) == 0);
    // The stack is a static member, so an entry left behind would outlive this state and could
    // make a later require look like a cycle.
    CHECK(LuaSystem::currentRequireStack.empty());
}

TEST_CASE("Require cycles fail with the cycle or with the unfinished module named", "[lua]")
{
    SECTION("A and B require each other; A was started by the system")
    {
        LuaWorkspace w("lua_cycle_pair");
        w.Write("scripts/A.lua", "local b = require 'B'\nreturn {}\n");
        w.Write("scripts/B.lua", "local a = require 'A'\nreturn {}\n");
        REQUIRE(w.Start());
        // A was started by the system, not by a require, so it is not on the require stack. B
        // therefore finds no cycle, only a module without a result yet. B fails first, and its
        // failure then makes A's require fail, so the inner module is logged before the outer one.
        CHECK(w.log.Texts(LogLevel::Error) ==
              std::vector<std::string>{"Failed to load module 'B' : B:1: Module 'A' returned 'nil' as a result",
                                       "Failed to load module 'A' : A:1: Module 'B' returned 'nil' as a result"});
    }
    SECTION("A starter requires Cyc1, Cyc1 requires Cyc2, Cyc2 requires Cyc1")
    {
        LuaWorkspace w("lua_cycle_chain");
        // The extra starter makes Cyc1 enter through require, which puts it on the stack. When
        // Cyc2 asks for it again, the cycle is found and printed from Cyc1 back to Cyc1, without
        // AStart.
        w.Write("scripts/AStart.lua", "local c = require 'Cyc1'\nreturn {}\n");
        w.Write("scripts/Cyc1.lua", "local c = require 'Cyc2'\nreturn {}\n");
        w.Write("scripts/Cyc2.lua", "\nlocal c = require 'Cyc1'\nreturn {}\n");
        REQUIRE(w.Start());
        CHECK(w.log.Texts(LogLevel::Error) ==
              std::vector<std::string>{
                  "Failed to load module 'Cyc2' : Cyc2:2: Circular module require: \n\tCyc1\n\tCyc2\n\tCyc1",
                  "Failed to load module 'Cyc1' : Cyc1:1: Module 'Cyc2' returned 'nil' as a result",
                  "Failed to load module 'AStart' : AStart:1: Module 'Cyc1' returned 'nil' as a result"});
        // The failed modules are not tried again in this state.
        CHECK(w.Eval("local m = require 'Cyc1' return m") == "error: T:1: Module 'Cyc1' returned 'nil' as a result");
        // Still one error for each of the three modules: the failed require in Eval went to its
        // caller and logged nothing.
        CHECK(w.log.Count(LogLevel::Error) == 3);
    }
    CHECK(LuaSystem::currentRequireStack.empty());
}

TEST_CASE("Module results, missing modules, yields and nameless files", "[lua]")
{
    LuaWorkspace w("lua_module_shapes");
    w.Write("scripts/TwoResults.lua", "return {}, {}\n");
    w.Write("scripts/Func.lua", "return function() end\n");
    w.Write("scripts/Nothing.lua", "local x = 1\n");
    // Modules may yield, but are not resumed: the yielded text is reported as the failure, and the
    // error on the next line must not show up in the log.
    w.Write("scripts/Yields.lua", "coroutine.yield('paused here')\nerror('resumed')\n");
    // A string or number result is logged as if it were an error message, but the value is still
    // kept. That is why require later names the type 'string' or 'number' and not 'nil'.
    w.Write("scripts/Str.lua", "return 'a plain string'\n");
    w.Write("scripts/Num.lua", "return 42\n");
    w.Write("scripts/Bad.lua", "local x = 1\nx += 1\n");
    // Without its extension this file has an empty name, which the importer refuses to register.
    w.Write("scripts/.lua", "return {}\n");
    w.Write("scripts/Good.lua", "return { ok = true }\n");
    REQUIRE(w.Start());

    // Every failure is logged once; the state goes on.
    CHECK(w.log.CountExact("Failed to load module 'Yields' : paused here") == 1);
    CHECK(w.log.CountExact("Failed to load module 'Str' : a plain string") == 1);
    CHECK(w.log.CountExact("Failed to load module 'Num' : 42") == 1);
    CHECK(w.log.CountExact("Failed to load module 'Bad' : Bad:2: '=' expected near '+'") == 1);
    CHECK(w.log.CountExact("Trying to register module with empty name (while importing scripts/.lua)") == 1);
    // The five are Yields, Str, Num, Bad and the nameless file. TwoResults, Func and Nothing load
    // without an error and are refused only when something requires them.
    CHECK(w.log.Count(LogLevel::Error) == 5);
    CHECK(w.log.Count(LogLevel::Error, "resumed") == 0);

    struct Case
    {
        const char* module;
        const char* expected;
    };
    // Only a single table counts as a module. Two tables are treated like no result, and a name
    // that was not found gives the same text as a module that returned nothing.
    const Case cases[] = {
        {"TwoResults", "error: T:1: Module 'TwoResults' returned 'nil' as a result"},
        {"Func", "error: T:1: Module 'Func' returned 'function' as a result"},
        {"Nothing", "error: T:1: Module 'Nothing' returned 'nil' as a result"},
        {"Missing", "error: T:1: Module 'Missing' returned 'nil' as a result"},
        {"Yields", "error: T:1: Module 'Yields' returned 'nil' as a result"},
        {"Str", "error: T:1: Module 'Str' returned 'string' as a result"},
        {"Num", "error: T:1: Module 'Num' returned 'number' as a result"},
        {"Bad", "error: T:1: Module 'Bad' returned 'nil' as a result"},
        {"", "error: T:1: Module '' returned 'nil' as a result"},
        {"Good", "true"},
    };
    for (const Case& c : cases)
    {
        INFO(c.module);
        // For the bad modules require raises before m.ok is read; only Good gets as far as
        // returning its field.
        CHECK(w.Eval(std::string("local m = require '") + c.module + "' return m.ok") == c.expected);
    }
    CHECK(w.Eval("local m = require({}) return m") ==
          "error: T:1: bad argument #1 to 'require' (string expected, got table)");

    // The module's own script knows its name, and a string module still reaches PushModule's
    // raise, which is a Lua error of the caller.
    REQUIRE(w.lua.compiledCode.count("Good"));
    CHECK(w.lua.compiledCode.at("Good").scriptObj->name == "Good");
    REQUIRE(w.lua.compiledCode.at("Good").scriptObj->luaEditorType);
    CHECK(std::string(w.lua.compiledCode.at("Good").scriptObj->luaEditorType->GetName()) == "Good");
    lua_State* L = w.lua.L;
    std::string error;
    // PushModule raises a Lua error for a stored string, so it has to run inside a protected call;
    // outside one, Lua would go to its panic handler.
    auto pushString = [&](lua_State*) { w.lua.PushModule("Str"); };
    CHECK_FALSE(qx::lua::CallProtected(L, pushString, error));
    CHECK(error == "a plain string");
    auto pushGood = [&](lua_State*) {
        CHECK(w.lua.PushModule("Good"));
        CHECK(lua_istable(L, -1));
        // A missing module is reported by the return value, not by a raise, so the protected call
        // as a whole still succeeds.
        CHECK_FALSE(w.lua.PushModule("Missing"));
    };
    CHECK(qx::lua::CallProtected(L, pushGood, error));
}

TEST_CASE("Two files with one module name: the later import replaces the earlier", "[lua]")
{
    LuaWorkspace w("lua_same_name");
    w.Write("scripts/Same.lua", "return { from = 'scripts/Same.lua' }\n");
    w.Write("scripts/sub/Same.lua", "return { from = 'scripts/sub/Same.lua' }\n");
    // The test does not assume which of the two files is imported first; it reads that from the
    // log.
    REQUIRE(w.Start());
    const std::vector<std::string> errors = w.log.Texts(LogLevel::Error);
    REQUIRE(errors.size() == 1);
    const std::string prefix = "Module with name 'Same' already registered (while importing ";
    REQUIRE(errors[0].rfind(prefix, 0) == 0);
    // Cuts off the prefix and the closing bracket: from '...(while importing scripts/Same.lua)'
    // remains 'scripts/Same.lua'.
    const std::string later = errors[0].substr(prefix.size(), errors[0].size() - prefix.size() - 1);
    // The second pair of parentheses is needed because Catch2 cannot take apart an expression with
    // ||.
    CHECK((later == "scripts/Same.lua" || later == "scripts/sub/Same.lua"));
    // Each file returns its own path, so the result tells which code is active: the one named in
    // the error, which replaced the other despite it.
    CHECK(w.Eval("return require('Same').from") == later);
    CHECK(w.lua.compiledCode.at("Same").assetPath == later);
}

TEST_CASE("A module's globals stay in the module; writes through _G are shared", "[lua]")
{
    LuaWorkspace w("lua_module_globals");
    // secret and Get are plain globals and go to the module's own table; shared is written through
    // _G. The returned closure gives access to the private ones from outside.
    w.Write("scripts/Hider.lua", "secret = 'hidden'\n_G.shared = 'seen'\nfunction Get() return secret end\n"
                                 "return { get = function() return secret, Get end }\n");
    // h.get() returns two values, but the assignment keeps only the first, the text 'hidden'.
    w.Write("scripts/Seeker.lua", "local h = require 'Hider'\n_G.seekerSaw = tostring(secret)\n"
                                  "_G.seekerGot = h.get()\n_G.seekerShared = shared\nreturn {}\n");
    REQUIRE(w.Start());
    CHECK(w.log.Count(LogLevel::Error) == 0);
    // The first result is the string 'nil' made by tostring, so Seeker did not see the other
    // module's global.
    CHECK(w.Eval("return seekerSaw, seekerGot, seekerShared") == "nil hidden seen");
    CHECK(w.Eval("return secret, Get, shared") == "nil nil seen");
    // The module's functions keep their private globals after the run.
    CHECK(w.Eval("local s, g = require('Hider').get() return s, type(g)") == "hidden function");
    // The shared table cannot be reached through a sandbox's metatable.
    CHECK(w.Eval("return getmetatable(getfenv(0))") == "false");
}

TEST_CASE("The debugger helpers find a module's main function, file and name", "[lua]")
{
    LuaWorkspace w("lua_debug_helpers");
    w.Write("scripts/Foo.lua", "return {}\n");
    w.Write("scripts/sub/Bar.lua", "return {}\n");
    REQUIRE(w.Start());
    lua_State* L = w.lua.L;
    // The helper leaves the function on the stack when it succeeds, so the height is saved here
    // and restored after the checks.
    const int top = lua_gettop(L);
    CHECK(w.lua.PushModuleRootFuncDbg("Foo"));
    CHECK(lua_isfunction(L, -1));
    CHECK_FALSE(w.lua.PushModuleRootFuncDbg("Missing"));
    lua_settop(L, top);

    const std::string root = std::filesystem::current_path().string();
    CHECK(w.lua.GetModuleFullFilePathDbg("Foo") == root + "/" + w.database.AssetFilePathToSystemPath("scripts/Foo.lua"));
    // The file name is matched without regard to case and comes back in the module's own spelling.
    // A file in a subfolder keeps its folder and comes back in lower case.
    CHECK(w.lua.GetModuleNameFromModuleFullFilePathDbg(root + "/game/scripts/FOO.lua") == "Foo");
    CHECK(w.lua.GetModuleNameFromModuleFullFilePathDbg(root + "/game/scripts/sub/Bar.lua") == "sub/bar");
    // A path under another root, or outside game/scripts, gives an empty name instead of an error.
    CHECK(w.lua.GetModuleNameFromModuleFullFilePathDbg("/elsewhere/game/scripts/Foo.lua").empty());
    CHECK(w.lua.GetModuleNameFromModuleFullFilePathDbg(root + "/game/other/Foo.lua").empty());
}

TEST_CASE("A module's declared fields become its script's editor type", "[lua]")
{
    LuaWorkspace w("lua_editor_types");
    REQUIRE(w.Start());
    lua_State* L = w.lua.L;
    // The chunks below use GameObject and Vector3 as globals. If they were not registered they
    // would be nil, and a nil entry in a table constructor adds no field.
    LuaReflect::RegisterShared(L, GameObject::TypeOf());
    LuaReflect::Register(L, GetReflectedType<qx::Vector3>());
    // The editor type of the module value the chunk returns, the stack checked unchanged.
    const auto editorType = [&](const char* chunk) {
        const int top = lua_gettop(L);
        REQUIRE(luaL_loadstring(L, chunk) == 0);
        REQUIRE(lua_pcall(L, 0, 1, 0) == 0);
        auto type = std::dynamic_pointer_cast<ReflectedGenericObject>(LuaReflect::GenerateReflectedTypeForLuaObject(L, -1, "Mod"));
        // Only the chunk's own value may remain above the old top; anything more would be left
        // behind by the type generator.
        CHECK(lua_gettop(L) == top + 1);
        lua_settop(L, top);
        REQUIRE(type != nullptr);
        CHECK(std::string(type->GetName()) == "Mod");
        return type;
    };
    // Numbers, plain tables and keys that are not names give no field; an object type is held
    // by shared pointer, a value type by value.
    const std::shared_ptr<ReflectedGenericObject> declares = editorType(
        "return { __editorInfo = { fields = { owner = GameObject, pos = Vector3, count = 3, kind = {}, [4] = Vector3,\n"
        "  trap = setmetatable({}, { __index = function() error('looked up') end }) } } }");
    // Only owner and pos remain. count is a number, kind is a plain table and 4 is not a name.
    // trap raises on any lookup that follows its metatable, so it also proves that values are
    // examined without calling script code.
    REQUIRE(declares->fields.size() == 2);
    const ReflectedField* owner = declares->FindField("owner");
    const ReflectedField* pos = declares->FindField("pos");
    REQUIRE(owner != nullptr);
    REQUIRE(pos != nullptr);
    CHECK(owner->type == GameLibraryStaticStorage::Get().GetSerializationInfoStorage().GetSharedPtrType(GameObject::TypeOf()));
    CHECK(pos->type == GetReflectedType<qx::Vector3>());
    // None of these declares a field: an empty __editorInfo, fields outside it, a value that is
    // not a table, and a table whose __index raises if a missing key is looked up the normal way.
    for (const char* chunk : {"return { __editorInfo = {} }", "return { fields = { pos = Vector3 } }", "return function() end",
                              "return setmetatable({}, { __index = function() error('no') end })"})
    {
        INFO(chunk);
        CHECK(editorType(chunk)->fields.empty());
    }

    // A value of the type keeps both fields apart.
    GenericObject value(declares);
    // GetFieldPtr gives untyped storage, so the casts below must match the field types checked
    // above: a shared pointer for owner, a plain Vector3 for pos. Writing pos after owner would
    // damage the pointer if the two overlapped.
    auto go = std::make_shared<GameObject>();
    *static_cast<std::shared_ptr<GameObject>*>(value.GetFieldPtr("owner")) = go;
    *static_cast<qx::Vector3*>(value.GetFieldPtr("pos")) = qx::Vector3(1.0f, 2.0f, 3.0f);
    // The copy has to use each field's own copy operation; copying the raw bytes of a shared
    // pointer would leave its reference count wrong.
    const GenericObject copy = value;
    CHECK(static_cast<qx::Vector3*>(copy.GetFieldPtr("pos"))->z == 3.0f);
    CHECK(*static_cast<std::shared_ptr<GameObject>*>(copy.GetFieldPtr("owner")) == go);
    CHECK(w.log.Count(LogLevel::Error) == 0);
}
