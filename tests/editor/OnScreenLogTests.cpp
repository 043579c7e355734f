// The log store and the "Logs" window, drawn in headless ImGui frames: the level, pattern and
// console filters, the persisted filter, copying a line, the store under four logging
// threads, and the two systems in a running editor.

#include "EditorTestSupport.h"

#include "core/DefaultLogger.h"
#include "editor/OnScreenLogSystem.h"
#include "render/ImGuiGlue.h"
#include "serialization/Config.h"
#include "serialization/GameLibraryStaticStorage.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <qx/uitest/UiTest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
/// A store and a window of their own, in the ImGui context of the test; settings empty before and after.
struct LogsFixture
{
    LogsFixture()
    {
        Config().Term();
        if (!ImGuiGlue::IsCreated())
            ImGuiGlue::Create();
        // The test reads the frames it builds.
        ImGuiGlue::SetHeadlessFramesShown(true);
        ImGui::GetIO().IniFilename = nullptr;
        qx::uitest::SetItemRecording(true);
        // A headless frame puts the mouse at (0, 0): the simulated mouse goes in after that.
        ImGuiGlue::SetFrameHooks(
            [](void* user) {
                const LogsFixture& self = *static_cast<const LogsFixture*>(user);
                ImGui::GetIO().MousePos = self.mouse;
                for (int button = 0; button < 3; ++button)
                    ImGui::GetIO().MouseDown[button] = self.mouseDown[button];
            },
            nullptr, this);
        LOG("logged before the store started");
        REQUIRE(store.Init());
    }
    ~LogsFixture()
    {
        DefaultLogger::SetExecutingLuaConsoleCommand(false);
        store.Term();
        ImGuiGlue::SetFrameHooks(nullptr, nullptr, nullptr);
        qx::uitest::SetItemRecording(false);
        ImGuiGlue::Destroy();
        Config().Term();
    }
    LogsFixture(const LogsFixture&) = delete;
    LogsFixture& operator=(const LogsFixture&) = delete;

    void Frame()
    {
        ImGuiGlue::BeginFrame(1280, 720, 1.0f / 60.0f);
        // Wide enough for the whole filter row (the window's own first size is 440 x 256).
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f), ImGuiCond_Always);
        ImGui::SetNextWindowSizeConstraints(ImVec2(900.0f, 600.0f), ImVec2(900.0f, 600.0f));
        window.Draw();
        ImGuiGlue::EndFrame();
    }

    /// The listed texts without their line feeds.
    std::vector<std::string> Listed() const
    {
        std::vector<std::string> texts;
        for (const OnScreenLogSystem::LogWithLevel& line : window.lastLogsFiltered)
            texts.push_back(line.log.substr(0, line.log.size() - 1));
        return texts;
    }

    /// Sets the filter text the way an edit of the field does.
    void SetFilter(const std::string& text)
    {
        window.logFilter = text;
        window.lastLogsFiltered.clear();
        window.nextUnfilteredLog = 0;
    }

    /// Logs a line as if the Lua console ran a command.
    static void LogFromConsole(LogLevel level, const char* text)
    {
        DefaultLogger::SetExecutingLuaConsoleCommand(true);
        LOG(level, "%s", text);
        DefaultLogger::SetExecutingLuaConsoleCommand(false);
    }

    /// The rectangle of the item named label directly in the "Logs" window, from the last frame.
    ImRect ItemRect(const char* label) const
    {
        const ImGuiWindow* logs = ImGui::FindWindowByName("Logs");
        REQUIRE(logs);
        const qx::uitest::ItemInfo* item = qx::uitest::FindRecordedItem(qx::uitest::HashPiece(label, logs->ID));
        REQUIRE(item);
        return ImRect(item->min, item->max);
    }

    /// Moves the mouse to at, presses button for a frame and releases it in the next.
    void Click(ImVec2 at, int button = 0)
    {
        mouse = at;
        Frame();
        mouseDown[button] = true;
        Frame();
        mouseDown[button] = false;
        Frame();

    }

    /// The middle of the list's row (text items have no id to find them by).
    static ImVec2 RowCentre(int row)
    {
        const ImGuiContext& g = *GImGui;
        for (const ImGuiWindow* window : g.Windows)
        {
            if (std::string_view(window->Name).rfind("Logs/logs with scroll", 0) == 0)
            {
                const float height = ImGui::GetTextLineHeightWithSpacing();
                return ImVec2(window->DC.CursorStartPos.x + 20.0f,
                              window->DC.CursorStartPos.y + height * (static_cast<float>(row) + 0.5f));
            }
        }
        FAIL("no list");
        return {};
    }

    /// True when the "Logs" window drew a vertex of colour in the last frame.
    static bool DrewColour(const ImVec4& colour)
    {
        const ImGuiWindow* logs = ImGui::FindWindowByName("Logs");
        REQUIRE(logs);
        const ImU32 packed = ImGui::ColorConvertFloat4ToU32(colour);
        const ImVector<ImDrawVert>& vertices = logs->DrawList->VtxBuffer;
        return std::any_of(vertices.begin(), vertices.end(), [&](const ImDrawVert& v) { return v.col == packed; });
    }

    OnScreenLogSystem store;
    OnScreenLogWindow window;
    ImVec2 mouse{-1.0f, -1.0f};
    bool mouseDown[3] = {};
};

// One line of every level, plus a Verbose line of a console command.
void LogTheSample()
{
    LOG(LogLevel::Verbose, "verbose detail");
    LOG(LogLevel::Info, "plain info");
    LOG(LogLevel::Warning, "Error in a warning");
    LOG(LogLevel::Error, "ERROR loud");
    LOG(LogLevel::Critical, "critical error here");
    LogsFixture::LogFromConsole(LogLevel::Verbose, "console verbose");
}

const ImVec4 kRegexErrorColour(122.0f / 255.0f, 44.0f / 255.0f, 44.0f / 255.0f, 138.0f / 255.0f);
} // namespace

TEST_CASE("Logs window: the level, pattern and console filters over one sample", "[editor]")
{
    using Texts = std::vector<std::string>;
    struct Case
    {
        const char* name;
        std::vector<LogLevel> hidden;
        const char* filter;
        bool consoleOnly;
        Texts listed;
    };
    const Texts all = {"verbose detail", "plain info", "Error in a warning", "ERROR loud", "critical error here",
                       "console verbose"};
    const Case cases[] = {
        {"empty filter: every shown level", {}, "", false, all},
        {"\"error\" ignores case and finds it anywhere",
         {},
         "error",
         false,
         {"Error in a warning", "ERROR loud", "critical error here", "console verbose"}},
        {"a pattern is searched, not matched", {}, "o.d", false, {"ERROR loud", "console verbose"}},
        {"Info and Error hidden", {LogLevel::Info, LogLevel::Error}, "", false,
         {"verbose detail", "Error in a warning", "critical error here", "console verbose"}},
        {"all levels hidden: only console lines",
         {LogLevel::Verbose, LogLevel::Info, LogLevel::Warning, LogLevel::Error, LogLevel::Critical},
         "",
         false,
         {"console verbose"}},
        {"a console line though its level is hidden and the pattern misses", {LogLevel::Verbose}, "zzz", false,
         {"console verbose"}},
        {"console only", {}, "", true, {"console verbose"}},
    };
    for (const Case& c : cases)
    {
        CAPTURE(c.name);
        LogsFixture f;
        LogTheSample();
        for (LogLevel level : c.hidden)
            f.window.hideLogLevel[static_cast<int>(level)] = true;
        f.window.showFromConsoleOnly = c.consoleOnly;
        f.SetFilter(c.filter);
        f.Frame();
        CHECK(f.Listed() == c.listed);
        CHECK(f.window.regexError.empty());
        // The line logged before the store's Init is never there.
        CHECK(f.store.GetLogsCount() == 6);
    }
}

TEST_CASE("Logs window: buttons refilter at once; new lines are filtered as they come", "[editor]")
{
    LogsFixture f;
    LogTheSample();
    f.Frame();
    REQUIRE(f.Listed().size() == 6);

    SECTION("console only hides the lines already listed, and back")
    {
        f.Click(f.ItemRect("OnlyFromCommands").GetCenter());
        CHECK(f.window.showFromConsoleOnly);
        CHECK(f.Listed() == std::vector<std::string>{"console verbose"});
        f.Click(f.ItemRect("OnlyFromCommands").GetCenter());
        CHECK_FALSE(f.window.showFromConsoleOnly);
        CHECK(f.Listed().size() == 6);
    }
    SECTION("a level button hides its level, and the next lines are examined once")
    {
        f.Click(f.ItemRect("Warning").GetCenter());
        CHECK(f.window.hideLogLevel[static_cast<int>(LogLevel::Warning)]);
        CHECK(f.Listed().size() == 5);
        LOG_WARNING("a later warning");
        LOG("a later info");
        f.Frame();
        f.Frame();
        CHECK(f.Listed().size() == 6);
        CHECK(f.Listed().back() == "a later info");
        CHECK(f.window.nextUnfilteredLog == f.store.GetLogsCount());
    }
}

TEST_CASE("Logs window: a pattern that does not compile colours the field and filters nothing", "[editor]")
{
    LogsFixture f;
    LogTheSample();
    std::string libraryMessage;
    try
    {
        std::regex("(", std::regex_constants::ECMAScript | std::regex_constants::icase);
    }
    catch (const std::regex_error& error)
    {
        libraryMessage = error.what();
    }
    REQUIRE_FALSE(libraryMessage.empty());

    // Typed into the field: the binding grows the string, the edit refilters.
    f.Frame();
    f.Click(f.ItemRect("##RegexFilter").GetCenter());
    ImGui::GetIO().AddInputCharactersUTF8("(");
    f.Frame();
    REQUIRE(f.window.logFilter == "(");
    CHECK(f.window.regexError == libraryMessage);
    CHECK(f.Listed().size() == 6);
    f.Frame();
    CHECK(LogsFixture::DrewColour(kRegexErrorColour));
    // The message is the field's tooltip.
    f.mouse = f.ItemRect("##RegexFilter").GetCenter();
    f.Frame();
    const ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
    REQUIRE(tooltip);
    CHECK(tooltip->LastFrameActive == ImGui::GetFrameCount());

    // Fixed, the error is gone in the same draw; the colour follows on the next frame.
    ImGui::GetIO().AddInputCharactersUTF8("ERROR|warning)");
    f.Frame();
    CHECK(f.window.logFilter == "(ERROR|warning)");
    CHECK(f.window.regexError.empty());
    CHECK(f.Listed() == std::vector<std::string>{"Error in a warning", "ERROR loud", "critical error here", "console verbose"});
    CHECK(LogsFixture::DrewColour(kRegexErrorColour));
    f.Frame();
    CHECK_FALSE(LogsFixture::DrewColour(kRegexErrorColour));
}

TEST_CASE("Logs window: \"copy\" puts the stored line, line feed included, on the clipboard", "[editor]")
{
    LogsFixture f;
    LOG("first line");
    LOG_ERROR("second line %d", 2);
    f.Frame();
    f.Frame();
    REQUIRE(f.Listed().size() == 2);
    ImGui::SetClipboardText("");
    f.Click(LogsFixture::RowCentre(1), 1);
    // The popup's one item.
    const auto& items = qx::uitest::GetRecordedItems();
    const auto copy = std::find_if(items.begin(), items.end(), [](const qx::uitest::ItemInfo& item) {
        return item.window && std::string_view(item.window->Name).rfind("##Popup_", 0) == 0;
    });
    REQUIRE(copy != items.end());
    f.Click(ImRect(copy->min, copy->max).GetCenter());
    CHECK(std::string(ImGui::GetClipboardText()) == "second line 2\n");
}

TEST_CASE("Logs window: the filter persists in the user settings", "[editor]")
{
    SECTION("HiddenLogLevels names levels exactly; the others are ignored")
    {
        LogsFixture f;
        SettingsSet("HiddenLogLevels", std::vector<std::string>{"Warning", "warning", "Loud"});
        SettingsSet("LogFilter", std::string("loud"));
        REQUIRE(f.window.Init());
        for (int level = 0; level < static_cast<int>(LogLevel::Count); ++level)
        {
            CAPTURE(level);
            CHECK(f.window.hideLogLevel[level] == (level == static_cast<int>(LogLevel::Warning)));
        }
        CHECK(f.window.logFilter == "loud");
        // Absent: the console-only toggle starts off.
        CHECK_FALSE(f.window.showFromConsoleOnly);
        f.window.Term();
    }
    SECTION("a run ending with Error and Critical hidden writes them in level order")
    {
        LogsFixture f;
        REQUIRE(f.window.Init());
        f.window.hideLogLevel[static_cast<int>(LogLevel::Critical)] = true;
        f.window.hideLogLevel[static_cast<int>(LogLevel::Error)] = true;
        f.window.showFromConsoleOnly = true;
        f.window.logFilter = "a(b";
        f.window.Term();
        CHECK(SettingsTryGet<std::vector<std::string>>("HiddenLogLevels", {}) ==
              std::vector<std::string>{"Error", "Critical"});
        CHECK(SettingsTryGet<std::string>("LogFilter", std::string()) == "a(b");
        CHECK(SettingsTryGet<bool>("ShowOnlyConsoleLogs", false));
    }
}

TEST_CASE("Log store: four threads log 10,000 lines each while the window draws", "[editor]")
{
    LogsFixture f;
    constexpr int kThreads = 4;
    constexpr int kLines = 10000;
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([t, &finished] {
            for (int i = 0; i < kLines; ++i)
                LOG("thread %d line %d", t, i);
            finished.fetch_add(1);
        });
    }
    // Frames until every thread is done (bounded: each frame takes what has arrived).
    int frames = 0;
    for (; frames < 1000000 && finished.load() < kThreads; ++frames)
        f.Frame();
    for (std::thread& thread : threads)
        thread.join();
    f.Frame();
    INFO("frames drawn while logging: " << frames);

    const std::vector<std::string> listed = f.Listed();
    CHECK(listed.size() == size_t(kThreads * kLines));
    const std::set<std::string> distinct(listed.begin(), listed.end());
    CHECK(distinct.size() == listed.size());
    // Each thread's lines in its own order.
    std::vector<int> next(kThreads, 0);
    bool inOrder = true;
    for (const std::string& line : listed)
    {
        int t = -1;
        int i = -1;
        REQUIRE(std::sscanf(line.c_str(), "thread %d line %d", &t, &i) == 2);
        inOrder = inOrder && next[t] == i;
        next[t] = i + 1;
    }
    CHECK(inOrder);
}

TEST_CASE("Logs in the editor: both systems run, the store from its Init on", "[editor]")
{
    // Both are registered, the window first in the explicit registration order.
    const auto& registrators = GameLibraryStaticStorage::Get().systemRegistrators;
    const auto order = [&](std::string_view name) {
        const auto it = std::find_if(registrators.begin(), registrators.end(),
                                     [&](const SystemRegistratorBase* r) { return name == r->systemName; });
        REQUIRE(it != registrators.end());
        return (*it)->registrationOrder;
    };
    CHECK(order("OnScreenLogWindow") < order("OnScreenLogSystem"));

    editor_tests::EditorRun run("logs");
    run.StartWithScene();
    OnScreenLogSystem* store = OnScreenLogSystem::Get();
    REQUIRE(store);
    REQUIRE(OnScreenLogWindow::Get());
    CHECK(store->GetUpdateOrder() == -1001);
    CHECK(OnScreenLogWindow::Get()->GetUpdateOrder() == 1);
    const EditorUIImpl::EditorWindowInfo* info = editor_tests::RunningUI().FindWindow("Logs");
    REQUIRE(info);
    CHECK(info->window == OnScreenLogWindow::Get());
    CHECK(info->isEnabled);

    std::vector<const OnScreenLogSystem::LogWithLevel*> lines;
    store->CollectLogs(0, lines, [](const OnScreenLogSystem::LogWithLevel&) { return true; });
    const auto has = [&](std::string_view text) {
        return std::any_of(lines.begin(), lines.end(), [&](const auto* line) { return line->log.find(text) != std::string::npos; });
    };
    CHECK_FALSE(has("Engine Init started"));
    CHECK(has("Engine Inited"));
    // The window has listed them by now.
    run.Frame();
    CHECK(OnScreenLogWindow::Get()->lastLogsFiltered.size() >= lines.size());
}
