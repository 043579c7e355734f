#pragma once
// The one log capture of the tests: every line a sink receives while the capture lives, with
// its level, and the queries the tests ask of them. BasicLogCapture holds the lines and answers
// the queries for any level type; LogCapture is the engine-log sink built on it (registered on
// construction, removed on destruction). Layers with a log of their own build their capture on
// BasicLogCapture too. Lines may arrive from any thread, so every access takes the lock and the
// lines are handed out as copies.

#include "core/Logging.h"

#include <cstddef>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace qxtest
{
template <class Level>
class BasicLogCapture
{
public:
    /// One received line: its level and the text exactly as the sink got it.
    struct Line
    {
        Level level;
        std::string text;

        /// The text without its final line break, if it has one.
        std::string_view Stripped() const
        {
            std::string_view view(text);
            if (!view.empty() && view.back() == '\n')
                view.remove_suffix(1);
            return view;
        }
        bool operator==(const Line&) const = default;
        /// Writes the level's number and the text, for failure messages.
        friend std::ostream& operator<<(std::ostream& out, const Line& line)
        {
            return out << "{level " << static_cast<int>(line.level) << ", \"" << line.text << "\"}";
        }
    };

    BasicLogCapture() = default;
    BasicLogCapture(const BasicLogCapture&) = delete;
    BasicLogCapture& operator=(const BasicLogCapture&) = delete;

    /// A copy of every line received so far, in order.
    std::vector<Line> Lines() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    /// Number of lines received so far.
    size_t Size() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines.size();
    }
    /// True when no line has been received (since the last Clear).
    bool Empty() const { return Size() == 0; }
    /// Forgets every line received so far.
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.clear();
    }

    /// Number of lines of level whose text contains part (every line of level for an empty part).
    int Count(Level level, std::string_view part = {}) const
    {
        return CountIf([&](const Line& line) { return line.level == level && Holds(line, part); });
    }
    /// Number of lines at level or above.
    int CountAtLeast(Level level) const
    {
        return CountIf([&](const Line& line) { return line.level >= level; });
    }
    /// True when a line of any level contains part.
    /// The texts of the lines at level, without their final line break, in logged order.
    std::vector<std::string> Texts(Level level) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::string> texts;
        for (const Line& line : m_lines)
            if (line.level == level)
                texts.emplace_back(line.Stripped());
        return texts;
    }
    bool Contains(std::string_view part) const
    {
        return CountIf([&](const Line& line) { return Holds(line, part); }) > 0;
    }
    /// Number of lines equal to text, final line breaks left out.
    int CountExact(std::string_view text) const
    {
        return CountIf([&](const Line& line) { return line.Stripped() == text; });
    }
    /// Number of lines that begin with prefix.
    int CountStartingWith(std::string_view prefix) const
    {
        return CountIf([&](const Line& line) { return line.text.rfind(prefix, 0) == 0; });
    }
    /// Index of the first line at or after from equal to text, final line breaks left out;
    /// -1 when there is none.
    int Find(std::string_view text, int from = 0) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (size_t i = from > 0 ? static_cast<size_t>(from) : 0; i < m_lines.size(); ++i)
            if (m_lines[i].Stripped() == text)
                return static_cast<int>(i);
        return -1;
    }

protected:
    /// Stores one received line; a null text is stored as empty.
    void Add(Level level, const char* text)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back({level, text ? text : ""});
    }

private:
    static bool Holds(const Line& line, std::string_view part) { return line.text.find(part) != std::string::npos; }

    template <class Predicate>
    int CountIf(Predicate predicate) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        int count = 0;
        for (const Line& line : m_lines)
            count += predicate(line) ? 1 : 0;
        return count;
    }

    mutable std::mutex m_mutex;
    std::vector<Line> m_lines;
};

/// Captures the engine log: registered as a sink while it lives.
class LogCapture final : public BasicLogCapture<LogLevel>, public LogHandler
{
public:
    LogCapture() { RegisterLogHandler(this); }
    ~LogCapture() override { UnregisterLogHandler(this); }

    void Log(LogLevel level, const char* text) override { Add(level, text); }
};
} // namespace qxtest
