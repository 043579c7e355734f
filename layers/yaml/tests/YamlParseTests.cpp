// Tests of YAML parsing: scalar styles and their texts, structure and key order, documents,
// aliases, and the errors (every field, and the exact line the default printer writes).
#include "YamlTestSupport.h"

#include <catch2/catch.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace qx::yaml;
using yamltest::CapturedErrors;
using yamltest::KeysOf;

namespace
{
// Byte offset of a 1-based line and column (in characters) of UTF-8 text.
size_t OffsetOf(std::string_view text, size_t line, size_t column)
{
    size_t i = 0;
    // The increment also runs after the line end that finishes the loop, which leaves i on the
    // first byte of the wanted line.
    for (size_t l = 1; l < line && i < text.size(); ++i)
        if (text[i] == '\n')
            ++l;
    for (size_t c = 1; c < column && i < text.size(); ++c)
    {
        ++i;
        // Bytes of the form 10xxxxxx continue a UTF-8 character and do not count as columns.
        // "\xc3\xa9" is therefore one column and two bytes.
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            ++i;
    }
    return i;
}
} // namespace

TEST_CASE("Scalars keep their exact text and whether they were quoted", "[yaml]")
{
    struct Case
    {
        const char* document;
        const char* text;
        // True for everything that is not a plain scalar: block scalars and values tagged !!str
        // count as quoted too.
        bool quoted;
        bool isNull;
    };
    // Pairs such as ~ and '~' or 123 and '123' have the same text, so the quoted flag is all that
    // tells them apart. Plain text is not converted: 0x1F stays as written. Some literals are
    // split in two because a hex escape in C++ takes all hex digits that follow, so "\xb6de" would
    // be read as one escape.
    const Case cases[] = {
        {"v: plain words", "plain words", false, false},
        {"v:", "", false, true},
        {"v: ~", "~", false, true},
        {"v: null", "null", false, true},
        {"v: ''", "", true, false},
        {"v: \"\"", "", true, false},
        {"v: '~'", "~", true, false},
        {"v: 123", "123", false, false},
        {"v: '123'", "123", true, false},
        {"v: !!str 123", "123", true, false},
        {"v: yes", "yes", false, false},
        {"v: 0x1F", "0x1F", false, false},
        {"v: -.inf", "-.inf", false, false},
        {"v: 'it''s'", "it's", true, false},
        {"v: \"tab\\there\\n\\u00e9\\x41\"", "tab\there\n\xc3\xa9" "A", true, false},
        {"v: |\n  line one\n  line two\n", "line one\nline two\n", true, false},
        {"v: |-\n  kept\n   indented\n", "kept\n indented", true, false},
        {"v: >\n  folded\n  text\n", "folded text\n", true, false},
        {"v: a:b # a comment", "a:b", false, false},
        {"v:   spaced out   ", "spaced out", false, false},
        {"v: multi\n  line plain", "multi line plain", false, false},
        {"v: \xc3\xbcnic\xc3\xb6" "de", "\xc3\xbcnic\xc3\xb6" "de", false, false},
    };
    for (const Case& c : cases)
    {
        INFO(c.document);
        Tree tree;
        REQUIRE(Parse(tree, c.document));
        ConstNodeRef v = tree.Root()["v"];
        // A null is still a scalar node and keeps its source text, "~" or "null" or nothing.
        REQUIRE(v.IsVal());
        CHECK(v.Val() == c.text);
        CHECK(v.IsValQuoted() == c.quoted);
        CHECK(v.IsNull() == c.isNull);
        CHECK_FALSE(v.IsKeyQuoted());
    }
}

TEST_CASE("Parsed maps keep document order, nesting and key quoting", "[yaml]")
{
    // The keys are out of alphabetical order, one is empty and one occurs twice, so a tree that
    // sorted or merged keys would fail the list below.
    const char* document = R"(zebra: 1
apple:
  inner: {b: 2, a: 1}
  list:
    - first
    - k: v
      k2: v2
    - [x, y]
'quoted key': q
"": empty key
mango: [1, 2.5, -3]
dup: one
dup: two
nested flow: [{a: 1}, [2]]
empty flow: []
)";
    Tree tree;
    REQUIRE(Parse(tree, document, "order.yaml"));
    ConstNodeRef root = tree.Root();
    CHECK(KeysOf(root) == std::vector<std::string>{"zebra", "apple", "quoted key", "", "mango", "dup", "dup", "nested flow", "empty flow"});
    CHECK(KeysOf(root["apple"]["inner"]) == std::vector<std::string>{"b", "a"});
    CHECK(root["apple"]["list"][0].Val() == "first");
    CHECK(KeysOf(root["apple"]["list"][1]) == std::vector<std::string>{"k", "k2"});
    CHECK(root["apple"]["list"][2][1].Val() == "y");
    CHECK(root["quoted key"].IsKeyQuoted());
    CHECK_FALSE(root["zebra"].IsKeyQuoted());
    // The empty string is a key like others, not a failed look-up.
    CHECK(root[""].Val() == "empty key");
    CHECK(root["dup"].Val() == "one"); // look-ups find the first of duplicate keys
    // Counting from zebra as 0, position 6 is the second "dup", which a look-up by key does not
    // reach.
    CHECK(root[6].Val() == "two");

    // The flow flag marks sequences of scalars written inline, nothing else.
    CHECK(root["mango"].IsFlow());
    CHECK(root["apple"]["list"][2].IsFlow());
    CHECK_FALSE(root["apple"]["list"].IsFlow());
    // Written inline, but its items are a map and a sequence, so it does not get the flag.
    CHECK_FALSE(root["nested flow"].IsFlow());
    CHECK(root["nested flow"][0].IsMap());
    CHECK(root["empty flow"].IsSeq());
    // Brackets alone are not enough either: an empty sequence has no scalar in it and stays
    // unflagged.
    CHECK_FALSE(root["empty flow"].IsFlow());
}

TEST_CASE("Documents: empty input, bare roots, and only the first of several", "[yaml]")
{
    SECTION("no document gives an empty map")
    {
        for (const char* text : {"", "# only a comment\n", "\n\n"})
        {
            Tree tree;
            // Gives the tree old content, so the counts below show that Parse clears it even when
            // there is nothing to read.
            tree.Root().AppendChild("stale").SetVal("x");
            REQUIRE(Parse(tree, text));
            CHECK(tree.Root().IsMap());
            CHECK(tree.Root().NumChildren() == 0);
            CHECK(tree.NodeCount() == 1);
        }
        Tree tree;
        // A default string_view has a null data pointer, unlike the "" in the loop, and must be
        // read as empty input as well.
        REQUIRE(Parse(tree, std::string_view()));
        CHECK(tree.Root().IsMap());
    }
    SECTION("scalar and sequence roots")
    {
        Tree tree;
        REQUIRE(Parse(tree, "just text\n"));
        CHECK(tree.Root().IsVal());
        CHECK(tree.Root().Val() == "just text");
        // The marker opens a document whose content is empty, so the root is a null scalar. Input
        // without a document gives an empty map instead. The same tree is used throughout: each
        // parse replaces the root's kind.
        REQUIRE(Parse(tree, "---\n"));
        CHECK(tree.Root().IsVal());
        CHECK(tree.Root().IsNull());
        REQUIRE(Parse(tree, "- a\n- b\n"));
        CHECK(tree.Root().IsSeq());
        CHECK(tree.Root().NumChildren() == 2);
    }
    SECTION("the first document is read, the rest is not even scanned")
    {
        Tree tree;
        REQUIRE(Parse(tree, "first: 1\n---\nsecond: 2\n"));
        CHECK(KeysOf(tree.Root()) == std::vector<std::string>{"first"});
        CapturedErrors errors;
        // The unclosed bracket after the second marker would be an error if it were scanned.
        // Success and an empty error list show that reading stops at the end of the first
        // document.
        REQUIRE(Parse(tree, "--- \nfirst: 1\n...\n--- [unclosed\n"));
        CHECK(tree.Root()["first"].Val() == "1");
        CHECK(errors.entries.empty());
    }
}

TEST_CASE("Aliases become independent copies of their anchored nodes", "[yaml]")
{
    // Anchors sit on a map, on a key and on a quoted scalar, and an alias serves both as a value
    // and as a key.
    const char* document = R"(base: &b
  x: 1
  list: [1, 2]
copy: *b
&k anchoredKey: value
keyAsValue: *k
? *k
: second
scalar: &s 'quoted'
again: *s
)";
    Tree tree;
    REQUIRE(Parse(tree, document));
    ConstNodeRef root = tree.Root();
    CHECK(yamltest::Diff(root["base"], root["copy"]) == "");
    CHECK(root["copy"]["list"].IsFlow());
    CHECK(root["keyAsValue"].Val() == "anchoredKey");
    // Reached by position because the key occurs twice: a look-up by name would find the entry at
    // position 2, whose value is "value".
    CHECK(root[4].Key() == "anchoredKey");
    CHECK(root[4].Val() == "second");
    CHECK(root["again"].Val() == "quoted");
    // The copy takes the quoting along with the text, so the alias of a quoted scalar does not
    // turn into a plain one.
    CHECK(root["again"].IsValQuoted());

    // Writes to the copy and then reads the original: with shared nodes, both would change.
    tree.Root()["copy"]["x"].SetVal("changed");
    CHECK(root["base"]["x"].Val() == "1");
}

TEST_CASE("Malformed documents report message, file, line, column and byte offset", "[yaml]")
{
    struct Case
    {
        const char* document;
        const char* message;
        // Line and column count from 1, and columns count characters. An error found at the end of
        // the input lies on the line after the last line end, such as 3:1 for "a: 1\nb\n".
        size_t line;
        size_t column;
    };
    // The documents with two-byte characters keep columns and bytes apart. In "\xc3\xa9: *nope\n"
    // the '*' is column 4 at byte offset 4, where plain ASCII text would give offset 3.
    const Case cases[] = {
        {"a: 1\nb\n", "could not find expected ':' while scanning a simple key", 3, 1},
        {"key: [1, 2\nnext: 3\n", "did not find expected ',' or ']' while parsing a flow sequence", 2, 5},
        {"k: \"unterminated\n", "found unexpected end of stream while scanning a quoted scalar", 2, 1},
        {"a:\n\tb: 1\n", "found character that cannot start any token while scanning for the next token", 2, 1},
        {"n\xc3\xa4me: \xc3\xa9t\xc3\xa9\n  bad: indent\n", "mapping values are not allowed in this context", 2, 6},
        {"ok: 1\nbad: \xff\n", "invalid leading UTF-8 octet", 2, 6},
        {"\xc3\xa9: *nope\n", "unknown alias 'nope'", 1, 4},
        {"[a, b]: 1\n", "maps and sequences as keys are not supported", 1, 1},
        {"top:\n  ? {a: 1}\n  : 2\n", "maps and sequences as keys are not supported", 2, 5},
        {"&a [1, *a]\n", "alias refers to a node that contains it", 1, 8},
    };
    for (const Case& c : cases)
    {
        INFO(c.document);
        // Built anew for each document and before the parse, so the count of one below belongs to
        // this document alone.
        CapturedErrors errors;
        Tree tree;
        // Old content must not survive a failed parse either.
        tree.Root().AppendChild("stale").SetVal("x");
        CHECK_FALSE(Parse(tree, c.document, "broken.yaml"));
        // A failed parse leaves a clean empty map, never a partial tree.
        CHECK(tree.Root().IsMap());
        CHECK(tree.NodeCount() == 1);
        // Has to stop the test when it fails, since the next line reads the first entry.
        REQUIRE(errors.entries.size() == 1);
        const auto& error = errors.entries[0];
        CHECK(error.message == c.message);
        CHECK(error.file == "broken.yaml");
        CHECK(error.line == c.line);
        CHECK(error.column == c.column);
        // The expected offset is worked out from the table's line and column, so the three
        // reported numbers must agree with one another.
        CHECK(error.offset == OffsetOf(c.document, c.line, c.column));
    }
}

TEST_CASE("Aliases that would expand into a huge tree are refused", "[yaml]")
{
    // Each level doubles the previous one: 2^30 nodes if expanded.
    std::string document = "l0: &l0 [x, x]\n";
    // Level i holds two aliases of level i - 1, so the text grows by one short line while the
    // expanded size doubles. The refusal has to come during expansion, before memory for the full
    // tree is taken.
    for (int i = 1; i <= 30; ++i)
        document += "l" + std::to_string(i) + ": &l" + std::to_string(i) + " [*l" + std::to_string(i - 1) + ", *l" + std::to_string(i - 1) + "]\n";
    CapturedErrors errors;
    Tree tree;
    CHECK_FALSE(Parse(tree, document, "laughs.yaml"));
    REQUIRE(errors.entries.size() == 1);
    CHECK(errors.entries[0].message == "aliases expand to too many nodes");
    // Level i stands on line i + 1, so the first levels, which are still small, must have been
    // accepted.
    CHECK(errors.entries[0].line > 10);
    CHECK(tree.NodeCount() == 1);
}

TEST_CASE("A malformed config.yaml prints one exact error line on standard error", "[yaml]")
{
    const std::string config = "headless: true\n"
                               "scene: \"d\xc3\xbcsk\"\n"
                               "libraries: [game, editor\n"
                               "enableSettingsSave: false\n";
    // Line 4, column 19: the ':' where libyaml expected ',' or ']'. The bytes before it hold
    // one two-byte character, so the byte offset (73) is one more than libyaml's character index.
    const std::string expected = "config.yaml:4:19: (73B):ERROR: did not find expected ',' or ']' while parsing a flow sequence\n";
    // Confirms the number written by hand above: the first three lines take 15 + 15 + 25 = 55
    // bytes, and the 18 of "enableSettingsSave" lead to 73.
    REQUIRE(OffsetOf(config, 4, 19) == 73);

    namespace fs = std::filesystem;
    const fs::path folder = fs::path(QX_TEST_SCRATCH_DIR) / "yaml";
    fs::create_directories(folder);
    const fs::path capture = folder / "stderr.txt";

    // The line under test comes from the default printer, which an installed callback would
    // replace.
    ResetErrorCallback();
    // Text still in the buffer must go to the real standard error and not into the capture file.
    std::fflush(stderr);
    // Keeps a second descriptor for the real standard error, because the dup2 below closes the one
    // at STDERR_FILENO.
    const int saved = dup(STDERR_FILENO);
    REQUIRE(saved >= 0);
    // Truncation matters because the file stays in the scratch folder after the test, and old text
    // would spoil the exact comparison.
    const int file = open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    REQUIRE(file >= 0);
    dup2(file, STDERR_FILENO);
    close(file);

    Tree tree;
    // The result is stored and checked later. A failing REQUIRE between the two dup2 calls would
    // throw past the restore and leave standard error pointing at the file.
    const bool parsed = Parse(tree, config, "config.yaml");

    // Pushes out what is buffered while the descriptor still leads to the file.
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);

    std::ifstream in(capture);
    std::stringstream written;
    written << in.rdbuf();
    CHECK_FALSE(parsed);
    // Compares the whole file, so a second line or an extra line end would fail as well.
    CHECK(written.str() == expected);
    CHECK(tree.Root().IsMap());
    CHECK(tree.Root().NumChildren() == 0);
}

TEST_CASE("The error printer writes only the parts of the location that are known", "[yaml]")
{
    struct Case
    {
        ParseError error;
        const char* expected;
    };
    // Column and offset are left out when 0. The line is printed after a file name even when it is
    // 0; without a file name it appears if it is known or if an offset follows, as in "0: (9B)".
    // With nothing known, only "ERROR: " and the message remain.
    const Case cases[] = {
        {{"boom", "f.yaml", 3, 7, 42}, "f.yaml:3:7: (42B):ERROR: boom\n"},
        {{"boom", "f.yaml", 0, 0, 0}, "f.yaml:0:ERROR: boom\n"},
        {{"boom", "", 2, 0, 0}, "2:ERROR: boom\n"},
        {{"boom", "", 0, 0, 9}, "0: (9B):ERROR: boom\n"},
        {{"boom", "", 0, 0, 0}, "ERROR: boom\n"},
    };

    namespace fs = std::filesystem;
    const fs::path folder = fs::path(QX_TEST_SCRATCH_DIR) / "yaml";
    fs::create_directories(folder);
    const fs::path capture = folder / "printer.txt";
    for (const Case& c : cases)
    {
        INFO(c.expected);
        // The mode empties the file on opening, so each case reads only its own line.
        FILE* out = std::fopen(capture.c_str(), "w+");
        REQUIRE(out);
        std::fflush(stderr);
        const int saved = dup(STDERR_FILENO);
        dup2(fileno(out), STDERR_FILENO);
        // Called directly, so the result does not depend on which callback is installed.
        PrintErrorToStderr(c.error, nullptr);
        std::fflush(stderr);
        dup2(saved, STDERR_FILENO);
        close(saved);
        // Standard error is already back on its own descriptor here, so closing this stream ends
        // the last use of the file before it is read.
        std::fclose(out);

        std::ifstream in(capture);
        std::stringstream written;
        written << in.rdbuf();
        CHECK(written.str() == c.expected);
    }
}

TEST_CASE("Errors of any caller reach the installed callback", "[yaml]")
{
    CapturedErrors errors;
    ParseError error;
    error.message = "could not deserialize value";
    error.line = 4;
    // An error filled in by hand takes the same way to the callback as the one the parser raises
    // below, and the two arrive in the order in which they were raised.
    ReportError(error);
    Tree tree;
    CHECK_FALSE(Parse(tree, "a: [", "x.yaml"));
    REQUIRE(errors.entries.size() == 2);
    CHECK(errors.entries[0].message == "could not deserialize value");
    CHECK(errors.entries[0].line == 4);
    CHECK(errors.entries[1].file == "x.yaml");
}

TEST_CASE("The alias budget follows the size of the document", "[yaml]")
{
    // Each level holds four of the one before: under 300 bytes that would expand to 4^8
    // (65536) leaves, some 470,000 nodes in all: a small file must not cost that much.
    std::string document = "l0: &l0 [x, x, x, x]\n";
    // With its own node, level 0 makes 5 nodes, level 1 makes 1 + 4 * 5 = 21 and level 2 makes 1 +
    // 4 * 21 = 85, while each level adds just 29 bytes of text.
    for (int i = 1; i <= 8; ++i)
    {
        const std::string previous = "*l" + std::to_string(i - 1);
        document += "l" + std::to_string(i) + ": &l" + std::to_string(i) + " [" + previous + ", " + previous + ", " +
                    previous + ", " + previous + "]\n";
    }
    // The test is about a small file, so its size is pinned: 21 + 8 * 29 = 253 bytes.
    REQUIRE(document.size() < 300);
    CapturedErrors errors;
    Tree tree;
    CHECK_FALSE(Parse(tree, document, "small.yaml"));
    REQUIRE(errors.entries.size() == 1);
    CHECK(errors.entries[0].message == "aliases expand to too many nodes");

    // A document that reuses its anchors within the budget still reads.
    std::string modest = "base: &b {a: 1, b: 2, c: 3}\n";
    // Each line adds a copy of a map with three values, 4 nodes, so the 40 aliases add 160 nodes
    // in all. That is growth in step with the text, not by a factor per level.
    for (int i = 0; i < 40; ++i)
        modest += "k" + std::to_string(i) + ": *b\n";
    Tree read;
    REQUIRE(Parse(read, modest, "modest.yaml"));
    // Looks at the last value of the last copy, which would be missing if expansion stopped early.
    CHECK(read.Root()["k39"]["c"].Val() == "3");
}

TEST_CASE("Parsing can give the line each node starts on", "[yaml]")
{
    Tree tree;
    std::vector<uint32_t> lines;
    const char* text = "# comment\n"
                       "a: 1\n"
                       "list:\n"
                       "  - x\n"
                       "  -\n"
                       "    y: &v 2\n"
                       "flow: [p, q]\n"
                       "copy: *v\n";
    REQUIRE(Parse(tree, text, "f.yaml", &lines));
    // The list is indexed by node id and may be longer than the number of nodes, but not shorter.
    REQUIRE(lines.size() >= tree.NodeCount());
    const ConstNodeRef root = tree.Root();
    const auto line = [&](ConstNodeRef node) { return lines[node.Id()]; };
    CHECK(line(root) == 2);
    CHECK(line(root["a"]) == 2);
    CHECK(line(root["list"]) == 3);
    CHECK(line(root["list"][0]) == 4);
    // A block map starts at its first key, not at its dash.
    CHECK(line(root["list"][1]) == 6);
    CHECK(line(root["list"][1]["y"]) == 6);
    CHECK(line(root["flow"][1]) == 7);
    CHECK(line(root["copy"]) == 8);

    CapturedErrors errors;
    CHECK_FALSE(Parse(tree, "a: [", "f.yaml", &lines));
    // A failed parse resets the list together with the tree: one entry for the empty root, with 0
    // for no line, and nothing left from the parse before.
    CHECK(lines == std::vector<uint32_t>{0});
}

TEST_CASE("A plain scalar spread over several lines is read joined and flagged", "[yaml]")
{
    Tree tree;
    // The second dash is indented deeper than the first, so by the rules of YAML it continues the
    // plain text and starts no new item. The list has one item, "a - b".
    REQUIRE(Parse(tree, "list:\n  - a\n   - b\nquoted: 'c\n  d'\nblock: >\n  e\n  f\nplain: g\n"));
    const ConstNodeRef root = tree.Root();
    CHECK(root["list"][0].Val() == "a - b");
    CHECK(root["list"][0].IsFolded());
    // Quoted and block scalars may span lines too, but the flag is for plain ones.
    CHECK_FALSE(root["quoted"].IsFolded());
    CHECK_FALSE(root["block"].IsFolded());
    CHECK_FALSE(root["plain"].IsFolded());
    // A new value is no longer the folded text.
    tree.Root()["list"][0].SetVal("x");
    CHECK_FALSE(root["list"][0].IsFolded());
}

TEST_CASE("An error place locates the errors that have no place of their own", "[yaml]")
{
    CapturedErrors errors;
    ParseError unplaced;
    unplaced.message = "could not deserialize value";
    {
        // The place holds from here to the end of the block and fills in errors reported
        // meanwhile, adding the name to the message.
        const ErrorPlace outer("settings.yaml", 3, "screenWidth");
        ReportError(unplaced);
        {
            const ErrorPlace inner({}, 0, "headless");
            ReportError(unplaced);
        }
        // An error with a place keeps it.
        Tree tree;
        CHECK_FALSE(Parse(tree, "a: [", "x.yaml"));
        // The inner place has ended with its block, so the outer one applies again.
        ReportError(unplaced);
    }
    // Both places are gone, so this error arrives as it was made, without name or file.
    ReportError(unplaced);
    REQUIRE(errors.entries.size() == 5);
    CHECK(errors.entries[0].message == "could not deserialize value of 'screenWidth'");
    CHECK(errors.entries[0].file == "settings.yaml");
    CHECK(errors.entries[0].line == 3);
    CHECK(errors.entries[1].message == "could not deserialize value of 'headless'");
    CHECK(errors.entries[1].file.empty());
    CHECK(errors.entries[1].line == 0);
    CHECK(errors.entries[2].file == "x.yaml");
    // The parser's error keeps its message too, not only its file, although the outer place was
    // active.
    CHECK(errors.entries[2].message.find("screenWidth") == std::string::npos);
    CHECK(errors.entries[3].message == "could not deserialize value of 'screenWidth'");
    CHECK(errors.entries[4].message == "could not deserialize value");
    CHECK(errors.entries[4].file.empty());
}
