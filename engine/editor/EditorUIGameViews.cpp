// The editor UI's game views of secondary scenes, the editor cameras of the scenes it shows and
// the overlay over every game view (the selection's gizmos, drop target, grid and click selection).

#include "editor/EditorUIImpl.h"

#include "assets/AssetDatabase.h"
#include "assets/Resources.h"
#include "editor/Editor.h"
#include "editor/EditorCameraController.h"
#include "editor/EditorGrid.h"
#include "editor/EditorPicking.h"
#include "editor/EditorUIUtils.h"
#include "editor/GameView.h"
#include "input/Input.h"
#include "render/Camera.h"
#include "scene/GameObject.h"
#include "scene/Scene.h"
#include "scene/SceneManager.h"
#include "scene/Transform.h"

#include <imgui.h>

#include <algorithm>

namespace
{
/// Where the editor camera's template is kept.
constexpr const char* kEditorCameraTemplate = "editor_only/editorCamera.asset";
constexpr const char* kEditorOnlyFolder = "editor_only";

/// The editor camera's template from the resources folder; null, without a warning, when the
/// file is not there.
std::shared_ptr<GameObject> LoadEditorCameraTemplate()
{
    Resources* resources = Resources::Get();
    AssetDatabase* database = resources ? resources->GetDatabase() : nullptr;
    if (!database)
        return nullptr;
    const std::string path = Resources::MakePath(kEditorCameraTemplate);
    const std::vector<std::string> files = database->GetAllAssetFilePathsInAssetsFolder(Resources::MakePath(kEditorOnlyFolder), false, false);
    if (std::find(files.begin(), files.end(), path) == files.end())
        return nullptr;
    return resources->Load<GameObject>(kEditorCameraTemplate);
}

/// The editor camera's template built in memory, for a run without the resource.
std::shared_ptr<GameObject> MakeEditorCameraTemplate(const std::string& tag)
{
    auto made = std::make_shared<GameObject>();
    made->SetFlag(GameObject::Flags::IsActiveSelf, true);
    made->tag = tag;
    made->AddComponent<Transform>();
    made->AddComponent<Camera>();
    made->AddComponent("EditorCameraController");
    return made;
}

/// The first object up from go's parent that is not a prefab instance's part: the root of the
/// instance go belongs to; null when every ancestor is such a part.
std::shared_ptr<GameObject> PrefabInstanceRootOf(const std::shared_ptr<GameObject>& go)
{
    std::shared_ptr<GameObject> ancestor = go->GetParent();
    while (ancestor && EditorUIUtils::IsPrefabOwned(ancestor))
        ancestor = ancestor->GetParent();
    return ancestor;
}
} // namespace

void EditorUIImpl::CreateGameView(std::shared_ptr<Scene> scene, std::string_view name)
{
    auto view = std::make_shared<GameView>(scene, name);
    if (scene)
        scene->Init(true);
    gameViews.push_back(std::move(view));
}

void EditorUIImpl::Update()
{
    if (const SceneManager* sceneManager = SceneManager::Get())
        EnsureEditorCameraInited(sceneManager->GetFocusedScene());
    // Index walk: a scene's update may create or close views.
    for (size_t i = 0; i < gameViews.size(); ++i)
    {
        const std::shared_ptr<GameView> view = gameViews[i];
        if (view->scene)
            view->scene->Update();
    }
}

void EditorUIImpl::TermGameViews()
{
    for (const std::shared_ptr<GameView>& view : gameViews)
    {
        if (view->scene)
            view->scene->Term();
    }
    gameViews.clear();
}

void EditorUIImpl::DrawGameViews()
{
    SceneManager* sceneManager = SceneManager::Get();
    for (ptrdiff_t i = 0; i < ptrdiff_t(gameViews.size()); ++i)
    {
        const std::shared_ptr<GameView> view = gameViews[size_t(i)];
        ImGui::PushID(int(i));
        if (view->scene)
            view->scene->RenderUpdate();
        bool open = true;
        if (view->BeginDrawWindow(view->name.c_str(), &open))
            DrawGameViewOverlay(view->lastRect.min, view->lastRect.max - view->lastRect.min, view->scene);
        view->EndDrawWindow();
        if (view->isFocused && sceneManager)
            sceneManager->SetFocusedScene(view->scene);
        ImGui::PopID();
        if (!open)
        {
            // A terminated scene must not stay the one the editor acts on.
            if (sceneManager && view->scene && sceneManager->GetFocusedScene() == view->scene)
                sceneManager->SetFocusedScene(nullptr);
            if (view->scene)
                view->scene->Term();
            gameViews.erase(gameViews.begin() + i);
            --i;
        }
    }
}

RectInt EditorUIImpl::GetSceneWindowRect(const std::shared_ptr<Scene>& scene) const
{
    for (const std::shared_ptr<GameView>& view : gameViews)
    {
        if (view->scene == scene)
            return view->lastRect;
    }
    return RectInt({0, 0}, {0, 0});
}

bool EditorUIImpl::IsRectForSceneHovered(const std::shared_ptr<Scene>& scene) const
{
    for (const std::shared_ptr<GameView>& view : gameViews)
    {
        if (view->scene == scene)
            return view->isHovered;
    }
    return false;
}

void EditorUIImpl::EnsureEditorCameraInited(std::shared_ptr<Scene> scene)
{
    if (!scene || scene->FindGameObjectByTag(editorCameraTag))
        return;
    std::shared_ptr<GameObject> original = LoadEditorCameraTemplate();
    if (!original)
        original = MakeEditorCameraTemplate(editorCameraTag);
    const std::shared_ptr<GameObject> instance = Object::Instantiate(original);
    if (!instance)
        return;
    instance->SetRuntimeFlag(GameObject::RuntimeFlags::IsHiddenInInspector, true);
    instance->SetRuntimeFlag(GameObject::RuntimeFlags::DontSerialize, true);
    // Its controller places it when the scene enables it.
    scene->AddGameObject(instance);
}

std::shared_ptr<Camera> EditorUIImpl::GetEditorCamera(std::shared_ptr<Scene> scene) const
{
    const std::shared_ptr<GameObject> go = scene ? scene->FindGameObjectByTag(editorCameraTag) : nullptr;
    return go ? go->GetComponent<Camera>() : nullptr;
}

void EditorUIImpl::DrawGameViewOverlay(qx::Vector2Int pos, qx::Vector2Int size, std::shared_ptr<Scene> scene)
{
    Editor* editor = Editor::Get();
    if (!scene || !(scene->IsInEditMode() || (editor && editor->m_isPaused)))
        return;

    DragDropGameViewTarget(pos, size, scene);
    if (!ImGui::IsMouseDown(0))
        m_pressPickedRectHandle = false;
    const SceneManager* sceneManager = SceneManager::Get();
    if (sceneManager && sceneManager->GetFocusedScene() == scene)
    {
        // With the editor hidden the handles find a window of their own.
        if (!editor || editor->IsEditorVisible())
            qx::gizmo::SetDrawlist();
        qx::gizmo::SetRect(float(pos.x), float(pos.y), float(size.x), float(size.y));
        ManipulateWithGizmos(scene, pos, size);
    }

    if (IsDebugDrawEnabled(scene, DebugDrawOptions::Grid))
        editor_utils::DrawGrid(scene);

    // A click counts only where it reaches the view: over its own window when the main view
    // is a window, over no window at all when the main view is the background.
    const bool inWindow = !editor || editor->IsGameViewInWindow();
    const bool reachesView =
        inWindow ? ImGui::IsWindowHovered()
                 : !ImGui::IsWindowHovered(ImGuiHoveredFlags_AnyWindow | ImGuiHoveredFlags_AllowWhenBlockedByPopup |
                                           ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    const bool clicked = IsHotkey(Hotkey{SDL_SCANCODE_G, false, false}) || Input::GetMouseButtonDown(0);
    // A press on a gizmo handle drags it, and one that picks a rectangle handle picks only that.
    if (clicked && reachesView && !qx::gizmo::IsUsing() && !qx::gizmo::IsOver() && !m_pressPickedRectHandle)
        SelectObjectUnderCursor(scene);
}

void EditorUIImpl::SelectObjectUnderCursor(const std::shared_ptr<Scene>& scene)
{
    std::vector<std::shared_ptr<GameObject>> items = GetObjectsUnderCursor(scene);
    // Each clicked prefab instance offers its root first, once.
    for (size_t i = 0; i < items.size(); ++i)
    {
        if (!EditorUIUtils::IsPrefabOwned(items[i]))
            continue;
        std::shared_ptr<GameObject> root = PrefabInstanceRootOf(items[i]);
        if (root && std::find(items.begin(), items.end(), root) == items.end())
        {
            items.insert(items.begin() + ptrdiff_t(i), std::move(root));
            ++i;
        }
    }
    if (!items.empty())
    {
        if (Editor* editor = Editor::Get())
            editor->SetSelectedObject(items[size_t(nextSelectedObjectIndex) % items.size()]);
    }
    ++nextSelectedObjectIndex;
}

void EditorUIImpl::ResetClickCycleWhenMouseMoved()
{
    const qx::Vector2 mouse = Input::GetMousePosition();
    if (mouse.x != prevMousePos.x || mouse.y != prevMousePos.y)
    {
        prevMousePos = mouse;
        nextSelectedObjectIndex = 0;
    }
}
