// The probe renderer on the Recording device: bulks of probes as wide as the device allows, the
// face copies into the strips, the convolution passes and their uniforms, one awaited read-back
// per bulk, the clean-up, and the refusals (no enabled probe, no read-back, a read-back that
// never arrives, a resolution too large for the device), plus the component's ticks.

#include "ProbeRenderTestSupport.h"

#include "lighting/bake/ReflectionProbeRenderer.h"
#include "scene/Time.h"
#include "serialization/DbgVars.h"
#include "TestFiles.h"
#include "TestLogCapture.h"

#include <catch2/catch.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace probe_render_tests;

namespace
{
std::function<void(gfx::Init&)> MaxTextureSize(uint32_t size, uint64_t removedCaps = 0)
{
    // The caps are changed in the init data, before the device exists, because ProbeRun hands this
    // function to the device it constructs. With the default removedCaps of 0 the mask is all ones
    // and no capability is dropped.
    return [size, removedCaps](gfx::Init& init) {
        init.noopCaps.maxTextureSize = size;
        init.capabilities &= ~removedCaps;
    };
}

std::vector<qx::Vector3> Row(int count)
{
    // The positions differ only in x, so index t sits at (t, 1, 0) and the indices given to
    // Placement as disabled can be read straight off the row.
    std::vector<qx::Vector3> positions;
    for (int i = 0; i < count; ++i)
        positions.emplace_back(float(i), 1.0f, 0.0f);
    return positions;
}

/// The live textures and frame buffers of the device.
std::pair<int, int> LiveObjects()
{
    return {gfx::getStats()->numTextures, gfx::getStats()->numFrameBuffers};
}

/// LiveObjects after one probe was rendered, so that what the scene makes on its first draw
/// (its decal atlases) is counted in.
std::pair<int, int> LiveObjectsAfterWarmUp(ProbeRun& run)
{
    // The REQUIRE matters as much as the render: a warm-up that failed would leave the scene's
    // first-draw objects out of the baseline, and later comparisons would be off by them.
    REQUIRE(RenderReflectionProbe(run.scene, Placement({qx::Vector3(0.0f, 0.0f, 0.0f)}), false, false, qx::Vector2Int(8, 8)));
    return LiveObjects();
}

/// Every float of an image is zero.
bool AllZero(const image::ImageContainer* img, int channels)
{
    // channels has to match the image's format, 4 for RGBA32F and 2 for RG32F, or the range ends
    // at the wrong float. An image without texels counts as all zero.
    const float* f = Floats(img);
    return std::all_of(f, f + size_t(img->width) * img->height * size_t(channels), [](float v) { return v == 0.0f; });
}

/// The recorded uniform of a draw, or null.
const gfx::RecordedUniform* UniformOf(const gfx::RecordedDraw& draw, const std::string& name)
{
    // The pointer returned points into the draw itself, so it is good only while the watched frame
    // holding that draw is kept; clearing or growing FrameWatch::frames can invalidate it.
    for (const gfx::RecordedUniform& u : draw.uniforms)
        if (u.name == name)
            return &u;
    return nullptr;
}

/// Reports progress and cancels once told to.
struct Progress final : IProbeRenderProgress
{
    void SetProgress(float fraction) override { fractions.push_back(fraction); }
    void SetText(std::string_view text) override { lines.emplace_back(text); }
    // Cancellation is counted in text lines, not in fractions, and 0 means it is never asked for.
    // With cancelAfter = 1 the answer turns true as soon as the first line has been set.
    bool IsCancelled() const override { return cancelAfter > 0 && int(lines.size()) >= cancelAfter; }
    std::vector<float> fractions;
    std::vector<std::string> lines;
    int cancelAfter = 0;
};
} // namespace

TEST_CASE("Probe rendering in bulks: face copies, convolution and one awaited read-back per bulk", "[lighting]")
{
    // 96 texels hold six 16-texel probes side by side and their six faces stacked.
    ProbeRun run("bulks", gfx::RendererType::Noop, MaxTextureSize(96));
    REQUIRE(run.device.ok);
    // The baseline is taken before the log capture and the watch exist, so the warm-up's messages
    // and frames are in neither and the counts below belong to the one render under test.
    const std::pair<int, int> before = LiveObjectsAfterWarmUp(run);
    qxtest::LogCapture log;
    FrameWatch watch;
    // Fourteen probes: bulks 0-5, 6-11 and 12-13; probes 1 and 8 are off.
    const ProbePlacement placement = Placement(Row(14), {1, 8}, 2.5f);
    const std::shared_ptr<GIVolumeRenderingResult> result = RenderReflectionProbe(run.scene, placement, false, false, qx::Vector2Int(16, 16));
    REQUIRE(result);
    // Only messages that name RenderReflectionProbe are counted, because a device limited to 96
    // texels may draw complaints from other parts of the renderer.
    CHECK(log.Count(LogLevel::Warning, "RenderReflectionProbe") + log.Count(LogLevel::Error, "RenderReflectionProbe") == 0);

    SECTION("each enabled probe's six faces are copied to (16 i, 16 f) of its bulk's strips")
    {
        for (const char* name : {"Blit frame buffer", "Blit depth"})
        {
            CAPTURE(name);
            // A multiset is needed because bulks reuse the same corners: probes 0, 6 and 12 all
            // copy their first face to (0, 0). A plain set would hide a copy that is missing or
            // made twice.
            std::multiset<std::pair<int, int>> corners;
            for (const gfx::RecordedBlit& blit : watch.Blits(name))
                corners.insert({blit.dstX, blit.dstY});
            std::multiset<std::pair<int, int>> expected;
            // A disabled probe keeps its column, which simply stays unwritten: probe 2 still goes
            // to x = 32 although probe 1 is off, and probe 9 to x = 16 · (9 % 6) = 48. That leaves
            // 12 · 6 = 72 copies.
            for (int t = 0; t < 14; ++t)
                if (t != 1 && t != 8)
                    for (int f = 0; f < 6; ++f)
                        expected.insert({16 * (t % 6), 16 * f});
            CHECK(corners == expected);
        }
    }
    SECTION("three bulks, each read back once and awaited before the next bulk draws")
    {
        int readBackFrames = 0;
        for (const WatchedFrame& frame : watch.frames)
        {
            // Frames without a read-back are skipped: they may be frames ended in the middle of a
            // bulk or while waiting.
            if (frame.numReadBacks == 0)
                continue;
            ++readBackFrames;
            CHECK(frame.numReadBacks == 4);
            // Nothing of a later bulk runs in the frame that delivers the read-back.
            int lastCopy = -1, lastGeometry = -1;
            // The view ids give the order within the frame. lastGeometry stays -1 when the frame
            // drew no scene, which passes; lastCopy must be found, so a renamed view fails the
            // check instead of slipping through.
            for (const gfx::RecordedView& view : frame.views)
            {
                if (view.name == "Blit nonconvoluted depth to read")
                    lastCopy = view.id;
                if (view.name == "DrawSceneToTexture_Geometry")
                    lastGeometry = view.id;
            }
            CHECK(lastCopy >= 0);
            CHECK(lastGeometry < lastCopy);
        }
        // Fourteen positions at six to a bulk make bulks of 6, 6 and 2, so three frames carry
        // read-backs.
        CHECK(readBackFrames == 3);
        CHECK(watch.Blits("Blit convoluted to read").size() == 3);
    }
    SECTION("the convolution passes get the strip's size and the depth constants")
    {
        int passes = 0;
        for (const WatchedFrame& frame : watch.frames)
            for (const gfx::RecordedView& view : frame.views)
                for (const gfx::RecordedDraw& draw : view.draws)
                {
                    const gfx::RecordedUniform* size = UniformOf(draw, "uparam_textureSize");
                    if (!size)
                        continue;
                    ++passes;
                    // All six passes must carry the same four values, those of the last bulk
                    // included: the strip keeps its full width of 6 · 16 = 96 even when only two
                    // probes fill it.
                    CHECK(size->values == std::vector<float>{96.0f, 16.0f, 6.0f, 8.0f});
                    // Face +X looks along +X with +Y up and −Z to its right; up points to
                    // higher rows on a device whose rows run bottom-up.
                    const gfx::RecordedUniform* axes = UniformOf(draw, "u_probeFaceAxes");
                    REQUIRE(axes);
                    // 72 floats are 6 faces of 3 axes, each padded to a vec4, in the order right,
                    // up, forward. Face f therefore starts at float 12 f.
                    REQUIRE(axes->values.size() == 72);
                    const std::vector<float> plusX(axes->values.begin(), axes->values.begin() + 12);
                    const std::vector<float> expected = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0};
                    for (size_t k = 0; k < 12; ++k)
                        CHECK(plusX[k] == Approx(expected[k]).margin(1e-6));
                    // A pass without this uniform is let through. The third value is the
                    // placement's cell size. The first two agree with a near plane of 0.001 and a
                    // far plane of 100: far / (far - near) is about 1.00001, and near times that
                    // about 0.00100001.
                    if (const gfx::RecordedUniform* depth = UniformOf(draw, "uparam_textureSize2"))
                        CHECK(depth->values == std::vector<float>{0.001000010059f, 1.000010014f, 2.5f, 0.0f});
                }
        // Two convolution passes for each of the three bulks. The count also keeps the checks
        // above from passing merely because no draw had the uniform.
        CHECK(passes == 6);
    }
    SECTION("the view counter ends at 0 and every texture and frame buffer is gone")
    {
        CHECK(run.render->currentFreeViewId == 0);
        // The result is still alive here, so this also shows that its images hold no device
        // textures.
        CHECK(LiveObjects() == before);
        // 14 probes: 4 tiles a row.
        REQUIRE(result->irradianceImage);
        REQUIRE(result->visibilityImage);
        // Four tiles of 8 texels make a row of 32.
        CHECK(result->irradianceImage->width == 32);
        CHECK(result->irradianceImage->height == 32);
        CHECK(result->visibilityImage->format == image::TextureFormat::RG32F);
        // No faces image is made, as the first flag of the call is false; the GL wall test passes
        // true there and gets one.
        CHECK_FALSE(result->reflectionImage);
    }
}

TEST_CASE("Probe rendering without anything to render or read back ends cleanly", "[lighting]")
{
    SECTION("no enabled probe: nothing is made, the scale is the least one and the harmonics stay finite")
    {
        ProbeRun run("all-disabled");
        REQUIRE(run.device.ok);
        const std::pair<int, int> before = LiveObjectsAfterWarmUp(run);
        FrameWatch watch;
        // Two ways to have nothing enabled: five positions that are all off, and no positions at
        // all. Both must still return a result and not null.
        for (const ProbePlacement& placement : {Placement(Row(5), {0, 1, 2, 3, 4}), Placement({})})
        {
            CAPTURE(placement.allPositions.size());
            const std::shared_ptr<GIVolumeRenderingResult> result = RenderReflectionProbe(run.scene, placement, false, false, {});
            REQUIRE(result);
            CHECK(watch.frames.empty());
            CHECK(LiveObjects() == before);
            // With no light to take a brightest channel from, the scale stops at a small positive
            // value instead of 0, so a division by it stays finite.
            CHECK(result->irradianceMultiplier == 0.00001f);
            // The count is checked first because the loop over the coefficients would pass on an
            // empty list.
            REQUIRE(result->fallbackHarmonics.coeffs.size() == 9);
            for (const Color& c : result->fallbackHarmonics.coeffs)
                CHECK((std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a)));
            REQUIRE(result->irradianceImage);
            CHECK(AllZero(result->irradianceImage, 4));
            CHECK(AllZero(result->visibilityImage, 2));
        }
    }
    SECTION("a device without read-back: no result and one error")
    {
        // The texture size is kept large so that the missing read-back is the only thing that can
        // refuse this render.
        ProbeRun run("no-read-back", gfx::RendererType::Noop, MaxTextureSize(16384, gfx::GFX_CAPS_TEXTURE_READ_BACK));
        REQUIRE(run.device.ok);
        qxtest::LogCapture log;
        FrameWatch watch;
        CHECK_FALSE(RenderReflectionProbe(run.scene, Placement(Row(3)), false, false, qx::Vector2Int(8, 8)));
        CHECK(log.CountAtLeast(LogLevel::Error) == 1);
        // The refusal has to come before any frame is ended, not after the probes were drawn.
        CHECK(watch.frames.empty());
    }
    SECTION("a read-back that never arrives: no result, one error, a bounded wait, nothing left behind")
    {
        ProbeRun run("starved");
        REQUIRE(run.device.ok);
        const std::pair<int, int> before = LiveObjectsAfterWarmUp(run);
        qxtest::LogCapture log;
        FrameWatch watch;
        // Starving does not stop the device: Frame still calls gfx::frame() and records it, but
        // returns 0, so a wait for a given frame number never sees it reached. It is switched on
        // after the warm-up, which needs its result.
        watch.starve = true;
        CHECK_FALSE(RenderReflectionProbe(run.scene, Placement(Row(3)), false, false, qx::Vector2Int(8, 8)));
        CHECK(log.CountAtLeast(LogLevel::Error) == 1);
        CHECK(log.Contains("did not deliver"));
        CHECK(watch.frames.size() < 40);
        CHECK(run.render->currentFreeViewId == 0);
        watch.starve = false;
        // This frame is ended directly, not through the watch, and gives the device a turn before
        // its live objects are counted.
        gfx::frame();
        const std::pair<int, int> after = LiveObjects();
        CHECK(after.first == before.first);
        CHECK(after.second == before.second);
    }
}

TEST_CASE("Probe rendering clamps a resolution the device cannot hold and reports its progress", "[lighting]")
{
    SECTION("six 16-texel faces do not fit 64 texels: 10 is used, with one warning")
    {
        ProbeRun run("clamped", gfx::RendererType::Noop, MaxTextureSize(64));
        REQUIRE(run.device.ok);
        qxtest::LogCapture log;
        FrameWatch watch;
        // The six stacked faces set the limit: 64 / 6 rounds down to 10, and 6 · 10 = 60 fits.
        // Seven probes are one more than a bulk then holds.
        REQUIRE(RenderReflectionProbe(run.scene, Placement(Row(7)), false, false, qx::Vector2Int(16, 16)));
        // (The renderer's own light tables do not fit such a device either; their errors are not ours.)
        CHECK(log.Count(LogLevel::Warning, "RenderReflectionProbe") == 1);
        CHECK(log.Count(LogLevel::Error, "RenderReflectionProbe") == 0);
        std::multiset<std::pair<int, int>> corners, expected;
        for (const gfx::RecordedBlit& blit : watch.Blits("Blit frame buffer"))
            corners.insert({blit.dstX, blit.dstY});
        // Six probes of 10 texels fit 64: bulks 0-5 and 6.
        for (int t = 0; t < 7; ++t)
            for (int f = 0; f < 6; ++f)
                expected.insert({10 * (t % 6), 10 * f});
        CHECK(corners == expected);
    }
    SECTION("on a device whose rows run top-down the faces' up axes are turned over")
    {
        ProbeRun run("top-down", gfx::RendererType::Noop, [](gfx::Init& init) { init.noopCaps.originBottomLeft = false; });
        REQUIRE(run.device.ok);
        FrameWatch watch;
        REQUIRE(RenderReflectionProbe(run.scene, Placement(Row(1)), false, false, qx::Vector2Int(8, 8)));
        int passes = 0;
        for (const WatchedFrame& frame : watch.frames)
            for (const gfx::RecordedView& view : frame.views)
                for (const gfx::RecordedDraw& draw : view.draws)
                    if (const gfx::RecordedUniform* axes = UniformOf(draw, "u_probeFaceAxes"))
                    {
                        ++passes;
                        REQUIRE(axes->values.size() == 72);
                        for (int f = 0; f < 6; ++f)
                        {
                            // The camera's up is forward × right; turned over it is the opposite.
                            const float* right = &axes->values[size_t(f) * 12];
                            const float* up = right + 4;
                            const qx::Vector3 r(right[0], right[1], right[2]), u(up[0], up[1], up[2]), fw(right[8], right[9], right[10]);
                            // For face +X, forward (1, 0, 0) × right (0, 0, -1) is (0, 1, 0), the
                            // up axis the bulk test expects on a bottom-up device; here (0, -1, 0)
                            // is wanted.
                            const qx::Vector3 upright = qx::Vector3::CrossProduct(fw, r);
                            CHECK(u.x == Approx(-upright.x).margin(1e-6));
                            CHECK(u.y == Approx(-upright.y).margin(1e-6));
                            CHECK(u.z == Approx(-upright.z).margin(1e-6));
                        }
                    }
        // One probe is one bulk, and a bulk has two convolution passes.
        CHECK(passes == 2);
    }
    SECTION("progress after every bulk, and a cancel stops the bulks that follow")
    {
        ProbeRun run("progress", gfx::RendererType::Noop, MaxTextureSize(64));
        REQUIRE(run.device.ok);
        auto progress = std::make_shared<Progress>();
        progress->cancelAfter = 1;
        ProbeRenderProgressWindow() = progress;
        FrameWatch watch;
        const std::shared_ptr<GIVolumeRenderingResult> result =
            RenderReflectionProbe(run.scene, Placement(Row(20), {2}), false, false, qx::Vector2Int(8, 8));
        // The progress window is shared by the whole process, so it is emptied before the first
        // REQUIRE: a failing one leaves the test at once and would hand this cancelling progress
        // to later tests.
        ProbeRenderProgressWindow().reset();
        // A cancelled render still returns a result, unlike one whose read-back fails.
        REQUIRE(result);
        // Eight probes of 8 texels to a bulk: the first bulk holds seven enabled ones.
        REQUIRE(progress->lines.size() == 1);
        // Bulk 0 holds positions 0 to 7 without the disabled 2, so 7 of 19 enabled probes are
        // done. Only the start of the line is compared, since the rate after it depends on timing.
        CHECK(progress->lines[0].rfind("Created 7/19 SHs. Probes per second: ", 0) == 0);
        CHECK(progress->fractions == std::vector<float>{7.0f / 19.0f});
        // Twenty positions would take bulks of 8, 8 and 4; a single read-back copy shows that the
        // last two never ran.
        CHECK(watch.Blits("Blit convoluted to read").size() == 1);
        CHECK(watch.Blits("Blit frame buffer").size() == 7 * 6);
    }
}

TEST_CASE("Probe rendering writes each bulk's strips as DDS files while the probe debug variable is on", "[lighting]")
{
    ProbeRun run("debug-strips", gfx::RendererType::Noop, MaxTextureSize(64));
    REQUIRE(run.device.ok);
    std::filesystem::create_directories("assets");
    // The debug variable is global, so a guard turns it off again even when a REQUIRE below
    // throws; otherwise later tests would write strips too.
    struct DebugOn
    {
        DebugOn() { dbg_debugProbeRender = true; }
        ~DebugOn() { dbg_debugProbeRender = false; }
    } debugOn;
    // Eight 8-texel probes fit 64 texels: ten probes are bulks 0 and 1, of 8 and 2.
    REQUIRE(RenderReflectionProbe(run.scene, Placement(Row(10)), false, false, qx::Vector2Int(8, 8)));
    struct Strip
    {
        const char* name;
        image::TextureFormat::Enum format;
        uint32_t width, height;
    };
    // The convolved strips are one 8-texel tile high, the others six stacked faces, 6 · 8 = 48.
    // The width is 64 for bulk 1 as well, though it holds only two probes.
    for (const Strip& strip : {Strip{"conv", image::TextureFormat::RGBA32F, 64, 8}, Strip{"nonconv", image::TextureFormat::RGBA32F, 64, 48},
                               Strip{"depthconv", image::TextureFormat::RG32F, 64, 8}, Strip{"depth", image::TextureFormat::R32F, 64, 48}})
        for (int bulk : {0, 1})
        {
            const std::string path = "assets/texture_strip_" + std::string(strip.name) + "_" + std::to_string(bulk) + ".dds";
            CAPTURE(path);
            const std::string bytes = qxtest::ReadText(path);
            image::ImageContainer* img = image::imageParse(image::getDefaultAllocator(), bytes.data(), uint32_t(bytes.size()));
            REQUIRE(img);
            CHECK(img->format == strip.format);
            CHECK(img->width == strip.width);
            CHECK(img->height == strip.height);
            image::imageFree(img);
        }
    // Ten probes fill two bulks, so no file with index 2 may appear.
    CHECK_FALSE(std::filesystem::exists("assets/texture_strip_conv_2.dds"));
}

TEST_CASE("ReflectionProbeRenderer re-renders its probe every fifth render frame when asked", "[lighting]")
{
    ProbeRun run("every-5-frames");
    REQUIRE(run.device.ok);
    auto go = scene_tests::MakeObject("probe");
    go->AddComponent<Transform>()->SetPosition({1.0f, 2.0f, 3.0f});
    auto probe = go->AddComponent<ReflectionProbeRenderer>();
    run.scene->AddGameObject(go);
    std::filesystem::create_directories("assets");
    FrameWatch watch;
    // The order matters: the pass with the flag off must come first, because the file written by
    // the other pass stays on disk and would break the check that none exists.
    for (bool every5 : {false, true})
    {
        CAPTURE(every5);
        probe->renderEvery5Frames = every5;
        watch.frames.clear();
        for (int i = 0; i < 10; ++i)
        {
            // Each turn moves the render frame on by one before the component's update. Any ten
            // consecutive frames hold exactly two multiples of five, so the starting frame number
            // does not matter.
            Time::BeginRenderFrame(0.0);
            probe->RenderUpdate();
        }
        const std::vector<gfx::RecordedBlit> faces = watch.Blits("Blit frame buffer");
        CHECK(watch.Blits("Blit convoluted to read").size() == (every5 ? 2u : 0u));
        // Two renders of one probe with six faces each make 12 copies.
        CHECK(faces.size() == (every5 ? 12u : 0u));
        CHECK(std::filesystem::exists("assets/reflection_probe.dds") == every5);
    }
}
