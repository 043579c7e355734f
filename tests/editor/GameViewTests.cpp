// Game views on the Recording device with a headless ImGui context: where a new view's window
// opens, its title, its render target following the window's size, the image's flip, and the
// texture object that only borrows the target's handle.

#include "EditorViewsTestSupport.h"
#include "render/RenderSystemTestSupport.h"

#include "editor/GameView.h"
#include "render/ImGuiGlue.h"
#include "render/Texture.h"

#include <imgui_internal.h>

#include <cstdio>

using namespace render_system_tests;

namespace
{
/// A renderer on the Recording device, an ImGui context and an initialised edit-mode scene
/// with one camera.
struct ViewRun
{
    explicit ViewRun(std::string_view name, bool originBottomLeft = true)
        : run(name, gfx::RendererType::Noop, true, [originBottomLeft](gfx::Init& init) { init.noopCaps.originBottomLeft = originBottomLeft; })
    {
        REQUIRE(run.deviceOk);
        run.WriteDefaultAssets();
        run.Start();
        ImGuiGlue::Create();
        scene->AddGameObject(editor_tests::MakeCameraObject("camera", qx::Vector3(0.0f, 0.0f, -5.0f)));
        scene->Init(true);
    }
    ~ViewRun() { scene->Term(); }

    /// One frame in which the views draw their windows, after the main game view's window.
    void Frame(std::initializer_list<GameView*> views)
    {
        ImGuiGlue::BeginFrame(1280, 720, 1.0f / 60.0f);
        run.render->BeginFrame();
        ImGui::SetNextWindowPos(ImVec2(100.0f, 60.0f));
        ImGui::SetNextWindowSize(ImVec2(400.0f, 300.0f));
        ImGui::Begin(Render::c_gameViewImguiWindowName);
        ImGui::End();
        for (GameView* view : views)
        {
            bool open = true;
            view->BeginDrawWindow(view->name.c_str(), &open);
            view->EndDrawWindow();
        }
        ImGuiGlue::EndFrame();
        run.render->SubmitFrame();
    }

    RenderRun run;
    std::shared_ptr<Scene> scene = std::make_shared<Scene>();
};

/// The ImGui window of view.
ImGuiWindow* WindowOf(const GameView& view)
{
    char title[512];
    std::snprintf(title, sizeof(title), "%s##%p", view.name.c_str(), static_cast<const void*>(&view));
    return ImGui::FindWindowByName(title);
}

/// The texture coordinates of the image's top-left and bottom-right corners in view's window.
bool ImageUvs(const GameView& view, ImVec2& outTopLeft, ImVec2& outBottomRight)
{
    const ImGuiWindow* window = WindowOf(view);
    REQUIRE(window);
    const ImDrawList& list = *window->DrawList;
    const ImTextureID id = reinterpret_cast<ImTextureID>(uintptr_t(ImGuiGlue::MakeTextureId(view.renderData.outputTexture, false, 0)));
    for (const ImDrawCmd& cmd : list.CmdBuffer)
    {
        if (cmd.TextureId != id || cmd.ElemCount < 6)
            continue;
        // AddImage writes the corners clockwise from the top left.
        const ImDrawVert* quad = &list.VtxBuffer[int(list.IdxBuffer[int(cmd.IdxOffset)] + cmd.VtxOffset)];
        outTopLeft = quad[0].uv;
        outBottomRight = quad[2].uv;
        return true;
    }
    return false;
}
} // namespace

TEST_CASE("Game view window: opens over the main game view, 500 x 500, unsaved; two views of one name are two windows "
          "with one title",
          "[editor]")
{
    ViewRun v("view-window");
    GameView first(v.scene, "Prefab");
    GameView second(v.scene, "Prefab");
    // Before its first draw a view knows no rectangle.
    CHECK(first.lastRect == RectInt({-1, -1}, {1, 1}));
    CHECK_FALSE(first.isHovered);

    v.Frame({&first, &second});
    ImGuiWindow* a = WindowOf(first);
    ImGuiWindow* b = WindowOf(second);
    REQUIRE(a);
    REQUIRE(b);
    CHECK(a != b);
    CHECK(std::string(a->Name).substr(0, 8) == "Prefab##");
    CHECK(std::string(b->Name).substr(0, 8) == "Prefab##");
    CHECK(ImGui::FindRenderedTextEnd(a->Name) - a->Name == 6);
    CHECK(a->Pos.x == 100.0f + GameView::kFirstUseOffset);
    CHECK(a->Pos.y == 60.0f + GameView::kFirstUseOffset);
    CHECK(a->Size.x == 500.0f);
    CHECK(a->Size.y == 500.0f);
    CHECK((a->Flags & ImGuiWindowFlags_NoSavedSettings) != 0);
    CHECK(Render::gameViewDockId == 0);
    // The image fills the window below its title bar.
    CHECK(first.lastRect.min.x == int(a->Pos.x));
    CHECK(first.lastRect.max.x == int(a->Pos.x + a->Size.x));
    CHECK(first.lastRect.max.y == int(a->Pos.y + a->Size.y));

    // Moved by the user, a view stays where it was put.
    ImGui::SetWindowPos(a->Name, ImVec2(300.0f, 200.0f));
    v.Frame({&first, &second});
    CHECK(a->Pos.x == 300.0f);
    CHECK(first.lastRect.min.x == 300);
}

TEST_CASE("Game view target: follows the region's size, kept by a move; the borrowed texture is never destroyed by the view",
          "[editor]")
{
    ViewRun v("view-target");
    auto view = std::make_unique<GameView>(v.scene, "Prefab");
    v.Frame({view.get()});
    REQUIRE(view->renderData.IsValid());
    const ImGuiWindow* window = WindowOf(*view);
    REQUIRE(window);
    const qx::Vector2Int region = view->lastRect.max - view->lastRect.min;
    CHECK(view->renderData.gBuffer.size == region);
    REQUIRE(view->thisTexture);
    CHECK(view->thisTexture->handle == view->renderData.outputTexture);
    CHECK(view->thisTexture->GetSize() == region);
    CHECK(view->thisTexture->format == TextureFormat::RGBA8);
    std::shared_ptr<Texture> texture = view->thisTexture;

    SECTION("a move keeps the target, a one-pixel resize makes it anew at the new size")
    {
        const gfx::TextureHandle albedo = view->renderData.gBuffer.albedoTexture;
        const uint16_t textures = gfx::getStats()->numTextures;
        ImGui::SetWindowPos(window->Name, ImVec2(window->Pos.x + 40.0f, window->Pos.y + 10.0f));
        v.Frame({view.get()});
        CHECK(view->renderData.gBuffer.albedoTexture == albedo);
        CHECK(gfx::getStats()->numTextures == textures);

        ImGui::SetWindowSize(window->Name, ImVec2(window->Size.x + 1.0f, window->Size.y));
        v.Frame({view.get()});
        CHECK(view->renderData.gBuffer.size == region + qx::Vector2Int(1, 0));
        CHECK(gfx::getStats()->numTextures == textures);
        const gfx::RecordedTexture* output = gfx::getRecordedTexture(view->renderData.outputTexture);
        REQUIRE(output);
        CHECK(output->width == uint16_t(region.x + 1));
        // The same object follows the new target.
        CHECK(view->thisTexture == texture);
        CHECK(texture->handle == view->renderData.outputTexture);
        CHECK(texture->GetSize() == region + qx::Vector2Int(1, 0));
    }

    SECTION("the view goes: its target goes with it, the texture is left without a handle and destroys nothing")
    {
        qxtest::LogCapture log;
        const gfx::TextureHandle output = view->renderData.outputTexture;
        view.reset();
        CHECK_FALSE(gfx::isValid(texture->handle));
        gfx::frame();
        REQUIRE(gfx::getRecordedTexture(output) == nullptr);
        // A texture made now takes the freed index; letting go of the old texture object must
        // leave it alone.
        std::vector<gfx::TextureHandle> made;
        while (made.size() < 64 && (made.empty() || made.back().idx != output.idx))
            made.push_back(gfx::createTexture2D(4, 4, false, 1, gfx::TextureFormat::RGBA8));
        REQUIRE(made.back().idx == output.idx);
        const uint16_t textures = gfx::getStats()->numTextures;
        gfx::frame();
        CHECK(gfx::getStats()->numTextures == textures);
        texture.reset();
        gfx::frame();
        CHECK(gfx::getRecordedTexture(made.back()) != nullptr);
        CHECK(gfx::getStats()->numTextures == textures);
        CHECK(log.CountAtLeast(LogLevel::Error) == 0);
        for (const gfx::TextureHandle handle : made)
            gfx::destroy(handle);
    }
}

TEST_CASE("Game view image: the output texture, opaque, flipped by its coordinates on a bottom-left origin", "[editor]")
{
    for (const bool bottomLeft : {true, false})
    {
        CAPTURE(bottomLeft);
        ViewRun v(bottomLeft ? "view-flip-gl" : "view-flip-topleft", bottomLeft);
        REQUIRE(gfx::getCaps()->originBottomLeft == bottomLeft);
        GameView view(v.scene, "Prefab");
        v.Frame({&view});
        ImVec2 topLeft, bottomRight;
        REQUIRE(ImageUvs(view, topLeft, bottomRight));
        CHECK(topLeft.x == 0.0f);
        CHECK(topLeft.y == (bottomLeft ? 1.0f : 0.0f));
        CHECK(bottomRight.x == 1.0f);
        CHECK(bottomRight.y == (bottomLeft ? 0.0f : 1.0f));
        // The id is the device texture's, with no blending: never the font atlas's null id.
        const uint32_t id = ImGuiGlue::MakeTextureId(view.renderData.outputTexture, false, 0);
        CHECK(id != 0);
        CHECK((id & ImGuiGlue::kTextureIdAlphaBlend) == 0);
    }
}

TEST_CASE("Game view without a scene says so and keeps no target", "[editor]")
{
    ViewRun v("view-no-scene");
    GameView view(nullptr, "Empty");
    v.Frame({&view});
    CHECK_FALSE(view.renderData.IsValid());
    CHECK_FALSE(view.thisTexture);
    CHECK(view.lastRect == RectInt({-1, -1}, {1, 1}));
    CHECK(WindowOf(view));
}
