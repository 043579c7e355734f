#pragma once
// ParticleSystem: the per-scene system that draws every enabled particle emitter of its scene.
// Emitters register while enabled (each at most once). All particles of a frame go into one
// dynamic vertex buffer and one dynamic index buffer (32-bit indices), as camera-facing quads
// in the layout of ParticleSystemLayout (position, atlas UV, colour, emissive colour with the
// depth-blending value: 52 bytes a vertex). Distant particles are thinned out by their index
// and enlarged to keep the covered area; each batch is written far to near.
//
// Built so far: the layout, the buffers, the quads, thinning and ordering. The combined
// materials, the albedo atlas and the submit wait for materials and the texture packer.

#include "core/System.h"
#include "lighting/ParticleEmitter.h"
#include "math/Matrix4.h"
#include "math/Vector4.h"

#include <gfx/gfx.h>

#include <cstdint>
#include <vector>

/// The process-wide vertex layout of particle quads.
class ParticleSystemLayout : public System<ParticleSystemLayout>
{
    REFLECTED_CLASS(ParticleSystemLayout)

public:
    bool Init() override;
    /// Position (3 floats), TexCoord0 (2), Color0 (4), Color1 (4) for renderer.
    static gfx::VertexLayout Build(gfx::RendererType::Enum renderer);

    gfx::VertexLayout layout;
};

/// One particle prepared for drawing.
struct SortableParticle
{
    ParticleEmitter::Particle particle;
    qx::Vector4 uvOffsetSize = {0.0f, 0.0f, 1.0f, 1.0f};
    float distanceFromCamera = 0.0f; ///< squared
    Color emissiveColor = {0.0f, 0.0f, 0.0f, 0.0f};
    bool subdivide = false;
};

/// One vertex of the particle stream.
struct ParticleVertex
{
    float position[3];
    float uv[2];
    float color0[4];
    float color1[4];
};
static_assert(sizeof(ParticleVertex) == 52);

class ParticleSystem : public SceneSystem<ParticleSystem>
{
    REFLECTED_CLASS(ParticleSystem)

public:
    ParticleSystem() = default;
    ~ParticleSystem() override;
    /// A copy takes everything but the GPU buffers, which stay with the original.
    ParticleSystem(const ParticleSystem& other);
    ParticleSystem& operator=(const ParticleSystem& other);

    /// Creates the two dynamic buffers (resizable; 32-bit indices).
    bool Init() override;
    /// Destroys the buffers that exist.
    void Term() override;

    /// Registers emitter; a registered one stays once.
    void Add(ParticleEmitter* emitter);
    /// Moves the last entry into emitter's place; unknown emitters change nothing.
    void Remove(ParticleEmitter* emitter);

    /// Whether a particle with this index is kept at lod (0 to 5), and the factor on its
    /// size and opacity: lod 0 all at 1, lod 5 none, else multiples of lod³ + 1 at √(lod³ + 1).
    static bool KeepAtLod(int lod, int32_t particleIndex, float& factor);
    /// Sorts far to near.
    static void SortFarToNear(std::vector<SortableParticle>& particles);
    /// Writes one particle's quad (4 vertices and 6 indices, 9 and 24 subdivided) facing the
    /// camera whose world matrix is cameraWorld, at vertex base vertexCount; advances both counts.
    static void WriteQuad(const SortableParticle& sp, const qx::Matrix4& cameraWorld, ParticleVertex* vertices,
                          uint32_t* indices, uint32_t& vertexCount, uint32_t& indexCount);

    std::vector<ParticleEmitter*> emitters;
    gfx::DynamicVertexBufferHandle vertexBufferHandle;
    gfx::DynamicIndexBufferHandle indexBufferHandle;
    std::vector<uint8_t> tempVerticesBuffer;
    std::vector<uint8_t> tempIndicesBuffer;
};
