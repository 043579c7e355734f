// Camera screenshots on the OpenGL device: one PNG per game camera of the current scene, in the
// camera's colour and upright; none without a scene; one error and no file for a missing folder.

#include "render/RenderSystemTestSupport.h"

#include "render/Camera.h"
#include "render/DefaultRenderAssets.h"
#include "scene/Scene.h"
#include "scene/SceneManager.h"

#include <image/image.h>

#include <cstring>
#include <fstream>
#include <utility>

using namespace render_system_tests;

namespace
{
/// Delayed render calls run by the test once the device has gone far enough.
class PendingCalls final : public IRenderScheduler
{
public:
    // Registers itself on construction and clears the scheduler to null on destruction instead of
    // restoring an earlier one, so two instances must not overlap.
    PendingCalls() { RenderInterfaces::SetScheduler(this); }
    ~PendingCalls() override { RenderInterfaces::SetScheduler(nullptr); }
    // Only queues the call with its frame delay. Nothing runs until RunAll, which lets a test
    // count what was scheduled first.
    void CallRenderDelayed(int frames, std::function<void()> f) override { calls.emplace_back(frames, std::move(f)); }
    /// Runs enough frames for the largest delay, then every call.
    void RunAll(Render& render)
    {
        // Stays 0 for an empty queue, so RunAll then submits no frames.
        int most = 0;
        for (const auto& call : calls)
            most = std::max(most, call.first);
        // Delays overlap rather than add up: calls waiting 2 and 3 frames need 3 frames in total,
        // not 5.
        for (int i = 0; i < most; ++i)
        {
            render.BeginFrame();
            render.SubmitFrame();
        }
        // A call run here must not schedule another one, because growing the vector would
        // invalidate this loop's iterators.
        for (auto& call : calls)
            call.second();
        calls.clear();
    }
    std::vector<std::pair<int, std::function<void()>>> calls;
};

// A file that can't be opened gives an empty vector and no error, so the caller checks that the
// file exists first.
std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
} // namespace

TEST_CASE("Render: screenshots of every game camera are written upright in the camera's colour", "[render][gl]")
{
    RenderRun run("gl-screenshots", gfx::RendererType::OpenGL, false);
    REQUIRE(run.deviceOk);
    run.Start();
    Render& render = *run.render;
    TestMaterials materials;
    const gfx::ProgramHandle program = BlitProgram();
    render.GetDefaultAssets()->simpleBlitMat = materials.Make(program);
    // With post-processing off, the expected bytes can be worked out from each camera's clear
    // colour alone.
    render.renderSettings->disablePostProcess = true;
    // Declared after run, so it is destroyed first and the scheduler is unregistered while the
    // render system still exists.
    PendingCalls pending;
    const auto shadowmapBefore = render.m_renderData.shadowmap;

    {
        // No scene: nothing drawn, nothing scheduled.
        render.BeginFrame();
        render.TakeScreenshotFromAllCameras("noscene", 8, 8);
        render.SubmitFrame();
        CHECK(pending.calls.empty());
    }

    SceneManager sceneManager;
    SceneManager::LoadSceneParams params;
    params.scene = std::make_shared<Scene>();
    sceneManager.LoadScene(params);
    sceneManager.Update();
    const std::shared_ptr<Scene> scene = sceneManager.GetCurrentScene();
    REQUIRE(scene);
    const Color colour(0.5f, 0.25f, 1.0f, 1.0f);
    // The editor camera is there to be skipped. Its green matches neither game camera, so
    // including it would add a shot or show up as a wrong colour.
    auto editorCamera = render_tests::AddCameraObject(scene, Camera::editorCameraTag);
    editorCamera->clearColor = Color(0.0f, 1.0f, 0.0f, 1.0f);
    auto first = render_tests::AddCameraObject(scene, "game");
    first->clearColor = colour;
    auto second = render_tests::AddCameraObject(scene, "game2");
    second->clearColor = Color(1.0f, 0.0f, 0.0f, 1.0f);

    SECTION("two game cameras give two files")
    {
        render.BeginFrame();
        render.TakeScreenshotFromAllCameras("shot", 32, 16);
        render.SubmitFrame();
        // One delayed call is expected per game camera; the files are checked only after RunAll
        // has run them.
        REQUIRE(pending.calls.size() == 2);
        pending.RunAll(render);
        struct Expect
        {
            const char* file;
            uint8_t r, g, b;
        };
        // Expected bytes are the clear colours times 255, rounded: 0.5 gives 127.5 and so 128,
        // 0.25 gives 63.75 and so 64. The checks allow a difference of 1.
        for (const Expect& e : {Expect{"shot_0.png", 128, 64, 255}, Expect{"shot_1.png", 255, 0, 0}})
        {
            INFO(e.file);
            REQUIRE(fs::exists(e.file));
            const std::vector<uint8_t> bytes = ReadFileBytes(e.file);
            // Asking for RGBA8 fixes the layout at four bytes per pixel, which the i * 4 indexing
            // below relies on.
            image::ImageContainer* decoded = image::imageParse(nullptr, bytes.data(), uint32_t(bytes.size()), image::TextureFormat::RGBA8);
            REQUIRE(decoded);
            CHECK(decoded->width == 32);
            CHECK(decoded->height == 16);
            const auto* px = static_cast<const uint8_t*>(decoded->data);
            // Samples both ends of the first row, the last pixel (511), and pixel 261, which is
            // column 5 of row 8.
            for (int i : {0, 31, 16 * 32 - 1, 8 * 32 + 5})
            {
                CHECK(std::abs(int(px[i * 4 + 0]) - e.r) <= 1);
                CHECK(std::abs(int(px[i * 4 + 1]) - e.g) <= 1);
                CHECK(std::abs(int(px[i * 4 + 2]) - e.b) <= 1);
            }
            image::imageFree(decoded);
        }
        CHECK_FALSE(fs::exists("shot_2.png"));
        // The screenshot render data shared the main shadows and left them alone.
        CHECK(render.m_renderData.shadowmap == shadowmapBefore);
    }
    SECTION("a prefix in a missing folder logs one error per shot and writes nothing")
    {
        // Leaves one enabled game camera, so exactly one shot, with index 0, can fail.
        second->SetEnabled(false);
        qxtest::LogCapture log;
        render.BeginFrame();
        render.TakeScreenshotFromAllCameras("missing/folder/shot", 8, 8);
        render.SubmitFrame();
        REQUIRE(pending.calls.size() == 1);
        pending.RunAll(render);
        CHECK(log.Count(LogLevel::Error, "missing/folder/shot_0.png") == 1);
        // The count without a text filter shows that the error matched above is the only one
        // logged.
        CHECK(log.Count(LogLevel::Error) == 1);
        CHECK_FALSE(fs::exists("missing"));
    }
    sceneManager.PreTerm();
    gfx::destroy(program);
}

namespace
{
// Gives every scene the same environment, which the test fills in directly, and registers itself
// for its own lifetime.
class SkyEnvironment final : public IRenderEnvironment
{
public:
    SkyEnvironment() { RenderInterfaces::SetEnvironment(this); }
    ~SkyEnvironment() override { RenderInterfaces::SetEnvironment(nullptr); }
    bool GetEnvironment(const Scene&, RenderEnvironment& out) const override
    {
        out = environment;
        return true;
    }
    void ApplyViewUniforms(gfx::ViewId, const Scene*) const override {}
    RenderEnvironment environment;
};
} // namespace

TEST_CASE("DrawSceneToTexture: an empty scene shows its environment's sky colour in linear", "[render][gl]")
{
    RenderRun run("gl-sky", gfx::RendererType::OpenGL, false);
    REQUIRE(run.deviceOk);
    run.Start();
    Render& render = *run.render;
    TestMaterials materials;
    const gfx::ProgramHandle program = BlitProgram();
    const std::shared_ptr<Material> blit = materials.Make(program);
    SkyEnvironment env;
    const float sky[4] = {0.5f, 0.25f, 1.0f, 1.0f};
    std::memcpy(env.environment.skyboxColorForClear, sky, sizeof(sky));
    ManualCamera camera;
    camera.viewMatrix = qx::Matrix4::Identity();
    camera.projectionMatrix = qx::Matrix4::Identity();
    // Green differs from the sky colour, so the pixels show which of the two filled the
    // background.
    camera.color = Color(0.0f, 1.0f, 0.0f, 1.0f);
    Render::DrawSceneParams params;
    params.scene = std::make_shared<Scene>();
    params.camera = &camera;
    params.drawDynamic = params.drawStatic = true;

    const gfx::TextureHandle target =
        gfx::createTexture2D(16, 16, false, 1, gfx::TextureFormat::RGBA8, gfx::GFX_TEXTURE_RT | gfx::GFX_TEXTURE_READ_BACK);
    render.BeginFrame();
    render.DrawSceneToTexture(render.m_renderData, params);
    REQUIRE(gfx::isValid(render.m_renderData.outputTexture));
    REQUIRE(Graphics::Blit(blit, render.m_renderData.outputTexture, target, qx::Vector2Int(16, 16)));
    // The 0xEE fill (238) is far from the expected blue of 255, so a read-back that wrote nothing
    // can't pass.
    std::vector<uint8_t> pixels(16 * 16 * 4, 0xEE);
    // The copy completes later, at the returned frame number, so pixels must stay alive and unread
    // until then.
    const uint32_t ready = gfx::readTexture(target, pixels.data());
    bool done = false;
    // Advances at most 8 frames, so a read-back that never completes fails the test instead of
    // hanging it.
    for (int i = 0; i < 8 && !done; ++i)
        done = gfx::frame() >= ready;
    REQUIRE(done);
    const Color linear = Color::ToLinear(Color(0.5f, 0.25f, 1.0f, 1.0f));
    // Adding 0.5 before truncating rounds to nearest, and full blue still fits: 255.5 becomes 255.
    const int expected[3] = {int(linear.r * 255.0f + 0.5f), int(linear.g * 255.0f + 0.5f), int(linear.b * 255.0f + 0.5f)};
    // Checks both ends of the first row, pixel 136 (column 8 of row 8) and the last pixel.
    for (int i : {0, 15, 8 * 16 + 8, 255})
    {
        INFO("pixel " << i);
        for (int c = 0; c < 3; ++c)
            CHECK(std::abs(int(pixels[size_t(i) * 4 + size_t(c)]) - expected[c]) <= 1);
    }
    gfx::destroy(target);
    gfx::destroy(program);
}
