#pragma once
// Fixtures of the mesh drawing tests: a device (Recording unless said), a shader workspace with
// an unlit instanced shader compiled by the shader tool, a renderer with solid default
// textures, a scene with a camera at the origin looking down +z, and cubes whose five levels of
// detail draw 36, 30, 24, 18 and 12 indices, and a type registry for tests that load textures.

#include "mesh/Material.h"
#include "mesh/Mesh.h"
#include "mesh/MeshRenderer.h"
#include "render/BasicShaderAssetImporter.h"
#include "render/Camera.h"
#include "render/DefaultRenderAssets.h"
#include "render/Render.h"
#include "render/ShaderAssetTestSupport.h"
#include "render/TextureImporter.h"
#include "scene/GameObject.h"
#include "scene/Scene.h"
#include "scene/SceneTestSupport.h"
#include "scene/Time.h"
#include "scene/Transform.h"
#include "serialization/SerializationInfoStorage.h"

#include <catch2/catch.hpp>
#include <gfx/gfx.h>
#include <image/image.h>
#include <stb_image_write.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mesh_drawing_tests
{
/// The instanced vertex stage of the mesh shaders: i_data0..2 are the world matrix's rows.
inline const char* InstancedVs()
{
    return "#include \"common.sh\"\n"
           "void main()\n"
           "{\n"
           "    mat4 model = transpose(mat4(i_data0, i_data1, i_data2, vec4(0.0, 0.0, 0.0, 1.0)));\n"
           "    gl_Position = u_viewProj * (model * vec4(a_position, 1.0));\n"
           "}\n";
}

/// The index count of each level of a test cube.
constexpr uint32_t kCubeLodIndices[Mesh::NUM_LODS] = {36, 30, 24, 18, 12};

/// A unit cube centred at the origin, faces wound clockwise as seen from outside.
inline std::shared_ptr<Mesh> MakeCube()
{
    std::vector<RawVertexData> vertices;
    std::vector<uint32_t> indices;
    // Each face: its normal and two in-plane axes u = helper x n, v = u x n. Corners 0, 1, 2
    // then run counter-clockwise seen from outside, so the triangles take them as 0, 2, 1.
    const qx::Vector3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const qx::Vector3& n : normals)
    {
        const qx::Vector3 helper = std::fabs(n.y) > 0.5f ? qx::Vector3(1, 0, 0) : qx::Vector3(0, 1, 0);
        const qx::Vector3 u = qx::Vector3::CrossProduct(helper, n);
        const qx::Vector3 v = qx::Vector3::CrossProduct(u, n);
        const uint32_t base = uint32_t(vertices.size());
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners)
        {
            RawVertexData vertex;
            vertex.pos = (n + u * c[0] + v * c[1]) * 0.5f;
            vertex.normal = n;
            vertex.tangent = qx::Vector4(u, 1.0f);
            vertices.push_back(vertex);
        }
        indices.insert(indices.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
    }
    std::shared_ptr<Mesh> mesh = Mesh::CreateFromRaw(vertices, indices);
    for (int lod = 0; lod < Mesh::NUM_LODS; ++lod)
    {
        mesh->indexBufferLodsStart[size_t(lod)] = 0;
        mesh->indexBufferLodsSize[size_t(lod)] = kCubeLodIndices[lod];
    }
    mesh->aabb = AABB(qx::Vector3(-0.5f, -0.5f, -0.5f), qx::Vector3(0.5f, 0.5f, 0.5f));
    mesh->boundingSphere = Sphere(qx::Vector3(0.0f, 0.0f, 0.0f), 1.0f);
    return mesh;
}

/// Shaders and textures with their importers, and materials: a type registry for the tests that
/// load textures besides shaders.
inline SerializationInfoStorage& ShaderTextureMaterialTypes()
{
    static SerializationInfoStorage types;
    if (types.GetAllTypes().empty())
    {
        types.Register(Texture::TypeOf(), std::make_shared<TextureImporter>());
        types.Register(Shader::TypeOf());
        types.Register(VertexShader::TypeOf());
        types.Register(ShaderInclude::TypeOf());
        types.Register(ShaderLibraryMeta::TypeOf());
        types.Register(PixelShader::TypeOf(), std::make_shared<BasicShaderAssetImporter>());
        types.Register(Material::TypeOf());
    }
    return types;
}

/// The level of a test cube's draw, by its index count; -1 for none.
inline int LodOf(const gfx::RecordedDraw& draw)
{
    for (int lod = 0; lod < Mesh::NUM_LODS; ++lod)
        if (draw.numIndices == kCubeLodIndices[lod])
            return lod;
    return -1;
}

/// The coverage factors that make a radius-1 sphere 10 units ahead take LODs 0 to 5.
inline float CoverageForLod(int lod)
{
    static const float factors[6] = {1.0f, 0.02f, 0.008f, 0.002f, 0.0005f, 0.0001f};
    return factors[lod];
}

/// One instance as the device recorded it.
struct Instance
{
    float rows[12];
    uint32_t mask;
    float skinned, zero, fade;
    qx::Vector3 Translation() const { return qx::Vector3(rows[3], rows[7], rows[11]); }
};

inline std::vector<Instance> Instances(const gfx::RecordedDraw& draw)
{
    std::vector<Instance> out(draw.instanceBytes.size() / sizeof(Instance));
    if (!out.empty())
        std::memcpy(out.data(), draw.instanceBytes.data(), out.size() * sizeof(Instance));
    return out;
}

class Run
{
public:
    explicit Run(const std::string& name, gfx::RendererType::Enum type = gfx::RendererType::Noop,
                 const std::function<void(gfx::Init&)>& adjust = {}, uint16_t size = 64)
        : device(type, adjust, size)
        , w("mesh-drawing-" + name, WorkspaceFor(type))
    {
        render.defaultAssets = std::make_shared<DefaultRenderAssets>();
        render.defaultAssets->whiteTexture = SolidTexture();
        render.defaultAssets->blackTexture = SolidTexture();
        scene = scene_tests::MakeScene();
        float projection[16];
        gfx::mtxProj(projection, 60.0f, 1.0f, 0.1f, 100.0f, gfx::getCaps()->homogeneousDepth);
        camera.projectionMatrix = qx::Matrix4(projection);
        camera.viewMatrix = qx::Matrix4::Identity();
        camera.OnBeforeRender({size, size});
    }
    ~Run()
    {
        scene->Term();
        scene.reset();
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    static shader_asset_test::WorkspaceOptions WorkspaceFor(gfx::RendererType::Enum type)
    {
        shader_asset_test::WorkspaceOptions options;
        options.targets = {type == gfx::RendererType::Noop ? gfx::RendererType::Noop : gfx::RendererType::OpenGL};
        return options;
    }

    /// The device, shut down after everything else of the run.
    struct Device
    {
        Device(gfx::RendererType::Enum type, const std::function<void(gfx::Init&)>& adjust, uint16_t size)
        {
            gfx::Init init;
            init.type = type;
            init.recording = type == gfx::RendererType::Noop;
            init.resolution.width = size;
            init.resolution.height = size;
            if (adjust)
                adjust(init);
            ok = gfx::init(init);
        }
        ~Device() { gfx::shutdown(); }
        Device(const Device&) = delete;
        Device& operator=(const Device&) = delete;
        bool ok = false;
    };

    /// A 1 × 1 texture of one RGBA8 texel (white by default).
    static std::shared_ptr<Texture> SolidTexture(uint32_t abgr = 0xffffffffu)
    {
        auto texture = std::make_shared<Texture>();
        texture->handle = gfx::createTexture2D(1, 1, false, 1, gfx::TextureFormat::RGBA8, 0, gfx::copy(&abgr, 4));
        texture->size = {1, 1};
        return texture;
    }

    /// The unlit shader: uparam_tint as the colour of every pixel, with a HasAlpha variant.
    std::shared_ptr<Shader> UnlitShader(const std::string& name = "unlit", const std::string& rest = "")
    {
        w.WriteGame(name + ".vs", InstancedVs());
        w.WriteGame(name + ".fs", "#include \"common.sh\"\nuniform vec4 uparam_tint;\nvoid main() { o_color = uparam_tint; }\n");
        w.WriteGame(name + ".asset", shader_asset_test::ShaderAssetText(name + ".vs", name + ".fs", rest));
        std::shared_ptr<Shader> shader = w.Load(name + ".asset");
        REQUIRE(shader);
        REQUIRE(gfx::isValid(shader->GetCompiledVariant(0).program));
        return shader;
    }

    std::shared_ptr<Material> MakeMaterial(const std::shared_ptr<Shader>& shader, const Color& tint = Color(1.0f, 1.0f, 1.0f, 1.0f))
    {
        auto material = std::make_shared<Material>();
        material->shader = shader;
        material->SetColor("uparam_tint", tint);
        return material;
    }

    /// A renderer on a new object at position, added to the scene.
    std::shared_ptr<MeshRenderer> Add(const std::shared_ptr<Mesh>& mesh, const std::shared_ptr<Material>& material, const qx::Vector3& position,
                                      bool isStatic = false, uint32_t mask = 0, const std::string& tag = "renderer")
    {
        auto go = scene_tests::MakeObject(tag);
        auto transform = go->AddComponent<Transform>();
        transform->SetPosition(position);
        transform->SetTeleportedFlag();
        go->SetStatic(isStatic);
        auto renderer = go->AddComponent<MeshRenderer>();
        renderer->mask = mask;
        scene->AddGameObject(go);
        renderer->SetMesh(mesh);
        renderer->SetMaterial(material);
        objects.push_back(go);
        return renderer;
    }

    /// Collects and draws the scene into view 1 as a colour pass with depth, then ends the frame.
    const gfx::RecordedView* DrawFrame(std::function<void(std::vector<Render::MeshRendererToDraw>&)> inspect = {}, bool writeRGB = true,
                                       bool drawStatic = true, bool drawDynamic = true)
    {
        Time::BeginRenderFrame(0.0);
        render.CollectMeshesForDrawAll(list, camera, camera, scene, false, lodMovement, lodSmoothing);
        if (inspect)
            inspect(list);
        gfx::setViewRect(kView, 0, 0, 64, 64);
        render.DrawAllMeshes(kView, camera, list, scene, true, &Render::GetShader, false, drawStatic, drawDynamic, writeRGB, false, false);
        gfx::frame();
        return View();
    }

    /// Draws the scene as a colour pass into a 64x64 RGBA8 target cleared to clearRgba, reads
    /// it back (rows as the device stores them) and writes it as the picture name (a PNG in
    /// the working folder, upright) for a look.
    std::vector<uint8_t> DrawAndRead(uint32_t clearRgba, const char* name)
    {
        const gfx::FrameBufferHandle target = gfx::createFrameBuffer(64, 64, gfx::TextureFormat::RGBA8);
        REQUIRE(gfx::isValid(target));
        gfx::setViewFrameBuffer(kView, target);
        gfx::setViewRect(kView, 0, 0, 64, 64);
        gfx::setViewClear(kView, gfx::GFX_CLEAR_COLOR, clearRgba);
        gfx::setViewTransform(kView, &camera.GetViewMatrix(), &camera.GetProjectionMatrix());
        Time::BeginRenderFrame(0.0);
        render.CollectMeshesForDrawAll(list, camera, camera, scene, false, 0.0f, false);
        render.DrawAllMeshes(kView, camera, list, scene, true, &Render::GetShader, false, true, true, true, false, false);
        std::vector<uint8_t> pixels(64 * 64 * 4);
        const uint32_t ready = gfx::readTexture(gfx::getTexture(target), pixels.data());
        bool done = false;
        for (int i = 0; i < 8 && !done; ++i)
            done = gfx::frame() >= ready;
        REQUIRE(done);
        gfx::destroy(target);
        image::writePngFile(name, 64, 64, 64 * 4, pixels.data(), image::TextureFormat::RGBA8, gfx::getCaps()->originBottomLeft);
        return pixels;
    }

    /// The pixel at (x, yTop) of a picture DrawAndRead gave, y from the top: RGBA, red in the top byte.
    static uint32_t Pixel(const std::vector<uint8_t>& rgba, int x, int yTop)
    {
        const int row = gfx::getCaps()->originBottomLeft ? 63 - yTop : yTop;
        const uint8_t* p = rgba.data() + (size_t(row) * 64 + size_t(x)) * 4;
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }

    /// The recorded view kView of the last frame; null when it did not run.
    static const gfx::RecordedView* View()
    {
        const gfx::RecordedFrame* frame = gfx::getRecordedFrame();
        if (!frame)
            return nullptr;
        for (const gfx::RecordedView& view : frame->views)
            if (view.id == kView)
                return &view;
        return nullptr;
    }

    static constexpr gfx::ViewId kView = 1;
    Device device;
    shader_asset_test::ShaderWorkspace w;
    scene_tests::RegistryScope registry;
    Render render;
    std::shared_ptr<Scene> scene;
    ManualCamera camera;
    std::vector<std::shared_ptr<GameObject>> objects;
    std::vector<Render::MeshRendererToDraw> list;
    float lodMovement = 0.0f;
    bool lodSmoothing = false;
};
/// The instanced vertex stage that hands each instance's colour on, and the fragment stage that
/// writes it: the shaders of the tests that read instance colours back.
inline const char* InstanceColorVs()
{
    return "#include \"instancing.sh\"\n"
           "void main()\n"
           "{\n"
           "    gl_Position = u_viewProj * (InstanceModel() * vec4(a_position, 1.0));\n"
           "    v_color0 = InstanceColor();\n"
           "}\n";
}
inline const char* InstanceColorFs()
{
    return "#include \"common.sh\"\nvoid main() { o_color = v_color0; }\n";
}

/// A 64 x 64 colour target whose pixels are read back whole.
struct ReadBackTarget
{
    static constexpr int kSize = 64;

    gfx::FrameBufferHandle fb = gfx::createFrameBuffer(kSize, kSize, gfx::TextureFormat::RGBA8);
    ~ReadBackTarget() { gfx::destroy(fb); }

    /// The target's pixels, rows from the top, also written as pngName into the scratch folder
    /// folderName; outDraws, when given, receives the draws of the frames that ran meanwhile.
    std::vector<uint8_t> Read(const std::string& folderName, const char* pngName, uint32_t* outDraws = nullptr) const
    {
        std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4, 0xee);
        const uint32_t ready = gfx::readTexture(gfx::getTexture(fb), pixels.data());
        bool done = false;
        uint32_t draws = 0;
        for (int i = 0; i < 8 && !done; ++i)
        {
            done = gfx::frame() >= ready;
            draws += gfx::getStats()->numDraw;
        }
        REQUIRE(done);
        if (outDraws)
            *outDraws = draws;
        if (gfx::getCaps()->originBottomLeft)
            for (int y = 0; y < kSize / 2; ++y)
                for (int x = 0; x < kSize * 4; ++x)
                    std::swap(pixels[size_t(y) * kSize * 4 + size_t(x)], pixels[size_t(kSize - 1 - y) * kSize * 4 + size_t(x)]);
        const std::filesystem::path folder = std::filesystem::path(QX_TEST_SCRATCH_DIR) / folderName;
        std::filesystem::create_directories(folder);
        stbi_write_png((folder / pngName).string().c_str(), kSize, kSize, 4, pixels.data(), kSize * 4);
        return pixels;
    }
};

/// Checks the colour of the pixel of a ReadBackTarget's pixels that the world point p lands on
/// under camera (opaque).
inline void CheckPixel(const ICamera& camera, const std::vector<uint8_t>& pixels, const qx::Vector3& p, uint8_t r, uint8_t g, uint8_t b)
{
    constexpr int kSize = ReadBackTarget::kSize;
    const qx::Vector3 ndc = camera.GetViewProjectionMatrix() * p;
    const int px = int(std::floor((ndc.x + 1.0f) * 0.5f * kSize));
    const int py = int(std::floor((1.0f - ndc.y) * 0.5f * kSize));
    INFO("at (" << p.x << ", " << p.y << ", " << p.z << "), pixel " << px << ", " << py);
    REQUIRE(px >= 0);
    REQUIRE(px < kSize);
    REQUIRE(py >= 0);
    REQUIRE(py < kSize);
    const uint8_t* texel = pixels.data() + (size_t(py) * kSize + size_t(px)) * 4;
    CHECK(int(texel[0]) == int(r));
    CHECK(int(texel[1]) == int(g));
    CHECK(int(texel[2]) == int(b));
    CHECK(int(texel[3]) == 255);
}
} // namespace mesh_drawing_tests
