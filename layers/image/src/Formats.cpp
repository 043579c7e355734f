// Format facts over the shared table (gfx/TextureFormat.h) and the pack and unpack functions
// of every uncompressed format.

#include "ImageInternal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace image
{
namespace
{
/// The table entry of format; that of Unknown for values out of range.
const ImageBlockInfo& Entry(TextureFormat::Enum format)
{
    // The unsigned casts turn a negative enum value into a huge one, so this single compare
    // rejects both ends of the range. Count itself also lands on the Unknown entry.
    return gfx::getTextureFormatInfo(uint32_t(format) < uint32_t(TextureFormat::Count) ? format : TextureFormat::Unknown);
}

// ---- channel codecs -------------------------------------------------------------------------

enum class Kind
{
    Unorm,
    Snorm,
    Uint,
    Sint,
    Float,
    Half
};

// The clamps map NaN to 0: an integer conversion of NaN is undefined.
float Saturate(float v) { return v > 0.0f ? (v > 1.0f ? 1.0f : v) : 0.0f; }
// Only NaN differs from itself, so the first test catches it; infinities fall through to -1 or 1.
float ClampSigned(float v) { return v != v ? 0.0f : (v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v)); }

// Converts one float to its stored channel. T is the raw storage type and is unsigned even for
// Snorm and Sint, which compute in the signed twin and keep its bit pattern.
template <class T, Kind K>
T WriteChannel(float v)
{
    if constexpr (K == Kind::Float)
        return T(v);
    else if constexpr (K == Kind::Half)
        return T(floatToHalf(v));
    else if constexpr (K == Kind::Unorm)
    {
        // The outer cast matters: ~ promotes small types to int, so ~uint8_t(0) is -1 until it is
        // cast back to 255.
        constexpr double maxValue = double(T(~T(0)));
        // Adding 0.5 before truncation rounds to nearest: 0.5 in 8 bits gives 127.5 + 0.5 = 128.
        // Double is needed for 32-bit storage, where float would round 4294967295 up to 2^32 and
        // overflow the cast.
        return T(double(Saturate(v)) * maxValue + 0.5);
    }
    else if constexpr (K == Kind::Snorm)
    {
        using S = std::make_signed_t<T>;
        constexpr double maxValue = double(std::numeric_limits<S>::max());
        const double scaled = double(ClampSigned(v)) * maxValue;
        // Scaling by the positive maximum keeps the range symmetric: -1 becomes -127 in 8 bits,
        // and -128 is never written.
        return T(S(std::lround(scaled)));
    }
    else if constexpr (K == Kind::Uint)
    {
        constexpr double maxValue = double(T(~T(0)));
        // Written so that NaN fails the test and becomes 0. The fraction is dropped, not rounded:
        // 3.9 is stored as 3.
        const double clamped = v > 0.0f ? std::min(double(v), maxValue) : 0.0;
        return T(clamped);
    }
    else
    {
        using S = std::make_signed_t<T>;
        const double clamped = std::clamp(double(v), double(std::numeric_limits<S>::min()), double(std::numeric_limits<S>::max()));
        return T(S(clamped));
    }
}

// Inverse of WriteChannel up to its rounding. 32-bit integers above 2^24 may lose low bits, since
// a float cannot hold them all.
template <class T, Kind K>
float ReadChannel(T v)
{
    if constexpr (K == Kind::Float)
        return float(v);
    else if constexpr (K == Kind::Half)
        return halfToFloat(uint16_t(v));
    else if constexpr (K == Kind::Unorm)
        return float(double(v) / double(T(~T(0))));
    else if constexpr (K == Kind::Snorm)
    {
        using S = std::make_signed_t<T>;
        // The most negative code lies just outside the range (-128 / 127 is about -1.008), so the
        // max makes -128 and -127 both read as -1.
        return std::max(-1.0f, float(double(S(v)) / double(std::numeric_limits<S>::max())));
    }
    else if constexpr (K == Kind::Uint)
        return float(v);
    else
        return float(std::make_signed_t<T>(v));
}

// Channel order: index into the four floats for each stored channel.
template <int N, class Storage, Kind K, int C0 = 0, int C1 = 1, int C2 = 2, int C3 = 3>
void PackChannels(void* dst, const float* src)
{
    constexpr int order[4] = {C0, C1, C2, C3};
    Storage values[N];
    for (int i = 0; i < N; ++i)
        values[i] = WriteChannel<Storage, K>(src[order[i]]);
    // Writes exactly N * sizeof(Storage) bytes. Copying through a local array means dst needs no
    // alignment for Storage.
    std::memcpy(dst, values, sizeof(values));
}

template <int N, class Storage, Kind K, int C0 = 0, int C1 = 1, int C2 = 2, int C3 = 3>
void UnpackChannels(float* dst, const void* src)
{
    constexpr int order[4] = {C0, C1, C2, C3};
    Storage values[N];
    std::memcpy(values, src, sizeof(values));
    // Channels the format does not store read as 0, and alpha as 1. These defaults must come
    // before the loop, which overwrites the stored ones.
    dst[0] = 0.0f;
    dst[1] = 0.0f;
    dst[2] = 0.0f;
    dst[3] = 1.0f;
    for (int i = 0; i < N; ++i)
        dst[order[i]] = ReadChannel<Storage, K>(values[i]);
}

// Packed unorm formats: bit offset and width of red, green, blue and alpha in a 16 or 32-bit word.
template <class Word, int RS, int RW, int GS, int GW, int BS, int BW, int AS, int AW>
void PackBits(void* dst, const float* src)
{
    // Saturating first keeps the result inside its field: for 5 bits, 1.0 gives 31.5, truncated to
    // 31, so no bit spills into the neighbour.
    auto field = [](float v, int width) { return uint32_t(Saturate(v) * float((1u << width) - 1) + 0.5f); };
    uint32_t word = field(src[0], RW) << RS | field(src[1], GW) << GS | field(src[2], BW) << BS;
    if constexpr (AW > 0)
        word |= field(src[3], AW) << AS;
    // Fields are assembled in 32 bits and narrowed last; the 16-bit layouts below end at bit 15,
    // so nothing is cut off.
    const Word stored = Word(word);
    std::memcpy(dst, &stored, sizeof(stored));
}

template <class Word, int RS, int RW, int GS, int GW, int BS, int BW, int AS, int AW>
void UnpackBits(float* dst, const void* src)
{
    Word stored;
    std::memcpy(&stored, src, sizeof(stored));
    const uint32_t word = stored;
    auto field = [word](int shift, int width) { return float((word >> shift) & ((1u << width) - 1)) / float((1u << width) - 1); };
    dst[0] = field(RS, RW);
    dst[1] = field(GS, GW);
    dst[2] = field(BS, BW);
    // Layouts without alpha pass width 0, for which field would divide 0 by 0, so they take the
    // constant 1 instead.
    dst[3] = AW > 0 ? field(AS, AW) : 1.0f;
}

// A half has the same 5-bit exponent as these small floats, so dropping low mantissa bits is the
// whole conversion: 4 bits for red and green, 5 for blue. This truncates rather than rounds.
// Example: 1.0 is half 0x3C00, stored as 0x3C0 in red and 0x1E0 in blue.
void PackRG11B10F(void* dst, const float* src)
{
    // There is no sign bit, so negatives become 0. The argument order counts: with 0.0f first,
    // std::max also returns 0 for NaN.
    const uint32_t r = (floatToHalf(std::max(0.0f, src[0])) >> 4) & 0x7FF;
    const uint32_t g = (floatToHalf(std::max(0.0f, src[1])) >> 4) & 0x7FF;
    const uint32_t b = (floatToHalf(std::max(0.0f, src[2])) >> 5) & 0x3FF;
    const uint32_t word = r | g << 11 | b << 22;
    std::memcpy(dst, &word, 4);
}

void UnpackRG11B10F(float* dst, const void* src)
{
    uint32_t word;
    std::memcpy(&word, src, 4);
    // Shifting back restores the half layout with zero low bits, so halfToFloat also handles the
    // subnormal, infinity and NaN codes.
    dst[0] = halfToFloat(uint16_t((word & 0x7FF) << 4));
    dst[1] = halfToFloat(uint16_t(((word >> 11) & 0x7FF) << 4));
    dst[2] = halfToFloat(uint16_t(((word >> 22) & 0x3FF) << 5));
    dst[3] = 1.0f;
}

// Three 9-bit mantissas share one 5-bit exponent, chosen from the largest channel. Much smaller
// channels therefore lose precision or round to 0.
void PackRGB9E5F(void* dst, const float* src)
{
    // Evaluates to 65408, which is mantissa 511 at the top exponent 31 (511 * 2^7).
    constexpr float maxValue = float(0x1FF) / 512.0f * 65536.0f; // 2^(31-15) * 511/512
    const float r = std::clamp(src[0], 0.0f, maxValue);
    const float g = std::clamp(src[1], 0.0f, maxValue);
    const float b = std::clamp(src[2], 0.0f, maxValue);
    const float largest = std::max(r, std::max(g, b));
    // The bias is 15, plus 1 because the mantissa has no implicit leading one. For 1.0 the
    // exponent is 16 and the scale 2^-8, giving mantissa 256. The -16 floor keeps tiny values at
    // exponent 0.
    int exponent = largest > 0.0f ? std::max(-16, int(std::floor(std::log2(largest)))) + 16 : 0;
    float scale = std::ldexp(1.0f, exponent - 15 - 9);
    // Rounding can push the largest mantissa to 512, which the 9-bit mask would turn into 0. For
    // 1.999 the quotient is about 511.7, so the exponent rises to 17 and the mantissa becomes 256.
    if (int(std::lround(largest / scale)) == 512)
    {
        ++exponent;
        scale *= 2.0f;
    }
    exponent = std::clamp(exponent, 0, 31);
    const uint32_t word = (uint32_t(std::lround(r / scale)) & 0x1FF) | (uint32_t(std::lround(g / scale)) & 0x1FF) << 9 |
                          (uint32_t(std::lround(b / scale)) & 0x1FF) << 18 | uint32_t(exponent) << 27;
    std::memcpy(dst, &word, 4);
}

void UnpackRGB9E5F(float* dst, const void* src)
{
    uint32_t word;
    std::memcpy(&word, src, 4);
    // Same scale as in PackRGB9E5F: exponent 16 gives 2^-8, so mantissa 256 reads back as 1.0.
    const float scale = std::ldexp(1.0f, int(word >> 27) - 15 - 9);
    dst[0] = float(word & 0x1FF) * scale;
    dst[1] = float((word >> 9) & 0x1FF) * scale;
    dst[2] = float((word >> 18) & 0x1FF) * scale;
    dst[3] = 1.0f;
}

// Takes the fourth float, not the first as the other single-channel formats do; the color is
// dropped and unpacks as 0.
void PackA8(void* dst, const float* src) { *static_cast<uint8_t*>(dst) = WriteChannel<uint8_t, Kind::Unorm>(src[3]); }
void UnpackA8(float* dst, const void* src)
{
    dst[0] = dst[1] = dst[2] = 0.0f;
    dst[3] = ReadChannel<uint8_t, Kind::Unorm>(*static_cast<const uint8_t*>(src));
}

// Depth fills the low 24 bits and the top byte is written as 0, so packing over an existing D24S8
// texel clears its stencil.
void PackD24(void* dst, const float* src)
{
    // Done in double because 16777215.5 is not a float value: it would round to 2^24, one bit too
    // wide for the field.
    const uint32_t word = uint32_t(double(Saturate(src[0])) * double(0xFFFFFF) + 0.5);
    std::memcpy(dst, &word, 4);
}
void UnpackD24(float* dst, const void* src)
{
    uint32_t word;
    std::memcpy(&word, src, 4);
    dst[0] = float(double(word & 0xFFFFFF) / double(0xFFFFFF));
    dst[1] = dst[2] = 0.0f;
    dst[3] = 1.0f;
}

// Both pointers are set or both are null, so either one tells whether the format has a codec.
struct Codec
{
    PackFn pack;
    UnpackFn unpack;
};

// __VA_OPT__ emits the comma only when a channel order follows; without one the template defaults
// keep the order 0, 1, 2, 3.
#define QX_CH(N, T, K, ...) {&PackChannels<N, T, Kind::K __VA_OPT__(, ) __VA_ARGS__>, &UnpackChannels<N, T, Kind::K __VA_OPT__(, ) __VA_ARGS__>}
#define QX_BITS(W, ...) {&PackBits<W, __VA_ARGS__>, &UnpackBits<W, __VA_ARGS__>}

// Picks the template instance matching the memory layout. Compressed formats and the Unknown
// markers reach the default and get null pointers, which callers must check before calling.
Codec GetCodec(TextureFormat::Enum format)
{
    using TF = TextureFormat;
    switch (format)
    {
    case TF::A8: return {&PackA8, &UnpackA8};
    case TF::R8: return QX_CH(1, uint8_t, Unorm);
    case TF::R8I: return QX_CH(1, uint8_t, Sint);
    case TF::R8U: return QX_CH(1, uint8_t, Uint);
    case TF::R8S: return QX_CH(1, uint8_t, Snorm);
    case TF::R16: return QX_CH(1, uint16_t, Unorm);
    case TF::R16I: return QX_CH(1, uint16_t, Sint);
    case TF::R16U: return QX_CH(1, uint16_t, Uint);
    case TF::R16F: return QX_CH(1, uint16_t, Half);
    case TF::R16S: return QX_CH(1, uint16_t, Snorm);
    case TF::R32I: return QX_CH(1, uint32_t, Sint);
    case TF::R32U: return QX_CH(1, uint32_t, Uint);
    case TF::R32F: return QX_CH(1, float, Float);
    case TF::RG8: return QX_CH(2, uint8_t, Unorm);
    case TF::RG8I: return QX_CH(2, uint8_t, Sint);
    case TF::RG8U: return QX_CH(2, uint8_t, Uint);
    case TF::RG8S: return QX_CH(2, uint8_t, Snorm);
    case TF::RG16: return QX_CH(2, uint16_t, Unorm);
    case TF::RG16I: return QX_CH(2, uint16_t, Sint);
    case TF::RG16U: return QX_CH(2, uint16_t, Uint);
    case TF::RG16F: return QX_CH(2, uint16_t, Half);
    case TF::RG16S: return QX_CH(2, uint16_t, Snorm);
    case TF::RG32I: return QX_CH(2, uint32_t, Sint);
    case TF::RG32U: return QX_CH(2, uint32_t, Uint);
    case TF::RG32F: return QX_CH(2, float, Float);
    case TF::RGB8: return QX_CH(3, uint8_t, Unorm);
    case TF::RGB8I: return QX_CH(3, uint8_t, Sint);
    case TF::RGB8U: return QX_CH(3, uint8_t, Uint);
    case TF::RGB8S: return QX_CH(3, uint8_t, Snorm);
    case TF::RGB9E5F: return {&PackRGB9E5F, &UnpackRGB9E5F};
    // Order 2, 1, 0, 3 puts src[2] (blue) in the first byte and src[0] (red) in the third;
    // unpacking uses the same indices in reverse.
    case TF::BGRA8: return QX_CH(4, uint8_t, Unorm, 2, 1, 0, 3);
    case TF::RGBA8: return QX_CH(4, uint8_t, Unorm);
    case TF::RGBA8I: return QX_CH(4, uint8_t, Sint);
    case TF::RGBA8U: return QX_CH(4, uint8_t, Uint);
    case TF::RGBA8S: return QX_CH(4, uint8_t, Snorm);
    case TF::RGBA16: return QX_CH(4, uint16_t, Unorm);
    case TF::RGBA16I: return QX_CH(4, uint16_t, Sint);
    case TF::RGBA16U: return QX_CH(4, uint16_t, Uint);
    case TF::RGBA16F: return QX_CH(4, uint16_t, Half);
    case TF::RGBA16S: return QX_CH(4, uint16_t, Snorm);
    case TF::RGBA32I: return QX_CH(4, uint32_t, Sint);
    case TF::RGBA32U: return QX_CH(4, uint32_t, Uint);
    case TF::RGBA32F: return QX_CH(4, float, Float);
    // Arguments are offset and width pairs for red, green, blue, alpha. Here red sits in bits 0-4,
    // green in 5-10, blue in 11-15, and the final 0, 0 means no alpha.
    case TF::B5G6R5: return QX_BITS(uint16_t, 0, 5, 5, 6, 11, 5, 0, 0);
    case TF::R5G6B5: return QX_BITS(uint16_t, 11, 5, 5, 6, 0, 5, 0, 0);
    case TF::BGRA4: return QX_BITS(uint16_t, 8, 4, 4, 4, 0, 4, 12, 4);
    case TF::RGBA4: return QX_BITS(uint16_t, 0, 4, 4, 4, 8, 4, 12, 4);
    case TF::BGR5A1: return QX_BITS(uint16_t, 10, 5, 5, 5, 0, 5, 15, 1);
    case TF::RGB5A1: return QX_BITS(uint16_t, 0, 5, 5, 5, 10, 5, 15, 1);
    case TF::RGB10A2: return QX_BITS(uint32_t, 0, 10, 10, 10, 20, 10, 30, 2);
    case TF::RG11B10F: return {&PackRG11B10F, &UnpackRG11B10F};
    case TF::D16: return QX_CH(1, uint16_t, Unorm);
    case TF::D24:
    case TF::D24S8: return {&PackD24, &UnpackD24};
    case TF::D32: return QX_CH(1, uint32_t, Unorm);
    case TF::D16F: return QX_CH(1, uint16_t, Half);
    case TF::D24F:
    case TF::D32F: return QX_CH(1, float, Float);
    // Stencil is treated as unorm in the first float, so a stored value of 255 reads as 1.0 rather
    // than 255.
    case TF::D0S8: return QX_CH(1, uint8_t, Unorm);
    default: return {nullptr, nullptr};
    }
}
#undef QX_CH
#undef QX_BITS
} // namespace

uint16_t floatToHalf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const uint32_t sign = (bits >> 16) & 0x8000;
    const uint32_t absBits = bits & 0x7FFFFFFF;
    // Must precede the overflow test, which would turn NaN into infinity. A NaN keeps its sign but
    // its payload is replaced by 0x200, so the mantissa stays nonzero.
    if (absBits >= 0x7F800000) // inf or nan
        return uint16_t(sign | 0x7C00 | (absBits > 0x7F800000 ? 0x200 : 0));
    // 0x477FF000 is 65520, halfway between the largest half 65504 and 65536; the tie rounds to
    // even, which here is infinity.
    if (absBits >= 0x477FF000) // rounds to beyond the largest half
        return uint16_t(sign | 0x7C00);
    // 0x38800000 is 2^-14, the smallest normal half.
    if (absBits < 0x38800000) // subnormal half or zero
    {
        // Below 2^-25, half the smallest subnormal, everything rounds to a signed zero. Stopping
        // here also keeps the shift below at 24 or less.
        if (absBits < 0x33000000)
            return uint16_t(sign);
        const uint32_t mantissa = (absBits & 0x7FFFFF) | 0x800000;
        // Aligns the mantissa to units of 2^-24. For 2^-24 itself the float exponent is 103, the
        // shift 23, and 0x800000 >> 23 gives half 1.
        const int shift = 113 - int(absBits >> 23) + 13;
        uint32_t half = mantissa >> shift;
        const uint32_t remainder = mantissa & ((1u << shift) - 1);
        const uint32_t halfway = 1u << (shift - 1);
        if (remainder > halfway || (remainder == halfway && (half & 1)))
            ++half;
        return uint16_t(sign | half);
    }
    // Subtracting 112 << 23 changes the exponent bias from 127 to 15: 1.0 is 0x3F800000, becomes
    // 0x07800000, and shifts down to 0x3C00.
    uint32_t half = ((absBits - 0x38000000) >> 13);
    const uint32_t remainder = absBits & 0x1FFF;
    // A carry out of the mantissa correctly bumps the exponent. It cannot reach infinity, because
    // the overflow test above already took those values.
    if (remainder > 0x1000 || (remainder == 0x1000 && (half & 1)))
        ++half;
    return uint16_t(sign | half);
}

float halfToFloat(uint16_t half)
{
    const uint32_t sign = uint32_t(half & 0x8000) << 16;
    const uint32_t exponent = (half >> 10) & 0x1F;
    uint32_t mantissa = half & 0x3FF;
    uint32_t bits;
    if (exponent == 0)
    {
        if (mantissa == 0)
            bits = sign;
        else
        {
            // Normalizes a subnormal by shifting until the implicit one reaches bit 10. Mantissa 1
            // takes ten shifts, so e ends at 9 and the float exponent is 103, which is 2^-24. A
            // zero mantissa would loop forever, hence the separate case above.
            int e = -1;
            do
            {
                ++e;
                mantissa <<= 1;
            } while ((mantissa & 0x400) == 0);
            bits = sign | uint32_t(127 - 15 - e) << 23 | (mantissa & 0x3FF) << 13;
        }
    }
    else if (exponent == 31)
        bits = sign | 0x7F800000 | mantissa << 13;
    else
        bits = sign | (exponent + 127 - 15) << 23 | mantissa << 13;
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

const ImageBlockInfo& getBlockInfo(TextureFormat::Enum format) { return Entry(format); }
uint8_t getBitsPerPixel(TextureFormat::Enum format) { return Entry(format).bitsPerPixel; }
const char* getName(TextureFormat::Enum format) { return Entry(format).name; }

// Exact, case-sensitive linear search; name must not be null. The first match wins.
TextureFormat::Enum getFormat(const char* name)
{
    for (uint32_t i = 0; i < TextureFormat::Count; ++i)
        if (std::strcmp(gfx::getTextureFormatInfo(TextureFormat::Enum(i)).name, name) == 0)
            return TextureFormat::Enum(i);
    // Count signals no match; isValid rejects it, and the table lookups treat it as Unknown.
    return TextureFormat::Count;
}

// Relies on the enum placing the block formats before Unknown, so a new one must be added there.
bool isCompressed(TextureFormat::Enum format) { return uint32_t(format) < uint32_t(TextureFormat::Unknown); }
bool isDepth(TextureFormat::Enum format) { return format > TextureFormat::UnknownDepth && format < TextureFormat::Count; }
bool isValid(TextureFormat::Enum format)
{
    return format < TextureFormat::Count && format != TextureFormat::Unknown && format != TextureFormat::UnknownDepth;
}

bool isFloat(TextureFormat::Enum format)
{
    using TF = TextureFormat;
    switch (format)
    {
    case TF::BC6H:
    case TF::R16F:
    case TF::R32F:
    case TF::RG16F:
    case TF::RG32F:
    case TF::RGB9E5F:
    case TF::RGBA16F:
    case TF::RGBA32F:
    case TF::RG11B10F:
    case TF::D16F:
    case TF::D24F:
    case TF::D32F: return true;
    default: return false;
    }
}

// RGB9E5F is excluded by name: its bits beyond the three colors hold the shared exponent, and it
// unpacks with alpha 1.
bool supportsAlpha(TextureFormat::Enum format) { return isValid(format) && Entry(format).aBits > 0 && format != TextureFormat::RGB9E5F; }

PackFn getPack(TextureFormat::Enum format) { return GetCodec(format).pack; }
UnpackFn getUnpack(TextureFormat::Enum format) { return GetCodec(format).unpack; }

bool hasDecoder(TextureFormat::Enum format)
{
    // These are enum ranges, so reordering or inserting formats changes the answer. Formats
    // between BC5 and ASTC4x4, or after ASTC12x12, report false.
    if (isCompressed(format))
        return format <= TextureFormat::BC5 || (format >= TextureFormat::ASTC4x4 && format <= TextureFormat::ASTC12x12);
    return getUnpack(format) != nullptr;
}

bool hasEncoder(TextureFormat::Enum format)
{
    if (isCompressed(format))
        return format <= TextureFormat::BC5 || (format >= TextureFormat::ASTC4x4 && format <= TextureFormat::ASTC12x12);
    // Since codecs come in pairs, this agrees with hasDecoder for each uncompressed format.
    return getPack(format) != nullptr;
}

} // namespace image
