// The main view and render data on the Recording device: render size, re-creation, letterbox,
// the Noop rectangle, the fallbacks without scene or camera, the target table, SSAO sizes and
// shared shadow objects; Graphics blits; the blit benchmark.

#include "render/RenderSystemTestSupport.h"

#include "render/DefaultRenderAssets.h"
#include "render/RenderPreset.h"
#include "render/RenderSettings.h"
#include "scene/Scene.h"
#include "scene/SceneManager.h"

#include <cstring>

namespace render_system_tests
{
namespace
{
// Returns the first view of that name, or null when the frame has none. The pointer leads into the
// frame's own list, so it must not be used after the frame is gone.
const gfx::RecordedView* FindView(const gfx::RecordedFrame& frame, std::string_view name)
{
    for (const gfx::RecordedView& view : frame.views)
        if (view.name == name)
            return &view;
    return nullptr;
}

// Five floats without padding, 20 bytes in all. The layout must match the vertices written by the
// blit byte for byte, because recorded bytes are copied straight into it.
struct QuadVertex
{
    float x, y, z, u, v;
};

// Rebuilds typed vertices from the raw transient bytes of a draw. For a quad that is 4 * 20 = 80
// bytes.
std::vector<QuadVertex> Vertices(const gfx::RecordedDraw& draw)
{
    std::vector<QuadVertex> vertices(draw.numVertices);
    // Stride and total size are checked with REQUIRE before the copy. A mismatch ends the test
    // here instead of writing past the vector or shifting the fields.
    REQUIRE(draw.vertexStride == sizeof(QuadVertex));
    REQUIRE(draw.transientVertexBytes.size() == vertices.size() * sizeof(QuadVertex));
    std::memcpy(vertices.data(), draw.transientVertexBytes.data(), draw.transientVertexBytes.size());
    return vertices;
}

// Gives the values recorded for a uniform, or an empty vector when the draw did not set it. A
// missing uniform thus fails a comparison with the expected values and needs no check of its own.
std::vector<float> UniformValue(const gfx::RecordedDraw& draw, std::string_view name)
{
    for (const gfx::RecordedUniform& u : draw.uniforms)
        if (u.name == name)
            return u.values;
    return {};
}
} // namespace

TEST_CASE("Render: DrawMain's render size follows the scale, the preset and the fixed resolution", "[render]")
{
    RenderRun run("render-size");
    // Start and everything after it need the device, so the test stops here if it could not be
    // initialised.
    REQUIRE(run.deviceOk);
    run.Start();
    Render& render = *run.render;
    RenderSettings& settings = *render.renderSettings;
    auto preset = std::make_shared<RenderPreset>();
    preset->resolutionScale = 0.25f;
    struct Row
    {
        const char* what;
        float scale;
        std::shared_ptr<RenderPreset> preset;
        bool fixed;
        qx::Vector2Int size;
    };
    // The order of precedence is fixed resolution, preset, then the settings' own scale. From 200
    // x 100, a scale of 0.5 gives 100 x 50 and the preset's 0.25 gives 50 x 25. A scale of 0.001
    // would give 0.2 x 0.1, which is raised to 1 x 1. Zero and negative scales count as full size.
    const Row rows[] = {
        {"scale 1", 1.0f, nullptr, false, {200, 100}},
        {"scale 0 renders at full size", 0.0f, nullptr, false, {200, 100}},
        {"negative scale renders at full size", -1.0f, nullptr, false, {200, 100}},
        {"scale 0.5", 0.5f, nullptr, false, {100, 50}},
        {"the preset's scale wins", 0.5f, preset, false, {50, 25}},
        {"the fixed resolution wins over both", 0.5f, preset, true, {64, 48}},
        {"a scale that rounds to nothing keeps one texel", 0.001f, nullptr, false, {1, 1}},
    };
    render.windowSizeInPixels = qx::Vector2Int(200, 100);
    render.windowSize = qx::Vector2Int(200, 100);
    // The fixed size is set for all rows but takes effect only where the row turns
    // fixGameResolution on, so the other rows also show that it is ignored while off.
    settings.fixedGameResolution = qx::Vector2Int(64, 48);
    for (const Row& row : rows)
    {
        INFO(row.what);
        settings.resolutionScale = row.scale;
        settings.preset = row.preset;
        settings.fixGameResolution = row.fixed;
        // The size is worked out during DrawMain, which must run between BeginFrame and
        // SubmitFrame. The settings of the row are therefore written before this point.
        render.BeginFrame();
        render.DrawMain();
        render.SubmitFrame();
        CHECK(render.m_renderData.gBuffer.size == row.size);
        // The full-resolution size follows the window in every row, whatever the scale or the
        // fixed resolution does to the render size.
        CHECK(render.m_renderData.gBuffer.fullResSize == qx::Vector2Int(200, 100));
        CHECK(render.m_renderData.IsValid());
        // The size is read back from the device's texture too, because the size field alone would
        // not show that the targets were really made that large.
        const gfx::RecordedTexture* albedo = gfx::getRecordedTexture(render.m_renderData.gBuffer.albedoTexture);
        REQUIRE(albedo);
        CHECK(albedo->width == row.size.x);
        CHECK(albedo->height == row.size.y);
    }
}

TEST_CASE("Render: DrawMain re-creates the main render data only when an input changed", "[render]")
{
    RenderRun run("recreate");
    REQUIRE(run.deviceOk);
    run.Start();
    Render& render = *run.render;
    RenderSettings& settings = *render.renderSettings;
    render.windowSizeInPixels = qx::Vector2Int(64, 32);
    // This first frame builds the render data for the 64 x 32 window. Without it the row "nothing
    // changed" would see the re-creation caused by the new window size.
    render.BeginFrame();
    render.DrawMain();
    render.SubmitFrame();

    // One step of a sequence: a change to make and whether it must lead to new targets.
    struct Row
    {
        const char* what;
        std::function<void()> change;
        bool recreated;
    };
    // The changes pile up, so the order of the rows matters. The row that sets the preset's scale
    // to 0.5 needs the preset made by the row before it, and the last row repeats "nothing" after
    // all the others to show that the state has settled.
    const Row rows[] = {
        {"nothing changed", [] {}, false},
        {"ssaoDownsample", [&] { settings.ssaoDownsample = 2; }, true},
        {"msaa", [&] { settings.msaa = MsaaType::x4; }, true},
        {"vsync", [&] { settings.vsync = true; }, true},
        {"maxAnisotropy", [&] { settings.maxAnisotropy = !settings.maxAnisotropy; }, true},
        {"backBufferFormat", [&] { settings.backBufferFormat = BackBufferFormat::Rgba16f; }, true},
        {"the window's pixel size", [&] { render.windowSizeInPixels = qx::Vector2Int(80, 40); }, true},
        {"a preset scale that keeps the size", [&] { settings.preset = std::make_shared<RenderPreset>(); }, false},
        {"a preset scale that changes it", [&] { settings.preset->resolutionScale = 0.5f; }, true},
        {"nothing again", [] {}, false},
    };
    for (const Row& row : rows)
    {
        INFO(row.what);
        // The handle is copied before the change, since DrawMain may replace the one in the render
        // data.
        const gfx::FrameBufferHandle before = render.m_renderData.gBuffer.buffer;
        row.change();
        render.BeginFrame();
        render.DrawMain();
        // Destruction waits for the frame's end, so a new frame buffer has a new handle here.
        CHECK((render.m_renderData.gBuffer.buffer != before) == row.recreated);
        // The frame is submitted after the comparison. Once it ends, the old frame buffer is
        // destroyed and its handle could be given out again.
        render.SubmitFrame();
    }
    const Render::RenderData& data = render.m_renderData;
    CHECK(data.resetFlags == render.bgfxResetFlags);
    CHECK(data.backBufferFormat == BackBufferFormat::Rgba16f);
    // The final state joins several rows: the 80 x 40 window at scale 0.5 gives 40 x 20, and a
    // downsample of 2 shifts that right by two bits to 10 x 5 for the ambient occlusion.
    CHECK(data.gBuffer.size == qx::Vector2Int(40, 20));
    CHECK(data.gBuffer.aoSize == qx::Vector2Int(10, 5));
    const gfx::RecordedTexture* albedo = gfx::getRecordedTexture(data.gBuffer.albedoTexture);
    REQUIRE(albedo);
    CHECK(albedo->format == gfx::TextureFormat::RGBA16F);
    CHECK(albedo->samples == 4);
}

TEST_CASE("Render: the game image is letterboxed in the game-view window", "[render]")
{
    struct Row
    {
        const char* what;
        qx::Vector2Int renderSize;
        float x, y, width, height;
        qx::Vector2Int min, max;
    };
    // For 1600 x 900 in a 100 x 100 window at 10, 20 the height is 100 * 900 / 1600 = 56.25 and
    // the margin (100 - 56.25) / 2 = 21.875. The top 41.875 is cut to 41, and the bottom is 41 +
    // 56 = 97. Cutting the exact bottom of 98.125 would give 98, so max follows from min and the
    // cut size.
    const Row rows[] = {
        {"16:9 in a square: full width, centred vertically", {1600, 900}, 10, 20, 100, 100, {10, 41}, {110, 97}},
        {"9:16 in a square: full height, centred horizontally", {900, 1600}, 0, 0, 100, 100, {21, 0}, {77, 100}},
        {"the same aspect fills it", {200, 100}, 5, 5, 200, 100, {5, 5}, {205, 105}},
    };
    for (const Row& row : rows)
    {
        INFO(row.what);
        qx::Vector2Int min, max;
        Render::ComputeLetterbox(row.renderSize, row.x, row.y, row.width, row.height, min, max);
        CHECK(min == row.min);
        CHECK(max == row.max);
    }
}

TEST_CASE("Render: on the Noop renderer DrawMain draws nothing and the game rectangle is 100 x 100", "[render]")
{
    RenderRun run("noop-rect");
    REQUIRE(run.deviceOk);
    run.Start();
    Render& render = *run.render;
    FakeEditor editor;
    // The window is deliberately not 100 x 100, so the rectangle checked below cannot have been
    // taken from it.
    render.windowSize = qx::Vector2Int(300, 200);
    render.windowSizeInPixels = qx::Vector2Int(300, 200);
    // Set to true before the frame, so the false below is not merely the initial value.
    render.isGameViewHovered = true;
    render.BeginFrame();
    render.DrawMain();
    render.SubmitFrame();
    CHECK(render.gameViewMin == qx::Vector2Int(0, 0));
    CHECK(render.gameViewMax == qx::Vector2Int(100, 100));
    CHECK_FALSE(render.IsGameViewHovered());
    // Graphics has to report the same rectangle as the render: the size is max minus min, and the
    // position is min.
    CHECK(Graphics::GetGameViewSize() == qx::Vector2Int(100, 100));
    CHECK(Graphics::GetGameViewPos() == qx::Vector2Int(0, 0));
    // The fake editor counts its overlay calls. Skipping the drawing includes skipping the
    // editor's overlays.
    CHECK(editor.overlays == 0);
    const gfx::RecordedFrame* frame = gfx::getRecordedFrame();
    REQUIRE(frame);
    CHECK(FindView(*frame, "DrawSceneToTexture_Geometry") == nullptr);
}

TEST_CASE("Render: without a scene or a camera DrawMain says so and still runs", "[render]")
{
    RenderRun run("no-scene");
    REQUIRE(run.deviceOk);
    run.Start();
    Render& render = *run.render;
    {
        // The text drawn in the frame is collected by an object that lives for this block only, so
        // the second frame below starts with an empty list.
        TextLines text;
        render.BeginFrame();
        render.DrawMain();
        render.SubmitFrame();
        CHECK(text.lines == std::vector<std::string>{"NO SCENE", "NO CAMERA"});
    }
    SceneManager sceneManager;
    SceneManager::LoadSceneParams params;
    // An empty scene is enough: it removes the first message and leaves the one about the camera.
    params.scene = std::make_shared<Scene>();
    sceneManager.LoadScene(params);
    // The scene is checked as the current one after LoadScene and an Update, so the two calls
    // belong together here.
    sceneManager.Update();
    REQUIRE(sceneManager.GetCurrentScene());
    {
        TextLines text;
        render.BeginFrame();
        render.DrawMain();
        render.SubmitFrame();
        CHECK(text.lines == std::vector<std::string>{"NO CAMERA"});
    }
    // The scene manager is shut down explicitly while the render still exists. As a later local it
    // is also destroyed before run.
    sceneManager.PreTerm();
}

TEST_CASE("Render: InitRenderData makes the target table", "[render]")
{
    RenderRun run("targets");
    REQUIRE(run.deviceOk);
    run.Start();
    Render& render = *run.render;
    render.renderSettings->msaa = MsaaType::x2;
    render.renderSettings->ssaoDownsample = 1;
    render.renderSettings->backBufferFormat = BackBufferFormat::Rg11b10f;
    // Destroyed objects are released at the end of a frame. Ending one here settles the counts
    // that the check after TermRenderData is compared with.
    gfx::frame();
    const uint16_t texturesBefore = gfx::getStats()->numTextures;
    const uint16_t buffersBefore = gfx::getStats()->numFrameBuffers;

    Render::RenderData data;
    // BackBufferFormat::Count is not a format but asks for the one in the settings, here Rg11b10f.
    // The last argument is false, so this render data gets shadow objects of its own.
    render.InitRenderData(data, qx::Vector2Int(64, 30), qx::Vector2Int(128, 60), gfx::GFX_RESET_VSYNC, BackBufferFormat::Count, false);
    REQUIRE(data.IsValid());
    const Render::GBuffer& g = data.gBuffer;
    CHECK(data.resetFlags == gfx::GFX_RESET_VSYNC);
    CHECK(data.backBufferFormat == BackBufferFormat::Rg11b10f);
    // The downsample of 1 halves 64 x 30 to 32 x 15.
    CHECK(g.aoSize == qx::Vector2Int(32, 15));
    // The blit chain starts from the first colour buffer, so this must be set before any effect
    // runs.
    CHECK(g.lastRenderedBuffer == g.buffer);

    constexpr uint64_t rt = gfx::GFX_TEXTURE_RT;
    constexpr uint64_t msaa2 = gfx::GFX_TEXTURE_RT_MSAA_X2;
    constexpr uint64_t uvClamp = gfx::GFX_SAMPLER_U_CLAMP | gfx::GFX_SAMPLER_V_CLAMP;
    constexpr uint64_t point = gfx::GFX_SAMPLER_POINT;
    // The expected description of one texture, compared field by field with what the device
    // recorded at its creation.
    struct Row
    {
        const char* what;
        gfx::TextureHandle handle;
        uint16_t width, height;
        gfx::TextureFormat::Enum format;
        uint64_t flags;
        const char* name;
        uint8_t samples;
    };
    // The cluster and light textures have fixed sizes that do not depend on the 64 x 30 render
    // size. The colour and depth targets follow the settings' 2x MSAA, while the ambient occlusion
    // targets stay at one sample. Only the depth copy carries the blit destination flag.
    const Row rows[] = {
        {"clusters", data.clustersAndItemsListTex, 1024, 33, gfx::TextureFormat::RGBA8U, rt | point | uvClamp, "clustersAndItemsListTex", 1},
        {"lights", data.lightsListTex, 4096, 1, gfx::TextureFormat::RGBA32F, rt | point | uvClamp, "lightsList", 1},
        {"albedo", g.albedoTexture, 64, 30, gfx::TextureFormat::RG11B10F, msaa2 | uvClamp, "albedo", 2},
        {"albedo2", g.albedoTexture2, 64, 30, gfx::TextureFormat::RG11B10F, msaa2 | uvClamp, "albedo2", 2},
        {"full resolution", g.fullResTexture, 128, 60, gfx::TextureFormat::RG11B10F, msaa2 | uvClamp, "fullResTexture", 2},
        {"depth", g.depthTexture, 64, 30, gfx::TextureFormat::D32F, msaa2 | point | gfx::GFX_SAMPLER_UVW_CLAMP, "depth", 2},
        {"depth copy", g.depthTextureCopy, 64, 30, gfx::TextureFormat::D32F,
         msaa2 | point | gfx::GFX_SAMPLER_UVW_CLAMP | gfx::GFX_TEXTURE_BLIT_DST, "", 2},
        {"ao", g.ambientOcclusionTexture, 32, 15, gfx::TextureFormat::R8, rt | gfx::GFX_SAMPLER_UVW_CLAMP, "", 1},
        {"ao not blurred", g.ambientOcclusionTextureNonBlured, 32, 15, gfx::TextureFormat::R8, rt | gfx::GFX_SAMPLER_UVW_CLAMP, "", 1},
    };
    for (const Row& row : rows)
    {
        INFO(row.what);
        const gfx::RecordedTexture* texture = gfx::getRecordedTexture(row.handle);
        REQUIRE(texture);
        CHECK(texture->width == row.width);
        CHECK(texture->height == row.height);
        CHECK(texture->format == row.format);
        CHECK(texture->flags == row.flags);
        CHECK(texture->name == row.name);
        CHECK(texture->samples == row.samples);
        CHECK(texture->numMips == 1);
    }
    // Names the texture expected at one attachment index of a frame buffer.
    struct Attachment
    {
        const char* what;
        gfx::FrameBufferHandle buffer;
        uint8_t index;
        gfx::TextureHandle texture;
    };
    // Depth sits at index 1 of the main buffer, after the colour. The copied depth has a frame
    // buffer of its own, where it is attachment 0.
    const Attachment attachments[] = {
        {"gbuffer colour", g.buffer, 0, g.albedoTexture},       {"gbuffer depth", g.buffer, 1, g.depthTexture},
        {"gbuffer2", g.buffer2, 0, g.albedoTexture2},            {"full resolution", g.fullResBuffer, 0, g.fullResTexture},
        {"depth copy", g.depthCopyBuffer, 0, g.depthTextureCopy}, {"ao", g.ambientOcclusionBuffer, 0, g.ambientOcclusionTexture},
        {"ao not blurred", g.ambientOcclusionBufferNonBlured, 0, g.ambientOcclusionTextureNonBlured},
    };
    for (const Attachment& a : attachments)
    {
        INFO(a.what);
        CHECK(gfx::getTexture(a.buffer, a.index) == a.texture);
    }

    // The frame buffers own their textures: terminating leaves nothing behind.
    render.TermRenderData(data);
    CHECK_FALSE(data.IsValid());
    // The handles are already invalid, but the device lowers its counts when the frame ends, so
    // they are compared after this call.
    gfx::frame();
    CHECK(gfx::getStats()->numTextures == texturesBefore);
    CHECK(gfx::getStats()->numFrameBuffers == buffersBefore);
    // A render data can be initialised again after its Term.
    render.InitRenderData(data, qx::Vector2Int(8, 8), qx::Vector2Int(8, 8), 0, BackBufferFormat::Rgba8, false);
    CHECK(data.IsValid());
    render.TermRenderData(data);
}

TEST_CASE("Render: the SSAO size keeps at least one texel per axis", "[render]")
{
    struct Row
    {
        qx::Vector2Int size;
        int downsample;
        qx::Vector2Int ao;
    };
    // Each axis is shifted right by the downsample and then raised to at least 1. For 1 x 720 at 2
    // that is 0, raised to 1, and 180. A size of 0 also becomes 1, and a negative downsample
    // leaves the size as it is.
    const Row rows[] = {
        {{1280, 720}, 1, {640, 360}}, {{1280, 720}, 0, {1280, 720}}, {{1, 1}, 3, {1, 1}},   {{1, 720}, 2, {1, 180}},
        {{2, 3}, 2, {1, 1}},          {{0, 5}, 0, {1, 5}},           {{7, 7}, 5, {1, 1}},   {{64, 64}, -1, {64, 64}},
    };
    for (const Row& row : rows)
    {
        INFO(row.size.x << "x" << row.size.y << " >> " << row.downsample);
        CHECK(Render::ComputeAoSize(row.size, row.downsample) == row.ao);
    }

    RenderRun run("ao-size");
    REQUIRE(run.deviceOk);
    run.Start();
    // InitRenderData reads the downsample from the settings, so it is set before the call. For 4 x
    // 1 a shift by 3 gives 0 on both axes, and a texture of size 0 could not be created.
    run.render->renderSettings->ssaoDownsample = 3;
    Render::RenderData data;
    run.render->InitRenderData(data, qx::Vector2Int(4, 1), qx::Vector2Int(4, 1), 0, BackBufferFormat::Rgba8, false);
    CHECK(data.gBuffer.aoSize == qx::Vector2Int(1, 1));
    const gfx::RecordedTexture* ao = gfx::getRecordedTexture(data.gBuffer.ambientOcclusionTexture);
    REQUIRE(ao);
    CHECK(ao->width == 1);
    CHECK(ao->height == 1);
    run.render->TermRenderData(data);
}

TEST_CASE("Render: a render data that inherits the main shadow objects leaves them at its Term", "[render]")
{
    // Declared before the run, so the counters outlive the render, which terminates its shadow
    // objects when it stops.
    FakeShadows shadows;
    RenderRun run("shadows");
    REQUIRE(run.deviceOk);
    run.Start();
    Render& render = *run.render;
    // A reference, not a copy: the checks after each Term below look at the live state of the main
    // render data.
    const Render::RenderData& main = render.m_renderData;
    REQUIRE(main.shadowmap);
    REQUIRE(main.shadowRenderer);
    REQUIRE(main.shadowRendererStatic);
    CHECK(main.shadowRenderer != main.shadowRendererStatic);
    CHECK(shadows.atlases == 1);
    // Two renderers share one atlas, one of them for static shadows.
    CHECK(shadows.renderers == 2);
    CHECK(shadows.lastAtlasSize == 8192);

    Render::RenderData screenshot;
    // The last argument true makes the new render data take over the main shadow objects instead
    // of creating its own, so the atlas count stays at 1.
    render.InitRenderData(screenshot, qx::Vector2Int(16, 16), qx::Vector2Int(16, 16), 0, BackBufferFormat::Rgba32f, true);
    CHECK(screenshot.shadowmap == main.shadowmap);
    CHECK(screenshot.shadowRenderer == main.shadowRenderer);
    CHECK(screenshot.shadowRendererStatic == main.shadowRendererStatic);
    CHECK(shadows.atlases == 1);
    render.TermRenderData(screenshot);
    // Term drops the borrowed pointers without terminating what they point to. Otherwise the main
    // view would be left with dead shadow objects after every such render data.
    CHECK(shadows.atlasTerms == 0);
    CHECK(shadows.rendererTerms == 0);
    CHECK_FALSE(screenshot.shadowmap);
    CHECK(main.shadowmap);
    CHECK(main.shadowRenderer);

    // The opposite case: with false the render data owns its atlas and both renderers, so its Term
    // must end all three.
    Render::RenderData own;
    render.InitRenderData(own, qx::Vector2Int(16, 16), qx::Vector2Int(16, 16), 0, BackBufferFormat::Rgba8, false);
    CHECK(own.shadowmap != main.shadowmap);
    render.TermRenderData(own);
    CHECK(shadows.atlasTerms == 1);
    CHECK(shadows.rendererTerms == 2);

    run.StopRender();
    // The totals add up: one atlas and two renderers from the render data above, and the same
    // again from the main one, which ends with the render.
    CHECK(shadows.atlasTerms == 2);
    CHECK(shadows.rendererTerms == 4);
}

// ---------------------------------------------------------------------------------------------
// Blits

TEST_CASE("Graphics: a blit with a null material draws with the default blit material", "[render]")
{
    RenderRun run("blit-default");
    REQUIRE(run.deviceOk);
    run.Start();
    Render& render = *run.render;
    TestMaterials materials;
    const gfx::ProgramHandle program = BlitProgram();
    // A null material is replaced by this default, so it has to exist before the blit. Its program
    // is known, which lets the recorded draw be matched to it.
    render.defaultAssets->simpleBlitMat = materials.Make(program);
    const gfx::TextureHandle source = gfx::createTexture2D(4, 4, false, 1, gfx::TextureFormat::RGBA8);
    const gfx::TextureHandle depth = gfx::createTexture2D(4, 4, false, 1, gfx::TextureFormat::D32F, gfx::GFX_TEXTURE_RT);
    const gfx::FrameBufferHandle target = gfx::createFrameBuffer(8, 8, gfx::TextureFormat::RGBA8);

    render.BeginFrame();
    int view = -1;
    // All optional arguments are spelled out here. The -1 asks for the next free view, whose id
    // comes back through &view, and the depth texture is handed over to be bound beside the
    // source.
    REQUIRE(Graphics::Blit(nullptr, source, target, qx::Vector2Int(8, 8), qx::Vector2{0, 0}, qx::Vector2{1, 1}, qx::Vector2{0, 0},
                           qx::Vector2{1, 1}, Color(0.5f, 0.25f, 1.0f, 0.75f), &view, -1, true, &depth));
    CHECK(view == 16);
    // Exactly one material was applied, and it is the default one.
    CHECK(materials.applied == std::vector<const Material*>{render.defaultAssets->simpleBlitMat.get()});
    render.SubmitFrame();

    const gfx::RecordedFrame* frame = gfx::getRecordedFrame();
    REQUIRE(frame);
    REQUIRE(frame->views.size() == 1);
    const gfx::RecordedView& recorded = frame->views[0];
    CHECK(recorded.id == 16);
    CHECK(recorded.frameBuffer == target);
    // The view clears nothing, so whatever the target held outside the quad would survive the
    // blit.
    CHECK(recorded.clearFlags == gfx::GFX_CLEAR_NONE);
    REQUIRE(recorded.draws.size() == 1);
    const gfx::RecordedDraw& draw = recorded.draws[0];
    CHECK(draw.program == program);
    CHECK(draw.drawn);
    // Two triangles of three indices make up the quad.
    CHECK(draw.numIndices == 6);
    // The depth test is set to pass for every pixel, so older depth values cannot hide the quad.
    // Depth writing is part of the state in this call.
    CHECK(draw.state == (gfx::GFX_STATE_WRITE_RGB | gfx::GFX_STATE_WRITE_A | gfx::GFX_STATE_WRITE_Z | gfx::GFX_STATE_DEPTH_TEST_ALWAYS));
    // The source goes to stage 0 and the scene depth to stage 1, the slots a blit shader has to
    // sample from.
    REQUIRE(draw.textures.size() == 2);
    CHECK(draw.textures[0].stage == 0);
    CHECK(draw.textures[0].sampler == render.s_texColor);
    CHECK(draw.textures[0].texture == source);
    CHECK(draw.textures[1].stage == 1);
    CHECK(draw.textures[1].sampler == render.s_texSceneDepth);
    CHECK(draw.textures[1].texture == depth);
    // The four parts are exact in binary, so comparing them with == is reliable.
    CHECK(UniformValue(draw, "u_tint") == std::vector<float>{0.5f, 0.25f, 1.0f, 0.75f});
    // The view's projection maps the quad's corners onto the corners of clip space.
    float expected[16];
    Graphics::GetBlitProjection(expected);
    CHECK(std::memcmp(recorded.proj, expected, sizeof(expected)) == 0);
    const qx::Matrix4 proj(recorded.proj);
    // The quad spans -0.5 to 0.5, and the projection doubles it to -1 to 1. The upper left corner
    // (-0.5, 0.5) lands on (-1, 1), so the quad fills the view exactly.
    const qx::Vector4 corner = proj * qx::Vector4(-0.5f, 0.5f, 0.0f, 1.0f);
    CHECK(corner.x == Approx(-1.0f));
    CHECK(corner.y == Approx(1.0f));
    const qx::Vector4 opposite = proj * qx::Vector4(0.5f, -0.5f, 0.0f, 1.0f);
    CHECK(opposite.x == Approx(1.0f));
    CHECK(opposite.y == Approx(-1.0f));

    // The objects made by the test are not owned by the render, so the test destroys them, after
    // the frame that used them was submitted.
    gfx::destroy(target);
    gfx::destroy(depth);
    gfx::destroy(source);
    gfx::destroy(program);
}

TEST_CASE("Graphics: a blit without a material or shader reports it and submits nothing", "[render]")
{
    RenderRun run("blit-none");
    REQUIRE(run.deviceOk);
    run.Start();
    Render& render = *run.render;
    TestMaterials materials;
    const gfx::TextureHandle source = gfx::createTexture2D(4, 4, false, 1, gfx::TextureFormat::RGBA8);
    const gfx::FrameBufferHandle target = gfx::createFrameBuffer(8, 8, gfx::TextureFormat::RGBA8);
    struct Row
    {
        const char* what;
        std::shared_ptr<Material> material;
    };
    // The first row passes null and sets no default material, so there is nothing to fall back on.
    // The second has a material, but no shader to draw with.
    const Row rows[] = {
        {"no default blit material", nullptr},
        {"a material without a shader", std::make_shared<Material>()},
    };
    for (const Row& row : rows)
    {
        INFO(row.what);
        qxtest::LogCapture log;
        render.BeginFrame();
        // The start value -7 is no id a blit could return, nor the -1 that asks for a free view.
        // Reading it back shows that a failed blit leaves the output alone.
        int view = -7;
        CHECK_FALSE(Graphics::Blit(row.material, source, target, qx::Vector2Int(8, 8), &view));
        CHECK(view == -7);
        CHECK(log.CountExact("No material/shader found to use for blitting") == 1);
        // No view was used up. The number reported is one above the id the next blit gets: the
        // first blit of a frame receives 16, and after 16 and 17 are taken the test below reads
        // 19.
        CHECK(render.PeekNextFreeViewId() == 17);
        render.SubmitFrame();
        const gfx::RecordedFrame* frame = gfx::getRecordedFrame();
        REQUIRE(frame);
        CHECK(frame->views.empty());
    }
    gfx::destroy(target);
    gfx::destroy(source);
}

TEST_CASE("Graphics: two blits take two views named after the shader", "[render]")
{
    RenderRun run("blit-views");
    REQUIRE(run.deviceOk);
    run.Start();
    Render& render = *run.render;
    TestMaterials materials;
    const gfx::ProgramHandle program = BlitProgram();
    // Two materials on one program, each with its own shader entry, so the view names can be told
    // apart.
    const std::shared_ptr<Material> first = materials.Make(program);
    const std::shared_ptr<Material> second = materials.Make(program);
    const gfx::TextureHandle source = gfx::createTexture2D(4, 4, false, 1, gfx::TextureFormat::RGBA8);
    const gfx::FrameBufferHandle target = gfx::createFrameBuffer(8, 8, gfx::TextureFormat::RGBA8);
    render.BeginFrame();
    int a = -1, b = -1, requested = -1;
    REQUIRE(Graphics::Blit(first, source, target, qx::Vector2Int(8, 8), &a));
    REQUIRE(Graphics::Blit(second, source, target, qx::Vector2Int(8, 8), &b));
    // A requested view is used as it is and takes nothing from the counter.
    REQUIRE(Graphics::Blit(first, source, target, qx::Vector2Int(8, 8), &requested, 40));
    CHECK(a == 16);
    CHECK(b == 17);
    CHECK(requested == 40);
    // Two blits moved the counter from 17 to 19. The third, on view 40, did not move it.
    CHECK(render.PeekNextFreeViewId() == 19);
    render.SubmitFrame();
    const gfx::RecordedFrame* frame = gfx::getRecordedFrame();
    REQUIRE(frame);
    REQUIRE(frame->views.size() == 3);
    // The view name comes from the debug name of the material's shader, so a frame capture shows
    // which effect drew the view.
    CHECK(frame->views[0].name == "Blit " + materials.entries[first.get()].shader->GetDbgName());
    CHECK(frame->views[1].name == "Blit " + materials.entries[second.get()].shader->GetDbgName());
    // The requested view comes last because the recorded views are in the order of their ids.
    CHECK(frame->views[2].id == 40);
    gfx::destroy(target);
    gfx::destroy(source);
    gfx::destroy(program);
}

TEST_CASE("Graphics: the whole-target quad, mirrored on a bottom-left origin", "[render]")
{
    for (const bool bottomLeft : {false, true})
    {
        INFO("bottom-left origin " << bottomLeft);
        // The origin is a capability of the device and is fixed when it is initialised. Each pass
        // therefore makes a new run and changes the Init before the device sees it.
        RenderRun run("blit-quad", gfx::RendererType::Noop, true, [&](gfx::Init& init) { init.noopCaps.originBottomLeft = bottomLeft; });
        REQUIRE(run.deviceOk);
        run.Start();
        Render& render = *run.render;
        TestMaterials materials;
        const gfx::ProgramHandle program = BlitProgram();
        const gfx::TextureHandle source = gfx::createTexture2D(4, 4, false, 1, gfx::TextureFormat::RGBA8);
        // The render target flag is needed because the blit attaches this texture to a frame
        // buffer that it makes itself.
        const gfx::TextureHandle targetTexture = gfx::createTexture2D(256, 128, false, 1, gfx::TextureFormat::RGBA8, gfx::GFX_TEXTURE_RT);
        // Ends a frame first, so that pending destructions do not disturb the frame buffer count
        // taken next.
        gfx::frame();
        const uint16_t buffersBefore = gfx::getStats()->numFrameBuffers;
        render.BeginFrame();
        REQUIRE(Graphics::Blit(materials.Make(program), source, targetTexture, qx::Vector2Int(256, 128)));
        render.SubmitFrame();
        const gfx::RecordedFrame* frame = gfx::getRecordedFrame();
        REQUIRE(frame);
        REQUIRE(frame->views.size() == 1);
        const gfx::RecordedView& view = frame->views[0];
        CHECK(view.rect[0] == 0);
        CHECK(view.rect[1] == 0);
        CHECK(view.rect[2] == 256);
        CHECK(view.rect[3] == 128);
        // The frame buffer made over the texture was destroyed again at the frame's end.
        CHECK(gfx::getStats()->numFrameBuffers == buffersBefore);
        // The recorded view still holds the handle it was drawn with, although that frame buffer
        // no longer exists.
        CHECK(view.frameBuffer.idx != gfx::kInvalidHandle);
        REQUIRE(view.draws.size() == 1);
        const std::vector<QuadVertex> v = Vertices(view.draws[0]);
        REQUIRE(v.size() == 4);
        // On a bottom-left origin y is mirrored and the texture coordinates stay as they are,
        // which turns the image over. The vertex at v = 0 then sits at y = -0.5 instead of 0.5.
        const float top = bottomLeft ? -0.5f : 0.5f;
        // The corners run around the quad, starting at u = 0, v = 0. Position and texture
        // coordinate are checked together, since mirroring both would cancel out.
        const QuadVertex expected[4] = {
            {-0.5f, top, 0, 0, 0}, {0.5f, top, 0, 1, 0}, {0.5f, -top, 0, 1, 1}, {-0.5f, -top, 0, 0, 1}};
        for (int i = 0; i < 4; ++i)
        {
            INFO("vertex " << i);
            CHECK(v[i].x == expected[i].x);
            CHECK(v[i].y == expected[i].y);
            CHECK(v[i].z == 0.0f);
            CHECK(v[i].u == expected[i].u);
            CHECK(v[i].v == expected[i].v);
        }
        gfx::destroy(targetTexture);
        gfx::destroy(source);
        gfx::destroy(program);
    }
}

TEST_CASE("Graphics: BlitGameView ping-pongs between the two colour buffers", "[render]")
{
    RenderRun run("blit-game-view");
    REQUIRE(run.deviceOk);
    run.Start();
    Render& render = *run.render;
    TestMaterials materials;
    const gfx::ProgramHandle program = BlitProgram();
    const std::shared_ptr<Material> effect = materials.Make(program);
    Render::GBuffer& g = render.m_renderData.gBuffer;
    render.BeginFrame();

    // Outside a scene draw there is no render data to blit.
    CHECK_FALSE(Graphics::BlitGameView(effect));

    // Set by hand in place of a scene draw. BlitGameView takes the buffers to read and write from
    // the render data this points to.
    render.m_currentlyRenderingRenderData = &render.m_renderData;
    REQUIRE(g.lastRenderedBuffer == g.buffer);
    // Each successful step reads the newest image, writes it to the other buffer and moves
    // lastRenderedBuffer there. Two steps therefore end where they began.
    REQUIRE(Graphics::BlitGameView(effect));
    CHECK(g.lastRenderedBuffer == g.buffer2);
    REQUIRE(Graphics::BlitGameView(effect));
    CHECK(g.lastRenderedBuffer == g.buffer);
    // A failing step leaves the newest image where it was.
    {
        qxtest::LogCapture log;
        CHECK_FALSE(Graphics::BlitGameView(std::make_shared<Material>()));
        CHECK(g.lastRenderedBuffer == g.buffer);
    }
    // Cleared before the frame ends, because the pointer is valid only for the length of a scene
    // draw.
    render.m_currentlyRenderingRenderData = nullptr;
    render.SubmitFrame();

    const gfx::RecordedFrame* frame = gfx::getRecordedFrame();
    REQUIRE(frame);
    // Three blits inside the scene draw left two views. The failed one recorded nothing.
    REQUIRE(frame->views.size() == 2);
    const gfx::RecordedView& one = frame->views[0];
    const gfx::RecordedView& two = frame->views[1];
    CHECK(one.frameBuffer == g.buffer2);
    CHECK(two.frameBuffer == g.buffer);
    REQUIRE(one.draws.size() == 1);
    REQUIRE(two.draws.size() == 1);
    REQUIRE(one.draws[0].textures.size() == 2);
    REQUIRE(two.draws[0].textures.size() == 2);
    // The first step reads albedo and writes buffer2, the second reads albedo2 and writes the main
    // buffer. A step never samples the colour texture it draws into.
    CHECK(one.draws[0].textures[0].texture == g.albedoTexture);
    CHECK(one.draws[0].textures[1].texture == g.depthTexture);
    CHECK(two.draws[0].textures[0].texture == g.albedoTexture2);
    // The main buffer has depthTexture attached, so a step that draws into it reads the copy
    // instead. A texture must not be sampled while it is part of the current render target.
    CHECK(two.draws[0].textures[1].texture == g.depthTextureCopy);
    // The view covers the render size, not the window's full-resolution size.
    CHECK(one.rect[2] == g.size.x);
    CHECK(one.rect[3] == g.size.y);
    gfx::destroy(program);
}

TEST_CASE("Graphics: a blit whose quad gets no transient memory reports it and submits nothing", "[render]")
{
    // Room for the vertices of one quad only.
    RenderRun run("blit-no-memory", gfx::RendererType::Noop, true, [](gfx::Init& init) { init.limits.transientVbSize = 100; });
    REQUIRE(run.deviceOk);
    run.Start();
    Render& render = *run.render;
    TestMaterials materials;
    const gfx::ProgramHandle program = BlitProgram();
    const std::shared_ptr<Material> effect = materials.Make(program);
    const gfx::TextureHandle source = gfx::createTexture2D(4, 4, false, 1, gfx::TextureFormat::RGBA8);
    const gfx::FrameBufferHandle target = gfx::createFrameBuffer(8, 8, gfx::TextureFormat::RGBA8);
    render.BeginFrame();
    qxtest::LogCapture log;
    // Both outputs start at -1, so an untouched one can be recognised after the failed call.
    int firstView = -1, secondView = -1;
    CHECK(Graphics::Blit(effect, source, target, qx::Vector2Int(8, 8), &firstView));
    // One quad takes 4 * 20 = 80 of the 100 bytes. The second would need 160 in total, so its
    // vertices cannot be allocated and the blit reports failure.
    CHECK_FALSE(Graphics::Blit(effect, source, target, qx::Vector2Int(8, 8), &secondView));
    CHECK(secondView == -1);
    CHECK(log.Count(LogLevel::Error, "no transient memory left for the quad") == 1);
    // The game view stays on its buffer when its step cannot be drawn.
    render.m_currentlyRenderingRenderData = &render.m_renderData;
    // The game view goes through the same quad, so it fails for the same reason.
    // lastRenderedBuffer must not move, or the next step would read a buffer that was never drawn.
    CHECK_FALSE(Graphics::BlitGameView(effect));
    CHECK(render.m_renderData.gBuffer.lastRenderedBuffer == render.m_renderData.gBuffer.buffer);
    render.m_currentlyRenderingRenderData = nullptr;
    render.SubmitFrame();
    const gfx::RecordedFrame* frame = gfx::getRecordedFrame();
    REQUIRE(frame);
    // Only the first blit reached the device. The two failed ones left no empty view behind.
    REQUIRE(frame->views.size() == 1);
    CHECK(frame->views[0].id == firstView);
    CHECK(frame->views[0].draws.size() == 1);
    gfx::destroy(target);
    gfx::destroy(source);
    gfx::destroy(program);
}

// Catch2 skips cases tagged [!benchmark] in a normal run; they have to be asked for. The two loops
// can be compared to see what Graphics::Blit costs on top of the device calls.
TEST_CASE("Graphics: 100 blits in a frame against the same device calls in a plain loop", "[render][!benchmark]")
{
    RenderRun run("blit-benchmark");
    REQUIRE(run.deviceOk);
    run.Start();
    Render& render = *run.render;
    TestMaterials materials;
    const gfx::ProgramHandle program = BlitProgram();
    const std::shared_ptr<Material> effect = materials.Make(program);
    const gfx::TextureHandle source = gfx::createTexture2D(4, 4, false, 1, gfx::TextureFormat::RGBA8);
    const gfx::FrameBufferHandle target = gfx::createFrameBuffer(8, 8, gfx::TextureFormat::RGBA8);
    // Looked up once outside the measured code, so the plain loop does not pay for a search by
    // name.
    const gfx::UniformHandle tint = render.GetOrCreateVectorUniform("u_tint");

    BENCHMARK("100 Graphics::Blit and a frame")
    {
        render.BeginFrame();
        for (int i = 0; i < 100; ++i)
            Graphics::Blit(effect, source, target, qx::Vector2Int(8, 8));
        render.SubmitFrame();
        // Returning a value from the measured body keeps the compiler from removing the work as
        // unused.
        return gfx::getRecordedFrame()->views.size();
    };
    BENCHMARK("100 plain quads with the same calls and a frame")
    {
        render.BeginFrame();
        float proj[16];
        const float white[4] = {1, 1, 1, 1};
        for (int i = 0; i < 100; ++i)
        {
            gfx::setTexture(0, render.s_texColor, source);
            gfx::setState(gfx::GFX_STATE_WRITE_RGB | gfx::GFX_STATE_WRITE_A | gfx::GFX_STATE_DEPTH_TEST_ALWAYS);
            gfx::TransientVertexBuffer vb;
            gfx::TransientIndexBuffer ib;
            gfx::allocTransientBuffers(&vb, PosTexCoord0Vertex::layout, 4, &ib, 6);
            // Four vertices of 20 bytes make 80, and six 16-bit indices make 12. The zeros give a
            // quad without area, which is enough here because the calls are timed and not the
            // picture.
            std::memset(vb.data, 0, 80);
            std::memset(ib.data, 0, 12);
            gfx::setVertexBuffer(0, &vb);
            gfx::setIndexBuffer(&ib);
            // The ids start at 16, the first one a blit gets, and run to 115. Both loops thus fill
            // the same views.
            const gfx::ViewId view = gfx::ViewId(16 + i);
            gfx::setViewName(view, "Blit");
            // Worked out again for every quad, inside the loop, so its cost is part of the plain
            // measurement.
            Graphics::GetBlitProjection(proj);
            gfx::setViewTransform(view, nullptr, proj);
            gfx::setViewFrameBuffer(view, target);
            gfx::setViewRect(view, 0, 0, 8, 8);
            gfx::setViewClear(view, gfx::GFX_CLEAR_NONE, 0, 1.0f, 0);
            gfx::setUniform(tint, white);
            gfx::submit(view, program);
        }
        render.SubmitFrame();
        return gfx::getRecordedFrame()->views.size();
    };
    gfx::destroy(target);
    gfx::destroy(source);
    gfx::destroy(program);
}
} // namespace render_system_tests
