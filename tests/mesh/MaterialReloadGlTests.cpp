// Hot reload of a material's texture on the OpenGL device: a cube whose material (an asset)
// samples a PNG is drawn, the PNG is edited outside the engine and reloaded once, another
// texture is made in between (it may take the device slot the old picture gave up), and the
// cube must show the new picture's colour.

#include "MeshDrawingTestSupport.h"

#include "TestGl.h"
#include "render/TextureTestSupport.h"

using namespace mesh_drawing_tests;

namespace
{
/// The bytes of a 4x4 PNG of one colour (RGBA).
std::string SolidPng(uint32_t rgba)
{
    const std::vector<uint8_t> texels = texture_test::Pixels(4, 4, [&](uint32_t, uint32_t, uint8_t* t) {
        t[0] = uint8_t(rgba >> 24);
        t[1] = uint8_t(rgba >> 16);
        t[2] = uint8_t(rgba >> 8);
        t[3] = uint8_t(rgba);
    });
    const std::vector<uint8_t> png = texture_test::Png(4, 4, texels);
    return std::string(png.begin(), png.end());
}
} // namespace

TEST_CASE("A texture edited outside the engine shows on its material's mesh after one reload", "[meshes][gl]")
{
    Run run("gl-texture-reload", gfx::RendererType::OpenGL);
    if (!run.device.ok)
    {
        QX_REPORT_NO_GL_CONTEXT();
        return;
    }
    AssetDatabase& database = *run.w.database;
    database.SetTypeRegistry(&ShaderTextureMaterialTypes());
    qxtest::LogCapture log;

    constexpr uint32_t kFirst = 0xc83228ffu;
    constexpr uint32_t kSecond = 0x1e3cdcffu;
    run.w.WriteGame("textured.vs", InstancedVs());
    run.w.WriteGame("textured.fs", "#include \"common.sh\"\nuniform sampler2D sparam_albedoTexture;\n"
                                   "void main() { o_color = texture(sparam_albedoTexture, vec2(0.5, 0.5)); }\n");
    run.w.WriteGame("textured.asset", shader_asset_test::ShaderAssetText("textured.vs", "textured.fs"));
    run.w.WriteGame("textures/tex.png", SolidPng(kFirst));
    run.w.WriteGame("textures/tex.png.meta", "TextureMeta:\n  hasMips: false\n  isSrgbIn: false\n  isSrgbOut: false\n");
    run.w.WriteGame("materials/cube.asset", "Material:\n  shader: textured.asset\n  params:\n    textures:\n"
                                            "      - name: sparam_albedoTexture\n        value: textures/tex.png\n");

    const std::shared_ptr<Material> material = database.Load<Material>("materials/cube.asset");
    REQUIRE(material);
    REQUIRE(material->shader);
    const std::shared_ptr<Texture> texture = database.Load<Texture>("textures/tex.png");
    REQUIRE(texture);
    run.Add(MakeCube(), material, {0, 0, 3});
    CHECK(Run::Pixel(run.DrawAndRead(0x102030ff, "before"), 32, 32) == kFirst);

    // The outside edit, seen by the change listener as a newer file.
    run.w.WriteGame("textures/tex.png", SolidPng(kSecond), 1700000500);
    database.ReDeserialize("textures/tex.png");
    REQUIRE(log.Contains("Redeserialized 'textures/tex.png'"));
    CHECK(database.Load<Texture>("textures/tex.png") == texture);
    // A texture made after the reload, as the UI or the editor make theirs.
    const uint8_t decoyTexel[4] = {0x20, 0xe0, 0x40, 0xff};
    const gfx::TextureHandle decoy = gfx::createTexture2D(1, 1, false, 1, gfx::TextureFormat::RGBA8, 0, gfx::copy(decoyTexel, 4));
    CHECK(Run::Pixel(run.DrawAndRead(0x102030ff, "after"), 32, 32) == kSecond);
    CHECK(log.Count(LogLevel::Error) == 0);
    gfx::destroy(decoy);
}
