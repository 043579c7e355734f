#pragma once
// EditorUI: the editor's window shell (window registry, menus, toolbar, game views, gizmos,
// picking). Callers see this abstract class and reach the running shell through
// System<EditorUI>::Get(); the shell registers its implementation under the name "EditorUI".
// The Editor forwards to it what the renderer asks about game views and debug drawing; while
// no shell runs those questions get the plain answers (no overlay, nothing drawn).

#include "core/System.h"
#include "math/RectInt.h"
#include "math/Vector2Int.h"
#include "render/EditorDebugDraw.h"

#include <memory>

class Scene;

class EditorUI : public System<EditorUI>
{
public:
    ~EditorUI() override = default;

    /// Draws the drop target, gizmos, grid and picking over a game view of scene.
    virtual void DrawGameViewOverlay(qx::Vector2Int pos, qx::Vector2Int size, std::shared_ptr<Scene> scene) = 0;
    /// The rectangle of the editor game view that shows scene.
    virtual RectInt GetSceneWindowRect(const std::shared_ptr<Scene>& scene) const = 0;
    /// True when the mouse is over the editor game view that shows scene.
    virtual bool IsRectForSceneHovered(const std::shared_ptr<Scene>& scene) const = 0;
    /// True when the debug drawing option is shown for scene.
    virtual bool IsDebugDrawEnabled(const std::shared_ptr<Scene>& scene, DebugDrawOptions option) const = 0;
};
