// The renderer's frame steps. No Render system is registered in this build, so these run
// only on an instance made by hand, which has no render device and draws nothing.

#include "render/Render.h"

#include "core/Logging.h"
#include "render/RenderBackend.h"

void Render::BeginFrame()
{
}

void Render::DrawMain()
{
}

void Render::SubmitFrame()
{
}

void Render::SetFullScreen(bool isFullscreen)
{
    LOG("SetFullScreen %d", isFullscreen ? 1 : 0);
    m_isFullscreen = isFullscreen;
    if (SDL_Window* window = RenderBackend::GetWindow())
        RenderBackend::SetWindowFullScreen(window, isFullscreen);
}

bool Render::IsFullScreen() const
{
    SDL_Window* window = RenderBackend::GetWindow();
    return window ? RenderBackend::IsWindowFullScreen(window) : m_isFullscreen;
}
