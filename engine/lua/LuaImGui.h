#pragma once
// LuaImGui: the Dear ImGui functions scripts use, as the global table `imgui`: Begin/End,
// Text, Button, Checkbox, SliderFloat, DragFloat, InputText, SameLine, Separator,
// TreeNode/TreePop, CollapsingHeader and PushID/PopID. An edited value comes back as
// (changed, value); text is drawn through "%s". A call outside an ImGui frame is a Lua error.
//
//     if imgui.Begin("Stats") then imgui.Text("hp " .. hp) end imgui.End()
//     changed, speed = imgui.SliderFloat("speed", speed, 0, 10)
//
// The engine wraps each script call in a ScriptImGuiScope, which closes whatever the script
// left open (windows, tree nodes, IDs): an unbalanced Begin would otherwise reach an ImGui
// assertion at the end of the frame.

struct lua_State;

namespace qx::lua
{
/// Stores the `imgui` table into the globals of L.
void RegisterImGuiBindings(lua_State* L);

/// Around one script call: at its end, closes what the script opened in the current ImGui
/// frame and left open. Nothing outside a frame.
class ScriptImGuiScope
{
public:
    ScriptImGuiScope();
    ~ScriptImGuiScope();
    ScriptImGuiScope(const ScriptImGuiScope&) = delete;
    ScriptImGuiScope& operator=(const ScriptImGuiScope&) = delete;

private:
    bool inFrame = false;
    int windows = 0;
    int previousFloor = 1;
    int ids = 0;
    int treeDepth = 0;
};
} // namespace qx::lua
