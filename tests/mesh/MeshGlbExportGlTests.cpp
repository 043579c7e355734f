// A model through GLB export and back on the OpenGL device: a generated box, loaded through
// the asset database (converted by the model importer into the library and read back from
// there), drawn by the scene passes with a fixed material (the engine's mesh shader, white,
// rough) under a directional light, gives exactly the pixels that the same box gives after
// export to GLB and a second load of the exported file. The box's normals and tangents point
// along the axes, which the stored bytes hold exactly, so every shading input survives.

#include "GltfTestSupport.h"
#include "SceneDrawSupport.h"

#include "mesh/MeshGlbExport.h"
#include "TestGl.h"

#include <set>

using namespace render_system_tests;
using namespace scene_draw_tests;

namespace
{
constexpr int kSize = 64;

/// A box 1.2 x 0.8 x 1 around the origin, four corners per face wound counter-clockwise seen
/// from outside (glTF's front faces), as one primitive of the mesh "Box".
void GltfBox(gltf_tests::ModelBuilder& b)
{
    struct Face
    {
        float n[3], right[3], up[3];
    };
    const Face faces[6] = {{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
                           {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}};
    const float half[3] = {0.6f, 0.4f, 0.5f};
    std::vector<float> positions, normals, uvs;
    std::vector<uint16_t> indices;
    for (const Face& f : faces)
    {
        const uint16_t base = uint16_t(positions.size() / 3);
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners)
        {
            for (int k = 0; k < 3; ++k)
                positions.push_back(half[k] * (f.n[k] + c[0] * f.right[k] + c[1] * f.up[k]));
            normals.insert(normals.end(), {f.n[0], f.n[1], f.n[2]});
            uvs.insert(uvs.end(), {(c[0] + 1.0f) * 0.5f, (1.0f - c[1]) * 0.5f});
        }
        indices.insert(indices.end(), {base, uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2), uint16_t(base + 3)});
    }
    b.Mesh("Box", {b.Triangles(positions, indices, normals, uvs)});
    b.Scene({b.Node("box", 0)});
}

/// The model asset of the model file path, loaded through the database: one uploaded mesh.
std::shared_ptr<FullMeshAsset> Load(AssetDatabase& database, const std::string& path)
{
    const std::shared_ptr<FullMeshAsset> asset = database.Load<FullMeshAsset>(path + "$FullMeshAsset");
    REQUIRE(asset);
    REQUIRE(asset->meshes.size() == 1);
    REQUIRE(gfx::isValid(asset->meshes[0]->vertexBuffer));
    return asset;
}

uint32_t At(const std::vector<uint8_t>& p, int x, int y)
{
    return PixelAt(p, kSize, x, y);
}
} // namespace

TEST_CASE("A model's mesh draws the same pixels after GLB export and re-import", "[import][gl]")
{
    RenderRun run("gl-glb-export", gfx::RendererType::OpenGL, false);
    if (!run.deviceOk)
    {
        QX_REPORT_NO_GL_CONTEXT();
        return;
    }
    // The engine's assets for its shaders and default assets, "game" for the models.
    run.MountEngineAssets();
    run.workspace.SetConfig(std::string("mountAssets: [\"") + QX_TEST_ENGINE_ROOT + "/assets\", game]\nmountLibraries: [library]\n" +
                            "engineRootFolder: \"" + QX_TEST_ENGINE_ROOT + "\"\ntoolsDir: \"" + QX_TEST_TOOLS_DIR +
                            "\"\nassetConvertionEnabled: true\n");
    run.Start();
    VertexLayoutSystem vertexLayouts;
    REQUIRE(vertexLayouts.Init());
    qxtest::LogCapture log;
    Render& render = *run.render;
    REQUIRE(render.defaultAssets);

    gltf_tests::ModelBuilder builder;
    GltfBox(builder);
    builder.Write("game/box.glb", true);
    const std::shared_ptr<FullMeshAsset> source = Load(*run.database, "box.glb");
    CHECK(log.Count(LogLevel::Info, "Converted mesh 'box.glb'") == 1);
    REQUIRE(editor_utils::SaveMeshAssetToGlb(source, "game/exported.glb"));
    const std::shared_ptr<FullMeshAsset> exported = Load(*run.database, "exported.glb");
    CHECK(exported->meshes[0]->name == "Box");

    // The fixed material: the engine's mesh shader over the white texture, rough, not metallic.
    const std::shared_ptr<Shader> meshShader = run.database->Load<Shader>("engine/shaders/mesh.asset");
    REQUIRE(meshShader);
    REQUIRE(gfx::isValid(meshShader->GetCompiledVariant(0).program));
    const std::shared_ptr<Material> material = RoughWhiteMaterial(meshShader, render.defaultAssets->whiteTexture);
    PlainFrameSettings(*render.renderSettings);
    Render::RenderData data;
    render.InitRenderData(data, qx::Vector2Int(kSize, kSize), qx::Vector2Int(kSize, kSize), 0, BackBufferFormat::Rgba8, true);
    REQUIRE(data.IsValid());

    // The box turned to show three faces, the sun over the camera's left shoulder.
    const auto draw = [&](const std::shared_ptr<Mesh>& mesh, const char* file) {
        const std::shared_ptr<Scene> scene = TurnedMeshUnderSun(mesh, material);
        std::vector<uint8_t> pixels = DrawAndRead(render, data, scene, kSize, file);
        scene->Term();
        return pixels;
    };
    const std::vector<uint8_t> before = draw(source->meshes[0], "glb_export_before.png");
    const std::vector<uint8_t> after = draw(exported->meshes[0], "glb_export_after.png");

    // The box is drawn: three lit faces of shades of their own inside the clear colour.
    const uint32_t clear = kClearColor;
    std::set<uint32_t> shades;
    int covered = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            if (At(before, x, y) != clear)
            {
                ++covered;
                shades.insert(At(before, x, y) & 0xF0F0F000u);
            }
    CHECK(covered > 600);
    CHECK(shades.size() >= 3);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{63, 0}, std::pair{0, 63}, std::pair{63, 63}})
        CHECK(At(before, x, y) == clear);

    int differing = 0;
    for (size_t i = 0; i < before.size(); ++i)
        differing += before[i] != after[i] ? 1 : 0;
    CHECK(differing == 0);
    CHECK(log.Count(LogLevel::Error) == 0);

    render.TermRenderData(data);
    vertexLayouts.Term();
}
