// The layer's error channel: one process-wide callback that receives every parse, emit and
// conversion error, printing to standard error until someone installs another one.
#include "qx/yaml/Yaml.h"

#include <cstdio>

namespace qx::yaml
{
namespace
{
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
} // namespace

void SetErrorCallback(ErrorCallback callback, void* userData)
{
    Handler().callback = callback ? callback : &PrintErrorToStderr;
    Handler().userData = callback ? userData : nullptr;
}

void ResetErrorCallback()
{
    SetErrorCallback(nullptr, nullptr);
}

void ReportError(const ParseError& error)
{
    const ErrorHandler handler = Handler();
    handler.callback(error, handler.userData);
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
