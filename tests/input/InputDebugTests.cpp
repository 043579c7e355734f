// The input system's reflected record and the debug tools' services of later systems.

#include <catch2/catch.hpp>

#include "TestLogCapture.h"
#include "editor/Editor.h"
#include "core/EditorWindow.h"
#include "input/GlobalInputsDebugWindow.h"
#include "input/Input.h"
#include "input/InputDebugServices.h"
#include "math/Random.h"
#include "render/ImGuiGlue.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

// Collects the method names in the order GetMethods yields them and compares whole vectors, so a
// renamed, added, dropped or reordered query fails the test. The reflected field list must be
// empty.
TEST_CASE("The reflected Input record publishes its static queries in order", "[input]")
{
    const ReflectedTypeBase* type = Input::TypeOf();
    CHECK(type->fields.begin() == type->fields.end());
    std::vector<std::string> names;
    for (const ReflectedMethod& method : type->GetMethods())
        names.emplace_back(method.name);
    CHECK(names == std::vector<std::string>{"GetButtonDown", "GetButton", "GetButtonUp", "GetAxis", "GetMousePosition",
                                            "GetKeyDown", "GetKeyUp", "GetKey", "GetGamepadKeyDown", "GetGamepadKeyUp",
                                            "GetGamepadKey"});
}

// Catch2 runs the test case again from the top for each section, so every section gets a fresh log
// capture and its message counts start at zero.
TEST_CASE("The debug tools' services: not available until a provider attaches, then theirs", "[input]")
{
    qxtest::LogCapture log;
    SECTION("pausing needs an editor")
    {
        CHECK_FALSE(InputDebugServices::SetPaused(true));
        CHECK(log.CountExact("Editor::SetPaused not available") == 1);
        {
            // Constructing the editor is enough to make the service available; the inner scope
            // bounds its life, so the call after the brace again finds no provider.
            Editor editor;
            CHECK(InputDebugServices::SetPaused(true));
            CHECK(editor.m_isPaused);
            CHECK(InputDebugServices::SetPaused(false));
            CHECK_FALSE(editor.m_isPaused);
        }
        // The editor detached itself when it ended.
        CHECK_FALSE(InputDebugServices::SetPaused(true));
        // The count is cumulative: one refusal before the editor existed and one after it ended.
        // The two calls made while it lived added none.
        CHECK(log.CountExact("Editor::SetPaused not available") == 2);
    }
    SECTION("the scene save and the physics dump")
    {
        CHECK_FALSE(InputDebugServices::SaveCurrentSceneAs("test"));
        CHECK_FALSE(InputDebugServices::DumpWorldState(nullptr, "test.physicsState"));
        CHECK(log.CountExact("EditorUtils::SaveCurrentSceneAs not available") == 1);
        CHECK(log.CountExact("PhysicsWorld::DumpWorldState not available") == 1);
        // Static storage lets the lambda below reach the list without a capture. Because it
        // outlives a single run of the section, it is cleared before use.
        static std::vector<std::string> calls;
        calls.clear();
        const auto save = [](std::string_view name) {
            calls.emplace_back(name);
            return true;
        };
        InputDebugServices::AttachSaveCurrentSceneAs(save);
        CHECK(InputDebugServices::SaveCurrentSceneAs("test2"));
        InputDebugServices::DetachSaveCurrentSceneAs(save);
        CHECK(calls == std::vector<std::string>{"test2"});
        // The provider returns true, so a false here shows that detaching took effect.
        CHECK_FALSE(InputDebugServices::SaveCurrentSceneAs("test"));
    }
    SECTION("the window's buttons without a scene")
    {
        CHECK_FALSE(GlobalInputsDebugWindow::SaveSceneAndWorld("test", "test.physicsState"));
        CHECK(log.CountExact("no scene opened") == 1);
    }
}

TEST_CASE("The input debug settings' defaults and window", "[input]")
{
    // Stands in for the editor's registry and records what registers.
    struct Registry final : IEditorWindowRegistry
    {
        // Keeps plain pointers without owning them; the checks below compare them with the
        // window's own address.
        void RegisterWindow(IEditorWindow* window) override { registered.push_back(window); }
        void UnregisterWindow(IEditorWindow* window) override { unregistered.push_back(window); }
        std::vector<IEditorWindow*> registered;
        std::vector<IEditorWindow*> unregistered;
    } registry;
    // Must come before the window's Init, which registers with whichever registry is set at that
    // moment.
    EditorWindows::SetRegistry(&registry);

    GlobalInputsDebugSettings settings;
    CHECK(settings.stopAtFrame == 0);
    CHECK(settings.renderTimeScale == 1.0f);
    GlobalInputsDebugWindow window;
    REQUIRE(window.Init());
    REQUIRE(window.settings);
    CHECK(std::string_view(window.GetName()) == "GlobalInputsDebugWindow");
    CHECK_FALSE(window.ShownByDefault());
    CHECK_FALSE(window.AllowedToDrawInFullScreen());
    CHECK(window.GetDefaultHotkey().key == SDL_SCANCODE_UNKNOWN);
    REQUIRE(registry.registered == std::vector<IEditorWindow*>{&window});

    // Drawn in a headless ImGui frame; its numbers are copies.
    REQUIRE(ImGuiGlue::Create());
    ImGuiGlue::SetHeadlessFramesShown(true);
    // A nonzero seed in both halves, so that a draw which wrote back a changed or truncated seed
    // would fail the comparison after the frame.
    Random::SetSeed(0x0000000500000007ull);
    ImGuiGlue::BeginFrame(640, 480, 1.0f / 60.0f);
    window.RenderUpdate();
    // RenderUpdate alone must not open an ImGui window; only the Draw call that follows creates
    // it.
    CHECK(ImGui::FindWindowByName("GlobalInputsDebugWindow") == nullptr);
    window.Draw();
    CHECK(ImGui::FindWindowByName("GlobalInputsDebugWindow") != nullptr);
    ImGuiGlue::EndFrame();
    CHECK(Random::GetSeed() == 0x0000000500000007ull);
    ImGuiGlue::Destroy();
    // The seed is shared state, so it is put back to 0 rather than leaking into later tests.
    Random::SetSeed(0);
    // Term runs while the registry is still set, otherwise the unregistration would not be
    // recorded.
    window.Term();
    CHECK(registry.unregistered == std::vector<IEditorWindow*>{&window});
    // The registry is a local of this test, so the global pointer to it is cleared before it goes
    // out of scope.
    EditorWindows::SetRegistry(nullptr);
}
