// Calls of reflected methods from scripts (through the fast FFI wrappers and through the C
// closures, with the same results and messages), published functions and objects, console
// text, and what scripts can reach of the FFI. Fixture types stay out of the static registry;
// each test registers them with its state.

#include "LuaTestSupport.h"
#include "scene/SceneTestSupport.h"

#include "lua/LuaReflect.h"
#include "math/Color.h"
#include "math/Mathf.h"
#include "reflection/Reflection.h"
#include "scene/GameObject.h"
#include "scene/Transform.h"
#include "serialization/Object.h"
#include "serialization/SMath.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lua_call_test
{
/// A value type whose methods count their calls.
struct LcValue
{
    REFLECTED_STRUCT(LcValue)

    float Mix(float a, float b)
    {
        ++calls;
        return base + a * b;
    }
    static float Twice(float x) { return 2 * x; }
    float Take(float x) { return x; }
    void Touch() { ++touched; }
    // Gives each argument its own weight, so that a lost or swapped one changes the sum: (true,
    // -3, 7, 0.25) is 1000 - 3 + 3.5 + 0.25 = 1000.75.
    double Pack(bool flag, int32_t i, uint32_t u, double d) const { return (flag ? 1000 : 0) + i + u * 0.5 + d; }
    bool IsPositive(int32_t i) const { return i > 0; }
    uint32_t Wrap(uint32_t u) const { return u; }
    // Writes through the reference. Whether the script sees the change depends on what it passed:
    // a Color userdata is changed itself, a table is first converted into a temporary.
    void Paint(Color& c) const { c.r = base; }
    /// Counts only completed invocations: a failed conversion must not reach it.
    int32_t Consume(std::string text, std::shared_ptr<Object> object, Color tint)
    {
        ++consumed;
        // Packs all three arguments into one number: 'x', nil and a colour with r = 3 give 1 + 0 +
        // 3 = 4.
        return static_cast<int32_t>(text.size()) + (object ? 1 : 0) + static_cast<int32_t>(tint.r);
    }

    // Added to every Mix result, so a call that reaches the wrong object shows. The fixture sets
    // it to 10, which makes val:Mix(2, 3) 16.
    float base = 0;
    int touched = 0;
    static inline int calls = 0;
    // Static, so it outlives a fixture; a test that reads it has to reset it first.
    static inline int consumed = 0;
};

/// An engine object with methods of every shape the fast path takes.
class LcLamp : public Object
{
    REFLECTED_CLASS(LcLamp, Object)

public:
    float Mix(float a, float b) const { return intensity + a * b; }
    bool IsBright() const { return intensity > 1; }
    // Not const, which keeps it a C closure on this object type even with optimize on. The
    // non-const Mix of the value type LcValue still gets a fast wrapper.
    void SetIntensity(float value) { intensity = value; }
    /// Enters Lua again, as an engine call that runs scripts would; true when it was let in.
    bool Reenter() const
    {
        // The body does next to nothing, since what counts is whether CallProtected lets it run at
        // all. The error text is dropped and only the success flag is returned.
        auto body = [](lua_State* L) { lua_pushnil(L); };
        std::string error;
        return qx::lua::CallProtected(LuaSystem::Get()->L, body, error);
    }

    float intensity = 1.0f;
};

float Half(float x)
{
    return x / 2;
}

REFLECT_BEGIN_UNREGISTERED(LcValue)
REFLECT_FIELD(base);
REFLECT_FIELD(touched);
REFLECT_METHOD(Mix, "a", "b");
// Registered as a function without self, so Twice expects 1 argument. A member method counts its
// self: Mix with two parameters expects 3.
REFLECT_FUNCTION("Twice", &LcValue::Twice, "x");
REFLECT_METHOD(Take, "x");
REFLECT_METHOD(Touch);
REFLECT_METHOD(Pack);
REFLECT_METHOD(IsPositive);
REFLECT_METHOD(Wrap);
REFLECT_METHOD(Paint, "c");
REFLECT_METHOD(Consume);
REFLECT_END()

REFLECT_BEGIN_UNREGISTERED(LcLamp)
REFLECT_FIELD(intensity);
REFLECT_METHOD(Mix, "a", "b");
REFLECT_METHOD(IsBright);
REFLECT_METHOD(SetIntensity, "value");
REFLECT_METHOD(Reenter);
REFLECT_END()
} // namespace lua_call_test

using namespace lua_call_test;
using lua_test::LuaWorkspace;

namespace
{
/// A started workspace with the fixture types registered, a value published as "val" (by
/// pointer), a lamp as "lamp" and the free function "Half".
struct CallFixture
{
    explicit CallFixture(const char* name, bool optimize = true)
        : w(name)
    {
        // The settings have to be in place before InitLua, because the choice between fast
        // wrappers and C closures is made while the state is built.
        w.lua.settings = std::make_shared<LuaSettings>();
        w.lua.settings->optimize = optimize;
        REQUIRE(w.lua.InitLua());
        // Registration needs the live state that InitLua has just made. The value type and the
        // shared object type go in through different calls.
        LuaReflect::Register(w.lua.L, LcValue::TypeOf());
        LuaReflect::RegisterShared(w.lua.L, LcLamp::TypeOf());
        value.base = 10;
        // Passes a bare pointer to the member, so a script and the test work on the same value:
        // touched can be reset from C++ and a script reads the new number.
        w.lua.RegisterRawGlobalObject("val", LcValue::TypeOf(), &value);
        w.lua.RegisterGlobalObject("lamp", lamp);
        w.lua.RegisterFunction("Half", &Half);
    }

    /// Rebuilds the state with optimize set as given (the records are published again).
    void Rebuild(bool optimize)
    {
        // The setting must change before the reload, as the functions already bound keep their
        // kind until the state is built anew.
        w.lua.settings->optimize = optimize;
        w.lua.ReloadScripts();
    }

    /// The method record of LcValue named name.
    static const ReflectedMethod& ValueMethod(const char* name)
    {
        // The returned reference points into the type's own method list, so it holds as long as
        // that list is left alone.
        for (const ReflectedMethod& method : LcValue::TypeOf()->methods)
            if (std::string(method.name) == name)
                return method;
        FAIL("no method " << name);
        // FAIL throws, so this is not reached; it gives the function a return value on every path.
        return LcValue::TypeOf()->methods.front();
    }

    /// Every engine type, so that the state has them all as globals.
    scene_tests::RegistryScope registry;
    // Declared after the registry on purpose. Members are built in order and destroyed in reverse,
    // so the engine types exist before the workspace and until it is gone.
    LuaWorkspace w;
    LcValue value;
    std::shared_ptr<LcLamp> lamp = std::make_shared<LcLamp>();
};

/// The text a wrong argument count raises.
std::string CountError(const ReflectedMethod& method, int expected, int given)
{
    // Both counts include self for a member method: val:Mix(2) passes self and one number, so it
    // expects 3 and got 2.
    return "Unexpected number of arguments for function '" + method.ToString() + "'. Expected " +
           std::to_string(expected) + ", Got " + std::to_string(given);
}

/// Whether the global function path of L is a Lua function (a fast wrapper).
std::string WhatIs(LuaWorkspace& w, const std::string& path)
{
    // The path is pasted into the script as an expression, so a field such as val.Mix works as
    // well as a plain global.
    return w.Eval("return debug.getinfo(" + path + ", 'S').what");
}
} // namespace

// The same table runs twice. The first pass, with fast wrappers, is checked against the expected
// texts and its results are kept; the second, after a rebuild with C closures, is checked against
// those results.
TEST_CASE("Calling reflected methods: the fast wrappers and the C closures agree", "[lua]")
{
    CallFixture f("lua_call_table");
    const ReflectedMethod& mix = CallFixture::ValueMethod("Mix");
    const ReflectedMethod& twice = CallFixture::ValueMethod("Twice");
    // Its own record is needed because the error text contains the method's full description,
    // which differs from that of LcValue's Mix.
    const ReflectedMethod* lampMix = nullptr;
    for (const ReflectedMethod& method : LcLamp::TypeOf()->methods)
        if (std::string(method.name) == "Mix")
            lampMix = &method;
    REQUIRE(lampMix);

    struct Case
    {
        const char* what;
        std::string script;
        // Eval's text: results parted by spaces, or "error: " and the message. "T:1:" in a message
        // is the position of the calling line in the script.
        std::string expected;
    };
    // The fixture publishes Half last, so it is the last record. The reference is used only while
    // the table is built, before any reload could touch the list.
    const ReflectedMethod& half = f.w.lua.registeredFunctions.back();
    // Calls that raise are statements: a tail call would leave no caller position.
    const std::vector<Case> cases = {
        {"two arguments with ':'", "return val:Mix(2, 3)", "16"},
        {"a method with two arguments given one", "val:Mix(2)", "error: T:1: " + CountError(mix, 3, 2)},
        {"an object method given one", "lamp:Mix(2)", "error: T:1: " + CountError(*lampMix, 3, 2)},
        {"too many arguments", "val:Mix(1, 2, 3)", "error: T:1: " + CountError(mix, 3, 4)},
        {"a static function with '.'", "return LcValue.Twice(4)", "8"},
        {"a static function with ':' fails the count", "LcValue:Twice(4)", "error: T:1: " + CountError(twice, 1, 2)},
        {"a boolean for a number arrives as 0", "return val:Take(true)", "0"},
        {"nil for a number", "return val:Take(nil)", "0"},
        {"a numeric string", "val:Take('7')",
         "error: T:1: Failed to deserialize value of Cpp type 'float' from Lua object of type 'string'"},
        {"a string that is no number", "val:Take('x')",
         "error: T:1: Failed to deserialize value of Cpp type 'float' from Lua object of type 'string'"},
        {"a method without a result returns nothing", "return select('#', val:Touch()), val.touched", "0 1"},
        {"its result assigned is nil", "local r = val:Touch() return r", "nil"},
        {"bool, int32, uint32 and double arguments", "return val:Pack(true, -3, 7, 0.25)", "1000.75"},
        {"int32 saturates, NaN is 0", "return val:Pack(false, 1e20, 0, 0), val:Pack(false, 0/0, 0, 0)",
         "2147483647 0"},
        {"uint32 arguments wrap; the result is a value userdata", "return type(val:Wrap(-1))", "userdata"},
        {"bool results", "return val:IsPositive(2), val:IsPositive(-2)", "true false"},
        {"a number for a bool is ignored", "return val:Pack(1, 0, 0, 0)", "0"},
        {"no self with '.'", "val.Mix(2, 3)",
         "error: T:1: Calling Mix with no self object! (try to use ':' instead of '.')"},
        {"a foreign value as self", "val.Mix(Color.new(), 2, 3)",
         "error: T:1: Calling Mix with no self object! (try to use ':' instead of '.')"},
        {"an object method on a foreign table", "lamp.Mix({}, 2, 3)",
         "error: T:1: bad argument #1 to 'Mix' (LcLamp expected, got table)"},
        {"object methods", "lamp:SetIntensity(3) return lamp:Mix(2, 0.5), lamp:IsBright(), lamp.intensity", "4 true 3"},
        {"a published free function", "return Half(5)", "2.5"},
        {"a published free function given two", "Half(5, 6)", "error: T:1: " + CountError(half, 1, 2)},
        {"Mathf.Lerp", "return Mathf.Lerp(0, 1, 0.5), Mathf.Lerp(2, 4, 0.25)", "0.5 2.5"},
        {"a Color userdata changes in place", "local c = Color.new() val:Paint(c) return c.r", "10"},
        {"a table of channels changes only the temporary", "local c = {r = 1} val:Paint(c) return c.r", "1"},
    };

    std::vector<std::string> fast;
    for (const Case& c : cases)
    {
        INFO(c.what << ": " << c.script);
        fast.push_back(f.w.Eval(c.script));
        CHECK(fast.back() == c.expected);
    }
    // The fast path really served the number methods.
    CHECK(WhatIs(f.w, "val.Mix") == "Lua");
    CHECK(WhatIs(f.w, "lamp.Mix") == "Lua");
    CHECK(WhatIs(f.w, "Mathf.Lerp") == "Lua");
    CHECK(WhatIs(f.w, "Half") == "Lua");
    // Paint takes a Color and not just numbers and booleans, so it is a C closure even now; the
    // first pass therefore covers both kinds of call.
    CHECK(WhatIs(f.w, "val.Paint") == "C");
    // A method that changes an object may run scripts, which an FFI call must not.
    CHECK(WhatIs(f.w, "lamp.SetIntensity") == "C");

    f.Rebuild(false);
    CHECK(WhatIs(f.w, "val.Mix") == "C");
    CHECK(WhatIs(f.w, "Mathf.Lerp") == "C");
    // The value and the lamp live in C++ and keep their state through the reload. Two rows call
    // Touch, so without the reset the row that expects "0 1" would give "0 3".
    f.value.touched = 0;
    f.lamp->intensity = 1;
    for (size_t i = 0; i < cases.size(); ++i)
    {
        INFO(cases[i].what << ": " << cases[i].script);
        CHECK(f.w.Eval(cases[i].script) == fast[i]);
    }
}

TEST_CASE("A failed conversion invokes nothing and releases the arguments converted before it", "[lua]")
{
    for (const bool optimize : {true, false})
    {
        INFO("optimize " << optimize);
        CallFixture f("lua_call_failed", optimize);
        // The counter still holds the count of the previous round of the loop.
        LcValue::consumed = 0;
        // Taken after the lamp was published, so the references held by the state are included and
        // only one left behind by a call can change the number.
        const long held = f.lamp.use_count();
        // A string of this length keeps its characters on the heap, so skipping its destructor
        // would leak memory and not pass unnoticed as with a short one.
        const std::string longText = "a text too long for the small-string buffer";
        // First a call that succeeds, to prove the method works: 43 characters + 1 for the lamp +
        // 2 for red = 46.
        REQUIRE(f.w.Eval("return val:Consume('" + longText + "', lamp, {r = 2})") ==
                std::to_string(longText.size() + 1 + 2));
        CHECK(LcValue::consumed == 1);
        CHECK(f.lamp.use_count() == held);

        // The string and the shared pointer are built before the colour fails.
        CHECK(f.w.Eval("val:Consume('" + longText + "', lamp, 'red')") ==
              "error: T:1: Failed to deserialize value of Cpp type 'Color' from Lua object of type 'string'");
        // An object table keeps its userdata at index 0. Passing that one directly gives a
        // userdata of the wrong type, which fails with another message than the string above.
        CHECK(f.w.Eval("return val:Consume('" + longText + "', lamp, rawget(lamp, 0))")
                  .find("Expected lua object of type Color but got LcLamp") != std::string::npos);
        CHECK(LcValue::consumed == 1);
        // The shared pointer made for the second argument must be gone, although the error left
        // the call before the method body.
        CHECK(f.lamp.use_count() == held);
        // The engine value taken by reference is left alone.
        CHECK(f.w.Eval("local c = Color.new() c.r = 3 return val:Consume('x', nil, c), c.r") == "4 3");
    }
}

TEST_CASE("Bound engine methods work from a script", "[lua]")
{
    for (const bool optimize : {true, false})
    {
        INFO("optimize " << optimize);
        CallFixture f("lua_call_engine", optimize);
        // rawequal ignores metamethods, so the last result proves that GetComponent returns the
        // very table AddComponent gave and not a second one for the same component.
        CHECK(f.w.Eval("local go = GameObject.new() local tr = go:AddComponent('Transform') "
                       "tr:SetPosition(vector(1, 2, 3)) local p = tr:GetPosition() "
                       "return p.x, p.y, p.z, tr:IsEnabled(), rawequal(go:GetComponent('Transform'), tr)") ==
              "1 2 3 false true");
        // An unknown type name gives nil and raises no error, so a script has to test the result
        // itself.
        CHECK(f.w.Eval("local go = GameObject.new() return go:AddComponent('NoSuchComponent')") == "nil");
    }
}

TEST_CASE("Scripts reach neither the FFI nor a cdata", "[lua]")
{
    CallFixture f("lua_call_ffi");
    LuaWorkspace& w = f.w;
    // Lua is not entered again from inside an FFI call; the C closures may.
    CHECK(WhatIs(w, "lamp.Reenter") == "Lua");
    // Reenter is const and gets a fast wrapper; CallProtected refuses to run its body during the
    // FFI call, and the method reports that as false.
    CHECK(w.Eval("return lamp:Reenter()") == "false");
    // The mark must be cleared when the call returns, or later protected calls from C++ would be
    // refused too.
    CHECK_FALSE(qx::lua::InsideFastCall());
    f.Rebuild(false);
    CHECK(w.Eval("return lamp:Reenter()") == "true");
    // The checks below look at the fast wrappers, so they need the state built with optimize on
    // again.
    f.Rebuild(true);
    // debug.getinfo stays available, as WhatIs uses it. debug.getupvalue would let a script read
    // the values a wrapper has captured.
    CHECK(w.Eval("return ffi, jit, package, debug.getupvalue, debug.getregistry, debug.getmetatable") ==
          "nil nil nil nil nil nil");
    // Hiding the global is not enough by itself, since a script could ask for the module by name.
    CHECK(w.Eval("return require 'ffi'").find("Module 'ffi' returned 'nil' as a result") != std::string::npos);
    // A fast wrapper is a Lua function, so getfenv can return its environment. That table has to
    // be empty, or a script could pick up whatever the wrapper was built with.
    CHECK(w.Eval("local e = getfenv(Mathf.Lerp) return type(e), next(e)") == "table nil");
    CHECK(w.Eval("local e = getfenv(lamp.Mix) return rawequal(e, getfenv(Half)), next(e)") == "true nil");
    // Every result of the fast wrappers is a plain number or boolean.
    CHECK(w.Eval("local r = { Mathf.Lerp(0, 1, 0.5), val:Mix(1, 2), val:Pack(true, 1, 2, 3), val:IsPositive(1), "
                 "Half(1), lamp:IsBright(), lamp:Mix(1, 1), LcValue.Twice(1) } "
                 "local kinds = {} for i = 1, #r do kinds[#kinds + 1] = type(r[i]) end "
                 "return #r, table.concat(kinds, ' ')") ==
          "8 number number number boolean number boolean number number");

    // A "__metatable" field cannot pass a foreign value for a self.
    CHECK(w.Eval("Color.__metatable = LcValue local r = val.Mix(Color.new(), 1, 2) return r")
              .find("Calling Mix with no self object!") != std::string::npos);
    // Clears the field first, so the trick above does not colour this one. The table with a proxy
    // at index 0 copies the layout of a real object table, yet its userdata was not made by the
    // bridge.
    CHECK(w.Eval("Color.__metatable = nil local p = newproxy(true) getmetatable(p).__metatable = LcLamp "
                 "return lamp.Mix({[0] = p}, 1, 2)")
              .find("bad argument #1 to 'Mix' (LcLamp expected, got table)") != std::string::npos);
    // The right metatable without a userdata at index 0 is not accepted either.
    CHECK(w.Eval("return lamp.Mix(setmetatable({}, LcLamp), 1, 2)").find("LcLamp expected") != std::string::npos);
}

TEST_CASE("Published functions and objects are globals at once and after every reload", "[lua]")
{
    const scene_tests::RegistryScope registry;
    LuaWorkspace w("lua_call_publish");
    Color early(0.25f, 0, 0, 1), late(0.5f, 0, 0, 1), first(1, 0, 0, 1), second(2, 0, 0, 1);
    // Published before Start, when there is no state yet; the record has to be kept and become a
    // global once the state is built.
    w.lua.RegisterRawGlobalObject("early", Color::TypeOf(), &early);
    // The same name is published again below with another colour. The later one must win at once
    // and also after a reload, which publishes the records anew.
    w.lua.RegisterRawGlobalObject("twice", Color::TypeOf(), &first);
    w.lua.RegisterRawGlobalObject("LuaSystem", w.lua.GetType(), &w.lua);
    REQUIRE(w.Start());
    CHECK(w.Eval("return early.r") == "0.25");
    w.lua.RegisterRawGlobalObject("late", Color::TypeOf(), &late);
    CHECK(w.Eval("return late.r") == "0.5");
    w.lua.RegisterRawGlobalObject("twice", Color::TypeOf(), &second);
    CHECK(w.Eval("return twice.r") == "2");
    auto go = std::make_shared<GameObject>();
    go->tag = "published";
    w.lua.RegisterGlobalObject("hero", go);
    // Publishing a null object is allowed, and the global reads as nil.
    w.lua.RegisterGlobalObject("nothing", nullptr);

    // Run once on the first state and after each of two reloads, so something added again by every
    // reload would be noticed.
    const auto checkAll = [&] {
        CHECK(w.Eval("return early.r, late.r, twice.r, hero.tag, nothing") == "0.25 0.5 2 published nil");
        // The system itself, not its type table.
        CHECK(w.Eval("return type(LuaSystem)") == "userdata");
        lua_getglobal(w.lua.L, "LuaSystem");
        // Yields null when the value is no such userdata, hence the test before the pointer is
        // compared. The extra brackets make CHECK take the && expression as one value.
        LuaReflect::SimpleUserData* system = LuaReflect::ToSimpleUserData(w.lua.L, -1);
        CHECK((system && system->GetDataPtr() == &w.lua));
        // Takes the global off again, to leave the stack as it was for the next round.
        lua_pop(w.lua.L, 1);
        // "Instantiate" deep-copies into a new object table.
        CHECK(w.Eval("local c = Instantiate(hero) c.tag = 'copy' return rawequal(c, hero), c.tag, hero.tag") ==
              "false copy published");
        // The system publishes this function itself, so a reload must not append a second record
        // of it.
        CHECK(std::count_if(w.lua.registeredFunctions.begin(), w.lua.registeredFunctions.end(),
                            [](const ReflectedMethod& m) { return std::string(m.name) == "Instantiate"; }) == 1);
    };
    checkAll();
    w.lua.ReloadScripts();
    checkAll();
    w.lua.ReloadScripts();
    checkAll();
    // The copies changed their own tag in the script; the C++ object behind hero still has its
    // first one.
    CHECK(go->tag == "published");
}

TEST_CASE("Console text: compile errors, results, runtime errors, yields and printers", "[lua]")
{
    LuaWorkspace w("lua_console_text");
    w.Write("scripts/Pretty.lua", "plainGlobal = 5\n"
                                  "return {}\n");
    REQUIRE(w.Start());
    w.log.Clear();

    SECTION("a compile error is returned and logs nothing")
    {
        // The return value carries compile errors only. Once the chunk compiles, the result is an
        // empty string even if running it fails, and the failure goes to the log.
        const std::string error = w.lua.ExecuteLuaString("return +");
        CHECK(error.rfind("stdin:1:", 0) == 0);
        CHECK(w.log.Empty());
    }
    SECTION("results are printed on one Info line")
    {
        CHECK(w.lua.ExecuteLuaString("return 1, 2") == "");
        CHECK(w.log.Texts(LogLevel::Info) == std::vector<std::string>{"1 2"});
        CHECK(w.log.Size() == 1);
        // A chunk without results prints no line at all, not even an empty one.
        CHECK(w.lua.ExecuteLuaString("local x = 1") == "");
        CHECK(w.log.Size() == 1);
    }
    SECTION("an error logs its message and the trace")
    {
        // The error is raised on the second line, so the position in the message shows that lines
        // within the console text are counted.
        CHECK(w.lua.ExecuteLuaString("local t = nil\nerror('boom')") == "");
        const std::vector<std::string> errors = w.log.Texts(LogLevel::Error);
        REQUIRE(errors.size() == 1);
        CHECK(errors[0].rfind("stdin:2: boom\nstack backtrace:\nstack traceback:", 0) == 0);
        CHECK(errors[0].find("stdin:2") != std::string::npos);
        w.log.Clear();
        // A table has no text to show, so the message part is empty and the log entry starts with
        // the line break before the trace.
        CHECK(w.lua.ExecuteLuaString("error({})") == "");
        CHECK(w.log.Count(LogLevel::Error, "\nstack backtrace:\n") == 1);
        CHECK(w.log.Texts(LogLevel::Error)[0].rfind("\nstack backtrace:\n", 0) == 0);
    }
    SECTION("a top-level yield is reported")
    {
        // Nothing would resume a console line, so the yield ends it as an error with a trace.
        CHECK(w.lua.ExecuteLuaString("coroutine.yield(1)") == "");
        const std::vector<std::string> errors = w.log.Texts(LogLevel::Error);
        REQUIRE(errors.size() == 1);
        CHECK(errors[0].rfind("thread yielded unexpectedly\nstack backtrace:\n", 0) == 0);
    }
    SECTION("_PRETTYPRINT takes over from print; a module's plain global is not seen")
    {
        CHECK(w.lua.ExecuteLuaString("return plainGlobal") == "");
        CHECK(w.log.CountExact("nil") == 1);
        // Console globals stay for later lines.
        CHECK(w.lua.ExecuteLuaString("_PRETTYPRINT = function(...) LOG_WARNING('pretty', ...) end") == "");
        // The printer gets the results as separate arguments and replaces the Info line. It was
        // set by an earlier console line, so console globals last from one call to the next.
        CHECK(w.lua.ExecuteLuaString("return 3, 'x'") == "");
        CHECK(w.log.Texts(LogLevel::Warning) == std::vector<std::string>{"pretty 3 x"});
        // A module's store through _G reaches the console too.
        CHECK(w.Eval("_G._PRETTYPRINT = function(...) LOG_ERROR('module', ...) end") == "");
        // The store through _G replaced the printer set from the console, so the result now
        // arrives as an error and no longer as a warning.
        CHECK(w.lua.ExecuteLuaString("return 4") == "");
        CHECK(w.log.Texts(LogLevel::Error) == std::vector<std::string>{"module 4"});
    }
    SECTION("results past the stack's room log an error and do not crash")
    {
        // Unpacking an empty table gives 7990 nils; their number matters here, not their values.
        CHECK(w.lua.ExecuteLuaString("local t = {} return unpack(t, 1, 7990)") == "");
        CHECK(w.log.Texts(LogLevel::Error) == std::vector<std::string>{"too many results to print"});
        // Nothing is printed in part: the error stands in place of the result line.
        CHECK(w.log.Count(LogLevel::Info) == 0);
        // The state goes on.
        CHECK(w.lua.ExecuteLuaString("return 'after'") == "");
        CHECK(w.log.CountExact("after") == 1);
    }
    // Runs at the end of every section, so compile errors, runtime errors, yields and the overlong
    // result list must all leave the main stack empty.
    CHECK(lua_gettop(w.lua.L) == 0);
}
