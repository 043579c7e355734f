// The UI renderer's batches, text commands and flushes, and the debug text overlay, on the
// Recording device; the debug lines reusing their storage from tick to tick.

#include "AllocationCounter.h"
#include "UITestSupport.h"

#include "render/Dbg.h"
#include "ui/UIDebugTextSystem.h"
#include "ui/font/TextBufferManager.h"

#include <algorithm>

using namespace uitest;

namespace
{
Rect R(float x0, float y0, float x1, float y1) { return Rect{{x0, y0}, {x1, y1}}; }

// The result points into the draw's own uniforms, so it is good only while that draw lives. It is
// null when the draw recorded no uniform of that name.
const gfx::RecordedUniform* FindUniform(const gfx::RecordedDraw& draw, const std::string& name)
{
    for (const gfx::RecordedUniform& u : draw.uniforms)
        if (u.name == name)
            return &u;
    return nullptr;
}

// A view the frame never recorded counts as zero draws, so a check for 0 holds both for an absent
// view and for an empty one.
size_t DrawsIn(const gfx::RecordedFrame& frame, int viewId)
{
    const gfx::RecordedView* view = UIFixture::View(frame, viewId);
    return view ? view->draws.size() : 0;
}
} // namespace

TEST_CASE("UIRenderer batches quads by texture and records one command per text", "[ui]")
{
    // Catch runs the case again from the top for each section, so each one starts with a new
    // fixture, a loaded font and a begun frame, and leaves through the flush at the end.
    UIFixture f;
    REQUIRE(f.LoadFont());
    UIRenderer& r = f.ui->renderer;
    const std::shared_ptr<Texture> texture = MakeTexture(false);
    r.BeginFrame();

    SECTION("two rects of one texture: one command of 12 indices")
    {
        r.DrawRect(R(0, 0, 10, 10), SpriteOf(texture), Color(1, 0, 0, 1));
        r.DrawRect(R(10, 0, 20, 10), SpriteOf(texture), Color(1, 0, 0, 1));
        REQUIRE(r.commands.size() == 1);
        CHECK(r.commands[0].indicesCount == 12);
        CHECK(r.commands[0].texture.idx == texture->handle.idx);
        CHECK_FALSE(r.commands[0].isTextureLinear);
        // A quad adds four vertices and six indices, the triangles 0 1 2 and 0 2 3. The second
        // quad repeats the pattern shifted by 4, which is how both fit in one command.
        CHECK(r.indices == std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7});
        // Corners run from the rect's min along y first: vertex 1 is (x0, y1) and vertex 3 is (x1,
        // y0), hence its uv of (1, 0).
        CHECK(r.vertices[1].pos == qx::Vector2{0, 10});
        CHECK(r.vertices[3].uv == qx::Vector2{1, 0});
    }
    SECTION("rect, text, rect: three commands")
    {
        r.DrawRect(R(0, 0, 10, 10), SpriteOf(texture), Color(1, 1, 1, 1));
        r.DrawText("Hi", R(0, 0, 100, 20), 24, {0, 0}, Color(1, 1, 1, 1));
        r.DrawRect(R(10, 0, 20, 10), SpriteOf(texture), Color(1, 1, 1, 1));
        REQUIRE(r.commands.size() == 3);
        CHECK(isValid(r.commands[1].textBufferHandle));
        // Text adds nothing to the shared index array, so the second rect starts right after the
        // first one's six indices. It can't join the first command although the texture is the
        // same, because the text has to be drawn between them.
        CHECK(r.commands[2].firstIndex == 6);
        CHECK(r.commands[2].indicesCount == 6);
    }
    SECTION("a sprite without texture draws with the white texture, linear")
    {
        r.DrawRect(R(0, 0, 10, 10), Sprite{}, Color(1, 1, 1, 1));
        REQUIRE(r.commands.size() == 1);
        CHECK(r.commands[0].texture.idx == f.white->handle.idx);
        CHECK(r.commands[0].isTextureLinear);
    }
    SECTION("text scale is size / 48; its position comes from the measured rectangle")
    {
        r.DrawText("Hello", R(0, 0, 400, 100), 24, {0.5f, 0.5f}, Color(1, 1, 1, 1));
        REQUIRE(r.commands.size() == 1);
        const UIRenderer::Command& c = r.commands[0];
        CHECK(c.textScale == 0.5f);
        const TextRectangle measured = r.m_textBufferManager->getRectangle(c.textBufferHandle);
        REQUIRE(measured.width > 0.0f);
        // The measured size is in unscaled font units, so it is multiplied by the text scale
        // first. The alignment then takes its share of the space left over: a measured width of
        // 200 would give 0.5 * (400 - 100) = 150.
        CHECK(c.textPos.x == Approx(0.5f * (400 - measured.width * 0.5f)));
        CHECK(c.textPos.y == Approx(0.5f * (100 - measured.height * 0.5f)));
        CHECK(c.textClipRect == R(0, 0, 400, 100));
        // Wider than its rect: starts at the left edge, right-aligned or not.
        r.DrawText("Hello", R(7, 3, 17, 5), 24, {1.0f, 1.0f}, Color(1, 1, 1, 1));
        // The space left over is negative here, and an alignment of 1 would push the text out
        // before the rect's min. With a scaled width of 50, x would be 7 + (10 - 50) = -33, so the
        // offset is held at zero on both axes.
        CHECK(r.commands[1].textPos == qx::Vector2{7, 3});
    }
    // Ends the frame that was begun before the sections, whichever of them ran, and returns the
    // text buffers they took.
    r.Flush(0, qx::Matrix4::Identity(), qx::Matrix4::Identity(), qx::Matrix4::Identity(), false);
}

TEST_CASE("UIRenderer flushes: uploads, uniforms, state, and nothing new after a flush", "[ui]")
{
    UIFixture f;
    UIRenderer& r = f.ui->renderer;
    const std::shared_ptr<Texture> srgb = MakeTexture(false);
    const std::shared_ptr<Texture> linear = MakeTexture(true);
    // Both flushes come in the same frame, so commands left behind by the first would show up as
    // extra draws. The frame is returned by value, so pointers into one result stay good after the
    // next call.
    const auto frameOf = [&](bool viewLinear) {
        r.BeginFrame();
        r.DrawRect(R(0, 0, 10, 10), SpriteOf(srgb), Color(1, 1, 1, 1));
        r.DrawRect(R(0, 0, 10, 10), SpriteOf(linear), Color(1, 1, 1, 1));
        r.Flush(5, qx::Matrix4::Identity(), qx::Matrix4::Identity(), qx::Matrix4::Identity(), viewLinear);
        r.Flush(5, qx::Matrix4::Identity(), qx::Matrix4::Identity(), qx::Matrix4::Identity(), viewLinear);
        return UIFixture::Frame();
    };
    const gfx::RecordedFrame frame = frameOf(false);
    const gfx::RecordedView* view = UIFixture::View(frame, 5);
    REQUIRE(view);
    REQUIRE(view->draws.size() == 2); // the second flush submitted nothing
    for (size_t i = 0; i < 2; ++i)
    {
        const gfx::RecordedDraw& draw = view->draws[i];
        CHECK(draw.state == 0x6565027);
        CHECK(draw.numIndices == 6);
        const gfx::RecordedUniform* lod = FindUniform(draw, "u_imageLodEnabled");
        const gfx::RecordedUniform* tint = FindUniform(draw, "u_imageTint");
        REQUIRE(lod);
        REQUIRE(tint);
        // The fourth component is chosen per texture: 2 for the first draw's non-linear texture, 0
        // for the linear one. As the value differs between two draws of one flush, it has to be
        // set for each command.
        CHECK(lod->values[3] == (i == 0 ? 2.0f : 0.0f)); // only the non-linear texture
        CHECK(tint->values == std::vector<float>{1, 1, 1, 1});
        REQUIRE(draw.textures.size() == 1);
        CHECK(draw.textures[0].texture.idx == (i == 0 ? srgb : linear)->handle.idx);
    }
    const gfx::RecordedFrame inLinear = frameOf(true);
    const gfx::RecordedView* linearView = UIFixture::View(inLinear, 5);
    REQUIRE(linearView);
    REQUIRE(linearView->draws.size() == 2);
    // The same non-linear texture that got 2 above gets 0 when the flush is told that the view is
    // linear.
    CHECK(FindUniform(linearView->draws[0], "u_imageLodEnabled")->values[3] == 0.0f);
}

TEST_CASE("UIRenderer limits: the 65th text is skipped with one warning; 12,000 quads draw whole", "[ui]")
{
    UIFixture f;
    SECTION("100 texts in one canvas draw 64")
    {
        REQUIRE(f.LoadFont());
        auto root = f.AddCanvas("canvas");
        // The texts share one canvas and so one flush, which puts 36 of them past the limit of 64.
        for (int i = 0; i < 100; ++i)
        {
            auto go = UIFixture::AddElement(root, "t", R(0, 0, 100, 20));
            auto text = std::make_shared<UIText>();
            text->text = "line";
            go->AddComponent(text);
        }
        f.scene->AddGameObject(root);
        f.Render();
        const gfx::RecordedFrame& frame = UIFixture::Frame();
        CHECK(DrawsIn(frame, kOverlayView) == 64);
        // The 36 skipped texts share a single warning instead of logging one each.
        CHECK(f.log.Count(LogLevel::Warning, "texts before one flush") == 1);
        // The buffers went back at the flush: the next frame draws 64 again.
        f.Render();
        CHECK(DrawsIn(UIFixture::Frame(), kOverlayView) == 64);
    }
    SECTION("12,000 quads in one frame keep 32-bit indices")
    {
        UIRenderer& r = f.ui->renderer;
        r.BeginFrame();
        for (int i = 0; i < 12000; ++i)
            r.DrawRect(R(float(i), 0, float(i) + 1, 1), Sprite{}, Color(1, 1, 1, 1));
        // Every quad uses the white texture, so nothing splits the batch. 12000 * 6 gives 72000
        // indices, more than a 16-bit count can hold, and the last index is 4 * 11999 + 3 = 47999.
        REQUIRE(r.commands.size() == 1);
        CHECK(r.commands[0].indicesCount == 72000);
        CHECK(r.indices.back() == 47999);
        r.Flush(6, qx::Matrix4::Identity(), qx::Matrix4::Identity(), qx::Matrix4::Identity(), false);
        const gfx::RecordedFrame& frame = UIFixture::Frame();
        const gfx::RecordedView* view = UIFixture::View(frame, 6);
        REQUIRE(view);
        REQUIRE(view->draws.size() == 1);
        CHECK(view->draws[0].numIndices == 72000);
        CHECK(view->draws[0].drawn);
    }
}

TEST_CASE("UI debug text: lines by tick kind, the overlay box and rows, only in the game view", "[ui]")
{
    UIFixture f;
    UIDebugTextSystemImpl texts;
    // Init makes this local object the one that Dbg::Text writes to, so each section has to reach
    // the Term at the end.
    REQUIRE(texts.Init());
    REQUIRE(Dbg::GetTextSystem() == &texts);
    SECTION("nothing without lines")
    {
        REQUIRE(f.LoadFont());
        f.Render(true);
        CHECK(f.ui->renderer.vertices.empty());
        CHECK(DrawsIn(UIFixture::Frame(), kOverlayView) == 0);
    }
    SECTION("nothing without the font")
    {
        Dbg::Text("fixed");
        // Without a font the waiting line leaves no quad either, so the box is not drawn on its
        // own.
        f.Render(true);
        CHECK(f.ui->renderer.vertices.empty());
    }
    SECTION("a fixed-tick line at y 8, a render-tick line 22 below, over a box")
    {
        REQUIRE(f.LoadFont());
        Dbg::Text("fixed line");
        // This static flag picks the list a line goes to: stringsRender while it is true, strings
        // otherwise. It has to be put back, or later lines would land in the wrong list.
        input_tests::ScopedRenderQuery::renderTick = true;
        Dbg::Text("render line");
        input_tests::ScopedRenderQuery::renderTick = false;
        REQUIRE(texts.strings == std::vector<std::string>{"fixed line"});
        REQUIRE(texts.stringsRender == std::vector<std::string>{"render line"});

        // The overlay is drawn by hand here so that its commands can be read before a flush takes
        // them.
        f.ui->renderer.BeginFrame();
        f.ui->drawDebugWindow(kOverlayView);
        const UIRenderer& r = f.ui->renderer;
        // One command for the box, then one per line, with the box first so that it lies under the
        // text.
        REQUIRE(r.commands.size() == 3);
        CHECK(r.vertices[0].pos == qx::Vector2{4, 4});
        CHECK(r.vertices[0].color == Color(0, 0, 0, 0.2f));
        CHECK(r.commands[1].textClipRect.min == qx::Vector2{8, 8});
        // Rows are 22 apart and fixed lines come before render lines: 8 + 22 = 30.
        CHECK(r.commands[2].textClipRect.min == qx::Vector2{8, 30});
        CHECK(r.commands[1].textScale == Approx(20.0f / 48.0f));
        f.ui->renderer.Flush(kOverlayView, qx::Matrix4::Identity(), qx::Matrix4::Identity(), qx::Matrix4::Identity(), false);
        // Closes the hand-made frame, so the renders below are counted from a new one.
        UIFixture::Frame();

        f.Render(false); // an editor view: no overlay
        CHECK(DrawsIn(UIFixture::Frame(), kOverlayView) == 0);
        f.Render(true);
        // Both lines are still there, as neither Update nor RenderUpdate has run on the system:
        // the box and two texts make 3 draws.
        CHECK(DrawsIn(UIFixture::Frame(), kOverlayView) == 3);
    }
    SECTION("lifetimes: Update empties the fixed lines, RenderUpdate the render lines")
    {
        Dbg::Text("a");
        input_tests::ScopedRenderQuery::renderTick = true;
        Dbg::Text("b");
        input_tests::ScopedRenderQuery::renderTick = false;
        // Each call must empty only its own list, so the fixed line is checked as still present
        // before Update removes it.
        texts.RenderUpdate();
        CHECK(texts.stringsRender.empty());
        CHECK(texts.strings.size() == 1);
        texts.Update();
        CHECK(texts.strings.empty());
    }
    SECTION("the same lines every tick, of both kinds, allocate nothing once warmed up")
    {
        // Lines past the strings' inline size, shorter and longer ones mixed.
        const char* const fixed[] = {"Grenades: 3", "MOUSE LEFT - Shoot", "MOUSE RIGHT - Throw grenade"};
        const char* const render[] = {"a render-tick line of some length", "fps 60"};
        // The system's own part of Dbg::Text (Dbg keeps a copy of its own).
        const auto tick = [&] {
            for (const char* line : fixed)
                texts.AddText(line);
            input_tests::ScopedRenderQuery::renderTick = true;
            for (const char* line : render)
                texts.AddText(line);
            input_tests::ScopedRenderQuery::renderTick = false;
        };
        // The first tick may allocate. The lists are then emptied and filled once more, so the
        // counted ticks start with storage that has already been reused.
        tick();
        texts.Update();
        texts.RenderUpdate();
        tick();
        uint64_t allocations = 0;
        for (int t = 0; t < 10; ++t)
        {
            texts.Update();
            texts.RenderUpdate();
            // Opened after both lists are emptied, so only the adding of lines is counted.
            qxtest::AllocationScope scope;
            tick();
            allocations += scope.Count();
        }
        // Where allocations aren't counted, a total of zero would prove nothing.
        if (qxtest::AllocationsCounted())
            CHECK(allocations == 0);
        // Reused storage must not keep old text: a shorter line written over a longer one, or a
        // line left from an earlier tick, would show here.
        CHECK(texts.strings == std::vector<std::string>(std::begin(fixed), std::end(fixed)));
        CHECK(texts.stringsRender == std::vector<std::string>(std::begin(render), std::end(render)));
    }
    // The system is a local, so it has to be taken out of Dbg before it is destroyed.
    texts.Term();
    CHECK(Dbg::GetTextSystem() == nullptr);
}
