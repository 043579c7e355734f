// Lights and shadow settings: defaults and saved forms, class attributes, the scene's light
// lists, the settings hash and the cascade split table.

#include <catch2/catch.hpp>

#include "render/RenderTypesTestSupport.h"
#include "scene/SceneTestSupport.h"

#include "lighting/Light.h"
#include "lighting/ShadowSettings.h"
#include "scene/AbstractClassAttribute.h"
#include "scene/RequireComponentAttribute.h"
#include "serialization/FieldAttributes.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

using render_tests::FindField;
using render_tests::FieldAttributeOf;
using render_tests::ReadYaml;
using render_tests::TopLevelKeys;
using render_tests::WriteYaml;

namespace
{
// Looks up a class attribute by its reflected type and casts it to A. The result is null when the
// lookup finds nothing or finds an object that is not an A, so callers check it before reading
// fields. The type pointer itself must not be null, as it is dereferenced straight away.
template <class A>
const A* ClassAttributeOf(const ReflectedTypeBase* type)
{
    return dynamic_cast<const A*>(type->FindAttribute(A::TypeOf()));
}
} // namespace

TEST_CASE("Lights read from an empty map have their defaults and write them in field order", "[lighting]")
{
    // Tests that use type objects, YAML or a scene create this scope before anything else and hold
    // it to the end. The split table test and the first hash test work on plain ShadowSettings
    // objects and do without it.
    scene_tests::RegistryScope registry;

    // Made through the type objects, as loading makes them, then read from an empty map.
    const auto make = [](const ReflectedTypeBase* type) {
        // The shared_ptr<void> owns the object while hiding its class, so each caller below must
        // cast back to the same class whose TypeOf() it passed in. The references taken from it
        // stay valid only while that shared_ptr lives.
        std::shared_ptr<void> value = type->MakeShared();
        ReadYaml(type, "{}", value.get());
        return value;
    };
    const auto dirValue = make(DirLight::TypeOf());
    const DirLight& dir = *static_cast<DirLight*>(dirValue.get());
    CHECK(dir.color == Color(1.0f, 1.0f, 1.0f, 1.0f));
    CHECK(dir.intensity == 1.0f);
    CHECK(dir.shadowDrawingMode == ShadowDrawingMode::DynamicAndStaticSplit);
    CHECK(dir.shadowSettings == nullptr);
    CHECK(dir.lastStaticShadowsState == LastDrawnShadowsState());

    const auto pointValue = make(PointLight::TypeOf());
    PointLight& point = *static_cast<PointLight*>(pointValue.get());
    CHECK(point.radius == 5.0f);
    CHECK(point.innerRadius == 0.0f);
    CHECK(point.color == Color(1.0f, 1.0f, 1.0f, 1.0f));

    const auto spotValue = make(SpotLight::TypeOf());
    const SpotLight& spot = *static_cast<SpotLight*>(spotValue.get());
    CHECK(spot.radius == 5.0f);
    CHECK(spot.innerRadius == 0.0f);
    CHECK(spot.innerAngle == 15.0f);
    CHECK(spot.outerAngle == 30.0f);
    CHECK(spot.intensity == 1.0f);

    const std::string spotYaml = WriteYaml(SpotLight::TypeOf(), &spot);
    INFO(spotYaml);
    // Fixes both the set of saved keys and their order: radii and angles come first, then color,
    // shadowSettings, intensity and shadowDrawingMode. Adding, renaming or moving a saved field
    // breaks this check.
    CHECK(TopLevelKeys(spotYaml) == std::vector<std::string>{"radius", "innerRadius", "innerAngle", "outerAngle", "color",
                                                             "shadowSettings", "intensity", "shadowDrawingMode"});
    // The enum is saved by its name rather than its number, so renaming an enumerator changes the
    // saved form.
    CHECK(spotYaml.find("shadowDrawingMode: DynamicAndStaticSplit") != std::string::npos);

    // The point light's own fields are saved: a file's values come back.
    ReadYaml(PointLight::TypeOf(), "{radius: 12, innerRadius: 3, intensity: 4, color: {r: 1, g: 0, b: 0, a: 1}, shadowDrawingMode: StaticOnly}",
             &point);
    // The second read goes into the object already filled from the empty map. The file's values
    // differ from the defaults, for example radius 12 against 5, so a field that was skipped on
    // reading would show up here.
    CHECK(point.radius == 12.0f);
    CHECK(point.innerRadius == 3.0f);
    CHECK(point.intensity == 4.0f);
    CHECK(point.color == Color(1.0f, 0.0f, 0.0f, 1.0f));
    CHECK(point.shadowDrawingMode == ShadowDrawingMode::StaticOnly);
}

TEST_CASE("Light class attributes: abstract base requiring a Transform, edit mode, no updates", "[lighting]")
{
    scene_tests::RegistryScope registry;
    const ReflectedTypeBase* light = Light::TypeOf();
    CHECK(ClassAttributeOf<AbstractClassAttribute>(light) != nullptr);
    const RequireComponentAttribute* require = ClassAttributeOf<RequireComponentAttribute>(light);
    REQUIRE(require);
    CHECK(require->requiredComponentType == Transform::TypeOf());
    CHECK(ClassAttributeOf<ExecuteInEditModeAttribute>(light) != nullptr);
    for (const ReflectedTypeBase* kind : {DirLight::TypeOf(), PointLight::TypeOf(), SpotLight::TypeOf()})
    {
        INFO(kind->GetName());
        // The abstract mark must not be found on the concrete lights, while the Transform
        // requirement, checked next, must be. Attribute lookup therefore passes some base class
        // attributes on to derived types and holds others back.
        CHECK(ClassAttributeOf<AbstractClassAttribute>(kind) == nullptr);
        const RequireComponentAttribute* inherited = ClassAttributeOf<RequireComponentAttribute>(kind);
        // REQUIRE ends the test on null, which protects the dereference on the following line.
        REQUIRE(inherited);
        CHECK(inherited->requiredComponentType == Transform::TypeOf());
        const ComponentAttribute* component = ClassAttributeOf<ComponentAttribute>(kind);
        REQUIRE(component);
        CHECK_FALSE(component->hasUpdate);
        CHECK_FALSE(component->hasRenderUpdate);
        CHECK(component->updateOrder == 0);
    }
}

TEST_CASE("Lights list themselves in their scene while enabled", "[lighting]")
{
    scene_tests::RegistryScope registry;
    auto scene = scene_tests::MakeScene();
    // Builds one object per light, with the Transform added before the light that requires it, and
    // adds the object to the scene last. The generic parameter keeps the concrete light type, so
    // the returned pointer can be compared with the typed scene lists.
    const auto add = [&](auto light) {
        auto go = std::make_shared<GameObject>();
        go->AddComponent(std::make_shared<Transform>());
        go->AddComponent(light);
        scene->AddGameObject(go);
        return light;
    };
    auto first = add(std::make_shared<PointLight>());
    auto second = add(std::make_shared<PointLight>());
    auto spot = add(std::make_shared<SpotLight>());
    auto sun = add(std::make_shared<DirLight>());
    // The lists hold raw pointers in the order the lights were added. The shared pointers kept by
    // this test guarantee that the lights outlive these comparisons.
    CHECK(scene->pointLights == std::vector<PointLight*>{first.get(), second.get()});
    CHECK(scene->spotLights == std::vector<SpotLight*>{spot.get()});
    CHECK(scene->dirLights == std::vector<DirLight*>{sun.get()});

    first->SetEnabled(false);
    CHECK(scene->pointLights == std::vector<PointLight*>{second.get()});
    first->SetEnabled(true);
    // Enabling again appends to the end and does not restore the old position: first, second
    // becomes second, then second, first. Code that walks the list cannot rely on creation order.
    CHECK(scene->pointLights == std::vector<PointLight*>{second.get(), first.get()});
    second->SetEnabled(false);
    first->SetEnabled(false);
    CHECK(scene->pointLights.empty());
    // Disabling both point lights leaves the spot light's list untouched.
    CHECK(scene->spotLights.size() == 1);
    // Runs while the lights and the registry scope are still alive, since those locals are
    // destroyed only after the test body ends.
    scene->Term();
}

TEST_CASE("Shadow settings: defaults, key order and split-count sliders", "[lighting]")
{
    scene_tests::RegistryScope registry;
    const ShadowSettings settings;
    // Compares the whole text, so key order, number format and every default are fixed together.
    // Whole floats are written without a decimal point, and an empty list as [].
    CHECK(WriteYaml(ShadowSettings::TypeOf(), &settings) == "resolutionStatic: 2048\n"
                                                            "resolutionDynamic: 2048\n"
                                                            "type: PCF4Dithered\n"
                                                            "numSplits: 1\n"
                                                            "numSplitsStatic: 1\n"
                                                            "splitBlendRatio: 20\n"
                                                            "wholeSceneOnLastStaticSplit: true\n"
                                                            "staticShadowFarPlaneOffset: 10\n"
                                                            "splitNearPlanes: []\n"
                                                            "stabilize: true\n"
                                                            "meshNormalOffset: 0\n"
                                                            "shadowBias: 1\n"
                                                            "minDistance: 0.001\n"
                                                            "maxDistance: 1000\n");
    CHECK(ShadowSettings::TypeOf()->GetParentType() == SettingsBase::TypeOf());
    for (const ReflectedField& field : ShadowSettings::TypeOf()->fields)
    {
        INFO(field.name);
        const RangeAttribute* range = FieldAttributeOf<RangeAttribute>(&field);
        const bool isSplitCount = std::string(field.name) == "numSplits" || std::string(field.name) == "numSplitsStatic";
        if (!isSplitCount)
        {
            // Fields other than the two split counts must carry no range at all.
            CHECK(range == nullptr);
            continue;
        }
        REQUIRE(range);
        // The range holds its limits both as floats and as integers, and the two forms must agree
        // on 1 to 4.
        CHECK(range->min == 1.0f);
        CHECK(range->max == 4.0f);
        CHECK(range->minInt == 1);
        CHECK(range->maxInt == 4);
        CHECK(range->useSlider);
    }
}

// Each split takes two entries, its near and its far distance. The first near is the camera near
// of 0.5 and the last far is the camera far of 300. In between, a split ends at 1.1 times the
// start of the next, so neighbours overlap: a start of 10 gives 11, and 40 gives 44. A start
// missing from the list counts as 1000, giving 1100.
TEST_CASE("Shadow split table", "[lighting]")
{
    ShadowSettings settings;
    struct Row
    {
        const char* what;
        std::vector<float> nearPlanes;
        int splits;
        bool isStatic;
        std::vector<float> expected;
    };
    // In the static row, start k moves out by k times 10, the default staticShadowFarPlaneOffset:
    // 10 + 1*10 = 20 and 40 + 2*10 = 60. The ends follow from the moved starts, 22 and 66. The
    // list's first value is not used in any row, since the first split begins at 0.5.
    const std::vector<Row> rows = {
        {"one split", {}, 1, false, {0.5f, 300.0f}},
        {"no list, 3 splits: every start is 1000", {}, 3, false, {0.5f, 1100.0f, 1000.0f, 1100.0f, 1000.0f, 300.0f}},
        {"list of starts", {0.0f, 10.0f, 40.0f}, 3, false, {0.5f, 11.0f, 10.0f, 44.0f, 40.0f, 300.0f}},
        {"static: k offsets further", {0.0f, 10.0f, 40.0f}, 3, true, {0.5f, 22.0f, 20.0f, 66.0f, 60.0f, 300.0f}},
        {"short list", {0.0f, 10.0f}, 4, false, {0.5f, 11.0f, 10.0f, 1100.0f, 1000.0f, 1100.0f, 1000.0f, 300.0f}},
    };
    for (const Row& row : rows)
    {
        INFO(row.what);
        // Only the list changes from row to row; the other settings keep their defaults, on which
        // the expected numbers depend.
        settings.splitNearPlanes = row.nearPlanes;
        // Room for four splits of two entries each, the largest count in the table.
        float splits[8] = {};
        splitFrustum(splits, uint8_t(row.splits), 0.5f, 300.0f, settings, row.isStatic);
        for (int i = 0; i < 2 * row.splits; ++i)
        {
            INFO("entry " << i);
            // Approx allows for rounding, as factors such as 1.1 have no exact float form.
            CHECK(splits[i] == Approx(row.expected[size_t(i)]));
        }
    }
}

TEST_CASE("Shadow settings hash: every value alone changes it, equal contents agree", "[lighting]")
{
    const ShadowSettings base;
    const uint32_t baseHash = base.CalcHash();
    // A separately made object with equal values (other heap storage for its list) agrees.
    ShadowSettings same;
    same.splitNearPlanes = {0.0f, 5.0f};
    ShadowSettings same2;
    // Reserving first gives the two equal lists different capacities as well as different storage,
    // so the hash may depend only on the elements.
    same2.splitNearPlanes.reserve(16);
    same2.splitNearPlanes = {0.0f, 5.0f};
    CHECK(same.CalcHash() == same2.CalcHash());
    CHECK(ShadowSettings().CalcHash() == baseHash);

    // Some neighbouring fields get the same new value, such as 1024 for both resolutions and 2 for
    // both split counts. Their hashes must still differ, so a value's place in the hash matters as
    // well as the value. The one-element list holds only 0, yet must hash differently from the
    // empty list.
    const std::vector<std::pair<const char*, std::function<void(ShadowSettings&)>>> changes = {
        {"resolutionDynamic", [](ShadowSettings& s) { s.resolutionDynamic = 1024; }},
        {"resolutionStatic", [](ShadowSettings& s) { s.resolutionStatic = 1024; }},
        {"numSplits", [](ShadowSettings& s) { s.numSplits = 2; }},
        {"numSplitsStatic", [](ShadowSettings& s) { s.numSplitsStatic = 2; }},
        {"splitBlendRatio", [](ShadowSettings& s) { s.splitBlendRatio = 21.0f; }},
        {"wholeSceneOnLastStaticSplit", [](ShadowSettings& s) { s.wholeSceneOnLastStaticSplit = false; }},
        {"splitNearPlanes", [](ShadowSettings& s) { s.splitNearPlanes = {0.0f}; }},
        {"type", [](ShadowSettings& s) { s.type = ShadowsType::Hard; }},
        {"staticShadowFarPlaneOffset", [](ShadowSettings& s) { s.staticShadowFarPlaneOffset = 11.0f; }},
        {"meshNormalOffset", [](ShadowSettings& s) { s.meshNormalOffset = 0.1f; }},
        {"stabilize", [](ShadowSettings& s) { s.stabilize = false; }},
        {"shadowBias", [](ShadowSettings& s) { s.shadowBias = 1.5f; }},
        {"minDistance", [](ShadowSettings& s) { s.minDistance = 0.01f; }},
        {"maxDistance", [](ShadowSettings& s) { s.maxDistance = 999.0f; }},
    };
    std::vector<uint32_t> hashes{baseHash};
    for (const auto& [name, change] : changes)
    {
        INFO(name);
        ShadowSettings changed;
        change(changed);
        const uint32_t hash = changed.CalcHash();
        // Each hash is compared with the base and with all earlier changes, not just the base. By
        // the end, 15 hashes have been shown to be pairwise different.
        CHECK(std::find(hashes.begin(), hashes.end(), hash) == hashes.end());
        hashes.push_back(hash);
    }
    // A changed list value (same length) changes it too.
    ShadowSettings a, b;
    // Only the second element differs, so a hash covering just the length or the first element
    // would fail.
    a.splitNearPlanes = {0.0f, 10.0f};
    b.splitNearPlanes = {0.0f, 11.0f};
    CHECK(a.CalcHash() != b.CalcHash());
}

TEST_CASE("Shadow settings hash of one file is the same in every run", "[lighting]")
{
    scene_tests::RegistryScope registry;
    ShadowSettings settings;
    // Keys left out of the map keep their defaults, which also feed the hash.
    ReadYaml(ShadowSettings::TypeOf(), "{numSplits: 3, splitNearPlanes: [0, 12.5, 40], shadowBias: 2, type: Hard}", &settings);
    // The value this engine computes for this file; it depends on nothing that changes between
    // runs (no addresses, no padding).
    const uint32_t hash = settings.CalcHash();
    ShadowSettings again;
    ReadYaml(ShadowSettings::TypeOf(), "{numSplits: 3, splitNearPlanes: [0, 12.5, 40], shadowBias: 2, type: Hard}", &again);
    CHECK(again.CalcHash() == hash);
    // Comparing two objects in one run cannot detect a change to the hash itself; this constant
    // can. It changes if the hashing method, the order of the hashed values or a default of an
    // omitted field changes.
    CHECK(hash == 0x4274f93du);
}
