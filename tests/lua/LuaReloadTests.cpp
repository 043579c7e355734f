// Reloads (F7 and changed scripts), the garbage-collection step of the fixed tick, and the
// Lua state across engine lifetimes.

#include "LuaTestSupport.h"

#include "app/EngineTestSupport.h"
#include "input/Input.h"
#include "lua/LuaConsole.h"
#include "lua/LuaReflect.h"
#include "scene/GameObject.h"

using namespace lua_test;

namespace
{
/// Holds F7 down in the fixed-update copy of the input while it lives.
struct F7Pressed
{
    F7Pressed() { Input::FixedState().justPressed[SDL_SCANCODE_F7] = true; }
    ~F7Pressed() { Input::FixedState().justPressed[SDL_SCANCODE_F7] = false; }
};
} // namespace

TEST_CASE("F7 and a changed script in one tick reload once, rebuilding every module", "[lua]")
{
    LuaWorkspace w("lua_reload");
    w.Write("scripts/Top.lua", "print('Top ran')\n_G.mark = 'set by a script'\nreturn {}\n");
    w.Write("scripts/deep/down/Deep.lua", "print('Deep ran')\nreturn { deep = true }\n");
    REQUIRE(w.Start());
    CHECK(w.log.CountExact("Deep ran") == 1);
    CHECK(w.Eval("return mark, require('Deep').deep") == "set by a script true");
    lua_pushstring(w.lua.L, "set by the console");
    lua_setglobal(w.lua.L, "consoleMark");

    std::vector<std::string> order;
    w.lua.onBeforeScriptsReloading.Subscribe([&] { order.push_back("before"); });
    w.lua.onAfterScriptsReloading.Subscribe([&] { order.push_back("after, first subscribed"); });
    w.lua.onAfterScriptsReloading.Subscribe([&] { order.push_back("after, second subscribed"); });

    // Nothing happens in a tick without either.
    w.lua.Update();
    CHECK(order.empty());

    w.Write("scripts/Top.lua", "print('Top ran again')\nreturn {}\n");
    w.FireFileChanged("scripts/Top.lua");
    CHECK(w.lua.needToReloadScripts);
    {
        F7Pressed f7;
        w.lua.Update();
    }
    CHECK(w.log.CountExact("Reloading Lua scripts") == 1);
    CHECK(order == std::vector<std::string>{"before", "after, second subscribed", "after, first subscribed"});
    CHECK_FALSE(w.lua.needToReloadScripts);
    CHECK(w.lua.L != nullptr);

    // Everything of the old state is gone; the sub-folder module was imported and ran again.
    CHECK(w.Eval("return mark, consoleMark") == "nil nil");
    CHECK(w.log.CountExact("Top ran again") == 1);
    CHECK(w.log.CountExact("Deep ran") == 2);
    CHECK(w.Eval("return require('Deep').deep") == "true");
    CHECK(w.lua.compiledCode.at("Deep").assetPath == "scripts/deep/down/Deep.lua");
    CHECK(w.log.Count(LogLevel::Error) == 0);

    // The new state's imports listen again: one subscription per imported file.
    CHECK(w.lua.fileListenerHandles.size() == 2);
    w.FireFileChanged("scripts/deep/down/Deep.lua");
    CHECK(w.lua.needToReloadScripts);
    w.lua.Update();
    CHECK(w.log.CountExact("Reloading Lua scripts") == 2);
    CHECK(w.log.CountExact("Deep ran") == 3);
}

TEST_CASE("A reload without modules still rebuilds the state and invokes both events", "[lua]")
{
    LuaWorkspace w("lua_reload_empty");
    REQUIRE(w.Start());
    lua_pushboolean(w.lua.L, 1);
    lua_setglobal(w.lua.L, "leftover");
    int before = 0, after = 0;
    w.lua.onBeforeScriptsReloading.Subscribe([&] { ++before; });
    w.lua.onAfterScriptsReloading.Subscribe([&] { ++after; });
    F7Pressed f7;
    w.lua.Update();
    CHECK(before == 1);
    CHECK(after == 1);
    CHECK(w.Eval("return leftover") == "nil");
    CHECK(w.log.CountExact("Reloading Lua scripts") == 1);
}

TEST_CASE("The fixed tick's collection step keeps garbage bounded and survives failing finalizers", "[lua]")
{
    LuaWorkspace w("lua_gc_step");
    w.Write("scripts/Churn.lua", "local M = {}\nfunction M.tick() for i = 1, 200 do local t = { i, i } end end\n"
                                 "return M\n");
    REQUIRE(w.Start());
    lua_State* L = w.lua.L;
    lua_gc(L, LUA_GCCOLLECT, 0);
    const int baseKB = lua_gc(L, LUA_GCCOUNT, 0);
    for (int tick = 0; tick < 600; ++tick)
    {
        REQUIRE(w.Eval("require('Churn').tick()").empty());
        w.lua.Update();
    }
    // Stepped every tick, the heap stays within a few cycles' worth of garbage.
    CHECK(lua_gc(L, LUA_GCCOUNT, 0) < baseKB + 4096);

    // A finalizer that raises during the step is logged, not fatal.
    REQUIRE(w.Eval("local p = newproxy(true) getmetatable(p).__gc = function() error('finalizer failed') end p = nil")
                .empty());
    for (int tick = 0; tick < 2000 && w.log.Count(LogLevel::Error, "finalizer failed") == 0; ++tick)
        w.lua.Update();
    CHECK(w.log.Count(LogLevel::Error, "finalizer failed") == 1);
    CHECK(w.log.Count(LogLevel::Error, "Lua garbage collection failed") == 1);
    CHECK(w.Eval("return 1") == "1");
}

TEST_CASE("Once a cycle finished, ticks that allocated nothing skip the step; a released engine object still goes",
          "[lua]")
{
    LuaWorkspace w("lua_gc_idle");
    REQUIRE(w.Start());
    lua_State* L = w.lua.L;
    auto object = std::make_shared<GameObject>();
    const std::weak_ptr<GameObject> watch = object;
    LuaReflect::Push(L, object);
    lua_setglobal(L, "held");
    for (int tick = 0; tick < 2000 && !w.lua.gcCycleFinished; ++tick)
        w.lua.Update();
    REQUIRE(w.lua.gcCycleFinished);
    // An idle tick leaves the finished cycle alone.
    w.lua.Update();
    CHECK(w.lua.gcCycleFinished);

    // The engine lets go and Lua drops its last reference without allocating: the cache sweep
    // makes the userdata garbage, and the steps that follow finalise it.
    object.reset();
    lua_pushnil(L);
    lua_setglobal(L, "held");
    for (int tick = 0; tick < 2000 && !watch.expired(); ++tick)
        w.lua.Update();
    CHECK(watch.expired());
}

TEST_CASE("Two engine lifetimes build and close two Lua states; an engine without scripts logs no Lua error", "[lua]")
{
    using namespace engine_tests;
    ScratchWorkingFolder folder("lua-lifetimes");
    // The engine's own assets, as the game mounts them: the Lua settings come from there.
    folder.WriteFile("config.yaml", std::string("headless: true\nonlyLuaConsoleLogs: true\nenableSettingsSave: false\n"
                                                "mountAssets: [") + QX_TEST_ENGINE_ROOT + "/assets]\n");
    for (int run = 0; run < 2; ++run)
    {
        INFO("run " << run);
        qxtest::LogCapture log;
        EngineRun engine;
        REQUIRE(engine.Initialize());
        LuaSystem* lua = LuaSystem::Get();
        REQUIRE(lua != nullptr);
        REQUIRE(lua->L != nullptr);
        CHECK(lua->compiledCode.empty());
        CHECK(lua->GetRawGlobalObjects().size() > 10);
        // Each run starts the console's reader thread afresh, and a line handed over to the
        // console runs at the next tick.
        LuaConsoleInternal* console = LuaConsoleInternal::Get();
        REQUIRE(console != nullptr);
        CHECK(LuaConsoleInternal::consoleReaderThread.joinable());
        CHECK_FALSE(LuaConsoleInternal::stopConsoleThread);
        {
            std::lock_guard<std::mutex> lock(LuaConsoleInternal::m);
            console->consoleMessagesBuffer.push_back("print('queued ' .. 6 * 7)");
            ++LuaConsoleInternal::consoleMessagesUnprocessed;
        }
        engine.Tick(true);
        engine.Tick(true);
        CHECK(log.CountExact("queued 42") == 1);
        CHECK(lua->L != nullptr);
        engine.Terminate();
        CHECK(LuaSystem::Get() == nullptr);
        CHECK(LuaConsoleInternal::Get() == nullptr);
        CHECK_FALSE(LuaConsoleInternal::consoleReaderThread.joinable());
        CHECK(LuaConsoleInternal::stopConsoleThread);
        for (const char* topic : {"Lua", "lua", "module", "script"})
        {
            INFO(topic);
            CHECK(log.Count(LogLevel::Error, topic) == 0);
        }
        CHECK(log.Count(LogLevel::Critical) == 0);
    }
}
