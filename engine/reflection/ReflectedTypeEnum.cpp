// The enum type object: the text rules for names, flag sets and numbers, and the access to
// a value of any width as a 64-bit number.

#include "reflection/ReflectedTypeEnum.h"

#include "core/Logging.h"
#include "core/StringUtils.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace
{
bool IsSubsetOf(uint64_t bits, uint64_t of)
{
    return (bits & ~of) == 0;
}
} // namespace

ReflectedTypeEnumBase::ReflectedTypeEnumBase(const char* name, size_t size, size_t alignment)
    : ReflectedTypeBase(name, size, true, alignment)
{
    SetFlag(isEnum);
}

bool ReflectedTypeEnumBase::ValueToText(uint64_t value, std::string& outText) const
{
    outText.clear();
    if (SerializeAsNumber())
        return false;
    const std::span<const EnumEntry> entries = GetEnumEntries();
    if (!IsFlags())
    {
        for (const EnumEntry& entry : entries)
            if (entry.value == value)
            {
                outText.assign(entry.name);
                return true;
            }
        return false;
    }

    // Decompose into entry names, preferring entries that combine more bits.
    uint64_t remaining = value;
    bool done = false;
    while (!done)
    {
        int best = -1;
        for (const EnumEntry& entry : entries)
            if (IsSubsetOf(entry.value, remaining))
                best = std::max(best, std::popcount(entry.value));
        if (best < 0 || (best == 0 && !outText.empty()))
            break;
        bool tookAny = false;
        for (const EnumEntry& entry : entries)
        {
            if (!IsSubsetOf(entry.value, remaining) || std::popcount(entry.value) != best)
                continue;
            tookAny = true;
            remaining &= ~entry.value;
            if (!outText.empty())
                outText += '|';
            outText.append(entry.name);
            if (remaining == 0)
            {
                done = true;
                break;
            }
        }
        if (!tookAny)
            break;
    }
    if (remaining == 0 && !outText.empty())
        return true;
    outText.clear();
    return false;
}

bool ReflectedTypeEnumBase::ValueFromText(std::string_view text, uint64_t& outValue) const
{
    uint64_t number = 0;
    if (qx::string_utils::ParseUnsigned(text, number))
    {
        outValue = number;
        return true;
    }
    const std::span<const EnumEntry> entries = GetEnumEntries();
    if (IsFlags())
    {
        uint64_t result = 0;
        size_t start = 0;
        while (true)
        {
            const size_t bar = text.find('|', start);
            const bool last = bar == std::string_view::npos;
            const std::string_view piece = text.substr(start, last ? std::string_view::npos : bar - start);
            if (piece.empty())
            {
                if (!last)
                    LOG_WARNING("empty enum value");
            }
            else
            {
                bool matched = false;
                for (const EnumEntry& entry : entries)
                    if (entry.name == piece)
                    {
                        result |= entry.value;
                        matched = true;
                        break;
                    }
                if (!matched)
                    LOG_WARNING("unknown enum value");
            }
            if (last)
                break;
            start = bar + 1;
        }
        outValue = result;
        return true;
    }
    for (const EnumEntry& entry : entries)
        if (entry.name == text)
        {
            outValue = entry.value;
            return true;
        }
    LOG_WARNING("unknown enum value");
    return false;
}

uint64_t ReflectedTypeEnumBase::CastToU64(const void* value) const
{
    switch (m_size)
    {
    case 1: {
        uint8_t v;
        std::memcpy(&v, value, 1);
        return v;
    }
    case 2: {
        uint16_t v;
        std::memcpy(&v, value, 2);
        return v;
    }
    case 4: {
        uint32_t v;
        std::memcpy(&v, value, 4);
        return v;
    }
    case 8: {
        uint64_t v;
        std::memcpy(&v, value, 8);
        return v;
    }
    default:
        return 0;
    }
}

void ReflectedTypeEnumBase::CastFromU64(void* value, uint64_t v) const
{
    switch (m_size)
    {
    case 1: {
        const uint8_t narrow = static_cast<uint8_t>(v);
        std::memcpy(value, &narrow, 1);
        break;
    }
    case 2: {
        const uint16_t narrow = static_cast<uint16_t>(v);
        std::memcpy(value, &narrow, 2);
        break;
    }
    case 4: {
        const uint32_t narrow = static_cast<uint32_t>(v);
        std::memcpy(value, &narrow, 4);
        break;
    }
    case 8:
        std::memcpy(value, &v, 8);
        break;
    default:
        break;
    }
}

namespace qx::reflection
{
std::vector<EnumEntry> SortEnumEntries(std::vector<EnumEntry> entries)
{
    std::stable_sort(entries.begin(), entries.end(),
                     [](const EnumEntry& a, const EnumEntry& b) { return a.value < b.value; });
    return entries;
}
} // namespace qx::reflection
