// The inspector's enum, flags, vector, layer, layer-mask, transform and curve rows, drawn on a
// bare ImGui context over objects of a scratch asset (so every recorded step is counted).

#include "UiTestSupport.h"
#include "UndoableEditSupport.h"

#include "editor/InspectorUtils.h"
#include "lighting/ParticleCurves.h"
#include "reflection/GetReflectedType.h"
#include "reflection/ReflectedTypeEnum.h"
#include "reflection/Reflection.h"
#include "scene/GameObject.h"
#include "scene/Transform.h"
#include "serialization/FieldAttributes.h"

#include <qx/curveedit/CurveEdit.h>

#include <imgui_internal.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>

enum class IfFlags : uint32_t
{
    A = 1,
    B = 2,
    // AB overlaps the two entries before it, so a value of 1 holds only part of it; the mixed
    // check box below depends on that.
    AB = 3,
};
REFLECT_FLAGS_ENUM(IfFlags, "IfFlags", A, B, AB)

enum class IfFlagsWithNone : uint32_t
{
    // An entry of 0 has no bits that a value could lack, so it matches whatever the value is.
    None = 0,
    A = 1,
    B = 2,
};
REFLECT_FLAGS_ENUM(IfFlagsWithNone, "IfFlagsWithNone", None, A, B)

enum class IfMode : int32_t
{
    // Four entries are the fewest for which the combo shows its filter box; IfSmall, with three,
    // lies just below that limit.
    Walk = 0,
    Run = 1,
    Swim = 2,
    Fly = 3,
};
REFLECT_ENUM(IfMode, "IfMode", Walk, Run, Swim, Fly)

enum class IfSmall : int32_t
{
    One = 1,
    Two = 2,
    Three = 3,
};
REFLECT_ENUM(IfSmall, "IfSmall", One, Two, Three)

enum class IfWidth8 : uint8_t
{
    Zero = 0,
    // High has bits set at both ends of its width, here and in the three wider enums, so a store
    // of too few bytes cannot produce it from Zero.
    High = 0xF1,
};
REFLECT_ENUM(IfWidth8, "IfWidth8", Zero, High)
enum class IfWidth16 : uint16_t
{
    Zero = 0,
    High = 0xF00F,
};
REFLECT_ENUM(IfWidth16, "IfWidth16", Zero, High)
enum class IfWidth32 : uint32_t
{
    Zero = 0,
    High = 0xF000000Fu,
};
REFLECT_ENUM(IfWidth32, "IfWidth32", Zero, High)
enum class IfWidth64 : uint64_t
{
    Zero = 0,
    High = 0xF00000000000000Full,
};
REFLECT_ENUM(IfWidth64, "IfWidth64", Zero, High)

namespace inspector_field_tests
{
// Holds one field for each kind of row under test. The field names are also parts of the widget
// paths that the tests click, so renaming a field means changing those paths.
class IfThing : public Object
{
    REFLECTED_CLASS(IfThing, Object)

public:
    IfMode mode = IfMode::Walk;
    // Starting from A gives the three states of a check box at once: A whole, B absent, AB
    // partial, since 1 & 3 is neither 0 nor 3.
    IfFlags flags = IfFlags::A;
    IfSmall small = IfSmall::One;
    std::vector<float> values{1.0f, 2.0f, 3.0f};
    // Stays empty for the test of an open vector without elements.
    std::vector<int32_t> none;
    GameObject::Layer::Enum layer = static_cast<GameObject::Layer::Enum>(5);
    GameObject::LayerMask::Enum mask = GameObject::LayerMask::None;
    FloatCurve curve{0.0f, 1.0f};
    FloatCurve rangedCurve{0.0f, 2.0f};
    ColorCurve gradient;
};

// The first range bounds the keys and the second the values: the curve editor's limits become 0 to
// 1 across and infinite up and down.
FloatCurveRangeAttribute KeysZeroToOne()
{
    return FloatCurveRangeAttribute(RangeAttribute(0.0f, 1.0f), RangeAttribute::Unclamped());
}

REFLECT_BEGIN(IfThing)
REFLECT_FIELD(mode);
REFLECT_FIELD(flags);
REFLECT_FIELD(small);
REFLECT_FIELD(values);
REFLECT_FIELD(none);
REFLECT_FIELD(layer);
REFLECT_FIELD(mask);
REFLECT_FIELD(curve);
// Of the fields here only this one carries an attribute; "curve" serves as the counterpart without
// one.
REFLECT_FIELD(rangedCurve, KeysZeroToOne());
REFLECT_FIELD(gradient);
REFLECT_END()

const ReflectedField* FieldOf(const char* name)
{
    // Looks the name up among the reflected fields and gives null for an unknown one. The pointer
    // refers to the type's own entry, so the caller does not own it.
    for (const ReflectedField& field : IfThing::TypeOf()->fields)
        if (field.name == name)
            return &field;
    return nullptr;
}

/// The newest open popup window, or null.
ImGuiWindow* TopPopup()
{
    // The result is also null for a popup that has been opened but not yet begun, because ImGui
    // fills in the window only when the popup is first drawn.
    const ImGuiContext* g = GImGui;
    return g->OpenPopupStack.Size > 0 ? g->OpenPopupStack.back().Window : nullptr;
}

/// A scratch asset holding one IfThing, drawn in the window "Rows" of a bare context: the
/// whole object as a root, or what draw draws instead.
struct FieldRows
{
    explicit FieldRows(const std::string& name)
        : workspace("inspector-fields-" + name)
    {
        // Only mode is in the file, so the other fields keep the initial values of their class, on
        // which the tests build.
        undo_tests::EditWorkspace::Write("fields.asset", "IfThing$1:\n  mode: Walk\n");
        thing = workspace.database.Load<IfThing>("fields.asset$1");
        REQUIRE(thing);
        // Reads windowPos, readOnly and draw anew in each frame, so a test can set them between
        // frames. It holds this, so the fixture must not move.
        ui.draw = [this] {
            ImGui::SetNextWindowPos(windowPos);
            ImGui::SetNextWindowSize(ImVec2(600.0f, 580.0f));
            ImGui::Begin("Rows");
            // The flag is pushed and popped under the same condition, so draw must not change
            // readOnly midway or the two would not pair up.
            if (readOnly)
                ImGui::PushItemFlag(ImGuiItemFlags_ReadOnly, true);
            if (draw)
                draw();
            else
                InspectorUtils::DrawInspector(thing.get(), IfThing::TypeOf(), nullptr, Root(), SkipSerializationHelper(false), true, {});
            if (readOnly)
                ImGui::PopItemFlag();
            ImGui::End();
        };
        // One frame is drawn up front, so that a test finds recorded items before its first own
        // frame.
        ui.Frame();
    }

    editor_utils::VarInfo Root() const { return editor_utils::VarInfo(thing, nullptr); }
    /// One field's row through the dispatch, straight in the window.
    void Row(const char* name, void* value, ReflectedTypeBase* type)
    {
        // Passing the reflected field lets its attributes take effect. There is no "IfThing" node
        // around such a row, so its ids hang directly under the window.
        InspectorUtils::DrawInspector(value, type, FieldOf(name), Root().Child(name), SkipSerializationHelper(false), true, {});
    }
    // Tests compare this with an earlier count, as the total also holds whatever was recorded
    // before.
    size_t Steps() const { return workspace.Actions(); }

    // Declared before ui, so that it outlives the context whose draw function uses it.
    undo_tests::EditWorkspace workspace;
    std::shared_ptr<IfThing> thing;
    qxtest::BareUi ui;
    std::function<void()> draw;
    bool readOnly = false;
    ImVec2 windowPos{10.0f, 10.0f};
};
} // namespace inspector_field_tests

using namespace inspector_field_tests;

TEST_CASE("An enum combo's preview names the entries its value matches", "[editor]")
{
    struct Case
    {
        const char* what;
        ReflectedTypeEnumBase* type;
        uint64_t value;
        const char* preview;
    };
    // A flags value shows each entry whose bits it holds in full, in declared order: 3 holds 1, 2
    // and 3, hence "A | B | AB". A plain enum compares for equality instead, so 7 matches nothing,
    // although its bits include those of all four modes.
    const Case cases[] = {
        {"a flag", static_cast<ReflectedTypeEnumBase*>(GetReflectedType<IfFlags>()), 1, "A"},
        {"every flag", static_cast<ReflectedTypeEnumBase*>(GetReflectedType<IfFlags>()), 3, "A | B | AB"},
        {"an entry of 0 is in every preview", static_cast<ReflectedTypeEnumBase*>(GetReflectedType<IfFlagsWithNone>()), 2, "None | B"},
        {"only the entry of 0", static_cast<ReflectedTypeEnumBase*>(GetReflectedType<IfFlagsWithNone>()), 0, "None"},
        {"a plain value", static_cast<ReflectedTypeEnumBase*>(GetReflectedType<IfMode>()), 2, "Swim"},
        {"a value no entry has", static_cast<ReflectedTypeEnumBase*>(GetReflectedType<IfMode>()), 7, ""},
    };
    for (const Case& c : cases)
    {
        INFO(c.what);
        CHECK(InspectorUtils::EnumPreview(c.type, c.value) == c.preview);
    }
}

TEST_CASE("A flag enum's combo checks whole entries, shows partial ones mixed, and a click sets the entry's bits", "[editor]")
{
    FieldRows rows("flags");
    const size_t steps = rows.Steps();
    // Starts at -1, so that a box that was never examined cannot pass for one without a mark,
    // which counts 0.
    int counts[3] = {-1, -1, -1};
    CHECK(rows.ui.Run([&](qx::uitest::TestContext& ctx) {
        ctx.ItemClick("Rows/IfThing/##flags");
        ImGuiWindow* popup = TopPopup();
        if (!popup)
            ctx.Fail("no combo");
        // The check marks' vertices inside each box: none unchecked, a square when mixed.
        const ImU32 mark = ImGui::GetColorU32(ImGuiCol_CheckMark);
        const char* names[3] = {"A", "B", "AB"};
        for (int i = 0; i < 3; ++i)
        {
            // A widget's id is the hash of its label seeded with the id of its window, so the box
            // can be found without knowing the popup's path.
            const qx::uitest::ItemInfo* box = qx::uitest::FindRecordedItem(ImHashStr(names[i], 0, popup->ID));
            if (!box)
                ctx.Fail("no check box");
            counts[i] = 0;
            // A filled square adds four vertices and a stroked tick more than four. Hence the
            // checks below: over 4 for the whole A, 0 for B and exactly 4 for the partial AB.
            for (const ImDrawVert& vertex : popup->DrawList->VtxBuffer)
                counts[i] += vertex.col == mark && vertex.pos.x >= box->min.x && vertex.pos.x <= box->max.x &&
                             vertex.pos.y >= box->min.y && vertex.pos.y <= box->max.y;
        }
        ctx.ItemClick(std::string(popup->Name) + "/AB");
        // The combo stays open for more clicks.
        if (TopPopup() != popup)
            ctx.Fail("the combo closed");
    }) == qx::uitest::TestStatus::Success);
    CHECK(counts[0] > 4);
    CHECK(counts[1] == 0);
    CHECK(counts[2] == 4);
    // The click on the partial entry adds its missing bit: 1 becomes 3.
    CHECK(rows.thing->flags == IfFlags::AB);
    CHECK(rows.Steps() == steps + 1);
}

TEST_CASE("An enum combo filters from four entries on and records each click", "[editor]")
{
    SECTION("fewer than four entries: no filter, and an earlier filter text is cleared")
    {
        FieldRows rows("enum-small");
        // The filter text is shared by the enum combos, so text typed in one would still be there
        // when another opens.
        InspectorUtils::EnumNameFilter() = "typed earlier";
        // Starts as true, so the check for false holds only if the lookup in the popup really ran.
        bool hasFilter = true;
        CHECK(rows.ui.Run([&](qx::uitest::TestContext& ctx) {
            ctx.ItemClick("Rows/IfThing/##small");
            ImGuiWindow* popup = TopPopup();
            if (!popup)
                ctx.Fail("no combo");
            hasFilter = qx::uitest::FindRecordedItem(ImHashStr("filter", 0, popup->ID)) != nullptr;
            ctx.ItemClick(std::string(popup->Name) + "/Three");
        }) == qx::uitest::TestStatus::Success);
        CHECK_FALSE(hasFilter);
        CHECK(InspectorUtils::EnumNameFilter().empty());
        CHECK(rows.thing->small == IfSmall::Three);
    }
    SECTION("a filter that matches nothing: no rows, and Enter closes the combo without a change")
    {
        FieldRows rows("enum-filter");
        const size_t steps = rows.Steps();
        bool filteredFrame = false;
        bool rowWhileFiltered = false;
        // ImGui names a combo's window by its depth among open popups, 00 for the first. A
        // top-level window's id is the hash of its name without a seed, so it can be worked out
        // before the combo opens.
        const ImGuiID popupId = ImHashStr("##Combo_00");
        // Wraps the usual drawing of the whole object, as the filtered list can only be seen from
        // inside a frame: the combo is closed again by the time the input call is over.
        rows.draw = [&] {
            // The items of the frame before, drawn with the filter as it stands now.
            if (InspectorUtils::EnumNameFilter() == "zzz")
            {
                filteredFrame = true;
                for (const char* name : {"Walk", "Run", "Swim", "Fly"})
                    rowWhileFiltered |= qx::uitest::FindRecordedItem(ImHashStr(name, 0, popupId)) != nullptr;
            }
            InspectorUtils::DrawInspector(rows.thing.get(), IfThing::TypeOf(), nullptr, rows.Root(), SkipSerializationHelper(false), true,
                                          {});
        };
        bool closed = false;
        CHECK(rows.ui.Run([&](qx::uitest::TestContext& ctx) {
            ctx.ItemClick("Rows/IfThing/##mode");
            ImGuiWindow* popup = TopPopup();
            // Also confirms that the id worked out above is that of the open combo; with a wrong
            // id the search for rows would find nothing and prove nothing.
            if (!popup || popup->ID != popupId)
                ctx.Fail("no combo");
            ctx.ItemInputValue("##Combo_00/filter", "zzz");
            // Gives the closing one more frame to take effect before the popup stack is read.
            ctx.Yield(1);
            closed = TopPopup() == nullptr;
        }) == qx::uitest::TestStatus::Success);
        // Without a frame that had the filter in place, the absence of rows on the next line would
        // mean nothing.
        CHECK(filteredFrame);
        CHECK_FALSE(rowWhileFiltered);
        CHECK(closed);
        CHECK(rows.thing->mode == IfMode::Walk);
        CHECK(rows.Steps() == steps);
    }
    SECTION("a click on the current value is one step; a read-only combo stores and records nothing")
    {
        FieldRows rows("enum-click");
        const size_t steps = rows.Steps();
        CHECK(rows.ui.Run([&](qx::uitest::TestContext& ctx) {
            ctx.ItemClick("Rows/IfThing/##mode");
            ctx.ItemClick("##Combo_00/Walk");
        }) == qx::uitest::TestStatus::Success);
        CHECK(rows.thing->mode == IfMode::Walk);
        // Choosing Walk while the value is Walk leaves it equal but still records a step: the
        // click counts, not a difference in value.
        CHECK(rows.Steps() == steps + 1);

        // Takes effect from the next frame. The combos still open and their rows can still be
        // clicked, so what is tested is the storing, not the opening.
        rows.readOnly = true;
        CHECK(rows.ui.Run([&](qx::uitest::TestContext& ctx) {
            ctx.ItemClick("Rows/IfThing/##mode");
            ctx.ItemClick("##Combo_00/Fly");
            ctx.ItemClick("Rows/IfThing/##flags");
            ctx.ItemClick(std::string(TopPopup()->Name) + "/B");
        }) == qx::uitest::TestStatus::Success);
        CHECK(rows.thing->mode == IfMode::Walk);
        CHECK(rows.thing->flags == IfFlags::A);
        // The count still holds just the earlier click on Walk; the two read-only clicks added
        // nothing.
        CHECK(rows.Steps() == steps + 1);
    }
}

namespace
{
/// An enum between two guards of bytes, as in an object.
template <class E>
struct Guarded
{
    // Byte arrays need no alignment, so the second guard starts right behind the value. For the
    // one-byte enum the value is at offset 8 and the guard at 9, and a four-byte store would
    // overwrite after[0] to after[2].
    uint8_t before[8];
    E value;
    uint8_t after[8];
};

template <class E>
void CheckWrittenAtWidth(const char* what)
{
    INFO(what);
    Guarded<E> slot;
    // The pattern is neither 0 nor 0xFF, so stray zero bytes of a store that is too wide would
    // show as well as set ones.
    std::memset(&slot, 0xAA, sizeof(slot));
    slot.value = E::Zero;
    qxtest::BareUi ui;
    ui.draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(10.0f, 10.0f));
        ImGui::SetNextWindowSize(ImVec2(500.0f, 300.0f));
        ImGui::Begin("Widths");
        // Calls the enum row directly with an empty VarInfo, so no workspace or owning object is
        // needed and only the write to memory is tested.
        InspectorUtils::DrawInspectorEnum(&slot.value, static_cast<ReflectedTypeEnumBase*>(GetReflectedType<E>()), "value",
                                          editor_utils::VarInfo());
        ImGui::End();
    };
    CHECK(ui.Run([&](qx::uitest::TestContext& ctx) {
        ctx.ItemClick("Widths/##value");
        ctx.ItemClick("##Combo_00/High");
    }) == qx::uitest::TestStatus::Success);
    // Guards against a store that is too narrow; the loop after it guards against one that is too
    // wide.
    CHECK(slot.value == E::High);
    for (int i = 0; i < 8; ++i)
    {
        CHECK(slot.before[i] == 0xAA);
        CHECK(slot.after[i] == 0xAA);
    }
}
} // namespace

TEST_CASE("An enum is written at its own width, its neighbours untouched", "[editor]")
{
    CheckWrittenAtWidth<IfWidth8>("1 byte");
    CheckWrittenAtWidth<IfWidth16>("2 bytes");
    CheckWrittenAtWidth<IfWidth32>("4 bytes");
    CheckWrittenAtWidth<IfWidth64>("8 bytes");
}

TEST_CASE("A vector row resizes through its size input as one step, within bounds", "[editor]")
{
    FieldRows rows("vector");
    // A vector's node starts closed, and its element rows exist only once this click has opened
    // it.
    CHECK(rows.ui.Run([](qx::uitest::TestContext& ctx) { ctx.ItemClick("Rows/IfThing/values"); }) == qx::uitest::TestStatus::Success);
    // Element rows named by their index.
    CHECK(qxtest::ItemShown("Rows/IfThing/values/##0/$$0"));
    CHECK(qxtest::ItemShown("Rows/IfThing/values/##1/$$0"));
    CHECK(qxtest::ItemShown("Rows/IfThing/values/##2/$$0"));
    CHECK_FALSE(qxtest::ItemShown("Rows/IfThing/values/##3/$$0"));

    // What is typed, the size it leaves, and the steps and warnings that this one input adds.
    struct Case
    {
        int typed;
        size_t size;
        size_t newSteps;
        int warnings;
    };
    // The cases run in order, each on the size left by the one before: 3 stays 3 without a step, 3
    // goes to 1, -5 is taken as 0, 0 grows to 2, and two billion is refused with a warning,
    // leaving 2.
    const Case cases[] = {
        {3, 3, 0, 0},
        {1, 1, 1, 0},
        {-5, 0, 1, 0},
        {2, 2, 1, 0},
        {2000000000, 2, 0, 1},
    };
    rows.thing->values = {1.0f, 2.0f, 3.0f};
    for (const Case& c : cases)
    {
        CAPTURE(c.typed);
        const size_t steps = rows.Steps();
        // Created anew for each case, so it counts only the warnings of that case.
        qxtest::LogCapture log;
        CHECK(rows.ui.Run([&](qx::uitest::TestContext& ctx) { ctx.ItemInputValue("Rows/IfThing/values/##size", c.typed); }) ==
              qx::uitest::TestStatus::Success);
        CHECK(rows.thing->values.size() == c.size);
        CHECK(rows.Steps() == steps + c.newSteps);
        CHECK(log.CountAtLeast(LogLevel::Warning) == c.warnings);
    }
    // One undo gives the empty vector back.
    REQUIRE(rows.workspace.undo.UndoOneAction());
    // The refused size recorded no step, so the latest one is the growth from 0 to 2, and undoing
    // it leads back to 0.
    CHECK(rows.thing->values.empty());
}

TEST_CASE("An open empty vector shows only its size; a read-only one cannot be resized", "[editor]")
{
    FieldRows rows("vector-empty");
    CHECK(rows.ui.Run([](qx::uitest::TestContext& ctx) { ctx.ItemClick("Rows/IfThing/none"); }) == qx::uitest::TestStatus::Success);
    CHECK(qxtest::ItemShown("Rows/IfThing/none/##size"));
    CHECK_FALSE(qxtest::ItemShown("Rows/IfThing/none/##0/$$0"));

    rows.readOnly = true;
    // Counted before the nodes are opened, so the final check also shows that opening a node
    // records nothing.
    const size_t steps = rows.Steps();
    CHECK(rows.ui.Run([](qx::uitest::TestContext& ctx) {
        ctx.ItemClick("Rows/IfThing/values");
        // Tries both ways to resize, typing a number and pressing "+", the latter also on the
        // empty vector.
        ctx.ItemInputValue("Rows/IfThing/values/##size", 5);
        ctx.ItemClick("Rows/IfThing/values/##size/+");
        ctx.ItemClick("Rows/IfThing/none/##size/+");
    }) == qx::uitest::TestStatus::Success);
    CHECK(rows.thing->values.size() == 3);
    CHECK(rows.thing->none.empty());
    CHECK(rows.Steps() == steps);
}

TEST_CASE("A layer combo lists the 64 layers and a mask combo toggles them, one step a click", "[editor]")
{
    struct Case
    {
        uint64_t mask;
        const char* preview;
    };
    // No bits and all 64 bits have texts of their own; other masks list their layers from the
    // lowest up. Bits 33 and 63 lie beyond 32 bits, so a mask cut to that width would lose them.
    const Case cases[] = {
        {0, "[none]"},
        {~0ull, "[all]"},
        {(1ull << 0) | (1ull << 33), "layer 0 | layer 33"},
        {1ull << 63, "layer 63"},
    };
    for (const Case& c : cases)
        CHECK(InspectorUtils::LayerMaskPreview(c.mask) == c.preview);

    FieldRows rows("layers");
    const size_t steps = rows.Steps();
    CHECK(rows.ui.Run([&](qx::uitest::TestContext& ctx) {
        ctx.ItemClick("Rows/IfThing/##layer");
        ImGuiWindow* popup = TopPopup();
        if (!popup)
            ctx.Fail("no combo");
        // The last row is below the combo's height: scroll to it.
        ImGui::SetScrollY(popup, popup->ScrollMax.y + 1000.0f);
        // A scroll request is applied when the window begins its next frame, so the last row has
        // its final place only after that.
        ctx.Yield(2);
        // Each row sits under an integer id equal to its layer, here 63, before its label.
        ctx.ItemClick(std::string(popup->Name) + "/$$63/layer 63");
    }) == qx::uitest::TestStatus::Success);
    CHECK(rows.thing->layer == 63);
    CHECK(rows.Steps() == steps + 1);

    CHECK(rows.ui.Run([&](qx::uitest::TestContext& ctx) {
        ctx.ItemClick("Rows/IfThing/##mask");
        const std::string popup = TopPopup()->Name;
        ctx.ItemClick(popup + "/$$0/layer 0");
        ctx.ItemClick(popup + "/$$2/layer 2");
        ctx.ItemClick(popup + "/$$0/layer 0");
    }) == qx::uitest::TestStatus::Success);
    // The mask goes 1, 5, 4: layer 0 on, layer 2 on, layer 0 off again. Only layer 2 is left.
    CHECK(rows.thing->mask == GameObject::LayerMask::FromLayer(static_cast<GameObject::Layer::Enum>(2)));
    // One step from the layer combo and three from the mask clicks.
    CHECK(rows.Steps() == steps + 4);
    REQUIRE(rows.workspace.undo.UndoOneAction());
    // Undo takes back only the last toggle, so layers 0 and 2 are both set again: 1 + 4 = 5.
    CHECK(rows.thing->mask == 5u);
}

namespace
{
// The game object lists the transform as its component. The file gives a position but no rotation
// or scale, so the tests start from their defaults.
const std::string kTransformAsset = "GameObject$1:\n  tag: box\n  components: [$2]\nTransform$2:\n  pos: [1, 2, 3]\n";

/// A game object with a transform from a scratch asset, its transform drawn in "Rows".
struct TransformRows
{
    explicit TransformRows(const std::string& name)
        : workspace("inspector-transform-" + name)
    {
        undo_tests::EditWorkspace::Write("box.asset", kTransformAsset);
        transform = workspace.database.Load<Transform>("box.asset$2");
        REQUIRE(transform);
        ui.draw = [this] {
            ImGui::SetNextWindowPos(ImVec2(10.0f, 10.0f));
            ImGui::SetNextWindowSize(ImVec2(600.0f, 400.0f));
            ImGui::Begin("Rows");
            InspectorUtils::DrawInspector(transform.get(), Transform::TypeOf(), nullptr, editor_utils::VarInfo(transform, nullptr),
                                          SkipSerializationHelper(false), true, {});
            // Called in the same frame after the rows, so it sees what that frame's widgets have
            // just written.
            if (afterDraw)
                afterDraw();
            ImGui::End();
        };
        ui.Frame();
    }
    size_t Steps() const { return workspace.Actions(); }

    undo_tests::EditWorkspace workspace;
    std::shared_ptr<Transform> transform;
    qxtest::BareUi ui;
    std::function<void()> afterDraw;
};
} // namespace

TEST_CASE("The transform rows show the local position, degrees and scale, and write them back", "[editor]")
{
    SECTION("without editor-only values the position comes from the matrix")
    {
        TransformRows rows("matrix");
        rows.transform->hasEditorOnlyData = false;
        // A decoy: if the row wrongly used the stored position while hasEditorOnlyData is false, x
        // and z would come out as 9.
        rows.transform->editorOnlyPosition = qx::Vector3(9.0f, 9.0f, 9.0f);
        rows.transform->localMatrix(0, 3) = 1.0f;
        rows.transform->localMatrix(1, 3) = 2.0f;
        rows.transform->localMatrix(2, 3) = 3.0f;
        const size_t steps = rows.Steps();
        // Only y is typed. The x and z written back with it are those the row was showing, so they
        // tell where the row got its position from.
        CHECK(rows.ui.Run([](qx::uitest::TestContext& ctx) { ctx.ItemInputValue("Rows/Transform/##pos/$$1", 7); }) ==
              qx::uitest::TestStatus::Success);
        const qx::Vector3 position = rows.transform->GetLocalPosition();
        CHECK(position.x == 1.0f);
        CHECK(position.y == 7.0f);
        CHECK(position.z == 3.0f);
        CHECK(rows.Steps() == steps + 1);
    }
    SECTION("typed degrees are kept as typed")
    {
        TransformRows rows("degrees");
        // The section needs a transform that already has editor-only values when it is loaded.
        REQUIRE(rows.transform->hasEditorOnlyData);
        const size_t steps = rows.Steps();
        CHECK(rows.ui.Run([](qx::uitest::TestContext& ctx) { ctx.ItemInputValue("Rows/Transform/##euler/$$0", 190); }) ==
              qx::uitest::TestStatus::Success);
        // The angle is stored in radians: 190 / 57.295776 is about 3.316.
        CHECK(rows.transform->editorOnlyEuler.x == Approx(3.316).margin(1e-3));
        CHECK(rows.transform->hasEditorOnlyData);
        CHECK(rows.transform->hasEditorOnlyEuler);
        // The row shows the typed angle, not the one read back from the rotation.
        CHECK(rows.transform->editorOnlyEuler.x * 57.295776f == Approx(190.0f));
        // Angles worked out from a rotation stay within half a turn, as 190 and -170 degrees are
        // the same rotation. The typed 190 therefore has to be kept separately.
        CHECK(std::fabs(rows.transform->GetLocalEulerAngles().x * 57.295776f) < 180.0f);
        CHECK(rows.Steps() == steps + 1);
        REQUIRE(rows.workspace.undo.UndoOneAction());
        CHECK(rows.transform->editorOnlyEuler.x == 0.0f);
    }
}

TEST_CASE("A scale drag changes the transform every frame and records one step", "[editor]")
{
    TransformRows rows("scale-drag");
    const qx::uitest::ItemInfo* item = nullptr;
    {
        qx::uitest::ItemRef ref;
        REQUIRE(qx::uitest::ParseRef("Rows/Transform/##scale/$$0", ref));
        // Resolves the path to its candidate ids; the last one is the id of the drag box itself,
        // whose recorded rectangle gives the point to grab.
        const std::vector<ImGuiID> ids = qx::uitest::ResolveRef(ref);
        REQUIRE_FALSE(ids.empty());
        item = qx::uitest::FindRecordedItem(ids.back());
        REQUIRE(item);
    }
    // The centre is copied out before the next frame draws the rows again.
    const ImVec2 start((item->min.x + item->max.x) * 0.5f, (item->min.y + item->max.y) * 0.5f);
    const size_t steps = rows.Steps();
    std::vector<float> scales;
    // Takes one sample per frame, after the row has been drawn, so sample i belongs to the frame i
    // counted from the hover.
    rows.afterDraw = [&] { scales.push_back(rows.transform->localScale.x); };
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = start;
    // The mouse rests on the box for a frame before the button goes down, so the box is already
    // hovered when it is pressed.
    rows.ui.Frame();
    io.MouseDown[0] = true;
    rows.ui.Frame();
    for (int i = 1; i <= 10; ++i)
    {
        io.MousePos = ImVec2(start.x + float(i) * 5.0f, start.y);
        rows.ui.Frame();
        // The scale is already changing, but the step has to wait for the release.
        CHECK(rows.Steps() == steps);
    }
    io.MouseDown[0] = false;
    rows.ui.Frame();
    rows.ui.Frame();
    // One hover frame, one press, ten moves and two frames after the release make 14. The moves
    // are samples 2 to 11, and the loop below compares 3 to 11 with the sample before.
    REQUIRE(scales.size() == 14);
    // Every frame of the drag grew the scale.
    for (size_t i = 3; i < 12; ++i)
        CHECK(scales[i] > scales[i - 1]);
    CHECK(rows.transform->localScale.x > 1.0f);
    // The matrix follows the scale. Without rotation its first diagonal element is the x scale
    // alone.
    CHECK(rows.transform->localMatrix(0, 0) == Approx(rows.transform->localScale.x));
    CHECK(rows.Steps() == steps + 1);
}

TEST_CASE("The Transform node is open at first and its menu works while it is closed", "[editor]")
{
    TransformRows rows("node");
    CHECK(qxtest::ItemShown("Rows/Transform/##pos/$$0"));
    bool menu = false;
    CHECK(rows.ui.Run([&](qx::uitest::TestContext& ctx) {
        // A left click closes the node that was open at first; the position row has to be gone
        // before the menu is tried.
        ctx.ItemClick("Rows/Transform");
        ctx.Yield(1);
        if (qxtest::ItemShown("Rows/Transform/##pos/$$0"))
            ctx.Fail("still open");
        // The second argument is the mouse button, 1 being the right one, which opens the context
        // menu.
        ctx.ItemClick("Rows/Transform", 1);
        ImGuiWindow* popup = TopPopup();
        // Both entries are looked up by their ids inside the popup, so another popup without them
        // would not pass.
        menu = popup && qx::uitest::FindRecordedItem(ImHashStr("reset", 0, popup->ID)) &&
               qx::uitest::FindRecordedItem(ImHashStr("copy", 0, popup->ID));
    }) == qx::uitest::TestStatus::Success);
    CHECK(menu);
}

TEST_CASE("A float curve's plot samples the curve from its first key over 99 % of its span", "[editor]")
{
    float samples[InspectorUtils::kCurvePlotSamples];
    InspectorUtils::CurvePlotSamples(FloatCurve(0.0f, 1.0f), samples);
    CHECK(samples[0] == 0.0f);
    // Sample i is taken at i hundredths of the span, so sample 50 is at key 0.5 and the last, 99,
    // at 0.99, short of the final key.
    CHECK(samples[50] == Approx(0.5f));
    CHECK(samples[99] == Approx(0.99f));

    FloatCurve single;
    // A single key has a span of 0, so each sample falls on that key and shows its value.
    single.keyValues = {{2.0f, 5.0f}};
    InspectorUtils::CurvePlotSamples(single, samples);
    for (const float sample : samples)
        CHECK(sample == 5.0f);

    // A curve without keys must fill the whole array with 0, overwriting the 5s left by the call
    // before.
    InspectorUtils::CurvePlotSamples(FloatCurve(), samples);
    for (const float sample : samples)
        CHECK(sample == 0.0f);
}

TEST_CASE("The curve editor opens on its points and the origin, bounded by the field's range", "[editor]")
{
    FloatCurve single;
    single.keyValues = {{2.0f, 5.0f}};
    FloatCurve half;
    half.keyValues = {{0.0f, 0.0f}, {0.5f, 2.0f}};
    struct Case
    {
        const char* what;
        FloatCurve curve;
        const ReflectedField* field;
        // min and max are the part of the plane shown at first; hardMin and hardMax are the limits
        // for editing. The view may reach a little beyond the limits, as the ranged case shows.
        ImVec2 min, max, hardMin, hardMax;
    };
    // The view spans the keys and the origin, plus 5 % on each side. For the key (2, 5) that is 0
    // to 2 and 0 to 5, widened by 0.1 and 0.25. Without keys it is a square from -0.1 to 0.1,
    // widened by 0.01. A key range is shown in full, so keys up to 0.5 still give a view up to
    // 1.05.
    const Case cases[] = {
        {"(0, 0) to (1, 1)", FloatCurve(0.0f, 1.0f), nullptr, {-0.05f, -0.05f}, {1.05f, 1.05f}, {-FLT_MAX, -FLT_MAX}, {FLT_MAX, FLT_MAX}},
        {"one key (2, 5)", single, nullptr, {-0.1f, -0.25f}, {2.1f, 5.25f}, {-FLT_MAX, -FLT_MAX}, {FLT_MAX, FLT_MAX}},
        {"no keys", FloatCurve(), nullptr, {-0.11f, -0.11f}, {0.11f, 0.11f}, {-FLT_MAX, -FLT_MAX}, {FLT_MAX, FLT_MAX}},
        {"keys ranged 0 to 1", half, FieldOf("rangedCurve"), {-0.05f, -0.1f}, {1.05f, 2.1f}, {0.0f, -INFINITY}, {1.0f, INFINITY}},
        {"a field without the attribute", half, FieldOf("curve"), {-0.025f, -0.1f}, {0.525f, 2.1f}, {-FLT_MAX, -FLT_MAX}, {FLT_MAX, FLT_MAX}},
    };
    for (const Case& c : cases)
    {
        INFO(c.what);
        const InspectorUtils::CurveEditContext view = InspectorUtils::CurveEditView(c.curve, c.field);
        CHECK(view.min.x == Approx(c.min.x));
        CHECK(view.min.y == Approx(c.min.y));
        CHECK(view.max.x == Approx(c.max.x));
        CHECK(view.max.y == Approx(c.max.y));
        // The hard limits are compared exactly, as they are passed through and not computed.
        CHECK(view.hardMin.x == c.hardMin.x);
        CHECK(view.hardMin.y == c.hardMin.y);
        CHECK(view.hardMax.x == c.hardMax.x);
        CHECK(view.hardMax.y == c.hardMax.y);
    }
}

namespace
{
/// The "curve" row alone in "Rows"; the plot's rectangle and the editor's id of the last frame.
struct CurveRows
{
    explicit CurveRows(const std::string& name)
        : rows(name)
    {
        // "Edit Curve" opens to the left of the mouse.
        rows.windowPos = ImVec2(190.0f, 10.0f);
        // Replaces the drawing of the whole object, so the window holds just the curve and the
        // gradient, and their rectangles are measured anew in each frame.
        rows.draw = [this] {
            // The editor's area has an id made from the address of the curve, so it can be found
            // only if this is computed in the same window and the curve does not move.
            curveId = ImGui::GetID(&rows.thing->curve);
            rows.Row("curve", &rows.thing->curve, FloatCurve::TypeOf());
            // The plot is the last item that the row submits, so ImGui's last item rectangle is
            // the plot's; it must be read before anything else is drawn.
            plot = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
            InspectorUtils::DrawInspector(&rows.thing->gradient, ColorCurve::TypeOf(), nullptr, rows.Root().Child("gradient"),
                                          SkipSerializationHelper(false), true, {});
            gradient = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        };
        // FieldRows drew its first frame at the default place, so the rectangles are valid only
        // after frames at the new position.
        rows.ui.Frame();
        rows.ui.Frame();
    }
    /// One frame with the mouse at at and the left button down or up.
    void Frame(ImVec2 at, bool down)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        io.MouseDown[0] = down;
        rows.ui.Frame();
    }
    void Click(ImVec2 at)
    {
        // Hover, press and release take a frame each, because ImGui detects a click from the
        // change of the button between frames.
        Frame(at, false);
        Frame(at, true);
        Frame(at, false);
    }
    /// Opens "Edit Curve" with a click on the plot; the editor's area.
    ImRect Open()
    {
        Click(plot.GetCenter());
        // The popup opened by the click needs another frame to be drawn, and only then is the
        // editor's area recorded.
        Frame(plot.GetCenter(), false);
        const qx::uitest::ItemInfo* area = qx::uitest::FindRecordedItem(curveId);
        REQUIRE(area);
        REQUIRE(TopPopup());
        return ImRect(area->min, area->max);
    }

    FieldRows rows;
    ImGuiID curveId = 0;
    ImRect plot;
    ImRect gradient;
};
} // namespace

TEST_CASE("A double click in the curve editor inserts a key in key order as one step", "[editor]")
{
    CurveRows curve("curve-add");
    const ImRect area = curve.Open();
    // Computed while the curve is as it was when the editor opened, so it is the view the editor
    // shows. The null field makes no difference, as "curve" has no range attribute.
    const InspectorUtils::CurveEditContext view = InspectorUtils::CurveEditView(curve.rows.thing->curve, nullptr);
    const ImVec2 at = qx::curveedit::PointToScreen(ImVec2(0.5f, 0.25f), view.min, view.max, area.Min, area.Max);
    const size_t steps = curve.rows.Steps();
    curve.Click(at);
    // The second click follows at once and at the same point, which makes ImGui report a double
    // click.
    curve.Click(at);
    const std::vector<FloatCurveKeyValue>& keys = curve.rows.thing->curve.keyValues;
    REQUIRE(keys.size() == 3);
    CHECK(keys[0].key == 0.0f);
    // A screen position is only as fine as a pixel, hence the margin. The keys at both ends were
    // not touched and are compared exactly.
    CHECK(keys[1].key == Approx(0.5f).margin(0.01));
    CHECK(keys[1].value == Approx(0.25f).margin(0.01));
    CHECK(keys[2].key == 1.0f);
    CHECK(curve.rows.Steps() == steps + 1);
    // The step holds the new key.
    const std::string entry = curve.rows.workspace.Entry(curve.rows.thing);
    size_t keysInEntry = 0;
    // Each key is written with its own "key:", and the field name "keyValues:" does not contain
    // that text, so the matches count the keys.
    for (size_t at = entry.find("key:"); at != std::string::npos; at = entry.find("key:", at + 1))
        ++keysInEntry;
    CHECK(keysInEntry == 3);
    REQUIRE(curve.rows.workspace.undo.UndoOneAction());
    CHECK(curve.rows.thing->curve.keyValues.size() == 2);
}

TEST_CASE("A key dragged past its neighbour ends in key order, as one step", "[editor]")
{
    CurveRows curve("curve-drag");
    const ImRect area = curve.Open();
    const InspectorUtils::CurveEditContext view = InspectorUtils::CurveEditView(curve.rows.thing->curve, nullptr);
    const ImVec2 from = qx::curveedit::PointToScreen(ImVec2(0.0f, 0.0f), view.min, view.max, area.Min, area.Max);
    // Key 1.25 lies beyond the view's right edge at 1.05, so the drag passes the neighbour at 1
    // and ends outside the editor's area.
    const ImVec2 to = qx::curveedit::PointToScreen(ImVec2(1.25f, 0.0f), view.min, view.max, area.Min, area.Max);
    const size_t steps = curve.rows.Steps();
    curve.Frame(ImVec2(std::floor(from.x), std::floor(from.y)), false);
    curve.Frame(ImVec2(std::floor(from.x), std::floor(from.y)), true);
    for (int i = 1; i <= 5; ++i)
    {
        // Five equal moves to the right at constant height, so the dragged key keeps its value of
        // 0, by which it is recognised below.
        curve.Frame(ImVec2(std::floor(from.x + (to.x - from.x) * float(i) / 5.0f), std::floor(from.y)), true);
        CHECK(curve.rows.Steps() == steps);
    }
    curve.Frame(ImVec2(std::floor(to.x), std::floor(from.y)), false);
    const std::vector<FloatCurveKeyValue>& keys = curve.rows.thing->curve.keyValues;
    REQUIRE(keys.size() == 2);
    // The neighbour (1, 1), second at first, now comes first and is unchanged; the dragged key has
    // taken its place behind it.
    CHECK(keys[0].key == 1.0f);
    CHECK(keys[0].value == 1.0f);
    CHECK(keys[1].key > 1.0f);
    CHECK(keys[1].value == Approx(0.0f).margin(0.01));
    CHECK(curve.rows.Steps() == steps + 1);
}

TEST_CASE("A click on a colour curve's gradient changes nothing", "[editor]")
{
    CurveRows curve("gradient-click");
    // Set directly, without a step, before the count is taken. Two different colours make this a
    // real gradient.
    curve.rows.thing->gradient.keyValues = {{0.0f, Colors::red}, {1.0f, Color(0.0f, 0.0f, 1.0f, 1.0f)}};
    const size_t steps = curve.rows.Steps();
    curve.Frame(curve.gradient.GetCenter(), false);
    curve.Click(curve.gradient.GetCenter());
    CHECK(curve.rows.Steps() == steps);
    CHECK(curve.rows.thing->gradient.keyValues.size() == 2);
    // Unlike the float curve's plot, the gradient opens no editor when clicked.
    CHECK_FALSE(TopPopup());
    // Shows that the gradient really took up room in the window; with an empty rectangle the click
    // would have hit nothing and the checks above would be worthless.
    CHECK(curve.gradient.GetWidth() > 100.0f);
}
