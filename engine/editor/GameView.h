#pragma once
// GameView: a scene other than the main one shown inside an ImGui window. Each draw renders
// the scene through its main camera into a render target of its own, sized to the free region
// of the window, and shows that target as an image; the view remembers where the image lay
// and whether the mouse was over it, so that picking, gizmos and the editor camera know which
// view a scene is in. The editor UI keeps the views of secondary scenes (one per edited
// prefab), the asset preview keeps one of its own:
//
//     if (view.BeginDrawWindow("Prefab", &open))
//         ui->DrawGameViewOverlay(view.lastRect.min, view.lastRect.max - view.lastRect.min, view.scene);
//     view.EndDrawWindow();
//
// thisTexture follows the render target so other code can show or save the view like any
// texture; it only borrows the target's handle (the render data owns it), so the view clears
// the handle before the target goes and before it lets go of the texture.

#include "math/RectInt.h"
#include "render/Render.h"

#include <memory>
#include <string>
#include <string_view>

class Scene;
class Texture;

class GameView
{
public:
    /// How far from the main game view's top-left corner a view opens on first use.
    static constexpr float kFirstUseOffset = 32.0f;
    /// The size of a view's window on first use.
    static constexpr float kFirstUseSize = 500.0f;

    GameView() = default;
    GameView(std::shared_ptr<Scene> inScene, std::string_view inName);
    /// Releases the render target (the scene is terminated by whoever started it).
    ~GameView();
    GameView(const GameView&) = delete;
    GameView& operator=(const GameView&) = delete;

    /// Begins the view's window "name##<address>" with a close button bound to open and draws
    /// the view when the window is visible; true when it was. EndDrawWindow must follow in
    /// every case.
    bool BeginDrawWindow(const char* windowName, bool* open);
    /// Ends the window begun by BeginDrawWindow.
    void EndDrawWindow();
    /// Renders the scene into the free region of the current ImGui window and shows it there.
    void DrawInAvailRegion();

    /// The scene shown; owned jointly with its creator.
    std::shared_ptr<Scene> scene;
    /// The template of every draw's parameters (a camera or switches may be set by the owner).
    Render::DrawSceneParams drawSceneParams = DefaultDrawSceneParams();
    /// The visible window title.
    std::string name;
    /// The view's render target.
    Render::RenderData renderData;
    /// Follows the render target from the first draw on; borrows its handle.
    std::shared_ptr<Texture> thisTexture;
    /// The image's screen rectangle at its last draw, in pixels.
    RectInt lastRect;
    /// The mouse was over the image at the last draw.
    bool isHovered = false;
    /// The view's window was focused at the last draw.
    bool isFocused = false;

private:
    /// Dynamic and static geometry, post-processing and gizmo clearing on; nothing else.
    static Render::DrawSceneParams DefaultDrawSceneParams();
    /// Drops the borrowed handle from thisTexture.
    void ForgetTargetHandle();
};
