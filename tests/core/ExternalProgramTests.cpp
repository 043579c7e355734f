#include <catch2/catch.hpp>

#include "core/ExternalProgram.h"
#include "core/Logging.h"
#include "editor/Editor.h"
#include "TestLogCapture.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <pthread.h>
#include <unistd.h>

namespace
{
using ExternalProgram::RunOptions;
using ExternalProgram::RunResult;

// An empty folder of its own under the build tree's scratch folder.
struct ScratchFolder
{
    std::filesystem::path path;
    explicit ScratchFolder(const char* name)
        : path(std::filesystem::path(QX_TEST_SCRATCH_DIR) / "ExternalProgram" / name)
    {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
};

std::vector<std::string> RunLines(std::string_view app, const std::vector<std::string>& args,
                                  RunResult* outResult = nullptr, const RunOptions& options = {})
{
    std::vector<std::string> lines;
    const RunResult result =
        ExternalProgram::Run(app, args, [&lines](std::string_view line) { lines.emplace_back(line); }, options);
    if (outResult)
        *outResult = result;
    return lines;
}

// Every live or unreaped child of this process, over all of its threads.
std::set<pid_t> ChildrenOfThisProcess()
{
    std::set<pid_t> children;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    {
        std::ifstream file(task.path() / "children");
        pid_t pid = 0;
        while (file >> pid)
            children.insert(pid);
    }
    return children;
}

bool ReadWhenPresent(const std::filesystem::path& path, std::vector<std::string>& outLines)
{
    // Bounded poll: the background program renames its finished file into place.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(path))
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);)
        outLines.push_back(line);
    return true;
}
} // namespace

TEST_CASE("CallApp logs the whole output as one text after the program ended", "[core]")
{
    struct Case
    {
        const char* app;
        std::vector<std::string> args;
        const char* logged;
        bool succeeds;
    };
    const Case cases[] = {
        {"/bin/sh", {"-c", "printf 'one\\n'; printf 'two\\n'"}, "one\ntwo\n", true},
        {"/bin/sh", {"-c", "printf 'partial\\n'; exit 1"}, "partial\n", false},
        {"printf", {"%%s %%d 100%%\\n"}, "%s %d 100%\n", true},
        {"printf", {"no break"}, "no break\n", true},
        {"printf", {"kept\\n\\n"}, "kept\n\n", true},
        {"true", {}, "\n", true},
        {"false", {}, "\n", false},
        // No argument at all: echo prints just its line break, so it saw no extra argument.
        {"/bin/echo", {}, "\n", true},
    };
    for (const Case& c : cases)
    {
        CAPTURE(c.app, c.args);
        qxtest::LogCapture capture;
        CHECK(Editor::CallApp(c.app, c.args) == c.succeeds);
        REQUIRE(capture.Size() == 1);
        CHECK(capture.Lines()[0].level == LogLevel::Info);
        CHECK(capture.Lines()[0].text == c.logged);
    }
}

TEST_CASE("The run reports how the program ended", "[core]")
{
    struct Case
    {
        const char* app;
        std::vector<std::string> args;
        RunResult::End end;
        int code;
    };
    const Case cases[] = {
        {"true", {}, RunResult::End::Exited, 0},
        {"false", {}, RunResult::End::Exited, 1},
        {"/bin/sh", {"-c", "exit 42"}, RunResult::End::Exited, 42},
        {"/bin/sh", {"-c", "kill -TERM $$"}, RunResult::End::Signaled, SIGTERM},
    };
    for (const Case& c : cases)
    {
        CAPTURE(c.app, c.args);
        std::string text;
        const RunResult result = ExternalProgram::Run(c.app, c.args, text);
        CHECK(result.end == c.end);
        CHECK(result.code == c.code);
        CHECK(result.Succeeded() == (c.end == RunResult::End::Exited && c.code == 0));
        CHECK(ExternalProgram::CallApp(c.app, c.args) == result.Succeeded());
    }
}

TEST_CASE("A program that cannot be started fails with one error line", "[core]")
{
    ScratchFolder scratch("failures");
    struct Case
    {
        std::string app;
        std::vector<std::string> args;
        RunOptions options;
        std::string mentioned;
    };
    const Case cases[] = {
        {"qx-no-such-program-4711", {"arg"}, {}, "qx-no-such-program-4711"},
        {"/nonexistent/qx-tool", {}, {}, "/nonexistent/qx-tool"},
        {"/etc/passwd", {}, {}, "/etc/passwd"},
        {"", {}, {}, "empty name"},
        {"printf", {std::string("a\0b", 3)}, {}, "NUL"},
        {"true", {}, {"", {"NO_VALUE_GIVEN"}}, "NO_VALUE_GIVEN"},
        {"true", {}, {"", {"=value"}}, "=value"},
        {"true", {}, {(scratch.path / "missing").string(), {}}, "true"},
    };
    for (const Case& c : cases)
    {
        CAPTURE(c.app, c.args, c.options.environment, c.options.workingDirectory);
        {
            qxtest::LogCapture capture;
            std::string text;
            CHECK(ExternalProgram::Run(c.app, c.args, text, c.options).end == RunResult::End::NotStarted);
            CHECK(text.empty());
            REQUIRE(capture.Size() == 1);
            CHECK(capture.Lines()[0].level == LogLevel::Error);
            CHECK_THAT(capture.Lines()[0].text, Catch::Contains(c.mentioned));
        }
        {
            qxtest::LogCapture capture;
            CHECK_FALSE(ExternalProgram::CallApp(c.app, c.args, c.options));
            REQUIRE(capture.Size() == 1);
            CHECK(capture.Lines()[0].level == LogLevel::Error);
        }
        {
            qxtest::LogCapture capture;
            CHECK_FALSE(ExternalProgram::CallBackgroundApp(c.app, c.args, c.options));
            REQUIRE(capture.Size() == 1);
            CHECK(capture.Lines()[0].level == LogLevel::Error);
            CHECK_THAT(capture.Lines()[0].text, Catch::Contains(c.mentioned));
        }
    }
}

TEST_CASE("Every argument reaches the program as one argument and no shell runs", "[core]")
{
    ScratchFolder scratch("arguments");
    const std::string x = (scratch.path / "X").string();
    const std::string y = (scratch.path / "Y").string();
    const std::string z = (scratch.path / "Z").string();
    const std::vector<std::string> passed = {
        "; touch " + x,
        "$(touch " + y + ")",
        "`touch " + z + "`",
        "&& touch " + x + " | cat > " + y,
        "two  blanks",
        "'single quoted'",
        "\"double quoted\"",
        "back\\slash",
        "*",
        "$HOME",
        "",
        "--",
    };
    std::vector<std::string> args = {"%s\\n"};
    args.insert(args.end(), passed.begin(), passed.end());

    RunResult result;
    CHECK(RunLines("printf", args, &result) == passed);
    CHECK(result.Succeeded());

    std::string joined;
    for (const std::string& arg : passed)
        joined += arg + "\n";
    qxtest::LogCapture capture;
    CHECK(Editor::CallApp("printf", args));
    REQUIRE(capture.Size() == 1);
    CHECK(capture.Lines()[0].text == joined);

    for (const std::string& path : {x, y, z})
        CHECK_FALSE(std::filesystem::exists(path));
}

TEST_CASE("Long output is read to its end, line by line and in order", "[core]")
{
    constexpr int kLines = 100000;
    RunResult result;
    const std::vector<std::string> lines = RunLines("seq", {std::to_string(kLines)}, &result);
    CHECK(result.Succeeded());
    REQUIRE(lines.size() == kLines);
    int outOfOrder = 0;
    for (int i = 0; i < kLines; ++i)
        outOfOrder += lines[i] != std::to_string(i + 1) ? 1 : 0;
    CHECK(outOfOrder == 0);

    std::string expectedText;
    for (const std::string& line : lines)
        expectedText += line + "\n";
    std::string text;
    CHECK(ExternalProgram::Run("seq", {std::to_string(kLines)}, text).Succeeded());
    CHECK(text == expectedText);

    qxtest::LogCapture capture;
    CHECK(ExternalProgram::CallApp("seq", {std::to_string(kLines)}));
    REQUIRE(capture.Size() == 1);
    CHECK(capture.Lines()[0].text == expectedText);

    SECTION("a line longer than any read is handed over whole, its missing line break too")
    {
        const std::vector<std::string> one =
            RunLines("/bin/sh", {"-c", "printf 'first\\n'; head -c 3000000 /dev/zero | tr '\\0' a; printf '\\nb\\n\\nlast'"});
        REQUIRE(one.size() == 5);
        CHECK(one[0] == "first");
        CHECK(one[1] == std::string(3000000, 'a'));
        CHECK(one[2] == "b");
        CHECK(one[3].empty());
        CHECK(one[4] == "last");
    }
}

TEST_CASE("Environment additions and the working folder apply to the child only", "[core]")
{
    ScratchFolder scratch("environment");
    const char* homeBefore = std::getenv("HOME");
    const std::string home = homeBefore ? homeBefore : "";

    RunOptions options;
    options.environment = {"QX_RUNNER_VALUE=hello world; $(x)", "HOME=/qx/override", "QX_TWICE=first",
                           "QX_TWICE=second", "QX_EMPTY="};
    options.workingDirectory = scratch.path.string();
    RunResult result;
    const std::vector<std::string> lines = RunLines(
        "/bin/sh",
        {"-c", "printf '%s\\n' \"$QX_RUNNER_VALUE\" \"$HOME\" \"$QX_TWICE\" \"${QX_EMPTY-unset}\" "
               "\"$(env | grep -c -e '^HOME=' -e '^QX_TWICE=')\" \"$(pwd -P)\""},
        &result, options);
    CHECK(result.Succeeded());
    const std::vector<std::string> expected = {"hello world; $(x)", "/qx/override", "second", "", "2",
                                               std::filesystem::canonical(scratch.path).string()};
    CHECK(lines == expected);

    CHECK(std::getenv("QX_RUNNER_VALUE") == nullptr);
    CHECK(std::getenv("QX_TWICE") == nullptr);
    CHECK(std::string(std::getenv("HOME") ? std::getenv("HOME") : "") == home);

    // Without additions the child inherits the engine's environment as it is.
    CHECK(RunLines("/bin/sh", {"-c", "printf '%s\\n' \"${HOME-unset}\""}) ==
          std::vector<std::string>{homeBefore ? home : "unset"});
}

namespace
{
/// Forks of this process, counted by an atfork handler registered once.
std::atomic<int>& ForksSeen()
{
    static std::atomic<int> forks{0};
    static const bool registered = [] {
        return pthread_atfork([] { ForksSeen().fetch_add(1); }, nullptr, nullptr) == 0;
    }();
    (void)registered;
    return forks;
}

/// Polls until the set of this thread's children is the given one again (bounded).
bool ChildrenBecome(const std::set<pid_t>& expected)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ChildrenOfThisProcess() != expected)
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
} // namespace

TEST_CASE("A background program runs detached and leaves no child behind", "[core]")
{
    // This check relies on the kernel listing children per thread.
    REQUIRE(std::filesystem::exists("/proc/self/task/" + std::to_string(gettid()) + "/children"));

    ScratchFolder scratch("background");
    const std::filesystem::path report = scratch.path / "report";
    const std::set<pid_t> childrenBefore = ChildrenOfThisProcess();
    const int forksBefore = ForksSeen().load();

    qxtest::LogCapture capture;
    // The program reports its pid, where its standard input and output lead, its session and
    // its parent.
    REQUIRE(Editor::CallBackgroundApp(
        "/bin/sh", {"-c",
                    "p=$$; i=$(readlink /proc/$p/fd/0); o=$(readlink /proc/$p/fd/1); "
                    "s=$(cut -d' ' -f6 /proc/$p/stat); q=$(cut -d' ' -f4 /proc/$p/stat); echo 'discarded output'; "
                    "printf '%s\\n' \"$p\" \"$i\" \"$o\" \"$s\" \"$q\" > \"$1.tmp\" && mv \"$1.tmp\" \"$1\"",
                    "sh", report.string()}));
    CHECK(capture.Empty());
    // Started without forking this multi-threaded process: spawned directly.
    CHECK(ForksSeen().load() == forksBefore);

    std::vector<std::string> lines;
    REQUIRE(ReadWhenPresent(report, lines));
    REQUIRE(lines.size() == 5);
    const pid_t program = static_cast<pid_t>(std::stol(lines[0]));
    CHECK(program != getpid());
    CHECK(lines[1] == "/dev/null");
    CHECK(lines[2] == "/dev/null");
    CHECK(std::stol(lines[3]) != static_cast<long>(getsid(0)));
    CHECK(std::stol(lines[4]) == static_cast<long>(getpid()));
    // Reaped once it ended: no zombie stays.
    CHECK(ChildrenBecome(childrenBefore));
}
