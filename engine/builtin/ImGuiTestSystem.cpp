// The UI test system and its two editor windows.

#include "builtin/ImGuiTestSystem.h"

#include "reflection/Reflection.h"
#include "render/ImGuiGlue.h"
#include "serialization/Config.h"

#include <imgui.h>

// Gives the editor one UI test engine and feeds it the main loop's ImGui frames. Init configures
// the engine, starts it on the current ImGui context and passes its raw pointer to the glue, whose
// hooks call it around every frame; Term takes this down before it destroys the engine. The tests
// window is a static object that holds no engine of its own and looks it up through the system at
// each draw, while the demo window is itself a system that registers its own instance.
REFLECT_BEGIN(ImGuiTestSystem)
REFLECT_END()

REFLECT_BEGIN(ImGuiExamplesWindow)
REFLECT_END()

static SystemRegistrator<ImGuiTestSystem> imguiTestSystemRegistrator("ImGuiTestSystem");
static SystemRegistrator<ImGuiExamplesWindow> imguiExamplesWindowRegistrator("ImGuiExamplesWindow");

namespace
{
ShowTestsWindow s_testsWindow;

void BeforeNewFrame(void* user)
{
    static_cast<qx::uitest::TestEngine*>(user)->PreNewFrame();
}

void AfterEndFrame(void* user)
{
    static_cast<qx::uitest::TestEngine*>(user)->PostEndFrame();
}

// The test engine looks at the frames while a test waits or runs.
bool IsReadingFrames(void* user)
{
    return !static_cast<const qx::uitest::TestEngine*>(user)->IsTestQueueEmpty();
}
} // namespace

bool ImGuiTestSystem::Init()
{
    engine = std::make_unique<qx::uitest::TestEngine>();
    qx::uitest::TestEngineIO& io = engine->GetIO();
    io.ConfigLogToTTY = true;
    io.ConfigLogToDebugger = true;
    io.ConfigSavedSettings = false;
    io.ConfigVerboseLevel = qx::uitest::VerboseLevel::Info;
    io.ConfigVerboseLevelOnError = qx::uitest::VerboseLevel::Debug;
    io.ConfigBreakOnError = true;
    bool fast = false;
    // Both conditions must hold for the fast speed: a missing key and a key set to false each give
    // the cinematic one.
    const bool defined = CfgTryGet("imguiFastTestEngineSpeed", &fast, GetReflectedType<bool>());
    io.ConfigRunSpeed = defined && fast ? qx::uitest::RunSpeed::Fast : qx::uitest::RunSpeed::Cinematic;
    // Without the glue the engine is still created and configured, so GetImGuiTestEngine returns
    // it, but it is neither started nor hooked to frames.
    if (ImGuiGlue::IsCreated())
    {
        engine->Start(ImGui::GetCurrentContext());
        ImGuiGlue::SetFrameHooks(&BeforeNewFrame, &AfterEndFrame, engine.get(), &IsReadingFrames);
    }
    EditorWindows::Register(&s_testsWindow);
    return true;
}

void ImGuiTestSystem::Term()
{
    EditorWindows::Unregister(&s_testsWindow);
    if (!engine)
        return;
    engine->Stop();
    // The hooks hold the engine's raw pointer, so they are cleared before reset destroys it.
    ImGuiGlue::SetFrameHooks(nullptr, nullptr, nullptr);
    engine.reset();
}

void ShowTestsWindow::Draw()
{
    // Draws nothing when there is no system or when its engine is null, as it is before Init and
    // after Term.
    if (const ImGuiTestSystem* system = ImGuiTestSystem::Get(); system && system->engine)
        system->engine->ShowWindows();
}

bool ImGuiExamplesWindow::Init()
{
    EditorWindows::Register(this);
    return true;
}

void ImGuiExamplesWindow::Term()
{
    EditorWindows::Unregister(this);
}

void ImGuiExamplesWindow::Draw()
{
    ImGui::ShowDemoWindow();
}
