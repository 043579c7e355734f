#pragma once
// ICamera: what the renderer needs of a camera. A clear colour, a view and a projection matrix;
// OnBeforeRender derives the view-projection matrix, the frustum and the position for the
// view about to be drawn, and every culling and level-of-detail decision of that view goes
// through them until the next call. Camera (a scene component) and ManualCamera (matrices
// written by their owner) implement it (render/Camera.h).
//
// Levels of detail follow screen coverage: the share of the screen a bounding sphere
// covers, π·r² / |d − r²| · s² for a sphere of radius r at squared distance d, with s the
// "LOD/ScreenSizeScale" debug variable, is mapped to a fractional LOD from 0 (coverage 1) to
// 5 (coverage 9e-6 and below), shifted by "LOD/Offset". A sphere whose coverage cannot be
// computed (the camera on its surface or at the centre of a point) counts as covering the
// whole screen.
//
// The mesh renderer tests are defined with the mesh renderer (mesh/CameraMeshRenderer.cpp),
// which comes after the renderer.

#include "math/AABB.h"
#include "math/Color.h"
#include "math/Frustum.h"
#include "math/Matrix4.h"
#include "math/Sphere.h"
#include "math/Vector2Int.h"
#include "math/Vector3.h"
#include "scene/GameObject.h"
#include "serialization/DbgVars.h"

class MeshRenderer;

// The level-of-detail debug variables "LOD/Offset" (dbg_meshLodOffset), "LOD/ScreenSizeScale"
// (dbg_meshLodScreenSizeScale), "LOD/Use screen coverage" (dbg_lodUseScreenCoverage) and
// "LOD/Transition enabled" (dbg_meshLodTransitionEnabled, read by the frame pipeline) are
// registered with the other engine-wide switches (serialization/DbgVars.h).

class ICamera
{
public:
    /// The coverages at which LODs 1 to 5 are reached.
    static constexpr float lod0Coverage = 9e-4f;
    static constexpr float lod1Coverage = 4e-4f;
    static constexpr float lod2Coverage = 1e-4f;
    static constexpr float lod3Coverage = 3.6e-5f;
    static constexpr float lod4Coverage = 9e-6f;
    /// The highest LOD index.
    static constexpr int kMaxLod = 5;

    ICamera() = default;
    ICamera(const ICamera&) = default;
    ICamera& operator=(const ICamera&) = default;
    virtual ~ICamera() = default;

    /// The colour the view is cleared to.
    virtual Color GetClearColor() const = 0;
    /// The world-to-view matrix.
    virtual const qx::Matrix4& GetViewMatrix() const = 0;
    /// The view-to-clip matrix.
    virtual const qx::Matrix4& GetProjectionMatrix() const = 0;
    /// Prepares the view-projection matrix, the frustum and the position for a view of
    /// viewSize pixels and raises RenderEvents::onBeforeCameraRender (the base ignores viewSize).
    virtual void OnBeforeRender(const qx::Vector2Int& viewSize);
    /// The near clip distance read back from the projection matrix.
    virtual float GetNearPlane() const;
    /// The far clip distance read back from the projection matrix.
    virtual float GetFarPlane() const;

    /// Projection × view of the last prepared view.
    const qx::Matrix4& GetViewProjectionMatrix() const { return viewProjectionMatrix; }
    /// The frustum of the last prepared view.
    const Frustum& GetFrustum() const { return frustum; }
    /// The world position of the last prepared view (zero before the first).
    const qx::Vector3& GetPos() const { return cameraPos; }

    /// True when skipFrustumCheck is set or the sphere overlaps the frustum; then *outLod
    /// (when given) is the sphere's integer LOD.
    bool IsVisible(const Sphere& sphere, int* outLod = nullptr, bool skipFrustumCheck = false) const;
    /// True when the box overlaps the frustum.
    bool IsVisible(const AABB& box) const;
    /// False when the renderer has no game object or its layer is not in layerMask; else the
    /// sphere test on its bounding sphere (*outLod untouched when false).
    bool IsVisible(const MeshRenderer& renderer, int* outLod = nullptr, bool skipFrustumCheck = false) const;
    /// The mesh collection's test of an already culled renderer: false when it has no game
    /// object or no mesh or its layer is not in layerMask; else true with outLod from its
    /// bounding sphere and its mesh's coverage factor.
    bool IsVisibleNoFrustumCheck(const MeshRenderer& renderer, int& outLod) const;
    /// The screen coverage of the renderer's bounding sphere times its mesh's coverage factor
    /// (1 without a mesh), whatever "LOD/Use screen coverage" says.
    float CalcApproxScreenCoverage(const MeshRenderer& renderer) const;

    /// The screen coverage of a sphere of radius at squared distance distanceFromCameraSqr;
    /// 1 when "LOD/Use screen coverage" is off or the coverage cannot be computed.
    static float GetSphereScreenCoverage(float distanceFromCameraSqr, float radius);
    /// The coverage formula whatever "LOD/Use screen coverage" says; 1 where it is undefined
    /// (the camera on the sphere's surface, a zero sphere at the camera, non-finite input).
    static float CalcSphereCoverage(float distanceFromCameraSqr, float radius);
    /// The fractional LOD of a coverage, offset by "LOD/Offset", in 0 to 5.
    static float ScreenCoverageToMeshLodFloat(float coverage);
    /// The same truncated to an integer.
    static int ScreenCoverageToMeshLod(float coverage);
    /// The LOD of sphere seen from cameraPosition with the mesh's coverage factor: the
    /// fractional one in outLodFloat and the integer one (truncated, at most 5) returned.
    /// With "LOD/Use screen coverage" off the coverage counts as 1.
    static int CalcLod(const Sphere& sphere, const qx::Vector3& cameraPosition, float meshCoverage, float* outLodFloat = nullptr);

    /// Bit n set: objects on layer n are seen.
    GameObject::LayerMask::Enum layerMask = GameObject::LayerMask::All;
    Frustum frustum;
    qx::Matrix4 viewProjectionMatrix;
    qx::Vector3 cameraPos = qx::Vector3(0.0f, 0.0f, 0.0f);
};
