/*
 * Projects the light of a cube map onto nine spherical harmonic coefficients and folds these into
 * seven vectors of cosine-weighted light. A projection fills one table with texel solid angles and
 * one with face directions, turns each direction by its face's rotation, and sums colour × basis ×
 * weight. Packing scales each band by factors that match the constants and signs of that basis.
 * Both tables are file-level vectors that every projection rewrites, so two projections must not
 * run at once.
 */
#include "lighting/bake/SphericalHarmonics.h"

#include "math/Vector3.h"

#include <cmath>

namespace
{
// Per-texel solid angles of one face, row × size + column; refilled by every projection and kept
// only for its memory.
std::vector<float> pixelIdxToSolidAngleNormalized;
// The normalised face-space direction of every texel, shared by the six faces; kept for its memory.
std::vector<qx::Vector3> faceDirections;

// Solid angle, seen from the origin, of the rectangle from (0, 0) to (x, y) on the plane one unit
// away. Its sign follows x × y, so corner values can be subtracted. At (1, 1) it is atan(1 / √3) =
// π/6, a quarter of a cube face.
double AreaElement(double x, double y)
{
    return std::atan2(x * y, std::sqrt(x * x + y * y + 1.0));
}
/// Bands 0 to 2 of the basis: what a projection accumulates.
inline void EvalBands012(float x, float y, float z, float* res)
{
    // The polynomials hold for unit directions only. PackSH relies on the minus signs of entries
    // 1, 3, 5 and 7, so both must change together.
    res[0] = 0.28209478f;
    res[1] = -0.48860251f * y;
    res[2] = 0.48860251f * z;
    res[3] = -0.48860251f * x;
    res[4] = 1.0925484f * x * y;
    res[5] = -1.0925484f * y * z;
    res[6] = 0.31539157f * (3.0f * z * z - 1.0f);
    res[7] = -1.0925484f * x * z;
    res[8] = 0.54627421f * (x * x - y * y);
}
} // namespace

// Alpha starts at 1 here but is 0 after a projection; PackSH reads only r, g and b.
SphericalHarmonics::SphericalHarmonics() : coeffs(9, Color(0.0f, 0.0f, 0.0f, 1.0f)) {}

// The array index is also the face index in the cube data, so the order must match it. The two Y
// faces take ±Z as up because they look along the Y axis that the other faces use as up.
const std::array<qx::Quaternion, 6>& CubemapCameraLookDirs()
{
    static const std::array<qx::Quaternion, 6> dirs = {
        qx::Quaternion::LookAt({1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}), qx::Quaternion::LookAt({-1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}),
        qx::Quaternion::LookAt({0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, -1.0f}), qx::Quaternion::LookAt({0.0f, -1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}),
        qx::Quaternion::LookAt({0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}), qx::Quaternion::LookAt({0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}),
    };
    return dirs;
}

void EvalSHBasis(const float* dir, float* res)
{
    const float x = dir[0], y = dir[1], z = dir[2];
    const float x2 = x * x, y2 = y * y, z2 = z * z;
    EvalBands012(x, y, z, res);
    // Band 3, m = −3 … 3.
    res[9] = -0.59004359f * y * (3.0f * x2 - y2);
    res[10] = 2.8906114f * x * y * z;
    res[11] = -0.45704580f * y * (5.0f * z2 - 1.0f);
    res[12] = 0.37317633f * z * (5.0f * z2 - 3.0f);
    res[13] = -0.45704580f * x * (5.0f * z2 - 1.0f);
    res[14] = 1.4453057f * z * (x2 - y2);
    res[15] = -0.59004359f * x * (x2 - 3.0f * y2);
    // Band 4, m = −4 … 4.
    res[16] = 2.5033430f * x * y * (x2 - y2);
    res[17] = -1.7701308f * y * z * (3.0f * x2 - y2);
    res[18] = 0.94617470f * x * y * (7.0f * z2 - 1.0f);
    res[19] = -0.66904654f * y * z * (7.0f * z2 - 3.0f);
    res[20] = 0.10578555f * (35.0f * z2 * z2 - 30.0f * z2 + 3.0f);
    res[21] = -0.66904654f * x * z * (7.0f * z2 - 3.0f);
    res[22] = 0.47308736f * (x2 - y2) * (7.0f * z2 - 1.0f);
    res[23] = -1.7701308f * x * z * (x2 - 3.0f * y2);
    res[24] = 0.62583574f * (x2 * x2 - 6.0f * x2 * y2 + y2 * y2);
}

// Combines AreaElement at the texel's four corners, the face being the square −1 … 1; size must be
// above zero. With size 2, texel (0, 0) spans −1 … 0 on both axes, so a is π/6, the rest are 0 and
// the result is π/6.
float TexelCoordSolidAngle(int32_t u, int32_t v, int32_t size)
{
    const float invSize = 1.0f / float(size);
    const float cu = 2.0f * (float(u) + 0.5f) * invSize - 1.0f;
    const float cv = 2.0f * (float(v) + 0.5f) * invSize - 1.0f;
    // A texel is 2 / size wide, so invSize is half its width and centre ± invSize are its edges.
    const double x0 = double(cu - invSize), y0 = double(cv - invSize);
    const double x1 = double(cu + invSize), y1 = double(cv + invSize);
    const float a = float(AreaElement(x0, y0));
    const float b = float(AreaElement(x0, y1));
    const float c = float(AreaElement(x1, y0));
    const float d = float(AreaElement(x1, y1));
    // Summed in pairs so that (u, v) and (v, u) give the same float.
    return (a + d) - (b + c);
}

// data must hold 6 × width × width × 4 floats. A width of zero or less gives nine zero
// coefficients.
std::shared_ptr<SphericalHarmonics> CubemapToSphericalHarmonics(int32_t width, int32_t height, const float* data)
{
    (void)height; // faces are square: width × width
    std::array<Color, 9> coeffs;
    coeffs.fill(Color(0.0f, 0.0f, 0.0f, 0.0f));
    double weightSum = 0.0;

    // A negative width would otherwise become a huge size_t.
    const size_t faceTexels = size_t(width > 0 ? width : 0) * size_t(width > 0 ? width : 0);
    // The table is symmetric in row and column: each pair is computed once.
    pixelIdxToSolidAngleNormalized.clear();
    pixelIdxToSolidAngleNormalized.resize(faceTexels);
    for (int32_t row = 0; row < width; ++row)
        for (int32_t column = row; column < width; ++column)
        {
            const float angle = TexelCoordSolidAngle(column, row, width);
            pixelIdxToSolidAngleNormalized[size_t(row) * size_t(width) + size_t(column)] = angle;
            pixelIdxToSolidAngleNormalized[size_t(column) * size_t(width) + size_t(row)] = angle;
        }
    // Texel corners towards a plane half a face away, the same on every face before its rotation.
    faceDirections.clear();
    faceDirections.reserve(faceTexels);
    for (int32_t y = 0; y < width; ++y)
    {
        const float dy = float(double(float(y) / float(width)) * 2.0 - 1.0);
        for (int32_t x = 0; x < width; ++x)
            faceDirections.push_back(qx::Vector3(float(double(float(x) / float(width)) * 2.0 - 1.0), dy, 0.5f).Normalized());
    }

    const std::array<qx::Quaternion, 6>& faces = CubemapCameraLookDirs();
    float basis[9];
    for (int face = 0; face < 6; ++face)
    {
        const qx::Quaternion& rotation = faces[size_t(face)];
        // With width 8, face 2 starts at float 2 × 64 × 4 = 512.
        const float* texel = data + size_t(face) * faceTexels * 4;
        for (size_t t = 0; t < faceTexels; ++t, texel += 4)
        {
            const qx::Vector3 world = rotation * faceDirections[t];
            const float w = pixelIdxToSolidAngleNormalized[t];
            EvalBands012(world.x, world.y, world.z, basis);
            for (int k = 0; k < 9; ++k)
            {
                coeffs[size_t(k)].r += w * (texel[0] * basis[k]);
                coeffs[size_t(k)].g += w * (texel[1] * basis[k]);
                coeffs[size_t(k)].b += w * (texel[2] * basis[k]);
            }
            weightSum += w;
        }
    }

    // Rescale so that the weights sum to exactly the sphere's 4π.
    const double scale = weightSum > 0.0 ? 12.566370964050293 / weightSum : 0.0;
    // A cube of constant 1 ends with coefficient 0 at 0.28209478 × 4π ≈ 3.545, which c0 in PackSH
    // turns back into 1.
    for (Color& c : coeffs)
    {
        c.r = float(double(c.r) * scale);
        c.g = float(double(c.g) * scale);
        c.b = float(double(c.b) * scale);
    }
    auto result = std::make_shared<SphericalHarmonics>();
    result->coeffs.assign(coeffs.begin(), coeffs.end());
    return result;
}

PackedSH PackSH(const SphericalHarmonics& sh)
{
    static const float sqrtPi = 1.7724539f;
    // Each factor is a basis constant times its band's cosine weight over π, which is 1, 2/3 or
    // 1/4: c1 = 0.4886 × 2/3 ≈ 0.3257.
    const float c0 = 1.0f / (2.0f * sqrtPi);
    const float c1 = 1.7320508f / (3.0f * sqrtPi);
    const float c2 = 3.8729835f / (8.0f * sqrtPi);
    const float c3 = 2.236068f / (16.0f * sqrtPi);
    const float c4 = c2 / 2.0f;
    // Missing coefficients count as zero, so a shorter list is not read past its end.
    const auto L = [&sh](size_t k) { return k < sh.coeffs.size() ? sh.coeffs[k] : Color(0.0f, 0.0f, 0.0f, 0.0f); };
    const Color L0 = L(0), L1 = L(1), L2 = L(2), L3 = L(3), L4 = L(4), L5 = L(5), L6 = L(6), L7 = L(7), L8 = L(8);

    PackedSH packed;
    // x, y and z belong to the linear terms, w to the constant. Coefficient 6 stands for 3z² − 1:
    // its −1 goes here as −c3, its 3z² into the third component of cB.
    packed.cAr = qx::Vector4(-c1 * L3.r, -c1 * L1.r, c1 * L2.r, c0 * L0.r - c3 * L6.r);
    packed.cAg = qx::Vector4(-c1 * L3.g, -c1 * L1.g, c1 * L2.g, c0 * L0.g - c3 * L6.g);
    packed.cAb = qx::Vector4(-c1 * L3.b, -c1 * L1.b, c1 * L2.b, c0 * L0.b - c3 * L6.b);
    // Ordered by the products xy, yz, z² and xz; cC takes the remaining x² − y².
    packed.cBr = qx::Vector4(c2 * L4.r, -c2 * L5.r, 3.0f * c3 * L6.r, -c2 * L7.r);
    packed.cBg = qx::Vector4(c2 * L4.g, -c2 * L5.g, 3.0f * c3 * L6.g, -c2 * L7.g);
    packed.cBb = qx::Vector4(c2 * L4.b, -c2 * L5.b, 3.0f * c3 * L6.b, -c2 * L7.b);
    packed.cC = qx::Vector4(c4 * L8.r, c4 * L8.g, c4 * L8.b, 0.0f);
    return packed;
}
