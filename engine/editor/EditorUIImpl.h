#pragma once
// EditorUIImpl: the editor UI system ("EditorUI", order -250, so it starts before every
// window-owning system and stops after them). It installs itself as the editor window
// registry while it lives, keeps the registry sorted by name ignoring case, remembers across
// runs which windows the user closed (the user setting "ClosedWindows": names of closed
// entries, kept even for windows that no longer register), answers the debug-draw gate and
// draws the windows in its render update:
//
//     the drag-and-drop record: cleared without a drag, a file dragged in from outside
//     window hotkeys toggle their entries      windows allowed while hidden are drawn
//     Ctrl+Z undo, Ctrl+Shift+Z redo           Delete removes the selected game object
//     (editor hidden: the frame stops here)    the game views of secondary scenes
//     main menu bar with the "Windows" menu    play, pause and "Sim one frame"
//     the other open windows                   F frames the selection
//     Q W E R tool, T space, and their buttons the "gizmos" combo, "Editor camera" in play
//     the selected object's debug drawing
//
// It also hosts the game views of secondary scenes (their fixed updates run in its Update,
// their render updates and windows in its frame; closing a window terminates its scene),
// gives every scene it shows an editor camera, and draws the overlay over every game view:
// in edit mode or while paused the selection's gizmos, the grid, and click selection of the
// objects under the cursor, which cycles through them while the mouse stays still and offers a
// prefab instance's root before its parts.
//
// A registry entry outlives its window: unregistering leaves the name and open state, and a
// window registering under that exact name later takes the entry over.
//
// The overlay's drop target previews a prefab or model dragged over a view under the cursor
// and adds it there, as one undo step, when it is released.

#include "core/GameEvent.h"
#include "editor/EditorUI.h"
#include "editor/InspectorWindow.h"
#include "editor/OutlinerWindow.h"
#include "editor/RenderInfoWindow.h"
#include "math/Vector2.h"
#include "math/Vector3.h"

#include <qx/gizmo/Gizmo.h>

#include <qx/gizmo/Gizmo.h>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class Camera;
class GameObject;
class GameView;
struct ImDrawList;

class EditorUIImpl : public EditorUI
{
    REFLECTED_CLASS(EditorUIImpl, EditorUI)

public:
    static constexpr int32_t updateOrder = -250;

    /// One registry entry; window is null for a placeholder (a closed name from an earlier run,
    /// or a window that unregistered).
    struct EditorWindowInfo
    {
        IEditorWindow* window = nullptr;
        std::string name;
        bool isEnabled = false;
        Hotkey hotkey;
    };

    /// The first instance becomes the window registry.
    EditorUIImpl();
    ~EditorUIImpl() override;

    /// Reads "debugDrawFlags" and "ClosedWindows" and gives every loaded scene an editor
    /// camera from then on; true.
    bool Init() override;
    /// Gives the focused scene an editor camera, then runs the game views' scenes' fixed tick.
    void Update() override;
    /// The window steps of the editor frame (see above); nothing outside an ImGui frame.
    void RenderUpdate() override;
    /// Writes the names of the closed entries to "ClosedWindows", terminates the game views'
    /// scenes and empties the drag-and-drop record.
    void Term() override;

    void RegisterWindow(IEditorWindow* window) override;
    void UnregisterWindow(IEditorWindow* window) override;

    void CreateGameView(std::shared_ptr<Scene> scene, std::string_view name) override;
    void DrawGameViewOverlay(qx::Vector2Int pos, qx::Vector2Int size, std::shared_ptr<Scene> scene) override;
    /// The last image rectangle of the first game view of scene; all zero without one.
    RectInt GetSceneWindowRect(const std::shared_ptr<Scene>& scene) const override;
    /// Whether the mouse was over the first game view of scene; false without one.
    bool IsRectForSceneHovered(const std::shared_ptr<Scene>& scene) const override;
    /// The drop target over a game view of scene at pos, size (window pixels): removes this
    /// view's last preview, previews a dragged prefab or model under the cursor and adds it on
    /// release as one undo step; logs a dropped file. Nothing for a prefab-editing scene.
    void DragDropGameViewTarget(qx::Vector2Int pos, qx::Vector2Int size, std::shared_ptr<Scene> scene);
    /// Where a dropped object lands: the exact hit of the best object under the cursor, else
    /// the ground plane or the next whole-unit level the ray heads to (one unit ahead of the
    /// camera for a ray parallel to it); the origin without a main camera.
    qx::Vector3 GetBestPlacementPosUnderCursor(std::shared_ptr<Scene> scene);

    /// Adds a hidden editor camera object to scene unless it has an object tagged
    /// editorCameraTag; nothing for a null scene.
    void EnsureEditorCameraInited(std::shared_ptr<Scene> scene);
    /// The Camera of scene's object tagged editorCameraTag; null without one.
    std::shared_ptr<Camera> GetEditorCamera(std::shared_ptr<Scene> scene) const;

    /// Queues the debug drawing of the selected go in its scene: light ranges, camera
    /// frustums, its components' gizmos and, without light gizmos, the bounds the flags ask for.
    void DrawGizmosSelected(std::shared_ptr<GameObject> go);
    /// The selection's handles in the focused game view at position, size (window pixels): the
    /// transform gizmo of the chosen tool, and with the translate tool the rectangle handles of
    /// a UI element; each finished drag is one undo step.
    void ManipulateWithGizmos(std::shared_ptr<Scene> scene, qx::Vector2Int position, qx::Vector2Int size);

    /// True when hotkey was pressed in this frame with exactly its Ctrl and Shift state, and
    /// ImGui does not want the keyboard; never for key 0.
    static bool IsHotkey(const Hotkey& hotkey);

    /// The registry, in order.
    const std::vector<EditorWindowInfo>& GetWindows() const { return editorWindows; }
    /// The entry named exactly name, or null.
    EditorWindowInfo* FindWindow(std::string_view name);
    /// Opens or closes the entry named exactly name; false when there is none.
    bool SetWindowEnabled(std::string_view name, bool isEnabled);

    /// The subscription to the scene manager's onSceneLoaded.
    GameEventHandle onSceneLoadedHandle;
    /// Which of the objects under the cursor the next click selects.
    int32_t nextSelectedObjectIndex = 0;
    /// The mouse position seen in the previous frame.
    qx::Vector2 prevMousePos{0.0f, 0.0f};
    /// The registry, sorted by name ignoring case.
    std::vector<EditorWindowInfo> editorWindows;
    /// The "Outliner" window, registered first while the editor UI runs.
    OutlinerWindow outlinerWindow;
    /// The "Inspector" window, registered while the editor UI runs.
    InspectorWindow inspectorWindow;
    /// The "Render Info" window, registered while the editor UI runs.
    RenderInfoWindow renderInfoWindow;
    /// The game views of secondary scenes, in creation order.
    std::vector<std::shared_ptr<GameView>> gameViews;
    /// The toolbar's icon textures by file name, each loaded once (null when missing).
    std::unordered_map<std::string, std::shared_ptr<class Texture>> resources;
    /// The object previewed under the cursor while something is dragged over a game view.
    std::shared_ptr<GameObject> m_dragAndDropPreview;
    /// The tag of the editor camera object.
    std::string editorCameraTag = "EditorCamera";
    /// The transform tool: translate, rotate or scale; empty for the selection tool (no gizmo).
    std::optional<qx::gizmo::Operation> mCurrentGizmoOperation;
    /// The space the transform gizmo works in.
    qx::gizmo::Mode mCurrentGizmoMode = qx::gizmo::World;
    /// The UI rectangle handle picked for dragging: corners 0 to 3, pivots 4 to 7; -1 for none.
    int32_t selectedElement = -1;

private:
    /// Ctrl+Z, Ctrl+Shift+Z and Delete, which act also while the editor is hidden.
    void HandleEditingKeys();
    /// Play, pause and "Sim one frame" in the main menu bar.
    void DrawPlayButtons();
    /// F: puts the focused scene's editor camera 2.5 radii back from the selection's sphere.
    void FrameSelection();
    /// Q W E R T and, when drawButtons, the tool buttons, the "gizmos" combo and, in play
    /// mode, "Editor camera".
    void DrawToolButtons(bool drawButtons);
    /// The selected game object's debug drawing, when the gate passes for its scene.
    void DrawSelectedObjectGizmos();
    void DrawDebugDrawCombo();
    /// One tool button of icon fileName (cached in resources); true when pressed.
    bool ToolButton(const char* id, const char* fileName, const char* tooltip, bool selected);
    /// Clears the drag-and-drop record while no drag carries it and fills it from files
    /// dragged onto the window.
    void UpdateDragDropPayload();
    void SortWindows();
    void DrawWindows(bool allowedWhileHidden);
    /// The game-view step of the frame: each view's render update, window and overlay, focus;
    /// a closed window's scene is terminated and its view dropped.
    void DrawGameViews();
    /// A still mouse keeps the click cycle; a moved one starts it again at the first object.
    void ResetClickCycleWhenMouseMoved();
    /// The click selection of the overlay.
    void SelectObjectUnderCursor(const std::shared_ptr<Scene>& scene);
    /// Terminates the game views' scenes and drops the views.
    void TermGameViews();

    /// Which of the two gizmos started the gizmo layer's drag in progress: the layer has one.
    enum class GizmoDrag
    {
        None,
        Transform,
        Rect,
    };
    /// The transform gizmo of the selected go.
    void ManipulateTransform(const std::shared_ptr<Scene>& scene, const std::shared_ptr<GameObject>& go);
    /// The eight rectangle handles of the selected UI element.
    void ManipulateRect(const std::shared_ptr<GameObject>& go, qx::Vector2Int position, qx::Vector2Int size,
                        ImDrawList& list);
    /// False while the other gizmo owns the layer's drag.
    bool MayManipulate(GizmoDrag gizmo) const;
    /// Remembers gizmo as the drag's owner when its Manipulate started one.
    void NoteDragOwner(GizmoDrag gizmo, bool wasUsing);

    GizmoDrag m_gizmoDrag = GizmoDrag::None;
    /// The left button's press picked a rectangle handle: it selects no object until released.
    bool m_pressPickedRectHandle = false;
};

/// The gate every kind of debug drawing of scene passes (see EditorUI.h).
bool IsDrawGizmos(const std::shared_ptr<Scene>& scene);

/// The debug-draw flags of the running editor UI: bit n is DebugDrawOptions n.
uint64_t GetDebugDrawFlags();
/// Replaces the debug-draw flags and stores them under "debugDrawFlags".
void SetDebugDrawFlags(uint64_t flags);
