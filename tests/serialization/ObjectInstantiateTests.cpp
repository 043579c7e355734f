/*
 * Exercises Object::Instantiate on a live object, on YAML text and on a serializer placed at a
 * parsed node, then checks the names that objects and ObjectIds give as text. The copy tests start
 * from a fresh CopyFixture, whose holder has owned, asset-backed, foreign, self and null
 * references, so one copy shows how each kind is treated. Copies go through Keep, which puts them
 * beside the source in the fixture's cycle list. Asset membership comes from the FakeDatabase: an
 * object passed to AddLoaded counts as part of an asset, and one that was not has no asset.
 */
#include <catch2/catch.hpp>

#include "serialization/BinaryTestSupport.h"
#include "serialization/Object.h"
#include "serialization/TextSerializer.h"
#include "serialization/TextSerializerContext.h"
#include "TestLogCapture.h"

#include <qx/yaml/Yaml.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace binary_tests;

namespace
{
/// A holder owning two items that reference each other, a material of a loaded asset, an
/// item of no asset, and itself.
struct CopyFixture
{
    CopyFixture()
    {
        RegisterFixtureTypesGlobally();
        material = std::make_shared<BnMaterial>();
        material->shininess = 0.75f;
        // This entry is the only difference between material and stranger as far as a copy is
        // concerned: material can be found again through its asset, stranger cannot.
        fake.AddLoaded("materials/wall.asset", "1", material);
        stranger = MakeItem(99, "not owned, no asset");

        source = std::make_shared<BnHolder>();
        source->material = material;
        source->outside = stranger;
        // From here on the graph is cyclic, so the holder is handed to cycles at the end of the
        // constructor, once all links are set.
        source->self = source;
        auto first = MakeItem(1, "first");
        auto second = MakeItem(2, "second");
        first->link = second;
        // Puts a reference to a foreign object one level down, inside an owned item, so the null
        // rule is tested there as well as on the holder's own field.
        second->link = stranger;
        source->owned = {first, second};
        cycles.Add(source);
    }

    /// Remembers a copy to be unlinked with the source.
    template <class T>
    std::shared_ptr<T> Keep(std::shared_ptr<T> copy)
    {
        // Null passes straight through, so a failed copy reaches the test's own REQUIRE instead of
        // the cycle list.
        if (copy)
            cycles.Add(copy);
        return copy;
    }

    // Members are destroyed in reverse order, so cycles goes first, while the graph and the
    // database are still alive. Moving it further up would change that.
    FakeDatabase fake;
    std::shared_ptr<BnMaterial> material;
    std::shared_ptr<BnItem> stranger;
    std::shared_ptr<BnHolder> source;
    CycleBreaker cycles;
};
} // namespace

TEST_CASE("Instantiate: what the deep copy holds", "[serialization]")
{
    CopyFixture f;
    const std::shared_ptr<BnHolder> copy = f.Keep(Object::Instantiate(f.source));
    REQUIRE(copy);
    REQUIRE(copy != f.source);

    // Pointer to the copied object itself: the new copy.
    CHECK(copy->self == copy);
    // Owned objects: new copies, with their references among themselves rebuilt.
    REQUIRE(copy->owned.size() == 2);
    // The copies must differ from the source's items, yet be linked to each other: first's link
    // has to lead to the new second, not to the source's second.
    CHECK(copy->owned[0] != f.source->owned[0]);
    CHECK(copy->owned[1] != f.source->owned[1]);
    CHECK(copy->owned[0]->label == "first");
    CHECK(copy->owned[0]->link == copy->owned[1]);
    // An object of a loaded asset stays shared.
    CHECK(copy->material == f.material);
    // Any other object comes out null, also when an owned object points at it.
    CHECK(copy->outside == nullptr);
    CHECK(copy->owned[1]->link == nullptr);
    // Null stays null.
    CHECK(copy->none == nullptr);
    // The copy belongs to no asset, and its after-load callback ran once with pointers set.
    CHECK(f.fake.database.GetAssetUID(copy).empty());
    // A count of exactly 1 rules out both a skipped callback and a repeated one.
    CHECK(copy->afterLoadCalls == 1);
    CHECK(copy->materialSetBeforeCallback);
    // The source is untouched.
    CHECK(f.source->outside == f.stranger);
    // Rebuilding the self reference must happen in the copy only; a copier that rewired links in
    // place would leave the source pointing at the copy.
    CHECK(f.source->self == f.source);
}

TEST_CASE("Instantiate: an object that belongs to an asset is copied with its owned objects", "[serialization]")
{
    CopyFixture f;
    // Once registered, the root and its first item could be found through the database just as the
    // material is. The test shows that membership of the copied graph takes precedence: both are
    // copied, not shared. The second owned item stays unregistered, so the graph mixes both kinds.
    f.fake.AddLoaded("prefabs/holder.asset", "0", f.source);
    f.fake.AddLoaded("prefabs/holder.asset", "1", f.source->owned[0]);

    const std::shared_ptr<BnHolder> copy = f.Keep(Object::Instantiate(f.source));
    REQUIRE(copy);
    // References to the root and to what it owns point at the copies, not at the asset's objects.
    CHECK(copy->self == copy);
    CHECK(copy->owned[0] != f.source->owned[0]);
    CHECK(copy->owned[0]->link == copy->owned[1]);
}

TEST_CASE("Instantiate: two copies are independent graphs; null gives null", "[serialization]")
{
    CopyFixture f;
    const std::shared_ptr<BnHolder> a = f.Keep(Object::Instantiate(f.source));
    const std::shared_ptr<BnHolder> b = f.Keep(Object::Instantiate(f.source));
    REQUIRE(a);
    REQUIRE(b);
    CHECK(a != b);
    CHECK(a->owned[0] != b->owned[0]);
    // Writes through one copy and reads through the other: a shared item would show 1234 in b,
    // while a separate one still holds the 1 it was made with.
    a->owned[0]->value = 1234;
    CHECK(b->owned[0]->value == 1);
    CHECK(a->material == b->material);

    // The typed empty pointer selects the shared pointer overload, as Instantiate also accepts
    // text and a serializer.
    CHECK(Object::Instantiate(std::shared_ptr<Object>()) == nullptr);
}

TEST_CASE("Instantiate: a YAML text instantiated twice gives two distinct objects", "[serialization]")
{
    CopyFixture f;
    const std::string text = Object::SerializeToString(f.source);
    REQUIRE_FALSE(text.empty());

    const std::shared_ptr<Object> first = f.Keep(Object::Instantiate(std::string_view(text)));
    const std::shared_ptr<Object> second = f.Keep(Object::Instantiate(std::string_view(text)));
    // The text overload returns a base pointer, so the cast also proves that the type named in the
    // text was the one created.
    auto a = std::dynamic_pointer_cast<BnHolder>(first);
    auto b = std::dynamic_pointer_cast<BnHolder>(second);
    REQUIRE(a);
    REQUIRE(b);
    CHECK(a != b);
    CHECK(a != f.source);
    // The material check needs the fixture's database to be alive: the text must lead back to the
    // loaded material rather than to a second one.
    for (const auto& copy : {a, b})
    {
        CHECK(copy->self == copy);
        REQUIRE(copy->owned.size() == 2);
        CHECK(copy->owned[0]->label == "first");
        CHECK(copy->owned[1]->value == 2);
        CHECK(copy->owned[0]->link == copy->owned[1]);
        CHECK(copy->material == f.material);
        CHECK(copy->afterLoadCalls == 1);
    }
    CHECK(a->owned[0] != b->owned[0]);
}

TEST_CASE("Instantiate: from the YAML node under a text serializer", "[serialization]")
{
    CopyFixture f;
    // The key gives the type and a local number, and "link: $0" uses that number to point back at
    // the object being read, so the item ends up linked to itself.
    const std::string text = "wrapper:\n  BnItem$0:\n    value: 5\n    label: five\n    link: $0\n";
    qx::yaml::Tree tree;
    REQUIRE(qx::yaml::Parse(tree, text));
    TextSerializerContext context;
    // The serializer stands on the value under "wrapper", the map whose single key is the object's
    // header, not on the document root.
    const TextSerializer serializer(&context, tree.Root()["wrapper"]);
    auto item = std::dynamic_pointer_cast<BnItem>(f.Keep(Object::Instantiate(serializer)));
    REQUIRE(item);
    CHECK(item->value == 5);
    CHECK(item->label == "five");
    CHECK(item->link == item);
}

TEST_CASE("Instantiate: YAML that yields no object gives null", "[serialization]")
{
    // No CopyFixture is built here, so the types are registered directly.
    RegisterFixtureTypesGlobally();
    qxtest::LogCapture log;
    CHECK(Object::Instantiate(std::string_view("")) == nullptr);
    CHECK(Object::Instantiate(std::string_view("just a scalar")) == nullptr);
    CHECK(Object::Instantiate(std::string_view("BnNoSuchType$0:\n  value: 1\n")) == nullptr);
    // Only the unknown type is pinned to a logged error; for the empty text and the bare scalar
    // the test asks for null and nothing more.
    CHECK(log.Count(LogLevel::Error, "unknown type 'BnNoSuchType'") == 1);
}

TEST_CASE("Object names for log lines", "[serialization]")
{
    FakeDatabase fake;
    struct Case
    {
        const char* assetPath;
        const char* dbgName;
    };
    // The short name is what follows the last slash, cut at the last dot only, so
    // "assets/a.b.asset" gives "a.b". A path ending in a slash gives an empty name.
    const std::vector<Case> cases = {
        {"assets/weapons/pistol.asset", "pistol"},
        {"assets/a.b.asset", "a.b"},
        {"pistol", "pistol"},
        {"assets/weapons/", ""},
    };
    for (const Case& c : cases)
    {
        INFO(c.assetPath);
        // A new object per row keeps each one tied to a single path. The log name uses the full
        // path, a "$" and the id, as in "assets/a.b.asset$1".
        auto object = std::make_shared<BnMaterial>();
        fake.AddLoaded(c.assetPath, "1", object);
        CHECK(object->GetDbgName() == c.dbgName);
        CHECK(std::string(NameForLog(object.get())) == std::string(c.assetPath) + "$1");
    }

    auto loose = std::make_shared<BnMaterial>();
    CHECK(loose->GetDbgName() == "BnMaterial");
    // Kept as a raw pointer because the last check on it compares addresses, not characters.
    const char* name = NameForLog(loose.get());
    CHECK(std::string(name) == "BnMaterial");
    // The text is interned: it stays valid and is the same text on the next call.
    CHECK(NameForLog(loose.get()) == name);

    // A null pointer has no object to ask, so the name falls back to the pointer's static type in
    // parentheses. With a null second argument that part is dropped.
    CHECK(Object::GetDbgName(std::shared_ptr<BnMaterial>()) == "nullptr (BnMaterial)");
    CHECK(Object::GetDbgName(std::shared_ptr<Object>(), nullptr) == "nullptr");
    // The pointer's static type is Object here, yet the name is that of the real object behind it.
    CHECK(Object::GetDbgName(std::static_pointer_cast<Object>(loose), nullptr) == "BnMaterial");
}

TEST_CASE("ObjectId text", "[serialization]")
{
    struct Case
    {
        ObjectId id;
        const char* text;
    };
    // The number is left out when it is 0 and there is a name, but an id with neither still prints
    // "0" rather than an empty text.
    const std::vector<Case> cases = {
        {{}, "0"},
        {{"", 7}, "7"},
        {{"Player", 0}, "Player"},
        {{"Player", 3}, "Player3"},
    };
    for (const Case& c : cases)
        CHECK(c.id.ToString() == c.text);
    CHECK(ObjectId{"a", 1} == ObjectId{"a", 1});
    CHECK(ObjectId{"a", 1} != ObjectId{"a", 0});
}
