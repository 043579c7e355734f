// Skinning and instancing on the OpenGL device, 64x64, read back pixel by pixel: a two-bone bar
// bent by an Animator and drawn through mesh drawing (collection, the bone palette and a mesh
// renderer's instance record, the engine's mesh vertex stage), and three coloured instances of
// one InstancedMeshRenderer in one submit. The images are written to the scratch
// folder ("animation-gl").

#include "TestGl.h"

#include <catch2/catch.hpp>

#include "../render/ShaderAssetTestSupport.h"
#include "MeshDrawingTestSupport.h"
#include "TestLogCapture.h"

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
constexpr int kSize = mesh_drawing_tests::ReadBackTarget::kSize;

const char* const kWhiteFs = "#include \"common.sh\"\nvoid main() { o_color = vec4(1.0, 1.0, 1.0, 1.0); }\n";

struct Target : mesh_drawing_tests::ReadBackTarget
{
    /// The target's pixels, rows from the top, written into the scratch folder "animation-gl".
    std::vector<uint8_t> Read(const char* pngName) const { return ReadBackTarget::Read("animation-gl", pngName); }
};

using mesh_drawing_tests::CheckPixel;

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

TEST_CASE("A two-bone bar bent by an Animator and drawn by mesh drawing covers the bent segment's pixels", "[animation][gl]")
{
    // The tip bone at palette entry 1, and at 255: the last entry of 8-bit bone indices.
    const uint8_t tipIdx = GENERATE(uint8_t(1), uint8_t(255));
    INFO("tip bone " << int(tipIdx));
    mesh_drawing_tests::Run run(tipIdx == 1 ? "animation-skinned-gl" : "animation-skinned-gl-255", gfx::RendererType::OpenGL);
    if (!run.device.ok)
    {
        QX_REPORT_NO_GL_CONTEXT();
        return;
    }
    qxtest::LogCapture log;
    run.w.WriteGame("white.fs", kWhiteFs);
    run.w.WriteGame("skinned.asset", ShaderAssetText("engine/shaders/mesh.vs", "white.fs"));
    const std::shared_ptr<Shader> shader = run.w.Load("skinned.asset");
    REQUIRE(shader);
    REQUIRE(gfx::isValid(shader->GetProgram(0)));
    auto material = std::make_shared<Material>();
    material->shader = shader;
    VertexLayoutSystem::InitInternal();

    // Bone 0 holds x in [-1, 0], bone 1 (its child, jointed at the origin) holds x in [0, 1]; 0.2 thick.
    std::vector<RawVertexData> vertices;
    std::vector<uint32_t> indices;
    AddQuad(vertices, indices, -1.0f, -0.1f, 0.0f, 0.1f, 0);
    AddQuad(vertices, indices, 0.0f, -0.1f, 1.0f, 0.1f, tipIdx);
    std::shared_ptr<Mesh> mesh = Mesh::CreateFromRaw(vertices, indices);
    REQUIRE(mesh->HasBones());
    Mesh::BoneInfo root, tip;
    root.name = "root";
    root.idx = 0;
    tip.name = "tip";
    tip.idx = tipIdx;
    tip.parentBoneIdx = 0;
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
    key.transform.rotation = qx::Quaternion(0.0f, 0.0f, std::sqrt(0.5f), std::sqrt(0.5f)); // 90 degrees about z
    clip->channelKeyframes = {{key}};

    // The bar 3 units ahead of the camera.
    const std::shared_ptr<MeshRenderer> renderer = run.Add(mesh, material, {0.0f, 0.0f, 3.0f});
    auto animator = renderer->gameObject()->AddComponent<Animator>(); // enabled at once: the object is in the scene
    REQUIRE_FALSE(animator->HasFlag(Component::Flags::IgnoreUpdate));
    animator->SetAnimation(clip);
    animator->Update();
    animator->Update(); // both ticks posed: the interpolated palette is the bent pose
    REQUIRE(renderer->bonesValid);

    Target target;
    gfx::setViewFrameBuffer(mesh_drawing_tests::Run::kView, target.fb);
    gfx::setViewRect(mesh_drawing_tests::Run::kView, 0, 0, kSize, kSize);
    gfx::setViewClear(mesh_drawing_tests::Run::kView, gfx::GFX_CLEAR_COLOR, 0x000000ff);
    gfx::setViewTransform(mesh_drawing_tests::Run::kView, &run.camera.GetViewMatrix(), &run.camera.GetProjectionMatrix());
    Time::BeginRenderFrame(0.0);
    run.render.CollectMeshesForDrawAll(run.list, run.camera, run.camera, run.scene, false, 0.0f, false);
    REQUIRE(run.list.size() == 1);
    run.render.DrawAllMeshes(mesh_drawing_tests::Run::kView, run.camera, run.list, run.scene, true, &Render::GetShader, false, true, true, true,
                             false, false);
    const std::vector<uint8_t> pixels = target.Read(tipIdx == 1 ? "skinned-bar.png" : "skinned-bar-bone255.png");

    const auto check = [&](float x, float y, uint8_t value) { CheckPixel(run.camera, pixels, {x, y, 3.0f}, value, value, value); };
    // The first segment stays along x; the second stands up from the joint: x in [-0.1, 0.1], y in [0, 1].
    for (float x : {-0.9f, -0.5f, -0.1f})
        check(x, 0.0f, 255);
    for (float y : {0.2f, 0.5f, 0.9f})
        check(0.0f, y, 255);
    // Where the straight bar would be, and beside and above the bent segment: background.
    for (float x : {0.3f, 0.6f, 0.9f})
        check(x, 0.0f, 0);
    check(0.3f, 0.5f, 0);
    check(-0.3f, 0.5f, 0);
    check(0.0f, 1.3f, 0);
    CHECK(log.Count(LogLevel::Error) == 0);
}

TEST_CASE("Three coloured instances drawn by mesh drawing in one submit show their colours at their positions", "[animation][gl]")
{
    mesh_drawing_tests::Run run("animation-instanced-gl", gfx::RendererType::OpenGL);
    if (!run.device.ok)
    {
        QX_REPORT_NO_GL_CONTEXT();
        return;
    }
    qxtest::LogCapture log;
    run.w.WriteGame("instanced.vs", mesh_drawing_tests::InstanceColorVs());
    run.w.WriteGame("color.fs", mesh_drawing_tests::InstanceColorFs());
    run.w.WriteGame("instanced.asset", ShaderAssetText("instanced.vs", "color.fs"));
    auto material = std::make_shared<Material>();
    material->shader = run.w.Load("instanced.asset");
    REQUIRE(material->shader);
    REQUIRE(gfx::isValid(material->shader->GetProgram(0)));
    VertexLayoutSystem::InitInternal();
    // What VertexLayoutSystem installs while it runs, for this test only.
    struct Installed
    {
        Installed() { RenderInstancedMeshes::Set(&instanced_mesh_render::Access()); }
        ~Installed() { RenderInstancedMeshes::Set(nullptr); }
    } installed;

    std::vector<RawVertexData> vertices;
    std::vector<uint32_t> indices;
    AddQuad(vertices, indices, -0.25f, -0.25f, 0.25f, 0.25f, 0);
    std::shared_ptr<Mesh> mesh = Mesh::CreateFromRaw(vertices, indices);

    InstancedMeshRenderer renderer(material, mesh);
    renderer.hasColor = true;
    renderer.Init(run.scene);
    const float xs[3] = {-0.8f, 0.0f, 0.8f};
    const Color colors[3] = {Color(1, 0, 0, 1), Color(0, 1, 0, 1), Color(0, 0, 1, 1)};
    for (int i = 0; i < 3; ++i)
    {
        qx::AffineTransform t;
        t.data_[0].w = xs[i];
        t.data_[1].w = i == 1 ? 0.5f : 0.0f; // the green one a little higher
        t.data_[2].w = 3.0f;
        int32_t handle;
        renderer.EmplaceBackOutIndex(handle, InstancedMeshRenderer::InstanceInfo(t, colors[i]));
    }
    Target target;
    gfx::setViewFrameBuffer(mesh_drawing_tests::Run::kView, target.fb);
    gfx::setViewRect(mesh_drawing_tests::Run::kView, 0, 0, kSize, kSize);
    gfx::setViewClear(mesh_drawing_tests::Run::kView, gfx::GFX_CLEAR_COLOR, 0x000000ff);
    gfx::setViewTransform(mesh_drawing_tests::Run::kView, &run.camera.GetViewMatrix(), &run.camera.GetProjectionMatrix());
    Time::BeginRenderFrame(0.0);
    run.render.CollectMeshesForDrawAll(run.list, run.camera, run.camera, run.scene, false, 0.0f, false);
    CHECK(run.list.empty()); // no mesh renderer: the instances are the only draw
    run.render.DrawAllMeshes(mesh_drawing_tests::Run::kView, run.camera, run.list, run.scene, true, &Render::GetShader, false, true, true, true,
                             false, false);
    const std::vector<uint8_t> pixels = target.Read("instances.png");

    const auto check = [&](float x, float y, uint8_t r, uint8_t g, uint8_t b) { CheckPixel(run.camera, pixels, {x, y, 3.0f}, r, g, b); };
    check(-0.8f, 0.0f, 255, 0, 0);
    check(0.0f, 0.5f, 0, 255, 0);
    check(0.8f, 0.0f, 0, 0, 255);
    check(-0.65f, -0.15f, 255, 0, 0);
    // Between and beside them, and where the green one would be without its lift.
    check(-0.4f, 0.0f, 0, 0, 0);
    check(0.4f, 0.0f, 0, 0, 0);
    check(0.0f, 0.0f, 0, 0, 0);
    check(0.8f, 0.6f, 0, 0, 0);
    CHECK(log.Count(LogLevel::Error) == 0);
    renderer.Term();
}
