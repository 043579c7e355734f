#pragma once
// RenderEvents: the global system that carries the renderer's two events, so that gameplay
// effects and tools can hook into a frame without the renderer knowing them.
//
//     handle = RenderEvents::Get()->onGameViewRendered.Subscribe([](Render& render) { ... });
//
// onGameViewRendered is raised once a scene view is drawn, before debug drawing and UI;
// onBeforeCameraRender when a camera has prepared its view-projection matrix and frustum.

#include "core/GameEvent.h"
#include "core/System.h"
#include "reflection/Reflection.h"

class ICamera;
class Render;

class RenderEvents : public System<RenderEvents>
{
    REFLECTED_CLASS(RenderEvents, SystemBase)

public:
    /// Raised with the renderer after a scene view is drawn.
    GameEvent<Render&> onGameViewRendered;
    /// Raised with the camera once its view is prepared for drawing.
    GameEvent<ICamera&> onBeforeCameraRender;
};
