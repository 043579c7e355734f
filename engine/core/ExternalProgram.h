#pragma once
// ExternalProgram: the one way the engine starts outside tools (the shader compiler, the
// Blender converter, a code editor). A program is started with an argument vector and never
// through a shell, so every argument reaches it as one argument whatever characters it holds.
// Run waits for the program, reading its standard output line by line; CallApp logs that
// output and reports success; CallBackgroundApp starts a detached program and returns at once.
// Standard error is not captured: it goes to the engine's own standard error.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ExternalProgram
{
/// How a run of an external program ended.
struct RunResult
{
    enum class End
    {
        NotStarted, ///< the program could not be started (missing, not executable, bad input)
        Exited,     ///< the program ended by itself; code holds its exit status
        Signaled,   ///< the program was killed; code holds the signal number
        WaitFailed, ///< the program started but its end could not be observed
    };

    End end = End::NotStarted;
    int code = 0;

    /// True when the program ended by itself with exit status 0.
    bool Succeeded() const { return end == End::Exited && code == 0; }
};

/// Optional settings of a run.
struct RunOptions
{
    /// Folder the program starts in; empty keeps the engine's current folder.
    std::string workingDirectory;
    /// "KEY=VALUE" entries added to the engine's environment for the child only (an entry
    /// replaces an inherited variable of the same name); the engine's own environment is untouched.
    std::vector<std::string> environment;
};

/// Receives one line of the program's output, without its line break.
using LineCallback = std::function<void(std::string_view line)>;

/// Runs app (looked up on PATH when it holds no '/') with args, hands each output line to
/// inOnLine in order (a last line without a line break too) and waits for the program to end.
RunResult Run(std::string_view app, const std::vector<std::string>& args, const LineCallback& inOnLine,
              const RunOptions& options = {});

/// Runs app with args and appends everything it printed on standard output to ioText unchanged.
RunResult Run(std::string_view app, const std::vector<std::string>& args, std::string& ioText,
              const RunOptions& options = {});

/// Runs app with args, waits for it, logs its whole output with one Info line, and returns
/// true only when it ended with exit status 0. A program that cannot be started logs an error.
bool CallApp(std::string_view app, const std::vector<std::string>& args, const RunOptions& options = {});

/// Starts app with args detached in its own session, standard input and output on /dev/null,
/// without waiting; the finished program leaves no zombie behind. True when it was started.
bool CallBackgroundApp(std::string_view app, const std::vector<std::string>& args,
                       const RunOptions& options = {});
} // namespace ExternalProgram
