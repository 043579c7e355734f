// Tests of the emitter: the fixed YAML layout, quoting rules proved by emit-then-parse round
// trips over a table of texts in every position, generated trees, JSON output, and files.
#include "YamlTestSupport.h"

#include <catch2/catch.hpp>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace qx::yaml;
using yamltest::CapturedErrors;
using yamltest::Diff;

namespace
{
constexpr ScalarStyle P = ScalarStyle::Plain;
constexpr ScalarStyle Q = ScalarStyle::Quoted;

// A scalar text, how it is set, whether it reads back quoted, and whether a flow sequence
// holding it is still written inline.
struct ScalarRow
{
    std::string text;
    ScalarStyle style;
    // True when the text was set quoted, and also when it was set plain but would not read back as
    // the same plain scalar.
    bool quotedAfter;
    // False for texts that stay plain in block style but cannot stand plain between brackets. One
    // such item turns the whole sequence into block style.
    bool flowInline;
};

// The expectations shared by the tests below. A text may appear once per style, because RowOf
// finds rows by that pair and a later duplicate would replace the earlier row.
const std::vector<ScalarRow>& ScalarRows()
{
    // The flags form three groups. Plain texts that need no care are false, true; texts that end
    // up quoted are true, true, since quotes also protect them inside brackets; texts such as
    // "a,b", "a:b" and the empty plain one are false, false. Literals are split after some hex
    // escapes because a following letter such as c or b would be read as another hex digit, and
    // the text with a zero byte gives its length, which would otherwise end at that byte.
    static const std::vector<ScalarRow> rows = {
        {"plain", P, false, true},
        {"hello world", P, false, true},
        {"a b  c", P, false, true},
        {"123", P, false, true},
        {"123", Q, true, true},
        {"-1.5e+06", P, false, true},
        {"0x1F", P, false, true},
        {".nan", P, false, true},
        {"-.inf", P, false, true},
        {"~", P, false, true},
        {"~", Q, true, true},
        {"null", P, false, true},
        {"null", Q, true, true},
        {"true", P, false, true},
        {"yes", Q, true, true},
        {"", P, false, false},
        {"", Q, true, true},
        {" leading", P, true, true},
        {"trailing ", P, true, true},
        {"a: b", P, true, true},
        {"key:", P, true, true},
        {"a:b", P, false, false},
        {"C:\\path\\file", P, false, false},
        {"http://x.y/z?a=b", P, false, false},
        {"a #b", P, true, true},
        {"a#b", P, false, false},
        {"#hash", P, true, true},
        {"a,b", P, false, false},
        {"- x", P, true, true},
        {"-", P, true, true},
        {"--x", P, false, true},
        {"---", P, true, true},
        {"--- x", P, true, true},
        {"...", P, true, true},
        {"x---", P, false, true},
        {"? q", P, true, true},
        {"?", P, true, true},
        {":", P, true, true},
        {": x", P, true, true},
        {"'single'", P, true, true},
        {"quote\"and\\back", P, false, true},
        {"\"dq\"", P, true, true},
        {"[1, 2]", P, true, true},
        {"{a}", P, true, true},
        {"&anchor", P, true, true},
        {"*alias", P, true, true},
        {"!tag", P, true, true},
        {"%dir", P, true, true},
        {"@at", P, true, true},
        {"`tick", P, true, true},
        {"|", P, true, true},
        {">", P, true, true},
        {"<<", P, false, true},
        {"=", P, false, true},
        {"line1\nline2", P, true, true},
        {"ends with newline\n", Q, true, true},
        {"\n", P, true, true},
        {"tab\there", P, true, true},
        {"\r\n", P, true, true},
        {std::string("nul\0byte", 8), P, true, true},
        {"\x01\x1b\x7f", P, true, true},
        {"\xc3\xbcn\xc3\xaf" "c\xc3\xb6" "d\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x98\x80", P, false, true},
        {"\xc2\xa0nbsp", P, false, true},
        {"\xc2\x85nel", P, true, true},
        {"\xc2\x9f" "c1", P, true, true},
        {"\xe2\x80\xa8ls", P, true, true},
        {"ps\xe2\x80\xa9", P, true, true},
        {"\xef\xbb\xbf" "bom", P, true, true},
        {"\xef\xbf\xbe", P, true, true},
        {std::string(3000, 'x'), P, false, true},
        {std::string(1500, 'q'), Q, true, true},
        {std::string(400, '\x01'), P, true, true}, // short, but too long once escaped for a simple key
    };
    // The long rows exceed the 1024 characters YAML allows for a simple key. The 400 control bytes
    // get there through escaping: at four characters each they take 1600.
    return rows;
}

// The text alone does not identify a row: "123", "~", "null" and the empty text are listed both
// plain and quoted, with different expectations.
struct RowKey
{
    std::string text;
    ScalarStyle style;
    bool operator<(const RowKey& other) const { return text != other.text ? text < other.text : style < other.style; }
};

const ScalarRow& RowOf(std::string_view text, ScalarStyle style)
{
    // Built on first use. The pointers stay valid because the table is a static vector that is not
    // changed after it is built.
    static const std::map<RowKey, const ScalarRow*> index = [] {
        std::map<RowKey, const ScalarRow*> map;
        for (const ScalarRow& row : ScalarRows())
            map[{row.text, row.style}] = &row;
        return map;
    }();
    // A text and style pair that is not in the table makes at() throw, so callers must pass a pair
    // that came from a row.
    return *index.at({std::string(text), style});
}

// A key reads back quoted as a value would, except that an empty plain key stays plain.
bool KeyQuotedAfter(const ScalarRow& row)
{
    return row.text.empty() ? row.style == Q : row.quotedAfter;
}

// Makes a text readable in a failure message: at most 60 bytes are shown, and anything outside
// printable ASCII becomes \xNN, so a newline appears as \x0A. Backslashes are not escaped, so the
// result is for reading and not for converting back.
std::string Printable(std::string_view text)
{
    std::string out;
    // Unsigned bytes keep 0x80 and above out of the negative range, so 0xC3 prints as \xC3 and not
    // as a sign-extended number.
    for (unsigned char c : text.substr(0, 60))
    {
        if (c >= 0x20 && c < 0x7F)
            out += char(c);
        else
        {
            char buffer[8];
            std::snprintf(buffer, sizeof(buffer), "\\x%02X", c);
            out += buffer;
        }
    }
    return text.size() > 60 ? out + "..." : out;
}

std::string ReadFile(const std::filesystem::path& path)
{
    // Binary mode keeps line ends as they are on disk, so the result can be compared byte for byte
    // with emitted text. A file that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Small deterministic generator, so a failing tree can be rebuilt from its seed.
struct Rng
{
    uint64_t state;
    uint32_t Next()
    {
        // The multiplication wraps modulo 2^64, which is well defined for unsigned integers and
        // gives the same sequence on each platform.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The low bits of such a generator repeat after short periods, so the upper 31 are used.
        return uint32_t(state >> 33);
    }
    // The range is 0 to n - 1, and n must not be zero.
    uint32_t Below(uint32_t n) { return Next() % n; }
};

// Builds a random subtree under original and, alongside, the tree that parsing its emitted
// text must give.
void Generate(Rng& rng, NodeRef original, NodeRef expected, int depth)
{
    const std::vector<ScalarRow>& rows = ScalarRows();
    // 0 is a scalar, 1 a map, 2 a block sequence and 3 a flow sequence. From depth 4 on the choice
    // is always a scalar, which bounds the recursion. At depth 0 a scalar replaces the root map,
    // so whole documents of one scalar are covered too.
    const uint32_t kind = depth >= 4 ? 0 : rng.Below(4);
    if (kind == 0)
    {
        const ScalarRow& row = rows[rng.Below(uint32_t(rows.size()))];
        original.SetVal(row.text, row.style);
        // The expected tree holds the same text, but with the style it has after a round trip: "
        // leading" is set plain in the original and quoted here.
        expected.SetVal(row.text, row.quotedAfter ? Q : P);
        return;
    }
    // Zero to four children, so empty maps and sequences occur as well.
    const uint32_t count = rng.Below(5);
    if (kind == 1)
    {
        // The type is set explicitly because with a count of zero no AppendChild call would do it.
        original.SetType(NodeType::Map);
        expected.SetType(NodeType::Map);
        for (uint32_t i = 0; i < count; ++i)
        {
            // The same row can be drawn twice, so a map may hold duplicate keys; both trees keep
            // them as separate entries in the same order.
            const ScalarRow& key = rows[rng.Below(uint32_t(rows.size()))];
            Generate(rng, original.AppendChild(key.text, key.style), expected.AppendChild(key.text, KeyQuotedAfter(key) ? Q : P), depth + 1);
        }
        return;
    }
    original.SetType(NodeType::Seq);
    expected.SetType(NodeType::Seq);
    const bool flow = kind == 3;
    // An empty sequence is not expected to read back as flow, even when flow was asked for.
    bool inlineAfter = flow && count > 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        NodeRef o = original.AppendChild();
        NodeRef e = expected.AppendChild();
        // Seven of eight items in a flow sequence are direct scalars, so many sequences can still
        // be written inline. The eighth may nest, which forces block style. For block sequences no
        // number is drawn here.
        if (flow && rng.Below(8) != 0)
        {
            const ScalarRow& row = rows[rng.Below(uint32_t(rows.size()))];
            o.SetVal(row.text, row.style);
            e.SetVal(row.text, row.quotedAfter ? Q : P);
            inlineAfter = inlineAfter && row.flowInline;
        }
        else
        {
            Generate(rng, o, e, depth + 1);
            // A nested item rules out inline output unless it came out as a scalar. Its row is
            // looked up with the style set in the original, because expected already holds the
            // later one: " leading" has a plain row but no quoted one, and at() would throw.
            inlineAfter = inlineAfter && e.IsVal() && RowOf(o.Val(), o.IsValQuoted() ? Q : P).flowInline;
        }
    }
    original.SetFlow(flow);
    // Known only after the last item, since any single item can rule out the inline form.
    expected.SetFlow(inlineAfter);
}
} // namespace

TEST_CASE("The emitter writes one fixed block style that reads back the same", "[yaml]")
{
    Tree tree;
    NodeRef root = tree.Root();
    root.AppendChild("name").SetVal("Player");
    // Without the quotes 123 would read back as a plain scalar, so the quoted style has to survive
    // the round trip.
    root.AppendChild("id").SetVal("123", Q);
    // Given no value at all, this entry is null and is written as a bare key, unlike the empty
    // quoted string after it.
    root.AppendChild("empty");
    root.AppendChild("emptyString").SetVal("", Q);
    root.AppendChild("nothing").SetVal("~");
    NodeRef position = root.AppendChild("position");
    for (const char* v : {"1", "2.5", "-3"})
        position.AppendChild().SetVal(v);
    // The new entry becomes a sequence with its first item, and SetFlow is ignored before that, so
    // it comes after the loop.
    position.SetFlow(true);
    NodeRef stats = root.AppendChild("stats");
    stats.AppendChild("hp").SetVal("10");
    stats.AppendChild("text").SetVal("line one\nline two");
    NodeRef items = root.AppendChild("items");
    items.AppendChild().SetVal("sword");
    // The keyed AppendChild calls turn this item into a map, whose first entry is written on the
    // same line as the dash.
    NodeRef shield = items.AppendChild();
    shield.AppendChild("name").SetVal("shield");
    shield.AppendChild("weight").SetVal("4");
    NodeRef inner = items.AppendChild();
    inner.AppendChild().SetVal("nested");
    inner.AppendChild().SetVal("seq");
    // The next three items look alike in a careless emitter: an empty sequence is written [], an
    // empty map {}, and an item without a value a bare dash.
    items.AppendChild().SetType(NodeType::Seq);
    items.AppendChild().SetType(NodeType::Map);
    items.AppendChild();
    NodeRef pair = items.AppendChild();
    pair.AppendChild().SetVal("x");
    pair.AppendChild().SetVal("y");
    pair.SetFlow(true);
    // Flow is requested, but the item is a map, so the sequence is written in block style and
    // reads back without the flow flag.
    NodeRef noFlow = root.AppendChild("noFlow");
    noFlow.AppendChild().AppendChild("a").SetVal("1");
    noFlow.SetFlow(true);
    // A plain "a,b" inside brackets would read as two items. The emitter keeps the text plain and
    // gives up the inline form for the whole sequence.
    NodeRef commaFlow = root.AppendChild("commaFlow");
    commaFlow.AppendChild().SetVal("a,b");
    commaFlow.AppendChild().SetVal("c");
    commaFlow.SetFlow(true);
    root.AppendChild("emptyMap").SetType(NodeType::Map);
    root.AppendChild("emptySeq").SetType(NodeType::Seq);
    root.AppendChild("key: with colon").SetVal("v");
    // An empty plain key is written with the explicit "?" and ":" lines, which keeps it distinct
    // from a quoted empty key.
    root.AppendChild("").SetVal("empty plain key");
    NodeRef deep = root.AppendChild("deep");
    // The next call in the chain decides each type: list becomes a sequence, its item a map, and k
    // a sequence again.
    deep.AppendChild("list").AppendChild().AppendChild("k").AppendChild().SetVal("leaf");

    const std::string expected = R"(name: Player
id: "123"
empty:
emptyString: ""
nothing: ~
position: [1, 2.5, -3]
stats:
  hp: 10
  text: "line one\nline two"
items:
  - sword
  - name: shield
    weight: 4
  - - nested
    - seq
  - []
  - {}
  -
  - [x, y]
noFlow:
  - a: 1
commaFlow:
  - a,b
  - c
emptyMap: {}
emptySeq: []
"key: with colon": v
?
: empty plain key
deep:
  list:
    - k:
        - leaf
)";
    const std::string text = EmitToString(tree.Root());
    CHECK(text == expected);

    Tree parsed;
    REQUIRE(Parse(parsed, text));
    // Emitting the parsed tree must give the same text, so loading and saving a document leaves it
    // unchanged.
    CHECK(EmitToString(parsed.Root()) == expected);
    // The checks from here on look at the parsed nodes directly, as equal text alone does not show
    // how the parser classified a scalar.
    CHECK(parsed.Root()["id"].IsValQuoted());
    CHECK(parsed.Root()["empty"].IsNull());
    CHECK(parsed.Root()["stats"]["text"].Val() == "line one\nline two");
    CHECK(parsed.Root()["position"].IsFlow());
    CHECK_FALSE(parsed.Root()["noFlow"].IsFlow());
    CHECK(parsed.Root()[""].Val() == "empty plain key");
    CHECK_FALSE(parsed.Root()[""].IsKeyQuoted());

    // Subtrees are written without their own key, and appended to what the string holds.
    std::string buffer = "# header\n";
    Emit(tree.Root()["stats"], buffer);
    CHECK(buffer == "# header\nhp: 10\ntext: \"line one\\nline two\"\n");
    CHECK(EmitToString(tree.Root()["position"]) == "[1, 2.5, -3]\n");
    CHECK(EmitToString(tree.Root()["id"]) == "\"123\"\n");
    // A lone null has no text of its own, so a document marker stands for it. The absent node
    // below is an invalid handle and gives no output at all.
    CHECK(EmitToString(tree.Root()["empty"]) == "---\n");
    CHECK(EmitToString(tree.Root()["emptyMap"]) == "{}\n");
    CHECK(EmitToString(tree.Root()["absent"]).empty());
}

// The same text can need different treatment by position: a comma matters inside brackets but not
// in a block value, and a key has a length limit that a value does not.
TEST_CASE("Every scalar text survives emit and parse as a value, item, key and flow item", "[yaml]")
{
    for (const ScalarRow& row : ScalarRows())
    {
        INFO("text '" << Printable(row.text) << "' set " << (row.style == Q ? "quoted" : "plain"));
        Tree tree;
        NodeRef root = tree.Root();
        root.AppendChild("value").SetVal(row.text, row.style);
        root.AppendChild("item").AppendChild().SetVal(row.text, row.style);
        // The text is the key here, with a fixed value, so a key that ends in the wrong place also
        // spoils the value check.
        root.AppendChild("key").AppendChild(row.text, row.style).SetVal("k");
        NodeRef flow = root.AppendChild("flow");
        flow.AppendChild().SetVal(row.text, row.style);
        // The second item shows where the first one ended. If "a,b" were written plain inside the
        // brackets, index 1 would read back as "b" instead of "x".
        flow.AppendChild().SetVal("x");
        flow.SetFlow(true);

        const std::string text = EmitToString(tree.Root());
        INFO("emitted:\n" << Printable(text));
        Tree parsed;
        REQUIRE(Parse(parsed, text));
        ConstNodeRef back = parsed.Root();

        CHECK(back["value"].Val() == row.text);
        CHECK(back["value"].IsValQuoted() == row.quotedAfter);
        CHECK(back["item"][0].Val() == row.text);
        CHECK(back["item"][0].IsValQuoted() == row.quotedAfter);
        // The entry is fetched by position, so a key that came back altered fails the comparison
        // instead of simply not being found.
        CHECK(back["key"][0].Key() == row.text);
        CHECK(back["key"][0].IsKeyQuoted() == KeyQuotedAfter(row));
        CHECK(back["key"][0].Val() == "k");
        CHECK(back["flow"][0].Val() == row.text);
        CHECK(back["flow"][0].IsValQuoted() == row.quotedAfter);
        // A row with flowInline false must come back as a block sequence, although flow was set on
        // the original.
        CHECK(back["flow"].IsFlow() == row.flowInline);
        CHECK(back["flow"][1].Val() == "x");
    }
}

TEST_CASE("Generated trees read back equal and emit the same text again", "[yaml]")
{
    for (uint64_t seed = 1; seed <= 1000; ++seed)
    {
        INFO("seed " << seed);
        Rng rng{seed};
        Tree original;
        Tree expected;
        // Both roots are filled from one generator in a single pass, so the two trees have the
        // same shape and differ only in the styles a round trip changes.
        Generate(rng, original.Root(), expected.Root(), 0);

        const std::string text = EmitToString(original.Root());
        Tree parsed;
        REQUIRE(Parse(parsed, text));
        // Compared with the expected tree rather than the original, since quoting and flow may
        // legitimately change on the way through text.
        CHECK(Diff(expected.Root(), parsed.Root()) == "");
        // The parsed tree carries the styles the emitter chose, and emitting those must not change
        // them again.
        CHECK(EmitToString(parsed.Root()) == text);

        const std::string json = EmitToString(original.Root(), EmitFormat::Json);
        // Only the syntax of the JSON is checked here, by an independent parser. The texts include
        // zero bytes, control characters and long strings.
        CHECK(nlohmann::json::accept(json));
    }
}

TEST_CASE("JSON output escapes strings and keeps numbers, booleans and null bare", "[yaml]")
{
    Tree tree;
    NodeRef root = tree.Root();
    // Mixes a two-byte UTF-8 character, which is written as it is, with a quote, newline, tab and
    // backslash, which must be escaped.
    root.AppendChild("name").SetVal("Zo\xc3\xab \"quoted\"\n\ttab\\");
    root.AppendChild("count").SetVal("42");
    root.AppendChild("ratio").SetVal("-1.5e3");
    root.AppendChild("mean").SetVal("1.23457e+06");
    // JSON has neither hex numbers nor leading zeros, so this value and the next are written as
    // strings although they look numeric.
    root.AppendChild("hex").SetVal("0x1F");
    root.AppendChild("leadingZero").SetVal("007");
    root.AppendChild("flag").SetVal("true");
    // Unlike true, this stays a string: the bare words in JSON are true, false and null.
    root.AppendChild("yes").SetVal("yes");
    root.AppendChild("nothing").SetVal("~");
    root.AppendChild("empty");
    root.AppendChild("emptyString").SetVal("", Q);
    // The quoted style marks the value as text, so it keeps its quotes even though 7 alone would
    // be a valid number.
    root.AppendChild("quotedNumber").SetVal("7", Q);
    root.AppendChild("nan").SetVal(".nan");
    root.AppendChild("control").SetVal("\x01\x1f");
    root.AppendChild("notUtf8").SetVal("\xff");
    root.AppendChild("key \"with\" quotes\n").SetVal("k");
    NodeRef list = root.AppendChild("list");
    for (const char* v : {"1", "2", "3"})
        list.AppendChild().SetVal(v);
    // The flow flag also decides the JSON layout: this list goes on one line, while the objects
    // list below takes one line per item.
    list.SetFlow(true);
    NodeRef objects = root.AppendChild("objects");
    objects.AppendChild().AppendChild("a").SetVal("1");
    objects.AppendChild().SetType(NodeType::Seq);
    objects.AppendChild().SetType(NodeType::Map);
    root.AppendChild("nested").AppendChild("deep").AppendChild("x").SetVal("y");

    // The raw literal is interrupted for the two UTF-8 bytes, because escapes such as \xc3 are not
    // interpreted inside a raw string.
    const std::string expected = R"({
  "name": "Zo)" "\xc3\xab" R"( \"quoted\"\n\ttab\\",
  "count": 42,
  "ratio": -1.5e3,
  "mean": 1.23457e+06,
  "hex": "0x1F",
  "leadingZero": "007",
  "flag": true,
  "yes": "yes",
  "nothing": null,
  "empty": null,
  "emptyString": "",
  "quotedNumber": "7",
  "nan": ".nan",
  "control": "\u0001\u001F",
  "notUtf8": "\u00FF",
  "key \"with\" quotes\n": "k",
  "list": [1, 2, 3],
  "objects": [
    {
      "a": 1
    },
    [],
    {}
  ],
  "nested": {
    "deep": {
      "x": "y"
    }
  }
}
)";
    const std::string json = EmitToString(tree.Root(), EmitFormat::Json);
    CHECK(json == expected);

    // Parsing with another library shows that the text means what was set, for instance that 42 is
    // a number and the quoted 7 a string.
    const nlohmann::json doc = nlohmann::json::parse(json);
    CHECK(doc["name"] == "Zo\xc3\xab \"quoted\"\n\ttab\\");
    CHECK(doc["count"] == 42);
    CHECK(doc["nothing"].is_null());
    CHECK(doc["quotedNumber"] == "7");
    CHECK(doc["control"] == "\x01\x1f");
    CHECK(doc["objects"][0]["a"] == 1);

    // The one document the benchmark reporter writes when no benchmark ran.
    Tree empty;
    CHECK(EmitToString(empty.Root(), EmitFormat::Json) == "{}\n");
    // A subtree is a complete document of its own, and its own key is left out as in the YAML
    // form.
    CHECK(EmitToString(tree.Root()["list"], EmitFormat::Json) == "[1, 2, 3]\n");
    CHECK(EmitToString(tree.Root()["name"], EmitFormat::Json) == "\"Zo\xc3\xab \\\"quoted\\\"\\n\\ttab\\\\\"\n");
}

TEST_CASE("Bytes that are not UTF-8 still give a document that parses", "[yaml]")
{
    Tree tree;
    // Here 0xFF and 0xFE cannot start a UTF-8 sequence, and the final 0xC3 lacks its second byte.
    // They read back as U+00FF, U+00FE and U+00C3, which take two bytes each in UTF-8, so the text
    // grows.
    tree.Root().AppendChild("bad").SetVal("\xff\xfe ok \xc3");
    tree.Root().AppendChild("\x80key").SetVal("v");
    const std::string text = EmitToString(tree.Root());
    Tree parsed;
    REQUIRE(Parse(parsed, text));
    // YAML holds characters, not bytes: each stray byte reads back as the character of that number.
    CHECK(parsed.Root()["bad"].Val() == "\xc3\xbf\xc3\xbe ok \xc3\x83");
    // Found by position because the key changed: the byte 0x80 became U+0080, stored as C2 80, so
    // a lookup with the original bytes would fail.
    CHECK(parsed.Root()[1].Key() == "\xc2\x80key");
}

TEST_CASE("Emitting to a file writes the text, and a file that cannot be written is reported", "[yaml]")
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(QX_TEST_SCRATCH_DIR) / "yaml";
    // Does nothing when the folder is left from an earlier run, so the test can be repeated in the
    // same scratch directory.
    fs::create_directories(folder);

    Tree tree;
    tree.Root().AppendChild("screenWidth").SetVal("800");
    tree.Root().AppendChild("ClosedWindows").AppendChild().SetVal("Log");

    const fs::path path = folder / "settings.yaml";
    {
        // The old content is longer than the new text, so its tail would show up in the comparison
        // if the file were overwritten in place without being cut. The block closes the stream
        // before the emitter writes.
        std::ofstream old(path);
        old << "a much longer previous content that must not survive the write\n";
    }
    REQUIRE(EmitToFile(tree.Root(), path.string()));
    CHECK(ReadFile(path) == EmitToString(tree.Root()));
    REQUIRE(EmitToFile(tree.Root(), (folder / "settings.json").string(), EmitFormat::Json));
    CHECK(ReadFile(folder / "settings.json") == EmitToString(tree.Root(), EmitFormat::Json));

    CapturedErrors errors;
    // The parent folder does not exist, so opening a file there fails.
    const std::string unwritable = (folder / "no such folder" / "out.yaml").string();
    CHECK_FALSE(EmitToFile(tree.Root(), unwritable));
    // An invalid node is refused as well. It counts as the second reported error, and the check
    // further down makes sure no empty file was created for it.
    CHECK_FALSE(EmitToFile(tree.Root()["absent"], (folder / "absent.yaml").string()));
    REQUIRE(errors.entries.size() == 2);
    CHECK(errors.entries[0].file == unwritable);
    CHECK(errors.entries[0].message == "could not open the file for writing");
    CHECK_FALSE(fs::exists(folder / "absent.yaml"));
    // The text goes to a .tmp file beside the target first; after a successful write that file
    // must be gone.
    CHECK_FALSE(fs::exists(folder / "settings.yaml.tmp"));

    // Catch runs the test case from the top for each section, so both start with the files above
    // written again and the two earlier errors captured.
    SECTION("a write that fails leaves the previous file untouched")
    {
        const fs::path kept = folder / "kept.yaml";
        {
            std::ofstream previous(kept);
            previous << "screenWidth: 640\n";
        }
        // A folder in the way of the file written beside the target makes the write fail.
        fs::create_directories(folder / "kept.yaml.tmp");
        // Drops the errors from the shared part, so the count below covers this one call.
        errors.entries.clear();
        CHECK_FALSE(EmitToFile(tree.Root(), kept.string()));
        CHECK(ReadFile(kept) == "screenWidth: 640\n");
        REQUIRE(errors.entries.size() == 1);
        CHECK(errors.entries[0].message == "could not open the file for writing");
        // Removes the obstacle so that it does not stay behind in the scratch directory.
        fs::remove_all(folder / "kept.yaml.tmp");
    }
    SECTION("a target that cannot be replaced is reported and leaves nothing behind")
    {
        const fs::path folderTarget = folder / "a folder.yaml";
        // A directory that is not empty cannot be replaced by a file. The .tmp file can still be
        // written, so this failure comes at the last step and has its own message.
        fs::create_directories(folderTarget / "inside");
        errors.entries.clear();
        CHECK_FALSE(EmitToFile(tree.Root(), folderTarget.string()));
        REQUIRE(errors.entries.size() == 1);
        CHECK(errors.entries[0].message == "could not replace the file");
        // The folder and its content must survive the failed replacement, and the finished .tmp
        // file must be removed.
        CHECK(fs::is_directory(folderTarget / "inside"));
        CHECK_FALSE(fs::exists(folder / "a folder.yaml.tmp"));
    }
}
