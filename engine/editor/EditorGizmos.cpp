// The debug drawing of the selected game object: the ranges of its point and spot lights, its
// cameras' frustums, its components' own gizmos and, for an object without light gizmos, its
// bounding box and sphere as the debug-draw flags ask.

#include "editor/EditorPicking.h"
#include "editor/EditorUIImpl.h"

#include "lighting/Light.h"
#include "math/Color.h"
#include "math/Sphere.h"
#include "render/Camera.h"
#include "render/Dbg.h"
#include "render/Graphics.h"
#include "scene/GameObject.h"
#include "scene/Transform.h"

#include <cmath>
#include <numbers>

namespace
{
constexpr Color kOpaqueWhite(1.0f, 1.0f, 1.0f, 1.0f);
constexpr Color kFaintWhite(1.0f, 1.0f, 1.0f, 0.1f);

/// The three cones of a spot light: its outer range faint, its inner cone and inner range opaque.
void DrawSpotLight(const SpotLight& light, const Transform& transform)
{
    // Column 3 of the matrix holds the translation, the light's position, and column 2 its local z
    // axis, the direction the cones open in.
    const qx::Matrix4& matrix = transform.GetMatrix();
    const qx::Vector3 position = matrix.GetColumn(3).xyz();
    const qx::Vector3 forward = matrix.GetColumn(2).xyz();
    constexpr float kToRadians = std::numbers::pi_v<float> / 180.0f;
    // The light's angles are full apex angles in degrees, while the cone maths needs the half
    // angle in radians: an outerAngle of 60 gives 30 degrees, about 0.524.
    const float outerHalf = light.outerAngle * 0.5f * kToRadians;
    const float innerHalf = light.innerAngle * 0.5f * kToRadians;
    // The range is the cone's slant length, not its height, so the rim lies at that distance from
    // the light: radius 10 with a half angle of 30 degrees gives an axis of 8.66 and a base radius
    // of 5.
    Dbg::DrawCone(position, position + forward * (light.radius * std::cos(outerHalf)), light.radius * std::sin(outerHalf))
        .SetColor(kFaintWhite);
    Dbg::DrawCone(position, position + forward * (light.radius * std::cos(innerHalf)), light.radius * std::sin(innerHalf))
        .SetColor(kOpaqueWhite);
    Dbg::DrawCone(position, position + forward * (light.innerRadius * std::cos(outerHalf)),
                  light.innerRadius * std::sin(outerHalf))
        .SetColor(kOpaqueWhite);
}
} // namespace

void EditorUIImpl::DrawGizmosSelected(std::shared_ptr<GameObject> go)
{
    const std::shared_ptr<Scene> scene = go ? go->GetScene() : nullptr;
    if (!scene)
        return;
    Dbg::SetCurrentScene(scene);

    bool lightDrawn = false;
    if (const std::shared_ptr<Transform> transform = go->GetComponent<Transform>())
    {
        for (const std::shared_ptr<Component>& component : go->GetComponents())
        {
            // A null component fails all three casts and is passed over, so this loop needs no
            // null check, unlike the OnDrawGizmos loop below.
            if (const auto point = std::dynamic_pointer_cast<PointLight>(component))
            {
                const qx::Vector3 position = transform->GetPosition();
                Dbg::Draw(position, point->innerRadius).SetColor(kOpaqueWhite);
                Dbg::Draw(position, point->radius).SetColor(kFaintWhite);
                lightDrawn = true;
            }
            else if (const auto spot = std::dynamic_pointer_cast<SpotLight>(component))
            {
                DrawSpotLight(*spot, *transform);
                lightDrawn = true;
            }
            else if (const auto camera = std::dynamic_pointer_cast<Camera>(component))
            {
                // Runs before GetFrustum so that the camera has been given the current screen size
                // when its frustum is read.
                camera->OnBeforeRender(Graphics::GetScreenSize());
                Dbg::Draw(camera->GetFrustum());
            }
        }
    }

    // Outside the Transform check, so components of an object without a transform draw their
    // gizmos too.
    if (const std::shared_ptr<GameObject> owner = GetGameObject(go); owner && owner->GetScene())
        for (const std::shared_ptr<Component>& component : owner->GetComponents())
            if (component)
                component->OnDrawGizmos();

    // Only point and spot lights set this; an object with just a camera still gets its bounds.
    if (lightDrawn)
        return;
    if (IsDebugDrawEnabled(scene, DebugDrawOptions::BoundingBoxes))
        if (const std::optional<OBB> box = GetOBB(go, true))
            Dbg::Draw(*box);
    // The flag is tested first, so the hierarchy is not walked for nothing. An object with a
    // transform but no bounds yields a zero-radius sphere at its position.
    Sphere sphere;
    if (IsDebugDrawEnabled(scene, DebugDrawOptions::BoundingSpheres) && GetSphere(sphere, go))
        Dbg::Draw(sphere);
}
