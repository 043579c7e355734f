// The bullet system's drawing through mesh drawing, without an engine: on the Recording device a
// projectile that hit half-way through a tick is submitted while the interpolation factor is at
// most one half, and refilling the renderers allocates nothing once warm; on OpenGL three kinds
// of different colours are three instanced submits whose pixels read their colours (the image is
// written to the scratch folder "game-gl").

#include "TestGl.h"

#include <catch2/catch.hpp>

#include "../mesh/MeshDrawingTestSupport.h"
#include "../render/ShaderAssetTestSupport.h"
#include "AllocationCounter.h"
#include "GameTestSupport.h"
#include "content/GameContent.h"
#include "TestLogCapture.h"

#include "BulletSystem.h"

#include "mesh/InstancedMeshRenderer.h"
#include "mesh/Material.h"
#include "mesh/Mesh.h"
#include "render/Camera.h"
#include "scene/Time.h"


namespace
{
/// A unit square across x and y, facing both ways: a projectile seen from behind.
std::shared_ptr<Mesh> MakeSquare()
{
    std::vector<RawVertexData> vertices(4);
    const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
    for (size_t i = 0; i < 4; ++i)
    {
        vertices[i].pos = qx::Vector3(corners[i][0], corners[i][1], 0.0f);
        vertices[i].normal = qx::Vector3(0.0f, 0.0f, -1.0f);
        vertices[i].tangent = qx::Vector4(1.0f, 0.0f, 0.0f, 1.0f);
    }
    const std::vector<uint32_t> indices = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
    std::shared_ptr<Mesh> mesh = Mesh::CreateFromRaw(vertices, indices);
    mesh->boundingSphere = Sphere(qx::Vector3(0.0f, 0.0f, 0.0f), 0.75f);
    return mesh;
}

/// A device of the given type with the instancing shader compiled, the instanced renderers'
/// drawing installed, a clock and a bullet system of three kinds of radius 0.25 built by hand on
/// the run's scene (its settings asset is a test of its own). With shipped, the kinds draw with
/// the game's own tracer shader, copied from the repository's assets.
struct DrawRun
{
    explicit DrawRun(const std::string& name, gfx::RendererType::Enum type, bool shipped = false)
        : run(name, type)
    {
        if (!run.device.ok)
            return;
        REQUIRE(time.Init());
        if (shipped)
        {
            for (const char* file : {"shaders/tracer.vs", "shaders/tracer.fs", "shaders/tracer.asset"})
                run.w.WriteGame(file, game_content::ReadFile(game_content::AssetsFolder() / file));
            // As "materials/tracer.asset" has it.
            material->shader = run.w.Load("shaders/tracer.asset");
            material->SetVector4("uparam_tracerTint", qx::Vector4(1.0f, 1.0f, 1.0f, 1.0f));
        }
        else
        {
            run.w.WriteGame("instanced.vs", mesh_drawing_tests::InstanceColorVs());
            run.w.WriteGame("color.fs", mesh_drawing_tests::InstanceColorFs());
            run.w.WriteGame("instanced.asset", shader_asset_test::ShaderAssetText("instanced.vs", "color.fs"));
            material->shader = run.w.Load("instanced.asset");
        }
        REQUIRE(material->shader);
        REQUIRE(gfx::isValid(material->shader->GetProgram(0)));
        VertexLayoutSystem::InitInternal();
        RenderInstancedMeshes::Set(&instanced_mesh_render::Access());
        const std::shared_ptr<Mesh> square = MakeSquare();
        system.scene = run.scene;
        for (int i = 0; i < 3; ++i)
        {
            BulletSystem::BulletsVector& kind = system.bullets.emplace_back();
            kind.settings = std::make_shared<BulletSettings>();
            kind.settings->radius = 0.25f;
            kind.renderer = std::make_shared<InstancedMeshRenderer>(material, square);
            kind.renderer->hasColor = true;
            kind.renderer->Init(run.scene);
        }
    }
    ~DrawRun()
    {
        system.Term();
        RenderInstancedMeshes::Set(nullptr);
    }
    DrawRun(const DrawRun&) = delete;
    DrawRun& operator=(const DrawRun&) = delete;

    /// The bullet system's draw for the run's camera, then mesh drawing into view kView.
    void DrawBullets()
    {
        system.Draw(SystemDrawParams{run.camera, run.camera});
        Time::BeginRenderFrame(0.0);
        run.render.CollectMeshesForDrawAll(run.list, run.camera, run.camera, run.scene, false, 0.0f, false);
        run.render.DrawAllMeshes(mesh_drawing_tests::Run::kView, run.camera, run.list, run.scene, true, &Render::GetShader, false, true, true,
                                 true, false, false);
    }

    mesh_drawing_tests::Run run;
    Time time;
    std::shared_ptr<Material> material = std::make_shared<Material>();
    BulletSystem system;
};

/// Where the three kinds' projectiles are spawned, one of each kind.
const qx::Vector3 kCentres[3] = {{-0.8f, 0.0f, 3.0f}, {0.0f, 0.5f, 3.0f}, {0.8f, 0.0f, 3.0f}};

/// One projectile of each kind in its colour at kCentres, drawn into a read-back target cleared
/// to black; the pixels, written as picture into the scratch folder "game-gl". Three submits.
std::vector<uint8_t> DrawThreeKinds(DrawRun& draw, const Color (&colors)[3], const char* picture)
{
    for (int i = 0; i < 3; ++i)
        draw.system.CreateBullet(i, kCentres[i], qx::Vector3(0.0f, 0.0f, 1.0f), colors[i]);
    const mesh_drawing_tests::ReadBackTarget target;
    gfx::setViewFrameBuffer(mesh_drawing_tests::Run::kView, target.fb);
    gfx::setViewRect(mesh_drawing_tests::Run::kView, 0, 0, target.kSize, target.kSize);
    gfx::setViewClear(mesh_drawing_tests::Run::kView, gfx::GFX_CLEAR_COLOR | gfx::GFX_CLEAR_DEPTH, 0x000000ff);
    gfx::setViewTransform(mesh_drawing_tests::Run::kView, &draw.run.camera.GetViewMatrix(), &draw.run.camera.GetProjectionMatrix());
    draw.DrawBullets();
    uint32_t draws = 0;
    std::vector<uint8_t> pixels = target.Read("game-gl", picture, &draws);
    CHECK(draws == 3);
    return pixels;
}

/// Checks the pixel of the world point p against a colour of 0 or 1 channels.
void CheckPixel(const ICamera& camera, const std::vector<uint8_t>& pixels, const qx::Vector3& p, const Color& color)
{
    mesh_drawing_tests::CheckPixel(camera, pixels, p, uint8_t(color.r * 255.0f), uint8_t(color.g * 255.0f), uint8_t(color.b * 255.0f));
}
} // namespace

TEST_CASE("A projectile that hit half-way through a tick is submitted up to an interpolation factor of one half", "[game]")
{
    DrawRun draw("game-bullets-recording", gfx::RendererType::Noop);
    REQUIRE(draw.run.device.ok);
    BulletSystem& system = draw.system;
    system.CreateBullet(BulletSystem::kBullets, qx::Vector3(0.0f, 0.0f, 3.0f), qx::Vector3(0.0f, 0.0f, 1.0f), Colors::white);
    system.CreateBullet(BulletSystem::kBullets, qx::Vector3(0.5f, 0.0f, 3.0f), qx::Vector3(0.0f, 0.0f, 1.0f), Colors::white);
    // What a hit at fraction 0.5 leaves: half a tick of life.
    system.bullets[BulletSystem::kBullets].bullets[0].timeLeft = float(0.5 * Time::deltaTime());
    game_tests::ScopedInterpolationFactor factor(0.0f);
    for (const auto& [f, drawn] : {std::pair{0.0f, 2u}, std::pair{0.3f, 2u}, std::pair{0.5f, 2u}, std::pair{0.51f, 1u}, std::pair{1.0f, 1u}})
    {
        INFO("factor " << f);
        factor.Set(f);
        draw.DrawBullets();
        gfx::frame();
        const gfx::RecordedView* view = mesh_drawing_tests::Run::View();
        REQUIRE(view != nullptr);
        REQUIRE(view->draws.size() == 1); // the empty kinds submit nothing
        CHECK(view->draws[0].numInstances == drawn);
        CHECK(view->draws[0].drawn);
    }
}

TEST_CASE("Refilling the kinds' renderers allocates nothing once warmed up", "[game]")
{
    DrawRun draw("game-bullets-allocations", gfx::RendererType::Noop);
    REQUIRE(draw.run.device.ok);
    for (int i = 0; i < 500; ++i)
        draw.system.CreateBullet(i % 3, qx::Vector3(float(i % 10), 0.0f, 3.0f), qx::Vector3(0.0f, 1.0f, 1.0f), Colors::white);
    ManualCamera camera;
    draw.system.Draw(SystemDrawParams{camera, camera});
    draw.system.Draw(SystemDrawParams{camera, camera});
    qxtest::AllocationScope scope;
    for (int frame = 0; frame < 10; ++frame)
        draw.system.Draw(SystemDrawParams{camera, camera});
    if (qxtest::AllocationsCounted())
        CHECK(scope.Count() == 0);
    for (const BulletSystem::BulletsVector& kind : draw.system.bullets)
        CHECK(kind.renderer->instances.size() == kind.bullets.size());
}

TEST_CASE("Three kinds of different colours are three instanced submits showing their colours", "[game][gl]")
{
    DrawRun draw("game-bullets-gl", gfx::RendererType::OpenGL);
    if (!draw.run.device.ok)
    {
        QX_REPORT_NO_GL_CONTEXT();
        return;
    }
    qxtest::LogCapture log;
    const Color colors[3] = {Color(1.0f, 0.0f, 0.0f, 1.0f), Color(0.0f, 1.0f, 0.0f, 1.0f), Color(0.0f, 0.0f, 1.0f, 1.0f)};
    const std::vector<uint8_t> pixels = DrawThreeKinds(draw, colors, "bullet-kinds.png");
    for (int i = 0; i < 3; ++i)
        CheckPixel(draw.run.camera, pixels, kCentres[i], colors[i]);
    // Between the kinds, the clear colour.
    CheckPixel(draw.run.camera, pixels, {-0.4f, 0.0f, 3.0f}, Color(0.0f, 0.0f, 0.0f, 1.0f));
    CheckPixel(draw.run.camera, pixels, {0.4f, 0.0f, 3.0f}, Color(0.0f, 0.0f, 0.0f, 1.0f));
    CheckPixel(draw.run.camera, pixels, {0.0f, 0.0f, 3.0f}, Color(0.0f, 0.0f, 0.0f, 1.0f));
    CHECK(log.Count(LogLevel::Error) == 0);
}

TEST_CASE("The shipped tracer shader draws bullets, sparks and blood unlit in their own colours", "[game][gl]")
{
    DrawRun draw("game-bullets-shipped-gl", gfx::RendererType::OpenGL, true);
    if (!draw.run.device.ok)
    {
        QX_REPORT_NO_GL_CONTEXT();
        return;
    }
    qxtest::LogCapture log;
    // A spark's grey, a drop of blood and the start gun's tracer, as the game spawns them.
    const Color colors[3] = {Color(0.4f, 0.35f, 0.35f, 1.0f), Color(0.45f, 0.05f, 0.05f, 1.0f), Color(1.0f, 0.85f, 0.35f, 1.0f)};
    const std::vector<uint8_t> pixels = DrawThreeKinds(draw, colors, "bullet-kinds-shipped.png");
    constexpr int kSize = mesh_drawing_tests::ReadBackTarget::kSize;
    for (int i = 0; i < 3; ++i)
    {
        INFO("kind " << i);
        const qx::Vector3 ndc = draw.run.camera.GetViewProjectionMatrix() * kCentres[i];
        const int px = int(std::floor((ndc.x + 1.0f) * 0.5f * kSize));
        const int py = int(std::floor((1.0f - ndc.y) * 0.5f * kSize));
        REQUIRE(px >= 0);
        REQUIRE(px < kSize);
        REQUIRE(py >= 0);
        REQUIRE(py < kSize);
        // The colour as written, to the rounding of 8 bits: no light, no tint.
        const uint8_t* texel = pixels.data() + (size_t(py) * kSize + size_t(px)) * 4;
        CHECK(std::abs(int(texel[0]) - int(std::lround(colors[i].r * 255.0f))) <= 1);
        CHECK(std::abs(int(texel[1]) - int(std::lround(colors[i].g * 255.0f))) <= 1);
        CHECK(std::abs(int(texel[2]) - int(std::lround(colors[i].b * 255.0f))) <= 1);
    }
    CheckPixel(draw.run.camera, pixels, {-0.4f, 0.0f, 3.0f}, Color(0.0f, 0.0f, 0.0f, 1.0f));
    CHECK(log.Count(LogLevel::Error) == 0);
}
