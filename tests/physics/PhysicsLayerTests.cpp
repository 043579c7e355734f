// The layer table: the built groups and masks for the rule combinations, a table read again
// with fewer layers, "all" answered the same both ways, lookups by name, and settings made
// with the compiled defaults.

#include <catch2/catch.hpp>

#include "TestLogCapture.h"
#include "scene/SceneTestSupport.h"
#include "physics/PhysicsSettings.h"
#include "physics/PhysicsSystem.h"

#include <string>
#include <vector>

namespace
{
// Left at the defaults, a layer names nobody and refuses nobody, so it collides only where another
// layer's rule or the reserved layer adds a bit.
PhysicsLayer Layer(std::string name, std::vector<std::string> collideWith = {}, std::vector<std::string> doNotCollideWith = {},
                   bool isStatic = false)
{
    PhysicsLayer layer;
    layer.name = std::move(name);
    layer.collideWith = std::move(collideWith);
    layer.doNotCollideWith = std::move(doNotCollideWith);
    layer.isStatic = isStatic;
    return layer;
}

// Reads the map directly, so a lookup raises no warning that would disturb the log counts. The
// name must be in the table, and the reference is good only until the table is built again.
const PhysicsLayer& Built(const PhysicsSettings& settings, std::string_view name)
{
    return settings.runtimeLayers.at(static_cast<size_t>(settings.layersMap.find(name)->second));
}

bool Collide(const PhysicsSystem& system, int a, int b)
{
    return system.IsLayerColisionEnabled(a, b);
}
} // namespace

TEST_CASE("Layer table: groups and masks of each rule", "[physics]")
{
    // Each case checks one layer of a small table. With A and B as user layers, bit 0 is A, bit 1
    // is B and bit 2 is the reserved layer.
    struct Case
    {
        const char* what;
        std::vector<PhysicsLayer> layers;
        const char* layer;
        int expectedMask; // in groups: bit i is table entry i
    };
    // Entry indices: the user layers in order, then the reserved layer.
    const std::vector<Case> cases = {
        {"no user layers: the reserved layer alone", {}, "engineReservedLayerName", 0b1},
        {"A lists B", {Layer("A", {"B"}), Layer("B")}, "A", 0b110},
        {"B is listed by A", {Layer("A", {"B"}), Layer("B")}, "B", 0b101},
        {"doNotCollideWith all: only the reserved bit", {Layer("A", {}, {"all"}), Layer("B")}, "A", 0b100},
        {"doNotCollideWith all, B lists A", {Layer("A", {}, {"all"}), Layer("B", {"A"})}, "A", 0b110},
        {"both lists: only doNotCollideWith counts", {Layer("A", {"B"}, {"B"}), Layer("B")}, "A", 0b101},
        {"doNotCollideWith B: everything else, itself too", {Layer("A", {}, {"B"}), Layer("B")}, "A", 0b101},
        {"a layer naming itself", {Layer("A", {"A"}), Layer("B")}, "A", 0b101},
        {"unknown names are skipped", {Layer("A", {"nobody"}), Layer("B")}, "A", 0b100},
    };
    for (const Case& c : cases)
    {
        INFO(c.what);
        PhysicsSettings settings;
        settings.layers = c.layers;
        // Nothing builds the table when layers is assigned directly, so this call has to come
        // before any lookup.
        settings.BuildLayerTable();
        REQUIRE(settings.runtimeLayers.back().name == PhysicsSystem::reservedLayerName);
        const PhysicsLayer& layer = Built(settings, c.layer);
        // Rules work from both sides. When A lists B, A's mask is 0b110 (B and reserved) and B's
        // is 0b101 (A and reserved), although B names nobody. Neither has its own bit, since a
        // layer meets itself only if it names itself or has a doNotCollideWith list that leaves it
        // out.
        CHECK(layer.mask == c.expectedMask);
        CHECK(layer.group == (1 << layer.index));
    }
}

TEST_CASE("Layer table: the empty name, unknown names, and the 33rd entry", "[physics]")
{
    qxtest::LogCapture log;
    PhysicsSettings empty;
    empty.BuildLayerTable();
    // With no user layers the reserved layer is entry 0, so the empty name and the reserved name
    // give the same index. The empty name is a valid request and must not warn.
    CHECK(empty.GetLayerIndex("") == 0);
    CHECK(empty.GetLayerIndex("engineReservedLayerName") == 0);
    CHECK(log.CountAtLeast(LogLevel::Warning) == 0);

    PhysicsSettings settings;
    for (int i = 0; i < 33; ++i)
        settings.layers.push_back(Layer("L" + std::to_string(i)));
    settings.BuildLayerTable();
    CHECK(settings.GetLayerIndex("") == 0);
    // A group is one bit of a 32-bit value, so entry 32 wraps round to the bit of entry 0. The two
    // layers share a group while their indices stay different.
    CHECK(Built(settings, "L32").group == Built(settings, "L0").group);
    CHECK(Built(settings, "L32").index == 32);

    // Starting from -1 shows that the call really writes both values: an unknown name gives group
    // 0 and mask 0, which match nothing.
    int group = -1, mask = -1;
    settings.GetGroupAndMask("missing", group, mask);
    CHECK(group == 0);
    CHECK(mask == 0);
    // Zero is also the index of a real layer, so the result alone does not reveal an unknown name;
    // the warning counted below does.
    CHECK(settings.GetLayerIndex("l0") == 0); // case-sensitive: unknown
    CHECK(log.Count(LogLevel::Warning, "Unknown physics layer 'missing'") == 1);
    CHECK(log.Count(LogLevel::Warning, "Unknown physics layer 'l0'") == 1);
}

TEST_CASE("Layer table: a re-read with fewer layers keeps no stale name", "[physics]")
{
    qxtest::LogCapture log;
    PhysicsSettings settings;
    settings.layers = {Layer("a", {"all"}), Layer("b"), Layer("c", {"b"})};
    settings.BuildLayerTable();
    REQUIRE(settings.GetLayerIndex("c") == 2);

    settings.layers = {Layer("b", {"b"})};
    // The callback is what runs after a read, and it has to rebuild the table from the new list: b
    // moves from index 1 to 0, and the reserved layer from 3 to 1.
    settings.OnAfterDeserializeCallback();
    REQUIRE(settings.runtimeLayers.size() == 2);
    // Every name still known points into the table; the old ones are gone.
    for (const auto& [name, index] : settings.layersMap)
    {
        INFO(name);
        CHECK(index >= 0);
        CHECK(index < static_cast<int>(settings.runtimeLayers.size()));
    }
    CHECK(settings.GetLayerIndex("b") == 0);
    CHECK(settings.GetLayerIndex("engineReservedLayerName") == 1);
    // The old index 2 would lie outside the new table of two entries. A forgotten name falls back
    // to 0 with a warning, like a name that never existed.
    CHECK(settings.GetLayerIndex("c") == 0);
    CHECK(settings.GetLayerIndex("a") == 0);
    CHECK(log.Count(LogLevel::Warning, "Unknown physics layer 'c'") == 1);
    CHECK(log.Count(LogLevel::Warning, "Unknown physics layer 'a'") == 1);
    // Bit 0 is b itself, because it lists its own name, and bit 1 is the reserved layer.
    CHECK(Built(settings, "b").mask == 0b11);
}

TEST_CASE("Layer table: a pair's answer does not depend on which side is asked", "[physics]")
{
    PhysicsSystem system;
    auto settings = std::make_shared<PhysicsSettings>();
    settings->layers = {Layer("all", {"all"}), Layer("plain"), Layer("refuser", {}, {"all"}), Layer("notPlain", {}, {"plain"}),
                        Layer("static", {"all"}, {}, true)};
    settings->BuildLayerTable();
    system.SetSettings(settings);
    // Five user layers and the reserved one make six entries, so the loops compare all 36 ordered
    // pairs, each layer with itself included.
    const int count = static_cast<int>(settings->runtimeLayers.size());
    for (int a = 0; a < count; ++a)
        for (int b = 0; b < count; ++b)
        {
            INFO(settings->runtimeLayers[a].name << " / " << settings->runtimeLayers[b].name);
            CHECK(Collide(system, a, b) == Collide(system, b, a));
        }
    const int all = settings->GetLayerIndex("all"), plain = settings->GetLayerIndex("plain");
    const int refuser = settings->GetLayerIndex("refuser"), notPlain = settings->GetLayerIndex("notPlain");
    CHECK(Collide(system, plain, all));    // "all" reaches layers that name nobody
    CHECK(Collide(system, refuser, all));  // and even one that refuses everything
    // A layer without rules does not meet its own kind. It is reached only by layers whose rules
    // admit it, and by the reserved layer.
    CHECK_FALSE(Collide(system, plain, plain));
    CHECK_FALSE(Collide(system, plain, notPlain));
    // One side's permission is enough: refuser names nobody, but notPlain's rule sets the bit for
    // both. Two refusers have no side that admits the other, so the next check is false.
    CHECK(Collide(system, notPlain, refuser) == true); // notPlain admits everything but plain
    CHECK_FALSE(Collide(system, refuser, refuser));
    CHECK(system.IsStaticLayer(settings->GetLayerIndex("static")));
}

TEST_CASE("Layer table: settings with compiled defaults are built; bad indices answer no", "[physics]")
{
    qxtest::LogCapture log;
    PhysicsSystem system;
    // BuildLayerTable is not called here: handing the settings over must build the table, which
    // then holds the reserved layer alone.
    system.SetSettings(std::make_shared<PhysicsSettings>());
    REQUIRE(system.settings->runtimeLayers.size() == 1);
    CHECK(system.GetLayerIndex("") == 0);
    CHECK(system.IsLayerColisionEnabled(0, 0));
    // The only valid index is 0. One index past the end, a negative one and 5 must each answer no
    // with one warning and without reading the table, which gives the three counted below.
    CHECK_FALSE(system.IsLayerColisionEnabled(0, 1));
    CHECK_FALSE(system.IsLayerColisionEnabled(-1, 0));
    CHECK_FALSE(system.IsStaticLayer(5));
    CHECK(log.Count(LogLevel::Warning, "unknown layer index") == 3);
}

TEST_CASE("Physics settings: the text form is read into a built table and written back", "[physics]")
{
    scene_tests::RegistryScope registry;
    const char* yaml = "PhysicsSettings$0:\n"
                       "  layers:\n"
                       "    - name: staticGeom\n"
                       "      isStatic: true\n"
                       "      collideWith: [all]\n"
                       "    - name: enemy\n"
                       "      doNotCollideWith: [enemyCorpse]\n"
                       "    - name: enemyCorpse\n"
                       "  gravity: [0, -20, 0]\n";
    // The cast gives null if the text produces an object of another type, so the REQUIRE covers
    // both reading and type.
    const auto settings = std::dynamic_pointer_cast<PhysicsSettings>(Object::Instantiate(std::string_view(yaml)));
    REQUIRE(settings != nullptr);
    CHECK(settings->gravity.y == -20.0f);
    // Three layers from the text plus the reserved one; the read itself built the table.
    REQUIRE(settings->runtimeLayers.size() == 4);
    CHECK(settings->GetLayerIndex("enemyCorpse") == 2);
    CHECK(Built(*settings, "staticGeom").isStatic);
    // Bit 0 comes from staticGeom listing all, bit 1 is enemy itself, bit 2 is left out because
    // enemyCorpse is refused, and bit 3 is the reserved layer. enemyCorpse names nobody and is
    // refused by enemy, so it keeps only bits 0 and 3.
    CHECK(Built(*settings, "enemy").mask == 0b1011); // itself, static geometry, reserved
    CHECK(Built(*settings, "enemyCorpse").mask == 0b1001);

    const std::string text = Object::SerializeToString(settings);
    CHECK(text.find("enemyCorpse") != std::string::npos);
    // The table is derived from the layers and stays out of the text.
    CHECK(text.find("runtimeLayers") == std::string::npos);
    const auto again = std::dynamic_pointer_cast<PhysicsSettings>(Object::Instantiate(std::string_view(text)));
    REQUIRE(again != nullptr);
    // Still four after the round trip: had the reserved layer been written out among the user
    // layers, reading it back would add a fifth entry.
    CHECK(again->runtimeLayers.size() == 4);
    CHECK(Built(*again, "enemy").mask == 0b1011);
}
