// The scene passes on the OpenGL device: a debug line drawn with gizmos lies on the final image
// whether the post passes leave the newest image in the first or in the second colour buffer.

#include "render/RenderSystemTestSupport.h"

#include "render/Camera.h"
#include "render/DefaultRenderAssets.h"
#include "render/RenderSettings.h"
#include "scene/Scene.h"
#include "TestGl.h"

#include <stb/stb_image_write.h>

using namespace render_system_tests;

namespace
{
constexpr int kSize = 64;

/// Writes the read-back target, eight times enlarged, for a person to look at.
void WritePicture(const std::vector<uint8_t>& rgba, const std::string& name)
{
    constexpr int kScale = 8;
    std::vector<uint8_t> big(size_t(kSize * kScale) * kSize * kScale * 4);
    for (int y = 0; y < kSize * kScale; ++y)
        for (int x = 0; x < kSize * kScale; ++x)
            std::memcpy(&big[(size_t(y) * kSize * kScale + size_t(x)) * 4], &rgba[(size_t(y / kScale) * kSize + size_t(x / kScale)) * 4], 4);
    const fs::path folder = fs::path(QX_TEST_SCRATCH_DIR) / "render";
    fs::create_directories(folder);
    stbi_write_png((folder / name).string().c_str(), kSize * kScale, kSize * kScale, 4, big.data(), kSize * kScale * 4);
}
} // namespace

TEST_CASE("DrawSceneToTexture: a debug line drawn with gizmos shows in the final image after one and after two post passes",
          "[render][gl]")
{
    RenderRun run("gl-gizmos", gfx::RendererType::OpenGL, false);
    if (!run.deviceOk)
    {
        QX_REPORT_NO_GL_CONTEXT();
        return;
    }
    run.Start();
    Render& render = *run.render;
    Render::RenderData data;
    render.InitRenderData(data, qx::Vector2Int(kSize, kSize), qx::Vector2Int(kSize, kSize), 0, BackBufferFormat::Rgba8, true);
    REQUIRE(data.IsValid());
    TestMaterials materials;
    const gfx::ProgramHandle program = BlitProgram();
    const std::shared_ptr<Material> copy = materials.Make(program);
    render.defaultAssets->uberPostProcess = copy;
    RenderSettings& settings = *render.renderSettings;
    settings.preset.reset();
    settings.disablePostProcess = false;
    settings.zPrepass = false;
    settings.ssao = false;
    settings.dofFocusScale = 0.0f;
    settings.debugType = RenderDebugDrawType::None;

    ManualCamera camera;
    camera.viewMatrix = qx::Matrix4::Identity();
    camera.projectionMatrix = qx::Matrix4::Identity();
    camera.color = Color(0.0f, 0.0f, 1.0f, 1.0f);
    Render::DrawSceneParams params;
    params.scene = std::make_shared<Scene>();
    params.camera = &camera;
    params.drawDynamic = params.drawStatic = true;
    params.applyPostProcessing = true;
    params.drawGizmos = true;

    const gfx::TextureHandle target =
        gfx::createTexture2D(kSize, kSize, false, 1, gfx::TextureFormat::RGBA8, gfx::GFX_TEXTURE_RT | gfx::GFX_TEXTURE_READ_BACK);
    struct Row
    {
        const char* what;
        bool fxaa;
        int passes;
    };
    for (const Row row : {Row{"exposure alone", false, 1}, Row{"exposure and FXAA", true, 2}})
    {
        INFO(row.what);
        settings.fxaa = row.fxaa;
        render.BeginFrame();
        // Through the centres of the row of pixels just above the middle, in front of the
        // cleared depth.
        const float y = 1.0f / float(kSize);
        Dbg::DrawLine(qx::Vector3(-1.0f, y, 0.5f), qx::Vector3(1.0f, y, 0.5f), Color(1.0f, 0.0f, 0.0f, 1.0f));
        render.DrawSceneToTexture(data, params);
        // An odd number of post passes leaves the image in the second colour buffer.
        const Render::GBuffer& g = data.gBuffer;
        CHECK(data.outputTexture == (row.passes % 2 ? g.albedoTexture2 : g.albedoTexture));
        REQUIRE(gfx::isValid(data.outputTexture));
        REQUIRE(Graphics::Blit(copy, data.outputTexture, target, qx::Vector2Int(kSize, kSize)));
        std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4, 0xEE);
        const uint32_t ready = gfx::readTexture(target, pixels.data());
        render.SubmitFrame();
        bool done = false;
        for (int i = 0; i < 8 && !done; ++i)
            done = gfx::frame() >= ready;
        REQUIRE(done);
        WritePicture(pixels, std::string("gizmo_line_after_") + std::to_string(row.passes) + "_post_passes.png");

        // Every column holds the red line on one row by the middle, and the camera's blue
        // everywhere else.
        for (int x : {0, 20, 40, 63})
        {
            INFO("column " << x);
            std::vector<int> redRows;
            int blueRows = 0;
            for (int r = 0; r < kSize; ++r)
            {
                const uint8_t* p = &pixels[(size_t(r) * kSize + size_t(x)) * 4];
                if (p[0] == 255 && p[1] == 0 && p[2] == 0)
                    redRows.push_back(r);
                else if (p[0] == 0 && p[1] == 0 && p[2] == 255)
                    ++blueRows;
            }
            REQUIRE(redRows.size() == 1);
            CHECK(std::abs(redRows[0] - kSize / 2) <= 1);
            CHECK(blueRows == kSize - 1);
        }
    }
    render.TermRenderData(data);
    gfx::destroy(target);
    gfx::destroy(program);
}
