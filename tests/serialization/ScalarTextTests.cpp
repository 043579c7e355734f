/*
 * Pins down the text form of scalars and of a reflected struct: what is written, what is accepted
 * on reading, and what happens to the target when a text is rejected. Written and Read each build
 * a small YAML tree with one child and run a cursor over it, and CheckReads feeds tables of rows
 * through Read. Decimal reading is also compared bit for bit with std::from_chars over fixed and
 * generated texts. The last tests cover whole structs, the error line on stderr and the byte
 * layout of the node handle kept by a cursor.
 */
#include <catch2/catch.hpp>

#include "reflection/GetReflectedType.h"
#include "reflection/Reflection.h"
#include "serialization/SerializationTestSupport.h"
#include "serialization/TextSerializer.h"
#include "serialization/TextSerializerContext.h"

#include <qx/yaml/Yaml.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace serialization_tests
{
struct TsStats
{
    REFLECTED_STRUCT(TsStats)

    int32_t health = 100;
    float speed = 1.0f;
    bool alive = false;
    uint8_t level = 0;
    // A non-empty default makes the empty string sample meaningful: reading it back has to replace
    // "none".
    std::string title = "none";
};

// The tests pass TsStats::TypeOf() to every serializer call themselves.
REFLECT_BEGIN_UNREGISTERED(TsStats)
REFLECT_FIELD(health);
REFLECT_FIELD(speed);
REFLECT_FIELD(alive);
REFLECT_FIELD(level);
REFLECT_FIELD(title);
REFLECT_END()

namespace
{
/// Counts the errors reported through the YAML error callback while it lives.
struct ErrorCounter
{
    int count = 0;
    // The lambda captures nothing and reaches the counter through the user pointer, so the object
    // must stay at this address while it is registered.
    ErrorCounter()
    {
        qx::yaml::SetErrorCallback([](const qx::yaml::ParseError&, void* self) { ++static_cast<ErrorCounter*>(self)->count; },
                                   this);
    }
    // Resets the callback instead of restoring an earlier one, so the lifetimes of two counters
    // must not overlap.
    ~ErrorCounter() { qx::yaml::ResetErrorCallback(); }
    // A copy would reset the callback in its own destructor while the original was still counting.
    ErrorCounter(const ErrorCounter&) = delete;
    ErrorCounter& operator=(const ErrorCounter&) = delete;
};

/// The text a value is written as.
template <class T>
std::string Written(T value)
{
    qx::yaml::Tree tree;
    TextSerializerContext context;
    TextSerializer cursor(&context, tree.Root().AppendChild("v"));
    cursor << value;
    // Copied into a string because the tree that holds the value is destroyed on return.
    return std::string(tree.Root()["v"].Val());
}

template <class T>
struct ReadResult
{
    bool ok = false;
    T value{};
    int errors = 0;
};

/// Reads text into a variable that starts at initial.
template <class T>
ReadResult<T> Read(std::string_view text, T initial)
{
    qx::yaml::Tree tree;
    // The text is set directly as the scalar, without going through the YAML parser, so inputs
    // such as "" or "-0" reach the scalar reader exactly as given.
    tree.Root().AppendChild("v").SetVal(text);
    TextSerializerContext context;
    const TextSerializer cursor(&context, tree.Root()["v"]);
    ReadResult<T> result;
    // Seeding the target lets the caller see whether a failed read left it alone.
    result.value = initial;
    // Created just before the read, so errors from that read alone are counted.
    ErrorCounter errors;
    result.ok = cursor >> result.value;
    result.errors = errors.count;
    return result;
}

template <class T>
struct ReadCase
{
    const char* text;
    bool ok;
    // Ignored when ok is false; those rows carry a filler value.
    T expected;
};

/// Checks every row: a row that parses gives its value with no error; one that does not
/// reports exactly one error and keeps the initial value.
template <class T>
void CheckReads(std::initializer_list<ReadCase<T>> rows, T initial)
{
    for (const ReadCase<T>& row : rows)
    {
        INFO("text '" << row.text << "'");
        const ReadResult<T> result = Read<T>(row.text, initial);
        CHECK(result.ok == row.ok);
        // For example, "abc" read as int32_t with initial -3 must give ok false, value -3 and one
        // error, whatever the row's expected field says. The initial value should differ from the
        // accepted results, or an untouched target could pass for a successful read.
        CHECK(result.value == (row.ok ? row.expected : initial));
        CHECK(result.errors == (row.ok ? 0 : 1));
    }
}

uint32_t Bits(float value)
{
    // Compares representations, because == treats 0.0f and -0.0f as equal and would miss a lost
    // sign.
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}
} // namespace

TEST_CASE("Scalar text: integers are written in decimal, 8-bit ones as numbers", "[serialization]")
{
    // The 8-bit types are character types in C++, so a writer that treated them as such would emit
    // a single character here.
    CHECK(Written(int8_t(-5)) == "-5");
    CHECK(Written(uint8_t(200)) == "200");
    CHECK(Written(int16_t(-32768)) == "-32768");
    CHECK(Written(uint32_t(4000000000u)) == "4000000000");
    CHECK(Written(std::numeric_limits<int64_t>::min()) == "-9223372036854775808");
    CHECK(Written(std::numeric_limits<uint64_t>::max()) == "18446744073709551615");
    CHECK(Written(true) == "true");
    CHECK(Written(false) == "false");
}

TEST_CASE("Scalar text: integer reading takes prefixes, rejects junk and overflow", "[serialization]")
{
    // A sign may come before a prefix, so "-0x10" is -16, but a leading plus is rejected, unlike
    // for floats. "0x" fails because no digit follows, and 2147483648 is one past the largest
    // int32_t, so it is an error rather than a wrapped value.
    CheckReads<int32_t>({{"42", true, 42},
                         {"-17", true, -17},
                         {"0x1F", true, 31},
                         {"0o17", true, 15},
                         {"0b101", true, 5},
                         {"-0x10", true, -16},
                         {"2147483647", true, 2147483647},
                         {"-2147483648", true, std::numeric_limits<int32_t>::min()},
                         {"2147483648", false, 0},
                         {"abc", false, 0},
                         {"", false, 0},
                         {"12abc", false, 0},
                         {"1.5", false, 0},
                         {"0x", false, 0},
                         {"+5", false, 0}},
                        -3);
    // The range is that of the target type: 128 fits an int but must fail here instead of wrapping
    // to -128.
    CheckReads<int8_t>({{"-128", true, -128}, {"127", true, 127}, {"128", false, 0}}, 9);
    // A minus sign is refused for unsigned targets even in "-0", whose value would fit.
    CheckReads<uint32_t>({{"0xFFFFFFFF", true, 0xFFFFFFFFu}, {"-1", false, 0}, {"-0", false, 0}, {"4294967296", false, 0}},
                         7u);
    CheckReads<uint8_t>({{"255", true, 255}, {"256", false, 0}}, 1);
    CheckReads<uint64_t>({{"18446744073709551615", true, std::numeric_limits<uint64_t>::max()},
                          {"0b1111", true, 15},
                          {"18446744073709551616", false, 0}},
                         3u);
}

TEST_CASE("Scalar text: bool reading", "[serialization]")
{
    // The words are accepted in lower case, capitalised or upper case, but not mixed as in "tRUE".
    // Other texts are read as integers, with any non-zero value giving true. The initial value is
    // true, so a rejected row must come back true although its expected field says false.
    CheckReads<bool>({{"0", true, false},
                      {"1", true, true},
                      {"false", true, false},
                      {"true", true, true},
                      {"False", true, false},
                      {"True", true, true},
                      {"FALSE", true, false},
                      {"TRUE", true, true},
                      {"7", true, true},
                      {"-1", true, true},
                      {"0x0", true, false},
                      {"yes", false, false},
                      {"tRUE", false, false},
                      {"", false, false}},
                     true);
}

TEST_CASE("Scalar text: floats are written as the shortest text that reads back exactly", "[serialization]")
{
    // The shortest text depends on the type: the same value widened to double first would need
    // many more digits than "0.1".
    CHECK(Written(0.1f) == "0.1");
    CHECK(Written(1.5f) == "1.5");
    CHECK(Written(0.1) == "0.1");
    // One million and a quarter keeps its quarter (six significant digits would not).
    CHECK(Written(1000000.25f) == "1000000.25");
    CHECK(Written(std::numeric_limits<float>::quiet_NaN()) == ".nan");
    CHECK(Written(std::numeric_limits<float>::infinity()) == ".inf");
    CHECK(Written(-std::numeric_limits<double>::infinity()) == "-.inf");

    // Includes the largest finite float, the last integer below 2^24 and both zeros, which differ
    // only in the sign bit.
    const float samples[] = {1.0f / 3.0f, 123456.789f, 1e-7f, 3.4028235e38f, -2.5e-38f, 16777215.0f, 0.0f, -0.0f};
    for (const float sample : samples)
    {
        const std::string text = Written(sample);
        INFO(text);
        const ReadResult<float> back = Read<float>(text, 99.0f);
        REQUIRE(back.ok);
        CHECK(Bits(back.value) == Bits(sample));
    }
    const double third = 1.0 / 3.0;
    CHECK(Read<double>(Written(third), 0.0).value == third);
}

TEST_CASE("Scalar text: float reading", "[serialization]")
{
    // "1e39" is beyond the largest float, about 3.4e38, and must be an error rather than infinity.
    // "1.5x" fails because the whole text has to be used.
    CheckReads<float>({{"1.5", true, 1.5f},
                       {"-2", true, -2.0f},
                       {"+2", true, 2.0f},
                       {"1e3", true, 1000.0f},
                       {".inf", true, std::numeric_limits<float>::infinity()},
                       {"-.inf", true, -std::numeric_limits<float>::infinity()},
                       {".Inf", true, std::numeric_limits<float>::infinity()},
                       {"abc", false, 0.0f},
                       {"", false, 0.0f},
                       {"1.5x", false, 0.0f},
                       {"1e39", false, 0.0f}},
                      4.0f);
    // Tested outside the table because NaN does not equal itself, so the value check in CheckReads
    // would fail.
    const ReadResult<double> nan = Read<double>(".nan", 1.0);
    CHECK(nan.ok);
    CHECK(std::isnan(nan.value));
}

/// Reads text as from_chars does: the whole text, no range error.
template <class T>
ReadResult<T> ReadByFromChars(std::string_view text)
{
    ReadResult<T> result;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result.value);
    // from_chars stops at the first character it cannot use and still reports success, so the end
    // must be checked too: "1.2.3" stops after "1.2" and counts as not read.
    result.ok = end == text.data() + text.size() && error == std::errc();
    return result;
}

template <class T>
uint64_t AllBits(T value)
{
    // Starts at zero so that the four bytes a float does not fill are the same in both operands.
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof(value));
    return bits;
}

/// Decimal texts of every length up to 21 digits, the point anywhere (or nowhere), leading
/// zeros and a sign, read back bit for bit as from_chars reads them; the short ones go the
/// quick way, the long ones through from_chars.
template <class T>
void CheckDecimalsReadAsFromChars()
{
    // 16777217 is 2^24 + 1 and 9007199254740993 is 2^53 + 1, the first integers that float and
    // double cannot hold, so they test rounding. The last few have a bare point at one end or too
    // many points; there the reader must agree with from_chars on acceptance as well.
    std::vector<std::string> texts = {"0",        "-0",        "0.0",        "-0.0",       "1",
                                      "0.1",      "0.3",       "2.675",      "16777216",   "16777217",
                                      "16777215", "33554433",  "0.0000001",  "1.0000000001", "99999999999",
                                      "007.50",   "123.456e2", "9007199254740993", "9007199254740992",
                                      "0.1234567890123456789", "12345678901234567890", "5.", ".5", "1..2", "1.2.3"};
    // The fixed seed, used with plain remainders instead of a library distribution, gives the same
    // texts on every run and for both value types.
    std::mt19937_64 random(21);
    for (int digits = 1; digits <= 21; ++digits)
        for (int sample = 0; sample < 200; ++sample)
        {
            std::string text;
            for (int i = 0; i < digits; ++i)
                text += static_cast<char>('0' + random() % 10);
            // The point goes in only strictly between two digits. A draw of 0 or of the full
            // length leaves an integer, so a one-digit text never gets a point.
            const size_t point = random() % (text.size() + 1);
            if (point > 0 && point < text.size())
                text.insert(point, ".");
            // The sign is added after the point so that it does not shift the position drawn for
            // it.
            if (random() % 3 == 0)
                text.insert(0, "-");
            texts.push_back(text);
        }
    for (const std::string& text : texts)
    {
        INFO("text '" << text << "'");
        const ReadResult<T> read = Read<T>(text, T(42));
        const ReadResult<T> reference = ReadByFromChars<T>(text);
        REQUIRE(read.ok == reference.ok);
        // After a rejected text the values differ by design: Read keeps its 42 while the reference
        // holds whatever it started with.
        if (reference.ok)
            CHECK(AllBits(read.value) == AllBits(reference.value));
    }
}

TEST_CASE("Scalar text: plain decimals read bit for bit as from_chars reads them", "[serialization]")
{
    SECTION("float") { CheckDecimalsReadAsFromChars<float>(); }
    SECTION("double") { CheckDecimalsReadAsFromChars<double>(); }
}

TEST_CASE("A field whose scalar does not parse prints the error line and keeps its value", "[serialization]")
{
    const fs::path folder = ScratchFolder("unparsed-scalar");
    TsStats stats;
    stats.health = 55;
    // No ErrorCounter is active in this test, so the error takes the default route to stderr,
    // where the capture picks it up.
    StderrCapture capture(folder / "stderr.txt");
    const bool read = TextSerializer::DeserializeFromString(
        TsStats::TypeOf(), &stats, "TsStats:\n  health: abc\n  speed: 2.5\n  alive: TRUE\n  title: hero\n");
    const std::string output = capture.Finish();

    // A bad field does not fail the whole read: the call still returns true, and the fields after
    // health are filled in.
    CHECK(read);
    CHECK(output == "ERROR: could not deserialize value\n");
    CHECK(stats.health == 55);
    CHECK(stats.speed == 2.5f);
    CHECK(stats.alive);
    CHECK(stats.title == "hero");
}

TEST_CASE("Class text form: round trip, missing keys and unknown keys", "[serialization]")
{
    TsStats stats;
    stats.health = -3;
    stats.speed = 0.1f;
    stats.alive = true;
    stats.level = 255;
    // The string "true" sits beside a real bool, so the round trip must keep it as text.
    stats.title = "true";

    const std::string text = TextSerializer::SerializeToString(TsStats::TypeOf(), &stats, nullptr);
    qx::yaml::Tree tree;
    REQUIRE(qx::yaml::Parse(tree, text));
    const qx::yaml::ConstNodeRef node = tree.Root()["TsStats"];
    CHECK(node["speed"].Val() == "0.1");
    CHECK(node["level"].Val() == "255");
    CHECK(node["alive"].Val() == "true");

    TsStats back;
    REQUIRE(TextSerializer::DeserializeFromString(TsStats::TypeOf(), &back, text));
    CHECK(back.health == -3);
    CHECK(back.speed == 0.1f);
    CHECK(back.alive);
    CHECK(back.level == 255);
    CHECK(back.title == "true");

    TsStats partial;
    partial.health = 9;
    // The unknown key "bogus" neither fails the read nor disturbs the other fields, and the absent
    // health keeps its 9.
    REQUIRE(TextSerializer::DeserializeFromString(TsStats::TypeOf(), &partial, "TsStats: {speed: 3, bogus: 1}"));
    CHECK(partial.health == 9);
    CHECK(partial.speed == 3.0f);

    SECTION("strings that look like other scalars or need quoting survive")
    {
        // Written without quotes, these would change meaning in YAML: "a: b" would be a map, "~" a
        // null, "#hash" a comment, and the padded text would lose its spaces.
        const char* const texts[] = {"", "123", "a: b", " padded ", "~", "- item", "multi\nline", "#hash"};
        for (const char* sample : texts)
        {
            TsStats value;
            value.title = sample;
            const std::string written = TextSerializer::SerializeToString(TsStats::TypeOf(), &value, nullptr);
            TsStats read;
            REQUIRE(TextSerializer::DeserializeFromString(TsStats::TypeOf(), &read, written));
            CHECK(read.title == sample);
        }
    }
    SECTION("a string read from a map gives its empty scalar; a string view points into the tree")
    {
        qx::yaml::Tree doc;
        REQUIRE(qx::yaml::Parse(doc, "m: {a: 1}\ns: text\n"));
        TextSerializerContext context;
        std::string fromMap = "keep";
        // Reading a map as a string succeeds and clears the old content, so "keep" must not
        // survive.
        CHECK((TextSerializer(&context, doc.Root()["m"]) >> fromMap));
        CHECK(fromMap.empty());
        std::string_view view;
        CHECK((TextSerializer(&context, doc.Root()["s"]) >> view));
        CHECK(view == "text");
        // Equal addresses show that no copy is made, so such a view is valid only as long as the
        // tree and its text are.
        CHECK(view.data() == doc.Root()["s"].Val().data());
    }
}
} // namespace serialization_tests

TEST_CASE("A cursor's node holder keeps handles as the YAML layer lays them out", "[serialization]")
{
    // The holder copies handles as bytes and makes its empty one from a fixed byte image.
    const RymlNodeRefDummy empty;
    // Serves as the reference for the holder's fixed image. Only its first 12 bytes are compared
    // below, an 8-byte pointer and a 4-byte index, since padding bytes have no dependable content.
    const qx::yaml::NodeRef defaultHandle;
    CHECK(empty.ToNodeRef().GetTree() == nullptr);
    CHECK(empty.ToNodeRef().Id() == qx::yaml::NONE);
    CHECK_FALSE(empty.ToNodeRef().IsValid());
    // The tree pointer and the index; the last four bytes are padding.
    CHECK(std::memcmp(&defaultHandle, empty.dummy, 12) == 0);

    qx::yaml::Tree tree;
    REQUIRE(qx::yaml::Parse(tree, "a: 1\nb: 2\n"));
    // The size_t index picks a child by position, here the entry "b", giving a handle that is
    // neither empty nor the root.
    const qx::yaml::NodeRef second = tree.Root()[size_t(1)];
    const RymlNodeRefDummy held(second);
    CHECK(held.ToNodeRef().GetTree() == &tree);
    CHECK(held.ToNodeRef().Id() == second.Id());
    CHECK(held.ToNodeRef().Key() == "b");
    // A null context is enough here, because the cursor is only asked whether it has a node.
    const TextSerializer cursor(nullptr, second);
    CHECK(cursor.IsDefined());
    CHECK_FALSE(TextSerializer().IsDefined());
}
