// The scene passes of the renderer on the OpenGL device, driven through DrawSceneToTexture into
// 128 × 128 pixels: the gradient and the cube-map sky drawn by the engine's sky shader around the
// camera, behind the scene's geometry; and the lit mesh shader with the shadow renderers and the
// clustered lights the passes prepare, a cube on a plane under an angled directional light,
// the environment's fog, and a decal projected onto the plane.

#include "TestGl.h"

#include <catch2/catch.hpp>

#include "mesh/MeshDrawingTestSupport.h"
#include "LightingGlChecks.h"

#include "lighting/Decal.h"
#include "lighting/DecalSystem.h"
#include "lighting/Light.h"
#include "lighting/SceneEnvironmentSystem.h"
#include "lighting/ShadowRenderer.h"
#include "lighting/ShadowSettings.h"
#include "lighting/ShadowmapBuffer.h"
#include "render/Graphics.h"
#include "render/RenderInterfaces.h"
#include "scene/SceneEnvironment.h"

#include <image/image.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace mesh_drawing_tests;

namespace
{
constexpr int kSize = 128;

/// A renderer with the engine's sky shader and a cube as its sky mesh, one render data, and the
/// scene's images read back through a copy.
struct PassRun
{
    explicit PassRun(const std::string& name)
        : run(name, gfx::RendererType::OpenGL, {}, kSize)
    {
        if (!run.device.ok)
            return;
        std::shared_ptr<Shader> sky = run.w.Load("engine/shaders/sky.asset");
        REQUIRE(sky);
        REQUIRE(gfx::isValid(sky->GetProgram(0)));
        run.render.defaultAssets->skyboxShader = sky;
        run.render.defaultAssets->skyboxMesh = MakeCube();
        run.render.InitRenderData(data, {kSize, kSize}, {kSize, kSize}, 0, BackBufferFormat::Rgba8, true);
        REQUIRE(data.IsValid());
        readBack = gfx::createTexture2D(kSize, kSize, false, 1, gfx::TextureFormat::RGBA8, gfx::GFX_TEXTURE_BLIT_DST | gfx::GFX_TEXTURE_READ_BACK);
        params.scene = run.scene;
        params.camera = &run.camera;
        params.drawStatic = params.drawDynamic = true;
        params.disableUI = true;
        params.disableLodMovementAndSmoothing = true;
    }
    ~PassRun()
    {
        if (!run.device.ok)
            return;
        if (atlas)
        {
            for (const auto& renderer : {staticRenderer, dynamicRenderer})
                renderer->Term(&data);
            atlas->Term();
        }
        run.render.TermRenderData(data);
        for (gfx::UniformHandle handle : {run.render.u_dirLightDirHandle, run.render.u_dirLightColorHandle})
            if (gfx::isValid(handle))
                gfx::destroy(handle);
        gfx::destroy(readBack);
        for (auto& [name, handle] : run.render.vectorUniforms)
            gfx::destroy(handle);
        for (auto& [name, handle] : run.render.textureUniforms)
            gfx::destroy(handle);
        for (auto& [name, handle] : run.render.matrixUniforms)
            gfx::destroy(handle);
    }

    /// One frame through the scene passes; the pixels with row 0 at the top of the picture.
    std::vector<uint8_t> DrawFrame(const std::string& png)
    {
        Time::BeginRenderFrame(0.0);
        run.render.currentFreeViewId = 1;
        run.render.DrawSceneToTexture(data, params);
        REQUIRE(gfx::isValid(data.outputTexture));
        const gfx::ViewId copyView = run.render.GetNextFreeViewId("read back");
        gfx::blit(copyView, readBack, 0, 0, data.outputTexture);
        std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4, 0xEE);
        const uint32_t ready = gfx::readTexture(readBack, pixels.data());
        bool done = false;
        for (int i = 0; i < 8 && !done; ++i)
            done = gfx::frame() >= ready;
        REQUIRE(done);
        const bool bottomLeft = gfx::getCaps()->originBottomLeft;
        // For a look: <scratch>/lighting/<png>.png.
        const std::filesystem::path folder = std::filesystem::path(QX_TEST_SCRATCH_DIR) / "lighting";
        std::filesystem::create_directories(folder);
        image::writePngFile((folder / png).string().c_str(), kSize, kSize, kSize * 4, pixels.data(), image::TextureFormat::RGBA8, bottomLeft);
        if (bottomLeft)
            for (int r = 0; r < kSize / 2; ++r)
                std::swap_ranges(pixels.begin() + r * kSize * 4, pixels.begin() + (r + 1) * kSize * 4,
                                 pixels.begin() + (kSize - 1 - r) * kSize * 4);
        return pixels;
    }

    /// The RGB of the pixel at (column, row), row 0 at the top.
    static std::array<int, 3> At(const std::vector<uint8_t>& pixels, int column, int row)
    {
        const uint8_t* p = &pixels[(size_t(row) * kSize + size_t(column)) * 4];
        return {p[0], p[1], p[2]};
    }

    static bool Near(const std::array<int, 3>& a, const std::array<int, 3>& b)
    {
        return std::abs(a[0] - b[0]) <= 1 && std::abs(a[1] - b[1]) <= 1 && std::abs(a[2] - b[2]) <= 1;
    }

    /// Looking level along +z from the origin, 60° wide: the upper half of the picture sees the
    /// sky, the lower half the ground.
    void LookLevel()
    {
        float proj[16];
        gfx::mtxProj(proj, 60.0f, 1.0f, 0.1f, 50.0f, gfx::getCaps()->homogeneousDepth);
        run.camera.projectionMatrix = qx::Matrix4(proj);
        run.camera.viewMatrix = qx::Matrix4::Identity();
    }

    /// The lit scene: a 10 × 10 plate with a unit cube on it, seen from 8 above, a small atlas
    /// with both shadow renderers for the render data, the frame light's uniforms as the
    /// renderer's start makes them, and an angled sun.
    void BuildLitScene()
    {
        std::shared_ptr<Shader> meshShader = run.w.Load("engine/shaders/mesh.asset");
        REQUIRE(meshShader);
        REQUIRE(gfx::isValid(meshShader->GetCompiledVariant(0).program));
        auto material = std::make_shared<Material>();
        material->shader = meshShader;
        material->SetTexture("sparam_albedoTexture", run.render.defaultAssets->whiteTexture);
        auto flatNormal = std::make_shared<Texture>();
        const uint32_t up = 0xffff8080u; // (0.5, 0.5, 1)
        flatNormal->handle = gfx::createTexture2D(1, 1, false, 1, gfx::TextureFormat::RGBA8, 0, gfx::copy(&up, 4));
        textures.push_back(flatNormal);
        material->SetTexture("sparam_normalTexture", flatNormal);
        material->SetColor("uparam_albedoTint", Color(1.0f, 1.0f, 1.0f, 1.0f));
        material->SetVector4("uparam_metallicRoughnessMult", qx::Vector4(0.0f, 1.0f, 0.0f, 0.0f));
        const auto cubeMesh = MakeCube();
        plane = run.Add(cubeMesh, material, {0.0f, -0.05f, 0.0f}, true, 0, "plane");
        plane->m_transform->SetScale({10.0f, 0.1f, 10.0f});
        plane->m_transform->SetTeleportedFlag();
        run.Add(cubeMesh, material, {0.0f, 1.0f, 0.0f}, false, 0, "cube");

        auto go = scene_tests::MakeObject("sun");
        auto sunTransform = go->AddComponent<Transform>();
        light = go->AddComponent<DirLight>();
        light->intensity = 2.0f;
        run.scene->AddGameObject(go);
        sunTransform->SetRotation(qx::Quaternion::LookAt(qx::Vector3(0.5f, -1.0f, 0.0f).Normalized(), qx::Vector3(0.0f, 0.0f, 1.0f)));

        float proj[16];
        gfx::mtxProj(proj, 60.0f, 1.0f, 0.1f, 50.0f, gfx::getCaps()->homogeneousDepth);
        run.camera.projectionMatrix = qx::Matrix4(proj);
        run.camera.viewMatrix =
            qx::Matrix4::Transform({0.0f, 8.0f, 0.0f}, qx::Quaternion::FromEulerAngles({1.5707964f, 0.0f, 0.0f}).ToMatrix(), {1, 1, 1})
                .Inverse();
        run.camera.color = Color(0.0f, 0.0f, 0.0f, 1.0f);

        atlas = std::make_shared<ShadowmapBuffer>();
        atlas->Init(1024);
        data.shadowmap = atlas;
        auto settings = std::make_shared<ShadowSettings>();
        settings->resolutionDynamic = settings->resolutionStatic = 512;
        staticRenderer = std::make_shared<ShadowRenderer>();
        dynamicRenderer = std::make_shared<ShadowRenderer>();
        for (const auto& renderer : {staticRenderer, dynamicRenderer})
        {
            renderer->Init(&data);
            renderer->settings = settings;
        }
        data.shadowRendererStatic = staticRenderer;
        data.shadowRenderer = dynamicRenderer;
        run.render.u_dirLightDirHandle = gfx::createUniform("u_lightDir", gfx::UniformFreq::View, gfx::UniformType::Vec4);
        run.render.u_dirLightColorHandle = gfx::createUniform("u_lightColor", gfx::UniformFreq::View, gfx::UniformType::Vec4);
        // The light list and decal atlas samplers, named as the renderer's start names them.
        run.render.s_texClusterAndItemsList = run.render.GetOrCreateTextureUniform("s_texClusterAndItems");
        run.render.s_texLightsList = run.render.GetOrCreateTextureUniform("s_texLightParams");
        run.render.s_texDecalsAlbedo = run.render.GetOrCreateTextureUniform("s_texDecalsAlbedo");
        run.render.s_texDecalsPbr = run.render.GetOrCreateTextureUniform("s_texDecalsPbr");
    }

    /// The channel of the picture (row 0 at the top) where it shows the plane point (x, 0, z).
    static int Channel(const std::vector<uint8_t>& pixels, float x, float z, int channel)
    {
        const float halfExtent = 8.0f * 0.57735027f;
        const int column = int((x / halfExtent + 1.0f) * 0.5f * kSize);
        const int row = kSize - 1 - int((z / halfExtent + 1.0f) * 0.5f * kSize);
        return pixels[(size_t(row) * kSize + size_t(column)) * 4 + size_t(channel)];
    }
    static int Red(const std::vector<uint8_t>& pixels, float x, float z) { return Channel(pixels, x, z, 0); }
    static int Blue(const std::vector<uint8_t>& pixels, float x, float z) { return Channel(pixels, x, z, 2); }

    Run run;
    Render::RenderData data;
    Render::DrawSceneParams params;
    gfx::TextureHandle readBack;
    std::shared_ptr<DirLight> light;
    std::shared_ptr<MeshRenderer> plane;
    std::shared_ptr<ShadowmapBuffer> atlas;
    std::shared_ptr<ShadowRenderer> staticRenderer, dynamicRenderer;
    std::vector<std::shared_ptr<Texture>> textures;
};
} // namespace

TEST_CASE("Scene passes on GL: a gradient sky shows the sky colour above the horizon, the ground colour below, behind the geometry",
          "[lighting][gl]")
{
    PassRun pass("gl-pass-gradient-sky");
    if (!pass.run.device.ok)
    {
        QX_REPORT_NO_GL_CONTEXT();
        return;
    }
    qxtest::LogCapture log;
    // A red cube straight ahead stands in front of sky and ground.
    pass.LookLevel();
    pass.run.Add(MakeCube(), pass.run.MakeMaterial(pass.run.UnlitShader(), Color(1.0f, 0.0f, 0.0f, 1.0f)), {0.0f, 0.0f, 5.0f});

    pass.run.scene->environment = std::make_shared<SceneEnvironment>();
    SceneEnvironment& environment = *pass.run.scene->environment;
    environment.skyboxType = SkyboxType::Gradient;
    environment.skyboxColor = Color(0.2f, 0.4f, 0.8f, 1.0f);
    environment.groundColor = Color(0.6f, 0.2f, 0.0f, 1.0f);
    const std::vector<uint8_t> pixels = pass.DrawFrame("gradient-sky");

    const std::array<int, 3> sky{51, 102, 204}, ground{153, 51, 0}, red{255, 0, 0};
    struct Row
    {
        const char* what;
        int row;
        std::array<int, 3> expected;
    };
    for (const Row& row : {Row{"top row", 0, sky}, Row{"a quarter down", kSize / 4, sky}, Row{"three quarters down", kSize * 3 / 4, ground},
                           Row{"bottom row", kSize - 1, ground}})
    {
        for (int column : {0, kSize / 2, kSize - 1})
        {
            const std::array<int, 3> got = PassRun::At(pixels, column, row.row);
            INFO(row.what << ", column " << column << ": " << got[0] << " " << got[1] << " " << got[2]);
            CHECK(PassRun::Near(got, row.expected));
        }
    }
    // The cube (±0.5 at 5 ahead) covers the middle 0.5 / (5 · tan 30°) · 64 ≈ ±11 pixels.
    for (const auto& [column, row] : {std::pair{kSize / 2, kSize / 2}, std::pair{kSize / 2 - 8, kSize / 2 - 8}, std::pair{kSize / 2 + 8, kSize / 2 + 8}})
    {
        const std::array<int, 3> got = PassRun::At(pixels, column, row);
        INFO("cube at " << column << ", " << row << ": " << got[0] << " " << got[1] << " " << got[2]);
        CHECK(PassRun::Near(got, red));
    }
    CHECK(log.Count(LogLevel::Error) == 0);
}

TEST_CASE("Scene passes on GL: a cube-map sky shows the cube map above and below the horizon, not the gradient colours",
          "[lighting][gl]")
{
    PassRun pass("gl-pass-cubemap-sky");
    if (!pass.run.device.ok)
    {
        QX_REPORT_NO_GL_CONTEXT();
        return;
    }
    qxtest::LogCapture log;
    // The environment system hands the scene passes the sky's cube map.
    SceneEnvironmentSystem environments;
    REQUIRE(environments.Init());
    pass.LookLevel();
    auto cubemap = std::make_shared<Texture>();
    const std::vector<uint32_t> faces(6, 0xff33cc66u); // ABGR: (102, 204, 51)
    cubemap->handle = gfx::createTextureCube(1, false, 1, gfx::TextureFormat::RGBA8, 0, gfx::copy(faces.data(), 6 * 4));
    cubemap->isCubemap = true;
    pass.run.scene->environment = std::make_shared<SceneEnvironment>();
    SceneEnvironment& environment = *pass.run.scene->environment;
    environment.skyboxType = SkyboxType::Cubemap;
    environment.skyboxCubemap = cubemap;
    environment.skyboxColor = Color(0.2f, 0.4f, 0.8f, 1.0f);
    environment.groundColor = Color(0.6f, 0.2f, 0.0f, 1.0f);
    const std::vector<uint8_t> pixels = pass.DrawFrame("cubemap-sky");

    for (int row : {0, kSize / 4, kSize * 3 / 4, kSize - 1})
        for (int column : {0, kSize / 2, kSize - 1})
        {
            const std::array<int, 3> got = PassRun::At(pixels, column, row);
            INFO("row " << row << ", column " << column << ": " << got[0] << " " << got[1] << " " << got[2]);
            CHECK(PassRun::Near(got, {102, 204, 51}));
        }
    environments.Term();
    gfx::destroy(cubemap->handle);
    CHECK(log.Count(LogLevel::Error) == 0);
}

TEST_CASE("Scene passes on GL: the plane is darker in the cube's shadow, alike without shadows", "[lighting][gl]")
{
    PassRun pass("gl-pass-shadows");
    if (!pass.run.device.ok)
    {
        QX_REPORT_NO_GL_CONTEXT();
        return;
    }
    qxtest::LogCapture log;
    pass.BuildLitScene();
    lighting_gl_tests::CheckCubeShadowsThePlane(pass, "pass-");
    CHECK(log.Count(LogLevel::Error) == 0);
}

TEST_CASE("Scene passes on GL: a point light brightens the plane under it", "[lighting][gl]")
{
    PassRun pass("gl-pass-point");
    if (!pass.run.device.ok)
    {
        QX_REPORT_NO_GL_CONTEXT();
        return;
    }
    qxtest::LogCapture log;
    pass.BuildLitScene();
    pass.light->shadowDrawingMode = ShadowDrawingMode::None;
    const std::vector<uint8_t> before = pass.DrawFrame("pass-no-point-light");

    lighting_gl_tests::AddLamp(*pass.run.scene);
    const std::vector<uint8_t> after = pass.DrawFrame("pass-point-light");

    lighting_gl_tests::CheckLampBrightensThePlane<PassRun>(before, after);
    CHECK(log.Count(LogLevel::Error) == 0);
}

TEST_CASE("Scene passes on GL: height fog pulls the far plane towards its colour", "[lighting][gl]")
{
    PassRun pass("gl-pass-fog");
    if (!pass.run.device.ok)
    {
        QX_REPORT_NO_GL_CONTEXT();
        return;
    }
    qxtest::LogCapture log;
    // The environment system hands the passes the environment's view uniforms.
    SceneEnvironmentSystem environments;
    REQUIRE(environments.Init());
    pass.BuildLitScene();
    pass.light->shadowDrawingMode = ShadowDrawingMode::None;
    pass.run.scene->environment = std::make_shared<SceneEnvironment>();
    const std::vector<uint8_t> clear = pass.DrawFrame("pass-no-fog");
    FogSettings& fog = pass.run.scene->environment->fog;
    fog.isEnabled = true;
    fog.color = Color(0.0f, 0.0f, 1.0f, 1.0f);
    fog.density = 0.08f;
    fog.heightFalloff = 0.0f;
    const std::vector<uint8_t> foggy = pass.DrawFrame("pass-fog");
    environments.Term();

    // The plane's corner lies further from the camera than its centre: more fog, more blue.
    const int centreRed = PassRun::Red(foggy, -2.5f, 0.0f), centreBlue = PassRun::Blue(foggy, -2.5f, 0.0f);
    const int cornerRed = PassRun::Red(foggy, -4.0f, 4.0f), cornerBlue = PassRun::Blue(foggy, -4.0f, 4.0f);
    const int clearRed = PassRun::Red(clear, -4.0f, 4.0f), clearBlue = PassRun::Blue(clear, -4.0f, 4.0f);
    INFO("centre " << centreRed << "/" << centreBlue << ", corner " << cornerRed << "/" << cornerBlue << ", without fog " << clearRed
                   << "/" << clearBlue);
    CHECK(clearBlue == clearRed);
    CHECK(cornerRed < clearRed);
    CHECK(cornerBlue > cornerRed);
    CHECK(cornerBlue - cornerRed > centreBlue - centreRed);
    CHECK(log.Count(LogLevel::Error) == 0);
}

TEST_CASE("Scene passes on GL: a decal shows its picture on the plane inside its box and leaves the rest as it was", "[effects][gl]")
{
    PassRun pass("gl-pass-decal");
    if (!pass.run.device.ok)
    {
        QX_REPORT_NO_GL_CONTEXT();
        return;
    }
    qxtest::LogCapture log;
    // The environment system hands the mesh passes the decal atlases; the decal system packs
    // through the renderer's blit material.
    SceneEnvironmentSystem environments;
    REQUIRE(environments.Init());
    struct Installed
    {
        explicit Installed(Render& render)
        {
            RenderInterfaces::SetMaterials(&material_render::Access());
            Graphics::SetRenderPtr(&render);
        }
        ~Installed()
        {
            Graphics::SetRenderPtr(nullptr);
            RenderInterfaces::SetMaterials(former);
        }
        IRenderMaterials* former = RenderInterfaces::GetMaterials();
    } installed(pass.run.render);
    auto blit = std::make_shared<Material>();
    blit->shader = pass.run.w.Load("engine/shaders/blit.asset");
    REQUIRE(blit->shader);
    pass.run.render.defaultAssets->simpleBlitMat = blit;
    pass.BuildLitScene();
    pass.light->shadowDrawingMode = ShadowDrawingMode::None;
    REQUIRE(SceneSystem<DecalSystem>::Get(pass.run.scene));
    const std::vector<uint8_t> plain = pass.DrawFrame("pass-no-decal");

    // A 4 × 4 picture, red in its top left quarter and blue elsewhere, with the plane's own
    // metallic (green 0) and roughness (blue 1), so that only the albedo changes: the picture's
    // channel keeps the plane's light, the other two lose the diffuse share.
    const auto picture = [&](uint32_t topLeft, uint32_t rest) {
        auto texture = std::make_shared<Texture>();
        std::vector<uint32_t> texels(16, rest);
        for (int i : {0, 1, 4, 5})
            texels[size_t(i)] = topLeft;
        texture->handle = gfx::createTexture2D(4, 4, false, 1, gfx::TextureFormat::RGBA8, 0, gfx::copy(texels.data(), 16 * 4));
        texture->size = {4, 4};
        pass.textures.push_back(texture);
        return texture;
    };
    auto look = std::make_shared<DecalParameters>();
    look->textureAlbedo = picture(0xff0000ffu, 0xffff0000u); // ABGR
    look->texturePbr = picture(0xffff0000u, 0xffff0000u);
    // The box, 2 × 2 across and 1 deep, centred on the plane at (-2.5, 0, 0) and turned so that
    // it projects straight down: x from -3.5 to -1.5, z from -1 to 1, the picture's top at +z.
    auto go = scene_tests::MakeObject("decal");
    auto transform = go->AddComponent<Transform>();
    transform->SetPosition({-2.5f, 0.0f, 0.0f});
    transform->SetEulerAngles({1.5707964f, 0.0f, 0.0f});
    transform->SetScale({2.0f, 2.0f, 1.0f});
    transform->SetTeleportedFlag();
    auto decal = go->AddComponent<Decal>();
    decal->parameters = look;
    pass.run.scene->AddGameObject(go);
    REQUIRE(pass.run.scene->decals.size() == 1);

    const std::vector<uint8_t> red = pass.DrawFrame("pass-red-decal");
    decal->alpha = 0.5f;
    const std::vector<uint8_t> half = pass.DrawFrame("pass-half-decal");
    decal->alpha = 1.0f;
    pass.plane->mask = 1u; // shares a bit with the decal's mask: the plane keeps off the decal
    const std::vector<uint8_t> masked = pass.DrawFrame("pass-masked-decal");
    pass.plane->mask = 0u;
    decal->alpha = 0.0f;
    const std::vector<uint8_t> transparent = pass.DrawFrame("pass-transparent-decal");

    // Pixel centres on the plane, as PassRun::Channel maps them; a band of 0.15 around the box's
    // edges is left out.
    const float halfExtent = 8.0f * 0.57735027f;
    int inside = 0, outside = 0;
    for (int row = 0; row < kSize; ++row)
        for (int column = 0; column < kSize; ++column)
        {
            const float x = ((float(column) + 0.5f) / kSize * 2.0f - 1.0f) * halfExtent;
            const float z = ((float(kSize - 1 - row) + 0.5f) / kSize * 2.0f - 1.0f) * halfExtent;
            const float dx = std::fabs(x + 2.5f), dz = std::fabs(z);
            const std::array<int, 3> before = PassRun::At(plain, column, row), after = PassRun::At(red, column, row);
            INFO("pixel " << column << ", " << row << " (" << x << ", " << z << "): " << before[0] << " " << before[1] << " " << before[2]
                          << " -> " << after[0] << " " << after[1] << " " << after[2]);
            CHECK(PassRun::At(transparent, column, row) == before);
            CHECK(PassRun::At(masked, column, row) == before);
            if (dx < 0.85f && dz < 0.85f && dx > 0.4f && dz > 0.4f)
            {
                // Clear of the picture's inner edges: red at the top left (x < -2.5, z > 0),
                // blue in the other three quarters.
                ++inside;
                const int kept = x < -2.5f && z > 0.0f ? 0 : 2;
                const int lost[2] = {kept == 0 ? 1 : 0, kept == 0 ? 2 : 1};
                // The plane's grey: the picture's channel keeps its level, the others only the specular.
                CHECK(before[0] > 60);
                CHECK(before[0] == before[1]);
                CHECK(before[1] == before[2]);
                CHECK(after[size_t(kept)] == before[size_t(kept)]);
                CHECK(after[size_t(lost[0])] == after[size_t(lost[1])]);
                CHECK(after[size_t(lost[0])] * 4 < after[size_t(kept)]);
                const std::array<int, 3> blended = PassRun::At(half, column, row);
                CHECK(std::abs(blended[size_t(kept)] - before[size_t(kept)]) <= 1);
                CHECK(blended[size_t(lost[0])] > after[size_t(lost[0])]);
                CHECK(blended[size_t(lost[0])] < before[size_t(lost[0])]);
            }
            else if (dx > 1.15f || dz > 1.15f)
            {
                ++outside;
                CHECK(after == before);
            }
        }
    // The box covers about 28 × 28 pixels of the plane, its four inner quarters 6 × 6 each.
    CHECK(inside > 100);
    CHECK(outside > 10000);
    pass.run.scene->RemoveGameObject(go);
    environments.Term();
    CHECK(log.Count(LogLevel::Error) == 0);
}
