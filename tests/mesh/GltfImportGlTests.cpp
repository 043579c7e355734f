// An imported glTF cube on the OpenGL device: a generated cube with a 2x2 embedded PNG as its
// base colour, imported with textures on, placed through the model's root object and drawn
// with the engine's back-face culling by a shader that samples the material's albedo texture.
// The front face shows only with the right winding, and each texel lands in its quadrant.

#include "GltfTestSupport.h"

#include "TestGl.h"

#include "mesh/MeshRenderer.h"
#include "scene/GameObject.h"
#include "scene/SceneTestSupport.h"
#include "scene/Transform.h"

#include <image/image.h>

#include <cmath>
#include <cstring>

using namespace gltf_tests;

namespace
{
gfx::ShaderHandle MakeShader(gfx::ShaderStage stage, const char* glsl, const std::vector<gfx::ShaderUniformDesc>& uniforms)
{
    const std::vector<uint8_t> binary = gfx::writeShaderBinary(stage, uniforms, glsl);
    return gfx::createShader(gfx::copy(binary.data(), uint32_t(binary.size())));
}

const char* const kVs = R"(
in vec4 a_position;
in vec2 a_texcoord0;
uniform mat4 u_modelViewProj;
out vec2 v_uv;
void main()
{
    gl_Position = u_modelViewProj * vec4(a_position.xyz, 1.0);
    v_uv = a_texcoord0;
}
)";
const char* const kFs = R"(
in vec2 v_uv;
uniform sampler2D s_albedo;
out vec4 o_color;
void main() { o_color = texture(s_albedo, v_uv); }
)";

/// The glTF cube of side 1 around the origin: four corners per face wound counter-clockwise
/// seen from outside, each face's texture coordinates spanning the picture with (0, 0) at
/// its top left as seen from outside.
void GltfCube(ModelBuilder& b, int material)
{
    struct Face
    {
        float n[3], right[3], up[3];
    };
    const Face faces[6] = {{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
                           {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}};
    std::vector<float> positions, normals, uvs;
    std::vector<uint16_t> indices;
    for (const Face& f : faces)
    {
        const uint16_t base = uint16_t(positions.size() / 3);
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}; // (right, up)
        for (const auto& c : corners)
        {
            for (int k = 0; k < 3; ++k)
                positions.push_back(0.5f * (f.n[k] + c[0] * f.right[k] + c[1] * f.up[k]));
            normals.insert(normals.end(), {f.n[0], f.n[1], f.n[2]});
            uvs.insert(uvs.end(), {(c[0] + 1.0f) * 0.5f, (1.0f - c[1]) * 0.5f});
        }
        indices.insert(indices.end(), {base, uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2), uint16_t(base + 3)});
    }
    tinygltf::Primitive p = b.Triangles(positions, indices, normals, uvs);
    p.material = material;
    b.Mesh("Cube", {p});
}

uint8_t* At(std::vector<uint8_t>& image, int x, int yTop)
{
    const int row = gfx::getCaps()->originBottomLeft ? 63 - yTop : yTop;
    return image.data() + (size_t(row) * 64 + size_t(x)) * 4;
}
} // namespace

TEST_CASE("An imported glTF cube shows its front face with its texture's texels in their quadrants", "[import][gl]")
{
    scene_tests::RegistryScope registry;
    texture_test::Device device(gfx::RendererType::OpenGL, false);
    if (!device.ok)
    {
        QX_REPORT_NO_GL_CONTEXT();
        return;
    }
    VertexLayoutSystem::InitInternal();
    ImportRun run("gl_cube");

    // Red, green / blue, white: channels of 0 and 255 read the same in sRGB and linear.
    const std::vector<uint8_t> texels = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    ModelBuilder b;
    tinygltf::Material material;
    material.name = "Checker";
    material.pbrMetallicRoughness.baseColorTexture.index = b.Image("checker", texture_test::Png(2, 2, texels));
    b.model.materials.push_back(material);
    GltfCube(b, 0);
    b.Scene({b.Node("cube", 0)});
    ModelMeta meta;
    meta.importTextures = true;
    meta.importedTexturesMeta.formatEnum = TextureFormat::RGBA8;
    meta.importedTexturesMeta.hasMips = false;
    meta.importedTexturesMeta.samplingMode = TextureSamplingMode::Point;
    meta.importedTexturesMeta.wrapMode = TextureWrapMode::Clamp;
    REQUIRE(run.Import(b, "cube.glb", meta));

    // Placed through the root: a quarter unit to the right.
    const std::shared_ptr<GameObject> root = run.asset->rootGameObject;
    REQUIRE(root);
    root->transform()->SetLocalPosition(qx::Vector3{0.25f, 0.0f, 0.0f});
    REQUIRE(root->GetDirectChildren().size() == 1);
    const std::shared_ptr<GameObject> cube = root->GetDirectChildren()[0];
    const std::shared_ptr<MeshRenderer> renderer = cube->GetComponent<MeshRenderer>();
    REQUIRE(renderer);
    REQUIRE(renderer->mesh);
    REQUIRE(renderer->material);
    const std::shared_ptr<Texture> albedo = renderer->material->params.GetTexture("sparam_albedoTexture", nullptr);
    REQUIRE(albedo);
    REQUIRE(gfx::isValid(albedo->handle));
    renderer->mesh->Init();

    const gfx::ProgramHandle program = gfx::createProgram(
        MakeShader(gfx::ShaderStage::Vertex, kVs, {{"u_modelViewProj", gfx::UniformType::Mat4, 1}}),
        MakeShader(gfx::ShaderStage::Fragment, kFs, {{"s_albedo", gfx::UniformType::Sampler, 1}}), true);
    REQUIRE(gfx::isValid(program));
    const gfx::UniformHandle sampler = gfx::createUniform("s_albedo", gfx::UniformType::Sampler);
    const gfx::FrameBufferHandle fb = gfx::createFrameBuffer(64, 64, gfx::TextureFormat::RGBA8);

    // A left-handed orthographic camera in front of the model (at -z in engine space, looking
    // along +z): x right, y up, two units across.
    float view[16] = {};
    view[0] = 1.0f;
    view[5] = 1.0f;
    view[10] = 0.1f;
    view[15] = 1.0f;
    const qx::Matrix4 world = cube->transform()->GetMatrix();
    float model[16];
    for (int i = 0; i < 16; ++i)
        model[i] = world(i);
    gfx::setViewFrameBuffer(0, fb);
    gfx::setViewRect(0, 0, 0, 64, 64);
    gfx::setViewTransform(0, view, nullptr);
    gfx::setViewClear(0, gfx::GFX_CLEAR_COLOR, 0x000000ff);
    gfx::setTransform(model);
    renderer->mesh->SetToBgfx(0);
    gfx::setTexture(0, sampler, albedo->handle);
    gfx::setState(gfx::GFX_STATE_WRITE_RGB | gfx::GFX_STATE_WRITE_A | gfx::GFX_STATE_CULL_CCW);
    gfx::submit(0, program);
    std::vector<uint8_t> image(64 * 64 * 4, 0xEE);
    const uint32_t ready = gfx::readTexture(gfx::getTexture(fb), image.data());
    bool done = false;
    for (int i = 0; i < 8 && !done; ++i)
        done = gfx::frame() >= ready;
    REQUIRE(done);

    std::vector<uint8_t> topDown(image.size());
    for (int y = 0; y < 64; ++y)
        std::memcpy(topDown.data() + size_t(y) * 256, At(image, 0, y), 256);
    image::Error error;
    std::vector<uint8_t> png;
    REQUIRE(image::imageWritePng(png, 64, 64, 256, topDown.data(), image::TextureFormat::RGBA8, false, &error));
    assets_test::WriteFile("gltf_cube.png", std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));

    // The face covers x 0.25 +- 0.5 and y +- 0.5: pixels 24 to 55 across, 16 to 47 down.
    struct Probe
    {
        int x, y;
        size_t texel;
    };
    const Probe probes[] = {{30, 22, 0}, {49, 22, 1}, {30, 41, 2}, {49, 41, 3}};
    for (const Probe& probe : probes)
    {
        INFO("pixel " << probe.x << "," << probe.y);
        const uint8_t* p = At(image, probe.x, probe.y);
        for (int c = 0; c < 4; ++c)
            CHECK(int(p[c]) == int(texels[probe.texel * 4 + size_t(c)]));
    }
    int outside = 0, inside = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            const uint8_t* p = At(image, x, y);
            const bool clear = p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 255;
            const bool inFace = x >= 24 && x < 56 && y >= 16 && y < 48;
            (inFace ? inside : outside) += (inFace == clear) ? 1 : 0;
        }
    CHECK(inside == 0);
    CHECK(outside == 0);

    gfx::destroy(fb);
    gfx::destroy(sampler);
    gfx::destroy(program);
    renderer->mesh->Term();
    gfx::frame();
}
