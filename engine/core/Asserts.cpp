#include "core/Asserts.h"

#include "core/Logging.h"

#include <atomic>

bool qx_logCallstackOnAssertions = false;

namespace
{
std::atomic<bool> g_assertionsHeadless{false};

const char* OrUnknown(const char* text)
{
    return text ? text : "?";
}
} // namespace

SDL_AssertState LogFailedAssertion(const SDL_AssertData* data, void* /*userdata*/)
{
    if (data)
        LOG_ERROR("Assert '%s' failed at file %s:%d in function '%s'.", OrUnknown(data->condition),
                  OrUnknown(data->filename), data->linenum, OrUnknown(data->function));
    else
        LOG_ERROR("Assert '%s' failed at file %s:%d in function '%s'.", "?", "?", 0, "?");

    // Breaking raises SIGTRAP, which ends a run that has no debugger attached.
    return g_assertionsHeadless.load(std::memory_order_relaxed) ? SDL_ASSERTION_IGNORE : SDL_ASSERTION_BREAK;
}

void SetAssertionsHeadless(bool headless)
{
    g_assertionsHeadless.store(headless, std::memory_order_relaxed);
}

bool AreAssertionsHeadless()
{
    return g_assertionsHeadless.load(std::memory_order_relaxed);
}

void ResetAssertionReporting()
{
    g_assertionsHeadless.store(false, std::memory_order_relaxed);
    qx_logCallstackOnAssertions = false;
}

__attribute__((noinline)) void LogRendererAssertion(const char* file, unsigned line, const char* format, va_list args)
{
    LOG_ERROR("bx assertion triggered in %s:%u", OrUnknown(file), line);
    if (format)
    {
        va_list copy;
        va_copy(copy, args);
        LogLineVArg(LogLevel::Error, format, copy);
        va_end(copy);
    }
    // Leaves out this function and the library handler that called it.
    if (qx_logCallstackOnAssertions)
    {
        LogCurrentCallstack(2);
        // Keeps this frame on the stack: a tail call would make the skip count one too many.
        asm volatile("" ::: "memory");
    }
}
