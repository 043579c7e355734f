#pragma once
// DbgVarsWindow: the "Debug Vars" editor window. It lists every debug variable as a tree
// grouped by the pieces of its menu path ("Render/Wireframe" is the checkbox "Wireframe"
// under the node "Render"): floats and ints as sliders over their range, bools as
// checkboxes, triggers as buttons. A filter field keeps only the variables whose path holds
// the filter text, ignoring case. A changed slider or checkbox saves "dbgvars.yaml" at once
// when the debug-variable file is enabled.
//
// The window draws into the current ImGui frame, so it works in a headless frame as well.
// DbgVarsSystem creates it and registers it with the editor's window registry in Init, and
// unregisters and destroys it in Term; the registry opens it (F2) and draws it.

#include "core/EditorWindow.h"

#include <string>
#include <string_view>
#include <vector>

class DbgVarBase;
class DbgVarsSystem;

class DbgVarsWindow final : public IEditorWindow
{
public:
    /// One widget drawn in the last frame, with the screen rectangle ImGui gave it.
    struct ShownVar
    {
        DbgVarBase* var = nullptr;
        float minX = 0.0f;
        float minY = 0.0f;
        float maxX = 0.0f;
        float maxY = 0.0f;
    };

    explicit DbgVarsWindow(DbgVarsSystem& inSystem);

    /// Draws the window into the current ImGui frame.
    void Draw() override;
    /// The window's name in the editor's window list.
    const char* GetName() const override { return "Debug Vars"; }
    /// Hidden until asked for.
    bool ShownByDefault() const override { return false; }
    /// Drawn in full-screen game view too.
    bool AllowedToDrawInFullScreen() const override { return true; }
    /// F2, without Ctrl or Shift.
    Hotkey GetDefaultHotkey() const override { return {SDL_SCANCODE_F2, false, false}; }

    /// The text of the filter field.
    std::string& FilterText() { return m_filterText; }
    /// The widgets drawn in the last frame, in order (variables inside closed nodes are not drawn).
    const std::vector<ShownVar>& GetShownVars() const { return m_shown; }
    /// The tree nodes emitted in the last frame, as "Group" or "Group/Sub", in order.
    const std::vector<std::string_view>& GetShownGroups() const { return m_shownGroups; }

private:
    DbgVarsSystem& m_system;
    std::string m_filterText;
    // Buffers reused every frame.
    std::string m_filter;
    std::string m_lowerPath;
    std::vector<std::string_view> m_openGroups;
    std::vector<std::string_view> m_previousGroups;
    std::vector<std::string_view> m_groups;
    std::vector<ShownVar> m_shown;
    std::vector<std::string_view> m_shownGroups;
};
