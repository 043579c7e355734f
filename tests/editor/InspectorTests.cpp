// The inspector: which editor each type reaches, the numeric rows' speeds and limits, the
// commit rule of a row, and the "Inspector" window driven through the UI test layer.

#include "EditorTestSupport.h"
#include "UiTestSupport.h"

#include "editor/InspectorUtils.h"
#include "editor/InspectorWindow.h"
#include "editor/UndoSystem.h"
#include "input/GlobalInputsDebugWindow.h"
#include "lighting/ParticleCurves.h"
#include "math/Color.h"
#include "math/Quaternion.h"
#include "math/Vector2Int.h"
#include "math/Vector3.h"
#include "math/Vector3Int.h"
#include "mesh/MeshRenderer.h"
#include "reflection/GetReflectedType.h"
#include "reflection/Reflection.h"
#include "render/ShaderParameters.h"
#include "scene/GameObject.h"
#include "scene/Transform.h"
#include "serialization/FieldAttributes.h"
#include "serialization/GenericObject.h"

#include <imgui_internal.h>

#include <cmath>
#include <limits>

// Checks the inspector at three levels: the pure helpers for dispatch, drag speed, limits and
// filtering, single rows drawn in a bare UI, and the whole window inside a running editor. The
// small reflected types here supply known fields, and InspectorRun stores two of them in an asset,
// loads them and gives the window a usable size. Tests select an object, drive its rows by script
// or report a change by hand, then compare the object with the undo system's position. Row
// recording and the undo system are shared state, so recording is switched on just around the
// drawing under test.
enum class InspMode : int32_t
{
    Walk = 0,
    Run = 1,
};
REFLECT_ENUM(InspMode, "InspMode", Walk, Run)

namespace inspector_tests
{
// Gives InspThing a second level, so that a path through a nested structure is edited and undone
// too.
struct InspNested
{
    REFLECTED_STRUCT(InspNested)

    std::string stringField = "inner";
};

/// A structure without reflected fields.
struct InspEmpty
{
    // The field below is left out of the reflection block, so the inspector has nothing to list
    // and the dispatch answers Unknown.
    REFLECTED_STRUCT(InspEmpty)

    int32_t hidden = 0;
};

// The initial values matter: the asset stores just intField and label, so the tests compare the
// other fields with what is set here, such as 1.5 for floatField and "inner" for the nested text.
class InspThing : public Object
{
    REFLECTED_CLASS(InspThing, Object)

public:
    bool boolField = false;
    int32_t intField = 3;
    float floatField = 1.5f;
    std::string label = "thing";
    Color tint;
    qx::Vector3 position;
    qx::Vector2Int cell;
    qx::Quaternion rotation;
    InspNested nested;
};

// Has a single bool, so its recorded rows cannot be confused with those of InspThing.
class InspOther : public Object
{
    REFLECTED_CLASS(InspOther, Object)

public:
    bool flag = false;
};

REFLECT_BEGIN_UNREGISTERED(InspNested)
REFLECT_FIELD(stringField);
REFLECT_END()

REFLECT_BEGIN_UNREGISTERED(InspEmpty)
REFLECT_END()

REFLECT_BEGIN(InspThing)
REFLECT_FIELD(boolField);
// The rows are drawn in the order of these entries, so moving or adding one means changing
// kThingRows as well.
REFLECT_FIELD(intField);
REFLECT_FIELD(floatField);
REFLECT_FIELD(label);
REFLECT_FIELD(tint);
REFLECT_FIELD(position);
REFLECT_FIELD(cell);
REFLECT_FIELD(rotation);
REFLECT_FIELD(nested);
REFLECT_END()

REFLECT_BEGIN(InspOther)
REFLECT_FIELD(flag);
REFLECT_END()

using InspectorUtils::InspectorRow;

// Several types fit more than one row, for example a layer is also an enum and a Transform is also
// an object. The special row has to be tried before the general one, or the special editor would
// never be reached.
TEST_CASE("The inspector's dispatch picks each type's row in table order", "[editor]")
{
    struct Case
    {
        const char* what;
        ReflectedTypeBase* type;
        InspectorRow row;
        // Whether the row kind offers the context menu; it depends on the row and not on the type.
        bool popup;
    };
    // Vector3Int has a row of its own while Vector2Int falls through to the object row and is
    // shown by its fields. A type with no fields to list ends at Unknown unless it is an Object.
    const Case cases[] = {
        {"bool", GetReflectedType<bool>(), InspectorRow::Bool, true},
        {"float", GetReflectedType<float>(), InspectorRow::Float, true},
        {"double", GetReflectedType<double>(), InspectorRow::Double, true},
        {"int8", GetReflectedType<int8_t>(), InspectorRow::Int8, true},
        {"int16", GetReflectedType<int16_t>(), InspectorRow::Int16, true},
        {"int32", GetReflectedType<int32_t>(), InspectorRow::Int32, true},
        {"int64", GetReflectedType<int64_t>(), InspectorRow::Int64, true},
        {"uint8", GetReflectedType<uint8_t>(), InspectorRow::UInt8, true},
        {"uint16", GetReflectedType<uint16_t>(), InspectorRow::UInt16, true},
        {"uint32", GetReflectedType<uint32_t>(), InspectorRow::UInt32, true},
        {"uint64", GetReflectedType<uint64_t>(), InspectorRow::UInt64, true},
        {"Vector2", qx::Vector2::TypeOf(), InspectorRow::Vector2, true},
        {"Vector3", qx::Vector3::TypeOf(), InspectorRow::Vector3, true},
        {"Vector4", qx::Vector4::TypeOf(), InspectorRow::Vector4, true},
        {"Vector3Int", qx::Vector3Int::TypeOf(), InspectorRow::Vector3Int, true},
        {"string", GetReflectedType<std::string>(), InspectorRow::String, true},
        {"Color", Color::TypeOf(), InspectorRow::Color, true},
        {"a vector of floats", GetReflectedType<std::vector<float>>(), InspectorRow::QxVector, true},
        {"the layer enum before the enum row", GetReflectedType<GameObject::Layer::Enum>(), InspectorRow::LayerSelector, true},
        {"the layer mask before the enum row", GetReflectedType<GameObject::LayerMask::Enum>(), InspectorRow::LayerMaskSelector, true},
        {"another enum", GetReflectedType<InspMode>(), InspectorRow::Enum, true},
        {"a shared pointer", GetReflectedType<std::shared_ptr<Object>>(), InspectorRow::SharedPointer, true},
        {"GameObject before the object row", GameObject::TypeOf(), InspectorRow::GameObject, true},
        {"Transform before the object row", Transform::TypeOf(), InspectorRow::Transform, false},
        {"MeshRenderer before the object row", MeshRenderer::TypeOf(), InspectorRow::MeshRenderer, false},
        {"ShaderParameters before the object row", ShaderParameters::TypeOf(), InspectorRow::ShaderParams, true},
        {"ColorCurve before the object row", ColorCurve::TypeOf(), InspectorRow::ColorCurve, true},
        {"FloatCurve before the object row", FloatCurve::TypeOf(), InspectorRow::FloatCurve, true},
        {"GenericObject", GetReflectedType<GenericObject>(), InspectorRow::GenericObject, true},
        {"Vector2Int: a node of x and y", qx::Vector2Int::TypeOf(), InspectorRow::ObjectWithFields, false},
        {"an object with fields", InspThing::TypeOf(), InspectorRow::ObjectWithFields, false},
        {"an Object without fields", Object::TypeOf(), InspectorRow::ObjectWithFields, false},
        {"a quaternion lists no fields", qx::Quaternion::TypeOf(), InspectorRow::Unknown, true},
        {"a structure without fields", InspEmpty::TypeOf(), InspectorRow::Unknown, true},
    };
    for (const Case& c : cases)
    {
        INFO(c.what);
        CHECK(static_cast<int>(InspectorUtils::FindInspectorRow(c.type)) == static_cast<int>(c.row));
        CHECK(InspectorUtils::RowHasPopup(c.row) == c.popup);
    }
}

TEST_CASE("Numeric rows drag at their values' scale and keep every value of their type in reach", "[editor]")
{
    SECTION("drag speeds")
    {
        const float zero = 0.0f;
        const float big = 250.0f;
        const int32_t intZero = 0;
        // The largest magnitude decides for a vector, whatever its sign: -300 gives a speed of 3.
        const float vector[3] = {1.0f, -300.0f, 20.0f};
        const double wide = 5000.0;
        // The speed is a hundredth of the value, which would be 0 here and leave the row stuck, so
        // a float has a floor of 0.01.
        CHECK(InspectorUtils::ScalarDragSpeed(&zero, 1) == Approx(0.01f));
        CHECK(InspectorUtils::ScalarDragSpeed(&big, 1) == Approx(2.5f));
        // Integers have a higher floor, 0.1, so a drag from zero reaches the next whole number
        // sooner.
        CHECK(InspectorUtils::ScalarDragSpeed(&intZero, 1) == Approx(0.1f));
        CHECK(InspectorUtils::ScalarDragSpeed(vector, 3) == Approx(3.0f));
        CHECK(InspectorUtils::ScalarDragSpeed(&wide, 1) == Approx(50.0f));
    }
    SECTION("limits")
    {
        int8_t s8Min = 0, s8Max = 0;
        // A false result means the row has no limits; both the explicit form and the default
        // attribute give it.
        CHECK_FALSE(InspectorUtils::ScalarLimits(RangeAttribute::Unclamped(), s8Min, s8Max));
        int64_t s64Min = 0, s64Max = 0;
        CHECK_FALSE(InspectorUtils::ScalarLimits(RangeAttribute(), s64Min, s64Max));

        // An 8-bit row saturates the range's bounds instead of cutting their bits.
        REQUIRE(InspectorUtils::ScalarLimits(RangeAttribute::Range(-1000, 1000), s8Min, s8Max));
        // -1000 and 1000 lie outside the type, so each bound stops at the nearest value it can
        // hold.
        CHECK(s8Min == -128);
        CHECK(s8Max == 127);
        // Starting from 1 shows that the lower bound of 0 is really written.
        uint32_t u32Min = 1, u32Max = 1;
        REQUIRE(InspectorUtils::ScalarLimits(RangeAttribute::Range(-5, 10), u32Min, u32Max));
        // A negative bound becomes 0 for an unsigned type; a plain conversion of -5 would wrap to
        // 4294967291.
        CHECK(u32Min == 0u);
        CHECK(u32Max == 10u);
        uint16_t u16Min = 1, u16Max = 1;
        REQUIRE(InspectorUtils::ScalarLimits(RangeAttribute::Range(-5, 100000), u16Min, u16Max));
        CHECK(u16Min == 0u);
        // Cutting 100000 to 16 bits would give 34464, a limit below values the range allows.
        CHECK(u16Max == 65535u);
        REQUIRE(InspectorUtils::ScalarLimits(RangeAttribute::Range(-7, 9), s64Min, s64Max));
        CHECK(s64Min == -7);
        CHECK(s64Max == 9);
        // A double row keeps the range's floating-point bounds.
        double dMin = 0.0, dMax = 0.0;
        REQUIRE(InspectorUtils::ScalarLimits(RangeAttribute::Range(0.5f, 2.5f), dMin, dMax));
        // 0.5 and 2.5 are exact as float and as double, so they can be compared without a
        // tolerance.
        CHECK(dMin == 0.5);
        CHECK(dMax == 2.5);
        float fMin = 0.0f, fMax = 0.0f;
        REQUIRE(InspectorUtils::ScalarLimits(RangeAttribute::Min(0.25f), fMin, fMax));
        CHECK(fMin == 0.25f);
        // With just a minimum given, the upper side stays open as infinity.
        CHECK(std::isinf(fMax));
    }
}

namespace
{
/// An editor run with "game/thing.asset" holding one InspThing and one InspOther.
struct InspectorRun
{
    InspectorRun(const std::string& name)
        : run(name, {"imguiFastTestEngineSpeed=true"})
    {
        // The asset is written before the editor starts. The numbers after the dollar signs
        // identify the two objects, and the loads below use the same ones.
        run.folder.WriteFile("game/thing.asset", "InspThing$1:\n  intField: 3\n  label: stored\nInspOther$2:\n  flag: true\n");
        run.StartWithScene();
        thing = run.database().Load<InspThing>("thing.asset$1");
        other = run.database().Load<InspOther>("thing.asset$2");
        REQUIRE(thing);
        REQUIRE(other);
        // The window has to exist and be enabled, or no rows would be drawn and later failures
        // would be hard to read.
        REQUIRE(editor_tests::RunningUI().FindWindow("Inspector"));
        REQUIRE(editor_tests::RunningUI().FindWindow("Inspector")->isEnabled);
        // A headless run lays its windows out for a one-pixel screen: give the inspector room.
        run.Frame();
        // Setting a window's place by name does nothing until the window exists, hence the frame
        // before this. The frame after lays the rows out in the new size.
        ImGui::SetWindowPos("Inspector", ImVec2(700.0f, 30.0f));
        ImGui::SetWindowSize("Inspector", ImVec2(500.0f, 650.0f));
        run.Frame();
    }

    /// The rows reached while one frame is drawn.
    std::vector<InspectorRow> RowsOfOneFrame()
    {
        // The list holds the rows of exactly one frame, because recording is switched on just
        // before it and off after the copy.
        InspectorUtils::SetDispatchRecording(true);
        run.Frame();
        std::vector<InspectorRow> rows = InspectorUtils::GetRecordedRows();
        InspectorUtils::SetDispatchRecording(false);
        return rows;
    }

    // Declared first, so it is destroyed last: the two loaded objects are released while the
    // editor run still exists.
    editor_tests::EditorRun run;
    std::shared_ptr<InspThing> thing;
    std::shared_ptr<InspOther> other;
};

// The second object node is the cell with its two integers, Unknown is the rotation, and the last
// node is the nested structure with its text. The list assumes that the nodes are open, as a
// closed one would not reach its fields.
const std::vector<InspectorRow> kThingRows = {
    InspectorRow::ObjectWithFields, InspectorRow::Bool,    InspectorRow::Int32,            InspectorRow::Float,
    InspectorRow::String,           InspectorRow::Color,   InspectorRow::Vector3,          InspectorRow::ObjectWithFields,
    InspectorRow::Int32,            InspectorRow::Int32,   InspectorRow::Unknown,          InspectorRow::ObjectWithFields,
    InspectorRow::String,
};
const std::vector<InspectorRow> kOtherRows = {InspectorRow::ObjectWithFields, InspectorRow::Bool};
} // namespace

TEST_CASE("The inspector window shows the selection, or the object it is locked on", "[editor]")
{
    InspectorRun r("inspector-lock");
    // With nothing selected and no lock the window draws no rows at all.
    CHECK(r.RowsOfOneFrame().empty());
    r.run.editor().SetSelectedObject(r.thing);
    // Every field is reached in order: Vector2Int as a node of two integers, the quaternion unknown.
    CHECK(r.RowsOfOneFrame() == kThingRows);

    CHECK(editor_tests::RunUiTest(r.run, [](qx::uitest::TestContext& ctx) {
        // The whole label, icon bytes included, goes into the item's id. The icon changes with the
        // lock state, so this path and the one used for unlocking differ.
        ctx.ItemClick("Inspector/##menubar/\xef\x82\x9c##lockbutton");
    }) == qx::uitest::TestStatus::Success);
    CHECK(editor_tests::RunningUI().inspectorWindow.lockedSelectedObject == r.thing);
    r.run.editor().SetSelectedObject(r.other);
    // The selection is now the other object, yet the rows are still those of the locked one.
    CHECK(r.RowsOfOneFrame() == kThingRows);

    CHECK(editor_tests::RunUiTest(r.run, [](qx::uitest::TestContext& ctx) {
        ctx.ItemClick("Inspector/##menubar/\xef\x80\xa3##lockbutton");
    }) == qx::uitest::TestStatus::Success);
    CHECK_FALSE(editor_tests::RunningUI().inspectorWindow.lockedSelectedObject);
    // Once unlocked, the window follows the current selection, which was changed during the lock.
    CHECK(r.RowsOfOneFrame() == kOtherRows);
}

TEST_CASE("Values typed into inspector rows are stored, and each undoes on its own", "[editor]")
{
    InspectorRun r("inspector-edit");
    r.run.editor().SetSelectedObject(r.thing);
    // One frame draws the selected object's rows before the script looks for them.
    r.run.Frame();
    CHECK(editor_tests::RunUiTest(r.run, [](qx::uitest::TestContext& ctx) {
        // The part after the field name is the index of the component, so a single number has
        // index 0.
        ctx.ItemInputValue("//Inspector/InspThing/##intField/$$0", 42);
        ctx.ItemInputValue("/Inspector/InspThing/nested/##stringField", "typed");
    }) == qx::uitest::TestStatus::Success);
    CHECK(r.thing->intField == 42);
    CHECK(r.thing->nested.stringField == "typed");

    UndoSystem* undo = UndoSystem::Get();
    REQUIRE(undo);
    // Steps are undone from the last one back: the nested text returns first, and the number keeps
    // 42 until the second undo.
    REQUIRE(undo->UndoOneAction());
    CHECK(r.thing->nested.stringField == "inner");
    CHECK(r.thing->intField == 42);
    REQUIRE(undo->UndoOneAction());
    CHECK(r.thing->intField == 3);
}

TEST_CASE("A number that is not finite is refused and the old value kept", "[editor]")
{
    InspectorRun r("inspector-inf");
    r.run.editor().SetSelectedObject(r.thing);
    r.run.Frame();
    // The capture starts after the editor is up, so warnings from the start do not count.
    qxtest::LogCapture log;
    const int32_t steps = UndoSystem::Get()->lastDoneAction;
    CHECK(editor_tests::RunUiTest(r.run, [](qx::uitest::TestContext& ctx) {
        // 1e39 is above the largest float, about 3.4e38, so the text turns into infinity.
        ctx.ItemInputValue("//Inspector/InspThing/##floatField/$$0", "1e39");
    }) == qx::uitest::TestStatus::Success);
    CHECK(r.thing->floatField == 1.5f);
    CHECK(log.CountAtLeast(LogLevel::Warning) >= 1);
    CHECK(log.Count(LogLevel::Warning, "not finite") >= 1);
    // A refused value must not leave an empty step behind, which the user would have to undo for
    // no effect.
    CHECK(UndoSystem::Get()->lastDoneAction == steps);
}

TEST_CASE("An edit reported without its finish is recorded once its widget is gone", "[editor]")
{
    InspectorRun r("inspector-pending");
    UndoSystem* undo = UndoSystem::Get();
    REQUIRE(undo);
    const int32_t steps = undo->lastDoneAction;
    const editor_utils::VarInfo path(r.thing, nullptr);
    // The value is written straight to the object, as a widget does while it is being typed into;
    // the call below then reports it as changed but not finished.
    r.thing->label = "half typed";
    InspectorUtils::GenericFieldChange(path.Child("label"), true, false);
    // An unfinished change is held back, so that typing a word does not make one step for each
    // letter.
    CHECK(undo->lastDoneAction == steps);
    // No widget is active between frames: the change is recorded as one step, once.
    InspectorUtils::FlushPendingFieldChange(false);
    CHECK(undo->lastDoneAction == steps + 1);
    // The first flush has used up the pending change, so a second one finds nothing to record.
    InspectorUtils::FlushPendingFieldChange(false);
    CHECK(undo->lastDoneAction == steps + 1);
    REQUIRE(undo->UndoOneAction());
    // The text comes back as the asset stored it, not as the class default "thing", although the
    // change was reported after the value had been overwritten.
    CHECK(r.thing->label == "stored");
}

TEST_CASE("A custom inspector's default drawer is installed while the editor UI runs", "[editor]")
{
    InspectorRun r("inspector-hook");
    // The hook draws the fields flat: the rows of the fields without the object's own node.
    const editor_utils::VarInfo path(r.other, nullptr);
    const SkipSerializationHelper walker(false);
    InspectorUtils::SetDispatchRecording(true);
    // The frame is opened by hand instead of through the editor, so the recorded rows come from
    // this one call and not from the editor's own windows.
    ImGui::NewFrame();
    ImGui::Begin("hook test");
    // The path and the walker are passed by address and must stay alive through the call.
    CustomInspector::DrawDefault(CustomInspectorArgs{r.other.get(), InspOther::TypeOf(), "InspOther", &path, &walker});
    ImGui::End();
    ImGui::EndFrame();
    // The dispatch of the object itself is recorded as well, ahead of its one field.
    CHECK(InspectorUtils::GetRecordedRows() == std::vector<InspectorRow>{InspectorRow::ObjectWithFields, InspectorRow::Bool});
    InspectorUtils::SetDispatchRecording(false);
    // Ending the run removes the drawer, so the same call must now reach no row, even with no
    // frame open.
    r.run.Terminate();
    InspectorUtils::SetDispatchRecording(true);
    CustomInspector::DrawDefault(CustomInspectorArgs{r.other.get(), InspOther::TypeOf(), "InspOther", &path, &walker});
    // The empty result also needs the rows of the earlier recording to be gone from the list.
    CHECK(InspectorUtils::GetRecordedRows().empty());
    InspectorUtils::SetDispatchRecording(false);
}
} // namespace inspector_tests

namespace inspector_tests
{
TEST_CASE("The inspector filter keeps texts holding every word of it", "[editor]")
{
    struct Case
    {
        const char* text;
        const char* filter;
        bool passes;
    };
    // The filter is split at spaces, and extra spaces add no word that could fail. Words match
    // anywhere, in any order and in any case, so "over lap" finds "overlap", while "ray  cast"
    // fails on "Ray probe" for lack of "cast". An empty filter keeps everything, even an empty
    // text.
    const Case cases[] = {
        {"Raycast probe", "ray  cast", true},
        {"Ray probe", "ray  cast", false},
        {"Raycast probe", "PROBE ray", true},
        {"ab", "abc", false},
        {"", "", true},
        {"anything", "", true},
        {"", "a", false},
        {"overlap", "over lap", true},
    };
    for (const Case& c : cases)
    {
        INFO(c.text << " / " << c.filter);
        CHECK(InspectorUtils::IsValidForFilter(c.text, c.filter) == c.passes);
    }
}

TEST_CASE("A row's menu hides the changing items when read-only, and a paste reports one finished change", "[editor]")
{
    for (const bool readOnly : {false, true})
    {
        CAPTURE(readOnly);
        // Each pass builds its own UI and object, so an open menu or a pasted value does not carry
        // over.
        qxtest::BareUi ui;
        auto thing = std::make_shared<InspThing>();
        const editor_utils::VarInfo root(thing, nullptr);
        int pasteFrames = 0;
        int frames = 0;
        ui.draw = [&] {
            ImGui::SetNextWindowPos(ImVec2(10, 10));
            ImGui::SetNextWindowSize(ImVec2(500, 500));
            ImGui::Begin("Rows");
            // The flag is pushed and popped under the same condition within one frame, which keeps
            // ImGui's flag stack balanced.
            if (readOnly)
                ImGui::PushItemFlag(ImGuiItemFlags_ReadOnly, true);
            // Only the float's row is drawn, without a node for the object, so its path begins
            // right below the window.
            const InspectorUtils::ValueChangeInfo info = InspectorUtils::DrawInspector(
                &thing->floatField, GetReflectedType<float>(), nullptr, root.Child("floatField"), SkipSerializationHelper(false), true, {});
            if (readOnly)
                ImGui::PopItemFlag();
            // Adds 1 for a frame in which the row reports both a change and its end, since a paste
            // has no typing phase.
            pasteFrames += info.valueChanged && info.finishedChanging;
            ++frames;
            ImGui::End();
        };
        std::vector<std::string> shown;
        CHECK(ui.Run([&](qx::uitest::TestContext& ctx) {
            ctx.ItemClick("Rows/##floatField/$$0", 1);
            const ImGuiContext* g = GImGui;
            if (g->OpenPopupStack.Size == 0 || !g->OpenPopupStack.back().Window)
                ctx.Fail("no menu");
            const ImGuiWindow* popup = g->OpenPopupStack.back().Window;
            // An item's id is the hash of its label seeded with the popup's id, so each item can
            // be looked up without a click. The result is in the order of this loop and says
            // nothing about the menu's own order.
            for (const char* item : {"reset", "copy", "paste"})
                if (qx::uitest::FindRecordedItem(ImHashStr(item, 0, popup->ID)))
                    shown.push_back(item);
            // The read-only menu has no paste item, so clicking it there would fail the script.
            if (!readOnly)
            {
                const int before = frames;
                ctx.ItemClick(std::string(popup->Name) + "/paste");
                // The change is reported while the row is drawn, so frames have to pass before the
                // counter can be trusted; the check below confirms that they did.
                ctx.Yield(2);
                if (frames <= before)
                    ctx.Fail("no frames");
            }
        }) == qx::uitest::TestStatus::Success);
        if (readOnly)
        {
            CHECK(shown == std::vector<std::string>{"copy"});
            CHECK(pasteFrames == 0);
        }
        else
        {
            CHECK(shown == std::vector<std::string>{"reset", "copy", "paste"});
            // Exactly one: the frames drawn after the paste must not report it again, or each
            // would become a change of its own.
            CHECK(pasteFrames == 1);
        }
    }
}
} // namespace inspector_tests

namespace inspector_tests
{
TEST_CASE("The input debug window edits its settings through the inspector, with undo", "[editor]")
{
    InspectorRun r("inspector-input-window");
    REQUIRE(editor_tests::RunningUI().SetWindowEnabled("GlobalInputsDebugWindow", true));
    // Enabling the window does not create it in ImGui until a frame draws it, and the placement by
    // name needs it to exist.
    r.run.Frame();
    ImGui::SetWindowPos("GlobalInputsDebugWindow", ImVec2(100.0f, 30.0f));
    ImGui::SetWindowSize("GlobalInputsDebugWindow", ImVec2(500.0f, 400.0f));
    r.run.Frame();
    GlobalInputsDebugWindow* window = GlobalInputsDebugWindow::Get();
    REQUIRE(window);
    REQUIRE(window->settings);
    // The starting value is read and not assumed, so the undo check holds whatever the settings
    // begin with.
    const int32_t before = window->settings->stopAtFrame;
    CHECK(editor_tests::RunUiTest(r.run, [](qx::uitest::TestContext& ctx) {
        ctx.ItemInputValue("GlobalInputsDebugWindow/GlobalInputsDebugSettings/##stopAtFrame/$$0", 77);
    }) == qx::uitest::TestStatus::Success);
    CHECK(window->settings->stopAtFrame == 77);
    // These settings are edited through the same rows as an asset's fields, so one undo must bring
    // the old number back.
    REQUIRE(UndoSystem::Get()->UndoOneAction());
    CHECK(window->settings->stopAtFrame == before);
    // Without the editor UI the hook is gone.
    r.run.Terminate();
    // A false result tells the caller that nothing was drawn, so it must be handled even for a
    // valid object.
    CHECK_FALSE(CustomInspector::DrawObject(std::make_shared<InspOther>()));
}
} // namespace inspector_tests

namespace inspector_tests
{
TEST_CASE("A row not stored in its asset is drawn half-transparent, a stored one opaque", "[editor]")
{
    // Indexed by the loop's flag: element 1 holds the count for the row that is not stored,
    // element 0 the one for the stored row.
    int whiteOf[2] = {};
    for (const bool defaulted : {true, false})
    {
        CAPTURE(defaulted);
        qxtest::BareUi ui;
        auto thing = std::make_shared<InspThing>();
        const editor_utils::VarInfo root(thing, nullptr);
        int halfWhite = 0;
        int white = 0;
        ui.draw = [&] {
            ImGui::SetNextWindowPos(ImVec2(10, 10));
            ImGui::SetNextWindowSize(ImVec2(500, 500));
            ImGui::Begin("Rows");
            // The helper's flag decides whether the field counts as left out of the asset;
            // everything else is equal in both passes.
            InspectorUtils::DrawInspector(&thing->intField, GetReflectedType<int32_t>(), nullptr, root.Child("intField"),
                                          SkipSerializationHelper(defaulted), true, {});
            // The counts start again in each frame, so after the two frames below they describe
            // the last one and not a sum.
            halfWhite = white = 0;
            for (const ImDrawVert& vertex : ImGui::GetWindowDrawList()->VtxBuffer)
            {
                // The alpha is the top byte of the packed colour: 0x80 is 128 of 255, about half,
                // over full white.
                halfWhite += vertex.col == 0x80FFFFFFu;
                white += vertex.col == 0xFFFFFFFFu;
            }
            ImGui::End();
        };
        ui.Frame();
        ui.Frame();
        // The window's title is white in both; the row's label and value only when stored.
        if (defaulted)
            CHECK(halfWhite > 0);
        else
            CHECK(halfWhite == 0);
        whiteOf[defaulted] = white;
    }
    // The title adds white vertices to both counts, so comparing the two passes cancels it and
    // leaves the row's own text.
    CHECK(whiteOf[false] > whiteOf[true]);
}
} // namespace inspector_tests

namespace inspector_tests
{
// The save comes with no frame in between, so it has to record the pending change itself before it
// writes the asset.
TEST_CASE("An unfinished inspector edit is recorded and saved by a save", "[editor]")
{
    InspectorRun r("inspector-pending-save");
    const int32_t steps = UndoSystem::Get()->lastDoneAction;
    r.thing->label = "typed, not finished";
    InspectorUtils::GenericFieldChange(editor_utils::VarInfo(r.thing, nullptr).Child("label"), true, false);
    REQUIRE(r.run.editor().SaveAllDirty());
    // The edit becomes a normal step, so it can still be undone after the save.
    CHECK(UndoSystem::Get()->lastDoneAction == steps + 1);
    // The file's text is checked as well, since a step recorded after the write would leave the
    // old label on disk.
    CHECK(r.run.folder.ReadFile("game/thing.asset").find("label: typed, not finished") != std::string::npos);
}
} // namespace inspector_tests

namespace inspector_tests
{
TEST_CASE("An unfinished inspector edit is recorded in the next frame even with the inspector closed", "[editor]")
{
    InspectorRun r("inspector-pending-closed");
    REQUIRE(editor_tests::RunningUI().SetWindowEnabled("Inspector", false));
    // This frame runs with the window already closed, so nothing the window drew earlier is left
    // to record the change.
    r.run.Frame();
    const int32_t steps = UndoSystem::Get()->lastDoneAction;
    r.thing->intField = 11;
    InspectorUtils::GenericFieldChange(editor_utils::VarInfo(r.thing, nullptr).Child("intField"), true, false);
    // Reporting the change does not record it; the step appears with the next frame.
    CHECK(UndoSystem::Get()->lastDoneAction == steps);
    r.run.Frame();
    // The recording must belong to the editor's frame and not to the window's drawing, or the edit
    // would stay pending for as long as the window is closed.
    CHECK(UndoSystem::Get()->lastDoneAction == steps + 1);
    REQUIRE(UndoSystem::Get()->UndoOneAction());
    CHECK(r.thing->intField == 3);
}
} // namespace inspector_tests
