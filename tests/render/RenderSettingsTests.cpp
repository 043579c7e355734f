#include <catch2/catch.hpp>

#include "RenderTypesTestSupport.h"
#include "mesh/Material.h"
#include "mesh/Mesh.h"
#include "render/DefaultRenderAssets.h"
#include "render/RenderDebugging.h"
#include "render/RenderEvents.h"
#include "render/RenderPreset.h"
#include "render/RenderSettings.h"
#include "render/Shader.h"
#include "render/Texture.h"
#include "serialization/GameLibraryStaticStorage.h"

#include <memory>
#include <string>
#include <vector>

using namespace render_tests;

TEST_CASE("A new RenderSettings writes its 29 keys in stored order with their defaults", "[render]")
{
    const RenderSettings settings;
    // The whole text is compared at once, so a changed default fails just as a new, missing or
    // moved key does. The bare `preset:` is how an empty reference is written. Changing this text
    // means that the stored form of the settings has changed.
    CHECK(WriteYaml(RenderSettings::TypeOf(), &settings) == "frustumCulling: true\n"
                                                            "msaa: None\n"
                                                            "backBufferFormat: Rgba8\n"
                                                            "vsync: false\n"
                                                            "fullResUI: true\n"
                                                            "bgfxDebugStats: false\n"
                                                            "maxAnisotropy: true\n"
                                                            "fixGameResolution: false\n"
                                                            "resolutionScale: 1\n"
                                                            "fixedGameResolution: [1920, 1080]\n"
                                                            "exposure: 1\n"
                                                            "fxaa: true\n"
                                                            "zPrepass: false\n"
                                                            "ssao: false\n"
                                                            "ssaoDownsample: 0\n"
                                                            "preset:\n"
                                                            "shaderQuality: Highest\n"
                                                            "debugType: None\n"
                                                            "debugOverdrawAlpha: 0.1\n"
                                                            "disablePostProcess: false\n"
                                                            "ssaoPower: 1\n"
                                                            "ssaoMult: 1\n"
                                                            "probeSampleResolution: 32\n"
                                                            "lodTransitionDuration: 1\n"
                                                            "dofFocusPoint: 10\n"
                                                            "dofFocusScale: 0\n"
                                                            "dofQuality: 1\n"
                                                            "dofMaxBlurSize: 10\n"
                                                            "dofRadiusScale: 2\n");
    CHECK(RenderSettings::TypeOf()->GetParentType() == SettingsBase::TypeOf());

    // The inspector's ranges.
    const auto rangeOf = [](const char* name) { return FieldAttributeOf<RangeAttribute>(FindField(RenderSettings::TypeOf(), name)); };
    // The lookup gives null for a field without the attribute, hence the REQUIRE before each use
    // of a range; for exposure, null is the expected answer.
    for (const char* name : {"resolutionScale", "dofQuality"})
    {
        INFO(name);
        const RangeAttribute* range = rangeOf(name);
        REQUIRE(range);
        CHECK(range->min == 0.0f);
        CHECK(range->max == 1.0f);
    }
    const RangeAttribute* downsample = rangeOf("ssaoDownsample");
    REQUIRE(downsample);
    // An integer field keeps its bounds in the integer members of the attribute, so minInt is read
    // here and not min.
    CHECK(downsample->minInt == 0);
    CHECK(rangeOf("exposure") == nullptr);
}

TEST_CASE("Render enums read by name, and an unknown name keeps the value", "[render]")
{
    struct Row
    {
        const char* yaml;
        MsaaType msaa;
        BackBufferFormat format;
        RenderDebugDrawType debugType;
        ShaderQuality quality;
    };
    // A key that is absent leaves its field alone: the third row has no msaa and so keeps x8. In
    // the fourth row all four names are unknown and all four fields stay as they were. `Count` is
    // refused as a name, while `UNUSED` is accepted like any other enumerator.
    const Row rows[] = {
        {"msaa: x16\n", MsaaType::x16, BackBufferFormat::Rgba8, RenderDebugDrawType::None, ShaderQuality::Highest},
        {"msaa: x2\nbackBufferFormat: Rgba32f\n", MsaaType::x2, BackBufferFormat::Rgba32f, RenderDebugDrawType::None, ShaderQuality::Highest},
        {"debugType: MeshNormal\nshaderQuality: Low\n", MsaaType::x8, BackBufferFormat::Rgba8, RenderDebugDrawType::MeshNormal, ShaderQuality::Low},
        {"msaa: x32\nbackBufferFormat: Rgb9\ndebugType: Count\nshaderQuality: Ultra\n", MsaaType::x8, BackBufferFormat::Rgba8,
         RenderDebugDrawType::None, ShaderQuality::Highest},
        {"msaa: x4\ndebugType: UNUSED\n", MsaaType::x4, BackBufferFormat::Rgba8, RenderDebugDrawType::UNUSED, ShaderQuality::Highest},
    };
    for (const Row& row : rows)
    {
        INFO(row.yaml);
        // Each row gets new settings, so a value read by one row cannot pass for a kept value in
        // the next. The x8 set below differs from the default None, which tells a kept value from
        // one reset to the default.
        RenderSettings settings;
        settings.msaa = MsaaType::x8; // the value an unknown name must keep
        ReadYaml(RenderSettings::TypeOf(), row.yaml, &settings);
        CHECK(settings.msaa == row.msaa);
        CHECK(settings.backBufferFormat == row.format);
        CHECK(settings.debugType == row.debugType);
        CHECK(settings.shaderQuality == row.quality);
    }
    // Pins the numbers behind two names, so that adding or reordering enumerators cannot shift
    // them unnoticed.
    CHECK(static_cast<int>(MsaaType::x16) == 4);
    CHECK(static_cast<int>(RenderDebugDrawType::Temp) == 13);
}

TEST_CASE("A render preset stores seven keys; its quality is unstored and starts at Highest", "[render]")
{
    RenderPreset preset;
    CHECK(preset.shaderQuality == ShaderQuality::Highest);
    // The quality has just been checked to hold a value, yet no shaderQuality key may appear in
    // this text.
    CHECK(WriteYaml(RenderPreset::TypeOf(), &preset) == "mainReplacementShader:\n"
                                                        "particlesReplacementShader:\n"
                                                        "hasShadows: true\n"
                                                        "hasSSAO: true\n"
                                                        "hasZPrepass: true\n"
                                                        "disablePostProcess: false\n"
                                                        "resolutionScale: 1\n");
    // A stored file cannot set the quality, and reading one keeps it.
    preset.shaderQuality = ShaderQuality::Medium;
    // Three different values tell the outcomes apart: Lowest would mean the key was read, Highest
    // that the field was reset, and Medium that it was left alone. The hasSSAO key in the same
    // text proves that the reading itself took place.
    ReadYaml(RenderPreset::TypeOf(), "hasSSAO: false\nshaderQuality: Lowest\n", &preset);
    CHECK_FALSE(preset.hasSSAO);
    CHECK(preset.shaderQuality == ShaderQuality::Medium);
    // A preset made through its reflected type (as the loader does) starts at Highest too.
    std::shared_ptr<void> made = RenderPreset::TypeOf()->MakeShared();
    // The object comes back as a shared_ptr<void>. The cast below is valid because it was made
    // through RenderPreset's own type.
    REQUIRE(made);
    CHECK(static_cast<RenderPreset*>(made.get())->shaderQuality == ShaderQuality::Highest);
}

TEST_CASE("The switches in effect come from the preset while one is set", "[render]")
{
    // Catch2 runs the case from the top for each SECTION, so each one starts with these values.
    // Post-processing, scale and quality differ from what an untouched preset holds (false, 1 and
    // Highest), which shows where a result came from.
    RenderSettings settings;
    settings.ssao = true;
    settings.zPrepass = true;
    settings.disablePostProcess = true;
    settings.resolutionScale = 0.5f;
    settings.shaderQuality = ShaderQuality::Low;

    SECTION("no preset: the settings decide and shadows are on")
    {
        const RenderSwitches s = settings.GetSwitchesInEffect();
        CHECK(s.ssao);
        CHECK(s.zPrepass);
        CHECK(s.disablePostProcess);
        CHECK(s.resolutionScale == 0.5f);
        CHECK(s.shaderQuality == ShaderQuality::Low);
        // The settings store no key for shadows, so without a preset the switch is simply on.
        CHECK(s.shadows);
        // Turning the three switches off and asking again shows that the results follow the
        // settings and are not constants.
        settings.ssao = false;
        settings.zPrepass = false;
        settings.disablePostProcess = false;
        const RenderSwitches off = settings.GetSwitchesInEffect();
        CHECK_FALSE(off.ssao);
        CHECK_FALSE(off.zPrepass);
        CHECK_FALSE(off.disablePostProcess);
    }
    SECTION("a preset with each switch off replaces each setting")
    {
        struct Row
        {
            const char* name;
            // The lambdas in the table capture nothing, so they convert to this plain function
            // pointer.
            void (*apply)(RenderPreset&);
            bool ssao, zPrepass, disablePostProcess, shadows;
            float scale;
        };
        // The first row is the baseline: an untouched preset turns the settings'
        // disablePostProcess from true to false and their scale from 0.5 to 1. Each later row
        // changes one preset field, and only the matching result may move away from that baseline.
        const Row rows[] = {
            {"untouched preset", [](RenderPreset&) {}, true, true, false, true, 1.0f},
            {"hasSSAO off", [](RenderPreset& p) { p.hasSSAO = false; }, false, true, false, true, 1.0f},
            {"hasZPrepass off", [](RenderPreset& p) { p.hasZPrepass = false; }, true, false, false, true, 1.0f},
            {"disablePostProcess on", [](RenderPreset& p) { p.disablePostProcess = true; }, true, true, true, true, 1.0f},
            {"hasShadows off", [](RenderPreset& p) { p.hasShadows = false; }, true, true, false, false, 1.0f},
            {"resolutionScale 0.25", [](RenderPreset& p) { p.resolutionScale = 0.25f; }, true, true, false, true, 0.25f},
        };
        for (const Row& row : rows)
        {
            INFO(row.name);
            // A new preset per row keeps the previous row's change from leaking into this one.
            auto preset = std::make_shared<RenderPreset>();
            row.apply(*preset);
            settings.preset = preset;
            const RenderSwitches s = settings.GetSwitchesInEffect();
            CHECK(s.ssao == row.ssao);
            CHECK(s.zPrepass == row.zPrepass);
            CHECK(s.disablePostProcess == row.disablePostProcess);
            CHECK(s.shadows == row.shadows);
            CHECK(s.resolutionScale == row.scale);
        }
    }
    SECTION("a preset's untouched quality is Highest and wins over the settings'")
    {
        settings.preset = std::make_shared<RenderPreset>();
        // The settings say Low here and the preset's Highest wins; below, the settings say Highest
        // and the preset's Medium wins. Together the two checks rule out taking the lower or the
        // higher of both values.
        CHECK(settings.GetSwitchesInEffect().shaderQuality == ShaderQuality::Highest);
        settings.preset->shaderQuality = ShaderQuality::Medium;
        settings.shaderQuality = ShaderQuality::Highest;
        CHECK(settings.GetSwitchesInEffect().shaderQuality == ShaderQuality::Medium);
    }
    SECTION("an explicit preset (the debug preset of a debug view) is used instead of the settings' one")
    {
        settings.preset = nullptr;
        RenderPreset debugPreset;
        debugPreset.hasSSAO = false;
        // The preset is passed as a plain pointer to a local object, so the call takes no
        // ownership. The quality is Highest because the preset has it, although the settings hold
        // Low.
        const RenderSwitches s = RenderSettings::SwitchesInEffect(settings, &debugPreset);
        CHECK_FALSE(s.ssao);
        CHECK(s.shaderQuality == ShaderQuality::Highest);
        // With a null pointer, and no preset in the settings either, the settings' own Low comes
        // through.
        CHECK(RenderSettings::SwitchesInEffect(settings, nullptr).shaderQuality == ShaderQuality::Low);
    }
}

TEST_CASE("DefaultRenderAssets stores 19 references in stored order and not the solid textures", "[render]")
{
    const DefaultRenderAssets assets;
    // Only the key names and their order are compared, not what they refer to. blackTexture,
    // defaultMetalic and defaultNormalTexture must stay out of this list, while whiteTexture is
    // stored.
    CHECK(TopLevelKeys(WriteYaml(DefaultRenderAssets::TypeOf(), &assets)) ==
          std::vector<std::string>{"simpleBlitMat", "whiteTexture", "blueNoise", "depthOnlyShaderDefault", "defaultImguiShader", "ssao",
                                   "ssaoBlurX", "ssaoBlurY", "defaultPbrShader", "debugPreset", "uberPostProcess", "unitCube",
                                   "unitSphere", "unitSplitFlippedSphere", "defaultMaterial", "mainShader", "mainParticleShader",
                                   "skyboxMesh", "skyboxShader"});

    // Each field refers to the type of its member (the field table is built with the mesh types).
    struct Row
    {
        const char* field;
        const ReflectedTypeBase* pointee;
    };
    // A sample that covers each pointee type once and Mesh twice. The descriptions are compared by
    // address, so a field must point to the very object that TypeOf() returns.
    const Row rows[] = {{"simpleBlitMat", Material::TypeOf()}, {"whiteTexture", Texture::TypeOf()},
                        {"defaultPbrShader", Shader::TypeOf()}, {"unitCube", Mesh::TypeOf()},
                        {"debugPreset", RenderPreset::TypeOf()}, {"skyboxMesh", Mesh::TypeOf()}};
    for (const Row& row : rows)
    {
        INFO(row.field);
        CHECK(PointeeOf(FindField(DefaultRenderAssets::TypeOf(), row.field)) == row.pointee);
    }
    CHECK(Mesh().boundingSphereCoverage == 1.0f);
}

TEST_CASE("The renderer's types and systems are registered by name", "[render]")
{
    // Held until the end of the case, so all the lookups below happen within its lifetime.
    TypeRegistryScope registry;
    SerializationInfoStorage& types = GameLibraryStaticStorage::Get().GetSerializationInfoStorage();
    for (const char* name : {"MsaaType", "BackBufferFormat", "RenderDebugDrawType", "RenderSettings", "DefaultRenderAssets",
                             "RenderDebugging", "RenderPreset", "ShaderQuality", "Shader", "Texture", "Material", "Mesh", "Camera",
                             "CameraFovType", "GameplayRenderData", "RenderEvents", "EditorCameraType", "GlobalInputsState", "RectInt"})
    {
        INFO(name);
        const ReflectedTypeBase* type = types.GetTypeByName(name);
        // An unknown name would give null, so this has to hold before GetName is called on the
        // result.
        REQUIRE(type);
        CHECK(std::string(type->GetName()) == name);
    }
    // Looking up by name must lead to the same description object as the static accessor, not to
    // an equal second one.
    CHECK(types.GetTypeByName("DefaultRenderAssets") == DefaultRenderAssets::TypeOf());

    // Generic, so that it takes both registrator lists whatever their element types are. Null
    // entries are skipped, and names are compared as text and not as pointers.
    const auto hasSystem = [](const auto& registrators, std::string_view name) {
        for (const auto* registrator : registrators)
            if (registrator && std::string_view(registrator->systemName) == name)
                return true;
        return false;
    };
    // The registrator lists are reached through the implementation class; the cast relies on Get()
    // returning an object of that class.
    auto& storage = static_cast<GameLibraryStaticStorageImpl&>(GameLibraryStaticStorage::Get());
    // The two lists are not interchangeable: RenderEvents is looked for among the global systems,
    // the other two among those created for a scene.
    CHECK(hasSystem(storage.systemRegistrators, "RenderEvents"));
    CHECK(hasSystem(storage.sceneSystemRegistrators, "GameplayRenderData"));
    // The recorder comes with the input system, so every scene has one.
    CHECK(hasSystem(storage.sceneSystemRegistrators, "GlobalInputsState"));
}

TEST_CASE("RenderEvents carries both events to their subscribers", "[render]")
{
    {
        // Constructing the object makes it the one that Get() returns, and leaving this block
        // clears that again. The second half of the case depends on it, so the block must not be
        // merged with the rest.
        RenderEvents events;
        REQUIRE(RenderEvents::Get() == &events);
        ManualCamera camera;
        std::vector<ICamera*> seen;
        const GameEventHandle handle = events.onBeforeCameraRender.Subscribe([&](ICamera& c) { seen.push_back(&c); });
        camera.viewMatrix = qx::Matrix4::Identity();
        camera.OnBeforeRender({16, 16});
        // Comparing addresses shows that the subscriber gets the camera itself and not a copy.
        CHECK(seen == std::vector<ICamera*>{&camera});
        events.onBeforeCameraRender.Unsubscribe(handle);
        camera.OnBeforeRender({16, 16});
        // The camera has been prepared twice by now, but the second time came after Unsubscribe,
        // so the count stays at one.
        CHECK(seen.size() == 1);
    }
    // Without the system a camera prepares its view all the same.
    CHECK(RenderEvents::Get() == nullptr);
    ManualCamera camera;
    camera.viewMatrix = qx::Matrix4::Identity();
    camera.OnBeforeRender({16, 16});
    // An identity view matrix means no offset, so the position worked out from it has to be the
    // origin.
    CHECK(camera.GetPos() == qx::Vector3(0.0f, 0.0f, 0.0f));
}

namespace
{
/// A scene system standing in for the decal system.
class DecalAtlasStandIn : public SceneSystemBase, public IDecalAtlasDebugSource
{
    REFLECTED_CLASS(DecalAtlasStandIn)

public:
    std::shared_ptr<Texture> GetDecalsTextureAlbedo() const override { return albedo; }
    std::shared_ptr<Texture> GetDecalsTexturePbr() const override { return pbr; }
    // The textures are public so that a test can compare them by pointer and swap or clear them
    // between updates.
    std::shared_ptr<Texture> albedo = std::make_shared<Texture>();
    std::shared_ptr<Texture> pbr = std::make_shared<Texture>();
};

/// A scene system standing in for the particle system.
class ParticleMaterialsStandIn : public SceneSystemBase, public IParticleMaterialsDebugSource
{
    REFLECTED_CLASS(ParticleMaterialsStandIn)

public:
    void AppendCombinedMaterials(std::vector<std::shared_ptr<Material>>& out) const override
    {
        // Appends and leaves existing entries in place, so whoever passes the vector has to empty
        // it first. The repeated update further down depends on that.
        out.insert(out.end(), materials.begin(), materials.end());
    }
    std::vector<std::shared_ptr<Material>> materials{std::make_shared<Material>(), std::make_shared<Material>()};
};

// Puts a new system into a scene that is already initialised, and returns a plain pointer through
// which the test changes it later. The test does not delete it.
template <class T>
T* AddSystem(Scene& scene)
{
    T* system = new T();
    // The scene keeps its systems twice, in a map keyed by reflected type and in an ordered list,
    // and the new one has to be in both.
    scene.sceneSystems.emplace(system->GetType(), system);
    // First in the list, so the view finds the stand-in before the scene's real decal and
    // particle systems, which answer it too.
    scene.sceneSystemsList.insert(scene.sceneSystemsList.begin(), system);
    return system;
}
} // namespace

// These blocks belong to the REFLECTED_CLASS lines above and complete the reflected types that
// AddSystem uses as map keys.
REFLECT_BEGIN_UNREGISTERED(DecalAtlasStandIn)
REFLECT_END()
REFLECT_BEGIN_UNREGISTERED(ParticleMaterialsStandIn)
REFLECT_END()

TEST_CASE("RenderDebugging shows the scene's decal atlases and particle materials when it has them", "[render]")
{
    CHECK(RenderDebugging::TypeOf()->FindAttribute(ExecuteInEditModeAttribute::TypeOf()));
    // The attribute is looked up by its exact type, which makes the downcast valid; null would
    // mean that the component lacks it.
    const auto* attribute = static_cast<const ComponentAttribute*>(RenderDebugging::TypeOf()->FindAttribute(ComponentAttribute::TypeOf()));
    REQUIRE(attribute);
    CHECK(attribute->hasUpdate);
    CHECK(attribute->updateOrder == 0);
    // The `&*` turns the temporary shared_ptr into a plain pointer. The temporary lives until the
    // end of the full expression, so the object outlasts the write.
    CHECK(TopLevelKeys(WriteYaml(RenderDebugging::TypeOf(), &*std::make_shared<RenderDebugging>())) ==
          std::vector<std::string>{"decalsAlbedo", "decalsPbr", "particlesCombinedMaterials"});

    auto scene = std::make_shared<Scene>();
    scene->Init(true);
    auto go = std::make_shared<GameObject>();
    auto debugging = std::make_shared<RenderDebugging>();
    go->AddComponent(debugging);
    scene->AddGameObject(go);

    SECTION("without decal and particle systems the fields stay empty")
    {
        // Seeding one material first means that an empty list afterwards proves Update cleared it,
        // and not merely that it added nothing.
        debugging->particlesCombinedMaterials.push_back(std::make_shared<Material>());
        debugging->Update();
        CHECK_FALSE(debugging->decalsAlbedo);
        CHECK_FALSE(debugging->decalsPbr);
        CHECK(debugging->particlesCombinedMaterials.empty());
    }
    SECTION("with them every update refills the fields")
    {
        auto* decals = AddSystem<DecalAtlasStandIn>(*scene);
        auto* particles = AddSystem<ParticleMaterialsStandIn>(*scene);
        debugging->Update();
        CHECK(debugging->decalsAlbedo == decals->albedo);
        CHECK(debugging->decalsPbr == decals->pbr);
        CHECK(debugging->particlesCombinedMaterials == particles->materials);
        // One of the two materials goes away and one atlas becomes null. The second update must
        // then show exactly one material: an Update that only appended would hold 2 + 1 = 3. It
        // must also pass the null on instead of keeping the old atlas.
        particles->materials.pop_back();
        decals->pbr = nullptr;
        debugging->Update();
        CHECK(debugging->particlesCombinedMaterials == particles->materials);
        CHECK_FALSE(debugging->decalsPbr);
    }
    SECTION("a component outside any scene empties its fields")
    {
        // The local shared_ptrs keep the object and its component alive after the removal, so
        // Update can still be called. The texture is set after that, so only Update can have
        // emptied the field.
        scene->RemoveGameObject(go);
        debugging->decalsAlbedo = std::make_shared<Texture>();
        debugging->Update();
        CHECK_FALSE(debugging->decalsAlbedo);
    }
    // Code after the sections runs at the end of each pass, so each pass shuts down the scene it
    // created.
    scene->Term();
}
