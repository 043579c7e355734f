// The gizmo layer on a bare ImGui context, its mouse set by hand: which handle a pixel picks per
// operation and space, drags along an axis and over a plane, a quarter turn and more, scaling
// by two and towards zero, the orthographic point of the editor's 2D handles, and an identity
// delta while nothing moves.

#include "UiTestSupport.h"

#include <qx/gizmo/Gizmo.h>

#include <gfx/gfx.h>

#include <catch2/catch.hpp>
#include <imgui.h>

#include <array>
#include <cmath>
#include <cstring>

namespace
{
using M4 = std::array<float, 16>;
constexpr M4 kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

/// An 800 × 600 context of its own; each Frame runs one Manipulate in a full-screen window.
class GizmoUi
{
public:
    GizmoUi()
    {
        // Left-handed perspective, 60° vertically, the camera 10 in front of the origin looking +z.
        gfx::mtxProj(projection.data(), 60.0f, 800.0f / 600.0f, 0.1f, 100.0f, true, gfx::Handedness::Left);
        view = kIdentity;
        view[14] = 10.0f;
    }

    /// One frame with the mouse at (x, y) and the left button down or up; Manipulate's result.
    bool Frame(float x, float y, bool down)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(x, y);
        io.MouseDown[0] = down;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::Begin("view", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoInputs);
        qx::gizmo::BeginFrame();
        qx::gizmo::SetDrawlist();
        qx::gizmo::SetRect(0.0f, 0.0f, 800.0f, 600.0f);
        qx::gizmo::SetOrthographic(orthographic);
        delta.fill(-1.0f);
        const bool moved = qx::gizmo::Manipulate(view.data(), projection.data(), operation, mode, matrix.data(), delta.data());
        over = qx::gizmo::IsOver();
        ImGui::End();
        ImGui::Render();
        return moved;
    }
    /// Presses at from, moves to to in steps frames (each one moving the matrix unless it is
    /// told otherwise), releases there. ImGui floors the mouse position: use whole pixels.
    void Drag(ImVec2 from, ImVec2 to, int steps = 4, bool everyStepMoves = true)
    {
        Frame(from.x, from.y, false);
        Frame(from.x, from.y, true);
        REQUIRE(qx::gizmo::IsUsing());
        for (int i = 1; i <= steps; ++i)
        {
            const float t = float(i) / float(steps);
            const bool moved = Frame(std::floor(from.x + (to.x - from.x) * t), std::floor(from.y + (to.y - from.y) * t), true);
            if (everyStepMoves)
                CHECK(moved);
        }
        CHECK_FALSE(Frame(to.x, to.y, false));
        CHECK_FALSE(qx::gizmo::IsUsing());
    }
    float Column(int col, int row) const { return matrix[row + 4 * col]; }
    float ColumnLength(int col) const { return std::sqrt(Column(col, 0) * Column(col, 0) + Column(col, 1) * Column(col, 1) + Column(col, 2) * Column(col, 2)); }

    M4 view{}, projection{};
    M4 matrix = kIdentity;
    M4 delta{};
    qx::gizmo::Operation operation = qx::gizmo::Translate;
    qx::gizmo::Mode mode = qx::gizmo::World;
    bool orthographic = false;
    bool over = false;

private:
    qxtest::BareContext m_context;
};

// The handles' length is 12 % of the view's height (72 px); at the origin, 10 units deep with a
// 60° field of view, one unit is 300 / tan(30°) / 10 ≈ 51.96 px.
constexpr float kCentreX = 400.0f, kCentreY = 300.0f, kHandle = 72.0f;
constexpr float kPixelsPerUnit = 51.961524f;
} // namespace

TEST_CASE("Gizmo handles under the mouse, per operation and space; an axis seen end-on is not picked", "[editor]")
{
    // The camera looks along +z: X points right on screen, Y up, Z straight away (end-on).
    struct Case
    {
        qx::gizmo::Operation operation;
        qx::gizmo::Mode mode;
        bool turnedAboutZ; // the matrix turned 90° about Z: its local X points up
        float dx, dy;      // from the centre, in pixels (y down)
        bool over;
    };
    using qx::gizmo::Local;
    using qx::gizmo::World;
    const Case cases[] = {
        {qx::gizmo::Translate, World, false, kHandle, 0.0f, true},                    // X arrow's end
        {qx::gizmo::Translate, World, false, kHandle + 8.0f, 0.0f, true},             // X arrow's head
        {qx::gizmo::Translate, World, false, 0.0f, -kHandle * 0.6f, true},            // Y arrow
        {qx::gizmo::Translate, World, false, kHandle * 0.375f, -kHandle * 0.375f, true}, // XY square
        {qx::gizmo::Translate, World, false, 0.0f, 0.0f, false},                      // the centre: Z end-on
        {qx::gizmo::Translate, World, false, 100.0f, 100.0f, false},
        {qx::gizmo::Translate, World, true, kHandle, 0.0f, true},                     // world X whatever the turn
        {qx::gizmo::Translate, Local, true, -kHandle, 0.0f, true},                    // local Y points left
        {qx::gizmo::Translate, Local, true, 0.0f, -kHandle, true},                    // local X points up
        {qx::gizmo::Translate, Local, true, kHandle, 0.0f, false},
        {qx::gizmo::Rotate, World, false, 0.0f, kHandle, true},                       // Z ring faces the camera
        {qx::gizmo::Rotate, World, false, kHandle * 0.7071f, kHandle * 0.7071f, true},
        {qx::gizmo::Rotate, World, false, kHandle * 0.5f, 0.0f, false},               // inside the ring
        {qx::gizmo::Rotate, World, false, 0.0f, 0.0f, false},
        {qx::gizmo::Scale, World, false, 0.0f, 0.0f, true},                           // the centre box
        {qx::gizmo::Scale, World, false, kHandle, 0.0f, true},                        // X box
        {qx::gizmo::Scale, World, false, 0.0f, -kHandle, true},                       // Y box
        {qx::gizmo::Scale, World, false, kHandle * 0.5f, kHandle * 0.5f, false},
        {qx::gizmo::Scale, World, true, 0.0f, -kHandle, true},                        // scale is local: X up
        {qx::gizmo::Scale, World, true, kHandle, 0.0f, false},                        // ... and nothing at world X
    };
    GizmoUi ui;
    for (const Case& c : cases)
    {
        INFO("operation " << c.operation << ", mode " << c.mode << ", turned " << c.turnedAboutZ << ", at " << c.dx << ", " << c.dy);
        ui.operation = c.operation;
        ui.mode = c.mode;
        ui.matrix = kIdentity;
        if (c.turnedAboutZ)
        {
            ui.matrix[0] = 0.0f, ui.matrix[1] = 1.0f; // local X = world +Y
            ui.matrix[4] = -1.0f, ui.matrix[5] = 0.0f; // local Y = world -X
        }
        ui.Frame(kCentreX + c.dx, kCentreY + c.dy, false);
        CHECK(ui.over == c.over);
        CHECK_FALSE(qx::gizmo::IsUsing());
    }
}

TEST_CASE("Gizmo drags: along an axis, over a plane, a quarter turn and past half a turn, scale by two and never below zero",
          "[editor]")
{
    GizmoUi ui;
    SECTION("translate along world X: only x changes, by the mouse's travel at the origin's depth")
    {
        ui.Drag({kCentreX + 60.0f, kCentreY}, {kCentreX + 96.0f, kCentreY});
        CHECK(ui.Column(3, 0) == Approx(36.0f / kPixelsPerUnit).margin(1e-3));
        CHECK(ui.Column(3, 1) == 0.0f);
        CHECK(ui.Column(3, 2) == 0.0f);
    }
    SECTION("translate along local X of a matrix turned about Z moves along world Y")
    {
        ui.mode = qx::gizmo::Local;
        ui.matrix[0] = 0.0f, ui.matrix[1] = 1.0f, ui.matrix[4] = -1.0f, ui.matrix[5] = 0.0f;
        ui.Drag({kCentreX, kCentreY - 60.0f}, {kCentreX, kCentreY - 112.0f});
        CHECK(ui.Column(3, 0) == Approx(0.0f).margin(1e-5));
        CHECK(ui.Column(3, 1) == Approx(52.0f / kPixelsPerUnit).margin(1e-3));
    }
    SECTION("translate over the XY square follows the mouse in both directions, z stays")
    {
        ui.Drag({kCentreX + 27.0f, kCentreY - 27.0f}, {kCentreX + 27.0f + 52.0f, kCentreY - 27.0f + 104.0f});
        CHECK(ui.Column(3, 0) == Approx(52.0f / kPixelsPerUnit).margin(1e-3));
        CHECK(ui.Column(3, 1) == Approx(-104.0f / kPixelsPerUnit).margin(1e-3));
        CHECK(ui.Column(3, 2) == Approx(0.0f).margin(1e-5));
    }
    SECTION("rotate on the Z ring: a quarter turn from +X to +Y, then on to three quarters")
    {
        ui.operation = qx::gizmo::Rotate;
        const auto onRing = [](float degrees) {
            const float a = degrees * 3.14159265f / 180.0f;
            return ImVec2(kCentreX + kHandle * std::cos(a), kCentreY - kHandle * std::sin(a));
        };
        ui.Frame(onRing(0).x, onRing(0).y, false);
        ui.Frame(onRing(0).x, onRing(0).y, true);
        REQUIRE(qx::gizmo::IsUsing());
        for (int degrees = 15; degrees <= 90; degrees += 15)
            CHECK(ui.Frame(onRing(float(degrees)).x, onRing(float(degrees)).y, true));
        CHECK(ui.Column(0, 0) == Approx(0.0f).margin(1e-4));
        CHECK(ui.Column(0, 1) == Approx(1.0f).margin(1e-4));
        CHECK(ui.Column(1, 0) == Approx(-1.0f).margin(1e-4));
        CHECK(ui.Column(2, 2) == Approx(1.0f).margin(1e-5));
        for (int degrees = 105; degrees <= 270; degrees += 15)
            ui.Frame(onRing(float(degrees)).x, onRing(float(degrees)).y, true);
        // 270° about +Z: X goes to -Y (not back to +Y, as a single angle past 180° would give).
        CHECK(ui.Column(0, 0) == Approx(0.0f).margin(1e-4));
        CHECK(ui.Column(0, 1) == Approx(-1.0f).margin(1e-4));
        CHECK_FALSE(ui.Frame(onRing(270).x, onRing(270).y, false));
        CHECK(ui.ColumnLength(0) == Approx(1.0f).margin(1e-5));
    }
    SECTION("scale X by dragging its box to twice its distance; past the centre the scale stays positive")
    {
        ui.operation = qx::gizmo::Scale;
        ui.Drag({kCentreX + kHandle, kCentreY}, {kCentreX + 2.0f * kHandle, kCentreY});
        CHECK(ui.ColumnLength(0) == Approx(2.0f).margin(1e-4));
        CHECK(ui.ColumnLength(1) == 1.0f);
        ui.Drag({kCentreX + kHandle, kCentreY}, {kCentreX - 50.0f, kCentreY}, 4, false);
        CHECK(ui.Column(0, 0) > 0.0f);
        CHECK(ui.ColumnLength(0) < 0.01f);
    }
    SECTION("uniform scale from the centre box grows all three axes alike")
    {
        ui.operation = qx::gizmo::Scale;
        ui.Drag({kCentreX, kCentreY}, {kCentreX + kHandle, kCentreY});
        CHECK(ui.ColumnLength(0) == Approx(2.0f).margin(1e-4));
        CHECK(ui.ColumnLength(1) == Approx(2.0f).margin(1e-4));
        CHECK(ui.ColumnLength(2) == Approx(2.0f).margin(1e-4));
    }
}

TEST_CASE("Gizmo on an orthographic view of window pixels moves a 2D point by the mouse's travel", "[editor]")
{
    GizmoUi ui;
    ui.orthographic = true;
    ui.view = kIdentity;
    gfx::mtxOrtho(ui.projection.data(), 0.0f, 800.0f, 600.0f, 0.0f, -100.0f, 100.0f, 0.0f, true, gfx::Handedness::Left);
    ui.mode = qx::gizmo::Local;
    ui.matrix[12] = 200.0f;
    ui.matrix[13] = 150.0f;
    // Along X, then along Y (window y grows downwards, as the view's y does).
    ui.Drag({260.0f, 150.0f}, {300.0f, 170.0f});
    CHECK(ui.Column(3, 0) == Approx(240.0f).margin(1e-3));
    CHECK(ui.Column(3, 1) == Approx(150.0f).margin(1e-3));
    ui.Drag({240.0f, 210.0f}, {260.0f, 250.0f});
    CHECK(ui.Column(3, 0) == Approx(240.0f).margin(1e-3));
    CHECK(ui.Column(3, 1) == Approx(190.0f).margin(1e-3));
}

TEST_CASE("Gizmo delta: the identity while idle or while the mouse rests; the change while it moves", "[editor]")
{
    GizmoUi ui;
    const M4 before = ui.matrix;
    CHECK_FALSE(ui.Frame(kCentreX + 60.0f, kCentreY, false));
    CHECK(ui.delta == kIdentity);
    CHECK(std::memcmp(ui.matrix.data(), before.data(), sizeof(M4)) == 0);
    CHECK_FALSE(ui.Frame(kCentreX + 60.0f, kCentreY, true)); // the press starts the drag, moves nothing
    CHECK(ui.delta == kIdentity);
    CHECK_FALSE(ui.Frame(kCentreX + 60.0f, kCentreY, true)); // resting mouse
    CHECK(ui.delta == kIdentity);
    CHECK(ui.Frame(kCentreX + 60.0f + 52.0f, kCentreY, true));
    CHECK(ui.delta[12] == Approx(52.0f / kPixelsPerUnit).margin(1e-3)); // new = delta · old: a translation
    CHECK(ui.delta[0] == Approx(1.0f).margin(1e-6));
    CHECK(ui.delta[13] == Approx(0.0f).margin(1e-6));
    CHECK(qx::gizmo::IsOver());
    CHECK_FALSE(ui.Frame(kCentreX + 60.0f + 52.0f, kCentreY, false));
    CHECK(ui.delta == kIdentity);
    // A singular view gives nothing at all.
    ui.view.fill(0.0f);
    CHECK_FALSE(ui.Frame(kCentreX + 60.0f, kCentreY, true));
    CHECK(ui.delta == kIdentity);
    CHECK_FALSE(qx::gizmo::IsUsing());
}
