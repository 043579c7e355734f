// The curve editor: the drawing of the area and the gestures that move, add and delete points
// and pan and zoom the view.

#include <qx/curveedit/CurveEdit.h>

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

namespace qx::curveedit
{
namespace
{
constexpr float kPointHalfSize = 3.0f;
// Larger than the half size of a drawn square, so a point can be grabbed from slightly outside it.
constexpr float kHoverRadius = 6.0f;
constexpr uint32_t kGridColor = 0x28FFFFFFu;
constexpr uint32_t kAxisColor = 0x60FFFFFFu;
constexpr uint32_t kHighlightColor = 0xFF00B0FFu;
// Also ends the grid loop when step is too small, next to a large line value, for the float
// addition to advance it.
constexpr int kMaxGridLines = 64;

/// The gesture in progress; it belongs to one context and one editor id.
struct Gesture
{
    enum class Kind
    {
        None,
        Point,
        Pan,
    };
    // Only compared with the current context, never dereferenced.
    ImGuiContext* context = nullptr;
    ImGuiID id = 0;
    Kind kind = Kind::None;
    size_t curve = 0;
    int point = 0;
    ImVec2 pressMouse;
    // The point's value at the press; the drag adds the mouse's travel to it rather than to the
    // last edited value, so rounding and clamping do not build up over frames.
    ImVec2 pressValue;
    // Used by panning, which works in steps from frame to frame, unlike a point drag, which
    // measures from pressMouse.
    ImVec2 lastMouse;
    // Tells a drag from a plain click: without movement neither EditPoint nor EndEdit is called.
    bool moved = false;
};
// One instance serves all editors; Edit compares the context and the id before it acts on it.
Gesture g_gesture;

// Gives a divisor that is never zero, for a view whose limits coincide. A reversed range keeps its
// negative sign, and a NaN range fails the comparison and becomes 1e-20 too.
float SafeRange(float low, float high)
{
    const float range = high - low;
    return std::fabs(range) > 1e-20f ? range : 1e-20f;
}

// Works on each axis separately. The upper limit is applied last, so it wins if low is above high.
ImVec2 Clamp(ImVec2 value, ImVec2 low, ImVec2 high)
{
    return ImVec2(std::min(std::max(value.x, low.x), high.x), std::min(std::max(value.y, low.y), high.y));
}

/// A round step for about eight grid lines over range.
float GridStep(float range)
{
    // The step is 1, 2 or 5 times a power of ten and at most raw, so at least eight steps fit. A
    // range of 30 gives raw 3.75, power 1 and step 2, which is 15 steps; a range of 60 gives raw
    // 7.5 and step 5, which is 12.
    const float raw = range / 8.0f;
    const float step = std::pow(10.0f, std::floor(std::log10(raw)));
    if (raw / step >= 5.0f)
        return step * 5.0f;
    if (raw / step >= 2.0f)
        return step * 2.0f;
    return step;
}

void DrawGrid(ImDrawList& drawList, ImVec2 viewMin, ImVec2 viewMax, const ImRect& area)
{
    for (int axis = 0; axis < 2; ++axis)
    {
        const float low = axis == 0 ? viewMin.x : viewMin.y;
        const float high = axis == 0 ? viewMax.x : viewMax.y;
        const float range = high - low;
        // Written as a negation so that NaN is skipped as well; an empty or reversed range would
        // give log10 no positive argument.
        if (!(range > 0.0f) || !std::isfinite(range))
            continue;
        const float step = GridStep(range);
        if (!(step > 0.0f) || !std::isfinite(step))
            continue;
        // The first multiple of step inside the view: low -3.2 with step 2 gives ceil(-1.6) * 2 =
        // -2.
        float line = std::ceil(low / step) * step;
        for (int i = 0; i < kMaxGridLines && line <= high; ++i, line += step)
        {
            const ImVec2 point = axis == 0 ? ImVec2(line, viewMin.y) : ImVec2(viewMin.x, line);
            const ImVec2 screen = PointToScreen(point, viewMin, viewMax, area.Min, area.Max);
            // Repeated addition may miss zero by a rounding error, so the axis line is recognised
            // within a thousandth of a step.
            const bool isAxis = std::fabs(line) < step * 1e-3f;
            if (axis == 0)
                drawList.AddLine(ImVec2(screen.x, area.Min.y), ImVec2(screen.x, area.Max.y), isAxis ? kAxisColor : kGridColor);
            else
                drawList.AddLine(ImVec2(area.Min.x, screen.y), ImVec2(area.Max.x, screen.y), isAxis ? kAxisColor : kGridColor);
        }
    }
}

bool IsSelected(const ImVector<EditPoint>* selection, size_t curve, int point)
{
    if (!selection)
        return false;
    for (const EditPoint& selected : *selection)
        if (selected.curveIndex == static_cast<int>(curve) && selected.pointIndex == point)
            return true;
    return false;
}

/// Deletes the selected points, the highest index of each curve first.
void DeleteSelection(Delegate& delegate, ImVector<EditPoint>& selection)
{
    // Each removal shifts the points behind it down by one. With points 1 and 3 selected, 3 goes
    // first and 1 keeps its index; the other way round, the old point 3 would already sit at index
    // 2.
    std::sort(selection.begin(), selection.end(), [](const EditPoint& a, const EditPoint& b) {
        return a.curveIndex != b.curveIndex ? a.curveIndex < b.curveIndex : a.pointIndex > b.pointIndex;
    });
    // The counts are asked for again at every entry, because the deletions change them and the
    // caller's selection may hold indices the curve no longer has.
    for (const EditPoint& selected : selection)
        if (selected.curveIndex >= 0 && static_cast<size_t>(selected.curveIndex) < delegate.GetCurveCount() && selected.pointIndex >= 0 &&
            static_cast<size_t>(selected.pointIndex) < delegate.GetPointCount(static_cast<size_t>(selected.curveIndex)))
            delegate.DeletePoint(static_cast<size_t>(selected.curveIndex), selected.pointIndex);
    selection.clear();
}
} // namespace

// The y axis is flipped, since screen y grows downwards. For a view of 0..10 by 0..1 in an area
// from (100, 50) to (300, 150), the point (5, 0.25) lands at x = 100 + 0.5 * 200 = 200 and y = 150
// - 0.25 * 100 = 125. Points outside the view land outside the area; nothing is clamped.
ImVec2 PointToScreen(ImVec2 point, ImVec2 viewMin, ImVec2 viewMax, ImVec2 areaMin, ImVec2 areaMax)
{
    return ImVec2(areaMin.x + (point.x - viewMin.x) / SafeRange(viewMin.x, viewMax.x) * (areaMax.x - areaMin.x),
                  areaMax.y - (point.y - viewMin.y) / SafeRange(viewMin.y, viewMax.y) * (areaMax.y - areaMin.y));
}

// The inverse of PointToScreen. Here the divisor is the area's size, kept to at least one pixel so
// that a collapsed area does not divide by zero.
ImVec2 ScreenToPoint(ImVec2 screen, ImVec2 viewMin, ImVec2 viewMax, ImVec2 areaMin, ImVec2 areaMax)
{
    const float width = std::max(areaMax.x - areaMin.x, 1.0f);
    const float height = std::max(areaMax.y - areaMin.y, 1.0f);
    return ImVec2(viewMin.x + (screen.x - areaMin.x) / width * (viewMax.x - viewMin.x),
                  viewMin.y + (areaMax.y - screen.y) / height * (viewMax.y - viewMin.y));
}

// One call is one frame: it first continues or ends this editor's gesture, then looks for a
// hovered point, then handles new presses, the wheel and Delete, and draws last, so the picture
// shows the edits of the same frame. Panning and zooming do not count as changes in the result.
int Edit(Delegate& delegate, const ImVec2& size, ImGuiID id, const ImRect* clippingRect, ImVector<EditPoint>* selectedPoints)
{
    ImGuiContext& g = *GImGui;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems)
        return 0;
    const ImRect area(window->DC.CursorPos, ImVec2(window->DC.CursorPos.x + std::max(size.x, 1.0f),
                                                   window->DC.CursorPos.y + std::max(size.y, 1.0f)));
    ImGui::ItemSize(area);
    if (!ImGui::ItemAdd(area, id))
        return 0;
    const bool hovered = ImGui::ItemHoverable(area, id);
    const ImGuiIO& io = g.IO;
    const ImVec2 mouse = io.MousePos;
    // References into the delegate: writing them pans and zooms, and toScreen and toPoint, which
    // capture them, follow at once.
    ImVec2& viewMin = delegate.GetMin();
    ImVec2& viewMax = delegate.GetMax();
    const ImVec2 hardMin = delegate.GetHardMin();
    const ImVec2 hardMax = delegate.GetHardMax();
    const size_t curveCount = delegate.GetCurveCount();
    const auto toScreen = [&](ImVec2 point) { return PointToScreen(point, viewMin, viewMax, area.Min, area.Max); };
    const auto toPoint = [&](ImVec2 screen) { return ScreenToPoint(screen, viewMin, viewMax, area.Min, area.Max); };

    // A gesture started in another context ends: that context is no longer current.
    if (g_gesture.context != &g)
        g_gesture = {};
    // Null when there is no gesture or it belongs to another editor's id, which must not be
    // continued or ended from here.
    Gesture* gesture = g_gesture.id == id && g_gesture.kind != Gesture::Kind::None ? &g_gesture : nullptr;

    int changed = 0;
    if (gesture && gesture->kind == Gesture::Kind::Point)
    {
        // The delegate's curves may have changed since the last frame, so the stored indices are
        // checked before use.
        const bool pointExists = gesture->curve < curveCount && gesture->point >= 0 &&
                                 static_cast<size_t>(gesture->point) < delegate.GetPointCount(gesture->curve);
        if (pointExists && io.MouseDown[0])
        {
            if (mouse.x != gesture->pressMouse.x || mouse.y != gesture->pressMouse.y)
                gesture->moved = true;
            if (gesture->moved)
            {
                // Both positions are converted with the current view and only their difference is
                // used, so a press beside the centre does not make the point jump. With 0..10
                // shown over 200 pixels, moving 20 pixels to the right takes a point from x = 4 to
                // 4 + 1 = 5.
                const ImVec2 pressAt = toPoint(gesture->pressMouse);
                const ImVec2 nowAt = toPoint(mouse);
                const ImVec2 value = Clamp(ImVec2(gesture->pressValue.x + nowAt.x - pressAt.x, gesture->pressValue.y + nowAt.y - pressAt.y),
                                           hardMin, hardMax);
                // The delegate may give the point another index, for instance to keep its keys in
                // order. The returned one is stored so that the next frame moves the same point; a
                // negative one ends the gesture there.
                gesture->point = delegate.EditPoint(gesture->curve, gesture->point, value);
                changed = 1;
            }
        }
        else
        {
            // Copied first, because gesture points at g_gesture, which the next line resets.
            const bool moved = gesture->moved;
            g_gesture = {};
            gesture = nullptr;
            if (g.ActiveId == id)
                ImGui::ClearActiveID();
            if (moved)
                delegate.EndEdit();
        }
    }
    else if (gesture && gesture->kind == Gesture::Kind::Pan)
    {
        if (io.MouseDown[2])
        {
            // Both limits move by the same amount, so the visible span stays. With 0..10 over 200
            // pixels, 20 pixels to the right give dx = 1 and a view of -1..9: the content follows
            // the mouse. For y the sign is opposite because screen y grows downwards.
            const float dx = (mouse.x - gesture->lastMouse.x) / std::max(area.GetWidth(), 1.0f) * (viewMax.x - viewMin.x);
            const float dy = (mouse.y - gesture->lastMouse.y) / std::max(area.GetHeight(), 1.0f) * (viewMax.y - viewMin.y);
            viewMin.x -= dx;
            viewMax.x -= dx;
            viewMin.y += dy;
            viewMax.y += dy;
            gesture->lastMouse = mouse;
        }
        else
        {
            g_gesture = {};
            gesture = nullptr;
            if (g.ActiveId == id)
                ImGui::ClearActiveID();
        }
    }

    // The point under the cursor, nearest first.
    bool hasHovered = false;
    size_t hoveredCurve = 0;
    int hoveredPoint = 0;
    if (hovered && !gesture)
    {
        float best = kHoverRadius;
        for (size_t c = 0; c < curveCount; ++c)
        {
            const ImVec2* points = delegate.GetPoints(c);
            const size_t count = delegate.GetPointCount(c);
            for (size_t i = 0; i < count && points; ++i)
            {
                const ImVec2 screen = toScreen(points[i]);
                // The larger of the two axis distances makes the hover zone a square, like the
                // drawn point. Equality is accepted below, so of two points at the same distance
                // the later one wins, which is also drawn on top.
                const float distance = std::max(std::fabs(screen.x - mouse.x), std::fabs(screen.y - mouse.y));
                if (distance <= best)
                {
                    best = distance;
                    hasHovered = true;
                    hoveredCurve = c;
                    hoveredPoint = static_cast<int>(i);
                }
            }
        }
    }

    if (hovered && !gesture)
    {
        // Tested before the single click, because ImGui reports the second press of a double click
        // as a click too. A double click on a point falls through and starts a drag.
        if (io.MouseDoubleClicked[0] && !hasHovered && curveCount > 0)
        {
            delegate.AddPoint(0, Clamp(toPoint(mouse), hardMin, hardMax));
            delegate.EndEdit();
            changed = 1;
        }
        else if (io.MouseClicked[0] && hasHovered)
        {
            // The value is copied out of GetPoints, whose array is valid only until the points
            // change. The local gesture stays null, so dragging begins with the next call.
            g_gesture = {&g, id, Gesture::Kind::Point, hoveredCurve, hoveredPoint, mouse, delegate.GetPoints(hoveredCurve)[hoveredPoint],
                         mouse, false};
            // As the active item the editor keeps the mouse while the button is down; otherwise
            // ImGui could take the drag as a move of the window.
            ImGui::SetActiveID(id, window);
            ImGui::FocusWindow(window);
            if (selectedPoints)
            {
                selectedPoints->clear();
                selectedPoints->push_back(EditPoint{static_cast<int>(hoveredCurve), hoveredPoint});
            }
        }
        else if (io.MouseClicked[0] && selectedPoints)
            selectedPoints->clear();
        else if (io.MouseClicked[2])
        {
            g_gesture = {&g, id, Gesture::Kind::Pan, 0, 0, mouse, ImVec2(), mouse, false};
            ImGui::SetActiveID(id, window);
        }

        if (io.MouseWheel != 0.0f)
        {
            // The point under the cursor stays under it.
            const float factor = std::pow(0.9f, io.MouseWheel);
            // Taken before the limits are written, since toPoint reads them. One notch forward
            // gives factor 0.9: a view of 0..10 with the cursor at 4 becomes 0.4..9.4, and 4 is
            // still 40 percent of the way across.
            const ImVec2 centre = toPoint(mouse);
            viewMin = ImVec2(centre.x + (viewMin.x - centre.x) * factor, centre.y + (viewMin.y - centre.y) * factor);
            viewMax = ImVec2(centre.x + (viewMax.x - centre.x) * factor, centre.y + (viewMax.y - centre.y) * factor);
        }
    }

    // No gesture may be running in any editor, as a deletion would shift the index a drag holds.
    // Delete typed into a text field is left alone, and holding the key does not repeat.
    if (!gesture && g_gesture.kind == Gesture::Kind::None && ImGui::IsWindowFocused() && !io.WantTextInput &&
        ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Delete), false))
    {
        if (hasHovered)
        {
            // The hovered point takes precedence over the selection, which is dropped because its
            // indices may no longer name the same points.
            delegate.DeletePoint(hoveredCurve, hoveredPoint);
            if (selectedPoints)
                selectedPoints->clear();
            delegate.EndEdit();
            changed = 1;
            // Another point may have moved into this index and would otherwise be drawn
            // highlighted.
            hasHovered = false;
        }
        else if (selectedPoints && !selectedPoints->empty())
        {
            DeleteSelection(delegate, *selectedPoints);
            delegate.EndEdit();
            changed = 1;
        }
    }

    // Drawing.
    ImDrawList* drawList = window->DrawList;
    ImRect clip = area;
    if (clippingRect)
        clip.ClipWith(*clippingRect);
    drawList->PushClipRect(clip.Min, clip.Max, true);
    drawList->AddRectFilled(area.Min, area.Max, delegate.GetBackgroundColor());
    DrawGrid(*drawList, viewMin, viewMax, area);
    for (size_t c = 0; c < curveCount; ++c)
    {
        // Fetched again, because an edit above may have invalidated the earlier array.
        const ImVec2* points = delegate.GetPoints(c);
        const size_t count = delegate.GetPointCount(c);
        if (!points)
            continue;
        const uint32_t color = delegate.GetCurveColor(c);
        if (delegate.GetCurveType(c) == CurveLinear)
            for (size_t i = 1; i < count; ++i)
                drawList->AddLine(toScreen(points[i - 1]), toScreen(points[i]), color, 1.5f);
        for (size_t i = 0; i < count; ++i)
        {
            const ImVec2 screen = toScreen(points[i]);
            const int index = static_cast<int>(i);
            // Reads g_gesture instead of the local pointer, so a point pressed in this very call
            // is already highlighted.
            const bool isActive = g_gesture.kind == Gesture::Kind::Point && g_gesture.context == &g && g_gesture.id == id &&
                                  g_gesture.curve == c && g_gesture.point == index;
            const bool highlight = isActive || (hasHovered && hoveredCurve == c && hoveredPoint == index) ||
                                   IsSelected(selectedPoints, c, index);
            const float half = highlight ? kPointHalfSize + 1.0f : kPointHalfSize;
            drawList->AddRectFilled(ImVec2(screen.x - half, screen.y - half), ImVec2(screen.x + half, screen.y + half),
                                    highlight ? kHighlightColor : color);
        }
    }
    drawList->PopClipRect();
    return changed;
}
} // namespace qx::curveedit
