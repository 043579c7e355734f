// Import settings in the inspector are edited on a copy: looking records and creates nothing,
// edits reach the copy only, "Apply edits" is one step, "Reset edits" gives a fresh copy, and
// copies age by ImGui frames however many windows draw objects.

#include "UiTestSupport.h"
#include "UndoableEditSupport.h"

#include "editor/InspectorUtils.h"
#include "editor/InspectorWindow.h"
#include "reflection/Reflection.h"
#include "serialization/AssetImporter.h"

#include <functional>
#include <vector>

namespace inspector_copy_tests
{
/// The import settings of ".ifx" files.
class IfMeta : public Object
{
    REFLECTED_CLASS(IfMeta, Object)

public:
    // The default 1 differs from both stored values, 2 and 3, so a check for 2 cannot pass on an
    // object whose file was not read.
    int32_t scale = 1;
};

/// What an ".ifx" file gives.
class IfImported : public Object
{
    REFLECTED_CLASS(IfImported, Object)
};

REFLECT_BEGIN(IfMeta)
REFLECT_FIELD(scale);
REFLECT_END()

REFLECT_BEGIN(IfImported)
REFLECT_END()

class IfImporter : public AssetImporter
{
public:
    std::vector<std::string> GetListOfAcceptableFileExtentions() const override { return {"ifx"}; }
    void GetListOfObjectInfos(std::vector<ObjectInfo>&, const AssetDatabase_BinaryImporterHandle&) override {}
    bool ImportAll(AssetDatabase_BinaryImporterHandle&) override { return false; }
    // This ties IfMeta to an importer, which makes its objects need confirmation. The other
    // overrides list and import nothing, as these tests look at settings only.
    ReflectedTypeBase* GetMetaType() const override { return IfMeta::TypeOf(); }
};

// The two objects have different scales, so a mix-up of "$1" and "$2" would show in the values.
const char* const kSettings = "IfMeta$1:\n  scale: 2\nIfMeta$2:\n  scale: 3\n";

/// Two stored settings objects and the importer whose meta type they are, drawn through
/// InspectorWindow::DrawInspector by the window "Inspector" (and a second window when asked).
struct CopyRows
{
    explicit CopyRows(const std::string& name)
        : workspace("inspector-copy-" + name)
    {
        // The importer is registered for the imported type, not for its settings type; the
        // destructor takes it out again by the type's name.
        workspace.database.GetTypeRegistry().Register(IfImported::TypeOf(), std::make_shared<IfImporter>());
        undo_tests::EditWorkspace::Write("settings.asset", kSettings);
        meta = workspace.database.Load<IfMeta>("settings.asset$1");
        other = workspace.database.Load<IfMeta>("settings.asset$2");
        REQUIRE(meta);
        REQUIRE(other);
        target = meta;
        // The lambda holds this, so a CopyRows must stay where it was built. It reads target and
        // extraCallers anew in each frame, which lets a test change them between frames.
        ui.draw = [this] {
            ImGui::SetNextWindowPos(ImVec2(10.0f, 10.0f));
            ImGui::SetNextWindowSize(ImVec2(500.0f, 300.0f));
            ImGui::Begin("Inspector");
            InspectorWindow::DrawInspector(target);
            ImGui::End();
            // With extraCallers at 2 one frame calls DrawInspector three times: once for target
            // and twice for other.
            for (int i = 0; i < extraCallers; ++i)
            {
                ImGui::Begin(i == 0 ? "Second" : "Third");
                InspectorWindow::DrawInspector(other);
                ImGui::End();
            }
        };
    }
    ~CopyRows()
    {
        // The list of copies belongs to InspectorUtils, not to this fixture, so it is emptied
        // here, while the workspace member still exists.
        InspectorUtils::DropCopiesToEdit();
        workspace.database.GetTypeRegistry().UnregisterBinary("IfImported");
    }
    /// The copy of object, or null.
    std::shared_ptr<Object> CopyOf(const std::shared_ptr<Object>& object) const
    {
        // Matches by the identity of the original. The returned pointer shares ownership, so a
        // test can still read a copy after the inspector has dropped it.
        for (const InspectorUtils::ObjectCopyToEditHelper& helper : InspectorUtils::GetCopiesToEdit())
            if (helper.originalObject == object)
                return helper.objectCopy;
        return nullptr;
    }
    size_t Steps() const { return workspace.Actions(); }

    // Members are destroyed in reverse order: ui goes first, together with the lambda that uses
    // the others, and the workspace goes last.
    undo_tests::EditWorkspace workspace;
    std::shared_ptr<IfMeta> meta;
    std::shared_ptr<IfMeta> other;
    std::shared_ptr<Object> target;
    int extraCallers = 0;
    qxtest::BareUi ui;
};
} // namespace inspector_copy_tests

using namespace inspector_copy_tests;

TEST_CASE("Import settings are edited on a copy that only Apply edits copies back, as one step", "[editor]")
{
    CopyRows rows("apply");
    // Three answers: yes for an object of an importer's settings type, no for an object of the
    // imported type itself, and no for null.
    CHECK(InspectorUtils::NeedConfirmationToApplyEdit(rows.meta));
    CHECK_FALSE(InspectorUtils::NeedConfirmationToApplyEdit(std::make_shared<IfImported>()));
    CHECK_FALSE(InspectorUtils::NeedConfirmationToApplyEdit(nullptr));

    // Looking records nothing and leaves the file's tree as it was.
    const size_t steps = rows.Steps();
    const std::string tree = rows.workspace.Tree("settings.asset");
    for (int i = 0; i < 3; ++i)
        rows.ui.Frame();
    CHECK(rows.Steps() == steps);
    CHECK(rows.workspace.Tree("settings.asset") == tree);
    const auto copy = std::dynamic_pointer_cast<IfMeta>(rows.CopyOf(rows.meta));
    REQUIRE(copy);
    CHECK(copy != rows.meta);
    // The copy is known to the database as a temporary object, which the later tests use to see
    // that dropping a copy also unregisters it.
    CHECK(rows.workspace.database.IsTempObject(copy));

    CHECK(rows.ui.Run([](qx::uitest::TestContext& ctx) { ctx.ItemInputValue("Inspector/IfMeta/##scale/$$0", 9); }) ==
          qx::uitest::TestStatus::Success);
    CHECK(copy->scale == 9);
    CHECK(rows.meta->scale == 2);
    CHECK(rows.workspace.Tree("settings.asset") == tree);

    // Counted after the typing, so the one step expected below is that of the "Apply edits" click
    // alone.
    const size_t beforeApply = rows.Steps();
    CHECK(rows.ui.Run([](qx::uitest::TestContext& ctx) { ctx.ItemClick("Inspector/Apply edits"); }) == qx::uitest::TestStatus::Success);
    CHECK(rows.meta->scale == 9);
    CHECK(rows.Steps() == beforeApply + 1);
    CHECK(rows.workspace.Entry(rows.meta).find("scale: 9") != std::string::npos);
    REQUIRE(rows.workspace.undo.UndoOneAction());
    // Undo gives the 2 from the file, not the class default of 1.
    CHECK(rows.meta->scale == 2);
}

TEST_CASE("Reset edits drops the copy, and the next frame shows a fresh one", "[editor]")
{
    CopyRows rows("reset");
    rows.ui.Frame();
    const auto copy = std::dynamic_pointer_cast<IfMeta>(rows.CopyOf(rows.meta));
    REQUIRE(copy);
    // The copy is changed directly, without a widget; the 7 must be gone from the fresh copy and
    // must never reach the original.
    copy->scale = 7;
    CHECK(rows.ui.Run([](qx::uitest::TestContext& ctx) { ctx.ItemClick("Inspector/Reset edits"); }) == qx::uitest::TestStatus::Success);
    const auto fresh = std::dynamic_pointer_cast<IfMeta>(rows.CopyOf(rows.meta));
    REQUIRE(fresh);
    // Comparing addresses is sound because the test still holds the old copy, so its memory cannot
    // be reused for the new one.
    CHECK(fresh != copy);
    CHECK(fresh->scale == 2);
    CHECK_FALSE(rows.workspace.database.IsTempObject(copy));
    CHECK(rows.meta->scale == 2);
}

TEST_CASE("Copies age by frames, not by the windows drawing objects, and go in the second frame without a look", "[editor]")
{
    CopyRows rows("aging");
    // Three calls in a frame separate the two ways of ageing: counted by calls, a copy would grow
    // three times as old per frame as it does here.
    rows.extraCallers = 2;
    rows.ui.Frame();
    const std::shared_ptr<Object> copy = rows.CopyOf(rows.meta);
    REQUIRE(copy);
    // Five frames are more than the two that drop an unseen copy, so being looked at is what keeps
    // this one.
    for (int i = 0; i < 5; ++i)
    {
        rows.ui.Frame();
        CHECK(rows.CopyOf(rows.meta) == copy);
    }
    // No longer looked at: kept through the first frame without it, dropped in the second
    // with its temporary object.
    rows.target = nullptr;
    rows.ui.Frame();
    CHECK(rows.CopyOf(rows.meta) == copy);
    rows.ui.Frame();
    CHECK_FALSE(rows.CopyOf(rows.meta));
    CHECK_FALSE(rows.workspace.database.IsTempObject(copy));
    // The other object is still drawn by "Second" and "Third", so its copy outlives the one
    // dropped here.
    CHECK(rows.CopyOf(rows.other));
}

TEST_CASE("Default settings with only a creation hint are created when an edit is applied, not when looked at", "[editor]")
{
    CopyRows rows("hint");
    // This object comes from no file: it has the default scale of 1, and the hint is all that
    // links it to a path.
    const auto defaults = std::make_shared<IfMeta>();
    editor_utils::AddAssetCreationPathHint(defaults, "rock.ifx.asset", "game/rock.ifx.asset");
    rows.target = defaults;
    const size_t steps = rows.Steps();
    for (int i = 0; i < 3; ++i)
        rows.ui.Frame();
    CHECK(rows.Steps() == steps);
    CHECK(rows.workspace.database.GetAssetFilePath(defaults).empty());
    // Three looks leave the hint in place and the path empty, so nothing has been created yet.
    CHECK(editor_utils::assetCreationPathHints.count(defaults) == 1);
    const auto copy = std::dynamic_pointer_cast<IfMeta>(rows.CopyOf(defaults));
    REQUIRE(copy);

    CHECK(rows.ui.Run([](qx::uitest::TestContext& ctx) {
        ctx.ItemInputValue("Inspector/IfMeta/##scale/$$0", 4);
        ctx.ItemClick("Inspector/Apply edits");
    }) == qx::uitest::TestStatus::Success);
    CHECK(defaults->scale == 4);
    // The very object that was drawn gets the hinted path, and its entry holds the applied 4
    // instead of the default 1.
    CHECK(rows.workspace.database.GetAssetFilePath(defaults) == "rock.ifx.asset");
    CHECK(rows.workspace.Entry(defaults).find("scale: 4") != std::string::npos);
}
