// The lighting bake on the OpenGL device: a white static plane under a uniform sky whose
// channels differ between gamma and linear (gamma (1, 0.5, 0.5)), baked at 16 texels a face,
// then seen from above three ways: lit by the baked grid, by the field's fallback probe alone,
// and without a field. Grid and fallback agree, which holds only when the lookup takes the
// probe nearest to the surface (the one above the plane rather than the one below) and
// decodes the gamma-encoded irradiance texture. The pictures are written to
// <scratch>/lighting/bake-*.png for a look.

#include "LightingBakeTestSupport.h"
#include "TestGl.h"
#include "TestLogCapture.h"

#include "lighting/bake/ReflectionProbeRenderer.h"

#include <catch2/catch.hpp>

#include <array>
#include <cmath>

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

    // The probe grid drawer's preview material compiles for the device.
    const std::shared_ptr<Material> preview = b.run.workspace->database->Load<Material>("resources/editor_only/materials/sh_preview.asset");
    REQUIRE(preview);
    CHECK(gfx::isValid(preview->GetProgram()));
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
