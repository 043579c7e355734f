// Skinning and instancing on the OpenGL device, 64x64, read back pixel by pixel: a two-bone bar
// bent by an Animator and drawn as mesh drawing draws a skinned renderer (the engine's mesh
// vertex stage, the bone palette and a mesh renderer's instance record), and three coloured
// instances of one InstancedMeshRenderer in one submit. The images are written to the scratch
// folder ("animation-gl").

#include "TestGl.h"

#include <catch2/catch.hpp>

#include "../render/ShaderAssetTestSupport.h"

#include "mesh/Animator.h"
#include "mesh/InstancedMeshRenderer.h"
#include "mesh/Material.h"
#include "mesh/Mesh.h"
#include "mesh/MeshAnimation.h"
#include "mesh/MeshRenderer.h"
#include "render/Camera.h"
#include "scene/Scene.h"
#include "scene/SceneTestSupport.h"
#include "scene/Time.h"
#include "scene/Transform.h"

#include <stb_image_write.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

using namespace shader_asset_test;

namespace
{
constexpr int kSize = 64;
// The view shows x in [-0.5, 2.5] and y in [-1.5, 1.5]: 3/64 units per pixel.
constexpr float kLeft = -0.5f, kBottom = -1.5f, kExtent = 3.0f;

const char* const kWhiteFs = "#include \"common.sh\"\nvoid main() { o_color = vec4(1.0, 1.0, 1.0, 1.0); }\n";
const char* const kInstancedVs = "#include \"instancing.sh\"\n"
                                 "void main()\n"
                                 "{\n"
                                 "    gl_Position = u_viewProj * (InstanceModel() * vec4(a_position, 1.0));\n"
                                 "    v_color0 = InstanceColor();\n"
                                 "}\n";
const char* const kColorFs = "#include \"common.sh\"\nvoid main() { o_color = v_color0; }\n";

WorkspaceOptions GlTarget()
{
    WorkspaceOptions options;
    options.targets = {gfx::RendererType::OpenGL};
    return options;
}

struct Target
{
    gfx::FrameBufferHandle fb = gfx::createFrameBuffer(kSize, kSize, gfx::TextureFormat::RGBA8);
    ~Target() { gfx::destroy(fb); }

    /// View 0 into the target with the orthographic camera above, cleared to black.
    void SetView() const
    {
        float proj[16];
        gfx::mtxOrtho(proj, kLeft, kLeft + kExtent, kBottom, kBottom + kExtent, -1.0f, 1.0f, 0.0f, true);
        const qx::Matrix4 view = qx::Matrix4::Identity();
        gfx::setViewFrameBuffer(0, fb);
        gfx::setViewRect(0, 0, 0, kSize, kSize);
        gfx::setViewTransform(0, &view, proj);
        gfx::setViewClear(0, gfx::GFX_CLEAR_COLOR, 0x000000ff);
    }

    /// The target's pixels, rows from the top.
    std::vector<uint8_t> Read(const char* pngName) const
    {
        std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4, 0xee);
        const uint32_t ready = gfx::readTexture(gfx::getTexture(fb), pixels.data());
        bool done = false;
        for (int i = 0; i < 8 && !done; ++i)
            done = gfx::frame() >= ready;
        REQUIRE(done);
        if (gfx::getCaps()->originBottomLeft)
            for (int y = 0; y < kSize / 2; ++y)
                for (int x = 0; x < kSize * 4; ++x)
                    std::swap(pixels[size_t(y) * kSize * 4 + size_t(x)], pixels[size_t(kSize - 1 - y) * kSize * 4 + size_t(x)]);
        const std::filesystem::path folder = std::filesystem::path(QX_TEST_SCRATCH_DIR) / "animation-gl";
        std::filesystem::create_directories(folder);
        stbi_write_png((folder / pngName).string().c_str(), kSize, kSize, 4, pixels.data(), kSize * 4);
        return pixels;
    }
};

/// The pixel a world point lands on, x from the left and y from the top.
const uint8_t* PixelAt(const std::vector<uint8_t>& pixels, float x, float y)
{
    const int px = int(std::floor((x - kLeft) / kExtent * kSize));
    const int py = int(std::floor((kBottom + kExtent - y) / kExtent * kSize));
    return pixels.data() + (size_t(py) * kSize + size_t(px)) * 4;
}

void CheckPixel(const std::vector<uint8_t>& pixels, float x, float y, uint8_t r, uint8_t g, uint8_t b)
{
    INFO("at (" << x << ", " << y << ")");
    const uint8_t* p = PixelAt(pixels, x, y);
    CHECK(int(p[0]) == int(r));
    CHECK(int(p[1]) == int(g));
    CHECK(int(p[2]) == int(b));
    CHECK(int(p[3]) == 255);
}

/// A quad from (x0, y0) to (x1, y1) skinned wholly to bone, with both windings.
void AddQuad(std::vector<RawVertexData>& vertices, std::vector<uint32_t>& indices, float x0, float y0, float x1, float y1, uint8_t bone)
{
    const uint32_t base = uint32_t(vertices.size());
    const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (const auto& c : corners)
    {
        RawVertexData v;
        v.pos = qx::Vector3(c[0], c[1], 0.0f);
        v.normal = qx::Vector3(0.0f, 0.0f, -1.0f);
        v.tangent = qx::Vector4(1.0f, 0.0f, 0.0f, 1.0f);
        v.boneIndices[0] = bone;
        v.boneWeights[0] = 1.0f;
        vertices.push_back(v);
    }
    indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3, base, base + 2, base + 1, base, base + 3, base + 2});
}

qx::Matrix4 Translation(float x, float y, float z)
{
    qx::Matrix4 m;
    m.SetColumn(3, qx::Vector4(x, y, z, 1.0f));
    return m;
}
} // namespace

TEST_CASE("A two-bone bar bent by an Animator covers the bent segment's pixels", "[animation][gl]")
{
    // The tip bone at palette entry 1, and at 255: the last entry of 8-bit bone indices.
    const uint8_t tipIdx = GENERATE(uint8_t(1), uint8_t(255));
    INFO("tip bone " << int(tipIdx));
    Device device(gfx::RendererType::OpenGL, kSize);
    if (!device.ok)
    {
        QX_REPORT_NO_GL_CONTEXT();
        return;
    }
    ShaderWorkspace w("animation-skinned-gl", GlTarget());
    w.WriteGame("white.fs", kWhiteFs);
    w.WriteGame("skinned.asset", ShaderAssetText("engine/shaders/mesh.vs", "white.fs"));
    const std::shared_ptr<Shader> shader = w.Load("skinned.asset");
    REQUIRE(shader);
    REQUIRE(gfx::isValid(shader->GetProgram(0)));
    scene_tests::RegistryScope registry;
    VertexLayoutSystem::InitInternal();

    // Bone 0 holds x in [0, 1], bone 1 (its child, jointed at x = 1) holds x in [1, 2]; 0.2 thick.
    std::vector<RawVertexData> vertices;
    std::vector<uint32_t> indices;
    AddQuad(vertices, indices, 0.0f, -0.1f, 1.0f, 0.1f, 0);
    AddQuad(vertices, indices, 1.0f, -0.1f, 2.0f, 0.1f, tipIdx);
    std::shared_ptr<Mesh> mesh = Mesh::CreateFromRaw(vertices, indices);
    REQUIRE(mesh->HasBones());
    Mesh::BoneInfo root, tip;
    root.name = "root";
    root.idx = 0;
    tip.name = "tip";
    tip.idx = tipIdx;
    tip.parentBoneIdx = 0;
    tip.initialLocal = Translation(1.0f, 0.0f, 0.0f);
    tip.offset = Translation(-1.0f, 0.0f, 0.0f);
    mesh->bones = {root};
    for (int i = 1; i < tipIdx; ++i)
    {
        // Unused bones far away: a vertex that read one of them would leave the view.
        Mesh::BoneInfo unused;
        unused.name = "unused" + std::to_string(i);
        unused.idx = i;
        unused.initialLocal = Translation(100.0f, 100.0f, 0.0f);
        mesh->bones.push_back(unused);
    }
    mesh->bones.push_back(tip);

    auto clip = std::make_shared<MeshAnimation>();
    clip->channelNames = {"tip"};
    AnimationKeyframe key;
    key.transform.position = qx::Vector3(1.0f, 0.0f, 0.0f);
    key.transform.rotation = qx::Quaternion(0.0f, 0.0f, std::sqrt(0.5f), std::sqrt(0.5f)); // 90 degrees about z
    clip->channelKeyframes = {{key}};

    auto scene = scene_tests::MakeScene();
    auto go = scene_tests::MakeObject("bar");
    go->AddComponent<Transform>();
    auto renderer = go->AddComponent<MeshRenderer>();
    renderer->mesh = mesh;
    auto animator = go->AddComponent<Animator>();
    animator->defaultAnimation = clip;
    scene->AddGameObject(go);
    animator->Update();
    animator->Update(); // both ticks posed: the interpolated palette is the bent pose
    REQUIRE(renderer->bonesValid);

    // What mesh drawing does for a skinned renderer: the palette through setTransform and a
    // mesh renderer's instance record (mask, skinned 1, 0, fade 1).
    std::vector<qx::Matrix4> bones;
    renderer->GetInterpolatedFinalMatrices(bones, 1.0f);
    REQUIRE(bones.size() == size_t(tipIdx) + 1);
    Target target;
    target.SetView();
    gfx::InstanceDataBuffer idb;
    REQUIRE(gfx::allocInstanceDataBuffer(&idb, 1, 64));
    const float record[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1};
    std::memcpy(idb.data, record, sizeof(record));
    gfx::setTransform(bones.data(), uint16_t(bones.size()));
    mesh->SetToBgfx(0);
    gfx::setInstanceDataBuffer(&idb);
    gfx::setState(gfx::GFX_STATE_WRITE_RGB | gfx::GFX_STATE_WRITE_A);
    gfx::submit(0, shader->GetProgram(0));
    const std::vector<uint8_t> pixels = target.Read(tipIdx == 1 ? "skinned-bar.png" : "skinned-bar-bone255.png");

    // The first segment stays along x; the second stands up from the joint: x in [0.9, 1.1], y in [0, 1].
    for (float x : {0.1f, 0.5f, 0.9f})
        CheckPixel(pixels, x, 0.0f, 255, 255, 255);
    for (float y : {0.2f, 0.5f, 0.9f})
        CheckPixel(pixels, 1.0f, y, 255, 255, 255);
    // Where the straight bar would be, and beside the bent segment: background.
    for (float x : {1.3f, 1.6f, 1.9f})
        CheckPixel(pixels, x, 0.0f, 0, 0, 0);
    CheckPixel(pixels, 1.3f, 0.5f, 0, 0, 0);
    CheckPixel(pixels, 0.7f, 0.5f, 0, 0, 0);
    CheckPixel(pixels, 1.0f, 1.3f, 0, 0, 0);
    CHECK(w.log.Count(LogLevel::Error) == 0);
    scene->Term();
}

TEST_CASE("Three coloured instances drawn in one submit show their colours at their positions", "[animation][gl]")
{
    Device device(gfx::RendererType::OpenGL, kSize);
    if (!device.ok)
    {
        QX_REPORT_NO_GL_CONTEXT();
        return;
    }
    ShaderWorkspace w("animation-instanced-gl", GlTarget());
    w.WriteGame("instanced.vs", kInstancedVs);
    w.WriteGame("color.fs", kColorFs);
    w.WriteGame("instanced.asset", ShaderAssetText("instanced.vs", "color.fs"));
    auto material = std::make_shared<Material>();
    material->shader = w.Load("instanced.asset");
    REQUIRE(material->shader);
    REQUIRE(gfx::isValid(material->shader->GetProgram(0)));
    scene_tests::RegistryScope registry;
    VertexLayoutSystem::InitInternal();

    std::vector<RawVertexData> vertices;
    std::vector<uint32_t> indices;
    AddQuad(vertices, indices, -0.25f, -0.25f, 0.25f, 0.25f, 0);
    std::shared_ptr<Mesh> mesh = Mesh::CreateFromRaw(vertices, indices);

    auto scene = scene_tests::MakeScene();
    InstancedMeshRenderer renderer(material, mesh);
    renderer.hasColor = true;
    renderer.Init(scene);
    const float xs[3] = {0.0f, 1.0f, 2.0f};
    const Color colors[3] = {Color(1, 0, 0, 1), Color(0, 1, 0, 1), Color(0, 0, 1, 1)};
    for (int i = 0; i < 3; ++i)
    {
        qx::AffineTransform t;
        t.data_[0].w = xs[i];
        t.data_[1].w = i == 1 ? 0.5f : 0.0f; // the green one a little higher
        int32_t handle;
        renderer.EmplaceBackOutIndex(handle, InstancedMeshRenderer::InstanceInfo(t, colors[i]));
    }
    Target target;
    target.SetView();
    ManualCamera camera;
    renderer.Draw(0, camera, nullptr, RenderDebugDrawType::None, true, false);
    const std::vector<uint8_t> pixels = target.Read("instances.png");

    CheckPixel(pixels, 0.0f, 0.0f, 255, 0, 0);
    CheckPixel(pixels, 1.0f, 0.5f, 0, 255, 0);
    CheckPixel(pixels, 2.0f, 0.0f, 0, 0, 255);
    CheckPixel(pixels, 0.2f, -0.2f, 255, 0, 0);
    // Between and beside them, and where the green one would be without its lift.
    CheckPixel(pixels, 0.5f, 0.0f, 0, 0, 0);
    CheckPixel(pixels, 1.5f, 0.0f, 0, 0, 0);
    CheckPixel(pixels, 1.0f, 0.0f, 0, 0, 0);
    CheckPixel(pixels, 2.0f, 1.0f, 0, 0, 0);
    CHECK(w.log.Count(LogLevel::Error) == 0);
    renderer.Term();
    scene->Term();
}
