#pragma once
// Mathf: the engine's static math helpers. Single-precision wrappers of the C maths
// functions, clamping, rounding, interpolation, angle helpers (radians, like every angle in
// code) and the decomposition of a transform matrix into position, rotation and scale.
// Every Lerp here clamps t to [0, 1]; use LerpUnclamped, Vector3::Lerp or
// Quaternion::Slerp for extrapolation.

#include "core/ReflectionMacros.h"
#include "math/Color.h"
#include "math/Matrix4.h"
#include "math/Quaternion.h"
#include "math/Vector2.h"
#include "math/Vector3.h"

#include <cmath>
#include <cstdint>

struct Mathf
{
    REFLECTED_STRUCT(Mathf)

    static constexpr float pi = 3.1415927f;
    static constexpr float pi2 = 6.2831855f; ///< 2π
    static constexpr float epsilon = 1e-05f;
    static constexpr float phi = 1.618034f;
    static constexpr float sqrt2 = 1.4142135f;

    // Transform decomposition.

    /// Replaces the rotation of m, keeping its position and scale.
    static void SetRot(qx::Matrix4& m, const qx::Quaternion& q);
    /// The rotation of m: its 3x3 part with the scale divided out, as a unit quaternion.
    static qx::Quaternion GetRot(const qx::Matrix4& m);
    /// Sets column 3 to (p, 1).
    static void SetPos(qx::Matrix4& m, const qx::Vector3& p) { m.data_[3] = qx::Vector4(p, 1.0f); }
    /// The translation (xyz of column 3).
    static qx::Vector3 GetPos(const qx::Matrix4& m) { return m.data_[3].xyz(); }
    /// Replaces the scale of m, keeping its position and rotation.
    static void SetScale(qx::Matrix4& m, const qx::Vector3& s);
    /// The lengths of the three axis columns.
    static qx::Vector3 GetScale(const qx::Matrix4& m) { return m.ScaleVector3D(); }

    // Interpolation.

    /// (value − a) / (b − a), not clamped; 0 when a equals b.
    static float InverseLerp(float a, float b, float value) { return a == b ? 0.0f : (value - a) / (b - a); }
    /// a + (b − a)·t with t clamped to [0, 1].
    static float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
    /// Vector3::Lerp with t clamped to [0, 1].
    static qx::Vector3 Lerp(const qx::Vector3& a, const qx::Vector3& b, float t)
    {
        return qx::Vector3::Lerp(a, b, Clamp01(t));
    }
    /// Quaternion::Slerp with t clamped to [0, 1].
    static qx::Quaternion Lerp(const qx::Quaternion& a, const qx::Quaternion& b, float t)
    {
        return qx::Quaternion::Slerp(a, b, Clamp01(t));
    }
    /// Color::Lerp (which clamps t).
    static Color Lerp(const Color& a, const Color& b, float t) { return Color::Lerp(a, b, t); }
    /// a + (b − a)·t, t not clamped.
    static float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
    /// Maps value from [fromMin, fromMax] onto [toMin, toMax], not clamped; toMin for an empty source range.
    static float Remap(float value, float fromMin, float fromMax, float toMin, float toMax)
    {
        return toMin + InverseLerp(fromMin, fromMax, value) * (toMax - toMin);
    }

    // Scalars.

    /// −x for x < 0, else x.
    static float Abs(float x) { return x < 0.0f ? -x : x; }
    /// −1 for negative x, 1 for positive x, 0 for zero.
    static float Sign(float x) { return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f); }
    static float Floor(float x) { return std::floor(x); }
    static float Ceil(float x) { return std::ceil(x); }
    static float Trunc(float x) { return std::trunc(x); }
    /// x − floor(x), in [0, 1).
    static float Fract(float x) { return x - std::floor(x); }
    /// floor(x + 0.5): halves round up.
    static float Round(float x) { return std::floor(x + 0.5f); }
    /// The nearest integer, halves away from zero.
    static int RoundToInt(float x) { return static_cast<int>(std::lround(x)); }
    static int FloorToInt(float x) { return static_cast<int>(std::lround(std::floor(x))); }
    static int CeilToInt(float x) { return static_cast<int>(std::lround(std::ceil(x))); }

    static float Min(float a, float b) { return a < b ? a : b; }
    static float Min(float a, float b, float c) { return Min(Min(a, b), c); }
    static int Min(int a, int b) { return a < b ? a : b; }
    static int Min(int a, int b, int c) { return Min(Min(a, b), c); }
    /// Component-wise minimum.
    static qx::Vector3 Min(const qx::Vector3& a, const qx::Vector3& b)
    {
        return {Min(a.x, b.x), Min(a.y, b.y), Min(a.z, b.z)};
    }
    static float Max(float a, float b) { return a > b ? a : b; }
    static float Max(float a, float b, float c) { return Max(Max(a, b), c); }
    static int Max(int a, int b) { return a > b ? a : b; }
    static int Max(int a, int b, int c) { return Max(Max(a, b), c); }
    /// Component-wise maximum.
    static qx::Vector3 Max(const qx::Vector3& a, const qx::Vector3& b)
    {
        return {Max(a.x, b.x), Max(a.y, b.y), Max(a.z, b.z)};
    }
    /// v limited to [lo, hi]; NaN gives lo.
    static float Clamp(float v, float lo, float hi) { return v > lo ? (v < hi ? v : hi) : lo; }
    /// v limited to [lo, hi].
    static int Clamp(int v, int lo, int hi) { return v > lo ? (v < hi ? v : hi) : lo; }
    /// v limited to [0, 1]; NaN gives 0.
    static float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }

    /// t − trunc(t / length)·length, plus length when negative: t wrapped into [0, length).
    /// A zero length leaves t unchanged.
    static float Repeat(float t, float length)
    {
        if (length == 0.0f)
            return t;
        const float r = t - std::trunc(t / length) * length;
        return r < 0.0f ? r + length : r;
    }
    /// t bounced back and forth between 0 and length.
    static float PingPong(float t, float length) { return length - Abs(Repeat(t, length * 2.0f) - length); }
    /// v scaled down to maxLength when it is longer, else v.
    static qx::Vector3 ClampLength(const qx::Vector3& v, float maxLength)
    {
        const float length = v.Length();
        return length > maxLength ? v * (maxLength / length) : v;
    }

    /// The smallest power of two >= n, starting from 1 (1 for n <= 1; at most 2^30).
    static int CeilToPow2(int n)
    {
        int p = 1;
        while (p < n && p < (1 << 30))
            p <<= 1;
        return p;
    }
    /// The largest power of two <= n, starting from 1 (1 for n <= 1).
    static int FloorToPow2(int n)
    {
        int p = 1;
        while (p <= n / 2)
            p <<= 1;
        return p;
    }
    /// floor(log2(v)); 0 for v <= 1.
    static int Log2Floor(uint32_t v) { return v <= 1 ? 0 : 31 - __builtin_clz(v); }
    /// ceil(log2(v)); 0 for v <= 1.
    static int Log2Ceil(uint32_t v) { return v <= 1 ? 0 : 32 - __builtin_clz(v - 1); }

    static float Pow(float x, float y) { return std::pow(x, y); }
    static float Sqrt(float x) { return std::sqrt(x); }
    static float Sin(float x) { return std::sin(x); }
    static float Cos(float x) { return std::cos(x); }
    static float Tan(float x) { return std::tan(x); }
    /// acos with x clamped to [−1, 1], so rounding past ±1 gives 0 or π instead of NaN.
    static float Acos(float x) { return std::acos(Clamp(x, -1.0f, 1.0f)); }
    static float Atan2(float y, float x) { return std::atan2(y, x); }

    // Angles (radians).

    static constexpr float RadToDeg(float rad) { return rad * (180.0f / pi); }
    static constexpr float DegToRad(float deg) { return deg * (pi / 180.0f); }
    static constexpr qx::Vector3 RadToDeg(const qx::Vector3& rad) { return rad * (180.0f / pi); }
    static constexpr qx::Vector3 DegToRad(const qx::Vector3& deg) { return deg * (pi / 180.0f); }
    /// current moved towards target by at most maxDelta.
    static float MoveTowards(float current, float target, float maxDelta)
    {
        if (Abs(target - current) <= maxDelta)
            return target;
        return current + Sign(target - current) * maxDelta;
    }
    /// current moved towards target by at most maxDelta along the straight line.
    static qx::Vector3 MoveTowards(const qx::Vector3& current, const qx::Vector3& target, float maxDelta)
    {
        const qx::Vector3 d = target - current;
        const float distance = d.Length();
        if (distance <= maxDelta || distance == 0.0f)
            return target;
        return current + d * (maxDelta / distance);
    }
    /// The shortest signed difference target − current, in (−π, π].
    static float DeltaAngle(float current, float target)
    {
        float d = Repeat(target - current, pi2);
        if (d > pi)
            d -= pi2;
        return d;
    }
    /// Like MoveTowards, but along the shorter way round the circle.
    static float MoveTowardsAngle(float current, float target, float maxDelta)
    {
        const float d = DeltaAngle(current, target);
        if (Abs(d) <= maxDelta)
            return current + d;
        return current + Sign(d) * maxDelta;
    }
    /// The angle from `from` to `to` in (−π, π], counter-clockwise positive.
    static float SignedAngle(const qx::Vector2& from, const qx::Vector2& to)
    {
        return std::atan2(from.x * to.y - from.y * to.x, from.x * to.x + from.y * to.y);
    }

    // Byte conversion.

    /// f clamped to [0, 1] and scaled to 0..255, rounded to the nearest (NaN gives 0).
    static uint8_t NormalizedFloatToByte(float f) { return static_cast<uint8_t>(Clamp01(f) * 255.0f + 0.5f); }
    /// b / 255.
    static constexpr float ByteToNormalizedFloat(uint8_t b) { return float(b) / 255.0f; }
};
