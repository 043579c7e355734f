#pragma once
// qx::curveedit: an editor of point curves drawn on the current window's Dear ImGui draw list
// and driven by ImGui's mouse and keyboard. The caller describes its curves through a Delegate
// (how many, their points, the visible range and the limits points may move to) and gets the
// edits back through it; the editor keeps no copy of the points. The inspector's float-curve
// popup uses it.
//
//     struct MyCurve : qx::curveedit::Delegate { ... };
//     MyCurve curve;
//     qx::curveedit::Edit(curve, ImGui::GetContentRegionAvail(), ImGui::GetID("curve"));
//
// The area shows a background, a grid, each curve's linear segments and its points as small
// squares, x (the key) growing to the right and y (the value) upwards over GetMin..GetMax.
// A left drag moves the point under the cursor (clamped to GetHardMin..GetHardMax) with
// EditPoint in every frame from its first movement on; a double click on empty space adds a
// point there (AddPoint, to curve 0); Delete over a hovered point, else with selected points,
// deletes them (DeletePoint). EndEdit follows once at the end of each drag, addition or
// deletion. A middle drag pans and the wheel zooms about the cursor, both by writing GetMin
// and GetMax. A press on a point selects it when a selection list is given.
//
// A gesture belongs to the ImGui context and the editor id it started in; it ends when its
// button is up, its context is no longer current or its point is gone.

#include <imgui.h>

#include <cfloat>
#include <cstddef>
#include <cstdint>

struct ImRect;

namespace qx::curveedit
{
/// How the points of a curve are joined.
enum CurveType : int
{
    CurveNone = 0,
    CurveLinear = 1,
};

/// One point of one curve, as kept in a selection.
struct EditPoint
{
    int curveIndex = 0;
    int pointIndex = 0;
};

/// What the editor knows of the curves it edits.
class Delegate
{
public:
    /// Number of curves.
    virtual size_t GetCurveCount() = 0;
    /// How curve's points are joined.
    virtual CurveType GetCurveType(size_t /*curveIndex*/) const { return CurveLinear; }
    /// The lower-left corner of the visible range; the editor writes it to pan and zoom.
    virtual ImVec2& GetMin() = 0;
    /// The upper-right corner of the visible range; the editor writes it to pan and zoom.
    virtual ImVec2& GetMax() = 0;
    /// The lowest point a drag or an addition may reach.
    virtual ImVec2 GetHardMin() { return ImVec2(-FLT_MAX, -FLT_MAX); }
    /// The highest point a drag or an addition may reach.
    virtual ImVec2 GetHardMax() { return ImVec2(FLT_MAX, FLT_MAX); }
    /// Number of points of curve.
    virtual size_t GetPointCount(size_t curveIndex) = 0;
    /// Colour of curve's line and points (ImGui's packed ABGR).
    virtual uint32_t GetCurveColor(size_t curveIndex) = 0;
    /// The points of curve (x key, y value); valid until the next call that changes them.
    virtual const ImVec2* GetPoints(size_t curveIndex) = 0;
    /// Moves point pointIndex of curve to value; returns the point's index afterwards.
    virtual int EditPoint(size_t curveIndex, int pointIndex, ImVec2 value) = 0;
    /// Adds a point at value to curve.
    virtual void AddPoint(size_t curveIndex, ImVec2 value) = 0;
    /// Removes point pointIndex of curve.
    virtual void DeletePoint(size_t curveIndex, int pointIndex) = 0;
    /// Colour of the area's background.
    virtual uint32_t GetBackgroundColor() { return 0xFF202020u; }
    /// Called once when a drag, an addition or a deletion has ended.
    virtual void EndEdit() {}
    virtual ~Delegate() = default;
};

/// Draws and runs the editor in an area of size at the cursor, as the item id; clippingRect
/// (optional) further limits the drawing, selectedPoints (optional) is the selection, kept by
/// the caller between frames. Non-zero when a point was moved, added or deleted in this call.
int Edit(Delegate& delegate, const ImVec2& size, ImGuiID id, const ImRect* clippingRect = nullptr,
         ImVector<EditPoint>* selectedPoints = nullptr);

/// Where a curve point lands in an area with corners areaMin (top-left) and areaMax for the
/// visible range viewMin..viewMax.
ImVec2 PointToScreen(ImVec2 point, ImVec2 viewMin, ImVec2 viewMax, ImVec2 areaMin, ImVec2 areaMax);
/// The curve point under screen position in the same area.
ImVec2 ScreenToPoint(ImVec2 screen, ImVec2 viewMin, ImVec2 viewMax, ImVec2 areaMin, ImVec2 areaMax);
} // namespace qx::curveedit
