// The lighting bake on the Recording device, headless: the two baked files beside the field's
// asset and the field's references to them, the order of what the editor is asked (one undo
// step of four edits, the texture links after it, then a save), later bakes, the refusals (a
// field or environment outside every asset, a cancel, a file that cannot be written) and what
// the probe views see of the environment while they render, the field added to an environment
// that has none, the one shared progress window, and the buttons as the inspector invokes them.

#include "LightingBakeTestSupport.h"
#include "TestFiles.h"
#include "TestLogCapture.h"

#include "lighting/LightingBake.h"
#include "scene/SceneManager.h"

#include <catch2/catch.hpp>

#include <set>

using namespace lighting_bake_tests;

namespace
{
/// The file's bytes, or "" when it does not exist.
std::string BytesOf(const std::string& path)
{
    // A missing file and an empty one both give "", so comparing two results says nothing about
    // whether the file exists.
    return fs::exists(path) ? qxtest::ReadText(path) : std::string();
}

/// The file parses as a DDS image of the format.
bool IsDds(const std::string& path, image::TextureFormat::Enum format)
{
    const std::string bytes = BytesOf(path);
    image::ImageContainer* img = image::imageParse(image::getDefaultAllocator(), bytes.data(), uint32_t(bytes.size()));
    // The pixel format is the only property compared; size and contents go unchecked. A null image
    // counts as not matching.
    const bool ok = img && img->format == format;
    image::imageFree(img);
    return ok;
}

/// The environment state the probe views see.
struct SeenEnvironment
{
    std::shared_ptr<SHField> shField;
    bool fogEnabled = false;
    SkyboxType skyboxType = SkyboxType::Color;
    // The field compares by pointer, so another SHField holding equal values makes two states
    // differ.
    bool operator==(const SeenEnvironment&) const = default;
};

SeenEnvironment Look(const SceneEnvironment& env)
{
    // Copies the members, so the snapshot keeps its values when the bake changes the environment
    // later, and it holds a reference to the field while it lives.
    return {env.shField, env.fog.isEnabled, env.skyboxType};
}

/// The four values a bake stores, as numbers.
std::vector<float> StoredValues(const SHField& field)
{
    // Builds 38 floats: 6 for the box, 3 for the grid, 1 for the multiplier and 7 × 4 for the
    // fallback coefficients. The texture references are left out. Tests compare two results
    // exactly, with no tolerance, since a refused bake must not touch the values at all.
    const AABB& box = field.boundingBox;
    std::vector<float> values = {box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z, float(field.gridSize.x),
                                 float(field.gridSize.y), float(field.gridSize.z), field.bakedIntensityMultiplier};
    for (const qx::Vector4* v : {&field.fallback.cAr, &field.fallback.cAg, &field.fallback.cAb, &field.fallback.cBr, &field.fallback.cBg,
                                 &field.fallback.cBb, &field.fallback.cC})
        values.insert(values.end(), {v->x, v->y, v->z, v->w});
    return values;
}

/// A scene system (put in a scene by hand) whose Draw, called by every probe view, runs onDraw.
class DrawWatch final : public SceneSystem<DrawWatch>
{
    REFLECTED_CLASS(DrawWatch, SystemBase)

public:
    explicit DrawWatch(const std::shared_ptr<Scene>& inScene)
        : watched(inScene)
    {
        // Registered under the class's type, and the destructor erases by that same key. Keep to
        // one watch per scene: two would share the key, and the first to be destroyed would remove
        // it for both.
        watched->sceneSystems.emplace(TypeOf(), this);
    }
    // The scene must not keep a pointer to a dead watch. Holding the scene through `watched`
    // ensures it still exists here.
    ~DrawWatch() override { watched->sceneSystems.erase(TypeOf()); }
    DrawWatch(const DrawWatch&) = delete;
    DrawWatch& operator=(const DrawWatch&) = delete;

    void Draw(const SystemDrawParams&) override
    {
        // Counts even without a callback, so a test can tell "no view was drawn" from "nothing was
        // recorded".
        ++draws;
        if (onDraw)
            onDraw();
    }

    // Owning, so that the destructor can still reach the scene's systems.
    std::shared_ptr<Scene> watched;
    // May be empty; Draw then just counts. It runs in the middle of a bake, so whatever it
    // captures by reference has to outlive that bake.
    std::function<void()> onDraw;
    int draws = 0;
};

/// A wall clock the test moves.
struct StepClock final : IEngineClock
{
    // Replaces the engine's clock source until the destructor puts null back. Time stands still
    // unless a test changes `ticks`.
    StepClock() { EngineClock::SetSource(this); }
    ~StepClock() override { EngineClock::SetSource(nullptr); }
    uint64_t GetTicks() override { return ticks; }
    // Keeps both clocks in step, one tick being a millisecond: 1000 ticks give a counter of
    // 1,000,000, which at the frequency below is one second.
    uint64_t GetPerformanceCounter() override { return ticks * 1000; }
    uint64_t GetPerformanceFrequency() override { return 1000000; }
    void Yield() override {}
    uint64_t ticks = 1000;
};
} // namespace

REFLECT_BEGIN(DrawWatch)
REFLECT_END()

TEST_CASE("Lighting bake: the first bake writes both files beside the field's asset and records one undo step", "[lighting]")
{
    // Catch2 runs this body from the top for each section below, so both sections start from a
    // first bake of their own.
    BakeRun b("first");
    REQUIRE(b.run.device.ok);
    b.AddFloor();
    RecordingHost host;
    // Nothing here reads the recorded actions. The recorder is the asset-actions host while `host`
    // passes the field edits on to the asset actions.
    AssetActionsRecorder actions;
    qxtest::LogCapture log;

    REQUIRE(Bake(b.field, b.run.scene, false));
    CHECK(log.CountAtLeast(LogLevel::Error) == 0);
    CHECK(IsDds(BakeRun::kIrradiance, image::TextureFormat::RGBA32F));
    CHECK(IsDds(BakeRun::kVisibility, image::TextureFormat::RG32F));
    CHECK_FALSE(fs::exists(std::string(BakeRun::kIrradiance) + ".writing"));
    REQUIRE(b.field->irradianceTexture);
    REQUIRE(b.field->visibilityTexture);
    AssetDatabase& database = *b.run.workspace->database;
    // Database paths are relative to the game folder: the file "game/lighting/…" on disk is
    // "lighting/…" here.
    CHECK(database.GetAssetFilePath(b.field->irradianceTexture) == "lighting/env_irradiance_texture.dds");
    CHECK(database.GetAssetFilePath(b.field->visibilityTexture) == "lighting/env_visibility_texture.dds");
    CHECK(host.calls == FirstBakeCalls());
    CHECK(log.CountStartingWith("Got ") == 1);
    CHECK(log.Contains("enabled points"));
    CHECK(log.CountStartingWith("Rendered all SH in ") == 1);

    // Box and grid agree: the box spans the grid's cells from the placement's corner.
    const qx::Vector3Int grid = b.field->gridSize;
    // Checked first because an empty grid with a box of no size would satisfy the extent checks
    // below.
    CHECK(grid.x > 0);
    CHECK(grid.y > 0);
    CHECK(grid.z > 0);
    const qx::Vector3 extent = b.field->boundingBox.max - b.field->boundingBox.min;
    // Extent equals cell count because the fixture's field has a cell size of 1: 4 cells along x
    // must give a box 4 units wide. With another cell size the count would have to be multiplied
    // by it.
    CHECK(extent.x == Approx(float(grid.x)));
    CHECK(extent.y == Approx(float(grid.y)));
    CHECK(extent.z == Approx(float(grid.z)));
    // The edits went into the asset's tree.
    const std::shared_ptr<qx::yaml::Tree> tree = database.GetOriginalSerializedAssetTree(BakeRun::kEnvAsset);
    REQUIRE(tree);
    const std::string text = qx::yaml::EmitToString(tree->Root());
    // None of these three strings occurs in the asset text the fixture writes, so finding them
    // shows that the bake's edits put them there.
    CHECK(text.find("env_irradiance_texture.dds") != std::string::npos);
    CHECK(text.find("gridSize") != std::string::npos);
    CHECK(text.find("bakedIntensityMultiplier") != std::string::npos);

    SECTION("a second bake rewrites the same files and records no texture edit")
    {
        const std::shared_ptr<Texture> irradiance = b.field->irradianceTexture;
        // Without this the DDS files of the first bake would still be there and the format checks
        // would pass even if nothing were written.
        qxtest::WriteText(BakeRun::kIrradiance, "old");
        qxtest::WriteText(BakeRun::kVisibility, "old");
        host.calls.clear();
        REQUIRE(Bake(b.field, b.run.scene, false));
        CHECK(IsDds(BakeRun::kIrradiance, image::TextureFormat::RGBA32F));
        CHECK(IsDds(BakeRun::kVisibility, image::TextureFormat::RG32F));
        // The two texture edits of the first bake are missing because the field already refers to
        // these files.
        CHECK(host.calls == std::vector<std::string>{"Baking SH", "begin", "boundingBox", "gridSize", "fallback", "bakedIntensityMultiplier",
                                                     "end", "save"});
        // The same Texture object, not merely one with the same path.
        CHECK(b.field->irradianceTexture == irradiance);
    }
    SECTION("a target that cannot be written: false, both old files intact, nothing recorded, the environment restored")
    {
        // Views are rendered without fog, so starting with it on lets the last check tell a
        // restored environment from one left as rendered.
        b.env->fog.isEnabled = true;
        const std::string oldIrradiance = BytesOf(BakeRun::kIrradiance), oldVisibility = BytesOf(BakeRun::kVisibility);
        // Just the second target is made read-only. The irradiance file could still be written, so
        // finding it unchanged shows that the pair is replaced together or not at all.
        fs::permissions(BakeRun::kVisibility, fs::perms::owner_read, fs::perm_options::replace);
        const std::vector<float> before = StoredValues(*b.field);
        host.calls.clear();
        qxtest::LogCapture failure;
        CHECK_FALSE(Bake(b.field, b.run.scene, false));
        // Reached even when the bake wrongly succeeds, because CHECK_FALSE carries on where
        // REQUIRE would leave the section with the file still read-only.
        fs::permissions(BakeRun::kVisibility, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
        CHECK(failure.Count(LogLevel::Error) == 1);
        // Together with the count above: the single error is the one that names the unwritable
        // file.
        CHECK(failure.Count(LogLevel::Error, BakeRun::kVisibility) == 1);
        CHECK(BytesOf(BakeRun::kIrradiance) == oldIrradiance);
        CHECK(BytesOf(BakeRun::kVisibility) == oldVisibility);
        CHECK_FALSE(fs::exists(std::string(BakeRun::kIrradiance) + ".writing"));
        // No "begin" follows the frame snapshot, so the failure comes before an undo step is
        // opened.
        CHECK(host.calls == std::vector<std::string>{"Baking SH"});
        CHECK(StoredValues(*b.field) == before);
        CHECK(b.env->fog.isEnabled);
    }
}

TEST_CASE("Lighting bake refusals: a field or environment outside every asset, a cancel", "[lighting]")
{
    BakeRun b("refusals");
    REQUIRE(b.run.device.ok);
    b.AddFloor();
    RecordingHost host;
    AssetActionsRecorder actions;
    // Searches the whole game folder rather than the two expected paths, so a file under a wrong
    // name or a leftover ".writing" file is found too.
    const auto noBakedFiles = [] {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator("game"))
            if (entry.path().extension() == ".dds" || entry.path().string().find(".writing") != std::string::npos)
                return false;
        return true;
    };

    SECTION("a field held only in memory: false, nothing changed")
    {
        auto loose = std::make_shared<SHField>();
        // The environment belongs to an asset here but its field does not, so the refusal is due
        // to the field alone.
        b.env->shField = loose;
        const std::vector<float> before = StoredValues(*loose);
        qxtest::LogCapture log;
        CHECK_FALSE(Bake(loose, b.run.scene, false));
        CHECK(log.Count(LogLevel::Error) == 1);
        CHECK(StoredValues(*loose) == before);
        CHECK(b.env->shField == loose);
        // The frame snapshot is asked for before the refusal, and nothing after it.
        CHECK(host.calls == std::vector<std::string>{"Baking SH"});
        CHECK(noBakedFiles());
    }
    SECTION("an empty environment, or one outside every asset: false with one error, before any field is made")
    {
        auto loose = std::make_shared<SceneEnvironment>();
        // The first entry is a null pointer, the second an environment that was never added to an
        // asset. Each gets its own log capture, so the one error is counted per environment.
        for (const std::shared_ptr<SceneEnvironment>& env : {std::shared_ptr<SceneEnvironment>(), loose})
        {
            qxtest::LogCapture log;
            CHECK_FALSE(Bake(env, b.run.scene, false));
            CHECK(log.Count(LogLevel::Error) == 1);
        }
        CHECK_FALSE(loose->shField);
        CHECK(actions.actions.empty());
        // Refused earlier than the loose field above: not even the frame snapshot is requested.
        CHECK(host.calls.empty());
        CHECK(noBakedFiles());
    }
    SECTION("cancelled after the first bulk: false, the environment restored, no file, no edit")
    {
        // Fog, a fog-coloured sky and the clean bake below make all three members of
        // SeenEnvironment differ while the views render, so the comparison afterwards covers each
        // of them.
        b.env->fog.isEnabled = true;
        b.env->skyboxType = SkyboxType::FogColor;
        const SeenEnvironment before = Look(*b.env);
        const std::vector<float> stored = StoredValues(*b.field);
        DrawWatch watch(b.run.scene);
        // Sets the flag from inside a view, while the first bulk is still being rendered. That
        // bulk is finished and read back, and the bake stops before the next.
        watch.onDraw = [] {
            if (const std::shared_ptr<ProgressModalWindow> window = CurrentBakeProgressWindow())
                window->cancelled = true;
        };
        probe_render_tests::FrameWatch frames;
        qxtest::LogCapture log;
        CHECK_FALSE(Bake(b.env, b.run.scene, true));
        // Without a drawn view the flag would never have been set, and the checks below would not
        // be about a cancel.
        CHECK(watch.draws > 0);
        // One bulk rendered and read back, no other.
        CHECK(frames.Blits("Blit convoluted to read").size() == 1);
        CHECK(Look(*b.env) == before);
        CHECK(StoredValues(*b.field) == stored);
        CHECK(host.calls == std::vector<std::string>{"Baking SH"});
        CHECK(noBakedFiles());
        // A cancel returns false like the refusals above, but logs no error.
        CHECK(log.Count(LogLevel::Error) == 0);
    }
}

TEST_CASE("Lighting bake: what the probe views see of the environment, and what it is afterwards", "[lighting]")
{
    BakeRun b("environment");
    REQUIRE(b.run.device.ok);
    b.AddFloor();
    RecordingHost host;
    AssetActionsRecorder actions;
    std::vector<SeenEnvironment> views;
    DrawWatch watch(b.run.scene);
    watch.onDraw = [&] {
        // The scene has no environment in the last section, yet its views still call this.
        if (b.run.scene->environment)
            views.push_back(Look(*b.run.scene->environment));
    };

    struct Row
    {
        const char* name;
        bool clean;
        bool fog;
        SkyboxType sky;
        // What the views see: the field attached, and the sky.
        bool fieldSeen;
        SkyboxType skySeen;
    };
    // Reading the third row: not clean, fog on, sky FogColor; the views must see the field
    // attached, fog off and sky Color. Fog is expected off in all three rows, so it has no column
    // of its own.
    for (const Row& row : {Row{"a clean bake detaches the field", true, false, SkyboxType::Color, false, SkyboxType::Color},
                           Row{"a bake that is not clean keeps it", false, false, SkyboxType::Gradient, true, SkyboxType::Gradient},
                           Row{"a fog-coloured sky with fog renders plain without fog", false, true, SkyboxType::FogColor, true,
                               SkyboxType::Color}})
    {
        CAPTURE(row.name);
        b.env->fog.isEnabled = row.fog;
        b.env->skyboxType = row.sky;
        // Taken after the row's settings are applied, since those are what the bake has to bring
        // back.
        const SeenEnvironment before = Look(*b.env);
        views.clear();
        REQUIRE(Bake(b.field, b.run.scene, row.clean));
        // all_of is true for an empty range, so without this a bake that drew no view would pass.
        REQUIRE_FALSE(views.empty());
        const SeenEnvironment expected{row.fieldSeen ? b.field : nullptr, false, row.skySeen};
        CHECK(std::all_of(views.begin(), views.end(), [&](const SeenEnvironment& v) { return v == expected; }));
        CHECK(Look(*b.env) == before);
    }

    SECTION("a scene without an environment is baked and keeps none")
    {
        // Drops just the scene's reference; `b.env` keeps the environment alive, with the fog and
        // sky of the table's last row.
        b.run.scene->environment.reset();
        const SeenEnvironment envBefore = Look(*b.env);
        REQUIRE(Bake(b.field, b.run.scene, true));
        CHECK_FALSE(b.run.scene->environment);
        // Although it owns the baked field, an environment that is not in the scene is left alone,
        // even by a clean bake.
        CHECK(Look(*b.env) == envBefore);
    }
}

TEST_CASE("Lighting bake of an environment without a field adds one to its file, then bakes it", "[lighting]")
{
    BakeRun b("new-field");
    REQUIRE(b.run.device.ok);
    b.AddFloor();
    RecordingHost host;
    AssetActionsRecorder actions;
    AssetDatabase& database = *b.run.workspace->database;
    const std::shared_ptr<SceneEnvironment> bare = database.Load<SceneEnvironment>("lighting/bare.asset$env");
    REQUIRE(bare);
    REQUIRE_FALSE(bare->shField);
    // Replaces the fixture's environment, so that the views render with the one being baked.
    b.run.scene->environment = bare;

    REQUIRE(Bake(bare, b.run.scene, false));
    REQUIRE(bare->shField);
    CHECK(database.GetAssetFilePath(bare->shField) == "lighting/bare.asset");
    CHECK(actions.CountOf<editor_utils::UndoableAddObjectToAssetDatabase>() == 1);
    // The link to the new field is recorded before the bake proper starts, outside its "begin" and
    // "end". The expected list is this entry followed by the ten calls of a first bake.
    std::vector<std::string> expected = {"shField"};
    for (const std::string& call : FirstBakeCalls())
        expected.push_back(call);
    CHECK(host.calls == expected);
    // File names follow the asset that holds the field: "bare.asset" gives
    // "bare_irradiance_texture.dds", where "env.asset" gives "env_irradiance_texture.dds".
    CHECK(IsDds("game/lighting/bare_irradiance_texture.dds", image::TextureFormat::RGBA32F));
    CHECK(IsDds("game/lighting/bare_visibility_texture.dds", image::TextureFormat::RG32F));
    CHECK(database.GetAssetFilePath(bare->shField->irradianceTexture) == "lighting/bare_irradiance_texture.dds");
    // The environment's entry links the new field.
    const std::string text = qx::yaml::EmitToString(database.GetOriginalSerializedAssetTree("lighting/bare.asset")->Root());
    // The search is case-sensitive: "SHField$" is the header of the added object, "shField: $" the
    // environment's link to it.
    CHECK(text.find("SHField$") != std::string::npos);
    CHECK(text.find("shField: $") != std::string::npos);

    // Undo, newest first, takes the link and the added object back.
    for (auto it = actions.actions.rbegin(); it != actions.actions.rend(); ++it)
        (*it)->Undo();
    // Undo also clears the link in the loaded environment, not just in the asset's tree.
    CHECK_FALSE(bare->shField);
    const std::string undone = qx::yaml::EmitToString(database.GetOriginalSerializedAssetTree("lighting/bare.asset")->Root());
    CHECK(undone.find("SHField$") == std::string::npos);
    CHECK(undone.find("shField") == std::string::npos);
}

TEST_CASE("Lighting bake: one progress window serves the environment bake, the field bake and the renderer", "[lighting]")
{
    BakeRun b("progress");
    REQUIRE(b.run.device.ok);
    b.AddFloor();
    StepClock clock;
    // Sets of distinct addresses: one entry at the end means that each view saw the same object. A
    // null would be an entry as well, hence the separate null checks.
    std::set<const ProgressModalWindow*> windows;
    std::set<const IProbeRenderProgress*> reporters;
    DrawWatch watch(b.run.scene);
    watch.onDraw = [&] {
        windows.insert(CurrentBakeProgressWindow().get());
        reporters.insert(ProbeRenderProgressWindow().lock().get());
        // Every view takes a while: the bake runs for seconds.
        clock.ticks += 100;
    };
    qxtest::LogCapture log;
    REQUIRE(Bake(b.env, b.run.scene, false));
    REQUIRE(windows.size() == 1);
    CHECK(*windows.begin() != nullptr);
    REQUIRE(reporters.size() == 1);
    CHECK(*reporters.begin() != nullptr);
    // The window lives no longer than the bake, and the renderer's weak reference to it expires as
    // well.
    CHECK_FALSE(CurrentBakeProgressWindow());
    CHECK(ProbeRenderProgressWindow().expired());
    CHECK(log.CountStartingWith("Baking GI [") >= 1);

    SECTION("a bake within a second logs no progress")
    {
        // With no callback nothing moves the clock, so by its time this bake takes no time at all.
        watch.onDraw = {};
        qxtest::LogCapture quick;
        REQUIRE(Bake(b.field, b.run.scene, false));
        CHECK(quick.CountStartingWith("Baking GI [") == 0);
    }
}

TEST_CASE("Lighting bake: the buttons reach it as the inspector invokes them, while its system runs", "[lighting]")
{
    BakeRun b("buttons");
    REQUIRE(b.run.device.ok);
    b.AddFloor();
    SceneManager manager;
    // The buttons are invoked without arguments, so the scene to bake has to come from the
    // manager's current scene.
    manager.currentScene = b.run.scene;
    // A name that matches no method invokes nothing and reports nothing, so the checks after each
    // call also prove that the button exists.
    const auto invoke = [](ReflectedTypeBase* type, void* object, const char* name) {
        for (const ReflectedMethod& method : type->GetMethods())
            if (method.name == name)
                method.Invoke(object, nullptr, nullptr);
    };

    SECTION("no system: unavailable")
    {
        qxtest::LogCapture log;
        invoke(SHField::TypeOf(), b.field.get(), "Bake");
        CHECK(log.Contains("Baking is unavailable"));
        CHECK_FALSE(fs::exists(BakeRun::kIrradiance));
    }
    SECTION("with the system, and without a host: files written, values in memory only")
    {
        // No RecordingHost is made in this test, so field edits have no editor to go to.
        LightingBakeSystem system;
        REQUIRE(system.Init());
        CHECK(LightingBake::Get() != nullptr);
        const std::string before = qx::yaml::EmitToString(b.run.workspace->database->GetOriginalSerializedAssetTree(BakeRun::kEnvAsset)->Root());
        for (const char* button : {"Bake", "CleanBake"})
        {
            CAPTURE(button);
            // Written anew for each button, so the second one cannot pass on the file left by the
            // first.
            qxtest::WriteText(BakeRun::kIrradiance, "old");
            qxtest::LogCapture log;
            invoke(SceneEnvironment::TypeOf(), b.env.get(), button);
            CHECK(log.CountStartingWith("Rendered all SH in ") == 1);
            CHECK(IsDds(BakeRun::kIrradiance, image::TextureFormat::RGBA32F));
            CHECK(b.field->gridSize.x > 0);
            // Set even without a host, though in memory alone: the asset's tree is compared with
            // its earlier text below.
            REQUIRE(b.field->irradianceTexture);
        }
        qxtest::WriteText(BakeRun::kIrradiance, "old");
        invoke(SHField::TypeOf(), b.field.get(), "CleanBake");
        CHECK(IsDds(BakeRun::kIrradiance, image::TextureFormat::RGBA32F));
        // Three bakes later the asset's tree still has its old text, so no edit was recorded in
        // it.
        CHECK(qx::yaml::EmitToString(b.run.workspace->database->GetOriginalSerializedAssetTree(BakeRun::kEnvAsset)->Root()) == before);
        system.Term();
        CHECK(LightingBake::Get() == nullptr);
    }
}
