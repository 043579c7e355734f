/*
 * Checks how objects linked by shared_ptr are written as YAML documents, read back and partly
 * rewritten. A write starts from one root: objects reached through fields carrying
 * OwnedObjectFieldAttribute become entries such as TsNode$1, and references are written as short
 * texts such as $1 or path$id. The TextSerializerContext holds the settings that change those
 * texts and also the resulting tree, so it has to outlive the nodes taken from it. Reading does
 * not set pointers directly but files requests with an AssetDatabase through a handle. The last
 * cases work on masks and cursors without a graph.
 */
#include <catch2/catch.hpp>

#include "assets/AssetDatabase.h"
#include "reflection/Reflection.h"
#include "serialization/Object.h"
#include "serialization/SerializationInfoStorage.h"
#include "serialization/SerializationTestSupport.h"
#include "serialization/TextSerializer.h"
#include "serialization/TextSerializerContext.h"
#include "TestLogCapture.h"

#include <qx/yaml/Yaml.h>

#include <memory>
#include <string>
#include <vector>

namespace serialization_tests
{
class TsNode : public Object
{
    REFLECTED_CLASS(TsNode, Object)

public:
    std::string name;
    std::vector<std::shared_ptr<TsNode>> children;
    std::shared_ptr<TsNode> peer;
    std::shared_ptr<TsNode> extra;
};

REFLECT_BEGIN_UNREGISTERED(TsNode)
REFLECT_FIELD(name);
// The attribute makes the difference between the fields: an object found in children is written as
// an entry of the document, while peer and extra only refer to one.
REFLECT_FIELD(children, OwnedObjectFieldAttribute());
REFLECT_FIELD(peer);
REFLECT_FIELD(extra);
REFLECT_END()

/// A reference field listed before the owning one.
class TsLink : public Object
{
    REFLECTED_CLASS(TsLink, Object)

public:
    std::shared_ptr<TsNode> target;
    std::vector<std::shared_ptr<TsNode>> owned;
};

REFLECT_BEGIN_UNREGISTERED(TsLink)
REFLECT_FIELD(target);
// Listed after target, so an object that target points to is met, and numbered, before the objects
// owned here.
REFLECT_FIELD(owned, OwnedObjectFieldAttribute());
REFLECT_END()

class TsUnit : public Object
{
    REFLECTED_CLASS(TsUnit, Object)

public:
    float speed = 1.0f;
    int32_t health = 100;
    std::string title = "grunt";
};

REFLECT_BEGIN_UNREGISTERED(TsUnit)
REFLECT_FIELD(speed);
REFLECT_FIELD(health);
REFLECT_FIELD(title);
REFLECT_END()

namespace
{
std::shared_ptr<TsNode> MakeNode(const std::string& name)
{
    auto node = std::make_shared<TsNode>();
    node->name = name;
    return node;
}

/// Writes root as a whole document in context.
qx::yaml::Tree& Write(const std::shared_ptr<TsNode>& root, TextSerializerContext& context)
{
    // The reflected type has to match the variable behind the address, here a shared_ptr to TsNode
    // and not the node itself.
    TextSerializer::SerializeToContext(GetReflectedType<std::shared_ptr<TsNode>>(), &root, context);
    // The tree belongs to the context, so a caller has to keep the context alive while using the
    // result.
    return *context.yamlTree;
}

std::vector<std::string> Keys(qx::yaml::ConstNodeRef node)
{
    std::vector<std::string> keys;
    for (qx::yaml::ConstNodeRef child : node)
        keys.emplace_back(child.Key());
    return keys;
}

// Reads the elements as plain values; it suits sequences of references or scalars, not sequences
// of maps.
std::vector<std::string> Texts(qx::yaml::ConstNodeRef sequence)
{
    std::vector<std::string> texts;
    for (qx::yaml::ConstNodeRef child : sequence)
        texts.emplace_back(child.Val());
    return texts;
}

SerializationInfoStorage& TestTypes()
{
    static SerializationInfoStorage types;
    // The storage lives for the whole process and is shared by the cases, so it is filled only on
    // the first call; later calls find it non-empty and do not register the types again.
    if (types.GetAllTypes().empty())
    {
        types.Register(TsNode::TypeOf());
        types.Register(TsUnit::TypeOf());
        types.Register(TsLink::TypeOf());
    }
    return types;
}

// Gives null both for a null object and for one of another class.
std::shared_ptr<TsNode> AsNode(const std::shared_ptr<Object>& object)
{
    return std::dynamic_pointer_cast<TsNode>(object);
}

/// Drops the links of nodes that reference each other when the test ends, so the cycles
/// the cases build are freed.
struct CycleBreaker
{
    std::vector<std::shared_ptr<TsNode>> nodes;
    ~CycleBreaker()
    {
        // The vector holds its own references, so a node stays alive while its links are cut. Null
        // entries are skipped because loaded nodes are added before the checks that they exist.
        for (const std::shared_ptr<TsNode>& node : nodes)
            if (node)
            {
                node->peer.reset();
                node->extra.reset();
                node->children.clear();
            }
    }
};
} // namespace

TEST_CASE("Object graph: owned children referencing each other become entries 0, 1, 2", "[serialization]")
{
    auto root = MakeNode("root");
    auto a = MakeNode("a");
    auto b = MakeNode("b");
    root->children = {a, b};
    a->peer = b;
    b->peer = a;
    // Declared before the first check: a failing REQUIRE leaves the test by an exception, and the
    // destructor still cuts the links.
    CycleBreaker cycles{{root, a, b}};

    TextSerializerContext context;
    const qx::yaml::Tree& tree = Write(root, context);
    const qx::yaml::ConstNodeRef doc = tree.Root();

    // The root takes number 0, and its children follow in array order: a is 1 and b is 2.
    REQUIRE(Keys(doc) == std::vector<std::string>{"TsNode$0", "TsNode$1", "TsNode$2"});
    CHECK(doc["TsNode$0"]["name"].Val() == "root");
    CHECK(Texts(doc["TsNode$0"]["children"]) == std::vector<std::string>{"$1", "$2"});
    // A null reference keeps its key and gets an empty value.
    CHECK(doc["TsNode$0"]["peer"].Val().empty());
    CHECK(doc["TsNode$1"]["peer"].Val() == "$2");
    CHECK(doc["TsNode$2"]["peer"].Val() == "$1");
    CHECK(Keys(doc["TsNode$1"]) == std::vector<std::string>{"name", "children", "peer", "extra"});

    // Reading the text back through the asset database's pointer requests rebuilds the graph.
    AssetDatabase database;
    const std::string text = qx::yaml::EmitToString(doc);
    // The result follows the order of the entries in the text, so index 0 is the root, 1 is a and
    // 2 is b.
    const auto loaded = LoadDocument(text, "scenes/level.asset", TestTypes(), database);
    REQUIRE(loaded.size() == 3);
    const auto loadedRoot = AsNode(loaded[0]);
    const auto loadedA = AsNode(loaded[1]);
    const auto loadedB = AsNode(loaded[2]);
    // Added before the REQUIREs, so the loaded cycle is cut as well when one of them fails.
    cycles.nodes.insert(cycles.nodes.end(), {loadedRoot, loadedA, loadedB});
    REQUIRE(loadedRoot);
    REQUIRE(loadedA);
    REQUIRE(loadedB);
    CHECK(loadedRoot->name == "root");
    // Comparing shared_ptr values checks identity: the array has to hold the very objects that
    // were loaded, not others with equal content.
    CHECK(loadedRoot->children == std::vector<std::shared_ptr<TsNode>>{loadedA, loadedB});
    CHECK(loadedA->peer == loadedB);
    CHECK(loadedB->peer == loadedA);
    CHECK(loadedRoot->peer == nullptr);
}

TEST_CASE("Object graph: each object is written once and every reference to it has the same text",
          "[serialization]")
{
    SECTION("an owned object referenced by three fields")
    {
        auto root = MakeNode("root");
        auto shared = MakeNode("shared");
        root->peer = shared;
        root->extra = shared;
        // Ownership through this one field is enough to give shared an entry; the other two fields
        // then repeat its $1.
        root->children = {shared};

        TextSerializerContext context;
        const qx::yaml::ConstNodeRef doc = Write(root, context).Root();
        CHECK(Keys(doc) == std::vector<std::string>{"TsNode$0", "TsNode$1"});
        CHECK(doc["TsNode$0"]["peer"].Val() == "$1");
        CHECK(doc["TsNode$0"]["extra"].Val() == "$1");
        CHECK(Texts(doc["TsNode$0"]["children"]) == std::vector<std::string>{"$1"});
    }
    SECTION("a child that references its owning root")
    {
        auto root = MakeNode("root");
        auto child = MakeNode("child");
        root->children = {child};
        child->peer = root;
        CycleBreaker cycles{{root, child}};

        TextSerializerContext context;
        const qx::yaml::ConstNodeRef doc = Write(root, context).Root();
        CHECK(Keys(doc) == std::vector<std::string>{"TsNode$0", "TsNode$1"});
        // The root already has its number when the child is written, so the back reference becomes
        // $0 and the recursion ends there.
        CHECK(doc["TsNode$1"]["peer"].Val() == "$0");
    }
    SECTION("an owned object referenced before its owner is written keeps its entry")
    {
        // The root's target meets the grandchild before the child that owns it is written.
        auto root = std::make_shared<TsLink>();
        auto child = MakeNode("child");
        auto grandchild = MakeNode("grandchild");
        root->target = grandchild;
        root->owned = {child};
        child->children = {grandchild};

        TextSerializerContext context;
        TextSerializer::SerializeToContext(GetReflectedType<std::shared_ptr<TsLink>>(), &root, context);
        const qx::yaml::ConstNodeRef doc = static_cast<const qx::yaml::Tree&>(*context.yamlTree).Root();
        // Numbers follow the first meeting, and entries follow the order of writing. The
        // grandchild is met through target and gets 1, then the child is met through owned and
        // gets 2. The child is written first, and the grandchild only after it as its child, which
        // gives 0, 2, 1.
        CHECK(Keys(doc) == std::vector<std::string>{"TsLink$0", "TsNode$2", "TsNode$1"});
        CHECK(doc["TsLink$0"]["target"].Val() == "$1");
        CHECK(Texts(doc["TsNode$2"]["children"]) == std::vector<std::string>{"$1"});
        CHECK(doc["TsNode$1"]["name"].Val() == "grandchild");

        AssetDatabase database;
        const auto loaded = LoadDocument(qx::yaml::EmitToString(doc), "a.asset", TestTypes(), database);
        REQUIRE(loaded.size() == 3);
        const auto loadedRoot = std::dynamic_pointer_cast<TsLink>(loaded[0]);
        REQUIRE(loadedRoot);
        // Indices are positions in the text, not entry numbers: loaded[1] is TsNode$2, the child,
        // and loaded[2] is TsNode$1, the grandchild.
        CHECK(loadedRoot->target == AsNode(loaded[2]));
        CHECK(loadedRoot->owned.at(0) == AsNode(loaded[1]));
        CHECK(AsNode(loaded[1])->children.at(0) == AsNode(loaded[2]));
    }
}

TEST_CASE("Object graph: references to objects that are not entries", "[serialization]")
{
    auto material = MakeNode("material");
    auto root = MakeNode("root");
    root->peer = material; // not owned: named by its asset address
    qxtest::LogCapture log;

    SECTION("another asset file is written with its path, the document's own file without it")
    {
        AssetDatabase database;
        // The map takes the object to its full path; the part before the dollar sign names the
        // file, the part after it the id.
        database.objectPaths[material] = AssetPathDescriptor("materials/stone.asset$5").GetFullPath();
        TextSerializerContext context;
        context.database = &database;
        CHECK(Write(root, context).Root()["TsNode$0"]["peer"].Val() == "materials/stone.asset$5");

        TextSerializerContext local;
        local.database = &database;
        // Now the document itself counts as this file, so the path is dropped and
        // materials/stone.asset$5 shortens to $5.
        local.assetFilePathForUIDLocality = "materials/stone.asset";
        CHECK(Write(root, local).Root()["TsNode$0"]["peer"].Val() == "$5");
        CHECK(log.Empty());
    }
    SECTION("an object the database does not know is written empty, with a warning")
    {
        // Left empty, so the material is neither owned by the root nor known by path and there is
        // nothing to write for it.
        AssetDatabase database;
        TextSerializerContext context;
        context.database = &database;
        CHECK(Write(root, context).Root()["TsNode$0"]["peer"].Val().empty());
        CHECK(log.Count(LogLevel::Warning,
                        "TextSerializer: Asset 'TsNode' not found in database while deserializing 'TsNode'") == 1);
    }
    SECTION("without a database")
    {
        // The context's database is left unset, which leads to a different warning than an unknown
        // object does.
        TextSerializerContext context;
        CHECK(Write(root, context).Root()["TsNode$0"]["peer"].Val().empty());
        CHECK(log.Count(LogLevel::Warning, "TextSerializer: Asset 'TsNode' is not allowed to be serialized and "
                                           "database is null while deserializing 'TsNode'") == 1);
    }
    SECTION("a mock object is never an entry and is referenced by its given text")
    {
        auto owned = MakeNode("owned");
        root->children = {owned};
        // The object is owned through children and referenced through peer, which would normally
        // give it the entry TsNode$1. The text set in mockObjectsUids takes precedence in both
        // places.
        root->peer = owned;
        TextSerializerContext context;
        context.mockObjectsUids[owned] = "prefabs/p.asset$9";
        const qx::yaml::ConstNodeRef doc = Write(root, context).Root();
        CHECK(Keys(doc) == std::vector<std::string>{"TsNode$0"});
        CHECK(doc["TsNode$0"]["peer"].Val() == "prefabs/p.asset$9");
        CHECK(Texts(doc["TsNode$0"]["children"]) == std::vector<std::string>{"prefabs/p.asset$9"});
        CHECK(log.Empty());
    }
}

TEST_CASE("Object graph: entry ids", "[serialization]")
{
    auto root = MakeNode("root");
    auto child = MakeNode("child");
    root->children = {child};

    SECTION("firstIndexOffset shifts the numbers")
    {
        TextSerializerContext context;
        context.firstIndexOffset = 10;
        // The offset moves the whole numbering: the root becomes 10 instead of 0 and the child 11
        // instead of 1.
        CHECK(Keys(Write(root, context).Root()) == std::vector<std::string>{"TsNode$10", "TsNode$11"});
    }
    SECTION("with database names an object the database knows keeps its id")
    {
        AssetDatabase database;
        database.objectPaths[child] = AssetPathDescriptor("level.asset", "door").GetFullPath();
        TextSerializerContext context;
        context.database = &database;
        // The child's known id, door, takes the place of its number. The root is not in the
        // database and still gets 0.
        context.useDatabaseNames = true;
        const qx::yaml::ConstNodeRef doc = Write(root, context).Root();
        CHECK(Keys(doc) == std::vector<std::string>{"TsNode$0", "TsNode$door"});
        CHECK(Texts(doc["TsNode$0"]["children"]) == std::vector<std::string>{"$door"});
    }
}

TEST_CASE("Object graph: reading references through the loading handle", "[serialization]")
{
    AssetDatabase database;
    AssetDatabase_BinaryImporterHandle handle(&database, "scenes/a.asset");
    // Stands in for the file of a reference that names none, so $12 is requested as
    // scenes/a.asset$12.
    handle.alternativeEmptyPath = "scenes/a.asset";
    TextSerializerContext context;
    context.databaseHandle = &handle;

    qx::yaml::Tree tree;
    // The keys are deliberately not in field order, which lets the request order below show that
    // reading goes by the fields and not by the text.
    REQUIRE(qx::yaml::Parse(tree, "peer: $12\nextra: textures/t.png$tex\nchildren: [$1, '']\nname: n\n"));
    TsNode node;
    // An existing pointer, there to show that reading alone does not replace it.
    node.peer = MakeNode("old");
    TsNode::TypeOf()->Deserialize(TextSerializer(&context, tree.Root()), &node);

    // Requests follow the field order: name, children, peer, extra.
    REQUIRE(database.setPointerRequests.size() == 4);
    const auto& requests = database.setPointerRequests;
    CHECK(requests[0].descriptor.GetFullPath() == "scenes/a.asset$1");
    // Requests store the address of the pointer to be set as shared_ptr<Object>*, whatever the
    // field's class, so the field's address is cast for the comparison. The actual class travels
    // beside it in targetType.
    CHECK(requests[0].target == reinterpret_cast<std::shared_ptr<Object>*>(&node.children[0]));
    // The empty text still makes a request, with an empty descriptor, so the element keeps its
    // place in the sequence.
    CHECK(requests[1].descriptor.IsEmpty());
    CHECK(requests[2].descriptor.GetFullPath() == "scenes/a.asset$12");
    CHECK(requests[2].target == reinterpret_cast<std::shared_ptr<Object>*>(&node.peer));
    CHECK(requests[2].targetType == TsNode::TypeOf());
    CHECK(requests[3].descriptor.GetAssetPath() == "textures/t.png");
    CHECK(requests[3].descriptor.GetAssetId() == "tex");
    // Pointers are untouched until the database resolves the requests.
    CHECK(node.peer->name == "old");
    CHECK(node.name == "n");
    // Each named file is queued for loading, once for a run of references into it; the empty
    // reference queues nothing.
    REQUIRE(database.loadingQueue.size() == 2);
    CHECK(database.loadingQueue[0].assetPath == "scenes/a.asset");
    CHECK(database.loadingQueue[1].assetPath == "textures/t.png");

    SECTION("without a loading handle references are ignored")
    {
        TextSerializerContext plain;
        TsNode other;
        auto keep = MakeNode("keep");
        other.peer = keep;
        TsNode::TypeOf()->Deserialize(TextSerializer(&plain, tree.Root()), &other);
        CHECK(other.peer == keep);
        // Still the four requests of the first read, so the plain context added none.
        CHECK(database.setPointerRequests.size() == 4);
    }
    SECTION("re-reading an array retargets or drops the requests into its storage")
    {
        qx::yaml::Tree grow;
        // Nine references where the array held two. The vector has to grow, and the addresses
        // recorded for elements 0 and 1 by the first read would otherwise be left pointing at the
        // old storage.
        REQUIRE(qx::yaml::Parse(grow, "[$2, $3, $4, $5, $6, $7, $8, $9, $10]"));
        const TextSerializer growing(&context, grow.Root());
        GetReflectedType<std::vector<std::shared_ptr<TsNode>>>()->Deserialize(growing, &node.children);
        REQUIRE(node.children.size() == 9);
        // The requests made by the first read now point into the new storage.
        CHECK(database.setPointerRequests[0].target == reinterpret_cast<std::shared_ptr<Object>*>(&node.children[0]));
        CHECK(database.setPointerRequests[1].target == reinterpret_cast<std::shared_ptr<Object>*>(&node.children[1]));

        qx::yaml::Tree shrink;
        REQUIRE(qx::yaml::Parse(shrink, "[$1]"));
        GetReflectedType<std::vector<std::shared_ptr<TsNode>>>()->Deserialize(TextSerializer(&context, shrink.Root()),
                                                                               &node.children);
        REQUIRE(node.children.size() == 1);
        size_t live = 0;
        for (const auto& request : database.setPointerRequests)
        {
            const auto* target = reinterpret_cast<const std::shared_ptr<TsNode>*>(request.target);
            // A dropped request stays in the list with a null target, so the order and the indices
            // of the others do not change.
            if (!target)
                continue;
            ++live;
            // One element is left, so a live target into the array has to be exactly its address;
            // peer and extra are separate members that the array reads do not touch.
            const bool intoChildren = target >= node.children.data() && target < node.children.data() + 1;
            CHECK((intoChildren || target == &node.peer || target == &node.extra));
        }
        // Only requests for index 0 survive the shrink. The first read had one for index 1 and the
        // second read had eight for indices 1 to 8, which makes nine dropped.
        CHECK(live == database.setPointerRequests.size() - 9);
    }
}

TEST_CASE("Object graph: owning references mark private copies", "[serialization]")
{
    AssetDatabase database;
    auto reader = MakeNode("reader");
    // The object being read when the copies are requested. The redirections are filed under its
    // address and the copies are recorded as owned by its id, although the node deserialized below
    // is a different one.
    database.currentlyDeserializedObject = reader;
    database.currentlyDeserializedObjectUID = AssetPathDescriptor("scenes/copy.asset$0");
    AssetDatabase_BinaryImporterHandle handle(&database, "prefabs/p.asset");
    handle.alternativeEmptyPath = "prefabs/p.asset";
    // Private copies are filed in this file, and their ids get the prefix set below: $4 of
    // prefabs/p.asset becomes scenes/copy.asset$p1_4.
    handle.emptyPathAssetFilePathReplacement = "scenes/copy.asset";
    handle.emptyPathLIDPrefix = "p1_";
    TextSerializerContext context;
    context.databaseHandle = &handle;

    qx::yaml::Tree tree;
    // The same object three times, twice through the owning array and once through peer, which
    // owns nothing.
    REQUIRE(qx::yaml::Parse(tree, "children: [$4, $4]\npeer: $4\n"));
    TsNode node;
    TsNode::TypeOf()->Deserialize(TextSerializer(&context, tree.Root()), &node);

    // Only the owning array asks for copies, and one copy per referenced object.
    REQUIRE(database.loadingQueueOwned.size() == 1);
    CHECK(database.loadingQueueOwned[0].GetFullPath() == "scenes/copy.asset$p1_4");
    const auto& redirections = database.objectPointerRedirections[reader.get()];
    // Maps the full path of the source object to that of its copy, once, although the array names
    // the object twice.
    REQUIRE(redirections.size() == 1);
    CHECK(redirections.at("prefabs/p.asset$4") == "scenes/copy.asset$p1_4");
    CHECK(database.objectOwners.at("scenes/copy.asset$p1_4") == "scenes/copy.asset$0");
    // Copying does not save requests: two array elements and peer make three pointers to set.
    CHECK(database.setPointerRequests.size() == 3);
}

TEST_CASE("Masked re-write keeps only the stored keys and the edited field", "[serialization]")
{
    TsUnit unit;
    unit.speed = 4.5f;
    unit.health = 75;
    unit.title = "edited";

    qx::yaml::Tree stored;
    REQUIRE(qx::yaml::Parse(stored, "TsUnit$0:\n  speed: 3\n"));
    // A reference into the stored tree, so writing through it changes the document in place.
    qx::yaml::NodeRef objectNode = stored.Root()["TsUnit$0"];

    // The editor copies the stored node, marks the edited field and writes through the copy.
    qx::yaml::Tree maskTree;
    // Taken before the cursor clears the node; afterwards the list of stored keys would be gone.
    YamlUtils::DuplicateSerialized(objectNode, maskTree.Root(), false);
    // Health is not in the stored text, so it needs the marker to be written. Title gets neither a
    // key nor a marker and is left out.
    maskTree.Root().AppendChild("health").SetVal("serializethisvarfullyplease");

    TextSerializerContext context;
    TextSerializer cursor(&context, objectNode);
    cursor.ClearValue();
    cursor.skipSerializationHelper = SkipSerializationHelper(false, maskTree.Root());
    CHECK(cursor.IsSkipSerialization("title"));
    CHECK_FALSE(cursor.IsSkipSerialization("speed"));
    TsUnit::TypeOf()->Serialize(cursor, &unit);

    CHECK(Keys(objectNode) == std::vector<std::string>{"speed", "health"});
    CHECK(objectNode["speed"].Val() == "4.5");
    CHECK(objectNode["health"].Val() == "75");

    SECTION("an ordinary cursor writes everything")
    {
        // A new cursor has no mask set, so the same node now receives title as well.
        TextSerializer plain(&context, objectNode);
        plain.ClearValue();
        TsUnit::TypeOf()->Serialize(plain, &unit);
        CHECK(Keys(objectNode) == std::vector<std::string>{"speed", "health", "title"});
    }
    SECTION("a defaulted mask leaves out every field below it")
    {
        // Built as defaulted and without a mask tree. Children looked up by key or by index
        // inherit that state, which is how a whole subtree is left out.
        const SkipSerializationHelper defaulted(true);
        CHECK(defaulted.GetChild("speed").IsDefaultedField());
        CHECK(defaulted.GetChild(0).IsDefaultedField());
    }
}

TEST_CASE("Cursor: children by index and node duplication", "[serialization]")
{
    qx::yaml::Tree tree;
    REQUIRE(qx::yaml::Parse(tree, "list: [a, b]\nother: {k: v}\n"));
    TextSerializerContext context;
    TextSerializer root(&context, tree.Root());
    TextSerializer list = root.Child(std::string_view("list"));

    TextSerializer second = list.Child(1);
    CHECK(second.GetYamlNode().Val() == "b");
    CHECK(list.Size() == 2);
    // Index 2 is one past the end of [a, b]. On a cursor that may write, asking for it appends the
    // element, so the size grows before a value is set.
    TextSerializer third = list.Child(2);
    CHECK(list.Size() == 3);
    CHECK(third.IsDefined());
    third << int32_t(7);
    CHECK(Texts(tree.Root()["list"]) == std::vector<std::string>{"a", "b", "7"});

    // Through a const cursor the same kind of lookup only reads: a missing key gives an undefined
    // cursor and adds nothing to the tree.
    const TextSerializer& constRoot = root;
    CHECK_FALSE(constRoot.Child(std::string_view("missing")).IsDefined());
    CHECK_FALSE(tree.Root().HasChild("missing"));
    CHECK(root.GetChildrenNames() == std::vector<std::string>{"list", "other"});

    SECTION("duplicating copies the subtree, and the key only when asked")
    {
        qx::yaml::Tree target;
        qx::yaml::NodeRef slot = target.Root().AppendChild("slot");
        YamlUtils::DuplicateSerialized(tree.Root()["other"], slot, false);
        CHECK(slot.Key() == "slot");
        CHECK(slot["k"].Val() == "v");
        // A second copy over the same slot: the content is replaced again, and this time the key
        // changes from slot to other.
        YamlUtils::DuplicateSerialized(tree.Root()["other"], slot, true);
        CHECK(slot.Key() == "other");
    }
    SECTION("duplicating from an invalid source removes the destination")
    {
        qx::yaml::Tree target;
        target.Root().AppendChild("gone").SetVal("x");
        // A default NodeRef refers to no node, and copying nothing takes the destination out of
        // its parent instead of leaving it empty.
        YamlUtils::DuplicateSerialized(qx::yaml::NodeRef(), target.Root()["gone"], false);
        CHECK_FALSE(target.Root().HasChild("gone"));
    }
    SECTION("Clear removes the node, ClearValue keeps its key")
    {
        TextSerializer other = root.Child(std::string_view("other"));
        // The map {k: v} turns into an empty value under the same key; Clear below then removes
        // the key too.
        other.ClearValue();
        CHECK(tree.Root()["other"].IsVal());
        CHECK(tree.Root()["other"].Val().empty());
        other.Clear();
        CHECK_FALSE(tree.Root().HasChild("other"));
    }
}
} // namespace serialization_tests
