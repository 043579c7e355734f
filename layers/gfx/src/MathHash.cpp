// The math and hashing helpers of the layer: left- and right-handed projection matrices,
// 4x4 matrix product and inverse, MurmurHash2A and the keys-only radix sort.

#include "Context.h"

#include <cmath>
#include <cstring>

namespace gfx
{
namespace
{
// Shared tail of the perspective overloads. Matrices here are for row vectors: element 11 copies
// view z into clip w, and element 15 stays 0. x and y shift an off-centre frustum and are 0 for a
// symmetric one.
void ProjXYWH(float* result, float x, float y, float width, float height, float nearPlane, float farPlane, bool homogeneousNdc,
              Handedness::Enum handedness)
{
    const float diff = farPlane - nearPlane;
    // homogeneousNdc selects depth -1..1, otherwise 0..1. With near 1 and far 101 in the 0..1
    // case, aa and bb are both 1.01: z = 1 gives 1.01 - 1.01 = 0, and z = 101 gives 101, which
    // divided by w = 101 is 1.
    const float aa = homogeneousNdc ? (farPlane + nearPlane) / diff : farPlane / diff;
    const float bb = homogeneousNdc ? (2.0f * farPlane * nearPlane) / diff : nearPlane * aa;
    const bool right = handedness == Handedness::Right;
    std::memset(result, 0, sizeof(float) * 16);
    result[0] = width;
    result[5] = height;
    // A right-handed view looks down negative z, so all the terms multiplied by z (elements 8 to
    // 11) change sign together. Flipping only some of them would mirror the off-centre shift or
    // the depth.
    result[8] = right ? x : -x;
    result[9] = right ? y : -y;
    result[10] = right ? -aa : aa;
    result[11] = right ? -1.0f : 1.0f;
    result[14] = -bb;
}

constexpr uint32_t kMurmurM = 0x5bd1e995u;

// Folds one 32-bit word into the running hash. The word is scrambled before it meets h, and h is
// multiplied before the xor, so the order of the words affects the result.
inline void MurmurMix(uint32_t& h, uint32_t k)
{
    k *= kMurmurM;
    k ^= k >> 24;
    k *= kMurmurM;
    h *= kMurmurM;
    h ^= k;
}
} // namespace

void mtxProj(float* result, float ut, float dt, float lt, float rt, float nearPlane, float farPlane, bool homogeneousNdc,
             Handedness::Enum handedness)
{
    if (!result)
        return;
    // The four edges are positions on the near plane, which is why nearPlane scales width and
    // height. Opposite edges must differ, as their distance is a divisor.
    const float invDiffRl = 1.0f / (rt - lt);
    const float invDiffUd = 1.0f / (ut - dt);
    const float width = 2.0f * nearPlane * invDiffRl;
    const float height = 2.0f * nearPlane * invDiffUd;
    const float xx = (rt + lt) * invDiffRl;
    const float yy = (ut + dt) * invDiffUd;
    ProjXYWH(result, xx, yy, width, height, nearPlane, farPlane, homogeneousNdc, handedness);
}

// The array holds the edges in the order up, down, left, right, in the same units as the overload
// it forwards to. That overload checks result.
void mtxProj(float* result, const float fov[4], float nearPlane, float farPlane, bool homogeneousNdc, Handedness::Enum handedness)
{
    if (!fov)
        return;
    mtxProj(result, fov[0], fov[1], fov[2], fov[3], nearPlane, farPlane, homogeneousNdc, handedness);
}

void mtxProj(float* result, float fovy, float aspect, float nearPlane, float farPlane, bool homogeneousNdc, Handedness::Enum handedness)
{
    if (!result)
        return;
    // fovy is the full vertical angle in degrees, halved here. 90 degrees gives tan(45) = 1 and
    // height 1; an aspect of 2 then gives width 0.5.
    const float height = 1.0f / std::tan(fovy * 3.14159265358979323846f / 180.0f * 0.5f);
    const float width = height / aspect;
    ProjXYWH(result, 0.0f, 0.0f, width, height, nearPlane, farPlane, homogeneousNdc, handedness);
}

// Maps the box linearly, so w stays 1 and the translation sits in elements 12 to 14. With left 0
// and right 800, aa is 0.0025 and dd is -1, so x = 0 lands on -1 and x = 800 on 1.
void mtxOrtho(float* result, float left, float right, float bottom, float top, float nearPlane, float farPlane, float offset,
              bool homogeneousNdc, Handedness::Enum handedness)
{
    if (!result)
        return;
    const float aa = 2.0f / (right - left);
    const float bb = 2.0f / (top - bottom);
    const float cc = (homogeneousNdc ? 2.0f : 1.0f) / (farPlane - nearPlane);
    const float dd = (left + right) / (left - right);
    const float ee = (top + bottom) / (bottom - top);
    // Places the near plane at -1 or 0 to match the depth scale in cc: twice the scale goes with
    // the -1..1 range.
    const float ff = homogeneousNdc ? (nearPlane + farPlane) / (nearPlane - farPlane) : nearPlane / (nearPlane - farPlane);
    std::memset(result, 0, sizeof(float) * 16);
    result[0] = aa;
    result[5] = bb;
    result[10] = handedness == Handedness::Right ? -cc : cc;
    // offset is added after scaling, so it is measured in clip units, not in those of left and
    // right.
    result[12] = dd + offset;
    result[13] = ee;
    result[14] = ff;
    result[15] = 1.0f;
}

void mtxMul(float* result, const float* a, const float* b)
{
    if (result && a && b)
        detail::MtxMul(result, a, b);
}

void mtxInverse(float* result, const float* a)
{
    if (result && a)
        detail::MtxInverse(result, a);
}

// Resets the whole state, including pending tail bytes, and so must come before the first add of
// every new hash.
void HashMurmur2A::begin(uint32_t seed)
{
    m_hash = seed;
    m_tail = 0;
    m_count = 0;
    m_size = 0;
}

// Gathers bytes that do not yet fill a word. It runs while a partial word is pending or fewer than
// 4 bytes remain, and advances the caller's pointer and length. On return either the input is used
// up or the tail is empty, which lets add read whole words next.
void HashMurmur2A::mixTail(const uint8_t*& data, int32_t& len)
{
    while (len > 0 && (len < 4 || m_count != 0))
    {
        // The first byte goes to the lowest bits, the order a little-endian word load in add
        // produces, so both paths build the same word there.
        m_tail |= uint32_t(*data++) << (m_count * 8);
        ++m_count;
        --len;
        if (m_count == 4)
        {
            MurmurMix(m_hash, m_tail);
            m_tail = 0;
            m_count = 0;
        }
    }
}

// How the input is split between calls does not matter. Adding 3 bytes and then 5 equals adding 8:
// the first call leaves 3 in the tail, the second completes that word with 1 byte and mixes the
// other 4 directly.
void HashMurmur2A::add(const void* data, int32_t len)
{
    if (!data || len <= 0)
        return;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    m_size += uint32_t(len);
    mixTail(bytes, len);
    while (len >= 4)
    {
        uint32_t k;
        // Copied rather than dereferenced because the input may have any alignment.
        std::memcpy(&k, bytes, 4);
        MurmurMix(m_hash, k);
        bytes += 4;
        len -= 4;
    }
    mixTail(bytes, len);
}

// Mixes the tail even when it is empty, then the total length, so inputs that differ only in
// trailing zero bytes feed different values. The final shifts modify m_hash itself, so call begin
// before reusing the object.
uint32_t HashMurmur2A::end()
{
    MurmurMix(m_hash, m_tail);
    MurmurMix(m_hash, m_size);
    m_hash ^= m_hash >> 13;
    m_hash *= kMurmurM;
    m_hash ^= m_hash >> 15;
    return m_hash;
}

// One-shot form of begin, add and end. A null pointer hashes like empty input, since add then
// leaves the state untouched.
uint32_t hashMurmur2A(const void* data, uint32_t size, uint32_t seed)
{
    HashMurmur2A hash;
    hash.begin(seed);
    hash.add(data, int32_t(size));
    return hash.end();
}

} // namespace gfx

namespace gfx::detail
{
void MtxIdentity(float* result)
{
    std::memset(result, 0, sizeof(float) * 16);
    result[0] = result[5] = result[10] = result[15] = 1.0f;
}

// Row i of a times column j of b. For row vectors this applies a first and b second. The product
// is built in a local array, so result may be the same matrix as a or b.
void MtxMul(float* result, const float* a, const float* b)
{
    float r[16];
    for (int i = 0; i < 4; ++i)
    {
        for (int j = 0; j < 4; ++j)
            r[i * 4 + j] = a[i * 4 + 0] * b[0 * 4 + j] + a[i * 4 + 1] * b[1 * 4 + j] + a[i * 4 + 2] * b[2 * 4 + j] + a[i * 4 + 3] * b[3 * 4 + j];
    }
    std::memcpy(result, r, sizeof(r));
}

// Builds the matrix of cofactors, already transposed, and divides it by the determinant.
// Everything is read from m before result is written, so inverting in place works.
void MtxInverse(float* result, const float* m)
{
    float inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] + m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] + m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] - m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // Expands along the first row of m, reusing the cofactors that lie in the first column of inv.
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    // A singular matrix, or one holding NaN or infinity that reaches the determinant, yields the
    // identity, so callers get usable numbers but no error signal.
    if (det == 0.0f || !std::isfinite(det))
    {
        MtxIdentity(result);
        return;
    }
    const float invDet = 1.0f / det;
    for (int i = 0; i < 16; ++i)
        result[i] = inv[i] * invDet;
}

} // namespace gfx::detail
