#include "core/DefaultLogger.h"

#include <atomic>

#include <unistd.h>

namespace
{
// Read by log sinks on any thread, written by the Lua console on the main thread. The
// console clears it when its command ends, so nothing carries over to the next run.
std::atomic<bool> g_executingLuaConsoleCommand{false};
} // namespace

bool DefaultLogger::IsExecutingLuaConsoleCommand()
{
    return g_executingLuaConsoleCommand.load(std::memory_order_relaxed);
}

void DefaultLogger::SetExecutingLuaConsoleCommand(bool executing)
{
    g_executingLuaConsoleCommand.store(executing, std::memory_order_relaxed);
}

DefaultLogger::DefaultLogger(FILE* outputFile)
    : m_outputFile(outputFile)
{
}

DefaultLogger::~DefaultLogger() = default;

void DefaultLogger::Log(LogLevel level, const char* text)
{
    if (onlyShowLuaConsoleLogs && !IsExecutingLuaConsoleCommand())
        return;

    FILE* out = m_outputFile ? m_outputFile : stdout;
    if (!isatty(fileno(out)))
    {
        // A redirected log is read while the run goes on (and after a crash): no line waits
        // in the stream's buffer.
        fputs(text, out);
        fflush(out);
        return;
    }

    switch (level)
    {
    case LogLevel::Warning:
        fputs("\x1b[33m", out);
        break;
    case LogLevel::Error:
        fputs("\x1b[31m", out);
        break;
    case LogLevel::Critical:
        fputs("\x1b[1;31m\x1b[31m", out);
        break;
    default:
        break;
    }
    fputs(text, out);
    fputs("\x1b[0m", out);
}
