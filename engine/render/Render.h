#pragma once
// Render: the renderer, a global system that draws each frame through the render device.
// The main loop begins every render tick with BeginFrame, draws the main view with DrawMain
// after the render updates, and hands the frame over with SubmitFrame once per iteration.
// The render pipeline is not part of this build yet: no Render system is registered, so
// Render::Get() is null, nothing is drawn, and the ImGui frame gets the window's size (or the
// default). The full-screen switch already works on an instance made by hand.

#include "core/System.h"
#include "math/Vector2Int.h"
#include "render/Shader.h"

class Render : public System<Render>
{
public:
    static constexpr int32_t updateOrder = -500;

    /// The window size of a renderer that has no window.
    static constexpr qx::Vector2Int kDefaultWindowSizeInPixels{1, 1};

    /// Prepares one render tick.
    void BeginFrame();
    /// Draws the main view of the frame.
    void DrawMain();
    /// Submits the frame to the render device.
    void SubmitFrame();

    /// Logs "SetFullScreen %d", remembers the state and, with a window, switches the window
    /// between desktop full screen and windowed.
    void SetFullScreen(bool isFullscreen);
    /// With a window, whether it is full screen; without one, the state last set.
    bool IsFullScreen() const;

    /// The window's size in pixels.
    qx::Vector2Int windowSizeInPixels = kDefaultWindowSizeInPixels;
    /// The shader quality of the scene being drawn; shaders pick their compiled variant by it.
    ShaderQuality currentShaderQuality = ShaderQuality::Highest;
    /// The game view's corners in window pixels (set when the main view is laid out; zero
    /// until then). Scenes read them through GameplayRenderData.
    qx::Vector2Int gameViewMin = {0, 0};
    qx::Vector2Int gameViewMax = {0, 0};

private:
    /// The full-screen state remembered when there is no window.
    bool m_isFullscreen = false;
};
