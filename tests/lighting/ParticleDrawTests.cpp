// The particle system's Draw on the Recording device: culling, combined materials and their
// atlas rectangles, thinning, order, quad sizes, the submits with their state words and the
// render debugging view; and the cost of Draw per particle.

#include <catch2/catch.hpp>

#include "EffectsTestSupport.h"

#include "render/RenderDebugging.h"

#include <cmath>

using namespace effects_tests;

namespace
{
/// The particle system of a new scene with its buffers made.
ParticleSystem& SystemOf(const std::shared_ptr<Scene>& scene)
{
    ParticleSystem* system = SceneSystem<ParticleSystem>::Get(scene);
    REQUIRE(system);
    REQUIRE(gfx::isValid(system->vertexBufferHandle));
    return *system;
}

/// Draws the scene's particles through camera and runs the frame.
std::vector<gfx::RecordedDraw> DrawFrame(ParticleSystem& system, const ICamera& camera)
{
    system.Draw(SystemDrawParams{camera, camera});
    gfx::frame();
    return EffectsRun::GeometryDraws();
}

/// A distance at which a sphere of radius r lands on lod, searched outwards from 1.
float DistanceForLod(int lod, float r)
{
    for (float d = 1.0f; d < 1.0e5f; d *= 1.01f)
        if (ICamera::ScreenCoverageToMeshLod(ICamera::GetSphereScreenCoverage(d * d, r)) == lod)
            return d;
    FAIL("no distance gives lod " << lod);
    return 0.0f;
}

constexpr uint64_t kBlendedState = gfx::GFX_STATE_WRITE_RGB | gfx::GFX_STATE_WRITE_A | gfx::GFX_STATE_DEPTH_TEST_LEQUAL |
                                   gfx::GFX_STATE_CULL_CCW | gfx::GFX_STATE_BLEND_ALPHA;
constexpr uint64_t kOpaqueState = gfx::GFX_STATE_WRITE_RGB | gfx::GFX_STATE_WRITE_A | gfx::GFX_STATE_WRITE_Z |
                                  gfx::GFX_STATE_DEPTH_TEST_LEQUAL | gfx::GFX_STATE_CULL_CCW;
} // namespace

TEST_CASE("Particle draw: nothing visible submits nothing and leaves the buffers", "[effects]")
{
    EffectsRun run("nothing");
    REQUIRE(run.ok);
    auto scene = scene_tests::MakeScene();
    ParticleSystem& system = SystemOf(scene);
    const ManualCamera camera = ForwardCamera();

    CHECK(DrawFrame(system, camera).empty()); // no emitters
    CHECK(system.tempVerticesBuffer.empty());

    auto behind = AddEmitter(scene, ParticleMaterial(run.particleShader, nullptr), {0.0f, 0.0f, -20.0f});
    behind->particles.push_back(MakeParticle({0.0f, 0.0f, -20.0f}, 0.5f));
    auto empty = AddEmitter(scene, ParticleMaterial(run.particleShader, nullptr));
    auto noMaterial = AddEmitter(scene, nullptr);
    noMaterial->particles.push_back(MakeParticle({0.0f, 0.0f, 5.0f}, 0.5f));
    CHECK(DrawFrame(system, camera).empty()); // culled, empty, no material
    CHECK(system.tempVerticesBuffer.empty());
    CHECK(system.tempIndicesBuffer.empty());

    // A visible emitter whose only particle is outside the frustum writes no quad and submits nothing.
    empty->particles.push_back(MakeParticle({0.0f, 50.0f, 5.0f}, 0.5f));
    CHECK(DrawFrame(system, camera).empty());
    scene->Term();
}

TEST_CASE("Particle draw: two materials on one shader are one submit over two atlas rectangles", "[effects]")
{
    EffectsRun run("combined");
    REQUIRE(run.ok);
    auto scene = scene_tests::MakeScene();
    ParticleSystem& system = SystemOf(scene);
    const ManualCamera camera = ForwardCamera();

    auto smoke = ParticleMaterial(run.particleShader, MakePicture(32, 32));
    auto spark = ParticleMaterial(run.particleShader, MakePicture(16, 64));
    spark->SetColor("uparam_emissiveColor", Color(0.25f, 0.5f, 0.75f, 1.0f));
    spark->SetVector4("uparam_depthBlending", qx::Vector4(0.3f, 0.0f, 0.0f, 0.0f));
    auto bare = ParticleMaterial(run.particleShader, nullptr);
    auto a = AddEmitter(scene, smoke);
    auto b = AddEmitter(scene, spark);
    auto c = AddEmitter(scene, bare);
    a->particles.push_back(MakeParticle({0.0f, 0.0f, 9.0f}, 0.5f));
    b->particles.push_back(MakeParticle({0.0f, 0.0f, 7.0f}, 0.5f));
    c->particles.push_back(MakeParticle({0.0f, 0.0f, 5.0f}, 0.5f));

    // Common bindings of the render data reach the draw too.
    const std::shared_ptr<Texture> commonTexture = MakePicture(4, 4);
    const gfx::TextureHandle common = commonTexture->handle;
    run.render->m_renderData.commonTextureHandles.push_back({12, run.render->s_texDecalsAlbedo, common});

    const std::vector<gfx::RecordedDraw> draws = DrawFrame(system, camera);
    REQUIRE(draws.size() == 1);
    const gfx::RecordedDraw& draw = draws[0];
    CHECK(draw.drawn);
    CHECK(draw.program.idx == run.particleShader->GetProgram(0).idx);
    CHECK(draw.state == kBlendedState);
    CHECK(draw.numIndices == 18);
    CHECK(draw.firstIndex == 0);
    CHECK(draw.index32);
    CHECK(draw.indexBuffer == system.indexBufferHandle.idx);
    CHECK(draw.vertexBuffer == system.vertexBufferHandle.idx);
    REQUIRE(draw.transforms.size() == 16);
    CHECK(qx::Matrix4(draw.transforms.data()) == qx::Matrix4::Identity());

    // One combined material, bound with the atlas, and the common texture at its slot.
    REQUIRE(system.combinedMaterials.size() == 1);
    const std::shared_ptr<Material>& combined = system.combinedMaterials.begin()->second;
    CHECK(combined->shader == run.particleShader);
    const std::shared_ptr<Texture> atlas = system.combinedAlbedoPacker.texture;
    REQUIRE(atlas);
    CHECK(atlas->size == qx::Vector2Int(1024, 1024));
    bool atlasBound = false, commonBound = false;
    for (const gfx::RecordedTextureBinding& t : draw.textures)
    {
        atlasBound |= t.texture.idx == atlas->handle.idx;
        commonBound |= t.stage == 12 && t.texture.idx == common.idx;
    }
    CHECK(atlasBound);
    CHECK(commonBound);

    // Two pictures, two rectangles; the material without one spans the whole atlas.
    CHECK(system.combinedAlbedoPacker.rectPacker.usedRects.size() == 2);
    const qx::Vector4 smokeUv = system.combinedAlbedoPacker.rectPacker.GetRectUVOffsetSize(system.combinedMaterialIndices.at(smoke.get()).second);
    const qx::Vector4 sparkUv = system.combinedAlbedoPacker.rectPacker.GetRectUVOffsetSize(system.combinedMaterialIndices.at(spark.get()).second);
    CHECK(system.combinedMaterialIndices.at(bare.get()).second == -1);
    CHECK(smokeUv.z == 32.0f / 1024.0f);
    CHECK(sparkUv.w == 64.0f / 1024.0f);

    // Written far to near: smoke (z 9), spark (z 7), bare (z 5); vertex 0 at (ox, oy), 3 at (ox + sx, oy + sy).
    const ParticleVertex* v = WrittenVertices(system);
    struct Expected
    {
        float z;
        qx::Vector4 uv;
        float emissive[4];
    };
    const Expected expected[] = {{9.0f, smokeUv, {0, 0, 0, 0}}, {7.0f, sparkUv, {0.25f, 0.5f, 0.75f, 0.3f}}, {5.0f, {0, 0, 1, 1}, {0, 0, 0, 0}}};
    for (int i = 0; i < 3; ++i)
    {
        INFO("quad " << i);
        const ParticleVertex& first = v[i * 4];
        const ParticleVertex& last = v[i * 4 + 3];
        CHECK(first.position[2] == expected[i].z);
        CHECK(first.uv[0] == expected[i].uv.x);
        CHECK(first.uv[1] == expected[i].uv.y);
        CHECK(last.uv[0] == expected[i].uv.x + expected[i].uv.z);
        CHECK(last.uv[1] == expected[i].uv.y + expected[i].uv.w);
        for (int k = 0; k < 4; ++k)
            CHECK(last.color1[k] == Approx(expected[i].emissive[k]));
        // Rotation 0 with the camera's right +x and up +y: vertex 3 at p + (1, 1, 0) × size.
        CHECK(last.position[0] == Approx(0.5f));
        CHECK(last.position[1] == Approx(0.5f));
    }

    // A second frame keeps the atlas rectangles and the combined material.
    DrawFrame(system, camera);
    CHECK(system.combinedAlbedoPacker.rectPacker.usedRects.size() == 2);
    CHECK(system.combinedMaterials.begin()->second == combined);

    // The render debugging view lists the combined material.
    auto viewer = std::make_shared<RenderDebugging>();
    auto go = std::make_shared<GameObject>();
    go->AddComponent(viewer);
    scene->AddGameObject(go);
    viewer->Update();
    CHECK(viewer->particlesCombinedMaterials == std::vector<std::shared_ptr<Material>>{combined});
    scene->Term();
}

TEST_CASE("Particle draw: one submit per shader with its state word, indices carried on", "[effects]")
{
    EffectsRun run("shaders");
    REQUIRE(run.ok);
    auto scene = scene_tests::MakeScene();
    ParticleSystem& system = SystemOf(scene);
    const ManualCamera camera = ForwardCamera();

    // A copy of the particle shader shares its programs but draws opaque.
    auto opaque = std::make_shared<Shader>(*run.particleShader);
    opaque->isAlphaBlending = false;
    auto blended = AddEmitter(scene, ParticleMaterial(run.particleShader, nullptr));
    auto solid = AddEmitter(scene, ParticleMaterial(opaque, nullptr));
    blended->particles.push_back(MakeParticle({0.0f, 0.0f, 5.0f}, 0.5f));
    solid->particles.push_back(MakeParticle({0.0f, 0.0f, 6.0f}, 0.5f));
    solid->particles.push_back(MakeParticle({0.0f, 0.0f, 7.0f}, 0.5f));
    solid->subdivideParticleQuad = true;

    const std::vector<gfx::RecordedDraw> draws = DrawFrame(system, camera);
    REQUIRE(draws.size() == 2);
    uint32_t next = 0;
    for (const gfx::RecordedDraw& draw : draws)
    {
        // The map's order decides which comes first; the index ranges follow each other.
        CHECK(draw.firstIndex == next);
        next += draw.numIndices;
        if (draw.state == kOpaqueState)
            CHECK(draw.numIndices == 48); // two subdivided quads: 24 indices each
        else
        {
            CHECK(draw.state == kBlendedState);
            CHECK(draw.numIndices == 6);
        }
    }
    CHECK(next == 54);
    CHECK(system.tempVerticesBuffer.size() == (9 * 2 + 4) * sizeof(ParticleVertex));
    CHECK(system.tempIndicesBuffer.size() == 54 * sizeof(uint32_t));
    CHECK(draws[0].state != draws[1].state);
    scene->Term();
}

TEST_CASE("Particle draw: distant particles are thinned by index and enlarged", "[effects]")
{
    EffectsRun run("lod");
    REQUIRE(run.ok);
    auto scene = scene_tests::MakeScene();
    ParticleSystem& system = SystemOf(scene);
    const ManualCamera camera = ForwardCamera();
    const float size = 0.05f;

    struct Case
    {
        int lod;
        std::vector<int32_t> kept;
        float factor;
    };
    for (const Case& c : {Case{0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}, 1.0f}, Case{2, {0, 9, 18}, 3.0f},
                          Case{5, {}, 1.0f}})
    {
        INFO("lod " << c.lod);
        const float distance = DistanceForLod(c.lod, size);
        auto emitter = AddEmitter(scene, ParticleMaterial(run.particleShader, nullptr), {0.0f, 0.0f, distance});
        for (int32_t i = 0; i < 20; ++i)
            emitter->particles.push_back(MakeParticle({0.0f, 0.0f, distance}, size, i, Color(1.0f, 1.0f, 1.0f, 0.25f)));

        const std::vector<gfx::RecordedDraw> draws = DrawFrame(system, camera);
        if (c.kept.empty())
            CHECK(draws.empty());
        else
        {
            REQUIRE(draws.size() == 1);
            CHECK(draws[0].numIndices == 6 * c.kept.size());
            const ParticleVertex* v = WrittenVertices(system);
            for (size_t k = 0; k < c.kept.size(); ++k)
            {
                const ParticleVertex& corner = v[k * 4 + 3];
                CHECK(corner.position[0] == Approx(size * c.factor));
                CHECK(corner.color0[3] == Approx(0.25f * c.factor));
            }
        }
        emitter->gameObject()->GetScene()->RemoveGameObject(emitter->gameObject());
    }
    scene->Term();
}

TEST_CASE("Particle draw: buffers of a copy, emitters leaving", "[effects]")
{
    EffectsRun run("lifetime");
    REQUIRE(run.ok);
    auto scene = scene_tests::MakeScene();
    ParticleSystem& system = SystemOf(scene);
    const ManualCamera camera = ForwardCamera();
    auto emitter = AddEmitter(scene, ParticleMaterial(run.particleShader, MakePicture(8, 8)));
    emitter->particles.push_back(MakeParticle({0.0f, 0.0f, 5.0f}, 0.5f));
    REQUIRE(DrawFrame(system, camera).size() == 1);

    {
        // A copy keeps the tables but owns no buffers, so it draws nothing and destroys nothing.
        ParticleSystem copy(system);
        CHECK(copy.combinedMaterials.size() == 1);
        CHECK_FALSE(gfx::isValid(copy.vertexBufferHandle));
        CHECK(DrawFrame(copy, camera).empty());
    }
    CHECK(DrawFrame(system, camera).size() == 1);

    // A disabled emitter is no longer drawn; a destroyed one is no longer registered.
    emitter->SetEnabled(false);
    CHECK(DrawFrame(system, camera).empty());
    emitter->SetEnabled(true);
    CHECK(DrawFrame(system, camera).size() == 1);
    scene->RemoveGameObject(emitter->gameObject());
    CHECK(system.emitters.empty());
    CHECK(DrawFrame(system, camera).empty());

    scene->Term();
}

TEST_CASE("Particle system Draw of 10,000 particles", "[effects][!benchmark]")
{
    EffectsRun run("bench");
    REQUIRE(run.ok);
    auto scene = scene_tests::MakeScene();
    ParticleSystem& system = SystemOf(scene);
    const ManualCamera camera = ForwardCamera();
    auto emitter = AddEmitter(scene, ParticleMaterial(run.particleShader, MakePicture(8, 8)), {0.0f, 0.0f, 10.0f});
    for (int32_t i = 0; i < 10000; ++i)
        emitter->particles.push_back(MakeParticle({float(i % 100) * 0.1f - 5.0f, float(i / 100) * 0.1f - 5.0f, 10.0f + float(i % 7)}, 0.2f, i));
    system.Draw(SystemDrawParams{camera, camera});
    gfx::frame();

    // Each Draw hands its copies to the device, so every iteration ends its frame; the frame
    // alone is measured too, to be taken off.
    BENCHMARK("particle system Draw + frame, 10,000 particles")
    {
        system.Draw(SystemDrawParams{camera, camera});
        return gfx::frame();
    };
    BENCHMARK("frame alone")
    {
        return gfx::frame();
    };
    scene->Term();
}
