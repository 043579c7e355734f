// The ground grid in the main view of an edit-mode scene on the OpenGL device: the camera at
// height 10 looks down at 45 degrees towards the origin over a black background. The lines
// x = 0 and z = 0 (fine and coarse lines at once) are brighter than the cell centres beside
// them, and lines further from the camera's cell are fainter. The picture is written to
// test-scratch/editor/editor_grid.png.

#include "render/RenderSystemTestSupport.h"
#include "TestGl.h"

#include "editor/EditorGrid.h"
#include "math/Quaternion.h"
#include "render/Camera.h"
#include "render/DefaultRenderAssets.h"
#include "scene/Scene.h"
#include "scene/SceneManager.h"
#include "scene/Transform.h"

#include <image/image.h>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace render_system_tests;

namespace
{
constexpr int kWidth = 320;
constexpr int kHeight = 240;

/// The brightest red channel in a 5 x 5 square around a window pixel.
int BrightestAround(const std::vector<uint8_t>& rows, qx::Vector2 at)
{
    int best = 0;
    const int cx = int(std::lround(at.x));
    const int cy = int(std::lround(at.y));
    for (int y = std::max(0, cy - 2); y <= std::min(kHeight - 1, cy + 2); ++y)
        for (int x = std::max(0, cx - 2); x <= std::min(kWidth - 1, cx + 2); ++x)
            best = std::max(best, int(rows[(size_t(y) * kWidth + size_t(x)) * 4]));
    return best;
}

/// The pixel of the main view that a world point is drawn at (y down), through the view the
/// camera was drawn with.
qx::Vector2 PixelOf(const Camera& camera, const qx::Vector3& point)
{
    const qx::Vector3 p = camera.GetViewProjectionMatrix() * point;
    return qx::Vector2((p.x + 1.0f) * 0.5f * float(kWidth), (1.0f - p.y) * 0.5f * float(kHeight));
}

/// The red channel at a window pixel.
int At(const std::vector<uint8_t>& rows, qx::Vector2 at)
{
    const int x = std::clamp(int(std::lround(at.x)), 0, kWidth - 1);
    const int y = std::clamp(int(std::lround(at.y)), 0, kHeight - 1);
    return rows[(size_t(y) * kWidth + size_t(x)) * 4];
}
} // namespace

TEST_CASE("The ground grid in the main view: the axes stand out from the cells, far lines fade", "[editor][gl]")
{
    RenderRun run("gl-editor-grid", gfx::RendererType::OpenGL, false, [](gfx::Init& init) {
        init.resolution.width = kWidth;
        init.resolution.height = kHeight;
    });
    if (!run.deviceOk)
    {
        QX_REPORT_NO_GL_CONTEXT();
        return;
    }
    run.Start();
    Render& render = *run.render;
    // No window here: the main view gets the size a window of kWidth x kHeight would give it.
    render.windowSize = render.windowSizeInPixels = qx::Vector2Int(kWidth, kHeight);
    TestMaterials materials;
    const gfx::ProgramHandle program = BlitProgram();
    const std::shared_ptr<Material> blit = materials.Make(program);
    render.GetDefaultAssets()->simpleBlitMat = blit;
    render.renderSettings->disablePostProcess = true;
    FakeEditor editor;
    editor.editMode = true;

    SceneManager sceneManager;
    SceneManager::LoadSceneParams params;
    params.scene = std::make_shared<Scene>();
    params.isForEditing = true;
    sceneManager.LoadScene(params);
    sceneManager.Update();
    const std::shared_ptr<Scene> scene = sceneManager.GetCurrentScene();
    REQUIRE(scene);
    REQUIRE(scene->IsInEditMode());
    const std::shared_ptr<Camera> camera = render_tests::AddCameraObject(scene, Camera::editorCameraTag);
    camera->clearColor = Color(0.0f, 0.0f, 0.0f, 1.0f);
    camera->farPlane = 1000.0f;
    const std::shared_ptr<Transform> transform = camera->gameObject()->transform();
    transform->SetPosition(qx::Vector3(0.0f, 10.0f, -10.0f));
    transform->SetRotation(qx::Quaternion::FromEulerAngles(qx::Vector3(std::numbers::pi_v<float> / 4.0f, 0.0f, 0.0f)));
    transform->teleportedThisFrame = true;
    REQUIRE(Camera::GetMain(scene) == camera);

    render.BeginFrame();
    Dbg::SetCurrentScene(scene);
    editor_utils::DrawGrid(scene);
    render.DrawMain();
    REQUIRE(render.m_renderData.gBuffer.size == qx::Vector2Int(kWidth, kHeight));
    const std::vector<uint8_t> rows = ReadOutput(render, render.m_renderData, blit, qx::Vector2Int(kWidth, kHeight));
    REQUIRE(rows.size() == size_t(kWidth) * kHeight * 4);
    {
        std::vector<uint8_t> bytes;
        image::Error error;
        const fs::path folder = fs::path(QX_TEST_SCRATCH_DIR) / "editor";
        fs::create_directories(folder);
        REQUIRE(image::imageWritePng(bytes, kWidth, kHeight, kWidth * 4, rows.data(), image::TextureFormat::RGBA8, false, &error));
        REQUIRE(image::writeFileAtomically((folder / "editor_grid.png").string(), bytes.data(), bytes.size(), &error));
    }

    // The camera looks at the origin.
    const qx::Vector2 origin = PixelOf(*camera, qx::Vector3(0, 0, 0));
    CHECK(origin.x == Approx(kWidth / 2.0f).margin(1.0f));
    CHECK(origin.y == Approx(kHeight / 2.0f).margin(1.0f));

    // Along both axes, each point of the line is brighter than the cell centres beside it.
    for (const float along : {-3.0f, -1.5f, 1.5f, 3.0f})
    {
        CAPTURE(along);
        const int onX = BrightestAround(rows, PixelOf(*camera, {0.0f, 0, along}));
        const int onZ = BrightestAround(rows, PixelOf(*camera, {along, 0, 0.0f}));
        const int besideX = At(rows, PixelOf(*camera, {0.5f, 0, std::floor(along) + 0.5f}));
        const int besideZ = At(rows, PixelOf(*camera, {std::floor(along) + 0.5f, 0, 0.5f}));
        CHECK(onX > besideX + 8);
        CHECK(onZ > besideZ + 8);
        CHECK(besideX < 8);
    }
    // Fine lines across the view: z = -5 is 5 cells from the camera's cell (z = -10), z = 15
    // is 25 cells away and fainter.
    const int nearLine = BrightestAround(rows, PixelOf(*camera, {0.5f, 0, -5.0f}));
    const int farLine = BrightestAround(rows, PixelOf(*camera, {0.5f, 0, 15.0f}));
    CHECK(nearLine > farLine);
    CHECK(farLine > 0);

    sceneManager.PreTerm();
    gfx::destroy(program);
}
