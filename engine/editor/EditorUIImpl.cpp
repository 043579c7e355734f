// The editor UI system: window registry, closed-window memory, hotkeys, the debug-draw gate
// and the window steps of the editor frame. Its game views, editor cameras and game-view
// overlay are in EditorUIGameViews.cpp.

#include "editor/EditorUIImpl.h"

#include "core/StringUtils.h"
#include "editor/DragDropPayload.h"
#include "editor/Editor.h"
#include "editor/InspectorUtils.h"
#include "input/Input.h"
#include "render/ImGuiGlue.h"
#include "scene/GameObject.h"
#include "scene/Scene.h"
#include "scene/SceneManager.h"
#include "serialization/Config.h"
#include "serialization/DbgVars.h"

#include <imgui.h>

#include <algorithm>

REFLECT_BEGIN(EditorUI)
REFLECT_END()

REFLECT_BEGIN(EditorUIImpl)
REFLECT_END()

static SystemRegistrator<EditorUI, EditorUIImpl> editorUIRegistrator("EditorUI");

namespace
{
/// Bounding boxes, grid and game UI.
constexpr uint64_t kDefaultDebugDrawFlags = 26;

uint64_t g_debugDrawFlags = kDefaultDebugDrawFlags;

bool IsCtrlHeld()
{
    return Input::GetKey(SDL_SCANCODE_LCTRL) || Input::GetKey(SDL_SCANCODE_RCTRL);
}

bool IsShiftHeld()
{
    return Input::GetKey(SDL_SCANCODE_LSHIFT) || Input::GetKey(SDL_SCANCODE_RSHIFT);
}

} // namespace

bool IsDrawGizmos(const std::shared_ptr<Scene>& scene)
{
    if (!scene || !dbg_drawGizmosInEditMode)
        return false;
    const Editor* editor = Editor::Get();
    const bool paused = editor && editor->m_isPaused;
    return paused || scene->IsInEditMode() || dbg_drawGizmosInGameMode;
}

uint64_t GetDebugDrawFlags()
{
    return g_debugDrawFlags;
}

void SetDebugDrawFlags(uint64_t flags)
{
    g_debugDrawFlags = flags;
    SettingsSet("debugDrawFlags", flags);
}

bool EditorUI::IsDebugDrawEnabled(const std::shared_ptr<Scene>& scene, DebugDrawOptions option) const
{
    const int bit = static_cast<int>(option);
    if (bit < 0 || bit >= 64 || !IsDrawGizmos(scene))
        return false;
    return (g_debugDrawFlags >> bit) & 1u;
}

EditorUIImpl::EditorUIImpl()
{
    if (EditorUI::Get() == this)
        EditorWindows::SetRegistry(this);
}

EditorUIImpl::~EditorUIImpl()
{
    if (EditorWindows::GetRegistry() == this)
        EditorWindows::SetRegistry(nullptr);
}

bool EditorUIImpl::Init()
{
    g_debugDrawFlags = SettingsTryGet<uint64_t>("debugDrawFlags", kDefaultDebugDrawFlags);
    for (std::string& name : SettingsTryGet<std::vector<std::string>>("ClosedWindows", {}))
        editorWindows.push_back({nullptr, std::move(name), false, {}});
    SortWindows();
    RegisterWindow(&outlinerWindow);
    RegisterWindow(&inspectorWindow);
    CustomInspector::SetDefaultDrawer(&InspectorWindow::DrawDefaultInspector);
    CustomInspector::SetObjectDrawer(&InspectorWindow::DrawInspector);
    RegisterWindow(&renderInfoWindow);
    if (SceneManager* sceneManager = SceneManager::Get())
    {
        onSceneLoadedHandle = sceneManager->onSceneLoaded.Subscribe([this] {
            if (const SceneManager* manager = SceneManager::Get())
                EnsureEditorCameraInited(manager->GetCurrentScene());
        });
    }
    return true;
}

void EditorUIImpl::Term()
{
    UnregisterWindow(&renderInfoWindow);
    CustomInspector::SetDefaultDrawer(nullptr);
    CustomInspector::SetObjectDrawer(nullptr);
    InspectorUtils::DropPendingFieldChange();
    InspectorUtils::DropCopiesToEdit();
    InspectorUtils::ResetPickersAndFilters();
    UnregisterWindow(&inspectorWindow);
    UnregisterWindow(&outlinerWindow);
    resources.clear();
    // The next engine must not find this one's dragged object or preview.
    DragDropPayload::GetStaticPtr()->Clear();
    m_dragAndDropPreview = nullptr;
    std::vector<std::string> closed;
    for (const EditorWindowInfo& info : editorWindows)
    {
        if (!info.isEnabled)
            closed.push_back(info.name);
    }
    TermGameViews();
    SettingsSet("ClosedWindows", closed);
    if (SceneManager* sceneManager = SceneManager::Get())
        sceneManager->onSceneLoaded.Unsubscribe(onSceneLoadedHandle);
    onSceneLoadedHandle = GameEventHandle{};
}

void EditorUIImpl::RegisterWindow(IEditorWindow* window)
{
    if (!window)
        return;
    if (EditorWindowInfo* info = FindWindow(window->GetName()))
    {
        // A closed entry stays closed when its window comes back.
        info->window = window;
        info->hotkey = window->GetDefaultHotkey();
        return;
    }
    editorWindows.push_back({window, window->GetName(), window->ShownByDefault(), window->GetDefaultHotkey()});
    SortWindows();
}

void EditorUIImpl::UnregisterWindow(IEditorWindow* window)
{
    if (!window)
        return;
    for (EditorWindowInfo& info : editorWindows)
    {
        if (info.window == window)
        {
            info.window = nullptr;
            return;
        }
    }
}

EditorUIImpl::EditorWindowInfo* EditorUIImpl::FindWindow(std::string_view name)
{
    for (EditorWindowInfo& info : editorWindows)
    {
        if (info.name == name)
            return &info;
    }
    return nullptr;
}

bool EditorUIImpl::SetWindowEnabled(std::string_view name, bool isEnabled)
{
    EditorWindowInfo* info = FindWindow(name);
    if (!info)
        return false;
    info->isEnabled = isEnabled;
    return true;
}

void EditorUIImpl::SortWindows()
{
    std::stable_sort(editorWindows.begin(), editorWindows.end(), [](const EditorWindowInfo& a, const EditorWindowInfo& b) {
        return qx::string_utils::CompareI(a.name, b.name) < 0;
    });
}

bool EditorUIImpl::IsHotkey(const Hotkey& hotkey)
{
    if (hotkey.key == SDL_SCANCODE_UNKNOWN)
        return false;
    if (ImGui::GetCurrentContext() && ImGui::GetIO().WantCaptureKeyboard)
        return false;
    if (!Input::GetKeyDown(hotkey.key))
        return false;
    return IsCtrlHeld() == hotkey.withCtrl && IsShiftHeld() == hotkey.withShift;
}

void EditorUIImpl::DrawWindows(bool allowedWhileHidden)
{
    // Index walk: a window may register another one while it draws.
    for (size_t i = 0; i < editorWindows.size(); ++i)
    {
        const EditorWindowInfo& info = editorWindows[i];
        if (info.isEnabled && info.window && info.window->AllowedToDrawInFullScreen() == allowedWhileHidden)
            info.window->Draw();
    }
}

void EditorUIImpl::RenderUpdate()
{
    // A frame nobody sees (no window, no UI test) is not begun and gets no windows: the keys
    // still act.
    const bool inFrame = ImGuiGlue::IsInFrame();
    if (inFrame)
    {
        qx::gizmo::BeginFrame();
        UpdateDragDropPayload();
    }
    // An inspector edit whose widget was not drawn again (window closed, editor hidden,
    // another object shown, frames no longer seen) is recorded now.
    InspectorUtils::FlushPendingFieldChange(false);
    if (inFrame)
        InspectorUtils::RestoreAbandonedPickDialog();

    for (EditorWindowInfo& info : editorWindows)
    {
        if (IsHotkey(info.hotkey))
            info.isEnabled = !info.isEnabled;
    }

    const bool shown = inFrame && ImGuiGlue::IsFrameShown();
    if (shown)
        DrawWindows(true);
    HandleEditingKeys();

    const Editor* editor = Editor::Get();
    if (!shown || (editor && !editor->IsEditorVisible()))
        return;

    DrawGameViews();

    const bool menuBar = ImGui::BeginMainMenuBar();
    if (menuBar && ImGui::BeginMenu("Windows", true))
    {
        for (EditorWindowInfo& info : editorWindows)
        {
            const std::string shortcut = info.hotkey.ToString();
            if (ImGui::MenuItem(info.name.c_str(), shortcut.c_str(), info.isEnabled, true))
                info.isEnabled = !info.isEnabled;
        }
        ImGui::EndMenu();
    }
    if (menuBar)
        DrawPlayButtons();
    // Windows are top-level ImGui windows of their own, also when begun inside the menu bar.
    DrawWindows(false);
    FrameSelection();
    ResetClickCycleWhenMouseMoved();
    DrawToolButtons(menuBar);
    DrawSelectedObjectGizmos();
    if (menuBar)
        ImGui::EndMainMenuBar();
}

void EditorUIImpl::DrawSelectedObjectGizmos()
{
    const Editor* editor = Editor::Get();
    const auto go = editor ? std::dynamic_pointer_cast<GameObject>(editor->GetSelectedObject()) : nullptr;
    if (go && go->GetScene() && IsDrawGizmos(go->GetScene()))
        DrawGizmosSelected(go);
}

void EditorUIImpl::UpdateDragDropPayload()
{
    DragDropPayload* payload = DragDropPayload::GetStaticPtr();
    // An object stays referenced only while it is being dragged.
    if (!DragDropPayload::GetFromImgui())
        payload->Clear();
    // A file dragged onto the window from outside: its path is known only once it is dropped,
    // and ImGui holds a pointer to the record, so the target of the drop frame reads it. The
    // drop frame carries the drag too: some platforms begin and finish a drop in one frame.
    const bool dropped = Input::IsDragNDroppingFinished();
    if ((Input::IsDragNDropping() || dropped) && ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceExtern))
    {
        payload->SetExternal("???");
        DragDropPayload::SetToImgui(payload);
        ImGui::EndDragDropSource();
    }
    if (dropped)
        payload->SetExternal(Input::GetDragNDroppedFilePath());
}

