// The instanced mesh renderer: instances under stable handles, bounds, the instance buffer and
// its one draw per pass, and the component that gives a game object one renderer.

#include "mesh/InstancedMeshRenderer.h"

#include "core/Logging.h"
#include "core/TinyProfiler.h"
#include "math/Matrix4.h"
#include "math/OBB.h"
#include "mesh/Material.h"
#include "mesh/Mesh.h"
#include "render/ICamera.h"
#include "render/Shader.h"
#include "scene/GameObject.h"
#include "scene/Scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Keeps a packed array of instances, addresses them through handles that survive removals, and
// turns the array into one instanced draw per call. Init puts the renderer's own address on the
// scene's list and creates the instance buffer; Term undoes both, and Init, assignment and
// destruction all go through it. The instance methods edit the array and its handle maps on the
// CPU and drop the cached bounding sphere. Draw then culls, packs the surviving records into
// staging memory, uploads them and submits. The access object lets mesh drawing reach this without
// knowing the class, and the component ties Init and Term to being enabled and disabled.
InstancedMeshRenderer::InstancedMeshRenderer(std::shared_ptr<Material> inMaterial, std::shared_ptr<Mesh> inMesh)
    : material(std::move(inMaterial))
    , mesh(std::move(inMesh))
{
}

InstancedMeshRenderer::InstancedMeshRenderer(const InstancedMeshRenderer& other)
{
    CopyContent(other);
}

// The target ends up idle even if it was initialised before, so its owner has to call Init again.
// Without the self check, assigning a renderer to itself would take it off its scene's list.
InstancedMeshRenderer& InstancedMeshRenderer::operator=(const InstancedMeshRenderer& other)
{
    if (this == &other)
        return *this;
    Term();
    CopyContent(other);
    return *this;
}

InstancedMeshRenderer::~InstancedMeshRenderer()
{
    Term();
}

// Material and mesh are shared with the source through their pointers, while the instances and
// both handle maps are duplicated, so a handle of the source names the matching instance in the
// copy.
void InstancedMeshRenderer::CopyContent(const InstancedMeshRenderer& other)
{
    material = other.material;
    mesh = other.mesh;
    hasTransform = other.hasTransform;
    hasColor = other.hasColor;
    nextFreeIndex = other.nextFreeIndex;
    instances = other.instances;
    instancesIndices = other.instancesIndices;
    instancesIndices2 = other.instancesIndices2;
    useFrustumCulling = other.useFrustumCulling;
    castsShadows = other.castsShadows;
    isBoundingSphereValid = false;
    // The scene link, the buffer handle and the staging memory stay this renderer's own.
}

void InstancedMeshRenderer::Init(const std::shared_ptr<Scene>& inScene)
{
    // Terms first so that a second Init neither lists the renderer twice nor leaks the earlier
    // buffer.
    Term();
    if (!inScene)
    {
        LOG_ERROR("InstancedMeshRenderer::Init: no scene to draw in");
        return;
    }
    scene = inScene;
    // The scene stores a bare pointer, so the renderer must stay at this address until Term; the
    // destructor's Term is what keeps the list from pointing at a dead object.
    inScene->enabledInstancedMeshRenderers.push_back(this);
    gfx::VertexLayout layout;
    layout.begin();
    if (hasTransform)
    {
        // The order has to match the packing in Draw: three rows of four floats, then the colour.
        // With both flags that is 48 + 16 = 64 bytes, the same sum GetStride makes, so a change to
        // one of the three places needs the other two.
        layout.add(gfx::Attrib::TexCoord7, 4, gfx::AttribType::Float, false, false);
        layout.add(gfx::Attrib::TexCoord6, 4, gfx::AttribType::Float, false, false);
        layout.add(gfx::Attrib::TexCoord5, 4, gfx::AttribType::Float, false, false);
    }
    if (hasColor)
        layout.add(gfx::Attrib::Color0, 4, gfx::AttribType::Float, false, false);
    layout.end();
    // With both flags off, or no device, the renderer still joins the list but has no buffer, and
    // Draw returns early for it. The starting size of two records is no limit, because the buffer
    // may be resized by an update.
    if (layout.getStride() > 0 && gfx::isInitialized())
    {
        vertexBufferHandle = gfx::createDynamicVertexBuffer(2, layout, gfx::GFX_BUFFER_ALLOW_RESIZE);
        m_recordUniform = gfx::createUniform(kRecordUniformName, gfx::UniformType::Vec4);
    }
}

void InstancedMeshRenderer::Term()
{
    // The weak pointer yields nothing once the scene is gone, and then there is no list left to
    // leave.
    if (const std::shared_ptr<Scene> owner = scene.lock())
    {
        std::vector<InstancedMeshRenderer*>& list = owner->enabledInstancedMeshRenderers;
        // Removal puts the last entry into the gap, so the list's order is not kept: taking A out
        // of A, B, C leaves C, B. A loop over the list must therefore not Term renderers as it
        // goes.
        const auto it = std::find(list.begin(), list.end(), this);
        if (it != list.end())
        {
            *it = list.back();
            list.pop_back();
        }
    }
    scene.reset();
    if (gfx::isValid(vertexBufferHandle))
    {
        if (gfx::isInitialized())
            gfx::destroy(vertexBufferHandle);
        vertexBufferHandle = {};
    }
    if (gfx::isValid(m_recordUniform))
    {
        if (gfx::isInitialized())
            gfx::destroy(m_recordUniform);
        m_recordUniform = {};
    }
}

// The position is checked against the array as well as looked up, so a true result means the
// handle can be used to index instances directly.
bool InstancedMeshRenderer::IsLiveHandle(int32_t idx) const
{
    const auto it = instancesIndices.find(idx);
    return it != instancesIndices.end() && it->second >= 0 && size_t(it->second) < instances.size();
}

// Handles come from a counter and not from the position, so a removed handle is not given out
// again by later calls. The returned reference holds only until the array next grows or shrinks.
InstancedMeshRenderer::InstanceInfo& InstancedMeshRenderer::EmplaceBackOutIndex(int32_t& outIndex, InstanceInfo&& args)
{
    outIndex = nextFreeIndex;
    const int32_t position = int32_t(instances.size());
    instancesIndices[outIndex] = position;
    instancesIndices2[position] = outIndex;
    ++nextFreeIndex;
    isBoundingSphereValid = false;
    instances.push_back(std::move(args));
    return instances.back();
}

void InstancedMeshRenderer::RemoveInstance(int32_t idx)
{
    if (!IsLiveHandle(idx))
    {
        LOG_ERROR("InstancedMeshRenderer::RemoveInstance: %d is not the handle of an instance", idx);
        return;
    }
    // Example with handles 0, 1, 2 at positions 0, 1, 2: removing 0 gives position 0 and last 2,
    // so handle 2 is mapped to position 0 and its record is copied there. Handle 0 and position 2
    // are then erased. If the removed instance is itself the last, the remapping rewrites its own
    // entries, and the erasures, which must come after it, drop them.
    const int32_t position = instancesIndices[idx];
    const int32_t last = int32_t(instances.size()) - 1;
    const auto lastHandle = instancesIndices2.find(last);
    if (lastHandle != instancesIndices2.end())
    {
        const int32_t h = lastHandle->second;
        instancesIndices[h] = position;
        instancesIndices2[position] = h;
    }
    instances[size_t(position)] = instances[size_t(last)];
    instancesIndices.erase(idx);
    instancesIndices2.erase(last);
    instances.pop_back();
    isBoundingSphereValid = false;
}

void InstancedMeshRenderer::SetInstanceByIndex(int32_t originalIndex, const InstanceInfo& instance)
{
    if (!IsLiveHandle(originalIndex))
    {
        LOG_ERROR("InstancedMeshRenderer::SetInstanceByIndex: %d is not the handle of an instance", originalIndex);
        return;
    }
    instances[size_t(instancesIndices[originalIndex])] = instance;
    isBoundingSphereValid = false;
}

InstancedMeshRenderer::InstanceInfo& InstancedMeshRenderer::GetInstanceByIndex(int32_t originalIndex)
{
    // The caller may write through the reference, so the sphere is dropped in advance. A reference
    // kept across a Draw and written later does not drop it again.
    isBoundingSphereValid = false;
    if (!IsLiveHandle(originalIndex))
    {
        LOG_ERROR("InstancedMeshRenderer::GetInstanceByIndex: %d is not the handle of an instance", originalIndex);
        // Reset on each failed lookup, so values written through an earlier scratch reference do
        // not show up in the next one.
        m_deadInstance = InstanceInfo();
        return m_deadInstance;
    }
    return instances[size_t(instancesIndices[originalIndex])];
}

void InstancedMeshRenderer::SetInstances(std::vector<InstanceInfo>&& newInstances)
{
    instances = std::move(newInstances);
    instancesIndices.clear();
    // Numbering starts over, so a handle kept from before this call can later match a new,
    // unrelated instance. Clear leaves the counter alone and so avoids that.
    nextFreeIndex = 0;
    isBoundingSphereValid = false;
}

void InstancedMeshRenderer::Clear()
{
    isBoundingSphereValid = false;
    instances.clear();
    instancesIndices.clear();
}

Sphere InstancedMeshRenderer::InstanceSphere(const Sphere& meshSphere, const qx::AffineTransform& transform)
{
    const qx::Vector4* rows = transform.data_;
    const qx::Vector3& c = meshSphere.pos;
    const qx::Vector3 centre(rows[0].x * c.x + rows[0].y * c.y + rows[0].z * c.z + rows[0].w,
                             rows[1].x * c.x + rows[1].y * c.y + rows[1].z * c.z + rows[1].w,
                             rows[2].x * c.x + rows[2].y * c.y + rows[2].z * c.z + rows[2].w);
    // The largest axis scale is the longest column of the 3x3 part.
    float largest = 0.0f;
    // Squared lengths are compared so that one square root is enough. A scale of (2, 3, 1) gives
    // 4, 9 and 1, so a mesh radius of 0.5 becomes 0.5 * 3 = 1.5.
    for (int col = 0; col < 3; ++col)
    {
        const float x = (&rows[0].x)[col];
        const float y = (&rows[1].x)[col];
        const float z = (&rows[2].x)[col];
        largest = std::max(largest, x * x + y * y + z * z);
    }
    return Sphere(centre, meshSphere.radius * std::sqrt(largest));
}

Sphere InstancedMeshRenderer::ComputeBoundingSphere() const
{
    if (!mesh || instances.empty())
        return Sphere(qx::Vector3(0.0f, 0.0f, 0.0f), 0.0f);
    // Starts from the first instance and not from the zero sphere, which would pull the origin
    // into the bounds.
    Sphere result = InstanceSphere(mesh->boundingSphere, instances[0].transform);
    for (size_t i = 1; i < instances.size(); ++i)
        result = Sphere::Combine(result, InstanceSphere(mesh->boundingSphere, instances[i].transform));
    return result;
}

void InstancedMeshRenderer::ExpandBoundingBox(AABB& inOutBox) const
{
    if (!mesh || instances.empty())
        return;
    for (const InstanceInfo& instance : instances)
    {
        // The mesh box is rotated as an oriented box and only then enclosed in an axis-aligned
        // one. The caller's box is only grown, never reset.
        const OBB box = qx::Matrix4::FromAffineTransform(instance.transform) * mesh->aabb;
        inOutBox.Expand(box.ToAABB());
    }
}

uint64_t InstancedMeshRenderer::StateFor(bool writeRGB, bool alphaBlending, RenderDebugDrawType debugDrawType)
{
    uint64_t state = kBaseState;
    if (writeRGB)
        state |= gfx::GFX_STATE_WRITE_RGB | gfx::GFX_STATE_WRITE_A;
    // Blended draws and the Overdraw view test depth but do not write it, so surfaces behind them
    // can still add their share. An opaque draw with writeRGB false gets the base state plus depth
    // writes only.
    if (alphaBlending || debugDrawType == RenderDebugDrawType::Overdraw)
        state |= kBlendState;
    else
        state |= gfx::GFX_STATE_WRITE_Z;
    return state;
}

void InstancedMeshRenderer::Draw(int32_t viewId, const ICamera& camera, Render::GetReplacementShaderFunc getShaderFunc,
                                 RenderDebugDrawType debugDrawType, bool writeRGB, bool /*disableCulling*/)
{
    QX_PROFILE_FUNCTION();
    const Shader* shader = material ? material->shader.get() : nullptr;
    if (shader && getShaderFunc)
        shader = getShaderFunc(shader);
    // The shader is tested after the replacement, since the replacement function may return null.
    if (instances.empty() || !shader || !mesh || !gfx::isValid(shader->GetProgram(0)) || !gfx::isValid(vertexBufferHandle))
        return;

    const uint16_t stride = GetStride();
    int lodToDraw = Mesh::NUM_LODS - 1;
    const std::vector<InstanceInfo>* toDraw = &instances;
    if (useFrustumCulling)
    {
        // Clearing keeps the capacity, so repeated passes do not allocate again.
        instancesTemp.clear();
        instancesTemp.reserve(instances.size());
        // The cache is dropped by the instance methods only; code that edits instances or swaps
        // the mesh directly has to clear isBoundingSphereValid itself.
        if (!isBoundingSphereValid)
        {
            boundingSphere = ComputeBoundingSphere();
            isBoundingSphereValid = true;
        }
        if (!camera.IsVisible(boundingSphere, nullptr, false))
            return;
        // Three outcomes: a group sphere out of view ends the draw, one wholly inside the frustum
        // draws the whole array untested, and one that straddles the edge has its instances tested
        // one by one.
        if (!camera.GetFrustum().ContainsSphere(boundingSphere))
        {
            for (const InstanceInfo& instance : instances)
            {
                int lod = 0;
                if (camera.IsVisible(InstanceSphere(mesh->boundingSphere, instance.transform), &lod, false))
                {
                    instancesTemp.push_back(instance);
                    // One draw can bind just one level, so the lowest level number among the
                    // visible instances is used for them all.
                    lodToDraw = std::min(lodToDraw, lod);
                }
            }
            toDraw = &instancesTemp;
        }
    }
    const uint32_t count = uint32_t(toDraw->size());
    if (count == 0 || stride == 0)
        return;

    // Three instances with transform and colour need 3 * 64 = 192 bytes; the loop below must
    // advance by exactly the stride for each record.
    indexedVertexBufferMemory.resize(size_t(count) * stride);
    uint8_t* out = indexedVertexBufferMemory.data();
    for (const InstanceInfo& instance : *toDraw)
    {
        if (hasTransform)
        {
            std::memcpy(out, &instance.transform, 48);
            out += 48;
        }
        if (hasColor)
        {
            const float color[4] = {instance.color.r, instance.color.g, instance.color.b, instance.color.a};
            std::memcpy(out, color, 16);
            out += 16;
        }
    }

    // The bytes are copied because the next draw resizes and overwrites this staging memory.
    gfx::update(vertexBufferHandle, 0, gfx::copy(indexedVertexBufferMemory.data(), uint32_t(indexedVertexBufferMemory.size())));
    mesh->SetToBgfx(lodToDraw);
    gfx::setInstanceDataBuffer(vertexBufferHandle, 0, count);
    uint64_t state = StateFor(writeRGB, shader->isAlphaBlending, debugDrawType);
    Render::ApplyMaterialProperties(material.get(), false, false);
    // After the material: the record this draw binds, so a colour is never read as a mesh
    // renderer's skinned flag.
    const float record[4] = {hasTransform ? 1.0f : 0.0f, hasColor ? 1.0f : 0.0f, 1.0f, 0.0f};
    gfx::setUniform(m_recordUniform, record);
    if (const Render* render = Render::Get())
    {
        // Prefers the render data of the view being rendered now and falls back to the render
        // system's own. The multisampling bits come from the same data, so they have to be merged
        // before setState.
        const Render::RenderData& renderData = render->m_currentlyRenderingRenderData ? *render->m_currentlyRenderingRenderData : render->m_renderData;
        for (const Render::TextureBindingData& binding : renderData.commonTextureHandles)
            gfx::setTexture(binding.slot, binding.uniform, binding.texture, gfx::GFX_SAMPLER_INTERNAL_DEFAULT);
        state |= renderData.MsaaState();
    }
    gfx::setState(state);
    gfx::submit(gfx::ViewId(viewId), shader->GetProgram(0), 0, gfx::GFX_DISCARD_ALL);
}

// -------------------------------------------------------------------------------------------------
// The answers to mesh drawing

namespace
{
class InstancedMeshesAccess final : public IRenderInstancedMeshes
{
public:
    void Draw(InstancedMeshRenderer& renderer, int viewId, const ICamera& camera, Render::GetReplacementShaderFunc getShaderFunc,
              RenderDebugDrawType debugDrawType, bool writeRGB, bool disableCulling) override
    {
        renderer.Draw(viewId, camera, getShaderFunc, debugDrawType, writeRGB, disableCulling);
    }
    void ExpandBoundingBox(const InstancedMeshRenderer& renderer, AABB& box) const override { renderer.ExpandBoundingBox(box); }
    bool CastsShadows(const InstancedMeshRenderer& renderer) const override { return renderer.IsCastShadowsEnabled(); }
};
} // namespace

IRenderInstancedMeshes& instanced_mesh_render::Access()
{
    static InstancedMeshesAccess access; // stateless
    return access;
}

// -------------------------------------------------------------------------------------------------
// The component

InstancedMeshRendererComponent::~InstancedMeshRendererComponent() = default;

void InstancedMeshRendererComponent::OnEnable()
{
    const std::shared_ptr<GameObject> owner = gameObject();
    const std::shared_ptr<Scene> ownerScene = owner ? owner->GetScene() : nullptr;
    if (ownerScene)
        renderer.Init(ownerScene);
}

// Term leaves the instances alone, so enabling the component again draws the same ones.
void InstancedMeshRendererComponent::OnDisable()
{
    renderer.Term();
}

REFLECT_BEGIN(InstancedMeshRendererComponent)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_CLASS_ATTRIBUTE(ExecuteInEditModeAttribute());
REFLECT_END()
