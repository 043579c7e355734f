#pragma once
// Helpers shared by the reflection tests: a log sink that records lines while it lives.

#include "Logging.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace reflection_tests
{
struct LogCapture : LogHandler
{
    std::vector<std::pair<LogLevel, std::string>> lines;

    LogCapture() { RegisterLogHandler(this); }
    ~LogCapture() override { UnregisterLogHandler(this); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    void Log(LogLevel level, const char* text) override { lines.emplace_back(level, text); }

    /// Lines of level that contain text.
    size_t Count(LogLevel level, std::string_view text) const
    {
        size_t count = 0;
        for (const auto& [lineLevel, line] : lines)
            if (lineLevel == level && line.find(text) != std::string::npos)
                ++count;
        return count;
    }
};
} // namespace reflection_tests
