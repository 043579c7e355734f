#pragma once
// Cameras. Camera is the scene component a view is drawn through: its view follows its game
// object's transform (never its scale), its projection comes from the field of view, the
// clip planes and the aspect of the view being drawn. A scene lists its enabled cameras, and
// Camera::GetMain picks the one that draws the game view, honouring the editor's choice
// between the game camera and its own fly camera (tagged "EditorCamera"). WorldPointToScreen
// and ScreenPointToRay convert between world space and window pixels of the game view
// through the last prepared view (render-time callers); FixedWorldPointToScreen and
// FixedScreenPointToRay do the same through the view of the camera's current transform and
// the game view's aspect, so that fixed-tick code aims alike headless, under any frame rate
// and in a replay.
//
// ManualCamera is a plain camera whose owner writes the matrices and the clear colour
// (the main view, light views, probes, previews):
//
//     auto camera = std::make_shared<ManualCamera>();
//     camera->viewMatrix = view;
//     camera->projectionMatrix = projection;
//     camera->OnBeforeRender(size);

#include "math/Ray.h"
#include "math/Vector2.h"
#include "reflection/Reflection.h"
#include "render/ICamera.h"
#include "scene/Component.h"

#include <cstdint>
#include <memory>

class Scene;

/// How a camera's fov is measured.
enum class CameraFovType : int32_t
{
    Vertical = 0,   ///< The vertical angle.
    Horizontal = 1, ///< The horizontal angle.
    AspectMax = 2,  ///< The angle across the longer side of the view.
    AspectMin = 3,  ///< The angle across the shorter side of the view.
    Count = 4
};
REFLECT_ENUM(CameraFovType, "CameraFovType", Vertical, Horizontal, AspectMax, AspectMin)

class Camera : public Component, public ICamera
{
    REFLECTED_CLASS(Camera, Component)

public:
    /// The tag of the editor's own camera object.
    static constexpr const char* editorCameraTag = "EditorCamera";

    /// The camera drawing the game view of scene: the first listed camera that is an editor
    /// camera exactly when the scene is edited or the editor renders with its own camera,
    /// else the first camera; null for a null scene or one without cameras.
    static std::shared_ptr<Camera> GetMain(const std::shared_ptr<Scene>& scene);
    /// The first listed camera that is not an editor camera, else the first; null without any.
    static std::shared_ptr<Camera> GetMainNonEditor(const std::shared_ptr<Scene>& scene);

    /// Joins its scene's camera list.
    void OnEnable() override;
    /// Leaves its scene's camera list; the others keep their order.
    void OnDisable() override;

    Color GetClearColor() const override { return clearColor; }
    const qx::Matrix4& GetViewMatrix() const override { return viewMatrix; }
    const qx::Matrix4& GetProjectionMatrix() const override { return projectionMatrix; }
    /// Builds the scale-free view from the interpolated render matrix and the projection for
    /// viewSize, then prepares the derived state.
    void OnBeforeRender(const qx::Vector2Int& viewSize) override;

    /// The window pixel of a world point in the game view (y grows downwards).
    qx::Vector2 WorldPointToScreen(const qx::Vector3& point) const;
    /// The world ray from the camera through a window pixel of the game view; the camera's
    /// forward ray while the game view is empty or no view has been prepared.
    Ray ScreenPointToRay(const qx::Vector2& screenPoint) const;
    /// WorldPointToScreen through the view of the current transform and the game view's aspect.
    qx::Vector2 FixedWorldPointToScreen(const qx::Vector3& point) const;
    /// ScreenPointToRay through the view of the current transform and the game view's aspect.
    Ray FixedScreenPointToRay(const qx::Vector2& screenPoint) const;

    /// The vertical field of view in degrees for a view of the given aspect (width / height).
    float GetVerticalFov(float aspect) const;
    /// True when the camera's game object carries the editor camera tag.
    bool IsEditorCamera() const;

    CameraFovType fovType = CameraFovType::Vertical;
    Color clearColor = Color(0.0f, 0.0f, 0.0f, 1.0f);
    /// Field of view in degrees.
    float fov = 60.0f;
    float nearPlane = 0.1f;
    float farPlane = 100.0f;
    qx::Matrix4 viewMatrix = qx::Matrix4::Zero();
    qx::Matrix4 projectionMatrix = qx::Matrix4::Zero();

private:
    /// The projection of the camera's settings for a view of viewSize.
    qx::Matrix4 ProjectionFor(const qx::Vector2Int& viewSize) const;
    /// Projection times view of the current transform, for the game view's aspect.
    qx::Matrix4 CurrentViewProjection() const;
    qx::Vector2 WorldPointToScreenThrough(const qx::Matrix4& viewProjection, const qx::Vector3& point) const;
    Ray ScreenPointToRayThrough(const qx::Matrix4& viewProjection, const qx::Vector2& screenPoint) const;
};

/// A camera whose matrices and clear colour its owner writes.
class ManualCamera : public ICamera
{
public:
    Color GetClearColor() const override { return color; }
    const qx::Matrix4& GetViewMatrix() const override { return viewMatrix; }
    const qx::Matrix4& GetProjectionMatrix() const override { return projectionMatrix; }

    Color color = Color(0.0f, 0.0f, 0.0f, 1.0f);
    qx::Matrix4 viewMatrix = qx::Matrix4::Zero();
    qx::Matrix4 projectionMatrix = qx::Matrix4::Zero();
};
