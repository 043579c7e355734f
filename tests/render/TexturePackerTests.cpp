// Atlases: the rectangle allocator's grid, ids and UVs, and the texture packer's atlas, frame
// buffer ownership across copies and the blits it queues, on the Recording device.
#include "render/RenderSystemTestSupport.h"
#include "render/TexturePacker.h"

namespace render_system_tests
{
namespace
{
// Checks where the rectangle allocator places cells and which ids it gives out, then how the
// packer creates, clears, shares and releases its atlas and frame buffers. The allocator tests
// need no device; they compare origins with values worked out by hand or with a brute-force scan.
// The packer tests start a renderer on a recording device and inspect the recorded frame or the
// count of live frame buffers. That count is relative to a base taken after the renderer starts
// and before the first packer, and both helpers submit a frame.
qx::Vector2Int Origin(const TextureRectPacker& packer, int id)
{
    const qx::Vector4Int r = packer.GetRectOffsetSize(id);
    return {r.x, r.y};
}

// The tests destroy the handle themselves and then reset it to an invalid one.
std::shared_ptr<Texture> SourceTexture(int w, int h)
{
    auto texture = std::make_shared<Texture>();
    texture->handle = gfx::createTexture2D(uint16_t(w), uint16_t(h), false, 1, gfx::TextureFormat::RGBA8, 0);
    texture->size = {w, h};
    return texture;
}

// Frame buffers alive after a frame (deferred destruction done), beyond the renderer's own.
int g_baseFrameBuffers = 0;
// Each call submits a frame, because a destroyed frame buffer is still counted until then.
// Anything queued before the call goes out with that frame.
int FrameBufferCount()
{
    gfx::frame();
    return int(gfx::getStats()->numFrameBuffers) - g_baseFrameBuffers;
}
void TakeFrameBufferBase()
{
    // Zeroed first because FrameBufferCount subtracts the base: with an old base of 2 and 3 live
    // buffers, the new base would come out as 1 instead of 3.
    g_baseFrameBuffers = 0;
    g_baseFrameBuffers = FrameBufferCount();
}
} // namespace

TEST_CASE("TextureRectPacker: cells stack down a column, then the next column opens", "[render][packer]")
{
    // 100 x 60 rounds up to a 128 x 64 cell. A column holds 1024 / 64 = 16 of them, so ids 0 to 15
    // fill x = 0 and id 16 opens the column at x = 128.
    TextureRectPacker packer(1024);
    CHECK(packer.AddRect({100, 60}) == 0);
    CHECK(Origin(packer, 0) == qx::Vector2Int(0, 0));
    CHECK(packer.AddRect({100, 60}) == 1);
    CHECK(Origin(packer, 1) == qx::Vector2Int(0, 64));
    for (int i = 2; i < 16; ++i)
        REQUIRE(packer.AddRect({100, 60}) == i);
    CHECK(Origin(packer, 15) == qx::Vector2Int(0, 960));
    CHECK(packer.AddRect({100, 60}) == 16);
    CHECK(Origin(packer, 16) == qx::Vector2Int(128, 0));
    CHECK(packer.usedRects.size() == 17);
    for (const TextureRectPacker::TextureRect& r : packer.usedRects)
    {
        // The bounds are inclusive: max is the last texel covered, so a 128 wide cell spans 127.
        CHECK(r.occupiedSizeOffset.max.x - r.occupiedSizeOffset.min.x == 127);
        CHECK(r.occupiedSizeOffset.max.y - r.occupiedSizeOffset.min.y == 63);
    }
}

TEST_CASE("TextureRectPacker: each request scans its own grid, below what blocks it", "[render][packer]")
{
    TextureRectPacker packer(256);
    REQUIRE(packer.AddRect({100, 60}) == 0); // 128 x 64 at (0, 0)
    REQUIRE(packer.AddRect({16, 16}) == 1);  // first free 16-cell of column 0
    CHECK(Origin(packer, 1) == qx::Vector2Int(0, 64));
    REQUIRE(packer.AddRect({100, 60}) == 2); // (0, 64) is blocked by the small cell
    CHECK(Origin(packer, 2) == qx::Vector2Int(0, 128));
    // A 256 high cell needs a whole column free. The columns at x = 0 to 124 all cross the two 128
    // wide cells, so x = 128 is the first that fits.
    REQUIRE(packer.AddRect({3, 200}) == 3); // 4 x 256: column 0 is taken, the next 4-wide one is free
    CHECK(Origin(packer, 3) == qx::Vector2Int(128, 0));
    REQUIRE(packer.AddRect({16, 16}) == 4);
    // The scan starts over at the top of column 0: rows 0 to 48 lie in rectangle 0 and row 64 is
    // rectangle 1, which leaves 80, still above rectangle 2 at 128.
    CHECK(Origin(packer, 4) == qx::Vector2Int(0, 80));
}

namespace
{
/// The allocation rule spelled out: every candidate cell of every column tested against every
/// allocation; the origin of the first free one, or (-1, -1).
qx::Vector2Int ReferenceOrigin(const TextureRectPacker& packer, qx::Vector2Int size)
{
    // Rounds up to a power of two: 100 becomes 128, 64 stays 64, and 0 or 1 gives 1.
    int w2 = 1, h2 = 1;
    while (w2 < size.x)
        w2 *= 2;
    while (h2 < size.y)
        h2 *= 2;
    // Only whole cells count. A cell larger than the atlas leaves nothing to scan: for 1025 on a
    // 1024 atlas, w2 is 2048 and 1024 - 1024 % 2048 is 0, so the loops are skipped and the result
    // is (-1, -1).
    const int usableW = packer.fullRectSize.x - packer.fullRectSize.x % w2;
    const int usableH = packer.fullRectSize.y - packer.fullRectSize.y % h2;
    // Columns are the outer loop, so a free cell low in the first column wins over one at the top
    // of the second.
    for (int x = 0; x < usableW; x += w2)
    {
        for (int y = 0; y < usableH; y += h2)
        {
            const RectInt cell({x, y}, {x + w2 - 1, y + h2 - 1});
            bool free = true;
            for (const TextureRectPacker::TextureRect& r : packer.usedRects)
                free = free && !r.occupiedSizeOffset.IsOverlapping(cell);
            if (free)
                return {x, y};
        }
    }
    return {-1, -1};
}
} // namespace

TEST_CASE("TextureRectPacker: mixed requests and removals land where the plain scan puts them", "[render][packer]")
{
    TextureRectPacker packer(512);
    uint32_t seed = 99;
    const auto next = [&seed](int n) {
        // A fixed seed and wrapping 32-bit arithmetic repeat the same numbers on each run. The
        // shift drops the low bits, which have short periods in this kind of generator.
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % uint32_t(n));
    };
    int placed = 0, refused = 0;
    for (int i = 0; i < 600; ++i)
    {
        // About one step in four removes a rectangle once there is one, which opens gaps in the
        // middle of columns for later requests.
        if (!packer.usedRects.empty() && next(4) == 0)
        {
            // A position in usedRects is not an id, so the id is read from the entry's index.
            packer.RemoveRect(packer.usedRects[size_t(next(int(packer.usedRects.size())))].index);
            continue;
        }
        const qx::Vector2Int size(1 + next(100), 1 + next(100));
        // Must be worked out before AddRect, which adds the new rectangle to the list this scan
        // reads.
        const qx::Vector2Int expected = ReferenceOrigin(packer, size);
        INFO("request " << i << ": " << size.x << " x " << size.y);
        const int id = packer.AddRect(size);
        if (expected.x < 0)
        {
            CHECK(id == -1);
            ++refused;
            continue;
        }
        REQUIRE(id >= 0);
        CHECK(Origin(packer, id) == expected);
        ++placed;
    }
    // Both outcomes are exercised.
    CHECK(placed > 50);
    CHECK(refused > 10);
}

TEST_CASE("TextureRectPacker: requests that do not fit give -1", "[render][packer]")
{
    struct Case
    {
        std::vector<qx::Vector2Int> before;
        qx::Vector2Int request;
        int expected;
    };
    // The full-size request fits exactly, and after it not even one texel is left. 1025 would
    // round up to 2048 in either direction. An empty request is not refused: it still receives an
    // id.
    const Case cases[] = {
        {{}, {1024, 1024}, 0},
        {{{1024, 1024}}, {1, 1}, -1},
        {{}, {1025, 10}, -1},
        {{}, {10, 1025}, -1},
        {{}, {0, 0}, 0},
    };
    for (const Case& c : cases)
    {
        TextureRectPacker packer(1024);
        for (const qx::Vector2Int& b : c.before)
            REQUIRE(packer.AddRect(b) >= 0);
        INFO("request " << c.request.x << " x " << c.request.y);
        CHECK(packer.AddRect(c.request) == c.expected);
    }
}

TEST_CASE("TextureRectPacker: ids are reused after removal and a removed id reads empty", "[render][packer]")
{
    TextureRectPacker packer(1024);
    REQUIRE(packer.AddRect({10, 10}) == 0);
    REQUIRE(packer.AddRect({10, 10}) == 1);
    REQUIRE(packer.AddRect({10, 10}) == 2);
    packer.RemoveRect(1);
    CHECK(packer.GetRectOffsetSize(1) == qx::Vector4Int(0, 0, 0, 0));
    const qx::Vector4 uv = packer.GetRectUVOffsetSize(1);
    // The half-texel shift is applied to a removed id as well, so its UV offset is not zero; only
    // the zero size shows that it is empty.
    CHECK(uv.x == 0.5f / 1024.0f);
    CHECK(uv.y == 0.5f / 1024.0f);
    CHECK((uv.z == 0.0f && uv.w == 0.0f));
    // The gap left by id 1 is filled before a new id is made.
    CHECK(packer.AddRect({10, 10}) == 1);
    packer.RemoveRect(0);
    packer.RemoveRect(2);
    packer.RemoveRect(7); // unknown: nothing happens
    CHECK(packer.usedRects.size() == 1);
    // With 0 and 2 free the lower one comes back first, and 3 is new only because no gap remains.
    CHECK(packer.AddRect({10, 10}) == 0);
    CHECK(packer.AddRect({10, 10}) == 2);
    CHECK(packer.AddRect({10, 10}) == 3);
}

TEST_CASE("TextureRectPacker: offsets keep the requested size and the UV moves by half a texel", "[render][packer]")
{
    TextureRectPacker packer(1024);
    // Two 128-wide columns of 64-high cells: the 18th (100, 60) lands at (128, 64).
    for (int i = 0; i < 17; ++i)
        REQUIRE(packer.AddRect({100, 60}) == i);
    REQUIRE(packer.AddRect({100, 60}) == 17);
    // The size is the requested 100 x 60, not the 128 x 64 cell reserved for it.
    CHECK(packer.GetRectOffsetSize(17) == qx::Vector4Int(128, 64, 100, 60));
    const qx::Vector4 uv = packer.GetRectUVOffsetSize(17);
    // Dividing by 1024 only changes the exponent of the float, so these values are exact and can
    // be compared with ==.
    CHECK(uv.x == 128.5f / 1024.0f);
    CHECK(uv.y == 64.5f / 1024.0f);
    CHECK(uv.z == 100.0f / 1024.0f);
    CHECK(uv.w == 60.0f / 1024.0f);
}

TEST_CASE("TexturePacker: a default packer takes the largest power of two the device allows", "[render][packer]")
{
    struct Case
    {
        uint32_t maxTextureSize;
        int expected;
    };
    // A limit of 10000 gives 8192, since the next power of two, 16384, would exceed it.
    for (const Case c : {Case{16384, 16384}, Case{10000, 8192}})
    {
        RenderRun run("packer-size", gfx::RendererType::Noop, true, [&](gfx::Init& init) { init.noopCaps.maxTextureSize = c.maxTextureSize; });
        REQUIRE(run.deviceOk);
        run.Start();
        TakeFrameBufferBase();
        {
            TexturePacker packer;
            const std::shared_ptr<Texture> atlas = packer.GetTexture();
            REQUIRE(atlas);
            CHECK(atlas->size == qx::Vector2Int(c.expected, c.expected));
            CHECK(packer.rectPacker.fullRectSize == qx::Vector2Int(c.expected, c.expected));
            const gfx::RecordedTexture* rec = gfx::getRecordedTexture(atlas->handle);
            REQUIRE(rec != nullptr);
            CHECK(int(rec->width) == c.expected);
            CHECK(rec->name == "texture packer");
            CHECK((rec->flags & gfx::GFX_TEXTURE_RT) != 0);
        }
        // GetTexture made the packer create its resources; the end of the scope above must have
        // released the frame buffer.
        CHECK(FrameBufferCount() == 0);
    }
}

TEST_CASE("TexturePacker: the atlas starts cleared by one view and uploads nothing", "[render][packer]")
{
    RenderRun run("packer-clear");
    REQUIRE(run.deviceOk);
    run.Start();
    TexturePacker packer(64, TextureFormat::RGBA8, true);
    const std::shared_ptr<Texture> atlas = packer.GetTexture();
    REQUIRE(atlas);
    CHECK((gfx::getRecordedTexture(atlas->handle)->flags & gfx::GFX_TEXTURE_SRGB) != 0);
    // Submits the queued clear, so that the recorded frame read next contains it.
    gfx::frame();
    const gfx::RecordedFrame* frame = gfx::getRecordedFrame();
    REQUIRE(frame != nullptr);
    // The atlas is emptied by a view clear on the device, not by sending zeroed texels.
    CHECK(frame->textureUpdates.empty());
    int clears = 0;
    for (const gfx::RecordedView& v : frame->views)
    {
        if (v.frameBuffer.idx == packer.frameBuffer.idx)
        {
            ++clears;
            CHECK(v.cleared);
            CHECK((v.clearFlags & gfx::GFX_CLEAR_COLOR) != 0);
            CHECK(v.clearRgba == 0u);
        }
    }
    CHECK(clears == 1);
}

TEST_CASE("TexturePacker: a copy's frame buffer over the shared atlas leaves its texels alone", "[render][packer]")
{
    RenderRun run("packer-copy-clear");
    REQUIRE(run.deviceOk);
    run.Start();
    TexturePacker a(64, TextureFormat::RGBA8, false);
    a.EnsureInited();
    // Sends out the clear of the new atlas here, so the frame recorded later holds only what the
    // copies add.
    gfx::frame();
    // Looks at the latest recorded frame only, so gfx::frame() has to run between EnsureInited and
    // this call.
    const auto clearsOf = [](const gfx::FrameBufferHandle& buffer) {
        int clears = 0;
        for (const gfx::RecordedView& v : gfx::getRecordedFrame()->views)
            clears += v.frameBuffer.idx == buffer.idx && v.cleared ? 1 : 0;
        return clears;
    };
    TexturePacker copy(a);
    copy.EnsureInited();
    TexturePacker assigned(32, TextureFormat::RGBA8, false);
    // The 32 packer has not been initialised yet, so it takes over the atlas of a, and
    // EnsureInited then only has to add a frame buffer. A clear at that point would wipe whatever
    // a had already packed.
    assigned = a;
    assigned.EnsureInited();
    REQUIRE(gfx::isValid(copy.frameBuffer));
    REQUIRE(gfx::isValid(assigned.frameBuffer));
    gfx::frame();
    CHECK(clearsOf(copy.frameBuffer) == 0);
    CHECK(clearsOf(assigned.frameBuffer) == 0);
    CHECK(gfx::getRecordedFrame()->views.empty());
}

TEST_CASE("TexturePacker: AddTexture packs, refuses a null texture and uses the own size for (0, 0)", "[render][packer]")
{
    RenderRun run("packer-add");
    REQUIRE(run.deviceOk);
    run.Start();
    TakeFrameBufferBase();
    {
        TexturePacker packer(256, TextureFormat::RGBA8, false);
        // A null texture is refused before any resource is created, which is why both the atlas
        // and the frame buffer are still unset afterwards.
        CHECK(packer.AddTexture(nullptr, Color(1, 1, 1, 1), {0, 0}) == -1);
        CHECK_FALSE(packer.texture);
        CHECK_FALSE(gfx::isValid(packer.frameBuffer));

        const std::shared_ptr<Texture> source = SourceTexture(40, 20);
        const int a = packer.AddTexture(source, Color(1, 0, 0, 1), {0, 0});
        CHECK(a == 0);
        CHECK(packer.rectPacker.GetRectOffsetSize(a) == qx::Vector4Int(0, 0, 40, 20));
        // 40 x 20 blocks a 64 x 32 cell, so the 128 x 128 cell goes below it.
        const int b = packer.AddTexture(source, Color(1, 1, 1, 1), {100, 100});
        CHECK(b == 1);
        CHECK(packer.rectPacker.GetRectOffsetSize(b) == qx::Vector4Int(0, 128, 100, 100));
        // 300 rounds up to 512, wider than the 256 atlas, so the request fails although its height
        // would fit.
        CHECK(packer.AddTexture(source, Color(1, 1, 1, 1), {300, 8}) == -1);
        packer.RemoveTexture(a);
        // Removing a freed both its cell and id 0, which this request receives.
        CHECK(packer.AddTexture(source, Color(1, 1, 1, 1), {8, 8}) == 0);
        gfx::destroy(source->handle);
        source->handle = gfx::TextureHandle{};
    }
    CHECK(FrameBufferCount() == 0);
}

TEST_CASE("TexturePacker: each frame buffer has one owner through copies and assignments", "[render][packer]")
{
    RenderRun run("packer-owner");
    REQUIRE(run.deviceOk);
    run.Start();
    TakeFrameBufferBase();
    {
        // A packer that is never used creates no frame buffer, and its destructor must cope with
        // the invalid handle.
        TexturePacker unused(128, TextureFormat::RGBA8, false);
    }
    CHECK(FrameBufferCount() == 0);
    {
        TexturePacker a(128, TextureFormat::RGBA8, false);
        a.EnsureInited();
        REQUIRE(gfx::isValid(a.frameBuffer));
        CHECK(FrameBufferCount() == 1);

        TexturePacker copy(a);
        // A copy shares the atlas but not the frame buffer handle; otherwise two destructors would
        // release the same one. GetTexture below gives the copy its own.
        CHECK_FALSE(gfx::isValid(copy.frameBuffer));
        CHECK(copy.GetTexture() == a.texture);
        REQUIRE(gfx::isValid(copy.frameBuffer));
        CHECK(copy.frameBuffer.idx != a.frameBuffer.idx);
        CHECK(FrameBufferCount() == 2);

        TexturePacker b(64, TextureFormat::RGBA8, false);
        b.EnsureInited();
        CHECK(FrameBufferCount() == 3);
        b = a; // b's own frame buffer goes first
        // Down from 3 to 2: the buffers of a and copy remain, while b has taken the atlas and
        // rectangles of a and has no buffer until EnsureInited.
        CHECK(FrameBufferCount() == 2);
        CHECK(b.texture == a.texture);
        CHECK(b.rectPacker.fullRectSize == qx::Vector2Int(128, 128));
        b.EnsureInited();
        CHECK(FrameBufferCount() == 3);

        // The reset the decal system makes: a fresh packer assigned over a live one.
        a = TexturePacker(32, TextureFormat::RGBA8, false);
        // The assigned packer was never initialised, so a ends up with neither atlas nor frame
        // buffer. The two buffers still counted belong to copy and b, which also keep the shared
        // atlas.
        CHECK_FALSE(gfx::isValid(a.frameBuffer));
        CHECK_FALSE(a.texture);
        CHECK(FrameBufferCount() == 2);
        // Self-assignment must leave the counts as they are.
        a = a;
        CHECK(FrameBufferCount() == 2);
    }
    CHECK(FrameBufferCount() == 0);
}
} // namespace render_system_tests
