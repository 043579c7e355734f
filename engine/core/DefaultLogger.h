#pragma once
// DefaultLogger: the console sink the engine registers for the length of one run. It writes
// every line to standard output, coloured by level when the output is a terminal and bare
// (and flushed line by line) when it is redirected, and can be told to show only what the
// Lua console prints.

#include "core/Logging.h"

#include <cstdio>

/// Log sink writing to standard output (or another stream given for tests and tools).
class DefaultLogger : public LogHandler
{
public:
    /// Show only the lines logged while a Lua console command runs.
    bool onlyShowLuaConsoleLogs = false;

    DefaultLogger() = default;
    /// Writes to outputFile instead of standard output; null means standard output.
    explicit DefaultLogger(FILE* outputFile);
    ~DefaultLogger() override;

    /// Writes one line, with a colour prefix and a reset when the output is a terminal.
    void Log(LogLevel level, const char* text) override;

    /// True while the Lua console executes a command (read by sinks on any thread).
    static bool IsExecutingLuaConsoleCommand();
    /// Called by the Lua console around each command it executes.
    static void SetExecutingLuaConsoleCommand(bool executing);

    /// Redirects the sink; null means standard output. Not to be called while lines are logged.
    void SetOutputFile(FILE* outputFile) { m_outputFile = outputFile; }

private:
    FILE* m_outputFile = nullptr;
};
