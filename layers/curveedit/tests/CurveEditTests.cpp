// The curve-editor layer on a bare ImGui context, its mouse and keys set by hand: a drag moves
// the point under the cursor within the hard limits, a double click adds a point, Delete
// removes the hovered or selected one, the middle button pans and the wheel zooms about the
// cursor, and every drag, addition and deletion ends with exactly one EndEdit.

#include "UiTestSupport.h"

#include <qx/curveedit/CurveEdit.h>

#include <catch2/catch.hpp>
#include <imgui.h>

#include <vector>

namespace
{
/// One curve of points, counting what the editor asked of it.
class TestCurve final : public qx::curveedit::Delegate
{
public:
    size_t GetCurveCount() override { return 1; }
    // Edit pans and zooms by writing through this reference and GetMax's, so a test reads the new
    // view straight from min and max.
    ImVec2& GetMin() override { return min; }
    ImVec2& GetMax() override { return max; }
    ImVec2 GetHardMin() override { return hardMin; }
    ImVec2 GetHardMax() override { return hardMax; }
    size_t GetPointCount(size_t) override { return points.size(); }
    uint32_t GetCurveColor(size_t) override { return 0xFFFFFFFFu; }
    // This pointer can go stale when AddPoint or DeletePoint changes the vector, so it has to be
    // fetched again after either.
    const ImVec2* GetPoints(size_t) override { return points.data(); }
    int EditPoint(size_t, int pointIndex, ImVec2 value) override
    {
        ++edits;
        points[size_t(pointIndex)] = value;
        // Points stay unsorted: one dragged past its neighbour keeps its index, and the tests can
        // go on naming it by that index.
        return pointIndex;
    }
    void AddPoint(size_t, ImVec2 value) override
    {
        ++adds;
        points.push_back(value);
    }
    void DeletePoint(size_t, int pointIndex) override
    {
        ++deletes;
        // Later points move down one index: after deleting point 0, the old point 1 is points[0].
        points.erase(points.begin() + pointIndex);
    }
    void EndEdit() override { ++endEdits; }

    // With the starting range these sit at pixels (40, 160) and (120, 120): x * 20 across, and 200
    // - y * 20 down because screen y grows downwards.
    std::vector<ImVec2> points{ImVec2(2.0f, 2.0f), ImVec2(6.0f, 4.0f)};
    ImVec2 min{0.0f, 0.0f};
    ImVec2 max{10.0f, 10.0f};
    ImVec2 hardMin{-1000.0f, -1000.0f};
    ImVec2 hardMax{1000.0f, 1000.0f};
    int edits = 0;
    int adds = 0;
    int deletes = 0;
    int endEdits = 0;
};

constexpr int kDeleteSlot = 7;

/// A 400 × 300 context whose window holds a 200 × 200 editor at (0, 0): 20 pixels a unit.
class CurveUi
{
public:
    CurveUi()
        : m_bare(ImVec2(400.0f, 300.0f))
    {
        // Puts the editor's corner at (0, 0), which At and the tests' pixel positions assume; a
        // padding of 8 would shift every point by 8 pixels.
        ImGui::GetStyle().WindowPadding = ImVec2(0.0f, 0.0f);
        ImGui::GetIO().KeyMap[ImGuiKey_Delete] = kDeleteSlot;
    }

    /// One frame with this input; Edit's result.
    int Frame(ImVec2 mouse, bool left = false, bool middle = false, float wheel = 0.0f, bool deleteKey = false)
    {
        // ImGui keeps mouse buttons and keys from frame to frame, so each is written every time:
        // an argument left at its default means released.
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = mouse;
        io.MouseDown[0] = left;
        io.MouseDown[2] = middle;
        io.MouseWheel = wheel;
        io.KeysDown[kDeleteSlot] = deleteKey;
        // NewFrame derives presses, releases and double clicks from the change since the last
        // frame, so the input has to be in place before it.
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::Begin("curves", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
        const int result = qx::curveedit::Edit(curve, ImVec2(200.0f, 200.0f), ImGui::GetID("editor"), nullptr,
                                               withSelection ? &selection : nullptr);
        ImGui::End();
        ImGui::Render();
        return result;
    }
    /// Where a curve point is on screen now.
    ImVec2 At(ImVec2 point) const
    {
        return qx::curveedit::PointToScreen(point, curve.min, curve.max, ImVec2(0.0f, 0.0f), ImVec2(200.0f, 200.0f));
    }
    /// Presses the left button at from, moves to to in steps frames, releases there.
    void Drag(ImVec2 from, ImVec2 to, int steps = 4)
    {
        // ImGui picks the hovered window from what earlier frames laid out, so the cursor rests
        // here for one frame before the press.
        Frame(from);
        Frame(from, true);
        // Starts at 1 so that each of these frames moves: 40 to 60 in 4 steps gives 45, 50, 55 and
        // 60, hence four edits.
        for (int i = 1; i <= steps; ++i)
        {
            const float t = float(i) / float(steps);
            Frame(ImVec2(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t), true);
        }
        // The last step already reached to, so the release adds no movement and no further edit.
        Frame(to);
    }

private:
    // Declared first so that the context exists before the other members and outlives them;
    // selection frees its memory through ImGui.
    qxtest::BareContext m_bare;

public:
    TestCurve curve;
    ImVector<qx::curveedit::EditPoint> selection;
    bool withSelection = false;
};
} // namespace

TEST_CASE("Curve editor: a left drag moves the point under the cursor, once per frame, with one EndEdit", "[editor]")
{
    CurveUi ui;
    REQUIRE(ui.At(ImVec2(2.0f, 2.0f)).x == Approx(40.0f));
    REQUIRE(ui.At(ImVec2(2.0f, 2.0f)).y == Approx(160.0f));
    ui.Drag(ImVec2(40.0f, 160.0f), ImVec2(60.0f, 140.0f));
    CHECK(ui.curve.points[0].x == Approx(3.0f));
    CHECK(ui.curve.points[0].y == Approx(3.0f));
    CHECK(ui.curve.points[1].x == 6.0f);
    CHECK(ui.curve.points[1].y == 4.0f);
    CHECK(ui.curve.edits == 4);
    CHECK(ui.curve.endEdits == 1);
    CHECK(ui.curve.adds == 0);
    CHECK(ui.curve.deletes == 0);
}

TEST_CASE("Curve editor: a click without movement edits nothing and selects the point", "[editor]")
{
    CurveUi ui;
    ui.withSelection = true;
    // One pixel off the centre of point 1 at (120, 120): if pressing snapped the point to the
    // cursor, an edit would be counted.
    ui.Frame(ImVec2(121.0f, 119.0f));
    ui.Frame(ImVec2(121.0f, 119.0f), true);
    ui.Frame(ImVec2(121.0f, 119.0f));
    CHECK(ui.curve.edits == 0);
    CHECK(ui.curve.endEdits == 0);
    REQUIRE(ui.selection.Size == 1);
    CHECK(ui.selection[0].pointIndex == 1);
    // A click on empty space clears the selection.
    ui.Frame(ImVec2(180.0f, 20.0f), true);
    ui.Frame(ImVec2(180.0f, 20.0f));
    CHECK(ui.selection.Size == 0);
    // The two clicks are too far apart for ImGui to pair them as a double click, so no point is
    // added.
    CHECK(ui.curve.adds == 0);
}

TEST_CASE("Curve editor: drags and additions stop at the hard limits", "[editor]")
{
    CurveUi ui;
    ui.curve.hardMin = ImVec2(1.0f, 0.0f);
    ui.curve.hardMax = ImVec2(5.0f, 2.5f);
    ui.Drag(ImVec2(40.0f, 160.0f), ImVec2(190.0f, 10.0f));
    CHECK(ui.curve.points[0].x == 5.0f);
    CHECK(ui.curve.points[0].y == 2.5f);
    // Grabs the point where the clamp left it, (5, 2.5) at pixel (100, 150), and asks for (0.25,
    // -2). The cursor leaves the editor's 200 pixels on the way, and the drag still holds.
    ui.Drag(ImVec2(100.0f, 150.0f), ImVec2(5.0f, 240.0f));
    CHECK(ui.curve.points[0].x == 1.0f);
    CHECK(ui.curve.points[0].y == 0.0f);
    CHECK(ui.curve.endEdits == 2);

    // A double click at (8, 9) adds (5, 2.5).
    for (int i = 0; i < 2; ++i)
    {
        ui.Frame(ImVec2(160.0f, 20.0f), true);
        ui.Frame(ImVec2(160.0f, 20.0f));
    }
    REQUIRE(ui.curve.points.size() == 3);
    CHECK(ui.curve.points[2].x == 5.0f);
    CHECK(ui.curve.points[2].y == 2.5f);
}

TEST_CASE("Curve editor: a double click on empty space adds one point there, with one EndEdit", "[editor]")
{
    CurveUi ui;
    ui.Frame(ImVec2(100.0f, 100.0f));
    for (int i = 0; i < 2; ++i)
    {
        // Only the second press makes a double click; the release in between is needed for it to
        // count as a new press.
        ui.Frame(ImVec2(100.0f, 100.0f), true);
        ui.Frame(ImVec2(100.0f, 100.0f));
    }
    CHECK(ui.curve.adds == 1);
    CHECK(ui.curve.endEdits == 1);
    REQUIRE(ui.curve.points.size() == 3);
    CHECK(ui.curve.points[2].x == Approx(5.0f));
    CHECK(ui.curve.points[2].y == Approx(5.0f));

    // A double click on a point adds nothing.
    for (int i = 0; i < 2; ++i)
    {
        ui.Frame(ImVec2(40.0f, 160.0f), true);
        ui.Frame(ImVec2(40.0f, 160.0f));
    }
    CHECK(ui.curve.adds == 1);
    CHECK(ui.curve.points.size() == 3);
}

TEST_CASE("Curve editor: Delete removes the hovered point, else the selected ones", "[editor]")
{
    SECTION("hovered")
    {
        CurveUi ui;
        ui.Frame(ImVec2(120.0f, 120.0f));
        ui.Frame(ImVec2(120.0f, 120.0f), false, false, 0.0f, true);
        ui.Frame(ImVec2(120.0f, 120.0f));
        REQUIRE(ui.curve.points.size() == 1);
        CHECK(ui.curve.points[0].x == 2.0f);
        CHECK(ui.curve.deletes == 1);
        CHECK(ui.curve.endEdits == 1);
    }
    SECTION("selected, with the mouse elsewhere")
    {
        CurveUi ui;
        ui.withSelection = true;
        ui.Frame(ImVec2(40.0f, 160.0f));
        ui.Frame(ImVec2(40.0f, 160.0f), true);
        ui.Frame(ImVec2(40.0f, 160.0f));
        // Outside the 200-pixel editor but inside the window, so no point is hovered and Delete
        // has only the selection to act on.
        ui.Frame(ImVec2(300.0f, 250.0f));
        ui.Frame(ImVec2(300.0f, 250.0f), false, false, 0.0f, true);
        REQUIRE(ui.curve.points.size() == 1);
        CHECK(ui.curve.points[0].x == 6.0f);
        CHECK(ui.curve.endEdits == 1);
        // A kept entry would hold index 0, which now names the surviving point.
        CHECK(ui.selection.Size == 0);
    }
    SECTION("nothing hovered or selected")
    {
        CurveUi ui;
        ui.Frame(ImVec2(180.0f, 20.0f));
        ui.Frame(ImVec2(180.0f, 20.0f), false, false, 0.0f, true);
        CHECK(ui.curve.points.size() == 2);
        CHECK(ui.curve.endEdits == 0);
    }
}

TEST_CASE("Curve editor: the middle button pans and the wheel zooms about the cursor, editing no point", "[editor]")
{
    CurveUi ui;
    ui.Frame(ImVec2(100.0f, 100.0f));
    ui.Frame(ImVec2(100.0f, 100.0f), false, true);
    ui.Frame(ImVec2(110.0f, 90.0f), false, true);
    ui.Frame(ImVec2(120.0f, 80.0f), false, true);
    ui.Frame(ImVec2(120.0f, 80.0f));
    // Moved 20 pixels right and up: the view went one unit left and down.
    CHECK(ui.curve.min.x == Approx(-1.0f));
    CHECK(ui.curve.min.y == Approx(-1.0f));
    CHECK(ui.curve.max.x == Approx(9.0f));
    CHECK(ui.curve.max.y == Approx(9.0f));
    CHECK(ui.At(ImVec2(2.0f, 2.0f)).x == Approx(60.0f));

    // The point under the cursor stays there while the range shrinks, and grows back.
    const ImVec2 cursor(50.0f, 150.0f);
    // Taken before the wheel turns: with the range at -1 to 9, pixel (50, 150) is (1.5, 1.5).
    const ImVec2 under = qx::curveedit::ScreenToPoint(cursor, ui.curve.min, ui.curve.max, ImVec2(0, 0), ImVec2(200, 200));
    ui.Frame(cursor, false, false, 1.0f);
    // One notch takes a tenth off the range. The cursor is a quarter of the way across, so min.x
    // goes to 1.5 - 0.25 * 9 = -0.75.
    CHECK(ui.curve.max.x - ui.curve.min.x == Approx(9.0f));
    const ImVec2 after = qx::curveedit::ScreenToPoint(cursor, ui.curve.min, ui.curve.max, ImVec2(0, 0), ImVec2(200, 200));
    CHECK(after.x == Approx(under.x));
    CHECK(after.y == Approx(under.y));
    ui.Frame(cursor, false, false, -1.0f);
    // Zooming out has to undo zooming in: 9 / 0.9 is 10, where 9 * 1.1 would give 9.9 and fail.
    CHECK(ui.curve.max.x - ui.curve.min.x == Approx(10.0f));
    CHECK(ui.curve.edits == 0);
    CHECK(ui.curve.endEdits == 0);
    CHECK(ui.curve.points[0].x == 2.0f);
}
