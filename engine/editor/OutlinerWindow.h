#pragma once
// OutlinerWindow: the editor window "Outliner", which lists what the inspector can show. By
// default it is the focused scene's game objects as a tree: a click selects, a right click
// offers "delete", a drag re-parents an object onto another node (or onto "new gameObject" for
// the scene root), a prefab dragged from the asset browser is instantiated where it is dropped,
// and the filter keeps the nodes whose label, and every ancestor's, contains its text. Pressing
// "Settings" lists the program's settings classes instead; a class whose object is not loaded
// yet is shown by its name and loaded (or made) only when its row is clicked, so showing the
// list never adds an undo step. Every edit goes through EditorUIUtils and is one undo step.
//
// A node's label is the object's tag ("-" when empty) followed by "###", inside an ID scope of
// the object's address, so a node keeps its open state when the tag changes. Objects flagged
// IsHiddenInInspector (the editor camera, drop previews) and their children are never listed.

#include "core/EditorWindow.h"

#include <imgui.h>

#include <memory>
#include <string>
#include <vector>

class GameObject;
class ReflectedTypeBase;
class Scene;

class OutlinerWindow final : public IEditorWindow
{
public:
    /// The text colour of game-object nodes.
    static inline const ImVec4 kGameObjectTextColor = ImVec4(1.0f, 1.0f, 1.0f, 1.0f);
    /// The size of the filter field's buffer; the filter holds at most one byte less.
    static constexpr size_t kFilterBufferSize = 256;

    void Draw() override;
    const char* GetName() const override { return "Outliner"; }

    /// The node of go and, when open, its subtree; nothing for null, hidden or filtered out.
    void DrawGameObjectTree(std::shared_ptr<GameObject> go);
    /// Makes the last item a drop target for dragged game objects and prefabs under parent
    /// (null: the scene's root).
    void DragDropOutlinerTarget(std::shared_ptr<Scene> scene, std::shared_ptr<GameObject> parent);

    /// The node label of go: its tag, "-" for an empty one, then "###".
    static std::string MakeLabel(const GameObject& go);
    /// The settings classes the list shows: every registered class derived from SettingsBase
    /// other than the two bases, sorted by name ignoring case.
    static std::vector<ReflectedTypeBase*> GetSettingsTypes();

    /// The settings list is shown instead of the game-object tree.
    bool isSettings = false;
    /// The text a node's label must contain to be shown.
    std::string filter;

private:
    void DrawSettingsList();
};
