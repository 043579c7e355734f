// The particle system's quads, thinning, ordering and its buffers on the Recording device.

#include <catch2/catch.hpp>

#include "render/TextureTestSupport.h"
#include "scene/SceneTestSupport.h"

#include "lighting/ParticleSystem.h"

#include <vector>

using namespace scene_tests;

// Checks the particle system from its vertex format up to its GPU buffers. The first four cases
// need no device: they call the static helpers directly on hand-made particles and compare the
// results with numbers worked out by hand. The last case builds a scene on a recording device and
// follows the buffer handles through copying, assignment and teardown, with device errors counted
// at the very end.
TEST_CASE("Particle layout: 52 bytes of position, UV, colour and emissive colour", "[effects]")
{
    const gfx::VertexLayout layout = ParticleSystemLayout::Build(gfx::RendererType::Noop);
    // Three position floats (12 bytes), two UV floats (8) and two colours of four floats (16 each)
    // add up to 52. Each offset below is the running sum, so reordering the attributes fails even
    // when the stride stays the same.
    CHECK(layout.getStride() == 52);
    CHECK(layout.getOffset(gfx::Attrib::Position) == 0);
    CHECK(layout.getOffset(gfx::Attrib::TexCoord0) == 12);
    CHECK(layout.getOffset(gfx::Attrib::Color0) == 20);
    CHECK(layout.getOffset(gfx::Attrib::Color1) == 36);
}

TEST_CASE("Particle quads: 4/6 plain, 9/24 subdivided, turned with the camera", "[effects]")
{
    SortableParticle plain;
    plain.particle.position = {1.0f, 2.0f, 3.0f};
    plain.particle.size = 0.5f;
    plain.particle.color = {0.1f, 0.2f, 0.3f, 0.4f};
    plain.uvOffsetSize = {0.25f, 0.5f, 0.125f, 0.25f};
    plain.emissiveColor = {0.7f, 0.8f, 0.9f, 1.0f};
    SortableParticle subdivided = plain;
    subdivided.subdivide = true;

    // A camera turned 90° about Y: right = (0, 0, -1), up = (0, 1, 0), viewing axis (1, 0, 0).
    qx::Matrix4 cameraWorld = qx::Matrix4::Identity();
    cameraWorld.SetColumn(0, {0.0f, 0.0f, -1.0f, 0.0f});
    cameraWorld.SetColumn(1, {0.0f, 1.0f, 0.0f, 0.0f});
    cameraWorld.SetColumn(2, {1.0f, 0.0f, 0.0f, 0.0f});
    // The translation of 5 appears in no expected position below: the camera supplies only the
    // quad's axes, while the particle's position is used as it is.
    cameraWorld.SetColumn(3, {5.0f, 0.0f, 0.0f, 1.0f});
    const qx::Vector4 right = cameraWorld.GetColumn(0), up = cameraWorld.GetColumn(1);

    // Room for exactly both quads: 4 + 9 vertices and 6 + 24 indices.
    std::vector<ParticleVertex> vertices(13);
    std::vector<uint32_t> indices(30);
    // WriteQuad advances both counters, so the second call appends behind the first instead of
    // overwriting it.
    uint32_t vc = 0, ic = 0;
    ParticleSystem::WriteQuad(plain, cameraWorld, vertices.data(), indices.data(), vc, ic);
    CHECK(vc == 4);
    CHECK(ic == 6);
    ParticleSystem::WriteQuad(subdivided, cameraWorld, vertices.data(), indices.data(), vc, ic);
    CHECK(vc == 13);
    CHECK(ic == 30);

    // Vertex 3 at rotation 0: p + (right + up) × size, UV at the far corner.
    const ParticleVertex& v3 = vertices[3];
    // With these axes the corner is (1, 2.5, 2.5): size is the full offset along each axis from
    // the centre, not half of it.
    CHECK(v3.position[0] == Approx(1.0f + (right.x + up.x) * 0.5f).margin(1e-5));
    CHECK(v3.position[1] == Approx(2.0f + (right.y + up.y) * 0.5f).margin(1e-5));
    CHECK(v3.position[2] == Approx(3.0f + (right.z + up.z) * 0.5f).margin(1e-5));
    CHECK(v3.uv[0] == Approx(0.375f));
    CHECK(v3.uv[1] == Approx(0.75f));
    CHECK(v3.color0[3] == 0.4f);
    CHECK(v3.color1[0] == 0.7f);
    CHECK(v3.color1[3] == 1.0f);

    const std::vector<uint32_t> expectedPlain = {0, 1, 2, 2, 1, 3};
    CHECK(std::vector<uint32_t>(indices.begin(), indices.begin() + 6) == expectedPlain);
    // The subdivided fan is absolute (based at vertex 4) and centred on its vertex 8.
    CHECK(indices[6] == 12);
    CHECK(indices[7] == 4);
    CHECK(vertices[12].position[0] == Approx(1.0f));
    // The centre vertex takes the middle of the UV rectangle, half of the 0.125 width past its
    // start.
    CHECK(vertices[12].uv[0] == Approx(0.25f + 0.0625f));
}

TEST_CASE("Particle thinning by distance keeps fixed multiples, enlarged", "[effects]")
{
    struct Row
    {
        int lod;
        int32_t index;
        bool kept;
        float factor;
    };
    // The factor is the square root of 2, 9, 28 or 65 for levels 1 to 4, so fewer particles cover
    // about the same area. It depends on the level alone: indices 9 and 18 both give 3. Level 5
    // drops even index 0.
    const Row rows[] = {
        {0, 7, true, 1.0f},  {1, 3, false, 1.0f}, {1, 4, true, 1.4142135f}, {2, 9, true, 3.0f},
        {2, 18, true, 3.0f}, {2, 10, false, 1.0f}, {3, 28, true, 5.2915025f}, {4, 65, true, 8.0622577f},
        {5, 0, false, 1.0f}, {5, 65, false, 1.0f},
    };
    for (const Row& row : rows)
    {
        INFO("lod " << row.lod << " index " << row.index);
        // No row expects -1, so a kept particle whose factor was never written fails. For dropped
        // ones the factor isn't checked.
        float factor = -1.0f;
        CHECK(ParticleSystem::KeepAtLod(row.lod, row.index, factor) == row.kept);
        if (row.kept)
            CHECK(factor == Approx(row.factor));
    }
}

TEST_CASE("Particles are written far to near", "[effects]")
{
    // The starting order is neither sorted nor exactly reversed, so leaving the batch alone or
    // merely flipping it would fail.
    std::vector<SortableParticle> batch(3);
    batch[0].distanceFromCamera = 4.0f;
    batch[1].distanceFromCamera = 100.0f;
    batch[2].distanceFromCamera = 25.0f;
    ParticleSystem::SortFarToNear(batch);
    CHECK(batch[0].distanceFromCamera == 100.0f);
    CHECK(batch[1].distanceFromCamera == 25.0f);
    CHECK(batch[2].distanceFromCamera == 4.0f);
}

TEST_CASE("Particle system buffers on the Recording device; copies hold none", "[effects]")
{
    RegistryScope registry;
    texture_test::Device device;
    REQUIRE(device.ok);
    texture_test::DeviceErrors errors;
    {
        auto scene = MakeScene();
        ParticleSystem* system = SceneSystem<ParticleSystem>::Get(scene);
        REQUIRE(system);
        CHECK(gfx::isValid(system->vertexBufferHandle));
        CHECK(gfx::isValid(system->indexBufferHandle));

        {
            ParticleSystem copy(*system);
            CHECK_FALSE(gfx::isValid(copy.vertexBufferHandle));
            CHECK_FALSE(gfx::isValid(copy.indexBufferHandle));
            ParticleSystem assigned;
            assigned = *system;
            CHECK_FALSE(gfx::isValid(assigned.vertexBufferHandle));
        } // the copies destroy nothing of the original's
        CHECK(gfx::isValid(system->vertexBufferHandle));
        scene->Term();
    }
    // Runs once the scene is gone, so the count below also covers the release of the buffers.
    gfx::frame();
    CHECK(errors.Count() == 0); // no double destruction
}
