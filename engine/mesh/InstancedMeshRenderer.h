#pragma once
// InstancedMeshRenderer: draws many copies of one mesh with one material in a single instanced
// draw. Each copy (an instance) is an affine transform and a colour. It is a plain object, not
// a component: its owner fills the instances from code (every frame, or once and then through
// the stable handles EmplaceBackOutIndex returns), calls Init with the scene to draw in and
// Term when done. While initialised it sits on the scene's enabledInstancedMeshRenderers, from
// which mesh drawing calls Draw in every pass that draws dynamic objects.
//
//     InstancedMeshRenderer bullets(material, mesh);
//     bullets.hasColor = true; // before Init: the buffer layout follows the two flags
//     bullets.Init(scene);
//     int32_t handle;
//     bullets.EmplaceBackOutIndex(handle, {transform, Color(1, 0, 0, 1)});
//
// The instance records (stride 48 with the transform, +16 with the colour) reach the vertex
// shader as i_data0..2 (the rows) and the next register (the colour). Because mesh renderers
// put (mask, skinned, 0, LOD fade) where a coloured instance has its colour, every draw sets
// the vertex uniform "u_instanceRecord" (x: rows present, y: a colour present, z: 1 for an
// instanced renderer's record); see engine/shaders/include/instancing.sh.

#include "math/AABB.h"
#include "math/AffineTransform.h"
#include "math/Color.h"
#include "math/Sphere.h"
#include "render/Render.h"
#include "render/RenderSettings.h"
#include "scene/Component.h"

#include <gfx/gfx.h>
#include <tsl/robin_map.h>

#include <cstdint>
#include <memory>
#include <vector>

class ICamera;
class IRenderInstancedMeshes;
class Material;
class Mesh;
class Scene;
class Shader;

namespace instanced_mesh_render
{
/// The instanced renderers' answers to mesh drawing (draw, bounds, shadow flag), which
/// VertexLayoutSystem installs while it runs.
IRenderInstancedMeshes& Access();
} // namespace instanced_mesh_render

class InstancedMeshRenderer
{
public:
    struct InstanceInfo
    {
        InstanceInfo() = default;
        InstanceInfo(const qx::AffineTransform& inTransform, const Color& inColor) : transform(inTransform), color(inColor) {}

        qx::AffineTransform transform;
        Color color = Color(1.0f, 1.0f, 1.0f, 1.0f);
    };
    static_assert(sizeof(InstanceInfo) == 64, "an instance is three rows and a colour");

    /// The name of the vertex uniform that says which instance record a draw binds.
    static constexpr const char* kRecordUniformName = "u_instanceRecord";
    /// Render state of every draw before the colour, blend and depth-write bits.
    static constexpr uint64_t kBaseState = gfx::GFX_STATE_CULL_CCW | gfx::GFX_STATE_DEPTH_TEST_LEQUAL;
    /// The blend of alpha-blending shaders and of the Overdraw debug view.
    static constexpr uint64_t kBlendState = gfx::GFX_STATE_BLEND_ALPHA;

    InstancedMeshRenderer() = default;
    InstancedMeshRenderer(std::shared_ptr<Material> inMaterial, std::shared_ptr<Mesh> inMesh);
    /// A copy holds the other's instances and flags but is idle: no scene, no buffer.
    InstancedMeshRenderer(const InstancedMeshRenderer& other);
    /// Terms this renderer, then copies the other's instances and flags; the copy is idle.
    InstancedMeshRenderer& operator=(const InstancedMeshRenderer& other);
    /// Terms the renderer: it leaves its scene's list and its buffer is destroyed.
    ~InstancedMeshRenderer();

    /// Terms, joins scene's list and creates the instance buffer from hasTransform and hasColor.
    void Init(const std::shared_ptr<Scene>& scene);
    /// Leaves the scene's list (when the scene still lives) and destroys the buffer; safe to
    /// repeat and before Init.
    void Term();
    /// True between Init and Term.
    bool IsInitialized() const { return gfx::isValid(vertexBufferHandle); }

    /// Appends an instance; outIndex is its handle.
    InstanceInfo& EmplaceBackOutIndex(int32_t& outIndex, InstanceInfo&& args);
    /// Swap-removes the instance of handle idx (the former last one takes its place and keeps
    /// its handle). A handle that is not live changes nothing and logs an error.
    void RemoveInstance(int32_t idx);
    /// Overwrites the instance of a handle; a handle that is not live changes nothing (logged).
    void SetInstanceByIndex(int32_t originalIndex, const InstanceInfo& instance);
    /// The instance of a handle, to change in place; for a handle that is not live, a scratch
    /// instance that nothing draws (logged).
    InstanceInfo& GetInstanceByIndex(int32_t originalIndex);
    /// Takes the array over; the instances carry no handles and the counter restarts at 0.
    void SetInstances(std::vector<InstanceInfo>&& newInstances);
    /// Empties the instances; the handle counter keeps counting.
    void Clear();
    /// True when idx is the handle of a live instance.
    bool IsLiveHandle(int32_t idx) const;

    void SetFrustumCullingEnabled(bool enabled) { useFrustumCulling = enabled; }
    bool IsFrustumCullingEnabled() const { return useFrustumCulling; }
    void SetCastShadowsEnabled(bool enabled) { castsShadows = enabled; }
    bool IsCastShadowsEnabled() const { return castsShadows; }

    /// The sphere around every instance: each instance holds the mesh's sphere under its
    /// transform (centre transformed, radius times the largest axis scale). No mesh or no
    /// instance: the zero sphere at the origin.
    Sphere ComputeBoundingSphere() const;
    /// The sphere of one instance by the rule of ComputeBoundingSphere.
    static Sphere InstanceSphere(const Sphere& meshSphere, const qx::AffineTransform& transform);
    /// Grows inOutBox by each instance's transformed mesh box.
    void ExpandBoundingBox(AABB& inOutBox) const;

    /// The bytes per instance record: 48 with the transform plus 16 with the colour.
    uint16_t GetStride() const { return uint16_t((hasTransform ? 48 : 0) + (hasColor ? 16 : 0)); }
    /// The state word of a draw.
    static uint64_t StateFor(bool writeRGB, bool alphaBlending, RenderDebugDrawType debugDrawType);

    /// One instanced draw of the instances (those the camera sees, with culling on) into viewId.
    void Draw(int32_t viewId, const ICamera& camera, Render::GetReplacementShaderFunc getShaderFunc, RenderDebugDrawType debugDrawType,
              bool writeRGB, bool disableCulling);

    std::shared_ptr<Material> material;
    std::shared_ptr<Mesh> mesh;
    bool hasTransform = true;
    bool hasColor = false;
    int32_t nextFreeIndex = 0;
    std::vector<InstanceInfo> instances;
    std::vector<InstanceInfo> instancesTemp;
    /// Handle to position in instances.
    tsl::robin_map<int32_t, int32_t> instancesIndices;
    /// Position in instances to handle.
    tsl::robin_map<int32_t, int32_t> instancesIndices2;
    bool useFrustumCulling = false;
    bool castsShadows = true;
    std::weak_ptr<Scene> scene;
    bool isBoundingSphereValid = false;
    Sphere boundingSphere;
    gfx::DynamicVertexBufferHandle vertexBufferHandle;
    std::vector<uint8_t> indexedVertexBufferMemory;

private:
    /// Copies what a copy keeps: the instances, handles, flags, mesh and material.
    void CopyContent(const InstancedMeshRenderer& other);

    /// What GetInstanceByIndex hands out for a handle that is not live.
    InstanceInfo m_deadInstance;
    /// This renderer's reference to the record uniform (uniforms are shared by name).
    gfx::UniformHandle m_recordUniform;
};

/// Gives a game object one instanced renderer, initialised while the component is enabled.
/// The renderer is neither saved nor loaded: a loaded component starts empty.
class InstancedMeshRendererComponent : public Component
{
    REFLECTED_CLASS(InstancedMeshRendererComponent, Component)

public:
    ~InstancedMeshRendererComponent() override;
    /// Initialises the renderer in the owner's scene.
    void OnEnable() override;
    /// Terms the renderer.
    void OnDisable() override;

    InstancedMeshRenderer renderer;
};
