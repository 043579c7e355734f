// The ImGui functions for scripts and the scope that closes what a script left open.

#include "lua/LuaImGui.h"

#include "render/ImGuiGlue.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>
#include <lua.hpp>

#include <string>

namespace qx::lua
{
namespace
{
/// The window-stack size of the innermost script call: End does not end windows below it.
int windowFloor = 1;

/// Raises unless an ImGui frame is open.
void CheckFrame(lua_State* L)
{
    // IsCreated comes first so that the frame question is not put when no context exists.
    // luaL_error does not return, so code after CheckFrame may use GImGui.
    if (!ImGuiGlue::IsCreated() || !ImGuiGlue::IsInFrame())
        luaL_error(L, "imgui functions can only be called inside an ImGui frame");
}

/// The label argument at idx (strings and numbers).
const char* Label(lua_State* L, int idx)
{
    // The frame is checked before the argument: outside a frame the script gets the frame error
    // even when its label is wrong too.
    CheckFrame(L);
    return luaL_checkstring(L, idx);
}

/// The bool at idx: true for anything but nil and false.
bool Flag(lua_State* L, int idx)
{
    // An absent argument reads as false too, while 0 and "" read as true.
    return lua_toboolean(L, idx) != 0;
}

// Expects the new value on top of the stack and slips the flag beneath it, so that the script
// receives (changed, value).
int PushChanged(lua_State* L, bool changed)
{
    lua_pushboolean(L, changed);
    lua_insert(L, -2);
    return 2;
}

int Begin(lua_State* L)
{
    lua_pushboolean(L, ImGui::Begin(Label(L, 1)));
    return 1;
}

// Example: a script call that starts with 2 windows on the stack has the floor 2. Its Begin makes
// 3, so one End passes; another End at 2 raises instead of closing a window of the engine.
int End(lua_State* L)
{
    CheckFrame(L);
    // Only windows the script began end here.
    if (GImGui->CurrentWindowStack.Size <= windowFloor)
        return luaL_error(L, "imgui.End without imgui.Begin");
    ImGui::End();
    return 0;
}

int Text(lua_State* L)
{
    ImGui::Text("%s", Label(L, 1));
    return 0;
}

int Button(lua_State* L)
{
    lua_pushboolean(L, ImGui::Button(Label(L, 1)));
    return 1;
}

int Checkbox(lua_State* L)
{
    const char* label = Label(L, 1);
    bool value = Flag(L, 2);
    const bool changed = ImGui::Checkbox(label, &value);
    lua_pushboolean(L, value);
    return PushChanged(L, changed);
}

// ImGui edits a local float, so the script must store the returned value itself. Lua numbers are
// doubles: 0.1 comes back as about 0.100000001 even when nothing changed.
int SliderFloat(lua_State* L)
{
    const char* label = Label(L, 1);
    float value = static_cast<float>(luaL_checknumber(L, 2));
    const bool changed = ImGui::SliderFloat(label, &value, static_cast<float>(luaL_checknumber(L, 3)),
                                            static_cast<float>(luaL_checknumber(L, 4)));
    lua_pushnumber(L, value);
    return PushChanged(L, changed);
}

int DragFloat(lua_State* L)
{
    const char* label = Label(L, 1);
    float value = static_cast<float>(luaL_checknumber(L, 2));
    const bool changed = ImGui::DragFloat(label, &value, static_cast<float>(luaL_optnumber(L, 3, 1.0)));
    lua_pushnumber(L, value);
    return PushChanged(L, changed);
}

// The Lua arguments are read before the std::string exists, because an argument error leaves the
// function at once and may skip destructors. Nil or no text starts as an empty string; lengths are
// passed along, so embedded zero bytes survive.
int InputText(lua_State* L)
{
    const char* label = Label(L, 1);
    size_t length = 0;
    const char* text = luaL_optlstring(L, 2, "", &length);
    std::string value(text, length);
    const bool changed = ImGui::InputText(label, &value);
    lua_pushlstring(L, value.data(), value.size());
    return PushChanged(L, changed);
}

int SameLine(lua_State* L)
{
    CheckFrame(L);
    ImGui::SameLine();
    return 0;
}

int Separator(lua_State* L)
{
    CheckFrame(L);
    ImGui::Separator();
    return 0;
}

// Only a true result opens a tree level, so the script calls TreePop only then.
int TreeNode(lua_State* L)
{
    lua_pushboolean(L, ImGui::TreeNode(Label(L, 1)));
    return 1;
}

int TreePop(lua_State* L)
{
    CheckFrame(L);
    if (GImGui->CurrentWindow->DC.TreeDepth <= 0)
        return luaL_error(L, "imgui.TreePop without an open imgui.TreeNode");
    ImGui::TreePop();
    return 0;
}

// Unlike TreeNode, an open header pushes nothing and needs no pop.
int CollapsingHeader(lua_State* L)
{
    lua_pushboolean(L, ImGui::CollapsingHeader(Label(L, 1)));
    return 1;
}

int PushID(lua_State* L)
{
    ImGui::PushID(Label(L, 1));
    return 0;
}

int PopID(lua_State* L)
{
    CheckFrame(L);
    // The first entry of the ID stack is the window's own ID, so size 1 means that nothing is left
    // to pop.
    if (GImGui->CurrentWindow->IDStack.Size <= 1)
        return luaL_error(L, "imgui.PopID without imgui.PushID");
    ImGui::PopID();
    return 0;
}

const luaL_Reg kFunctions[] = {
    {"Begin", Begin},
    {"End", End},
    {"Text", Text},
    {"Button", Button},
    {"Checkbox", Checkbox},
    {"SliderFloat", SliderFloat},
    {"DragFloat", DragFloat},
    {"InputText", InputText},
    {"SameLine", SameLine},
    {"Separator", Separator},
    {"TreeNode", TreeNode},
    {"TreePop", TreePop},
    {"CollapsingHeader", CollapsingHeader},
    {"PushID", PushID},
    {"PopID", PopID},
    {nullptr, nullptr},
};
} // namespace

void RegisterImGuiBindings(lua_State* L)
{
    lua_newtable(L);
    luaL_register(L, nullptr, kFunctions);
    lua_setfield(L, LUA_GLOBALSINDEX, "imgui");
}

ScriptImGuiScope::ScriptImGuiScope()
{
    // A frame without a current window counts as no frame: there would be no ID stack or tree
    // depth to record.
    inFrame = ImGuiGlue::IsCreated() && ImGuiGlue::IsInFrame() && GImGui->CurrentWindow;
    if (!inFrame)
        return;
    windows = GImGui->CurrentWindowStack.Size;
    // Scopes may nest, when a script call leads to another one. Each keeps the floor it found and
    // puts it back, so the outer call can still end its own windows.
    previousFloor = windowFloor;
    windowFloor = windows;
    ids = GImGui->CurrentWindow->IDStack.Size;
    treeDepth = GImGui->CurrentWindow->DC.TreeDepth;
}

ScriptImGuiScope::~ScriptImGuiScope()
{
    if (!inFrame)
        return;
    // The floor is put back before the frame check: it has to be undone even if the frame ended
    // during the call.
    windowFloor = previousFloor;
    if (!ImGuiGlue::IsInFrame())
        return;
    ImGuiContext& g = *GImGui;
    // With 1 window recorded and 3 on the stack, this runs twice. The second condition spares
    // ImGui's own fallback window at the bottom, which is not ours to end.
    while (g.CurrentWindowStack.Size > windows && g.CurrentWindowStack.Size > 1)
    {
        // Closes what is still open inside the window first (tree nodes, groups, IDs); End would
        // assert on it.
        ImGui::ErrorCheckEndWindowRecover(nullptr);
        if (g.CurrentWindow->Flags & ImGuiWindowFlags_ChildWindow)
            ImGui::EndChild();
        else
            ImGui::End();
    }
    // The window the call began in keeps its own entries.
    ImGuiWindow* window = g.CurrentWindow;
    if (!window)
        return;
    // Trees go before IDs because TreePop pops an ID as well. Example: from 1 ID and depth 0,
    // TreeNode and PushID give 3 IDs and depth 1; TreePop leaves 2 and 0, then one PopID leaves 1.
    while (window->DC.TreeDepth > treeDepth)
        ImGui::TreePop();
    while (window->IDStack.Size > ids)
        ImGui::PopID();
}
} // namespace qx::lua
