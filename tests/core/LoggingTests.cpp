#include <catch2/catch.hpp>

#include "Logging.h"

#include <string>
#include <utility>
#include <vector>

namespace
{
struct CapturingHandler : LogHandler
{
    std::vector<std::pair<LogLevel, std::string>> lines;
    void Log(LogLevel level, const char* text) override { lines.emplace_back(level, text); }
};

// Registers a capturing sink for the lifetime of a test, removed on every exit path.
struct ScopedCapture
{
    CapturingHandler handler;
    ScopedCapture() { RegisterLogHandler(&handler); }
    ~ScopedCapture() { UnregisterLogHandler(&handler); }
};
} // namespace

TEST_CASE("Log lines are formatted once and reach every sink in order", "[core]")
{
    ScopedCapture first;
    ScopedCapture second;

    LOG("a%db", 5);
    LOG_NO_LINE_BREAK("x");
    LOG("%s", "");

    const std::vector<std::pair<LogLevel, std::string>> expected = {
        {LogLevel::Info, "a5b\n"}, {LogLevel::Info, "x"}, {LogLevel::Info, "\n"}};
    CHECK(first.handler.lines == expected);
    CHECK(second.handler.lines == expected);
}

TEST_CASE("Levels outside the enumeration arrive as Error", "[core]")
{
    ScopedCapture capture;
    LOG(static_cast<LogLevel>(7), "seven");
    LOG(LogLevel::Count, "count");
    LOG(static_cast<LogLevel>(-1), "negative");
    LOG(LogLevel::Critical, "critical");
    REQUIRE(capture.handler.lines.size() == 4);
    CHECK(capture.handler.lines[0].first == LogLevel::Error);
    CHECK(capture.handler.lines[1].first == LogLevel::Error);
    CHECK(capture.handler.lines[2].first == LogLevel::Error);
    CHECK(capture.handler.lines[3].first == LogLevel::Critical);
}

TEST_CASE("A line longer than the stack buffer arrives whole", "[core]")
{
    ScopedCapture capture;
    const std::string big(4 * 1024 * 1024, 'q');
    LOG_WARNING("%s", big.c_str());
    REQUIRE(capture.handler.lines.size() == 1);
    CHECK(capture.handler.lines[0].first == LogLevel::Warning);
    CHECK(capture.handler.lines[0].second == big + "\n");
}
