#include "core/Logging.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

namespace
{
// Process-wide sink list and its lock. Function-local statics so that logging works
// during static initialisation and after every engine run, whatever the link order.
struct LogState
{
    std::mutex mutex;
    std::vector<LogHandler*> handlers;
};

LogState& GetLogState()
{
    static LogState state;
    return state;
}

LogLevel SanitizeLevel(LogLevel level)
{
    // Compared unsigned so that negative values map to Error as well.
    return static_cast<unsigned>(level) >= static_cast<unsigned>(LogLevel::Count) ? LogLevel::Error : level;
}

void LogInternal(LogLevel level, const char* text)
{
    LogState& state = GetLogState();
    std::lock_guard lock(state.mutex);
    for (LogHandler* handler : state.handlers)
        handler->Log(level, text);
}

// Lines up to this size are formatted on the stack; longer ones go to the heap so that a
// message of several megabytes cannot overflow the stack.
constexpr size_t kStackLineBytes = 2048;

void FormatAndDispatch(LogLevel level, const char* format, va_list args, bool lineBreak)
{
    level = SanitizeLevel(level);

    va_list measureArgs;
    va_copy(measureArgs, args);
    const int measured = vsnprintf(nullptr, 0, format, measureArgs);
    va_end(measureArgs);

    // A formatting error yields an empty line (or an empty text without a line break).
    const size_t length = measured < 0 ? 0 : static_cast<size_t>(measured);
    const size_t bytes = length + (lineBreak ? 2 : 1);

    char stackBuffer[kStackLineBytes];
    std::unique_ptr<char[]> heapBuffer;
    char* buffer = stackBuffer;
    if (bytes > kStackLineBytes)
    {
        heapBuffer.reset(new char[bytes]);
        buffer = heapBuffer.get();
    }

    if (measured < 0)
    {
        buffer[0] = 0;
    }
    else
    {
        va_list formatArgs;
        va_copy(formatArgs, args);
        vsnprintf(buffer, length + 1, format, formatArgs);
        va_end(formatArgs);
    }
    if (lineBreak)
    {
        buffer[length] = '\n';
        buffer[length + 1] = 0;
    }
    LogInternal(level, buffer);
}
} // namespace

void RegisterLogHandler(LogHandler* handler)
{
    LogState& state = GetLogState();
    std::lock_guard lock(state.mutex);
    state.handlers.push_back(handler);
}

void UnregisterLogHandler(LogHandler* handler)
{
    LogState& state = GetLogState();
    std::lock_guard lock(state.mutex);
    for (auto it = state.handlers.begin(); it != state.handlers.end(); ++it)
    {
        if (*it == handler)
        {
            state.handlers.erase(it);
            return;
        }
    }
}

void LogLineVArg(LogLevel level, const char* format, va_list args)
{
    FormatAndDispatch(level, format, args, true);
}

void LogVArg(LogLevel level, const char* format, va_list args)
{
    FormatAndDispatch(level, format, args, false);
}

#define QX_DEFINE_LOG_FUNCTION(name, level, lineBreak) \
    void name(const char* format, ...)                 \
    {                                                  \
        va_list args;                                  \
        va_start(args, format);                        \
        FormatAndDispatch(level, format, args, lineBreak); \
        va_end(args);                                  \
    }

QX_DEFINE_LOG_FUNCTION(LOG, LogLevel::Info, true)
QX_DEFINE_LOG_FUNCTION(LOG_WARNING, LogLevel::Warning, true)
QX_DEFINE_LOG_FUNCTION(LOG_ERROR, LogLevel::Error, true)
QX_DEFINE_LOG_FUNCTION(LOG_VERBOSE, LogLevel::Verbose, true)
QX_DEFINE_LOG_FUNCTION(LOG_NO_LINE_BREAK, LogLevel::Info, false)

#undef QX_DEFINE_LOG_FUNCTION

void LOG(LogLevel level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatAndDispatch(level, format, args, true);
    va_end(args);
}
