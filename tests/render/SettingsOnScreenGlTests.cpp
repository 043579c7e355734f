// Every render setting as it shows on screen: small scenes drawn by DrawSceneToTexture on the
// OpenGL device with the engine's own shaders and default render assets, read back and compared
// with the same scene drawn with the setting off. Shadows leave the lit faces as they were and
// darken the ground beside the cube; depth of field spreads an edge out of focus and keeps one
// in focus; MSAA gives a diagonal edge intermediate pixels; a renderer half-way through a LOD
// transition shows each level in about half of its pixels; SSAO darkens an inner corner and
// leaves an open face alone; each debug view shows what it names.

#include "SettingsOnScreenSupport.h"

#include "TestGl.h"

using namespace settings_on_screen_tests;

TEST_CASE("Render settings on GL: shadows keep the lit faces lit and darken the ground beside the cube", "[render][gl]")
{
    SettingsScene s("gl-settings-shadows");
    if (!s.run.deviceOk)
    {
        QX_REPORT_NO_GL_CONTEXT();
        return;
    }
    s.AddGround();
    s.AddCube({0.0f, 0.5f, 0.0f}, s.white);
    s.AddSun({0.8f, -1.0f, 0.25f});
    s.LookAt({-1.5f, 7.0f, -5.0f}, {0.5f, 0.0f, 0.3f}, 40.0f);

    s.sun->shadowDrawingMode = ShadowDrawingMode::None;
    const Picture off = s.Draw("shadows-off");
    s.sun->shadowDrawingMode = ShadowDrawingMode::DynamicAndStaticSplit;
    const Picture on = s.Draw("shadows-on");

    // The cube's faces turned to the sun (its top, its -x and its -z side, in view, the last one
    // nearly edge-on to the light) read
    // as without shadows, texel by texel, a few levels apart at most.
    int litFacePixels = 0, worst = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            if (s.ObjectAt(x, y) != SettingsScene::kCube || qx::Vector3::DotProduct(s.NormalAt(x, y), -s.sunDir) < 0.1f)
                continue;
            ++litFacePixels;
            worst = std::max(worst, MaxDifference(on.At(x, y), off.At(x, y)));
        }
    INFO("lit face pixels " << litFacePixels << ", largest difference " << worst);
    CHECK(litFacePixels > 300);
    CHECK(worst <= 4);

    // The shadow falls away from the sun, on the ground beside the cube's foot (x 0.5 to 1.3).
    const qx::Vector2Int shadowed = s.Project({0.95f, 0.0f, 0.0f});
    const qx::Vector2Int open = s.Project({-1.8f, 0.0f, 0.0f});
    const int inShadow = Luma(on.At(shadowed.x, shadowed.y)), lit = Luma(on.At(open.x, open.y));
    INFO("ground in the shadow " << inShadow << ", lit beside it " << lit << ", same spot without shadows "
                                 << Luma(off.At(shadowed.x, shadowed.y)));
    CHECK(lit > 60);
    CHECK(inShadow < lit / 2);
    CHECK(std::abs(Luma(off.At(shadowed.x, shadowed.y)) - Luma(off.At(open.x, open.y))) <= 3);
    CHECK(s.log.Count(LogLevel::Error) == 0);
}

namespace
{
/// The pixels of row y between columns from and to whose luma lies strictly between the two
/// sides of an edge (within 15 % of either side counts as that side).
int EdgeSpread(const Picture& picture, int y, int from, int to, int dark, int bright)
{
    int count = 0;
    for (int x = from; x < to; ++x)
    {
        const int luma = Luma(picture.At(x, y));
        count += luma > dark + (bright - dark) * 15 / 100 && luma < bright - (bright - dark) * 15 / 100;
    }
    return count;
}
} // namespace

TEST_CASE("Render settings on GL: depth of field spreads an edge out of focus and keeps the edge in focus sharp", "[render][gl]")
{
    SettingsScene s("gl-settings-dof");
    if (!s.run.deviceOk)
    {
        QX_REPORT_NO_GL_CONTEXT();
        return;
    }
    // Two glowing boxes over the black clear colour: one in focus 2.9 ahead, its right edge a
    // third across the picture, one far behind, its left edge past the middle.
    const std::shared_ptr<Material> glowing = s.Material(Color(0.0f, 0.0f, 0.0f, 1.0f));
    glowing->SetColor("uparam_emissiveColor", Color(1.0f, 1.0f, 1.0f, 1.0f));
    s.AddBox({-0.8f, 0.0f, 3.0f}, {1.0f, 1.5f, 0.2f}, glowing, SettingsScene::kCube);
    s.AddBox({3.0f, 0.0f, 12.0f}, {4.0f, 4.0f, 0.5f}, glowing, SettingsScene::kCube);
    s.LookAt({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, 40.0f);
    RenderSettings& settings = s.settings();
    settings.disablePostProcess = false;
    settings.dofFocusPoint = 2.9f;
    settings.dofFocusScale = 0.5f;
    settings.dofMaxBlurSize = 10.0f;

    const int nearEdge = s.Project({-0.3f, 0.0f, 2.9f}).x, farEdge = s.Project({1.0f, 0.0f, 11.75f}).x;
    struct Row
    {
        const char* what;
        float quality;
        int minFarSpread; ///< the fewest intermediate pixels across the far edge, per row
    };
    settings.dofFocusScale = 0.0f;
    const Picture off = s.Draw("dof-off");
    settings.dofFocusScale = 0.5f;
    for (const Row& row : {Row{"best quality", 1.0f, 4}, Row{"lowest quality", 0.0f, 2}})
    {
        settings.dofQuality = row.quality;
        const Picture on = s.Draw(std::string("dof-on-quality-") + (row.quality > 0.5f ? "1" : "0"));
        const int bright = Luma(off.At(farEdge + 10, 64)), dark = Luma(off.At(farEdge - 8, 64));
        INFO(row.what << ": edges at columns " << nearEdge << " and " << farEdge << ", box " << bright << ", background " << dark);
        REQUIRE(bright > dark + 60);
        REQUIRE(Luma(off.At(nearEdge - 6, 64)) == bright);
        for (int y = 56; y <= 72; y += 4)
        {
            const int farOff = EdgeSpread(off, y, farEdge - 14, farEdge + 14, dark, bright);
            const int farOn = EdgeSpread(on, y, farEdge - 14, farEdge + 14, dark, bright);
            const int nearOff = EdgeSpread(off, y, nearEdge - 12, nearEdge + 12, dark, bright);
            const int nearOn = EdgeSpread(on, y, nearEdge - 12, nearEdge + 12, dark, bright);
            INFO("row " << y << ": far edge " << farOff << " -> " << farOn << " intermediate pixels, near edge " << nearOff << " -> "
                        << nearOn);
            CHECK(farOff <= 1);
            CHECK(farOn >= farOff + row.minFarSpread);
            CHECK(nearOn <= nearOff + 1);
            // Inside the box in focus, away from its edge, nothing changes.
            CHECK(MaxDifference(on.At(nearEdge - 8, y), off.At(nearEdge - 8, y)) <= 2);
        }
    }
    CHECK(s.log.Count(LogLevel::Error) == 0);
}

TEST_CASE("Render settings on GL: MSAA 4x gives a diagonal edge intermediate pixels, without it there are none", "[render][gl]")
{
    SettingsScene s("gl-settings-msaa");
    if (!s.run.deviceOk)
    {
        QX_REPORT_NO_GL_CONTEXT();
        return;
    }
    // A glowing square turned by 30 degrees about the view axis over the black clear colour.
    const std::shared_ptr<Material> glowing = s.Material(Color(0.0f, 0.0f, 0.0f, 1.0f));
    glowing->SetColor("uparam_emissiveColor", Color(1.0f, 1.0f, 1.0f, 1.0f));
    const std::shared_ptr<MeshRenderer> square = s.AddBox({0.0f, 0.0f, 4.0f}, {2.0f, 2.0f, 0.2f}, glowing, SettingsScene::kCube);
    square->m_transform->SetEulerAngles({0.0f, 0.0f, 0.5235988f});
    square->m_transform->SetTeleportedFlag();
    s.LookAt({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, 40.0f);

    struct Row
    {
        MsaaType msaa;
        const char* picture;
    };
    std::vector<int> intermediates;
    for (const Row& row : {Row{MsaaType::None, "msaa-off"}, Row{MsaaType::x4, "msaa-4x"}})
    {
        s.settings().msaa = row.msaa;
        s.TermData();
        s.InitData();
        const Picture picture = s.Draw(row.picture);
        const int bright = Luma(picture.At(kSize / 2, kSize / 2));
        REQUIRE(bright > 100);
        int count = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                const int luma = Luma(picture.At(x, y));
                count += luma > 8 && luma < bright - 8;
            }
        intermediates.push_back(count);
    }
    // The square's outline is about 4 × 2 / (4 tan 20°) × 64 ≈ 350 pixels long; with four samples
    // most pixels it crosses are partly covered.
    INFO("intermediate pixels without MSAA " << intermediates[0] << ", with 4x " << intermediates[1]);
    CHECK(intermediates[0] == 0);
    CHECK(intermediates[1] > 150);
    CHECK(s.log.Count(LogLevel::Error) == 0);
}

namespace
{
/// A 2 × 2 square facing the camera at the origin, in two levels of detail over one vertex
/// buffer: level 0 at z = 4 with its normal to the camera, level 1 just in front of it (z 3.99)
/// with its normal turned away, so under a sun from the camera level 0 reads lit and level 1
/// black, and where both drew level 1 is seen.
std::shared_ptr<Mesh> TwoLevelSquare()
{
    std::vector<RawVertexData> vertices;
    std::vector<uint32_t> indices;
    for (const auto& [z, normalZ] : {std::pair{4.0f, -1.0f}, std::pair{3.99f, 1.0f}})
    {
        const uint32_t base = uint32_t(vertices.size());
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners)
        {
            RawVertexData vertex;
            // The corners run clockwise as the camera sees them (u = -x, v = -y).
            vertex.pos = qx::Vector3(-c[0], -c[1], z);
            vertex.normal = qx::Vector3(0.0f, 0.0f, normalZ);
            vertex.tangent = qx::Vector4(-1.0f, 0.0f, 0.0f, 1.0f);
            vertices.push_back(vertex);
        }
        indices.insert(indices.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
    }
    std::shared_ptr<Mesh> mesh = Mesh::CreateFromRaw(vertices, indices);
    for (int lod = 0; lod < Mesh::NUM_LODS; ++lod)
    {
        mesh->indexBufferLodsStart[size_t(lod)] = lod == 1 ? 6 : 0;
        mesh->indexBufferLodsSize[size_t(lod)] = lod < 2 ? 6 : 0;
    }
    mesh->aabb = AABB(qx::Vector3(-1.0f, -1.0f, 3.99f), qx::Vector3(1.0f, 1.0f, 4.0f));
    mesh->boundingSphere = Sphere(qx::Vector3(0.0f, 0.0f, 4.0f), 1.5f);
    return mesh;
}
} // namespace

TEST_CASE("Render settings on GL: half-way through a LOD transition each level covers its share of the pixels, never both one",
          "[render][gl]")
{
    SettingsScene s("gl-settings-lod");
    if (!s.run.deviceOk)
    {
        QX_REPORT_NO_GL_CONTEXT();
        return;
    }
    s.camera.color = Color(0.0f, 0.0f, 0.5f, 1.0f);
    const std::shared_ptr<MeshRenderer> square = s.AddBox({0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, s.white, SettingsScene::kCube,
                                                          TwoLevelSquare());
    s.AddSun({0.0f, 0.0f, 1.0f});
    s.sun->shadowDrawingMode = ShadowDrawingMode::None;
    s.LookAt({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, 40.0f);
    const qx::Vector2Int topLeft = s.Project({-1.0f, 1.0f, 4.0f}), bottomRight = s.Project({1.0f, -1.0f, 4.0f});

    struct Row
    {
        float lod;
        bool zPrepass;
        float finerShare;
        const char* picture;
    };
    for (const Row& row : {Row{0.5f, false, 0.5f, "lod-half"}, Row{0.25f, false, 0.75f, "lod-quarter"}, Row{0.75f, false, 0.25f, "lod-three-quarters"},
                           Row{0.5f, true, 0.5f, "lod-half-prepass"}})
    {
        s.settings().zPrepass = row.zPrepass;
        // No time passes between the frames (lodMovement 0): the renderer stays where it is put.
        square->currentLodFloat = row.lod;
        const Picture picture = s.Draw(row.picture);
        int finer = 0, coarser = 0, neither = 0;
        for (int y = topLeft.y + 2; y < bottomRight.y - 2; ++y)
            for (int x = topLeft.x + 2; x < bottomRight.x - 2; ++x)
            {
                const std::array<int, 3> c = picture.At(x, y);
                if (c[0] > 100 && c[1] > 100)
                    ++finer;
                else if (c[0] < 8 && c[1] < 8 && c[2] < 8)
                    ++coarser;
                else
                    ++neither;
            }
        const int total = finer + coarser + neither;
        INFO("LOD " << row.lod << (row.zPrepass ? " with the depth pre-pass" : "") << ": of " << total << " pixels " << finer
                    << " show level 0, " << coarser << " level 1, " << neither << " neither");
        CHECK(total > 1500);
        CHECK(neither == 0);
        CHECK(std::abs(float(finer) / float(total) - row.finerShare) < 0.05f);
        CHECK(std::abs(float(coarser) / float(total) - (1.0f - row.finerShare)) < 0.05f);
    }
    CHECK(s.log.Count(LogLevel::Error) == 0);
}

namespace
{
/// An environment of even ambient light (its fallback probe alone, no fog), as the lighting
/// code's environment would set it for a scene with a uniform sky light.
class EvenAmbient final : public IRenderEnvironment
{
public:
    EvenAmbient(Render& inRender, float inAmbient) : render(inRender), ambient(inAmbient) { RenderInterfaces::SetEnvironment(this); }
    ~EvenAmbient() override { RenderInterfaces::SetEnvironment(nullptr); }
    EvenAmbient(const EvenAmbient&) = delete;
    EvenAmbient& operator=(const EvenAmbient&) = delete;
    bool GetEnvironment(const Scene&, RenderEnvironment&) const override { return false; }
    void ApplyViewUniforms(gfx::ViewId view, const Scene*) const override
    {
        // x the intensity, y 1: the fallback probe; its constant terms hold the light.
        const float envParams[12] = {0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 1, 0};
        float probe[28] = {};
        for (int channel = 0; channel < 3; ++channel)
            probe[channel * 4 + 3] = ambient;
        const float fogParams[8] = {0, 0, 0, 0, 0, 0, 1, 0};
        gfx::setViewUniform(view, render.GetOrCreateVectorUniform("u_envParams", 3, gfx::UniformFreq::View), envParams, 3);
        gfx::setViewUniform(view, render.GetOrCreateVectorUniform("u_shFallbackC", 7, gfx::UniformFreq::View), probe, 7);
        gfx::setViewUniform(view, render.GetOrCreateVectorUniform("u_fogParams", 2, gfx::UniformFreq::View), fogParams, 2);
    }
    Render& render;
    float ambient;
};
} // namespace

TEST_CASE("Render settings on GL: SSAO darkens an inner corner and leaves an open face as it was", "[render][gl]")
{
    SettingsScene s("gl-settings-ssao");
    if (!s.run.deviceOk)
    {
        QX_REPORT_NO_GL_CONTEXT();
        return;
    }
    // Even ambient light alone over a ground with a wall standing on it: the wall's foot makes an
    // inner corner with the ground.
    const EvenAmbient ambient(*s.render, 0.6f);
    REQUIRE(s.render->defaultAssets->ssao);
    REQUIRE(s.render->defaultAssets->ssaoBlurX);
    REQUIRE(s.render->defaultAssets->ssaoBlurY);
    REQUIRE(s.render->defaultAssets->blueNoise);
    s.AddGround();
    s.AddBox({0.0f, 1.0f, 2.0f}, {6.0f, 2.0f, 0.4f}, s.white, SettingsScene::kCube);
    s.LookAt({0.0f, 3.0f, -4.0f}, {0.0f, 0.3f, 1.0f}, 50.0f);

    s.settings().ssao = false;
    const Picture off = s.Draw("ssao-off");
    s.settings().ssao = true;
    const Picture on = s.Draw("ssao-on");

    struct Row
    {
        const char* what;
        qx::Vector3 point;
        bool occluded;
    };
    // The foot runs across the whole picture: the occlusion covers all of it, not a corner.
    for (const Row& row : {Row{"ground at the wall's foot", {0.0f, 0.0f, 1.72f}, true}, Row{"wall just above the ground", {-0.5f, 0.08f, 1.8f}, true},
                           Row{"ground at the foot, left", {-2.2f, 0.0f, 1.72f}, true}, Row{"ground at the foot, right", {2.2f, 0.0f, 1.72f}, true},
                           Row{"open ground", {1.5f, 0.0f, -1.0f}, false}, Row{"open ground aside", {-2.0f, 0.0f, -0.5f}, false},
                           Row{"open wall", {1.0f, 1.5f, 1.8f}, false}})
    {
        const qx::Vector2Int at = s.Project(row.point);
        const int before = Luma(off.At(at.x, at.y)), after = Luma(on.At(at.x, at.y));
        INFO(row.what << " at pixel " << at.x << ", " << at.y << ": " << before << " without SSAO, " << after << " with it");
        CHECK(before > 40);
        if (row.occluded)
            CHECK(after < before - 8);
        else
            CHECK(std::abs(after - before) <= 1);
    }
    CHECK(s.log.Count(LogLevel::Error) == 0);
}

TEST_CASE("Render settings on GL: each debug view shows what it names", "[render][gl]")
{
    SettingsScene s("gl-settings-debug");
    if (!s.run.deviceOk)
    {
        QX_REPORT_NO_GL_CONTEXT();
        return;
    }
    REQUIRE(s.render->defaultAssets->debugPreset);
    REQUIRE(s.render->defaultAssets->debugPreset->mainReplacementShader);
    // A red cube, three quarters metallic and half rough, on the white ground under the sun of
    // the shadow case and even ambient light of 0.6.
    const EvenAmbient ambient(*s.render, 0.6f);
    const std::shared_ptr<Material> red = s.Material(Color(0.8f, 0.1f, 0.1f, 1.0f));
    red->SetVector4("uparam_metallicRoughnessMult", qx::Vector4(0.75f, 0.5f, 0.0f, 0.0f));
    s.AddGround();
    s.AddCube({0.0f, 0.5f, 0.0f}, red);
    s.AddSun({0.8f, -1.0f, 0.25f});
    s.LookAt({-1.5f, 7.0f, -5.0f}, {0.5f, 0.0f, 0.3f}, 40.0f);
    s.settings().debugOverdrawAlpha = 0.25f;

    using C = std::array<int, 3>;
    const qx::Vector2Int top = s.Project({0.0f, 1.0f, 0.0f}), ground = s.Project({-1.8f, 0.0f, 0.0f});
    const qx::Vector2Int shadow = s.Project({0.95f, 0.0f, 0.0f}), groundFar = s.Project({-2.0f, 0.0f, 3.0f});
    REQUIRE(s.ObjectAt(top.x, top.y) == SettingsScene::kCube);
    REQUIRE(s.ObjectAt(ground.x, ground.y) == SettingsScene::kGround);
    const auto near = [](const C& got, const C& expected) { return MaxDifference(got, expected) <= 3; };
    struct Row
    {
        RenderDebugDrawType view;
        const char* picture;
        std::function<void(const Picture&)> check;
    };
    const std::vector<Row> rows = {
        {RenderDebugDrawType::Albedo, "debug-albedo",
         [&](const Picture& p) {
             CHECK(near(p.At(top.x, top.y), {204, 25, 25}));
             CHECK(near(p.At(ground.x, ground.y), {255, 255, 255}));
             CHECK(near(p.At(shadow.x, shadow.y), {255, 255, 255}));
         }},
        {RenderDebugDrawType::Normal, "debug-normal",
         [&](const Picture& p) {
             CHECK(near(p.At(top.x, top.y), {128, 255, 128}));
             CHECK(near(p.At(ground.x, ground.y), {128, 255, 128}));
         }},
        {RenderDebugDrawType::MeshNormal, "debug-mesh-normal",
         [&](const Picture& p) {
             CHECK(near(p.At(top.x, top.y), {128, 255, 128}));
             CHECK(near(p.At(ground.x, ground.y), {128, 255, 128}));
         }},
        {RenderDebugDrawType::Metalic, "debug-metallic",
         [&](const Picture& p) {
             CHECK(near(p.At(top.x, top.y), {191, 191, 191}));
             CHECK(near(p.At(ground.x, ground.y), {0, 0, 0}));
         }},
        {RenderDebugDrawType::Roughness, "debug-roughness",
         [&](const Picture& p) {
             CHECK(near(p.At(top.x, top.y), {128, 128, 128}));
             CHECK(near(p.At(ground.x, ground.y), {255, 255, 255}));
         }},
        {RenderDebugDrawType::AmbientOcclusion, "debug-ambient-occlusion",
         [&](const Picture& p) {
             // Open faces; the ground at the cube's foot lies in its corner.
             CHECK(near(p.At(top.x, top.y), {255, 255, 255}));
             CHECK(near(p.At(ground.x, ground.y), {255, 255, 255}));
             const qx::Vector2Int foot = s.Project({-0.53f, 0.0f, 0.0f});
             CHECK(Luma(p.At(foot.x, foot.y)) < 245);
         }},
        {RenderDebugDrawType::Shadows, "debug-shadows",
         [&](const Picture& p) {
             CHECK(near(p.At(top.x, top.y), {255, 255, 255}));
             CHECK(near(p.At(ground.x, ground.y), {255, 255, 255}));
             CHECK(Luma(p.At(shadow.x, shadow.y)) < 40);
         }},
        {RenderDebugDrawType::Overdraw, "debug-overdraw",
         [&](const Picture& p) {
             // One layer of (1, 0.5, 0.1) at a quarter over the black clear colour; the cube's top
             // over the ground one or two.
             CHECK(near(p.At(ground.x, ground.y), {64, 32, 6}));
             const C cube = p.At(top.x, top.y);
             CHECK((near(cube, {64, 32, 6}) || near(cube, {112, 56, 11})));
             CHECK(near(p.At(2, 2), {0, 0, 0}));
         }},
        {RenderDebugDrawType::DirLightShadowCoord, "debug-shadow-coordinate",
         [&](const Picture& p) {
             // The ground in a cascade (blue a quarter per cascade number), its coordinate
             // changing across it.
             const C a = p.At(ground.x, ground.y), b = p.At(groundFar.x, groundFar.y);
             INFO("shadow coordinates " << a[0] << " " << a[1] << " " << a[2] << " and " << b[0] << " " << b[1] << " " << b[2]);
             CHECK((std::abs(a[2] - 64) <= 1 || std::abs(a[2] - 128) <= 1));
             CHECK(a[2] == b[2]);
             CHECK(MaxDifference(a, b) >= 10);
             CHECK(a[0] > 0);
             CHECK(a[0] < 255);
         }},
        {RenderDebugDrawType::Lightprobes, "debug-light-probes",
         [&](const Picture& p) {
             CHECK(near(p.At(top.x, top.y), {153, 153, 153}));
             CHECK(near(p.At(ground.x, ground.y), {153, 153, 153}));
         }},
        {RenderDebugDrawType::GI, "debug-gi",
         [&](const Picture& p) {
             CHECK(near(p.At(top.x, top.y), {122, 15, 15}));
             CHECK(near(p.At(ground.x, ground.y), {153, 153, 153}));
         }},
    };
    for (const Row& row : rows)
    {
        s.settings().debugType = row.view;
        const Picture picture = s.Draw(row.picture);
        INFO("view " << row.picture << ": cube top " << picture.At(top.x, top.y)[0] << " " << picture.At(top.x, top.y)[1] << " "
                     << picture.At(top.x, top.y)[2] << ", ground " << picture.At(ground.x, ground.y)[0] << " "
                     << picture.At(ground.x, ground.y)[1] << " " << picture.At(ground.x, ground.y)[2]);
        row.check(picture);
        // The settings' own (empty) preset is back after the draw.
        CHECK_FALSE(s.settings().preset);
    }
    CHECK(s.log.Count(LogLevel::Error) == 0);
}
