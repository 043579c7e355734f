// The probe renderer on the OpenGL device, at 16 texels a face and without lights: a sky of one
// colour comes back as that colour in every tile texel, scaled by its brightest channel; a red
// wall and a green floor land at the tile texels of their directions (which pins the cube's
// orientation and the tiles' row order) and in the harmonics of the average cube; disabled
// positions leave their tiles empty; and the component's buttons write DDS files the image
// layer reads and the asset database reloads. The pictures are written to
// <scratch>/lighting/probes-*.png for a look.

#include "ProbeRenderTestSupport.h"
#include "TestGl.h"
#include "TestLogCapture.h"

#include "lighting/bake/ReflectionProbeRenderer.h"
#include "render/Camera.h"
#include "render/Texture.h"

#include <catch2/catch.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace probe_render_tests;
namespace fs = std::filesystem;

namespace
{
/// The linear RGBA of texel (x, y) of an RGBA32F image converted to gamma.
std::array<float, 4> LinearAt(const image::ImageContainer* img, int x, int y)
{
    const float* p = Floats(img) + (size_t(y) * img->width + size_t(x)) * 4;
    const auto toLinear = [](float v) {
        image::ImageContainer* one = image::imageAlloc(image::getDefaultAllocator(), image::TextureFormat::RGBA32F, 1, 1, 1, 1, false, false);
        // Inverse of the image layer's own conversion, found by bisection so that the test does
        // not assume its curve.
        float lo = 0.0f, hi = 1.0f;
        for (int i = 0; i < 40; ++i)
        {
            const float mid = 0.5f * (lo + hi);
            float texel[4] = {mid, mid, mid, 1.0f};
            std::memcpy(one->data, texel, sizeof(texel));
            image::imageRgba32fToGamma(one);
            (static_cast<float*>(one->data)[0] < v ? lo : hi) = mid;
        }
        image::imageFree(one);
        return 0.5f * (lo + hi);
    };
    return {toLinear(p[0]), toLinear(p[1]), toLinear(p[2]), p[3]};
}

/// Writes an RGBA32F (gamma) or RG32F image as an RGBA8 picture, each texel scale × scale (RG
/// divided by rgDivisor and its square).
void WritePicture(const std::string& name, const image::ImageContainer* img, int scale, float rgDivisor = 1.0f)
{
    const int channels = img->format == image::TextureFormat::RG32F ? 2 : 4;
    const int w = img->width * scale, h = img->height * scale;
    std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const float* p = Floats(img) + (size_t(y / scale) * img->width + size_t(x / scale)) * size_t(channels);
            uint8_t* out = &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
            // Visibility shows the mean distance in red and the mean square in green.
            const float divisor[3] = {channels == 2 ? rgDivisor : 1.0f, channels == 2 ? rgDivisor * rgDivisor : 1.0f, 1.0f};
            for (int c = 0; c < 3; ++c)
                out[c] = uint8_t(std::clamp((c < channels ? p[c] : 0.0f) / divisor[c], 0.0f, 1.0f) * 255.0f + 0.5f);
            out[3] = 255;
        }
    const fs::path folder = fs::path(QX_TEST_SCRATCH_DIR) / "lighting";
    fs::create_directories(folder);
    image::writePngFile((folder / name).string(), uint32_t(w), uint32_t(h), uint32_t(w) * 4, rgba.data(), image::TextureFormat::RGBA8, false);
}

/// The texel of tile (0, 0) whose score is highest.
std::array<int, 2> BestTexel(const image::ImageContainer* img, float (*score)(const std::array<float, 4>&))
{
    std::array<int, 2> best = {0, 0};
    float bestScore = -1e30f;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            const float s = score(LinearAt(img, x, y));
            if (s > bestScore)
                bestScore = s, best = {x, y};
        }
    return best;
}

float Dot(const qx::Vector3& a, const qx::Vector3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
} // namespace

TEST_CASE("Probes on GL: a sky of one colour, disabled positions and the scale of the tiles", "[lighting][gl]")
{
    ProbeRun run("gl-sky", gfx::RendererType::OpenGL);
    if (!run.device.ok)
    {
        QX_REPORT_NO_GL_CONTEXT();
        return;
    }
    qxtest::LogCapture log;
    const Color sky(0.2f, 0.4f, 0.8f, 1.0f);
    run.SetSky(sky);
    // Three positions, the middle one off: P = 2 tiles a row.
    const ProbePlacement placement = Placement({{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {2.0f, 0.0f, 0.0f}}, {1}, 2.0f);
    const std::shared_ptr<GIVolumeRenderingResult> result = RenderReflectionProbe(run.scene, placement, false, false, qx::Vector2Int(16, 16));
    REQUIRE(result);
    CHECK(log.CountAtLeast(LogLevel::Error) == 0);
    const image::ImageContainer* irradiance = result->irradianceImage;
    const image::ImageContainer* visibility = result->visibilityImage;
    REQUIRE(irradiance);
    REQUIRE(visibility);
    WritePicture("probes-sky-irradiance", irradiance, 16);
    WritePicture("probes-sky-visibility", visibility, 16, 200.0f);
    REQUIRE(irradiance->width == 16);
    REQUIRE(irradiance->height == 16);

    CHECK(result->irradianceMultiplier == Approx(0.8f).epsilon(1e-3));
    for (int t = 0; t < 4; ++t)
    {
        const bool holdsProbe = t == 0 || t == 2;
        CAPTURE(t);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
            {
                const int tx = 8 * (t % 2) + x, ty = 8 * (t / 2) + y;
                const std::array<float, 4> c = LinearAt(irradiance, tx, ty);
                const float* v = Floats(visibility) + (size_t(ty) * 16 + size_t(tx)) * 2;
                CAPTURE(x, y, c[0], c[1], c[2], c[3], v[0], v[1]);
                if (holdsProbe)
                {
                    CHECK(c[0] == Approx(0.25f).margin(2e-3));
                    CHECK(c[1] == Approx(0.5f).margin(2e-3));
                    CHECK(c[2] == Approx(1.0f).margin(2e-3));
                    CHECK(c[3] == 1.0f);
                    // The sky lies at the far plane, 100 away and more off the faces' axes, in cells of 2.
                    CHECK(v[0] > 45.0f);
                    CHECK(v[0] < 90.0f);
                    CHECK(v[1] >= v[0] * v[0] * 0.999f);
                }
                else
                {
                    const float* raw = Floats(irradiance) + (size_t(ty) * 16 + size_t(tx)) * 4;
                    CHECK((raw[0] == 0.0f && raw[1] == 0.0f && raw[2] == 0.0f && raw[3] == 0.0f));
                    CHECK((v[0] == 0.0f && v[1] == 0.0f));
                }
            }
    }
    // The average cube is the sky itself: L0 = 4π · 0.28209478 · c.
    const Color& l0 = result->fallbackHarmonics.coeffs[0];
    CHECK(l0.r == Approx(3.5449077f * 0.2f).epsilon(2e-3));
    CHECK(l0.g == Approx(3.5449077f * 0.4f).epsilon(2e-3));
    CHECK(l0.b == Approx(3.5449077f * 0.8f).epsilon(2e-3));
}

TEST_CASE("Probes on GL: a red wall on +X and a green floor land where their directions read", "[lighting][gl]")
{
    ProbeRun run("gl-wall", gfx::RendererType::OpenGL);
    if (!run.device.ok)
    {
        QX_REPORT_NO_GL_CONTEXT();
        return;
    }
    qxtest::LogCapture log;
    run.AddBox({3.0f, 0.0f, 0.0f}, {0.2f, 20.0f, 20.0f}, Color(1.0f, 0.0f, 0.0f, 1.0f));
    // The floor is a strip along z under the probe, so that it hides little of the wall.
    run.AddBox({0.0f, -3.0f, 0.0f}, {4.0f, 0.2f, 20.0f}, Color(0.0f, 1.0f, 0.0f, 1.0f));
    const std::shared_ptr<GIVolumeRenderingResult> result =
        RenderReflectionProbe(run.scene, Placement({{0.0f, 0.0f, 0.0f}}), true, false, qx::Vector2Int(16, 16));
    REQUIRE(result);
    CHECK(log.CountAtLeast(LogLevel::Error) == 0);
    const image::ImageContainer* irradiance = result->irradianceImage;
    REQUIRE(irradiance);
    REQUIRE(irradiance->width == 8);
    WritePicture("probes-wall-irradiance", irradiance, 16);
    WritePicture("probes-wall-visibility", result->visibilityImage, 16, 100.0f);
    REQUIRE(result->reflectionImage);
    WritePicture("probes-wall-faces", result->reflectionImage, 4);

    const std::array<int, 2> reddest = BestTexel(irradiance, [](const std::array<float, 4>& c) { return c[0]; });
    const std::array<int, 2> greenest = BestTexel(irradiance, [](const std::array<float, 4>& c) { return c[1]; });
    const qx::Vector3 redDir = TileTexelDirection(reddest[0], reddest[1]);
    const qx::Vector3 greenDir = TileTexelDirection(greenest[0], greenest[1]);
    CAPTURE(reddest[0], reddest[1], greenest[0], greenest[1]);
    CHECK(Dot(redDir, qx::Vector3(1.0f, 0.0f, 0.0f)) > 0.8f);
    CHECK(Dot(greenDir, qx::Vector3(0.0f, -1.0f, 0.0f)) > 0.8f);
    // The wall is 2.9 away, the black sky 100 and more: visibility follows. Texel (6, 4) looks
    // at +X, (4, 4) at +Z.
    CHECK(Dot(TileTexelDirection(6, 4), qx::Vector3(1.0f, 0.0f, 0.0f)) > 0.95f);
    const float* vis = Floats(result->visibilityImage);
    const float toWall = vis[(4 * 8 + 6) * 2];
    const std::array<int, 2> upwards = {4, 4}; // the middle of the map: +Z, open sky
    const float toSky = vis[(size_t(upwards[1]) * 8 + size_t(upwards[0])) * 2];
    CAPTURE(toWall, toSky);
    CHECK(toWall < 25.0f);
    CHECK(toSky > toWall * 2.0f);

    // The harmonics of the cube see the wall at +X and the floor below.
    const PackedSH packed = PackSH(result->fallbackHarmonics);
    CHECK(packed.Sample({1.0f, 0.0f, 0.0f}).r > packed.Sample({-1.0f, 0.0f, 0.0f}).r + 0.1f);
    CHECK(packed.Sample({0.0f, -1.0f, 0.0f}).g > packed.Sample({0.0f, 1.0f, 0.0f}).g + 0.1f);

    // The faces image: +X (band 0) is red, −Y (band 3) green; +Z (band 4), upright, has the
    // wall on its right, the floor at its bottom and the sky at its top; all opaque.
    const image::ImageContainer* faces = result->reflectionImage;
    REQUIRE(faces->width == 16);
    REQUIRE(faces->height == 96);
    const float* f = Floats(faces);
    const auto texel = [&](int x, int y) { return f + (size_t(y) * 16 + size_t(x)) * 4; };
    CHECK(texel(8, 8)[0] > 0.9f);
    CHECK(texel(8, 8)[1] < 0.1f);
    CHECK(texel(8, 3 * 16 + 8)[1] > 0.9f);
    const int z = 4 * 16;
    CHECK(texel(15, z + 8)[0] > 0.9f);
    CHECK(texel(0, z + 8)[0] < 0.1f);
    CHECK(texel(8, z + 15)[1] > 0.9f);
    CHECK(texel(8, z)[1] < 0.1f);
    CHECK(texel(8, z)[0] < 0.1f);
    for (int i = 0; i < 16 * 96; ++i)
        CHECK(f[size_t(i) * 4 + 3] == 1.0f);

    // With a fallback position the harmonics are those of a render of that position alone, not
    // of the average cube.
    ProbePlacement withFallback = Placement({{0.0f, 0.0f, 0.0f}, {1.5f, 0.0f, 0.0f}});
    const std::shared_ptr<GIVolumeRenderingResult> average = RenderReflectionProbe(run.scene, withFallback, false, false, qx::Vector2Int(16, 16));
    withFallback.irradianceProbeFallbackPosition = qx::Vector3(-1.0f, 1.0f, 0.0f);
    const std::shared_ptr<GIVolumeRenderingResult> fallback = RenderReflectionProbe(run.scene, withFallback, false, false, qx::Vector2Int(16, 16));
    const std::shared_ptr<GIVolumeRenderingResult> alone =
        RenderReflectionProbe(run.scene, Placement({{-1.0f, 1.0f, 0.0f}}), false, false, qx::Vector2Int(16, 16));
    REQUIRE(average);
    REQUIRE(fallback);
    REQUIRE(alone);
    for (size_t k = 0; k < 9; ++k)
    {
        CAPTURE(k);
        CHECK(fallback->fallbackHarmonics.coeffs[k].r == Approx(alone->fallbackHarmonics.coeffs[k].r).margin(1e-5));
        CHECK(fallback->fallbackHarmonics.coeffs[k].g == Approx(alone->fallbackHarmonics.coeffs[k].g).margin(1e-5));
    }
    CHECK(std::fabs(average->fallbackHarmonics.coeffs[0].r - alone->fallbackHarmonics.coeffs[0].r) > 0.01f);
    CHECK(log.CountAtLeast(LogLevel::Error) == 0);
}

TEST_CASE("ReflectionProbeRenderer on GL: its buttons write the probe files and the database reloads them", "[lighting][gl]")
{
    ProbeRun run("gl-buttons", gfx::RendererType::OpenGL);
    if (!run.device.ok)
    {
        QX_REPORT_NO_GL_CONTEXT();
        return;
    }
    qxtest::LogCapture log;
    run.SetSky(Color(0.2f, 0.4f, 0.8f, 1.0f));
    auto go = scene_tests::MakeObject("probe");
    go->AddComponent<Transform>()->SetPosition({0.0f, 1.0f, 0.0f});
    auto probe = go->AddComponent<ReflectionProbeRenderer>();
    run.scene->AddGameObject(go);
    fs::create_directories("assets");

    // The environment's reflection probe is a small DDS of the game's assets.
    {
        std::vector<float> texels(4 * 4 * 4, 0.5f);
        image::ImageContainer* small = image::imageAlloc(image::getDefaultAllocator(), image::TextureFormat::RGBA32F, 4, 4, 1, 1, false, false, texels.data());
        std::vector<uint8_t> bytes;
        REQUIRE(image::imageWriteDds(bytes, *small, nullptr));
        image::imageFree(small);
        run.workspace->WriteGame("probe.dds", std::string(bytes.begin(), bytes.end()));
    }
    run.workspace->database->SetTypeRegistry(&mesh_drawing_tests::ShaderTextureMaterialTypes());
    std::shared_ptr<Texture> texture = run.workspace->database->Load<Texture>("probe.dds");
    REQUIRE(texture);
    REQUIRE(texture->GetSize() == qx::Vector2Int(4, 4));
    run.scene->environment->reflectionProbe = texture;

    probe->RenderProbe();
    CHECK(log.CountAtLeast(LogLevel::Error) == 0);
    CHECK_FALSE(fs::exists("assets/reflection_probe.dds"));
    const auto readDds = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return image::imageParse(image::getDefaultAllocator(), bytes.data(), uint32_t(bytes.size()));
    };
    {
        image::ImageContainer* faces = readDds("game/probe.dds");
        REQUIRE(faces);
        CHECK(faces->width == 512);
        CHECK(faces->height == 3072);
        CHECK(faces->format == image::TextureFormat::RGBA32F);
        const float* f = Floats(faces);
        bool opaque = true;
        for (size_t i = 0; i < size_t(512) * 3072; ++i)
            opaque = opaque && f[i * 4 + 3] == 1.0f;
        CHECK(opaque);
        image::imageFree(faces);
    }
    // The same texture object now holds the new picture.
    CHECK(texture->GetSize() == qx::Vector2Int(512, 3072));

    probe->RenderIrradianceProbe();
    CHECK(log.CountAtLeast(LogLevel::Error) == 0);
    for (const auto& [path, format] : {std::pair{"assets/irradiance_probe.dds", image::TextureFormat::RGBA32F},
                                       std::pair{"assets/irradiance_probe_visibility.dds", image::TextureFormat::RG32F}})
    {
        CAPTURE(path);
        image::ImageContainer* tile = readDds(path);
        REQUIRE(tile);
        CHECK(tile->width == 8);
        CHECK(tile->height == 8);
        CHECK(tile->format == format);
        image::imageFree(tile);
    }
}

TEST_CASE("Probe rendering on GL against the scene draws it is made of", "[lighting][gl][!benchmark]")
{
    ProbeRun run("gl-benchmark", gfx::RendererType::OpenGL);
    if (!run.device.ok)
    {
        QX_REPORT_NO_GL_CONTEXT();
        return;
    }
    run.SetSky(Color(0.2f, 0.4f, 0.8f, 1.0f));
    run.AddBox({0.0f, -0.1f, 0.0f}, {20.0f, 0.2f, 20.0f}, Color(0.5f, 0.5f, 0.5f, 1.0f));
    for (int i = 0; i < 8; ++i)
        run.AddBox({float(i % 4) * 2.0f - 3.0f, 1.0f, float(i / 4) * 4.0f - 2.0f}, {1.0f, 2.0f, 1.0f}, Color(0.8f, 0.3f, 0.1f, 1.0f));
    std::vector<qx::Vector3> positions;
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
            for (int z = 0; z < 4; ++z)
                positions.emplace_back(float(x) * 2.0f - 3.0f, float(y) + 0.5f, float(z) * 2.0f - 3.0f);
    const ProbePlacement placement = Placement(positions);
    const qx::Vector2Int res(32, 32);

    BENCHMARK("RenderReflectionProbe, 64 probes at 32")
    {
        return RenderReflectionProbe(run.scene, placement, false, false, res);
    };

    // The same 384 scene draws into one render data, with the frames the renderer would end,
    // and one small read-back at the end so that the device has finished them too. llvmpipe
    // drops the binned draws of a target that is cleared again before anything reads it, so the
    // draws alone do only the last face's work; copying every face out (as the renderer does)
    // makes the device draw them all.
    Render& render = *run.render;
    Render::RenderData data;
    render.InitRenderData(data, res, res, 0, BackBufferFormat::Rgba32f, true);
    const gfx::TextureHandle sync = gfx::createTexture2D(1, 1, false, 1, gfx::TextureFormat::RGBA32F,
                                                         gfx::GFX_TEXTURE_BLIT_DST | gfx::GFX_TEXTURE_READ_BACK);
    const gfx::TextureHandle strip = gfx::createTexture2D(64 * 32, 6 * 32, false, 1, gfx::TextureFormat::RGBA32F, gfx::GFX_TEXTURE_BLIT_DST);
    float proj[16];
    gfx::mtxProj(proj, 0.001f, -0.001f, -0.001f, 0.001f, 0.001f, 100.0f, gfx::getCaps()->homogeneousDepth);
    const auto drawAll = [&](bool copyFaces) {
        render.InternalResetCurrentFreeViewId();
        for (size_t probe = 0; probe < positions.size(); ++probe)
            for (int f = 0; f < 6; ++f)
            {
                if (render.PeekNextFreeViewId() >= 205)
                {
                    gfx::frame();
                    render.InternalResetCurrentFreeViewId();
                }
                ManualCamera camera;
                camera.viewMatrix =
                    qx::Matrix4::Transform(positions[probe], CubemapCameraLookDirs()[size_t(f)].ToMatrix(), qx::Vector3(1.0f, 1.0f, 1.0f)).Inverse();
                camera.projectionMatrix = qx::Matrix4(proj);
                Render::DrawSceneParams params;
                params.scene = run.scene;
                params.camera = &camera;
                params.drawStatic = params.clearGizmos = params.disableBackfaceCulling = true;
                params.disableZPrepass = params.disableUI = params.disableLodMovementAndSmoothing = true;
                render.DrawSceneToTexture(data, params);
                if (copyFaces)
                    gfx::blit(render.GetNextFreeViewId("copy"), strip, uint16_t(probe * 32), uint16_t(f * 32),
                              gfx::getTexture(data.gBuffer.lastRenderedBuffer, 0));
            }
        gfx::blit(render.GetNextFreeViewId("sync"), sync, 0, 0, gfx::getTexture(data.gBuffer.lastRenderedBuffer, 0), 0, 0, 1, 1);
        float texel[4];
        const uint32_t ready = gfx::readTexture(sync, texel);
        for (int i = 0; i < 8 && gfx::frame() < ready; ++i)
        {
        }
        render.InternalResetCurrentFreeViewId();
        return texel[0];
    };
    BENCHMARK("384 DrawSceneToTexture at 32")
    {
        return drawAll(false);
    };
    BENCHMARK("384 DrawSceneToTexture at 32, each face copied out")
    {
        return drawAll(true);
    };
    gfx::destroy(strip);
    gfx::destroy(sync);
    render.TermRenderData(data);
    gfx::frame();
}
