// The main loop: one iteration per frame, fixed-step update ticks catching up with the render
// clock, one render tick, the ImGui frame and the optional fixed-frame-rate wait.

#include "app/EngineImpl.h"

#include "core/EngineClock.h"
#include "core/TinyProfiler.h"
#include "editor/Editor.h"
#include "input/Input.h"
#include "render/ImGuiGlue.h"
#include "render/Render.h"
#include "render/RenderBackend.h"
#include "scene/Scene.h"
#include "scene/SceneManager.h"
#include "scene/Time.h"

#include <SDL_video.h>
#include <algorithm>
#include <imgui.h>

namespace
{
// Seconds of the performance counter between two readings, for ImGui's frame time.
float CounterSeconds(uint64_t from, uint64_t to)
{
    return static_cast<float>(static_cast<double>(to - from) / static_cast<double>(EngineClock::GetPerformanceFrequency()));
}
} // namespace

void EngineImpl::MainLoopTick(bool forceFixedTick)
{
    TinyProfilerFrame();
    QX_PROFILE_FUNCTION();

    // Only a frame held to a fixed rate needs its start time.
    const bool holdFrameRate = dbg_forceFixedFps;
    const uint64_t frameStart = holdFrameRate ? EngineClock::GetTicks() : 0;

    // Events reach Dear ImGui between its frames; the input system applies them in the render tick.
    if (Input* input = Input::Get())
        input->GatherEvents();

    {
        QX_PROFILE_SCOPE("ImGui newframe");
        // A frame nobody sees begins no ImGui frame (ImGuiGlue::BeginFrame), so it is not set
        // up; the next seen frame's time runs from the last seen one.
        if (ImGuiGlue::IsCreated() && ImGuiGlue::IsFrameShown())
        {
            const uint64_t counter = EngineClock::GetPerformanceCounter();
            const float frameSeconds = m_prevFrameCounter != 0 && counter > m_prevFrameCounter
                                           ? CounterSeconds(m_prevFrameCounter, counter)
                                           : 1.0f / 60.0f;
            m_prevFrameCounter = counter;
            // Dear ImGui 1.86 has no docking and no viewports: of the loop's flags only the
            // navigation ones exist, and there is no dock space over the main viewport.
            ImGuiIO& io = ImGui::GetIO();
            io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavNoCaptureKeyboard;
            if (Input::IsTouchModeActive())
                io.ConfigFlags |= ImGuiConfigFlags_IsTouchScreen;
            io.ConfigWindowsMoveFromTitleBarOnly = true;
            const Render* render = Render::Get();
            qx::Vector2Int size = render ? render->windowSizeInPixels : Render::kDefaultWindowSizeInPixels;
            // Until the renderer runs, the window itself tells the size.
            if (SDL_Window* window = render ? nullptr : RenderBackend::GetWindow())
                SDL_GetWindowSizeInPixels(window, &size.x, &size.y);
            // Without a window the frame still gets a real size, so windows lay out.
            else if (!RenderBackend::GetWindow())
                ImGuiGlue::GetHeadlessDisplaySize(size.x, size.y);
            ImGuiGlue::BeginFrame(size.x, size.y, frameSeconds);
        }
    }

    const Editor* editor = Editor::Get();
    const bool paused = editor && editor->m_isPaused;
    const int budget = paused ? std::max(editor->m_requestedPausedTicks, 0) : kMaxTicksPerFrame;

    Time::BeginRenderFrame(budget * Time::unscaledDeltaTime() + (Time::unscaledTime() - Time::getRenderTime()));

    if (forceFixedTick)
        FixedTick();

    int ticks = 0;
    while (Time::getRenderTime() >= Time::unscaledTime() && ticks < budget)
    {
        FixedTick();
        ++ticks;
        if (paused)
            break;
    }

    if (paused)
    {
        if (Editor* pausedEditor = Editor::Get())
            pausedEditor->m_requestedPausedTicks -= ticks;
    }

    RenderTick();

    isQuitPending = isQuitPending || Input::GetQuit();

    ImGuiGlue::EndFrame();

    if (Render* render = Render::Get())
        render->SubmitFrame();

    if (holdFrameRate && dbg_forceFixedFps)
    {
        QX_PROFILE_SCOPE("WaitForTargetFps");
        const float targetSeconds = 1.0f / static_cast<float>(std::max(1, dbg_fixedfps));
        while (true)
        {
            const uint64_t now = EngineClock::GetTicks();
            // A clock that went backwards cannot tell the frame's length: stop waiting.
            if (now < frameStart || static_cast<float>(now - frameStart) / 1000.0f >= targetSeconds)
                break;
            EngineClock::Yield();
        }
    }
}

void EngineImpl::FixedTick()
{
    systemsManager.Update();
    if (const SceneManager* sceneManager = SceneManager::Get())
    {
        if (const std::shared_ptr<Scene> scene = sceneManager->GetCurrentScene())
            scene->Update();
    }
}

void EngineImpl::RenderTick()
{
    isInRenderUpdate = true;
    Render* render = Render::Get();
    if (render)
        render->BeginFrame();
    systemsManager.RenderUpdate();
    if (const SceneManager* sceneManager = SceneManager::Get())
    {
        if (const std::shared_ptr<Scene> scene = sceneManager->GetCurrentScene())
            scene->RenderUpdate();
    }
    // A render update may have ended the renderer's run; ask again.
    if (Render* renderNow = Render::Get())
        renderNow->DrawMain();
    isInRenderUpdate = false;
}
