// Tests of the device layer on the Noop and Recording devices: view replay order, clears,
// uniform frequencies, frame budgets, MSAA clamping, deferred destruction, shader uniform
// reflection, repeated lifetimes and bad input.

#include <catch2/catch.hpp>

#include "GfxTestUtils.h"

#include <cstring>
#include <functional>

using namespace gfxtest;

namespace
{
// The uniforms a test wants reflected are passed beside the source text, and several tests pass
// names these sources do not mention, such as u_bones or s_albedo. The checks therefore rest on
// the list handed to MakeProgram or MakeShader, not on the GLSL itself.
const char* const kVs = "in vec3 a_position; void main() { gl_Position = vec4(a_position, 1.0); }\n";
const char* const kFs = "out vec4 o_color; uniform vec4 u_color; void main() { o_color = u_color; }\n";

// Linear search that returns a pointer into the frame record, or null when the view did not take
// part in that frame. The pointer belongs to that record, so tests look the view up again after
// another frame() instead of reusing it.
const gfx::RecordedView* FindView(const gfx::RecordedFrame& frame, gfx::ViewId id)
{
    for (const gfx::RecordedView& v : frame.views)
    {
        if (v.id == id)
            return &v;
    }
    return nullptr;
}

// Returns the first recorded uniform of that name, or null when the draw carries no value for it.
// The pointer lives as long as the recorded draw it points into.
const gfx::RecordedUniform* FindUniform(const gfx::RecordedDraw& draw, const std::string& name)
{
    for (const gfx::RecordedUniform& u : draw.uniforms)
    {
        if (u.name == name)
            return &u;
    }
    return nullptr;
}

// A program with one vec4 uniform "u_color" in its fragment stage.
gfx::ProgramHandle ColorProgram()
{
    // The arguments come in pairs, vertex source with its uniforms and then fragment source with
    // its uniforms. The vertex list is empty because that stage reads no uniform.
    return MakeProgram(kVs, {}, kFs, {{"u_color", gfx::UniformType::Vec4, 1}});
}
} // namespace

// Works on two separate orders: views are sorted by id, while submitIndex keeps the position of
// each submit in the whole frame. The views are given unsorted so that a device which simply
// replays submissions would fail.
TEST_CASE("Views replay in id order whatever the submission order", "[gfx]")
{
    // The guard owns the device for the scope and shuts it down at the end, so a failing REQUIRE
    // cannot leave the layer running for the next test. Its ok member has to be checked before
    // anything else uses the device.
    ScopedDevice device(RecordingInit());
    REQUIRE(device.ok);
    const gfx::ProgramHandle program = ColorProgram();
    REQUIRE(gfx::isValid(program));

    // The submits get indices 0 to 4 in this order, so view 5 holds index 1. The extra submit to
    // view 5 after the loop gets index 5.
    const gfx::ViewId order[] = {30, 5, 200, 17, 0};
    for (gfx::ViewId v : order)
    {
        gfx::setViewName(v, ("view" + std::to_string(v)).c_str());
        gfx::submit(v, program);
    }
    // A 3D canvas added to an early view after later views were submitted.
    gfx::submit(5, program, 0);
    // Frame numbers start at 1 for a fresh device, and frame() returns the number of the frame it
    // has just finished. The record below has to carry the same number.
    const uint32_t frameNumber = gfx::frame();
    CHECK(frameNumber == 1);

    const gfx::RecordedFrame* frame = gfx::getRecordedFrame();
    REQUIRE(frame != nullptr);
    CHECK(frame->frameNumber == 1);
    std::vector<gfx::ViewId> replayed;
    for (const gfx::RecordedView& v : frame->views)
        replayed.push_back(v.id);
    CHECK(replayed == std::vector<gfx::ViewId>{0, 5, 17, 30, 200});
    const gfx::RecordedView* view5 = FindView(*frame, 5);
    REQUIRE(view5 != nullptr);
    CHECK(view5->name == "view5");
    REQUIRE(view5->draws.size() == 2);
    // The index counts across views, so the two draws of view 5 show 1 and 5 and not 0 and 1. Both
    // have depth 0, and the tie leaves them in submission order.
    CHECK(view5->draws[0].submitIndex == 1);
    CHECK(view5->draws[1].submitIndex == 5);
}

// Submits the same four depths under each mode and compares the replayed depths with a table.
// Depth 1 occurs twice so that the sort can also be checked for stability.
TEST_CASE("Draws within a view follow the view mode", "[gfx]")
{
    struct Case
    {
        gfx::ViewMode::Enum mode;
        std::vector<uint32_t> expectedDepths;
    };
    // For submitted depths 3, 1, 2, 1, Sequential leaves the list as it is, Default and
    // DepthAscending both give 1, 1, 2, 3, and DepthDescending gives 3, 2, 1, 1.
    const Case cases[] = {
        {gfx::ViewMode::Sequential, {3, 1, 2, 1}},
        {gfx::ViewMode::Default, {1, 1, 2, 3}},
        {gfx::ViewMode::DepthAscending, {1, 1, 2, 3}},
        {gfx::ViewMode::DepthDescending, {3, 2, 1, 1}},
    };
    for (const Case& c : cases)
    {
        // A new device for each case, so neither the view mode nor the record of the previous case
        // can influence this one.
        ScopedDevice device(RecordingInit());
        REQUIRE(device.ok);
        const gfx::ProgramHandle program = ColorProgram();
        gfx::setViewMode(9, c.mode);
        const uint32_t depths[] = {3, 1, 2, 1};
        for (uint32_t d : depths)
            gfx::submit(9, program, d);
        gfx::frame();
        const gfx::RecordedView* view = FindView(*gfx::getRecordedFrame(), 9);
        REQUIRE(view != nullptr);
        std::vector<uint32_t> got;
        for (const gfx::RecordedDraw& d : view->draws)
            got.push_back(d.depth);
        // Catch attaches an INFO message to the assertions that follow it in the same scope, so it
        // has to stand before the checks it should label.
        INFO("mode " << int(c.mode));
        CHECK(view->mode == c.mode);
        CHECK(got == c.expectedDepths);
        // Equal depths keep submission order.
        if (c.mode != gfx::ViewMode::Sequential)
        {
            // The two draws of depth 1 were submits 1 and 3. They land at positions 0 and 1 when
            // ascending and at 2 and 3 when descending, and in both cases 1 has to come before 3.
            // Sequential is left out because there the two are not neighbours.
            const size_t first = c.mode == gfx::ViewMode::DepthDescending ? 2 : 0;
            CHECK(view->draws[first].submitIndex == 1);
            CHECK(view->draws[first + 1].submitIndex == 3);
        }
    }
}

// Views 3 and 4 both get a clear, but just view 3 is touched in the first frame. Setting state
// alone must not make a view run, so the record may hold one view.
TEST_CASE("A touched empty view is cleared; an untouched one does not run", "[gfx]")
{
    ScopedDevice device(RecordingInit());
    REQUIRE(device.ok);
    gfx::setViewClear(3, gfx::GFX_CLEAR_COLOR | gfx::GFX_CLEAR_DEPTH, 0x11223344, 0.5f, 7);
    gfx::setViewClear(4, gfx::GFX_CLEAR_COLOR, 0xff0000ff);
    gfx::setViewRect(3, 1, 2, 30, 40);
    gfx::touch(3);
    gfx::frame();

    const gfx::RecordedFrame* frame = gfx::getRecordedFrame();
    // REQUIRE rather than CHECK, because the next line takes element 0 and would read past an
    // empty vector if the view were missing.
    REQUIRE(frame->views.size() == 1);
    const gfx::RecordedView& view = frame->views[0];
    CHECK(view.id == 3);
    CHECK(view.cleared);
    CHECK(view.draws.empty());
    CHECK(view.clearFlags == (gfx::GFX_CLEAR_COLOR | gfx::GFX_CLEAR_DEPTH));
    CHECK(view.clearRgba == 0x11223344);
    CHECK(view.clearDepth == 0.5f);
    CHECK(view.clearStencil == 7);
    // The rectangle is stored as x, y, width, height, so index 0 is the 1 and index 3 the 40
    // passed to setViewRect.
    CHECK(view.rect[0] == 1);
    CHECK(view.rect[3] == 40);

    // View state persists, but a view takes part only in frames that touch or draw into it.
    gfx::frame();
    CHECK(gfx::getRecordedFrame()->views.empty());
    gfx::touch(4);
    gfx::frame();
    REQUIRE(gfx::getRecordedFrame()->views.size() == 1);
    // View 4 was given its clear two frames earlier and nothing has set it since. That it is
    // cleared now shows the state outlived frames in which the view did not run.
    CHECK(gfx::getRecordedFrame()->views[0].id == 4);
    CHECK(gfx::getRecordedFrame()->views[0].cleared);
}

// Four views cover the precedence: 10 sees just the frame value, 20 also has a view value, 30 also
// has a draw value, and 40 follows 30 to show that the draw value is gone after one submit.
TEST_CASE("A view uniform overrides a frame uniform for that view only, a draw value overrides both", "[gfx]")
{
    ScopedDevice device(RecordingInit());
    REQUIRE(device.ok);
    const gfx::ProgramHandle program = ColorProgram();
    // The frequency is part of creating the uniform. Here it is Frame, and the view and draw
    // setters below still accept the same handle and override its value.
    const gfx::UniformHandle color = gfx::createUniform("u_color", gfx::UniformFreq::Frame, gfx::UniformType::Vec4);
    REQUIRE(gfx::isValid(color));

    const float frameValue[4] = {1, 2, 3, 4};
    const float viewValue[4] = {5, 6, 7, 8};
    const float drawValue[4] = {9, 10, 11, 12};
    gfx::setFrameUniform(color, frameValue);
    gfx::setViewUniform(20, color, viewValue);
    gfx::submit(20, program);
    gfx::submit(10, program);
    // setUniform applies to the next submit, so it reaches view 30. The submit to view 40 has no
    // value of its own and falls back to {1, 2, 3, 4}.
    gfx::setUniform(color, drawValue);
    gfx::submit(30, program);
    gfx::submit(40, program);
    gfx::frame();

    const gfx::RecordedFrame* frame = gfx::getRecordedFrame();
    struct Expect
    {
        gfx::ViewId view;
        const float* value;
    };
    // The rows hold pointers to the arrays above, which outlive the loop. Rows are looked up by
    // view id, so their order need not match the submission order.
    const Expect expects[] = {{10, frameValue}, {20, viewValue}, {30, drawValue}, {40, frameValue}};
    for (const Expect& e : expects)
    {
        const gfx::RecordedView* view = FindView(*frame, e.view);
        REQUIRE(view != nullptr);
        REQUIRE(view->draws.size() == 1);
        const gfx::RecordedUniform* u = FindUniform(view->draws[0], "u_color");
        INFO("view " << e.view);
        REQUIRE(u != nullptr);
        // The recorded value is a vector of floats, so the four expected floats are copied into
        // one to compare length and content at once.
        CHECK(u->values == std::vector<float>(e.value, e.value + 4));
    }

    // The frame value stays; the view value was for one frame only.
    gfx::submit(20, program);
    // Nothing is set before this frame. View 20 therefore has to show {1, 2, 3, 4} again and no
    // longer {5, 6, 7, 8}.
    gfx::frame();
    const gfx::RecordedView* view = FindView(*gfx::getRecordedFrame(), 20);
    REQUIRE(view != nullptr);
    const gfx::RecordedUniform* u = FindUniform(view->draws[0], "u_color");
    REQUIRE(u != nullptr);
    CHECK(u->values == std::vector<float>(frameValue, frameValue + 4));
    gfx::destroy(color);
}

// Sends three matrices both as transform and as uniform array, then submits again with nothing set
// to see that the second draw gets defaults instead of leftovers.
TEST_CASE("Uniform arrays and transforms reach the draw whole", "[gfx]")
{
    ScopedDevice device(RecordingInit());
    REQUIRE(device.ok);
    // The shader declares room for four matrices while the test sets three. The record has to
    // report the count that was set, 3, and not the declared size.
    const gfx::ProgramHandle program = MakeProgram(kVs, {{"u_bones", gfx::UniformType::Mat4, 4}}, kFs, {});
    const gfx::UniformHandle bones = gfx::createUniform("u_bones", gfx::UniformType::Mat4, 4);
    // 48 floats counting up from 0, so that a lost, repeated or shifted element changes the
    // comparison with the recorded data.
    std::vector<float> matrices(16 * 3);
    for (size_t i = 0; i < matrices.size(); ++i)
        matrices[i] = float(i);
    // Sequential is needed here: the first draw has depth 77 and the second depth 0, so the
    // default ascending sort would swap them and draws[0] would be the wrong one.
    gfx::setViewMode(1, gfx::ViewMode::Sequential);
    gfx::setTransform(matrices.data(), 3);
    gfx::setUniform(bones, matrices.data(), 3);
    gfx::setState(gfx::GFX_STATE_WRITE_RGB | gfx::GFX_STATE_DEPTH_TEST_LEQUAL | gfx::GFX_STATE_BLEND_ALPHA, 0x12345678);
    gfx::submit(1, program, 77);
    gfx::submit(1, program); // state, transform and uniforms were discarded
    gfx::frame();

    const gfx::RecordedView* view = FindView(*gfx::getRecordedFrame(), 1);
    REQUIRE(view->draws.size() == 2);
    const gfx::RecordedDraw& first = view->draws[0];
    CHECK(first.transforms == matrices);
    // The blend part is written as a literal instead of GFX_STATE_BLEND_ALPHA, so changing the
    // value of that constant makes this check fail.
    CHECK(first.state == (gfx::GFX_STATE_WRITE_RGB | gfx::GFX_STATE_DEPTH_TEST_LEQUAL | 0x0000000006565000ull));
    CHECK(first.rgba == 0x12345678);
    CHECK(first.depth == 77);
    const gfx::RecordedUniform* u = FindUniform(first, "u_bones");
    REQUIRE(u != nullptr);
    CHECK(u->num == 3);
    CHECK(u->values == matrices);
    const gfx::RecordedDraw& second = view->draws[1];
    CHECK(second.state == gfx::GFX_STATE_DEFAULT);
    // With no transform set, the draw gets one matrix of 16 floats. Element 0 is 1 and element 12
    // is 0, as in an identity; leftovers of the first draw would show 0 and 12 there.
    REQUIRE(second.transforms.size() == 16);
    CHECK(second.transforms[0] == 1.0f);
    CHECK(second.transforms[12] == 0.0f);
    gfx::destroy(bones);
}

// Three submits follow one set of bindings. The first drops the state but keeps the texture, the
// second keeps what is left, and the third records what survived both. Equal depths in the default
// mode keep the three in submission order.
TEST_CASE("Discard flags choose what survives a submit", "[gfx]")
{
    ScopedDevice device(RecordingInit());
    REQUIRE(device.ok);
    const gfx::ProgramHandle program = ColorProgram();
    const gfx::TextureHandle texture = gfx::createTexture2D(4, 4, false, 1, gfx::TextureFormat::RGBA8);
    const gfx::UniformHandle sampler = gfx::createUniform("s_tex", gfx::UniformType::Sampler);
    // Stage 2 rather than 0, so the record must carry the real stage number and not the position
    // of the texture in its list, which is 0.
    gfx::setTexture(2, sampler, texture, gfx::GFX_SAMPLER_POINT);
    gfx::setState(gfx::GFX_STATE_WRITE_RGB);
    // The discard flags act after this submit, so this draw still has GFX_STATE_WRITE_RGB. The
    // next one shows the default state while its texture is still bound.
    gfx::submit(0, program, 0, gfx::GFX_DISCARD_STATE);
    gfx::submit(0, program, 0, gfx::GFX_DISCARD_NONE);
    gfx::submit(0, program);
    gfx::frame();
    const gfx::RecordedView* view = FindView(*gfx::getRecordedFrame(), 0);
    REQUIRE(view->draws.size() == 3);
    REQUIRE(view->draws[0].textures.size() == 1);
    CHECK(view->draws[0].textures[0].stage == 2);
    CHECK(view->draws[0].textures[0].texture == texture);
    CHECK(view->draws[0].textures[0].flags == gfx::GFX_SAMPLER_POINT);
    CHECK(view->draws[0].state == gfx::GFX_STATE_WRITE_RGB);
    CHECK(view->draws[1].state == gfx::GFX_STATE_DEFAULT);
    CHECK(view->draws[1].textures.size() == 1);
    // The texture is still bound on the third draw because the submit before it passed
    // GFX_DISCARD_NONE.
    CHECK(view->draws[2].textures.size() == 1);
    gfx::destroy(texture);
    gfx::destroy(sampler);
}

// Runs the same allocations in two frames. The second pass gets the same numbers as the first,
// which shows that frame() gives the whole budget back.
TEST_CASE("Transient and instance budgets run out per frame and are reported", "[gfx]")
{
    gfx::Init init = RecordingInit();
    // None of the budgets is a large round number of elements: 1000 bytes hold 62 vertices of 16
    // bytes with 8 left over, 100 bytes hold 50 short or 25 long indices, and 640 bytes hold 10
    // instances of 64.
    init.limits.transientVbSize = 1000;
    init.limits.transientIbSize = 100;
    init.limits.instanceDataSize = 640;
    ScopedDevice device(init);
    REQUIRE(device.ok);
    LogCapture log;
    const gfx::VertexLayout layout = PosColorLayout(); // 16 bytes

    for (int frame = 0; frame < 2; ++frame)
    {
        INFO("frame " << frame);
        // The query returns the smaller of what is asked and what fits: 10 for a request of 100,
        // but 3 for a request of 3. It reserves nothing, so the allocation below still finds all
        // 10.
        CHECK(gfx::getAvailInstanceDataBuffer(100, 64) == 10);
        CHECK(gfx::getAvailInstanceDataBuffer(3, 64) == 3);
        gfx::InstanceDataBuffer idb;
        // Eight instances take 8 x 64 = 512 of the 640 bytes. The 128 left hold two more, which is
        // why asking for three below is refused.
        REQUIRE(gfx::allocInstanceDataBuffer(&idb, 8, 64));
        CHECK(idb.num == 8);
        CHECK(idb.size == 512);
        // Fills the whole reported size, so that the block has to be real writable memory of that
        // length and not just a pointer with a number.
        std::memset(idb.data, 0xab, idb.size);
        CHECK(gfx::getAvailInstanceDataBuffer(100, 64) == 2);
        gfx::InstanceDataBuffer tooBig;
        CHECK_FALSE(gfx::allocInstanceDataBuffer(&tooBig, 3, 64));
        // A refused allocation leaves a null pointer and a count of 0, so callers can test the
        // struct as well as the return value.
        CHECK(tooBig.data == nullptr);
        CHECK(tooBig.num == 0);

        CHECK(gfx::getAvailTransientVertexBuffer(1000, layout) == 62);
        gfx::TransientVertexBuffer tvb;
        // Takes 60 of the 62 vertices. The two left are used twice below: three more are refused,
        // and two would fit in the combined allocation.
        REQUIRE(gfx::allocTransientVertexBuffer(&tvb, 60, layout));
        CHECK(tvb.stride == 16);
        CHECK(gfx::getAvailTransientVertexBuffer(1000, layout) == 2);
        gfx::TransientVertexBuffer tvb2;
        CHECK_FALSE(gfx::allocTransientVertexBuffer(&tvb2, 3, layout));

        CHECK(gfx::getAvailTransientIndexBuffer(1000) == 50);
        // The second argument asks for 32-bit indices, which halves the count: 100 bytes give 25
        // instead of 50.
        CHECK(gfx::getAvailTransientIndexBuffer(1000, true) == 25);
        gfx::TransientIndexBuffer tib;
        gfx::TransientVertexBuffer tvb3;
        // Both or neither: the vertices would fit, the indices would not.
        CHECK_FALSE(gfx::allocTransientBuffers(&tvb3, layout, 2, &tib, 51));
        CHECK(tvb3.data == nullptr);
        // Still 2, as before the refused combined call: the vertices were not taken and then lost
        // when the 51 indices did not fit in 50.
        CHECK(gfx::getAvailTransientVertexBuffer(1000, layout) == 2);
        gfx::frame();
    }
    // Three allocations fail in each frame, for instances, vertices and the combined buffers, yet
    // one warning per frame is expected, so two frames give 2.
    CHECK(log.Count(gfx::LogLevel::Warning) == 2); // one per frame
}

// Creates a render target for each pair of device limit and request, then reads back the sample
// count and the flags the layer settled on. Both have to agree, since the flags field is lowered
// together with the count.
TEST_CASE("Render-target MSAA requests are clamped to the device's sample count", "[gfx]")
{
    struct Case
    {
        uint8_t deviceSamples;
        uint64_t flags;
        uint8_t samples;
        uint64_t msaaField;
    };
    // A request above the limit drops to it, so X16 on a 4-sample device becomes X4. One below it
    // stays, so X2 remains 2. With a limit of 1 the field falls back to the plain render-target
    // flag.
    const Case cases[] = {
        {4, gfx::GFX_TEXTURE_RT_MSAA_X16, 4, gfx::GFX_TEXTURE_RT_MSAA_X4},
        {4, gfx::GFX_TEXTURE_RT_MSAA_X8, 4, gfx::GFX_TEXTURE_RT_MSAA_X4},
        {4, gfx::GFX_TEXTURE_RT_MSAA_X2, 2, gfx::GFX_TEXTURE_RT_MSAA_X2},
        {4, gfx::GFX_TEXTURE_RT, 1, gfx::GFX_TEXTURE_RT},
        {2, gfx::GFX_TEXTURE_RT_MSAA_X16, 2, gfx::GFX_TEXTURE_RT_MSAA_X2},
        {1, gfx::GFX_TEXTURE_RT_MSAA_X4, 1, gfx::GFX_TEXTURE_RT},
    };
    for (const Case& c : cases)
    {
        gfx::Init init = RecordingInit();
        init.noopCaps.maxSamples = c.deviceSamples;
        ScopedDevice device(init);
        REQUIRE(device.ok);
        // Two flags from outside the MSAA field. Clamping has to replace that field alone and
        // leave these bits set.
        const uint64_t other = gfx::GFX_SAMPLER_U_CLAMP | gfx::GFX_TEXTURE_BLIT_DST;
        const gfx::TextureHandle texture = gfx::createTexture2D(32, 32, false, 1, gfx::TextureFormat::RGBA8, c.flags | other);
        REQUIRE(gfx::isValid(texture));
        const gfx::RecordedTexture* rec = gfx::getRecordedTexture(texture);
        REQUIRE(rec != nullptr);
        INFO("device " << int(c.deviceSamples) << " flags " << c.flags);
        // The counts are uint8_t, which a stream prints as characters. The casts make a failure
        // show numbers.
        CHECK(int(rec->samples) == int(c.samples));
        CHECK((rec->flags & gfx::GFX_TEXTURE_RT_MSAA_MASK) == c.msaaField);
        CHECK((rec->flags & other) == other);
    }
}

// Submits a draw, destroys what it uses before frame(), and checks that the frame still draws with
// it. Afterwards the same handles have to be refused, so the test covers both ends of the delayed
// release.
TEST_CASE("Objects destroyed right after their submit still draw in that frame", "[gfx]")
{
    ScopedDevice device(RecordingInit());
    REQUIRE(device.ok);
    LogCapture log;
    const gfx::ProgramHandle program = ColorProgram();
    const gfx::VertexLayout layout = PosColorLayout();
    const PosColorVertex vertices[3] = {{0, 0, 0, 0xffffffff}, {1, 0, 0, 0xffffffff}, {0, 1, 0, 0xffffffff}};
    const gfx::VertexBufferHandle vb = gfx::createVertexBuffer(gfx::copy(vertices, sizeof(vertices)), layout);
    const gfx::TextureHandle texture = gfx::createTexture2D(2, 2, false, 1, gfx::TextureFormat::RGBA8);
    const gfx::UniformHandle sampler = gfx::createUniform("s_tex", gfx::UniformType::Sampler);
    REQUIRE((gfx::isValid(program) && gfx::isValid(vb) && gfx::isValid(texture)));

    gfx::setVertexBuffer(0, vb);
    gfx::setTexture(0, sampler, texture);
    gfx::submit(2, program);
    // 2 x 2 texels of RGBA8 take 16 bytes, which is four uint32_t.
    uint32_t pixels[4];
    // The return value names the frame after which the pixels can be read. It is asked for before
    // the texture is destroyed and has to equal what frame() returns below.
    const uint32_t readyFrame = gfx::readTexture(texture, pixels);
    gfx::destroy(program);
    gfx::destroy(vb);
    gfx::destroy(texture);
    // The handles are not handed out again while this frame can still use them.
    const gfx::TextureHandle other = gfx::createTexture2D(2, 2, false, 1, gfx::TextureFormat::RGBA8);
    // Had the index been freed at once, this texture could have received it, and the pending draw
    // would then refer to the wrong object.
    CHECK(other != texture);
    const uint32_t frameNumber = gfx::frame();
    CHECK(readyFrame == frameNumber);

    const gfx::RecordedView* view = FindView(*gfx::getRecordedFrame(), 2);
    REQUIRE(view != nullptr);
    REQUIRE(view->draws.size() == 1);
    CHECK(view->draws[0].drawn);
    CHECK(view->draws[0].program == program);
    // The record keeps the bare index of the vertex buffer, unlike program and texture, which are
    // compared as handles.
    CHECK(view->draws[0].vertexBuffer == vb.idx);
    CHECK(view->draws[0].numVertices == 3);
    REQUIRE(view->draws[0].textures.size() == 1);
    CHECK(view->draws[0].textures[0].texture == texture);
    CHECK(gfx::getRecordedFrame()->numReadBacks == 1);

    // After the frame they are gone: using them is refused, destroying again is an error.
    CHECK(gfx::getRecordedTexture(texture) == nullptr);
    // Checked before the deliberate misuse starts, so the count of 2 below comes from just the two
    // calls that follow.
    CHECK(log.Empty());
    gfx::setVertexBuffer(0, vb);
    gfx::destroy(texture);
    // One error for binding the dead vertex buffer and one for destroying the texture again.
    CHECK(log.Count(gfx::LogLevel::Error) == 2);
    gfx::submit(2, program);
    gfx::frame();
    view = FindView(*gfx::getRecordedFrame(), 2);
    REQUIRE(view->draws.size() == 1);
    // A submit with a dead program is still listed in the view, but marked as not drawn. A test
    // that counts draws has to look at this flag as well.
    CHECK_FALSE(view->draws[0].drawn);
    gfx::destroy(other);
    gfx::destroy(sampler);
}

// Follows the uniform handles through their life: reflected from two shaders, shared with one
// created by name, kept by the program, and released with it.
TEST_CASE("Shader uniforms are reflected in declaration order and shared by name", "[gfx]")
{
    ScopedDevice device(RecordingInit());
    REQUIRE(device.ok);
    const gfx::ShaderHandle fs = MakeShader(gfx::ShaderStage::Fragment, kFs,
                                            {{"s_albedo", gfx::UniformType::Sampler, 1},
                                             {"u_modelViewProj", gfx::UniformType::Mat4, 1},
                                             {"uparam_tint", gfx::UniformType::Vec4, 1},
                                             {"u_lights", gfx::UniformType::Vec4, 8}});
    const gfx::ShaderHandle vs = MakeShader(gfx::ShaderStage::Vertex, kVs,
                                            {{"uparam_tint", gfx::UniformType::Vec4, 1}, {"u_normalMtx", gfx::UniformType::Mat3, 1}});
    REQUIRE((gfx::isValid(fs) && gfx::isValid(vs)));

    gfx::UniformHandle handles[8];
    // Four uniforms are declared, but the built-in one is left out, so the order becomes s_albedo,
    // uparam_tint, u_lights at 0, 1 and 2. The later checks use these positions.
    REQUIRE(gfx::getShaderUniforms(fs, handles, 8) == 3); // the built-in u_modelViewProj is not listed
    // Without an array the call just returns the count, which lets a caller size its buffer first.
    CHECK(gfx::getShaderUniforms(fs) == 3);
    struct Expect
    {
        const char* name;
        gfx::UniformType::Enum type;
        uint16_t num;
    };
    const Expect expects[] = {{"s_albedo", gfx::UniformType::Sampler, 1}, {"uparam_tint", gfx::UniformType::Vec4, 1}, {"u_lights", gfx::UniformType::Vec4, 8}};
    for (int i = 0; i < 3; ++i)
    {
        gfx::UniformInfo info;
        gfx::getUniformInfo(handles[i], info);
        CHECK(std::string(info.name) == expects[i].name);
        CHECK(info.type == expects[i].type);
        CHECK(info.num == expects[i].num);
    }
    gfx::UniformHandle vsHandles[2];
    REQUIRE(gfx::getShaderUniforms(vs, vsHandles, 2) == 2);
    // Both shaders declare uparam_tint. It is second in the fragment list and first in the vertex
    // list, and both places have to give the same handle.
    CHECK(vsHandles[0] == handles[1]);
    const gfx::UniformHandle tint = gfx::createUniform("uparam_tint", gfx::UniformType::Vec4);
    CHECK(tint == handles[1]);
    {
        LogCapture log;
        // The name already exists as a Vec4. Asking for it as a Mat4 is refused with one error
        // instead of returning a handle whose type does not fit.
        CHECK_FALSE(gfx::isValid(gfx::createUniform("uparam_tint", gfx::UniformType::Mat4)));
        CHECK(log.Count(gfx::LogLevel::Error) == 1);
    }

    // The program keeps its uniforms alive after its shaders are gone.
    const gfx::ProgramHandle program = gfx::createProgram(vs, fs, true);
    REQUIRE(gfx::isValid(program));
    // Gives back just the reference taken by createUniform above. The program still holds its own.
    gfx::destroy(tint);
    // Destruction takes effect with the frame, so frame() has to run before asking what is still
    // alive.
    gfx::frame();
    gfx::UniformInfo info;
    gfx::getUniformInfo(handles[2], info);
    CHECK(std::string(info.name) == "u_lights");
    gfx::destroy(program);
    gfx::frame();
    gfx::getUniformInfo(handles[2], info);
    // Once the program is gone the handle is dead and the query returns an empty name. Info still
    // held "u_lights" from the earlier call, so the query must have overwritten it.
    CHECK(info.name[0] == 0);
    CHECK(gfx::getStats()->numUniforms == 0);
    CHECK(gfx::getStats()->numShaders == 0);
}

// Goes through resource creation, updates, draws, blit, read-back and screenshot. The calls have
// to succeed and return usable handles and frame numbers, while no draw is counted, no callback
// runs and no pixel is written.
TEST_CASE("The Noop device runs a full frame with valid handles and draws nothing", "[gfx]")
{
    // Counts the screenshots delivered to the application. It is declared before the device guard,
    // so it is destroyed after the device that holds its address.
    struct Screenshots : gfx::CallbackI
    {
        int count = 0;
        void screenShot(const char*, uint32_t, uint32_t, uint32_t, gfx::TextureFormat::Enum, const void*, uint32_t, bool) override { ++count; }
    } callback;
    gfx::Init init;
    init.type = gfx::RendererType::Noop;
    init.callback = &callback;
    ScopedDevice device(init);
    REQUIRE(device.ok);
    CHECK(gfx::getRendererType() == gfx::RendererType::Noop);
    CHECK(std::string(gfx::getRendererName(gfx::getRendererType())) == "Noop");
    // The frame record exists on the Recording device; here the query returns null, so code shared
    // between both devices has to test for that.
    CHECK(gfx::getRecordedFrame() == nullptr);

    const gfx::ProgramHandle program = ColorProgram();
    const gfx::UniformHandle color = gfx::createUniform("u_color", gfx::UniformType::Vec4);
    const gfx::VertexLayout layout = PosColorLayout();
    const PosColorVertex vertices[4] = {};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    const gfx::VertexBufferHandle vb = gfx::createVertexBuffer(gfx::copy(vertices, sizeof(vertices)), layout);
    const gfx::IndexBufferHandle ib = gfx::createIndexBuffer(gfx::copy(indices, sizeof(indices)));
    // Starts with room for two vertices. The update below writes four, which is allowed because of
    // GFX_BUFFER_ALLOW_RESIZE.
    const gfx::DynamicVertexBufferHandle dvb = gfx::createDynamicVertexBuffer(2, layout, gfx::GFX_BUFFER_ALLOW_RESIZE);
    const gfx::DynamicIndexBufferHandle dib = gfx::createDynamicIndexBuffer(6);
    std::vector<uint8_t> texels(16 * 16 * 4, 0x7f);
    const gfx::TextureHandle texture = gfx::createTexture2D(16, 16, false, 1, gfx::TextureFormat::RGBA8, 0, gfx::copy(texels.data(), uint32_t(texels.size())));
    const gfx::TextureHandle cube = gfx::createTextureCube(4, true, 1, gfx::TextureFormat::BGRA8);
    const gfx::TextureHandle volume = gfx::createTexture3D(4, 4, 4, false, gfx::TextureFormat::R8);
    const gfx::FrameBufferHandle fb = gfx::createFrameBuffer(32, 32, gfx::TextureFormat::RGBA8);
    const gfx::UniformHandle sampler = gfx::createUniform("s_tex", gfx::UniformType::Sampler);
    REQUIRE((gfx::isValid(program) && gfx::isValid(color) && gfx::isValid(vb) && gfx::isValid(ib) && gfx::isValid(dvb) && gfx::isValid(dib)));
    REQUIRE((gfx::isValid(texture) && gfx::isValid(cube) && gfx::isValid(volume) && gfx::isValid(fb) && gfx::isValid(sampler)));
    // The frame buffer was created from a size and format, so it made its own texture. The test
    // does not destroy that one separately, and numTextures still has to reach 0.
    CHECK(gfx::isValid(gfx::getTexture(fb)));

    gfx::update(dvb, 0, gfx::copy(vertices, sizeof(vertices)));
    gfx::update(dib, 0, gfx::copy(indices, sizeof(indices)));
    // A 4 x 4 region at (2, 2) needs 4 x 4 x 4 = 64 bytes, so just the start of the texel array is
    // copied.
    gfx::updateTexture2D(texture, 0, 0, 2, 2, 4, 4, gfx::copy(texels.data(), 4 * 4 * 4));
    gfx::setViewFrameBuffer(1, fb);
    gfx::setViewRect(1, 0, 0, 32, 32);
    gfx::setViewClear(1, gfx::GFX_CLEAR_COLOR, 0xff00ffff);
    const float tint[4] = {1, 0, 0, 1};
    gfx::setUniform(color, tint);
    gfx::setVertexBuffer(0, vb);
    gfx::setIndexBuffer(ib);
    gfx::setTexture(0, sampler, texture);
    gfx::submit(1, program);
    gfx::TransientVertexBuffer tvb;
    REQUIRE(gfx::allocTransientVertexBuffer(&tvb, 3, layout));
    gfx::setVertexBuffer(0, &tvb);
    gfx::submit(2, program);
    gfx::blit(3, texture, 0, 0, gfx::getTexture(fb));
    // A recognisable fill: if the device wrote anything into the buffer, the comparison with the
    // same fill below would fail.
    std::vector<uint8_t> readBack(32 * 32 * 4, 0x5a);
    const uint32_t ready = gfx::readTexture(gfx::getTexture(fb), readBack.data());
    gfx::requestScreenShot(fb, "noop");
    gfx::dbgTextPrintf(0, 0, 0x0f, "hello");

    // The read-back promised this frame number and frame() has to keep the promise, even though no
    // pixels arrive. The next frame then counts on by one.
    CHECK(gfx::frame() == ready);
    CHECK(gfx::frame() == ready + 1);
    CHECK(gfx::getStats()->numDraw == 0);
    CHECK(callback.count == 0);
    CHECK(readBack == std::vector<uint8_t>(32 * 32 * 4, 0x5a));

    gfx::destroy(program);
    gfx::destroy(color);
    gfx::destroy(vb);
    gfx::destroy(ib);
    gfx::destroy(dvb);
    gfx::destroy(dib);
    gfx::destroy(texture);
    gfx::destroy(cube);
    gfx::destroy(volume);
    gfx::destroy(fb);
    gfx::destroy(sampler);
    // The destroy calls above take effect with the next frame, so the object counts are read after
    // it.
    gfx::frame();
    const gfx::Stats* stats = gfx::getStats();
    CHECK(stats->numTextures == 0);
    CHECK(stats->numFrameBuffers == 0);
    CHECK(stats->numPrograms == 0);
    CHECK(stats->numVertexBuffers == 0);
    CHECK(stats->numVertexLayouts == 0);
}

// Changes values in the init record and checks that they come back through getCaps, then that
// texture checks obey both the format tables and the new size limit.
TEST_CASE("Noop capabilities follow the init record and texture validity follows them", "[gfx]")
{
    gfx::Init init = RecordingInit();
    init.noopCaps.originBottomLeft = false;
    init.noopCaps.homogeneousDepth = false;
    init.noopCaps.maxTextureSize = 10000;
    // A mask of the capabilities allowed: every bit except the half-float attributes. The checks
    // below expect that one to be gone and blitting to remain.
    init.capabilities = ~gfx::GFX_CAPS_VERTEX_ATTRIB_HALF;
    ScopedDevice device(init);
    REQUIRE(device.ok);
    const gfx::Caps* caps = gfx::getCaps();
    CHECK_FALSE(caps->originBottomLeft);
    CHECK_FALSE(caps->homogeneousDepth);
    CHECK(caps->limits.maxTextureSize == 10000);
    CHECK(caps->limits.maxViews == 256);
    CHECK(caps->limits.maxTextureSamplers == 16);
    CHECK((caps->supported & gfx::GFX_CAPS_VERTEX_ATTRIB_HALF) == 0);
    CHECK((caps->supported & gfx::GFX_CAPS_TEXTURE_BLIT) != 0);
    CHECK((caps->formats[gfx::TextureFormat::D32F] & gfx::GFX_CAPS_FORMAT_TEXTURE_FRAMEBUFFER) != 0);

    CHECK(gfx::isTextureValid(1, false, 1, gfx::TextureFormat::RGBA8, gfx::GFX_TEXTURE_SRGB));
    // The same call as the line before except for the format: RGBA8 can be sRGB, RGBA16F cannot.
    CHECK_FALSE(gfx::isTextureValid(1, false, 1, gfx::TextureFormat::RGBA16F, gfx::GFX_TEXTURE_SRGB));
    CHECK_FALSE(gfx::isTextureValid(1, false, 1, gfx::TextureFormat::BC1, gfx::GFX_TEXTURE_RT));
    CHECK(gfx::isTextureValid(1, true, 1, gfx::TextureFormat::BC3, 0));
    CHECK_FALSE(gfx::isTextureValid(1, false, 1, gfx::TextureFormat::Unknown, 0));
    LogCapture log;
    // One texel wider than the maximum of 10000 set above. Creation gives an invalid handle and
    // one error line.
    CHECK_FALSE(gfx::isValid(gfx::createTexture2D(10001, 4, false, 1, gfx::TextureFormat::RGBA8)));
    CHECK(log.Count(gfx::LogLevel::Error) == 1);
}

// Uploads the full mip chain of a 16 x 8 texture and asks the layer to leave out the first levels.
// The created texture has to start at the first level kept.
TEST_CASE("Skipped mips start the texture at a smaller level", "[gfx]")
{
    ScopedDevice device(RecordingInit());
    REQUIRE(device.ok);
    gfx::TextureInfo info;
    // Computes the byte size of the whole chain once. Every case supplies all the levels,
    // including those to be skipped, since the data is given for the original size.
    gfx::calcTextureSize(info, 16, 8, 1, false, true, 1, gfx::TextureFormat::RGBA8);
    struct Case
    {
        uint8_t skip;
        uint16_t width, height;
        uint8_t mips;
    };
    // The chain is 16x8, 8x4, 4x2, 2x1, 1x1, five levels. Skipping 1 leaves 8x4 with four,
    // skipping 2 leaves 4x2 with three. Skipping 9 is more than there are, so the last level
    // remains: 1x1 with one.
    const Case cases[] = {{0, 16, 8, 5}, {1, 8, 4, 4}, {2, 4, 2, 3}, {9, 1, 1, 1}};
    for (const Case& c : cases)
    {
        std::vector<uint8_t> data(info.storageSize, 1);
        const gfx::TextureHandle t = gfx::createTexture2D(16, 8, true, 1, gfx::TextureFormat::RGBA8, 0, gfx::copy(data.data(), uint32_t(data.size())), c.skip);
        REQUIRE(gfx::isValid(t));
        const gfx::RecordedTexture* rec = gfx::getRecordedTexture(t);
        INFO("skip " << int(c.skip));
        CHECK(rec->width == c.width);
        CHECK(rec->height == c.height);
        CHECK(int(rec->numMips) == int(c.mips));
        gfx::destroy(t);
    }
    LogCapture log;
    // One byte less than the full chain needs. The texture is refused as a whole instead of being
    // created with fewer levels.
    const std::vector<uint8_t> tooSmall(info.storageSize - 1, 1);
    CHECK_FALSE(gfx::isValid(gfx::createTexture2D(16, 8, true, 1, gfx::TextureFormat::RGBA8, 0, gfx::copy(tooSmall.data(), uint32_t(tooSmall.size())))));
    CHECK(log.Count(gfx::LogLevel::Error) == 1);
}

// Starts and stops the layer three times and checks that handles, frame numbers, view names and
// object counts begin anew each time.
TEST_CASE("The layer survives several lifetimes in one process", "[gfx]")
{
    gfx::TextureHandle first;
    for (int lifetime = 0; lifetime < 3; ++lifetime)
    {
        // Declared inside the loop, so the device is shut down at the end of each pass and before
        // the checks that follow the loop.
        ScopedDevice device(RecordingInit());
        REQUIRE(device.ok);
        INFO("lifetime " << lifetime);
        CHECK(gfx::getStats()->numTextures == 0);
        const gfx::TextureHandle t = gfx::createTexture2D(4, 4, false, 1, gfx::TextureFormat::RGBA8);
        if (lifetime == 0)
            first = t;
        // The first texture of every lifetime gets the same handle, so handle allocation starts
        // over instead of continuing from the last one.
        CHECK(t == first);
        gfx::touch(7);
        CHECK(gfx::frame() == 1);
        REQUIRE(gfx::getRecordedFrame()->views.size() == 1);
        // The previous pass named this view after its frame. An empty name here shows that view
        // state does not pass from one lifetime to the next.
        CHECK(gfx::getRecordedFrame()->views[0].name.empty());
        gfx::setViewName(7, "left over");
        const float value[4] = {1, 1, 1, 1};
        gfx::setFrameUniform(gfx::createUniform("u_frame", gfx::UniformType::Vec4), value);
        // No destroy: shutdown releases what is left.
    }
    CHECK_FALSE(gfx::isInitialized());
    // Without a device frame() returns 0, a number no real frame carries because counting starts
    // at 1.
    CHECK(gfx::frame() == 0);
}

// Runs a table of faulty calls and counts the error lines of each. Exactly one is expected, so
// neither silence nor a second message from a deeper layer passes.
TEST_CASE("Bad input is refused with one log line and never crashes", "[gfx]")
{
    ScopedDevice device(RecordingInit());
    REQUIRE(device.ok);
    const gfx::ProgramHandle program = ColorProgram();
    const gfx::TextureHandle texture = gfx::createTexture2D(8, 8, false, 1, gfx::TextureFormat::RGBA8);
    const gfx::TextureHandle depth = gfx::createTexture2D(8, 8, false, 1, gfx::TextureFormat::D32F, gfx::GFX_TEXTURE_RT);
    const gfx::UniformHandle color = gfx::createUniform("u_color", gfx::UniformType::Vec4);
    const uint8_t garbage[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const float value[4] = {};
    uint8_t readBack[8 * 8 * 4];
    // A default-constructed handle, which is invalid, used to build a frame buffer over a texture
    // that does not exist.
    const gfx::TextureHandle deadTexture;

    // The closures capture the locals above by reference. They are run in the loop below, while
    // those locals still exist.
    struct Case
    {
        const char* what;
        std::function<void()> call;
    };
    // Several rows sit just past a limit. View 256 follows the last view, 255, and stage 16
    // follows the last of 16. A 4 x 4 region at (6, 6) ends at 10 in a texture of 8. Such a region
    // needs 64 bytes and 63 are given.
    const Case cases[] = {
        {"damaged shader", [&] { CHECK_FALSE(gfx::isValid(gfx::createShader(gfx::copy(garbage, sizeof(garbage))))); }},
        {"null shader memory", [&] { CHECK_FALSE(gfx::isValid(gfx::createShader(nullptr))); }},
        {"program from invalid shaders", [&] { CHECK_FALSE(gfx::isValid(gfx::createProgram(gfx::ShaderHandle{}, gfx::ShaderHandle{900}))); }},
        {"uniform with empty name", [&] { CHECK_FALSE(gfx::isValid(gfx::createUniform("", gfx::UniformType::Vec4))); }},
        {"uniform with a built-in name", [&] { CHECK_FALSE(gfx::isValid(gfx::createUniform("u_model", gfx::UniformType::Mat4))); }},
        {"setUniform on a dead handle", [&] { gfx::setUniform(gfx::UniformHandle{999}, value); }},
        {"view out of range", [&] { gfx::submit(256, program); }},
        // A new frame: the previous case used up this frame's one line about view ranges.
        {"view rect out of range", [&] { gfx::frame(); gfx::setViewRect(1000, 0, 0, 1, 1); }},
        {"texture stage out of range", [&] { gfx::setTexture(16, color, texture); }},
        {"stream out of range", [&] { gfx::setVertexBuffer(4, gfx::VertexBufferHandle{0}); }},
        {"dead vertex buffer", [&] { gfx::setVertexBuffer(0, gfx::VertexBufferHandle{77}); }},
        {"dead index buffer", [&] { gfx::setIndexBuffer(gfx::IndexBufferHandle{77}); }},
        {"dead frame buffer", [&] { gfx::setViewFrameBuffer(0, gfx::FrameBufferHandle{77}); }},
        {"update of a dead texture", [&] { gfx::updateTexture2D(gfx::TextureHandle{77}, 0, 0, 0, 0, 1, 1, gfx::alloc(4)); }},
        {"update outside the texture", [&] { gfx::updateTexture2D(texture, 0, 0, 6, 6, 4, 4, gfx::alloc(64)); }},
        {"update with too little data", [&] { gfx::updateTexture2D(texture, 0, 0, 0, 0, 4, 4, gfx::alloc(63)); }},
        {"update cube on a 2D texture", [&] { gfx::updateTextureCube(texture, 0, 0, 0, 0, 0, 1, 1, gfx::alloc(4)); }},
        {"read back a missing mip", [&] { CHECK(gfx::readTexture(texture, readBack, 3) == UINT32_MAX); }},
        {"read back into nothing", [&] { CHECK(gfx::readTexture(texture, nullptr) == UINT32_MAX); }},
        {"blit between formats", [&] { gfx::blit(0, texture, 0, 0, depth); }},
        {"blit outside", [&] { gfx::blit(0, texture, 9, 0, texture); }},
        {"frame buffer over a dead texture", [&] { CHECK_FALSE(gfx::isValid(gfx::createFrameBuffer(1, &deadTexture))); }},
        {"frame buffer with two depths", [&] { const gfx::TextureHandle two[2] = {depth, depth}; CHECK_FALSE(gfx::isValid(gfx::createFrameBuffer(2, two))); }},
        {"texture of format Unknown", [&] { CHECK_FALSE(gfx::isValid(gfx::createTexture2D(4, 4, false, 1, gfx::TextureFormat::Unknown))); }},
        {"texture of size 0", [&] { CHECK_FALSE(gfx::isValid(gfx::createTexture2D(0, 4, false, 1, gfx::TextureFormat::RGBA8))); }},
        {"vertex buffer without data", [&] { CHECK_FALSE(gfx::isValid(gfx::createVertexBuffer(nullptr, PosColorLayout()))); }},
        {"vertex buffer with an empty layout", [&] { CHECK_FALSE(gfx::isValid(gfx::createVertexBuffer(gfx::alloc(16), gfx::VertexLayout()))); }},
        {"dynamic update past the end", [&] {
             const gfx::DynamicIndexBufferHandle dib = gfx::createDynamicIndexBuffer(3);
             // The buffer holds three indices and cannot grow. Four bytes are two 16-bit indices,
             // which written from position 2 would end at 4. Creating and destroying the buffer
             // must add no line of their own.
             gfx::update(dib, 2, gfx::alloc(4));
             gfx::destroy(dib);
         }},
        {"destroy of a dead handle", [&] { gfx::destroy(gfx::TextureHandle{555}); }},
        {"screenshot of a dead frame buffer", [&] { gfx::requestScreenShot(gfx::FrameBufferHandle{9}, "x"); }},
    };
    for (const Case& c : cases)
    {
        // A new capture for each row, opened before the call, so the count belongs to that row
        // alone.
        LogCapture log;
        c.call();
        INFO(c.what);
        CHECK(log.Count(gfx::LogLevel::Error) == 1);
    }
    gfx::frame();
    gfx::destroy(program);
    gfx::destroy(texture);
    gfx::destroy(depth);
    gfx::destroy(color);
}

// Relies on the earlier tests having shut their devices down, which is why it first requires that
// the layer is not initialised.
TEST_CASE("Calls without a device do nothing and return empty results", "[gfx]")
{
    REQUIRE_FALSE(gfx::isInitialized());
    LogCapture log;
    CHECK_FALSE(gfx::isValid(gfx::createTexture2D(4, 4, false, 1, gfx::TextureFormat::RGBA8)));
    CHECK_FALSE(gfx::isValid(gfx::createUniform("u_x", gfx::UniformType::Vec4)));
    gfx::setState(0);
    gfx::submit(0, gfx::ProgramHandle{});
    gfx::touch(0);
    CHECK(gfx::frame() == 0);
    // The capabilities can still be read without a device, but the limits are 0, so a caller may
    // use the pointer.
    CHECK(gfx::getCaps()->limits.maxViews == 0);
    CHECK(gfx::getRecordedFrame() == nullptr);
    // The two creation calls report an error. The state, submit, touch and frame calls stay
    // silent, as do the two queries.
    CHECK(log.Count(gfx::LogLevel::Error) == 2);
}

// The [!benchmark] tag keeps Catch from running this case unless it is asked for. As the Noop
// device draws nothing, the time measured is that of recording and processing the calls.
TEST_CASE("10,000 small draws on the Noop device: the layer's own cost", "[gfx][!benchmark]")
{
    gfx::Init init;
    init.type = gfx::RendererType::Noop;
    ScopedDevice device(init);
    REQUIRE(device.ok);
    constexpr int kDraws = 10000;
    const gfx::ProgramHandle program = ColorProgram();
    const gfx::UniformHandle color = gfx::createUniform("u_color", gfx::UniformType::Vec4);
    const PosColorVertex vertices[4] = {};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    const gfx::VertexBufferHandle vb = gfx::createVertexBuffer(gfx::copy(vertices, sizeof(vertices)), PosColorLayout());
    const gfx::IndexBufferHandle ib = gfx::createIndexBuffer(gfx::copy(indices, sizeof(indices)));
    float model[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float tint[4] = {1, 0.5f, 0.25f, 1};
    // Catch runs this block many times for one measurement, so it has to leave the device ready
    // for another round. It ends with frame(), which closes the frame it filled.
    BENCHMARK("submit 10,000 draws and frame()")
    {
        for (int i = 0; i < kDraws; ++i)
        {
            // Moves the model along x, so every draw brings a different matrix and the transforms
            // cannot all be one shared value.
            model[12] = float(i);
            // Transform, uniform, buffers and state are set again in every round because a submit
            // with default flags discards them. This is also the pattern an application pays for
            // per object.
            gfx::setTransform(model);
            gfx::setUniform(color, tint);
            gfx::setVertexBuffer(0, vb);
            gfx::setIndexBuffer(ib);
            gfx::setState(gfx::GFX_STATE_WRITE_RGB);
            // The low three bits spread the draws over views 0 to 7, 1250 in each. The depth rises
            // with i, so every view has distinct keys to sort.
            gfx::submit(uint16_t(i & 7), program, uint32_t(i));
        }
        // Returning the value makes Catch keep the result, so the compiler cannot treat the work
        // as unused.
        return gfx::frame();
    };
    gfx::destroy(program);
    gfx::destroy(color);
    gfx::destroy(vb);
    gfx::destroy(ib);
}

// Issues shapes under two states and compares the recorded draws with expected batches. Shapes of
// the same state and kind are merged, so five shapes end up as three draws.
TEST_CASE("The debug-draw encoder batches its shapes per state into the view", "[gfx]")
{
    ScopedDevice device(RecordingInit());
    REQUIRE(device.ok);
    {
        LogCapture log;
        gfx::DebugDrawEncoder early;
        early.begin(12);
        early.moveTo(0, 0, 0);
        early.lineTo(1, 1, 1);
        early.end();
        // begin without ddInit reports one error, and the moveTo, lineTo and end that follow add
        // none.
        CHECK(log.Count(gfx::LogLevel::Error) == 1); // ddInit has not run
    }
    gfx::ddInit();
    gfx::DebugDrawEncoder dd;
    dd.begin(12);
    // Of these three flags the first turns the depth test on. It is off here and on in the second
    // setState, which is why GFX_STATE_DEPTH_TEST_LESS appears in the last two expected states.
    dd.setState(false, false, true);
    dd.setColor(0x80ff0000);
    dd.setWireframe(true);
    const gfx::DdVertex segments[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 1}};
    dd.drawLineList(4, segments);
    // The pair 0, 3 gives one line of two vertices. The pair 1, 9 is dropped because there are
    // just four vertices, but the rest of the list is still drawn.
    const uint16_t indices[4] = {0, 3, 1, 9}; // the second pair names a missing vertex
    dd.drawLineList(4, segments, 4, indices);
    dd.drawCircle({0, 0, 1}, {0, 0, 0}, 1.0f);
    // The changed state ends the first batch: what was drawn so far becomes one draw and the
    // shapes below go into new ones.
    dd.setState(true, false, true);
    // The level of detail sets how many steps a round shape gets: 6 at level 3, against 48 for the
    // circle drawn above before any level was set.
    dd.setLod(3);
    dd.drawCone({0, 0, 0}, {0, 0, 2}, 0.5f);
    dd.setWireframe(false);
    dd.drawCircle({0, 1, 0}, {0, 0, 0}, 2.0f);
    dd.end();
    gfx::frame();

    const gfx::RecordedView* view = FindView(*gfx::getRecordedFrame(), 12);
    REQUIRE(view != nullptr);
    struct Expect
    {
        uint64_t state;
        uint32_t vertices;
    };
    const uint64_t base = gfx::GFX_STATE_WRITE_RGB | gfx::GFX_STATE_WRITE_A | gfx::GFX_STATE_BLEND_ALPHA | gfx::GFX_STATE_MSAA;
    // The first batch has 4 vertices from the list, 2 from the indexed list and 48 x 2 from the
    // circle, 102 in all. In the second state the filled circle gives 6 triangles, 18 vertices,
    // and the wireframe cone 24 line vertices. The filled batch comes first although the cone was
    // issued earlier.
    const Expect expects[] = {
        {base | gfx::GFX_STATE_PT_LINES, 4 + 2 + 48 * 2},
        {base | gfx::GFX_STATE_DEPTH_TEST_LESS | gfx::GFX_STATE_CULL_CCW, 6 * 3},
        {base | gfx::GFX_STATE_DEPTH_TEST_LESS | gfx::GFX_STATE_PT_LINES, 6 * 4},
    };
    REQUIRE(view->draws.size() == 3);
    for (size_t i = 0; i < 3; ++i)
    {
        INFO("draw " << i);
        CHECK(view->draws[i].drawn);
        CHECK(view->draws[i].state == expects[i].state);
        CHECK(view->draws[i].numVertices == expects[i].vertices);
        // All batches use the same program, so they differ in state and vertices alone.
        CHECK(view->draws[i].program == view->draws[0].program);
    }
    // Runs while the device still exists, since the guard shuts the device down at the end of the
    // scope.
    gfx::ddShutdown();
}

// Asks for eight lines in a frame with room for eleven vertices and checks that the result is cut
// at a whole line.
TEST_CASE("The debug-draw encoder draws what fits in the frame's transient memory", "[gfx]")
{
    gfx::Init init = RecordingInit();
    init.limits.transientVbSize = 16 * 11; // eleven vertices of position and colour
    ScopedDevice device(init);
    REQUIRE(device.ok);
    gfx::ddInit();
    LogCapture log;
    gfx::DebugDrawEncoder dd;
    dd.begin(4);
    for (int i = 0; i < 8; ++i)
    {
        dd.moveTo(float(i), 0, 0);
        dd.lineTo(float(i), 1, 0);
    }
    // The vertices gathered since begin are 8 x 2 = 16, or 256 bytes, against the 176 available.
    // Eleven would fit, but the eleventh would be half a line, so ten are drawn and one warning is
    // logged.
    dd.end();
    gfx::frame();
    const gfx::RecordedView* view = FindView(*gfx::getRecordedFrame(), 4);
    REQUIRE(view != nullptr);
    REQUIRE(view->draws.size() == 1);
    CHECK(view->draws[0].numVertices == 10); // five whole segments
    CHECK(log.Count(gfx::LogLevel::Warning) == 1);
    gfx::ddShutdown();
}

// Draws from two transient allocations and one static buffer, then decodes the recorded bytes.
// This shows which part of the memory belongs to which draw and at what moment it is read.
TEST_CASE("The Recording device keeps the bytes of each transient draw's vertices", "[gfx]")
{
    ScopedDevice device(RecordingInit());
    REQUIRE(device.ok);
    LogCapture log;
    const gfx::ProgramHandle program = ColorProgram();
    const gfx::VertexLayout layout = PosColorLayout();
    // The values differ from those in the transient arrays, so bytes taken from the wrong source
    // would be noticed.
    const PosColorVertex statics[3] = {{9, 9, 9, 0x11111111}, {9, 9, 9, 0x22222222}, {9, 9, 9, 0x33333333}};
    const gfx::VertexBufferHandle vb = gfx::createVertexBuffer(gfx::copy(statics, sizeof(statics)), layout);

    // Two allocations in one frame: the second starts past the first in transient memory,
    // and the second draw takes only a range of its buffer.
    PosColorVertex first[2] = {{1, 2, 3, 0xff0000ffu}, {4, 5, 6, 0xff00ff00u}};
    PosColorVertex second[4] = {{7, 8, 9, 0x01020304u}, {10, 11, 12, 0x05060708u}, {13, 14, 15, 0x090a0b0cu}, {16, 17, 18, 0x0d0e0f10u}};
    gfx::TransientVertexBuffer tvbA, tvbB;
    REQUIRE(gfx::allocTransientVertexBuffer(&tvbA, 2, layout));
    std::memcpy(tvbA.data, first, sizeof(first));
    REQUIRE(gfx::allocTransientVertexBuffer(&tvbB, 4, layout));
    std::memcpy(tvbB.data, second, sizeof(second));
    gfx::setVertexBuffer(0, &tvbA);
    gfx::submit(3, program);
    // Start 1 and count 2 select the middle vertices of four, those with x = 10 and x = 13. The
    // record must begin at the range and not at the start of the buffer.
    gfx::setVertexBuffer(0, &tvbB, 1, 2);
    gfx::submit(3, program);
    gfx::setVertexBuffer(0, vb);
    gfx::submit(3, program);
    // Overwriting transient memory after the submit is what the frame draws, as on a GPU.
    first[1].abgr = 0xffffffffu;
    // The submit using this memory is already made, but the bytes are read when frame() runs. The
    // second vertex therefore has to show 0xffffffff and not 0xff00ff00.
    std::memcpy(tvbA.data, first, sizeof(first));
    gfx::frame();

    const gfx::RecordedView* view = FindView(*gfx::getRecordedFrame(), 3);
    REQUIRE(view != nullptr);
    REQUIRE(view->draws.size() == 3);
    // Copies the bytes into real vertices instead of casting the pointer, which avoids reading the
    // byte array through another type. A trailing part smaller than one vertex would be left out.
    const auto decode = [](const gfx::RecordedDraw& draw) {
        std::vector<PosColorVertex> out(draw.transientVertexBytes.size() / sizeof(PosColorVertex));
        std::memcpy(out.data(), draw.transientVertexBytes.data(), out.size() * sizeof(PosColorVertex));
        return out;
    };
    const std::vector<PosColorVertex> a = decode(view->draws[0]);
    REQUIRE(a.size() == 2);
    CHECK(view->draws[0].vertexStride == sizeof(PosColorVertex));
    CHECK((a[0].x == 1 && a[0].y == 2 && a[0].z == 3 && a[0].abgr == 0xff0000ffu));
    CHECK((a[1].x == 4 && a[1].abgr == 0xffffffffu));
    const std::vector<PosColorVertex> b = decode(view->draws[1]);
    REQUIRE(b.size() == 2);
    CHECK((b[0].x == 10 && b[0].abgr == 0x05060708u));
    CHECK((b[1].x == 13 && b[1].z == 15 && b[1].abgr == 0x090a0b0cu));
    // A static buffer's vertices live with the buffer: only the stride is kept.
    CHECK(view->draws[2].transientVertexBytes.empty());
    CHECK(view->draws[2].vertexStride == sizeof(PosColorVertex));
    CHECK(view->draws[2].numVertices == 3);
    CHECK(log.Empty());

    // The next frame keeps nothing of the last one's memory.
    gfx::touch(3);
    gfx::frame();
    view = FindView(*gfx::getRecordedFrame(), 3);
    REQUIRE(view != nullptr);
    CHECK(view->draws.empty());
    gfx::destroy(vb);
    gfx::destroy(program);
}

// Writes two rows of user text once, then runs frames under different debug flags on the same
// device and compares the recorded lines. The overlay may cover rows in a frame but must not
// change the stored text.
TEST_CASE("Statistics and profiler lines go over the top rows of the debug text", "[gfx]")
{
    gfx::Init init = RecordingInit();
    // 640 pixels for 80 columns make 8 pixels per character, enough width for the longer overlay
    // lines.
    init.resolution.width = 640; // 80 columns
    init.resolution.height = 160;
    ScopedDevice device(init);
    REQUIRE(device.ok);
    const gfx::ProgramHandle program = ColorProgram();
    gfx::setViewName(4, "shadows");
    gfx::dbgTextPrintf(0, 0, 0x0f, "user row 0");
    gfx::dbgTextPrintf(0, 9, 0x0f, "user row 9");

    struct Case
    {
        const char* what;
        uint32_t flags;
        // Just the start of a line is compared, because the rest holds figures that vary from run
        // to run.
        std::vector<std::string> prefixes; // of the recorded lines, in order
    };
    // The statistics fill the top three rows, so "user row 0" is covered while "user row 9" stays
    // visible. The order matters: a statistics case shows the draws of the frame before, so it
    // cannot come first.
    const Case cases[] = {
        {"text only", gfx::GFX_DEBUG_TEXT, {"user row 0", "user row 9"}},
        {"statistics without text", gfx::GFX_DEBUG_STATS, {"gfx Noop | frame ", "draws ", "textures "}},
        {"statistics over the text", gfx::GFX_DEBUG_STATS | gfx::GFX_DEBUG_TEXT,
         {"gfx Noop | frame ", "draws ", "textures ", "user row 9"}},
        {"profiler lines per view", gfx::GFX_DEBUG_PROFILER, {"view   4 shadows", "view   7 "}},
        {"nothing", gfx::GFX_DEBUG_NONE, {}},
    };
    for (const Case& c : cases)
    {
        INFO(c.what);
        gfx::setDebug(c.flags);
        // The same two draws and one touched view in every case. This gives view 4 two draws and
        // view 7 none, and leaves the next case a previous frame with a known count.
        gfx::submit(4, program);
        gfx::submit(4, program);
        gfx::touch(7);
        gfx::frame();
        const std::vector<std::string>& lines = gfx::getRecordedFrame()->debugText;
        // Has to stop the test on a mismatch, since the loop indexes both lists with the same
        // counter.
        REQUIRE(lines.size() == c.prefixes.size());
        // rfind with position 0 can match just at the start, so this tests for a prefix.
        for (size_t i = 0; i < lines.size(); ++i)
            CHECK(lines[i].rfind(c.prefixes[i], 0) == 0);
        if (c.flags == gfx::GFX_DEBUG_PROFILER)
        {
            // The profiler lines count this frame's own draws, two in view 4 and none in view 7,
            // unlike the statistics line.
            CHECK(lines[0].find("draws 2") != std::string::npos);
            CHECK(lines[1].find("draws 0") != std::string::npos);
        }
        if (c.flags & gfx::GFX_DEBUG_STATS)
        {
            // The figures of the frame before, which drew two.
            CHECK(lines[1].rfind("draws 2 |", 0) == 0);
        }
    }
    // The user's text itself is untouched by the overlay.
    gfx::setDebug(gfx::GFX_DEBUG_TEXT);
    gfx::frame();
    CHECK(gfx::getRecordedFrame()->debugText == std::vector<std::string>{"user row 0", "user row 9"});
}

// One scissor is set and two submits follow. The first has to carry it and the second has to show
// zeros, the record of a draw without one.
TEST_CASE("A draw's scissor is in the record", "[gfx]")
{
    ScopedDevice device(RecordingInit());
    REQUIRE(device.ok);
    const gfx::ProgramHandle program = ColorProgram();
    gfx::setScissor(3, 4, 20, 10);
    gfx::submit(2, program);
    gfx::submit(2, program);
    gfx::frame();
    const gfx::RecordedView* view = FindView(*gfx::getRecordedFrame(), 2);
    REQUIRE(view);
    REQUIRE(view->draws.size() == 2);
    // The scissor is a plain array of x, y, width, height. Copying it into a vector lets all four
    // values be compared at once.
    CHECK(std::vector<uint16_t>(view->draws[0].scissor, view->draws[0].scissor + 4) == std::vector<uint16_t>{3, 4, 20, 10});
    // The scissor belongs to one submit.
    CHECK(std::vector<uint16_t>(view->draws[1].scissor, view->draws[1].scissor + 4) == std::vector<uint16_t>{0, 0, 0, 0});
}

namespace
{
// Holds what the handler was last told, plus the number of calls. File and message are copied into
// strings, so they stay readable after the handler has returned.
struct AssertRecord
{
    int calls = 0;
    std::string file;
    uint32_t line = 0;
    std::string message;
};
// Global because the handler is a plain function without a user pointer. A test has to reset it
// before use, or it sees the calls of an earlier one.
AssertRecord g_asserts;

// Formats the message while the argument list is still valid and stores it with the place of the
// failure. vsnprintf cuts the text to the buffer and ends it with a zero, so messages over 255
// characters are shortened.
bool RecordAssert(const gfx::Location& location, uint32_t, const char* format, va_list args)
{
    ++g_asserts.calls;
    g_asserts.file = location.filePath;
    g_asserts.line = location.line;
    char buffer[256];
    vsnprintf(buffer, sizeof(buffer), format, args);
    g_asserts.message = buffer;
    return false;
}
} // namespace

// Catch runs the body once per section, so each gets its own device. The handler set in the second
// section cannot affect the first.
TEST_CASE("A broken contract goes to the assertion handler, else to the log", "[gfx]")
{
    ScopedDevice device(RecordingInit());
    REQUIRE(device.ok);
    SECTION("no handler: one error line")
    {
        LogCapture log;
        const gfx::TextureHandle texture = gfx::createTexture2D(2, 2, false, 1, gfx::TextureFormat::RGBA8);
        gfx::destroy(texture);
        gfx::destroy(texture);
        // Both destroy calls come before any frame(), so the second one meets a handle that is
        // already waiting for release. The text is matched as well, so another error would not
        // pass.
        CHECK(log.Count(gfx::LogLevel::Error, "destroyed twice") == 1);
    }
    SECTION("a handler gets place and message instead")
    {
        g_asserts = AssertRecord{};
        // From here on a broken contract goes to RecordAssert, and the log has to stay empty.
        gfx::setAssertHandler(&RecordAssert);
        LogCapture log;
        const gfx::UniformHandle uniform = gfx::createUniform("u_once", gfx::UniformType::Vec4);
        gfx::destroy(uniform);
        gfx::destroy(uniform);
        // Taken out before the checks, so nothing that follows, in this test or a later one, still
        // reports to this handler.
        gfx::setAssertHandler(nullptr);
        CHECK(log.Empty());
        CHECK(g_asserts.calls == 1);
        // The reported place is in the layer's source, where the contract is checked, and not the
        // line of the test that broke it.
        CHECK(g_asserts.file.find("Context.cpp") != std::string::npos);
        CHECK(g_asserts.line > 0);
        // The index is taken from the handle itself, so the test does not depend on which slot the
        // uniform was given.
        CHECK(g_asserts.message == "destroy(uniform): handle " + std::to_string(uniform.idx) + " destroyed more often than created");
    }
}

// Calls the view functions with ids 256 to 299 in two frames. The log must hold one line per
// frame, and view 255, the last valid one, must come through unchanged.
TEST_CASE("gfx Recording: calls naming views past 255 are dropped with one log line per frame", "[gfx]")
{
    ScopedDevice device(RecordingInit());
    REQUIRE(device.ok);
    const gfx::ProgramHandle program = ColorProgram();
    const gfx::TextureHandle a = gfx::createTexture2D(4, 4, false, 1, gfx::TextureFormat::RGBA8);
    const gfx::TextureHandle b = gfx::createTexture2D(4, 4, false, 1, gfx::TextureFormat::RGBA8);
    const gfx::UniformHandle color = gfx::createUniform("u_color", gfx::UniformFreq::View, gfx::UniformType::Vec4);
    const float value[4] = {1, 2, 3, 4};
    // Name and rectangle are set once and have to last through both frames. Dropped calls that
    // landed on a neighbouring view would overwrite them.
    gfx::setViewName(255, "kept");
    gfx::setViewRect(255, 0, 0, 7, 7);
    gfx::touch(255);
    for (int frame = 0; frame < 2; ++frame)
    {
        LogCapture log;
        for (uint32_t view = 256; view < 300; ++view)
        {
            // The type holds values above 255, so 256 arrives as 256 and does not wrap to view 0.
            // The logged message confirms it.
            const gfx::ViewId id = gfx::ViewId(view);
            gfx::setViewName(id, "dropped");
            gfx::setViewRect(id, 0, 0, 1, 1);
            gfx::setViewClear(id, gfx::GFX_CLEAR_COLOR, 0xff0000ff);
            gfx::setViewFrameBuffer(id, gfx::FrameBufferHandle{});
            gfx::setViewTransform(id, nullptr, nullptr);
            gfx::setViewUniform(id, color, value);
            gfx::touch(id);
            gfx::blit(id, a, 0, 0, b);
            gfx::submit(id, program);
        }
        CHECK(log.Count(gfx::LogLevel::Error) == 1);
        // 44 ids with nine calls each make 396 refused calls, but just the first is reported, so
        // the message names view 256. The second frame reports again, which shows that the limit
        // is per frame.
        CHECK(log.Count(gfx::LogLevel::Error, "view 256 out of range") == 1);
        gfx::touch(255);
        gfx::frame();
        const gfx::RecordedFrame* recorded = gfx::getRecordedFrame();
        REQUIRE(recorded);
        // View 255 is touched in each frame and none of the refused touches, blits or submits may
        // create another view.
        REQUIRE(recorded->views.size() == 1);
        CHECK(recorded->views[0].id == 255);
        CHECK(recorded->views[0].name == "kept");
        // Index 2 is the width. 7 is the value set before the loop; the refused calls tried to set
        // 1.
        CHECK(recorded->views[0].rect[2] == 7);
        CHECK(recorded->views[0].draws.empty());
        CHECK(recorded->views[0].clearFlags == gfx::GFX_CLEAR_NONE);
    }
    gfx::destroy(color);
    gfx::destroy(a);
    gfx::destroy(b);
    gfx::destroy(program);
}

// Makes one valid and one refused update in the same frame and checks that the record holds the
// valid one, with its own copy of the data.
TEST_CASE("Texture updates of a frame are kept with their region and bytes", "[gfx]")
{
    ScopedDevice device(RecordingInit());
    REQUIRE(device.ok);
    const gfx::TextureHandle texture = gfx::createTexture2D(8, 4, false, 2, gfx::TextureFormat::RGBA8, 0);
    REQUIRE(gfx::isValid(texture));
    const uint8_t bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // Layer 1, mip 0, position (2, 1), size 2 x 2. At four bytes a texel that is exactly the 16
    // bytes given. The refused update below starts at x = 7 and would end at 9 in a texture 8
    // wide.
    gfx::updateTexture2D(texture, 1, 0, 2, 1, 2, 2, gfx::copy(bytes, sizeof(bytes)));
    // A region outside the texture is refused and not kept.
    gfx::updateTexture2D(texture, 0, 0, 7, 0, 2, 1, gfx::copy(bytes, 8));
    gfx::frame();
    const gfx::RecordedFrame* frame = gfx::getRecordedFrame();
    REQUIRE(frame != nullptr);
    REQUIRE(frame->textureUpdates.size() == 1);
    const gfx::RecordedTextureUpdate& u = frame->textureUpdates[0];
    CHECK(u.texture.idx == texture.idx);
    CHECK(int(u.layer) == 1);
    CHECK(int(u.mip) == 0);
    // The four numbers are all checked, with x and y chosen different so that swapping them would
    // be noticed.
    CHECK((int(u.x) == 2 && int(u.y) == 1 && int(u.width) == 2 && int(u.height) == 2));
    CHECK(u.bytes == std::vector<uint8_t>(bytes, bytes + 16));

    // The next frame starts with no updates.
    gfx::frame();
    CHECK(gfx::getRecordedFrame()->textureUpdates.empty());
    gfx::destroy(texture);
}

// Fills two instance buffers, draws one whole and a range of the other, then draws without any.
// The recorded bytes have to match just the records each draw was given.
TEST_CASE("The Recording device keeps the instance bytes each draw reads from frame memory", "[gfx]")
{
    ScopedDevice device(RecordingInit());
    REQUIRE(device.ok);
    LogCapture log;
    const gfx::ProgramHandle program = ColorProgram();
    struct Record
    {
        float values[4];
    };
    // Both come from the same frame memory, so the second starts after the first. A record read
    // from the start of that memory would show 1, 2, 3, 4 in the wrong draw.
    gfx::InstanceDataBuffer a, b;
    REQUIRE(gfx::allocInstanceDataBuffer(&a, 2, sizeof(Record)));
    REQUIRE(gfx::allocInstanceDataBuffer(&b, 3, sizeof(Record)));
    const Record first[2] = {{{1, 2, 3, 4}}, {{5, 6, 7, 8}}};
    // The row of nines is outside the range drawn below, so its appearance in the record would
    // reveal a start that was ignored.
    const Record second[3] = {{{9, 9, 9, 9}}, {{10, 11, 12, 13}}, {{14, 15, 16, 17}}};
    std::memcpy(a.data, first, sizeof(first));
    std::memcpy(b.data, second, sizeof(second));
    gfx::setInstanceDataBuffer(&a);
    gfx::submit(3, program);
    // A range of the second buffer: its records 1 and 2.
    gfx::setInstanceDataBuffer(&b, 1, 2);
    gfx::submit(3, program);
    // No instance buffer is set again. The last one was discarded by the submit before, so this
    // draw has to record one instance and no bytes.
    gfx::submit(3, program);
    gfx::frame();

    const gfx::RecordedView* view = FindView(*gfx::getRecordedFrame(), 3);
    REQUIRE(view != nullptr);
    REQUIRE(view->draws.size() == 3);
    const auto decode = [](const gfx::RecordedDraw& draw) {
        std::vector<float> out(draw.instanceBytes.size() / sizeof(float));
        std::memcpy(out.data(), draw.instanceBytes.data(), out.size() * sizeof(float));
        return out;
    };
    CHECK(view->draws[0].numInstances == 2);
    CHECK(decode(view->draws[0]) == std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8});
    CHECK(view->draws[1].numInstances == 2);
    // The stride is sizeof(Record), 16 bytes, which a reader needs to split the bytes into
    // records.
    CHECK(view->draws[1].instanceStride == sizeof(Record));
    CHECK(decode(view->draws[1]) == std::vector<float>{10, 11, 12, 13, 14, 15, 16, 17});
    // Without instance data nothing is kept.
    CHECK(view->draws[2].numInstances == 1);
    CHECK(view->draws[2].instanceBytes.empty());
    CHECK(log.Empty());
    gfx::destroy(program);
}

// Uses a dynamic vertex buffer as the source of instances, changes it between two submits of the
// same frame, and checks which contents each draw records.
TEST_CASE("The Recording device keeps the instance bytes each draw reads from a dynamic vertex buffer", "[gfx]")
{
    ScopedDevice device(RecordingInit());
    REQUIRE(device.ok);
    LogCapture log;
    const gfx::ProgramHandle program = ColorProgram();
    gfx::VertexLayout layout;
    // One attribute of four floats, so a record is 16 bytes and the twelve floats below make three
    // records.
    layout.begin().add(gfx::Attrib::TexCoord7, 4, gfx::AttribType::Float).end();
    // Room for two records, grown by the update to three.
    const gfx::DynamicVertexBufferHandle buffer = gfx::createDynamicVertexBuffer(2, layout, gfx::GFX_BUFFER_ALLOW_RESIZE);
    REQUIRE(gfx::isValid(buffer));
    const float records[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // 48 bytes go into a buffer with room for 32. GFX_BUFFER_ALLOW_RESIZE lets it grow, and the
    // handle stays the same, so later calls go on using it.
    gfx::update(buffer, 0, gfx::copy(records, sizeof(records)));
    gfx::setInstanceDataBuffer(buffer, 0, 3);
    gfx::submit(3, program);
    // Records 1 and 2 only, after record 2 is rewritten.
    const float last[4] = {-1, -2, -3, -4};
    // The offset counts records, not bytes: 2 means the third record, the floats 9 to 12.
    gfx::update(buffer, 2, gfx::copy(last, sizeof(last)));
    gfx::setInstanceDataBuffer(buffer, 1, 2);
    gfx::submit(3, program);
    gfx::frame();

    const gfx::RecordedView* view = FindView(*gfx::getRecordedFrame(), 3);
    REQUIRE(view != nullptr);
    REQUIRE(view->draws.size() == 2);
    const auto decode = [](const gfx::RecordedDraw& draw) {
        std::vector<float> out(draw.instanceBytes.size() / sizeof(float));
        std::memcpy(out.data(), draw.instanceBytes.data(), out.size() * sizeof(float));
        return out;
    };
    // Updates take effect when made, so both draws see the buffer as the frame left it.
    CHECK(view->draws[0].numInstances == 3);
    // The first draw was submitted before the rewrite and still shows -1 to -4 as its last record.
    // Contents that differ between two draws of a frame need two buffers or frame memory.
    CHECK(decode(view->draws[0]) == std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, -1, -2, -3, -4});
    // The start is reported as 1, while the recorded bytes already begin at record 1. A reader
    // must not skip the start a second time.
    CHECK(view->draws[1].instanceStart == 1);
    CHECK(decode(view->draws[1]) == std::vector<float>{5, 6, 7, 8, -1, -2, -3, -4});
    CHECK(log.Count(gfx::LogLevel::Error) == 0);
    gfx::destroy(buffer);
    gfx::destroy(program);
}
