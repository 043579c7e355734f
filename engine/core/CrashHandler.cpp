// Fatal-signal reporting through sigaction, with the call stack of Callstack.h.

#include "core/CrashHandler.h"

#include "core/Callstack.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace
{
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
constexpr int kSignalCount = static_cast<int>(sizeof(kSignals) / sizeof(kSignals[0]));

// The actions that were in place before Install, with g_previous[i] belonging to kSignals[i].
struct sigaction g_previous[kSignalCount];
bool g_installed = false;

void WriteToStderr(void* /*userData*/, const char* text, size_t size)
{
    fwrite(text, 1, size, stderr);
}

void OnFatalSignal(int signal, siginfo_t* info, void* /*context*/)
{
    // Best effort: the process is going down anyway.
    fprintf(stderr, "Fatal signal %d (%s) at address %p\n", signal, strsignal(signal), info ? info->si_addr : nullptr);
    void* frames[kMaxCallstackFrames];
    // Skipping one frame leaves out this handler, so the stack starts with the frames that led to
    // it.
    const int count = CaptureCallstack(1, frames, kMaxCallstackFrames);
    WriteCallstack(frames, count, &WriteToStderr, nullptr);
    fflush(stderr);
    // _exit runs no exit handlers or static destructors, which might touch damaged state. It does
    // not flush stdio either, hence the fflush before it.
    _exit(1);
}
} // namespace

namespace CrashHandler
{
void Install()
{
    // A second installation would save our own handler as the previous one, and Uninstall could no
    // longer restore the original.
    if (g_installed)
        return;
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_sigaction = &OnFatalSignal;
    // SA_RESETHAND restores the default action on entry, so a repeat of the same fault inside the
    // handler ends the process instead of recursing.
    action.sa_flags = SA_SIGINFO | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < kSignalCount; ++i)
        sigaction(kSignals[i], &action, &g_previous[i]);
    g_installed = true;
}

void Uninstall()
{
    if (!g_installed)
        return;
    for (int i = 0; i < kSignalCount; ++i)
        sigaction(kSignals[i], &g_previous[i], nullptr);
    g_installed = false;
}

bool IsInstalled()
{
    return g_installed;
}
} // namespace CrashHandler
