/*
 * Writes log text to the given stream, or to stdout when it is null, adding colour by level only
 * on a terminal.
 */
#include "DefaultLogger.h"

#include "Engine.h"

#include <unistd.h>

DefaultLogger::DefaultLogger(FILE* outputFile)
    : m_outputFile(outputFile)
{
}

DefaultLogger::~DefaultLogger() = default;

void DefaultLogger::Log(LogLevel level, const char* text)
{
    if (onlyShowLuaConsoleLogs && !Engine::IsExecutingLuaConsoleCommand())
        return;

    FILE* out = m_outputFile ? m_outputFile : stdout;
    if (!isatty(fileno(out)))
    {
        fputs(text, out);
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
    // Sent for uncoloured levels too; without it a colour would carry into later terminal output.
    fputs("\x1b[0m", out);
}
