// The clustered light preparation on the Recording device: the record bytes of point lights,
// spot lights and decals as uploaded, the skip rules, the directional light and its shadow
// draws, the tile index table, the uploads on change and the capped tables.
//
// The camera is orthographic through the origin, looking down -z: normalised x = X / 16 and
// y = Y / 8, depth covers -50 <= Z <= 50. Tile (x, y) then covers X from -16 + 2x to -14 + 2x
// and Y from -8 + 2y to -6 + 2y; its centre is (-15 + 2x, -7 + 2y).

#include "render/RenderSystemTestSupport.h"

#include "lighting/Decal.h"
#include "lighting/DecalSystem.h"
#include "lighting/Light.h"
#include "lighting/LightPreparation.h"
#include "render/Camera.h"
#include "render/RenderPreset.h"
#include "scene/Scene.h"
#include "scene/Transform.h"

#include <cmath>
#include <cstring>

using namespace render_system_tests;

namespace
{
/// What one shadow renderer was asked to draw.
struct ShadowDraw
{
    Light* light = nullptr;
    bool isStatic = false;
    // Copied during the call, because PrepareLights may change the light's mode for the draw and
    // put it back afterwards.
    ShadowDrawingMode modeWhileDrawing = ShadowDrawingMode::None;
    const ICamera* camera = nullptr;
};

// One log is shared by the shadow map and both renderers, so the order of static and dynamic draws
// can be checked across them.
struct ShadowLog
{
    std::vector<ShadowDraw> draws;
    int clears = 0, prepares = 0;
};

class LogShadowmap final : public IShadowmapBuffer
{
public:
    explicit LogShadowmap(ShadowLog& inLog) : log(inLog) {}
    void Term() override {}
    void ClearRendererData() override { ++log.clears; }
    void PrepareUniforms() override { ++log.prepares; }
    ShadowLog& log;
};

class LogShadowRenderer final : public IShadowRenderer
{
public:
    explicit LogShadowRenderer(ShadowLog& inLog) : log(inLog) {}
    void Term(Render::RenderData*) override {}
    void Draw(Render::RenderData*, Light* light, const ICamera& camera, const std::shared_ptr<Scene>&, bool isStatic) override
    {
        log.draws.push_back({light, isStatic, light->shadowDrawingMode, &camera});
    }
    ShadowLog& log;
};

/// A decal system with a fixed rectangle for every parameters.
class FixedDecalSystem final : public DecalSystem
{
public:
    void AddUsed(const std::shared_ptr<DecalParameters>&) override {}
    void RemoveUsed(const std::shared_ptr<DecalParameters>&) override {}
    // Counted so that a test can check that one preparation updates the decal system once.
    void OnBeforeRender() override { ++beforeRenders; }
    qx::Vector4 GetOffsetAndSize(const std::shared_ptr<DecalParameters>&) override { return offsetAndSize; }
    std::shared_ptr<Texture> GetDecalsTextureAlbedo() override { return nullptr; }
    std::shared_ptr<Texture> GetDecalsTexturePbr() override { return nullptr; }
    void OnChanged(const DecalParameters*) override {}
    // Powers of two, which half precision holds exactly, so the uploaded rectangle can be compared
    // bit for bit.
    qx::Vector4 offsetAndSize{0.25f, 0.5f, 0.125f, 0.0625f};
    int beforeRenders = 0;
};

// Relies on a default matrix being the identity; only the translation column is replaced.
qx::Matrix4 Translation(float x, float y, float z)
{
    qx::Matrix4 m;
    m.SetColumn(3, qx::Vector4(x, y, z, 1.0f));
    return m;
}

// The point is 1 away from each side of its tile, so a light here with a radius below 1 stays in
// that tile alone. Tile (8, 2) gives (1, -3, 0).
qx::Vector3 TileCentre(int x, int y)
{
    return {-15.0f + 2.0f * float(x), -7.0f + 2.0f * float(y), 0.0f};
}

// Copies the bytes because a float inside a byte buffer need not be aligned. The offset is not
// checked, so tests require the buffer's size first.
float FloatAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    float f = 0.0f;
    std::memcpy(&f, bytes.data() + offset, sizeof(f));
    return f;
}

template <class T>
T ValueAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    T v{};
    std::memcpy(&v, bytes.data() + offset, sizeof(v));
    return v;
}

/// A renderer, one render data with logging shadow objects, a scene with a fixed decal system
/// and the orthographic camera.
struct LightsRun
{
    // The renderer must be running before the scene and render data are set up. The shadow objects
    // go in after InitRenderData so that the logging ones are those PrepareLights finds.
    explicit LightsRun(const char* name) : run(name)
    {
        REQUIRE(run.deviceOk);
        run.Start();
        render = run.render.get();
        scene->Init(false);
        realDecals = scene->sceneSystems.at(DecalSystem::TypeOf());
        // The scene now points at a member of this fixture. The real system is kept aside so that
        // the destructor can put it back.
        scene->sceneSystems[DecalSystem::TypeOf()] = &decals;
        camera.viewMatrix = qx::Matrix4::Identity();
        camera.projectionMatrix = qx::Matrix4::Identity();
        camera.projectionMatrix(0, 0) = 1.0f / 16.0f;
        camera.projectionMatrix(1, 1) = 1.0f / 8.0f;
        camera.projectionMatrix(2, 2) = -1.0f / 50.0f;
        camera.OnBeforeRender({64, 64});
        render->InitRenderData(data, {64, 64}, {64, 64}, 0, BackBufferFormat::Rgba8, false);
        data.shadowmap = std::make_shared<LogShadowmap>(shadows);
        data.shadowRenderer = std::make_shared<LogShadowRenderer>(shadows);
        data.shadowRendererStatic = std::make_shared<LogShadowRenderer>(shadows);
        // Ends the frame that set-up worked in, so that the next recorded frame holds just the
        // uploads of the first Prepare.
        gfx::frame();
    }
    ~LightsRun()
    {
        render->TermRenderData(data);
        // Has to come before Term, so that the scene shuts down its own decal system and not the
        // fixture's member.
        scene->sceneSystems[DecalSystem::TypeOf()] = realDecals;
        scene->Term();
    }

    /// One preparation and the frame that carries its uploads.
    const gfx::RecordedFrame& Prepare(bool drawDynamic = true, bool disableShadows = false)
    {
        // The current scene is set only around the call, so between preparations the render data
        // holds no pointer to it.
        data.currentScene = scene.get();
        render->PrepareLights(data, camera, shadowCamera, scene, disableShadows, drawDynamic);
        data.currentScene = nullptr;
        // Uploads become visible in the recording once the frame ends. The tests here read the
        // returned frame before they prepare again.
        gfx::frame();
        const gfx::RecordedFrame* frame = gfx::getRecordedFrame();
        REQUIRE(frame);
        return *frame;
    }

    /// The updates of texture in frame.
    static std::vector<const gfx::RecordedTextureUpdate*> Updates(const gfx::RecordedFrame& frame, gfx::TextureHandle texture)
    {
        std::vector<const gfx::RecordedTextureUpdate*> out;
        for (const gfx::RecordedTextureUpdate& u : frame.textureUpdates)
            if (u.texture.idx == texture.idx)
                out.push_back(&u);
        return out;
    }
    /// The one update of texture in frame.
    static const gfx::RecordedTextureUpdate& Update(const gfx::RecordedFrame& frame, gfx::TextureHandle texture)
    {
        const auto updates = Updates(frame, texture);
        // Fails both when nothing was uploaded and when the data came in several pieces, so
        // callers can take the bytes as the whole upload.
        REQUIRE(updates.size() == 1);
        return *updates.front();
    }

    /// A component of type T on a new object placed by matrix (no Transform when withTransform is false).
    template <class T>
    std::shared_ptr<T> Add(const qx::Matrix4& matrix, bool isStatic = false, bool withTransform = true)
    {
        auto go = std::make_shared<GameObject>();
        if (withTransform)
        {
            auto transform = std::make_shared<Transform>();
            go->AddComponent(transform);
            transform->SetLocalMatrix(matrix);
        }
        // The flag is set before the object joins the scene, so it is in place when the scene
        // first sees the component.
        go->SetStatic(isStatic);
        auto component = std::make_shared<T>();
        go->AddComponent(component);
        scene->AddGameObject(go);
        return component;
    }
    std::shared_ptr<PointLight> AddPoint(const qx::Vector3& pos, float radius, bool isStatic = false)
    {
        auto light = Add<PointLight>(Translation(pos.x, pos.y, pos.z), isStatic);
        light->radius = radius;
        return light;
    }
    std::shared_ptr<Decal> AddDecal(const qx::Matrix4& matrix, float alpha)
    {
        auto decal = Add<Decal>(matrix);
        decal->parameters = std::make_shared<DecalParameters>();
        decal->alpha = alpha;
        return decal;
    }

    // The table opens with 128 tile entries, column by column: tile (8, 2) is entry 8 · 8 + 2 =
    // 66. at() throws if the table has not been filled yet.
    Render::LightClusterData Tile(int x, int y) const
    {
        return data.lightClustersAndItemDataTemp.at(size_t(x * 8 + y)).clusterData;
    }
    /// The light indices listed by tile (x, y), lights then decals.
    std::vector<int> TileItems(int x, int y) const
    {
        // A tile's offset counts from the start of the whole table, tile entries included, so it
        // indexes the items directly.
        const Render::LightClusterData tile = Tile(x, y);
        std::vector<int> out;
        for (int i = 0; i < tile.numLights + tile.numDecals; ++i)
            out.push_back(data.lightClustersAndItemDataTemp.at(size_t(tile.offset + i)).itemData.lightIdx);
        return out;
    }

    // Declared first and so destroyed last: the scene and the render data go while the renderer
    // and its device still exist.
    RenderRun run;
    Render* render = nullptr;
    std::shared_ptr<Scene> scene = std::make_shared<Scene>();
    FixedDecalSystem decals;
    SceneSystemBase* realDecals = nullptr;
    ManualCamera camera;
    // Left as constructed; the tests only check that its address reaches the shadow renderers.
    ManualCamera shadowCamera;
    // Must stay above data: the shadow objects in data hold a reference to this log, and members
    // are destroyed in reverse order.
    ShadowLog shadows;
    Render::RenderData data;
};
} // namespace

TEST_CASE("PrepareLights: without point lights, spot lights and decals every tile is empty", "[effects][lights]")
{
    LightsRun r("lights-empty");
    // A directional light has no place in the tiles, so even with one in the scene the table stays
    // empty.
    r.Add<DirLight>(qx::Matrix4::Identity());
    const gfx::RecordedFrame& frame = r.Prepare();
    const gfx::RecordedTextureUpdate& u = LightsRun::Update(frame, r.data.clustersAndItemsListTex);
    CHECK((u.x == 0 && u.y == 0 && u.layer == 0 && u.mip == 0));
    // The table is uploaded even without items. It then holds just the 128 tile entries of 4
    // bytes, in a single row of that width.
    CHECK((u.width == 128 && u.height == 1));
    REQUIRE(u.bytes.size() == 128 * 4);
    for (int i = 0; i < 128; ++i)
    {
        INFO("tile " << i);
        // Each entry is a 16-bit offset, a light count and a decal count. With no items every
        // offset stays at 128, the first place after the tile entries.
        CHECK(ValueAt<uint16_t>(u.bytes, size_t(i) * 4) == 128);
        CHECK(u.bytes[size_t(i) * 4 + 2] == 0);
        CHECK(u.bytes[size_t(i) * 4 + 3] == 0);
    }
    CHECK(LightsRun::Updates(frame, r.data.lightsListTex).empty());
    CHECK(r.decals.beforeRenders == 1);
    CHECK(r.shadows.prepares == 1);
}

TEST_CASE("PrepareLights: point and spot light records as uploaded", "[effects][lights]")
{
    struct Row
    {
        const char* what;
        bool spot;
        float innerAngle, outerAngle;
        float halfDeltaAngleInv, halfInnerAngle;
        Render::LightType type;
    };
    const float degree = 3.1415927f / 180.0f;
    // The angles are full cone angles in degrees, the record holds half angles in radians. For 40
    // and 60 the halves are 20 and 30, so the inverse is 1 / 10°. Equal angles would divide by
    // zero and give 1000 instead. An inner angle of 360° has a half angle of π, and the light is
    // then listed as a point light.
    const Row rows[] = {
        {"point light", false, 0.0f, 0.0f, 100.0f, 100.0f, Render::LightType::Point},
        {"spot light", true, 40.0f, 60.0f, 1.0f / (10.0f * degree), 20.0f * degree, Render::LightType::Spot},
        {"spot light with equal angles", true, 50.0f, 50.0f, 1000.0f, 25.0f * degree, Render::LightType::Spot},
        {"spot light opened to 360 degrees", true, 360.0f, 370.0f, 1.0f / (5.0f * degree), 3.1415927f, Render::LightType::Point},
    };
    for (const Row& row : rows)
    {
        INFO(row.what);
        LightsRun r("lights-records");
        // Column 2 (the cone axis) deliberately not of unit length.
        qx::Matrix4 m = Translation(1.0f, -3.0f, 3.0f);
        // Its length is about 1.71. The record is expected to carry the column as it stands, so a
        // reader of the record cannot assume a unit vector.
        m.SetColumn(2, qx::Vector4(0.0f, 0.6f, 1.6f, 0.0f));
        std::shared_ptr<Light> light;
        if (row.spot)
        {
            auto spot = r.Add<SpotLight>(m);
            spot->radius = 0.75f;
            spot->innerAngle = row.innerAngle;
            spot->outerAngle = row.outerAngle;
            light = spot;
        }
        else
        {
            auto point = r.Add<PointLight>(m);
            point->radius = 0.75f;
            light = point;
        }
        // The record holds colour times intensity: 0.5 · 4 = 2, 0.25 · 4 = 1 and 1 · 4 = 4. The
        // alpha of 0.3 appears nowhere in it.
        light->color = Color(0.5f, 0.25f, 1.0f, 0.3f);
        light->intensity = 4.0f;

        const gfx::RecordedFrame& frame = r.Prepare();
        const gfx::RecordedTextureUpdate& u = LightsRun::Update(frame, r.data.lightsListTex);
        CHECK((u.x == 0 && u.y == 0 && u.width == 4 && u.height == 1));
        // One record is 64 bytes, spread over four texels of 16 bytes each.
        REQUIRE(u.bytes.size() == 64);
        CHECK(FloatAt(u.bytes, 0) == 1.0f);
        CHECK(FloatAt(u.bytes, 4) == -3.0f);
        CHECK(FloatAt(u.bytes, 8) == 3.0f);
        CHECK(FloatAt(u.bytes, 12) == 0.75f);
        CHECK(FloatAt(u.bytes, 16) == 2.0f);
        CHECK(FloatAt(u.bytes, 20) == 1.0f);
        CHECK(FloatAt(u.bytes, 24) == 4.0f);
        CHECK(FloatAt(u.bytes, 28) == Approx(row.halfDeltaAngleInv).epsilon(1e-5));
        // A point light stores the fixed direction (0, 0, 1), although it is placed with the same
        // matrix as the spot lights.
        const qx::Vector3 dir = row.spot ? qx::Vector3(0.0f, 0.6f, 1.6f) : qx::Vector3(0.0f, 0.0f, 1.0f);
        CHECK(FloatAt(u.bytes, 32) == dir.x);
        CHECK(FloatAt(u.bytes, 36) == dir.y);
        CHECK(FloatAt(u.bytes, 40) == dir.z);
        CHECK(FloatAt(u.bytes, 44) == Approx(row.halfInnerAngle).epsilon(1e-6));
        // A light uses the first 48 bytes. The rest, where a decal keeps its rectangle, mask and
        // alpha, must be zero.
        for (size_t b = 48; b < 64; ++b)
            CHECK(u.bytes[b] == 0);
        // The light sits in tile (8, 2) alone; its item names record 0 with its type.
        const std::vector<int> items = r.TileItems(8, 2);
        // The light stands at (1, -3), 1 away from the sides of the tile, and its radius of 0.75
        // does not reach a neighbour.
        REQUIRE(items == std::vector<int>{0});
        const Render::LightItemData item = r.data.lightClustersAndItemDataTemp.at(r.Tile(8, 2).offset).itemData;
        CHECK(item.lightType == row.type);
        CHECK(item.reserved == 0);
    }
}

TEST_CASE("PrepareLights: decal records carry the inverse rows, the atlas rectangle, the mask and the alpha", "[effects][lights]")
{
    struct Row
    {
        float alpha;
        int expectedAlpha; // -1: left out
    };
    // The alpha is clamped to 1 and cut down to a byte: 0.5 · 255 = 127.5 becomes 127, and 2.0
    // becomes 255. At zero or below the decal gets no record.
    for (const Row row : {Row{0.5f, 127}, Row{2.0f, 255}, Row{1.0f, 255}, Row{0.0f, -1}, Row{-1.0f, -1}})
    {
        INFO("alpha " << row.alpha);
        LightsRun r("lights-decals");
        // Translation (1, 2, 3) after the scale (2, 4, 8): the inverse is exact in floats.
        qx::Matrix4 m = Translation(1.0f, 2.0f, 3.0f);
        m(0, 0) = 2.0f;
        m(1, 1) = 4.0f;
        m(2, 2) = 8.0f;
        auto decal = r.AddDecal(m, row.alpha);
        decal->decalMask = 0xA5C3F00Fu;
        r.AddPoint(TileCentre(0, 0), 0.5f); // lights come first in the list

        const gfx::RecordedFrame& frame = r.Prepare();
        const gfx::RecordedTextureUpdate& u = LightsRun::Update(frame, r.data.lightsListTex);
        // Only the point light's 64 bytes remain, so a skipped decal leaves no gap in the list.
        if (row.expectedAlpha < 0)
        {
            CHECK(u.bytes.size() == 64);
            CHECK(r.data.lightDataTemp.size() == 1);
            continue;
        }
        CHECK(u.width == 8);
        REQUIRE(u.bytes.size() == 128);
        const size_t d = 64;
        // The first three rows of the inverse, row by row. Each starts from 1 / scale on the
        // diagonal and ends in -translation / scale: -1 / 2, -2 / 4 and -3 / 8.
        const float expectedRows[12] = {0.5f, 0.0f, 0.0f, -0.5f, 0.0f, 0.25f, 0.0f, -0.5f, 0.0f, 0.0f, 0.125f, -0.375f};
        for (int i = 0; i < 12; ++i)
        {
            INFO("matrix float " << i);
            CHECK(FloatAt(u.bytes, d + size_t(i) * 4) == expectedRows[i]);
        }
        // 0.25, 0.5, 0.125 and 0.0625 in half precision.
        CHECK(ValueAt<uint16_t>(u.bytes, d + 48) == 0x3400);
        CHECK(ValueAt<uint16_t>(u.bytes, d + 50) == 0x3800);
        CHECK(ValueAt<uint16_t>(u.bytes, d + 52) == 0x3000);
        CHECK(ValueAt<uint16_t>(u.bytes, d + 54) == 0x2C00);
        CHECK(ValueAt<uint32_t>(u.bytes, d + 56) == 0xA5C3F00Fu);
        CHECK(int(u.bytes[d + 60]) == row.expectedAlpha);
        CHECK((u.bytes[d + 61] == 0 && u.bytes[d + 62] == 0 && u.bytes[d + 63] == 0));

        // The decal's sphere (radius 8 · 0.5 · √2 around (1, 2)) covers tile (8, 4); the item
        // follows the tile's lights and carries the alpha byte.
        const Render::LightClusterData tile = r.Tile(8, 4);
        CHECK(tile.numLights == 0);
        REQUIRE(tile.numDecals == 1);
        const Render::LightItemData item = r.data.lightClustersAndItemDataTemp.at(tile.offset).itemData;
        // Lights and decals share one record list, so the first decal's index is the number of
        // lights before it.
        CHECK(item.lightIdx == 1);
        // For a decal the type field holds the alpha byte. An item therefore does not tell what it
        // is; only the tile's two counts separate lights from decals.
        CHECK(int(item.lightType) == row.expectedAlpha);
        CHECK(r.Tile(0, 0).numDecals == 0); // 5.66 from (1, 2) does not reach X = -14
    }
}

TEST_CASE("PrepareLights: lights without radius, colour or transform are left out", "[effects][lights]")
{
    LightsRun r("lights-skip");
    r.AddPoint(TileCentre(1, 1), 0.0f);
    // The alpha of 1 does not save a black light; only red, green and blue count.
    r.AddPoint(TileCentre(2, 2), 0.5f)->color = Color(0.0f, 0.0f, 0.0f, 1.0f);
    // Negative components count as dark too: a light needs at least one component above zero.
    r.AddPoint(TileCentre(3, 3), 0.5f)->color = Color(-1.0f, 0.0f, -2.0f, 1.0f);
    r.Add<PointLight>(Translation(1.0f, 1.0f, 0.0f), false, false);
    auto spot = r.Add<SpotLight>(Translation(1.0f, 1.0f, 0.0f));
    spot->radius = 0.0f;
    auto darkSpot = r.Add<SpotLight>(Translation(1.0f, 1.0f, 0.0f));
    darkSpot->color = Color(0.0f, 0.0f, 0.0f, 1.0f);
    // A high intensity cannot bring back a black light, since 100 · 0 is still 0.
    darkSpot->intensity = 100.0f;
    r.Add<SpotLight>(Translation(1.0f, 1.0f, 0.0f), false, false);
    r.Add<DirLight>(qx::Matrix4::Identity())->color = Color(0.0f, 0.0f, 0.0f, 1.0f);
    r.Add<DirLight>(qx::Matrix4::Identity(), false, false);
    auto kept = r.AddPoint(TileCentre(4, 4), 0.5f);
    // A single small positive component is enough to keep the light.
    kept->color = Color(0.0f, 0.0f, 0.1f, 1.0f);

    const gfx::RecordedFrame& frame = r.Prepare();
    REQUIRE(r.data.lightDataTemp.size() == 1);
    CHECK(r.data.lightDataTemp[0].lightData.pos[0] == TileCentre(4, 4).x);
    CHECK(LightsRun::Update(frame, r.data.lightsListTex).bytes.size() == 64);
    // The black directional light and the one without a transform both leave the colour at zero,
    // alpha included, and neither draws shadows.
    CHECK(r.data.dirLightColor == Color(0.0f, 0.0f, 0.0f, 0.0f));
    CHECK(r.shadows.draws.empty());
}

TEST_CASE("PrepareLights: without dynamic content only static objects count and shadow modes come back", "[effects][lights]")
{
    LightsRun r("lights-static");
    auto staticPoint = r.AddPoint(TileCentre(1, 1), 0.5f, true);
    r.AddPoint(TileCentre(2, 2), 0.5f, false);
    auto staticDecal = r.AddDecal(Translation(-15.0f, -7.0f, 0.0f), 1.0f);
    // Set after the decal has joined the scene, so this also covers a static flag that changes
    // later.
    staticDecal->gameObject()->SetStatic(true);
    r.AddDecal(Translation(1.0f, 1.0f, 0.0f), 1.0f);
    auto staticDir = r.Add<DirLight>(qx::Matrix4::Identity(), true);
    staticDir->shadowDrawingMode = ShadowDrawingMode::DynamicAndStaticCombined;
    auto dynamicDir = r.Add<DirLight>(qx::Matrix4::Identity(), false);
    dynamicDir->shadowDrawingMode = ShadowDrawingMode::DynamicAndStaticSplit;

    SECTION("static content")
    {
        r.Prepare(false);
        REQUIRE(r.data.lightDataTemp.size() == 2);
        CHECK(r.data.lightDataTemp[0].lightData.pos[0] == TileCentre(1, 1).x);
        // The last float of the first inverse row is the negated X translation, 15 for a decal at
        // X = -15, which shows that the static decal was the one kept.
        CHECK(r.data.lightDataTemp[1].decalData.worldAffineMatrix1[3] == 15.0f);
        REQUIRE(r.shadows.draws.size() == 2);
        for (const ShadowDraw& draw : r.shadows.draws)
        {
            CHECK(draw.light == staticDir.get());
            // The light asks for the combined mode, but while only static content is drawn both
            // renderers must see StaticOnly.
            CHECK(draw.modeWhileDrawing == ShadowDrawingMode::StaticOnly);
            CHECK(draw.camera == &r.shadowCamera);
        }
        // Each light goes to the static renderer first and then to the dynamic one, even when only
        // static content is drawn.
        CHECK(r.shadows.draws[0].isStatic);
        CHECK_FALSE(r.shadows.draws[1].isStatic);
        // The forced mode must not remain on the component, or later frames with dynamic content
        // would draw its shadows as static only.
        CHECK(staticDir->shadowDrawingMode == ShadowDrawingMode::DynamicAndStaticCombined);
        CHECK(dynamicDir->shadowDrawingMode == ShadowDrawingMode::DynamicAndStaticSplit);
    }
    SECTION("everything")
    {
        r.Prepare(true);
        CHECK(r.data.lightDataTemp.size() == 4);
        REQUIRE(r.shadows.draws.size() == 4);
        // Draws 0 and 1 belong to the static light, 2 and 3 to the dynamic one. With dynamic
        // content each keeps its own mode.
        CHECK(r.shadows.draws[0].modeWhileDrawing == ShadowDrawingMode::DynamicAndStaticCombined);
        CHECK(r.shadows.draws[2].modeWhileDrawing == ShadowDrawingMode::DynamicAndStaticSplit);
    }
}

TEST_CASE("PrepareLights: the last directional light gives colour and direction, each draws its shadows", "[effects][lights]")
{
    LightsRun r("lights-dir");
    qx::Matrix4 first;
    first.SetColumn(2, qx::Vector4(1.0f, 0.0f, 0.0f, 0.0f));
    auto a = r.Add<DirLight>(first);
    a->color = Color(1.0f, 1.0f, 1.0f, 1.0f);
    qx::Matrix4 second;
    second.SetColumn(2, qx::Vector4(0.0f, -2.0f, 0.5f, 0.0f));
    auto b = r.Add<DirLight>(second);
    b->color = Color(0.5f, 0.25f, 0.125f, 0.5f);
    b->intensity = 2.0f;

    SECTION("two lights")
    {
        r.Prepare();
        // Here the alpha is multiplied by the intensity as well: 0.5 · 2 = 1.
        CHECK(r.data.dirLightColor == Color(1.0f, 0.5f, 0.25f, 1.0f));
        // Taken from column 2 of the last light's matrix without being normalised.
        CHECK(r.data.dirLightDir == qx::Vector3(0.0f, -2.0f, 0.5f));
        REQUIRE(r.shadows.draws.size() == 4);
        const Light* expected[4] = {a.get(), a.get(), b.get(), b.get()};
        for (int i = 0; i < 4; ++i)
        {
            CHECK(r.shadows.draws[size_t(i)].light == expected[i]);
            CHECK(r.shadows.draws[size_t(i)].isStatic == (i % 2 == 0));
        }
        // The atlas forgets its lights once, when the render data starts on this scene.
        CHECK(r.shadows.clears == 1);
        r.Prepare();
        CHECK(r.shadows.clears == 1);
        // The uniforms are prepared on each call, while the atlas is cleared only when the scene
        // changes.
        CHECK(r.shadows.prepares == 2);
        // Another scene in between: cleared for it, and again when this one comes back.
        auto other = std::make_shared<Scene>();
        other->Init(false);
        auto go = std::make_shared<GameObject>();
        go->AddComponent(std::make_shared<Transform>());
        go->AddComponent(std::make_shared<DirLight>());
        other->AddGameObject(go);
        // Called directly because Prepare passes the fixture's own scene.
        r.render->PrepareLights(r.data, r.camera, r.shadowCamera, other, false, true);
        CHECK(r.shadows.clears == 2);
        r.Prepare();
        // Only the latest scene is remembered, so returning to an earlier one counts as a change.
        CHECK(r.shadows.clears == 3);
        other->Term();
    }
    SECTION("shadows disabled by the call or by the preset")
    {
        r.Prepare(true, true);
        CHECK(r.shadows.draws.empty());
        auto preset = std::make_shared<RenderPreset>();
        preset->hasShadows = false;
        r.render->renderSettings->preset = preset;
        r.Prepare();
        CHECK(r.shadows.draws.empty());
        // With shadows off the atlas is not touched at all; the clearing for a new scene waits
        // until shadows are drawn.
        CHECK(r.shadows.clears == 0);
        preset->hasShadows = true;
        r.Prepare();
        CHECK(r.shadows.draws.size() == 4);
        r.render->renderSettings->preset.reset();
        CHECK(r.data.dirLightColor == Color(1.0f, 0.5f, 0.25f, 1.0f));
    }
    SECTION("no qualifying light keeps the direction")
    {
        r.Prepare();
        a->color = Color(0.0f, 0.0f, 0.0f, 1.0f);
        b->gameObject()->SetActive(false);
        r.Prepare();
        CHECK(r.data.dirLightColor == Color(0.0f, 0.0f, 0.0f, 0.0f));
        // The colour is reset on each preparation, but the direction is written only by a light
        // that counts, so the one from the first call stays.
        CHECK(r.data.dirLightDir == qx::Vector3(0.0f, -2.0f, 0.5f));
    }
}

TEST_CASE("PrepareLights: tiles list the records whose spheres reach them", "[effects][lights]")
{
    LightsRun r("lights-tiles");
    SECTION("a light on a tile border is in both tiles, one behind the camera in none")
    {
        r.AddPoint({-14.0f, -7.0f, 0.0f}, 0.5f);       // border of tiles (0, 0) and (1, 0)
        r.AddPoint(TileCentre(5, 3), 0.5f);            // its own tile
        r.AddPoint({-14.0f, -6.0f, 0.0f}, 0.25f);      // corner of four tiles
        // The near plane is at Z = 50. The sphere spans 55 to 65 and so lies wholly in front of
        // it.
        r.AddPoint({0.0f, 0.0f, 60.0f}, 5.0f);         // behind the near plane
        r.Prepare();
        // The light out of view gets no record, so the others are numbered 0 to 2 without a gap.
        REQUIRE(r.data.lightDataTemp.size() == 3);
        CHECK(r.TileItems(0, 0) == std::vector<int>{0, 2});
        CHECK(r.TileItems(1, 0) == std::vector<int>{0, 2});
        CHECK(r.TileItems(0, 1) == std::vector<int>{2});
        CHECK(r.TileItems(1, 1) == std::vector<int>{2});
        CHECK(r.TileItems(5, 3) == std::vector<int>{1});
        CHECK(r.TileItems(2, 0).empty());
        // Two tiles for the first light, one for the second and four for the third make 7 items.
        CHECK(r.data.lightClustersAndItemDataTemp.size() == 128 + 7);
    }
    SECTION("a perspective camera leaves a light behind it out of the list and every tile")
    {
        const float n = 0.5f, f = 100.0f;
        // Starts from zero, not from the identity, because w must be -Z alone: a 1 left in the
        // last corner would shift it.
        qx::Matrix4 p = qx::Matrix4::Zero();
        p(0, 0) = 1.0f;
        p(1, 1) = 2.0f;
        p(2, 2) = (f + n) / (n - f);
        p(2, 3) = 2.0f * f * n / (n - f);
        p(3, 2) = -1.0f;
        r.camera.projectionMatrix = p;
        r.camera.OnBeforeRender({64, 64});
        // The sphere spans Z = 1 to 5, wholly behind the eye, where w is negative and a projected
        // position would be mirrored into view.
        r.AddPoint({0.0f, 0.0f, 3.0f}, 2.0f);  // behind
        r.AddPoint({0.0f, 0.0f, -10.0f}, 1.0f); // ahead, in the middle of the screen
        r.Prepare();
        REQUIRE(r.data.lightDataTemp.size() == 1);
        CHECK(r.data.lightDataTemp[0].lightData.pos[2] == -10.0f);
        int listed = 0;
        for (int x = 0; x < 16; ++x)
            for (int y = 0; y < 8; ++y)
                listed += int(r.TileItems(x, y).size());
        // Its sphere reaches the four middle tiles.
        CHECK(listed == 4);
        CHECK(r.TileItems(7, 3) == std::vector<int>{0});
        CHECK(r.TileItems(8, 4) == std::vector<int>{0});
    }
    SECTION("tile x · 8 + y has consecutive offsets")
    {
        // The radii run through 0.5, 1.1 and 1.7. Those above 1 reach into neighbouring tiles, so
        // the tiles' counts differ.
        for (int i = 0; i < 40; ++i)
            r.AddPoint(TileCentre((i * 7) % 16, (i * 3) % 8), 0.5f + 0.6f * float(i % 3));
        r.AddDecal(Translation(0.0f, 0.0f, 0.0f), 1.0f);
        r.Prepare();
        size_t next = 128;
        for (int x = 0; x < 16; ++x)
        {
            for (int y = 0; y < 8; ++y)
            {
                INFO("tile " << x << ", " << y);
                const Render::LightClusterData tile = r.Tile(x, y);
                // Holds for empty tiles too: their offset is where the next tile's items begin.
                CHECK(tile.offset == next);
                next += size_t(tile.numLights) + tile.numDecals;
                // Lights in list order, then decals.
                const std::vector<int> items = r.TileItems(x, y);
                // Strictly rising indices cover both rules at once, since decal records come after
                // the lights in the list. They also rule out a record listed twice in a tile.
                for (size_t i = 1; i < items.size(); ++i)
                    CHECK(items[i - 1] < items[i]);
            }
        }
        CHECK(next == r.data.lightClustersAndItemDataTemp.size());
        // The decal's sphere has a radius of about 0.71 around the origin, which is a corner of
        // tile (7, 3).
        CHECK(r.Tile(7, 3).numDecals == 1);
        CHECK(r.Tile(0, 0).numDecals == 0);
    }
}

TEST_CASE("PrepareLights: the index table uploads whole rows padded with zeros, and only when it changes", "[effects][lights]")
{
    LightsRun r("lights-upload");
    // Eight lights over every tile (1024 items) and 48 in one tile each: 1200 entries.
    for (int i = 0; i < 8; ++i)
        r.AddPoint({0.0f, 0.0f, float(i)}, 40.0f);
    for (int i = 0; i < 48; ++i)
        r.AddPoint(TileCentre(i / 8, i % 8), 0.5f);

    const gfx::RecordedFrame& first = r.Prepare();
    const gfx::RecordedTextureUpdate& u = LightsRun::Update(first, r.data.clustersAndItemsListTex);
    // 1,200 entries do not fit one row of 1024, so two full rows go up: 2048 entries, of which the
    // last 848 are padding.
    CHECK((u.x == 0 && u.y == 0 && u.width == 1024 && u.height == 2));
    REQUIRE(u.bytes.size() == 2048 * 4);
    // The last item: light 7, a point light, the last of tile (15, 7).
    CHECK(u.bytes[1199 * 4 + 0] == 7);
    CHECK(u.bytes[1199 * 4 + 2] == 1);
    for (size_t b = 1200 * 4; b < u.bytes.size(); ++b)
        REQUIRE(u.bytes[b] == 0);
    // The padding belongs to the upload alone; the table kept in memory ends with its last item.
    CHECK(r.data.lightClustersAndItemDataTemp.size() == 1200);
    // 8 + 48 = 56 records of four texels each.
    CHECK(LightsRun::Update(first, r.data.lightsListTex).width == 56 * 4);

    // Unchanged: nothing goes up.
    const gfx::RecordedFrame& second = r.Prepare();
    CHECK(second.textureUpdates.empty());

    // One light moves within its tile: only the light list changes.
    r.scene->pointLights.back()->gameObject()->transform()->SetLocalMatrix(Translation(-5.25f, 6.75f, 0.0f));
    // The last light moves from (-5, 7) to (-5.25, 6.75). With a radius of 0.5 it is still 0.25
    // short of the nearest sides, so the tile lists stay the same while its record changes.
    const gfx::RecordedFrame& third = r.Prepare();
    CHECK(LightsRun::Updates(third, r.data.clustersAndItemsListTex).empty());
    CHECK(LightsRun::Updates(third, r.data.lightsListTex).size() == 1);
}

TEST_CASE("PrepareLights: full tables leave the rest out with one warning", "[effects][lights]")
{
    struct Row
    {
        const char* what;
        int lights;
        bool oneTile;
        int decals;
        size_t records;
    };
    // Each row fills a different limit: 1024 records in the list, 255 lights in a tile's count
    // byte, and 32768 items behind the tile entries.
    const Row rows[] = {
        {"1,100 visible lights", 1100, false, 0, 1024},
        {"300 lights over one tile", 300, true, 0, 300},
        {"300 lights and 10 decals over every tile", 300, false, 10, 310},
    };
    for (const Row& row : rows)
    {
        INFO(row.what);
        LightsRun r("lights-caps");
        for (int i = 0; i < row.lights; ++i)
        {
            // The lights differ only in depth, by at most 49, which stays inside the view's 50 and
            // does not change the tile under an orthographic camera.
            if (row.oneTile)
                r.AddPoint(TileCentre(3, 5) + qx::Vector3(0.0f, 0.0f, float(i % 50)), 0.5f);
            else if (row.decals > 0)
                r.AddPoint({0.0f, 0.0f, float(i % 50)}, 40.0f);
            else
                r.AddPoint(TileCentre(i % 16, (i / 16) % 8), 0.5f);
        }
        for (int i = 0; i < row.decals; ++i)
        {
            qx::Matrix4 m = Translation(0.0f, 0.0f, float(i));
            // The sphere has a radius of 40 · 0.5 · √2, about 28.3. The farthest tile corner is
            // about 17.9 from the axis, so the decal reaches every tile.
            m(0, 0) = m(1, 1) = m(2, 2) = 40.0f;
            r.AddDecal(m, 1.0f);
        }
        // Starts after the scene is filled and stays alive over both preparations, so it counts
        // the warnings of both together.
        qxtest::LogCapture log;
        const gfx::RecordedFrame& frame = r.Prepare();
        CHECK(r.data.lightDataTemp.size() == row.records);
        const gfx::RecordedTextureUpdate& lights = LightsRun::Update(frame, r.data.lightsListTex);
        CHECK(int(lights.width) == int(row.records) * 4);
        const gfx::RecordedTextureUpdate& table = LightsRun::Update(frame, r.data.clustersAndItemsListTex);
        // 128 + 32768 entries over rows of 1024 come to 32.125, which rounds up to 33 rows.
        CHECK(table.height <= 33);
        CHECK(r.data.lightClustersAndItemDataTemp.size() <= size_t(128 + 32768));
        if (row.oneTile)
        {
            CHECK(r.Tile(3, 5).numLights == 255);
            // The 45 lights beyond the count limit take no room in the table; the next tile
            // follows directly after the 255 that were listed.
            CHECK(r.Tile(3, 6).offset == r.Tile(3, 5).offset + 255);
        }
        if (row.decals > 0)
        {
            CHECK(r.data.lightClustersAndItemDataTemp.size() == size_t(128 + 32768));
            CHECK(r.Tile(0, 0).numLights == 255);
            // The limit of 255 applies to the lights alone, so decals still find a place after a
            // tile's lights are cut.
            CHECK(r.Tile(0, 0).numDecals == 10);
            // A full tile takes 255 + 10 = 265 items. 123 tiles use 32595 of the 32768, the next
            // one gets the remaining 173, and the last tiles, this one among them, get none.
            CHECK(r.Tile(15, 7).numDecals < 10);
        }
        r.Prepare();
        // The second preparation overflows in the same way but must stay silent, or a crowded
        // scene would log a warning each frame.
        CHECK(log.Count(LogLevel::Warning, "PrepareLights: more lights and decals than the light tables hold") == 1);
        CHECK(log.CountAtLeast(LogLevel::Warning) == 1);
    }
}
