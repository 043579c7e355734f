// The ImGui glue's device side: what a frame submits on view 255 (Recording device), the
// pixels it draws (OpenGL device), and a benchmark against Dear ImGui's OpenGL3 backend.

#include <catch2/catch.hpp>

#include "ImGuiGlueTestSupport.h"
#include "render/ImGuiGlue.h"
#include "render/RenderBackend.h"
#include "TestLogCapture.h"

#include <backends/imgui_impl_opengl3.h>
#include <epoxy/gl.h>
#include <imgui.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace render_tests
{
namespace
{
/// The Recording device with a 64 x 64 back buffer.
gfx::Init RecordingInit()
{
    gfx::Init init;
    init.type = gfx::RendererType::Noop;
    // Recording lets the tests read back the submitted views, draws and textures through
    // gfx::getRecordedFrame(). Frames count as shown on this device, so no call to
    // SetHeadlessFramesShown is needed before drawing.
    init.recording = true;
    init.resolution.width = 64;
    init.resolution.height = 64;
    return init;
}

// Without a title bar, and with the zero padding GlueRun sets, the first item starts exactly at
// the window's own corner. The expected scissors and pixels below depend on that.
constexpr ImGuiWindowFlags kPlainWindow = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoSavedSettings;

// A red 40 x 40 window at (8, 8) holding a green 60 x 10 child that overhangs its right edge,
// and, when given, two images of other textures.
void BuildWindowWithChild(gfx::TextureHandle blended = {}, gfx::TextureHandle opaque = {})
{
    ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(255, 0, 0, 255));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 255, 0, 255));
    ImGui::SetNextWindowPos(ImVec2(8.0f, 8.0f));
    ImGui::SetNextWindowSize(ImVec2(40.0f, 40.0f));
    ImGui::Begin("filled", nullptr, kPlainWindow);
    // The child starts at the window's corner (8, 8), so its 10 rows are y = 8 to 17 and the red
    // background shows again from y = 18.
    ImGui::BeginChild("overhang", ImVec2(60.0f, 10.0f), false, ImGuiWindowFlags_NoScrollbar);
    ImGui::EndChild();
    // With the default arguments both handles are invalid and no image is added. The blended image
    // asks for mip 2, which the draw checks look for in the uniform.
    if (gfx::isValid(blended))
        ImGui::Image(reinterpret_cast<ImTextureID>(uintptr_t(ImGuiGlue::MakeTextureId(blended, true, 2))), ImVec2(4.0f, 4.0f));
    // This id differs from the blended one, so ImGui cannot join the two images into one draw
    // command.
    if (gfx::isValid(opaque))
        ImGui::Image(reinterpret_cast<ImTextureID>(uintptr_t(ImGuiGlue::MakeTextureId(opaque, false, 0))), ImVec2(4.0f, 4.0f));
    ImGui::End();
    // The count must match the two pushes above, or the colours would leak into the next window
    // built in this context.
    ImGui::PopStyleColor(2);
}

// One ImGui frame of the given display size built by build.
template <class Build>
void Frame(int width, int height, Build build)
{
    ImGuiGlue::BeginFrame(width, height, 1.0f / 60.0f);
    // Widgets may be built only between BeginFrame and EndFrame, so build runs here and at no
    // other time. EndFrame completes the ImGui draw data; the device frame is still open, and the
    // caller ends it with gfx::frame().
    build();
    ImGuiGlue::EndFrame();
}

/// One 64 x 64 frame whose only window (at (8, 8), 40 x 40) shows a 16 x 16 image of texture
/// id; the view the device recorded for it.
const gfx::RecordedView& DrawOneImage(const char* windowName, uint32_t id)
{
    Frame(64, 64, [&] {
        ImGui::SetNextWindowPos(ImVec2(8.0f, 8.0f));
        ImGui::SetNextWindowSize(ImVec2(40.0f, 40.0f));
        // ImGui identifies windows by name, so calling again with the same name reuses the window
        // instead of adding a second one.
        ImGui::Begin(windowName, nullptr, kPlainWindow);
        ImGui::Image(reinterpret_cast<ImTextureID>(uintptr_t(id)), ImVec2(16.0f, 16.0f));
        ImGui::End();
    });
    // The recorded frame is read only after gfx::frame() has closed the device frame that holds
    // the draws.
    gfx::frame();
    const gfx::RecordedFrame* frame = gfx::getRecordedFrame();
    REQUIRE(frame);
    REQUIRE(frame->views.size() == 1);
    // The reference points into the device's recorded frame, so a caller must finish reading it
    // before drawing the next image.
    return frame->views[0];
}
} // namespace

TEST_CASE("ImGui glue: one draw per command on view 255 with its scissor, texture and blend", "[render]")
{
    GlueRun run(RecordingInit());
    REQUIRE(run.ok);
    // This texture has a mip chain because its image is drawn at mip 2: 4 x 4 is level 0, 2 x 2
    // level 1 and 1 x 1 level 2.
    const gfx::TextureHandle blended = gfx::createTexture2D(4, 4, true, 1, gfx::TextureFormat::RGBA8);
    const gfx::TextureHandle opaque = gfx::createTexture2D(4, 4, false, 1, gfx::TextureFormat::RGBA8);

    Frame(64, 64, [&] { BuildWindowWithChild(blended, opaque); });
    // The expectations are derived from ImGui's own draw data, which stays valid until the next
    // ImGui frame begins. Only the conversion to device draws is under test, not ImGui's layout.
    const ImDrawData* data = ImGui::GetDrawData();
    REQUIRE(data->Valid);
    struct Expected
    {
        // Stored as x, y, width, height, the order in which the device records it.
        uint16_t scissor[4];
        uint16_t texture;
        uint32_t indices;
        float mip;
        bool overhangs; // some vertex lies right of the clip rectangle
    };
    std::vector<Expected> expected;
    for (int n = 0; n < data->CmdListsCount; ++n)
    {
        const ImDrawList& list = *data->CmdLists[n];
        for (const ImDrawCmd& cmd : list.CmdBuffer)
        {
            // Such commands carry no triangles, so no device draw is expected for them. Counting
            // them would shift the index by index comparison further down.
            if (cmd.ElemCount == 0 || cmd.UserCallback)
                continue;
            float maxX = 0.0f;
            // The rightmost vertex tells whether the geometry passes its clip rectangle. The
            // child's background ends at x = 68 with the clip at 48, so it counts as overhanging.
            for (unsigned e = 0; e < cmd.ElemCount; ++e)
                maxX = std::max(maxX, list.VtxBuffer[list.IdxBuffer[int(cmd.IdxOffset + e)]].pos.x);
            // The low 16 bits of the id are the texture index and the bits from 24 up the mip
            // level, so the blended image gives a mip of 2. A null id stands for the font atlas.
            const uintptr_t id = reinterpret_cast<uintptr_t>(cmd.TextureId);
            // ClipRect holds left, top, right and bottom and may pass the display's edges, so it
            // is cut to 64 x 64 before it becomes an origin and a size. The window's clip of 8, 8,
            // 48, 48 becomes 8, 8, 40, 40.
            const float x0 = std::max(cmd.ClipRect.x, 0.0f), y0 = std::max(cmd.ClipRect.y, 0.0f);
            const float x1 = std::min(cmd.ClipRect.z, 64.0f), y1 = std::min(cmd.ClipRect.w, 64.0f);
            expected.push_back({{uint16_t(x0), uint16_t(y0), uint16_t(x1 - x0), uint16_t(y1 - y0)},
                                id ? uint16_t(id & 0xffff) : ImGuiGlue::GetFontTexture().idx, cmd.ElemCount, float(id >> 24),
                                maxX > cmd.ClipRect.z});
        }
    }
    // The window and its child are separate draw lists; the images are commands of their own.
    REQUIRE(expected.size() >= 3);
    gfx::frame();
    const gfx::RecordedFrame* frame = gfx::getRecordedFrame();
    REQUIRE(frame);
    // Nothing else submits in this test, so a second view could only come from the glue.
    REQUIRE(frame->views.size() == 1);
    const gfx::RecordedView& view = frame->views[0];
    CHECK(view.id == 255);
    CHECK(view.name == "ImGui");
    CHECK(view.mode == gfx::ViewMode::Sequential);
    CHECK(view.rect[2] == 64);
    CHECK(view.rect[3] == 64);
    // Orthographic: (0, 0) to the top left corner, (64, 64) to the bottom right.
    CHECK(view.proj[0] == Approx(2.0f / 64.0f));
    // The negative scale turns y over: ImGui counts y downwards from the top, while clip space
    // counts it upwards.
    CHECK(view.proj[5] == Approx(-2.0f / 64.0f));
    // A fatal check, because the loop indexes view.draws by the position in expected. It also
    // relies on the sequential mode checked above, which keeps the draws in the order of ImGui's
    // commands.
    REQUIRE(view.draws.size() == expected.size());
    bool sawBlendedImage = false, sawOpaqueImage = false, sawChildClip = false;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const gfx::RecordedDraw& draw = view.draws[i];
        INFO("draw " << i);
        CHECK(draw.program == run.program);
        CHECK(draw.drawn);
        CHECK(draw.numIndices == expected[i].indices);
        CHECK(std::vector<uint16_t>(draw.scissor, draw.scissor + 4) ==
              std::vector<uint16_t>(expected[i].scissor, expected[i].scissor + 4));
        REQUIRE(draw.textures.size() == 1);
        CHECK(draw.textures[0].texture.idx == expected[i].texture);
        // ImGui relies on painter's order, so a depth test or a depth write could hide later
        // shapes or disturb other views.
        CHECK((draw.state & gfx::GFX_STATE_DEPTH_TEST_MASK) == 0);
        CHECK((draw.state & gfx::GFX_STATE_WRITE_Z) == 0);
        const bool blend = (draw.state & gfx::GFX_STATE_BLEND_MASK) == gfx::GFX_STATE_BLEND_ALPHA;
        // The pointer stays null when the draw carries no such uniform, and the fatal check after
        // the loop then stops the test before lod is read.
        const float* lod = nullptr;
        for (const gfx::RecordedUniform& uniform : draw.uniforms)
            if (uniform.name == "u_imageLodEnabled")
                lod = uniform.values.data();
        REQUIRE(lod);
        if (draw.textures[0].texture == blended)
        {
            sawBlendedImage = true;
            CHECK(blend);
            // x is the mip the fragment shader samples with textureLod, here the 2 passed to
            // MakeTextureId. The test's shader does not read y, which is 1 for this image and 0
            // for the opaque one at mip 0.
            CHECK(lod[0] == 2.0f);
            CHECK(lod[1] == 1.0f);
        }
        else if (draw.textures[0].texture == opaque)
        {
            sawOpaqueImage = true;
            CHECK_FALSE(blend);
            CHECK(lod[1] == 0.0f);
        }
        else
        {
            // The font atlas (null id) is drawn with alpha blending.
            CHECK(blend);
            CHECK(lod[0] == 0.0f);
        }
        // The child's background reaches x = 68 and is cut by the window's clip at x = 48.
        if (expected[i].overhangs)
        {
            sawChildClip = true;
            CHECK(std::vector<uint16_t>(draw.scissor, draw.scissor + 4) == std::vector<uint16_t>{8, 8, 40, 40});
        }
    }
    // These flags show that the branches in the loop really ran. Without them a frame that lost
    // both images or the child could still pass.
    CHECK(sawBlendedImage);
    CHECK(sawOpaqueImage);
    CHECK(sawChildClip);

    // Without a program nothing is drawn, and nothing is taken from the frame's memory.
    ImGuiGlue::imguiSetProgram(gfx::ProgramHandle{});
    // The ImGui frame still runs in full, so a missing program must not upset BeginFrame or
    // EndFrame.
    Frame(64, 64, [&] { BuildWindowWithChild(); });
    gfx::frame();
    CHECK(gfx::getRecordedFrame()->views.empty());
    // Vertices allocated and then not drawn would show up here even though no view was recorded.
    CHECK(gfx::getStats()->transientVbUsed == 0);
    // The textures belong to the test and must go while the device is alive; run shuts it down
    // when it leaves scope.
    gfx::destroy(blended);
    gfx::destroy(opaque);
}

TEST_CASE("ImGui glue: the texture of index 0 is drawn as itself; only the null id is the font atlas", "[render]")
{
    const gfx::Init init = RecordingInit();
    gfx::TextureHandle first;
    // The lambda fills first from inside GlueRun's constructor, before the glue makes anything on
    // the device. That is how this texture gets the lowest index, and why first has to be declared
    // before run.
    GlueRun run(init, 13.0f, [&] { first = gfx::createTexture2D(4, 4, false, 1, gfx::TextureFormat::RGBA8); });
    REQUIRE(run.ok);
    // The first texture the device makes has index 0; the atlas comes after it.
    REQUIRE(first.idx == 0);
    REQUIRE(ImGuiGlue::GetFontTexture().idx != 0);
    // With index 0, no blending and mip 0, the device-texture bit is all that is left in the id.
    // It keeps the id from being null, which would select the font atlas.
    const uint32_t id = ImGuiGlue::MakeTextureId(first, false, 0);
    CHECK(id == ImGuiGlue::kTextureIdDeviceTexture);
    // The mip goes in from bit 24 and the two flags are combined with an index of 0, which adds
    // nothing.
    CHECK(ImGuiGlue::MakeTextureId(first, true, 3) ==
          (ImGuiGlue::kTextureIdDeviceTexture | ImGuiGlue::kTextureIdAlphaBlend | (3u << 24)));

    const gfx::RecordedView& view = DrawOneImage("image of index 0", id);
    int imageDraws = 0;
    int atlasDraws = 0;
    for (const gfx::RecordedDraw& draw : view.draws)
    {
        REQUIRE(draw.textures.size() == 1);
        const bool blend = (draw.state & gfx::GFX_STATE_BLEND_MASK) == gfx::GFX_STATE_BLEND_ALPHA;
        if (draw.textures[0].texture == first)
        {
            ++imageDraws;
            // An image is one quad, that is two triangles of three indices.
            CHECK(draw.numIndices == 6);
            CHECK_FALSE(blend);
        }
        else
        {
            // Whatever is not the image must be the window's own background, which ImGui draws
            // through the atlas with a null id.
            CHECK(draw.textures[0].texture == ImGuiGlue::GetFontTexture());
            CHECK(blend);
            ++atlasDraws;
        }
    }
    CHECK(imageDraws == 1);
    CHECK(atlasDraws >= 1);
    gfx::destroy(first);
}

TEST_CASE("ImGui glue: with the channel-mask flag an image writes only its chosen channels", "[render]")
{
    GlueRun run(RecordingInit());
    REQUIRE(run.ok);
    const gfx::TextureHandle texture = gfx::createTexture2D(4, 4, false, 1, gfx::TextureFormat::RGBA8);
    using namespace gfx;
    struct Row
    {
        // The flags byte as passed to MakeTextureIdWithFlags, followed by the write mask and the
        // blending expected in the recorded state. For 0x2A, which is 0x20 + 0x08 + 0x02, the mask
        // is blue and red.
        uint8_t flags;
        uint64_t writes;
        bool blend;
    };
    // Without 0x20 the channel bits mean nothing; with it they are the write mask, and 0x01
    // still turns blending on.
    const Row rows[] = {
        {0x00, GFX_STATE_WRITE_RGB | GFX_STATE_WRITE_A, false},
        {0x1E, GFX_STATE_WRITE_RGB | GFX_STATE_WRITE_A, false},
        {0x01, GFX_STATE_WRITE_RGB | GFX_STATE_WRITE_A, true},
        {0x3F, GFX_STATE_WRITE_RGB | GFX_STATE_WRITE_A, true},
        {0x20, 0, false},
        {0x22, GFX_STATE_WRITE_R, false},
        {0x24, GFX_STATE_WRITE_G, false},
        {0x28, GFX_STATE_WRITE_B, false},
        {0x31, GFX_STATE_WRITE_A, true},
        {0x2A, GFX_STATE_WRITE_R | GFX_STATE_WRITE_B, false},
    };
    for (const Row& row : rows)
    {
        INFO("flags " << int(row.flags));
        const uint32_t id = ImGuiGlue::MakeTextureIdWithFlags(texture, row.flags, 2);
        // The flags byte sits at bits 16 to 23, between the texture index and the mip. The
        // device-texture bit must be set whatever the flags are, or an id of index 0 could again
        // be taken for the atlas.
        CHECK(id == (uint32_t(texture.idx) | ImGuiGlue::kTextureIdDeviceTexture | (uint32_t(row.flags) << 16) | (2u << 24)));
        const gfx::RecordedView& view = DrawOneImage("masked image", id);
        int imageDraws = 0;
        for (const gfx::RecordedDraw& draw : view.draws)
        {
            REQUIRE(draw.textures.size() == 1);
            // The colour and alpha write bits are cut out of the state so that blending and other
            // bits do not enter the comparison.
            const uint64_t writes = draw.state & (GFX_STATE_WRITE_RGB | GFX_STATE_WRITE_A);
            const bool blend = (draw.state & GFX_STATE_BLEND_MASK) == GFX_STATE_BLEND_ALPHA;
            if (draw.textures[0].texture == texture)
            {
                ++imageDraws;
                CHECK(writes == row.writes);
                CHECK(blend == row.blend);
            }
            else
            {
                // The window's own shapes write every channel.
                CHECK(writes == (GFX_STATE_WRITE_RGB | GFX_STATE_WRITE_A));
            }
        }
        // The row with flags 0x20 writes no channel at all, yet its draw must still be submitted
        // once; without this count a skipped image would pass unnoticed.
        CHECK(imageDraws == 1);
    }
    gfx::destroy(texture);
}

TEST_CASE("ImGui glue: on the headless device frames nobody sees are not begun and nothing is rasterised for them",
          "[render]")
{
    gfx::Init init;
    // Recording stays off, unlike in RecordingInit, and that is what makes the frames of this
    // device count as not shown.
    init.type = gfx::RendererType::Noop;
    GlueRun run(init, 18.0f);
    REQUIRE(run.ok);
    ImGuiIO& io = ImGui::GetIO();
    REQUIRE(ImGuiGlue::HasDeviceSide());
    CHECK_FALSE(ImGuiGlue::IsFrameShown());
    CHECK_FALSE(io.Fonts->IsBuilt());
    // Taken before any atlas exists, so that the upload later shows as exactly one more texture.
    const uint16_t texturesBefore = gfx::getStats()->numTextures;

    // A held capture from an earlier seen frame does not outlive it.
    io.WantCaptureKeyboard = true;
    // ImGui's frame count rises with each NewFrame, so an unchanged count proves that BeginFrame
    // did not start one.
    const int framesBefore = ImGui::GetFrameCount();
    for (int i = 0; i < 3; ++i)
    {
        ImGuiGlue::BeginFrame(64, 64, 1.0f / 60.0f);
        CHECK_FALSE(ImGuiGlue::IsInFrame());
        // EndFrame must accept a frame that was not begun, because callers pair the two calls
        // without asking whether the frame is shown.
        ImGuiGlue::EndFrame();
        gfx::frame();
    }
    CHECK(ImGui::GetFrameCount() == framesBefore);
    CHECK_FALSE(io.WantCaptureKeyboard);
    CHECK_FALSE(io.Fonts->IsBuilt());
    CHECK(gfx::getStats()->numTextures == texturesBefore);

    // A seen frame rasterises the device's fonts once and uploads them.
    ImGuiGlue::SetHeadlessFramesShown(true);
    Frame(64, 64, [] {
        CHECK(ImGuiGlue::IsInFrame());
        ImGui::Begin("seen");
        ImGui::TextUnformatted("text");
        ImGui::End();
    });
    gfx::frame();
    CHECK(ImGui::GetFrameCount() == framesBefore + 1);
    REQUIRE(io.Fonts->IsBuilt());
    // Font 2 is the default font, and the 18 px come from the size given to GlueRun.
    CHECK(io.Fonts->Fonts[2]->GetDebugName() == std::string("DejaVuSans.ttf, 18px"));
    const gfx::TextureHandle atlas = ImGuiGlue::GetFontTexture();
    CHECK(gfx::isValid(atlas));
    CHECK(gfx::getStats()->numTextures == texturesBefore + 1);
    // A second shown frame has to reuse the atlas: the same handle and an unchanged texture count
    // rule out another upload.
    Frame(64, 64, [] {});
    gfx::frame();
    CHECK(ImGuiGlue::GetFontTexture() == atlas);
    CHECK(gfx::getStats()->numTextures == texturesBefore + 1);
}

TEST_CASE("ImGui glue: three fonts, the third the default, the atlas a device texture", "[render]")
{
    gfx::Init init;
    init.type = gfx::RendererType::Noop;
    init.recording = true;
    GlueRun run(init, 18.0f);
    REQUIRE(run.ok);
    ImGuiIO& io = ImGui::GetIO();
    // The atlas is rasterised on first use.
    REQUIRE(gfx::isValid(ImGuiGlue::GetFontTexture()));
    REQUIRE(io.Fonts->Fonts.Size == 3);
    CHECK(io.FontDefault == io.Fonts->Fonts[2]);
    CHECK(io.Fonts->Fonts[1]->GetDebugName() == std::string("DejaVuSansMono.ttf, 18px"));
    CHECK(io.Fonts->Fonts[2]->GetDebugName() == std::string("DejaVuSans.ttf, 18px"));
    const gfx::RecordedTexture* atlas = gfx::getRecordedTexture(ImGuiGlue::GetFontTexture());
    REQUIRE(atlas);
    CHECK(atlas->width == io.Fonts->TexWidth);
    CHECK(atlas->height == io.Fonts->TexHeight);
    CHECK(atlas->format == gfx::TextureFormat::RGBA8);

    // imguiDestroy releases the device side; the context stays.
    const uint16_t textures = gfx::getStats()->numTextures;
    ImGuiGlue::imguiDestroy();
    // The count is read only after a device frame has passed, which gives the destroyed texture
    // time to be released.
    gfx::frame();
    CHECK(gfx::getStats()->numTextures == textures - 1);
    CHECK(ImGuiGlue::IsCreated());
    CHECK_FALSE(ImGuiGlue::HasDeviceSide());

    // A missing font file falls back to ImGui's own font, with one warning each.
    {
        qxtest::LogCapture log;
        // The glue can be given a device side again on the kept context. An invalid program is
        // enough here, as only the fonts and the atlas are looked at.
        REQUIRE(ImGuiGlue::imguiCreate(18.0f, gfx::ProgramHandle{}, "/nonexistent/fonts/"));
        CHECK(log.Count(LogLevel::Warning, "'/nonexistent/fonts/DejaVuSansMono.ttf'") == 1);
        CHECK(log.Count(LogLevel::Warning, "'/nonexistent/fonts/DejaVuSans.ttf'") == 1);
        REQUIRE(io.Fonts->Fonts.Size == 3);
        CHECK(io.FontDefault == io.Fonts->Fonts[2]);
        // Both entries come from ImGui's built-in font, so their names match. Three fonts remain
        // in place, and code that picks a font by index keeps working.
        CHECK(io.Fonts->Fonts[2]->GetDebugName() == std::string(io.Fonts->Fonts[0]->GetDebugName()));
        CHECK(gfx::isValid(ImGuiGlue::GetFontTexture()));
    }

    // Without a device there is no device side.
    gfx::shutdown();
    // The earlier capture ended with its block, so this one counts only the messages of the call
    // below.
    qxtest::LogCapture log;
    CHECK_FALSE(ImGuiGlue::imguiCreate(13.0f, gfx::ProgramHandle{}));
    CHECK(log.Count(LogLevel::Error, "imguiCreate") == 1);
}

TEST_CASE("ImGui glue: a filled window and a clipped child at exact pixels", "[render][gl]")
{
    // Declared before run because the device keeps a pointer to it. Locals are destroyed in
    // reverse order, so the callback outlives the device.
    Capture capture;
    gfx::Init init;
    init.type = gfx::RendererType::OpenGL;
    init.resolution.width = 64;
    init.resolution.height = 64;
    init.callback = &capture;
    GlueRun run(init);
    if (!run.ok)
    {
        WARN("no OpenGL 4.5 device here: skipped");
        return;
    }
    REQUIRE(gfx::isValid(run.program));
    // View 0 clears to opaque black and comes before view 255, so the ImGui window is drawn over
    // it and uncovered pixels read 0x000000ff.
    gfx::setViewClear(0, gfx::GFX_CLEAR_COLOR, 0x000000ff);
    gfx::setViewRect(0, 0, 0, 64, 64);
    // The first frame creates the windows and lets ImGui settle their layout; only the second one
    // is captured.
    for (int i = 0; i < 2; ++i)
    {
        // View 0 gets no draws of its own, and touching it makes its clear take place all the
        // same.
        gfx::touch(0);
        Frame(64, 64, [] { BuildWindowWithChild(); });
        if (i == 1)
            gfx::requestScreenShot(gfx::FrameBufferHandle{}, QX_TEST_SCRATCH_DIR "/render-imgui-window");
        gfx::frame();
    }
    // The width stays 0 until the screenshot has been delivered. At() does not check its range, so
    // the probes must not run on an empty capture.
    REQUIRE(capture.w == 64);
    const uint32_t red = 0xff0000ff, green = 0x00ff00ff, black = 0x000000ff;
    struct Probe
    {
        uint32_t x, y, rgba;
    };
    // The window covers x and y from 8 to 47, so 47 is the last pixel inside and 7 and 48 are the
    // first outside. (47, 17) is the child's last row and (8, 18) the first red one below it. (60,
    // 12) lies within the child's full width and would be green if the clip were lost.
    const Probe probes[] = {
        {8, 8, green},   {47, 8, green},  {47, 17, green}, {48, 8, black},  {8, 18, red},  {47, 47, red},
        {8, 47, red},    {7, 20, black},  {20, 7, black},  {48, 30, black}, {20, 48, black}, {60, 12, black},
    };
    for (const Probe& probe : probes)
    {
        INFO("pixel " << probe.x << ", " << probe.y);
        CHECK(capture.At(probe.x, probe.y) == probe.rgba);
    }
}

TEST_CASE("ImGui glue: 2,000 widgets through the glue against Dear ImGui's OpenGL3 backend", "[render][gl][!benchmark]")
{
    gfx::Init init;
    init.type = gfx::RendererType::OpenGL;
    init.resolution.width = 1280;
    init.resolution.height = 720;
    GlueRun run(init);
    if (!run.ok)
    {
        WARN("no OpenGL 4.5 device here: skipped");
        return;
    }
    // 20 windows of 10 x 10 buttons each: 2,000 widgets in 20 draw lists.
    constexpr int kWindows = 20, kColumns = 10, kRows = 10;
    auto build = [] {
        char label[32];
        for (int w = 0; w < kWindows; ++w)
        {
            std::snprintf(label, sizeof(label), "widgets %d", w);
            // Five columns of 256 and four rows of 180 fill the 1280 x 720 display exactly. Window
            // 7 lands in column 2 of row 1, at (512, 180). No window overlaps another.
            ImGui::SetNextWindowPos(ImVec2(float(w % 5) * 256.0f, float(w / 5) * 180.0f));
            ImGui::SetNextWindowSize(ImVec2(250.0f, 176.0f));
            ImGui::Begin(label, nullptr, kPlainWindow);
            for (int row = 0; row < kRows; ++row)
            {
                for (int column = 0; column < kColumns; ++column)
                {
                    // Skipped for the first column so that each row starts on a new line. Ten
                    // buttons of 24 with nine gaps of 1 take 249 pixels, which fits the window's
                    // 250.
                    if (column > 0)
                        ImGui::SameLine(0.0f, 1.0f);
                    // A number unique across all windows: window 1, row 2, column 3 gives (10 + 2)
                    // * 10 + 3 = 123. Its label is "23##123", of which ImGui shows only the part
                    // before the ## but uses all of it for the button's identity.
                    const int index = (w * kRows + row) * kColumns + column;
                    std::snprintf(label, sizeof(label), "%d##%d", index % 100, index);
                    ImGui::Button(label, ImVec2(24.0f, 16.0f));
                }
            }
            ImGui::End();
        }
    };
    // The draw data of one frame, drawn by both renderers.
    for (int i = 0; i < 2; ++i)
    {
        Frame(1280, 720, build);
        gfx::frame();
    }
    // A frame ended without a program keeps its draw data for both renderers.
    ImGuiGlue::imguiSetProgram(gfx::ProgramHandle{});
    Frame(1280, 720, build);
    ImGuiGlue::imguiSetProgram(run.program);
    // The data belongs to the ImGui context and is overwritten by the next ImGui frame. Neither
    // benchmark begins one, so both draw the same lists.
    ImDrawData* data = ImGui::GetDrawData();
    int commands = 0, vertices = 0;
    for (int n = 0; n < data->CmdListsCount; ++n)
    {
        commands += data->CmdLists[n]->CmdBuffer.Size;
        vertices += data->CmdLists[n]->VtxBuffer.Size;
    }
    // WARN is used because Catch2 prints it even when the test passes, which puts the workload
    // next to the timings.
    WARN("draw data: " << data->CmdListsCount << " lists, " << commands << " commands, " << vertices << " vertices");

    BENCHMARK("quorvex ImGui glue: draw data on view 255 and frame()")
    {
        ImGuiGlue::RenderDrawData(data);
        gfx::frame();
        // Waiting for the GPU puts its work inside the measured time and keeps it from spilling
        // into the next iteration.
        glFinish();
    };

    // Dear ImGui's own backend in the same GL context, into a frame buffer of the same size.
    REQUIRE(ImGui_ImplOpenGL3_Init("#version 450"));
    // The backend makes its GL objects lazily here, including the font texture, so TexID can be
    // read only after this call.
    ImGui_ImplOpenGL3_NewFrame();
    const ImTextureID glFont = ImGui::GetIO().Fonts->TexID;
    // The commands carry null ids, which mean the atlas to the glue but no texture to this
    // backend. The build uses no images, so the font texture is right for every command.
    for (int n = 0; n < data->CmdListsCount; ++n)
        for (ImDrawCmd& cmd : data->CmdLists[n]->CmdBuffer)
            cmd.TextureId = glFont;
    GLuint colour = 0, fbo = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &colour);
    glTextureStorage2D(colour, 1, GL_RGBA8, 1280, 720);
    glCreateFramebuffers(1, &fbo);
    glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, colour, 0);
    BENCHMARK("Dear ImGui OpenGL3 backend: the same draw data")
    {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        ImGui_ImplOpenGL3_RenderDrawData(data);
        // Binding the default frame buffer again is part of the measured work. Unlike the glue's
        // benchmark, this one presents nothing.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glFinish();
    };
    // The backend's objects and the frame buffer are released while run still holds the GL context
    // they live in.
    ImGui_ImplOpenGL3_Shutdown();
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &colour);
    // The ids written above name a texture that the shutdown has deleted, so the commands go back
    // to the null id the glue understands.
    for (int n = 0; n < data->CmdListsCount; ++n)
        for (ImDrawCmd& cmd : data->CmdLists[n]->CmdBuffer)
            cmd.TextureId = nullptr;
    ImGui::GetIO().Fonts->SetTexID(nullptr);
}
} // namespace render_tests

namespace render_tests
{
TEST_CASE("ImGui glue: Font Awesome's icons are merged into the default font, headless too", "[render]")
{
    // The toolbar's and the windows' glyphs: play, pause, step, arrows down and up, puzzle,
    // clock, cubes, closed and open folder.
    const ImWchar icons[] = {0xF04B, 0xF04C, 0xF051, 0xF063, 0xF062, 0xF12E, 0xF017, 0xF1B2, 0xF07B, 0xF07C};
    // The lookup without fallback returns null for a missing glyph. An ordinary lookup would hand
    // back the fallback glyph and let a font without icons pass.
    const auto hasIcons = [&icons](ImFont* font) {
        for (const ImWchar icon : icons)
            if (!font || !font->FindGlyphNoFallback(icon))
                return false;
        return true;
    };
    {
        gfx::Init init;
        init.type = gfx::RendererType::Noop;
        init.recording = true;
        GlueRun run(init, 18.0f);
        REQUIRE(run.ok);
        CHECK(ImGuiGlue::HasIconFont());
        ImGuiIO& io = ImGui::GetIO();
        REQUIRE(gfx::isValid(ImGuiGlue::GetFontTexture()));
        CHECK(hasIcons(io.FontDefault));
        // The monospaced font keeps to text.
        CHECK_FALSE(io.Fonts->Fonts[1]->FindGlyphNoFallback(0xF04B));
        CHECK(io.FontDefault->FindGlyphNoFallback('A'));
    }
    {
        // No device has been started in this block, so Create makes the context alone and the
        // icons are looked for in font 0 instead of in FontDefault.
        REQUIRE(ImGuiGlue::Create());
        CHECK(ImGuiGlue::HasIconFont());
        // The headless atlas is built by the first frame begun; a frame nobody sees is not begun.
        CHECK_FALSE(ImGui::GetIO().Fonts->IsBuilt());
        ImGuiGlue::BeginFrame(1, 1, 1.0f / 60.0f);
        CHECK_FALSE(ImGuiGlue::IsInFrame());
        ImGuiGlue::EndFrame();
        CHECK_FALSE(ImGui::GetIO().Fonts->IsBuilt());
        ImGuiGlue::SetHeadlessFramesShown(true);
        ImGuiGlue::BeginFrame(1, 1, 1.0f / 60.0f);
        CHECK(ImGuiGlue::IsInFrame());
        ImGuiGlue::EndFrame();
        REQUIRE(ImGui::GetIO().Fonts->IsBuilt());
        CHECK(hasIcons(ImGui::GetIO().Fonts->Fonts[0]));
        ImGuiGlue::Destroy();
        CHECK_FALSE(ImGuiGlue::HasIconFont());
    }
    {
        // A missing icon font: one warning, and the default font without icons.
        gfx::Init init;
        init.type = gfx::RendererType::Noop;
        init.recording = true;
        // GlueRun has no parameter for the icon font's path, so this block starts and ends the
        // device by hand.
        REQUIRE(gfx::init(init));
        qxtest::LogCapture log;
        REQUIRE(ImGuiGlue::imguiCreate(18.0f, gfx::ProgramHandle{}, nullptr, "/nonexistent/fontawesome-webfont.ttf"));
        CHECK_FALSE(ImGuiGlue::HasIconFont());
        REQUIRE(gfx::isValid(ImGuiGlue::GetFontTexture()));
        CHECK(ImGui::GetIO().FontDefault->FindGlyphNoFallback('A'));
        CHECK_FALSE(ImGui::GetIO().FontDefault->FindGlyphNoFallback(0xF04B));
        // A second creation at another size meets the same missing file, and the count below stays
        // at 1: the warning is not repeated for each call.
        REQUIRE(ImGuiGlue::imguiCreate(20.0f, gfx::ProgramHandle{}, nullptr, "/nonexistent/fontawesome-webfont.ttf"));
        CHECK(log.Count(LogLevel::Warning, "'/nonexistent/fontawesome-webfont.ttf'") == 1);
        // Back to the package's font.
        REQUIRE(ImGuiGlue::imguiCreate(18.0f, gfx::ProgramHandle{}));
        CHECK(ImGuiGlue::HasIconFont());
        // The glue goes before the device, the same order as in GlueRun's destructor, because its
        // atlas lives on the device.
        ImGuiGlue::Destroy();
        gfx::shutdown();
    }
    // Without the file nothing is merged.
    ImFontAtlas atlas;
    // The file is present, as the last merge below shows. The refusal comes from the empty atlas,
    // which has no font to merge into.
    CHECK_FALSE(ImGuiGlue::MergeIconFont(atlas, 13.0f, "/usr/share/fonts-font-awesome/fonts/fontawesome-webfont.ttf"));
    atlas.AddFontDefault();
    CHECK_FALSE(ImGuiGlue::MergeIconFont(atlas, 13.0f, "/nonexistent/fontawesome-webfont.ttf"));
    // A failed merge must leave no half-made entry behind, so only the default font's
    // configuration is counted.
    CHECK(atlas.ConfigData.Size == 1);
    CHECK(ImGuiGlue::MergeIconFont(atlas, 13.0f, "/usr/share/fonts-font-awesome/fonts/fontawesome-webfont.ttf"));
    // A merge adds a second configuration but no second font, which is why the icons are then
    // found in font 0.
    CHECK(atlas.ConfigData.Size == 2);
    // Glyphs can be looked up only once the atlas has been built.
    CHECK(atlas.Build());
    CHECK(hasIcons(atlas.Fonts[0]));
}
} // namespace render_tests
