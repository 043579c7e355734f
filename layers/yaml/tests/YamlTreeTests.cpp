// Tests of the YAML tree: building, looking up, removing, changing kinds, deep copies within
// and between trees, and the stability of handles and text views.
#include "YamlTestSupport.h"

#include <catch2/catch.hpp>

#include <string>
#include <vector>

using namespace qx::yaml;
using yamltest::Diff;
using yamltest::KeysOf;

namespace
{
// Copies the text of the direct children in order, so the result does not depend on the tree
// afterwards. A child that is a map or a sequence adds an empty string, and a node without
// children gives an empty list.
std::vector<std::string> ValsOf(ConstNodeRef node)
{
    std::vector<std::string> vals;
    for (ConstNodeRef child : node)
        vals.emplace_back(child.Val());
    return vals;
}

// root: {name: Player, stats: {hp: 10, speed: 2.5}, tags: [a, b, c]}
void BuildSample(Tree& tree)
{
    // The finished sample has 9 nodes, which the node counts further down rely on: the root, its
    // three children, two entries under stats and three items under tags.
    NodeRef root = tree.Root();
    root.AppendChild("name").SetVal("Player");
    NodeRef stats = root.AppendChild("stats");
    stats.AppendChild("hp").SetVal("10");
    stats.AppendChild("speed").SetVal("2.5");
    NodeRef tags = root.AppendChild("tags");
    for (const char* tag : {"a", "b", "c"})
        tags.AppendChild().SetVal(tag);
    // A flag that is off unless set, so a copy that carried only kinds and text would show up as
    // different.
    tags.SetFlow(true);
}
} // namespace

TEST_CASE("A new tree holds an empty map and child lookups find what was appended", "[yaml]")
{
    Tree tree;
    REQUIRE(tree.Root().IsMap());
    REQUIRE(tree.Root().NumChildren() == 0);
    // The root counts as a node, so every expected count below starts from 1.
    REQUIRE(tree.NodeCount() == 1);

    NodeRef root = tree.Root();
    // The keys are deliberately out of alphabetical order: a tree that sorted them would fail the
    // order check that follows.
    for (const char* key : {"zeta", "alpha", "mid", "beta"})
        root.AppendChild(key).SetVal(std::string(key) + "-value");

    CHECK(KeysOf(root) == std::vector<std::string>{"zeta", "alpha", "mid", "beta"});
    CHECK(root.NumChildren() == 4);
    CHECK(root["mid"].Val() == "mid-value");
    CHECK(root["mid"].Key() == "mid");
    CHECK(root["mid"].Parent() == root);
    CHECK(root[size_t(3)].Key() == "beta");
    // A bare 0 is also a null pointer constant in C++; here it has to select the child by
    // position, not by key.
    CHECK(root[0].Key() == "zeta");
    CHECK(root.HasChild("alpha"));
    CHECK_FALSE(root.HasChild("gamma"));
    // A proper prefix of "alpha" must not match: keys are compared over their whole length.
    CHECK_FALSE(root.HasChild("alph"));
    CHECK_FALSE(root[size_t(4)].IsValid());

    // Queries on an absent child answer empty instead of failing.
    NodeRef missing = root["gamma"];
    CHECK_FALSE(missing.IsValid());
    CHECK(missing.Val().empty());
    CHECK(missing.Key().empty());
    CHECK(missing.NumChildren() == 0);
    CHECK_FALSE(missing["x"].IsValid());
    CHECK_FALSE(missing.IsMap());
    CHECK_FALSE(missing.AppendChild("x").IsValid());
    CHECK_FALSE(missing.RemoveChild("x"));
    missing.SetVal("ignored");
    // The root and its four children: neither the append nor the SetVal on the missing node
    // created anything.
    CHECK(tree.NodeCount() == 5);

    // A key look-up on a sequence finds nothing, even for an empty key.
    NodeRef seq = root.AppendChild("seq");
    seq.AppendChild().SetVal("item");
    // Items of a sequence have no key, so a look-up that merely compared texts would take the
    // keyless item for a match with "".
    CHECK_FALSE(seq[""].IsValid());
    CHECK(seq[0].Val() == "item");
    CHECK_FALSE(seq[0].HasKey());
}

TEST_CASE("Removing children keeps the order of the others and recycles their nodes", "[yaml]")
{
    Tree tree;
    NodeRef root = tree.Root();
    for (const char* key : {"a", "b", "c", "d", "e"})
    {
        NodeRef child = root.AppendChild(key);
        child.AppendChild("inner").AppendChild().SetVal("deep");
    }
    const size_t full = tree.NodeCount();
    // Each key brings three nodes: the child itself, its "inner" sequence and the one item in it,
    // which makes 16 with the root.
    REQUIRE(full == 1 + 5 * 3);

    // This handle is taken before the removal to show that it turns invalid, rather than naming
    // whatever node later takes the freed place.
    NodeRef c = root["c"];
    CHECK(root.RemoveChild("c"));
    CHECK_FALSE(c.IsValid());
    CHECK(KeysOf(root) == std::vector<std::string>{"a", "b", "d", "e"});
    // The three forms of removal are by key, by position and by handle. With "c" gone, position 0
    // is still "a".
    CHECK(root.RemoveChild(size_t(0)));
    CHECK(root.RemoveChild(root["e"]));
    CHECK(KeysOf(root) == std::vector<std::string>{"b", "d"});
    CHECK(root.NumChildren() == 2);
    // Removing a child frees its whole subtree: three children of three nodes each leave 16 - 9 =
    // 7.
    CHECK(tree.NodeCount() == full - 9);

    CHECK_FALSE(root.RemoveChild("c"));
    CHECK_FALSE(root.RemoveChild(size_t(7)));
    // Only a direct child can be removed through its parent.
    CHECK_FALSE(root.RemoveChild(root["b"]["inner"]));
    CHECK_FALSE(root["b"].RemoveChild(root["d"]));
    // A node of a second tree with the same key and the same position as a child of root: the
    // handle must be matched by identity, including its tree.
    Tree other;
    other.Root().AppendChild("b");
    CHECK_FALSE(root.RemoveChild(other.Root()["b"]));
    CHECK(root.NumChildren() == 2);

    // Freed nodes are reused: the node array does not grow while the count stays below the peak.
    for (int i = 0; i < 9; ++i)
        root.AppendChild("new").SetVal(std::to_string(i));
    // The 7 remaining nodes and 9 new single ones make 16 again. Appending does not look for an
    // existing key, so "new" is there nine times and root has 2 + 9 children.
    CHECK(tree.NodeCount() == full);
    CHECK(root.NumChildren() == 11);
    // The subtree that survived must not have been overwritten when freed nodes were handed out
    // again.
    CHECK(root["b"]["inner"][0].Val() == "deep");

    CHECK(root["d"].Remove());
    // The root has no parent to be taken out of, so its removal is refused and the tree keeps a
    // root.
    CHECK_FALSE(tree.Root().Remove());
    root.ClearChildren();
    CHECK(root.NumChildren() == 0);
    CHECK(root.IsMap());
    CHECK(tree.NodeCount() == 1);
}

TEST_CASE("Appending after a removal at any position puts the new child last", "[yaml]")
{
    // The cases remove the first, a middle and the last of several children, the last of two, and
    // an only child, since each leaves a different first or last child behind for the next append.
    struct Case
    {
        std::vector<std::string> keys;
        std::string removed;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {{"a", "b", "c", "d"}, "a", {"b", "c", "d", "z"}},
        {{"a", "b", "c", "d"}, "b", {"a", "c", "d", "z"}},
        {{"a", "b", "c", "d"}, "d", {"a", "b", "c", "z"}},
        {{"a", "b"}, "b", {"a", "z"}},
        {{"a"}, "a", {"z"}},
    };
    for (const Case& c : cases)
    {
        CAPTURE(c.removed, c.keys.size());
        Tree tree;
        NodeRef root = tree.Root();
        for (const std::string& key : c.keys)
            root.AppendChild(key).SetVal(key);
        REQUIRE(root.RemoveChild(c.removed));
        root.AppendChild("z").SetVal("z");
        CHECK(KeysOf(root) == c.expected);
        CHECK(root.NumChildren() == c.expected.size());
        // The look-up by position has to agree with the order seen when walking the children.
        CHECK(root[c.expected.size() - 1].Key() == "z");
        // Emptied from the back, then from the front, the list takes appends in order again.
        while (root.NumChildren() > 1)
            REQUIRE(root.RemoveChild(root.NumChildren() - 1));
        // One child is left here. For the first case the list goes from b to b, y, then to y once
        // position 0 is removed, and ends as y, x.
        root.AppendChild("y");
        REQUIRE(root.RemoveChild(size_t(0)));
        root.AppendChild("x");
        CHECK(KeysOf(root) == std::vector<std::string>{"y", "x"});
    }

    // The same through clearing a list, removing a node itself and copying over a subtree.
    Tree tree;
    NodeRef list = tree.Root().AppendChild("list");
    for (int i = 0; i < 3; ++i)
        list.AppendChild().SetVal(std::to_string(i));
    // The last item removes itself instead of being removed through its parent; the parent must
    // still learn that its last child changed, or "3" would not land at position 2.
    list[2].Remove();
    list.AppendChild().SetVal("3");
    CHECK(list[2].Val() == "3");
    list.ClearChildren();
    list.AppendChild().SetVal("4");
    CHECK(list.NumChildren() == 1);
    CHECK(list[0].Val() == "4");
    Tree source;
    for (const char* key : {"p", "q"})
        source.Root().AppendChild(key);
    NodeRef copy = tree.Root().AppendChild("copy");
    REQUIRE(copy.CopyFrom(source.Root()));
    // The copied children must leave a correct last child, so that an append goes behind "q".
    copy.AppendChild("r");
    CHECK(KeysOf(copy) == std::vector<std::string>{"p", "q", "r"});
}

TEST_CASE("Children by position stay right while the sequence changes between look-ups", "[yaml]")
{
    Tree tree;
    NodeRef a = tree.Root().AppendChild("a");
    NodeRef b = tree.Root().AppendChild("b");
    // The two sequences grow in turn, so neighbours in one sequence are not nodes created one
    // after the other.
    for (int i = 0; i < 1000; ++i)
    {
        a.AppendChild().SetVal(std::to_string(i));
        b.AppendChild().SetVal("b" + std::to_string(i));
    }
    // Alternating between the sequences would expose a position remembered for one of them being
    // used for the other.
    for (size_t i = 0; i < 1000; ++i)
    {
        REQUIRE(a[i].Val() == std::to_string(i));
        REQUIRE(b[i].Val() == "b" + std::to_string(i));
    }
    // Looks up position 500 right before an earlier item goes, so that a remembered result would
    // be out of date at the next look-up.
    CHECK(a[500].Val() == "500");
    CHECK(a.RemoveChild(size_t(100)));
    // With item 100 gone, position i from 100 on holds the value i + 1: 500 gives "501" and 499
    // gives "500".
    CHECK(a[500].Val() == "501");
    CHECK(a[499].Val() == "500");
    // Takes out "500" through the node itself, so the items behind it move up once more and "501"
    // arrives at 499.
    a[499].Remove();
    CHECK(a[499].Val() == "501");
    // Two of 1000 items are gone: the last valid position is 997, which holds "999".
    CHECK(a[997].Val() == "999");
    CHECK_FALSE(a[998].IsValid());

    CHECK(b[700].Val() == "b700");
    // Going to a map and back drops all 1000 items although the kind ends up the same, so position
    // 700, found just before, must no longer resolve.
    b.SetType(NodeType::Map);
    b.SetType(NodeType::Seq);
    b.AppendChild().SetVal("fresh");
    CHECK(b[0].Val() == "fresh");
    CHECK_FALSE(b[700].IsValid());

    a.ClearChildren();
    a.AppendChild().SetVal("again");
    CHECK(a[0].Val() == "again");
    CHECK(a.NumChildren() == 1);
}

TEST_CASE("Changing a node's kind drops what the new kind cannot hold and keeps the key", "[yaml]")
{
    Tree tree;
    NodeRef node = tree.Root().AppendChild("field", ScalarStyle::Quoted);
    node.SetVal("text", ScalarStyle::Quoted);
    REQUIRE(node.IsVal());
    REQUIRE(node.IsValQuoted());

    // The value and the children belong to the kind and go with it; the key and its quoting belong
    // to the node's place in its parent and stay.
    node.SetType(NodeType::Map);
    CHECK(node.IsMap());
    CHECK(node.Val().empty());
    CHECK(node.Key() == "field");
    CHECK(node.IsKeyQuoted());
    node.AppendChild("x").SetVal("1");

    node.SetType(NodeType::Map); // same kind: children stay
    CHECK(node.NumChildren() == 1);

    // The entry "x" has a key, which an item of a sequence cannot have, so the children are
    // dropped instead of converted.
    node.SetType(NodeType::Seq);
    CHECK(node.IsSeq());
    CHECK(node.NumChildren() == 0);
    node.AppendChild().SetVal("1");
    node.SetFlow(true);
    CHECK(node.IsFlow());

    // SetVal changes the kind as well. Without a style argument the text is plain, so the quoting
    // set at the start must not come back, and the flow flag goes with the sequence.
    node.SetVal("back to text");
    CHECK(node.IsVal());
    CHECK_FALSE(node.IsValQuoted());
    CHECK_FALSE(node.IsFlow());
    CHECK(node.NumChildren() == 0);
    // The root and the field: children dropped by a change of kind are freed, not merely unlinked.
    CHECK(tree.NodeCount() == 2);

    // Appending by key or by position turns the node into a map or a sequence.
    NodeRef scalar = tree.Root().AppendChild("scalar");
    scalar.SetVal("x");
    scalar.AppendChild("k").SetVal("v");
    CHECK(scalar.IsMap());
    CHECK(scalar.Val().empty());
    // An append without a key on a map turns it into a sequence, which drops "k" and leaves the
    // new item alone in it.
    scalar.AppendChild().SetVal("item");
    CHECK(scalar.IsSeq());
    CHECK(ValsOf(scalar) == std::vector<std::string>{"item"});

    // Keys belong to children of maps only.
    CHECK(node.SetKey("renamed"));
    CHECK(tree.Root()["renamed"] == node);
    CHECK_FALSE(node.IsKeyQuoted());
    CHECK_FALSE(scalar[0].SetKey("nope"));
    CHECK_FALSE(tree.Root().SetKey("root"));
}

TEST_CASE("Null scalars are plain empty, ~ or null; quoted ones are strings", "[yaml]")
{
    struct Case
    {
        const char* text;
        ScalarStyle style;
        bool isNull;
    };
    // Letter case matters: null, Null and NULL count, while the mixed nULL does not, and neither
    // does the shortened nul. Quoting turns even an empty text into a string.
    const Case cases[] = {
        {"", ScalarStyle::Plain, true},        {"~", ScalarStyle::Plain, true},     {"null", ScalarStyle::Plain, true},
        {"Null", ScalarStyle::Plain, true},    {"NULL", ScalarStyle::Plain, true},  {"", ScalarStyle::Quoted, false},
        {"~", ScalarStyle::Quoted, false},     {"null", ScalarStyle::Quoted, false}, {"nul", ScalarStyle::Plain, false},
        {"nULL", ScalarStyle::Plain, false},   {"0", ScalarStyle::Plain, false},
    };
    Tree tree;
    for (const Case& c : cases)
    {
        // The key repeats in every round, so the check uses the handle returned by the append; a
        // look-up of "k" could find an earlier node.
        NodeRef node = tree.Root().AppendChild("k");
        node.SetVal(c.text, c.style);
        INFO("text '" << c.text << "' quoted " << int(c.style));
        CHECK(node.IsNull() == c.isNull);
    }
    // A map has an empty Val too, but being null is a property of scalars.
    CHECK_FALSE(tree.Root().IsNull());
}

TEST_CASE("Text views stay valid while the tree grows, and across moves of the tree", "[yaml]")
{
    Tree tree;
    NodeRef first = tree.Root().AppendChild("first");
    std::string source = "the first value";
    first.SetVal(source);
    source.assign(source.size(), 'x'); // the tree holds its own copy
    // Both views are taken before the growth, and are compared again after 20000 more nodes and
    // their texts have been added.
    const std::string_view firstView = first.Val();
    const std::string_view keyView = first.Key();

    const std::string big(100000, 'b'); // larger than any arena block
    // Every thousandth value is the big one, 20 in all. The argument is a temporary that ends with
    // the statement, so the tree has to have copied it by then.
    for (int i = 0; i < 20000; ++i)
        tree.Root().AppendChild("k" + std::to_string(i)).SetVal(i % 1000 == 0 ? big : "value " + std::to_string(i));

    CHECK(firstView == "the first value");
    CHECK(keyView == "first");
    CHECK(tree.Root()["k19999"].Val() == "value 19999");
    CHECK(tree.Root()["k5000"].Val() == big);

    Tree moved(std::move(tree));
    CHECK(firstView == "the first value");
    // Comparing addresses, not just contents, shows that the move handed over the text storage
    // itself; a move that copied the text would leave the earlier views dangling.
    CHECK(moved.Root()["first"].Val().data() == firstView.data());
    CHECK(moved.Root().NumChildren() == 20001);
    // The moved-from tree is a usable empty tree.
    CHECK(tree.Root().IsMap());
    CHECK(tree.Root().NumChildren() == 0);
    tree.Root().AppendChild("again").SetVal("works");
    CHECK(tree.Root()["again"].Val() == "works");

    moved.Clear();
    CHECK(moved.NodeCount() == 1);
    CHECK(moved.Root().IsMap());
    moved.Root().AppendChild("after clear").SetVal("fine");
    CHECK(moved.Root()["after clear"].Val() == "fine");
}

TEST_CASE("Deep copies between trees carry every node, flag and text", "[yaml]")
{
    // Catch2 runs the test body from the top for each section, so every section gets a fresh
    // source, even though the first one moves it away.
    Tree source;
    BuildSample(source);
    // Text that looks like a number, and below an empty value, which is null if plain: losing the
    // quoted flag in a copy would change their meaning.
    source.Root()["name"].SetVal("123", ScalarStyle::Quoted);
    source.Root()["stats"].AppendChild("odd key", ScalarStyle::Quoted).SetVal("");

    SECTION("into a node of another tree, which keeps its key")
    {
        Tree target;
        NodeRef slot = target.Root().AppendChild("copy");
        slot.AppendChild("old").SetVal("replaced");
        REQUIRE(slot.CopyFrom(source.Root()));
        {
            // The source's nodes and texts end with this scope, so a copy that still pointed into
            // them would fail the comparison below.
            Tree discarded = std::move(source); // the copy owns its text
        }
        // Built anew because source has been moved from and is empty by now.
        Tree expected;
        BuildSample(expected);
        expected.Root()["name"].SetVal("123", ScalarStyle::Quoted);
        expected.Root()["stats"].AppendChild("odd key", ScalarStyle::Quoted).SetVal("");
        // The root has no key while slot has "copy", so the keys of the two compared nodes do not
        // count as a difference; the slot's key is checked separately.
        CHECK(Diff(expected.Root(), slot) == "");
        CHECK(slot.Key() == "copy");
        CHECK_FALSE(slot.HasChild("old"));
        // slot stands in for the copied root, so only the target's own root comes on top: 1 + 10.
        CHECK(target.NodeCount() == 1 + expected.NodeCount());
    }

    SECTION("a subtree onto a scalar, and a scalar onto a subtree")
    {
        Tree target;
        NodeRef a = target.Root().AppendChild("a");
        NodeRef b = target.Root().AppendChild("b");
        b.AppendChild().SetVal("gone");
        REQUIRE(a.CopyFrom(source.Root()["tags"]));
        REQUIRE(b.CopyFrom(source.Root()["stats"]["hp"]));
        CHECK(a.IsSeq());
        CHECK(a.IsFlow());
        CHECK(ValsOf(a) == std::vector<std::string>{"a", "b", "c"});
        CHECK(b.IsVal());
        CHECK(b.Val() == "10");
        // The root, a and b, and the three copied items; the "gone" item was freed when the scalar
        // replaced the sequence.
        CHECK(target.NodeCount() == 1 + 2 + 3);
    }

    SECTION("a whole tree by copy construction and assignment")
    {
        Tree copy(source);
        CHECK(Diff(source.Root(), copy.Root()) == "");
        // A write to the copy must not show through in the source, as it would if the two shared
        // nodes.
        copy.Root()["stats"]["hp"].SetVal("99");
        CHECK(source.Root()["stats"]["hp"].Val() == "10");
        Tree assigned;
        assigned.Root().AppendChild("junk");
        assigned = copy;
        CHECK(Diff(copy.Root(), assigned.Root()) == "");
        CHECK(assigned.NodeCount() == copy.NodeCount());
    }

    SECTION("an invalid source changes nothing")
    {
        Tree target;
        NodeRef slot = target.Root().AppendChild("slot");
        slot.SetVal("kept");
        // The source has to be checked before the target is emptied, otherwise the failed copy
        // would already have cost slot its value.
        CHECK_FALSE(slot.CopyFrom(source.Root()["absent"]));
        CHECK_FALSE(NodeRef().CopyFrom(source.Root()));
        CHECK(slot.Val() == "kept");
    }
}

TEST_CASE("Deep copies within one tree work whichever way the nodes are nested", "[yaml]")
{
    Tree tree;
    BuildSample(tree);
    // A separate copy of the starting state, since the sections change the tree that they would
    // otherwise compare with.
    Tree pristine(tree);
    NodeRef root = tree.Root();

    SECTION("onto a sibling")
    {
        NodeRef clone = root.AppendChild("clone");
        REQUIRE(clone.CopyFrom(root["stats"]));
        CHECK(Diff(pristine.Root()["stats"], clone) == "");
        clone["hp"].SetVal("1");
        CHECK(root["stats"]["hp"].Val() == "10");
    }
    SECTION("an ancestor onto one of its descendants")
    {
        // The target lies inside the source. A copy that read the source while writing would meet
        // its own output and never finish; the result must be the root as it was before.
        NodeRef hp = root["stats"]["hp"];
        REQUIRE(hp.CopyFrom(root));
        CHECK(Diff(pristine.Root(), root["stats"]["hp"]) == "");
        // The outer hp is now a copy of the whole root, and the hp inside that copy still has the
        // old value.
        CHECK(root["stats"]["hp"]["stats"]["hp"].Val() == "10");
        CHECK(root["stats"]["hp"].Key() == "hp");
    }
    SECTION("a descendant onto one of its ancestors")
    {
        // The source lies inside the target, so emptying the target first would free the nodes
        // still to be copied.
        NodeRef stats = root["stats"];
        REQUIRE(root.CopyFrom(stats));
        CHECK(Diff(pristine.Root()["stats"], tree.Root()) == "");
        // What remains is the root with hp and speed; name, tags and the old stats node are freed.
        CHECK(tree.NodeCount() == 3);
    }
    SECTION("onto itself")
    {
        // Succeeds and changes nothing; clearing the target before reading would lose the
        // children, because both are the same node.
        REQUIRE(root["stats"].CopyFrom(root["stats"]));
        CHECK(Diff(pristine.Root(), root) == "");
    }
}

namespace
{
// Depth of the single-child chain below node, and its innermost node.
int ChainDepth(ConstNodeRef node, ConstNodeRef& outBottom)
{
    int levels = 0;
    // Ends at a scalar, at a node without children or at a branching, so a tree of the wrong shape
    // gives a smaller depth than expected. A loop, because recursion over 100000 levels could
    // exhaust the stack.
    while (!node.IsVal() && node.NumChildren() == 1)
    {
        node = node.FirstChild();
        ++levels;
    }
    outBottom = node;
    return levels;
}
} // namespace

TEST_CASE("Very deep trees are built, copied, emitted, parsed and freed without recursion", "[yaml]")
{
    struct Case
    {
        int depth;
        bool alternate; // maps and sequences in turn (indented output), else sequences only ("- - - x")
        EmitFormat format;
    };
    // Nested sequences add a fixed few characters per level, but indented levels make the text
    // grow with the square of the depth, so the alternating chains are kept to 1000.
    const Case cases[] = {
        {100000, false, EmitFormat::Yaml},
        {1000, true, EmitFormat::Yaml},
        {1000, true, EmitFormat::Json},
    };
    for (const Case& c : cases)
    {
        INFO("depth " << c.depth << " alternate " << c.alternate << " format " << int(c.format));
        Tree tree;
        // The first append decides the root's kind as well: without a key it turns the initial map
        // into a sequence. In alternating chains even levels are maps and odd ones sequences.
        NodeRef at = tree.Root();
        for (int i = 0; i < c.depth; ++i)
            at = (c.alternate && i % 2 == 0) ? at.AppendChild("k") : at.AppendChild();
        at.SetVal("bottom");

        Tree copy;
        REQUIRE(copy.Root().CopyFrom(tree.Root()));
        CHECK(copy.NodeCount() == tree.NodeCount());

        Tree parsed;
        // The text is written from the copy, so the parsed depth and bottom value check the
        // copying, the emitter and the parser together.
        REQUIRE(Parse(parsed, EmitToString(copy.Root(), c.format)));
        ConstNodeRef bottom;
        CHECK(ChainDepth(parsed.Root(), bottom) == c.depth);
        CHECK(bottom.Val() == "bottom");

        // Frees the copy's chain explicitly; tree and parsed free theirs in their destructors at
        // the end of the round, at the same depth.
        copy.Root().ClearChildren();
        CHECK(copy.NodeCount() == 1);
    }
}
