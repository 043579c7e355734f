// The shadow renderer over frames on the Recording device: which splits each pass redraws and
// with which casters, its regions and views, the parameters it publishes and its view uniforms.

#include <catch2/catch.hpp>

#include "lighting/LightingTestSupport.h"

#include "serialization/DbgVars.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace lighting_tests;

namespace
{
using Splits = std::vector<int>;

/// The two halves packed into one float.
std::pair<float, float> UnpackHalf2(float packed)
{
    // Copying the bytes reads the float's bits without breaking the aliasing rules. The low 16
    // bits are the first value: 0x40003C00 unpacks to 1.0 and 2.0.
    uint32_t bits;
    std::memcpy(&bits, &packed, sizeof(bits));
    return {gfx::halfToFloat(uint16_t(bits & 0xffff)), gfx::halfToFloat(uint16_t(bits >> 16))};
}
} // namespace

TEST_CASE("Shadow renderer: what each mode draws in the static and the dynamic pass", "[lighting]")
{
    // Expected results for one mode. An empty split list means the pass redraws nothing, and the
    // two flags are compared just when the dynamic pass does draw.
    struct Row
    {
        ShadowDrawingMode mode;
        Splits staticFirst, dynamicFirst; ///< splits redrawn in the first frame
        Splits staticLater, dynamicLater; ///< and in the second, nothing having moved
        bool dynamicDrawsStatic, dynamicDrawsDynamic;
    };
    // StaticOnly leaves the dynamic pass idle. The combined mode leaves the static pass idle and
    // draws both kinds of caster each frame. The split mode keeps the static map and redraws the
    // dynamic casters alone.
    const Row rows[] = {
        {ShadowDrawingMode::None, {}, {}, {}, {}, false, false},
        {ShadowDrawingMode::StaticOnly, {0}, {}, {}, {}, false, false},
        {ShadowDrawingMode::DynamicAndStaticCombined, {}, {0}, {}, {0}, true, true},
        {ShadowDrawingMode::DynamicAndStaticSplit, {0}, {0}, {}, {0}, false, true},
    };
    for (const Row& row : rows)
    {
        INFO("mode " << int(row.mode));
        // A new rig per row, so no region or stored light state carries over from the previous
        // mode.
        ShadowRig rig("modes");
        DirLight* light = rig.AddDirLight(row.mode);
        ShadowRig::Pass s1, d1, s2, d2;
        rig.Frame([&]() {
            s1 = rig.Draw(rig.staticRenderer, light, true);
            d1 = rig.Draw(rig.dynamicRenderer, light, false);
        });
        // Nothing has moved since the first frame, so static maps are kept while dynamic ones are
        // drawn again.
        rig.Frame([&]() {
            s2 = rig.Draw(rig.staticRenderer, light, true);
            d2 = rig.Draw(rig.dynamicRenderer, light, false);
        });
        CHECK(s1.splits == row.staticFirst);
        CHECK(d1.splits == row.dynamicFirst);
        CHECK(s2.splits == row.staticLater);
        CHECK(d2.splits == row.dynamicLater);
        if (!s1.splits.empty())
        {
            CHECK(s1.drawStatic);
            CHECK_FALSE(s1.drawDynamic);
        }
        if (!d1.splits.empty())
        {
            CHECK(d1.drawStatic == row.dynamicDrawsStatic);
            CHECK(d1.drawDynamic == row.dynamicDrawsDynamic);
        }
        // A pass that draws the static casters records the light's state.
        const bool storesState = row.mode != ShadowDrawingMode::None;
        // Compares two truth values: the stored hash must match the settings exactly when the mode
        // casts shadows. In the combined mode it is the dynamic pass that stores it, since that
        // pass draws the static casters.
        CHECK((light->lastStaticShadowsState.settingsCache == rig.settings->CalcHash()) == storesState);
        if (storesState)
            CHECK(light->lastStaticShadowsState.mode == row.mode);
    }
}

TEST_CASE("Shadow renderer: a light switched to None keeps its regions, disabled", "[lighting]")
{
    ShadowRig rig("none-after");
    DirLight* light = rig.AddDirLight();
    rig.Frame([&]() { rig.Draw(rig.dynamicRenderer, light, false); });
    const std::vector<int> regions = rig.dynamicRenderer.GetRegions(light);
    REQUIRE(regions.size() == 1);
    // The uniform arrays are filled by this call, so it has to run before each look at them.
    rig.atlas->PrepareUniforms();
    CHECK(rig.atlas->_uvOffsetSizes[0].z > 0.0f);

    light->shadowDrawingMode = ShadowDrawingMode::None;
    // The light is still handed to the renderer, now with mode None. That differs from a light
    // that is no longer handed over, which loses its regions.
    rig.Frame([&]() { CHECK(rig.Draw(rig.dynamicRenderer, light, false).splits.empty()); });
    CHECK(rig.dynamicRenderer.GetRegions(light) == regions);
    CHECK(rig.atlas->IsLightRegistred(regions[0], light));
    rig.atlas->PrepareUniforms();
    // The region stays registered under the same id, and a size of zero is what marks it as
    // disabled in the uniforms.
    CHECK(rig.atlas->_uvOffsetSizes[0].z == 0.0f);
    CHECK(rig.atlas->_uvOffsetSizes[0].w == 0.0f);
}

TEST_CASE("Shadow renderer: static splits follow the camera only beyond their reach", "[lighting]")
{
    ShadowRig rig("camera-travel");
    rig.settings->numSplitsStatic = 2;
    // With the whole-scene option off, the last static split follows the camera too, so both
    // splits can be tested for travel.
    rig.settings->wholeSceneOnLastStaticSplit = false;
    rig.settings->splitNearPlanes = {0.0f, 20.0f};
    rig.settings->staticShadowFarPlaneOffset = 10.0f;
    DirLight* light = rig.AddDirLight(ShadowDrawingMode::StaticOnly);
    // Moves the camera, runs one frame with the static pass and returns the splits it redrew.
    // Calls build on each other, because the light remembers where each split was last drawn.
    const auto frame = [&](const qx::Vector3& cameraPos) {
        rig.MoveCamera(cameraPos);
        Splits splits;
        rig.Frame([&]() { splits = rig.Draw(rig.staticRenderer, light, true).splits; });
        return splits;
    };
    CHECK(frame({0.0f, 10.0f, 0.0f}) == Splits{0, 1});
    CHECK(frame({0.0f, 10.0f, 0.0f}).empty());
    CHECK(frame({9.0f, 10.0f, 0.0f}).empty());  // 9 < 10: nothing
    CHECK(frame({12.0f, 10.0f, 0.0f}) == Splits{0}); // beyond split 0's 10, within split 1's 20
    CHECK(frame({21.0f, 10.0f, 0.0f}) == Splits{1}); // 21 from split 1's last draw; 9 from split 0's
    CHECK(frame({21.0f, 10.0f, 0.0f}).empty());
    // Each split keeps its own position. Split 0 was last drawn at x = 12, and the move to 21 is 9
    // from there, below its reach of 10, so the entry stays at 12.
    CHECK(light->lastStaticShadowsState.staticClusterCameraPos[0] == qx::Vector3(12.0f, 10.0f, 0.0f));
    CHECK(light->lastStaticShadowsState.staticClusterCameraPos[1] == qx::Vector3(21.0f, 10.0f, 0.0f));

    // The debug switch redraws every static split every frame.
    dbg_drawStaticShadowsEveryFrame = true;
    const Splits forced = frame({21.0f, 10.0f, 0.0f});
    dbg_drawStaticShadowsEveryFrame = false;
    CHECK(forced == Splits{0, 1});
}

TEST_CASE("Shadow renderer: changed settings, light or split count redraw in the same frame", "[lighting]")
{
    ShadowRig rig("redraws");
    rig.settings->numSplitsStatic = 2;
    DirLight* light = rig.AddDirLight();
    // Runs one frame with both passes and returns the redrawn splits, static first and dynamic
    // second.
    const auto frame = [&]() {
        ShadowRig::Pass s, d;
        rig.Frame([&]() {
            s = rig.Draw(rig.staticRenderer, light, true);
            d = rig.Draw(rig.dynamicRenderer, light, false);
        });
        return std::make_pair(s.splits, d.splits);
    };
    CHECK(frame() == std::make_pair(Splits{0, 1}, Splits{0}));
    CHECK(frame() == std::make_pair(Splits{}, Splits{0}));

    // A changed setting alters the hash stored with the light, so the static splits redraw once.
    // The next frame finds the new hash and draws nothing.
    rig.settings->shadowBias = 2.0f;
    CHECK(frame().first == Splits{0, 1});
    CHECK(frame().first.empty());

    // Turning the light makes the stored static maps wrong for the new direction, even though the
    // settings are the same.
    light->gameObject()->transform()->SetRotation(qx::Quaternion::FromEulerAngles({1.0f, 0.4f, 0.0f}));
    CHECK(frame().first == Splits{0, 1});

    rig.settings->numSplits = 3;
    CHECK(frame() == std::make_pair(Splits{0, 1}, Splits{0, 1, 2})); // the settings changed too
    // The region list grows from one entry to three in the frame that first sees the new count.
    CHECK(rig.dynamicRenderer.GetRegions(light).size() == 3);
    CHECK(rig.dynamicRenderer.m_numSplits == 3);

    // Split counts out of range are clamped.
    rig.settings->numSplits = 0;
    CHECK(frame().second == Splits{0});
    rig.settings->numSplits = 7;
    CHECK(frame().second == Splits{0, 1, 2, 3});
    CHECK(rig.dynamicRenderer.GetRegions(light).size() == 4);
}

TEST_CASE("Shadow renderer: whole-scene split, empty scene box, views and published parameters", "[lighting]")
{
    ShadowRig rig("whole-scene");
    DirLight* light = rig.AddDirLight(ShadowDrawingMode::StaticOnly);
    // Catch2 repeats the test case for each value, so the rig above is also built anew for the
    // empty scene.
    const bool emptyScene = GENERATE(false, true);
    INFO("empty scene " << emptyScene);
    if (emptyScene)
        rig.casters.box = AABB(); // no caster: the empty box
    ShadowRig::Pass pass;
    gfx::ViewId view0 = 0;
    rig.Frame([&]() {
        // View 0 belongs to the frame, not to the renderer.
        gfx::setViewRect(0, 1, 2, 3, 4);
        // Touching the view makes it part of the frame without a draw, so that it can be found
        // among the recorded views below.
        gfx::touch(0);
        pass = rig.Draw(rig.staticRenderer, light, true);
        view0 = pass.firstView;
    });
    // The static pass must still draw its split when the scene box is empty.
    REQUIRE(pass.splits == Splits{0});
    const int id = rig.staticRenderer.GetRegions(light)[0];
    const qx::Vector4Int rect = rig.atlas->GetOffsetSize(id);
    CHECK(rect.z == 256);

    // Views: the split's view renders into its region of the atlas, cleared.
    const gfx::RecordedView* split = RecordedViewOf(gfx::ViewId(view0 + 1));
    REQUIRE(split);
    CHECK(split->name == "Shadowmap view 1");
    CHECK(split->rect[0] == rect.x);
    CHECK(split->rect[1] == rect.y);
    CHECK(split->rect[2] == 256);
    CHECK(split->rect[3] == 256);
    CHECK(split->frameBuffer.idx == rig.atlas->shadowmap.idx);
    CHECK(split->clearFlags == (gfx::GFX_CLEAR_COLOR | gfx::GFX_CLEAR_DEPTH));
    CHECK(split->clearRgba == 0xfefefefeu);
    CHECK(split->clearDepth == 1.0f);
    CHECK(split->clearStencil == 0);
    // View 0 still has the rectangle set before the pass ran, which shows that the shadow views
    // took other ids.
    const gfx::RecordedView* frameView = RecordedViewOf(0);
    REQUIRE(frameView);
    CHECK(frameView->rect[0] == 1);
    CHECK(frameView->rect[2] == 3);
    CHECK(frameView->rect[3] == 4);

    // The whole scene: end distance 100 × the box diagonal, blend distances positive.
    const AABB box = emptyScene ? AABB(qx::Vector3(-1.0f, -1.0f, -1.0f), qx::Vector3(1.0f, 1.0f, 1.0f)) : rig.casters.box;
    const qx::Vector4 params = rig.atlas->params.at(id);
    CHECK(params.z == Approx(box.GetSize().Length() * 100.0f));
    // The split starts at the camera's near plane or at the minimum distance from the settings,
    // whichever is larger.
    CHECK(params.y == Approx(std::max(rig.camera.GetNearPlane(), rig.settings->minDistance)));
    // Two components of the parameters each carry a pair of half floats: w holds the blend
    // distances, and x the depth and texel scales.
    const auto [blendStart, blendEnd] = UnpackHalf2(params.w);
    CHECK(blendStart > 0.0f);
    CHECK(blendEnd > 0.0f);
    const auto [depthScale, texelScale] = UnpackHalf2(params.x);
    CHECK(depthScale > 0.0f);
    CHECK(texelScale > 0.0f);

    // Every corner of the box lands inside the split's texture square and depth range.
    const qx::Matrix4& shadow = rig.atlas->shadowMatrices.at(id);
    for (int c = 0; c < 8; ++c)
    {
        // The three bits of c choose minimum or maximum per axis. For example, c = 5 takes the
        // maximum in x and z and the minimum in y.
        const qx::Vector3 corner((c & 1) ? box.max.x : box.min.x, (c & 2) ? box.max.y : box.min.y, (c & 4) ? box.max.z : box.min.z);
        const qx::Vector3 uv = shadow * corner;
        INFO("corner " << c << ": " << uv.x << ", " << uv.y << ", " << uv.z);
        // The small tolerance allows for rounding, since the split is fitted to the box and
        // corners can land right on the border.
        CHECK(uv.x >= -1e-4f);
        CHECK(uv.x <= 1.0001f);
        CHECK(uv.y >= -1e-4f);
        CHECK(uv.y <= 1.0001f);
        CHECK(uv.z >= -1e-4f);
        CHECK(uv.z <= 1.0001f);
    }
    // The model matrix is the shadow matrix's inverse.
    const qx::Matrix4 product = shadow * rig.atlas->modelMatrices.at(id);
    // Approx compares relative to the expected value, which is no help where that value is zero,
    // so the off-diagonal entries need the absolute margin.
    for (int i = 0; i < 16; ++i)
        CHECK(product(i) == Approx(qx::Matrix4::Identity()(i)).margin(1e-3));
}

TEST_CASE("Shadow renderer: u_shadowParams by filtering type and u_cameraPosForShadows", "[lighting]")
{
    // The multiplier scales both the bias and the normal offset. With PCF4Dithered that gives 4 ·
    // 1.5 = 6 and 4 · 0.25 = 1.
    struct Row
    {
        ShadowsType type;
        float multiplier;
    };
    const Row rows[] = {{ShadowsType::Hard, 1.0f}, {ShadowsType::PCF1Dithered, 2.0f}, {ShadowsType::PCF4Dithered, 4.0f}};
    ShadowRig rig("params");
    // The program declares the two uniforms under test, so a submit with it records their values
    // for the view.
    const gfx::ProgramHandle program = UniformProgram({{"u_shadowParams", gfx::UniformType::Vec4, 1},
                                                       {"u_cameraPosForShadows", gfx::UniformType::Vec4, 1}});
    DirLight* light = rig.AddDirLight();
    rig.settings->shadowBias = 1.5f;
    rig.settings->meshNormalOffset = 0.25f;
    for (const Row& row : rows)
    {
        INFO("type " << int(row.type));
        rig.settings->type = row.type;
        gfx::ViewId view = 0;
        rig.Frame([&]() {
            rig.Draw(rig.dynamicRenderer, light, false);
            view = rig.run.render->GetNextFreeViewId("geometry");
            // The uniforms have to be set before the submit that follows, which is the draw they
            // are recorded with.
            rig.dynamicRenderer.ApplyViewUniforms(view, rig.atlas.get());
            gfx::submit(view, program);
        });
        const gfx::RecordedUniform* params = RecordedUniformOf(view, "u_shadowParams");
        REQUIRE(params);
        REQUIRE(params->values.size() >= 4);
        CHECK(params->values[0] == Approx(row.multiplier * 1.5f));
        CHECK(params->values[1] == Approx(1.0f / 1024.0f)); // the atlas side
        CHECK(params->values[2] == Approx(row.multiplier * 0.25f));
        // The filtering type travels to the shader as a plain number, so the enum values are part
        // of the shader interface.
        CHECK(params->values[3] == float(int(row.type)));
        const gfx::RecordedUniform* cameraPos = RecordedUniformOf(view, "u_cameraPosForShadows");
        REQUIRE(cameraPos);
        CHECK(cameraPos->values[0] == Approx(rig.camera.GetPos().x));
        CHECK(cameraPos->values[1] == Approx(rig.camera.GetPos().y));
        CHECK(cameraPos->values[2] == Approx(rig.camera.GetPos().z));
        CHECK(cameraPos->values[3] == 0.0f);
    }

    // Without settings at all the parameters are zero.
    ShadowRenderer bare;
    gfx::ViewId view = 0;
    rig.Frame([&]() {
        view = rig.run.render->GetNextFreeViewId("bare");
        // This renderer has had no Init call, so it borrows the uniform handles of the rig's
        // renderer. It also gets no atlas, and must still send zeros.
        bare.u_shadowParams = rig.dynamicRenderer.u_shadowParams;
        bare.u_cameraPosForShadows = rig.dynamicRenderer.u_cameraPosForShadows;
        bare.ApplyViewUniforms(view, nullptr);
        gfx::submit(view, program);
    });
    const gfx::RecordedUniform* params = RecordedUniformOf(view, "u_shadowParams");
    REQUIRE(params);
    CHECK(std::all_of(params->values.begin(), params->values.end(), [](float v) { return v == 0.0f; }));
}

TEST_CASE("Shadow renderer: two shadowed lights keep their regions over 100 frames", "[lighting]")
{
    ShadowRig rig("two-lights");
    DirLight* first = rig.AddDirLight();
    DirLight* second = rig.AddDirLight();
    second->gameObject()->transform()->SetRotation(qx::Quaternion::FromEulerAngles({1.1f, -0.5f, 0.0f}));
    std::vector<int> firstRegions, secondRegions;
    // Summed over both lights and all frames, so any needless static redraw in the 100 frames
    // raises the total above two.
    int staticRedraws = 0;
    for (int frame = 0; frame < 100; ++frame)
    {
        rig.Frame([&]() {
            for (DirLight* light : {first, second})
            {
                staticRedraws += int(rig.Draw(rig.staticRenderer, light, true).splits.size());
                rig.Draw(rig.dynamicRenderer, light, false);
            }
        });
        // The regions of the first frame are the reference. A changed id in a later frame would
        // mean that a static map was lost and had to be drawn again.
        if (frame == 0)
        {
            firstRegions = rig.staticRenderer.GetRegions(first);
            secondRegions = rig.staticRenderer.GetRegions(second);
        }
        CHECK(rig.staticRenderer.GetRegions(first) == firstRegions);
        CHECK(rig.staticRenderer.GetRegions(second) == secondRegions);
    }
    CHECK(staticRedraws == 2); // each light's static map once
    // Two lights with one static and one dynamic region each.
    CHECK(rig.atlas->rectPacker.usedRects.size() == 4);
    CHECK(rig.atlas->IsLightRegistred(firstRegions[0], first));
    CHECK(rig.atlas->IsLightRegistred(secondRegions[0], second));

    // A light no longer handed over gives its regions back the frame after.
    rig.Frame([&]() {
        rig.Draw(rig.staticRenderer, first, true);
        rig.Draw(rig.dynamicRenderer, first, false);
    });
    rig.Frame([&]() {
        rig.Draw(rig.staticRenderer, first, true);
        rig.Draw(rig.dynamicRenderer, first, false);
    });
    CHECK(rig.staticRenderer.GetRegions(second).empty());
    CHECK(rig.atlas->rectPacker.usedRects.size() == 2);
}

TEST_CASE("Shadow renderer: a cleared atlas makes every static split redraw", "[lighting]")
{
    ShadowRig rig("cleared");
    DirLight* light = rig.AddDirLight(ShadowDrawingMode::StaticOnly);
    rig.Frame([&]() { CHECK(rig.Draw(rig.staticRenderer, light, true).splits == Splits{0}); });
    rig.Frame([&]() { CHECK(rig.Draw(rig.staticRenderer, light, true).splits.empty()); });
    // The light's stored state still matches the settings, so the redraw has to come from the
    // missing region and not from a change in the light.
    rig.atlas->ClearRendererData();
    rig.Frame([&]() { CHECK(rig.Draw(rig.staticRenderer, light, true).splits == Splits{0}); });
    // A single used rectangle shows that the light got one new region and that the cleared one
    // isn't still counted.
    CHECK(rig.atlas->rectPacker.usedRects.size() == 1);
    // Ending the renderer returns its region, so the packer is left without used rectangles.
    rig.staticRenderer.Term(&rig.data);
    CHECK(rig.atlas->rectPacker.usedRects.empty());
}

TEST_CASE("Shadow renderer helpers: frustum corners and yaw-pitch-roll", "[lighting]")
{
    // No rotation, and a translation of (5, 6, 7) in elements 12 to 14, so each expected corner is
    // a view-space corner plus that offset.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    float corners[8][3];
    worldSpaceFrustumCorners(corners, 1.0f, 10.0f, 2.0f, 1.0f, identity, false);
    // The factors 2 and 1 are half extents per unit of distance: ±2 by ±1 at depth 1, and ±20 by
    // ±10 at depth 10. Corners go top left, top right, bottom right, bottom left, near face first.
    const float expected[8][3] = {{-2 + 5, 1 + 6, 1 + 7},   {2 + 5, 1 + 6, 1 + 7},   {2 + 5, -1 + 6, 1 + 7},   {-2 + 5, -1 + 6, 1 + 7},
                                  {-20 + 5, 10 + 6, 10 + 7}, {20 + 5, 10 + 6, 10 + 7}, {20 + 5, -10 + 6, 10 + 7}, {-20 + 5, -10 + 6, 10 + 7}};
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 3; ++k)
            CHECK(corners[i][k] == Approx(expected[i][k]));

    // 360: a box around the camera position that ignores its orientation.
    const qx::Matrix4 turned = qx::Matrix4::Transform({5.0f, 6.0f, 7.0f}, qx::Quaternion::FromEulerAngles({0.3f, 1.0f, 0.0f}).ToMatrix(),
                                                      {1.0f, 1.0f, 1.0f});
    // The matrix carries a rotation, yet the expected corners contain just its translation.
    worldSpaceFrustumCorners(corners, 1.0f, 10.0f, 2.0f, 1.0f, &turned.data_[0].x, true);
    CHECK(corners[0][0] == Approx(20.0f + 5.0f)); // near plane at −far: (−(−10)·2, ...)
    CHECK(corners[0][2] == Approx(-10.0f + 7.0f));
    CHECK(corners[6][0] == Approx(20.0f + 5.0f));
    // The height uses the width factor here, giving 10 · 2 = 20 where the ordinary frustum has 10.
    CHECK(corners[6][1] == Approx(-20.0f + 6.0f));
    CHECK(corners[6][2] == Approx(10.0f + 7.0f));

    float m[16];
    // All angles zero must give the identity, which also shows that every one of the 16 elements
    // is written.
    mtxYawPitchRoll(m, 0.0f, 0.0f, 0.0f);
    for (int i = 0; i < 16; ++i)
        CHECK(m[i] == Approx(qx::Matrix4::Identity()(i)));
    // With the first angle alone, elements 0, 2 and 8 hold the cosine and the two sines. The signs
    // at 2 and 8 fix the direction of the turn.
    mtxYawPitchRoll(m, 0.5f, 0.0f, 0.0f);
    CHECK(m[0] == Approx(std::cos(0.5f)));
    CHECK(m[2] == Approx(-std::sin(0.5f)));
    CHECK(m[8] == Approx(std::sin(0.5f)));
}

TEST_CASE("Light preparation: a black directional light casts no shadow and sets no frame light", "[lighting]")
{
    ShadowRig rig("black-light");
    // The light preparation takes its renderers from the render data, so this test makes its own
    // and puts them there instead of calling the rig's.
    auto staticRenderer = std::make_shared<ShadowRenderer>();
    auto dynamicRenderer = std::make_shared<ShadowRenderer>();
    staticRenderer->Init(&rig.data);
    dynamicRenderer->Init(&rig.data);
    staticRenderer->settings = dynamicRenderer->settings = rig.settings;
    rig.data.shadowRenderer = dynamicRenderer;
    rig.data.shadowRendererStatic = staticRenderer;
    DirLight* light = rig.AddDirLight();
    light->color = Color(0.0f, 0.0f, 0.0f, 1.0f);
    rig.Frame([&]() { rig.run.render->PrepareLights(rig.data, rig.camera, rig.camera, rig.scene, false, true); });
    // A black light must be skipped before either pass: no regions are taken and the caster source
    // isn't called at all.
    CHECK(staticRenderer->GetRegions(light).empty());
    CHECK(dynamicRenderer->GetRegions(light).empty());
    CHECK(rig.casters.calls.empty());
    // The frame's light colour is zero in alpha too, unlike the light's own colour, whose alpha is
    // 1.
    CHECK(rig.data.dirLightColor == Color(0.0f, 0.0f, 0.0f, 0.0f));

    // Lit, the same light gets its maps and sets the frame's light.
    light->color = Color(1.0f, 0.5f, 0.25f, 1.0f);
    light->intensity = 2.0f;
    rig.Frame([&]() { rig.run.render->PrepareLights(rig.data, rig.camera, rig.camera, rig.scene, false, true); });
    CHECK(staticRenderer->GetRegions(light).size() == 1);
    CHECK(dynamicRenderer->GetRegions(light).size() == 1);
    // One call from the static and one from the dynamic pass, each with a single split.
    CHECK(rig.casters.calls.size() == 2);
    // Intensity scales the colour but not alpha: (1, 0.5, 0.25) times 2 gives (2, 1, 0.5), and
    // alpha stays 1.
    CHECK(rig.data.dirLightColor == Color(2.0f, 1.0f, 0.5f, 1.0f));
    // Term needs the render data with its atlas, so both renderers end while the rig is alive, and
    // the data's references to them are dropped afterwards.
    staticRenderer->Term(&rig.data);
    dynamicRenderer->Term(&rig.data);
    rig.data.shadowRenderer.reset();
    rig.data.shadowRendererStatic.reset();
}
