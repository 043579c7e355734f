// How many previews per second the asset preview draws at 256 x 256 under GL (llvmpipe), with
// each of five meshes selected in turn (the engine's cube and sphere, grids of 2k, 20k and 200k
// triangles), against the plain rate: the preview window closed and one DrawSceneToTexture per
// frame of a scene that holds the same mesh, with the same material, camera and size. Both
// rates are of whole editor frames (the main view and the other windows included).

#include "AssetPreviewTestSupport.h"
#include "TestGl.h"

#include "render/Camera.h"
#include "render/RenderBackend.h"
#include "render/RenderInterfaces.h"

#include <cmath>

using namespace editor_tests;

namespace
{
/// A flat grid of n x n quads (2 n² triangles) one unit across.
std::shared_ptr<Mesh> MakeGrid(int n)
{
    std::vector<RawVertexData> vertices;
    vertices.reserve(size_t(n + 1) * size_t(n + 1));
    for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x)
        {
            RawVertexData v;
            v.pos = qx::Vector3(float(x) / float(n) - 0.5f, 0.05f * std::sin(float(x + z)), float(z) / float(n) - 0.5f);
            v.normal = qx::Vector3(0.0f, 1.0f, 0.0f);
            v.tangent = qx::Vector4(1.0f, 0.0f, 0.0f, 1.0f);
            v.uv = qx::Vector2(float(x) / float(n), float(z) / float(n));
            vertices.push_back(v);
        }
    std::vector<uint32_t> indices;
    indices.reserve(size_t(n) * size_t(n) * 6);
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x)
        {
            const uint32_t i = uint32_t(z * (n + 1) + x);
            const uint32_t row = uint32_t(n + 1);
            indices.insert(indices.end(), {i, i + row, i + 1, i + 1, i + row, i + row + 1});
        }
    return Mesh::CreateFromRaw(vertices, indices);
}

/// Resizes the preview window until its view renders at size x size.
void SizePreviewView(PreviewRun& r, int size)
{
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        r.run.Frame();
        const qx::Vector2Int now = r.preview().gv.renderData.gBuffer.size;
        if (now == qx::Vector2Int(size, size))
            return;
        const ImGuiWindow* window = PreviewWindow();
        REQUIRE(window);
        ImGui::SetWindowSize("AssetPreview", ImVec2(window->Size.x + float(size - now.x), window->Size.y + float(size - now.y)));
    }
    REQUIRE(r.preview().gv.renderData.gBuffer.size == qx::Vector2Int(size, size));
}
} // namespace

TEST_CASE("Asset preview rate at 256 x 256 against one plain scene draw per frame", "[editor][gl][!benchmark]")
{
    PreviewRun r("preview-benchmark", false,
                 {"headless=false", "renderer=OpenGL", "linuxDisplayServer=x11", "forcedInitialScreenWidth=640",
                  "forcedInitialScreenHeight=480"});
    r.Start();
    if (!RenderBackend::GetWindow() || !gfx::isInitialized())
    {
        QX_REPORT_NO_GL_CONTEXT();
        return;
    }
    AssetPreviewSystem& preview = r.preview();
    struct Case
    {
        const char* name;
        std::shared_ptr<Mesh> mesh;
    };
    const Case cases[] = {{"cube", r.defaults().unitCube},  {"sphere", r.defaults().unitSphere}, {"grid 2k", MakeGrid(32)},
                          {"grid 20k", MakeGrid(100)},      {"grid 200k", MakeGrid(316)}};
    Render& render = *Render::Get();
    IRenderScheduler* scheduler = RenderInterfaces::GetScheduler();
    REQUIRE(scheduler);
    constexpr int kSize = 256;

    for (const Case& c : cases)
    {
        REQUIRE(c.mesh);
        REQUIRE(RunningUI().SetWindowEnabled("AssetPreview", true));
        r.run.editor().SetSelectedObject(c.mesh);
        SizePreviewView(r, kSize);
        REQUIRE(preview.previewGameObject);
        BENCHMARK(std::string("preview ") + c.name)
        {
            r.run.Frame();
        };

        // The same mesh, material and camera placement in a scene of its own, drawn once per frame.
        const std::shared_ptr<Camera> previewCamera = Camera::GetMain(preview.previewScene);
        REQUIRE(previewCamera);
        auto scene = std::make_shared<Scene>();
        auto cameraObject = std::make_shared<GameObject>();
        cameraObject->AddComponent<Transform>()->SetMatrix(previewCamera->gameObject()->transform()->GetMatrix());
        const std::shared_ptr<Camera> camera = cameraObject->AddComponent<Camera>();
        camera->farPlane = previewCamera->farPlane;
        scene->AddGameObject(cameraObject);
        scene->AddGameObject(MakeRenderedObject(c.mesh, preview.meshPreviewMaterial));
        scene->Init(true);
        Render::RenderData data;
        render.InitRenderData(data, {kSize, kSize}, {kSize, kSize}, 0, BackBufferFormat::Count, false);
        Render::DrawSceneParams params = preview.gv.drawSceneParams;
        params.scene = scene;
        params.camera = camera.get();
        REQUIRE(RunningUI().SetWindowEnabled("AssetPreview", false));
        r.run.Frame();
        BENCHMARK(std::string("plain ") + c.name)
        {
            scheduler->CallRenderDelayed(0, [&] { render.DrawSceneToTexture(data, params); });
            r.run.Frame();
        };
        render.TermRenderData(data);
        scene->Term();
    }
}
