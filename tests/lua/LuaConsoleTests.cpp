// The Lua console: lines run as expressions or statements with every line they log marked as
// the console's, the history on Up and Down, Tab completion over globals and engine types,
// lines handed over by another thread, and the field typed into through the UI test layer.

#include "LuaTestSupport.h"
#include "UiTestSupport.h"

#include "core/DefaultLogger.h"
#include "lua/LuaConsole.h"
#include "lua/LuaReflect.h"
#include "scene/GameObject.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using lua_test::LuaWorkspace;

namespace
{
/// Every line logged while it lives, with whether it was logged during a console command.
class ConsoleMarks : public LogHandler
{
public:
    // The defaulted comparison covers level, text and mark together, so a whole log can be checked
    // against an expected list in one step.
    struct Line
    {
        LogLevel level;
        std::string text;
        bool fromConsole;
        bool operator==(const Line&) const = default;
    };

    // The logger is given this object's address, so the object must stay where it is until the
    // destructor unregisters it. That is why copying is deleted.
    ConsoleMarks() { RegisterLogHandler(this); }
    ~ConsoleMarks() override { UnregisterLogHandler(this); }
    ConsoleMarks(const ConsoleMarks&) = delete;
    ConsoleMarks& operator=(const ConsoleMarks&) = delete;

    void Log(LogLevel level, const char* text) override
    {
        // One trailing newline is cut off, so the expected texts can be written without it.
        std::string line(text);
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        // The mark has to be read during the call: it is set only while a command runs and is
        // already off when a test looks at the lines.
        lines.push_back({level, std::move(line), DefaultLogger::IsExecutingLuaConsoleCommand()});
    }

    std::vector<Line> lines;
};

// Lets a failed comparison print the lines in readable form.
std::ostream& operator<<(std::ostream& out, const ConsoleMarks::Line& line)
{
    return out << "{" << static_cast<int>(line.level) << ", \"" << line.text << "\", " << line.fromConsole << "}";
}

/// A Lua state with both console systems started.
struct ConsoleFixture
{
    explicit ConsoleFixture(const char* name)
        : w(name)
    {
        // The field's state is static and outlives each test. Without a reset here and in the
        // destructor, text or history from one test would show up in the next.
        LuaConsole::GetFieldState() = {};
        REQUIRE(w.Start());
        REQUIRE(internal.Init());
    }
    ~ConsoleFixture()
    {
        // The console is ended in the destructor's body, before the members are destroyed, so the
        // Lua state still exists at that point.
        internal.Term();
        LuaConsole::GetFieldState() = {};
    }

    /// The bare names and the completions of text.
    std::pair<std::vector<std::string>, std::vector<std::string>> Complete(std::string_view text) const
    {
        std::pair<std::vector<std::string>, std::vector<std::string>> result;
        LuaConsole::GetAutocompletes(text, result.first, result.second);
        return result;
    }

    // Declared first and therefore destroyed last, after both console objects.
    LuaWorkspace w;
    LuaConsole console;
    LuaConsoleInternal internal;
};

/// A field's text as the callback sees it, with the cursor where the text says "|" (or at the end).
class FakeField
{
public:
    // The "|" is removed from the text and only its place is kept: "pri| 'x'" becomes "pri 'x'"
    // with the cursor at 3.
    explicit FakeField(std::string_view text)
    {
        std::string plain(text);
        const size_t cursor = plain.find('|');
        if (cursor != std::string::npos)
            plain.erase(cursor, 1);
        // The extra byte is the terminating zero, so a text may have at most 255 characters.
        std::memcpy(m_buffer, plain.c_str(), plain.size() + 1);
        m_data.Buf = m_buffer;
        m_data.BufSize = sizeof(m_buffer);
        m_data.BufTextLen = static_cast<int>(plain.size());
        m_data.CursorPos = cursor == std::string::npos ? m_data.BufTextLen : static_cast<int>(cursor);
    }

    /// Tab.
    void Tab()
    {
        // One callback serves both keys and tells them apart by this flag.
        m_data.EventFlag = ImGuiInputTextFlags_CallbackCompletion;
        CHECK(LuaConsole::InputTextCallback(&m_data) == 0);
    }
    /// The Up or Down arrow.
    void Arrow(ImGuiKey key)
    {
        m_data.EventFlag = ImGuiInputTextFlags_CallbackHistory;
        m_data.EventKey = key;
        // Browsing reads and moves the history position in the state passed here; Tab completion
        // works without it.
        m_data.UserData = &LuaConsole::GetFieldState();
        CHECK(LuaConsole::InputTextCallback(&m_data) == 0);
    }
    /// The text with "|" at the cursor.
    std::string Text() const
    {
        // The length comes from the callback data and not from the terminator, so an edit that
        // failed to update BufTextLen would show up in the result.
        std::string text(m_data.Buf, static_cast<size_t>(m_data.BufTextLen));
        return text.insert(static_cast<size_t>(m_data.CursorPos), "|");
    }
    /// The text alone.
    std::string Plain() const { return std::string(m_data.Buf, static_cast<size_t>(m_data.BufTextLen)); }

private:
    // m_data points into this buffer, so a field is used where it was made and not copied.
    char m_buffer[256] = {};
    ImGuiInputTextCallbackData m_data;
};
} // namespace

TEST_CASE("Console lines run as expressions or statements; every line they log is the console's", "[lua]")
{
    ConsoleFixture f("lua_console_lines");
    using L = ConsoleMarks::Line;
    struct Case
    {
        const char* line;
        std::vector<L> logged;
    };
    // The order matters, since all lines run in one Lua state: "x" can print 5 only after "x = 5"
    // has run. An expression logs its value, while a statement or an empty line logs the echo
    // alone.
    const Case cases[] = {
        {"1+2", {{LogLevel::Info, ">> 1+2", true}, {LogLevel::Info, "3", true}}},
        {"x = 5", {{LogLevel::Info, ">> x = 5", true}}},
        {"x", {{LogLevel::Info, ">> x", true}, {LogLevel::Info, "5", true}}},
        {"", {{LogLevel::Info, ">> ", true}}},
    };
    for (const Case& c : cases)
    {
        INFO(c.line);
        // A new recorder for each case keeps the lines of earlier ones out of the comparison.
        ConsoleMarks marks;
        f.internal.ExecuteLine(c.line);
        CHECK(marks.lines == c.logged);
        // The mark must be off again after each line, or later engine messages would count as the
        // console's.
        CHECK_FALSE(DefaultLogger::IsExecutingLuaConsoleCommand());
        CHECK_FALSE(f.console.isExecutingCommand);
    }

    // Neither an expression nor a statement: the echo and one error, the statement's message.
    ConsoleMarks marks;
    f.internal.ExecuteLine("x = = 1");
    REQUIRE(marks.lines.size() == 2);
    CHECK(marks.lines[0] == L{LogLevel::Info, ">> x = = 1", true});
    CHECK(marks.lines[1].level == LogLevel::Error);
    CHECK(marks.lines[1].text.rfind("stdin:1:", 0) == 0);
    CHECK(marks.lines[1].fromConsole);

    // An expression that fails while it runs is reported once and not run again as a statement.
    marks.lines.clear();
    // The line is valid both as an expression and as a statement, and n counts its runs: a second
    // try as a statement would leave n at 2 and log two errors.
    f.internal.ExecuteLine("(function() n = (n or 0) + 1 error('boom') end)()");
    CHECK(f.w.Eval("return n") == "1");
    CHECK(std::count_if(marks.lines.begin(), marks.lines.end(), [](const L& line) { return line.level == LogLevel::Error; }) == 1);
}

TEST_CASE("Without a Lua state a console line is echoed and refused, and completion offers nothing", "[lua]")
{
    LuaConsole console;
    LuaConsoleInternal internal;
    REQUIRE(internal.Init());
    ConsoleMarks marks;
    // No workspace is made in this test, so there is no state to run in. The echo still comes
    // first, and both lines carry the console's mark.
    internal.ExecuteLine("print(1)");
    using L = ConsoleMarks::Line;
    CHECK(marks.lines ==
          std::vector<L>{{LogLevel::Info, ">> print(1)", true}, {LogLevel::Error, "Lua state is not available", true}});
    std::vector<std::string> display;
    std::vector<std::string> complete;
    LuaConsole::GetAutocompletes("pri", display, complete);
    CHECK(display.empty());
    CHECK(complete.empty());
    FakeField field("pri");
    // Tab without a state must also leave the text and cursor as they were.
    field.Tab();
    CHECK(field.Text() == "pri|");
    internal.Term();
}

TEST_CASE("Up and Down browse the console's history", "[lua]")
{
    LuaConsole::GetFieldState() = {};
    struct Step
    {
        ImGuiKey key;
        const char* text;
        // The index into the history after the step; -1 means that no entry is being browsed.
        int32_t pos;
    };
    struct Case
    {
        std::vector<std::string> history;
        std::vector<Step> steps;
    };
    // The newest entry is last, so the first Up goes from -1 to 1 and the next to 0, where it
    // stops. Down goes back to 1, and past the newest entry it returns to -1 with an empty field,
    // not with the draft.
    const Case cases[] = {
        // Nothing to browse: the draft stays.
        {{}, {{ImGuiKey_UpArrow, "draft", -1}, {ImGuiKey_DownArrow, "draft", -1}}},
        {{"older", "newer"},
         {{ImGuiKey_UpArrow, "newer", 1},
          {ImGuiKey_UpArrow, "older", 0},
          {ImGuiKey_UpArrow, "older", 0},
          {ImGuiKey_DownArrow, "newer", 1},
          {ImGuiKey_DownArrow, "", -1},
          {ImGuiKey_DownArrow, "", -1}}},
    };
    for (const Case& c : cases)
    {
        LuaConsole::GetFieldState() = {};
        LuaConsole::GetFieldState().history = c.history;
        // One field serves all steps of a case, so each key press continues from the result of the
        // one before.
        FakeField field("draft");
        for (size_t i = 0; i < c.steps.size(); ++i)
        {
            INFO("history of " << c.history.size() << ", step " << i);
            field.Arrow(c.steps[i].key);
            CHECK(field.Plain() == c.steps[i].text);
            CHECK(LuaConsole::GetFieldState().historyPos == c.steps[i].pos);
        }
    }
    // There is no fixture here to reset the shared state for the tests that follow.
    LuaConsole::GetFieldState() = {};
}

TEST_CASE("Tab completes the name before the cursor from the globals, tables and engine types", "[lua]")
{
    ConsoleFixture f("lua_console_complete");
    lua_State* L = f.w.lua.L;
    // The type is registered before an object of it is made global, so that completion on "probe"
    // can offer the type's members.
    LuaReflect::RegisterShared(L, GameObject::TypeOf());
    const auto probe = std::make_shared<GameObject>();
    f.w.lua.RegisterGlobalObject("probe", probe);
    // Console lines set globals of the main state, as the user would.
    REQUIRE(f.w.lua.ExecuteLuaString("zq = {} for c in ('abcdefghijkl'):gmatch('.') do zq['n' .. c] = c end\n"
                                     "zr = {} for c in ('abcdefghij'):gmatch('.') do zr['n' .. c] = c end\n"
                                     "nested = { inner = { value = 1, fn = function() end } }\n"
                                     "proxy = setmetatable({}, { __index = nested })")
                .empty());

    SECTION("the field's text")
    {
        struct Case
        {
            const char* before;
            const char* after;
        };
        // A sole match is filled in whole, with "(" added when it is a function: "print(" but
        // "nested.inner.value". After ":" only functions count, so "fn" is the single choice there
        // although "value" exists too.
        const Case cases[] = {
            {"pri", "print(|"},
            {"x = pri", "x = print(|"},
            // Mid-line: only the part before the cursor is completed.
            {"pri| 'x'", "print(| 'x'"},
            {"nested.inner.v", "nested.inner.value|"},
            {"nested.inner:", "nested.inner:fn(|"},
            // Through an "__index" table.
            {"proxy.inner.f", "proxy.inner.fn(|"},
            {"nothing.here", "nothing.here|"},
            {"zq.nb", "zq.nb|"},
        };
        for (const Case& c : cases)
        {
            INFO(c.before);
            ConsoleMarks marks;
            FakeField field(c.before);
            field.Tab();
            CHECK(field.Text() == c.after);
            // Neither a sole match nor a name without matches logs anything; candidates are listed
            // only when several remain.
            CHECK(marks.lines.empty());
        }
        // Walking through nested tables and "__index" must leave nothing on the Lua stack.
        CHECK(lua_gettop(L) == 0);
    }
    SECTION("an engine object's methods after ':', its fields too after '.'")
    {
        const auto [methods, methodCompletions] = f.Complete("probe:");
        REQUIRE(!methods.empty());
        size_t boundMethods = 0;
        // Methods without a name cannot be typed and are not offered, so they are left out of the
        // expected number.
        for (const ReflectedMethod& method : GameObject::TypeOf()->methods)
            boundMethods += std::string_view(method.name).empty() ? 0 : 1;
        // Each once, though the object's own table and its type both hold them.
        CAPTURE(methods);
        CHECK(methods.size() == boundMethods);
        for (const std::string& completion : methodCompletions)
        {
            INFO(completion);
            // A completion repeats everything typed before the name and ends in "(", while the
            // list of bare names is what gets shown.
            CHECK(completion.rfind("probe:", 0) == 0);
            CHECK(completion.back() == '(');
        }
        const auto [members, memberCompletions] = f.Complete("probe.");
        const std::string field = GameObject::TypeOf()->fields.begin()->name;
        CHECK(std::find(members.begin(), members.end(), field) != members.end());
        CHECK(std::find(memberCompletions.begin(), memberCompletions.end(), "probe." + field) != memberCompletions.end());
        // A field cannot be called with ":", so the same name must be missing from the first list.
        CHECK(std::find(methods.begin(), methods.end(), field) == methods.end());
    }
    SECTION("a Tab that adds nothing lists at most ten candidates")
    {
        struct Case
        {
            const char* word;
            std::vector<std::string> listed;
        };
        // The listing opens with a line holding a single space, then gives the names in order. The
        // "..." appears only when some were left out: for the twelve of "zq", not for the ten of
        // "zr".
        const Case cases[] = {
            {"zq.n", {" ", "na", "nb", "nc", "nd", "ne", "nf", "ng", "nh", "ni", "nj", "..."}},
            {"zr.n", {" ", "na", "nb", "nc", "nd", "ne", "nf", "ng", "nh", "ni", "nj"}},
        };
        for (const Case& c : cases)
        {
            INFO(c.word);
            ConsoleMarks marks;
            FakeField field(c.word);
            field.Tab();
            // All candidates share just the "n" already typed, so Tab has nothing to add, and this
            // is what sets off the listing.
            CHECK(field.Plain() == c.word);
            std::vector<std::string> listed;
            for (const ConsoleMarks::Line& line : marks.lines)
                listed.push_back(line.text);
            CHECK(listed == c.listed);
        }
    }
}

TEST_CASE("Work queued by another thread runs at the next tick on the main thread", "[lua]")
{
    ConsoleFixture f("lua_console_queue");
    const std::thread::id mainThread = std::this_thread::get_id();
    std::thread::id taskThread;
    std::thread producer([&] {
        // The mutex guards the lines, the task and the counter together, so the main thread cannot
        // see the counter raised before the work is in place.
        std::lock_guard<std::mutex> lock(LuaConsoleInternal::m);
        f.internal.consoleMessagesBuffer.push_back("40+2");
        f.internal.consoleMessagesBuffer.push_back("y = 1");
        // The task writes to locals of this test through references, so it has to run before the
        // test ends; the Update below sees to that.
        LuaConsoleInternal::getCompletionsTask = [&](lua_State* L) {
            taskThread = std::this_thread::get_id();
            CHECK(L == f.w.lua.L);
        };
        // Raised once for the whole batch of two lines and a task; Update sets it back to zero.
        ++LuaConsoleInternal::consoleMessagesUnprocessed;
    });
    // Joining first makes sure that everything is queued before the tick, so the result does not
    // depend on timing.
    producer.join();
    ConsoleMarks marks;
    f.internal.Update();
    std::vector<std::string> texts;
    for (const ConsoleMarks::Line& line : marks.lines)
        texts.push_back(line.text);
    // Lines run in the order they were queued, and "y = 1" is a statement, so only its echo
    // follows.
    CHECK(texts == std::vector<std::string>{">> 40+2", "42", ">> y = 1"});
    CHECK(taskThread == mainThread);
    CHECK(f.internal.consoleMessagesBuffer.empty());
    CHECK(LuaConsoleInternal::consoleMessagesUnprocessed == 0);
    // The task is cleared once it has run, so the next Update does not repeat it.
    CHECK_FALSE(LuaConsoleInternal::getCompletionsTask);
    // Nothing queued: nothing runs.
    marks.lines.clear();
    f.internal.Update();
    CHECK(marks.lines.empty());
}

TEST_CASE("The console field in a \"Logs\" window: Enter runs the typed line, Escape empties the field", "[lua]")
{
    ConsoleFixture f("lua_console_field");
    qxtest::BareUi ui;
    // Drawn anew every frame with a fixed place and size. The window's title and the field's label
    // form the path "Logs/Command" by which the test finds the field.
    ui.draw = [] {
        ImGui::SetNextWindowPos(ImVec2(10, 10));
        ImGui::SetNextWindowSize(ImVec2(600, 200));
        ImGui::Begin("Logs");
        LuaConsole::DrawInputField();
        ImGui::End();
    };
    ConsoleMarks marks;
    CHECK(ui.Run([](qx::uitest::TestContext& ctx) { ctx.ItemInputValue("Logs/Command", "6*7"); }) ==
          qx::uitest::TestStatus::Success);
    std::vector<std::string> texts;
    for (const ConsoleMarks::Line& line : marks.lines)
        texts.push_back(line.text);
    CHECK(texts == std::vector<std::string>{">> 6*7", "42"});
    // Running the line empties the field and moves the text to the history, where Up can bring it
    // back.
    CHECK(LuaConsole::GetFieldState().currentCommand.empty());
    CHECK(LuaConsole::GetFieldState().history == std::vector<std::string>{"6*7"});
    // After Enter the keyboard stays in the field.
    ui.Frame();
    const ImGuiWindow* logs = ImGui::FindWindowByName("Logs");
    REQUIRE(logs);
    // ImGui ids are hashes seeded with the id of the enclosing window, so the label has to be
    // hashed with that of "Logs" to match the active item.
    const ImGuiID field = qx::uitest::HashPiece("Command", logs->ID);
    CHECK(ImGui::GetActiveID() == field);

    // Typed without Enter, then Escape: the field is empty and nothing ran.
    marks.lines.clear();
    CHECK(ui.Run([](qx::uitest::TestContext& ctx) {
        ctx.ItemClick("Logs/Command");
        // The cast keeps a character above 127 from turning into a huge code through sign
        // extension.
        for (const char c : std::string_view("print('no')"))
            ctx.engine.input.chars.push_back(static_cast<unsigned char>(c));
        // The queued characters reach the field only while frames run, so the text is checked
        // after two of them.
        ctx.Yield(2);
        // Without this check the test could pass with nothing ever typed, since an empty field is
        // also what it expects at the end.
        if (LuaConsole::GetFieldState().currentCommand != "print('no')")
            ctx.Fail("the text was not typed: '" + LuaConsole::GetFieldState().currentCommand + "'");
        // Escape is held for one frame and released for another, so the field sees one full key
        // press.
        ctx.engine.input.keysDown = {ImGuiKey_Escape};
        ctx.Yield(1);
        ctx.engine.input.keysDown.clear();
        ctx.Yield(1);
    }) == qx::uitest::TestStatus::Success);
    CHECK(LuaConsole::GetFieldState().currentCommand.empty());
    CHECK(marks.lines.empty());
    // Text given up with Escape is not kept: the history still holds only the line that was run.
    CHECK(LuaConsole::GetFieldState().history == std::vector<std::string>{"6*7"});
}
