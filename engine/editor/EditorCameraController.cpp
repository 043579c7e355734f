// The editor's fly camera, the per-scene memory of its placement and the pointer calls of flying.

#include "editor/EditorCameraController.h"

#include "assets/AssetDatabase.h"
#include "core/TinyProfiler.h"
#include "editor/Editor.h"
#include "input/Input.h"
#include "render/Camera.h"
#include "render/Dbg.h"
#include "scene/GameObject.h"
#include "scene/Scene.h"
#include "scene/Time.h"
#include "scene/Transform.h"

#include <SDL_mouse.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

// Turns held keys and mouse motion into camera movement, once per render update. Each update first
// checks that the scene is being edited or the editor is paused, then places a new camera once,
// then decides from the input whether flight starts, goes on or ends. Flight start and end are a
// pair: the first saves the pointer position and captures the pointer, the second releases it and
// puts it back, with isMouseHidden as the shared state between them. Every flown frame also stores
// the resulting matrix under the scene's asset path, from which a later controller for the same
// scene can take its placement.
REFLECT_BEGIN(EditorCameraSystem)
REFLECT_END()

REFLECT_BEGIN(EditorCameraController)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_CLASS_ATTRIBUTE(ExecuteInEditModeAttribute());
REFLECT_END()

static SystemRegistrator<EditorCameraSystem> editorCameraSystemRegistrator("EditorCameraSystem");

namespace
{
/// SDL2's pointer calls.
class SdlFlyMouse final : public IEditorFlyMouse
{
public:
    void SetRelativeMouseMode(bool enabled) override { SDL_SetRelativeMouseMode(enabled ? SDL_TRUE : SDL_FALSE); }
    void GetGlobalMouseState(int& outX, int& outY) override { SDL_GetGlobalMouseState(&outX, &outY); }
    void WarpMouseGlobal(int x, int y) override { SDL_WarpMouseGlobal(x, y); }
};

SdlFlyMouse g_sdlFlyMouse;
IEditorFlyMouse* g_flyMouse = nullptr;

/// The asset file path of scene; empty without a database or an asset.
std::string_view AssetPathOf(const std::shared_ptr<Scene>& scene)
{
    const AssetDatabase* database = AssetDatabase::Get();
    return database && scene ? database->GetAssetFilePath(scene) : std::string_view();
}

constexpr float kDegreesToRadians = 3.14159265358979323846f / 180.0f;
} // namespace

// Keeps only the raw pointer, so the caller owns mouse and must install null or another one before
// destroying it.
void EditorFlyMouse::Set(IEditorFlyMouse* mouse)
{
    g_flyMouse = mouse;
}

IEditorFlyMouse& EditorFlyMouse::Get()
{
    return g_flyMouse ? *g_flyMouse : g_sdlFlyMouse;
}

std::optional<qx::Matrix4> EditorCameraSystem::TryGet(const std::shared_ptr<Scene>& scene) const
{
    const std::string_view path = AssetPathOf(scene);
    // Without this check, scenes that have no asset would all share the empty key.
    if (path.empty())
        return std::nullopt;
    const auto found = knownEditorCameraPos.find(std::string(path));
    if (found == knownEditorCameraPos.end())
        return std::nullopt;
    return found->second;
}

void EditorCameraSystem::Set(const std::shared_ptr<Scene>& scene, const qx::Matrix4& matrix)
{
    const std::string_view path = AssetPathOf(scene);
    if (!path.empty())
        knownEditorCameraPos[std::string(path)] = matrix;
}

// Covers destruction in mid-flight; after OnDisable has run, the call returns at once.
EditorCameraController::~EditorCameraController()
{
    StopFlying();
}

void EditorCameraController::OnEnable()
{
    // Runs a whole update, so a scene that is not active yet gets its placement in the first
    // update that finds it active.
    RenderUpdate();
}

void EditorCameraController::OnDisable()
{
    StopFlying();
}

float EditorCameraController::GetSpeedMultiplier() const
{
    // The steps are geometric: with the defaults one step is 20^(1/10), about 1.35, so step 0
    // gives 1, step 10 gives 20 and step -10 gives 0.05. maxSpeedMultiplierLn is a divisor and
    // must not be 0.
    const float base = std::pow(maxSpeedMultiplier, 1.0f / float(maxSpeedMultiplierLn));
    return std::pow(base, float(speedMultiplierLn));
}

const char* EditorCameraController::SpeedText()
{
    // An empty buffer means nothing was formatted yet, whatever values the cached fields start
    // with.
    if (m_speedText[0] == '\0' || m_speedTextLn != speedMultiplierLn || m_speedTextMaxLn != maxSpeedMultiplierLn ||
        m_speedTextMax != maxSpeedMultiplier)
    {
        std::snprintf(m_speedText, sizeof(m_speedText), "CameraSpeed x%.2f", GetSpeedMultiplier());
        m_speedTextLn = speedMultiplierLn;
        m_speedTextMaxLn = maxSpeedMultiplierLn;
        m_speedTextMax = maxSpeedMultiplier;
    }
    return m_speedText;
}

void EditorCameraController::RenderUpdate()
{
    QX_PROFILE_FUNCTION();
    const std::shared_ptr<GameObject> go = gameObject();
    const std::shared_ptr<Scene> scene = go ? go->GetScene() : nullptr;
    const std::shared_ptr<Transform> transform = go ? go->transform() : nullptr;
    const Editor* editor = Editor::Get();
    const bool active = scene && transform && (scene->IsInEditMode() || (editor && editor->m_isPaused));
    if (!active)
    {
        // Leaving edit mode or the pause mid-flight must not leave the pointer captured.
        StopFlying();
        return;
    }

    // Shows the speed for two seconds' worth of fixed ticks after a change, for example 100 ticks
    // at 50 per second. The clamp keeps a negative rate from becoming a huge unsigned limit.
    if (Time::updatesCount() - lastSpeedChangeUpdatesCount < uint64_t(2 * std::max(Time::updatesPerSecond(), 0)))
        Dbg::Text(SpeedText());

    if (!initedCameraTransform)
        InitCameraTransform(scene);

    const bool leftCtrl = Input::GetKey(SDL_SCANCODE_LCTRL);
    // Z counts only without left Ctrl, so Ctrl+Z does not start a flight.
    const bool pressed = (Input::GetKeyDown(SDL_SCANCODE_Z) && !leftCtrl) || Input::GetMouseButtonDown(1);
    bool flying = false;
    // Starting takes a fresh press over this scene's view; once the pointer is captured, holding
    // is enough and hovering no longer matters.
    if (!isMouseHidden)
        flying = pressed && editor && editor->IsRectForSceneHovered(scene);
    else
        flying = pressed || (Input::GetKey(SDL_SCANCODE_Z) && !leftCtrl) || Input::GetMouseButton(1);
    if (!flying)
    {
        StopFlying();
        return;
    }

    const float wheel = Input::GetMouseScrollY();
    if (wheel != 0.0f)
    {
        // The cast drops fractions: a wheel value of 0.5 changes no step but still brings the
        // speed text up.
        speedMultiplierLn = std::clamp(speedMultiplierLn + int32_t(wheel), minSpeedMultiplierLn, maxSpeedMultiplierLn);
        lastSpeedChangeUpdatesCount = Time::updatesCount();
    }

    // Only on the first frame of a flight, as a second call would overwrite the saved pointer
    // position.
    if (!isMouseHidden)
        StartFlying(scene);

    // Real time: the camera flies alike while paused and under any time scale.
    const float dt = float(Time::unscaledRenderDeltaTime());
    const qx::Matrix4 matrix = transform->GetMatrix();
    // At the default step 1 this is 1.35 * 5, about 6.7 units per second, or about 20 with left
    // Ctrl.
    const float speed = GetSpeedMultiplier() * baseSpeed * (leftCtrl ? 3.0f : 1.0f);
    // The axes are summed as they are: diagonal flight is faster.
    qx::Vector3 direction(0.0f, 0.0f, 0.0f);
    if (Input::GetKey(SDL_SCANCODE_W))
        direction = direction + matrix.GetColumn(2).xyz();
    if (Input::GetKey(SDL_SCANCODE_S))
        direction = direction - matrix.GetColumn(2).xyz();
    if (Input::GetKey(SDL_SCANCODE_D))
        direction = direction + matrix.GetColumn(0).xyz();
    if (Input::GetKey(SDL_SCANCODE_A))
        direction = direction - matrix.GetColumn(0).xyz();
    transform->SetPosition(transform->GetPosition() + direction * (speed * dt));

    const qx::Vector2 mouseDelta = Input::GetMouseDeltaPosition();
    // Yaw turns about the world's Y axis and pitch about the camera's own X axis, which keeps roll
    // from building up. With dt 0.016 and a delta of 10, the angle is 1.6 degrees.
    const qx::Quaternion yaw = qx::Quaternion::FromAngleAxis(dt * 10.0f * mouseDelta.x * kDegreesToRadians, qx::Vector3(0.0f, 1.0f, 0.0f));
    const qx::Quaternion pitch = qx::Quaternion::FromAngleAxis(dt * 10.0f * mouseDelta.y * kDegreesToRadians, matrix.GetColumn(0).xyz());
    qx::Quaternion rotation = yaw * pitch * transform->GetRotation();
    // Rounding errors would otherwise add up, since each frame multiplies onto the last rotation.
    rotation.Normalize();
    transform->SetRotation(rotation);
    transform->SetTeleportedFlag();

    // Read again because the matrix above predates this frame's move and turn.
    editorTransformMatrix = transform->GetMatrix();
    if (EditorCameraSystem* cameras = EditorCameraSystem::Get())
        cameras->Set(scene, editorTransformMatrix);
}

void EditorCameraController::InitCameraTransform(const std::shared_ptr<Scene>& scene)
{
    // Set before any early return, so a scene without another camera is not searched again every
    // frame.
    initedCameraTransform = true;
    const std::shared_ptr<GameObject> go = gameObject();
    const EditorCameraSystem* cameras = EditorCameraSystem::Get();
    const std::optional<qx::Matrix4> remembered = cameras ? cameras->TryGet(scene) : std::nullopt;
    const std::shared_ptr<Camera> own = go->GetComponent<Camera>();
    const auto other = std::find_if(scene->cameras.begin(), scene->cameras.end(),
                                    [&own](const Camera* camera) { return camera && camera != own.get(); });
    // With no other camera the template's placement stays, remembered or not.
    if (other == scene->cameras.end())
        return;
    // The view settings are taken over even when copyPos is false, which only holds back the
    // placement.
    if (own)
    {
        own->fov = (*other)->fov;
        own->clearColor = (*other)->GetClearColor();
    }
    if (!copyPos)
        return;
    const std::shared_ptr<GameObject> otherObject = (*other)->gameObject();
    const std::shared_ptr<Transform> otherTransform = otherObject ? otherObject->transform() : nullptr;
    if (remembered)
        editorTransformMatrix = *remembered;
    else if (otherTransform)
        editorTransformMatrix = otherTransform->GetMatrix();
    else
        return;
    go->transform()->SetMatrix(editorTransformMatrix);
}

void EditorCameraController::StartFlying(const std::shared_ptr<Scene>& scene)
{
    isMouseHidden = true;
    IEditorFlyMouse& mouse = EditorFlyMouse::Get();
    int x = 0;
    int y = 0;
    // Must come before the capture, while the pointer is still where the user left it.
    mouse.GetGlobalMouseState(x, y);
    mouseXBeforeHide = float(x);
    mouseYBeforeHide = float(y);
    mouse.SetRelativeMouseMode(true);
    if (ImGui::GetCurrentContext())
    {
        const Editor* editor = Editor::Get();
        const std::string window = editor ? editor->GetSceneImguiWindowName(scene) : std::string();
        if (!window.empty())
            ImGui::SetWindowFocus(window.c_str());
        ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NoMouse;
    }
}

void EditorCameraController::StopFlying()
{
    // Idle updates come through here every frame; without this check they would keep warping the
    // pointer to the saved position.
    if (!isMouseHidden)
        return;
    isMouseHidden = false;
    IEditorFlyMouse& mouse = EditorFlyMouse::Get();
    mouse.SetRelativeMouseMode(false);
    // Comes after the release, so that the saved position is the one the pointer ends up at.
    mouse.WarpMouseGlobal(int(mouseXBeforeHide), int(mouseYBeforeHide));
    if (ImGui::GetCurrentContext())
        ImGui::GetIO().ConfigFlags &= ~ImGuiConfigFlags_NoMouse;
}
