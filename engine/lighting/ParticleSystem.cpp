// The particle system: registered emitters, the particle vertex layout, the dynamic buffers,
// the camera-facing quads and the draw of every visible emitter with combined materials.

#include "lighting/ParticleSystem.h"

#include "core/TinyProfiler.h"
#include "math/OBB.h"
#include "math/Quaternion.h"
#include "math/Sphere.h"
#include "mesh/Material.h"
#include "render/DefaultRenderAssets.h"
#include "render/ICamera.h"
#include "render/Render.h"
#include "render/Shader.h"
#include "scene/GameObject.h"
#include "scene/Transform.h"

#include <algorithm>
#include <cmath>

// Draws the particles of registered emitters as camera-facing quads, grouped so that emitters
// sharing a shader go out in one submit. Init creates the two GPU buffers, and Draw does nothing
// until both exist. Draw culls whole emitters, sizes two CPU scratch buffers for the worst case,
// then per shader culls and thins the particles, sorts them, writes their quads and hands the
// written range to Submit. The batches of a frame lie one behind the other in the same buffers, so
// the running vertex and index counts tie Draw, WriteQuad and Submit together. Albedo pictures are
// packed into one shared atlas on first use, and Term drops it together with the materials and ids
// that refer to it.
static SceneSystemRegistrator<ParticleSystem> particleSystemRegistrator("ParticleSystem");
static SystemRegistrator<ParticleSystemLayout> particleSystemLayoutRegistrator("ParticleSystemLayout");

// The attributes must follow ParticleVertex field by field: 3 + 2 + 4 + 4 = 13 floats, 52 bytes.
// Changing one without the other makes the GPU read the stream at wrong offsets. Being static, it
// also serves ParticleSystem::Init when no layout system exists.
gfx::VertexLayout ParticleSystemLayout::Build(gfx::RendererType::Enum renderer)
{
    gfx::VertexLayout layout;
    layout.begin(renderer)
        .add(gfx::Attrib::Position, 3, gfx::AttribType::Float)
        .add(gfx::Attrib::TexCoord0, 2, gfx::AttribType::Float)
        .add(gfx::Attrib::Color0, 4, gfx::AttribType::Float)
        .add(gfx::Attrib::Color1, 4, gfx::AttribType::Float);
    layout.end();
    return layout;
}

bool ParticleSystemLayout::Init()
{
    layout = Build(gfx::getRendererType());
    return true;
}

ParticleSystem::~ParticleSystem()
{
    // Inside a destructor the call resolves to this class's Term. Running it after an earlier Term
    // is harmless, because that one reset both handles.
    Term();
}

// The two buffer handles are left out of the list and so start at their defaults. Copying them
// would make two systems destroy the same buffers. The emitter pointers and the combined materials
// are copied as pointers, so both systems refer to the same objects.
ParticleSystem::ParticleSystem(const ParticleSystem& other)
    : SceneSystem<ParticleSystem>(other)
    , combinedMaterials(other.combinedMaterials)
    , emitters(other.emitters)
    , combinedMaterialIndices(other.combinedMaterialIndices)
    , combinedAlbedoPacker(other.combinedAlbedoPacker)
    , tempVerticesBuffer(other.tempVerticesBuffer)
    , tempIndicesBuffer(other.tempIndicesBuffer)
{
}

ParticleSystem& ParticleSystem::operator=(const ParticleSystem& other)
{
    if (this != &other)
    {
        SceneSystem<ParticleSystem>::operator=(other);
        combinedMaterials = other.combinedMaterials;
        emitters = other.emitters;
        combinedMaterialIndices = other.combinedMaterialIndices;
        combinedAlbedoPacker = other.combinedAlbedoPacker;
        tempVerticesBuffer = other.tempVerticesBuffer;
        tempIndicesBuffer = other.tempIndicesBuffer;
        // The buffers are this system's own: assignment keeps them, it never takes the other's.
    }
    return *this;
}

bool ParticleSystem::Init()
{
    if (!gfx::isInitialized())
        return true; // nothing to draw into (a scene without a device)
    const ParticleSystemLayout* layoutSystem = ParticleSystemLayout::Get();
    const gfx::VertexLayout layout = layoutSystem ? layoutSystem->layout : ParticleSystemLayout::Build(gfx::getRendererType());
    // A buffer that already exists is kept, so a second Init leaks nothing. The size of 2 is just
    // a start: the resize flag lets the updates in Submit grow the buffer.
    if (!gfx::isValid(vertexBufferHandle))
        vertexBufferHandle = gfx::createDynamicVertexBuffer(2, layout, gfx::GFX_BUFFER_ALLOW_RESIZE);
    if (!gfx::isValid(indexBufferHandle))
        indexBufferHandle = gfx::createDynamicIndexBuffer(2, gfx::GFX_BUFFER_ALLOW_RESIZE | gfx::GFX_BUFFER_INDEX32);
    return true;
}

void ParticleSystem::Term()
{
    // The scene ends: its combined materials and their atlas go with it.
    combinedMaterials.clear();
    // The stored ids are rectangles of the packer replaced below, so they must go with it; a kept
    // id would point into an atlas that no longer holds its picture.
    combinedMaterialIndices.clear();
    combinedAlbedoPacker = TexturePacker();
    if (gfx::isValid(vertexBufferHandle) && gfx::isInitialized())
        gfx::destroy(vertexBufferHandle);
    if (gfx::isValid(indexBufferHandle) && gfx::isInitialized())
        gfx::destroy(indexBufferHandle);
    // Resetting the handles makes the validity checks in Draw and in a repeated Term fail, and
    // lets Init create new buffers.
    vertexBufferHandle = {};
    indexBufferHandle = {};
}

void ParticleSystem::Add(ParticleEmitter* emitter)
{
    // A second entry would draw the emitter twice and would survive a single Remove. The list
    // holds raw pointers that Draw dereferences, so an emitter must be removed before it is
    // destroyed.
    if (emitter && std::find(emitters.begin(), emitters.end(), emitter) == emitters.end())
        emitters.push_back(emitter);
}

void ParticleSystem::Remove(ParticleEmitter* emitter)
{
    // Filling the gap from the back avoids shifting the list but changes its order. Nothing here
    // relies on that order, since particles are sorted by distance within a batch.
    const auto it = std::find(emitters.begin(), emitters.end(), emitter);
    if (it == emitters.end())
        return;
    *it = emitters.back();
    emitters.pop_back();
}

bool ParticleSystem::KeepAtLod(int lod, int32_t particleIndex, float& factor)
{
    factor = 1.0f;
    if (lod <= 0)
        return true;
    if (lod >= 5)
        return false;
    // With lod 2, k is 9: indices 0, 9, 18 and so on stay, and their size grows by √9 = 3, so one
    // kept quad covers the area of the nine it stands for. With lod 1, k is 2 and the factor about
    // 1.41. The answer depends on index and lod alone, so the same particle is not kept in one
    // frame and dropped in the next while its lod stays the same.
    const int32_t k = lod * lod * lod + 1;
    if (particleIndex % k != 0)
        return false;
    factor = std::sqrt(static_cast<float>(k));
    return true;
}

void ParticleSystem::SortFarToNear(std::vector<SortableParticle>& particles)
{
    // Squared distances sort in the same order as real ones, so no root is needed. std::sort is
    // not stable: particles at equal distance may come out in either order.
    std::sort(particles.begin(), particles.end(),
              [](const SortableParticle& a, const SortableParticle& b) { return a.distanceFromCamera > b.distanceFromCamera; });
}

// The caller must provide room for the vertices and indices at the current counts, as nothing is
// checked here; Draw sizes its buffers for that. Corners are built in world space from the
// camera's own axes, which is why Submit draws with an identity transform.
void ParticleSystem::WriteQuad(const SortableParticle& sp, const qx::Matrix4& cameraWorld, ParticleVertex* vertices,
                               uint32_t* indices, uint32_t& vertexCount, uint32_t& indexCount)
{
    const auto axis = [&](int i) {
        const qx::Vector4& c = cameraWorld.GetColumn(i);
        return qx::Vector3{c.x, c.y, c.z};
    };
    const ParticleEmitter::Particle& p = sp.particle;
    // The particle turns around the camera's third axis, so it spins within the plane of the
    // screen and keeps facing the camera.
    const qx::Quaternion q = qx::Quaternion::FromAngleAxis(p.rotation, axis(2));
    // The size is half an edge: the corners lie at c ± u ± v, so a size of 0.5 gives a quad 1 unit
    // wide.
    const qx::Vector3 u = (q * axis(0)) * p.size;
    const qx::Vector3 v = (q * axis(1)) * p.size;
    const float ox = sp.uvOffsetSize.x, oy = sp.uvOffsetSize.y, sx = sp.uvOffsetSize.z, sy = sp.uvOffsetSize.w;
    const qx::Vector3 c = p.position;
    struct Corner
    {
        qx::Vector3 pos;
        float s, t;
    };
    // The first four entries are the outer corners, so the plain quad is simply the front of the
    // table; 4 to 7 are the edge midpoints and 8 is the centre. With an atlas rectangle at (0.25,
    // 0.5) of size (0.125, 0.125), corner 3 gets (0.375, 0.625) and the centre (0.3125, 0.5625).
    const Corner corners[9] = {
        {c - u - v, ox, oy},
        {c - u + v, ox, oy + sy},
        {c + u - v, ox + sx, oy},
        {c + u + v, ox + sx, oy + sy},
        {c + u, ox + sx, oy + sy * 0.5f},
        {c - u, ox, oy + sy * 0.5f},
        {c + v, ox + sx * 0.5f, oy + sy},
        {c - v, ox + sx * 0.5f, oy},
        {c, ox + sx * 0.5f, oy + sy * 0.5f},
    };
    const uint32_t numVertices = sp.subdivide ? 9 : 4;
    for (uint32_t i = 0; i < numVertices; ++i)
    {
        ParticleVertex& out = vertices[vertexCount + i];
        out.position[0] = corners[i].pos.x;
        out.position[1] = corners[i].pos.y;
        out.position[2] = corners[i].pos.z;
        out.uv[0] = corners[i].s;
        out.uv[1] = corners[i].t;
        out.color0[0] = p.color.r;
        out.color0[1] = p.color.g;
        out.color0[2] = p.color.b;
        out.color0[3] = p.color.a;
        out.color1[0] = sp.emissiveColor.r;
        out.color1[1] = sp.emissiveColor.g;
        out.color1[2] = sp.emissiveColor.b;
        out.color1[3] = sp.emissiveColor.a;
    }
    static constexpr uint32_t simple[6] = {0, 1, 2, 2, 1, 3};
    // Eight triangles around centre vertex 8, following the rim 0, 5, 1, 6, 3, 4, 2, 7 and back to
    // 0. They wind the same way as the two plain triangles; a triangle wound the other way would
    // be removed by the culling that StateFor sets.
    static constexpr uint32_t fan[24] = {8, 0, 5, 8, 5, 1, 8, 1, 6, 8, 6, 3, 8, 3, 4, 8, 4, 2, 8, 2, 7, 8, 7, 0};
    const uint32_t* pattern = sp.subdivide ? fan : simple;
    const uint32_t numIndices = sp.subdivide ? 24 : 6;
    // Indices count from the start of the whole vertex buffer, not of the batch. A plain quad
    // written at vertexCount 4 yields 4, 5, 6, 6, 5, 7. Submit therefore binds the vertex buffer
    // without an offset.
    for (uint32_t i = 0; i < numIndices; ++i)
        indices[indexCount + i] = vertexCount + pattern[i];
    vertexCount += numVertices;
    indexCount += numIndices;
}

// --- Draw ------------------------------------------------------------------------------

namespace
{
// The result points into the material's own list, so it holds only until that list changes. Null
// means the material has no such property, and Draw then takes 0.
const qx::Vector4* FindVector(const Material& material, std::string_view name)
{
    for (const MaterialProperty_Vector& v : material.params.vectors)
        if (v.name == name)
            return &v.value;
    return nullptr;
}

std::shared_ptr<Texture> FindTexture(const Material& material, std::string_view name)
{
    for (const MaterialProperty_Texture& t : material.params.textures)
        if (t.name == name)
            return t.value;
    return nullptr;
}

qx::Vector3 Column3(const qx::Matrix4& m, int i)
{
    const qx::Vector4& c = m.GetColumn(i);
    return {c.x, c.y, c.z};
}

qx::Matrix4 WorldMatrixOf(const ParticleEmitter& emitter)
{
    const std::shared_ptr<GameObject> go = emitter.gameObject();
    const std::shared_ptr<Transform> transform = go ? go->transform() : nullptr;
    return transform ? transform->GetMatrix() : qx::Matrix4::Identity();
}

/// The shader an emitter is batched by; null when it cannot be drawn.
const std::shared_ptr<Shader>* KeyShaderOf(const ParticleEmitter& emitter)
{
    // Returning the address of the material's own pointer avoids a reference count change per call
    // and serves both as a yes/no test and as the batch key.
    return emitter.material && emitter.material->shader ? &emitter.material->shader : nullptr;
}
} // namespace

const std::shared_ptr<Material>& ParticleSystem::CombinedMaterialFor(const std::shared_ptr<Shader>& shader)
{
    const auto found = combinedMaterials.find(shader);
    if (found != combinedMaterials.end())
        return found->second;
    // The white emissive texture and colour and the depth-blending value of 1 set here are the
    // same for the whole batch, because what differs between emitters travels in vertex colour 1.
    // The returned reference points into the map, so a later insertion may invalidate it.
    auto material = std::make_shared<Material>();
    material->shader = shader;
    material->SetTexture("sparam_albedoTexture", combinedAlbedoPacker.GetTexture());
    const Render* render = Render::Get();
    const std::shared_ptr<DefaultRenderAssets>& assets = render ? render->GetDefaultAssets() : nullptr;
    material->SetTexture("sparam_emissiveTexture", assets ? assets->whiteTexture : nullptr);
    material->SetColor("uparam_emissiveColor", Color(1.0f, 1.0f, 1.0f, 1.0f));
    material->SetVector4("uparam_depthBlending", qx::Vector4(1.0f, 0.0f, 0.0f, 0.0f));
    return combinedMaterials.emplace(shader, std::move(material)).first->second;
}

qx::Vector4 ParticleSystem::AtlasRectOf(const std::shared_ptr<Material>& material)
{
    auto found = combinedMaterialIndices.find(material.get());
    if (found == combinedMaterialIndices.end() || found->second.first.lock() != material)
    {
        // First sight of this material (or a new one where a freed one lived): pack its
        // picture once; -1 (no picture, or no room) is kept too, so it is not tried again.
        const int32_t id = combinedAlbedoPacker.AddTexture(FindTexture(*material, "sparam_albedoTexture"), Color(1.0f, 1.0f, 1.0f, 1.0f), {0, 0});
        // insert_or_assign is needed because the address may still have an entry from a freed
        // material; a plain insert would leave that stale id in place.
        found = combinedMaterialIndices.insert_or_assign(material.get(), std::make_pair(std::weak_ptr<Material>(material), id)).first;
    }
    const int32_t id = found->second.second;
    return id == -1 ? qx::Vector4(0.0f, 0.0f, 1.0f, 1.0f) : combinedAlbedoPacker.rectPacker.GetRectUVOffsetSize(id);
}

void ParticleSystem::Draw(const SystemDrawParams& params)
{
    QX_PROFILE_FUNCTION();
    if (!gfx::isValid(vertexBufferHandle) || !gfx::isValid(indexBufferHandle))
        return; // not initialised on a device: nothing to draw into

    const qx::Matrix4 cameraWorld = params.camera.GetViewMatrix().Inverse();
    const qx::Vector3 cameraPos = Column3(cameraWorld, 3);
    // Culling uses its own camera, which may differ from the one the quads face and whose distance
    // drives sorting and thinning.
    const Frustum& frustum = params.cameraForCulling.frustum;

    // Whole emitters first, by their worst-case box.
    std::vector<ParticleEmitter*>& visible = tempVisibleEmitters;
    visible = emitters;
    // Walking backwards makes the swap with the last entry work: whatever moves into slot i comes
    // from a higher slot and has already been tested. The loop ends at 0 without wrapping the
    // unsigned index.
    for (size_t i = visible.size(); i-- > 0;)
    {
        ParticleEmitter* emitter = visible[i];
        bool keep = emitter && KeyShaderOf(*emitter);
        if (keep)
        {
            const AABB box = (WorldMatrixOf(*emitter) * emitter->GetCachedMaximumLocalAABB()).ToAABB();
            keep = frustum.IsOverlappingAABB(box);
        }
        if (!keep)
        {
            visible[i] = visible.back();
            visible.pop_back();
        }
    }

    size_t particleTotal = 0, vertexTotal = 0, indexTotal = 0;
    for (ParticleEmitter* emitter : visible)
    {
        // Combined materials are made here, before the loop that walks the map below, since
        // inserting into a robin_map during that walk would invalidate its iterators. It also
        // means each visible emitter's shader has an entry to be found under.
        CombinedMaterialFor(*KeyShaderOf(*emitter));
        const size_t count = emitter->particles.size();
        particleTotal += count;
        // These totals are upper bounds, as later culling and thinning just leave particles out.
        // Three plain and two subdivided particles give 12 + 18 = 30 vertices and 18 + 48 = 66
        // indices.
        vertexTotal += count * (emitter->subdivideParticleQuad ? 9 : 4);
        indexTotal += count * (emitter->subdivideParticleQuad ? 24 : 6);
    }
    if (vertexTotal == 0)
        return;
    tempVerticesBuffer.resize(vertexTotal * sizeof(ParticleVertex));
    tempIndicesBuffer.resize(indexTotal * sizeof(uint32_t));
    // These pointers stay good only while the byte vectors are not resized, so the sizing above
    // must cover the whole frame.
    auto* vertices = reinterpret_cast<ParticleVertex*>(tempVerticesBuffer.data());
    auto* indices = reinterpret_cast<uint32_t*>(tempIndicesBuffer.data());
    std::vector<SortableParticle>& sortable = tempSortable;
    sortable.reserve(particleTotal);

    uint32_t vertexCount = 0, indexCount = 0;
    // The map keeps shaders from earlier frames too; one without visible emitters writes no
    // indices and is skipped by the check at the end.
    for (const auto& [shader, combined] : combinedMaterials)
    {
        sortable.clear();
        const uint32_t firstVertex = vertexCount, firstIndex = indexCount;
        for (ParticleEmitter* emitter : visible)
        {
            // KeyShaderOf cannot return null here because the culling above removed such emitters.
            // Skipping empty ones first also saves packing a picture that is not needed yet.
            if (*KeyShaderOf(*emitter) != shader || emitter->particles.empty())
                continue;
            const std::shared_ptr<Material>& material = emitter->material;
            const qx::Vector4 uv = AtlasRectOf(material);
            const qx::Vector4* emissive = FindVector(*material, "uparam_emissiveColor");
            const qx::Vector4* depthBlending = FindVector(*material, "uparam_depthBlending");
            // The emissive colour's own fourth component is dropped, and its place carries the x
            // value of the depth blending.
            const Color emissiveColor(emissive ? emissive->x : 0.0f, emissive ? emissive->y : 0.0f, emissive ? emissive->z : 0.0f,
                                      depthBlending ? depthBlending->x : 0.0f);
            for (const ParticleEmitter::Particle& p : emitter->particles)
            {
                if (!frustum.IsOverlapingSphere(Sphere(p.position, p.size)))
                    continue;
                const float d2 = (p.position - cameraPos).LengthSquared();
                const int lod = ICamera::ScreenCoverageToMeshLod(ICamera::GetSphereScreenCoverage(d2, p.size));
                float factor = 1.0f;
                if (!KeepAtLod(lod, p.particleIndex, factor))
                    continue;
                SortableParticle& out = sortable.emplace_back();
                out.particle = p;
                // Just the copy is enlarged; the emitter's particle keeps its size for the next
                // frame.
                out.particle.size *= factor;
                out.particle.color.a *= factor;
                out.uvOffsetSize = uv;
                out.distanceFromCamera = d2;
                out.emissiveColor = emissiveColor;
                out.subdivide = emitter->subdivideParticleQuad;
            }
        }
        SortFarToNear(sortable);
        for (const SortableParticle& sp : sortable)
            WriteQuad(sp, cameraWorld, vertices, indices, vertexCount, indexCount);
        if (combined && indexCount > firstIndex)
            Submit(combined, firstVertex, vertexCount, firstIndex, indexCount);
    }
}

void ParticleSystem::Submit(const std::shared_ptr<Material>& combined, uint32_t firstVertex, uint32_t vertexEnd, uint32_t firstIndex,
                            uint32_t indexEnd)
{
    // The start position is counted in elements, while the source offset and length are bytes.
    // Indices 6 to 30 are read from byte 24 on and are 96 bytes long.
    gfx::update(indexBufferHandle, firstIndex,
                gfx::copy(tempIndicesBuffer.data() + size_t(firstIndex) * sizeof(uint32_t), (indexEnd - firstIndex) * sizeof(uint32_t)));
    gfx::update(vertexBufferHandle, firstVertex,
                gfx::copy(tempVerticesBuffer.data() + size_t(firstVertex) * sizeof(ParticleVertex),
                          (vertexEnd - firstVertex) * uint32_t(sizeof(ParticleVertex))));

    // The replacement decides the state and the program, while the properties still come from the
    // combined material. A null result skips the draw.
    const Shader* shader = Render::DefaultShaderReplacementFunction(combined->shader.get());
    if (!shader)
        return;
    const qx::Matrix4 identity = qx::Matrix4::Identity();
    gfx::setTransform(&identity);
    gfx::setVertexBuffer(0, vertexBufferHandle);
    gfx::setIndexBuffer(indexBufferHandle, firstIndex, indexEnd - firstIndex);
    gfx::setState(StateFor(*shader));
    Render::ApplyMaterialProperties(combined, false, false);

    Render* render = Render::Get();
    // Outside the rendering of a particular view, the main render data supplies the shared
    // textures and the target view.
    const Render::RenderData* renderData =
        render ? (render->m_currentlyRenderingRenderData ? render->m_currentlyRenderingRenderData : &render->GetMainRenderData()) : nullptr;
    if (renderData)
        for (const Render::TextureBindingData& binding : renderData->commonTextureHandles)
            gfx::setTexture(binding.slot, binding.uniform, binding.texture);
    // The discard flag clears the bound state after the draw, so each batch has to set its
    // transform, buffers, state and textures again.
    gfx::submit(renderData ? renderData->geometryViewId : gfx::ViewId(0), shader->GetProgram(0), 0, gfx::GFX_DISCARD_ALL);
}

uint64_t ParticleSystem::StateFor(const Shader& shader)
{
    using namespace gfx;
    // Without depth writes a quad cannot hide the ones drawn after it, so the far-to-near order
    // lets them blend over each other correctly.
    if (shader.isAlphaBlending)
        return GFX_STATE_WRITE_RGB | GFX_STATE_WRITE_A | GFX_STATE_DEPTH_TEST_LEQUAL | GFX_STATE_CULL_CCW | GFX_STATE_BLEND_ALPHA;
    return GFX_STATE_WRITE_RGB | GFX_STATE_WRITE_A | GFX_STATE_WRITE_Z | GFX_STATE_DEPTH_TEST_LEQUAL | GFX_STATE_CULL_CCW;
}

void ParticleSystem::AppendCombinedMaterials(std::vector<std::shared_ptr<Material>>& outMaterials) const
{
    // Appends without clearing, in the map's hash order, and shares ownership of the materials
    // with the caller.
    for (const auto& entry : combinedMaterials)
        outMaterials.push_back(entry.second);
}

REFLECT_BEGIN(ParticleSystem)
REFLECT_END()

REFLECT_BEGIN(ParticleSystemLayout)
REFLECT_END()
