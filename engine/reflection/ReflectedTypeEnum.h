#pragma once
// Type objects of enums. An enum type knows its entries (value and identifier, ascending by
// value), its width in bytes, whether it is a set of bit flags and whether its text form is
// the plain number. Entries come from the explicit list given to REFLECT_ENUM (Reflection.h);
// the text rules (names, "A|B" for flags, numbers for values no entry names) live here so
// that the serializers, the inspector and Lua read and write enums the same way.

#include "reflection/ReflectedTypeBase.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

/// One enumerator: its value widened to 64 bits and its identifier.
struct EnumEntry
{
    uint64_t value = 0;
    std::string_view name;
};

/// The type object of an enum, independent of the enum type.
class ReflectedTypeEnumBase : public ReflectedTypeBase
{
public:
    ReflectedTypeEnumBase(const char* name, size_t size, size_t alignment = alignof(void*));

    /// The value is a set of bit flags.
    virtual bool IsFlags() const { return false; }
    /// The text form is the number.
    virtual bool SerializeAsNumber() const { return false; }
    /// The entries in ascending value order.
    virtual std::span<const EnumEntry> GetEnumEntries() const { return {}; }

    /// Writes value at the serializer's node in the enum's text form.
    bool SerializeBase(TextSerializer& serializer, uint64_t value) const;
    /// Reads a value from the serializer's node; false leaves the caller's value unchanged.
    bool DeserializeBase(const TextSerializer& serializer, uint64_t& value) const;

    /// The names that make up value ("A|B" for flags); false when the value is to be written
    /// as its number instead (SerializeAsNumber, or bits or a value no entry names).
    bool ValueToText(uint64_t value, std::string& outText) const;
    /// Reads a number, an entry name or (for flags) names joined by "|"; false when a
    /// non-flag text names no entry, with the warning "unknown enum value".
    bool ValueFromText(std::string_view text, uint64_t& outValue) const;

    /// The value at value, read at the enum's width (0 for an unknown width).
    uint64_t CastToU64(const void* value) const;
    /// Stores the low bytes of v at value at the enum's width (nothing for an unknown width).
    void CastFromU64(void* value, uint64_t v) const;
};

namespace qx::reflection
{
/// An enumerator widened to 64 bits without sign extension.
template <class E>
constexpr uint64_t EnumToU64(E value)
{
    using Unsigned = std::make_unsigned_t<std::underlying_type_t<E>>;
    return static_cast<uint64_t>(static_cast<Unsigned>(value));
}

/// The entries of a registration list in ascending value order (equal values keep their
/// listed order).
std::vector<EnumEntry> SortEnumEntries(std::vector<EnumEntry> entries);
} // namespace qx::reflection

/// The type object of enum E, with its two switches.
template <class E, bool flagsEnum, bool numberEnum>
class ReflectedTypeEnum final : public ReflectedTypeEnumBase
{
    static_assert(std::is_enum_v<E>);

public:
    using EntriesFunction = std::span<const EnumEntry> (*)();

    ReflectedTypeEnum(const char* name, EntriesFunction entries)
        : ReflectedTypeEnumBase(name, sizeof(E), alignof(E))
        , m_entries(entries)
    {
    }

    void Construct(void*) const override {}
    void CopyAssign(void* dst, const void* src) const override { *static_cast<E*>(dst) = *static_cast<const E*>(src); }
    bool Serialize(TextSerializer& serializer, const void* value) const override
    {
        return SerializeBase(serializer, CastToU64(value));
    }
    bool Deserialize(const TextSerializer& serializer, void* value) const override
    {
        uint64_t read = 0;
        if (!DeserializeBase(serializer, read))
            return false;
        CastFromU64(value, read);
        return true;
    }
    bool IsFlags() const override { return flagsEnum; }
    bool SerializeAsNumber() const override { return numberEnum; }
    std::span<const EnumEntry> GetEnumEntries() const override { return m_entries(); }

private:
    EntriesFunction m_entries;
};
