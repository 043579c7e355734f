// The committed zombie and player on the OpenGL device: each imported through the asset
// database with its albedo picture, posed (the zombie by an Animator at walk 0.25 s, attack
// 0.4 s and the end of dead), lit by a sun and drawn by the scene passes. The figure must fill
// the screen box that its posed vertices project to, draw nothing outside it, and show the
// colours of its picture over the camera's clear colour. One zombie draws as the game draws a
// fast one: a copy of the shipped zombie material with its second variant picture. The
// pictures go to the scratch folder "mesh" as "game_*.png".

#include "GameContent.h"

#include "../../mesh/GltfTestSupport.h"
#include "../../mesh/SceneDrawSupport.h"
#include "TestGl.h"

#include "mesh/Animator.h"
#include "mesh/FullMeshAsset.h"
#include "mesh/Material.h"
#include "mesh/MeshAnimation.h"
#include "mesh/MeshRenderer.h"
#include "scene/GameObject.h"
#include "scene/Scene.h"
#include "scene/Transform.h"

#include <stb_image.h>

#include <map>
#include <set>

using namespace render_system_tests;
using namespace scene_draw_tests;

namespace
{
constexpr int kSize = 256;

float ToLinear(float c)
{
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

/// A colour of 8-bit channels, sRGB-encoded or linear, in linear light.
std::array<float, 3> Linear(const uint8_t* rgb, bool srgb)
{
    std::array<float, 3> out;
    for (int c = 0; c < 3; ++c)
        out[size_t(c)] = srgb ? ToLinear(rgb[c] / 255.0f) : rgb[c] / 255.0f;
    return out;
}

/// How far p lies from k x albedo + s x white for the best k and s of 0 or more (diffuse light
/// on the albedo plus the white of a rough surface's specular), relative to p's length.
float LitDistance(const std::array<float, 3>& p, const std::array<float, 3>& albedo)
{
    const float cc = albedo[0] * albedo[0] + albedo[1] * albedo[1] + albedo[2] * albedo[2];
    const float c1 = albedo[0] + albedo[1] + albedo[2];
    const float pc = p[0] * albedo[0] + p[1] * albedo[1] + p[2] * albedo[2];
    const float p1 = p[0] + p[1] + p[2];
    const float det = cc * 3.0f - c1 * c1;
    float k = det > 1e-9f ? (pc * 3.0f - c1 * p1) / det : 0.0f;
    float s = det > 1e-9f ? (cc * p1 - c1 * pc) / det : p1 / 3.0f;
    if (s < 0.0f)
        s = 0.0f, k = cc > 0.0f ? pc / cc : 0.0f;
    if (k < 0.0f)
        k = 0.0f, s = p1 / 3.0f;
    float error = 0.0f;
    for (int c = 0; c < 3; ++c)
        error += (p[size_t(c)] - k * albedo[size_t(c)] - s) * (p[size_t(c)] - k * albedo[size_t(c)] - s);
    return std::sqrt(error / (p[0] * p[0] + p[1] * p[1] + p[2] * p[2]));
}

/// A screen rectangle in pixels, rows from the top.
struct Box
{
    int x0 = kSize, y0 = kSize, x1 = -1, y1 = -1;
    void Add(int x, int y)
    {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
};

/// The camera of DrawAndRead: 60 degrees, at the origin, looking down +z.
qx::Matrix4 Projection()
{
    float projection[16];
    gfx::mtxProj(projection, 60.0f, 1.0f, 0.1f, 100.0f, gfx::getCaps()->homogeneousDepth);
    return qx::Matrix4(projection);
}

/// The screen box of the mesh's vertices, each placed by its bones' final matrices when it
/// has bones, else by world.
Box ExpectedBox(const Mesh& mesh, const std::vector<qx::Matrix4>& bones, const qx::Matrix4& world)
{
    const qx::Matrix4 projection = Projection();
    Box box;
    for (const RawVertexData& v : gltf_tests::Vertices(mesh))
    {
        qx::Vector3 p = world * v.pos;
        if (mesh.HasBones())
        {
            p = qx::Vector3();
            for (int i = 0; i < 4; ++i)
                if (v.boneWeights[i] > 0.0f)
                    p = p + (bones[v.boneIndices[i]] * v.pos) * v.boneWeights[i];
        }
        const qx::Vector3 ndc = projection * p;
        box.Add(int(std::floor((ndc.x + 1.0f) * 0.5f * kSize)), int(std::floor((1.0f - ndc.y) * 0.5f * kSize)));
    }
    return box;
}

struct Figure
{
    const char* name;
    const char* model;
    const char* picture;
    const char* clip; // none for a static figure
    float time;
    /// A shipped material whose copy draws the figure with picture, as a zombie's controller
    /// gives it its variant; none for the rough white material over the picture.
    const char* material = nullptr;
};

const Figure kFigures[] = {
    {"zombie walking", "models/zombie.glb", "textures/zombieSlow1.png", "walk", 0.25f},
    {"zombie striking", "models/zombie.glb", "textures/zombieMedium2.png", "attack", 0.4f},
    // The end of "dead": its time wraps to the first key at the clip's length itself.
    {"zombie dead", "models/zombie.glb", "textures/zombieBig1.png", "dead", 0.999f},
    {"player", "models/player.glb", "textures/player.png", nullptr, 0.0f},
    {"zombie fast variant", "models/zombie.glb", "textures/zombieFast2.png", "walk", 0.5f, "materials/zombie.asset"},
};
} // namespace

TEST_CASE("The committed zombie and player, drawn lit by the scene, fill their screen boxes in their pictures' colours",
          "[game][gl]")
{
    RenderRun run("game-content-gl", gfx::RendererType::OpenGL, false);
    if (!run.deviceOk)
    {
        QX_REPORT_NO_GL_CONTEXT();
        return;
    }
    run.workspace.SetConfig(game_content::MountGameFamilies({"models", "textures", "materials"}));
    run.convertForDevice = true;
    run.Start();
    VertexLayoutSystem vertexLayouts;
    REQUIRE(vertexLayouts.Init());
    qxtest::LogCapture log;
    Render& render = *run.render;
    PlainFrameSettings(*render.renderSettings);
    const std::shared_ptr<Shader> meshShader = run.database->Load<Shader>("engine/shaders/mesh.asset");
    REQUIRE(meshShader);

    Render::RenderData data;
    render.InitRenderData(data, qx::Vector2Int(kSize, kSize), qx::Vector2Int(kSize, kSize), 0, BackBufferFormat::Rgba8, true);
    REQUIRE(data.IsValid());
    std::map<std::string, Box> drawnBoxes;
    for (const Figure& figure : kFigures)
    {
        INFO(figure.name);
        const std::shared_ptr<FullMeshAsset> model = run.database->Load<FullMeshAsset>(std::string(figure.model) + "$FullMeshAsset");
        REQUIRE(model);
        REQUIRE(model->meshes.size() == 1);
        const std::shared_ptr<Mesh> mesh = model->meshes[0];
        const std::shared_ptr<Texture> albedo = run.database->Load<Texture>(figure.picture);
        REQUIRE(albedo);
        REQUIRE(gfx::isValid(albedo->handle));

        // The scene of the mesh tests' sun, the figure moved 3.2 ahead with its feet 0.9 below
        // the eye and turned to show its front and left side.
        std::shared_ptr<Material> material = RoughWhiteMaterial(meshShader, albedo);
        if (figure.material)
        {
            material = Object::Instantiate(run.database->Load<Material>(figure.material));
            REQUIRE(material);
            REQUIRE(material->shader == meshShader);
            material->SetTexture("sparam_albedoTexture", albedo);
        }
        const std::shared_ptr<Scene> scene = TurnedMeshUnderSun(mesh, material);
        const std::shared_ptr<GameObject> object = scene->FindGameObjectByTag("mesh");
        REQUIRE(object);
        const std::shared_ptr<Transform> transform = object->transform();
        transform->SetPosition(qx::Vector3(0.0f, -0.9f, 3.2f));
        transform->SetEulerAngles(qx::Vector3(0.0f, 3.14159265f - 0.6f, 0.0f));
        transform->SetTeleportedFlag();
        const std::shared_ptr<MeshRenderer> renderer = object->GetComponent<MeshRenderer>();
        REQUIRE(renderer);
        if (figure.clip)
        {
            std::shared_ptr<MeshAnimation> clip;
            for (const std::shared_ptr<MeshAnimation>& c : model->animations)
                if (c->name == figure.clip)
                    clip = c;
            REQUIRE(clip);
            auto animator = object->AddComponent<Animator>();
            animator->SetAnimation(clip);
            animator->speed = 0.0f; // hold the pose at the time set
            animator->currentTime = figure.time;
            animator->Update();
            animator->Update();
            REQUIRE(renderer->bonesValid);
        }

        std::string file = std::string("game_") + figure.name + ".png";
        std::replace(file.begin(), file.end(), ' ', '_');
        const std::vector<uint8_t> pixels = DrawAndRead(render, data, scene, kSize, file);
        const Box expected = ExpectedBox(*mesh, renderer->bonesFinalMatrices, transform->GetMatrix());
        INFO("expected box " << expected.x0 << "," << expected.y0 << " to " << expected.x1 << "," << expected.y1);
        REQUIRE(expected.x0 >= 0);
        REQUIRE(expected.y0 >= 0);
        REQUIRE(expected.x1 < kSize);
        REQUIRE(expected.y1 < kSize);

        // The figure is drawn inside its box, and reaches the box's edges.
        Box drawn;
        int inside = 0, outside = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                if (PixelAt(pixels, kSize, x, y) != kClearColor)
                {
                    drawn.Add(x, y);
                    const bool in = x >= expected.x0 - 1 && x <= expected.x1 + 1 && y >= expected.y0 - 1 && y <= expected.y1 + 1;
                    (in ? inside : outside) += 1;
                }
        INFO("drawn box " << drawn.x0 << "," << drawn.y0 << " to " << drawn.x1 << "," << drawn.y1);
        CHECK(outside == 0);
        CHECK(std::abs(drawn.x0 - expected.x0) <= 2);
        CHECK(std::abs(drawn.x1 - expected.x1) <= 2);
        CHECK(std::abs(drawn.y0 - expected.y0) <= 2);
        CHECK(std::abs(drawn.y1 - expected.y1) <= 2);
        const int area = (expected.x1 - expected.x0 + 1) * (expected.y1 - expected.y0 + 1);
        CHECK(inside > area / 5);
        drawnBoxes[figure.name] = drawn;

        // Its lit pixels show the picture's colours: each one is close to some texel's colour
        // scaled by the light, plus the white of the surface's specular, in linear light (the
        // render data's output holds linear colours).
        const std::string pictureBytes = game_content::ReadFile(fs::path("game") / figure.picture);
        int width = 0, height = 0, channels = 0;
        stbi_uc* texels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(pictureBytes.data()), int(pictureBytes.size()), &width,
                                                &height, &channels, 3);
        REQUIRE(texels);
        std::set<std::array<uint8_t, 3>> distinct;
        for (int i = 0; i < width * height; ++i)
            distinct.insert({texels[i * 3], texels[i * 3 + 1], texels[i * 3 + 2]});
        stbi_image_free(texels);
        std::vector<std::array<float, 3>> palette;
        for (const std::array<uint8_t, 3>& texel : distinct)
            palette.push_back(Linear(texel.data(), true));
        int lit = 0, matching = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                const std::array<float, 3> p = Linear(pixels.data() + (size_t(y) * kSize + size_t(x)) * 4, false);
                if (PixelAt(pixels, kSize, x, y) == kClearColor || p[0] + p[1] + p[2] < 0.15f)
                    continue; // the clear colour, or too dark to tell
                ++lit;
                float best = 1.0f;
                for (const std::array<float, 3>& albedo : palette)
                    best = std::min(best, LitDistance(p, albedo));
                matching += best < 0.05f ? 1 : 0;
            }
        CHECK(lit > inside / 5);
        // Four in five: on Mesa's software rasteriser, which samples trilinearly (it gets no
        // anisotropic filtering), a face seen at a slant takes a coarser mip, and there the
        // atlas's neighbouring regions blend into colours of no single texel.
        CHECK(matching >= lit * 4 / 5);
        scene->Term();
    }
    // The walking zombie's arms reach out of the box of the slack one at the end of dead.
    CHECK(drawnBoxes["zombie walking"].x1 > drawnBoxes["zombie dead"].x1 + 10);
    CHECK(log.Count(LogLevel::Error) == 0);
    render.TermRenderData(data);
    vertexLayouts.Term();
}
