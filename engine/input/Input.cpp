// The input system's event-queue drain: SDL's quit event, from a window close or from SIGINT
// and SIGTERM, becomes the loop's quit request.

#include "input/Input.h"

#include "core/Logging.h"
#include "reflection/Reflection.h"
#include "render/ImGuiGlue.h"
#include "render/RenderBackend.h"

#include <SDL.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

REFLECT_BEGIN(Input)
REFLECT_END()

static SystemRegistrator<Input> inputRegistrator("Input");

bool Input::Init()
{
    m_quitPressed = false;
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0)
    {
        LOG_ERROR("Failed to init SDL events: %s", SDL_GetError());
        return false;
    }
    m_eventsStarted = true;
    return true;
}

void Input::RenderUpdate()
{
    if (!m_eventsStarted)
        return;
    // ImGui takes SDL's events while its SDL binding runs, that is while a window exists.
    const bool toImGui = RenderBackend::GetWindow() && ImGuiGlue::IsCreated() && ImGui::GetIO().BackendPlatformUserData;
    SDL_Event event;
    while (SDL_PollEvent(&event))
    {
        if (toImGui)
            ImGui_ImplSDL2_ProcessEvent(&event);
        if (event.type == SDL_QUIT)
            m_quitPressed = true;
    }
}

void Input::Term()
{
    // Termination also reaches a system whose Init never ran or failed.
    if (m_eventsStarted)
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
    m_eventsStarted = false;
}

bool Input::GetQuit()
{
    const Input* input = Get();
    return input && input->m_quitPressed;
}

bool Input::IsTouchModeActive()
{
    return false;
}
