// Collecting and drawing 10,000 visible mesh renderers over 20 mesh-material pairs on the
// Recording device, against a plain loop that issues the same device calls from precomputed
// matrices; prints both times per frame and their ratio.

#include "MeshDrawingTestSupport.h"

#include <image/image.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <random>
#include <vector>

using namespace mesh_drawing_tests;

// Two benchmarks that check their scene before timing it. The first builds a field of cubes and
// has a hand-written instancing loop repeat the engine's batches, so the gap between the two times
// is what collecting and sorting out the batches costs. The second submits a wall of spheres, then
// two full-screen passes that each read the texture the previous pass wrote. Each runs its frame
// once under REQUIRE, so a scene that is culled or fails to draw stops the test instead of giving
// a flattering time. The Run fixture owns the device, so GPU objects made here must go before it
// does.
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
        // Each pair has its own mesh and material objects, so pairs cannot merge into one draw.
        // Red steps by 1/20: pair 5 gets 0.25.
        materials.push_back(run.MakeMaterial(shader, Color(float(i) / kPairs, 0.5f, 0.25f, 1.0f)));
    }
    // The fixed seed gives the same sequence of numbers on each run, so timings compare the same
    // kind of field.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<qx::Matrix4> worlds[kPairs];
    for (int i = 0; i < kRenderers; ++i)
    {
        // Maps [-1, 1] to a depth of 12 to 30. Sideways offsets stay within 0.45 z, while the 60
        // degree view reaches tan 30 = 0.577 z. At z = 12 that is 5.4 against 6.93, which leaves
        // room for the cube's bounding sphere of radius 1, so no renderer is culled.
        const float z = 12.0f + 18.0f * (unit(random) * 0.5f + 0.5f);
        const qx::Vector3 position(unit(random) * z * 0.45f, unit(random) * z * 0.45f, z);
        const auto renderer = run.Add(meshes[size_t(i % kPairs)], materials[size_t(i % kPairs)], position);
        // Taken once, after Add has placed the object. Nothing moves later, so the plain loop can
        // reuse these matrices and pays nothing for transforms. Each pair ends up with 500.
        worlds[i % kPairs].push_back(renderer->m_transform->GetMatrix());
    }

    const auto engineFrame = [&] {
        run.render.CollectMeshesForDrawAll(run.list, run.camera, run.camera, run.scene, false, 0.0f, false);
        run.render.DrawAllMeshes(Run::kView, run.camera, run.list, run.scene, true, &Render::GetShader, false, true, true, true, false, false);
        // Ending the frame is part of the measured work, and it also makes the recording that
        // Run::View() reads below.
        gfx::frame();
        return run.list.size();
    };
    REQUIRE(engineFrame() == size_t(kRenderers));
    const gfx::RecordedView* view = Run::View();
    REQUIRE(view);
    // One instanced draw per pair: 20 draws of 500 instances, not 10,000 draws.
    REQUIRE(view->draws.size() == size_t(kPairs));

    // The plain loop: the same uniforms, textures, state, buffers, instances and submits.
    const std::vector<Render::TextureBindingData> common = run.render.GetMainRenderData().commonTextureHandles;
    const gfx::ProgramHandle program = shader->GetCompiledVariant(0).program;
    const uint64_t state = gfx::GFX_STATE_DEPTH_TEST_LEQUAL | gfx::GFX_STATE_CULL_CCW | gfx::GFX_STATE_WRITE_RGB | gfx::GFX_STATE_WRITE_Z;
    for (const std::shared_ptr<Material>& material : materials)
        Render::ApplyMaterialProperties(material.get(), false, false); // baked once, as the engine had
    // No submit follows the property calls above, so what they left pending is dropped before the
    // first plain draw is set up.
    gfx::discard();
    const auto plainFrame = [&] {
        size_t drawn = 0;
        for (int pair = 0; pair < kPairs; ++pair)
        {
            const std::vector<qx::Matrix4>& list = worlds[pair];
            gfx::InstanceDataBuffer buffer;
            // 64 bytes per instance: three matrix rows of 16 bytes and one vector of per-object
            // data, so a batch of 500 takes 32,000 bytes. If the allocation fails the pair is
            // skipped, and drawn then falls short of 10,000.
            if (!gfx::allocInstanceDataBuffer(&buffer, uint32_t(list.size()), 64))
                continue;
            Render::MeshInstanceData* data = reinterpret_cast<Render::MeshInstanceData*>(buffer.data);
            for (size_t k = 0; k < list.size(); ++k)
            {
                data[k].transform = qx::Matrix4::ToAffineTransform(list[k]);
                // Same layout as Instance in the test support: mask, skinned, zero, fade. The mask
                // is 0, and a fade of 1 goes in the last component.
                data[k].perObjectData = qx::Vector4(0.0f, 0.0f, 0.0f, 1.0f);
            }
            materials[size_t(pair)]->backedParams.ApplyToBgfx(false);
            for (const Render::TextureBindingData& binding : common)
                gfx::setTexture(binding.slot, binding.uniform, binding.texture);
            gfx::setState(state);
            meshes[size_t(pair)]->SetToBgfx(0);
            gfx::setInstanceDataBuffer(&buffer);
            // The address is widened to 64 bits so the hash has 8 bytes to read whatever the
            // pointer size. Its value depends on where the material was allocated, so it can
            // differ between runs.
            const uint64_t identity = uint64_t(reinterpret_cast<uintptr_t>(materials[size_t(pair)].get()));
            gfx::submit(Run::kView, program, gfx::hashMurmur2A(&identity, 8));
            drawn += list.size();
        }
        gfx::frame();
        return drawn;
    };
    REQUIRE(plainFrame() == size_t(kRenderers));
    // Fetched again, because the earlier pointer belongs to the engine's recorded frame. Equal
    // draw and instance counts on both sides are what make the ratio meaningful.
    view = Run::View();
    REQUIRE(view);
    REQUIRE(view->draws.size() == size_t(kPairs));

    BENCHMARK("CollectMeshesForDrawAll + DrawAllMeshes, 10,000 renderers") { return engineFrame(); };
    BENCHMARK("plain loop of the same device calls") { return plainFrame(); };

    // BENCHMARK prints its own statistics but hands no number back, so the ratio needs this
    // separate mean over 100 calls, in seconds.
    const auto timeIt = [](auto&& f) {
        const int runs = 100;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < runs; ++i)
            f();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs;
    };
    const double engineSeconds = timeIt(engineFrame);
    const double plainSeconds = timeIt(plainFrame);
    // Collection without drawing or ending a frame. It is already contained in engineSeconds, so
    // the difference between the two is the cost of drawing.
    const double collectSeconds = timeIt([&] {
        run.render.CollectMeshesForDrawAll(run.list, run.camera, run.camera, run.scene, false, 0.0f, false);
        return run.list.size();
    });
    std::printf("Mesh drawing, 10,000 renderers in 20 batches: collect+draw %.3f ms (collect alone %.3f ms), plain loop %.3f ms per "
                "frame, ratio %.2f\n",
                engineSeconds * 1e3, collectSeconds * 1e3, plainSeconds * 1e3, engineSeconds / plainSeconds);
}

namespace
{
/// A UV sphere of radius 0.5 with segments x rings quads (2 x segments x (rings - 1) triangles).
std::shared_ptr<Mesh> MakeSphere(int segments, int rings)
{
    std::vector<RawVertexData> vertices;
    std::vector<uint32_t> indices;
    // Both loops include their last step, giving (rings + 1) x (segments + 1) vertices: 204 for 16
    // x 11. The last column repeats the first one's positions with u = 1 instead of 0, so the
    // texture does not run backwards across the seam.
    for (int r = 0; r <= rings; ++r)
    {
        const float theta = 3.14159265f * float(r) / float(rings);
        for (int s = 0; s <= segments; ++s)
        {
            const float phi = 2.0f * 3.14159265f * float(s) / float(segments);
            RawVertexData v;
            v.normal = qx::Vector3(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
            v.pos = v.normal * 0.5f;
            // The direction of growing phi. It does not depend on theta, so it keeps unit length
            // at the poles, where the ring shrinks to a point.
            v.tangent = qx::Vector4(-std::sin(phi), 0.0f, std::cos(phi), 1.0f);
            v.uv = qx::Vector2(float(s) / float(segments), float(r) / float(rings));
            vertices.push_back(v);
        }
    }
    for (int r = 0; r < rings; ++r)
    {
        for (int s = 0; s < segments; ++s)
        {
            // a is a quad's corner on ring r and b the one below it on ring r + 1. With 16
            // segments, r = 1 and s = 2 give a = 19 and b = 36.
            const uint32_t a = uint32_t(r * (segments + 1) + s), b = a + uint32_t(segments + 1);
            // At the first ring a and a + 1 share the pole, and at the last b and b + 1 do, so one
            // triangle of each such quad would have no area and is left out. The winding matches
            // MakeCube's.
            if (r != 0)
                indices.insert(indices.end(), {a, a + 1, b});
            if (r != rings - 1)
                indices.insert(indices.end(), {a + 1, b + 1, b});
        }
    }
    std::shared_ptr<Mesh> mesh = Mesh::CreateFromRaw(vertices, indices);
    // The flat facets lie inside the true sphere, so these bounds hold for any segment and ring
    // count.
    mesh->aabb = AABB(qx::Vector3(-0.5f, -0.5f, -0.5f), qx::Vector3(0.5f, 0.5f, 0.5f));
    mesh->boundingSphere = Sphere(qx::Vector3(0.0f, 0.0f, 0.0f), 0.5f);
    return mesh;
}
} // namespace

// Draws a lit wall of spheres into an offscreen target, runs exposure and FXAA over it, and checks
// the read-back image before timing. It ends by releasing the uniforms and render data while the
// device is still up.
TEST_CASE("Frame time at 1280x720 on OpenGL: 500 renderers over 10 meshes and 4 materials with the main shader, exposure and FXAA",
          "[meshes][gl][!benchmark]")
{
    constexpr uint16_t kWidth = 1280, kHeight = 720;
    // Called after Run has filled in its default 64x64 size and before the device starts, so these
    // values win.
    Run run("bench-frame", gfx::RendererType::OpenGL, [](gfx::Init& init) {
        init.resolution.width = kWidth;
        init.resolution.height = kHeight;
    });
    if (!run.device.ok)
    {
        WARN("no OpenGL 4.5 context: skipped");
        return;
    }
    const std::shared_ptr<Shader> mainShader = run.w.Load("engine/shaders/mesh.asset");
    const std::shared_ptr<Shader> uberPost = run.w.Load("engine/shaders/uberPost.asset");
    REQUIRE((mainShader && uberPost));
    REQUIRE(gfx::isValid(mainShader->GetCompiledVariant(0).program));
    const gfx::ProgramHandle postProgram = uberPost->GetCompiledVariant(0).program;
    REQUIRE(gfx::isValid(postProgram));

    std::vector<std::shared_ptr<Mesh>> meshes;
    size_t trianglesPerRound = 0;
    for (int i = 0; i < 10; ++i)
    {
        meshes.push_back(MakeSphere(16 + i, 11)); // 320 to 500 triangles
        // One renderer of each mesh adds up to 4,100 triangles. The 500 renderers make 50 such
        // rounds, 205,000 in all.
        trianglesPerRound += meshes.back()->GetIndexCount() / 3;
    }
    std::vector<std::shared_ptr<Material>> materials;
    for (int i = 0; i < 4; ++i)
    {
        auto material = std::make_shared<Material>();
        material->shader = mainShader;
        material->SetColor("uparam_albedoTint", Color(0.3f + 0.2f * float(i), 0.6f, 0.9f - 0.2f * float(i), 1.0f));
        material->SetVector4("uparam_metallicRoughnessMult", qx::Vector4(0.2f * float(i), 0.5f, 0.0f, 0.0f));
        materials.push_back(material);
    }
    // A 25 x 20 wall of spheres filling the view.
    for (int i = 0; i < 500; ++i)
    {
        // Centres span ±10.8 by ±8.55. At z = 14 the view ends at y = 8.08, so the outer rows are
        // centred just outside it but still reach in, and all 500 stay listed. The i % 10 and i %
        // 4 choices together give 20 mesh-material pairs of 25 renderers.
        const float x = (float(i % 25) - 12.0f) * 0.9f, y = (float(i / 25) - 9.5f) * 0.9f;
        run.Add(meshes[size_t(i % 10)], materials[size_t(i % 4)], {x, y, 14.0f + float(i % 3)});
    }
    float projection[16];
    // Replaces the square projection from Run's constructor. OnBeforeRender is then repeated for
    // the new matrix and size.
    gfx::mtxProj(projection, 60.0f, float(kWidth) / float(kHeight), 0.1f, 100.0f, gfx::getCaps()->homogeneousDepth);
    run.camera.projectionMatrix = qx::Matrix4(projection);
    run.camera.OnBeforeRender({kWidth, kHeight});

    Render& render = run.render;
    Render::RenderData data;
    render.InitRenderData(data, {kWidth, kHeight}, {kWidth, kHeight}, 0, BackBufferFormat::Rgba8, false);
    const gfx::UniformHandle lightDir = gfx::createUniform("u_lightDir", gfx::UniformType::Vec4);
    const gfx::UniformHandle lightColor = gfx::createUniform("u_lightColor", gfx::UniformType::Vec4);
    const gfx::UniformHandle ambient = gfx::createUniform("u_ambientColor", gfx::UniformType::Vec4);
    const gfx::UniformHandle color = gfx::createUniform("s_texColor", gfx::UniformType::Sampler);
    const gfx::UniformHandle postSettings = gfx::createUniform("u_postProcessSettings", gfx::UniformType::Vec4);
    gfx::VertexLayout quadLayout;
    quadLayout.begin().add(gfx::Attrib::Position, 3, gfx::AttribType::Float).add(gfx::Attrib::TexCoord0, 2, gfx::AttribType::Float).end();
    float ortho[16];
    // Bottom is 1 and top is 0, so the unit quad below fills the view with y = 0 at the top.
    gfx::mtxOrtho(ortho, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 100.0f, 0.0f, gfx::getCaps()->homogeneousDepth, gfx::Handedness::Left);

    size_t drawnTriangles = 0;
    const auto frame = [&] {
        Time::BeginRenderFrame(0.0);
        // The ids rise in the order the passes depend on each other: geometry, exposure, FXAA.
        const gfx::ViewId geometry = 10, exposure = 11, fxaa = 12;
        gfx::setViewFrameBuffer(geometry, data.gBuffer.buffer);
        gfx::setViewRect(geometry, 0, 0, kWidth, kHeight);
        gfx::setViewClear(geometry, gfx::GFX_CLEAR_COLOR | gfx::GFX_CLEAR_DEPTH, 0x203040ff, 1.0f, 0);
        gfx::setViewTransform(geometry, &run.camera.GetViewMatrix(), &run.camera.GetProjectionMatrix());
        const float dir[4] = {0.3f, -0.8f, 0.5f, 0.0f}, light[4] = {2.0f, 1.9f, 1.7f, 1.0f}, amb[4] = {0.1f, 0.1f, 0.12f, 1.0f};
        gfx::setViewUniform(geometry, lightDir, dir);
        gfx::setViewUniform(geometry, lightColor, light);
        gfx::setViewUniform(geometry, ambient, amb);
        // Keeps the view running, and so its clear, even if no mesh is drawn into it.
        gfx::touch(geometry);
        render.m_currentlyRenderingRenderData = &data;
        render.CollectMeshesForDrawAll(run.list, run.camera, run.camera, run.scene, false, 0.0f, false);
        render.DrawAllMeshes(geometry, run.camera, run.list, run.scene, true, &Render::GetShader, false, true, true, true, false, false);
        // data is local to this test, so the renderer must not keep pointing at it after the draw.
        render.m_currentlyRenderingRenderData = nullptr;
        // Restarted each frame, or the total would grow with every iteration. It counts whole
        // meshes from the list, whatever the device ends up drawing.
        drawnTriangles = 0;
        for (const Render::MeshRendererToDraw& entry : run.list)
            drawnTriangles += entry.meshRenderer->mesh->GetIndexCount() / 3;

        // Exposure into the second colour buffer, FXAA from it into the full-resolution target.
        const struct
        {
            gfx::ViewId view;
            gfx::FrameBufferHandle target;
            gfx::TextureHandle source;
            float settings[4];
        } passes[2] = {{exposure, data.gBuffer.buffer2, data.gBuffer.albedoTexture, {1.2f, 0.5f, 0.0f, 0.0f}},
                       {fxaa, data.gBuffer.fullResBuffer, data.gBuffer.albedoTexture2, {0.0f, 0.0f, 1.0f, 0.0f}}};
        for (const auto& pass : passes)
        {
            gfx::setViewFrameBuffer(pass.view, pass.target);
            gfx::setViewRect(pass.view, 0, 0, kWidth, kHeight);
            gfx::setViewTransform(pass.view, nullptr, ortho);
            gfx::TransientVertexBuffer tvb;
            gfx::TransientIndexBuffer tib;
            if (!gfx::allocTransientBuffers(&tvb, quadLayout, 4, &tib, 6))
                continue;
            // Four vertices of x, y, z, u, v, in the order quadLayout declares: 20 floats. u and v
            // equal x and y.
            const float quad[20] = {0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 1, 0, 1, 0, 0, 1};
            const uint16_t quadIndices[6] = {0, 1, 2, 0, 2, 3};
            std::memcpy(tvb.data, quad, sizeof(quad));
            std::memcpy(tib.data, quadIndices, sizeof(quadIndices));
            gfx::setVertexBuffer(0, &tvb);
            gfx::setIndexBuffer(&tib);
            gfx::setTexture(0, color, pass.source);
            gfx::setUniform(postSettings, pass.settings);
            // No depth test, culling or blending: each pass simply overwrites its target.
            gfx::setState(gfx::GFX_STATE_WRITE_RGB | gfx::GFX_STATE_WRITE_A);
            gfx::submit(pass.view, postProgram);
        }
        gfx::frame();
    };
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    const auto finish = [&] {
        // readTexture returns the number of the frame by which pixels is filled, so frames are run
        // until that number is reached, at most 8. The work sits in the loop condition, hence the
        // empty body.
        const uint32_t ready = gfx::readTexture(data.gBuffer.fullResTexture, pixels.data());
        for (int i = 0; i < 8 && gfx::frame() < ready; ++i)
        {
        }
    };
    frame();
    finish();
    REQUIRE(run.list.size() == 500);
    // Something other than the clear colour reached the final image.
    size_t lit = 0;
    // Pixel 0 is a corner the wall does not reach, so it stands for the clear colour after both
    // post passes. Comparing with it avoids working out what exposure does to that colour.
    for (size_t p = 0; p < pixels.size(); p += 4)
        lit += (pixels[p] != pixels[0] || pixels[p + 1] != pixels[1] || pixels[p + 2] != pixels[2]) ? 1 : 0;
    // There are 4 bytes per pixel, so size / 16 is a quarter of the pixels: 230,400 of 921,600.
    CHECK(lit > pixels.size() / 16);
    // The image, for a look: <scratch>/mesh-drawing-bench-frame/work/frame.png.
    image::writePngFile("frame", kWidth, kHeight, kWidth * 4, pixels.data(), image::TextureFormat::RGBA8, gfx::getCaps()->originBottomLeft);

    BENCHMARK("frame: 500 renderers, main shader, exposure, FXAA at 1280x720")
    {
        frame();
        // Waiting for the read-back makes each sample include the GPU's work, at the price of the
        // copy and the extra frames.
        finish();
        return drawnTriangles;
    };
    const int runs = 30;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i)
        frame();
    // Here the wait comes once, after 30 frames, so its cost is spread over them and the mean is
    // closer to steady rendering than the samples above.
    finish();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs;
    std::printf("Frame at %dx%d with 500 renderers (%zu triangles listed, %zu per round of the 10 meshes): %.2f ms per frame\n", kWidth,
                kHeight, drawnTriangles, trianglesPerRound, seconds * 1e3);

    // These handles and the render data have to be released before run goes out of scope and shuts
    // the device down.
    gfx::destroy(lightDir);
    gfx::destroy(lightColor);
    gfx::destroy(ambient);
    gfx::destroy(color);
    gfx::destroy(postSettings);
    render.TermRenderData(data);
}
