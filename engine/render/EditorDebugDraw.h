#pragma once
// EditorDebugDraw: how components and windows below the editor ask whether the editor shows
// a kind of debug drawing (gizmos of rigid bodies, lights, ...) for a scene. The editor, a
// later subsystem, installs its answer with SetEditorDebugDraw when it starts and removes it
// when it stops; without one every query answers false, so game runs draw no editor gizmos.

#include "reflection/Reflection.h"

#include <memory>

class Scene;

/// The kinds of editor debug drawing a component can ask for; each is one bit of the editor's
/// debug-draw flags.
enum class DebugDrawOptions : int
{
    BoundingSpheres = 0,
    BoundingBoxes = 1,
    RigidBodies = 2,
    Grid = 3,
    GameUI = 4,
    GameUIBorders = 5,
    Count = 6,
};
REFLECT_ENUM(DebugDrawOptions, "DebugDrawOptions", BoundingSpheres, BoundingBoxes, RigidBodies, Grid, GameUI, GameUIBorders)

/// What the editor answers about its debug drawing.
class IEditorDebugDraw
{
public:
    virtual ~IEditorDebugDraw() = default;
    /// True when the editor draws option for scene.
    virtual bool IsDebugDrawEnabled(const std::shared_ptr<Scene>& scene, DebugDrawOptions option) const = 0;
};

/// Installs (or with null removes) the editor's answer.
void SetEditorDebugDraw(IEditorDebugDraw* editor);
/// The installed answer, or null.
IEditorDebugDraw* GetEditorDebugDraw();
/// The installed answer for scene and option; false without an editor.
bool IsEditorDebugDrawEnabled(const std::shared_ptr<Scene>& scene, DebugDrawOptions option);
