// The Lua console: the command line's field, its history and completion, and the execution of
// its lines (directly from the field, or queued by another thread and run at the next tick).
//
// Completion walks Lua values without running any Lua code: lookups are raw, metatables are
// read raw, and only tables reached through "__index" are searched further. An engine type's
// "__index" is a C function, so its names come from the reflected type the metatable carries.

#include "lua/LuaConsole.h"

#include "core/DefaultLogger.h"
#include "core/Logging.h"
#include "core/Platform.h"
#include "core/StringUtils.h"
#include "lua/LuaSystem.h"
#include "reflection/ReflectedTypeBase.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>
#include <lua.hpp>

#include <algorithm>
#include <utility>

REFLECT_BEGIN(LuaConsole)
REFLECT_END()

REFLECT_BEGIN(LuaConsoleInternal)
REFLECT_END()

static SystemRegistrator<LuaConsoleInternal> luaConsoleInternalRegistrator("LuaConsoleInternal");
static SystemRegistrator<LuaConsole> luaConsoleRegistrator("LuaConsole");

namespace
{
/// How far completion follows chains of "__index" tables.
constexpr int kMaxIndexDepth = 50;
/// How many candidates a Tab that adds nothing lists.
constexpr size_t kListedCandidates = 10;

/// What a method stands for in the tables completion builds from a reflected type.
int fakeEmptyFunction(lua_State*)
{
    return 0;
}

/// Pushes the raw value of key in the metatable of the value at idx; false (nothing pushed)
/// without a metatable.
bool pushRawMetafield(lua_State* L, int idx, const char* key)
{
    if (!lua_getmetatable(L, idx))
        return false;
    lua_pushstring(L, key);
    lua_rawget(L, -2);
    lua_remove(L, -2);
    return true;
}

/// Replaces the value on top of the stack by what its metatable's "__index" offers: another
/// table or value as it is, or, for an engine type (whose "__index" is a function), a table
/// of its method names (mapped to functions) and field names (mapped to ""). False, with the
/// stack unchanged, when there is nothing to offer.
bool tryReplaceTopWithIndex(lua_State* L)
{
    if (!pushRawMetafield(L, -1, "__index"))
        return false;
    if (lua_isnil(L, -1))
    {
        lua_pop(L, 1);
        return false;
    }
    if (!lua_isfunction(L, -1))
    {
        lua_replace(L, -2);
        return true;
    }
    lua_pop(L, 1);
    if (!pushRawMetafield(L, -1, "ReflectedTypeBase"))
        return false;
    const auto* type = lua_islightuserdata(L, -1) ? static_cast<const ReflectedTypeBase*>(lua_touserdata(L, -1)) : nullptr;
    lua_pop(L, 1);
    if (!type)
        return false;
    lua_pop(L, 1);
    lua_createtable(L, 0, static_cast<int>(type->methods.size()));
    for (const ReflectedMethod& method : type->methods)
    {
        lua_pushstring(L, method.name);
        lua_pushcfunction(L, fakeEmptyFunction);
        lua_rawset(L, -3);
    }
    for (const ReflectedField& field : type->fields)
    {
        lua_pushlstring(L, field.name.data(), field.name.size());
        lua_pushliteral(L, "");
        lua_rawset(L, -3);
    }
    return true;
}

/// Replaces the table on top of the stack by its value under key: a raw lookup, then along
/// the chain of "__index" tables; nil when the chain ends without it.
void replaceTopWithLookup(lua_State* L, std::string_view key)
{
    lua_pushvalue(L, -1); // the table searched at each step
    for (int depth = 0; depth <= kMaxIndexDepth; ++depth)
    {
        lua_pushlstring(L, key.data(), key.size());
        lua_rawget(L, -2);
        if (!lua_isnil(L, -1))
        {
            lua_replace(L, -3);
            lua_pop(L, 1);
            return;
        }
        lua_pop(L, 1);
        if (!pushRawMetafield(L, -1, "__index"))
            break;
        if (!lua_istable(L, -1))
        {
            lua_pop(L, 1);
            break;
        }
        lua_replace(L, -2);
    }
    lua_pop(L, 2);
    lua_pushnil(L);
}

/// Hands every completion of editBuffer to add(completion, name); the stack is left as it was.
template <class AddCompletion>
void getCompletions(lua_State* L, std::string_view editBuffer, AddCompletion&& add)
{
    const int top = lua_gettop(L);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    bool completeOnlyFunctions = false;
    std::string_view rest = editBuffer;
    for (size_t separator = rest.find_first_of(".:"); separator != std::string_view::npos;
         separator = rest.find_first_of(".:"))
    {
        replaceTopWithLookup(L, rest.substr(0, separator));
        if (!lua_istable(L, -1) && !tryReplaceTopWithIndex(L))
        {
            lua_settop(L, top);
            return;
        }
        completeOnlyFunctions = rest[separator] == ':';
        rest.remove_prefix(separator + 1);
    }
    const std::string_view prefix = rest;
    std::string completion;
    for (int level = 0; level < kMaxIndexDepth && (lua_istable(L, -1) || lua_isuserdata(L, -1)); ++level)
    {
        if (lua_istable(L, -1))
        {
            lua_pushnil(L);
            while (lua_next(L, -2) != 0)
            {
                // lua_type, not lua_isstring: a number key must stay a number for lua_next.
                if (lua_type(L, -2) == LUA_TSTRING)
                {
                    size_t length = 0;
                    const char* text = lua_tolstring(L, -2, &length);
                    const std::string_view key(text, length);
                    const bool isFunction = lua_isfunction(L, -1);
                    if (!key.empty() && key.starts_with(prefix) && (!completeOnlyFunctions || isFunction))
                    {
                        completion.assign(editBuffer);
                        completion.append(key.substr(prefix.size()));
                        if (isFunction)
                            completion += '(';
                        add(completion, std::string(key));
                    }
                }
                lua_pop(L, 1);
            }
        }
        if (!tryReplaceTopWithIndex(L))
            break;
    }
    lua_settop(L, top);
}

/// A character of the names completion works on.
bool IsWordChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == ':' || c == '_';
}

/// Replaces the whole text of the field.
void ReplaceText(ImGuiInputTextCallbackData* data, const std::string& text)
{
    data->DeleteChars(0, data->BufTextLen);
    data->InsertChars(0, text.c_str());
}

/// Tab: completes the word before the cursor to the candidates' common prefix, and lists the
/// candidates when that adds nothing.
void CompleteWord(ImGuiInputTextCallbackData* data)
{
    const int cursor = std::clamp(data->CursorPos, 0, data->BufTextLen);
    int start = cursor;
    while (start > 0 && IsWordChar(data->Buf[start - 1]))
        --start;
    const std::string word(data->Buf + start, static_cast<size_t>(cursor - start));
    std::vector<std::string> display;
    std::vector<std::string> complete;
    LuaConsole::GetAutocompletes(word, display, complete);
    if (complete.empty())
        return;
    std::string_view common = complete.front();
    for (const std::string& candidate : complete)
    {
        const auto mismatch = std::mismatch(common.begin(), common.end(), candidate.begin(), candidate.end());
        common = common.substr(0, static_cast<size_t>(mismatch.first - common.begin()));
    }
    if (common != word)
    {
        data->DeleteChars(start, cursor - start);
        data->InsertChars(start, common.data(), common.data() + common.size());
    }
    if (complete.size() >= 2 && common.size() <= word.size())
    {
        LOG(" ");
        for (size_t i = 0; i < display.size() && i < kListedCandidates; ++i)
            LOG("%s", display[i].c_str());
        if (display.size() > kListedCandidates)
            LOG("...");
    }
}

/// Up and Down: moves through the history and shows the entry (or an empty field past the newest).
void BrowseHistory(ImGuiInputTextCallbackData* data, LuaConsole::FieldState& state)
{
    const int32_t count = static_cast<int32_t>(state.history.size());
    const int32_t previous = state.historyPos;
    if (data->EventKey == ImGuiKey_UpArrow)
    {
        if (state.historyPos == -1)
        {
            if (count > 0)
                state.historyPos = count - 1;
        }
        else if (state.historyPos > 0)
            --state.historyPos;
    }
    else if (data->EventKey == ImGuiKey_DownArrow && state.historyPos != -1)
    {
        if (++state.historyPos >= count)
            state.historyPos = -1;
    }
    if (state.historyPos != previous)
        ReplaceText(data, state.historyPos >= 0 ? state.history[static_cast<size_t>(state.historyPos)] : std::string());
}
} // namespace

LuaConsole::FieldState& LuaConsole::GetFieldState()
{
    static FieldState state;
    return state;
}

int LuaConsole::InputTextCallback(ImGuiInputTextCallbackData* data)
{
    if (data->EventFlag == ImGuiInputTextFlags_CallbackCompletion)
        CompleteWord(data);
    else if (data->EventFlag == ImGuiInputTextFlags_CallbackHistory && data->UserData)
        BrowseHistory(data, *static_cast<FieldState*>(data->UserData));
    return 0;
}

void LuaConsole::GetAutocompletes(std::string_view text, std::vector<std::string>& outDisplay,
                                  std::vector<std::string>& outComplete)
{
    LuaSystem* lua = LuaSystem::Get();
    if (!lua || !lua->L)
        return;
    // (name, completion) pairs. Every completion is text followed by the rest of its name (and
    // "(" for a function, which sorts before any character of a name), so sorting the pairs by
    // name sorts the completions too.
    std::vector<std::pair<std::string, std::string>> candidates;
    candidates.reserve(64);
    getCompletions(lua->L, text, [&](const std::string& completion, std::string name) {
        candidates.emplace_back(std::move(name), completion);
    });
    // Case-insensitive order (sorting indices: the strings stay where they are); equal names
    // side by side, so that a name met again further down the "__index" chain (an engine
    // object's own table and its type both hold its methods) is offered once.
    std::vector<uint32_t> order(candidates.size());
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        const auto& [nameA, completionA] = candidates[a];
        const auto& [nameB, completionB] = candidates[b];
        const int byName = qx::string_utils::CompareI(std::string_view(nameA), std::string_view(nameB));
        return byName != 0 ? byName < 0 : candidates[a] < candidates[b];
    });
    outDisplay.reserve(outDisplay.size() + candidates.size());
    outComplete.reserve(outComplete.size() + candidates.size());
    for (size_t i = 0; i < order.size(); ++i)
    {
        auto& candidate = candidates[order[i]];
        if (i > 0 && outDisplay.back() == candidate.first && outComplete.back() == candidate.second)
            continue;
        outDisplay.push_back(std::move(candidate.first));
        outComplete.push_back(std::move(candidate.second));
    }
}

void LuaConsole::DrawInputField()
{
    FieldState& state = GetFieldState();
    // ImGui 1.86 has no "Escape clears all": Escape restores the text the edit began with, so
    // the field is emptied here when Escape ended an edit.
    const ImGuiID id = ImGui::GetID("Command");
    const bool wasActive = ImGui::GetActiveID() == id;
    const bool escape = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
    const ImGuiInputTextFlags flags = ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CtrlEnterForNewLine |
                                      ImGuiInputTextFlags_CallbackCompletion | ImGuiInputTextFlags_CallbackHistory;
    const bool entered = ImGui::InputText("Command", &state.currentCommand, flags, &InputTextCallback, &state);
    if (wasActive && escape)
        state.currentCommand.clear();
    if (!entered)
        return;

    state.history.push_back(state.currentCommand);
    state.historyPos = -1;
    if (LuaConsoleInternal* internal = LuaConsoleInternal::Get())
        internal->ExecuteLine(state.currentCommand);
    else
        LOG_ERROR("The Lua console is not running");
    state.currentCommand.clear();

    // Keep typing in the field after Enter, unless the user clicked elsewhere.
    if (ImGui::IsItemHovered() || (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) &&
                                   !ImGui::IsAnyItemActive() && !ImGui::IsMouseClicked(ImGuiMouseButton_Left)))
        ImGui::SetKeyboardFocusHere(-1);
}

bool LuaConsoleInternal::Init()
{
    // Class-wide state starts afresh: an engine may run again in the same process.
    stopConsoleThread = false;
    consoleMessagesUnprocessed = 0;
    {
        std::lock_guard<std::mutex> lock(m);
        getCompletionsTask = nullptr;
    }
    if (qx::platform::Current() != Platform::Web)
    {
        if (consoleReaderThread.joinable())
            consoleReaderThread.join();
        consoleReaderThread = std::thread(&LuaConsoleInternal::ConsoleReaderThreadFunc);
    }
    return true;
}

void LuaConsoleInternal::Update()
{
    if (consoleMessagesUnprocessed.load() <= 0)
        return;
    std::lock_guard<std::mutex> lock(m);
    while (!consoleMessagesBuffer.empty())
    {
        const std::string line = std::move(consoleMessagesBuffer.front());
        consoleMessagesBuffer.erase(consoleMessagesBuffer.begin());
        ExecuteLine(line);
    }
    if (getCompletionsTask)
    {
        const std::function<void(lua_State*)> task = std::move(getCompletionsTask);
        getCompletionsTask = nullptr;
        LuaSystem* lua = LuaSystem::Get();
        if (lua && lua->L)
            task(lua->L);
    }
    consoleMessagesUnprocessed = 0;
}

void LuaConsoleInternal::Term()
{
    stopConsoleThread = true;
    // Joined, not detached: nothing may outlive the engine, and the body has long returned.
    if (consoleReaderThread.joinable())
        consoleReaderThread.join();
}

void LuaConsoleInternal::ExecuteLine(std::string_view currentCommand)
{
    LuaConsole* console = LuaConsole::Get();
    if (console)
        console->isExecutingCommand = true;
    DefaultLogger::SetExecutingLuaConsoleCommand(true);
    LOG(">> %.*s", static_cast<int>(currentCommand.size()), currentCommand.data());
    LuaSystem* lua = LuaSystem::Get();
    if (!lua || !lua->L)
        LOG_ERROR("Lua state is not available");
    else if (const std::string asExpression = lua->ExecuteLuaString("return " + std::string(currentCommand));
             !asExpression.empty())
    {
        // Not an expression: run it as a statement, and report only that compile error.
        const std::string asStatement = lua->ExecuteLuaString(std::string(currentCommand));
        if (!asStatement.empty())
            LOG_ERROR("%s", asStatement.c_str());
    }
    DefaultLogger::SetExecutingLuaConsoleCommand(false);
    if (console)
        console->isExecutingCommand = false;
}

void LuaConsoleInternal::ConsoleReaderThreadFunc()
{
}
