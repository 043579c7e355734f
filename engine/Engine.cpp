#include "Engine.h"

#include <atomic>

namespace
{
// Read by log sinks on any thread, written by the Lua console on the main thread. The
// console clears it when its command ends, so nothing carries over to the next run.
std::atomic<bool> g_executingLuaConsoleCommand{false};
} // namespace

bool Engine::IsExecutingLuaConsoleCommand()
{
    return g_executingLuaConsoleCommand.load(std::memory_order_relaxed);
}

void Engine::SetExecutingLuaConsoleCommand(bool executing)
{
    g_executingLuaConsoleCommand.store(executing, std::memory_order_relaxed);
}
