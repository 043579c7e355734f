// The particle system: registered emitters, the particle vertex layout, the dynamic buffers
// and the camera-facing quads.

#include "lighting/ParticleSystem.h"

#include "math/Quaternion.h"

#include <algorithm>
#include <cmath>

static SceneSystemRegistrator<ParticleSystem> particleSystemRegistrator("ParticleSystem");
static SystemRegistrator<ParticleSystemLayout> particleSystemLayoutRegistrator("ParticleSystemLayout");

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
    Term();
}

ParticleSystem::ParticleSystem(const ParticleSystem& other)
    : SceneSystem<ParticleSystem>(other)
    , emitters(other.emitters)
{
}

ParticleSystem& ParticleSystem::operator=(const ParticleSystem& other)
{
    if (this != &other)
    {
        SceneSystem<ParticleSystem>::operator=(other);
        emitters = other.emitters;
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
    if (!gfx::isValid(vertexBufferHandle))
        vertexBufferHandle = gfx::createDynamicVertexBuffer(2, layout, gfx::GFX_BUFFER_ALLOW_RESIZE);
    if (!gfx::isValid(indexBufferHandle))
        indexBufferHandle = gfx::createDynamicIndexBuffer(2, gfx::GFX_BUFFER_ALLOW_RESIZE | gfx::GFX_BUFFER_INDEX32);
    return true;
}

void ParticleSystem::Term()
{
    if (gfx::isValid(vertexBufferHandle) && gfx::isInitialized())
        gfx::destroy(vertexBufferHandle);
    if (gfx::isValid(indexBufferHandle) && gfx::isInitialized())
        gfx::destroy(indexBufferHandle);
    vertexBufferHandle = {};
    indexBufferHandle = {};
}

void ParticleSystem::Add(ParticleEmitter* emitter)
{
    if (emitter && std::find(emitters.begin(), emitters.end(), emitter) == emitters.end())
        emitters.push_back(emitter);
}

void ParticleSystem::Remove(ParticleEmitter* emitter)
{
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
    const int32_t k = lod * lod * lod + 1;
    if (particleIndex % k != 0)
        return false;
    factor = std::sqrt(static_cast<float>(k));
    return true;
}

void ParticleSystem::SortFarToNear(std::vector<SortableParticle>& particles)
{
    std::sort(particles.begin(), particles.end(),
              [](const SortableParticle& a, const SortableParticle& b) { return a.distanceFromCamera > b.distanceFromCamera; });
}

void ParticleSystem::WriteQuad(const SortableParticle& sp, const qx::Matrix4& cameraWorld, ParticleVertex* vertices,
                               uint32_t* indices, uint32_t& vertexCount, uint32_t& indexCount)
{
    const auto axis = [&](int i) {
        const qx::Vector4& c = cameraWorld.GetColumn(i);
        return qx::Vector3{c.x, c.y, c.z};
    };
    const ParticleEmitter::Particle& p = sp.particle;
    const qx::Quaternion q = qx::Quaternion::FromAngleAxis(p.rotation, axis(2));
    const qx::Vector3 u = (q * axis(0)) * p.size;
    const qx::Vector3 v = (q * axis(1)) * p.size;
    const float ox = sp.uvOffsetSize.x, oy = sp.uvOffsetSize.y, sx = sp.uvOffsetSize.z, sy = sp.uvOffsetSize.w;
    const qx::Vector3 c = p.position;
    struct Corner
    {
        qx::Vector3 pos;
        float s, t;
    };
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
    static constexpr uint32_t fan[24] = {8, 0, 5, 8, 5, 1, 8, 1, 6, 8, 6, 3, 8, 3, 4, 8, 4, 2, 8, 2, 7, 8, 7, 0};
    const uint32_t* pattern = sp.subdivide ? fan : simple;
    const uint32_t numIndices = sp.subdivide ? 24 : 6;
    for (uint32_t i = 0; i < numIndices; ++i)
        indices[indexCount + i] = vertexCount + pattern[i];
    vertexCount += numVertices;
    indexCount += numIndices;
}

REFLECT_BEGIN(ParticleSystem)
REFLECT_END()

REFLECT_BEGIN(ParticleSystemLayout)
REFLECT_END()
