// Mesh drawing on the OpenGL device: a cube with an unlit tinted material drawn through the
// mesh collection and instanced draw, read back pixel for pixel from a 64x64 target.

#include "MeshDrawingTestSupport.h"

#include "TestGl.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>

using namespace mesh_drawing_tests;

TEST_CASE("A cube with an unlit tinted material reads back its tint at the centre and the clear colour at the corners", "[meshes][gl]")
{
    Run run("gl-cube", gfx::RendererType::OpenGL);
    if (!run.device.ok)
    {
        QX_REPORT_NO_GL_CONTEXT();
        return;
    }
    qxtest::LogCapture log;
    const auto shader = run.UnlitShader();
    const auto cube = MakeCube();
    // Tint components that are whole steps of 1/255, so the 8-bit target holds them exactly.
    const auto material = run.MakeMaterial(shader, Color(0.2f, 0.4f, 0.8f, 1.0f));
    const auto renderer = run.Add(cube, material, {0, 0, 3});
    renderer->m_transform->SetEulerAngles(qx::Vector3(0.3f, 0.5f, 0.0f));
    renderer->m_transform->SetTeleportedFlag();

    // The image, for a look: <scratch>/mesh-drawing-gl-cube/work/cube.png.
    const std::vector<uint8_t> pixels = run.DrawAndRead(0x102030ff, "cube");
    REQUIRE(run.list.size() == 1);
    CHECK(Run::Pixel(pixels, 32, 32) == 0x3366ccffu);
    CHECK(Run::Pixel(pixels, 28, 36) == 0x3366ccffu);
    for (const auto& corner : {std::pair{0, 0}, std::pair{63, 0}, std::pair{0, 63}, std::pair{63, 63}})
        CHECK(Run::Pixel(pixels, corner.first, corner.second) == 0x102030ffu);
    int tinted = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            tinted += Run::Pixel(pixels, x, y) == 0x3366ccffu ? 1 : 0;
    // A unit cube 3 units ahead under a 60 degree view covers a few hundred of the 4096 pixels.
    CHECK(tinted > 300);
    CHECK(tinted < 1500);
    CHECK(log.Count(LogLevel::Error) == 0);
}

TEST_CASE("The engine's mesh shader lights an instanced cube face by face", "[meshes][gl]")
{
    Run run("gl-lit-cube", gfx::RendererType::OpenGL);
    if (!run.device.ok)
    {
        QX_REPORT_NO_GL_CONTEXT();
        return;
    }
    qxtest::LogCapture log;
    const std::shared_ptr<Shader> meshShader = run.w.Load("engine/shaders/mesh.asset");
    REQUIRE(meshShader);
    REQUIRE(gfx::isValid(meshShader->GetCompiledVariant(0).program));
    auto material = std::make_shared<Material>();
    material->shader = meshShader;
    material->SetTexture("sparam_albedoTexture", run.render.defaultAssets->whiteTexture);
    material->SetColor("uparam_albedoTint", Color(1.0f, 1.0f, 1.0f, 1.0f));
    material->SetVector4("uparam_metallicRoughnessMult", qx::Vector4(0.0f, 1.0f, 0.0f, 0.0f));
    const auto cube = MakeCube();
    const auto renderer = run.Add(cube, material, {0, 0, 2.5f});
    renderer->m_transform->SetEulerAngles(qx::Vector3(0.5f, 0.7f, 0.0f));
    renderer->m_transform->SetTeleportedFlag();

    const gfx::UniformHandle lightDir = gfx::createUniform("u_lightDir", gfx::UniformType::Vec4);
    const gfx::UniformHandle lightColor = gfx::createUniform("u_lightColor", gfx::UniformType::Vec4);
    const float dir[4] = {-0.5f, -0.7f, 0.5f, 0.0f}, colour[4] = {3.0f, 3.0f, 3.0f, 1.0f};
    gfx::setViewUniform(Run::kView, lightDir, dir);
    gfx::setViewUniform(Run::kView, lightColor, colour);

    // The image, for a look: <scratch>/mesh-drawing-gl-lit-cube/work/lit-cube.png.
    const std::vector<uint8_t> pixels = run.DrawAndRead(0x000000ff, "lit-cube");
    REQUIRE(run.list.size() == 1);
    // Three faces in view, each flat-lit by the directional light in a shade of its own.
    std::map<uint32_t, int> shades;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            if (Run::Pixel(pixels, x, y) != 0x000000ffu)
                ++shades[Run::Pixel(pixels, x, y) >> 24];
    std::vector<std::pair<int, uint32_t>> byCount;
    for (const auto& [red, count] : shades)
        byCount.push_back({count, red});
    std::sort(byCount.rbegin(), byCount.rend());
    REQUIRE(byCount.size() >= 3);
    for (int i = 0; i < 3; ++i)
    {
        INFO("shade " << byCount[size_t(i)].second);
        CHECK(byCount[size_t(i)].first >= 60);
        for (int j = 0; j < i; ++j)
            CHECK(std::abs(int(byCount[size_t(i)].second) - int(byCount[size_t(j)].second)) >= 15);
    }
    for (const auto& corner : {std::pair{0, 0}, std::pair{63, 0}, std::pair{0, 63}, std::pair{63, 63}})
        CHECK(Run::Pixel(pixels, corner.first, corner.second) == 0x000000ffu);
    CHECK(log.Count(LogLevel::Error) == 0);
    gfx::destroy(lightDir);
    gfx::destroy(lightColor);
}
