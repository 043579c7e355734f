/*
 * Checks how reflected enums describe themselves and how their values pass between memory, a
 * 64-bit integer and text. The enums at the top each add one variation: a zero entry or none, a
 * combined flag, a negative value, gaps between values, or all 64 bits in use. The cases then read
 * type descriptions, cast at the enum's own width, print values with ValueToText and parse them
 * with ValueFromText. The last case joins the two text directions and requires each value to come
 * back unchanged.
 */
#include <catch2/catch.hpp>

#include "reflection/Reflection.h"
#include "TestLogCapture.h"

#include <cstdint>
#include <string>

namespace reflection_tests
{
enum class RtColor : int32_t
{
    Red = 0,
    Green = 1,
    Blue = 2,
};
// Listed out of order on purpose: entries come out ascending by value.
REFLECT_ENUM(RtColor, "RtColor", Blue, Red, Green)

enum class RtToggle : uint32_t
{
    Off = 0,
    On = 1,
};
// A plain enum, used for the parsing rows where text that names no entry has to be refused.
REFLECT_ENUM(RtToggle, "RtToggle", Off, On)

enum class RtFlags : uint32_t
{
    None = 0,
    A = 1,
    B = 2,
    C = 4,
};
// Has an entry for zero, so a value with no bits set prints as "None".
REFLECT_FLAGS_ENUM(RtFlags, "RtFlags", None, A, B, C)

enum class RtBits : uint32_t
{
    A = 1,
    B = 2,
};
// Has no entry for zero, so an empty set has no name; compare the rows for value 0 below.
REFLECT_FLAGS_ENUM(RtBits, "RtBits", A, B)

enum class RtCombo : uint32_t
{
    A = 1,
    B = 2,
    AB = 3,
    C = 4,
};
// AB covers the bits of A and B together, which lets the cases check that a combined entry is
// preferred to its parts.
REFLECT_FLAGS_ENUM(RtCombo, "RtCombo", A, B, AB, C)

enum class RtSigned : int8_t
{
    Neg = -1,
    Zero = 0,
};
REFLECT_ENUM(RtSigned, "RtSigned", Neg, Zero)

// Nested enums named like the game object's layer, flags and layer mask.
struct RtGameObject
{
    struct Flags
    {
        enum Enum : uint8_t
        {
            None = 0,
            Active = 1,
            Static = 2,
        };
    };
    // The values are positions with gaps, not bits: 1 is Player minus nothing, but 2 to 62 have no
    // entry.
    struct Layer
    {
        enum Enum : uint8_t
        {
            Default = 0,
            Player = 1,
            Enemy = 63,
        };
    };
    struct LayerMask
    {
        enum Enum : uint64_t
        {
        // The ull suffix is needed: shifting a 32-bit 1 by 32 or more places is undefined, and L63
        // needs the top bit of an unsigned 64-bit value.
        L0 = 1ull << 0,
        L1 = 1ull << 1,
        L2 = 1ull << 2,
        L3 = 1ull << 3,
        L4 = 1ull << 4,
        L5 = 1ull << 5,
        L6 = 1ull << 6,
        L7 = 1ull << 7,
        L8 = 1ull << 8,
        L9 = 1ull << 9,
        L10 = 1ull << 10,
        L11 = 1ull << 11,
        L12 = 1ull << 12,
        L13 = 1ull << 13,
        L14 = 1ull << 14,
        L15 = 1ull << 15,
        L16 = 1ull << 16,
        L17 = 1ull << 17,
        L18 = 1ull << 18,
        L19 = 1ull << 19,
        L20 = 1ull << 20,
        L21 = 1ull << 21,
        L22 = 1ull << 22,
        L23 = 1ull << 23,
        L24 = 1ull << 24,
        L25 = 1ull << 25,
        L26 = 1ull << 26,
        L27 = 1ull << 27,
        L28 = 1ull << 28,
        L29 = 1ull << 29,
        L30 = 1ull << 30,
        L31 = 1ull << 31,
        L32 = 1ull << 32,
        L33 = 1ull << 33,
        L34 = 1ull << 34,
        L35 = 1ull << 35,
        L36 = 1ull << 36,
        L37 = 1ull << 37,
        L38 = 1ull << 38,
        L39 = 1ull << 39,
        L40 = 1ull << 40,
        L41 = 1ull << 41,
        L42 = 1ull << 42,
        L43 = 1ull << 43,
        L44 = 1ull << 44,
        L45 = 1ull << 45,
        L46 = 1ull << 46,
        L47 = 1ull << 47,
        L48 = 1ull << 48,
        L49 = 1ull << 49,
        L50 = 1ull << 50,
        L51 = 1ull << 51,
        L52 = 1ull << 52,
        L53 = 1ull << 53,
        L54 = 1ull << 54,
        L55 = 1ull << 55,
        L56 = 1ull << 56,
        L57 = 1ull << 57,
        L58 = 1ull << 58,
        L59 = 1ull << 59,
        L60 = 1ull << 60,
        L61 = 1ull << 61,
        L62 = 1ull << 62,
        L63 = 1ull << 63,
        };
    };
};
// In the REFLECT_ENUM_EX line the first switch is for flags and the second for serializing as a
// number; the Layer row of the first case expects false and true for them.
REFLECT_FLAGS_ENUM(RtGameObject::Flags::Enum, "RtGameObject::Flags::Enum", None, Active, Static)
REFLECT_ENUM_EX(RtGameObject::Layer::Enum, "RtGameObject::Layer::Enum", false, true, Default, Player, Enemy)
REFLECT_FLAGS_ENUM(RtGameObject::LayerMask::Enum, "RtGameObject::LayerMask::Enum", L0, L1, L2, L3, L4, L5, L6, L7, L8, L9, L10, L11, L12, L13, L14, L15, L16, L17, L18, L19, L20, L21, L22, L23, L24, L25, L26, L27, L28, L29, L30, L31, L32, L33, L34, L35, L36, L37, L38, L39, L40, L41, L42, L43, L44, L45, L46, L47, L48, L49, L50, L51, L52, L53, L54, L55, L56, L57, L58, L59, L60, L61, L62, L63)

ReflectedTypeEnumBase* EnumType(ReflectedTypeBase* type)
{
    // Guards the cast below: a type that is not an enum ends the case here instead of being used
    // as the wrong class.
    REQUIRE(type->IsEnum());
    return static_cast<ReflectedTypeEnumBase*>(type);
}

// The "#" marks a value for which ValueToText returned false, so a row can tell a missing name
// from a text the type really produced.
std::string Text(ReflectedTypeEnumBase* type, uint64_t value)
{
    std::string text;
    return type->ValueToText(value, text) ? text : "#" + std::to_string(value);
}
} // namespace reflection_tests

using namespace reflection_tests;

TEST_CASE("Enum types carry their name, width, switches and ascending entries", "[reflection]")
{
    struct Row
    {
        ReflectedTypeBase* type;
        const char* name;
        // In bytes, and equal to the size of the underlying type: 1 for int8_t and uint8_t, 4 for
        // the 32-bit enums, 8 for uint64_t.
        size_t width;
        bool flags;
        bool number;
        size_t entries;
    };
    const Row rows[] = {
        {GetReflectedType<RtColor>(), "RtColor", 4, false, false, 3},
        {GetReflectedType<RtFlags>(), "RtFlags", 4, true, false, 4},
        {GetReflectedType<RtSigned>(), "RtSigned", 1, false, false, 2},
        {GetReflectedType<RtGameObject::Flags::Enum>(), "RtGameObject::Flags::Enum", 1, true, false, 3},
        {GetReflectedType<RtGameObject::Layer::Enum>(), "RtGameObject::Layer::Enum", 1, false, true, 3},
        {GetReflectedType<RtGameObject::LayerMask::Enum>(), "RtGameObject::LayerMask::Enum", 8, true, false, 64},
    };
    for (const Row& row : rows)
    {
        INFO(row.name);
        ReflectedTypeEnumBase* type = EnumType(row.type);
        CHECK(std::string(type->GetName()) == row.name);
        CHECK(type->SizeOf() == row.width);
        CHECK(type->IsFlags() == row.flags);
        CHECK(type->SerializeAsNumber() == row.number);
        CHECK(type->IsTriviallyDestructable());
        REQUIRE(type->GetEnumEntries().size() == row.entries);
        // Strictly less, so equal values fail too. The comparison is unsigned: for RtSigned it
        // reads 0 < 0xFF.
        for (size_t i = 1; i < row.entries; ++i)
            CHECK(type->GetEnumEntries()[i - 1].value < type->GetEnumEntries()[i].value);
    }

    auto colors = EnumType(GetReflectedType<RtColor>())->GetEnumEntries();
    CHECK(colors[0].name == "Red");
    CHECK(colors[1].name == "Green");
    CHECK(colors[2].name == "Blue");
    CHECK(colors[2].value == 2);
    // Negative values are widened without sign extension.
    auto signedEntries = EnumType(GetReflectedType<RtSigned>())->GetEnumEntries();
    CHECK(signedEntries[0].name == "Zero");
    // The int8_t value -1 becomes 255 and not UINT64_MAX, which is why Neg sorts after Zero
    // although it is the smaller number in the enum.
    CHECK(signedEntries[1].value == 0xFF);
    auto mask = EnumType(GetReflectedType<RtGameObject::LayerMask::Enum>())->GetEnumEntries();
    CHECK(mask[63].name == "L63");
    CHECK(mask[63].value == (1ull << 63));
    // Repeated calls give the same type object, so types can be compared by address.
    CHECK(GetReflectedType<RtColor>() == GetReflectedType<RtColor>());
}

TEST_CASE("Enum values are read and stored at the enum's width", "[reflection]")
{
    ReflectedTypeEnumBase* mask = EnumType(GetReflectedType<RtGameObject::LayerMask::Enum>());
    uint64_t maskValue = 0;
    // Sets the highest and the lowest bit, so a path that went through 32 bits would return 1 and
    // fail.
    mask->CastFromU64(&maskValue, 0x8000000000000001ull);
    CHECK(maskValue == 0x8000000000000001ull);
    CHECK(mask->CastToU64(&maskValue) == 0x8000000000000001ull);

    ReflectedTypeEnumBase* layer = EnumType(GetReflectedType<RtGameObject::Layer::Enum>());
    // The second byte is a guard. Storing 0x1234 in a one-byte enum keeps the low byte 0x34, and a
    // wider write would overwrite 0xAB.
    uint8_t bytes[2] = {0, 0xAB};
    layer->CastFromU64(bytes, 0x1234);
    CHECK(bytes[0] == 0x34);
    CHECK(bytes[1] == 0xAB);
    CHECK(layer->CastToU64(bytes) == 0x34);

    ReflectedTypeEnumBase* signedType = EnumType(GetReflectedType<RtSigned>());
    RtSigned negative = RtSigned::Neg;
    CHECK(signedType->CastToU64(&negative) == 0xFF);

    RtColor color = RtColor::Red;
    const RtColor blue = RtColor::Blue;
    // The destination comes first and the source second.
    GetReflectedType<RtColor>()->CopyAssign(&color, &blue);
    CHECK(color == RtColor::Blue);
}

TEST_CASE("Enum values turn into names, flag sets or numbers", "[reflection]")
{
    ReflectedTypeEnumBase* flags = EnumType(GetReflectedType<RtFlags>());
    ReflectedTypeEnumBase* bits = EnumType(GetReflectedType<RtBits>());
    ReflectedTypeEnumBase* combo = EnumType(GetReflectedType<RtCombo>());
    ReflectedTypeEnumBase* color = EnumType(GetReflectedType<RtColor>());
    ReflectedTypeEnumBase* layer = EnumType(GetReflectedType<RtGameObject::Layer::Enum>());
    ReflectedTypeEnumBase* mask = EnumType(GetReflectedType<RtGameObject::LayerMask::Enum>());
    struct Row
    {
        ReflectedTypeEnumBase* type;
        uint64_t value;
        const char* text;
    };
    // Flags are named only if entries cover every bit: 9 is 8 + 1, and with nothing for 8 the
    // whole value has no name instead of becoming "A". For RtCombo, 7 gives "AB|C" because AB
    // takes both low bits, while 5 gives "A|C" because AB does not fit in it. Names come out in
    // ascending order of value, as "L0|L63" shows.
    const Row rows[] = {
        {flags, 0, "None"},
        {flags, 3, "A|B"},
        {flags, 7, "A|B|C"},
        {flags, 9, "#9"},
        {flags, 4, "C"},
        {bits, 0, "#0"},
        {combo, 3, "AB"},
        {combo, 7, "AB|C"},
        {combo, 5, "A|C"},
        {color, 1, "Green"},
        {color, 5, "#5"},
        {layer, 1, "#1"},
        {mask, (1ull << 63) | 1, "L0|L63"},
    };
    for (const Row& row : rows)
    {
        INFO(row.type->GetName() << " " << row.value);
        CHECK(Text(row.type, row.value) == row.text);
    }
}

TEST_CASE("Enum texts read as numbers, names or flag sets, warning about what no entry names", "[reflection]")
{
    ReflectedTypeEnumBase* bits = EnumType(GetReflectedType<RtBits>());
    ReflectedTypeEnumBase* toggle = EnumType(GetReflectedType<RtToggle>());
    struct Row
    {
        ReflectedTypeEnumBase* type;
        const char* text;
        // A flags type returns true even for unknown names and just leaves them out of the value.
        // A plain enum returns false and leaves the variable alone, hence the 9 in those rows.
        bool ok;
        uint64_t value; // the value after reading into a variable holding 9
        int unknownWarnings;
        int emptyWarnings;
    };
    // Flag texts are split at "|" without trimming: "A | B" gives "A " and " B", two unknown names
    // and the value 0. An empty part at the front warns, one at the end does not. Names are
    // case-sensitive. Numbers need no matching entry and may be hexadecimal, so "0x10" is 16.
    // UINT64_MAX is still accepted, but one more overflows and is refused, as is "-1". Plain enums
    // do not split, so "On|Off" is one unknown name.
    const Row rows[] = {
        {bits, "A|B", true, 3, 0, 0},
        {bits, "A|X", true, 1, 1, 0},
        {bits, "|A", true, 1, 0, 1},
        {bits, "A|", true, 1, 0, 0},
        {bits, "A | B", true, 0, 2, 0},
        {bits, "", true, 0, 0, 0},
        {bits, "a", true, 0, 1, 0},
        {bits, "5", true, 5, 0, 0},
        {bits, "0x10", true, 16, 0, 0},
        {toggle, "On", true, 1, 0, 0},
        {toggle, "5", true, 5, 0, 0},
        {toggle, "18446744073709551615", true, UINT64_MAX, 0, 0},
        {toggle, "", false, 9, 1, 0},
        {toggle, "on", false, 9, 1, 0},
        {toggle, "-1", false, 9, 1, 0},
        {toggle, "18446744073709551616", false, 9, 1, 0},
        {toggle, "On|Off", false, 9, 1, 0},
    };
    for (const Row& row : rows)
    {
        INFO(row.type->GetName() << " '" << row.text << "'");
        // A capture for each row keeps the warnings of one text out of the counts for the next.
        qxtest::LogCapture log;
        // No accepted row yields 9, so finding it afterwards means the variable was not written.
        uint64_t value = 9;
        CHECK(row.type->ValueFromText(row.text, value) == row.ok);
        CHECK(value == row.value);
        CHECK(log.Count(LogLevel::Warning, "unknown enum value") == row.unknownWarnings);
        CHECK(log.Count(LogLevel::Warning, "empty enum value") == row.emptyWarnings);
    }
}

TEST_CASE("Every enum value a text form gives reads back to itself", "[reflection]")
{
    ReflectedTypeEnumBase* types[] = {EnumType(GetReflectedType<RtFlags>()), EnumType(GetReflectedType<RtCombo>()),
                                      EnumType(GetReflectedType<RtColor>())};
    // The range 0 to 15 includes bit 8, which none of the three enums has an entry for, so both
    // named and unnamed values are covered.
    for (ReflectedTypeEnumBase* type : types)
        for (uint64_t value = 0; value < 16; ++value)
        {
            INFO(type->GetName() << " " << value);
            std::string text;
            // Without a name the decimal number stands in. For RtFlags, 3 travels as "A|B" and 9
            // as "9", and both must read back.
            if (!type->ValueToText(value, text))
                text = std::to_string(value);
            uint64_t read = 0;
            // The return value matters most for 0, since read already holds 0 and would match even
            // if nothing had been parsed.
            CHECK(type->ValueFromText(text, read));
            CHECK(read == value);
        }
}
