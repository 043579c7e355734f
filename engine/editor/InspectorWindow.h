#pragma once
// InspectorWindow: the editor window "Inspector". It shows the editor's selected object (or the
// object it is locked on) as a tree of rows, one per reflected field, edited in place with
// undo; all edits made while one object is drawn form one undo step. Other windows show an
// object the same way through DrawInspector, and custom inspectors draw their object's plain
// field list through DrawDefaultInspector (the editor UI installs both as the scene's
// CustomInspector hooks while it runs).

#include "core/EditorWindow.h"
#include "scene/CustomInspectorAttribute.h"

#include <memory>

class Object;

namespace editor_utils
{
struct VarInfo;
}

class InspectorWindow final : public IEditorWindow
{
public:
    /// The menu bar with the target's name and the lock, then the target's rows.
    void Draw() override;
    const char* GetName() const override { return "Inspector"; }

    /// Draws object's rows as one undo step (import settings on their copy), then ages the
    /// copies once per ImGui frame. For null, the page of the editor's selected file, if any.
    static void DrawInspector(std::shared_ptr<Object> object);
    /// The plain field list of args' value, without its tree node and its custom inspector.
    static void DrawDefaultInspector(CustomInspectorArgs args);
    /// Applies a change reported by a custom row: always changed, recorded when finished.
    static void GenericFieldChange(const editor_utils::VarInfo& varInfo, bool isChanged, bool hasFinishedChanging);

    /// The object the window stays on while the selection changes; null when following it.
    std::shared_ptr<Object> lockedSelectedObject;
};
