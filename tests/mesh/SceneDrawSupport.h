#pragma once
// The one lit picture of the mesh GL tests: a renderer set for a plain frame (no preset, no
// prepass, SSAO, depth of field, post-processing or FXAA), one object turned to show three
// faces in front of a 60-degree camera at the origin, a sun from behind the camera's left
// shoulder, drawn by the scene passes and read back from the render data's output.

#include "MeshDrawingTestSupport.h"
#include "render/RenderSystemTestSupport.h"

#include "lighting/Light.h"
#include "render/RenderSettings.h"

#include <catch2/catch.hpp>
#include <stb_image_write.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace scene_draw_tests
{
/// The camera's clear colour as read back (RGBA, red in the top byte).
constexpr uint32_t kClearColor = 0x336699ffu;

/// The pixel at (x, y) of a read-back square picture of side size, red in the top byte.
inline uint32_t PixelAt(const std::vector<uint8_t>& pixels, int size, int x, int y)
{
    const uint8_t* q = pixels.data() + (size_t(y) * size_t(size) + size_t(x)) * 4;
    return uint32_t(q[0]) << 24 | uint32_t(q[1]) << 16 | uint32_t(q[2]) << 8 | uint32_t(q[3]);
}

/// The mesh shader over the white texture, untinted, rough and not metallic (an albedo left
/// unset samples black).
inline std::shared_ptr<Material> RoughWhiteMaterial(const std::shared_ptr<Shader>& meshShader, const std::shared_ptr<Texture>& white)
{
    auto material = std::make_shared<Material>();
    material->shader = meshShader;
    material->SetTexture("sparam_albedoTexture", white);
    material->SetColor("uparam_albedoTint", Color(1.0f, 1.0f, 1.0f, 1.0f));
    material->SetVector4("uparam_metallicRoughnessMult", qx::Vector4(0.0f, 1.0f, 0.0f, 0.0f));
    return material;
}

/// Settings for a plain frame: the scene passes and the final blit, nothing else.
inline void PlainFrameSettings(RenderSettings& settings)
{
    settings.preset.reset();
    settings.debugType = RenderDebugDrawType::None;
    settings.zPrepass = false;
    settings.ssao = false;
    settings.dofFocusScale = 0.0f;
    settings.disablePostProcess = true;
    settings.fxaa = false;
}

/// A scene of one object drawing mesh with material at (0, 0, 2.5), turned by (0.5, 0.7, 0),
/// and a sun of intensity 3 turned by (0.2, 0.2, 0): from behind the camera's left shoulder, a
/// little above it, so that the three faces of a cube in view take about 0.24, 0.47 and 0.85
/// of its light.
inline std::shared_ptr<Scene> TurnedMeshUnderSun(const std::shared_ptr<Mesh>& mesh, const std::shared_ptr<Material>& material)
{
    auto scene = scene_tests::MakeScene();
    auto object = scene_tests::MakeObject("mesh");
    auto transform = object->AddComponent<Transform>();
    transform->SetPosition(qx::Vector3(0.0f, 0.0f, 2.5f));
    transform->SetEulerAngles(qx::Vector3(0.5f, 0.7f, 0.0f));
    transform->SetTeleportedFlag();
    auto renderer = object->AddComponent<MeshRenderer>();
    scene->AddGameObject(object);
    renderer->SetMesh(mesh);
    renderer->SetMaterial(material);

    auto sunObject = scene_tests::MakeObject("sun");
    auto sunTransform = sunObject->AddComponent<Transform>();
    sunTransform->SetEulerAngles(qx::Vector3(0.2f, 0.2f, 0.0f));
    sunTransform->SetTeleportedFlag();
    sunObject->AddComponent<DirLight>()->intensity = 3.0f;
    scene->AddGameObject(sunObject);
    return scene;
}

/// The parameters of a test's scene draw: everything drawn through camera, post-processing
/// allowed, the camera's clear colour.
inline Render::DrawSceneParams TestDrawParams(const std::shared_ptr<Scene>& scene, ICamera& camera)
{
    Render::DrawSceneParams params;
    params.scene = scene;
    params.camera = &camera;
    params.drawDynamic = params.drawStatic = true;
    params.applyPostProcessing = true;
    params.forceClearColorFromCamera = true;
    return params;
}

/// Draws scene into data (square, of side size) with a 60-degree camera at the origin looking
/// down +z, reads the output back and writes it as picture into the scratch folder "mesh".
inline std::vector<uint8_t> DrawAndRead(Render& render, Render::RenderData& data, const std::shared_ptr<Scene>& scene, int size,
                                        const std::string& picture)
{
    ManualCamera camera;
    float projection[16];
    gfx::mtxProj(projection, 60.0f, 1.0f, 0.1f, 100.0f, gfx::getCaps()->homogeneousDepth);
    camera.projectionMatrix = qx::Matrix4(projection);
    camera.viewMatrix = qx::Matrix4::Identity();
    camera.color = Color(0.2f, 0.4f, 0.6f, 1.0f);
    Render::DrawSceneParams params = TestDrawParams(scene, camera);
    params.disableLodMovementAndSmoothing = true;

    render.BeginFrame();
    Time::BeginRenderFrame(0.0);
    render.DrawSceneToTexture(data, params);
    std::vector<uint8_t> pixels = render_system_tests::ReadOutput(render, data, render.defaultAssets->simpleBlitMat, {size, size});
    REQUIRE(pixels.size() == size_t(size) * size_t(size) * 4);
    const std::filesystem::path folder = std::filesystem::path(QX_TEST_SCRATCH_DIR) / "mesh";
    std::filesystem::create_directories(folder);
    stbi_write_png((folder / picture).string().c_str(), size, size, 4, pixels.data(), size * 4);
    return pixels;
}
} // namespace scene_draw_tests
