// The Render system on the Recording device: start and stop, uniforms and their caches, shader
// replacement, default assets, the debug texture registry, frame steps, view ids, render data.

#include "render/RenderSystemTestSupport.h"

#include "render/DefaultRenderAssets.h"
#include "render/RenderPreset.h"
#include "render/RenderSettings.h"
#include "render/Texture.h"
#include "scene/Scene.h"
#include "scene/SceneManager.h"
#include "serialization/DbgVars.h"
#include "scene/Time.h"
#include "app/EngineTestSupport.h"

#include <SDL_scancode.h>

#include <cmath>

namespace render_system_tests
{
namespace
{
// Checks the renderer from start to stop, mainly by comparing what it handed to the recording
// device with tables of expected values. Tests that need a device build a RenderRun, require
// deviceOk, call Start, and then drive frames as BeginFrame, view or uniform calls, SubmitFrame.
// gfx::getRecordedFrame is read only after SubmitFrame, as it describes the finished frame. The
// renderer, the database, the log and the registered interfaces are process-wide, so the fixtures
// hold them for a scope and hand them back at its end. The table rows here name a uniform's field
// in Render together with what the device must report for it.
struct UniformRow
{
    // A pointer to member rather than a handle, so one table serves both lifetimes: the handle is
    // read from whichever Render is live at the time.
    gfx::UniformHandle Render::*field;
    // The name the device knows, which need not be the field's: s_texLightsList is created as
    // "s_texLightParams", and u_dirLightDirHandle as "u_lightDir". Shaders bind by this name.
    const char* name;
    gfx::UniformType::Enum type;
    gfx::UniformFreq::Enum freq;
};

using UT = gfx::UniformType;
using UF = gfx::UniformFreq;

// The renderer-wide uniforms in creation order.
const UniformRow kUniforms[] = {
    {&Render::u_time, "u_time", UT::Vec4, UF::Frame},
    {&Render::u_postProcessSettings, "u_postProcessSettings", UT::Vec4, UF::Draw},
    {&Render::u_color, "u_color", UT::Vec4, UF::Draw},
    {&Render::s_texColor, "s_texColor", UT::Sampler, UF::Draw},
    {&Render::s_texSceneDepth, "s_texSceneDepth", UT::Sampler, UF::Draw},
    {&Render::s_texSceneAO, "s_texSceneAO", UT::Sampler, UF::Draw},
    {&Render::s_texClusterAndItemsList, "s_texClusterAndItems", UT::Sampler, UF::Draw},
    {&Render::s_texGIIrradiance, "s_texGIIrradiance", UT::Sampler, UF::Draw},
    {&Render::s_texGIVisibility, "s_texGIVisibility", UT::Sampler, UF::Draw},
    {&Render::s_texLightsList, "s_texLightParams", UT::Sampler, UF::Draw},
    {&Render::s_texDecalsAlbedo, "s_texDecalsAlbedo", UT::Sampler, UF::Draw},
    {&Render::s_texBlueNoise, "s_texBlueNoise", UT::Sampler, UF::Draw},
    {&Render::s_texDecalsPbr, "s_texDecalsPbr", UT::Sampler, UF::Draw},
    {&Render::u_debugShaderParams, "u_debugShaderParams", UT::Vec4, UF::Frame},
    {&Render::u_gameViewProjInv, "u_gameViewProjInv", UT::Mat4, UF::Draw},
    {&Render::u_gameViewInv, "u_gameViewInv", UT::Mat4, UF::Draw},
    {&Render::u_gameProjInv, "u_gameProjInv", UT::Mat4, UF::Draw},
    {&Render::u_gameProj, "u_gameProj", UT::Mat4, UF::Draw},
    {&Render::u_gameView, "u_gameView", UT::Mat4, UF::Draw},
    {&Render::u_gameViewProj, "u_gameViewProj", UT::Mat4, UF::Draw},
    {&Render::u_dirLightDirHandle, "u_lightDir", UT::Vec4, UF::View},
    {&Render::u_dirLightColorHandle, "u_lightColor", UT::Vec4, UF::View},
    {&Render::u_ssaoParams, "u_ssaoParams", UT::Vec4, UF::Draw},
};

// Ends a device frame before it reads the count, so a number taken after a stop is not read from
// the stats of an earlier frame. Each call therefore advances the device by one frame, and
// whatever was submitted before it goes out with that frame.
uint16_t LiveUniforms()
{
    gfx::frame();
    return gfx::getStats()->numUniforms;
}

// Returns the first view of that name, so it only identifies a pass whose name is unique in the
// frame. The pointer leads into the frame's own list and must not outlive it.
const gfx::RecordedView* FindView(const gfx::RecordedFrame& frame, std::string_view name)
{
    for (const gfx::RecordedView& view : frame.views)
        if (view.name == name)
            return &view;
    // Callers wrap the result in REQUIRE before they read through it, so a missing view fails the
    // test instead of crashing it.
    return nullptr;
}
} // namespace

// Runs two lifetimes over one device and one database. A resource that the first Term leaves
// behind shows up as a count above the baseline, and a static left set shows up in the checks
// after StopRender.
TEST_CASE("Render: Init and Term twice in one process: the uniforms in order, and none left after", "[render]")
{
    RenderRun run("init-twice");
    REQUIRE(run.deviceOk);
    // Started ahead of the baseline counts, so anything the database itself creates is part of
    // them. Start then finds it running and makes only the renderer, which is why the same
    // database sees both lifetimes.
    run.StartDatabase();
    const uint16_t before = LiveUniforms();
    // Read straight after LiveUniforms has ended a frame. The checks after StopRender keep the
    // same order, so both sets of numbers are taken at the same point of a frame.
    const uint16_t texturesBefore = gfx::getStats()->numTextures;
    const uint16_t buffersBefore = gfx::getStats()->numFrameBuffers;
    for (int lifetime = 0; lifetime < 2; ++lifetime)
    {
        INFO("lifetime " << lifetime);
        // A new capture for each lifetime, opened before Start, so the renderer line must appear
        // exactly once per Init and not once for the whole test.
        qxtest::LogCapture log;
        run.Start();
        CHECK(log.CountExact("Using bgfx renderer 'Noop'") == 1);
        // Lower than any handle index, so the first row passes the order check even when its
        // handle has index 0.
        int previousIndex = -1;
        for (const UniformRow& row : kUniforms)
        {
            INFO(row.name);
            const gfx::UniformHandle handle = (*run.render).*row.field;
            REQUIRE(gfx::isValid(handle));
            gfx::UniformInfo info;
            gfx::getUniformInfo(handle, info);
            CHECK(std::string(info.name) == row.name);
            CHECK(info.type == row.type);
            CHECK(info.freq == row.freq);
            CHECK(info.num == 1);
            // Created in this order: on a fresh device each new handle comes after the previous
            // one (later runs reuse freed handles in another order).
            if (lifetime == 0)
                CHECK(int(handle.idx) > previousIndex);
            previousIndex = handle.idx;
        }
        CHECK(run.render->vectorUniforms.count("u_debugShaderParams") == 1);
        CHECK(Graphics::GetScreenSize() == run.render->m_renderData.gBuffer.size);
        // Here the whole define is compared, value 0 included. After the stop only the name is
        // compared, so a define left behind with some other value would fail too.
        CHECK(g_globalShaderDefines.end() !=
              std::find(g_globalShaderDefines.begin(), g_globalShaderDefines.end(), ShaderDefine{"SSAO_DOWNSAMPLE", 0}));
        // These two are not in the table: they exist only through the by-name caches. Creating
        // them makes the count after the stop cover cached uniforms as well as the fixed fields.
        run.render->GetOrCreateTextureUniform("s_extraTexture");
        run.render->GetOrCreateMatrix4Uniform("u_extraMatrix");
        // Destroys the Render object, so the checks that follow can use only statics, the device
        // and the database.
        run.StopRender();
        CHECK(Render::GetRenderSettings() == nullptr);
        CHECK(std::none_of(g_globalShaderDefines.begin(), g_globalShaderDefines.end(),
                           [](const ShaderDefine& define) { return define.name == "SSAO_DOWNSAMPLE"; }));
        CHECK(Graphics::GetScreenSize() == qx::Vector2Int(0, 0));
        CHECK(LiveUniforms() == before);
        // The solid textures, the main render data and ImGui's atlas are gone with the run.
        CHECK(gfx::getStats()->numTextures == texturesBefore);
        CHECK(gfx::getStats()->numFrameBuffers == buffersBefore);
        // The database is still running here, so it must have let go of the solid textures it was
        // given under runtime/textures. Otherwise the next lifetime would meet entries of the
        // previous one.
        CHECK(run.database->Load<Texture>("runtime/textures/white") == nullptr);
    }
    // Shows that the database created no uniforms of its own, so equality with the baseline above
    // really means that none are left.
    CHECK(before == 0);
}

// The three getters share one signature and one caching rule, so a single loop checks them through
// member pointers.
TEST_CASE("Render: uniform caches keep the first creation of a name", "[render]")
{
    RenderRun run("caches");
    REQUIRE(run.deviceOk);
    run.Start();
    Render& render = *run.render;

    struct Row
    {
        const char* what;
        // The name, the array count and the update frequency. The last two matter only when the
        // name is new.
        gfx::UniformHandle (Render::*get)(std::string_view, int, gfx::UniformFreq::Enum);
        gfx::UniformType::Enum type;
        // The cache this getter must fill, so the empty-name check can compare its size before and
        // after the call.
        Render::UniformCache Render::*cache;
    };
    const Row rows[] = {
        {"vector", &Render::GetOrCreateVectorUniform, UT::Vec4, &Render::vectorUniforms},
        {"texture", &Render::GetOrCreateTextureUniform, UT::Sampler, &Render::textureUniforms},
        {"matrix", &Render::GetOrCreateMatrix4Uniform, UT::Mat4, &Render::matrixUniforms},
    };
    for (const Row& row : rows)
    {
        INFO(row.what);
        // A different name for each type, such as u_cached_vector, so no row can meet a uniform
        // made by an earlier one.
        const std::string name = std::string("u_cached_") + row.what;
        const gfx::UniformHandle first = (render.*row.get)(name, 4, UF::View);
        REQUIRE(gfx::isValid(first));
        // Asks for the same name with count 1 and frequency Frame. The first handle comes back and
        // the device still reports 4 and View, so the later arguments are dropped without notice.
        // Callers that share a name must agree on both, because whoever comes first decides.
        const gfx::UniformHandle second = (render.*row.get)(name, 1, UF::Frame);
        CHECK(second == first);
        gfx::UniformInfo info;
        gfx::getUniformInfo(first, info);
        CHECK(info.type == row.type);
        CHECK(info.num == 4);
        CHECK(info.freq == UF::View);
        CHECK((render.*row.cache).size() >= 1);

        // An empty name: the invalid handle, nothing cached and no device call.
        const size_t cached = (render.*row.cache).size();
        // The live count is taken as well as the cache size: a uniform created on the device but
        // not cached would leave the size unchanged and still leak.
        const uint16_t live = LiveUniforms();
        qxtest::LogCapture log;
        CHECK_FALSE(gfx::isValid((render.*row.get)("", 1, UF::Draw)));
        CHECK((render.*row.cache).size() == cached);
        CHECK(LiveUniforms() == live);
        CHECK(log.Empty());
    }
}

// The replacement functions take only a shader. The preset and the default shaders come from the
// live renderer, so the test changes that renderer's state before it calls them.
TEST_CASE("Render: the shader replacement functions", "[render]")
{
    RenderRun run("replacement");
    REQUIRE(run.deviceOk);
    run.Start();
    Render& render = *run.render;
    REQUIRE(render.defaultAssets);
    // Empty shaders are enough, since the functions compare and return addresses and this test
    // never draws.
    auto mainShader = std::make_shared<Shader>();
    auto particleShader = std::make_shared<Shader>();
    auto otherShader = std::make_shared<Shader>();
    auto mainReplacement = std::make_shared<Shader>();
    auto particleReplacement = std::make_shared<Shader>();
    auto depthDefault = std::make_shared<Shader>();
    auto ownDepth = std::make_shared<Shader>();
    auto withOwnDepth = std::make_shared<Shader>();
    withOwnDepth->depthOnlyShader = ownDepth;
    // The functions recognise the main and the particle shader by comparing with these fields, so
    // the fields must hold the very objects the rows pass in.
    render.defaultAssets->mainShader = mainShader;
    render.defaultAssets->mainParticleShader = particleShader;
    render.defaultAssets->depthOnlyShaderDefault = depthDefault;
    auto preset = std::make_shared<RenderPreset>();
    auto emptyPreset = std::make_shared<RenderPreset>();
    preset->mainReplacementShader = mainReplacement;
    preset->particlesReplacementShader = particleReplacement;

    struct Row
    {
        const char* what;
        // A plain function pointer, called without a Render object, so a replacement function can
        // be swapped for another but has to reach the settings through the static accessors.
        Render::GetReplacementShaderFunc function;
        std::shared_ptr<RenderPreset> preset;
        const Shader* in;
        const Shader* out;
    };
    const Row rows[] = {
        {"GetShader keeps the shader", &Render::GetShader, preset, mainShader.get(), mainShader.get()},
        {"GetShader keeps null", &Render::GetShader, preset, nullptr, nullptr},
        {"default: no preset, main stays", &Render::DefaultShaderReplacementFunction, nullptr, mainShader.get(), mainShader.get()},
        {"default: main replaced", &Render::DefaultShaderReplacementFunction, preset, mainShader.get(), mainReplacement.get()},
        {"default: particles replaced", &Render::DefaultShaderReplacementFunction, preset, particleShader.get(), particleReplacement.get()},
        {"default: other stays", &Render::DefaultShaderReplacementFunction, preset, otherShader.get(), otherShader.get()},
        {"default: null stays null", &Render::DefaultShaderReplacementFunction, preset, nullptr, nullptr},
        {"default: preset without replacements", &Render::DefaultShaderReplacementFunction, emptyPreset, mainShader.get(), mainShader.get()},
        {"preset: main replaced", &Render::RenderPresetShaderReplacementFunction, preset, mainShader.get(), mainReplacement.get()},
        {"preset: particles replaced", &Render::RenderPresetShaderReplacementFunction, preset, particleShader.get(), particleReplacement.get()},
        {"preset: null", &Render::RenderPresetShaderReplacementFunction, preset, nullptr, nullptr},
        {"depth: null", &Render::GetDepthOnlyShader, nullptr, nullptr, nullptr},
        {"depth: its own", &Render::GetDepthOnlyShader, nullptr, withOwnDepth.get(), ownDepth.get()},
        {"depth: the default", &Render::GetDepthOnlyShader, nullptr, otherShader.get(), depthDefault.get()},
    };
    for (const Row& row : rows)
    {
        INFO(row.what);
        // Set before the call because the functions look the preset up at that moment. A null
        // preset makes the default function return its input, and so does a preset whose
        // replacement is empty.
        render.renderSettings->preset = row.preset;
        CHECK(row.function(row.in) == row.out);
    }
}

// Follows the solid textures from the default assets object to the database and on to the device,
// to show that all three hold the same texture.
TEST_CASE("Render: LoadAssets makes five solid textures and takes the default assets", "[render]")
{
    RenderRun run("load-assets");
    REQUIRE(run.deviceOk);
    // Must come before Start, which brings up the database and then loads the default assets. A
    // file written later would miss that load and the warning would appear.
    run.WriteDefaultAssets();
    qxtest::LogCapture log;
    run.Start();
    Render& render = *run.render;
    CHECK(log.Count(LogLevel::Warning, "Failed to find default assets") == 0);
    const std::shared_ptr<DefaultRenderAssets> assets = render.GetDefaultAssets();
    REQUIRE(assets);
    // Without an argument the call answers for the main database, so both forms must give the same
    // object and not a second copy.
    CHECK(render.GetDefaultAssets(run.database.get()) == assets);

    struct Row
    {
        const char* name;
        std::shared_ptr<Texture> texture;
        bool cube;
    };
    const Row rows[] = {
        {"black", assets->blackTexture, false},
        {"white", assets->whiteTexture, false},
        {"defaultMetalic", assets->defaultMetalic, false},
        {"normal", assets->defaultNormalTexture, false},
        {"blackCubemap", assets->defaultCubemap, true},
    };
    for (const Row& row : rows)
    {
        INFO(row.name);
        REQUIRE(row.texture);
        // Loading by path must return the object already held by the assets, not a new texture
        // with the same content.
        CHECK(run.database->Load<Texture>(std::string("runtime/textures/") + row.name) == row.texture);
        const gfx::RecordedTexture* recorded = gfx::getRecordedTexture(row.texture->handle);
        REQUIRE(recorded);
        CHECK(recorded->name == row.name);
        CHECK(recorded->format == gfx::TextureFormat::RGBA8);
        CHECK(recorded->width == 1);
        CHECK(recorded->height == 1);
        CHECK(recorded->numMips == 1);
        CHECK(recorded->cubeMap == row.cube);
        // For the cube row the device records width and height 1, the size of one face, while
        // GetSize answers (1, 6). Code that sizes something from GetSize has to expect this.
        CHECK(row.texture->GetSize() == (row.cube ? qx::Vector2Int(1, 6) : qx::Vector2Int(1, 1)));
        CHECK(row.texture->format == TextureFormat::RGBA8);
        CHECK_FALSE(row.texture->IsCubemap());
    }
    // The emissive default shares the black texture, so six fields are served by five textures.
    // Changing the pixels of one changes the other.
    CHECK(assets->defaultEmissiveTexture == assets->blackTexture);
    CHECK(render.renderSettings);
    CHECK(Render::GetRenderSettings() == render.renderSettings);
}

// Without the file the renderer still starts. Callers get a non-null assets object whose materials
// and shaders may be null, so they must test each one before use.
TEST_CASE("Render: a missing default assets file gives an empty object and a warning", "[render]")
{
    RenderRun run("missing-assets");
    REQUIRE(run.deviceOk);
    // Opened before Start, because the warning is logged while the renderer loads its assets.
    qxtest::LogCapture log;
    run.Start();
    CHECK(log.Count(LogLevel::Warning, "Failed to find default assets") == 1);
    const std::shared_ptr<DefaultRenderAssets> assets = run.render->GetDefaultAssets();
    REQUIRE(assets);
    CHECK_FALSE(assets->simpleBlitMat);
    CHECK_FALSE(assets->defaultImguiShader);
    // The solid textures are made in code and not read from the file, so they exist even here.
    CHECK(assets->whiteTexture);
}

// Assets are kept per database, but the live defaultAssets and renderSettings belong to the main
// one. Loading or ending another database must not touch them.
TEST_CASE("Render: a second database leaves the live assets and settings on the main one", "[render]")
{
    RenderRun run("second-database");
    REQUIRE(run.deviceOk);
    run.WriteDefaultAssets();
    run.Start();
    Render& render = *run.render;
    const std::shared_ptr<DefaultRenderAssets> mainAssets = render.defaultAssets;
    const std::shared_ptr<RenderSettings> mainSettings = render.renderSettings;
    REQUIRE(mainAssets);
    REQUIRE(mainSettings);

    AssetDatabase second{AssetDatabaseConfig{}};
    // Constructing a second database does not replace the main one. The rest of the test depends
    // on that, so it stops here if it is not so.
    REQUIRE(AssetDatabase::Get() == run.database.get());
    REQUIRE(second.Init());
    // Its Init announced its persistent assets: the renderer loaded them for it alone.
    const std::shared_ptr<DefaultRenderAssets> secondAssets = render.GetDefaultAssets(&second);
    REQUIRE(secondAssets);
    CHECK(secondAssets != mainAssets);
    CHECK(render.defaultAssets == mainAssets);
    CHECK(render.renderSettings == mainSettings);
    CHECK(Render::GetRenderSettings() == mainSettings);
    // A direct repeat of the load that Init triggered. Neither the first load nor a later one may
    // move the live pointers to the second database.
    render.LoadAssets(&second);
    CHECK(render.defaultAssets == mainAssets);
    CHECK(render.renderSettings == mainSettings);

    second.Term();
    // After Term the second database has no entry left and the answer is null. The object itself
    // still exists here, so its address remains a valid key to ask with.
    CHECK(render.GetDefaultAssets(&second) == nullptr);
    CHECK(render.defaultAssets == mainAssets);

    // The main database unloading everything drops the live ones until they load again.
    render.UnloadAssets(run.database.get());
    // mainAssets and mainSettings still own the objects at this point, so the checks show that the
    // renderer dropped its own references, not that the objects are gone.
    CHECK_FALSE(render.defaultAssets);
    CHECK_FALSE(render.renderSettings);
    CHECK_FALSE(Render::GetRenderSettings());
    CHECK(render.GetDefaultAssets(run.database.get()) == nullptr);
}

// Needs no device: the registry only stores handles and names, so invented handle numbers will do
// and no Init is called.
TEST_CASE("Render: the debug texture registry names run name, name_1, name_2", "[render]")
{
    Render render;
    const gfx::TextureHandle a{1}, b{2}, c{3}, d{4};
    render.DbgRegisterTexture(a, "shadow");
    render.DbgRegisterTexture(b, "shadow");
    render.DbgRegisterTexture(c, "shadow");
    // Looks like a numbered name but is not one, and nothing else has it, so it is kept unchanged.
    // It also gives handle a a second entry, which the last step uses.
    render.DbgRegisterTexture(a, "shadow_1x");
    using Entries = std::vector<std::pair<gfx::TextureHandle, std::string>>;
    CHECK(render.DbgGetAllRegisteredTextures() == Entries{{a, "shadow"}, {b, "shadow_1"}, {c, "shadow_2"}, {a, "shadow_1x"}});
    // Frees "shadow_1" while "shadow_2" stays. The next "shadow" takes the lowest free number, so
    // d becomes "shadow_1", yet it is added at the end of the list: order shows registration, not
    // number.
    render.DbgUnregisterTexture(b);
    render.DbgRegisterTexture(d, "shadow");
    CHECK(render.DbgGetAllRegisteredTextures() == Entries{{a, "shadow"}, {c, "shadow_2"}, {a, "shadow_1x"}, {d, "shadow_1"}});
    // The first entry of a handle goes; unknown handles change nothing.
    render.DbgUnregisterTexture(a);
    render.DbgUnregisterTexture(gfx::TextureHandle{77});
    // Only "shadow" went, although a was registered twice, and the remaining entries keep their
    // names. A texture registered under several names needs one unregister call for each.
    CHECK(render.DbgGetAllRegisteredTextures() == Entries{{c, "shadow_2"}, {a, "shadow_1x"}, {d, "shadow_1"}});
}

// The title is put together from the editor's mode, the scene's path or name, and the unsaved
// mark. prevWindowTitle holds the last result, which lets the test read it without asking the
// window.
TEST_CASE("Render: BeginFrame sets the window title", "[render]")
{
    RenderRun run("title");
    REQUIRE(run.deviceOk);
    run.Start();
    Render& render = *run.render;
    FakeEditor editor;

    render.BeginFrame();
    // No scene is loaded yet, so nothing follows the dash.
    CHECK(render.prevWindowTitle == "Varnholt Engine - ");

    SceneManager sceneManager;
    SceneManager::LoadSceneParams params;
    params.scene = std::make_shared<Scene>();
    sceneManager.LoadScene(params);
    // LoadScene alone is not relied on: the current scene is asked for only after this Update.
    sceneManager.Update();
    REQUIRE(sceneManager.GetCurrentScene());
    const std::string name = sceneManager.GetCurrentScene()->GetDbgName();

    struct Row
    {
        bool editMode, unsaved;
        std::string title;
    };
    const Row rows[] = {
        {false, false, "Varnholt Engine - " + name},
        {false, true, "Varnholt Engine - " + name + " [NOT SAVED]"},
        {true, false, "Varnholt Editor - " + name},
        {true, true, "Varnholt Editor - " + name + " [NOT SAVED]"},
    };
    for (const Row& row : rows)
    {
        INFO(row.title);
        editor.editMode = row.editMode;
        editor.unsaved = row.unsaved;
        render.BeginFrame();
        CHECK(render.prevWindowTitle == row.title);
    }
    // The title follows the scene's path as it changes, and back to the name without one.
    editor.editMode = false;
    editor.unsaved = false;
    // A path that is not empty wins over the scene's name. Clearing it brings the name back, as
    // the last step shows.
    sceneManager.currentScenePath = "levels/first.asset";
    render.BeginFrame();
    CHECK(render.prevWindowTitle == "Varnholt Engine - levels/first.asset");
    sceneManager.currentScenePath = "levels/second.asset";
    render.BeginFrame();
    CHECK(render.prevWindowTitle == "Varnholt Engine - levels/second.asset");
    sceneManager.currentScenePath.clear();
    render.BeginFrame();
    CHECK(render.prevWindowTitle == "Varnholt Engine - " + name);
    sceneManager.PreTerm();
}

TEST_CASE("Render: after BeginFrame the next view is 16 and the peek says 17", "[render]")
{
    RenderRun run("view-ids");
    REQUIRE(run.deviceOk);
    run.Start();
    Render& render = *run.render;
    // A value left over from some earlier use. BeginFrame must overwrite it, or the first id would
    // not be 16.
    render.currentFreeViewId = 100;
    render.BeginFrame();
    // The peek is one above the id the next request returns: 17 is announced and 16 handed out,
    // then 18 and 17. Peeking does not consume an id, but its answer must not be taken for the
    // next one.
    CHECK(render.PeekNextFreeViewId() == 17);
    CHECK(render.GetNextFreeViewId("first") == 16);
    CHECK(render.PeekNextFreeViewId() == 18);
    CHECK(render.GetNextFreeViewId("second") == 17);
    // A view without draws is submitted only when touched. Without these calls FindView would not
    // find the two names.
    gfx::touch(16);
    gfx::touch(17);
    render.SubmitFrame();
    const gfx::RecordedFrame* frame = gfx::getRecordedFrame();
    REQUIRE(frame);
    CHECK(render.GetLastRenderedFrameNum() == frame->frameNumber);
    REQUIRE(FindView(*frame, "first"));
    CHECK(FindView(*frame, "first")->id == 16);
    REQUIRE(FindView(*frame, "second"));
    CHECK(FindView(*frame, "second")->id == 17);
    // Goes back to 0, not to 16. The start at 16 comes from BeginFrame, so ids taken after this
    // reset and before the next BeginFrame lie in the range below it.
    render.InternalResetCurrentFreeViewId();
    CHECK(render.GetNextFreeViewId("again") == 0);
}

// The device keeps a view's settings from one frame to the next, so an id handed out again would
// still clear and still draw into the old target unless the renderer resets it.
TEST_CASE("Render: a view taken in a later frame starts without the clear and target of its former pass", "[render]")
{
    RenderRun run("view-reuse");
    REQUIRE(run.deviceOk);
    run.Start();
    Render& render = *run.render;
    const gfx::FrameBufferHandle target = gfx::createFrameBuffer(4, 4, gfx::TextureFormat::RGBA8);
    render.BeginFrame();
    const gfx::ViewId first = render.GetNextFreeViewId("clearing pass");
    gfx::setViewFrameBuffer(first, target);
    gfx::setViewClear(first, gfx::GFX_CLEAR_COLOR, 0xffffffff);
    gfx::touch(first);
    render.SubmitFrame();
    render.InternalResetCurrentFreeViewId();

    // The next frame's pass of the same id only draws over what is there (as the debug shapes do).
    render.BeginFrame();
    const gfx::ViewId second = render.GetNextFreeViewId("overlay pass");
    // The test proves something only if both passes share an id, so a different one ends it here.
    REQUIRE(second == first);
    gfx::touch(second);
    render.SubmitFrame();
    const gfx::RecordedFrame* frame = gfx::getRecordedFrame();
    REQUIRE(frame);
    const gfx::RecordedView* view = FindView(*frame, "overlay pass");
    REQUIRE(view);
    CHECK(view->clearFlags == 0);
    // An invalid frame buffer handle stands for the back buffer, the target of a view that has
    // none set.
    CHECK_FALSE(gfx::isValid(view->frameBuffer));
    gfx::destroy(target);
}

TEST_CASE("Render: 300 view requests in a frame leave view 255 to ImGui, with one error line", "[render]")
{
    RenderRun run("view-overflow");
    REQUIRE(run.deviceOk);
    run.Start();
    Render& render = *run.render;
    // The second frame shows that the limit starts afresh: ids begin at 16 again, and the error is
    // logged once more, once per frame and not once per process.
    for (int frame = 0; frame < 2; ++frame)
    {
        INFO("frame " << frame);
        render.BeginFrame();
        // Named before the requests, so a pass that was given 255 would overwrite the name and be
        // noticed below.
        gfx::setViewName(255, "ImGui");
        qxtest::LogCapture log;
        std::vector<int> ids;
        for (int i = 0; i < 300; ++i)
        {
            const gfx::ViewId id = render.GetNextFreeViewId("pass");
            ids.push_back(id);
            // Ids past the limit go through the same calls as good ones, as a pass would use them.
            // They must neither log further errors nor change view 255.
            gfx::setViewRect(id, 0, 0, 3, 3);
            gfx::setViewClear(id, gfx::GFX_CLEAR_COLOR, 0xff0000ff);
            gfx::touch(id);
        }
        CHECK(ids.front() == 16);
        // Request i gets 16 + i, so index 238 gives 254. Index 239 would be 255, which is passed
        // over: it and the remaining requests, 61 of the 300, get ids above 255.
        CHECK(ids[238] == 254);
        CHECK(std::count(ids.begin(), ids.end(), 255) == 0);
        CHECK(std::all_of(ids.begin() + 239, ids.end(), [](int id) { return id > 255; }));
        // One error of any origin, and the next check shows that it is the renderer's own. So
        // neither the other 60 requests nor the device calls with too large ids add a line.
        CHECK(log.Count(LogLevel::Error) == 1);
        CHECK(log.Count(LogLevel::Error, "GetNextFreeViewId") == 1);
        gfx::touch(255);
        render.SubmitFrame();
        const gfx::RecordedFrame* recorded = gfx::getRecordedFrame();
        REQUIRE(recorded);
        REQUIRE(recorded->views.back().id == 255);
        CHECK(recorded->views.back().name == "ImGui");
        // The passes set a colour clear on their ids. If one had reached view 255, ImGui would
        // wipe the finished picture.
        CHECK(recorded->views.back().clearFlags == gfx::GFX_CLEAR_NONE);
        // Ids 16 to 254 are 239 views, and ImGui's makes 240. The ids above 255 add none.
        CHECK(recorded->views.size() == 254 - 16 + 2);
    }
}

// The rows run on one renderer, so each also checks that the flags of the row before are gone:
// vsync, for example, must vanish in the anisotropy row. The flags are rebuilt in each BeginFrame,
// not added to.
TEST_CASE("Render: BeginFrame hands the settings' reset flags to the device", "[render]")
{
    RenderRun run("reset-flags");
    REQUIRE(run.deviceOk);
    run.Start();
    Render& render = *run.render;
    RenderSettings& settings = *render.renderSettings;
    struct Row
    {
        const char* what;
        bool vsync, anisotropy;
        MsaaType msaa;
        uint32_t flags;
    };
    const Row rows[] = {
        {"nothing", false, false, MsaaType::None, 0},
        {"vsync", true, false, MsaaType::None, gfx::GFX_RESET_VSYNC},
        {"anisotropy", false, true, MsaaType::None, gfx::GFX_RESET_MAXANISOTROPY},
        {"msaa x2", false, false, MsaaType::x2, gfx::GFX_RESET_MSAA_X2},
        {"msaa x4", false, false, MsaaType::x4, gfx::GFX_RESET_MSAA_X4},
        {"msaa x8", false, false, MsaaType::x8, gfx::GFX_RESET_MSAA_X8},
        {"msaa x16 with both", true, true, MsaaType::x16,
         gfx::GFX_RESET_MSAA_X16 | gfx::GFX_RESET_VSYNC | gfx::GFX_RESET_MAXANISOTROPY},
    };
    for (const Row& row : rows)
    {
        INFO(row.what);
        settings.vsync = row.vsync;
        settings.maxAnisotropy = row.anisotropy;
        settings.msaa = row.msaa;
        // Differs from the 64 by 64 the device was opened with, so the recorded size shows that
        // BeginFrame passes the window's size along with the flags.
        render.windowSizeInPixels = qx::Vector2Int(40, 30);
        render.BeginFrame();
        CHECK(render.bgfxResetFlags == row.flags);
        render.SubmitFrame();
        const gfx::RecordedFrame* recorded = gfx::getRecordedFrame();
        REQUIRE(recorded);
        CHECK(recorded->resetFlags == row.flags);
        CHECK(recorded->width == 40);
        CHECK(recorded->height == 30);
    }
}

// Both uniforms are set by BeginFrame alone. The test submits a bare draw and reads the values
// that arrived with it.
TEST_CASE("Render: u_time and u_debugShaderParams follow the render clock and the settings", "[render]")
{
    RenderRun run("time");
    REQUIRE(run.deviceOk);
    run.Start();
    Render& render = *run.render;
    engine_tests::FakeClock clock;
    clock.ticksMs = 1000;
    Time time;
    REQUIRE(time.Init());
    // The first render frame, at clock 1000 ms, is time zero and frame 1. That is why the first
    // row expects 2.5 seconds after a step of 2500 ms, and frame number 2.
    Time::BeginRenderFrame(100.0);
    render.renderSettings->debugType = RenderDebugDrawType::Overdraw;
    render.renderSettings->debugOverdrawAlpha = 0.25f;

    // A program that reads both frame uniforms, so the recorded draw shows their values.
    const gfx::ProgramHandle program = gfx::createProgram(
        MakeShader(gfx::ShaderStage::Vertex, "void main() { gl_Position = vec4(0.0); }", {}),
        MakeShader(gfx::ShaderStage::Fragment, "uniform vec4 u_time; uniform vec4 u_debugShaderParams; out vec4 o; void main() { o = u_time + u_debugShaderParams; }",
                   {{"u_time", gfx::UniformType::Vec4, 1}, {"u_debugShaderParams", gfx::UniformType::Vec4, 1}}),
        true);
    struct Row
    {
        uint64_t stepMs;
        float time, frames, fraction;
    };
    // The render clock starts at the first frame; 2.5 s and 1.25 s later.
    const Row rows[] = {{2500, 2.5f, 2.0f, 0.5f}, {1250, 3.75f, 3.0f, 0.75f}};
    for (const Row& row : rows)
    {
        INFO("step " << row.stepMs);
        clock.ticksMs += row.stepMs;
        // Must run before render.BeginFrame, which reads the render clock. In the other order
        // u_time would lag one frame behind.
        Time::BeginRenderFrame(100.0);
        render.BeginFrame();
        gfx::setViewRect(20, 0, 0, 1, 1);
        gfx::submit(20, program);
        render.SubmitFrame();
        const gfx::RecordedFrame* recorded = gfx::getRecordedFrame();
        REQUIRE(recorded);
        // The renderer adds no view of its own here, so the draw can be taken by index.
        REQUIRE(recorded->views.size() == 1);
        REQUIRE(recorded->views[0].draws.size() == 1);
        const std::vector<gfx::RecordedUniform>& uniforms = recorded->views[0].draws[0].uniforms;
        REQUIRE(uniforms.size() == 2);
        // Searches by name, so the order in which the device lists uniforms does not matter. A
        // missing name gives an empty list, which fails the comparison instead of reading out of
        // range.
        const auto valueOf = [&](std::string_view name) {
            for (const gfx::RecordedUniform& u : uniforms)
                if (u.name == name)
                    return u.values;
            return std::vector<float>{};
        };
        // Seconds, frame count, fraction of the second, frame count again: the second row is 3.75,
        // 3, 0.75, 3. The times are multiples of a quarter, which a float holds exactly, so an
        // exact comparison is fine.
        CHECK(valueOf("u_time") == std::vector<float>{row.time, row.frames, row.fraction, row.frames});
        CHECK(valueOf("u_debugShaderParams") == std::vector<float>{7.0f, 0.25f, 0.0f, 0.0f});
    }
    gfx::destroy(program);
    time.Term();
}

// The shortcut needs Return pressed in this frame and either Alt key held. BeginFrame asks for the
// keys through the registered input interface.
TEST_CASE("Render: Alt+Enter toggles full screen and back", "[render]")
{
    RenderRun run("alt-enter");
    REQUIRE(run.deviceOk);
    run.Start();
    Render& render = *run.render;
    FakeInput input;
    // Opened after Start, so startup messages stay out of the exact list compared below.
    qxtest::LogCapture log;
    // Return alone, or Alt alone, does nothing.
    input.down = {SDL_SCANCODE_RETURN};
    render.BeginFrame();
    input.down = {};
    input.held = {SDL_SCANCODE_LALT};
    render.BeginFrame();
    CHECK(log.Count(LogLevel::Info, "SetFullScreen") == 0);
    CHECK_FALSE(render.IsFullScreen());

    input.down = {SDL_SCANCODE_RETURN};
    input.held = {SDL_SCANCODE_LALT};
    render.BeginFrame();
    CHECK(render.IsFullScreen());
    // Return is still in the down set, since the fake never clears it. This BeginFrame therefore
    // sees a new press, now with the right Alt, and toggles back.
    input.held = {SDL_SCANCODE_RALT};
    render.BeginFrame();
    CHECK_FALSE(render.IsFullScreen());
    CHECK(log.Texts(LogLevel::Info) == std::vector<std::string>{"SetFullScreen 1", "SetFullScreen 0"});

    // The state is not carried into the next run of the renderer.
    render.SetFullScreen(true);
    // From here the render reference is dangling, because StopRender destroys its object. The new
    // renderer has to be reached through run.render.
    run.StopRender();
    run.Start();
    CHECK_FALSE(run.render->IsFullScreen());
}

} // namespace render_system_tests

namespace render_system_tests
{
// Runs the real shipped files through the database and the shader conversion, so a shader that no
// longer compiles or an asset with a broken reference fails here.
TEST_CASE("Render: the shipped default render assets load with their shaders", "[render]")
{
    RenderRun run("shipped-assets");
    REQUIRE(run.deviceOk);
    // Changes the workspace configuration and marks the database for conversion, both of which are
    // read when the database starts. After Start it would have no effect.
    run.MountEngineAssets();
    qxtest::LogCapture log;
    run.Start();
    CHECK(log.Count(LogLevel::Warning, "Failed to find default assets") == 0);
    const std::shared_ptr<DefaultRenderAssets> assets = run.render->GetDefaultAssets();
    REQUIRE(assets);
    CHECK(assets->defaultImguiShader);
    CHECK(assets->depthOnlyShaderDefault);
    CHECK(assets->skyboxShader);
    // The skybox shader names no depth shader of its own, so the lookup falls back to the default.
    CHECK(Render::GetDepthOnlyShader(assets->skyboxShader.get()) == assets->depthOnlyShaderDefault.get());
    // The blit and post-processing materials draw with the shipped shaders.
    REQUIRE(assets->simpleBlitMat);
    REQUIRE(assets->uberPostProcess);
    REQUIRE(assets->simpleBlitMat->shader);
    REQUIRE(assets->uberPostProcess->shader);
    CHECK(run.database->GetAssetFilePath(assets->simpleBlitMat->shader) == "engine/shaders/blit.asset");
    CHECK(run.database->GetAssetFilePath(assets->uberPostProcess->shader) == "engine/shaders/uberPost.asset");
    // The engine's render settings are shipped too.
    REQUIRE(run.render->renderSettings);
    CHECK(run.database->GetAssetFilePath(run.render->renderSettings) == "resources/settings/RenderSettings.asset");
    // Placed last, so it covers conversion, loading and the lookups above, and counts errors as
    // well as anything more severe.
    CHECK(log.CountAtLeast(LogLevel::Error) == 0);
}
} // namespace render_system_tests

namespace render_system_tests
{
// Pins names, order and initial values that are visible outside the class. Adding, renaming or
// reordering a reflected member changes the lists, and the expectations here must change with it.
TEST_CASE("Render and Graphics: their reflected types and systems", "[render]")
{
    render_tests::TypeRegistryScope registry;
    CHECK(std::string(Render::TypeOf()->GetName()) == "Render");
    CHECK(std::string(Graphics::TypeOf()->GetName()) == "Graphics");
    // Never given an Init, so the values read from it are those of the constructor, and no device
    // is needed.
    const Render render;
    // Just these two fields are written out. The renderer's other state, such as the view counter,
    // stays out of the YAML.
    CHECK(render_tests::TopLevelKeys(render_tests::WriteYaml(Render::TypeOf(), &render)) ==
          std::vector<std::string>{"windowSizeInPixels", "windowSize"});
    const auto names = [](const ReflectedTypeBase* type) {
        std::vector<std::string> out;
        for (const ReflectedMethod& method : type->GetMethods())
            out.emplace_back(method.name);
        return out;
    };
    CHECK(names(Render::TypeOf()) == std::vector<std::string>{"SetFullScreen", "IsFullScreen", "TakeScreenshotFromAllCameras"});
    CHECK(names(Graphics::TypeOf()) ==
          std::vector<std::string>{"GetScreenWidth", "GetScreenHeight", "GetScreenSize", "GetGameViewSize", "GetGameViewPos"});
    CHECK(Render::updateOrder == -500);
    CHECK(Graphics::updateOrder == 0);
    // The initial values of a new renderer.
    CHECK(render.windowSize == qx::Vector2Int(1, 1));
    CHECK(render.windowSizeInPixels == qx::Vector2Int(1, 1));
    CHECK(render.gameViewMin == qx::Vector2Int(0, 0));
    CHECK(render.gameViewMax == qx::Vector2Int(100, 100));
    CHECK(render.IsGameViewHovered());
    // The largest 32-bit value, answered as long as no frame has been submitted. Code that
    // compares frame numbers has to expect it.
    CHECK(render.GetLastRenderedFrameNum() == 0xFFFFFFFF);
    CHECK(render.currentFreeViewId == 0);
    CHECK_FALSE(render.m_renderData.IsValid());
    CHECK_FALSE(gfx::isValid(render.m_renderData.gBuffer.buffer));
    CHECK(Render::gameViewDockId == 0);
}

// Code may ask these questions with no editor or input registered, as in a plain game run, and
// must get false instead of a null access.
TEST_CASE("Render: without the editor and input systems their questions get the plain answers", "[render]")
{
    // The fakes of the other tests unregister themselves in their destructors. One still
    // registered would answer in place of the defaults, so the test stops here.
    REQUIRE(RenderInterfaces::GetEditor() == nullptr);
    REQUIRE(RenderInterfaces::GetInput() == nullptr);
    CHECK_FALSE(RenderInterfaces::HasUnsavedFiles());
    CHECK_FALSE(RenderInterfaces::IsGameViewInWindow());
    CHECK_FALSE(RenderInterfaces::IsInEditMode());
    CHECK_FALSE(RenderInterfaces::GetKeyDown(SDL_SCANCODE_RETURN));
    CHECK_FALSE(RenderInterfaces::GetKey(SDL_SCANCODE_LALT));
    CHECK_FALSE(RenderInterfaces::IsTouchModeActive());
    // Has no result to check: the call only has to return, even with a null scene.
    RenderInterfaces::DrawGameViewOverlay(qx::Vector2Int(0, 0), qx::Vector2Int(1, 1), nullptr);

    // Edit mode then follows the current scene.
    SceneManager sceneManager;
    SceneManager::LoadSceneParams params;
    params.scene = std::make_shared<Scene>();
    params.isForEditing = true;
    render_tests::TypeRegistryScope registry;
    sceneManager.LoadScene(params);
    sceneManager.Update();
    REQUIRE(sceneManager.GetCurrentScene());
    // With no editor to ask, the answer comes from the scene loaded with isForEditing. The same
    // question gave false above, when there was no scene.
    CHECK(RenderInterfaces::IsInEditMode());
    sceneManager.PreTerm();
}
} // namespace render_system_tests
