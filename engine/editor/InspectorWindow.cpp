// The "Inspector" window and the entry points other windows and custom inspectors use.

#include "editor/InspectorWindow.h"

#include "editor/Editor.h"
#include "editor/InspectorUtils.h"
#include "editor/UndoSystem.h"
#include "render/Graphics.h"
#include "serialization/Object.h"
#include "serialization/TextSerializer.h"

#include <imgui.h>

#include <string>

// Picks one target object per frame and draws it as editable rows, a service other callers can use
// too. Draw takes the locked object first and the editor's selection otherwise, then passes it to
// DrawInspector, which leaves the row work to InspectorUtils. The lock is the only state the
// window itself holds. Flushing pending field changes and ageing the edit copies come after the
// rows are drawn.
void InspectorWindow::Draw()
{
    // Taken first: a lock change made in this frame shows in the next.
    Editor* editor = Editor::Get();
    const std::shared_ptr<Object> target = lockedSelectedObject ? lockedSelectedObject : editor ? editor->GetSelectedObject() : nullptr;

    // The pivot (1, 0) puts the window's top right corner at the screen's right edge: on a 1920
    // wide screen the 500 wide window covers x 1420 to 1920.
    ImGui::SetNextWindowPos(ImVec2(static_cast<float>(Graphics::GetScreenSize().x), 0.0f), ImGuiCond_FirstUseEver, ImVec2(1.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(500.0f, 700.0f), ImGuiCond_FirstUseEver);
    if (ImGui::Begin(GetName(), nullptr, ImGuiWindowFlags_MenuBar))
    {
        if (ImGui::BeginMenuBar())
        {
            const std::string name = target ? target->GetDbgName() : std::string();
            ImGui::MenuItem(name.c_str(), nullptr, false, false);
            const bool isLocked = lockedSelectedObject != nullptr;
            // U+F023 (closed lock) and U+F09C (open lock) of the editor's icon font.
            if (ImGui::MenuItem(isLocked ? "\xef\x80\xa3##lockbutton" : "\xef\x82\x9c##lockbutton", nullptr, isLocked))
                lockedSelectedObject = isLocked ? nullptr : editor ? editor->GetSelectedObject() : nullptr;
            ImGui::EndMenuBar();
        }
        DrawInspector(target);
    }
    ImGui::End();
    // Outside the Begin test, so it also runs in frames where the window is collapsed and draws no
    // rows.
    InspectorUtils::FlushPendingFieldChange(false);
}

void InspectorWindow::DrawInspector(std::shared_ptr<Object> object)
{
    {
        // The braces close this scope before the copies are aged, which keeps the ageing out of
        // the undo step.
        UndoSystem::AtomicActionScope step;
        if (object)
            InspectorUtils::DrawInspectorObject(object);
        else if (const Editor* editor = Editor::Get(); editor && !editor->selectedFile.empty())
            InspectorUtils::DrawInspectorFile(editor->selectedFile);
    }
    InspectorUtils::AgeCopiesToEdit();
}

void InspectorWindow::DrawDefaultInspector(CustomInspectorArgs args)
{
    if (!args.object || !args.type || !args.varInfo || !args.prevSerializationInfo)
        return;
    InspectorUtils::DrawInspector(args.object, args.type, nullptr, *args.varInfo, *args.prevSerializationInfo, false, args.fieldName);
}

void InspectorWindow::GenericFieldChange(const editor_utils::VarInfo& varInfo, bool /*isChanged*/, bool hasFinishedChanging)
{
    InspectorUtils::GenericFieldChange(varInfo, true, hasFinishedChanging);
}
