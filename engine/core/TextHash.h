#pragma once
// TextKeyHash: the one hash of text keys in the engine's maps and sets, XXH3 64-bit of the
// text's bytes. It is transparent, so a map keyed by std::string is searched with a
// std::string_view without a copy.

#include "core/AddressHash.h"

#include <xxhash.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qx
{
/// XXH3 64-bit hash of a text's bytes.
struct TextKeyHash
{
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return static_cast<size_t>(XXH3_64bits(text.data(), text.size())); }
};

/// The hash of object ids. Ids that are decimal numbers, as the editor counts them, are hashed
/// so that ids counted one after another take neighbouring buckets, in runs of eight from a
/// mixed start: objects of a file come in runs of such ids, and neighbouring buckets are read
/// from memory together. Any other id is hashed as text.
struct LocalIdHash
{
    using is_transparent = void;
    size_t operator()(std::string_view text) const
    {
        if (!text.empty() && text.size() <= 18)
        {
            uint64_t number = 0;
            bool digits = true;
            for (const char c : text)
            {
                const unsigned digit = static_cast<unsigned char>(c) - unsigned('0');
                if (digit > 9)
                {
                    digits = false;
                    break;
                }
                number = number * 10 + digit;
            }
            if (digits)
                return AddressHash::Mix(number >> 3) + static_cast<size_t>(number & 7);
        }
        return TextKeyHash()(text);
    }
};
} // namespace qx
