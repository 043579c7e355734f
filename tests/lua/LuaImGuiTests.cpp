// The ImGui functions for scripts under the headless ImGui frame: windows in the draw data,
// edited values, calls outside a frame, and what a failing script leaves open.

#include "LuaTestSupport.h"
#include "physics/PhysicsTestSupport.h"

#include "lua/LuaComponent.h"
#include "render/ImGuiGlue.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <string>

using lua_test::LuaWorkspace;

namespace
{
/// The headless ImGui context for one test.
struct HeadlessImGui
{
    // The test reads the frames it builds.
    HeadlessImGui()
    {
        // Catch2 runs the test body again for each SECTION, so every section gets a new context
        // here and loses it in the destructor.
        ImGuiGlue::Create();
        ImGuiGlue::SetHeadlessFramesShown(true);
    }
    // Destroying the context belongs to one object; a copy would destroy it a second time, hence
    // the deleted copy operations.
    ~HeadlessImGui() { ImGuiGlue::Destroy(); }
    HeadlessImGui(const HeadlessImGui&) = delete;
    HeadlessImGui& operator=(const HeadlessImGui&) = delete;
    // The display size and the 1/60 s step are fixed, so frames don't depend on the machine's
    // clock.
    void Begin() { ImGuiGlue::BeginFrame(1280, 720, 1.0f / 60.0f); }
    void End() { ImGuiGlue::EndFrame(); }
};

/// True when a draw list of the last frame belongs to the window named name.
bool InDrawData(const std::string& name)
{
    // ImGui's draw data is valid from the render at the end of a frame until the next frame
    // begins, so call this after End and before another Begin.
    const ImDrawData* data = ImGui::GetDrawData();
    if (!data || !data->Valid)
        return false;
    // The owner name may be null, and comparing a std::string with a null pointer is undefined, so
    // the pointer is tested first.
    for (int i = 0; i < data->CmdListsCount; ++i)
        if (data->CmdLists[i]->_OwnerName && name == data->CmdLists[i]->_OwnerName)
            return true;
    return false;
}
} // namespace

TEST_CASE("ImGui for scripts: windows from RenderUpdate, recovery after errors, calls outside a frame", "[lua]")
{
    LuaWorkspace w("lua_imgui");
    // imgui.End stands outside the if because ImGui wants an End for every Begin, even one that
    // returned false. The '%s' in the text would read a missing argument if the binding passed it
    // on as a printf format.
    w.Write("scripts/Panel.lua", "local P = {} P.__index = P\n"
                                 "function P.new() return setmetatable({ clicks = 0 }, P) end\n"
                                 "function P:RenderUpdate()\n"
                                 "  if imgui.Begin('Script panel') then\n"
                                 "    if imgui.Button('Press') then self.clicks = self.clicks + 1 end\n"
                                 "    imgui.Text('100%s done')\n"
                                 "  end\n"
                                 "  imgui.End()\n"
                                 "end\n"
                                 "return P\n");
    // The error is raised while the window and the pushed ID are still open, and the script has no
    // End or PopID of its own.
    w.Write("scripts/Broken.lua", "local B = {} B.__index = B\n"
                                  "function B.new() return setmetatable({}, B) end\n"
                                  "function B:RenderUpdate()\n"
                                  "  imgui.Begin('Left open') imgui.PushID('x') imgui.TreeNode('node')\n"
                                  "  error('drawing failed')\n"
                                  "end\n"
                                  "return B\n");
    physics_tests::PhysicsWorkspace p;
    REQUIRE(w.Start());
    HeadlessImGui gui;
    // Needs a successful Start: at() throws when the module was not registered. The component is
    // returned so that a section can call RenderUpdate by hand, inside a frame it controls.
    const auto add = [&](const char* module) {
        auto go = std::make_shared<GameObject>();
        auto component = std::make_shared<LuaComponent>();
        component->script = w.lua.compiledCode.at(module).scriptObj;
        go->AddComponent(component);
        p.scene->AddGameObject(go);
        return component;
    };

    SECTION("a script's RenderUpdate draws a window with a button")
    {
        auto panel = add("Panel");
        // A new window is measured in its first frame and drawn from the second.
        for (int frame = 0; frame < 2; ++frame)
        {
            gui.Begin();
            panel->RenderUpdate();
            gui.End();
        }
        CHECK(InDrawData("Script panel"));
        CHECK(w.log.Count(LogLevel::Error) == 0);
    }
    SECTION("a script that errors after Begin leaves the frame balanced")
    {
        auto broken = add("Broken");
        auto panel = add("Panel");
        gui.Begin();
        // ImGui opens an implicit debug window with each frame, so the stacks are not empty here;
        // their sizes are recorded instead of assumed.
        const int windows = GImGui->CurrentWindowStack.Size;
        const int ids = GImGui->CurrentWindow->IDStack.Size;
        broken->RenderUpdate();
        CHECK(w.log.Count(LogLevel::Error, "drawing failed") == 1);
        // Checked before the ID stack: with a window left open, CurrentWindow would be that window
        // and the next line would measure the wrong stack.
        CHECK(GImGui->CurrentWindowStack.Size == windows);
        CHECK(GImGui->CurrentWindow->IDStack.Size == ids);
        CHECK(GImGui->CurrentWindow->DC.TreeDepth == 0);
        gui.End();
        // The next frames draw normally.
        for (int frame = 0; frame < 2; ++frame)
        {
            gui.Begin();
            // Broken draws first, so Panel has to work with whatever state the failed script left
            // in the same frame.
            broken->RenderUpdate();
            panel->RenderUpdate();
            gui.End();
        }
        CHECK(InDrawData("Script panel"));
        // One error from the first frame and one from each of the two later ones: a failure does
        // not stop the component from being run again.
        CHECK(w.log.Count(LogLevel::Error, "drawing failed") == 3);
    }
    SECTION("edited values come back as (changed, value); End and pops refuse what the script did not open")
    {
        gui.Begin();
        // Eval joins the results with spaces. No input reaches the widgets, so changed is false
        // and the value passed in comes back.
        CHECK(w.Eval("return imgui.Checkbox('flag', true)") == "false true");
        CHECK(w.Eval("return imgui.SliderFloat('speed', 2.5, 0, 10)") == "false 2.5");
        CHECK(w.Eval("return imgui.DragFloat('drag', 1.5)") == "false 1.5");
        CHECK(w.Eval("return imgui.InputText('name', 'abc')") == "false abc");
        // The frame's own implicit window is open here, so an unmatched End has to be refused
        // before it reaches ImGui's stack.
        CHECK(w.Eval("imgui.End()").find("imgui.End without imgui.Begin") != std::string::npos);
        CHECK(w.Eval("imgui.PopID()").find("imgui.PopID without imgui.PushID") != std::string::npos);
        CHECK(w.Eval("imgui.TreePop()").find("without an open imgui.TreeNode") != std::string::npos);
        gui.End();
    }
    SECTION("a call outside a frame is a Lua error")
    {
        CHECK(w.Eval("imgui.Text('x')") == "error: T:1: imgui functions can only be called inside an ImGui frame");
        CHECK(w.Eval("return imgui.Button('b')").find("inside an ImGui frame") != std::string::npos);
        // Unlike Eval, which returns the error as text, ExecuteLuaString returns an empty string
        // and logs it. The count of 1 below therefore comes from this call alone.
        CHECK(w.lua.ExecuteLuaString("imgui.Separator()") == "");
        CHECK(w.log.Count(LogLevel::Error, "inside an ImGui frame") == 1);
    }
}
