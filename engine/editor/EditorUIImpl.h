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
//     (editor hidden: the frame stops here)    main menu bar with the "Windows" menu
//     the other open windows
//
// A registry entry outlives its window: unregistering leaves the name and open state, and a
// window registering under that exact name later takes the entry over.

#include "editor/EditorUI.h"

#include <string>
#include <vector>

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

    /// Reads "debugDrawFlags" and "ClosedWindows"; true.
    bool Init() override;
    /// The window steps of the editor frame (see above); nothing outside an ImGui frame.
    void RenderUpdate() override;
    /// Writes the names of the closed entries to "ClosedWindows" and empties the drag-and-drop
    /// record.
    void Term() override;

    void RegisterWindow(IEditorWindow* window) override;
    void UnregisterWindow(IEditorWindow* window) override;

    void DrawGameViewOverlay(qx::Vector2Int pos, qx::Vector2Int size, std::shared_ptr<Scene> scene) override;
    RectInt GetSceneWindowRect(const std::shared_ptr<Scene>& scene) const override;
    bool IsRectForSceneHovered(const std::shared_ptr<Scene>& scene) const override;

    /// True when hotkey was pressed in this frame with exactly its Ctrl and Shift state, and
    /// ImGui does not want the keyboard; never for key 0.
    static bool IsHotkey(const Hotkey& hotkey);

    /// The registry, in order.
    const std::vector<EditorWindowInfo>& GetWindows() const { return editorWindows; }
    /// The entry named exactly name, or null.
    EditorWindowInfo* FindWindow(std::string_view name);
    /// Opens or closes the entry named exactly name; false when there is none.
    bool SetWindowEnabled(std::string_view name, bool isEnabled);

    /// The registry, sorted by name ignoring case.
    std::vector<EditorWindowInfo> editorWindows;

private:
    /// Clears the drag-and-drop record while no drag carries it and fills it from files
    /// dragged onto the window.
    void UpdateDragDropPayload();
    void SortWindows();
    void DrawWindows(bool allowedWhileHidden);
};

/// The debug-draw flags of the running editor UI: bit n is DebugDrawOptions n.
uint64_t GetDebugDrawFlags();
/// Replaces the debug-draw flags and stores them under "debugDrawFlags".
void SetDebugDrawFlags(uint64_t flags);
