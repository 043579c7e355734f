// The selection's handles in the focused game view: the transform gizmo of the chosen tool on a
// game object's Transform, and with the translate tool the eight handles of a UI element's
// rectangle (its four corners, which move the offsets, and its four anchor corners, which move
// the pivots), each moved with the gizmo layer's arrows in an orthographic view of window
// pixels. A drag changes the live objects every frame and is recorded as one undo step in the
// frame it ends. While the editor is hidden the handles draw in a window of their own, "gizmo2d".
//
// The gizmo layer has one drag at a time; the gizmo that started it is the only one that gets
// to manipulate until it ends, so a drag of one never moves the other's object.

#include "editor/EditorUIImpl.h"

#include "assets/UndoableAssetActions.h"
#include "editor/Editor.h"
#include "editor/UndoSystem.h"
#include "input/Input.h"
#include "math/Mathf.h"
#include "math/Matrix4.h"
#include "render/Camera.h"
#include "scene/GameObject.h"
#include "scene/Scene.h"
#include "scene/Transform.h"
#include "ui/UIComponents.h"

#include <gfx/gfx.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace
{
namespace execute = editor_utils::undoable_actions::execute;

constexpr float kHandleRadius = 3.0f;
constexpr float kHoverRadius = 50.0f;
/// How far the pivot handles' pick points lie outside the anchor corners.
constexpr float kPivotPickOffset = 4.0f;
/// A parent side shorter than this cannot turn a pixel move into a pivot fraction.
constexpr float kMinParentSide = 1e-6f;
constexpr ImU32 kWhite = IM_COL32(255, 255, 255, 255);
constexpr ImU32 kYellow = IM_COL32(255, 255, 0, 255);

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

bool IsIdentity(const float (&m)[16])
{
    return std::equal(m, m + 16, kIdentity);
}

void Store(const qx::Matrix4& m, float (&out)[16])
{
    for (int i = 0; i < 16; ++i)
        out[i] = m(i);
}

/// The reflected field a finished drag of the tool records.
const char* RecordedField(qx::gizmo::Operation operation)
{
    switch (operation)
    {
    case qx::gizmo::Rotate:
        return "euler";
    case qx::gizmo::Scale:
        return "scale";
    case qx::gizmo::Translate:
        break;
    }
    return "pos";
}

/// Moves the window point (x, y) with the translate arrows in an orthographic view of the game
/// view's pixels; true when it moved.
bool ManipulatePoint(qx::Vector2Int position, qx::Vector2Int size, float& x, float& y)
{
    const gfx::Caps* caps = gfx::getCaps();
    float projection[16];
    gfx::mtxOrtho(projection, float(position.x), float(position.x + size.x), float(position.y + size.y), float(position.y),
                  -100.0f, 100.0f, 0.0f, caps ? caps->homogeneousDepth : true, gfx::Handedness::Left);
    qx::gizmo::SetOrthographic(true);
    float matrix[16];
    std::copy(kIdentity, kIdentity + 16, matrix);
    matrix[12] = x;
    matrix[13] = y;
    float delta[16];
    qx::gizmo::Manipulate(kIdentity, projection, qx::gizmo::Translate, qx::gizmo::Local, matrix, delta);
    if (IsIdentity(delta))
        return false;
    x = matrix[12];
    y = matrix[13];
    return true;
}

/// The draw list of a bare, transparent full-screen window ("gizmo2d") that takes no input,
/// for the handles while the editor is hidden.
ImDrawList* OwnWindowDrawList()
{
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_Border, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::Begin("gizmo2d", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoFocusOnAppearing |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);
    ImDrawList* list = ImGui::GetWindowDrawList();
    ImGui::End();
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(2);
    return list;
}
} // namespace

void EditorUIImpl::ManipulateWithGizmos(std::shared_ptr<Scene> scene, qx::Vector2Int position, qx::Vector2Int size)
{
    const Editor* editor = Editor::Get();
    const std::shared_ptr<GameObject> go =
        editor ? std::dynamic_pointer_cast<GameObject>(editor->GetSelectedObject()) : nullptr;
    if (!go || !go->GetScene())
        return;
    if (!qx::gizmo::IsUsing())
        m_gizmoDrag = GizmoDrag::None;
    if (!mCurrentGizmoOperation || !IsDrawGizmos(scene))
        return;
    // The overlay's window while the editor shows; without the editor's windows the handles
    // get a window of their own.
    const bool editorVisible = editor->IsEditorVisible();
    ImDrawList* list = editorVisible ? ImGui::GetWindowDrawList() : OwnWindowDrawList();
    if (!editorVisible)
        qx::gizmo::SetDrawlist(list);
    ManipulateTransform(scene, go);
    if (*mCurrentGizmoOperation == qx::gizmo::Translate)
        ManipulateRect(go, position, size, *list);
}

bool EditorUIImpl::MayManipulate(GizmoDrag gizmo) const
{
    return m_gizmoDrag == GizmoDrag::None || m_gizmoDrag == gizmo;
}

void EditorUIImpl::NoteDragOwner(GizmoDrag gizmo, bool wasUsing)
{
    if (!wasUsing && qx::gizmo::IsUsing())
        m_gizmoDrag = gizmo;
    else if (!qx::gizmo::IsUsing())
        m_gizmoDrag = GizmoDrag::None;
}

void EditorUIImpl::ManipulateTransform(const std::shared_ptr<Scene>& scene, const std::shared_ptr<GameObject>& go)
{
    const std::shared_ptr<Transform> transform = go->GetComponent<Transform>();
    const std::shared_ptr<Camera> camera = transform ? Camera::GetMain(scene) : nullptr;
    if (!camera || !MayManipulate(GizmoDrag::Transform))
        return;
    const qx::gizmo::Operation operation = *mCurrentGizmoOperation;
    float view[16], projection[16], matrix[16], delta[16];
    Store(camera->GetViewMatrix(), view);
    Store(camera->GetProjectionMatrix(), projection);
    Store(transform->GetMatrix(), matrix);
    const bool wasUsing = qx::gizmo::IsUsing();
    // The point handles leave the layer orthographic.
    qx::gizmo::SetOrthographic(false);
    qx::gizmo::Manipulate(view, projection, operation, mCurrentGizmoMode, matrix, delta);
    NoteDragOwner(GizmoDrag::Transform, wasUsing);

    if (!IsIdentity(delta))
    {
        const qx::Matrix4 moved(matrix);
        switch (operation)
        {
        case qx::gizmo::Translate:
            transform->SetPosition(moved.GetColumn(3).xyz());
            break;
        case qx::gizmo::Rotate:
            transform->SetRotation(Mathf::GetRot(moved));
            break;
        case qx::gizmo::Scale:
            transform->SetScale(moved.ScaleVector3D());
            break;
        }
    }
    // The drag ended (also by a change of tool): its frames become one step, from the last
    // recorded state to this one.
    if (wasUsing && !qx::gizmo::IsUsing())
    {
        UndoSystem::AtomicActionScope step;
        execute::ApplyFieldChange(transform, RecordedField(operation), nullptr);
    }
}

void EditorUIImpl::ManipulateRect(const std::shared_ptr<GameObject>& go, qx::Vector2Int position, qx::Vector2Int size,
                                  ImDrawList& list)
{
    const std::shared_ptr<UITransform> element = go->GetComponent<UITransform>();
    const auto canvas = element ? std::static_pointer_cast<UICanvas>(go->GetComponentInParent(UICanvas::TypeOf())) : nullptr;
    if (!canvas)
        return;
    const float scale = canvas->scale;
    const auto toScreen = [&](const qx::Vector2& p) {
        return qx::Vector2(p.x * scale + float(position.x), float(size.y) - p.y * scale + float(position.y));
    };
    const Rect layout = element->CalcRect(element->parentRect);
    const Rect anchors = element->CalcRectWithoutOffset(element->parentRect);
    const Rect oldRect{toScreen(layout.min), toScreen(layout.max)};
    const Rect oldPivots{toScreen(anchors.min), toScreen(anchors.max)};
    Rect rect = oldRect;
    Rect pivots = oldPivots;

    const bool mayManipulate = MayManipulate(GizmoDrag::Rect);
    const bool wasUsing = qx::gizmo::IsUsing();

    // Handle i is corner (i & 1 ? max : min).x, (i & 2 ? max : min).y; pivots point away from
    // the rectangle.
    const auto cornerX = [](Rect& r, int i) -> float& { return (i & 1) ? r.max.x : r.min.x; };
    const auto cornerY = [](Rect& r, int i) -> float& { return (i & 2) ? r.max.y : r.min.y; };
    bool cornerMoved = false;
    bool pivotMoved = false;
    for (int i = 0; i < 8; ++i)
    {
        const bool isPivot = i >= 4;
        Rect& r = isPivot ? pivots : rect;
        float& x = cornerX(r, i & 3);
        float& y = cornerY(r, i & 3);
        const float dx = (i & 1) ? 1.0f : -1.0f;
        const float dy = (i & 2) ? -1.0f : 1.0f;
        if (isPivot)
            list.AddTriangle(ImVec2(x, y), ImVec2(x + 4.0f * dx, y + 8.0f * dy), ImVec2(x + 8.0f * dx, y + 4.0f * dy), kWhite,
                              1.0f);
        else
            list.AddCircle(ImVec2(x, y), kHandleRadius, kWhite, 0, i == selectedElement ? 3.0f : 1.0f);
        if (i == selectedElement && mayManipulate && ManipulatePoint(position, size, x, y))
            (isPivot ? pivotMoved : cornerMoved) = true;
    }
    if (mayManipulate)
        NoteDragOwner(GizmoDrag::Rect, wasUsing);
    list.AddLine(ImVec2(rect.min.x, rect.min.y), ImVec2(rect.max.x, rect.min.y), kWhite, 1.0f);
    list.AddLine(ImVec2(rect.max.x, rect.min.y), ImVec2(rect.max.x, rect.max.y), kWhite, 1.0f);
    list.AddLine(ImVec2(rect.max.x, rect.max.y), ImVec2(rect.min.x, rect.max.y), kWhite, 1.0f);
    list.AddLine(ImVec2(rect.min.x, rect.max.y), ImVec2(rect.min.x, rect.min.y), kWhite, 1.0f);

    if (cornerMoved)
    {
        const qx::Vector2 dMin = rect.min - oldRect.min;
        const qx::Vector2 dMax = rect.max - oldRect.max;
        element->offsetMin = element->offsetMin + qx::Vector2(dMin.x, -dMin.y) * (1.0f / scale);
        element->offsetMax = element->offsetMax + qx::Vector2(-dMax.x, dMax.y) * (1.0f / scale);
    }
    const qx::Vector2 parentSize = element->parentRect.max - element->parentRect.min;
    // A parent without area has no fractions to move: the pivots keep their values.
    if (pivotMoved && std::fabs(parentSize.x) >= kMinParentSide && std::fabs(parentSize.y) >= kMinParentSide)
    {
        const qx::Vector2 dMin = pivots.min - oldPivots.min;
        const qx::Vector2 dMax = pivots.max - oldPivots.max;
        const qx::Vector2 perPixel(1.0f / (parentSize.x * scale), 1.0f / (parentSize.y * scale));
        element->pivotMin = element->pivotMin + qx::Vector2(dMin.x, -dMin.y) * perPixel;
        element->pivotMax = element->pivotMax + qx::Vector2(dMax.x, -dMax.y) * perPixel;
    }
    if (mayManipulate && wasUsing && !qx::gizmo::IsUsing())
    {
        UndoSystem::AtomicActionScope step;
        for (const char* field : {"offsetMin", "offsetMax", "pivotMin", "pivotMax"})
            execute::ApplyFieldChange(element, field, nullptr);
    }

    if (qx::gizmo::IsUsing())
        return;
    // The handle nearest the mouse within reach; a tie keeps the lower index.
    const qx::Vector2 mouse = Input::GetMousePosition();
    int closest = -1;
    float closestDistance = 1000.0f;
    qx::Vector2 closestPoint;
    for (int i = 0; i < 8; ++i)
    {
        const bool isPivot = i >= 4;
        Rect& r = isPivot ? pivots : rect;
        qx::Vector2 point(cornerX(r, i & 3), cornerY(r, i & 3));
        if (isPivot)
            point = point + qx::Vector2((i & 1) ? kPivotPickOffset : -kPivotPickOffset, (i & 2) ? -kPivotPickOffset : kPivotPickOffset);
        const float distance = qx::Vector2::Distance(mouse, point);
        if (distance < closestDistance)
        {
            closestDistance = distance;
            closest = i;
            closestPoint = point;
        }
    }
    if (closestDistance > kHoverRadius)
        closest = -1;
    if (closest >= 0)
        list.AddCircle(ImVec2(closestPoint.x, closestPoint.y), 3.0f * kHandleRadius, kYellow, 0, 2.0f);
    if (ImGui::IsMouseClicked(0))
    {
        selectedElement = closest;
        m_pressPickedRectHandle = closest >= 0;
    }
}
