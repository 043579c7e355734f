// The field clipboard on a scratch asset of two settings objects: copies of one field and of
// a whole object, pastes into fields of the same and of another type, malformed text, and
// copies that must neither record a step nor create an entry or a file.

#include "EditorTestSupport.h"

#include "editor/EditorClipboard.h"
#include "editor/UndoSystem.h"
#include "input/GlobalInputsDebugWindow.h"

#include <imgui.h>

#include <memory>
#include <string>

using editor_tests::EditorRun;
using editor_utils::VarInfo;

namespace
{
// Entry $2 leaves out renderTimeScale, so b keeps the default of 1.0 and a pasted 2.5 can be told
// from it. The last section also compares the file with this text character by character.
const char* const kClipAsset = "GlobalInputsDebugSettings$1:\n"
                               "  stopAtFrame: 3\n"
                               "  renderTimeScale: 2.5\n"
                               "GlobalInputsDebugSettings$2:\n"
                               "  stopAtFrame: 7\n";

// A null clipboard text becomes an empty string, because building a std::string from a null
// pointer is undefined.
std::string Clipboard()
{
    const char* text = ImGui::GetClipboardText();
    return text ? text : "";
}

// Goes through the undoable action, so a paste that takes effect shows as growth of
// UndoSystem::actions, which the sections compare with their baseline.
void Paste(const VarInfo& field)
{
    editor_utils::undoable_actions::execute::PasteVarInfoFromClipboard(field, nullptr, nullptr);
}

void Copy(const VarInfo& field)
{
    editor_utils::CopyVarInfoToClipboard(field, nullptr, nullptr);
}
} // namespace

TEST_CASE("The field clipboard copies YAML entries and pastes them as one undoable change", "[editor]")
{
    EditorRun run("clipboard");
    run.folder.WriteFile("game/clip.asset", kClipAsset);
    run.StartWithScene();
    // ImGui's clipboard calls work on the current context, so each section depends on there being
    // one.
    REQUIRE(ImGui::GetCurrentContext());
    AssetDatabase& database = run.database();
    const auto a = std::static_pointer_cast<GlobalInputsDebugSettings>(database.Load("clip.asset$1", GlobalInputsDebugSettings::TypeOf()));
    const auto b = std::static_pointer_cast<GlobalInputsDebugSettings>(database.Load("clip.asset$2", GlobalInputsDebugSettings::TypeOf()));
    // The inner parentheses turn the && into one bool, since the assertion macro cannot split such
    // an expression itself.
    REQUIRE((a && b));
    REQUIRE(a->renderTimeScale == 2.5f);
    REQUIRE(b->stopAtFrame == 7);
    UndoSystem& undo = *UndoSystem::Get();
    // Marks set while starting and loading are dropped, so that the later checks for unsaved files
    // speak only of what a section did.
    run.editor().dirtyObjs.clear();
    run.editor().dirtyPaths.clear();
    // The baseline is a count, while lastDoneAction is an index. With 4 actions recorded, undoing
    // the paste has to bring the index back to 3, and with none recorded to -1.
    const size_t actionsBefore = undo.actions.size();

    SECTION("a float field: a one-line map keyed \"float\"; pasted into another object's float, one undo step")
    {
        Copy(VarInfo(a, nullptr).Child("renderTimeScale"));
        // The key is the field's type and not its name. The int field copied in the last section
        // gives "int32_t" in the same way.
        CHECK(Clipboard() == "float: 2.5\n");
        CHECK(undo.actions.size() == actionsBefore);
        Paste(VarInfo(b, nullptr).Child("renderTimeScale"));
        CHECK(b->renderTimeScale == 2.5f);
        // Only growth is asked for, since one paste may record several actions. The single undo
        // below must take them all back.
        CHECK(undo.actions.size() > actionsBefore);
        CHECK(undo.UndoOneAction());
        CHECK(b->renderTimeScale == 1.0f);
        // The paste was one step: undoing it went back past every action it added.
        CHECK(undo.lastDoneAction == int32_t(actionsBefore) - 1);
    }
    SECTION("a float pasted into an int field changes nothing")
    {
        Copy(VarInfo(a, nullptr).Child("renderTimeScale"));
        Paste(VarInfo(b, nullptr).Child("stopAtFrame"));
        // The "float" key does not match the int field, so 2.5 is not cut down to 2 either: the 7
        // from the asset stays.
        CHECK(b->stopAtFrame == 7);
        CHECK(undo.actions.size() == actionsBefore);
        CHECK_FALSE(run.editor().HasUnsavedFiles());
    }
    SECTION("a whole object pasted into an object of its type copies the fields its entry lists")
    {
        Copy(VarInfo(a, nullptr));
        CHECK(Clipboard() == "GlobalInputsDebugSettings$1:\n  stopAtFrame: 3\n  renderTimeScale: 2.5\n");
        Paste(VarInfo(b, nullptr));
        CHECK(b->stopAtFrame == 3);
        CHECK(b->renderTimeScale == 2.5f);
        // The object's database entry has to follow the paste too. Entry $2 listed only
        // stopAtFrame before, so renderTimeScale is the child that the paste adds.
        const qx::yaml::NodeRef entry = database.GetOriginalSerializedObjectNode(std::shared_ptr<Object>(b));
        REQUIRE(entry.IsValid());
        CHECK(entry.HasChild("stopAtFrame"));
        CHECK(entry.HasChild("renderTimeScale"));
    }
    SECTION("malformed clipboard text changes nothing")
    {
        // An unclosed list, unclosed maps, a list where a map with a type key is expected, and no
        // text at all. Each is tried on a single field and on a whole object.
        for (const char* text : {"float: [1, 2", "{{{", "- float\n- : :\n  x", ""})
        {
            CAPTURE(text);
            ImGui::SetClipboardText(text);
            Paste(VarInfo(b, nullptr).Child("renderTimeScale"));
            Paste(VarInfo(b, nullptr));
            CHECK(b->renderTimeScale == 1.0f);
            CHECK(b->stopAtFrame == 7);
            CHECK(undo.actions.size() == actionsBefore);
        }
        // A value that does not read as a float leaves the field as it was.
        ImGui::SetClipboardText("float: not a number\n");
        // This text is valid YAML with the right key, so only the conversion of the value can turn
        // it away.
        Paste(VarInfo(b, nullptr).Child("renderTimeScale"));
        CHECK(b->renderTimeScale == 1.0f);
    }
    SECTION("copying records no step and creates no entry or file")
    {
        // This object lives in memory only and was not loaded from an asset, so the copies below
        // have no stored entry to take their text from.
        const auto loose = std::make_shared<GlobalInputsDebugSettings>();
        loose->renderTimeScale = 4.0f;
        Copy(VarInfo(loose, nullptr).Child("renderTimeScale"));
        CHECK(Clipboard() == "float: 4\n");
        Copy(VarInfo(loose, nullptr));
        // rfind at position 0 tests for a prefix. The number after "$" is left open, since this
        // object has no id from a file.
        CHECK(Clipboard().rfind("GlobalInputsDebugSettings$", 0) == 0);
        CHECK(Clipboard().find("renderTimeScale: 4") != std::string::npos);
        Copy(VarInfo(a, nullptr));
        Copy(VarInfo(a, nullptr).Child("stopAtFrame"));
        CHECK(Clipboard() == "int32_t: 3\n");
        CHECK(undo.actions.size() == actionsBefore);
        CHECK(database.GetAssetUID(loose).empty());
        CHECK_FALSE(run.editor().HasUnsavedFiles());
        // Saving would write out whatever a copy had wrongly marked as changed, so the unchanged
        // file confirms the check above from the disk side.
        run.editor().SaveAllDirty();
        CHECK(run.folder.ReadFile("game/clip.asset") == kClipAsset);
    }
}
