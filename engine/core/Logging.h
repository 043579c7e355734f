#pragma once
// Logging: every message of the engine, the game and the editor goes through here.
// The LOG functions format one printf-style line and hand it, with its level, to every
// registered LogHandler under one process-wide mutex; the layer itself stores nothing,
// filters nothing and writes nowhere. Sinks decide what to show (DefaultLogger writes to
// standard output, the editor keeps its own window). Any thread may log.

#include <cstdarg>

/// A string view as the precision and pointer of a "%.*s" conversion.
#define QX_VIEW_ARG(view) static_cast<int>((view).size()), (view).data()

enum class LogLevel : int
{
    Verbose = 0,
    Info = 1,
    Warning = 2,
    Error = 3,
    Critical = 4,
    Count = 5,
};

/// A sink that receives every logged line.
class LogHandler
{
public:
    virtual ~LogHandler() = default;
    /// Receives the finished text of one call (line functions end it in "\n"). Called with
    /// the logging mutex held: do not log from here and do not keep the pointer.
    virtual void Log(LogLevel level, const char* text) = 0;
};

/// Appends a sink; it receives every line logged from now on.
void RegisterLogHandler(LogHandler* handler);
/// Removes the first registered entry equal to handler; the others keep their order.
void UnregisterLogHandler(LogHandler* handler);

/// Formats and dispatches with a line break appended.
void LogLineVArg(LogLevel level, const char* format, va_list args);
/// Formats and dispatches without a line break.
void LogVArg(LogLevel level, const char* format, va_list args);

void LOG(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LOG(LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LOG_WARNING(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LOG_ERROR(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LOG_VERBOSE(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LOG_NO_LINE_BREAK(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Writes the calling thread's call stack to the log, leaving out the innermost skip frames
/// (the frame of this function itself is never reported).
void LogCurrentCallstack(int skip);
