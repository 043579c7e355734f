#pragma once
// UISystem: the scene system that owns a scene's in-game UI. It keeps the scene's enabled
// canvases and, each time the render pipeline draws the scene, DrawTo lays out, draws and
// hit-tests every canvas: screen-space canvases into the overlay view with an orthographic
// projection of the game view, world-space ones (a UICanvas3DPivot beside the canvas) into the
// geometry view with the camera's matrices. The render of the game view also draws the debug
// text overlay (UIDebugTextSystem.h) last.

#include "core/System.h"
#include "math/Matrix4.h"
#include "math/Vector2.h"
#include "reflection/Reflection.h"
#include "ui/UIComponents.h"
#include "ui/UIRenderer.h"

#include <memory>
#include <vector>

class GameObject;
class ICamera;
class Transform;

class UISystem : public SceneSystem<UISystem>
{
    REFLECTED_CLASS(UISystem)

public:
    /// Draws every canvas; drawDebug marks the render of the game view (debug text overlay).
    virtual void DrawTo(int viewIdOverlay, int viewId3d, bool drawDebug, const ICamera& camera3d) = 0;
    /// Appends an enabled canvas.
    virtual void RegisterCanvas(UICanvas* canvas) = 0;
    /// Removes the first entry equal to canvas, keeping the order of the rest.
    virtual void UnregisterCanvas(UICanvas* canvas) = 0;
};

class UISystemImpl : public UISystem
{
    REFLECTED_CLASS(UISystemImpl, UISystem)

public:
    void DrawTo(int viewIdOverlay, int viewId3d, bool drawDebug, const ICamera& camera3d) override;
    void RegisterCanvas(UICanvas* canvas) override;
    void UnregisterCanvas(UICanvas* canvas) override;

    /// Pushes the model matrix of a canvas (identity without a transform).
    void PushCanvasTransform(int width, int height, const Transform* transform, qx::Vector2 pivot3d, float scale);
    void PopCanvasTransform();
    /// Lays out, draws and hit-tests go and its subtree; the rect it occupies (layout space).
    Rect DrawRecursive(const std::shared_ptr<GameObject>& go, const qx::Vector2& parentRectMin, const qx::Vector2& parentRectMax,
                       float screenSizeY, float uiScale, bool& hasHovered);
    /// The debug text overlay.
    void drawDebugWindow(gfx::ViewId viewId);

    /// The game-view size in pixels (the renderer's game view; the scene's GameplayRenderData
    /// rectangle without a renderer), unless SetGameView replaced it.
    qx::Vector2 GetGameViewSize() const;
    /// Replaces the game-view size and offset (hosts without a render system, tests).
    void SetGameView(qx::Vector2 offset, qx::Vector2 size);

    UIRenderer renderer;
    std::vector<UICanvas*> canvases;
    std::vector<qx::Matrix4> canvasTransformMatrices;

private:
    /// The mouse in layout space of the canvas being drawn; false when it misses the canvas.
    bool MouseInLayout(float screenSizeY, float uiScale, qx::Vector2& out) const;
    qx::Vector2 GetGameViewOffset() const;

    bool m_hasGameViewOverride = false;
    qx::Vector2 m_gameViewOffset{0.0f, 0.0f};
    qx::Vector2 m_gameViewSize{0.0f, 0.0f};
    // State of the canvas being drawn, for the hit test.
    bool m_worldCanvas = false;
    const ICamera* m_camera = nullptr;
    std::vector<const UICanvas*> m_warnedBadScale;
};
