// Cameras: the derived state of a prepared view, clip planes, levels of detail by screen
// coverage, the main-camera choice, the scene component's view and projection and its screen
// conversions.

#include "render/Camera.h"

#include "core/TinyProfiler.h"
#include "render/EditorCameraType.h"
#include "render/GameplayRenderData.h"
#include "render/RenderEvents.h"
#include "scene/GameObject.h"
#include "scene/Scene.h"
#include "scene/Time.h"
#include "scene/Transform.h"
#include "serialization/DbgVars.h"

#include <gfx/gfx.h>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

// Turns a camera's transform and lens settings into view and projection matrices, then answers
// questions from them: clip planes, visibility, level of detail, and conversion between world
// points and pixels. Camera::OnBeforeRender fills the two matrices and hands over to
// ICamera::OnBeforeRender, which derives the combined matrix, frustum and position that the
// culling and non-Fixed conversions read. Those answers therefore date from the last prepared
// view. The Fixed conversions build a fresh matrix from the current transform instead. Enabled
// cameras sit as raw pointers in their scene's list, which the main-camera lookups search in
// order.
REGISTER_REFLECTED_TYPE(CameraFovType)

namespace
{
constexpr float kPi = 3.1415927f;

/// a / b, or 0 when b is zero (an unset projection has no clip planes).
float DivideOrZero(float a, float b)
{
    return b != 0.0f ? a / b : 0.0f;
}

bool IsFinite(const qx::Vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Removes every occurrence of the item and keeps the order of the rest, which matters because the
// camera lookups take the first match.
template <class T>
void Leave(std::vector<T*>& list, T* item)
{
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}
} // namespace

// --- ICamera --------------------------------------------------------------------------

void ICamera::OnBeforeRender(const qx::Vector2Int& viewSize)
{
    QX_PROFILE_FUNCTION();
    (void)viewSize;
    // The view is applied first and the projection second, so both getters must already return
    // this view's matrices.
    viewProjectionMatrix = GetProjectionMatrix() * GetViewMatrix();
    frustum.SetFromViewProjection(viewProjectionMatrix);
    const qx::Matrix4 cameraToWorld = GetViewMatrix().Inverse();
    // The translation of the inverted view is the eye position. Taking it from the view keeps it
    // consistent with the frustum, whatever kind of camera supplied the matrix.
    cameraPos = cameraToWorld.GetColumn(3).xyz();
    // Raised last, so listeners see the matrix, frustum and position of this view and not those of
    // the previous one.
    if (RenderEvents* events = RenderEvents::Get())
        events->onBeforeCameraRender.Invoke(*this);
}

namespace
{
/// True for a projection without perspective divide (w stays 1): depth is p(2, 2) z + p(2, 3).
bool IsOrthographic(const qx::Matrix4& p)
{
    // An all-zero matrix fails the second test and takes the perspective path, where DivideOrZero
    // turns its planes into 0.
    return p(3, 2) == 0.0f && p(3, 3) != 0.0f;
}
} // namespace

float ICamera::GetNearPlane() const
{
    const qx::Matrix4& p = GetProjectionMatrix();
    const bool homogeneousDepth = gfx::getCaps()->homogeneousDepth;
    // Solves p(2, 2) z + p(2, 3) = near depth for z; the near depth is -1 with homogeneous depth
    // and 0 otherwise.
    if (IsOrthographic(p))
        return DivideOrZero((homogeneousDepth ? -1.0f : 0.0f) - p(2, 3), p(2, 2));
    if (homogeneousDepth)
        return DivideOrZero(-p(2, 3), p(2, 2) + 1.0f);
    // In perspective, w equals z, so depth is p(2, 2) + p(2, 3) / z. With near 1, far 3 and a 0 to
    // 1 depth range, the terms are 1.5 and -1.5: this gives 1.5 / 1.5 = 1, and GetFarPlane gives
    // -1.5 / (1 - 1.5) = 3.
    return DivideOrZero(-p(2, 3), p(2, 2));
}

float ICamera::GetFarPlane() const
{
    const qx::Matrix4& p = GetProjectionMatrix();
    // The far depth is 1 in both depth conventions, so unlike the near plane this case needs no
    // switch.
    if (IsOrthographic(p))
        return DivideOrZero(1.0f - p(2, 3), p(2, 2));
    if (gfx::getCaps()->homogeneousDepth)
        return DivideOrZero(-p(2, 3), p(2, 2) - 1.0f);
    return DivideOrZero(p(2, 3), 1.0f - p(2, 2));
}

// outLod is written only when the result is true; a culled sphere leaves the caller's value
// untouched. Both the frustum and cameraPos come from the last OnBeforeRender.
bool ICamera::IsVisible(const Sphere& sphere, int* outLod, bool skipFrustumCheck) const
{
    if (!skipFrustumCheck && !frustum.IsOverlapingSphere(sphere))
        return false;
    if (outLod)
        *outLod = CalcLod(sphere, cameraPos, 1.0f);
    return true;
}

bool ICamera::IsVisible(const AABB& box) const
{
    return frustum.IsOverlappingAABB(box);
}

float ICamera::CalcSphereCoverage(float distanceFromCameraSqr, float radius)
{
    // π·r² / |d − r²| · s². At d = r² the camera is on the sphere (0/0 for a zero sphere at
    // the camera): it then covers the whole screen, and no NaN reaches a LOD.
    const float radiusSqr = radius * radius;
    // The absolute value keeps coverage positive when the camera is inside the sphere. With
    // squared distance 100, radius 1 and scale 1, coverage is π / 99, about 0.032.
    const float denominator = std::fabs(distanceFromCameraSqr - radiusSqr);
    // Written as a negated comparison so that a NaN distance or radius also ends here.
    if (!(denominator > 0.0f))
        return 1.0f;
    const float scale = dbg_meshLodScreenSizeScale;
    const float coverage = kPi * radiusSqr / denominator * scale * scale;
    // An infinite radius makes the quotient infinity over infinity, which is NaN.
    return std::isnan(coverage) ? 1.0f : coverage;
}

float ICamera::GetSphereScreenCoverage(float distanceFromCameraSqr, float radius)
{
    if (!dbg_lodUseScreenCoverage)
        return 1.0f;
    return CalcSphereCoverage(distanceFromCameraSqr, radius);
}

float ICamera::ScreenCoverageToMeshLodFloat(float coverage)
{
    // LOD n covers the span from breakpoints[n] down to breakpoints[n + 1], so the values have to
    // descend.
    static constexpr float breakpoints[kMaxLod + 1] = {1.0f, lod0Coverage, lod1Coverage, lod2Coverage, lod3Coverage, lod4Coverage};
    if (std::isnan(coverage))
        coverage = 1.0f;
    // Used when coverage is at or below the last breakpoint. The fraction t still matters here: a
    // negative dbg_meshLodOffset can bring the sum back under kMaxLod.
    int base = kMaxLod;
    float t = (lod4Coverage - coverage) / lod4Coverage;
    for (int n = 0; n < kMaxLod; ++n)
    {
        if (coverage > breakpoints[n + 1])
        {
            base = n;
            // The fraction runs from 0 at the upper breakpoint to 1 at the lower one, so halfway
            // through the span of LOD 1 gives 1.5. Coverage above 1 gives a negative fraction,
            // which the clamp below turns into 0.
            t = (breakpoints[n] - coverage) / (breakpoints[n] - breakpoints[n + 1]);
            break;
        }
    }
    t = std::clamp(t, 0.0f, 1.0f);
    const float lod = dbg_meshLodOffset + static_cast<float>(base) + t;
    // NaN-safe: a NaN offset gives LOD 0.
    return lod > 0.0f ? std::min(lod, static_cast<float>(kMaxLod)) : 0.0f;
}

int ICamera::ScreenCoverageToMeshLod(float coverage)
{
    return std::min(static_cast<int>(ScreenCoverageToMeshLodFloat(coverage)), kMaxLod);
}

int ICamera::CalcLod(const Sphere& sphere, const qx::Vector3& cameraPosition, float meshCoverage, float* outLodFloat)
{
    float coverage = 1.0f;
    if (dbg_lodUseScreenCoverage)
        coverage = CalcSphereCoverage((sphere.pos - cameraPosition).LengthSquared(), sphere.radius) * meshCoverage;
    const float lodFloat = ScreenCoverageToMeshLodFloat(coverage);
    if (outLodFloat)
        *outLodFloat = lodFloat;
    // The cast drops the fraction, so 2.9 still selects LOD 2; outLodFloat keeps the fraction for
    // the caller.
    return std::min(static_cast<int>(lodFloat), kMaxLod);
}

// --- Camera ---------------------------------------------------------------------------

std::shared_ptr<Camera> Camera::GetMain(const std::shared_ptr<Scene>& scene)
{
    if (!scene || scene->cameras.empty())
        return nullptr;
    const bool wantEditor = scene->IsInEditMode() || InGameCameraChoice::Get() == EditorCameraType::EditorCamera;
    for (Camera* camera : scene->cameras)
        if (camera && camera->IsEditorCamera() == wantEditor)
            return Component::ToShared(camera);
    // With no camera of the wanted kind, the first one is returned even though it is of the other
    // kind.
    return Component::ToShared(scene->cameras.front());
}

std::shared_ptr<Camera> Camera::GetMainNonEditor(const std::shared_ptr<Scene>& scene)
{
    if (!scene || scene->cameras.empty())
        return nullptr;
    for (Camera* camera : scene->cameras)
        if (camera && !camera->IsEditorCamera())
            return Component::ToShared(camera);
    return Component::ToShared(scene->cameras.front());
}

bool Camera::IsEditorCamera() const
{
    const std::shared_ptr<GameObject> owner = gameObject();
    return owner && owner->tag == std::string_view(editorCameraTag);
}

void Camera::OnEnable()
{
    const std::shared_ptr<GameObject> owner = gameObject();
    // The search stops a repeated enable from listing the camera twice. The list holds a raw
    // pointer, so OnDisable has to take it out before the camera dies.
    if (const std::shared_ptr<Scene> scene = owner ? owner->GetScene() : nullptr)
        if (std::find(scene->cameras.begin(), scene->cameras.end(), this) == scene->cameras.end())
            scene->cameras.push_back(this);
}

void Camera::OnDisable()
{
    const std::shared_ptr<GameObject> owner = gameObject();
    if (const std::shared_ptr<Scene> scene = owner ? owner->GetScene() : nullptr)
        Leave(scene->cameras, this);
}

float Camera::GetVerticalFov(float aspect) const
{
    // AspectMax applies fov to the longer side and AspectMin to the shorter one. At aspect 1 both
    // angles are equal, so neither needs converting.
    const bool fromHorizontal = fovType == CameraFovType::Horizontal || (fovType == CameraFovType::AspectMax && aspect > 1.0f) ||
                                (fovType == CameraFovType::AspectMin && aspect < 1.0f);
    if (!fromHorizontal)
        return fov;
    const float halfHorizontal = fov * 0.5f * kPi / 180.0f;
    // The tangent scales with the aspect, the angle does not. A horizontal 90 degrees at aspect 2
    // gives 2 · atan(1 / 2), about 53.1 degrees, not 45.
    return 2.0f * std::atan(std::tan(halfHorizontal) / aspect) * 180.0f / kPi;
}

namespace
{
/// The scale-free view of a camera placed by the world matrix world.
qx::Matrix4 ViewFromWorld(const qx::Matrix4& world)
{
    // The view never carries the object's scale; a zero scale leaves the rotation undefined,
    // which RotationOf rebuilds from the usable axes (or the identity) instead of dividing by 0.
    const qx::Vector3 position = world.GetColumn(3).xyz();
    qx::Quaternion rotation = Transform::RotationOf(world, world.ScaleVector3D());
    rotation.Normalize();
    // Inverts the camera's placement: an unrotated camera at (0, 0, -5) sees the world origin at
    // (0, 0, 5).
    return qx::Matrix4::Transform(position, rotation.ToMatrix(), qx::Vector3(1.0f, 1.0f, 1.0f)).Inverse();
}

/// The game view of the camera's scene; empty without one.
RectInt GameViewOf(const Camera& camera)
{
    const GameplayRenderData* data = SceneSystem<GameplayRenderData>::Get(&camera);
    return data ? data->GetWindowRect() : RectInt({0, 0}, {0, 0});
}
} // namespace

qx::Matrix4 Camera::ProjectionFor(const qx::Vector2Int& viewSize) const
{
    // An empty view (a minimised window) keeps a square aspect rather than a division by zero.
    const float aspect = viewSize.x > 0 && viewSize.y > 0 ? static_cast<float>(viewSize.x) / static_cast<float>(viewSize.y) : 1.0f;
    float projection[16];
    // The depth convention passed here must be the one GetNearPlane and GetFarPlane test, or they
    // would solve for the wrong depth.
    gfx::mtxProj(projection, GetVerticalFov(aspect), aspect, nearPlane, farPlane, gfx::getCaps()->homogeneousDepth,
                 gfx::Handedness::Left);
    return qx::Matrix4(projection);
}

void Camera::OnBeforeRender(const qx::Vector2Int& viewSize)
{
    QX_PROFILE_FUNCTION();
    const std::shared_ptr<GameObject> owner = gameObject();
    const std::shared_ptr<Transform> transform = owner ? owner->transform() : nullptr;
    // Rendering uses the interpolated transform, whereas CurrentViewProjection uses the
    // uninterpolated one, so the two can differ for a moving camera.
    const qx::Matrix4 render = transform ? transform->GetInterpolatedRenderMatrix(static_cast<float>(Time::getRenderInterpolationFactor()))
                                         : qx::Matrix4::Identity();
    viewMatrix = ViewFromWorld(render);
    projectionMatrix = ProjectionFor(viewSize);
    // Has to come after both matrices are set, because the base derives everything from them.
    ICamera::OnBeforeRender(viewSize);
}

// Stores nothing in the camera, so it can be called between renders without disturbing the
// prepared view. The aspect comes from the game view, not from the size last rendered.
qx::Matrix4 Camera::CurrentViewProjection() const
{
    const std::shared_ptr<GameObject> owner = gameObject();
    const std::shared_ptr<Transform> transform = owner ? owner->transform() : nullptr;
    const RectInt r = GameViewOf(*this);
    const qx::Matrix4 view = ViewFromWorld(transform ? transform->GetMatrix() : qx::Matrix4::Identity());
    return ProjectionFor({r.max.x - r.min.x, r.max.y - r.min.y}) * view;
}

qx::Vector2 Camera::WorldPointToScreen(const qx::Vector3& point) const
{
    return WorldPointToScreenThrough(viewProjectionMatrix, point);
}

Ray Camera::ScreenPointToRay(const qx::Vector2& screenPoint) const
{
    return ScreenPointToRayThrough(viewProjectionMatrix, screenPoint);
}

qx::Vector2 Camera::FixedWorldPointToScreen(const qx::Vector3& point) const
{
    return WorldPointToScreenThrough(CurrentViewProjection(), point);
}

Ray Camera::FixedScreenPointToRay(const qx::Vector2& screenPoint) const
{
    return ScreenPointToRayThrough(CurrentViewProjection(), screenPoint);
}

qx::Vector2 Camera::WorldPointToScreenThrough(const qx::Matrix4& viewProjection, const qx::Vector3& point) const
{
    const qx::Vector3 p = viewProjection * point;
    const RectInt r = GameViewOf(*this);
    // Maps -1..1 onto the game view and flips y, since pixels count downwards. In a view from x =
    // 100 to 900, p.x = 0 lands on 500; p.y = 1 lands on the top edge. Nothing is clamped, so
    // off-screen points give pixels outside the view.
    return qx::Vector2((p.x + 1.0f) * 0.5f * static_cast<float>(r.max.x - r.min.x) + static_cast<float>(r.min.x),
                       (1.0f - p.y) * 0.5f * static_cast<float>(r.max.y - r.min.y) + static_cast<float>(r.min.y));
}

Ray Camera::ScreenPointToRayThrough(const qx::Matrix4& viewProjection, const qx::Vector2& screenPoint) const
{
    const std::shared_ptr<GameObject> owner = gameObject();
    const std::shared_ptr<Transform> transform = owner ? owner->transform() : nullptr;
    const qx::Vector3 origin = transform ? transform->GetMatrix().GetColumn(3).xyz() : cameraPos;
    const qx::Vector3 forward = transform ? transform->GetRotation() * qx::Vector3(0.0f, 0.0f, 1.0f) : qx::Vector3(0.0f, 0.0f, 1.0f);

    const RectInt r = GameViewOf(*this);
    const float centreX = static_cast<float>(r.min.x + r.max.x) * 0.5f;
    const float centreY = static_cast<float>(r.min.y + r.max.y) * 0.5f;
    const float halfX = static_cast<float>(r.max.x - r.min.x) * 0.5f;
    const float halfY = static_cast<float>(r.max.y - r.min.y) * 0.5f;
    // No game view yet (before the first update): no pixel maps to a direction.
    if (halfX == 0.0f || halfY == 0.0f)
        return Ray(origin, forward);

    // Reverses the mapping of WorldPointToScreenThrough, with depth 1 for the far plane. In an 800
    // by 600 view at the origin, pixel (800, 0) becomes (1, 1, 1).
    const qx::Vector3 ndc((screenPoint.x - centreX) / halfX, -(screenPoint.y - centreY) / halfY, 1.0f);
    const qx::Vector3 farPoint = viewProjection.Inverse() * ndc;
    const qx::Vector3 dir = farPoint - origin;
    // A matrix without a usable inverse can yield infinities or NaN; the ray then falls back to
    // the forward direction.
    if (!IsFinite(dir))
        return Ray(origin, forward);
    return Ray(origin, dir);
}

REFLECT_BEGIN(Camera)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_CLASS_ATTRIBUTE(ExecuteInEditModeAttribute());
REFLECT_FIELD(clearColor);
REFLECT_FIELD(fov);
REFLECT_FIELD(fovType);
REFLECT_FIELD(nearPlane);
REFLECT_FIELD(farPlane);
{
    // layerMask belongs to the ICamera base, which is not the first base: its offset in a
    // Camera is measured on an instance rather than taken from the member pointer.
    const Camera sample;
    const size_t offset = static_cast<size_t>(reinterpret_cast<const char*>(&sample.layerMask) - reinterpret_cast<const char*>(&sample));
    // Static, so the node outlives this block, unlike the sample used for measuring.
    static ::qx::reflection::FieldNode layerMaskNode;
    ReflectUtils::AddField(layerMaskNode, &type, GetReflectedType<GameObject::LayerMask::Enum>(), "layerMask", offset);
}
REFLECT_METHOD(WorldPointToScreen, "point");
REFLECT_METHOD(GetMain, "scene");
REFLECT_END()
