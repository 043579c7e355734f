#pragma once
// OnScreenLogSystem and OnScreenLogWindow: the editor's log view. The system is a log sink
// that keeps every line of the run from its Init on (text, level, and whether the Lua console
// was running a command), under a lock of its own, since any thread may log. The window
// "Logs" lists the kept lines coloured by level, filtered by level, by a case-insensitive
// regular expression (ECMAScript) and by console origin; a line logged by a console command
// is always listed. A right click on a line copies it; the Lua console's command line sits
// at the window's foot. The filter persists in the user settings ("HiddenLogLevels",
// "LogFilter", "ShowOnlyConsoleLogs").
//
// Filtering is incremental: each draw examines only the lines logged since the previous one,
// unless a filter control changed, and only the visible rows are laid out.

#include "core/EditorWindow.h"
#include "core/Logging.h"
#include "core/System.h"
#include "reflection/Reflection.h"

#include <cstddef>
#include <deque>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

/// The level names by LogLevel: the level buttons' labels and the persisted hidden levels.
inline constexpr const char* LogLevelName[] = {"Verbose", "Info", "Warning", "Error", "Critical"};

class OnScreenLogSystem : public System<OnScreenLogSystem>, public LogHandler
{
    REFLECTED_CLASS(OnScreenLogSystem, SystemBase)

public:
    static constexpr int32_t updateOrder = -1001;

    /// One kept line.
    struct LogWithLevel
    {
        /// The text as the dispatcher handed it over (line functions end it in "\n").
        std::string log;
        LogLevel logLevel = LogLevel::Info;
        /// Logged while the Lua console ran a command.
        bool isFromConsole = false;
    };

    OnScreenLogSystem() = default;
    /// Removes the sink when Term did not.
    ~OnScreenLogSystem() override;

    /// Starts receiving every log line; true.
    bool Init() override;
    /// Stops receiving lines; the kept ones stay.
    void Term() override;
    /// Keeps a copy of text (any thread, inside the logging lock).
    void Log(LogLevel level, const char* text) override;

    /// The number of lines kept.
    size_t GetLogsCount() const;
    /// Under the store's lock, appends to outLogs the addresses of the lines from index first
    /// on for which keep(line) is true; returns the number of lines kept at that moment. A kept
    /// line never moves or changes, so its address may be read without the lock while the
    /// store lives.
    template <class Keep>
    size_t CollectLogs(size_t first, std::vector<const LogWithLevel*>& outLogs, Keep keep) const
    {
        const std::lock_guard lock(m_mutex);
        for (size_t i = first; i < lastLogs.size(); ++i)
        {
            if (keep(lastLogs[i]))
                outLogs.push_back(&lastLogs[i]);
        }
        return lastLogs.size();
    }

private:
    // Taken by Log and by readers; nothing logs while holding it.
    mutable std::mutex m_mutex;
    // A deque: appending leaves the kept lines where they are.
    std::deque<LogWithLevel> lastLogs;
    bool m_registered = false;
};

class OnScreenLogWindow : public System<OnScreenLogWindow>, public IEditorWindow
{
    REFLECTED_CLASS(OnScreenLogWindow, SystemBase)

public:
    static constexpr int32_t updateOrder = 1;
    using LogWithLevel = OnScreenLogSystem::LogWithLevel;

    /// Registers the window and reads the persisted filter; true.
    bool Init() override;
    /// Writes the filter to the user settings and unregisters the window.
    void Term() override;

    void Draw() override;
    const char* GetName() const override { return "Logs"; }

    /// Brings lastLogsFiltered up to date with the store.
    void UpdateFilteredLogs();

    bool showFromConsoleOnly = false;
    /// Indexed by LogLevel; true hides the level.
    bool hideLogLevel[static_cast<int>(LogLevel::Count)] = {};
    /// The first stored line the filter has not examined.
    size_t nextUnfilteredLog = 0;
    /// Copies of the lines that passed, in store order.
    std::vector<LogWithLevel> lastLogsFiltered;
    std::string logFilter;
    /// Why logFilter does not compile; empty when it does or is empty.
    std::string regexError;

private:
    // The pattern compiled from m_compiledText; recompiled when logFilter differs from it.
    std::regex m_pattern;
    std::string m_compiledText;
    bool m_hasPattern = false;
    bool m_compiled = false;
    // New lines of one pass, reused.
    std::vector<const LogWithLevel*> m_newLogs;
};
