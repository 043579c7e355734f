// The scene passes of DrawSceneToTexture on the Recording device: which views a draw takes and
// in what order for the settings, preset and parameters, what they clear, the environment's
// colours and exposure, the SSAO uniforms, the sky and the state restored after the draw.

#include "render/RenderSystemTestSupport.h"

#include "mesh/Mesh.h"
#include "render/Camera.h"
#include "render/DefaultRenderAssets.h"
#include "render/RenderEvents.h"
#include "render/RenderPreset.h"
#include "render/RenderSettings.h"
#include "render/Shader.h"
#include "render/Texture.h"
#include "scene/Scene.h"
#include "scene/SceneEnvironment.h"
#include "serialization/DbgVars.h"

#include <cstring>

using namespace render_system_tests;

namespace
{
/// A program whose fragment stage reads the pass uniforms, so the recorded draws carry them.
gfx::ProgramHandle PassProgram()
{
    static const char* const vs = R"(
in vec3 a_position;
in vec2 a_texcoord0;
uniform mat4 u_modelViewProj;
out vec2 v_texcoord0;
void main()
{
    gl_Position = u_modelViewProj * vec4(a_position, 1.0);
    v_texcoord0 = a_texcoord0;
}
)";
    // The output mixes the texture and the three vectors in one expression, so none of the
    // declared uniforms is left unused in the stage. The resulting colour is of no interest; the
    // tests look at the recorded values.
    static const char* const fs = R"(
in vec2 v_texcoord0;
uniform sampler2D s_texColor;
uniform vec4 u_tint;
uniform vec4 u_postProcessSettings;
uniform vec4 u_ssaoParams;
out vec4 o_color;
void main() { o_color = texture(s_texColor, v_texcoord0) * u_tint + u_postProcessSettings * u_ssaoParams; }
)";
    // The uniform table repeats by hand what the fragment source declares, with the same names,
    // types and counts. A uniform added to the source needs an entry here as well. The caller owns
    // the returned program; PassRun destroys it in its destructor.
    return gfx::createProgram(MakeShader(gfx::ShaderStage::Vertex, vs, {}),
                              MakeShader(gfx::ShaderStage::Fragment, fs,
                                         {{"s_texColor", gfx::UniformType::Sampler, 1},
                                          {"u_tint", gfx::UniformType::Vec4, 1},
                                          {"u_postProcessSettings", gfx::UniformType::Vec4, 1},
                                          {"u_ssaoParams", gfx::UniformType::Vec4, 1}}),
                              true);
}

/// An environment every scene has while installed.
class FakeEnvironment final : public IRenderEnvironment
{
public:
    // The object installs itself for its own lifetime, and the destructor sets the slot to null
    // instead of bringing back an earlier environment. Two of them alive at once would therefore
    // not nest: the first one destroyed leaves none installed.
    FakeEnvironment() { RenderInterfaces::SetEnvironment(this); }
    ~FakeEnvironment() override { RenderInterfaces::SetEnvironment(nullptr); }
    // The answer ignores the scene it is asked about and succeeds even when the test has set no
    // field. Tests fill in the environment member before they draw.
    bool GetEnvironment(const Scene&, RenderEnvironment& out) const override
    {
        out = environment;
        return true;
    }
    // The interface makes this call const, which is why the two records below are mutable. The
    // list grows over the object's whole life, so a test that expects one entry has to use the
    // object for one draw.
    void ApplyViewUniforms(gfx::ViewId view, const Scene* scene) const override
    {
        appliedViews.push_back(view);
        appliedWithScene = scene != nullptr;
    }
    RenderEnvironment environment;
    mutable std::vector<gfx::ViewId> appliedViews;
    mutable bool appliedWithScene = false;
};

/// A renderer with pass materials in its default assets, a bare scene and a camera.
struct PassRun
{
    // Builds a baseline in which the optional passes are switched off, so that a test turns on
    // just what it examines. The renderer has to be started before its pointer is taken and before
    // the program is made. The same program serves the post material and the three SSAO materials.
    explicit PassRun(const char* name)
        : run(name)
    {
        REQUIRE(run.deviceOk);
        run.Start();
        render = run.render.get();
        program = PassProgram();
        REQUIRE(render->defaultAssets);
        REQUIRE(render->renderSettings);
        render->defaultAssets->uberPostProcess = materials.Make(program);
        render->defaultAssets->ssao = materials.Make(program);
        render->defaultAssets->ssaoBlurX = materials.Make(program);
        render->defaultAssets->ssaoBlurY = materials.Make(program);
        // The view of a blit is named after the debug name of the material's shader, which is
        // known only once the material exists. Expected lists therefore take this string at run
        // time instead of spelling it out.
        uberName = "Blit " + materials.entries[render->defaultAssets->uberPostProcess.get()].shader->GetDbgName();
        RenderSettings& s = *render->renderSettings;
        s.preset.reset();
        s.zPrepass = false;
        s.ssao = false;
        s.fxaa = false;
        s.dofFocusScale = 0.0f;
        s.disablePostProcess = false;
        s.debugType = RenderDebugDrawType::None;
        camera.viewMatrix = qx::Matrix4::Identity();
        // The identity projection is enough for tests about views and clears. Tests that depend on
        // near and far distances replace it before they draw.
        camera.projectionMatrix = qx::Matrix4::Identity();
        camera.color = Color(1.0f, 0.0f, 0.0f, 1.0f);
        params.scene = scene;
        // The parameters hold the address of this object's own camera, so a PassRun must stay
        // where it was built. After a copy or a move they would still point at the camera of the
        // source object.
        params.camera = &camera;
        params.drawDynamic = params.drawStatic = true;
    }
    // The body of the destructor runs before the members are destroyed, so the device behind run
    // is still up when the program is released.
    ~PassRun() { gfx::destroy(program); }

    /// One frame with one draw into the main render data; every view taken is touched so the
    /// recorded frame lists them all.
    const gfx::RecordedFrame& Draw()
    {
        render->BeginFrame();
        // The peeked number is one above the first id that the draw will take, and the same holds
        // for the end. If the peeks return 5 and then 8, first is 4 and end is 7, and the draw
        // took views 4, 5 and 6.
        const int first = render->PeekNextFreeViewId() - 1;
        render->DrawSceneToTexture(render->m_renderData, params);
        const int end = render->PeekNextFreeViewId() - 1;
        // Some views receive no draw, such as the SSAO views when a material is missing. The touch
        // has to come before SubmitFrame, or those views could be absent from the recorded frame
        // and the name lists would come out short.
        for (int v = first; v < end; ++v)
            gfx::touch(gfx::ViewId(v));
        render->SubmitFrame();
        const gfx::RecordedFrame* frame = gfx::getRecordedFrame();
        REQUIRE(frame);
        names.clear();
        // Views outside the range are left out, so whatever else the frame holds does not disturb
        // the expected lists. The names keep the order in which the frame lists its views, and the
        // tests compare that order too.
        for (const gfx::RecordedView& view : frame->views)
            if (view.id >= first && view.id < end)
                names.push_back(view.name);
        // This is a reference to the device's own record and not a copy. The tests finish reading
        // it before they draw again.
        return *frame;
    }
    // Finds the first view with the name, anywhere in the frame. The post passes share one name,
    // so with exposure, depth of field and FXAA all on, this would reach just the first of the
    // three blits. Tests that read the exposure uniforms leave the other two passes off.
    const gfx::RecordedView& View(const gfx::RecordedFrame& frame, std::string_view name)
    {
        for (const gfx::RecordedView& view : frame.views)
            if (view.name == name)
                return view;
        FAIL("no view " << name);
        // FAIL ends the test by throwing, so this line is not reached; it gives the function a
        // value to return on every path.
        return frame.views.front();
    }

    // Declared first and therefore destroyed last: the materials and the scene below are released
    // while the renderer and its device still exist.
    RenderRun run;
    Render* render = nullptr;
    TestMaterials materials;
    gfx::ProgramHandle program;
    std::string uberName;
    std::shared_ptr<Scene> scene = std::make_shared<Scene>();
    ManualCamera camera;
    Render::DrawSceneParams params;
    std::vector<std::string> names;
};

// The views that close the list of a draw, in this order. They come after the post passes and the
// debug shapes, so Join puts them behind the expected names of a row.
const std::vector<std::string> kUI = {"Pr-DrawUI Blit game view to full res", "blitToScreen", "DrawUI"};

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Gives a pointer into the recorded draw, or null when the uniform is missing or holds fewer than
// four values. Callers test for null first and may then read indices 0 to 3. For an array uniform
// the pointer stands at its first vector, and the length is not reported.
const float* UniformValues(const gfx::RecordedDraw& draw, std::string_view name)
{
    for (const gfx::RecordedUniform& u : draw.uniforms)
        if (u.name == name && u.values.size() >= 4)
            return u.values.data();
    return nullptr;
}
} // namespace

// Compares the complete ordered list of view names, so an extra, missing or misplaced pass fails
// the row. The later checks then tie the clears, the frame buffers and the depth copy to whether
// the depth pre-pass ran.
TEST_CASE("DrawSceneToTexture: the views taken follow the settings, the preset and the parameters", "[render]")
{
    struct Row
    {
        const char* what;
        // The rows are filled by position. A new bool put between these would shift the later
        // values of every row without a compile error as long as the types still convert.
        bool zPrepass, ssao, disableZPrepass, applyPost, fxaa, disablePost;
        float dofFocusScale;
        bool drawGizmos;
        int preset; // 0 none; 1: z pre-pass on, SSAO off, post-processing off
        std::vector<std::string> expected; // before the UI views; "B" stands for the uber blit
        bool readableZ;
    };
    const std::string pre = "DrawSceneToTexture_DepthPrepass", preBlit = "DrawSceneToTexture_DepthPrepassBlit",
                      ao = "DrawSceneToTexture_SSAO", aoX = "DrawSceneToTexture_SSAOBlurX", geo = "DrawSceneToTexture_Geometry";
    // The switches depend on one another. SSAO needs post-processing, and when it runs it brings
    // the pre-pass with it, even against disableZPrepass; the copy view is then taken but stays
    // empty. Exposure gives one blit, a focus scale above zero a second and FXAA a third, so the
    // row with 0.5 and FXAA expects "B" three times. In the preset row SSAO and FXAA are on in the
    // settings, yet neither runs, because the preset turns off SSAO and post-processing.
    const Row rows[] = {
        {"everything off", false, false, false, false, false, false, 0.0f, false, 0, {geo}, false},
        {"z pre-pass", true, false, false, false, false, false, 0.0f, false, 0, {pre, preBlit, geo}, true},
        {"z pre-pass refused by the parameters", true, false, true, false, false, false, 0.0f, false, 0, {geo}, false},
        {"SSAO forces the pre-pass without a readable depth", false, true, false, true, false, false, 0.0f, false, 0,
         {pre, preBlit, ao, aoX, geo, "B"}, false},
        {"SSAO without post-processing does not run", false, true, false, false, true, false, 1.0f, false, 0, {geo}, false},
        {"SSAO still runs when the z pre-pass is refused", true, true, true, true, false, false, 0.0f, false, 0,
         {pre, preBlit, ao, aoX, geo, "B"}, false},
        {"exposure, depth of field and FXAA", false, false, false, true, true, false, 0.5f, false, 0, {geo, "B", "B", "B"}, false},
        {"post-processing disabled in the settings", false, false, false, true, true, true, 0.5f, false, 0, {geo}, false},
        {"the preset replaces the switches", false, true, false, true, true, false, 0.0f, false, 1, {pre, preBlit, geo}, true},
        {"debug shapes after the post passes", false, false, false, true, false, false, 0.0f, true, 0, {geo, "B", "dbg draw"}, false},
    };
    for (const Row& row : rows)
    {
        INFO(row.what);
        // A new renderer for each row, so neither settings nor the state of the render data carry
        // over from the row before.
        PassRun p("views");
        RenderSettings& s = *p.render->renderSettings;
        s.zPrepass = row.zPrepass;
        s.ssao = row.ssao;
        s.fxaa = row.fxaa;
        s.disablePostProcess = row.disablePost;
        s.dofFocusScale = row.dofFocusScale;
        // Stays null for rows without a preset. The last check of the loop compares the settings
        // with this pointer, so it covers both cases: a preset put back and none left behind.
        std::shared_ptr<RenderPreset> preset;
        if (row.preset == 1)
        {
            preset = std::make_shared<RenderPreset>();
            preset->hasZPrepass = true;
            preset->hasSSAO = false;
            preset->disablePostProcess = true;
            s.preset = preset;
        }
        p.params.disableZPrepass = row.disableZPrepass;
        p.params.applyPostProcessing = row.applyPost;
        p.params.drawGizmos = row.drawGizmos;
        const gfx::RecordedFrame& frame = p.Draw();
        std::vector<std::string> expected;
        for (const std::string& name : row.expected)
            expected.push_back(name == "B" ? p.uberName : name);
        CHECK(p.names == Join(expected, kUI));
        CHECK(p.render->m_renderData.hasReadableZBuffer == row.readableZ);

        const Render::GBuffer& g = p.render->m_renderData.gBuffer;
        const gfx::RecordedView& geometry = p.View(frame, geo);
        CHECK(geometry.frameBuffer == g.buffer);
        CHECK(p.render->m_renderData.geometryViewId == geometry.id);
        // Taken from the recorded names and not from the row's zPrepass switch, because SSAO can
        // force the pre-pass and the parameters can refuse it.
        const bool prepassRan = std::find(p.names.begin(), p.names.end(), pre) != p.names.end();
        // The pre-pass and the geometry pass share one frame buffer. A depth clear in the geometry
        // view would throw away the depth that the pre-pass has just laid down, so exactly one of
        // the two views clears it.
        CHECK(((geometry.clearFlags & gfx::GFX_CLEAR_DEPTH) != 0) == !prepassRan);
        // No sky is drawn in these rows, so the colour has to be cleared in each of them. The
        // skybox test covers the case where this clear is left out.
        CHECK((geometry.clearFlags & gfx::GFX_CLEAR_COLOR) != 0);
        if (prepassRan)
        {
            const gfx::RecordedView& depth = p.View(frame, pre);
            CHECK(depth.clearFlags == gfx::GFX_CLEAR_DEPTH);
            CHECK(depth.frameBuffer == g.buffer);
            const gfx::RecordedView& copy = p.View(frame, preBlit);
            // The copy exists exactly when the depth is readable afterwards.
            REQUIRE(copy.blits.size() == (row.readableZ ? 1u : 0u));
            if (row.readableZ)
            {
                CHECK(copy.blits[0].dst == g.depthTextureCopy);
                CHECK(copy.blits[0].src == g.depthTexture);
            }
        }
        // The newest image gets the debug shapes, with the scene's depth.
        if (row.drawGizmos)
            CHECK(p.View(frame, "dbg draw").frameBuffer == g.buffer2WithDepth);
        // The draw leaves nothing behind.
        CHECK(p.render->m_currentlyRenderingRenderData == nullptr);
        CHECK(p.render->m_renderData.currentScene == nullptr);
        CHECK(g.lastRenderedBuffer == g.buffer);
        CHECK(s.preset == preset);
    }
}

// The two presets differ just in the z pre-pass, so the first view of the draw tells which of them
// was in force.
TEST_CASE("DrawSceneToTexture: the debug preset holds only during the draw", "[render]")
{
    PassRun p("debug-preset");
    RenderSettings& s = *p.render->renderSettings;
    auto own = std::make_shared<RenderPreset>();
    own->hasZPrepass = false;
    own->hasSSAO = false;
    auto debug = std::make_shared<RenderPreset>();
    debug->hasZPrepass = true;
    debug->hasSSAO = false;
    s.preset = own;
    s.debugType = RenderDebugDrawType::Albedo;
    p.render->defaultAssets->debugPreset = debug;
    p.Draw();
    // The debug preset's z pre-pass ran, and the settings' own preset is back.
    CHECK(p.names.front() == "DrawSceneToTexture_DepthPrepass");
    CHECK(s.preset == own);

    // The debug preset is still installed in the default assets here. Since the geometry view now
    // comes first, it is the debug type that brings the preset in, not its presence.
    s.debugType = RenderDebugDrawType::None;
    p.Draw();
    CHECK(p.names.front() == "DrawSceneToTexture_Geometry");
    CHECK(s.preset == own);
}

// Catch runs the test case again from the top for each section, so each one gets a new PassRun and
// nothing set in one section reaches the next.
TEST_CASE("DrawSceneToTexture: the clear colour comes from the environment unless the camera's is forced", "[render]")
{
    PassRun p("clear");
    const uint32_t cameraColor = p.camera.color.ToIntRGBA();
    SECTION("no environment: the camera's colour and the settings' exposure")
    {
        // The exposure arrives in the first component of the uniform, and the ACES mix in the
        // second. With no environment the mix is 0.
        p.render->renderSettings->exposure = 2.5f;
        p.params.applyPostProcessing = true;
        const gfx::RecordedFrame& frame = p.Draw();
        CHECK(p.View(frame, "DrawSceneToTexture_Geometry").clearRgba == cameraColor);
        const gfx::RecordedView& exposure = p.View(frame, p.uberName);
        REQUIRE(exposure.draws.size() == 1);
        const float* settings = UniformValues(exposure.draws[0], "u_postProcessSettings");
        REQUIRE(settings);
        CHECK(settings[0] == 2.5f);
        CHECK(settings[1] == 0.0f);
    }
    SECTION("an environment: its sky colour in linear, its exposure and ACES mix")
    {
        // Created after the PassRun, so it is uninstalled before the renderer goes down.
        FakeEnvironment env;
        const float sky[4] = {0.5f, 0.25f, 1.0f, 1.0f};
        std::memcpy(env.environment.skyboxColorForClear, sky, sizeof(sky));
        env.environment.exposure = 0.75f;
        env.environment.acesMixFactor = 0.4f;
        p.params.applyPostProcessing = true;
        const gfx::RecordedFrame& frame = p.Draw();
        const gfx::RecordedView& geometry = p.View(frame, "DrawSceneToTexture_Geometry");
        CHECK(geometry.clearRgba == Color::ToLinear(Color(0.5f, 0.25f, 1.0f, 1.0f)).ToIntRGBA());
        // Guards the check above: if both colours packed to the same number, a match would not
        // show where the clear colour came from.
        CHECK(geometry.clearRgba != cameraColor);
        // The view uniforms are applied once in the draw, on the geometry view, although the draw
        // also takes post and UI views.
        REQUIRE(env.appliedViews.size() == 1);
        CHECK(env.appliedViews[0] == geometry.id);
        CHECK(env.appliedWithScene);
        const gfx::RecordedView& exposure = p.View(frame, p.uberName);
        REQUIRE(exposure.draws.size() == 1);
        const float* settings = UniformValues(exposure.draws[0], "u_postProcessSettings");
        REQUIRE(settings);
        CHECK(settings[0] == 0.75f);
        CHECK(settings[1] == Approx(0.4f));
    }
    // With nothing installed, the renderer falls back to the environment held by the scene. The
    // colour goes through the same conversion to linear, and the exposure comes from here and not
    // from the render settings.
    SECTION("the scene's own environment settings without an installed environment")
    {
        auto env = std::make_shared<SceneEnvironment>();
        env->skyboxColor = Color(0.5f, 0.25f, 1.0f, 1.0f);
        env->exposure = 1.5f;
        env->acesMixFactor = 0.25f;
        p.scene->environment = env;
        p.params.applyPostProcessing = true;
        const gfx::RecordedFrame& frame = p.Draw();
        CHECK(p.View(frame, "DrawSceneToTexture_Geometry").clearRgba == Color::ToLinear(env->skyboxColor).ToIntRGBA());
        const gfx::RecordedView& exposure = p.View(frame, p.uberName);
        REQUIRE(exposure.draws.size() == 1);
        const float* settings = UniformValues(exposure.draws[0], "u_postProcessSettings");
        REQUIRE(settings);
        CHECK(settings[0] == 1.5f);
        CHECK(settings[1] == 0.25f);
    }
    SECTION("an environment with the camera's colour forced")
    {
        FakeEnvironment env;
        // A value that differs from the camera's red channel, so that the environment's colour
        // would show if the flag were ignored.
        env.environment.skyboxColorForClear[0] = 0.1f;
        p.params.forceClearColorFromCamera = true;
        const gfx::RecordedFrame& frame = p.Draw();
        CHECK(p.View(frame, "DrawSceneToTexture_Geometry").clearRgba == cameraColor);
    }
}

TEST_CASE("DrawSceneToTexture: SSAO passes get the camera's depth parameters and mark the occlusion only when drawn", "[render]")
{
    PassRun p("ssao");
    RenderSettings& s = *p.render->renderSettings;
    s.ssao = true;
    s.ssaoMult = 3.0f;
    s.ssaoPower = 0.5f;
    p.params.applyPostProcessing = true;
    float projection[16];
    gfx::mtxProj(projection, 60.0f, 1.0f, 0.5f, 200.0f, gfx::getCaps()->homogeneousDepth, gfx::Handedness::Left);
    p.camera.projectionMatrix = qx::Matrix4(projection);
    // Both planes are recovered from the projection matrix, with some rounding. The expected
    // values below use these numbers instead of 0.5 and 200, so the rounding is the same on both
    // sides. The check that f lies above n keeps the divisions by f - n valid.
    const float n = p.camera.GetNearPlane(), f = p.camera.GetFarPlane();
    REQUIRE(n == Approx(0.5f));
    REQUIRE(f > n);

    SECTION("all three materials: both passes submitted")
    {
        const gfx::RecordedFrame& frame = p.Draw();
        CHECK(p.render->m_renderData.aoRenderedThisFrame);
        const Render::GBuffer& g = p.render->m_renderData.gBuffer;
        const gfx::RecordedView& ssao = p.View(frame, "DrawSceneToTexture_SSAO");
        const gfx::RecordedView& blurX = p.View(frame, "DrawSceneToTexture_SSAOBlurX");
        // The data runs from the scene's depth through the SSAO pass into the unblurred buffer,
        // and from there through the blur into the final occlusion buffer. The two passes write to
        // different targets, so the blur does not read the image it is writing.
        CHECK(ssao.frameBuffer == g.ambientOcclusionBufferNonBlured);
        CHECK(blurX.frameBuffer == g.ambientOcclusionBuffer);
        CHECK(ssao.rect[2] == g.aoSize.x);
        CHECK(ssao.rect[3] == g.aoSize.y);
        CHECK(ssao.clearFlags == 0);
        REQUIRE(ssao.draws.size() == 1);
        REQUIRE(blurX.draws.size() == 1);
        // An exact match: the red channel is written, with no other channel, no depth test and no
        // blending.
        CHECK(ssao.draws[0].state == gfx::GFX_STATE_WRITE_R);
        REQUIRE(ssao.draws[0].textures.size() >= 1);
        CHECK(ssao.draws[0].textures[0].texture == g.depthTexture);
        // The slot order matters to the blur shader: the occlusion image comes first and the depth
        // second.
        REQUIRE(blurX.draws[0].textures.size() >= 2);
        CHECK(blurX.draws[0].textures[0].texture == g.ambientOcclusionTextureNonBlured);
        CHECK(blurX.draws[0].textures[1].texture == g.depthTexture);
        const float* params = UniformValues(ssao.draws[0], "u_ssaoParams");
        REQUIRE(params);
        CHECK(params[0] == 3.0f);
        CHECK(params[1] == 0.5f);
        // For near 0.5 and far 200 this is 100 / 199.5, about 0.5013, and the next value is 200 /
        // 199.5, about 1.0025. With depth d running from 0 to 1, the view distance is params[2] /
        // (params[3] - d): d = 0 gives 0.5013 / 1.0025 = 0.5, the near plane.
        CHECK(params[2] == Approx(f * n / (f - n)));
        CHECK(params[3] == Approx(f / (f - n)));
    }
    SECTION("a missing blur material: no SSAO draws and no occlusion to read")
    {
        // One missing material out of three is enough to drop both draws. The views are still
        // taken, and the flag stays false, which tells readers that this frame produced no
        // occlusion image.
        p.render->defaultAssets->ssaoBlurY.reset();
        const gfx::RecordedFrame& frame = p.Draw();
        CHECK_FALSE(p.render->m_renderData.aoRenderedThisFrame);
        CHECK(p.View(frame, "DrawSceneToTexture_SSAO").draws.empty());
        CHECK(p.View(frame, "DrawSceneToTexture_SSAOBlurX").draws.empty());
    }
}

namespace
{
/// A sky program whose fragment stage reads every sky uniform, so the recorded draw carries them.
gfx::ProgramHandle SkyProgram()
{
    static const char* const vs = R"(
in vec3 a_position;
uniform mat4 u_modelViewProj;
void main() { gl_Position = u_modelViewProj * vec4(a_position, 1.0); }
)";
    static const char* const fs = R"(
uniform samplerCube s_reflectionProbe;
uniform vec4 uparam_skyboxSettings;
uniform vec4 u_skyboxColor;
uniform vec4 u_groundboxColor;
uniform vec4 u_fogParams[2];
out vec4 o_color;
void main()
{
    o_color = texture(s_reflectionProbe, vec3(1.0)) + uparam_skyboxSettings + u_skyboxColor + u_groundboxColor + u_fogParams[1];
}
)";
    // The fog parameters are declared as two vectors, so a recorded draw carries eight floats for
    // them. The last section of the skybox test relies on that length. The caller destroys the
    // program.
    return gfx::createProgram(MakeShader(gfx::ShaderStage::Vertex, vs, {}),
                              MakeShader(gfx::ShaderStage::Fragment, fs,
                                         {{"s_reflectionProbe", gfx::UniformType::Sampler, 1},
                                          {"uparam_skyboxSettings", gfx::UniformType::Vec4, 1},
                                          {"u_skyboxColor", gfx::UniformType::Vec4, 1},
                                          {"u_groundboxColor", gfx::UniformType::Vec4, 1},
                                          {"u_fogParams", gfx::UniformType::Vec4, 2}}),
                              true);
}
} // namespace

TEST_CASE("DrawSceneToTexture: the sky is drawn for a gradient or a cube map, around the camera, when its shader and mesh exist",
          "[render]")
{
    // Declared before the shader and the meshes, so these locals are released while the renderer
    // is still alive.
    PassRun p("skybox");
    const gfx::ProgramHandle skyProgram = SkyProgram();
    auto skyShader = std::make_shared<Shader>();
    // Sets up a shader without loading a file. Unload leaves one compiled slot for each variant,
    // which the REQUIRE confirms, and the finished program is then put into that slot.
    skyShader->variants.resize(1);
    skyShader->Unload();
    REQUIRE(skyShader->variantsCompiled.size() == 1);
    skyShader->variantsCompiled[0].program = skyProgram;
    // Three default vertices and three indices are enough, because the draw is recorded and its
    // shape is not examined. The index count of 3 checked below comes from here.
    const std::vector<RawVertexData> corners(3);
    const std::shared_ptr<Mesh> skyMesh = Mesh::CreateFromRaw(corners, {0, 1, 2});
    const auto emptyMesh = std::make_shared<Mesh>();
    const gfx::TextureHandle cube = gfx::createTextureCube(4, false, 1, gfx::TextureFormat::RGBA8);
    REQUIRE(gfx::isValid(cube));
    REQUIRE(p.render->defaultAssets->defaultCubemap);
    const gfx::TextureHandle defaultCube = p.render->defaultAssets->defaultCubemap->handle;

    // The camera stands at (1, 2, 3) and sees 200 units far.
    float projection[16];
    gfx::mtxProj(projection, 60.0f, 1.0f, 0.5f, 200.0f, gfx::getCaps()->homogeneousDepth, gfx::Handedness::Left);
    p.camera.projectionMatrix = qx::Matrix4(projection);
    // A view matrix holds the inverse of the camera's placement, hence the negated position. The
    // sky's transform must give back the positive 1, 2, 3.
    p.camera.viewMatrix = qx::Matrix4::Transform(qx::Vector3(-1.0f, -2.0f, -3.0f), qx::Matrix3::Identity(), qx::Vector3(1.0f, 1.0f, 1.0f));
    const float halfFar = p.camera.GetFarPlane() * 0.5f;
    // The far plane is worked out from matrix entries that lie close together, which costs
    // precision, so one percent of tolerance is allowed around 200 / 2.
    REQUIRE(halfFar == Approx(100.0f).epsilon(0.01));

    enum MeshKind
    {
        NoMesh,
        ReadyMesh,
        EmptyMesh // no levels and no GPU buffers
    };
    struct Row
    {
        const char* what;
        int type;
        bool validCube, shader;
        MeshKind mesh;
        bool zPrepass;
        bool drawn;
        MsaaType msaa = MsaaType::None; ///< of the render data's targets
    };
    // A gradient needs the shader and a mesh with content; a cube map also needs a valid texture.
    // A plain or fog colour draws no sky even with everything at hand, since the clear already
    // gives that colour.
    const Row rows[] = {
        {"gradient", RenderEnvironment::Gradient, false, true, ReadyMesh, false, true},
        {"gradient into multisampled targets", RenderEnvironment::Gradient, false, true, ReadyMesh, false, true, MsaaType::x4},
        {"gradient after a depth pre-pass", RenderEnvironment::Gradient, false, true, ReadyMesh, true, true},
        {"cube map", RenderEnvironment::Cubemap, true, true, ReadyMesh, false, true},
        {"cube map without a texture", RenderEnvironment::Cubemap, false, true, ReadyMesh, false, false},
        {"plain colour", RenderEnvironment::Color, true, true, ReadyMesh, false, false},
        {"fog colour", RenderEnvironment::FogColor, true, true, ReadyMesh, false, false},
        {"gradient without the sky mesh", RenderEnvironment::Gradient, false, true, NoMesh, false, false},
        {"gradient with a sky mesh that holds nothing", RenderEnvironment::Gradient, false, true, EmptyMesh, false, false},
        {"gradient without the sky shader", RenderEnvironment::Gradient, false, false, ReadyMesh, false, false},
    };
    // The rows share one renderer, so each row sets everything it depends on: environment, shader,
    // mesh, pre-pass and multisampling. A new column has to be set here for every row, or its
    // value leaks into the next one.
    for (const Row& row : rows)
    {
        INFO(row.what);
        FakeEnvironment env;
        env.environment.skyboxType = row.type;
        env.environment.skyboxCubemap = row.validCube ? cube : gfx::TextureHandle{};
        // These go to the shader unchanged, which the bytewise comparison below confirms. The
        // colour used for the clear is a separate field of the environment.
        const float sky[4] = {0.1f, 0.2f, 0.3f, 1.0f}, ground[4] = {0.4f, 0.5f, 0.6f, 1.0f};
        std::memcpy(env.environment.skyboxColor, sky, sizeof(sky));
        std::memcpy(env.environment.groundColor, ground, sizeof(ground));
        p.render->defaultAssets->skyboxShader = row.shader ? skyShader : nullptr;
        p.render->defaultAssets->skyboxMesh = row.mesh == ReadyMesh ? skyMesh : row.mesh == EmptyMesh ? emptyMesh : nullptr;
        p.render->renderSettings->zPrepass = row.zPrepass;
        p.render->m_renderData.msaa = row.msaa;

        const gfx::RecordedFrame& frame = p.Draw();
        const gfx::RecordedView& geometry = p.View(frame, "DrawSceneToTexture_Geometry");
        // The sky covers the image, so the colour is cleared only without it.
        CHECK(((geometry.clearFlags & gfx::GFX_CLEAR_COLOR) != 0) == !row.drawn);
        CHECK(((geometry.clearFlags & gfx::GFX_CLEAR_DEPTH) != 0) == !row.zPrepass);
        if (!row.drawn)
        {
            // The scene is empty, so the sky is the one thing that could have been drawn into this
            // view.
            CHECK(geometry.draws.empty());
            continue;
        }
        REQUIRE(geometry.draws.size() == 1);
        const gfx::RecordedDraw& draw = geometry.draws[0];
        CHECK(draw.drawn);
        CHECK(draw.program == skyProgram);
        CHECK(draw.indexBuffer == skyMesh->indexBuffer.idx);
        CHECK(draw.numIndices == 3);
        // Opaque: its alpha is written too, as the colour is not cleared under it; multisampled
        // where the targets are.
        CHECK(draw.state == (gfx::GFX_STATE_WRITE_RGB | gfx::GFX_STATE_WRITE_A | gfx::GFX_STATE_DEPTH_TEST_LEQUAL |
                             (row.msaa != MsaaType::None ? gfx::GFX_STATE_MSAA : 0)));
        REQUIRE(draw.textures.size() == 1);
        CHECK(draw.textures[0].stage == 0);
        CHECK(draw.textures[0].texture == (row.validCube ? cube : defaultCube));
        REQUIRE(draw.transforms.size() == 16);
        const std::vector<float>& m = draw.transforms;
        // The matrix scales by half the far distance, about 100, on each axis and has no rotation.
        // Elements 12 to 14 hold the translation, so the sky is centred on the camera and moves
        // with it.
        CHECK(m[0] == Approx(halfFar));
        CHECK(m[5] == Approx(halfFar));
        CHECK(m[10] == Approx(halfFar));
        CHECK(m[1] == 0.0f);
        CHECK(m[4] == 0.0f);
        CHECK(m[12] == Approx(1.0f));
        CHECK(m[13] == Approx(2.0f));
        CHECK(m[14] == Approx(3.0f));
        const float* settings = UniformValues(draw, "uparam_skyboxSettings");
        REQUIRE(settings);
        CHECK(settings[0] == float(row.type));
        CHECK(settings[1] == 0.0f);
        const float* skyColor = UniformValues(draw, "u_skyboxColor");
        const float* groundColor = UniformValues(draw, "u_groundboxColor");
        REQUIRE((skyColor && groundColor));
        CHECK(std::memcmp(skyColor, sky, sizeof(sky)) == 0);
        CHECK(std::memcmp(groundColor, ground, sizeof(ground)) == 0);
    }

    SECTION("the scene's own environment without the lighting code: its gradient, no fog, emissive light at 1")
    {
        auto env = std::make_shared<SceneEnvironment>();
        env->skyboxType = SkyboxType::Gradient;
        env->skyboxColor = Color(0.1f, 0.2f, 0.3f, 1.0f);
        env->groundColor = Color(0.4f, 0.5f, 0.6f, 1.0f);
        p.scene->environment = env;
        p.render->defaultAssets->skyboxShader = skyShader;
        p.render->defaultAssets->skyboxMesh = skyMesh;
        p.render->renderSettings->zPrepass = false;
        const gfx::RecordedFrame& frame = p.Draw();
        const gfx::RecordedView& geometry = p.View(frame, "DrawSceneToTexture_Geometry");
        REQUIRE(geometry.draws.size() == 1);
        const gfx::RecordedDraw& draw = geometry.draws[0];
        const float* skySettings = UniformValues(draw, "uparam_skyboxSettings");
        const float* skyColor = UniformValues(draw, "u_skyboxColor");
        REQUIRE((skySettings && skyColor));
        // The scene's enum value reaches the shader as a float; Gradient arrives as 3.
        CHECK(skySettings[0] == 3.0f);
        CHECK(skyColor[2] == 0.3f);
        // Searched for by hand because UniformValues does not tell the length, and here all eight
        // floats are compared. The single 1 stands at index 6, the third component of the second
        // vector.
        const gfx::RecordedUniform* fog = nullptr;
        for (const gfx::RecordedUniform& u : draw.uniforms)
            if (u.name == "u_fogParams")
                fog = &u;
        REQUIRE(fog);
        CHECK(fog->values == std::vector<float>{0, 0, 0, 0, 0, 0, 1, 0});
    }
    // The renderer's assets let go of the shader and the mesh before the texture and the program
    // are destroyed.
    p.render->defaultAssets->skyboxShader.reset();
    p.render->defaultAssets->skyboxMesh.reset();
    gfx::destroy(cube);
    gfx::destroy(skyProgram);
}

namespace
{
/// Records each UI drawing the scene passes ask for.
class FakeUI final : public IRenderUI
{
public:
    // Holds addresses for comparison; the objects behind them belong to the test.
    struct Call
    {
        const Scene* scene;
        gfx::ViewId uiView, geometryView;
        bool isGameView;
        ICamera* camera;
    };
    FakeUI() { RenderInterfaces::SetUI(this); }
    ~FakeUI() override { RenderInterfaces::SetUI(nullptr); }
    // Records the request and submits nothing, so the number of calls shows whether the renderer
    // asked for the UI.
    void DrawTo(const Scene& scene, gfx::ViewId uiView, gfx::ViewId geometryView, bool isGameView, ICamera& camera) override
    {
        calls.push_back({&scene, uiView, geometryView, isGameView, &camera});
    }
    std::vector<Call> calls;
};
} // namespace

TEST_CASE("DrawSceneToTexture: the installed UI drawing gets the UI view, the geometry view and the camera", "[render]")
{
    PassRun p("ui");
    FakeUI ui;
    struct Row
    {
        const char* what;
        bool disableUI, editMode, gameView;
        bool drawn;
    };
    const Row rows[] = {
        {"a game view", false, false, true, true},
        {"an off-screen view", false, false, false, true},
        {"UI disabled", true, false, true, false},
        {"a scene in edit mode", false, true, true, false},
    };
    for (const Row& row : rows)
    {
        INFO(row.what);
        // One FakeUI serves every row, so calls from the row before have to be dropped for the
        // count below to be right.
        ui.calls.clear();
        p.params.disableUI = row.disableUI;
        p.params.isGameView = row.gameView;
        p.scene->isEditMode = row.editMode;
        const gfx::RecordedFrame& frame = p.Draw();
        // The three UI views are taken whether or not the UI is drawn.
        CHECK(std::vector<std::string>(p.names.end() - 3, p.names.end()) == kUI);
        REQUIRE(ui.calls.size() == (row.drawn ? 1u : 0u));
        if (!row.drawn)
            continue;
        const FakeUI::Call& call = ui.calls[0];
        CHECK(call.scene == p.scene.get());
        CHECK(call.uiView == p.View(frame, "DrawUI").id);
        CHECK(call.geometryView == p.View(frame, "DrawSceneToTexture_Geometry").id);
        CHECK(call.isGameView == row.gameView);
        CHECK(call.camera == &p.camera);
    }
}

TEST_CASE("DrawSceneToTexture: the culling and shadow debugging views prepare the game's camera beside the editor's", "[render]")
{
    PassRun p("debug-cameras");
    RenderEvents events;
    std::vector<ICamera*> prepared;
    // Each camera is added when the renderer is about to use it, so the list shows the order and
    // also any repeats.
    events.onBeforeCameraRender.Subscribe([&](ICamera& camera) { prepared.push_back(&camera); });
    // A scene of its own is needed here, because the one in PassRun holds no cameras. The tag
    // marks which of the two cameras is the editor's.
    auto scene = std::make_shared<Scene>();
    scene->Init(false);
    const std::shared_ptr<Camera> editor = render_tests::AddCameraObject(scene, Camera::editorCameraTag);
    const std::shared_ptr<Camera> game = render_tests::AddCameraObject(scene, "game");
    REQUIRE(scene->cameras.size() == 2);
    p.params.scene = scene;
    // The event hands out ICamera references, so the expected values are kept as pointers of that
    // same type.
    ICamera* const editorCamera = editor.get();
    ICamera* const gameCamera = game.get();

    struct Row
    {
        const char* what;
        bool debugCulling, debugShadows;
        ICamera* drawing;
        std::vector<ICamera*> expected;
    };
    // Culling and shadows each prepare the game's camera on their own, so with both on it appears
    // twice after the editor's. The extra step is left out when the draw already goes through the
    // game's camera, and also when the drawing camera is not in the scene.
    const Row rows[] = {
        {"neither", false, false, editorCamera, {editorCamera}},
        {"culling as the game's camera", true, false, editorCamera, {editorCamera, gameCamera}},
        {"shadows as the game's camera", false, true, editorCamera, {editorCamera, gameCamera}},
        {"both", true, true, editorCamera, {editorCamera, gameCamera, gameCamera}},
        {"shadows while drawing through the game's camera", false, true, gameCamera, {gameCamera}},
        {"shadows through a camera the scene does not hold", false, true, &p.camera, {&p.camera}},
    };
    // Both switches are globals that outlive this test, so their values are kept here and put back
    // after the loop.
    const bool culling = dbg_debugCulling, shadows = dbg_debugShadows;
    for (const Row& row : rows)
    {
        INFO(row.what);
        dbg_debugCulling = row.debugCulling;
        dbg_debugShadows = row.debugShadows;
        p.params.camera = row.drawing;
        prepared.clear();
        p.Draw();
        CHECK(prepared == row.expected);
    }
    dbg_debugCulling = culling;
    dbg_debugShadows = shadows;
    scene->Term();
}
