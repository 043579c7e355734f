#pragma once
// Editor cameras. Every scene the editor shows gets a hidden camera object tagged
// "EditorCamera" (Transform, Camera, EditorCameraController) that the user flies through the
// scene: hold the right mouse button, or Z, over the scene's view; W, A, S, D move, the mouse
// looks, the wheel changes the speed in steps, left Ctrl triples it. While flying the system
// pointer is captured (relative mouse mode) and ImGui ignores the mouse; when flying stops the
// pointer is put back where flying began. The controller works in edit-mode scenes and, in
// play mode, while the editor is paused; it stops flying the moment it is not active, disabled
// or destroyed, so the pointer is never left captured.
//
// EditorCameraSystem ("EditorCameraSystem", order 0) remembers the last flown placement per
// scene asset for the run, so a mode switch (which reloads the scene) keeps the view: a new
// editor camera takes the remembered placement, else the placement of the scene's first other
// camera, in its first render update.
//
// The pointer calls go through EditorFlyMouse, which headless tests replace:
//
//     editor_tests::FakeFlyMouse mouse;   // installs itself with EditorFlyMouse::Set
//     ... frames with the right button held ...
//     CHECK(mouse.relative);

#include "core/System.h"
#include "math/Matrix4.h"
#include "reflection/Reflection.h"
#include "scene/Component.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

class Scene;

/// The system pointer as flying needs it (SDL2: relative mode is global, not per window).
class IEditorFlyMouse
{
public:
    virtual ~IEditorFlyMouse() = default;
    /// Captures the pointer (relative mode) or releases it.
    virtual void SetRelativeMouseMode(bool enabled) = 0;
    /// The pointer's position on the desktop.
    virtual void GetGlobalMouseState(int& outX, int& outY) = 0;
    /// Moves the pointer to a desktop position.
    virtual void WarpMouseGlobal(int x, int y) = 0;
};

namespace EditorFlyMouse
{
/// Installs mouse (null: SDL's own pointer calls again).
void Set(IEditorFlyMouse* mouse);
/// The installed pointer calls; SDL's own without one.
IEditorFlyMouse& Get();
} // namespace EditorFlyMouse

class EditorCameraSystem : public System<EditorCameraSystem>
{
    REFLECTED_CLASS(EditorCameraSystem, SystemBase)

public:
    static constexpr int32_t updateOrder = 0;

    /// The placement remembered for scene's asset; empty for a scene without an asset path.
    std::optional<qx::Matrix4> TryGet(const std::shared_ptr<Scene>& scene) const;
    /// Remembers matrix for scene's asset; nothing for a scene without an asset path.
    void Set(const std::shared_ptr<Scene>& scene, const qx::Matrix4& matrix);

    /// The last editor-camera matrix per scene asset file path.
    std::unordered_map<std::string, qx::Matrix4> knownEditorCameraPos;
};

class EditorCameraController : public Component
{
    REFLECTED_CLASS(EditorCameraController, Component)

public:
    ~EditorCameraController() override;

    /// Places the camera at once, so it is right for its first frame.
    void OnEnable() override;
    /// Stops flying.
    void OnDisable() override;
    /// The flying controller, once per render tick.
    void RenderUpdate() override;

    /// The speed multiplier of the current step: maxSpeedMultiplier at the highest step, its
    /// inverse at the lowest.
    float GetSpeedMultiplier() const;
    /// True while the pointer is captured for flying.
    bool IsFlying() const { return isMouseHidden; }

    /// The first active render update takes over a placement.
    bool copyPos = true;
    /// The camera's last placement, as remembered by EditorCameraSystem.
    qx::Matrix4 editorTransformMatrix = qx::Matrix4::Identity();
    /// Units per second at multiplier 1.
    float baseSpeed = 5.0f;
    int32_t speedMultiplierLn = 1;
    int32_t maxSpeedMultiplierLn = 10;
    int32_t minSpeedMultiplierLn = -10;
    /// The fixed-tick count at the last speed change.
    uint64_t lastSpeedChangeUpdatesCount = 0;
    float maxSpeedMultiplier = 20.0f;
    bool isMouseHidden = false;
    float mouseXBeforeHide = 0.0f;
    float mouseYBeforeHide = 0.0f;
    bool initedCameraTransform = false;

private:
    /// Takes the remembered placement or the scene's other camera's, once.
    void InitCameraTransform(const std::shared_ptr<Scene>& scene);
    /// Captures the pointer and hides it from ImGui.
    void StartFlying(const std::shared_ptr<Scene>& scene);
    /// Releases the pointer where flying began and gives ImGui the mouse back; nothing while
    /// not flying.
    void StopFlying();
    /// The speed text of the current step, formatted again only when the step or its range changes.
    const char* SpeedText();

    char m_speedText[48] = {};
    int32_t m_speedTextLn = 0;
    int32_t m_speedTextMaxLn = 0;
    float m_speedTextMax = -1.0f;
};
