// Text helpers: formatting, byte-wise comparison, case conversion, repetition, splitting.

#include "core/StringUtils.h"

#include "core/Logging.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace
{
// Results of up to this many characters (plus the terminating zero) need no second pass.
constexpr size_t kFormatStackBytes = 64;
// Lengths beyond this are compared as if they were this long.
constexpr size_t kMaxCompareLength = 2147483647;

char ToLowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

char ToUpperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Bytes count as signed, so one of 0x80 or more is negative and sorts before all ASCII: 0xC3 is
// -61, and against 'a' (97) the result is -158. Callers may rely on the sign, not on a fixed -1 or
// 1.
template <bool IgnoreCase>
int CompareBytes(std::string_view a, std::string_view b)
{
    const size_t aLength = std::min(a.size(), kMaxCompareLength);
    const size_t bLength = std::min(b.size(), kMaxCompareLength);
    const size_t shorter = std::min(aLength, bLength);
    for (size_t i = 0; i < shorter; ++i)
    {
        signed char ca = static_cast<signed char>(a[i]);
        signed char cb = static_cast<signed char>(b[i]);
        if constexpr (IgnoreCase)
        {
            // Folding goes to lower case, which decides where the characters between 'Z' and 'a'
            // sort: '_' (95) against 'A' gives 95 - 97 = -2 here, but 95 - 65 = 30 without
            // folding.
            ca = static_cast<signed char>(ToLowerAscii(static_cast<char>(ca)));
            cb = static_cast<signed char>(ToLowerAscii(static_cast<char>(cb)));
        }
        // Equal bytes that are both zero end the comparison with 0, so whatever follows them, and
        // the lengths, no longer count.
        if (ca != cb || ca == 0)
            return ca - cb;
    }
    if (aLength == bLength)
        return 0;
    // One text is a prefix of the other, and the shorter sorts first: "ab" against "abc" gives -1.
    return aLength > bLength ? 1 : -1;
}

// strlen must not be given null, so null becomes the empty view here.
std::string_view ZeroTerminatedView(const char* text)
{
    return text == nullptr ? std::string_view() : std::string_view(text, std::strlen(text));
}

// The whole of text as digits of base (no sign) that fit 64 bits.
bool ParseDigits(std::string_view text, int base, uint64_t& outValue)
{
    if (text.empty() || text.front() == '+' || text.front() == '-')
        return false;
    uint64_t value = 0;
    const char* end = text.data() + text.size();
    // from_chars skips no spaces and knows no base prefix. It stops at the first character that is
    // not a digit, so "12a" leaves ptr short of end, and a value past 64 bits sets error. outValue
    // is written only after both checks pass.
    const auto [ptr, error] = std::from_chars(text.data(), end, value, base);
    if (error != std::errc() || ptr != end)
        return false;
    outValue = value;
    return true;
}
} // namespace

namespace qx::detail
{

// outText is cleared before the arguments are read, so no argument may point into it.
int FormatStringVArg(std::string& outText, const char* format, va_list args)
{
    outText.clear();
    if (format == nullptr)
    {
        LOG_ERROR("FormatString: null format");
        return 0;
    }

    char buffer[kFormatStackBytes];
    va_list firstArgs;
    // vsnprintf uses up the va_list it is given; working on a copy leaves args intact for the
    // second pass.
    va_copy(firstArgs, args);
    const int length = vsnprintf(buffer, sizeof(buffer), format, firstArgs);
    va_end(firstArgs);
    if (length < 0)
    {
        LOG_ERROR("FormatString: cannot format \"%s\"", format);
        return 0;
    }
    // length leaves out the terminating zero: 63 characters and the zero fill the buffer, while a
    // result of 64 was cut and needs the second pass.
    if (static_cast<size_t>(length) < kFormatStackBytes)
    {
        outText.assign(buffer, static_cast<size_t>(length));
        return 1;
    }

    outText.resize(static_cast<size_t>(length));
    va_list secondArgs;
    va_copy(secondArgs, args);
    // The extra byte of the size is for the terminating zero, which lands on the string's own
    // terminator.
    const int written = vsnprintf(outText.data(), static_cast<size_t>(length) + 1, format, secondArgs);
    va_end(secondArgs);
    if (written != length)
    {
        LOG_ERROR("FormatString: cannot format \"%s\"", format);
        outText.clear();
        return 0;
    }
    return 2;
}

} // namespace qx::detail

std::string FormatString(const char* format, ...)
{
    std::string text;
    va_list args;
    va_start(args, format);
    // The pass count can be dropped, because a failure leaves text empty.
    qx::detail::FormatStringVArg(text, format, args);
    va_end(args);
    return text;
}

namespace qx::string_utils
{

// Both strings are cut at their first zero byte, unlike in the view overload: "ab" plus a zero
// byte equals "ab" here, but compares as 1 there.
int Compare(const std::string& a, const std::string& b)
{
    return CompareBytes<false>(ZeroTerminatedView(a.c_str()), ZeroTerminatedView(b.c_str()));
}

int Compare(std::string_view a, std::string_view b)
{
    return CompareBytes<false>(a, b);
}

int Compare(const char* a, const char* b)
{
    return CompareBytes<false>(ZeroTerminatedView(a), ZeroTerminatedView(b));
}

int CompareI(const std::string& a, const std::string& b)
{
    return CompareBytes<true>(ZeroTerminatedView(a.c_str()), ZeroTerminatedView(b.c_str()));
}

int CompareI(std::string_view a, std::string_view b)
{
    return CompareBytes<true>(a, b);
}

int CompareI(const char* a, const char* b)
{
    return CompareBytes<true>(ZeroTerminatedView(a), ZeroTerminatedView(b));
}

bool Equals(std::string_view a, std::string_view b)
{
    return CompareBytes<false>(a, b) == 0;
}

bool EqualsI(std::string_view a, std::string_view b)
{
    return CompareBytes<true>(a, b) == 0;
}

std::string Repeat(char c, int count)
{
    return count > 0 ? std::string(static_cast<size_t>(count), c) : std::string();
}

void ToLowerInplace(std::string& s)
{
    for (char& c : s)
        c = ToLowerAscii(c);
}

void ToUpperInplace(std::string& s)
{
    for (char& c : s)
        c = ToUpperAscii(c);
}

bool IsUtf8(std::string_view text)
{
    for (size_t i = 0; i < text.size();)
    {
        const uint8_t lead = uint8_t(text[i]);
        size_t length = 0;
        uint32_t cp = 0;
        if (lead < 0x80)
        {
            ++i;
            continue;
        }
        // 0x80 to 0xBF only continue a sequence, 0xC0 and 0xC1 could only start overlong forms,
        // and leads above 0xF4 would pass U+10FFFF.
        if (lead >= 0xC2 && lead <= 0xDF)
            length = 2, cp = lead & 0x1Fu;
        else if (lead >= 0xE0 && lead <= 0xEF)
            length = 3, cp = lead & 0x0Fu;
        else if (lead >= 0xF0 && lead <= 0xF4)
            length = 4, cp = lead & 0x07u;
        else
            return false;
        if (i + length > text.size())
            return false;
        for (size_t k = 1; k < length; ++k)
        {
            const uint8_t next = uint8_t(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            cp = cp << 6 | (next & 0x3Fu);
        }
        // Two-byte forms need no check, since lead 0xC2 already gives at least 0x80. Rejected here
        // are, for example, E0 80 80 (overlong), ED A0 80 (surrogate 0xD800) and F4 90 80 80
        // (0x110000).
        if ((length == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += length;
    }
    return true;
}

// The pieces are valid only as long as the characters behind text are.
std::vector<std::string_view> Split(std::string_view text, char delimiter)
{
    std::vector<std::string_view> pieces;
    pieces.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), delimiter)) + 1);
    size_t pieceStart = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == delimiter)
        {
            pieces.push_back(text.substr(pieceStart, i - pieceStart));
            pieceStart = i + 1;
        }
    }
    // The last piece has no delimiter after it: "a," gives "a" and "", and an empty text gives one
    // empty piece.
    pieces.push_back(text.substr(pieceStart));
    return pieces;
}

bool ParseUnsigned(std::string_view text, uint64_t& outValue)
{
    // A bare "0x" is too short for a prefix and fails as decimal at the 'x'. A leading zero alone
    // does not mean octal: "010" is 10.
    if (text.size() > 2 && text[0] == '0')
    {
        const char prefix = text[1];
        int base = 10;
        if (prefix == 'x' || prefix == 'X')
            base = 16;
        else if (prefix == 'o' || prefix == 'O')
            base = 8;
        else if (prefix == 'b' || prefix == 'B')
            base = 2;
        if (base != 10)
        {
            text.remove_prefix(2);
            return ParseDigits(text, base, outValue);
        }
    }
    return ParseDigits(text, 10, outValue);
}

} // namespace qx::string_utils
