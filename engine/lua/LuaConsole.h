#pragma once
// LuaConsole: the editor's command line for Lua, a one-line field at the foot of the "Logs"
// window that runs Lua text against the live engine state. Enter runs the line (an expression
// prints its values, a statement just runs), Up and Down browse the lines entered before, Tab
// completes the name before the cursor from the globals, tables and engine types it reaches.
//
// Two systems make it up. LuaConsole draws the field, completes names and tells the logger that
// a console command is running, so that every line logged meanwhile is marked as coming from
// the console. LuaConsoleInternal executes lines and owns the hand-over point through which
// another thread may queue lines: under its mutex a producer appends to
// consoleMessagesBuffer (or sets a completion task) and then raises consoleMessagesUnprocessed;
// the next fixed tick runs the work on the main thread, which alone touches the Lua state.

#include "core/System.h"
#include "reflection/Reflection.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct ImGuiInputTextCallbackData;
struct lua_State;

class LuaConsole : public System<LuaConsole>
{
    REFLECTED_CLASS(LuaConsole, SystemBase)

public:
    /// The text field's state, kept for the whole run and shared by every caller of DrawInputField.
    struct FieldState
    {
        /// The text being edited.
        std::string currentCommand;
        /// Every line entered with Enter, oldest first (empty lines and repeats included).
        std::vector<std::string> history;
        /// The entry of history being shown while browsing; -1 when not browsing.
        int32_t historyPos = -1;
    };

    /// The field's state.
    static FieldState& GetFieldState();

    /// Draws the command line inside the current ImGui window and handles Enter, Tab and the arrows.
    static void DrawInputField();
    /// The field's callback: Tab completes, Up and Down browse the history (user data: a
    /// FieldState). Always 0.
    static int InputTextCallback(ImGuiInputTextCallbackData* data);
    /// Appends the completion candidates of text: outDisplay the bare names, outComplete the
    /// texts that would replace text; each sorted case-insensitively. Nothing without a Lua state.
    static void GetAutocompletes(std::string_view text, std::vector<std::string>& outDisplay,
                                 std::vector<std::string>& outComplete);

    /// True while a console line runs.
    bool isExecutingCommand = false;
};

class LuaConsoleInternal : public System<LuaConsoleInternal>
{
    REFLECTED_CLASS(LuaConsoleInternal, SystemBase)

public:
    bool Init() override;
    void Update() override;
    void Term() override;

    /// Echoes line and runs it, as an expression whose values are printed when it is one.
    void ExecuteLine(std::string_view currentCommand);
    /// The reader thread's body; it does no work.
    static void ConsoleReaderThreadFunc();

    /// Lines waiting to run on the main thread, oldest first (guarded by m).
    std::vector<std::string> consoleMessagesBuffer;

    /// Guards consoleMessagesBuffer and getCompletionsTask.
    static inline std::mutex m;
    /// Above 0 when a producer has queued work; reset by Update.
    static inline std::atomic<int32_t> consoleMessagesUnprocessed{0};
    /// Work a producer wants run on the main thread with the Lua state (guarded by m).
    static inline std::function<void(lua_State*)> getCompletionsTask;
    static inline std::thread consoleReaderThread;
    /// Asks the reader thread to stop.
    static inline std::atomic<bool> stopConsoleThread{false};
};
