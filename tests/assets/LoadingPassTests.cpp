// The loading pass: YAML fixture files loaded by address through Load, their file order and
// the order in which references are set, references within and across files, prefab
// parents and owned copies, the failure lines of the pass, nested loads from callbacks,
// free-standing YAML, and unloading.

#include "LoadingTestSupport.h"

#include <catch2/catch.hpp>

#include "serialization/BinarySerializer.h"

#include <qx/yaml/Yaml.h>

#include <cstdint>
#include <random>
#include <vector>

using namespace loading_test;

namespace
{
template <class T>
std::shared_ptr<T> As(const std::shared_ptr<Object>& object)
{
    return std::dynamic_pointer_cast<T>(object);
}
} // namespace

// The expected events show that references are set before callbacks run: "B1+C" already knows its
// texture although C's own callback comes later. The scene counts three materials because b2 fills
// two of its slots.
TEST_CASE("A load follows references depth first and sets them at the end of the pass, scenes last", "[assets]")
{
    LoadingWorkspace w("pass_order");
    const std::shared_ptr<loading_test::Scene> scene = w.database.Load<loading_test::Scene>("levels/a.asset");
    REQUIRE(scene != nullptr);
    CHECK(scene->name == "A");

    // a.asset named b1 then b2: b2 was read first (last in, first out), b1's texture file c
    // after it. Callbacks run in creation order with every reference set, the scene last.
    CHECK(Events() == std::vector<std::string>{"B2", "B1+C", "C", "A sees 3 of 3"});
    REQUIRE(scene->materials.size() == 3);
    // These files are already loaded, so the calls hand back the registered objects, and the
    // comparisons below test identity, not equal content.
    const auto b1 = w.database.Load<LqMaterial>("materials/b1.asset$1");
    const auto b2 = w.database.Load<LqMaterial>("materials/b2.asset$1");
    CHECK(scene->materials[0] == b1);
    CHECK(scene->materials[1] == b2);
    // Requested twice, read once: both fields hold the one object.
    CHECK(scene->materials[2] == b2);
    CHECK(b1->texture == w.database.Load<LqTexture>("textures/c.asset$1"));
    CHECK(w.database.GetAssetUID(scene) == "levels/a.asset$1");
    CHECK(w.log.CountAtLeast(LogLevel::Warning) == 0);
    // A finished pass must leave no request behind. A request holds the raw address of a field,
    // which would dangle once the object that owns the field is gone.
    CHECK(w.database.setPointerRequests.empty());
    CHECK(w.database.loadingQueue.empty());
    CHECK_FALSE(w.database.isInsideLoadingQueue);

    // The scene's material is a dependency only when the field says so: nothing recorded here.
    CHECK(w.database.dependentObjects.empty());
}

TEST_CASE("References error in the order they were read", "[assets]")
{
    LoadingWorkspace w("pass_resolution_order");
    // One missing file produces two kinds of line: the file error while files are being read, and
    // the object error later, when references are set. That is why "Asset file not found" comes
    // before the whole group of "Requested object not found" lines.
    REQUIRE(w.database.Load("failures/order.asset$1", LqNode::TypeOf()) != nullptr);
    // Fields are read in their declared order (peer, then owned), objects in file order.
    CHECK(w.log.Texts(LogLevel::Error) == std::vector<std::string>{
                                              "Asset file not found 'assets/gone.asset'",
                                              "Requested object not found: 'gone.asset$1'",
                                              "Requested object not found: 'failures/order.asset$zz'",
                                              "Requested object not found: 'mutual/x.asset$8'",
                                              "Requested object not found: 'failures/order.asset$missing2'",
                                          });
    const auto first = w.database.Load<LqNode>("failures/order.asset$1");
    CHECK(first->peer == nullptr);
    // An unresolved list element becomes null and keeps its slot. The list stays at two entries,
    // so the positions of its elements do not shift.
    CHECK(first->owned == std::vector<std::shared_ptr<LqNode>>{nullptr, nullptr});
}

TEST_CASE("Objects that reference each other, in one file and across two files, are all set", "[assets]")
{
    LoadingWorkspace w("pass_mutual");
    // Only x$1 is requested. Cycles work because reading an object merely queues its references,
    // and the pointers are set once the objects exist; setting them while reading would fail on
    // whichever object of a cycle comes second.
    const auto x1 = w.database.Load<LqNode>("mutual/x.asset$1");
    REQUIRE(x1 != nullptr);
    const auto x2 = w.database.Load<LqNode>("mutual/x.asset$2");
    const auto x3 = w.database.Load<LqNode>("mutual/x.asset$3");
    const auto y1 = w.database.Load<LqNode>("mutual/y.asset$1");
    REQUIRE(y1 != nullptr);
    CHECK(x1->peer == x2);
    CHECK(x2->peer == x1);
    CHECK(x3->peer == y1);
    CHECK(y1->peer == x3);
    CHECK(w.log.CountAtLeast(LogLevel::Warning) == 0);
}

TEST_CASE("Prefab instances start as copies of their parents and own private copies", "[assets]")
{
    LoadingWorkspace w("pass_prefabs");
    const auto front = w.database.Load<LqNode>("levels/house.asset$3");
    REQUIRE(front != nullptr);
    const auto door = w.database.Load<LqNode>("prefabs/door.asset$1");
    const auto hinge = w.database.Load<LqNode>("prefabs/door.asset$7");
    REQUIRE(door != nullptr);
    REQUIRE(hinge != nullptr);

    // Overrides win; what the instance does not set comes from the prefab.
    CHECK(front->name == "front door");
    CHECK(front->value == 5);

    // The owned hinge is the instance's own copy, registered as instance id '/' prefab id,
    // and the instance's other reference to the prefab's hinge is redirected to it.
    const auto copy = w.database.Load<LqNode>("levels/house.asset$3/7");
    REQUIRE(copy != nullptr);
    CHECK(copy != hinge);
    CHECK(copy->name == "hinge");
    CHECK(copy->value == 70);
    // The list still has one entry: the inherited reference to the prefab's hinge was replaced by
    // the copy, not joined by it.
    CHECK(front->owned == std::vector<std::shared_ptr<LqNode>>{copy});
    CHECK(front->peer == copy);
    // The copy's reference to the prefab's root names the instance built on that root, not
    // the prefab: inside an instance, the object it is built on is the instance itself.
    CHECK(copy->peer == front);
    // The copy's parent is the prefab's hinge, not the instance that owns it, so ownership and the
    // parent chain are separate relations.
    CHECK(w.database.GetSerializationParent(copy) == hinge);
    CHECK(w.database.GetSerializationParent(front) == door);
    // The copy was made from the prefab and has no entry of its own in the house file. Callers
    // that ask for its node must be ready for an invalid one.
    CHECK_FALSE(w.database.GetOriginalSerializedObjectNode(copy).IsValid());

    // The second instance clears the reference it inherits, and has its own copy.
    const auto plain = w.database.Load<LqNode>("levels/house.asset$4");
    REQUIRE(plain != nullptr);
    CHECK(plain->name == "door");
    CHECK(plain->peer == nullptr);
    // The instance id at the front keeps copies of the same prefab object apart: hinge 7 is "3/7"
    // under one instance and "4/7" under the other.
    const auto plainCopy = w.database.Load<LqNode>("levels/house.asset$4/7");
    REQUIRE(plainCopy != nullptr);
    CHECK(plain->owned == std::vector<std::shared_ptr<LqNode>>{plainCopy});
    CHECK(plainCopy != copy);

    // A chain of parents: 5 is a copy of 3, which is a copy of the prefab.
    const auto second = w.database.Load<LqNode>("levels/house.asset$5");
    REQUIRE(second != nullptr);
    CHECK(second->name == "copy of the front door");
    CHECK(second->value == 5);
    // The id gains one segment for each parent level: "7" in the prefab, "3/7" in instance 3, and
    // "5/3/7" in instance 5, which is built on 3.
    const auto secondCopy = w.database.Load<LqNode>("levels/house.asset$5/3/7");
    REQUIRE(secondCopy != nullptr);
    CHECK(second->owned == std::vector<std::shared_ptr<LqNode>>{secondCopy});
    CHECK(secondCopy->name == "hinge");
    // Two levels down the chain the prefab's root still names the outermost instance.
    CHECK(secondCopy->peer == second);

    // Instances are recorded as dependents of their parents, for reloading.
    const auto& dependents = w.database.dependentObjects["prefabs/door.asset$1"];
    // Dependents are held weakly, so each entry is locked before it is compared; an expired one
    // yields null and cannot match. If nothing had been recorded, operator[] would have created an
    // empty list and the check would fail.
    CHECK(std::any_of(dependents.begin(), dependents.end(), [&](const auto& weak) { return weak.lock() == front; }));
    CHECK(w.log.CountAtLeast(LogLevel::Warning) == 0);
}

TEST_CASE("Every failure of the pass logs its own line and leaves the other objects loaded", "[assets]")
{
    LoadingWorkspace w("pass_failures");
    // Asking for the one good entry reads the whole file, so the broken entries are tried in the
    // same pass and their lines are in the log by now.
    const auto fine = w.database.Load<LqNode>("failures/table.asset$ok");
    REQUIRE(fine != nullptr);
    CHECK(fine->name == "fine");

    struct Line
    {
        LogLevel level;
        const char* text;
    };
    // A broken parent is reported at both ends: first the cause, such as the missing node 99, then
    // the child that could not be built from it. The loop's line names the entry that closes the
    // circle and the entry it returns to.
    const Line lines[] = {
        {LogLevel::Error, "Requested object not found: 'mutual/x.asset$9'"},
        {LogLevel::Error, "Asset file not found 'assets/nowhere.asset'"},
        {LogLevel::Error, "Requested object not found: 'nowhere.asset$1'"},
        {LogLevel::Error, "Failed to deserialize 'failures/table.asset$1': unknown type 'Unknown'"},
        {LogLevel::Error, "Failed to deserialize 'failures/table.asset$self': node is parented to itself"},
        {LogLevel::Error, "Failed to deserialize 'prefabs/door.asset$99': node not found in asset"},
        {LogLevel::Error, "Failed to deserialize 'failures/table.asset$parentMissingNode': failed to deserialize parent"},
        {LogLevel::Error, "Asset file not found 'assets/missing_prefab.asset'"},
        {LogLevel::Error, "Failed to deserialize 'failures/table.asset$parentMissingFile': failed to deserialize parent"},
        {LogLevel::Warning, "wrong parent node"},
        {LogLevel::Error, "Failed to deserialize 'failures/table.asset$loopC': parent chain loops back to "
                          "'failures/table.asset$loopB'"},
    };
    for (const Line& line : lines)
    {
        CAPTURE(line.text);
        // The texts are matched as fragments, so a short one like "wrong parent node" is enough.
        // Requiring exactly one match catches repeated lines as well as absent ones.
        CHECK(w.log.Count(line.level, line.text) == 1);
    }

    // The flag tells whether the object should exist after the pass. A bad reference only nulls a
    // field, so its object stays. A parent that cannot be built discards the child, which would
    // lack its starting values. A parent entry of the wrong form only warns, and the object loads
    // without a parent.
    const std::pair<const char*, bool> objects[] = {
        {"missingObject", true}, {"missingFile", true},         {"1", false},           {"self", false},
        {"parentMissingNode", false}, {"parentMissingFile", false}, {"parentWrong", true}, {"loopA", false},
        {"loopB", false},        {"loopC", false},              {"emptyReference", true},
    };
    for (const auto& [id, loaded] : objects)
    {
        CAPTURE(id);
        // GetLoaded is used instead of Load so that the table shows what the first pass left in
        // memory.
        CHECK((w.database.GetLoaded(AssetPathDescriptor("failures/table.asset", id), nullptr) != nullptr) == loaded);
    }
    CHECK(w.database.Load<LqNode>("failures/table.asset$parentWrong")->name == "parent is a map");
    CHECK(w.database.Load<LqNode>("failures/table.asset$missingObject")->peer == nullptr);

    SECTION("files that yield nothing")
    {
        // Catch2 runs the test body again for each section, so the failure lines from the load
        // above are in the log each time and must be cleared before counting.
        w.log.Clear();
        CHECK(w.database.Load("failures/empty.asset", nullptr) == nullptr);
        CHECK(w.log.Count(LogLevel::Warning, "Empty asset file 'failures/empty.asset'") == 1);
        CHECK(w.database.Load("failures/list.asset", nullptr) == nullptr);
        CHECK(w.log.Count(LogLevel::Error, "Failed to load asset file 'failures/list.asset': its root is not a map of objects") == 1);
        CHECK(w.database.Load("pictures/x.png", nullptr) == nullptr);
        CHECK(w.log.Count(LogLevel::Error, "Unknown asset extension 'png' in 'pictures/x.png'") == 1);

        // A failed file is not read again until it is unloaded.
        w.log.Clear();
        CHECK(w.database.Load("missing.asset$1", nullptr) == nullptr);
        CHECK(w.database.Load("missing.asset$1", nullptr) == nullptr);
        CHECK(w.log.Count(LogLevel::Error, "Asset file not found 'assets/missing.asset'") == 1);
        // Each unsuccessful request warns, but the file itself was tried once, because its failed
        // record is kept. The null type accepts an object of any type and is printed as '?'.
        CHECK(w.log.Count(LogLevel::Warning, "Failed to find asset of type ? in 'missing.asset$1'") == 2);
        w.database.Unload("missing.asset");
        CHECK(w.database.Load("missing.asset$1", nullptr) == nullptr);
        CHECK(w.log.Count(LogLevel::Error, "Asset file not found 'assets/missing.asset'") == 2);
    }
    SECTION("an owned copy whose owner has no parent is dropped without a line")
    {
        w.log.Clear();
        // The id "ok/3" means the copy, owned by "ok", of object 3 from the parent's file. "ok"
        // has no parent, so there is nothing to copy from. The entry is queued by hand to reach
        // this case directly.
        w.database.loadingQueueOwned.push_back(AssetPathDescriptor("failures/table.asset$ok/3"));
        w.database.ProcessLoadingQueue();
        CHECK(w.log.CountAtLeast(LogLevel::Warning) == 0);
        CHECK(w.database.GetLoaded(AssetPathDescriptor("failures/table.asset$ok/3"), nullptr) == nullptr);
        CHECK(w.database.loadingQueueOwned.empty());
    }
}

TEST_CASE("A load from an after-deserialize callback waits for the next pass", "[assets]")
{
    LoadingWorkspace w("pass_nested");
    std::vector<std::shared_ptr<Object>> seenInCallback;
    OnTextureLoaded() = [&](LqTexture&) { seenInCallback.push_back(w.database.Load("mutual/y.asset$1", nullptr)); };

    REQUIRE(w.database.Load<LqTexture>("textures/c.asset$1") != nullptr);
    REQUIRE(seenInCallback.size() == 1);
    // During a pass, Load only queues the request and looks at what is already there, so the
    // callback gets null even though the file is valid. Callbacks must not rely on the returned
    // pointer.
    CHECK(seenInCallback[0] == nullptr);
    CHECK(w.log.Count(LogLevel::Warning, "Failed to find asset of type ? in 'mutual/y.asset$1'") == 1);
    // The request is still queued; the next pass takes it.
    REQUIRE(w.database.loadingQueue.size() == 1);
    CHECK(w.database.loadingQueue[0].assetPath == "mutual/y.asset");
    // The handler captures locals of this test by reference, so it is removed while they are still
    // alive.
    OnTextureLoaded() = nullptr;
    w.database.ProcessLoadingQueue();
    CHECK(w.database.GetLoaded(AssetPathDescriptor("mutual/y.asset$1"), LqNode::TypeOf()) != nullptr);
}

TEST_CASE("Free-standing YAML builds objects that belong to no asset", "[assets]")
{
    LoadingWorkspace w("pass_free_yaml");
    // A reference with an empty file part, "$1", stays within this text, while
    // "materials/b2.asset$1" goes to a real asset and has to yield the shared object, not a copy.
    const char* text = "Scene$0:\n  name: copy\n  materials: [$1, materials/b2.asset$1]\n"
                       "LqMaterial$1:\n  name: local\n";
    const std::shared_ptr<loading_test::Scene> scene = w.database.DeserializeFromYAML<loading_test::Scene>(std::string_view(text));
    REQUIRE(scene != nullptr);
    CHECK(scene->name == "copy");
    REQUIRE(scene->materials.size() == 2);
    REQUIRE(scene->materials[0] != nullptr);
    CHECK(scene->materials[0]->name == "local");
    CHECK(scene->materials[1] == w.database.Load<LqMaterial>("materials/b2.asset$1"));
    CHECK(w.database.GetAssetUID(scene).empty());
    CHECK(w.database.GetAssetUID(scene->materials[0]).empty());
    // The text is read under a temporary asset path whose record is removed afterwards. That is
    // why the objects have no UID, and why the ids of one text cannot collide with those of the
    // next.
    CHECK(w.database.assets.count(AssetDatabase::tempYamlAssetPath) == 0);
    // The text does contain an LqMaterial, but the result is the Scene entry. When that entry is
    // not of the requested type the answer is null; other entries are not searched.
    CHECK(w.database.DeserializeFromYAML<LqMaterial>(std::string_view(text)) == nullptr);

    SECTION("a node in the file form")
    {
        qx::yaml::Tree tree;
        REQUIRE(qx::yaml::Parse(tree, "LqNode$a:\n  name: n\n  peer: $a\n"));
        const auto node = w.database.DeserializeFromYAML<LqNode>(qx::yaml::ConstNodeRef(tree.Root()));
        REQUIRE(node != nullptr);
        CHECK(node->peer == node);
        // The node holds a shared pointer to itself, so its reference count could not reach zero
        // unless this cycle is broken.
        node->peer.reset();
    }
    SECTION("inside a running pass it is refused and queues nothing")
    {
        // It starts out non-null so that the null check below proves the call ran in the callback
        // and returned null.
        std::shared_ptr<Object> inside = std::make_shared<Object>();
        OnTextureLoaded() = [&](LqTexture&) { inside = w.database.DeserializeFromYAMLInternal(std::string_view(text)); };
        REQUIRE(w.database.Load<LqTexture>("textures/c.asset$1") != nullptr);
        CHECK(inside == nullptr);
        CHECK(w.log.Count(LogLevel::Error, "a loading pass is running") == 1);
        // The refusal must come before anything is queued or registered. Otherwise the running
        // pass would pick up the text's objects, or a temporary record would stay behind.
        CHECK(w.database.loadingQueue.empty());
        CHECK(w.database.assets.count(AssetDatabase::tempYamlAssetPath) == 0);
    }
    SECTION("text that does not parse gives null with a line")
    {
        CHECK(w.database.DeserializeFromYAMLInternal(std::string_view("a: [1, 2")) == nullptr);
        CHECK(w.log.Count(LogLevel::Error, "Failed to deserialize YAML text: it does not parse") == 1);
    }
}

TEST_CASE("Unload forgets a file so the next load reads it again; UnloadAll fires its events", "[assets]")
{
    // Declared first: the handlers run once more when the workspace terminates its database.
    std::vector<std::string> events;
    LoadingWorkspace w("pass_unload");
    const auto first = w.database.Load<LqMaterial>("materials/b2.asset$1");
    REQUIRE(first != nullptr);

    // The events are static and shared by all databases, so the handler reads the count from the
    // database it is passed. Recording the number of assets shows on which side of the clearing
    // each event fires.
    AssetDatabase::onBeforeUnloaded.Subscribe([&](AssetDatabase* database) {
        events.push_back("before " + std::to_string(database->assets.size()));
    });
    AssetDatabase::onLoadPersistentAssetsRequest.Subscribe([&](AssetDatabase* database) {
        events.push_back("persistent " + std::to_string(database->assets.size()));
    });

    w.database.Unload("materials/b2.asset");
    // Unloading a single file fires neither event; both belong to UnloadAll.
    CHECK(events.empty());
    CHECK(w.database.GetAssetUID(first).empty());
    const auto second = w.database.Load<LqMaterial>("materials/b2.asset$1");
    REQUIRE(second != nullptr);
    // The test still holds the first object, so its address cannot have been reused, and a
    // different pointer proves that a new object was made.
    CHECK(second != first);

    w.database.UnloadAll();
    // The first event fires while the one loaded file is still registered, so handlers can look at
    // it. The second fires after the records are gone, when persistent assets can be loaded
    // afresh.
    CHECK(events == std::vector<std::string>{"before 1", "persistent 0"});
    CHECK(w.database.GetAssetUID(second).empty());
    const auto third = w.database.Load<LqMaterial>("materials/b2.asset$1");
    CHECK(third != nullptr);
    CHECK(third != second);
}

TEST_CASE("The id chooser takes the type name, then one more than the largest numeric id", "[assets]")
{
    AssetDatabase database{AssetDatabaseConfig()};
    database.SetTypeRegistry(&Types());
    assets_test::LogCapture log;

    struct Case
    {
        std::vector<const char*> present;
        const char* expected;
    };
    // The type name is used if it is free; otherwise the largest usable number plus one, as if
    // counting from -1. Leading digits are enough, so "12abc" counts as 12 and gives 13. Negative
    // ids count for nothing. 2147483647 still counts and its successor is computed without
    // overflow, but larger ids are ignored: with "2147483648" and "4" present the answer is 5.
    const Case cases[] = {
        {{}, "LqNode"},
        {{"LqNode"}, "0"},
        {{"LqNode", "0"}, "1"},
        {{"LqNode", "7", "x", "-3"}, "8"},
        {{"LqNode", "12abc"}, "13"},
        {{"LqNode", "-5"}, "0"},
        {{"LqNode", "-"}, "0"},
        {{"LqNode", "2147483647"}, "2147483648"},
        {{"LqNode", "2147483648", "4"}, "5"},
        {{"LqNode", "-2147483648"}, "0"},
        {{"LqNode", "99999999999999999999999", "9"}, "10"},
    };
    int file = 0;
    for (const Case& c : cases)
    {
        // Each row gets an asset of its own, because ids are chosen per asset and earlier rows
        // would otherwise raise the maximum.
        const std::string path = "ids" + std::to_string(file++) + ".asset";
        CAPTURE(path, c.expected);
        for (const char* id : c.present)
            database.AddObjectToAsset(AssetPathDescriptor(path, id), std::make_shared<LqNode>());
        const auto added = std::make_shared<LqNode>();
        const std::string_view id = database.AddObjectToAsset(std::string_view(path), added);
        CHECK(id == c.expected);
        CHECK(database.GetAssetUID(added) == path + "$" + c.expected);
    }

    // Three objects of one type in a new asset: the type name, 0 and 1.
    std::vector<std::string> ids;
    // The returned views are copied into strings, so the list does not depend on the storage
    // behind them.
    for (int i = 0; i < 3; ++i)
        ids.emplace_back(database.AddObjectToAsset(std::string_view("three.asset"), std::make_shared<LqNode>()));
    CHECK(ids == std::vector<std::string>{"LqNode", "0", "1"});
    CHECK(log.Count(LogLevel::Info, "Creating new asset 'three.asset'") == 1);
    AssetDatabase::Asset* three = database.assets.find("three.asset")->second;
    // An asset that was created by adding objects counts as preloaded and already has a tree for
    // its objects' nodes, although no file was read.
    CHECK(three->preloaded);
    CHECK(three->originalTree != nullptr);
    database.Term();
}

TEST_CASE("Runtime and temporary objects, and removing objects from assets", "[assets]")
{
    LoadingWorkspace w("pass_runtime");
    const auto runtime = std::make_shared<LqTexture>();
    const std::string_view id = w.database.AddRuntimeObject("materials/b2.asset", runtime);
    CHECK(id == "LqTexture");
    // The path has no file now: loading it finds the runtime object and reads nothing.
    CHECK(w.database.Load<LqTexture>("materials/b2.asset") == runtime);
    // The fixture on disk does have an object "1", as other tests load it. Null here proves that
    // the file was not consulted once the path was taken by a runtime asset.
    CHECK(w.database.Load("materials/b2.asset$1", nullptr) == nullptr);
    CHECK(w.log.Count(LogLevel::Error, "Asset file not found") == 0);

    const auto temp = std::make_shared<LqNode>();
    qx::yaml::Tree serialized;
    REQUIRE(qx::yaml::Parse(serialized, "name: edited\nvalue: 3\n"));
    const qx::yaml::ConstNodeRef serializedRoot = serialized.Root();
    w.database.AddTempObject(temp, &serializedRoot);
    CHECK(w.database.IsTempObject(temp));
    CHECK(w.database.IsTempObjectPath("%%temppath%%.asset"));
    const qx::yaml::NodeRef node = w.database.GetOriginalSerializedObjectNode(temp);
    REQUIRE(node.IsValid());
    // The node's key is the type, '$' and the id. The id is again the type name, as this is the
    // first object of its type there, so the name appears twice.
    CHECK(node.Key() == "LqNode$LqNode");
    CHECK(node["name"].Val() == "edited");

    // Removal returns the id the object had, and an empty view for an object that is already
    // removed or was not registered at all.
    CHECK(w.database.RemoveObjectFromAsset(temp) == "LqNode");
    CHECK_FALSE(w.database.IsTempObject(temp));
    CHECK(w.database.RemoveObjectFromAsset(temp).empty());
    CHECK(w.database.RemoveObjectFromAsset(std::make_shared<LqNode>()).empty());

    AssetDatabase::Asset record("r.asset");
    const auto a = std::make_shared<LqNode>();
    const auto b = std::make_shared<LqNode>();
    const auto c = std::make_shared<LqNode>();
    record.Add("1", a);
    record.Add("2", b);
    // Adding under an id already in use replaces the object and its metadata in place: the list
    // keeps "1" in front and does not grow.
    record.Add(AssetDatabase::ObjectMetaData("1", true, false), c);
    CHECK(record.objectIdsList == std::vector<std::string_view>{"1", "2"});
    CHECK(record.GetSingleObjectPtr("1")->obj == c);
    CHECK(record.GetSingleObjectPtr("1")->metadata.errored);
    // Removal goes by object, not by id. The entry "1" now belongs to c, so removing the replaced
    // object a must leave it alone.
    record.Remove(a);
    CHECK(record.objectIdsList.size() == 2);
    record.Remove(c);
    CHECK(record.objectIdsList == std::vector<std::string_view>{"2"});
    CHECK(record.GetMain() == b);
}

TEST_CASE("A binary asset file loads through the pass, its references set with the others", "[assets]")
{
    LoadingWorkspace w("pass_binary");
    const auto oldMaterial = w.database.Load<LqMaterial>("materials/b2.asset$1");
    REQUIRE(oldMaterial != nullptr);

    auto root = std::make_shared<LqGameObject>();
    root->name = "root";
    auto renderer = std::make_shared<LqMeshRenderer>();
    renderer->material = oldMaterial;
    renderer->layer = 9;
    auto child = std::make_shared<LqGameObject>();
    child->name = "child";
    root->components = {renderer};
    root->children = {child};
    BinarySerializerContext writer;
    writer.database = &w.database;
    // The type passed is that of the shared pointer, so the data argument is the address of the
    // pointer and not of the object. The material has to be written as an address: after the
    // reload below, the renderer holds the newly read material.
    BinarySerializer::SerializeToContext(GetReflectedType<std::shared_ptr<LqGameObject>>(), &root, writer);
    // The length is given explicitly because binary data may contain zero bytes, which would end a
    // C string early.
    const std::string bytes(reinterpret_cast<const char*>(writer.buffer.begin), writer.buffer.TotalSize());
    assets_test::WriteFile("game/bin/scene.bin", bytes);
    assets_test::WriteFile("game/bin/cut.bin", bytes.substr(0, bytes.size() / 2));

    // The material's file is read again by the same pass that reads the binary file.
    w.database.Unload("materials/b2.asset");
    // Without a '$' part the path asks for the file's main object, here the root that was
    // serialized.
    const auto loaded = w.database.Load<LqGameObject>("bin/scene.bin");
    REQUIRE(loaded != nullptr);
    CHECK(loaded->name == "root");
    REQUIRE(loaded->components.size() == 1);
    const auto loadedRenderer = std::dynamic_pointer_cast<LqMeshRenderer>(loaded->components[0]);
    REQUIRE(loadedRenderer != nullptr);
    CHECK(loadedRenderer->layer == 9);
    const auto newMaterial = w.database.Load<LqMaterial>("materials/b2.asset$1");
    REQUIRE(newMaterial != nullptr);
    CHECK(newMaterial != oldMaterial);
    // The old material is still alive in this test, so the reference must have been looked up
    // again by address in this pass to match the new one.
    CHECK(loadedRenderer->material == newMaterial);
    REQUIRE(loaded->children.size() == 1);
    CHECK(loaded->children[0]->name == "child");
    CHECK(w.database.GetAssetFilePath(loaded->children[0]) == "bin/scene.bin");
    CHECK(w.database.currentlyLoadingBinaryAssetPath.empty());
    CHECK(w.log.CountAtLeast(LogLevel::Warning) == 0);

    // A truncated file yields nothing and says so.
    CHECK(w.database.Load("bin/cut.bin", nullptr) == nullptr);
    CHECK(w.log.Count(LogLevel::Error, "Failed to load binary asset 'bin/cut.bin'") == 1);
    // The half-read file may have queued references before it failed. They must be dropped with
    // it, since their targets lie inside objects that were thrown away.
    CHECK(w.database.setPointerRequests.empty());
}

TEST_CASE("Files of other extensions go through their importer, which reports its progress", "[assets]")
{
    LoadingWorkspace w("pass_importer");
    assets_test::WriteFile("game/pictures/wall.lqi", "brick");
    // The recorded status is shared between tests, so leftovers are cleared before the import.
    ImporterStatusSeen().clear();
    const auto texture = w.database.Load<LqTexture>("pictures/wall.lqi");
    REQUIRE(texture != nullptr);
    CHECK(texture->name == "brick");
    CHECK(w.database.GetAssetUID(texture) == "pictures/wall.lqi$tex");
    // The first line comes from the pass: position in the queue, total and path. The text after
    // the line break is what the importer reported.
    CHECK(ImporterStatusSeen() == "Loading asset [1/1] pictures/wall.lqi:\ndecoding");
    // Imported objects get their after-deserialize callbacks only when a reader made them.
    CHECK(Events().empty());
    // The progress helper exists only while a pass runs, so the pointer must be null again by now;
    // the handle calls below have to cope with that.
    CHECK(w.database.currentLoadingQueueInfoHelper == nullptr);

    // Outside a pass the handle's progress calls do nothing.
    AssetDatabase_BinaryImporterHandle handle(&w.database, "pictures/wall.lqi");
    handle.SetLoadingStatus("idle");
    handle.SetLoadingProgress(1.0f, 1.0f);
    CHECK(w.log.CountAtLeast(LogLevel::Warning) == 0);
}

TEST_CASE("Entry keys: a key without '$' names type and id, a repeated id keeps its first entry", "[assets]")
{
    LoadingWorkspace w("pass_keys");
    const auto plain = w.database.Load<LqMaterial>("failures/keys.asset$LqMaterial");
    REQUIRE(plain != nullptr);
    CHECK(plain->name == "plain");
    const auto first = w.database.Load<LqNode>("failures/keys.asset$1");
    REQUIRE(first != nullptr);
    CHECK(first->name == "first");
    // One plain entry and one for the repeated id make two; the later duplicate creates no object
    // of its own.
    CHECK(w.database.assets.find("failures/keys.asset")->second->objects.size() == 2);
    // The node lookup must choose the same entry as the loader. If it took the second one, the
    // object and its YAML would disagree.
    CHECK(w.database.FindAssetBlobRef(AssetPathDescriptor("failures/keys.asset$1")).GetRymlNodeRef()["name"].Val() == "first");
    CHECK_FALSE(w.database.FindAssetBlobRef(AssetPathDescriptor("failures/keys.asset")).IsValid());
    CHECK(w.log.CountAtLeast(LogLevel::Warning) == 0);
}

TEST_CASE("Pending pointer requests move and drop by the target's address range", "[assets]")
{
    AssetDatabase database{AssetDatabaseConfig()};
    AssetDatabase_BinaryImporterHandle handle(&database, "a.asset");
    // This is the file that a reference without a file part belongs to, which turns "$1" into
    // "a.asset$1".
    handle.alternativeEmptyPath = "a.asset";
    std::shared_ptr<Object> fields[4];
    std::shared_ptr<Object> moved[4];
    for (auto& field : fields)
        handle.RequestObjectPtr(&field, Object::TypeOf(), "$1");
    REQUIRE(database.setPointerRequests.size() == 4);
    CHECK(database.setPointerRequests[0].descriptor.GetFullPath() == "a.asset$1");

    // [fields + 1, fields + 3): the target at exactly from + size stays.
    handle.MoveRequestedPointers(&fields[1], 2 * sizeof(fields[0]), &moved[1]);
    // Only requests 1 and 2 lie in the half-open range, and each keeps its offset from the start:
    // fields[2] is one pointer past fields[1], so it lands on moved[2].
    CHECK(database.setPointerRequests[0].target == &fields[0]);
    CHECK(database.setPointerRequests[1].target == &moved[1]);
    CHECK(database.setPointerRequests[2].target == &moved[2]);
    CHECK(database.setPointerRequests[3].target == &fields[3]);
    handle.MoveRequestedPointers(&moved[3], sizeof(moved[0]), &fields[0]);
    // No request targets moved[3], so that move must change nothing, although moved[2] ends
    // exactly where its range begins.
    CHECK(database.setPointerRequests[3].target == &fields[3]);

    handle.IgnoreRequestedPointers(&fields[3], sizeof(fields[0]));
    // A dropped request stays in the queue with a null target, so the positions of the others do
    // not change.
    CHECK(database.setPointerRequests[3].target == nullptr);
    CHECK(database.setPointerRequests[0].target == &fields[0]);

    // Resolved at the end of a pass: a.asset is no file here, so every live target ends null.
    fields[0] = std::make_shared<Object>();
    assets_test::LogCapture log;
    database.ProcessLoadingQueue();
    CHECK(fields[0] == nullptr);
    // Four requests less the dropped one leave three to resolve, and a request without a target
    // logs nothing.
    CHECK(log.Count(LogLevel::Error, "Requested object not found: 'a.asset$1'") == 3);
    CHECK(database.setPointerRequests.empty());
    database.Term();
}

TEST_CASE("Pending pointer requests move and drop as a walk over every request would move and drop them", "[assets]")
{
    // Requests into one buffer of fields, moved and dropped over random ranges (overlapping
    // destinations, shared targets, ranges wider than the queue), with the queue also changed
    // behind the index's back; after each step every target must be what a plain walk over
    // every request gives.
    const bool misaligned = GENERATE(false, true);
    AssetDatabase database{AssetDatabaseConfig()};
    AssetDatabase_BinaryImporterHandle handle(&database, "a.asset");
    // The bytes serve only as addresses; nothing is written through them. A moved target lies at
    // most 1016 + 507 = 1523 bytes from the start, whatever moves came before, so 2048 bytes are
    // enough.
    alignas(16) static char buffer[2048];
    const uintptr_t base = reinterpret_cast<uintptr_t>(buffer);
    std::vector<uintptr_t> expected;
    // Fixed seeds make a failing step repeatable, with a different sequence for each of the two
    // runs.
    std::mt19937 random(misaligned ? 7u : 3u);
    const auto pick = [&](uint32_t count) { return static_cast<uintptr_t>(random() % count); };
    const auto at = [&](uintptr_t address) { return reinterpret_cast<std::shared_ptr<Object>*>(address); };
    for (int step = 0; step < 4000; ++step)
    {
        // Out of 100: 45 add a request, 30 move, 15 drop, 3 null a target directly, 3 append
        // without the handle, 2 clear and 2 shrink the queue. With an empty queue the nulling case
        // falls through to the append.
        const uint32_t kind = random() % 100;
        if (kind < 45)
        {
            // Now and then a field off the shared-pointer alignment (a packed record).
            const uintptr_t target = base + 8 * pick(128) + (misaligned && pick(20) == 0 ? 4 : 0);
            handle.RequestObjectPtr(at(target), Object::TypeOf(), "");
            expected.push_back(target);
        }
        else if (kind < 90)
        {
            // Both values may be 4 off a multiple of 8, so a range can begin or end between
            // fields. The size may also be 0, in which case nothing matches.
            const uintptr_t from = base + 8 * pick(128) + pick(2) * 4;
            const size_t size = 8 * pick(64) + pick(2) * 4;
            if (kind < 75)
            {
                const uintptr_t to = base + 8 * pick(128);
                handle.MoveRequestedPointers(reinterpret_cast<void*>(from), size, reinterpret_cast<void*>(to));
                // The model visits each target once, so one that lands inside the source range
                // again is not moved twice. With offset ranges alignment can be lost: target 16,
                // from 12 and to 0 give 4.
                for (uintptr_t& target : expected)
                    if (target && target >= from && target < from + size)
                        target = to + (target - from);
            }
            else
            {
                handle.IgnoreRequestedPointers(reinterpret_cast<void*>(from), size);
                for (uintptr_t& target : expected)
                    if (target && target >= from && target < from + size)
                        target = 0;
            }
        }
        else if (kind < 93 && !expected.empty())
        {
            // Set elsewhere: the request sets nothing any more.
            const size_t i = pick(static_cast<uint32_t>(expected.size()));
            // The write bypasses the handle, so whatever the database remembers about this target
            // is out of date and must not be trusted by the next move or drop.
            database.setPointerRequests[i].target = nullptr;
            expected[i] = 0;
        }
        else if (kind < 96)
        {
            // Added without the database.
            AssetDatabase::SetPointerRequest request;
            request.target = at(base + 8 * pick(128));
            database.setPointerRequests.push_back(request);
            expected.push_back(reinterpret_cast<uintptr_t>(request.target));
        }
        else if (kind < 98)
        {
            database.setPointerRequests.clear();
            expected.clear();
        }
        else
        {
            // Resolved from elsewhere, as the in-memory readers and the tests' own loops do.
            const size_t keep = expected.empty() ? 0 : pick(static_cast<uint32_t>(expected.size()));
            // The new length is below the old one whenever there are requests, so remembered
            // positions can now lie past the end of the queue.
            database.setPointerRequests.resize(keep);
            expected.resize(keep);
        }
        // The sizes must agree before the loop indexes both lists. REQUIRE stops at the first
        // difference, as later steps build on this state and would only repeat it.
        REQUIRE(database.setPointerRequests.size() == expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
        {
            INFO("step " << step << ", request " << i);
            REQUIRE(reinterpret_cast<uintptr_t>(database.setPointerRequests[i].target) == expected[i]);
        }
    }
    // The remaining targets point into plain bytes that hold no shared pointers. They are
    // discarded before termination so that none of them can be resolved.
    database.ClearPointerRequests();
    database.Term();
}
