// The inspector's class pages: a script property set edited in place (an unlisted field lands
// under "data" and undoes in one step), an imported object with its import settings (defaults
// kept between frames for a file without a ".meta", created as one step by "Apply edits", the
// object itself read-only), a mesh renderer's level-of-detail statistics, and the uniform rows
// of shader parameter sets.

#include "UiTestSupport.h"
#include "UndoableEditSupport.h"

#include "editor/InspectorUtils.h"
#include "editor/InspectorWindow.h"
#include "mesh/Mesh.h"
#include "mesh/MeshRenderer.h"
#include "reflection/Reflection.h"
#include "render/Camera.h"
#include "render/GameplayRenderData.h"
#include "render/RenderTypesTestSupport.h"
#include "scene/Scene.h"
#include "serialization/AssetImporter.h"
#include "serialization/GenericObject.h"

#include <imgui_internal.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace inspector_pages_tests
{
/// Holds a script property set.
class IpHolder : public Object
{
    REFLECTED_CLASS(IpHolder, Object)

public:
    // Its fields are known only at run time, from the type part of the stored entry; without that
    // part its type is null.
    GenericObject props;
};

enum class IpMode : int32_t
{
    Near,
    Far,
};
REFLECT_ENUM(IpMode, "IpMode", Near, Far)

/// The import settings of ".ipx" files.
class IpMeta : public Object
{
    REFLECTED_CLASS(IpMeta, Object)

public:
    // The default differs from the 9 and 4 the tests type in, so an edited copy can be told from
    // untouched settings.
    int32_t scale = 1;
};

/// What an ".ipx" file gives: a row of each kind the read-only view must guard.
class IpImported : public Object
{
    REFLECTED_CLASS(IpImported, Object)

public:
    // The read-only test tries to change each of these fields and then expects exactly these
    // defaults.
    bool flag = false;
    std::string label = "pic";
    IpMode mode = IpMode::Near;
    float gain = 1.0f;
};
} // namespace inspector_pages_tests

using namespace inspector_pages_tests;

// These blocks are outside the namespace and name the classes unqualified, which works through the
// using directive above.
REFLECT_BEGIN(IpHolder)
REFLECT_FIELD(props);
REFLECT_END()

REFLECT_BEGIN(IpMeta)
REFLECT_FIELD(scale);
REFLECT_END()

REFLECT_BEGIN(IpImported)
REFLECT_FIELD(flag);
REFLECT_FIELD(label);
REFLECT_FIELD(mode);
REFLECT_FIELD(gain);
REFLECT_END()

namespace inspector_pages_tests
{
// Does not read the file: each ".ipx" gives one object with default values, so the bytes a test
// writes do not matter.
class IpImporter : public AssetImporter
{
public:
    std::vector<std::string> GetListOfAcceptableFileExtentions() const override { return {"ipx"}; }
    void GetListOfObjectInfos(std::vector<ObjectInfo>& outObjectInfos, const AssetDatabase_BinaryImporterHandle&) override
    {
        // The id announced here has to match the one ImportAll adds.
        outObjectInfos.emplace_back(IpImported::TypeOf(), "main");
    }
    bool ImportAll(AssetDatabase_BinaryImporterHandle& databaseHandle) override
    {
        databaseHandle.AddAssetToLoaded("main", std::make_shared<IpImported>());
        return true;
    }
    // Ties the importer to its settings class; the inspector shows an IpMeta above the imported
    // object because of it.
    ReflectedTypeBase* GetMetaType() const override { return IpMeta::TypeOf(); }
};

/// A scratch workspace whose window "Inspector" draws target through the inspector window's
/// entry point, with the text of each frame captured.
struct PageRows
{
    explicit PageRows(const std::string& name)
        : workspace("inspector-pages-" + name)
    {
        // The lambda captures this, so a PageRows must stay where it was built. It reads target in
        // each frame, so a test changes the page by assigning target and running a frame.
        ui.draw = [this] {
            ImGui::SetNextWindowPos(ImVec2(10.0f, 10.0f));
            ImGui::SetNextWindowSize(ImVec2(560.0f, 560.0f));
            ImGui::Begin("Inspector");
            ImGui::LogToBuffer();
            InspectorWindow::DrawInspector(target);
            // The text is copied before LogFinish, which clears ImGui's log buffer.
            text = GImGui->LogBuffer.c_str();
            ImGui::LogFinish();
            ImGui::End();
        };
    }
    // The copies being edited are kept by InspectorUtils and not by this object, so without this
    // call they would carry over into the next test.
    ~PageRows() { InspectorUtils::DropCopiesToEdit(); }
    // Tests compare this count before and after an action to see whether it was recorded for undo.
    size_t Steps() const { return workspace.Actions(); }
    /// Drags the item of ref 40 pixels to the right over a few frames.
    void Drag(std::string_view ref)
    {
        qx::uitest::ItemRef parsed;
        REQUIRE(qx::uitest::ParseRef(ref, parsed));
        const std::vector<ImGuiID> ids = qx::uitest::ResolveRef(parsed);
        REQUIRE_FALSE(ids.empty());
        const qx::uitest::ItemInfo* item = qx::uitest::FindRecordedItem(ids.back());
        REQUIRE(item);
        const ImVec2 start((item->min.x + item->max.x) * 0.5f, (item->min.y + item->max.y) * 0.5f);
        ImGuiIO& io = ImGui::GetIO();
        // The mouse is written straight into ImGui's input, without a TestContext that could
        // refuse the item, so read-only rows get a real drag too.
        io.MousePos = start;
        // One frame with the button up lets ImGui see the item as hovered before the press.
        ui.Frame();
        io.MouseDown[0] = true;
        for (int i = 1; i <= 8; ++i)
        {
            // Eight moves of 5 pixels make 40, well past ImGui's drag threshold.
            io.MousePos = ImVec2(start.x + float(i) * 5.0f, start.y);
            ui.Frame();
        }
        io.MouseDown[0] = false;
        ui.Frame();
    }

    // Declared first and so destroyed last, after ui and target have let go of what they use.
    undo_tests::EditWorkspace workspace;
    std::shared_ptr<Object> target;
    std::string text;
    qxtest::BareUi ui;
};

// In the first holder, speed is in both data and type, while count is in type only: it exists at
// run time with the value 0 but is not stored. The second holder has no type at all.
const char* const kHolders = "IpHolder$1:\n"
                             "  props:\n"
                             "    data:\n"
                             "      speed: 2\n"
                             "    type:\n"
                             "      speed: float\n"
                             "      count: int32_t\n"
                             "IpHolder$2:\n"
                             "  props: {}\n";

/// The "data" part of an emitted entry of a holder.
std::string DataOf(const std::string& entry)
{
    // The name count also stands in the type part, so a search of the whole entry would find it
    // before any edit. The cut relies on data being emitted ahead of type; for the first holder it
    // gives just the line with speed: 2.
    const size_t data = entry.find("data:");
    const size_t type = entry.find("type:");
    REQUIRE(data != std::string::npos);
    REQUIRE(type != std::string::npos);
    return entry.substr(data, type - data);
}

int32_t CountOf(const IpHolder& holder)
{
    // GetFieldPtr gives an untyped pointer, so the cast has to agree with the int32_t declared for
    // count in kHolders.
    const auto* count = static_cast<const int32_t*>(holder.props.GetFieldPtr("count"));
    REQUIRE(count);
    return *count;
}
} // namespace inspector_pages_tests

// Catch2 runs the body again for each section, so each one starts with a fresh workspace and
// unedited holders.
TEST_CASE("A script property set shows its run-time fields, and an unlisted field's edit lands under data as one step", "[editor]")
{
    PageRows rows("generic");
    undo_tests::EditWorkspace::Write("holders.asset", kHolders);
    const auto holder = rows.workspace.database.Load<IpHolder>("holders.asset$1");
    const auto empty = rows.workspace.database.Load<IpHolder>("holders.asset$2");
    REQUIRE(holder);
    REQUIRE(empty);
    REQUIRE(holder->props.type);
    REQUIRE_FALSE(empty->props.type);

    using InspectorUtils::InspectorRow;
    SECTION("without a type nothing is drawn; with two fields both are")
    {
        rows.target = empty;
        // The holder itself and its property set are still dispatched as rows; it is the set that
        // draws nothing, as the second check confirms.
        InspectorUtils::SetDispatchRecording(true);
        rows.ui.Frame();
        CHECK(InspectorUtils::GetRecordedRows() == std::vector<InspectorRow>{InspectorRow::ObjectWithFields, InspectorRow::GenericObject});
        CHECK_FALSE(qxtest::ItemShown("Inspector/IpHolder/props"));

        rows.target = holder;
        // Switching recording on again starts a new list, so the rows of the empty holder are not
        // in the next comparison.
        InspectorUtils::SetDispatchRecording(true);
        rows.ui.Frame();
        CHECK(InspectorUtils::GetRecordedRows() == std::vector<InspectorRow>{InspectorRow::ObjectWithFields, InspectorRow::GenericObject,
                                                                             InspectorRow::Float, InspectorRow::Int32});
        InspectorUtils::SetDispatchRecording(false);
        rows.ui.Frame();
        CHECK(qxtest::ItemShown("Inspector/IpHolder/props/##speed/$$0"));
        CHECK(qxtest::ItemShown("Inspector/IpHolder/props/##count/$$0"));
    }
    SECTION("an edit of an unlisted field")
    {
        rows.target = holder;
        rows.ui.Frame();
        // Counted after a first frame, so anything that showing the page might record is not
        // blamed on the edit.
        const size_t steps = rows.Steps();
        // Establishes that count is absent at first, so finding it later proves that the edit
        // wrote it.
        CHECK(DataOf(rows.workspace.Entry(holder)).find("count") == std::string::npos);
        CHECK(rows.ui.Run([](qx::uitest::TestContext& ctx) { ctx.ItemInputValue("Inspector/IpHolder/props/##count/$$0", 7); }) ==
              qx::uitest::TestStatus::Success);
        CHECK(CountOf(*holder) == 7);
        CHECK(rows.Steps() == steps + 1);
        const std::string entry = rows.workspace.Entry(holder);
        CAPTURE(entry);
        CHECK(DataOf(entry).find("count: 7") != std::string::npos);
        CHECK(DataOf(entry).find("speed: 2") != std::string::npos);

        // The stored tree holds the change: a fresh read keeps it.
        rows.workspace.database.ReDeserialize("holders.asset");
        CHECK(CountOf(*holder) == 7);
        // One undo must revert both the object in memory and the stored entry; resetting count to
        // 0 while leaving its line in data would not be enough.
        REQUIRE(rows.workspace.undo.UndoOneAction());
        CHECK(CountOf(*holder) == 0);
        CHECK(DataOf(rows.workspace.Entry(holder)).find("count") == std::string::npos);
        CHECK(rows.Steps() == steps);
    }
    SECTION("an edit of the first field, whose finish reads the value again, keeps both fields")
    {
        rows.target = holder;
        rows.ui.Frame();
        CHECK(rows.ui.Run([](qx::uitest::TestContext& ctx) { ctx.ItemInputValue("Inspector/IpHolder/props/##speed/$$0", 4); }) ==
              qx::uitest::TestStatus::Success);
        const auto* speed = static_cast<const float*>(holder->props.GetFieldPtr("speed"));
        REQUIRE(speed);
        // Both fields are checked, because reading the value again from the entry must bring back
        // count too, which is not listed there.
        CHECK(*speed == 4.0f);
        CHECK(CountOf(*holder) == 0);
        rows.ui.Frame();
        CHECK(qxtest::ItemShown("Inspector/IpHolder/props/##count/$$0"));
    }
    SECTION("the path through data resolves to the field")
    {
        // Paths follow the stored layout: props.data.count finds the field, props.count without
        // the data level gives null, and so does props.data on a holder that has no type.
        void* variable = nullptr;
        ReflectedTypeBase* type = nullptr;
        editor_utils::GetVariableAndType(editor_utils::VarInfo(holder, nullptr).Child("props.data.count"), variable, type);
        CHECK(variable == holder->props.GetFieldPtr("count"));
        CHECK(type == GetReflectedType<int32_t>());
        editor_utils::GetVariableAndType(editor_utils::VarInfo(holder, nullptr).Child("props.count"), variable, type);
        CHECK(variable == nullptr);
        editor_utils::GetVariableAndType(editor_utils::VarInfo(empty, nullptr).Child("props.data"), variable, type);
        CHECK(variable == nullptr);
    }
}

namespace inspector_pages_tests
{
/// PageRows with the ".ipx" importer and the picture "pic.ipx" without a ".meta".
struct ImporterRows : PageRows
{
    explicit ImporterRows(const std::string& name)
        : PageRows(name)
    {
        // The importer has to be registered before the Load below, which needs it to turn
        // "pic.ipx" into an object.
        workspace.database.GetTypeRegistry().Register(IpImported::TypeOf(), std::make_shared<IpImporter>());
        undo_tests::EditWorkspace::Write("pic.ipx", "pixels");
        picture = workspace.database.Load<IpImported>("pic.ipx");
        REQUIRE(picture);
        target = picture;
    }
    // Runs before the destructor of PageRows, while the workspace and its registry still exist.
    ~ImporterRows() { workspace.database.GetTypeRegistry().UnregisterBinary("IpImported"); }
    /// The default settings kept for "pic.ipx.meta", or null.
    std::shared_ptr<IpMeta> Defaults() const
    {
        // Looks the settings up by path. The result turns null once the inspector drops them,
        // which the tests use to see how long they live.
        for (const auto& [path, settings] : InspectorUtils::GetDefaultImportSettings())
            if (path == "pic.ipx.meta")
                return std::dynamic_pointer_cast<IpMeta>(settings);
        return nullptr;
    }
    /// The copy the inspector edits in place of object, or null.
    static std::shared_ptr<IpMeta> CopyOf(const std::shared_ptr<Object>& object)
    {
        // Matches by identity, so a copy is found only for the very object the inspector started
        // from and not for one with equal values.
        for (const InspectorUtils::ObjectCopyToEditHelper& helper : InspectorUtils::GetCopiesToEdit())
            if (helper.originalObject == object)
                return std::dynamic_pointer_cast<IpMeta>(helper.objectCopy);
        return nullptr;
    }

    // Keeps the imported object at hand while target points elsewhere, so a test can show it
    // again.
    std::shared_ptr<IpImported> picture;
};
} // namespace inspector_pages_tests

TEST_CASE("A file without a .meta shows kept default settings, whose applied edit creates the .meta as one step", "[editor]")
{
    ImporterRows rows("defaults");
    const size_t steps = rows.Steps();
    // Several frames are run so that settings made anew in each frame, or a step recorded by mere
    // display, would be noticed.
    for (int i = 0; i < 3; ++i)
        rows.ui.Frame();
    // Showing alone records nothing and creates nothing, and the defaults last from frame to frame.
    CHECK(rows.Steps() == steps);
    CHECK(rows.workspace.Tree("pic.ipx.meta") == "<no tree>");
    CHECK_FALSE(std::filesystem::exists("game/pic.ipx.meta"));
    const std::shared_ptr<IpMeta> defaults = rows.Defaults();
    REQUIRE(defaults);
    CHECK(defaults->scale == 1);
    // The hint belongs to the settings object and says where its file is to be created: first the
    // asset path, then the path on disk.
    const auto hint = editor_utils::assetCreationPathHints.find(defaults);
    REQUIRE(hint != editor_utils::assetCreationPathHints.end());
    CHECK(hint->second.first == "pic.ipx.meta");
    CHECK(hint->second.second == rows.workspace.database.AssetFilePathToSystemPath("pic.ipx") + ".meta");
    CHECK(qxtest::ItemShown("Inspector/IpMeta/##scale/$$0"));
    CHECK(qxtest::ItemShown("Inspector/IpImported/##gain/$$0"));

    CHECK(rows.ui.Run([](qx::uitest::TestContext& ctx) { ctx.ItemInputValue("Inspector/IpMeta/##scale/$$0", 9); }) ==
          qx::uitest::TestStatus::Success);
    for (int i = 0; i < 4; ++i)
        rows.ui.Frame();
    // It must still be the same object: the copy is looked up by its original, so replacing the
    // defaults would lose the typed value.
    CHECK(rows.Defaults() == defaults);
    const std::shared_ptr<IpMeta> copy = ImporterRows::CopyOf(defaults);
    REQUIRE(copy);
    // Typing changes the copy alone: it has 9, the defaults keep 1 and no tree exists until the
    // edit is applied.
    CHECK(copy->scale == 9);
    CHECK(defaults->scale == 1);
    CHECK(rows.workspace.Tree("pic.ipx.meta") == "<no tree>");

    // Taken after the typing, so the difference measured below comes from the button alone.
    const size_t beforeApply = rows.Steps();
    CHECK(rows.ui.Run([](qx::uitest::TestContext& ctx) { ctx.ItemClick("Inspector/Apply edits"); }) == qx::uitest::TestStatus::Success);
    CHECK(defaults->scale == 9);
    // The apply may record more than one action, so the count is only required to grow. That they
    // form one step is shown at the end, where a single undo brings back beforeApply.
    CHECK(rows.Steps() > beforeApply);
    CHECK(rows.workspace.database.GetAssetFilePath(defaults) == "pic.ipx.meta");
    CHECK(rows.workspace.Tree("pic.ipx.meta").find("scale: 9") != std::string::npos);
    rows.ui.Frame();
    CHECK(ImporterRows::CopyOf(defaults));
    const size_t afterApply = rows.Steps();

    // No longer shown: the defaults go with their hint after two frames; shown again, the page
    // finds the settings in the new file instead of making others.
    rows.target = nullptr;
    for (int i = 0; i < 3; ++i)
        rows.ui.Frame();
    CHECK_FALSE(rows.Defaults());
    // The test's own pointer keeps the settings alive, so the missing hint means that the
    // inspector erased it.
    CHECK(editor_utils::assetCreationPathHints.find(defaults) == editor_utils::assetCreationPathHints.end());
    rows.target = rows.picture;
    rows.ui.Frame();
    CHECK_FALSE(rows.Defaults());
    // The copy is found through the same settings object, so the page now shows the one stored in
    // the new file, and no defaults are made for it.
    CHECK(ImporterRows::CopyOf(defaults));
    CHECK(rows.Steps() == afterApply);

    // One step: a single undo takes the file's object and its edit back together.
    REQUIRE(rows.workspace.undo.UndoOneAction());
    CHECK(rows.Steps() == beforeApply);
    // An empty path means that the settings belong to no file again.
    CHECK(rows.workspace.database.GetAssetFilePath(defaults).empty());
}

TEST_CASE("An imported object is shown read-only below its settings; one stored in no file shows nothing", "[editor]")
{
    ImporterRows rows("readonly");
    rows.ui.Frame();
    const size_t steps = rows.Steps();
    // Each gesture runs on its own: a refused one may end its test early.
    const std::vector<std::function<void(qx::uitest::TestContext&)>> gestures = {
        [](qx::uitest::TestContext& ctx) { ctx.ItemClick("Inspector/IpImported/##flag"); },
        [](qx::uitest::TestContext& ctx) { ctx.ItemInputValue("Inspector/IpImported/##label", "changed"); },
        [](qx::uitest::TestContext& ctx) { ctx.ItemInputValue("Inspector/IpImported/##gain/$$0", 5); },
        [](qx::uitest::TestContext& ctx) {
            ctx.ItemClick("Inspector/IpImported/##mode");
            // ImGui opens a combo's list as a window of its own, named by its depth, so the entry
            // is not found under "Inspector".
            ctx.ItemClick("##Combo_00/Far");
        },
    };
    for (size_t i = 0; i < gestures.size(); ++i)
    {
        CAPTURE(i);
        // The result is ignored because a refused gesture may count as a failure; what matters is
        // that the steps and the object stay the same.
        rows.ui.Run(gestures[i]);
        CHECK(rows.Steps() == steps);
    }
    // Tries the drag directly as well, since the gestures above might be refused before they reach
    // the row.
    rows.Drag("Inspector/IpImported/##gain/$$0");
    for (int i = 0; i < 3; ++i)
        rows.ui.Frame();
    CHECK_FALSE(rows.picture->flag);
    CHECK(rows.picture->label == "pic");
    CHECK(rows.picture->mode == IpMode::Near);
    CHECK(rows.picture->gain == 1.0f);
    CHECK(rows.Steps() == steps);
    // The settings above stay editable.
    CHECK(rows.ui.Run([](qx::uitest::TestContext& ctx) { ctx.ItemInputValue("Inspector/IpMeta/##scale/$$0", 4); }) ==
          qx::uitest::TestStatus::Success);
    // The edit lands in the copy of the default settings, which shows that the read-only state
    // ends with the imported object's rows.
    const std::shared_ptr<IpMeta> copy = ImporterRows::CopyOf(rows.Defaults());
    REQUIRE(copy);
    CHECK(copy->scale == 4);

    // An object of the importer's class stored in no file: the page is empty.
    rows.target = std::make_shared<IpImported>();
    // The importer row alone is recorded: the class is recognised, but without a file there are
    // neither settings nor fields to draw.
    InspectorUtils::SetDispatchRecording(true);
    rows.ui.Frame();
    CHECK(InspectorUtils::GetRecordedRows() == std::vector<InspectorUtils::InspectorRow>{InspectorUtils::InspectorRow::Importer});
    InspectorUtils::SetDispatchRecording(false);
    CHECK_FALSE(qxtest::ItemShown("Inspector/IpImported/##gain/$$0"));
}

namespace inspector_pages_tests
{
/// A renderer whose bounding sphere is a point at its object.
class PointRenderer : public MeshRenderer
{
public:
    // A fixed sphere makes the coverage predictable although the test's mesh has no geometry.
    Sphere GetLocalBoundingSphere() const override { return Sphere(qx::Vector3(0.0f, 0.0f, 0.0f), 0.0f); }
};
} // namespace inspector_pages_tests

TEST_CASE("A mesh renderer shows its fields, then read-only stats from its scene's main camera", "[editor]")
{
    PageRows rows("mesh-renderer");
    auto scene = std::make_shared<Scene>();
    scene->Init(false);
    auto go = render_tests::MakeObjectWithTransform("renderer");
    auto renderer = std::make_shared<PointRenderer>();
    renderer->mesh = std::make_shared<Mesh>();
    // Differs from the level computed from the coverage, so the two numbers in the stats cannot be
    // mistaken for each other.
    renderer->currentLodFloat = 1.25f;
    go->AddComponent(renderer);
    scene->AddGameObject(go);
    rows.target = renderer;

    rows.ui.Frame();
    // The scene has no camera yet, so there is nothing to measure coverage with; the renderer's
    // fields have to appear all the same.
    CHECK(rows.text.find("no stats") != std::string::npos);
    CHECK(rows.text.find("LodFloat") == std::string::npos);
    CHECK(qxtest::ItemShown("Inspector/MeshRenderer/##castsShadows"));

    // A point at the camera covers the screen; the mesh's factor makes it a quarter.
    renderer->mesh->boundingSphereCoverage = 0.25f;
    const std::shared_ptr<Camera> camera = render_tests::AddCameraObject(scene, "camera");
    REQUIRE(Camera::GetMain(scene) == camera);
    // The window's size turns coverage into pixels: 1920 * 1080 * 0.25 = 518400.
    scene->GetSystem<GameplayRenderData>()->data->windowRect = RectInt({0, 0}, {1920, 1080});
    // Exact equality is fine here, since 0.25 has an exact float value and multiplying it by full
    // coverage does not change it.
    REQUIRE(camera->CalcApproxScreenCoverage(*renderer) == 0.25f);
    rows.ui.Frame();
    CAPTURE(rows.text);
    char lodLine[64];
    // The expected level comes from the engine's own conversion, so this checks that the right
    // coverage is passed on and printed, not the formula itself.
    std::snprintf(lodLine, sizeof(lodLine), "LodFloat %.3f", static_cast<double>(ICamera::ScreenCoverageToMeshLodFloat(0.25f)));
    CHECK(rows.text.find(lodLine) != std::string::npos);
    CHECK(rows.text.find("Current Lod 1.250") != std::string::npos);
    CHECK(rows.text.find("Pixels coverage 518400.0") != std::string::npos);
    CHECK(rows.text.find("no stats") == std::string::npos);

    // Drags over the stats change nothing; the fields above are not read-only.
    const bool shadows = renderer->castsShadows;
    rows.Drag("Inspector/stats");
    CHECK(renderer->currentLodFloat == 1.25f);
    CHECK(renderer->castsShadows == shadows);
    // The counterpart to the drag: a page that was read-only as a whole would pass the checks
    // above but fail this click.
    CHECK(rows.ui.Run([](qx::uitest::TestContext& ctx) { ctx.ItemClick("Inspector/MeshRenderer/##castsShadows"); }) ==
          qx::uitest::TestStatus::Success);
    CHECK(renderer->castsShadows != shadows);
    // The page lets go of the renderer and draws once without it before the scene is shut down.
    rows.target = nullptr;
    rows.ui.Frame();
    scene->Term();
}
