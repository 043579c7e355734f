// Collecting and drawing 10,000 visible mesh renderers over 20 mesh-material pairs on the
// Recording device, against a plain loop that issues the same device calls from precomputed
// matrices; prints both times per frame and their ratio.

#include "MeshDrawingTestSupport.h"

#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

using namespace mesh_drawing_tests;

TEST_CASE("Collect and draw 10,000 renderers over 20 mesh-material pairs against a plain loop of the same device calls",
          "[meshes][!benchmark]")
{
    constexpr int kPairs = 20;
    constexpr int kRenderers = 10'000;
    Run run("bench-batches");
    REQUIRE(run.device.ok);
    const auto shader = run.UnlitShader();
    std::vector<std::shared_ptr<Mesh>> meshes;
    std::vector<std::shared_ptr<Material>> materials;
    for (int i = 0; i < kPairs; ++i)
    {
        meshes.push_back(MakeCube());
        materials.push_back(run.MakeMaterial(shader, Color(float(i) / kPairs, 0.5f, 0.25f, 1.0f)));
    }
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<qx::Matrix4> worlds[kPairs];
    for (int i = 0; i < kRenderers; ++i)
    {
        const float z = 12.0f + 18.0f * (unit(random) * 0.5f + 0.5f);
        const qx::Vector3 position(unit(random) * z * 0.45f, unit(random) * z * 0.45f, z);
        const auto renderer = run.Add(meshes[size_t(i % kPairs)], materials[size_t(i % kPairs)], position);
        worlds[i % kPairs].push_back(renderer->m_transform->GetMatrix());
    }

    const auto engineFrame = [&] {
        run.render.CollectMeshesForDrawAll(run.list, run.camera, run.camera, run.scene, false, 0.0f, false);
        run.render.DrawAllMeshes(Run::kView, run.camera, run.list, run.scene, true, &Render::GetShader, false, true, true, true, false, false);
        gfx::frame();
        return run.list.size();
    };
    REQUIRE(engineFrame() == size_t(kRenderers));
    const gfx::RecordedView* view = Run::View();
    REQUIRE(view);
    REQUIRE(view->draws.size() == size_t(kPairs));

    // The plain loop: the same uniforms, textures, state, buffers, instances and submits.
    const std::vector<Render::TextureBindingData> common = run.render.GetMainRenderData().commonTextureHandles;
    const gfx::ProgramHandle program = shader->GetCompiledVariant(0).program;
    const uint64_t state = gfx::GFX_STATE_DEPTH_TEST_LEQUAL | gfx::GFX_STATE_CULL_CCW | gfx::GFX_STATE_WRITE_RGB | gfx::GFX_STATE_WRITE_Z;
    for (const std::shared_ptr<Material>& material : materials)
        Render::ApplyMaterialProperties(material.get(), false, false); // baked once, as the engine had
    gfx::discard();
    const auto plainFrame = [&] {
        size_t drawn = 0;
        for (int pair = 0; pair < kPairs; ++pair)
        {
            const std::vector<qx::Matrix4>& list = worlds[pair];
            gfx::InstanceDataBuffer buffer;
            if (!gfx::allocInstanceDataBuffer(&buffer, uint32_t(list.size()), 64))
                continue;
            Render::MeshInstanceData* data = reinterpret_cast<Render::MeshInstanceData*>(buffer.data);
            for (size_t k = 0; k < list.size(); ++k)
            {
                data[k].transform = qx::Matrix4::ToAffineTransform(list[k]);
                data[k].perObjectData = qx::Vector4(0.0f, 0.0f, 0.0f, 1.0f);
            }
            materials[size_t(pair)]->backedParams.ApplyToBgfx(false);
            for (const Render::TextureBindingData& binding : common)
                gfx::setTexture(binding.slot, binding.uniform, binding.texture);
            gfx::setState(state);
            meshes[size_t(pair)]->SetToBgfx(0);
            gfx::setInstanceDataBuffer(&buffer);
            const uint64_t identity = uint64_t(reinterpret_cast<uintptr_t>(materials[size_t(pair)].get()));
            gfx::submit(Run::kView, program, gfx::hashMurmur2A(&identity, 8));
            drawn += list.size();
        }
        gfx::frame();
        return drawn;
    };
    REQUIRE(plainFrame() == size_t(kRenderers));
    view = Run::View();
    REQUIRE(view);
    REQUIRE(view->draws.size() == size_t(kPairs));

    BENCHMARK("CollectMeshesForDrawAll + DrawAllMeshes, 10,000 renderers") { return engineFrame(); };
    BENCHMARK("plain loop of the same device calls") { return plainFrame(); };

    const auto timeIt = [](auto&& f) {
        const int runs = 100;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < runs; ++i)
            f();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs;
    };
    const double engineSeconds = timeIt(engineFrame);
    const double plainSeconds = timeIt(plainFrame);
    std::printf("Mesh drawing, 10,000 renderers in 20 batches: collect+draw %.3f ms, plain loop %.3f ms per frame, ratio %.2f\n",
                engineSeconds * 1e3, plainSeconds * 1e3, engineSeconds / plainSeconds);
}
