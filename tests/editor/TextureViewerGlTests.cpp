// The texture viewer in an editor with an OpenGL window under Xvfb: a registered 4 × 4 red
// texture is drawn as a red square as wide as the window's region allows (clipped at the
// window's bottom, since the square starts below the combo).

#include "EditorViewsTestSupport.h"
#include "TestGl.h"

#include "editor/TextureViewerSystem.h"
#include "render/Render.h"
#include "render/RenderBackend.h"

#include <imgui_internal.h>

#include <algorithm>
#include <vector>

using namespace editor_tests;

TEST_CASE("The texture viewer shows a registered red texture as a red square", "[editor][gl]")
{
    EditorRun run("texture-viewer-gl", {"headless=false", "renderer=OpenGL", "linuxDisplayServer=x11",
                                        "forcedInitialScreenWidth=1280", "forcedInitialScreenHeight=720"});
    run.MountEngineAssets();
    run.StartWithScene();
    if (!RenderBackend::GetWindow() || !gfx::isInitialized())
    {
        QX_REPORT_NO_GL_CONTEXT();
        return;
    }
    std::vector<uint8_t> red(4 * 4 * 4);
    for (size_t i = 0; i < red.size(); i += 4)
        red[i] = 255, red[i + 3] = 255;
    const gfx::TextureHandle texture = gfx::createTexture2D(4, 4, false, 1, gfx::TextureFormat::RGBA8,
                                                            gfx::GFX_SAMPLER_POINT, gfx::copy(red.data(), uint32_t(red.size())));
    REQUIRE(gfx::isValid(texture));
    Render::Get()->DbgRegisterTexture(texture, "red4");
    TextureViewerSystem* viewer = TextureViewerSystem::Get();
    REQUIRE(viewer);
    viewer->currentTextureName = "red4";
    viewer->prevTexture = gfx::TextureHandle{};
    REQUIRE(RunningUI().SetWindowEnabled("TextureViewer", true));
    for (int i = 0; i < 4; ++i)
        run.Frame();
    CHECK(viewer->prevTexture.idx == texture.idx);
    const ImGuiWindow* window = ImGui::FindWindowByName("TextureViewer");
    REQUIRE(window);
    const int x0 = int(window->Pos.x), y0 = int(window->Pos.y);
    const int x1 = int(window->Pos.x + window->Size.x), y1 = int(window->Pos.y + window->Size.y);

    int width = 0, height = 0;
    const std::vector<uint8_t> pixels = Screenshot(run, "texture-viewer-red", width, height);
    REQUIRE_FALSE(pixels.empty());
    // The red pixels inside the window fill a rectangle as wide as the square's side: the smaller
    // of the content region's width and height (in window coordinates, less the padding). The
    // square starts below the combo, so the window clips its bottom.
    int minX = width, minY = height, maxX = -1, maxY = -1, count = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, width); ++x)
        {
            const uint8_t* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
            if (p[0] > 220 && p[1] < 40 && p[2] < 40)
            {
                ++count;
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
        }
    const ImVec2 padding = ImGui::GetStyle().WindowPadding;
    const float side = std::min(window->ContentRegionRect.Max.x - window->Pos.x - padding.x,
                                window->ContentRegionRect.Max.y - window->Pos.y - padding.y);
    INFO("window " << x0 << "," << y0 << " to " << x1 << "," << y1 << "; red " << minX << "," << minY << " to " << maxX
                   << "," << maxY << "; side " << side);
    REQUIRE(count > 0);
    const int redWidth = maxX - minX + 1, redHeight = maxY - minY + 1;
    CHECK(std::abs(float(redWidth) - side) <= 1.5f);
    CHECK(redHeight <= redWidth);
    CHECK(redHeight > redWidth * 3 / 4);
    CHECK(count >= redWidth * redHeight * 99 / 100);
    Render::Get()->DbgUnregisterTexture(texture);
    gfx::destroy(texture);
}
