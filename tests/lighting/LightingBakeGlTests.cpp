// The lighting bake on the OpenGL device: a white static plane under a uniform sky whose
// channels differ between gamma and linear (gamma (1, 0.5, 0.5)), baked at 16 texels a face,
// then seen from above three ways: lit by the baked grid, by the field's fallback probe alone,
// and without a field. Grid and fallback agree, which holds only when the lookup takes the
// probe nearest to the surface (the one above the plane rather than the one below) and
// decodes the gamma-encoded irradiance texture. Then the probe grid drawer's preview shows the
// probes' colours over the darkened plane. The pictures are written to
// <scratch>/lighting/bake-*.png for a look.

#include "LightingBakeTestSupport.h"
#include "TestGl.h"
#include "TestLogCapture.h"

#include "lighting/bake/ProbeGridDrawerSystem.h"
#include "lighting/bake/ReflectionProbeRenderer.h"
#include "render/Camera.h"
#include "serialization/DbgVars.h"

#include <catch2/catch.hpp>

#include <array>
#include <cmath>
#include <cstring>

using namespace lighting_bake_tests;

namespace
{
constexpr int kView = 32;

float ToLinear(float v)
{
    return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

/// The mean linear colour of the middle of the −Y face seen from above the plane, and its picture.
std::array<float, 3> LookDown(const std::shared_ptr<Scene>& scene, const std::string& name)
{
    ProbePlacement placement = probe_render_tests::Placement({qx::Vector3(0.2f, 1.0f, 0.1f)});
    const std::shared_ptr<GIVolumeRenderingResult> result = RenderReflectionProbe(scene, placement, true, false, qx::Vector2Int(kView, kView));
    REQUIRE(result);
    REQUIRE(result->reflectionImage);
    const float* texels = probe_render_tests::Floats(result->reflectionImage);
    std::array<float, 3> sum = {0.0f, 0.0f, 0.0f};
    int count = 0;
    std::vector<uint8_t> rgba(size_t(kView) * kView * 4);
    for (int y = 0; y < kView; ++y)
        for (int x = 0; x < kView; ++x)
        {
            const float* p = texels + (size_t(3 * kView + y) * kView + size_t(x)) * 4;
            for (int c = 0; c < 3; ++c)
                rgba[(size_t(y) * kView + size_t(x)) * 4 + size_t(c)] = uint8_t(std::clamp(p[c], 0.0f, 1.0f) * 255.0f + 0.5f);
            rgba[(size_t(y) * kView + size_t(x)) * 4 + 3] = 255;
            if (x < 6 || y < 6 || x >= kView - 6 || y >= kView - 6)
                continue;
            for (int c = 0; c < 3; ++c)
                sum[size_t(c)] += ToLinear(p[c]);
            ++count;
        }
    const fs::path folder = fs::path(QX_TEST_SCRATCH_DIR) / "lighting";
    fs::create_directories(folder);
    image::writePngFile((folder / ("bake-" + name)).string(), kView, kView, kView * 4, rgba.data(), image::TextureFormat::RGBA8,
                        false);
    for (float& s : sum)
        s /= float(count);
    return sum;
}
/// The scene, dynamic objects included, seen from 6 above looking straight down into 64 × 64
/// pixels: the linear RGBA of every pixel, top row first, and its picture.
std::vector<float> LookDownAtAll(Render& render, const std::shared_ptr<Scene>& scene, const std::string& name)
{
    constexpr int size = 64;
    Render::RenderData data;
    render.InitRenderData(data, {size, size}, {size, size}, 0, BackBufferFormat::Rgba32f, true);
    ManualCamera camera;
    float proj[16];
    gfx::mtxProj(proj, 60.0f, 1.0f, 0.1f, 50.0f, gfx::getCaps()->homogeneousDepth);
    camera.projectionMatrix = qx::Matrix4(proj);
    camera.viewMatrix =
        qx::Matrix4::Transform({0.0f, 6.0f, 0.0f}, qx::Quaternion::FromEulerAngles({1.5707964f, 0.0f, 0.0f}).ToMatrix(), {1, 1, 1}).Inverse();
    camera.OnBeforeRender({size, size});
    Render::DrawSceneParams params;
    params.scene = scene;
    params.camera = &camera;
    params.drawStatic = params.drawDynamic = true;
    params.disableUI = true;
    render.DrawSceneToTexture(data, params);
    const gfx::TextureHandle read =
        gfx::createTexture2D(size, size, false, 1, gfx::TextureFormat::RGBA32F, gfx::GFX_TEXTURE_BLIT_DST | gfx::GFX_TEXTURE_READ_BACK);
    gfx::blit(render.GetNextFreeViewId("read"), read, 0, 0, gfx::getTexture(data.gBuffer.lastRenderedBuffer, 0));
    std::vector<float> texels(size_t(size) * size * 4, 0.0f);
    const uint32_t ready = gfx::readTexture(read, texels.data());
    for (int i = 0; i < 8 && gfx::frame() < ready; ++i)
    {
    }
    render.InternalResetCurrentFreeViewId();
    gfx::destroy(read);
    render.TermRenderData(data);
    std::vector<float> rows(texels.size());
    std::vector<uint8_t> rgba(size_t(size) * size * 4);
    for (int y = 0; y < size; ++y)
    {
        const int from = gfx::getCaps()->originBottomLeft ? size - 1 - y : y;
        std::memcpy(&rows[size_t(y) * size * 4], &texels[size_t(from) * size * 4], size_t(size) * 4 * sizeof(float));
        for (int i = 0; i < size * 4; ++i)
        {
            const float v = rows[size_t(y) * size * 4 + size_t(i)];
            rgba[size_t(y) * size * 4 + size_t(i)] = uint8_t(std::clamp(i % 4 == 3 ? 1.0f : std::pow(v, 1.0f / 2.2f), 0.0f, 1.0f) * 255.0f + 0.5f);
        }
    }
    const fs::path folder = fs::path(QX_TEST_SCRATCH_DIR) / "lighting";
    fs::create_directories(folder);
    image::writePngFile((folder / ("bake-" + name)).string(), size, size, size * 4, rgba.data(), image::TextureFormat::RGBA8, false);
    return rows;
}
} // namespace

TEST_CASE("Lighting bake on GL: a plane lit by the baked grid looks as lit by its fallback probe", "[lighting][gl]")
{
    BakeRun b("gl-plane", gfx::RendererType::OpenGL, 16);
    if (!b.run.device.ok)
    {
        QX_REPORT_NO_GL_CONTEXT();
        return;
    }
    qxtest::LogCapture log;
    // The engine's lit mesh shader on a white, rough, flat plane whose top lies at y = 0.
    const std::shared_ptr<Shader> meshShader = b.run.workspace->Load("engine/shaders/mesh.asset");
    REQUIRE(meshShader);
    auto white = std::make_shared<Material>();
    white->shader = meshShader;
    white->SetTexture("sparam_albedoTexture", mesh_drawing_tests::Run::SolidTexture(0xffffffffu));
    white->SetTexture("sparam_normalTexture", mesh_drawing_tests::Run::SolidTexture(0xffff8080u));
    white->SetColor("uparam_albedoTint", Color(1.0f, 1.0f, 1.0f, 1.0f));
    white->SetVector4("uparam_metallicRoughnessMult", qx::Vector4(0.0f, 1.0f, 0.0f, 0.0f));
    b.run.AddBox(qx::Vector3(0.0f, -0.05f, 0.0f), qx::Vector3(3.0f, 0.1f, 3.0f), Color(1.0f, 1.0f, 1.0f, 1.0f));
    b.run.objects.back()->GetComponent<MeshRenderer>()->SetMaterial(white);
    // The fallback probe is rendered above the plane.
    auto probe = scene_tests::MakeObject("fallback probe");
    probe->AddComponent<Transform>()->SetPosition({0.0f, 1.0f, 0.0f});
    probe->AddComponent<ReflectionProbeRenderer>();
    b.run.scene->AddGameObject(probe);
    b.run.objects.push_back(probe);

    b.env->skyboxType = SkyboxType::Color;
    b.env->skyboxColor = Color(1.0f, 0.5f, 0.5f, 1.0f);
    // Probes half a cell above and below the plane's top.
    b.field->probesOriginShift = qx::Vector3(0.0f, 0.5f, 0.0f);
    b.field->searchForFallbackProbePosition = true;

    REQUIRE(Bake(b.field, b.run.scene, true));
    CHECK(log.CountAtLeast(LogLevel::Error) == 0);
    REQUIRE(b.field->irradianceTexture);
    REQUIRE(gfx::isValid(b.field->irradianceTexture->handle));
    CHECK(b.field->bakedIntensityMultiplier == Approx(1.0f).epsilon(0.05));

    const std::array<float, 3> grid = LookDown(b.run.scene, "grid");
    b.field->forceUseFallback = true;
    const std::array<float, 3> fallback = LookDown(b.run.scene, "fallback");
    b.field->forceUseFallback = false;
    b.env->shField.reset();
    const std::array<float, 3> none = LookDown(b.run.scene, "no-field");
    b.env->shField = b.field;

    for (int c = 0; c < 3; ++c)
    {
        CAPTURE(c, grid[size_t(c)], fallback[size_t(c)], none[size_t(c)]);
        CHECK(grid[size_t(c)] == Approx(fallback[size_t(c)]).epsilon(0.1));
        CHECK(grid[size_t(c)] > none[size_t(c)] + 0.05f);
        CHECK(fallback[size_t(c)] > none[size_t(c)] + 0.05f);
    }
    // The sky's linear colour is (1, 0.21, 0.21): the plane's green is a fifth of its red.
    CHECK(grid[1] / grid[0] == Approx(ToLinear(0.5f)).epsilon(0.15));

    // The probe grid drawer's spheres (the fixture's stand-in cubes) over the plane, now dark,
    // seen from above: the top of each shows the sky's colour as its probe received it.
    const std::shared_ptr<Material> preview = b.run.workspace->database->Load<Material>("resources/editor_only/materials/sh_preview.asset");
    REQUIRE(preview);
    CHECK(gfx::isValid(preview->GetProgram()));
    struct DebugScale
    {
        DebugScale() { dbg_drawProbesScale = 1.0f; }
        ~DebugScale() { dbg_drawProbesScale = 0.0f, dbg_drawProbesDepth = false; }
    } debugScale;
    white->SetColor("uparam_albedoTint", Color(0.1f, 0.1f, 0.1f, 1.0f));
    struct InstancedDrawing
    {
        InstancedDrawing() { RenderInstancedMeshes::Set(&instanced_mesh_render::Access()); }
        ~InstancedDrawing() { RenderInstancedMeshes::Set(nullptr); }
    } instancedDrawing;
    ProbeGridDrawerSystem drawer;
    drawer.scene = b.run.scene;
    REQUIRE(drawer.Init());
    drawer.RenderUpdate();
    REQUIRE_FALSE(drawer.meshRenderer.instances.empty());
    REQUIRE(drawer.meshRenderer.mesh);
    const std::vector<float> spheres = LookDownAtAll(*b.run.render, b.run.scene, "spheres");
    drawer.Term();
    // The brightest pixel is the top of a sphere; the plane between the spheres (a fifth of the
    // picture) stays dark.
    size_t top = 0;
    int darkPixels = 0;
    for (size_t i = 0; i < spheres.size(); i += 4)
    {
        top = spheres[i] > spheres[top] ? i : top;
        darkPixels += spheres[i] < 0.2f * grid[0] ? 1 : 0;
    }
    CHECK(spheres[top] == Approx(grid[0]).epsilon(0.15));
    CHECK(spheres[top + 1] / spheres[top] == Approx(ToLinear(0.5f)).epsilon(0.15));
    CHECK(darkPixels > 64 * 64 / 16);
}

TEST_CASE("Lighting bake on GL: the field bake beside its probe rendering alone", "[lighting][gl][!benchmark]")
{
    BakeRun b("gl-benchmark", gfx::RendererType::OpenGL, 32);
    if (!b.run.device.ok)
    {
        QX_REPORT_NO_GL_CONTEXT();
        return;
    }
    // A floor through the middle layer of a locked 8 × 3 × 8 grid: every probe is enabled.
    b.run.AddBox({3.5f, 1.0f, 3.5f}, {9.0f, 0.2f, 9.0f}, Color(0.5f, 0.5f, 0.5f, 1.0f));
    b.field->lockPlacement = true;
    b.field->gridSize = {8, 3, 8};
    b.field->boundingBox = AABB(qx::Vector3(0.0f, 0.0f, 0.0f), qx::Vector3(8.0f, 3.0f, 8.0f));
    qx::Vector3 corner = b.field->boundingBox.min;
    qx::Vector3Int grid = b.field->gridSize;
    const ProbePlacement placement = CalcProbePlacement(b.run.scene, b.field->probesOriginShift, 1.0f, corner, grid, true, false, false);
    REQUIRE(placement.enabledPositions.size() == 192);
    // No editor host: the settings above live in memory only, and a recorded edit would read the
    // field back from its asset without them.

    BENCHMARK("field bake, 8 x 3 x 8 probes at 32")
    {
        return Bake(b.field, b.run.scene, true);
    };
    BENCHMARK("RenderReflectionProbe alone, the same 192 probes at 32")
    {
        return RenderReflectionProbe(b.run.scene, placement, false, b.field->conservativeRaster, std::nullopt);
    };
}
