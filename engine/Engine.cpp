// The engine's start-up and termination.

#include "Engine.h"

#include "Asserts.h"
#include "Cmd.h"
#include "Config.h"
#include "CrashHandler.h"
#include "DbgVars.h"
#include "Editor/Editor.h"
#include "Editor/TinyProfilerUI.h"
#include "EngineImpl.h"
#include "EngineMain.h"
#include "ImGuiGlue.h"
#include "Logging.h"
#include "Scene.h"
#include "SceneManager.h"
#include "StringsStorageSystem.h"
#include "TinyProfiler.h"

#include <SDL_assert.h>
#include <atomic>
#include <qx/yaml/Yaml.h>

REGISTER_REFLECTED_TYPE(Platform)

REFLECT_BEGIN(Engine)
    REFLECT_METHOD(GetCurrentPlatform);
REFLECT_END()

static SystemRegistrator<Engine> engineRegistrator("Engine");

DBG_VAR(bool, dbg_forceFixedFps, "FixedFps/enabled", false, false, true);
DBG_VAR(int, dbg_fixedfps, "FixedFps/fps", 30, 0, 60);

namespace
{
// Read by log sinks on any thread, written by the Lua console on the main thread. The
// console clears it when its command ends, so nothing carries over to the next run.
std::atomic<bool> g_executingLuaConsoleCommand{false};
} // namespace

/// Prints a YAML error, with its file, line, column and byte offset when known, to standard error.
void rymlErrorImpl(const qx::yaml::ParseError& error, void* userData)
{
    qx::yaml::PrintErrorToStderr(error, userData);
}

Engine::Engine() = default;

Engine::~Engine()
{
    if (impl)
    {
        LOG_WARNING("Engine was not terminated. Terminating on destructor");
        Terminate();
    }
}

bool Engine::Initialize(int argc, const char** argv)
{
    if (argc > 0 && argv && argv[0])
        exePath = argv[0];
    if (!impl)
        impl = std::make_unique<EngineImpl>();
    // A second Initialize of a running engine is refused by the implementation and must not
    // terminate it.
    const bool wasRunning = impl->initCalled;
    const bool result = impl->Init(argc, argv);
    if (!result && !wasRunning)
        impl->Term();
    return result;
}

void Engine::MainLoop()
{
    while (impl && impl->initCalled && !impl->isQuitPending)
        impl->MainLoopTick(false);
}

void Engine::MainLoopTick(bool forceFixedTick)
{
    if (impl && impl->initCalled)
        impl->MainLoopTick(forceFixedTick);
}

void Engine::Terminate()
{
    {
        QX_PROFILE_SCOPE("Term");
        if (impl)
        {
            impl->Term();
            impl.reset();
        }
    }
    TinyProfilerFrame();
    TinyProfilerUI::SavePrevFrameImmediate("Term");
    // Only now is nothing left that keys on interned texts: the libraries' registries are
    // unmerged, the engine's registry is empty and the profiler's frames are dropped.
    if (StringsStorageSystem::IsReleaseRequested())
    {
        TinyProfilerResetThread();
        StringsStorageSystem::ReleaseIfRequested();
    }
}

void Engine::Quit()
{
    if (impl)
        impl->isQuitPending = true;
}

bool Engine::IsQuitPending() const
{
    return impl && impl->isQuitPending;
}

bool Engine::IsInRenderUpdate() const
{
    return impl && impl->isInRenderUpdate;
}

bool Engine::IsEditorMode()
{
    return Editor::IsInEditMode();
}

bool Engine::IsExecutingLuaConsoleCommand()
{
    return g_executingLuaConsoleCommand.load(std::memory_order_relaxed);
}

void Engine::SetExecutingLuaConsoleCommand(bool executing)
{
    g_executingLuaConsoleCommand.store(executing, std::memory_order_relaxed);
}

std::string Engine::GetFirstSceneName()
{
    return CfgGet("scene", CfgGet("firstScene", std::string()));
}

Platform Engine::GetCurrentPlatform()
{
    return Platform::Linux;
}

void Engine::SetReturnCode(int returnCode)
{
    quorvexReturnCode = returnCode;
}

bool EngineImpl::Init(int argc, const char** argv)
{
    if (initCalled)
    {
        LOG_ERROR("Engine::Init called twice");
        return false;
    }
    TinyProfilerFrame();
    QX_PROFILE_SCOPE("Init");

    RegisterLogHandler(&logger);
    LOG("Engine Init started");

    CrashHandler::Install();
    initCalled = true;

    qx::yaml::SetErrorCallback(&rymlErrorImpl, nullptr);

    if (!config.Init(argc, argv))
        return false;

    qx_logCallstackOnAssertions = CfgGet("logCallstackOnAssertions", false);
    logger.onlyShowLuaConsoleLogs = CfgGet("onlyLuaConsoleLogs", false);
    const bool headless = CfgGet("headless", false);
    if (headless || CfgGet("logAssertions", false))
        SDL_SetAssertionHandler(&LogFailedAssertion, nullptr);
    SetAssertionsHeadless(headless);

    // The frame every main-loop iteration begins; editor and debug windows need it from
    // their Init on.
    ImGuiGlue::Create();

    if (!libs.Init())
        return false;
    if (!systemsManager.Init())
        return false;

    if (Cmd* cmd = Cmd::Get())
        cmd->ProcessCommands(argc, argv);

    LoadSceneParams params;
    params.sceneName = Editor::GetFirstSceneName();
    if (params.sceneName.empty())
        params.scene = std::make_shared<Scene>();
    params.isForEditing = CfgGet("launchInEditMode", true);
    if (SceneManager* sceneManager = SceneManager::Get())
        sceneManager->LoadScene(params);
    else
        LOG_ERROR("No scene manager: the first scene is not requested");

    LOG("Engine Inited");
    return true;
}

void EngineImpl::Term()
{
    if (!initCalled)
    {
        LOG_ERROR("Engine::Term called without init");
        return;
    }
    initCalled = false;
    LOG("Engine Term started");

    if (SceneManager* sceneManager = SceneManager::Get())
        sceneManager->PreTerm();
    systemsManager.Term();
    libs.Term();
    // The interned texts are released by Engine::Terminate, once the profiler's last frame
    // (whose scope names point into them) has been saved.
    ImGuiGlue::Destroy();
    config.Term();

    // Leave the process as start-up found it, ready for the next pass of the restart loop.
    SDL_SetAssertionHandler(nullptr, nullptr);
    ResetAssertionReporting();
    qx::yaml::ResetErrorCallback();
    CrashHandler::Uninstall();
    // A console command cut off by the termination must not mark the next run's log lines.
    Engine::SetExecutingLuaConsoleCommand(false);

    LOG("Engine Terminated");
    UnregisterLogHandler(&logger);
}
