#pragma once
// EditorUI: the editor's window shell (window registry, menus, toolbar, game views, gizmos,
// picking). Callers see this abstract class and reach the running shell through
// System<EditorUI>::Get(); EditorUIImpl is registered as its implementation under the name
// "EditorUI". The Editor forwards to it what the renderer asks about game views and debug
// drawing; while no shell runs those questions get the plain answers (no overlay, nothing drawn).
//
// Debug drawing passes one gate for every kind: the scene exists, "Editor/Draw gizmos in edit
// mode" is on, and the scene is an edit-mode scene, or the editor is paused, or "Editor/Draw
// gizmos in game mode" is on; each kind is then one bit of the flags kept under the user
// setting "debugDrawFlags".

#include "core/EditorWindow.h"
#include "core/System.h"
#include "math/RectInt.h"
#include "math/Vector2Int.h"
#include "render/EditorDebugDraw.h"

#include <memory>
#include <string_view>

class Scene;

class EditorUI : public System<EditorUI>, public IEditorWindowRegistry
{
    REFLECTED_CLASS(EditorUI, SystemBase)

public:
    ~EditorUI() override = default;

    /// Starts scene as an edit-mode scene and shows it in a game-view window titled name
    /// until the window is closed, which terminates the scene.
    virtual void CreateGameView(std::shared_ptr<Scene> scene, std::string_view name) = 0;
    /// Draws the drop target, gizmos, grid and picking over a game view of scene.
    virtual void DrawGameViewOverlay(qx::Vector2Int pos, qx::Vector2Int size, std::shared_ptr<Scene> scene) = 0;
    /// The rectangle of the editor game view that shows scene.
    virtual RectInt GetSceneWindowRect(const std::shared_ptr<Scene>& scene) const = 0;
    /// True when the mouse is over the editor game view that shows scene.
    virtual bool IsRectForSceneHovered(const std::shared_ptr<Scene>& scene) const = 0;
    /// True when the gate passes for scene and option's bit is set in the debug-draw flags.
    bool IsDebugDrawEnabled(const std::shared_ptr<Scene>& scene, DebugDrawOptions option) const;
};
