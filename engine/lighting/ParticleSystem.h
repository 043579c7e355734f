#pragma once
// ParticleSystem: the per-scene system that draws every enabled particle emitter of its scene.
// Emitters register while enabled (each at most once). All particles of a frame go into one
// dynamic vertex buffer and one dynamic index buffer (32-bit indices), as camera-facing quads
// in the layout of ParticleSystemLayout (position, atlas UV, colour, emissive colour with the
// depth-blending value: 52 bytes a vertex). Distant particles are thinned out by their index
// and enlarged to keep the covered area; each batch is written far to near.
//
// Emitters whose materials share a shader are drawn together with one combined material: its
// albedo texture is an atlas of the emitters' pictures, and per emitter only the picture's
// rectangle, the emissive colour and the depth-blending value (vertex colour 1) reach the
// shader. So a frame costs one draw call per shader in use, into the geometry view of the
// render data being drawn. Emitters without a material or shader are not drawn.

#include "core/System.h"
#include "lighting/ParticleEmitter.h"
#include "math/Matrix4.h"
#include "math/Vector4.h"
#include "render/RenderDebugging.h"
#include "render/TexturePacker.h"

#include <gfx/gfx.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <tsl/robin_map.h>

class Shader;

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

class ParticleSystem : public SceneSystem<ParticleSystem>, public IParticleMaterialsDebugSource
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
    /// Destroys the buffers that exist and drops the combined materials and their atlas.
    void Term() override;

    /// Draws the visible particles of every registered emitter: one submit per combined material
    /// that got particles, into the geometry view of the render data being drawn.
    void Draw(const SystemDrawParams& params) override;
    /// The combined materials, for the render debugging view.
    void AppendCombinedMaterials(std::vector<std::shared_ptr<Material>>& outMaterials) const override;

    /// Registers emitter; a registered one stays once.
    void Add(ParticleEmitter* emitter);
    /// Moves the last entry into emitter's place; unknown emitters change nothing.
    void Remove(ParticleEmitter* emitter);

    /// Whether a particle with this index is kept at lod (0 to 5), and the factor on its
    /// size and opacity: lod 0 all at 1, lod 5 none, else multiples of lod³ + 1 at √(lod³ + 1).
    static bool KeepAtLod(int lod, int32_t particleIndex, float& factor);
    /// The state word of a particle draw with shader: blended without depth writes when the
    /// shader blends, else opaque with depth writes; depth test less-or-equal, CCW culled.
    static uint64_t StateFor(const Shader& shader);
    /// Sorts far to near.
    static void SortFarToNear(std::vector<SortableParticle>& particles);
    /// Writes one particle's quad (4 vertices and 6 indices, 9 and 24 subdivided) facing the
    /// camera whose world matrix is cameraWorld, at vertex base vertexCount; advances both counts.
    static void WriteQuad(const SortableParticle& sp, const qx::Matrix4& cameraWorld, ParticleVertex* vertices,
                          uint32_t* indices, uint32_t& vertexCount, uint32_t& indexCount);

    /// The atlas edge in texels.
    static constexpr int atlasSize = 1024;

    /// One combined material per shader an emitter's material used, kept for the system's life.
    tsl::robin_map<std::shared_ptr<Shader>, std::shared_ptr<Material>> combinedMaterials;
    std::vector<ParticleEmitter*> emitters;
    /// Atlas rectangle of each emitter material's albedo picture (-1: it did not fit), keyed by
    /// the material's address; the weak pointer tells a new material at a reused address.
    tsl::robin_map<const Material*, std::pair<std::weak_ptr<Material>, int32_t>> combinedMaterialIndices;
    TexturePacker combinedAlbedoPacker{atlasSize, TextureFormat::RGBA8, false};
    gfx::DynamicVertexBufferHandle vertexBufferHandle;
    gfx::DynamicIndexBufferHandle indexBufferHandle;
    std::vector<uint8_t> tempVerticesBuffer;
    std::vector<uint8_t> tempIndicesBuffer;

private:
    /// The combined material of shader, made on first need.
    const std::shared_ptr<Material>& CombinedMaterialFor(const std::shared_ptr<Shader>& shader);
    /// The UV rectangle of material's albedo picture in the atlas, packing it on first need.
    qx::Vector4 AtlasRectOf(const std::shared_ptr<Material>& material);
    /// Uploads the quads written for one combined material and submits them.
    void Submit(const std::shared_ptr<Material>& combined, uint32_t firstVertex, uint32_t vertexEnd, uint32_t firstIndex,
                uint32_t indexEnd);

    // Scratch of Draw, kept so a frame makes no allocations once they have grown.
    std::vector<ParticleEmitter*> tempVisibleEmitters;
    std::vector<SortableParticle> tempSortable;
};
