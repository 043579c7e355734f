// The layer's error channel: one process-wide callback that receives every parse, emit and
// conversion error, printing to standard error until someone installs another one.
#include "qx/yaml/Yaml.h"

#include <cstdio>
#include <string>

namespace qx::yaml
{
namespace
{
// Callback and user pointer sit in one struct so that ReportError can copy them as a pair.
struct ErrorHandler
{
    ErrorCallback callback = &PrintErrorToStderr;
    void* userData = nullptr;
};

ErrorHandler& Handler()
{
    static ErrorHandler handler;
    return handler;
}

// Innermost place on this thread. Places chain through m_outer, so they must be destroyed in the
// reverse order of their creation.
thread_local ErrorPlace* t_place = nullptr;
} // namespace

ErrorPlace::ErrorPlace(std::string_view file, size_t line, std::string_view key)
    : m_file(file), m_line(line), m_key(key), m_outer(t_place)
{
    t_place = this;
}

ErrorPlace::~ErrorPlace()
{
    t_place = m_outer;
}

void SetErrorCallback(ErrorCallback callback, void* userData)
{
    // A null callback brings back the default printer and drops userData with it.
    Handler().callback = callback ? callback : &PrintErrorToStderr;
    Handler().userData = callback ? userData : nullptr;
}

void ResetErrorCallback()
{
    SetErrorCallback(nullptr, nullptr);
}

void ReportError(const ParseError& error)
{
    // Working on a copy lets the callback install another one without changing the pair used for
    // this call.
    const ErrorHandler handler = Handler();
    const ErrorPlace* place = t_place;
    // An error that already has a file or line goes out untouched; otherwise the innermost place
    // supplies both, and "bad value" under key "speed" becomes "bad value of 'speed'".
    if (!place || !error.file.empty() || error.line != 0)
    {
        handler.callback(error, handler.userData);
        return;
    }
    std::string message(error.message);
    if (!place->m_key.empty())
    {
        message += " of '";
        message += place->m_key;
        message += '\'';
    }
    ParseError placed = error;
    placed.message = message;
    placed.file = place->m_file;
    placed.line = place->m_line;
    handler.callback(placed, handler.userData);
}

void PrintErrorToStderr(const ParseError& error, void* /*userData*/)
{
    if (!error.file.empty() || error.line != 0 || error.offset != 0)
    {
        if (!error.file.empty())
            std::fprintf(stderr, "%.*s:", int(error.file.size()), error.file.data());
        std::fprintf(stderr, "%zu:", error.line);
        if (error.column != 0)
            std::fprintf(stderr, "%zu:", error.column);
        if (error.offset != 0)
            std::fprintf(stderr, " (%zuB):", error.offset);
    }
    std::fprintf(stderr, "ERROR: %.*s\n", int(error.message.size()), error.message.data());
    std::fflush(stderr);
}
} // namespace qx::yaml
