// ExternalProgram: starting outside tools with posix_spawnp and an argument vector.
// The child's standard output comes back through a close-on-exec pipe and is read in large
// chunks until it ends; the child is then waited for. Background programs are spawned directly
// in a session of their own (the engine never forks) and reaped by a waiting thread when they
// end, so they leave no zombie in the engine.

#include "core/ExternalProgram.h"

#include "core/Logging.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#ifndef POSIX_SPAWN_SETSID
#error "detached programs need POSIX_SPAWN_SETSID (glibc 2.26 or later)"
#endif

extern char** environ;

namespace ExternalProgram
{
namespace
{
// Bytes read from the child's output per read call.
constexpr size_t kReadChunkBytes = 64 * 1024;

std::string ErrorText(int error)
{
    char buffer[256];
    // The GNU strerror_r returns a pointer that may or may not be the buffer.
    return strerror_r(error, buffer, sizeof(buffer));
}

bool HasNul(std::string_view text)
{
    return text.find('\0') != std::string_view::npos;
}

// The argument vector of one run: the program name first, then every argument, then null.
// The pointers refer to appName and to the caller's strings, which outlive the spawn.
struct ArgumentVector
{
    std::string appName;
    std::vector<char*> argv;
};

bool BuildArguments(std::string_view app, const std::vector<std::string>& args, ArgumentVector& outArgs)
{
    if (app.empty())
    {
        LOG_ERROR("Cannot start a program with an empty name");
        return false;
    }
    outArgs.appName.assign(app);
    if (HasNul(app))
    {
        LOG_ERROR("Cannot start program \"%s\": its name holds a NUL character", outArgs.appName.c_str());
        return false;
    }
    outArgs.argv.clear();
    outArgs.argv.reserve(args.size() + 2);
    outArgs.argv.push_back(outArgs.appName.data());
    for (const std::string& arg : args)
    {
        if (HasNul(arg))
        {
            LOG_ERROR("Cannot start program \"%s\": an argument holds a NUL character", outArgs.appName.c_str());
            return false;
        }
        outArgs.argv.push_back(const_cast<char*>(arg.c_str()));
    }
    outArgs.argv.push_back(nullptr);
    return true;
}

// Length of the name part of "NAME=VALUE", or 0 when the entry is not of that form.
size_t EnvironmentNameLength(std::string_view entry)
{
    const size_t equals = entry.find('=');
    return equals == std::string_view::npos ? 0 : equals;
}

bool SameName(const char* entry, std::string_view name)
{
    return std::strncmp(entry, name.data(), name.size()) == 0 && entry[name.size()] == '=';
}

// The child's environment: the engine's own with the additions applied (the last addition of
// a name wins). Returns environ itself when there is nothing to add.
bool BuildEnvironment(const std::string& appName, const std::vector<std::string>& additions,
                      std::vector<char*>& outStorage, char**& outEnvironment)
{
    outEnvironment = environ;
    if (additions.empty())
        return true;

    for (const std::string& entry : additions)
    {
        if (EnvironmentNameLength(entry) == 0 || HasNul(entry))
        {
            LOG_ERROR("Cannot start program \"%s\": \"%s\" is not a NAME=VALUE environment entry",
                      appName.c_str(), entry.c_str());
            return false;
        }
    }

    outStorage.clear();
    for (char** inherited = environ; inherited && *inherited; ++inherited)
    {
        bool replaced = false;
        for (const std::string& entry : additions)
            replaced = replaced || SameName(*inherited, std::string_view(entry).substr(0, EnvironmentNameLength(entry)));
        if (!replaced)
            outStorage.push_back(*inherited);
    }
    for (size_t i = 0; i < additions.size(); ++i)
    {
        const std::string_view name = std::string_view(additions[i]).substr(0, EnvironmentNameLength(additions[i]));
        bool overriddenLater = false;
        for (size_t j = i + 1; j < additions.size(); ++j)
            overriddenLater = overriddenLater || SameName(additions[j].c_str(), name);
        if (!overriddenLater)
            outStorage.push_back(const_cast<char*>(additions[i].c_str()));
    }
    outStorage.push_back(nullptr);
    outEnvironment = outStorage.data();
    return true;
}

// Owns the spawn attributes and file actions of one start.
class SpawnSetup
{
public:
    SpawnSetup()
    {
        m_actionsReady = posix_spawn_file_actions_init(&m_actions) == 0;
        m_attributesReady = posix_spawnattr_init(&m_attributes) == 0;
    }
    ~SpawnSetup()
    {
        if (m_actionsReady)
            posix_spawn_file_actions_destroy(&m_actions);
        if (m_attributesReady)
            posix_spawnattr_destroy(&m_attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    /// Prepares the child's signal state (nothing blocked, SIGPIPE at its default), its new
    /// session when detached, and its working folder. Returns 0 or an error number.
    int Prepare(const RunOptions& options, bool detached)
    {
        if (!m_actionsReady || !m_attributesReady)
            return ENOMEM;

        sigset_t signals;
        sigemptyset(&signals);
        int error = posix_spawnattr_setsigmask(&m_attributes, &signals);
        sigaddset(&signals, SIGPIPE);
        if (error == 0)
            error = posix_spawnattr_setsigdefault(&m_attributes, &signals);
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        if (detached)
            flags |= POSIX_SPAWN_SETSID;
        if (error == 0)
            error = posix_spawnattr_setflags(&m_attributes, flags);

        if (error == 0 && !options.workingDirectory.empty())
        {
            if (HasNul(options.workingDirectory))
                return EINVAL;
            error = posix_spawn_file_actions_addchdir_np(&m_actions, options.workingDirectory.c_str());
        }
        return error;
    }

    posix_spawn_file_actions_t* Actions() { return &m_actions; }
    const posix_spawnattr_t* Attributes() const { return &m_attributes; }

private:
    posix_spawn_file_actions_t m_actions;
    posix_spawnattr_t m_attributes;
    bool m_actionsReady = false;
    bool m_attributesReady = false;
};

void CloseDescriptor(int fd)
{
    // Linux releases the descriptor even when close reports EINTR, so it is never retried.
    if (fd >= 0)
        close(fd);
}

// Moves a descriptor off 0, 1 and 2 so that redirecting the child's standard streams can never
// land on it; the result keeps close-on-exec.
int MoveAboveStandardStreams(int fd)
{
    if (fd > STDERR_FILENO)
        return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(fd);
    return moved;
}

RunResult WaitForChild(pid_t pid, const std::string& appName)
{
    int status = 0;
    pid_t waited;
    do
        waited = waitpid(pid, &status, 0);
    while (waited < 0 && errno == EINTR);

    RunResult result;
    if (waited < 0)
    {
        LOG_ERROR("Could not wait for program \"%s\": %s", appName.c_str(), ErrorText(errno).c_str());
        result.end = RunResult::End::WaitFailed;
    }
    else if (WIFEXITED(status))
    {
        result.end = RunResult::End::Exited;
        result.code = WEXITSTATUS(status);
    }
    else if (WIFSIGNALED(status))
    {
        result.end = RunResult::End::Signaled;
        result.code = WTERMSIG(status);
    }
    else
    {
        result.end = RunResult::End::WaitFailed;
    }
    return result;
}

// Starts the program with its standard output on a pipe, hands every chunk of output to
// inSink until the stream ends, then waits for the program.
template <typename Sink>
RunResult RunPiped(std::string_view app, const std::vector<std::string>& args, const RunOptions& options,
                   Sink&& inSink)
{
    ArgumentVector arguments;
    if (!BuildArguments(app, args, arguments))
        return {};
    std::vector<char*> environmentStorage;
    char** environment = nullptr;
    if (!BuildEnvironment(arguments.appName, options.environment, environmentStorage, environment))
        return {};

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
    {
        LOG_ERROR("Could not start program \"%s\": %s", arguments.appName.c_str(), ErrorText(errno).c_str());
        return {};
    }
    const int readFd = MoveAboveStandardStreams(fds[0]);
    const int writeFd = MoveAboveStandardStreams(fds[1]);

    SpawnSetup setup;
    int error = (readFd < 0 || writeFd < 0) ? EMFILE : setup.Prepare(options, false);
    if (error == 0)
        error = posix_spawn_file_actions_adddup2(setup.Actions(), writeFd, STDOUT_FILENO);
    if (error == 0)
        error = posix_spawn_file_actions_addclose(setup.Actions(), readFd);
    if (error == 0)
        error = posix_spawn_file_actions_addclose(setup.Actions(), writeFd);

    pid_t pid = -1;
    if (error == 0)
        error = posix_spawnp(&pid, arguments.appName.c_str(), setup.Actions(), setup.Attributes(),
                             arguments.argv.data(), environment);
    // Only the child writes: without this the read below would never see the end of the stream.
    CloseDescriptor(writeFd);
    if (error != 0)
    {
        CloseDescriptor(readFd);
        LOG_ERROR("Could not start program \"%s\": %s", arguments.appName.c_str(), ErrorText(error).c_str());
        return {};
    }

    char buffer[kReadChunkBytes];
    for (;;)
    {
        const ssize_t got = read(readFd, buffer, sizeof(buffer));
        if (got > 0)
        {
            inSink(buffer, static_cast<size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            LOG_ERROR("Could not read the output of program \"%s\": %s", arguments.appName.c_str(),
                      ErrorText(errno).c_str());
        break;
    }
    // Closing before the wait lets a child that still writes end on SIGPIPE instead of blocking.
    CloseDescriptor(readFd);
    return WaitForChild(pid, arguments.appName);
}
} // namespace

RunResult Run(std::string_view app, const std::vector<std::string>& args, const LineCallback& inOnLine,
              const RunOptions& options)
{
    // Bytes of a line whose end has not arrived yet; complete lines inside one chunk are handed
    // over straight from the read buffer.
    std::string pending;
    auto emit = [&inOnLine](std::string_view line) {
        if (inOnLine)
            inOnLine(line);
    };
    RunResult result = RunPiped(app, args, options, [&](const char* data, size_t size) {
        size_t start = 0;
        while (start < size)
        {
            const void* found = std::memchr(data + start, '\n', size - start);
            if (!found)
            {
                pending.append(data + start, size - start);
                break;
            }
            const size_t end = static_cast<size_t>(static_cast<const char*>(found) - data);
            if (pending.empty())
            {
                emit(std::string_view(data + start, end - start));
            }
            else
            {
                pending.append(data + start, end - start);
                emit(pending);
                pending.clear();
            }
            start = end + 1;
        }
    });
    if (!pending.empty())
        emit(pending);
    return result;
}

RunResult Run(std::string_view app, const std::vector<std::string>& args, std::string& ioText,
              const RunOptions& options)
{
    return RunPiped(app, args, options, [&ioText](const char* data, size_t size) { ioText.append(data, size); });
}

bool CallApp(std::string_view app, const std::vector<std::string>& args, const RunOptions& options)
{
    std::string text;
    const RunResult result = Run(app, args, text, options);
    if (result.end == RunResult::End::NotStarted)
        return false;
    // The log ends every line itself; one final line break of the output is that break.
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    LOG("%s", text.c_str());
    return result.Succeeded();
}

bool CallBackgroundApp(std::string_view app, const std::vector<std::string>& args, const RunOptions& options)
{
    ArgumentVector arguments;
    if (!BuildArguments(app, args, arguments))
        return false;
    std::vector<char*> environmentStorage;
    char** environment = nullptr;
    if (!BuildEnvironment(arguments.appName, options.environment, environmentStorage, environment))
        return false;

    SpawnSetup setup;
    int error = setup.Prepare(options, true);
    if (error == 0)
        error = posix_spawn_file_actions_addopen(setup.Actions(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (error == 0)
        error = posix_spawn_file_actions_addopen(setup.Actions(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (error != 0)
    {
        LOG_ERROR("Could not start program \"%s\": %s", arguments.appName.c_str(), ErrorText(error).c_str());
        return false;
    }

    // Spawned directly in a session of its own: forking this multi-threaded process to start
    // it from a copy would run code in a child that holds other threads' locks.
    pid_t program = -1;
    const int spawnError = posix_spawnp(&program, arguments.appName.c_str(), setup.Actions(), setup.Attributes(),
                                        arguments.argv.data(), environment);
    if (spawnError != 0)
    {
        LOG_ERROR("Could not start program \"%s\": %s", arguments.appName.c_str(), ErrorText(spawnError).c_str());
        return false;
    }
    // The program stays this process's child until it ends; a waiting thread of its own reaps
    // it then, so no zombie stays and the caller never waits.
    std::thread([program] {
        int status = 0;
        while (waitpid(program, &status, 0) < 0 && errno == EINTR)
        {
        }
    }).detach();
    return true;
}
} // namespace ExternalProgram
