/*
 * Checks formatting, comparison, splitting, repetition, case conversion and UTF-8 validation,
 * mostly by running tables of inputs with their exact expected results. Formatting goes through a
 * small variadic wrapper that also exposes how many passes were needed, so the tests cover the
 * cost as well as the text. Comparison runs each row through the pointer, view and string forms,
 * which must agree to the number and not just in sign.
 */
#include <catch2/catch.hpp>

#include "core/Logging.h"
#include "core/StringUtils.h"
#include "TestLogCapture.h"

#include <cstdarg>
#include <string>
#include <string_view>
#include <vector>

using namespace std::string_view_literals;
namespace su = qx::string_utils;

namespace
{
// Declared apart from its definition because GCC does not take the attribute on a definition. The
// 2 and 3 are the positions, counted from 1, of the format and of the first argument checked
// against it.
int FormatPasses(std::string& outText, const char* format, ...) __attribute__((format(printf, 2, 3)));
int FormatPasses(std::string& outText, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int passes = qx::detail::FormatStringVArg(outText, format, args);
    va_end(args);
    return passes;
}
} // namespace

TEST_CASE("FormatString formats once up to 63 characters and twice beyond", "[core]")
{
    // Catch2 runs the case once for each value; 62 to 65 surround the limit of 63 characters.
    const size_t length = GENERATE(0, 1, 15, 62, 63, 64, 65, 200, 100000);
    // The two brackets and the digit 7 take three characters, so length 63 needs 60 of payload.
    // Lengths below 3 have no room for them and use plain 'q's; the test also keeps length - 3
    // from wrapping around.
    const std::string payload(length >= 3 ? length - 3 : 0, 'p');
    const std::string expected = length >= 3 ? "<" + payload + std::to_string(7) + ">" : std::string(length, 'q');

    std::string result;
    const int passes = length >= 3 ? FormatPasses(result, "<%s%d>", payload.c_str(), 7)
                                   : FormatPasses(result, "%s", expected.c_str());
    CAPTURE(length);
    CHECK(result == expected);
    CHECK(passes == (length <= 63 ? 1 : 2));
    if (length >= 3)
        CHECK(FormatString("<%s%d>", payload.c_str(), 7) == expected);
}

TEST_CASE("FormatString gives an empty result and one error line when formatting fails", "[core]")
{
    qxtest::LogCapture log;
    // A wide character with no form in the C locale makes vsnprintf fail.
    const std::string failed = FormatString("value %ls", L"\x100");
    // The old content shows that a failure clears the output and does not leave it as it was.
    std::string out = "stale";
    const int passes = FormatPasses(out, "value %ls", L"\x100");
    const std::string nullFormat = FormatString(nullptr);

    CHECK(failed.empty());
    CHECK(out.empty());
    CHECK(passes == 0);
    CHECK(nullFormat.empty());
    // One line for each of the three failed calls, the null format included.
    CHECK(log.Count(LogLevel::Error) == 3);
}

TEST_CASE("Compare and CompareI follow the signed byte rule in every form", "[core]")
{
    struct Row
    {
        const char* a;
        const char* b;
        // The exact result: the difference of the first bytes that differ, or 1 or -1 when one
        // text is the start of the other. "a" against "c" gives -2, "abc" against "abcd" gives -1.
        int compare;
        // Letters fold to lower case before the subtraction. The "[" row depends on that: 91 - 97
        // is -6, while folding to upper case would give 91 - 65 = 26 and turn the order round.
        int compareI;
    };
    const Row rows[] = {
        {"", "", 0, 0},
        {"abc", "abc", 0, 0},
        {"abc", "abd", -1, -1},
        {"a", "c", -2, -2},
        {"c", "a", 2, 2},
        {"abc", "abcd", -1, -1},
        {"abcd", "abc", 1, 1},
        {"", "a", -1, -1},
        {"Abc", "abc", 'A' - 'a', 0},
        {"HELLO", "hello", 'H' - 'h', 0},
        {"ABC", "abd", 'A' - 'a', -1},
        {"[", "a", '[' - 'a', '[' - 'a'},   // only letters fold
        {"\x80", "a", -128 - 'a', -128 - 'a'}, // bytes are signed
        {"\xC4", "\xE4", -60 - (-28), -60 - (-28)}, // no folding outside ASCII
    };
    for (const Row& row : rows)
    {
        CAPTURE(row.a, row.b);
        CHECK(su::Compare(row.a, row.b) == row.compare);
        CHECK(su::Compare(std::string_view(row.a), std::string_view(row.b)) == row.compare);
        CHECK(su::Compare(std::string(row.a), std::string(row.b)) == row.compare);
        CHECK(su::CompareI(row.a, row.b) == row.compareI);
        CHECK(su::CompareI(std::string_view(row.a), std::string_view(row.b)) == row.compareI);
        CHECK(su::CompareI(std::string(row.a), std::string(row.b)) == row.compareI);
        CHECK(su::Equals(row.a, row.b) == (row.compare == 0));
        CHECK(su::EqualsI(row.a, row.b) == (row.compareI == 0));
    }
}

TEST_CASE("Compare stops at zero bytes and treats null as empty", "[core]")
{
    struct Row
    {
        std::string_view a;
        std::string_view b;
        int compare;
    };
    const Row rows[] = {
        {"a\0x"sv, "a\0y"sv, 0},     // stops at the common zero byte
        {"ab\0"sv, "ab"sv, 1},       // the shorter length is reached first
        {"a\0"sv, "ab"sv, -'b'},     // the zero byte differs from 'b'
        {std::string_view(), "a"sv, -1},
        {std::string_view(), std::string_view(), 0},
    };
    for (const Row& row : rows)
    {
        CAPTURE(row.a, row.b);
        CHECK(su::Compare(row.a, row.b) == row.compare);
        // The expected value is the same as for Compare because the letters in these rows are
        // already lower case.
        CHECK(su::CompareI(row.a, row.b) == row.compare);
    }

    // The string form measures with strlen, so bytes after a zero do not count.
    CHECK(su::Compare(std::string("ab\0", 3), std::string("ab")) == 0);
    // Null ranks as the empty text, so it gives the same -1 as "" against "a" in the table above.
    CHECK(su::Compare(static_cast<const char*>(nullptr), "a") == -1);
    CHECK(su::CompareI("a", static_cast<const char*>(nullptr)) == 1);
    CHECK(su::Compare(static_cast<const char*>(nullptr), static_cast<const char*>(nullptr)) == 0);
}

TEST_CASE("Split keeps every piece, empty ones included, as views into the text", "[core]")
{
    struct Row
    {
        std::string_view text;
        char delimiter;
        std::vector<std::string_view> pieces;
    };
    // A text with n delimiters always gives n + 1 pieces: ",a," has two and gives three, and the
    // empty text gives one empty piece.
    const Row rows[] = {
        {"a,,b", ',', {"a", "", "b"}},
        {",", ',', {"", ""}},
        {"abc", ',', {"abc"}},
        {"", ',', {""}},
        {",a,", ',', {"", "a", ""}},
        {"x/y/z", '/', {"x", "y", "z"}},
    };
    for (const Row& row : rows)
    {
        CAPTURE(row.text);
        const std::vector<std::string_view> pieces = su::Split(row.text, row.delimiter);
        CHECK(pieces == row.pieces);
        for (std::string_view piece : pieces)
        {
            // Equal contents would also pass for copies; the addresses show that the pieces lie
            // inside the text. An empty last piece may begin right at its end, hence <= in the
            // next check.
            CHECK(piece.data() >= row.text.data());
            CHECK(piece.data() + piece.size() <= row.text.data() + row.text.size());
        }
    }
}

TEST_CASE("Repeat and in-place case conversion", "[core]")
{
    CHECK(su::Repeat('x', 3) == "xxx");
    CHECK(su::Repeat('x', 0).empty());
    // A negative count acts as zero and must not turn into a huge unsigned length.
    CHECK(su::Repeat('x', -4).empty());
    // Built from a count because a literal would end at its first zero byte and compare as empty.
    CHECK(su::Repeat('\0', 2) == std::string(2, '\0'));

    // Digits, the underscore, the brackets and the byte outside ASCII must come through both
    // conversions unchanged. The brackets and the underscore lie between the upper and lower case
    // letters, so a range that is too wide would show.
    std::string text = "MiXed-09_\xC4z[]";
    su::ToLowerInplace(text);
    CHECK(text == "mixed-09_\xC4z[]");
    // Works on the text already lowered, so every letter has to change here.
    su::ToUpperInplace(text);
    CHECK(text == "MIXED-09_\xC4Z[]");
}

TEST_CASE("IsUtf8 takes well-formed UTF-8 only", "[core]")
{
    // The rows for U+10FFFF and for the value past it stand on either side of the upper limit, so
    // a bound that is off by one fails one of them.
    const struct
    {
        std::string_view text;
        bool utf8;
    } cases[] = {
        {"", true},
        {"Shoot", true},
        {"\xC3\xA9t\xC3\xA9", true},          // été
        {"\xE2\x82\xAC", true},               // U+20AC
        {"\xF0\x9F\x8E\xAE", true},           // U+1F3AE
        {"\xF4\x8F\xBF\xBF", true},           // U+10FFFF
        {"\xFF" "Shoot", false},              // a byte no sequence starts with
        {"\x80", false},                      // a lone continuation byte
        {"\xC3", false},                      // cut short
        {"\xE2\x82", false},
        {"\xC0\xAF", false},                  // overlong '/'
        {"\xE0\x80\xAF", false},              // overlong, three bytes
        {"\xED\xA0\x80", false},              // a surrogate
        {"\xF4\x90\x80\x80", false},          // past U+10FFFF
        {"a\xC3(b", false},                   // a lead without its continuation
    };
    for (const auto& c : cases)
    {
        INFO(std::string(c.text));
        CHECK(qx::string_utils::IsUtf8(c.text) == c.utf8);
    }
}
