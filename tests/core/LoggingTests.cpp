/*
 * Checks logging by what the sinks receive. LOG and its variants pass a formatted line to the
 * registered handlers, and the tests read it back from capturing sinks, from small handlers of
 * their own, or from the output of a DefaultLogger on a pseudo-terminal or a temporary file.
 * Assertion reports and call stack dumps travel the same way, so the same sinks examine them.
 * Handlers and switches are shared by the whole process, so a test that registers a sink or
 * changes a setting has to undo it before its own objects go.
 */
#include <catch2/catch.hpp>

#include "app/Engine.h"
#include "core/Asserts.h"
#include "core/Callstack.h"
#include "core/DefaultLogger.h"
#include "core/Logging.h"
#include "TestLogCapture.h"

#include <SDL.h>

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <latch>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using LogLine = qxtest::LogCapture::Line;

// Every captured text in order, run together.
std::string Joined(const qxtest::LogCapture& capture)
{
    std::string all;
    for (const LogLine& line : capture.Lines())
        all += line.text;
    return all;
}

// Hands its arguments straight to LogVArg, which adds no line break, so even a completely empty
// text can be sent to the sinks.
void LogNoBreak(LogLevel level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogVArg(level, format, args);
    va_end(args);
}
} // namespace

TEST_CASE("Log lines are formatted once and reach every sink in order", "[core]")
{
    qxtest::LogCapture first;
    qxtest::LogCapture second;

    LOG("a%db", 5);
    LOG_NO_LINE_BREAK("x");
    LOG("%s", "");
    LogNoBreak(LogLevel::Warning, "%s", "");

    // LOG ends the text with a line break and LOG_NO_LINE_BREAK does not. An empty text is still
    // delivered: as "\n" through LOG, and as "" through LogVArg.
    const std::vector<LogLine> expected = {
        {LogLevel::Info, "a5b\n"}, {LogLevel::Info, "x"}, {LogLevel::Info, "\n"}, {LogLevel::Warning, ""}};
    CHECK(first.Lines() == expected);
    CHECK(second.Lines() == expected);
}

TEST_CASE("Levels outside the enumeration arrive as Error", "[core]")
{
    qxtest::LogCapture capture;
    // Values above the enumeration, Count itself and a negative value must all become Error, while
    // the real level Critical has to pass unchanged.
    LOG(static_cast<LogLevel>(7), "seven");
    LOG(LogLevel::Count, "count");
    LOG(static_cast<LogLevel>(-1), "negative");
    LOG(LogLevel::Critical, "critical");
    REQUIRE(capture.Size() == 4);
    CHECK(capture.Lines()[0].level == LogLevel::Error);
    CHECK(capture.Lines()[1].level == LogLevel::Error);
    CHECK(capture.Lines()[2].level == LogLevel::Error);
    CHECK(capture.Lines()[3].level == LogLevel::Critical);
}

TEST_CASE("A line longer than the stack buffer arrives whole", "[core]")
{
    qxtest::LogCapture capture;
    // At 4 MiB the text must also keep the line break that LOG puts after it, which a cut at the
    // end would lose first.
    const std::string big(4 * 1024 * 1024, 'q');
    LOG_WARNING("%s", big.c_str());
    REQUIRE(capture.Size() == 1);
    CHECK(capture.Lines()[0].level == LogLevel::Warning);
    CHECK(capture.Lines()[0].text == big + "\n");
}

TEST_CASE("A line whose formatting fails arrives empty", "[core]")
{
    qxtest::LogCapture capture;
    // In the C locale a non-ASCII wide character cannot be converted: vsnprintf reports -1.
    LOG("%ls", L"\u00e9t\u00e9");
    REQUIRE(capture.Size() == 1);
    // Only the formatted part is lost: the line break is still added, so the sinks get "\n" and
    // not a missing line.
    CHECK(capture.Lines()[0].text == "\n");
}

TEST_CASE("Unregistering removes the first equal entry and keeps the order of the rest", "[core]")
{
    // Each sink appends its name to one shared record, so the record shows the dispatch order.
    struct NamedSink : LogHandler
    {
        std::string* record = nullptr;
        char name = '?';
        void Log(LogLevel, const char*) override { record->push_back(name); }
    };
    std::string record;
    // These sinks are registered by address and by hand, so both must be unregistered before they
    // go out of scope.
    NamedSink a, b;
    a.record = b.record = &record;
    a.name = 'a';
    b.name = 'b';

    RegisterLogHandler(&a);
    RegisterLogHandler(&b);
    // Registering a sink a second time is allowed and makes it receive each line twice, hence
    // "aba".
    RegisterLogHandler(&a);
    LOG("one");
    CHECK(record == "aba");

    record.clear();
    // From a, b, a the first entry goes and b, a remain. Removing the last one instead would
    // record "ab".
    UnregisterLogHandler(&a);
    LOG("two");
    CHECK(record == "ba");

    record.clear();
    UnregisterLogHandler(&a);
    UnregisterLogHandler(&a); // not registered any more: nothing happens
    LOG("three");
    CHECK(record == "b");

    UnregisterLogHandler(&b);
    record.clear();
    LOG("four");
    CHECK(record.empty());
}

TEST_CASE("Lines logged from eight threads at once never interleave", "[core]")
{
    // Writes one byte at a time, yielding in between, with no lock of its own: only the
    // logging mutex keeps the lines of different threads apart.
    struct ByteWiseSink : LogHandler
    {
        std::string received;
        void Log(LogLevel, const char* text) override
        {
            for (const char* c = text; *c; ++c)
            {
                received.push_back(*c);
                std::this_thread::yield();
            }
        }
    };

    constexpr int kThreads = 8;
    constexpr int kLinesPerThread = 150;
    // Neither sink locks its string, so a dispatch outside the logging mutex could mix bytes of
    // two lines or corrupt the string itself.
    ByteWiseSink first, second;
    RegisterLogHandler(&first);
    RegisterLogHandler(&second);

    // Holds the threads back until all eight have started, so that they really compete; otherwise
    // an early thread could finish before the next one exists.
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        // The thread number is captured by value because the loop changes it. The latch is
        // captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([t, &start]() {
            start.arrive_and_wait();
            for (int i = 0; i < kLinesPerThread; ++i)
                LOG("thread %d line %03d payload-%d-%d", t, i, t * 1000 + i, t);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Unregistering after the joins means nothing from these threads is still being written when
    // the strings are read below.
    UnregisterLogHandler(&first);
    UnregisterLogHandler(&second);

    std::map<std::string, int> expected;
    for (int t = 0; t < kThreads; ++t)
    {
        for (int i = 0; i < kLinesPerThread; ++i)
        {
            char line[96];
            std::snprintf(line, sizeof(line), "thread %d line %03d payload-%d-%d", t, i, t * 1000 + i, t);
            // The thread number and index make each of the 1,200 lines unique, so a count of
            // exactly one also exposes lost and repeated lines, not just mixed ones.
            expected[line] = 1;
        }
    }

    std::map<std::string, int> seen;
    size_t begin = 0;
    while (begin < first.received.size())
    {
        // Text after the last line break would be an unfinished line, and it fails here before end
        // is used as a position.
        const size_t end = first.received.find('\n', begin);
        REQUIRE(end != std::string::npos);
        seen[first.received.substr(begin, end - begin)]++;
        begin = end + 1;
    }
    CHECK(seen == expected);
    // Every sink sees the lines in the same order.
    CHECK(first.received == second.received);
}

// ---------------------------------------------------------------------------------------------
// DefaultLogger

namespace
{
// A pseudo-terminal in raw mode: what is written to the terminal side arrives unchanged.
struct PseudoTerminal
{
    int controller = -1;
    FILE* terminal = nullptr;

    // Leaves terminal null when the pair or the stream cannot be opened; the test checks this
    // before it uses the object.
    PseudoTerminal()
    {
        int device = -1;
        if (openpty(&controller, &device, nullptr, nullptr, nullptr) != 0)
            return;
        termios settings{};
        tcgetattr(device, &settings);
        // Without raw mode the terminal would usually turn "\n" into "\r\n" on output, and the
        // exact comparisons would fail.
        cfmakeraw(&settings);
        tcsetattr(device, TCSANOW, &settings);
        // The stream takes over the device descriptor, so fclose in the destructor closes both,
        // and only the controller needs its own close.
        terminal = fdopen(device, "w");
    }
    ~PseudoTerminal()
    {
        if (terminal)
            fclose(terminal);
        if (controller >= 0)
            close(controller);
    }

    // Flushes the terminal side and reads what arrived, until size bytes or a bounded wait.
    std::string Read(size_t size)
    {
        // The colour reset follows the line break, so a line-buffered stream could still be
        // holding it back.
        fflush(terminal);
        std::string received;
        char chunk[256];
        while (received.size() < size)
        {
            pollfd ready{controller, POLLIN, 0};
            // The two seconds apply to each wait, not to the whole read. Missing bytes thus end in
            // a shorter string and a failed comparison rather than a hang.
            if (poll(&ready, 1, 2000) <= 0)
                break;
            // Takes up to a whole chunk, even beyond the requested size, so surplus bytes that are
            // already waiting show up in the comparison too.
            const ssize_t got = read(controller, chunk, sizeof(chunk));
            if (got <= 0)
                break;
            received.append(chunk, static_cast<size_t>(got));
        }
        return received;
    }
};

std::string ReadAll(FILE* file)
{
    fflush(file);
    // A stream open for both directions needs a flush or a reposition between writing and reading;
    // rewinding also makes the text start at the first line.
    rewind(file);
    std::string text;
    char chunk[256];
    size_t got = 0;
    while ((got = fread(chunk, 1, sizeof(chunk), file)) > 0)
        text.append(chunk, got);
    return text;
}
} // namespace

TEST_CASE("DefaultLogger colours lines by level on a terminal", "[core]")
{
    struct Case
    {
        LogLevel level;
        const char* expected;
    };
    // The reset code comes after the line break at every level. Critical sends bold red and then
    // the plain red of Error, and the unknown level 9 is shown like Error.
    const Case cases[] = {
        {LogLevel::Verbose, "line\n\x1b[0m"},
        {LogLevel::Info, "line\n\x1b[0m"},
        {LogLevel::Warning, "\x1b[33mline\n\x1b[0m"},
        {LogLevel::Error, "\x1b[31mline\n\x1b[0m"},
        {LogLevel::Critical, "\x1b[1;31m\x1b[31mline\n\x1b[0m"},
        {static_cast<LogLevel>(9), "\x1b[31mline\n\x1b[0m"},
    };

    for (const Case& c : cases)
    {
        // A fresh terminal for each level keeps bytes left over from one case out of the next.
        PseudoTerminal pty;
        REQUIRE(pty.terminal);
        DefaultLogger logger(pty.terminal);
        RegisterLogHandler(&logger);
        LOG(c.level, "line");
        // The logger is destroyed at the end of this pass, so it must leave the handler list
        // first.
        UnregisterLogHandler(&logger);

        const std::string expected = c.expected;
        CAPTURE(static_cast<int>(c.level));
        CHECK(pty.Read(expected.size()) == expected);
    }
}

TEST_CASE("DefaultLogger writes bare lines when its output is not a terminal", "[core]")
{
    FILE* file = tmpfile();
    REQUIRE(file);
    {
        // The inner block ends the logger's life before the file it writes to is read and closed.
        DefaultLogger logger(file);
        RegisterLogHandler(&logger);
        LOG(LogLevel::Critical, "critical %d", 1);
        LOG_ERROR("error");
        LOG_WARNING("warning");
        // Sent without a line break, so the expected text ends in "info" with nothing after it.
        LOG_NO_LINE_BREAK("info");
        UnregisterLogHandler(&logger);
    }
    CHECK(ReadAll(file) == "critical 1\nerror\nwarning\ninfo");
    fclose(file);
}

TEST_CASE("DefaultLogger can show only the lines of Lua console commands", "[core]")
{
    // Catch2 runs the whole test case once for each value, with a new file, capture and logger
    // each time.
    const bool onlyLuaConsole = GENERATE(false, true);
    FILE* file = tmpfile();
    REQUIRE(file);
    qxtest::LogCapture capture;
    {
        DefaultLogger logger(file);
        logger.onlyShowLuaConsoleLogs = onlyLuaConsole;
        RegisterLogHandler(&logger);
        LOG("before");
        // The flag is set through a static function and not on the logger, so it has to be cleared
        // again for the lines that follow, here and in later tests.
        Engine::SetExecutingLuaConsoleCommand(true);
        LOG("console");
        Engine::SetExecutingLuaConsoleCommand(false);
        LOG("after");
        UnregisterLogHandler(&logger);
    }
    CHECK(ReadAll(file) == (onlyLuaConsole ? "console\n" : "before\nconsole\nafter\n"));
    // Other sinks are not filtered.
    CHECK(Joined(capture) == "before\nconsole\nafter\n");
    fclose(file);
}

// ---------------------------------------------------------------------------------------------
// Assertion reporting

namespace
{
// Puts the process-wide assertion switches back however a test ends.
struct AssertionSettingsReset
{
    ~AssertionSettingsReset() { ResetAssertionReporting(); }
};
} // namespace

TEST_CASE("A failed SDL assertion is logged and breaks unless the run is headless", "[core]")
{
    AssertionSettingsReset reset;
    const bool headless = GENERATE(false, true);
    SetAssertionsHeadless(headless);

    SDL_AssertData data{};
    data.condition = "count == 3";
    data.filename = "Scene.cpp";
    data.linenum = 42;
    data.function = "Scene::Update";

    qxtest::LogCapture capture;
    // The handler is called directly, so its answer is only a returned value: SDL is not there to
    // act on a break.
    const SDL_AssertState answer = LogFailedAssertion(&data, nullptr);
    CHECK(answer == (headless ? SDL_ASSERTION_IGNORE : SDL_ASSERTION_BREAK));
    REQUIRE(capture.Size() == 1);
    CHECK(capture.Lines()[0].level == LogLevel::Error);
    CHECK(capture.Lines()[0].text ==
          "Assert 'count == 3' failed at file Scene.cpp:42 in function 'Scene::Update'.\n");
}

TEST_CASE("A failed SDL assertion with missing data is still reported", "[core]")
{
    AssertionSettingsReset reset;
    qxtest::LogCapture capture;
    // All fields are zero or null: the null texts must print as "?" and the line as 0. A null
    // record has to give the same line.
    SDL_AssertData empty{};
    CHECK(LogFailedAssertion(&empty, nullptr) == SDL_ASSERTION_BREAK);
    CHECK(LogFailedAssertion(nullptr, nullptr) == SDL_ASSERTION_BREAK);
    REQUIRE(capture.Size() == 2);
    CHECK(capture.Lines()[0].text == "Assert '?' failed at file ?:0 in function '?'.\n");
    CHECK(capture.Lines()[1].text == capture.Lines()[0].text);
}

TEST_CASE("Headless SDL assertions are logged each time and execution carries on", "[core]")
{
    AssertionSettingsReset reset;
    SetAssertionsHeadless(true);
    SDL_AssertionHandler previousHandler = SDL_GetAssertionHandler(nullptr);
    SDL_SetAssertionHandler(LogFailedAssertion, nullptr);

    qxtest::LogCapture capture;
    int passed = 0;
    // The second pass shows that the answer is a plain ignore. After an "always ignore" SDL would
    // skip the handler for this site and only one line would arrive.
    for (int i = 0; i < 2; ++i)
    {
        SDL_assert_always(i < 0); // a break here would stop the test run with SIGTRAP
        ++passed;
    }
    SDL_SetAssertionHandler(previousHandler, nullptr);
    // Clears SDL's own list of failed assertions, so these deliberate failures do not stay in its
    // report.
    SDL_ResetAssertionReport();

    CHECK(passed == 2);
    REQUIRE(capture.Size() == 2);
    CHECK(capture.Lines()[0].level == LogLevel::Error);
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    // The path and line depend on the build and are not compared in full.
    CHECK(capture.Lines()[0].text.rfind("Assert 'i < 0' failed at file ", 0) == 0);
    CHECK(capture.Lines()[0].text.find("LoggingTests.cpp") != std::string::npos);
    CHECK(capture.Lines()[1].text == capture.Lines()[0].text);
}

namespace
{
// Stands in for a renderer library's assertion handler, which hands over a va_list.
__attribute__((noinline)) void RendererLibraryHandler(const char* file, unsigned line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogRendererAssertion(file, line, format, args);
    va_end(args);
    asm volatile("" ::: "memory");
}

// The dump has to name this function, so it is neither inlined nor left by a tail call.
__attribute__((noinline)) void RendererAssertionSite()
{
    RendererLibraryHandler("gfx/Device.cpp", 77, "invalid handle %d", 7);
    asm volatile("" ::: "memory");
}
} // namespace

TEST_CASE("Renderer assertions log location, message and, when asked, the call stack", "[core]")
{
    AssertionSettingsReset reset;
    const bool withCallstack = GENERATE(false, true);
    qx_logCallstackOnAssertions = withCallstack;

    qxtest::LogCapture capture;
    RendererAssertionSite();

    const std::vector<LogLine> lines = capture.Lines();
    // The location and the message come first as two Error lines; a call stack, if there is one,
    // follows as Info lines from index 2.
    REQUIRE(lines.size() >= 2);
    CHECK(lines[0] == LogLine{LogLevel::Error, "bx assertion triggered in gfx/Device.cpp:77\n"});
    CHECK(lines[1] == LogLine{LogLevel::Error, "invalid handle 7\n"});
    if (!withCallstack)
    {
        CHECK(lines.size() == 2);
        return;
    }
    std::string dump;
    for (size_t i = 2; i < lines.size(); ++i)
    {
        CHECK(lines[i].level == LogLevel::Info);
        dump += lines[i].text;
    }
    CAPTURE(dump);
    CHECK(dump.rfind("Call stack (", 0) == 0);
    // The dump starts at the assertion's site, above the reporting functions.
    CHECK(dump.find("RendererAssertionSite") != std::string::npos);
    CHECK(dump.find("RendererLibraryHandler") == std::string::npos);
    CHECK(dump.find("LogRendererAssertion") == std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Call stacks

namespace
{
// The skip count is relative to the caller of LogCurrentCallstack, so with 0 this function is
// frame #0 and with 1 it is left out.
__attribute__((noinline)) void CallstackInnerProbe(int skip)
{
    LogCurrentCallstack(skip);
    asm volatile("" ::: "memory"); // no tail call: this frame must stay on the stack
}

__attribute__((noinline)) void CallstackOuterProbe(int skip)
{
    CallstackInnerProbe(skip);
    asm volatile("" ::: "memory");
}

__attribute__((noinline)) int CaptureFromProbe(int skip, void** frames, int maxFrames)
{
    const int count = CaptureCallstack(skip, frames, maxFrames);
    asm volatile("" ::: "memory");
    // Returning the count from a variable after the barrier keeps the capture from becoming a tail
    // call, which would remove this frame.
    return count;
}
} // namespace

TEST_CASE("LogCurrentCallstack writes the calling frames in order, one Info line each", "[core]")
{
    qxtest::LogCapture capture;
    CallstackOuterProbe(0);

    const std::vector<LogLine> lines = capture.Lines();
    // One heading and the two probe frames are the least there can be. Frame #n stands at index n
    // + 1.
    REQUIRE(lines.size() >= 3);
    std::string dump;
    for (const auto& line : lines)
    {
        CHECK(line.level == LogLevel::Info);
        CHECK(line.text.back() == '\n');
        dump += line.text;
    }
    CAPTURE(dump);
    CHECK(dump.rfind("Call stack (", 0) == 0);
    CHECK(lines[1].text.find("CallstackInnerProbe") != std::string::npos);
    CHECK(lines[1].text.find("  #0 0x") == 0);
    CHECK(lines[2].text.find("CallstackOuterProbe") != std::string::npos);
    // Source positions come from the debug information of this file.
    CHECK(lines[1].text.find("LoggingTests.cpp:") != std::string::npos);
    CHECK(dump.find("LogCurrentCallstack") == std::string::npos);
}

TEST_CASE("LogCurrentCallstack leaves out the innermost skip frames", "[core]")
{
    qxtest::LogCapture capture;
    CallstackOuterProbe(1);
    const std::string dump = Joined(capture);
    CAPTURE(dump);
    CHECK(dump.find("CallstackInnerProbe") == std::string::npos);
    REQUIRE(capture.Size() >= 2);
    // Numbering starts after the skipped frames, so the outer probe now takes the place right
    // below the heading.
    CHECK(capture.Lines()[1].text.find("CallstackOuterProbe") != std::string::npos);
}

TEST_CASE("CaptureCallstack keeps to its limits and FormatCallstack survives bad frames", "[core]")
{
    void* frames[kMaxCallstackFrames];

    const int all = CaptureFromProbe(0, frames, kMaxCallstackFrames);
    REQUIRE(all >= 2);
    // Formatting a single frame shows which one is innermost: the caller of CaptureCallstack, not
    // the function itself.
    CHECK(FormatCallstack(frames, 1).find("CaptureFromProbe") != std::string::npos);

    // A negative skip counts as none.
    void* negative[4];
    REQUIRE(CaptureFromProbe(-5, negative, 4) >= 1);
    CHECK(FormatCallstack(negative, 1).find("CaptureFromProbe") != std::string::npos);

    void* two[2];
    // The stack is known to hold at least two frames, so a limit of 2 must be filled exactly. No
    // room or no array gives 0.
    CHECK(CaptureFromProbe(0, two, 2) == 2);
    CHECK(CaptureFromProbe(0, two, 0) == 0);
    CHECK(CaptureFromProbe(0, nullptr, 2) == 0);
    // Skipping more frames than there are leaves none.
    CHECK(CaptureFromProbe(all + 10, frames, kMaxCallstackFrames) == 0);

    // Without an array the given count of 3 is disregarded and the heading reports 0 frames.
    CHECK(FormatCallstack(nullptr, 3) == "Call stack (0 frames):\n");
    void* bogus[] = {reinterpret_cast<void*>(0x1), nullptr};
    const std::string text = FormatCallstack(bogus, 2);
    CHECK(text.find("Call stack (2 frames):\n  #0 0x0000000000000001 ??\n") == 0);
    CHECK(text.find("  #1 0x0000000000000000 ??\n") != std::string::npos);
}
