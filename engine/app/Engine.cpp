// The engine's start-up and termination.

#include "app/Engine.h"

#include "app/Cmd.h"
#include "app/EditorAppServicesImpl.h"
#include "app/EngineImpl.h"
#include "app/EngineMain.h"
#include "app/MakeBuildHandler.h"
#include "app/MakeScreenshotCmd.h"
#include "core/Asserts.h"
#include "core/CrashHandler.h"
#include "core/DefaultLogger.h"
#include "core/Logging.h"
#include "core/TinyProfiler.h"
#include "editor/Editor.h"
#include "editor/TinyProfilerUI.h"
#include "input/Input.h"
#include "render/ImGuiGlue.h"
#include "render/Render.h"
#include "scene/Scene.h"
#include "scene/SceneManager.h"
#include "serialization/Config.h"
#include "serialization/DbgVars.h"
#include "serialization/RawBinaryBuffer.h"
#include "serialization/StringsStorageSystem.h"

#include <SDL_assert.h>
#include <atomic>
#include <qx/yaml/Yaml.h>

REGISTER_REFLECTED_TYPE(Platform)

REFLECT_BEGIN(Engine)
    REFLECT_METHOD(GetCurrentPlatform);
REFLECT_END()

static SystemRegistrator<Engine> engineRegistrator("Engine");

namespace
{
// The input queries answer from the render copy while the running engine's render tick runs.
bool RunningEngineIsInRenderUpdate()
{
    const Engine* engine = Engine::Get();
    return engine && engine->IsInRenderUpdate();
}
const bool inputRenderUpdateQueryInstalled = (Input::SetRenderUpdateQuery(&RunningEngineIsInRenderUpdate), true);
} // namespace

DBG_VAR(bool, dbg_forceFixedFps, "FixedFps/enabled", false, false, true);
DBG_VAR(int, dbg_fixedfps, "FixedFps/fps", 30, 0, 60);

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
        qx::platform::SetExePath(argv[0]);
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
        qx::platform::SetExePath({});
    }
    TinyProfilerFrame();
    TinyProfilerUI::SavePrevFrameImmediate("Term");
    RawBinaryBuffer::ReleaseSpareBlock();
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
    return DefaultLogger::IsExecutingLuaConsoleCommand();
}

void Engine::SetExecutingLuaConsoleCommand(bool executing)
{
    DefaultLogger::SetExecutingLuaConsoleCommand(executing);
}

std::string Engine::GetFirstSceneName()
{
    return CfgGet("scene", CfgGet("firstScene", std::string()));
}

Platform Engine::GetCurrentPlatform()
{
    return qx::platform::Current();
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
    InstallEditorAppServices();
    if (!systemsManager.Init())
        return false;

    if (Cmd* cmd = Cmd::Get())
    {
        if (Render::Get())
            cmd->AddHandler("make_screenshot", std::make_shared<MakeScreenshotCmd>());
        // The editor's build, beside the services the application gives it.
        if (Editor::Get())
            cmd->AddHandler("make_data", std::make_shared<MakeBuildHandler>());
        cmd->ProcessCommands(argc, argv);
    }

    LoadSceneParams params;
    params.sceneName = Editor::GetFirstSceneName();
    if (params.sceneName.empty())
        params.scene = std::make_shared<Scene>();
    params.isForEditing = CfgGet("launchInEditMode", true);
    if (SceneManager* sceneManager = SceneManager::Get())
    {
        // The run goes on with an empty scene, but a named first scene that does not load is
        // a failure the process reports.
        if (!params.sceneName.empty())
        {
            const std::string firstScene = params.sceneName;
            m_firstSceneFailedHandle = sceneManager->onSceneLoadFailed.Subscribe([firstScene](const std::string& name) {
                if (name == firstScene)
                    Engine::SetReturnCode(1);
            });
        }
        sceneManager->LoadScene(params);
    }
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
    {
        sceneManager->onSceneLoadFailed.Unsubscribe(m_firstSceneFailedHandle);
        sceneManager->PreTerm();
    }
    m_firstSceneFailedHandle = GameEventHandle{};
    systemsManager.Term();
    RemoveEditorAppServices();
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
