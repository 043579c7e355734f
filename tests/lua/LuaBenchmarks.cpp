// Benchmarks of the scripting system: a numeric loop in a module function run through the
// engine (JIT on, and with `optimize` off) beside the same chunk in a bare LuaJIT state, and
// the fixed tick's collection step over 1 MB and 10 MB of live tables, and reflected method
// calls (fast wrappers and C closures) beside a plain C function and a bare FFI call, and a
// scene tick of script components beside the same calls made in a plain loop, and the
// console's Tab completion over the whole state beside a bare walk of the globals.

#include "LuaTestSupport.h"
#include "physics/PhysicsTestSupport.h"

#include "lua/LuaComponent.h"
#include "lua/LuaConsole.h"
#include "lua/LuaObjectRef.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace lua_test;

namespace
{
// With a = 0.5 and b = 1, x runs 1, 1.5, 1.75 and on towards 2, so it stays bounded however large
// n is and the result can be checked. Each step needs the previous x, which makes the iterations
// one dependent chain.
constexpr const char* kLoopModule = "local M = {}\n"
                                    "function M.run(n, a, b)\n"
                                    "  local x = 0\n"
                                    "  for i = 1, n do x = x * a + b end\n"
                                    "  return x\n"
                                    "end\n"
                                    "return M\n";
constexpr int kIterations = 10000000;

/// Calls the function on top of L's stack (kept) with (n, 0.5, 1); the result.
double CallLoop(lua_State* L)
{
    // lua_pcall consumes the function and its arguments, so a copy is called and the original
    // stays for the next run. With the result popped, the stack is as high as before.
    lua_pushvalue(L, -1);
    lua_pushinteger(L, kIterations);
    lua_pushnumber(L, 0.5);
    lua_pushnumber(L, 1.0);
    REQUIRE(lua_pcall(L, 3, 1, 0) == 0);
    const double x = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return x;
}

/// The best of five runs, in nanoseconds per iteration.
double NsPerIteration(lua_State* L)
{
    // Interference from the rest of the machine can only lengthen a run, so the minimum is the
    // steadiest estimate. It also discards a first run that spends time on compiling traces.
    double best = 1e30;
    for (int run = 0; run < 5; ++run)
    {
        const auto start = std::chrono::steady_clock::now();
        CallLoop(L);
        const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
        best = std::min(best, spent.count() / kIterations);
    }
    return best;
}

/// Pushes the module's "run" from the engine's state.
void PushEngineLoop(LuaWorkspace& w)
{
    lua_State* L = w.lua.L;
    lua_getfield(L, LUA_REGISTRYINDEX, "_MODULES");
    lua_getfield(L, -1, "Loop");
    // Stops the test before lua_getfield could raise an error on a non-table outside a protected
    // call.
    REQUIRE(lua_istable(L, -1));
    lua_getfield(L, -1, "run");
    // The stack holds _MODULES, Loop, run. The replace moves run into the slot of _MODULES and the
    // pop drops Loop, which leaves run alone on top.
    lua_replace(L, -3);
    lua_pop(L, 1);
    REQUIRE(lua_isfunction(L, -1));
}
} // namespace

TEST_CASE("A numeric loop in a module function: the engine beside a bare LuaJIT state", "[lua][!benchmark]")
{
    LuaWorkspace w("lua_bench_loop");
    w.Write("scripts/Loop.lua", kLoopModule);
    REQUIRE(w.Start());
    PushEngineLoop(w);

    lua_State* bare = luaL_newstate();
    luaL_openlibs(bare);
    REQUIRE(luaL_loadstring(bare, kLoopModule) == 0);
    REQUIRE(lua_pcall(bare, 0, 1, 0) == 0);
    lua_getfield(bare, -1, "run");
    // The chunk returned M; removing it from below run gives this stack the layout CallLoop
    // expects, with the function on top.
    lua_remove(bare, -2);

    // After n steps x is 2 − 2^(1−n), which rounds to 2 long before the last iteration.
    CHECK(CallLoop(w.lua.L) == Approx(2.0));
    BENCHMARK("engine module, optimize on (10^7 iterations)")
    {
        return CallLoop(w.lua.L);
    };
    BENCHMARK("bare luaL_newstate (10^7 iterations)")
    {
        return CallLoop(bare);
    };
    // The ratios printed at the end come from these separate timings, not from the BENCHMARK
    // figures.
    const double engineJit = NsPerIteration(w.lua.L);
    const double bareJit = NsPerIteration(bare);

    w.lua.settings->optimize = false;
    w.lua.ReloadScripts();
    // The function pushed earlier dates from before the reload, so run has to be looked up again
    // to time the one loaded with optimize off.
    PushEngineLoop(w);
    BENCHMARK("engine module, optimize off (10^7 iterations)")
    {
        return CallLoop(w.lua.L);
    };
    const double engineInterpreted = NsPerIteration(w.lua.L);
    // The same switch the engine applies at optimisation level 0, after dropping the traces.
    luaJIT_setmode(bare, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_FLUSH);
    // Index −1 names run on top of the stack, and ALLFUNC extends the switch to functions nested
    // in it. Run must therefore still be on top here.
    luaJIT_setmode(bare, -1, LUAJIT_MODE_ALLFUNC | LUAJIT_MODE_OFF);
    const double bareInterpreted = NsPerIteration(bare);

    std::printf("x = x * a + b, ns per iteration (best of 5):\n"
                "  engine, optimize on   %6.2f   bare state, JIT on   %6.2f   ratio %.2f\n"
                "  engine, optimize off  %6.2f   bare state, JIT off  %6.2f   ratio %.2f\n",
                engineJit, bareJit, engineJit / bareJit, engineInterpreted, bareInterpreted,
                engineInterpreted / bareInterpreted);
    lua_close(bare);
}

TEST_CASE("The fixed tick's collection step over 1 MB and 10 MB of live tables", "[lua][!benchmark]")
{
    LuaWorkspace w("lua_bench_gc");
    // Each tick of a script makes about 20 KB of short-lived tables.
    w.Write("scripts/Heap.lua", "local M = {}\n"
                                "function M.fill(kb) live = {} local i = 0\n"
                                "  while collectgarbage('count') < kb do i = i + 1 live[i] = { i, i + 1, tostring(i) } end\n"
                                "  return i end\n"
                                "function M.churn() for i = 1, 256 do local t = { i, i } end end\n"
                                "return M\n");
    REQUIRE(w.Start());
    lua_State* L = w.lua.L;
    auto call = [&](const char* function, double argument) {
        lua_getfield(L, LUA_REGISTRYINDEX, "_MODULES");
        lua_getfield(L, -1, "Heap");
        lua_getfield(L, -1, function);
        lua_pushnumber(L, argument);
        REQUIRE(lua_pcall(L, 1, 0, 0) == 0);
        // The call took the function and its argument, so Heap and _MODULES remain to be dropped.
        // The argument is passed to churn too, which ignores it.
        lua_pop(L, 2);
    };

    for (const int liveKB : {1024, 10240})
    {
        call("fill", liveKB);
        // A full collection clears the previous round's table and other leftovers, so the size
        // printed next is what is really reachable, and it may differ from the requested one.
        lua_gc(L, LUA_GCCOLLECT, 0);
        std::printf("live heap %d KB, collection step per tick with 20 KB of garbage:\n", lua_gc(L, LUA_GCCOUNT, 0));
        // The budgets run from zero to 64 MB, which is more than either live heap.
        for (const int stepKB : {0, 16, 64, 256, 65536})
        {
            // Warm up into the steady state of this budget, then time ticks.
            for (int tick = 0; tick < 200; ++tick)
            {
                call("churn", 0);
                lua_gc(L, LUA_GCSTEP, stepKB);
            }
            double worst = 0, total = 0;
            const int ticks = 500;
            for (int tick = 0; tick < ticks; ++tick)
            {
                call("churn", 0);
                const auto start = std::chrono::steady_clock::now();
                lua_gc(L, LUA_GCSTEP, stepKB);
                const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
                // The mean over 500 ticks hides a lone long step: one of 500 us adds just 1 us to
                // it.
                worst = std::max(worst, spent.count());
                total += spent.count();
            }
            // Read the times together with the heap size: a budget that cannot keep up with the
            // garbage of each tick looks cheap but lets the heap grow.
            std::printf("  step %6d KB: mean %8.1f us, worst %8.1f us, heap %6d KB\n", stepKB, total / ticks, worst,
                        lua_gc(L, LUA_GCCOUNT, 0));
        }
        // Unlike the table above, this figure includes the time of churn, and it uses the engine's
        // own step size.
        BENCHMARK("engine tick step (" + std::to_string(liveKB) + " KB live)")
        {
            call("churn", 0);
            return lua_gc(L, LUA_GCSTEP, LuaSystem::gcStepSizeKB);
        };
    }
}

namespace
{
// The locals tr and comp are shared by the functions and stay nil until setup has run, so position
// and enabled fail before it. The raw loop needs the global rawLerp. Each loop returns a total
// built from its calls, so the work can be checked.
constexpr const char* kCallsModule = "local M = {}\n"
                                     "local tr, comp\n"
                                     "function M.setup()\n"
                                     "  local go = GameObject.new()\n"
                                     "  tr = go:AddComponent('Transform') comp = tr\n"
                                     "  tr:SetPosition(vector(1, 2, 3))\n"
                                     "end\n"
                                     "function M.lerp(n) local s = 0 for i = 1, n do s = s + Mathf.Lerp(0, 1, 0.5) end return s end\n"
                                     "function M.raw(n) local s = 0 for i = 1, n do s = s + rawLerp(0, 1, 0.5) end return s end\n"
                                     "function M.enabled(n) local k = 0 for i = 1, n do if not comp:IsEnabled() then k = k + 1 end end return k end\n"
                                     "function M.position(n) local s = 0 for i = 1, n do s = s + tr:GetPosition().x end return s end\n"
                                     "return M\n";
constexpr int kCalls = 1000000;

/// The plain C function beside Mathf.Lerp: reads three numbers, pushes one.
int RawLerp(lua_State* L)
{
    // There is no argument check: lua_tonumber turns a non-number into 0. What remains is the
    // stack traffic and the arithmetic, here 0 + (1 − 0) × 0.5 = 0.5.
    const lua_Number a = lua_tonumber(L, 1), b = lua_tonumber(L, 2), t = lua_tonumber(L, 3);
    lua_pushnumber(L, a + (b - a) * t);
    return 1;
}

/// The C function a bare FFI call reaches.
double BareLerp(double a, double b, double t)
{
    // The FFI side names this signature in a string that the C++ compiler cannot compare with it,
    // so the two have to change together.
    return a + (b - a) * t;
}

/// Calls function name of the module "Calls" (or of the bare state's table on top) with n.
double CallN(lua_State* L, const char* name, bool bare)
{
    // A bare state must have its module table on top, and keeps it there. The engine path looks
    // the module up on each call, so it also finds a reloaded one, and leaves nothing behind.
    if (bare)
        lua_getfield(L, -1, name);
    else
    {
        lua_getfield(L, LUA_REGISTRYINDEX, "_MODULES");
        lua_getfield(L, -1, "Calls");
        lua_getfield(L, -1, name);
        lua_replace(L, -3);
        lua_pop(L, 1);
    }
    lua_pushinteger(L, kCalls);
    REQUIRE(lua_pcall(L, 1, 1, 0) == 0);
    const double result = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return result;
}

/// Nanoseconds per call of one run.
double NsPerCall(lua_State* L, const char* name, bool bare = false)
{
    // The lookup and the lua_pcall fall inside the timed span, but their cost is spread over 10^6
    // calls.
    const auto start = std::chrono::steady_clock::now();
    CallN(L, name, bare);
    const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / kCalls;
}
} // namespace

TEST_CASE("Method calls from a module loop: fast wrappers, C closures, a plain C function, a bare FFI call",
          "[lua][!benchmark]")
{
    // Declared before the workspace, so it is destroyed after it.
    const scene_tests::RegistryScope registry;
    LuaWorkspace w("lua_bench_calls");
    w.Write("scripts/Calls.lua", kCallsModule);
    REQUIRE(w.Start());
    lua_State* L = w.lua.L;
    // Reads w.lua.L afresh instead of the local L, and has to run after Start and again after a
    // reload, because a newly run chunk begins with tr and comp at nil.
    const auto setup = [&] {
        lua_pushcfunction(w.lua.L, RawLerp);
        lua_setfield(w.lua.L, LUA_GLOBALSINDEX, "rawLerp");
        lua_getfield(w.lua.L, LUA_REGISTRYINDEX, "_MODULES");
        lua_getfield(w.lua.L, -1, "Calls");
        lua_getfield(w.lua.L, -1, "setup");
        REQUIRE(lua_pcall(w.lua.L, 0, 0, 0) == 0);
        lua_pop(w.lua.L, 2);
    };
    setup();
    REQUIRE(CallN(L, "lerp", false) == Approx(kCalls * 0.5));
    REQUIRE(CallN(L, "position", false) == Approx(kCalls * 1.0));
    // The loop counts calls that return false, so a total of kCalls means IsEnabled was false each
    // time. The position loop above adds x = 1 per call, from vector(1, 2, 3).
    REQUIRE(CallN(L, "enabled", false) == Approx(kCalls));

    lua_State* bare = luaL_newstate();
    luaL_openlibs(bare);
    REQUIRE(luaL_loadstring(bare, "local ffi, address = ...\n"
                                  "local lerp = ffi.cast('double (*)(double, double, double)', address)\n"
                                  "local M = {}\n"
                                  "function M.ffi(n) local s = 0 for i = 1, n do s = s + lerp(0, 1, 0.5) end return s end\n"
                                  "return M\n") == 0);
    // The loaded chunk waits on the stack while require runs above it. The ffi table that require
    // returns then becomes the chunk's first argument and the address its second.
    lua_getglobal(bare, "require");
    lua_pushstring(bare, "ffi");
    REQUIRE(lua_pcall(bare, 1, 1, 0) == 0);
    lua_pushlightuserdata(bare, reinterpret_cast<void*>(&BareLerp));
    REQUIRE(lua_pcall(bare, 2, 1, 0) == 0);
    // The chunk's result M is left on top, where CallN looks when bare is true.
    REQUIRE(CallN(bare, "ffi", true) == Approx(kCalls * 0.5));

    BENCHMARK("Mathf.Lerp, fast wrapper (10^6 calls)")
    {
        return CallN(L, "lerp", false);
    };
    BENCHMARK("plain lua_CFunction lerp (10^6 calls)")
    {
        return CallN(L, "raw", false);
    };
    BENCHMARK("bare FFI call (10^6 calls)")
    {
        return CallN(bare, "ffi", true);
    };

    // Interleaved runs, best of each.
    double lerp = 1e30, raw = 1e30, ffi = 1e30, enabled = 1e30, position = 1e30;
    // One run of each per round spreads slow drifts, such as a changing clock speed, over all five
    // instead of charging them to one.
    for (int round = 0; round < 7; ++round)
    {
        lerp = std::min(lerp, NsPerCall(L, "lerp"));
        raw = std::min(raw, NsPerCall(L, "raw"));
        ffi = std::min(ffi, NsPerCall(bare, "ffi", true));
        enabled = std::min(enabled, NsPerCall(L, "enabled"));
        position = std::min(position, NsPerCall(L, "position"));
    }

    w.lua.settings->optimize = false;
    w.lua.ReloadScripts();
    // Fetched again so that nothing below relies on the state pointer surviving the reload.
    L = w.lua.L;
    setup();
    REQUIRE(CallN(L, "lerp", false) == Approx(kCalls * 0.5));
    BENCHMARK("Mathf.Lerp, C closure with optimize off (10^6 calls)")
    {
        return CallN(L, "lerp", false);
    };
    double slowLerp = 1e30, slowRaw = 1e30, slowEnabled = 1e30, slowPosition = 1e30;
    // The bare FFI call is not timed again, since the engine's setting does not govern that state.
    for (int round = 0; round < 7; ++round)
    {
        slowLerp = std::min(slowLerp, NsPerCall(L, "lerp"));
        slowRaw = std::min(slowRaw, NsPerCall(L, "raw"));
        slowEnabled = std::min(slowEnabled, NsPerCall(L, "enabled"));
        slowPosition = std::min(slowPosition, NsPerCall(L, "position"));
    }
    std::printf("ns per call, best of 7 interleaved runs of 10^6:\n"
                "  optimize on:  Mathf.Lerp %6.2f  plain C function %6.2f  bare FFI %6.2f  (lerp / C %.2f)\n"
                "                comp:IsEnabled() %6.2f  tr:GetPosition() %6.2f\n"
                "  optimize off: Mathf.Lerp %6.2f  plain C function %6.2f  (lerp / C %.2f)\n"
                "                comp:IsEnabled() %6.2f  tr:GetPosition() %6.2f\n",
                lerp, raw, ffi, lerp / raw, enabled, position, slowLerp, slowRaw, slowLerp / slowRaw, slowEnabled,
                slowPosition);
    lua_close(bare);
}

TEST_CASE("One fixed tick of 1,000 script components beside 1,000 plain lua_pcall calls", "[lua][!benchmark]")
{
    LuaWorkspace w("lua_bench_components");
    // Each instance owns its sum, while Update is found through __index, so fetching it from an
    // instance involves a metatable lookup.
    w.Write("scripts/Adder.lua", "local A = {} A.__index = A\n"
                                 "function A.new() return setmetatable({ sum = 0 }, A) end\n"
                                 "function A:Update() self.sum = self.sum + 1 end\n"
                                 "return A\n");
    physics_tests::PhysicsWorkspace p;
    REQUIRE(w.Start());
    lua_State* L = w.lua.L;
    constexpr int kComponents = 1000;
    // Locals are destroyed in reverse order, so these references go before p, and p before the
    // workspace that holds the Lua state.
    std::vector<std::shared_ptr<LuaComponent>> components;
    for (int i = 0; i < kComponents; ++i)
    {
        auto go = std::make_shared<GameObject>();
        auto component = std::make_shared<LuaComponent>();
        // The lookup throws if there is no entry for Adder, so a script that did not load ends the
        // test here.
        component->script = w.lua.compiledCode.at("Adder").scriptObj;
        go->AddComponent(component);
        p.scene->AddGameObject(go);
        components.push_back(component);
    }
    // One update before any timing keeps first-tick work out of the figures.
    p.scene->Update();
    // The same instances called from a plain loop: instance.Update(instance).
    const auto plainLoop = [&] {
        for (const std::shared_ptr<LuaComponent>& component : components)
        {
            component->ref->Push(L);
            lua_getfield(L, -1, "Update");
            // The stack holds the instance, then Update; the insert moves the function below the
            // instance, which becomes its self argument. The call returns nothing, so the stack is
            // level after each component.
            lua_insert(L, -2);
            REQUIRE(lua_pcall(L, 1, 0, 0) == 0);
        }
    };
    const auto tick = [&] { p.scene->Update(); };
    BENCHMARK("scene tick of 1,000 LuaComponents")
    {
        tick();
    };
    BENCHMARK("1,000 lua_pcall instance calls")
    {
        plainLoop();
    };
    // The time is divided by kComponents, so run has to make exactly that many instance calls.
    const auto best = [](auto&& run) {
        double ns = 1e30;
        for (int round = 0; round < 50; ++round)
        {
            const auto start = std::chrono::steady_clock::now();
            run();
            const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
            ns = std::min(ns, spent.count() / kComponents);
        }
        return ns;
    };
    double component = 1e30, plain = 1e30;
    // Alternating the two lets both meet similar machine conditions; each minimum covers 5 × 50 =
    // 250 runs.
    for (int round = 0; round < 5; ++round)
    {
        component = std::min(component, best(tick));
        plain = std::min(plain, best(plainLoop));
    }
    std::printf("ns per instance call: component tick %6.1f  plain lua_pcall loop %6.1f  ratio %.2f\n", component,
                plain, component / plain);
}

TEST_CASE("Tab completion of an empty word over the whole state beside a plain walk of the globals", "[lua][!benchmark]")
{
    LuaWorkspace w("lua_bench_complete");
    REQUIRE(w.Start());
    lua_State* L = w.lua.L;
    // The state holds every reflected type; a plain walk collecting the globals' names.
    const auto walkGlobals = [L] {
        std::vector<std::string> keys;
        // A nil key starts the walk. Each lua_next takes the key and pushes the next key with its
        // value; at the end it pushes nothing, which leaves the stack level.
        lua_pushnil(L);
        while (lua_next(L, LUA_GLOBALSINDEX) != 0)
        {
            // The type is tested first because lua_tostring converts a number key in place, and
            // that would confuse the next lua_next.
            if (lua_type(L, -2) == LUA_TSTRING)
                keys.emplace_back(lua_tostring(L, -2));
            // Drops the value and keeps the key, from which lua_next continues.
            lua_pop(L, 1);
        }
        return keys;
    };
    const size_t globals = walkGlobals().size();
    std::vector<std::string> display;
    std::vector<std::string> complete;
    LuaConsole::GetAutocompletes("", display, complete);
    // Keeps the comparison below from passing on a nearly empty state.
    REQUIRE(globals > 20);
    // Holds if completing an empty word lists each string-named global exactly once.
    CHECK(display.size() == globals);
    BENCHMARK("GetAutocompletes(\"\")")
    {
        // Clearing keeps results from piling up over the runs. It also retains the vectors'
        // capacity, whereas walkGlobals grows a new vector each time.
        display.clear();
        complete.clear();
        LuaConsole::GetAutocompletes("", display, complete);
        return complete.size();
    };
    BENCHMARK("lua_next walk of the globals")
    {
        return walkGlobals().size();
    };
}
