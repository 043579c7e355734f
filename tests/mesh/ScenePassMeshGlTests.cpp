// The scene passes on the OpenGL device with the engine's own shaders: a scene's cube
// MeshRenderer with the default material (the engine's mesh shader) under a directional light,
// once with a cube and material made here and once with the shipped default cube and material,
// drawn by DrawSceneToTexture and read back from the render data's output, shows a shade of
// its own on each face in view. The sun comes from behind the camera's left shoulder: with no
// environment there is no ambient light, so a face turned away from it would read black.

#include "SceneDrawSupport.h"

#include "TestGl.h"

#include <algorithm>
#include <map>

using namespace render_system_tests;
using namespace scene_draw_tests;

namespace
{
constexpr int kSize = 64;

uint32_t At(const std::vector<uint8_t>& p, int x, int y)
{
    return PixelAt(p, kSize, x, y);
}
} // namespace

TEST_CASE("DrawSceneToTexture on OpenGL: a cube MeshRenderer with the default material is shaded face by face", "[meshes][gl]")
{
    RenderRun run("gl-mesh-scene-passes", gfx::RendererType::OpenGL, false);
    if (!run.deviceOk)
    {
        QX_REPORT_NO_GL_CONTEXT();
        return;
    }
    run.MountEngineAssets();
    run.Start();
    VertexLayoutSystem vertexLayouts;
    REQUIRE(vertexLayouts.Init());
    qxtest::LogCapture log;
    Render& render = *run.render;
    REQUIRE(render.defaultAssets);
    REQUIRE(render.defaultAssets->simpleBlitMat);
    REQUIRE(render.defaultAssets->uberPostProcess);
    const std::shared_ptr<Shader> meshShader = run.database->Load<Shader>("engine/shaders/mesh.asset");
    REQUIRE(meshShader);
    REQUIRE(gfx::isValid(meshShader->GetCompiledVariant(0).program));

    std::shared_ptr<Mesh> cube;
    const char* picture = nullptr;
    SECTION("a cube made in code, a material of the mesh shader over the renderer's white texture")
    {
        render.defaultAssets->defaultMaterial = RoughWhiteMaterial(meshShader, render.defaultAssets->whiteTexture);
        cube = mesh_drawing_tests::MakeCube();
        picture = "scene_passes_lit_cube.png";
    }
    SECTION("the shipped default cube and default material, loaded through the asset database")
    {
        // The default assets name the engine's glTF cube and the material of the mesh shader
        // over a white image; the mesh shader is the main and the PBR shader too.
        REQUIRE(render.defaultAssets->unitCube);
        REQUIRE(render.defaultAssets->defaultMaterial);
        CHECK(render.defaultAssets->unitCube->name == "cube");
        CHECK(render.defaultAssets->defaultMaterial->shader == meshShader);
        CHECK(render.defaultAssets->mainShader == meshShader);
        CHECK(render.defaultAssets->defaultPbrShader == meshShader);
        CHECK(gfx::isValid(render.defaultAssets->unitCube->vertexBuffer));
        for (const auto& mesh : {render.defaultAssets->unitSphere, render.defaultAssets->unitSplitFlippedSphere, render.defaultAssets->skyboxMesh})
        {
            REQUIRE(mesh);
            CHECK(gfx::isValid(mesh->vertexBuffer));
        }
        CHECK(render.defaultAssets->unitSphere->name == "sphere");
        CHECK(render.defaultAssets->unitSplitFlippedSphere->name == "splitFlippedSphere");
        CHECK(render.defaultAssets->skyboxMesh->name == "skySphere");
        cube = render.defaultAssets->unitCube;
        picture = "scene_passes_default_cube.png";
    }

    PlainFrameSettings(*render.renderSettings);

    Render::RenderData data;
    render.InitRenderData(data, qx::Vector2Int(kSize, kSize), qx::Vector2Int(kSize, kSize), 0, BackBufferFormat::Rgba8, true);
    REQUIRE(data.IsValid());
    {
        const std::shared_ptr<Scene> scene = TurnedMeshUnderSun(cube, render.defaultAssets->defaultMaterial);
        const std::vector<uint8_t> pixels = DrawAndRead(render, data, scene, kSize, picture);
        CHECK(scene->dirLights.size() == 1);
        // The sun reached the geometry view's light.
        CHECK(data.dirLightColor.r == 3.0f);

        // Three faces in view, each lit evenly in a shade of its own (a rough, non-metallic
        // surface: the faces' shades spread by a few levels); the camera's clear colour around.
        const uint32_t clear = kClearColor;
        std::vector<int> reds;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                if (At(pixels, x, y) != clear)
                    reds.push_back(int(At(pixels, x, y) >> 24));
        std::sort(reds.begin(), reds.end());
        struct Shade
        {
            int count = 0;
            int sum = 0;
        };
        std::vector<Shade> faces;
        for (size_t i = 0; i < reds.size(); ++i)
        {
            if (i == 0 || reds[i] - reds[i - 1] > 3)
                faces.push_back({});
            ++faces.back().count;
            faces.back().sum += reds[i];
        }
        faces.erase(std::remove_if(faces.begin(), faces.end(), [](const Shade& f) { return f.count < 40; }), faces.end());
        REQUIRE(faces.size() == 3);
        for (size_t i = 0; i < faces.size(); ++i)
        {
            const int mean = faces[i].sum / faces[i].count;
            INFO("face " << i << " mean red " << mean);
            CHECK(mean >= 20); // lit, not the black of an unlit face
            for (size_t j = 0; j < i; ++j)
                CHECK(std::abs(mean - faces[j].sum / faces[j].count) >= 15);
        }
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{63, 0}, std::pair{0, 63}, std::pair{63, 63}})
            CHECK(At(pixels, x, y) == clear);
        CHECK(At(pixels, 32, 32) != clear);
        CHECK(log.Count(LogLevel::Error) == 0);
        scene->Term();
    }
    render.TermRenderData(data);
    vertexLayouts.Term();
}
