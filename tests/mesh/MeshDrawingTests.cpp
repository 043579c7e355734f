// Mesh collection and drawing on the Recording device: batching into instanced submits, LOD
// smoothing and cross-fades, shadow views, pass textures, the instance budget, missing
// programs and buffers, render states and the scene's render bounds.

#include "MeshDrawingTestSupport.h"

#include "render/Dbg.h"
#include "render/RenderSettings.h"
#include "scene/Time.h"
#include "serialization/DbgVars.h"

#include <algorithm>
#include <cfloat>
#include <map>
#include <set>

using namespace mesh_drawing_tests;

namespace
{
// Collects the positions of a draw's instances without regard to their order. Equal positions
// collapse into one entry, so the instance count has to be checked separately, and the floats are
// compared exactly.
std::set<std::tuple<float, float, float>> Translations(const gfx::RecordedDraw& draw)
{
    std::set<std::tuple<float, float, float>> out;
    for (const Instance& instance : Instances(draw))
    {
        const qx::Vector3 t = instance.Translation();
        out.insert({t.x, t.y, t.z});
    }
    return out;
}

/// Stand-ins of the instanced renderers: named by address, never dereferenced.
class FakeInstanced final : public IRenderInstancedMeshes
{
public:
    // Registers itself as the global instanced renderer for as long as the object lives. The
    // destructor sets the global back to null, so a fake must outlive the draws that are meant to
    // reach it.
    FakeInstanced() { RenderInstancedMeshes::Set(this); }
    ~FakeInstanced() override { RenderInstancedMeshes::Set(nullptr); }
    // Turns the address of slot i into a renderer pointer, and Index() turns it back. The index
    // must stay within the slots array.
    InstancedMeshRenderer* Renderer(int i) { return reinterpret_cast<InstancedMeshRenderer*>(&slots[i]); }
    // Records the call for the test to inspect and submits nothing to the device. The camera, the
    // shader callback and the debug type are ignored.
    void Draw(InstancedMeshRenderer& renderer, int viewId, const ICamera&, Render::GetReplacementShaderFunc, RenderDebugDrawType, bool writeRGB,
              bool disableCulling) override
    {
        drawn.push_back(Index(renderer));
        lastView = viewId;
        lastWriteRGB = writeRGB;
        lastDisableCulling = disableCulling;
    }
    // Grows the box by a single point on the x axis, 100 for slot 0 and 101 for slot 1, so a test
    // can tell from max.x which renderer was counted.
    void ExpandBoundingBox(const InstancedMeshRenderer& renderer, AABB& box) const override
    {
        box.Expand(qx::Vector3(100.0f + float(Index(renderer)), 0.0f, 0.0f));
    }
    bool CastsShadows(const InstancedMeshRenderer& renderer) const override { return casts[Index(renderer)]; }
    // Recovers the slot number by pointer subtraction in units of uint64_t. This holds just for
    // pointers made by Renderer(); an address outside slots would give a meaningless index.
    int Index(const InstancedMeshRenderer& renderer) const
    {
        return int(reinterpret_cast<const uint64_t*>(&renderer) - slots);
    }
    // Storage that supplies distinct addresses; the values are not read.
    uint64_t slots[2] = {};
    // Slot 0 casts shadows and slot 1 does not, so a shadow pass that filters correctly draws slot
    // 0 alone.
    bool casts[2] = {true, false};
    // Slot numbers in the order they were drawn. They pile up over calls until the test clears
    // them.
    std::vector<int> drawn;
    int lastView = -1;
    bool lastWriteRGB = false, lastDisableCulling = false;
};
} // namespace

// Catch runs the body again for each section, so every section starts with its own Run, cube and
// materials, and renderers added in one do not show up in another.
TEST_CASE("Renderers of one mesh, material, static flag and LOD share one instanced submit", "[meshes]")
{
    Run run("batching");
    REQUIRE(run.device.ok);
    const auto shader = run.UnlitShader();
    const auto cube = MakeCube();
    const auto red = run.MakeMaterial(shader, Color(1, 0, 0, 1));
    const auto green = run.MakeMaterial(shader, Color(0, 1, 0, 1));

    SECTION("three renderers give one submit of three instances, each with its own transform and mask")
    {
        // The three masks differ, so the map built below can show that a mask stays with the
        // transform of its own renderer after batching.
        run.Add(cube, red, {-1, 0, 10}, false, 0x11);
        run.Add(cube, red, {0, 0, 10}, false, 0x22);
        run.Add(cube, red, {1, 0, 10}, false, 0x33);
        const gfx::RecordedView* view = run.DrawFrame();
        REQUIRE(view);
        REQUIRE(view->draws.size() == 1);
        const gfx::RecordedDraw& draw = view->draws[0];
        CHECK(draw.numInstances == 3);
        CHECK(draw.instanceStride == 64);
        REQUIRE(draw.instanceBytes.size() == 3 * 64);
        CHECK(Translations(draw) == std::set<std::tuple<float, float, float>>{{-1.f, 0.f, 10.f}, {0.f, 0.f, 10.f}, {1.f, 0.f, 10.f}});
        std::map<float, uint32_t> maskByX;
        for (const Instance& instance : Instances(draw))
        {
            maskByX[instance.Translation().x] = instance.mask;
            // With four floats to a row, elements 0 and 5 are the first two diagonal entries, and
            // they read 1 for an unscaled, unrotated renderer.
            CHECK(instance.rows[0] == 1.0f);
            CHECK(instance.rows[5] == 1.0f);
            CHECK(instance.skinned == 0.0f);
            CHECK(instance.zero == 0.0f);
            CHECK(instance.fade == 1.0f);
        }
        CHECK(maskByX == std::map<float, uint32_t>{{-1.0f, 0x11u}, {0.0f, 0x22u}, {1.0f, 0x33u}});
        CHECK(LodOf(draw) == 0);
        CHECK(draw.program.idx == shader->GetCompiledVariant(0).program.idx);
        // Sorted by the material's hash.
        const uint64_t identity = uint64_t(reinterpret_cast<uintptr_t>(red.get()));
        // The key is the hash of the material's address rather than of its contents. Two materials
        // with equal parameters therefore sort apart, and their order can change from run to run.
        CHECK(draw.depth == gfx::hashMurmur2A(&identity, 8));

        // A fourth renderer with another material adds a second submit.
        run.Add(cube, green, {2, 0, 10});
        view = run.DrawFrame();
        REQUIRE(view);
        REQUIRE(view->draws.size() == 2);
        std::vector<uint32_t> counts = {view->draws[0].numInstances, view->draws[1].numInstances};
        // Which material is submitted first depends on its address, so the counts are sorted
        // before they are compared.
        std::sort(counts.begin(), counts.end());
        CHECK(counts == std::vector<uint32_t>{1, 3});
    }

    SECTION("static and non-static renderers never share a batch; drawStatic false draws only the non-static")
    {
        // Mesh and material are the same for all three renderers, so the static flag alone must
        // split them into a batch of two and a batch of one.
        run.Add(cube, red, {-1, 0, 10}, true);
        run.Add(cube, red, {1, 0, 10}, false);
        run.Add(cube, red, {0, 1, 10}, true);
        const gfx::RecordedView* view = run.DrawFrame();
        REQUIRE(view);
        REQUIRE(view->draws.size() == 2);
        // Non-static renderers sort first.
        CHECK(view->draws[0].numInstances == 1);
        CHECK(Translations(view->draws[0]) == std::set<std::tuple<float, float, float>>{{1.f, 0.f, 10.f}});
        CHECK(view->draws[1].numInstances == 2);

        // The last two arguments choose the static and the non-static renderers, in that order.
        // Here the static ones are left out, which leaves the renderer at x = 1.
        view = run.DrawFrame({}, true, false, true);
        REQUIRE(view);
        REQUIRE(view->draws.size() == 1);
        CHECK(Translations(view->draws[0]) == std::set<std::tuple<float, float, float>>{{1.f, 0.f, 10.f}});

        view = run.DrawFrame({}, true, true, false);
        REQUIRE(view);
        REQUIRE(view->draws.size() == 1);
        CHECK(view->draws[0].numInstances == 2);
    }

    SECTION("skinned renderers are drawn one by one, each with its own bones")
    {
        const auto a = run.Add(cube, red, {-1, 0, 10});
        const auto b = run.Add(cube, red, {1, 0, 10});
        const auto plain = run.Add(cube, red, {0, 0, 10});
        qx::Matrix4 boneA, boneB;
        boneA.SetColumn(3, qx::Vector4(5, 6, 7, 1));
        boneB.SetColumn(3, qx::Vector4(-5, -6, -7, 1));
        // The palettes differ in length, two bones against one, so the size of the transform data
        // also shows which renderer a draw belongs to.
        a->bonesFinalMatrices = {boneA, boneA};
        b->bonesFinalMatrices = {boneB};
        a->bonesFinalMatricesPrevFrame = a->bonesFinalMatrices;
        b->bonesFinalMatricesPrevFrame = b->bonesFinalMatrices;
        a->bonesValid = b->bonesValid = true;
        const gfx::RecordedView* view = run.DrawFrame();
        REQUIRE(view);
        REQUIRE(view->draws.size() == 3);
        // Draws are looked up by the x position of their single instance, so the test does not
        // depend on submit order. The pointers refer to entries of the current view and are used
        // before the next frame is drawn.
        std::map<float, const gfx::RecordedDraw*> byX;
        for (const gfx::RecordedDraw& draw : view->draws)
        {
            REQUIRE(draw.numInstances == 1);
            byX[Instances(draw)[0].Translation().x] = &draw;
        }
        // Must pass before the lookups below: operator[] on a missing key would insert a null
        // pointer, which is then dereferenced.
        REQUIRE(byX.size() == 3);
        const gfx::RecordedDraw& drawA = *byX[-1.0f];
        const gfx::RecordedDraw& drawB = *byX[1.0f];
        // Sixteen floats per bone, so two bones give 32. The matrices are stored by column, which
        // puts the x translation at element 12 of the first bone and at 12 + 16 = 28 of the
        // second.
        REQUIRE(drawA.transforms.size() == 32);
        CHECK(drawA.transforms[12] == 5.0f);
        CHECK(drawA.transforms[28] == 5.0f);
        REQUIRE(drawB.transforms.size() == 16);
        CHECK(drawB.transforms[12] == -5.0f);
        CHECK(Instances(drawA)[0].skinned == 1.0f);
        CHECK(Instances(drawB)[0].skinned == 1.0f);
        CHECK(Instances(*byX[0.0f])[0].skinned == 0.0f);

        // "Render/Draw Bones": axes at each bone times the inverse of the mesh's bone offset.
        Dbg::currentInstance = &Dbg::staticInstance;
        Dbg::ClearAll();
        Dbg::SetSeeThroughEnabled(true);
        cube->bones.resize(2);
        // The offsets are plain translations, so their inverses simply subtract. The two bones get
        // different ones to show that each palette entry is paired with the offset of the same
        // index.
        cube->bones[0].offset.SetColumn(3, qx::Vector4(1, 0, 0, 1));
        cube->bones[1].offset.SetColumn(3, qx::Vector4(0, 2, 0, 1));
        // A global switch, turned on for just this frame so that later draws add no lines.
        dbg_drawBones = true;
        run.DrawFrame();
        dbg_drawBones = false;
        const VectorOfRays& rays = Dbg::staticInstance.rays;
        REQUIRE(rays.Size() == 9); // two bones of a, one of b, three axes each
        std::set<std::tuple<float, float, float>> origins;
        // startEnd holds two points per ray, so the start of ray i is at 2 * i. The three axes of
        // a bone share a start, which is why nine rays shrink to three origins.
        for (size_t i = 0; i < rays.Size(); ++i)
            origins.insert({rays.startEnd[2 * i].x, rays.startEnd[2 * i].y, rays.startEnd[2 * i].z});
        // Bone position minus mesh offset: (5,6,7) - (1,0,0) = (4,6,7) and (5,6,7) - (0,2,0) =
        // (5,4,7) for a, and (-5,-6,-7) - (1,0,0) = (-6,-6,-7) for b. The renderers' own positions
        // are not added.
        CHECK(origins == std::set<std::tuple<float, float, float>>{{4.f, 6.f, 7.f}, {5.f, 4.f, 7.f}, {-6.f, -6.f, -7.f}});
        Dbg::ClearAll();
        cube->bones.clear();

        // A palette that is not valid draws as a plain renderer.
        a->bonesValid = b->bonesValid = false;
        view = run.DrawFrame();
        REQUIRE(view);
        REQUIRE(view->draws.size() == 1);
        CHECK(view->draws[0].numInstances == 3);
        CHECK(Instances(view->draws[0]).size() == 3);
        CHECK(plain->bonesFinalMatrices.empty());
    }
}

// A smoothed LOD moves by lodMovement per frame towards the level that the mesh's coverage asks
// for. While it lies between two integers both levels are drawn, with fades that complement each
// other.
TEST_CASE("LOD smoothing lists fractional LODs and cross-fades them over two draws", "[meshes]")
{
    Run run("lods");
    REQUIRE(run.device.ok);
    // The second variant adds a define so that it compiles to a different program. The test can
    // then tell from the program index alone which variant a draw used.
    const auto shader = run.UnlitShader("unlit", "  variants:\n    - condition: Default\n    - condition: HasAlpha\n"
                                                 "      defines:\n        - name: FADING\n          intValue: 1\n");
    const gfx::ProgramHandle opaqueProgram = shader->GetCompiledVariant(0).program;
    const gfx::ProgramHandle fadingProgram = shader->GetCompiledVariant(1).program;
    REQUIRE(gfx::isValid(fadingProgram));
    REQUIRE(fadingProgram.idx != opaqueProgram.idx);
    const auto cube = MakeCube();
    const auto material = run.MakeMaterial(shader);
    const auto renderer = run.Add(cube, material, {0, 0, 10});

    SECTION("a jump from 1 to 2 with movement 0.25")
    {
        // A quarter level per frame makes the change from 1 to 2 take four frames. Quarters are
        // exact in binary, so the comparisons below can use plain equality.
        run.lodMovement = 0.25f;
        run.lodSmoothing = true;
        cube->boundingSphereCoverage = CoverageForLod(1);
        // The first sight lists the integer LOD whatever the smoothed value was.
        renderer->currentLodFloat = 4.0f;
        std::vector<float> listed;
        // Called with the collected list in each frame. It keeps the LOD that was listed, apart
        // from what the draws then make of it.
        const auto note = [&](std::vector<Render::MeshRendererToDraw>& list) {
            REQUIRE(list.size() == 1);
            listed.push_back(list[0].lod);
        };
        const gfx::RecordedView* view = run.DrawFrame(note);
        REQUIRE(view);
        REQUIRE(view->draws.size() == 1);
        CHECK(LodOf(view->draws[0]) == 1);
        // Collecting for a main view stamps the renderer with the current frame. The stamp is how
        // the next frame knows that it may continue smoothing instead of starting again.
        CHECK(renderer->lastRenderFrame == Time::renderFramesCount());

        cube->boundingSphereCoverage = CoverageForLod(2);
        struct Step
        {
            float lod;
            float coarserFade, finerFade;
        };
        // The finer level gets the distance still to go and the coarser one the same value
        // negated: at 1.25 that is 2 - 1.25 = 0.75 for LOD 1 and -0.75 for LOD 2. The sign tells
        // the two halves of the fade apart.
        const Step steps[] = {{1.25f, -0.75f, 0.75f}, {1.5f, -0.5f, 0.5f}, {1.75f, -0.25f, 0.25f}};
        for (const Step& step : steps)
        {
            INFO("listed at " << step.lod);
            view = run.DrawFrame(note);
            REQUIRE(view);
            REQUIRE(view->draws.size() == 2);
            // Keyed by LOD because the order of the two draws is not part of the check.
            std::map<int, float> fadeByLod;
            for (const gfx::RecordedDraw& draw : view->draws)
            {
                REQUIRE(Instances(draw).size() == 1);
                fadeByLod[LodOf(draw)] = Instances(draw)[0].fade;
                // Cross-fading draws use the transition set, baked with alpha forced.
                CHECK(draw.program.idx == fadingProgram.idx);
            }
            CHECK(fadeByLod == std::map<int, float>{{2, step.coarserFade}, {1, step.finerFade}});
        }
        // The fourth step reaches exactly 2.0, so there is one draw again, at full fade and with
        // the opaque program.
        view = run.DrawFrame(note);
        REQUIRE(view);
        REQUIRE(view->draws.size() == 1);
        CHECK(LodOf(view->draws[0]) == 2);
        CHECK(Instances(view->draws[0])[0].fade == 1.0f);
        CHECK(view->draws[0].program.idx == opaqueProgram.idx);
        // The material keeps two baked parameter sets. The transition set picked variant 1, while
        // the normal set still points at variant 0, so a fade leaves the material's ordinary draws
        // unchanged.
        CHECK(material->backedParamsLodTransition.isBaked);
        CHECK(material->backedParamsLodTransition.shaderVariantDefault == 1);
        CHECK(material->backedParams.shaderVariantDefault == 0);
        CHECK(listed == std::vector<float>{1.0f, 1.25f, 1.5f, 1.75f, 2.0f});
    }

    SECTION("a renderer missing a frame starts again at its integer LOD")
    {
        run.lodMovement = 0.25f;
        run.lodSmoothing = true;
        cube->boundingSphereCoverage = CoverageForLod(1);
        run.DrawFrame();
        // Had smoothing continued, the next listed value would be 1.25. Because a frame was
        // skipped, the renderer goes straight to 3.
        cube->boundingSphereCoverage = CoverageForLod(3);
        Time::BeginRenderFrame(0.0); // a frame in which it was not drawn
        // A value no LOD can have, so the check fails if the callback does not run.
        float listed = -1.0f;
        run.DrawFrame([&](std::vector<Render::MeshRendererToDraw>& list) {
            REQUIRE(list.size() == 1);
            listed = list[0].lod;
        });
        CHECK(listed == 3.0f);
    }

    SECTION("without smoothing a renderer at LOD 5 is not listed")
    {
        cube->boundingSphereCoverage = CoverageForLod(5);
        // Starts at a number the list cannot reach here, so reading 0 proves that the callback ran
        // and saw an empty list.
        size_t listed = 99;
        const gfx::RecordedView* view = run.DrawFrame([&](std::vector<Render::MeshRendererToDraw>& list) { listed = list.size(); });
        CHECK(listed == 0);
        // With nothing to draw the view may not be recorded at all, so null is accepted as well.
        CHECK((view == nullptr || view->draws.empty()));
        // LOD 4 is the coarsest level that is still drawn, so this checks the limit from its other
        // side.
        cube->boundingSphereCoverage = CoverageForLod(4);
        view = run.DrawFrame([&](std::vector<Render::MeshRendererToDraw>& list) { listed = list.size(); });
        CHECK(listed == 1);
        REQUIRE(view);
        REQUIRE(view->draws.size() == 1);
        CHECK(LodOf(view->draws[0]) == 4);
    }

    SECTION("fading towards LOD 5 draws only the finer level")
    {
        // Half a level per frame moves the renderer from 4 to 4.5. LOD 5 has no draw, so LOD 4 is
        // left to fade out alone, at 5 - 4.5 = 0.5.
        run.lodMovement = 0.5f;
        run.lodSmoothing = true;
        cube->boundingSphereCoverage = CoverageForLod(4);
        run.DrawFrame();
        cube->boundingSphereCoverage = CoverageForLod(5);
        const gfx::RecordedView* view = run.DrawFrame();
        REQUIRE(view);
        REQUIRE(view->draws.size() == 1);
        CHECK(LodOf(view->draws[0]) == 4);
        CHECK(Instances(view->draws[0])[0].fade == 0.5f);
    }

    SECTION("shadow views leave the frame stamp alone and draw instanced renderers only when they cast shadows")
    {
        // Declared before the scene list is filled, because the list holds pointers into this
        // object.
        FakeInstanced instanced;
        run.scene->enabledInstancedMeshRenderers = {instanced.Renderer(0), instanced.Renderer(1)};
        // A marker value: if the shadow collection stamped the renderer, it would be replaced. A
        // stamp from a shadow view would make the main view believe that the renderer had been
        // drawn there.
        renderer->lastRenderFrame = 7;
        Time::BeginRenderFrame(0.0);
        std::vector<Render::MeshRendererToDraw> list;
        run.render.CollectMeshesForDrawAll(list, run.camera, run.camera, run.scene, true, 0.25f, true);
        REQUIRE(list.size() == 1);
        CHECK(renderer->lastRenderFrame == 7);
        // The seventh argument marks a shadow view. Slot 1 does not cast and is skipped, and
        // culling is reported as disabled although the last argument, the pass's own switch, is
        // false.
        run.render.DrawAllMeshes(Run::kView, run.camera, list, run.scene, true, &Render::GetShader, true, true, true, false, false, false);
        CHECK(instanced.drawn == std::vector<int>{0});
        CHECK(instanced.lastView == Run::kView);
        CHECK(instanced.lastDisableCulling);
        instanced.drawn.clear();
        // As an ordinary colour pass the shadow flag of the renderers no longer matters, so both
        // slots are drawn in list order.
        run.render.DrawAllMeshes(Run::kView, run.camera, list, run.scene, true, &Render::GetShader, false, true, true, true, false, false);
        CHECK(instanced.drawn == std::vector<int>{0, 1});
        CHECK(instanced.lastWriteRGB);
        CHECK_FALSE(instanced.lastDisableCulling);
        instanced.drawn.clear();
        // The same call with its ninth argument false, which leaves out the instanced renderers
        // altogether.
        run.render.DrawAllMeshes(Run::kView, run.camera, list, run.scene, true, &Render::GetShader, false, true, false, true, false, false);
        CHECK(instanced.drawn.empty());
        // DrawAllMeshes was called directly here, so the section has to end the device frame
        // itself.
        gfx::frame();
        // The list points into the fake, which is destroyed at the end of this section while the
        // scene lives on in run.
        run.scene->enabledInstancedMeshRenderers.clear();
    }
}

namespace
{
/// The atlas and the environment and decal textures as the lighting code gives them.
struct FakeAtlas final : IShadowmapBuffer
{
    void Term() override {}
    // Appends its binding to the list it is given, at slot 8. The handles are plain values that
    // the test fills in.
    void ApplyTextures(std::vector<Render::TextureBindingData>& out) const override { out.push_back({8, sampler, texture}); }
    gfx::UniformHandle sampler;
    gfx::TextureHandle texture;
};
struct FakeSceneTextures final : IRenderSceneTextures
{
    FakeSceneTextures() { RenderSceneTextures::Set(this); }
    ~FakeSceneTextures() override { RenderSceneTextures::Set(nullptr); }
    // Notes which scene it was asked for, null included, and appends the probe at slot 11.
    void ApplyEnvironmentTextures(std::vector<Render::TextureBindingData>& out, const Scene* scene) const override
    {
        seenScene = scene;
        out.push_back({11, probeSampler, probe});
    }
    // Hands back just the two handles; the caller chooses their slots, which the test expects to
    // be 12 and 13.
    void GetDecalTextures(Scene&, gfx::TextureHandle& albedo, gfx::TextureHandle& pbr) const override
    {
        albedo = decalAlbedo;
        pbr = decalPbr;
    }
    gfx::UniformHandle probeSampler;
    gfx::TextureHandle probe, decalAlbedo, decalPbr;
    // Mutable because the const override above writes it.
    mutable const Scene* seenScene = nullptr;
};
} // namespace

TEST_CASE("Colour passes bind the pass textures at slots 6 to 13; depth passes bind none and write no colour", "[meshes]")
{
    Run run("pass-textures");
    REQUIRE(run.device.ok);
    const auto shader = run.UnlitShader();
    const auto cube = MakeCube();
    run.Add(cube, run.MakeMaterial(shader), {0, 0, 10});
    Render& render = run.render;
    Render::RenderData& data = render.GetMainRenderData();
    // Owns the textures for the whole test. The render data receives bare handles, which would not
    // keep them alive.
    std::vector<std::shared_ptr<Texture>> textures;
    const auto texture = [&] {
        textures.push_back(Run::SolidTexture());
        return textures.back()->handle;
    };
    const auto sampler = [](const char* name) { return gfx::createUniform(name, gfx::UniformType::Sampler); };
    render.s_texClusterAndItemsList = sampler("s_texClusterAndItemsList");
    render.s_texLightsList = sampler("s_texLightsList");
    render.s_texSceneDepth = sampler("s_texSceneDepth");
    render.s_texSceneAO = sampler("s_texSceneAO");
    render.s_texDecalsAlbedo = sampler("s_texDecalsAlbedo");
    render.s_texDecalsPbr = sampler("s_texDecalsPbr");
    // Every input gets a texture of its own, so two swapped slots show up as a wrong index.
    data.clustersAndItemsListTex = texture();
    data.lightsListTex = texture();
    data.gBuffer.depthTextureCopy = texture();
    data.gBuffer.ambientOcclusionTexture = texture();
    auto atlas = std::make_shared<FakeAtlas>();
    atlas->sampler = sampler("s_shadowMap");
    atlas->texture = texture();
    data.shadowmap = atlas;
    FakeSceneTextures sceneTextures;
    sceneTextures.probeSampler = sampler("s_texReflection");
    sceneTextures.probe = texture();
    sceneTextures.decalAlbedo = texture();
    sceneTextures.decalPbr = texture();
    data.currentScene = run.scene.get();
    const gfx::TextureHandle white = render.defaultAssets->whiteTexture->handle;

    struct Row
    {
        const char* what;
        bool depthCopy, ao;
    };
    // The depth copy and the ambient occlusion are optional in a frame. When one is not available
    // its slot still gets a binding, the default white texture, so the shader does not sample a
    // leftover.
    for (const Row& row : {Row{"no depth copy, no AO", false, false}, Row{"both", true, true}})
    {
        INFO(row.what);
        data.hasReadableZBuffer = row.depthCopy;
        data.aoRenderedThisFrame = row.ao;
        const gfx::RecordedView* view = run.DrawFrame();
        REQUIRE(view);
        REQUIRE(view->draws.size() == 1);
        const std::vector<Render::TextureBindingData>& common = data.commonTextureHandles;
        std::vector<int> slots;
        for (const Render::TextureBindingData& binding : common)
            slots.push_back(binding.slot);
        CHECK(slots == std::vector<int>{6, 7, 8, 9, 10, 11, 12, 13});
        // In slot order from 6 to 13, so entry i belongs to slots[i].
        const std::vector<uint16_t> expected = {data.clustersAndItemsListTex.idx,
                                                data.lightsListTex.idx,
                                                atlas->texture.idx,
                                                row.depthCopy ? data.gBuffer.depthTextureCopy.idx : white.idx,
                                                row.ao ? data.gBuffer.ambientOcclusionTexture.idx : white.idx,
                                                sceneTextures.probe.idx,
                                                sceneTextures.decalAlbedo.idx,
                                                sceneTextures.decalPbr.idx};
        // What the device received for the draw, checked against the same list as the renderer's
        // own bindings. A texture that is listed but not bound would fail here.
        std::map<int, uint16_t> bound;
        for (const gfx::RecordedTextureBinding& binding : view->draws[0].textures)
            bound[binding.stage] = binding.texture.idx;
        for (size_t i = 0; i < expected.size(); ++i)
        {
            INFO("slot " << slots[i]);
            CHECK(common[i].texture.idx == expected[i]);
            CHECK(bound[slots[i]] == expected[i]);
        }
        CHECK(sceneTextures.seenScene == run.scene.get());
        CHECK((view->draws[0].state & gfx::GFX_STATE_WRITE_RGB) == gfx::GFX_STATE_WRITE_RGB);
    }

    SECTION("writeRGB false binds nothing and writes no colour")
    {
        // The loop above has already filled the common list, so finding it empty afterwards shows
        // that a depth pass clears it.
        const gfx::RecordedView* view = run.DrawFrame({}, false);
        REQUIRE(view);
        REQUIRE(view->draws.size() == 1);
        CHECK(data.commonTextureHandles.empty());
        CHECK(view->draws[0].textures.empty());
        CHECK((view->draws[0].state & (gfx::GFX_STATE_WRITE_RGB | gfx::GFX_STATE_WRITE_A)) == 0);
        CHECK((view->draws[0].state & gfx::GFX_STATE_WRITE_Z) != 0);
    }

    SECTION("a pass outside a scene draw sets the scene for its draws only")
    {
        // The loop left seenScene pointing at the scene. Reading null after this frame therefore
        // means that the environment was asked again, this time without a scene.
        data.currentScene = nullptr;
        run.DrawFrame();
        CHECK(sceneTextures.seenScene == nullptr); // the environment's defaults
        CHECK(data.currentScene == nullptr);
    }
    data.shadowmap.reset();
    // A bare pointer to the scene owned by run, dropped before the test ends.
    data.currentScene = nullptr;
}

TEST_CASE("A small instance budget drops whole batches with one error each; missing programs and buffers only touch the view", "[meshes]")
{
    SECTION("budget")
    {
        // Room for five instances of 64 bytes each, while the scene below asks for 3 + 3 + 1 = 7.
        Run run("budget", gfx::RendererType::Noop, [](gfx::Init& init) { init.limits.instanceDataSize = 5 * 64; });
        REQUIRE(run.device.ok);
        const auto shader = run.UnlitShader();
        const auto cube = MakeCube();
        const auto first = run.MakeMaterial(shader);
        const auto second = run.MakeMaterial(shader);
        const auto third = run.MakeMaterial(shader);
        for (float x : {-1.0f, 0.0f, 1.0f})
        {
            run.Add(cube, first, {x, 0, 10});
            run.Add(cube, second, {x, 1, 10});
        }
        run.Add(cube, third, {0, -1, 10});
        qxtest::LogCapture log;
        const gfx::RecordedView* view = run.DrawFrame();
        REQUIRE(view);
        // The first batch of three fits; of the rest only the single renderer does.
        CHECK(log.Count(LogLevel::Error, "not enough instance data buffer") == 1);
        std::vector<uint32_t> counts;
        for (const gfx::RecordedDraw& draw : view->draws)
            counts.push_back(draw.numInstances);
        std::sort(counts.begin(), counts.end());
        CHECK(counts == std::vector<uint32_t>{1, 3});
    }

    SECTION("missing program or buffers")
    {
        Run run("missing");
        REQUIRE(run.device.ok);
        // Has to be on before the load, so that the shader object exists but its program is
        // invalid, and off again before the working shader below is built.
        run.w.SetCompilerWritesNothing(true);
        run.w.WriteGame("broken.vs", InstancedVs());
        run.w.WriteGame("broken.fs", "#include \"common.sh\"\nvoid main() { o_color = vec4(1.0); }\n");
        run.w.WriteGame("broken.asset", shader_asset_test::ShaderAssetText("broken.vs", "broken.fs"));
        const std::shared_ptr<Shader> noProgram = run.w.Load("broken.asset");
        REQUIRE(noProgram);
        REQUIRE_FALSE(gfx::isValid(noProgram->GetCompiledVariant(0).program));
        run.w.SetCompilerWritesNothing(false);
        const auto shader = run.UnlitShader();
        auto notUploaded = MakeCube();
        // Releases the mesh's buffers but keeps the object, so the renderer still has a mesh that
        // cannot be drawn.
        notUploaded->Term();

        struct Row
        {
            const char* what;
            std::shared_ptr<Mesh> mesh;
            std::shared_ptr<Shader> shader;
        };
        for (const Row& row : {Row{"no program", MakeCube(), noProgram}, Row{"no buffers", notUploaded, shader}})
        {
            INFO(row.what);
            const auto renderer = run.Add(row.mesh, run.MakeMaterial(row.shader), {0, 0, 10});
            const gfx::RecordedView* view = run.DrawFrame();
            REQUIRE(view); // the view still runs
            CHECK(view->draws.empty());
            // Taken out so that the next row, and the last frame after the loop, see no renderer
            // from an earlier row.
            renderer->SetEnabled(false);
        }
        // Nothing set for the dropped draw reaches the next one.
        const gfx::RecordedView* view = run.DrawFrame();
        CHECK((view == nullptr || view->draws.empty()));
    }
}

TEST_CASE("Mesh draws take their render state from the material, the shader, the pass and the debug switches", "[meshes]")
{
    Run run("states");
    REQUIRE(run.device.ok);
    const auto shader = run.UnlitShader();
    const auto cube = MakeCube();
    const auto material = run.MakeMaterial(shader);
    run.Add(cube, material, {0, 0, 10});
    // Shared with the renderer, so a row can change the debug type through this pointer after it
    // has been handed over.
    auto settings = std::make_shared<RenderSettings>();
    run.render.renderSettings = settings;

    using namespace gfx;
    // The state of a plain opaque colour draw. Most rows are written as a difference from it,
    // which shows what each switch adds or removes.
    const uint64_t base = GFX_STATE_DEPTH_TEST_LEQUAL | GFX_STATE_CULL_CCW | GFX_STATE_WRITE_RGB | GFX_STATE_WRITE_Z;
    struct Row
    {
        const char* what;
        // Applies the one change the row is about, after the loop has put everything back to its
        // defaults.
        std::function<void()> set;
        bool writeRGB, shadow, conservative, noBackfaces;
        uint64_t expected;
    };
    // Each row is checked for equality, so an extra bit fails as much as a missing one. Blending
    // removes the depth write when it comes from the shader but not when it comes from the
    // Overdraw view, and a blended draw in a depth pass is left with just the depth test and
    // culling.
    const std::vector<Row> rows = {
        {"opaque colour pass", [] {}, true, false, false, false, base},
        {"depth pass", [] {}, false, false, false, false, GFX_STATE_DEPTH_TEST_LEQUAL | GFX_STATE_CULL_CCW | GFX_STATE_WRITE_Z},
        {"alpha blending: alpha written and blended, no depth write", [&] { shader->isAlphaBlending = true; }, true, false, false, false,
         GFX_STATE_DEPTH_TEST_LEQUAL | GFX_STATE_CULL_CCW | GFX_STATE_WRITE_RGB | GFX_STATE_WRITE_A | GFX_STATE_BLEND_ALPHA},
        {"alpha blending in a depth pass writes nothing", [&] { shader->isAlphaBlending = true; }, false, false, false, false,
         GFX_STATE_DEPTH_TEST_LEQUAL | GFX_STATE_CULL_CCW},
        {"Overdraw view blends and keeps the depth write", [&] { settings->debugType = RenderDebugDrawType::Overdraw; }, true, false, false,
         false, base | GFX_STATE_WRITE_A | GFX_STATE_BLEND_ALPHA},
        {"the shader's disableCulling", [&] { shader->disableCulling = true; }, true, false, false, false, base & ~GFX_STATE_CULL_CCW},
        {"the pass's disableBackfaceCulling", [] {}, true, false, false, true, base & ~GFX_STATE_CULL_CCW},
        {"shadow views draw both sides", [] {}, false, true, false, false, GFX_STATE_DEPTH_TEST_LEQUAL | GFX_STATE_WRITE_Z},
        {"conservative raster asked by the pass", [] {}, true, false, true, false, base | GFX_STATE_CONSERVATIVE_RASTER},
        {"Render/Force Conservative", [] { dbg_alwaysConservativeRender = true; }, true, false, false, false, base | GFX_STATE_CONSERVATIVE_RASTER},
        {"a wireframe material outlines its triangles", [&] { material->params.isWireframe = true; }, true, false, false, false,
         base | GFX_STATE_WIREFRAME},
        {"Render/Wireframe", [] { dbg_wireframeAll = true; }, true, false, false, false, base | GFX_STATE_WIREFRAME},
    };
    for (const Row& row : rows)
    {
        INFO(row.what);
        // The rows change a shader, a material, settings and switches that all rows share. Without
        // this reset the effect of one row would leak into the next.
        shader->isAlphaBlending = false;
        shader->disableCulling = false;
        settings->debugType = RenderDebugDrawType::None;
        material->params.isWireframe = false;
        dbg_alwaysConservativeRender = false;
        dbg_wireframeAll = false;
        row.set();
        Time::BeginRenderFrame(0.0);
        // Collects and draws by hand because the rows set the shadow, conservative and culling
        // arguments themselves. Movement 0 with smoothing off keeps LOD fades out of the state.
        run.render.CollectMeshesForDrawAll(run.list, run.camera, run.camera, run.scene, row.shadow, 0.0f, false);
        run.render.DrawAllMeshes(Run::kView, run.camera, run.list, run.scene, true, &Render::GetShader, row.shadow, true, true, row.writeRGB,
                                 row.conservative, row.noBackfaces);
        gfx::frame();
        const gfx::RecordedView* view = Run::View();
        REQUIRE(view);
        REQUIRE(view->draws.size() == 1);
        CHECK(view->draws[0].state == row.expected);
        CHECK((view->draws[0].state & GFX_STATE_PT_MASK) == 0); // triangles always
    }
    // These switches are global and outlive the test, so they are cleared for the tests that
    // follow.
    dbg_alwaysConservativeRender = false;
    dbg_wireframeAll = false;
    run.render.renderSettings.reset();
}

TEST_CASE("CalcRenderAABB bounds what the scene draws; staticOnly skips dynamic objects and tags containing util", "[meshes]")
{
    Run run("aabb");
    REQUIRE(run.device.ok);
    const auto shader = run.UnlitShader();
    const auto cube = MakeCube();
    const auto material = run.MakeMaterial(shader);

    // An empty box is inside out, with its minimum at FLT_MAX and its maximum at -FLT_MAX, so the
    // first thing added sets both ends. Callers have to recognise this case before using the box.
    const AABB empty = run.render.CalcRenderAABB(run.scene, false);
    CHECK(empty.min.x == FLT_MAX);
    CHECK(empty.max.x == -FLT_MAX);
    // A null scene is accepted and gives the same empty box.
    CHECK(run.render.CalcRenderAABB(nullptr, true).min.y == FLT_MAX);

    run.Add(cube, material, {0, 0, 10}, true, 0, "rock");
    run.Add(cube, material, {5, 0, 10}, true, 0, "futility"); // "util" inside a longer word
    // Dynamic, so it counts in the full box but not in the static one.
    run.Add(cube, material, {-5, 0, 10}, false, 0, "crate");
    FakeInstanced instanced;
    run.scene->enabledInstancedMeshRenderers = {instanced.Renderer(1)};

    // Just the rock remains: its unit cube at (0, 0, 10) spans -0.5 to 0.5 in x and 9.5 to 10.5 in
    // z. The instanced renderer is left out too, or max.x would be 101.
    const AABB statics = run.render.CalcRenderAABB(run.scene, true);
    CHECK(statics.min.x == Approx(-0.5f));
    CHECK(statics.max.x == Approx(0.5f));
    CHECK(statics.min.z == Approx(9.5f));
    CHECK(statics.max.z == Approx(10.5f));
    const AABB all = run.render.CalcRenderAABB(run.scene, false);
    // The crate at x = -5 sets this end: -5 - 0.5 = -5.5.
    CHECK(all.min.x == Approx(-5.5f));
    CHECK(all.max.x == Approx(101.0f)); // the instanced renderer's box
    // Also from the instanced renderer, whose point (101, 0, 0) lies at z = 0, in front of the
    // cubes.
    CHECK(all.min.z == Approx(0.0f));
    // Removes the pointers into the fake, which is destroyed before run and its scene.
    run.scene->enabledInstancedMeshRenderers.clear();
}
