#pragma once
// qx::gizmo: translate, rotate and scale handles for one transform in a view, drawn on a Dear
// ImGui draw list and driven by ImGui's mouse. The editor's selection gizmos and its 2D point
// handles use it; matrices are column-major 4 × 4 floats (element (row, col) at row + 4·col,
// translation in 12–14, vectors as columns), as the engine's cameras give them.
//
//     qx::gizmo::BeginFrame();                       // once per ImGui frame
//     qx::gizmo::SetDrawlist();                      // the current window's draw list
//     qx::gizmo::SetRect(x, y, width, height);       // the view in window pixels
//     qx::gizmo::SetOrthographic(false);
//     float delta[16];
//     if (qx::gizmo::Manipulate(view, projection, qx::gizmo::Translate, qx::gizmo::World, matrix, delta))
//         ...                                        // matrix moved in this frame
//
// A press of the left button on a handle starts a drag (IsUsing); the drag follows the mouse
// until the button is released. Translate: three axis arrows and three plane squares. Rotate:
// three rings; a drag turns by the angle swept on the ring's plane. Scale: three axes ending in
// boxes and a centre box for uniform scale; a drag scales by the ratio of the mouse's distance
// from the centre along the projected axis to that at the press (never below a small positive
// bound). Scale always works on the local axes. An axis seen end-on (or a ring seen edge-on) is
// neither drawn nor picked. X is red, Y green, Z blue; the handles' size is a fixed share of the
// view's height.
//
// The state of the drag lives in the layer and belongs to the ImGui context it started in: a
// drag ends when its context is no longer current or its button is up.

struct ImDrawList;

namespace qx::gizmo
{
enum Operation : int
{
    Translate = 0,
    Rotate = 1,
    Scale = 2,
};

enum Mode : int
{
    Local = 0,
    World = 1,
};

/// Starts a frame: forgets the hover of the previous one. Call after ImGui::NewFrame.
void BeginFrame();
/// The draw list handles go to; null: the current window's.
void SetDrawlist(ImDrawList* drawList = nullptr);
/// The view's rectangle in window pixels: where the projection's clip space lands.
void SetRect(float x, float y, float width, float height);
/// True for an orthographic projection (the view direction is the same everywhere).
void SetOrthographic(bool isOrthographic);

/// Draws the handles of operation for matrix, seen through view and projection, and lets the
/// mouse drag them. When a handle moved in this call, matrix is the new transform, deltaMatrix
/// (optional) the change (new = delta · old) and the result true; otherwise matrix is left as
/// it was, deltaMatrix is the identity and the result false.
bool Manipulate(const float* view, const float* projection, Operation operation, Mode mode, float* matrix,
                float* deltaMatrix = nullptr);

/// True while a drag is in progress.
bool IsUsing();
/// True when the mouse was over a handle in the last Manipulate of this frame (or a drag runs).
bool IsOver();
} // namespace qx::gizmo
