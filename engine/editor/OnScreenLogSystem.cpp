// The log store and the "Logs" window: the sink, the persisted filter, incremental filtering
// and the clipped, coloured list.

#include "editor/OnScreenLogSystem.h"

#include "editor/ImGuiStringInput.h"

#include "core/DefaultLogger.h"
#include "core/TinyProfiler.h"
#include "lua/LuaConsole.h"
#include "serialization/Config.h"

#include <imgui.h>


// Collects log lines from whichever thread logs them and shows a filtered copy of them in an
// editor window. Log appends to the store under its mutex. Each visible Draw calls
// UpdateFilteredLogs, which gathers the lines past a cursor, tests them against the pattern and
// copies those that pass into the window's own list. That list is valid only for the filter it was
// built with, so a changed control makes Draw start over from the first stored line.
REFLECT_BEGIN(OnScreenLogSystem)
REFLECT_END()

REFLECT_BEGIN(OnScreenLogWindow)
REFLECT_END()

static SystemRegistrator<OnScreenLogWindow> onScreenLogWindowRegistrator("OnScreenLogWindow");
static SystemRegistrator<OnScreenLogSystem> onScreenLogSystemRegistrator("OnScreenLogSystem");

namespace
{
constexpr int kLevelCount = static_cast<int>(LogLevel::Count);

// Indexed by the numeric LogLevel, so the rows must keep the enum's order. A level without a row
// would be zero filled, which makes its text fully transparent.
const ImVec4 kLevelColors[kLevelCount] = {
    {1.0f, 1.0f, 1.0f, 1.0f}, // Verbose
    {1.0f, 1.0f, 1.0f, 1.0f}, // Info
    {1.0f, 1.0f, 0.2f, 1.0f}, // Warning
    {1.0f, 0.2f, 0.2f, 1.0f}, // Error
    {1.0f, 0.0f, 0.0f, 1.0f}, // Critical
};

// The filter field's frame while its text does not compile.
const ImVec4 kRegexErrorColor(122.0f / 255.0f, 44.0f / 255.0f, 44.0f / 255.0f, 138.0f / 255.0f);

// Keeps the level tables from being read out of range: a value of -1, or one at or past Count,
// gives the index of Error, so such a line is coloured and hidden together with the errors.
int LevelIndex(LogLevel level)
{
    const int index = static_cast<int>(level);
    return index >= 0 && index < kLevelCount ? index : static_cast<int>(LogLevel::Error);
}

// A toggle button: drawn in the active colour while on, "Show <what>" when hovered.
bool ToggleButton(const char* label, bool on, const char* what)
{
    // The push here and the pop below test the same by-value flag, so ImGui's style stack stays
    // balanced; callers flip their own flag only after the return.
    if (on)
        ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyle().Colors[ImGuiCol_ButtonActive]);
    const bool pressed = ImGui::Button(label);
    if (on)
        ImGui::PopStyleColor();
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("Show %s", what);
    return pressed;
}
} // namespace

// The store --------------------------------------------------------------------------------

OnScreenLogSystem::~OnScreenLogSystem()
{
    if (m_registered)
        UnregisterLogHandler(this);
}

bool OnScreenLogSystem::Init()
{
    // The flag makes a repeated Init harmless: the handler is registered once until Term clears
    // it.
    if (!m_registered)
        RegisterLogHandler(this);
    m_registered = true;
    return true;
}

void OnScreenLogSystem::Term()
{
    if (m_registered)
        UnregisterLogHandler(this);
    m_registered = false;
}

void OnScreenLogSystem::Log(LogLevel level, const char* text)
{
    // The flag is read before the lock: the lock guards the store alone.
    const bool isFromConsole = DefaultLogger::IsExecutingLuaConsoleCommand();
    const std::lock_guard lock(m_mutex);
    // Null text is kept as an empty line, because a std::string must not be built from a null
    // pointer.
    lastLogs.push_back({text ? text : "", level, isFromConsole});
}

size_t OnScreenLogSystem::GetLogsCount() const
{
    const std::lock_guard lock(m_mutex);
    return lastLogs.size();
}

// The window -------------------------------------------------------------------------------

bool OnScreenLogWindow::Init()
{
    EditorWindows::Register(this);
    const std::vector<std::string> hidden = SettingsTryGet<std::vector<std::string>>("HiddenLogLevels", {});
    for (int level = 0; level < kLevelCount; ++level)
    {
        for (const std::string& name : hidden)
        {
            // Levels are matched by name, so a stored name that fits no level is ignored. Flags
            // are only set here, not cleared.
            if (name == LogLevelName[level])
                hideLogLevel[level] = true;
        }
    }
    logFilter = SettingsTryGet<std::string>("LogFilter", std::string());
    showFromConsoleOnly = SettingsTryGet<bool>("ShowOnlyConsoleLogs", false);
    return true;
}

void OnScreenLogWindow::Term()
{
    std::vector<std::string> hidden;
    for (int level = 0; level < kLevelCount; ++level)
    {
        if (hideLogLevel[level])
            hidden.emplace_back(LogLevelName[level]);
    }
    // Written even when the list is empty; otherwise a level shown again in this run would come
    // back hidden from the older value.
    SettingsSet("HiddenLogLevels", hidden);
    SettingsSet("LogFilter", logFilter);
    SettingsSet("ShowOnlyConsoleLogs", showFromConsoleOnly);
    EditorWindows::Unregister(this);
}

void OnScreenLogWindow::UpdateFilteredLogs()
{
    QX_PROFILE_FUNCTION();
    // The pattern always matches the current text: an empty or failing text matches every line.
    if (!m_compiled || m_compiledText != logFilter)
    {
        m_compiled = true;
        // Recorded before the compile attempt, so a text that fails is tried once and not on every
        // frame. A throwing constructor leaves the previous m_pattern in place, which is why
        // m_hasPattern is cleared first.
        m_compiledText = logFilter;
        m_hasPattern = false;
        regexError.clear();
        if (!logFilter.empty())
        {
            try
            {
                m_pattern = std::regex(logFilter, std::regex_constants::ECMAScript | std::regex_constants::icase);
                m_hasPattern = true;
            }
            catch (const std::regex_error& error)
            {
                regexError = error.what();
            }
        }
    }

    const OnScreenLogSystem* store = OnScreenLogSystem::GetInternal();
    if (!store)
        return;
    // The level and console filters are cheap and run under the store's lock; the pattern,
    // which is not, runs outside it on the lines collected.
    m_newLogs.clear();
    // The returned count is the next start, whether or not the lines passed. With 10 lines
    // examined and 13 stored, indices 10 to 12 are tested and the cursor moves to 13.
    nextUnfilteredLog = store->CollectLogs(nextUnfilteredLog, m_newLogs, [this](const LogWithLevel& line) {
        return line.isFromConsole || (!showFromConsoleOnly && !hideLogLevel[LevelIndex(line.logLevel)]);
    });
    for (const LogWithLevel* line : m_newLogs)
    {
        // Console lines skip the pattern just as they skip the level filter. The search accepts a
        // match anywhere in the line, so "warn" finds "3 Warnings".
        if (line->isFromConsole || !m_hasPattern || std::regex_search(line->log, m_pattern))
            lastLogsFiltered.push_back(*line);
    }
    m_newLogs.clear();
}

void OnScreenLogWindow::Draw()
{
    QX_PROFILE_FUNCTION();
    ImGui::SetNextWindowSize(ImVec2(440.0f, 256.0f), ImGuiCond_FirstUseEver);
    if (!ImGui::Begin("Logs"))
    {
        // A collapsed window skips the filtering too. The cursor stays where it is, so the next
        // visible draw catches up on the lines logged meanwhile.
        ImGui::End();
        return;
    }

    bool changed = false;
    for (int level = 0; level < kLevelCount; ++level)
    {
        if (ToggleButton(LogLevelName[level], !hideLogLevel[level], "show logs"))
        {
            hideLogLevel[level] = !hideLogLevel[level];
            changed = true;
        }
        ImGui::SameLine();
    }
    if (ToggleButton("OnlyFromCommands", showFromConsoleOnly, "messages from commands only"))
    {
        showFromConsoleOnly = !showFromConsoleOnly;
        changed = true;
    }
    ImGui::SameLine();

    // The colour follows the previous pass: a fixed text looks normal from the next frame on.
    const bool showError = !regexError.empty();
    if (showError)
        ImGui::PushStyleColor(ImGuiCol_FrameBg, kRegexErrorColor);
    if (ImGui::InputTextWithHint("##RegexFilter", "Regex filter", logFilter))
        changed = true;
    if (showError)
        ImGui::PopStyleColor();
    if (showError && ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", regexError.c_str());

    if (changed)
    {
        // Both resets belong together: clearing the list alone would lose the older lines, and
        // rewinding the cursor alone would list them twice.
        lastLogsFiltered.clear();
        nextUnfilteredLog = 0;
    }
    UpdateFilteredLogs();

    // The negative height makes the list fill the window except for one row at the bottom, which
    // the Lua console's input field takes after EndChild.
    ImGui::BeginChild("logs with scroll", ImVec2(0.0f, -ImGui::GetFrameHeightWithSpacing()), false,
                      ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_AlwaysHorizontalScrollbar);
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(lastLogsFiltered.size()));
    while (clipper.Step())
    {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i)
        {
            const LogWithLevel& line = lastLogsFiltered[static_cast<size_t>(i)];
            ImGui::TextColored(kLevelColors[LevelIndex(line.logLevel)], "%s", line.log.c_str());
            // The row index goes into the popup's ID, so the context menus of different rows stay
            // apart even when their texts are identical.
            ImGui::PushID(i);
            if (ImGui::BeginPopupContextItem("copy popup"))
            {
                if (ImGui::Selectable("copy"))
                    ImGui::SetClipboardText(line.log.c_str());
                ImGui::EndPopup();
            }
            ImGui::PopID();
        }
    }
    // A view resting at the bottom follows new lines; one scrolled up stays.
    if (ImGui::GetScrollY() >= ImGui::GetScrollMaxY())
        ImGui::SetScrollHereY(1.0f);
    ImGui::EndChild();

    LuaConsole::DrawInputField();
    ImGui::End();
}
