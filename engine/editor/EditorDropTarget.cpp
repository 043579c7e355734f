// The drop target over a game view: a prefab or an imported model dragged from the asset
// browser is previewed under the cursor in every frame of the hover and, on release, added to
// the scene there as one undo step; a file dragged in from outside is only logged. The point
// under the cursor is the exact hit of the best object there, else where the mouse ray meets
// the ground or the next whole-unit level in its direction.

#include "editor/EditorUIImpl.h"

#include "assets/UndoableAssetActions.h"
#include "core/Logging.h"
#include "editor/DragDropPayload.h"
#include "editor/Editor.h"
#include "editor/EditorPicking.h"
#include "editor/EditorUIUtils.h"
#include "editor/UndoSystem.h"
#include "input/Input.h"
#include "mesh/FullMeshAsset.h"
#include "render/Camera.h"
#include "scene/GameObject.h"
#include "scene/Scene.h"
#include "scene/Transform.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>

namespace
{
/// The prefab payload carries: a game object outside every scene, or an imported model's root.
std::shared_ptr<GameObject> DroppablePrefab(const DragDropPayload& payload)
{
    std::shared_ptr<GameObject> prefab = std::dynamic_pointer_cast<GameObject>(payload.GetObject());
    if (!prefab)
    {
        if (const auto model = std::dynamic_pointer_cast<FullMeshAsset>(payload.GetObject()))
            prefab = model->rootGameObject;
    }
    // An object of a scene (dragged from the outliner) is not a prefab.
    return prefab && !prefab->GetScene() ? prefab : nullptr;
}
} // namespace

void EditorUIImpl::DragDropGameViewTarget(qx::Vector2Int pos, qx::Vector2Int size, std::shared_ptr<Scene> scene)
{
    // Last frame's preview goes before this view's target runs again. A preview in another
    // view's scene is left to that view, whose own call comes every frame: removing it here
    // would take it away before its scene is drawn whenever another view's overlay runs first.
    if (m_dragAndDropPreview)
    {
        const std::shared_ptr<Scene> previewScene = m_dragAndDropPreview->GetScene();
        if (!previewScene || previewScene == scene)
        {
            if (previewScene)
                previewScene->RemoveGameObject(m_dragAndDropPreview);
            m_dragAndDropPreview = nullptr;
        }
    }
    Editor* editor = Editor::Get();
    if (!scene || (editor && editor->GetEditedObject(scene)))
        return;

    const ImRect rect(ImVec2(float(pos.x), float(pos.y)), ImVec2(float(pos.x + size.x), float(pos.y + size.y)));
    if (!ImGui::BeginDragDropTargetCustom(rect, 1))
        return;
    const DragDropPayload* payload = DragDropPayload::GetFromImgui();
    if (payload && payload->IsExternal())
    {
        // No mouse button is held during a drag from outside, so ImGui's own delivery would
        // come while the file only hovers; the file is dropped when the platform says so.
        if (ImGui::AcceptDragDropPayload(DragDropPayload::ImguiPayloadType, ImGuiDragDropFlags_AcceptBeforeDelivery) &&
            Input::IsDragNDroppingFinished())
            LOG("Dropped %s to the game view", payload->GetExternalFilePath().c_str());
    }
    else if (const std::shared_ptr<GameObject> prefab = payload ? DroppablePrefab(*payload) : nullptr)
    {
        // Made again in every frame of the hover; never listed, picked or saved.
        m_dragAndDropPreview = Object::Instantiate(prefab);
        if (m_dragAndDropPreview)
        {
            m_dragAndDropPreview->SetRuntimeFlag(GameObject::RuntimeFlags::IsHiddenInInspector, true);
            m_dragAndDropPreview->SetRuntimeFlag(GameObject::RuntimeFlags::DontSerialize, true);
            if (const std::shared_ptr<Transform> transform = m_dragAndDropPreview->transform())
                transform->SetPosition(GetBestPlacementPosUnderCursor(scene));
            scene->AddGameObject(m_dragAndDropPreview);
        }
        if (ImGui::AcceptDragDropPayload(DragDropPayload::ImguiPayloadType, 0))
        {
            UndoSystem::AtomicActionScope step;
            const std::shared_ptr<GameObject> instance = EditorUIUtils::AddPrefabInstanceToScene(scene, prefab, nullptr);
            const std::shared_ptr<Transform> transform = instance ? instance->transform() : nullptr;
            const std::shared_ptr<Transform> previewTransform = m_dragAndDropPreview ? m_dragAndDropPreview->transform() : nullptr;
            if (transform && previewTransform)
            {
                transform->SetPosition(previewTransform->GetPosition());
                editor_utils::undoable_actions::execute::ApplyFieldChange(transform, "pos", nullptr);
            }
            if (editor && instance)
                editor->SetSelectedObject(instance);
        }
    }
    ImGui::EndDragDropTarget();
}

qx::Vector3 EditorUIImpl::GetBestPlacementPosUnderCursor(std::shared_ptr<Scene> scene)
{
    const std::vector<std::shared_ptr<GameObject>> candidates = GetObjectsUnderCursor(scene);
    const std::shared_ptr<Camera> camera = scene ? Camera::GetMain(scene) : nullptr;
    if (!camera)
        return {0.0f, 0.0f, 0.0f};
    const Ray ray = GetMouseRay(scene, *camera);
    const qx::Vector3 o = ray.origin;
    const qx::Vector3 d = ray.dir;

    // The plane the ray falls back to: heading away from the ground, the next whole-unit level
    // beyond the camera; level above the ground, the plane one unit ahead; else the ground.
    constexpr float eps = 0.00001f;
    qx::Vector3 point(0.0f, 0.0f, 0.0f);
    qx::Vector3 normal(0.0f, 1.0f, 0.0f);
    if ((d.y > eps && o.y > -eps) || (d.y < eps && o.y < eps))
        point.y = std::round(o.y) + (d.y < 0.0f ? -1.0f : 1.0f);
    else if (std::fabs(d.y) < eps)
    {
        point = o + d;
        normal = d * -1.0f;
    }
    if (normal.Length() > 0.000001f)
        normal.Normalize();
    const float along = qx::Vector3::DotProduct(normal, d);
    const float t = qx::Vector3::DotProduct(normal, point - o) / along;
    qx::Vector3 result(0.0f, 0.0f, 0.0f);
    if (std::fabs(along) < 1e-6f || !std::isfinite(t))
        result = o + d; // A ray parallel to the plane meets it nowhere: one unit ahead.
    else if (t > 0.0f)
        result = o + d * t;

    for (const std::shared_ptr<GameObject>& candidate : candidates)
    {
        float distance = 0.0f;
        if (RaycastExact(candidate, ray, distance))
        {
            result = o + d * distance;
            break;
        }
    }
    return result;
}
