// The engine's lit mesh shader on the OpenGL device, drawn through the renderer's mesh drawing
// with the shadow renderer's maps and the environment's uniforms: a cube over a plane under an
// angled directional light, seen from above into 128 × 128 pixels; shadows, fog, a point light,
// and the plane turned with and without a normal map.

#include "TestGl.h"

#include <catch2/catch.hpp>

#include "mesh/MeshDrawingTestSupport.h"
#include "LightingGlChecks.h"

#include "lighting/Light.h"
#include "lighting/SHField.h"
#include "lighting/ShadowRenderer.h"
#include "lighting/ShadowSettings.h"
#include "lighting/ShadowmapBuffer.h"
#include "scene/SceneEnvironment.h"

#include <image/image.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace mesh_drawing_tests;

namespace
{
// Draws small pictures and judges them by the colour bytes of single pixels. A test builds a
// LitScene, leaves early if there is no GL context, changes the light, the environment, the lights
// of the scene or the plane's material, and calls DrawFrame once for each picture it compares.
// DrawFrame runs the whole chain from light preparation to read-back, and Red finds the pixel of a
// point on the plane. The camera's height and opening angle are repeated in that pixel mapping, so
// they have to change together. Most checks compare points or pictures with each other.
constexpr int kSize = 128;

/// The scene, its light and shadow renderers, and one lit frame read back.
struct LitScene
{
    explicit LitScene(const std::string& name)
        : run(name, gfx::RendererType::OpenGL, {}, kSize)
    {
        // Without a context nothing below is created. The destructor tests the same flag, and each
        // test must check it before it draws.
        if (!run.device.ok)
            return;
        // The shader has to be loaded before RoughWhite is called, which puts meshShader into the
        // material.
        meshShader = run.w.Load("engine/shaders/mesh.asset");
        REQUIRE(meshShader);
        REQUIRE(gfx::isValid(meshShader->GetCompiledVariant(0).program));
        REQUIRE(meshShader->depthOnlyShader);
        material = RoughWhite(Run::SolidTexture(0xffff8080u)); // flat (0.5, 0.5, 1)
        const auto cubeMesh = MakeCube();
        // Centred at -0.05 and 0.1 thick, the plane has its top at y = 0, the height that Red
        // assumes. It reaches 5 to each side, beyond the 4.62 the camera sees, so it fills the
        // picture.
        plane = run.Add(cubeMesh, material, {0.0f, -0.05f, 0.0f}, true, 0, "plane");
        plane->m_transform->SetScale({10.0f, 0.1f, 10.0f});
        plane->m_transform->SetTeleportedFlag();
        // The cube's top at 1.5 hides the plane from the camera up to |x| = 0.5 * 8 / 6.5, about
        // 0.62. The shadow sample at x = 1 is therefore plane and not cube.
        cube = run.Add(cubeMesh, material, {0.0f, 1.0f, 0.0f}, false, 0, "cube");

        auto go = scene_tests::MakeObject("sun");
        auto sunTransform = go->AddComponent<Transform>();
        light = go->AddComponent<DirLight>();
        run.scene->AddGameObject(go);
        // The light travels down and towards +x, which puts the shadow on the +x side of the cube.
        // The up vector z is perpendicular to that direction, so the rotation is well defined.
        sunTransform->SetRotation(qx::Quaternion::LookAt(qx::Vector3(0.5f, -1.0f, 0.0f).Normalized(), qx::Vector3(0.0f, 0.0f, 1.0f)));

        // Looking straight down from 8 above, 60° wide.
        float proj[16];
        gfx::mtxProj(proj, 60.0f, 1.0f, 0.1f, 50.0f, gfx::getCaps()->homogeneousDepth);
        run.camera.projectionMatrix = qx::Matrix4(proj);
        // The pitch of 90° turns the camera's +z axis to -y and its up axis to +z. The view matrix
        // is the inverse of this placement.
        run.camera.viewMatrix =
            qx::Matrix4::Transform({0.0f, 8.0f, 0.0f}, qx::Quaternion::FromEulerAngles({1.5707964f, 0.0f, 0.0f}).ToMatrix(), {1, 1, 1})
                .Inverse();
        run.camera.OnBeforeRender({kSize, kSize});

        atlas = std::make_shared<ShadowmapBuffer>();
        atlas->Init(1024);
        // The atlas is shared with the render data, which both shadow renderers receive by pointer
        // in Init below.
        run.render.m_renderData.shadowmap = atlas;
        run.render.m_renderData.gBuffer.size = {kSize, kSize};
        settings = std::make_shared<ShadowSettings>();
        settings->resolutionDynamic = settings->resolutionStatic = 512;
        staticRenderer.Init(&run.render.m_renderData);
        dynamicRenderer.Init(&run.render.m_renderData);
        staticRenderer.settings = dynamicRenderer.settings = settings;
        target = gfx::createFrameBuffer(kSize, kSize, gfx::TextureFormat::RGBA8);
        lightDir = gfx::createUniform("u_lightDir", gfx::UniformType::Vec4);
        lightColor = gfx::createUniform("u_lightColor", gfx::UniformType::Vec4);
    }
    ~LitScene()
    {
        if (!run.device.ok)
            return;
        // The light textures exist only after EnableClusteredLights; the other tests never create
        // them.
        if (clustered)
        {
            gfx::destroy(run.render.m_renderData.clustersAndItemsListTex);
            gfx::destroy(run.render.m_renderData.lightsListTex);
        }
        // The shadow renderers are ended while the atlas and the render data they were set up with
        // still exist; the atlas follows, and then the render data drops its reference.
        staticRenderer.Term(&run.render.m_renderData);
        dynamicRenderer.Term(&run.render.m_renderData);
        atlas->Term();
        run.render.m_renderData.shadowmap.reset();
        gfx::destroy(target);
        gfx::destroy(lightDir);
        gfx::destroy(lightColor);
        // These maps hold uniforms by name. They are destroyed here because run, and the device
        // with it, goes away only after this destructor's body.
        for (auto& [name, handle] : run.render.vectorUniforms)
            gfx::destroy(handle);
        for (auto& [name, handle] : run.render.textureUniforms)
            gfx::destroy(handle);
        for (auto& [name, handle] : run.render.matrixUniforms)
            gfx::destroy(handle);
    }

    /// A rough white material of the mesh shader, with normalMap unless it is null.
    std::shared_ptr<Material> RoughWhite(const std::shared_ptr<Texture>& normalMap) const
    {
        auto made = std::make_shared<Material>();
        made->shader = meshShader;
        made->SetTexture("sparam_albedoTexture", run.render.defaultAssets->whiteTexture);
        if (normalMap)
            made->SetTexture("sparam_normalTexture", normalMap);
        made->SetColor("uparam_albedoTint", Color(1.0f, 1.0f, 1.0f, 1.0f));
        // Metallic 0 and roughness 1 keep the brightness almost independent of the viewing angle.
        // The checks that expect two distant plane points to agree within 2 rely on that.
        made->SetVector4("uparam_metallicRoughnessMult", qx::Vector4(0.0f, 1.0f, 0.0f, 0.0f));
        return made;
    }

    /// The light list textures of the render data and their samplers, as the renderer makes
    /// them, so that the light preparation fills them every frame.
    void EnableClusteredLights()
    {
        // Call this before the first picture to be compared, so that both pictures are drawn with
        // the same light preparation and differ only in the lights.
        Render::RenderData& data = run.render.m_renderData;
        const uint64_t flags = gfx::GFX_SAMPLER_POINT | gfx::GFX_SAMPLER_UVW_CLAMP;
        // Large enough for both textures: 1024 x 33 RGBA8 texels and 4096 RGBA32F ones.
        std::vector<uint8_t> zeros(std::max(size_t(1024) * 33 * 4, size_t(4096) * 16), 0);
        // The first texture needs 1024 * 33 * 4 = 135168 bytes and the second 4096 * 16 = 65536,
        // so one zeroed buffer of the larger size serves both.
        data.clustersAndItemsListTex =
            gfx::createTexture2D(1024, 33, false, 1, gfx::TextureFormat::RGBA8U, flags, gfx::copy(zeros.data(), 1024 * 33 * 4));
        data.lightsListTex = gfx::createTexture2D(4096, 1, false, 1, gfx::TextureFormat::RGBA32F, flags, gfx::copy(zeros.data(), 4096 * 16));
        // The samplers under the names the renderer's start gives them, which the lit shader
        // has to use.
        run.render.s_texClusterAndItemsList = run.render.GetOrCreateTextureUniform("s_texClusterAndItems");
        run.render.s_texLightsList = run.render.GetOrCreateTextureUniform("s_texLightParams");
        // From now on DrawFrame prepares the lights and the destructor destroys the two textures.
        clustered = true;
    }

    /// One frame: shadow passes, then the lit pass; the pixels, rows as read back.
    std::vector<uint8_t> DrawFrame(const std::string& png)
    {
        Time::BeginRenderFrame(0.0);
        // View ids start again at 1 for each picture, so repeated calls do not use up the ids.
        run.render.currentFreeViewId = 1;
        if (clustered)
            run.render.PrepareLights(run.render.m_renderData, run.camera, run.camera, run.scene, true, true);
        // The static pass comes first, with staticOnly true, then the dynamic one. Only after both
        // does the atlas prepare its uniforms, so these describe this frame's shadow maps.
        staticRenderer.Draw(&run.render.m_renderData, light.get(), run.camera, run.scene, true);
        dynamicRenderer.Draw(&run.render.m_renderData, light.get(), run.camera, run.scene, false);
        atlas->PrepareUniforms();

        // Taken after the shadow passes, so that the lit view's id follows any ids they took.
        const gfx::ViewId view = run.render.GetNextFreeViewId("lit");
        gfx::setViewFrameBuffer(view, target);
        gfx::setViewRect(view, 0, 0, kSize, kSize);
        gfx::setViewClear(view, gfx::GFX_CLEAR_COLOR | gfx::GFX_CLEAR_DEPTH, 0x000000ff);
        gfx::setViewTransform(view, &run.camera.GetViewMatrix(), &run.camera.GetProjectionMatrix());
        // Column 2 of the light's matrix is its z axis, the direction in which the light travels,
        // here about (0.45, -0.89, 0).
        const qx::Vector3 forward = light->gameObject()->transform()->GetMatrix().GetColumn(2).xyz();
        const float dir[4] = {forward.x, forward.y, forward.z, 0.0f}, colour[4] = {2.0f, 2.0f, 2.0f, 1.0f};
        gfx::setViewUniform(view, lightDir, dir);
        gfx::setViewUniform(view, lightColor, colour);
        dynamicRenderer.ApplyViewUniforms(view, atlas.get());
        // environment is null except in the fog test, which sets it between its two pictures.
        SceneEnvironment::ApplyViewUniforms(view, environment);
        run.render.CollectMeshesForDrawAll(run.list, run.camera, run.camera, run.scene, false, 0.0f, false);
        run.render.DrawAllMeshes(view, run.camera, run.list, run.scene, true, &Render::GetShader, false, true, true, true, false, false);

        std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
        const uint32_t ready = gfx::readTexture(gfx::getTexture(target), pixels.data());
        // readTexture returns the number of the frame at which the pixels are there. The loop does
        // its work in the condition: each gfx::frame() submits a frame, the first of them the
        // draws above. After 8 frames it gives up, so a read-back that never completes cannot hang
        // the test.
        for (int i = 0; i < 8 && gfx::frame() < ready; ++i)
        {
        }
        // For a look: <scratch>/render/shader-mesh-drawing-<name>/work/<png>.png.
        image::writePngFile(png.c_str(), kSize, kSize, kSize * 4, pixels.data(), image::TextureFormat::RGBA8, gfx::getCaps()->originBottomLeft);
        return pixels;
    }

    /// The red channel at the pixel that shows the plane point (x, 0, z); z = 0 is the middle row.
    static int Red(const std::vector<uint8_t>& pixels, float x, float z)
    {
        // Half the width seen at y = 0: the camera's height 8 times tan 30°, about 4.62. x and z
        // must stay inside that range, since the index is not clamped.
        const float halfExtent = 8.0f * 0.57735027f;
        // For x = -2.5 this is (-0.541 + 1) * 0.5 * 128 = 29.4, so column 29.
        const int column = int((x / halfExtent + 1.0f) * 0.5f * kSize);
        // Rows grow with z: the camera's up axis is +z, and OpenGL reads a picture back from its
        // bottom row.
        const int row = int((z / halfExtent + 1.0f) * 0.5f * kSize);
        return pixels[(size_t(row) * kSize + size_t(column)) * 4];
    }

    // Declared first and so destroyed last, after the materials, renderers and shadow objects
    // below.
    Run run;
    std::shared_ptr<Shader> meshShader;
    std::shared_ptr<Material> material;
    std::shared_ptr<MeshRenderer> plane, cube;
    std::shared_ptr<DirLight> light;
    std::shared_ptr<ShadowmapBuffer> atlas;
    std::shared_ptr<ShadowSettings> settings;
    ShadowRenderer staticRenderer, dynamicRenderer;
    std::shared_ptr<SceneEnvironment> environment;
    gfx::FrameBufferHandle target;
    gfx::UniformHandle lightDir, lightColor;
    bool clustered = false;
};
} // namespace

TEST_CASE("Lit scene on GL: the plane is darker in the cube's shadow, alike without shadows", "[lighting][gl]")
{
    LitScene scene("gl-lit-shadows");
    if (!scene.run.device.ok)
    {
        QX_REPORT_NO_GL_CONTEXT();
        return;
    }
    // Created after the scene, so the error count at the end is about drawing and not about the
    // setup.
    qxtest::LogCapture log;
    lighting_gl_tests::CheckCubeShadowsThePlane(scene, "");
    CHECK(log.Count(LogLevel::Error) == 0);
}

TEST_CASE("Lit scene on GL: height fog pulls the far plane towards its colour", "[lighting][gl]")
{
    LitScene scene("gl-lit-fog");
    if (!scene.run.device.ok)
    {
        QX_REPORT_NO_GL_CONTEXT();
        return;
    }
    // Both pictures are drawn without shadows, so the fog is the only difference between them.
    scene.light->shadowDrawingMode = ShadowDrawingMode::None;
    const std::vector<uint8_t> clear = scene.DrawFrame("no-fog");
    scene.environment = std::make_shared<SceneEnvironment>();
    scene.environment->fog.isEnabled = true;
    scene.environment->fog.color = Color(0.0f, 0.0f, 1.0f, 1.0f);
    scene.environment->fog.density = 0.08f;
    scene.environment->fog.heightFalloff = 0.0f;
    const std::vector<uint8_t> foggy = scene.DrawFrame("fog");
    // The plane's corner lies further from the camera than its centre: more fog, more blue.
    const auto blue = [](const std::vector<uint8_t>& p, float x, float z) {
        const float halfExtent = 8.0f * 0.57735027f;
        const int column = int((x / halfExtent + 1.0f) * 0.5f * kSize);
        const int row = int((z / halfExtent + 1.0f) * 0.5f * kSize);
        return std::pair<int, int>(p[(size_t(row) * kSize + size_t(column)) * 4], p[(size_t(row) * kSize + size_t(column)) * 4 + 2]);
    };
    // The point called centre lies at x = -2.5 because the cube covers the middle. It is sqrt(64 +
    // 6.25) = 8.4 from the camera, the corner sqrt(64 + 32) = 9.8.
    const auto [centreRed, centreBlue] = blue(foggy, -2.5f, 0.0f);
    const auto [cornerRed, cornerBlue] = blue(foggy, -4.0f, 4.0f);
    const auto [clearRed, clearBlue] = blue(clear, -4.0f, 4.0f);
    INFO("centre " << centreRed << "/" << centreBlue << ", corner " << cornerRed << "/" << cornerBlue << ", without fog " << clearRed
                   << "/" << clearBlue);
    CHECK(cornerRed < clearRed);
    // Blue minus red measures the fog: under white light the two are about equal on the white
    // plane, and the blue fog raises one while it lowers the other.
    CHECK(cornerBlue - cornerRed > centreBlue - centreRed);
}

TEST_CASE("Lit scene on GL: a point light brightens the plane under it", "[lighting][gl]")
{
    LitScene scene("gl-lit-point");
    if (!scene.run.device.ok)
    {
        QX_REPORT_NO_GL_CONTEXT();
        return;
    }
    qxtest::LogCapture log;
    scene.light->shadowDrawingMode = ShadowDrawingMode::None;
    scene.EnableClusteredLights();
    // Drawn with the light lists already enabled but no lamp in the scene, as the base for the
    // comparison.
    const std::vector<uint8_t> before = scene.DrawFrame("no-point-light");

    lighting_gl_tests::AddLamp(*scene.run.scene);
    const std::vector<uint8_t> after = scene.DrawFrame("point-light");

    // The lamp hangs 1 above the plane, so the point 1.5 aside is sqrt(1 + 2.25) = 1.8 away,
    // inside the radius of 2.5, while the far point is about 5.5 away.
    lighting_gl_tests::CheckLampBrightensThePlane<LitScene>(before, after);
    CHECK(log.Count(LogLevel::Error) == 0);
}

TEST_CASE("Lit scene on GL: a material without a normal map is lit by the surface normal in any tangent frame", "[lighting][gl]")
{
    LitScene scene("gl-lit-no-normal-map");
    if (!scene.run.device.ok)
    {
        QX_REPORT_NO_GL_CONTEXT();
        return;
    }
    qxtest::LogCapture log;
    scene.light->shadowDrawingMode = ShadowDrawingMode::None;
    // As the renderer's own default assets: a material's unset samplers get the black texture.
    scene.run.render.defaultAssets->blackTexture = Run::SolidTexture(0xff000000u);
    const std::shared_ptr<Material> flat = scene.material;
    // Its normal sampler stays unset. Decoded like a normal map, black would give (-1, -1, -1), so
    // a picture equal to the flat map's shows that the surface normal was used instead.
    const std::shared_ptr<Material> withoutMap = scene.RoughWhite(nullptr);
    // A real map tilting the normal 27° towards the tangent: it shows that the frame turns.
    const std::shared_ptr<Material> tilted = scene.RoughWhite(Run::SolidTexture(0xffff80c0u));

    // Plane points clear of the cube, and the plane turned about y: its tangent along +z, +x, -z.
    const std::pair<float, float> points[] = {{-2.5f, 0.0f}, {2.5f, 2.0f}, {-3.0f, -3.0f}, {3.0f, -2.0f}};
    struct Frame
    {
        const char* name;
        float yaw;
    };
    const Frame frames[] = {{"yaw0", 0.0f}, {"yaw90", 1.5707964f}, {"yaw180", 3.1415927f}};
    std::vector<int> tiltedReds;
    for (const Frame& frame : frames)
    {
        INFO(frame.name);
        // Quarter turns map the square plane onto itself, so the same points stay visible and only
        // the tangent frame changes.
        scene.plane->m_transform->SetRotation(qx::Quaternion::FromEulerAngles({0.0f, frame.yaw, 0.0f}));
        scene.plane->m_transform->SetTeleportedFlag();
        scene.plane->SetMaterial(flat);
        const std::vector<uint8_t> reference = scene.DrawFrame(std::string("flat-normal-") + frame.name);
        scene.plane->SetMaterial(withoutMap);
        const std::vector<uint8_t> plain = scene.DrawFrame(std::string("no-normal-map-") + frame.name);
        scene.plane->SetMaterial(tilted);
        const std::vector<uint8_t> tiltedPixels = scene.DrawFrame(std::string("tilted-normal-") + frame.name);
        tiltedReds.push_back(LitScene::Red(tiltedPixels, -2.5f, 0.0f));
        for (const auto& [x, z] : points)
        {
            const int expected = LitScene::Red(reference, x, z), red = LitScene::Red(plain, x, z);
            INFO("at " << x << ", " << z << ": flat normal " << expected << ", without a map " << red);
            // Without this minimum, two equally black pictures would pass the comparison below.
            CHECK(expected > 60);
            CHECK(std::abs(red - expected) <= 2);
        }
    }
    INFO("tilted map: " << tiltedReds[0] << ", " << tiltedReds[1] << ", " << tiltedReds[2]);
    // With the tangent along +z the tilted normal keeps a cosine of about 0.80 to the light; along
    // +x it leans away from the light and drops to about 0.60. At 180° the tangent is -z, which
    // gives 0.80 again, so that value is only reported.
    CHECK(std::abs(tiltedReds[0] - tiltedReds[1]) > 10);
    CHECK(log.Count(LogLevel::Error) == 0);
}
