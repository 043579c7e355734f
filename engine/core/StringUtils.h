#pragma once
// Small text helpers used all over the engine: printf-style formatting into a new string,
// and the qx::string_utils functions for comparing, case conversion, repetition, splitting
// and reading unsigned numbers. Comparisons work on bytes (signed characters, ASCII case
// folding), never on the current locale.

#include <cstdarg>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

/// printf-style formatting into a new string; empty when the format cannot be applied.
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));

namespace qx::detail
{
/// Formats into outText as FormatString does; returns the number of formatting passes made
/// (1 for results of up to 63 characters, 2 for longer ones, 0 on a format error).
int FormatStringVArg(std::string& outText, const char* format, va_list args);
} // namespace qx::detail

namespace qx::string_utils
{

/// Byte-wise comparison as signed characters: the difference of the first differing bytes,
/// 0 when a zero byte is reached in both, otherwise -1, 0 or 1 by length. Texts are measured
/// with strlen.
int Compare(const std::string& a, const std::string& b);
/// As above over the views' lengths; a null view is the empty text.
int Compare(std::string_view a, std::string_view b);
/// As above for zero-terminated texts; a null pointer is the empty text.
int Compare(const char* a, const char* b);

/// Compare on the ASCII lower-case forms of the bytes.
int CompareI(const std::string& a, const std::string& b);
/// Compare on the ASCII lower-case forms of the bytes.
int CompareI(std::string_view a, std::string_view b);
/// Compare on the ASCII lower-case forms of the bytes.
int CompareI(const char* a, const char* b);

/// True when Compare gives 0.
bool Equals(std::string_view a, std::string_view b);
/// True when CompareI gives 0.
bool EqualsI(std::string_view a, std::string_view b);

/// count copies of c; empty for a count of 0 or less.
std::string Repeat(char c, int count);

/// Replaces every ASCII upper-case letter of s by its lower-case form.
void ToLowerInplace(std::string& s);
/// Replaces every ASCII lower-case letter of s by its upper-case form.
void ToUpperInplace(std::string& s);

/// The pieces of text between delimiters, empty ones included, as views into text: always
/// one more piece than there are delimiters.
std::vector<std::string_view> Split(std::string_view text, char delimiter);

/// True when text is well-formed UTF-8 (no overlong forms, surrogates or code points past
/// U+10FFFF).
bool IsUtf8(std::string_view text);

/// Reads an unsigned number: decimal, or after a 0x, 0o or 0b prefix (either case) in that
/// base. False unless the whole text is digits of that base, without sign, fitting 64 bits.
bool ParseUnsigned(std::string_view text, uint64_t& outValue);
/// As above, and false too when the number does not fit T.
template <class T>
    requires std::is_unsigned_v<T>
bool ParseUnsigned(std::string_view text, T& outValue)
{
    uint64_t value = 0;
    if (!ParseUnsigned(text, value) || value > static_cast<uint64_t>(std::numeric_limits<T>::max()))
        return false;
    outValue = static_cast<T>(value);
    return true;
}

} // namespace qx::string_utils
