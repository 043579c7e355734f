#pragma once
// TextKeyHash: the one hash of text keys in the engine's maps and sets, XXH3 64-bit of the
// text's bytes. It is transparent, so a map keyed by std::string is searched with a
// std::string_view without a copy.

#include <xxhash.h>

#include <cstddef>
#include <string_view>

namespace qx
{
/// XXH3 64-bit hash of a text's bytes.
struct TextKeyHash
{
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return static_cast<size_t>(XXH3_64bits(text.data(), text.size())); }
};
} // namespace qx
