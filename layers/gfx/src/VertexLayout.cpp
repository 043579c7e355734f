// Vertex layouts and the packing rules of every attribute encoding: half floats, normalized
// and biased bytes and shorts, 10:10:10:2 words and plain floats.

#include "Context.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gfx
{
namespace
{
// Bits of m_flags. They take part in the layout hash, so changing a value changes every hash that
// includes it.
constexpr uint8_t kNormalized = 1;
constexpr uint8_t kAsInt = 2;

// Bytes an attribute takes; three-component bytes, shorts and halfs are padded to four.
uint8_t AttribSize(AttribType::Enum type, uint8_t num)
{
    switch (type)
    {
    case AttribType::Uint8: return num == 3 ? 4 : num;
    case AttribType::Uint10: return 4;
    case AttribType::Int16:
    case AttribType::Half: return uint8_t((num == 3 ? 4 : num) * 2);
    case AttribType::Float: return uint8_t(num * 4);
    default: return 0;
    }
}

uint32_t FloatBits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

float BitsFloat(uint32_t u)
{
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

// A NaN passes through unchanged because both comparisons are false; PackAttrib therefore replaces
// NaN before clamping to an integer range.
float Clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
} // namespace

// Rounds to the nearest half, with ties going to the even neighbour, on bit patterns alone. The
// sign is split off first, so each range test works on the magnitude and negative zero keeps its
// sign.
uint16_t halfFromFloat(float value)
{
    const uint32_t x = FloatBits(value);
    const uint32_t sign = (x >> 16) & 0x8000u;
    const uint32_t absx = x & 0x7fffffffu;
    // Infinity keeps an empty mantissa. For NaN the top mantissa bit is forced on, since a payload
    // held only in the dropped low bits would otherwise turn into infinity.
    if (absx >= 0x7f800000u)
        return uint16_t(sign | 0x7c00u | (absx > 0x7f800000u ? (0x200u | ((absx >> 13) & 0x3ffu)) : 0u));
    // This pattern is 65520, halfway between the largest half, 65504, and the next step; the tie
    // goes up, so infinity starts exactly here.
    if (absx >= 0x477ff000u)
        return uint16_t(sign | 0x7c00u);
    // Below 2^-14 the result is a subnormal half, counted in units of 2^-24. Anything under 2^-25
    // is less than half a unit and becomes a signed zero.
    if (absx < 0x38800000u)
    {
        if (absx < 0x33000000u)
            return uint16_t(sign);
        const uint32_t exponent = absx >> 23;
        const uint32_t mantissa = (absx & 0x7fffffu) | 0x800000u;
        // Ranges from 14 to 24 here. For 2^-15 the exponent is 112 and the shift 14, so 0x800000
        // becomes 0x200, or 512 units of 2^-24.
        const uint32_t shift = 126 - exponent;
        uint32_t half = mantissa >> shift;
        const uint32_t rest = mantissa & ((1u << shift) - 1);
        const uint32_t midpoint = 1u << (shift - 1);
        if (rest > midpoint || (rest == midpoint && (half & 1u)))
            ++half;
        return uint16_t(sign | half);
    }
    // Moves the exponent bias from 127 to 15 by subtracting 112 << 23. For 1.0, 0x3f800000 becomes
    // 0x07800000, and shifting by 13 gives 0x3c00. A carry out of the mantissa in the rounding
    // below moves into the exponent correctly.
    const uint32_t rebased = absx - 0x38000000u;
    uint32_t half = rebased >> 13;
    const uint32_t rest = rebased & 0x1fffu;
    if (rest > 0x1000u || (rest == 0x1000u && (half & 1u)))
        ++half;
    return uint16_t(sign | half);
}

float halfToFloat(uint16_t value)
{
    const uint32_t sign = uint32_t(value & 0x8000u) << 16;
    const uint32_t exponent = (value >> 10) & 0x1fu;
    const uint32_t mantissa = value & 0x3ffu;
    if (exponent == 0)
    {
        // Zero and subnormals have no implicit leading bit, so the mantissa is scaled directly;
        // negating the float also preserves negative zero.
        const float magnitude = std::ldexp(float(mantissa), -24);
        return sign ? -magnitude : magnitude;
    }
    if (exponent == 31)
        return BitsFloat(sign | 0x7f800000u | (mantissa << 13));
    // Adding 112 undoes the bias change made in halfFromFloat.
    return BitsFloat(sign | ((exponent + 112) << 23) | (mantissa << 13));
}

VertexLayout::VertexLayout() { begin(); }

// Empties the layout so it can be rebuilt. The hash returns to 0, the value vertexConvert treats
// as no match for its fast path.
VertexLayout& VertexLayout::begin(RendererType::Enum)
{
    m_hash = 0;
    m_stride = 0;
    std::memset(m_offset, 0, sizeof(m_offset));
    std::memset(m_num, 0, sizeof(m_num));
    std::memset(m_type, 0, sizeof(m_type));
    std::memset(m_flags, 0, sizeof(m_flags));
    return *this;
}

// Attributes are laid out in the order of the calls. A rejected argument is logged and leaves the
// layout unchanged, so chained calls go on.
VertexLayout& VertexLayout::add(Attrib::Enum attrib, uint8_t num, AttribType::Enum type, bool normalized, bool asInt)
{
    if (attrib >= Attrib::Count || type >= AttribType::Count || num < 1 || num > 4)
    {
        detail::Log(LogLevel::Error, "VertexLayout::add: bad attribute %d (num %d, type %d)", int(attrib), int(num), int(type));
        return *this;
    }
    m_num[attrib] = num;
    m_type[attrib] = uint8_t(type);
    m_flags[attrib] = uint8_t((normalized ? kNormalized : 0) | (asInt ? kAsInt : 0));
    // The offset must be taken before the stride grows. Three floats followed by four bytes get
    // offsets 0 and 12, for a stride of 16.
    m_offset[attrib] = m_stride;
    m_stride = uint16_t(m_stride + AttribSize(type, num));
    return *this;
}

// Leaves a gap that belongs to no attribute; later attributes start after it.
VertexLayout& VertexLayout::skip(uint8_t numBytes)
{
    m_stride = uint16_t(m_stride + numBytes);
    return *this;
}

// Call this after the last add or skip, since neither updates m_hash. Offsets and stride are
// hashed too, so layouts with equal attributes but different order or padding are told apart.
void VertexLayout::end()
{
    HashMurmur2A hash;
    hash.begin();
    hash.add(m_num, int32_t(sizeof(m_num)));
    hash.add(m_type, int32_t(sizeof(m_type)));
    hash.add(m_flags, int32_t(sizeof(m_flags)));
    hash.add(m_offset, int32_t(sizeof(m_offset)));
    hash.add(m_stride);
    m_hash = hash.end();
}

void VertexLayout::decode(Attrib::Enum attrib, uint8_t& num, AttribType::Enum& type, bool& normalized, bool& asInt) const
{
    // An attribute out of range reads as having zero components, which makes the loops in the pack
    // and unpack helpers do nothing.
    if (attrib >= Attrib::Count)
    {
        num = 0;
        type = AttribType::Uint8;
        normalized = false;
        asInt = false;
        return;
    }
    num = m_num[attrib];
    type = AttribType::Enum(m_type[attrib]);
    normalized = (m_flags[attrib] & kNormalized) != 0;
    asInt = (m_flags[attrib] & kAsInt) != 0;
}

namespace
{
// How one attribute is stored, read from a layout once.
struct AttribFormat
{
    uint8_t num = 0;
    AttribType::Enum type = AttribType::Uint8;
    bool normalized = false;
    bool asInt = false;
    uint16_t offset = 0;
};

AttribFormat FormatOf(const VertexLayout& layout, Attrib::Enum attr)
{
    AttribFormat f;
    layout.decode(attr, f.num, f.type, f.normalized, f.asInt);
    f.offset = layout.getOffset(attr);
    return f;
}

// Packs source into the attribute's bytes at p.
void PackAttrib(const float source[4], bool inputNormalized, const AttribFormat& f, uint8_t* p)
{
    // A NaN component packs as 0 (its integer conversion would be undefined). Components are
    // read only as far as the attribute has them.
    const auto input = [source](int i) { return source[i] == source[i] ? source[i] : 0.0f; };
    const uint8_t num = f.num;
    const AttribType::Enum type = f.type;
    const bool asInt = f.asInt;
    // Scaling needs both sides: a normalized attribute and input in the normalized range.
    // Otherwise the numbers are taken as raw stored values and only clamped.
    const bool scale = f.normalized && inputNormalized;
    switch (type)
    {
    case AttribType::Uint8:
        for (uint8_t i = 0; i < num; ++i)
        {
            float v = input(i);
            if (scale)
                v = asInt ? v * 127.0f + 128.0f : v * 255.0f;
            p[i] = uint8_t(Clampf(v, 0.0f, 255.0f));
        }
        break;
    case AttribType::Uint10:
    {
        uint32_t packed = 0;
        for (uint8_t i = 0; i < num && i < 3; ++i)
        {
            float v = input(i);
            if (scale)
                v = asInt ? v * 511.0f + 512.0f : v * 1023.0f;
            packed |= uint32_t(Clampf(v, 0.0f, 1023.0f)) << (i * 10);
        }
        if (num == 4)
        {
            // The fourth component has only 2 bits and is unsigned even with asInt: 0..1 maps to
            // 0..3.
            const float v = scale ? input(3) * 3.0f : input(3);
            packed |= uint32_t(Clampf(v, 0.0f, 3.0f)) << 30;
        }
        std::memcpy(p, &packed, 4);
        break;
    }
    case AttribType::Int16:
        for (uint8_t i = 0; i < num; ++i)
        {
            float v = input(i);
            if (scale)
                v = v * 32767.0f;
            const int16_t s = int16_t(Clampf(v, -32768.0f, 32767.0f));
            std::memcpy(p + i * 2, &s, 2);
        }
        break;
    case AttribType::Half:
        for (uint8_t i = 0; i < num; ++i)
        {
            const uint16_t h = halfFromFloat(input(i));
            std::memcpy(p + i * 2, &h, 2);
        }
        break;
    // Floats are copied bit for bit, so here a NaN survives.
    case AttribType::Float: std::memcpy(p, source, size_t(num) * 4); break;
    default: break;
    }
}

// Unpacks the attribute's bytes at p into output (which the caller has zeroed).
void UnpackAttrib(float output[4], const AttribFormat& f, const uint8_t* p)
{
    const uint8_t num = f.num;
    const AttribType::Enum type = f.type;
    const bool normalized = f.normalized;
    const bool asInt = f.asInt;
    switch (type)
    {
    case AttribType::Uint8:
        for (uint8_t i = 0; i < num; ++i)
        {
            const float v = float(p[i]);
            // Removes the bias that packing added: 1 gives -1 and 255 gives 1. Byte 0 is never
            // produced by packing -1 and decodes slightly below -1.
            output[i] = normalized ? (asInt ? (v - 128.0f) / 127.0f : v / 255.0f) : v;
        }
        break;
    case AttribType::Uint10:
    {
        uint32_t packed;
        std::memcpy(&packed, p, 4);
        for (uint8_t i = 0; i < num && i < 3; ++i)
        {
            const float v = float((packed >> (i * 10)) & 0x3ffu);
            output[i] = normalized ? (asInt ? (v - 512.0f) / 511.0f : v / 1023.0f) : v;
        }
        if (num == 4)
        {
            const float v = float(packed >> 30);
            output[3] = normalized ? v / 3.0f : v;
        }
        break;
    }
    case AttribType::Int16:
        for (uint8_t i = 0; i < num; ++i)
        {
            int16_t s;
            std::memcpy(&s, p + i * 2, 2);
            // The limit is needed for -32768 alone, which would otherwise give a little less than
            // -1.
            output[i] = normalized ? std::max(-1.0f, float(s) / 32767.0f) : float(s);
        }
        break;
    case AttribType::Half:
        for (uint8_t i = 0; i < num; ++i)
        {
            uint16_t h;
            std::memcpy(&h, p + i * 2, 2);
            output[i] = halfToFloat(h);
        }
        break;
    case AttribType::Float: std::memcpy(output, p, size_t(num) * 4); break;
    default: break;
    }
}
} // namespace

// Writes one attribute of one vertex and leaves the rest of the vertex alone, including padding
// bytes. Without the attribute in the layout nothing is written.
void vertexPack(const float source[4], bool inputNormalized, Attrib::Enum attr, const VertexLayout& layout, void* data, uint32_t index)
{
    if (!source || !data || !layout.has(attr))
        return;
    const AttribFormat f = FormatOf(layout, attr);
    PackAttrib(source, inputNormalized, f, static_cast<uint8_t*>(data) + size_t(index) * layout.getStride() + f.offset);
}

void vertexUnpack(float output[4], Attrib::Enum attr, const VertexLayout& layout, const void* data, uint32_t index)
{
    if (!output)
        return;
    // Cleared before the other checks, so a missing attribute or null data reads as four zeros,
    // and a three-component attribute returns 0 in the fourth.
    output[0] = output[1] = output[2] = output[3] = 0.0f;
    if (!data || !layout.has(attr))
        return;
    const AttribFormat f = FormatOf(layout, attr);
    UnpackAttrib(output, f, static_cast<const uint8_t*>(data) + size_t(index) * layout.getStride() + f.offset);
}

void vertexConvert(const VertexLayout& dstLayout, void* dstData, const VertexLayout& srcLayout, const void* srcData, uint32_t num)
{
    if (!dstData || !srcData || num == 0 || dstLayout.getStride() == 0)
        return;
    // Equal layouts are copied whole, gaps included, and memmove permits overlap. A hash of 0 is
    // excluded because two layouts that were never ended would match without having been compared.
    if (dstLayout.getHash() == srcLayout.getHash() && dstLayout.getStride() == srcLayout.getStride() && dstLayout.getHash() != 0)
    {
        std::memmove(dstData, srcData, size_t(num) * dstLayout.getStride());
        return;
    }
    // Attributes the source lacks, and all padding, end up as zero. Because this clears the target
    // before anything is read, the two buffers must not overlap on this path.
    std::memset(dstData, 0, size_t(num) * dstLayout.getStride());
    const size_t srcStride = srcLayout.getStride();
    const size_t dstStride = dstLayout.getStride();
    for (uint32_t attr = 0; attr < Attrib::Count; ++attr)
    {
        const Attrib::Enum a = Attrib::Enum(attr);
        if (!dstLayout.has(a) || !srcLayout.has(a))
            continue;
        // The two formats are read once per attribute, not once per vertex.
        const AttribFormat from = FormatOf(srcLayout, a);
        const AttribFormat to = FormatOf(dstLayout, a);
        const uint8_t* source = static_cast<const uint8_t*>(srcData) + from.offset;
        uint8_t* target = static_cast<uint8_t*>(dstData) + to.offset;
        for (uint32_t i = 0; i < num; ++i, source += srcStride, target += dstStride)
        {
            // Reset for each vertex, so components the source lacks are packed from 0: a
            // three-component source gives a fourth component of 0, not 1.
            float value[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            UnpackAttrib(value, from, source);
            // Values are passed as normalized, so a normalized byte 255 unpacks to 1.0 and becomes
            // 32767 in a normalized Int16. A raw source byte of 200 is not rescaled first and
            // saturates a normalized target.
            PackAttrib(value, true, to, target);
        }
    }
}

} // namespace gfx
