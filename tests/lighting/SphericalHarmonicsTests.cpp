// Projection of cube images onto spherical harmonics and their packed form.

#include "lighting/bake/SphericalHarmonics.h"

#include <catch2/catch.hpp>

#include <cmath>
#include <vector>

namespace
{
/// A cube of six width × width faces, every texel of face f set to colours[f].
std::vector<float> FacesCube(int width, const Color (&colours)[6])
{
    std::vector<float> data;
    // Each texel takes four floats, and the faces follow one another in the order of colours: a
    // width of 4 gives 6 × 16 × 4 = 384 floats. Alpha is written as 1 whatever the colour holds.
    data.reserve(size_t(6 * width * width * 4));
    for (int f = 0; f < 6; ++f)
        for (int i = 0; i < width * width; ++i)
            data.insert(data.end(), {colours[f].r, colours[f].g, colours[f].b, 1.0f});
    return data;
}

std::vector<float> UniformCube(int width, const Color& c)
{
    const Color faces[6] = {c, c, c, c, c, c};
    return FacesCube(width, faces);
}
} // namespace

TEST_CASE("A uniform cube projects to a constant term of 4π times the band-0 value", "[lighting]")
{
    // The result must not depend on the resolution. At width 1 a single texel carries a whole
    // face, a sixth of the sphere; 33 is odd, so one texel sits on the face's centre.
    for (int width : {1, 4, 16, 33})
    {
        CAPTURE(width);
        const auto sh = CubemapToSphericalHarmonics(width, width, UniformCube(width, Color(1.0f, 1.0f, 1.0f, 1.0f)).data());
        REQUIRE(sh->coeffs.size() == 9);
        // The band-0 function is the constant 1 / (2√π) ≈ 0.2820948. Integrated over the 4π ≈
        // 12.5663706 of the sphere it gives 3.5449077.
        CHECK(sh->coeffs[0].r == Approx(3.5449077f).epsilon(1e-5));
        CHECK(sh->coeffs[0].g == Approx(3.5449077f).epsilon(1e-5));
        CHECK(sh->coeffs[0].b == Approx(3.5449077f).epsilon(1e-5));
        // The texels have alpha 1, so an exact 0 here shows that alpha is not projected along with
        // the colour.
        CHECK(sh->coeffs[0].a == 0.0f);
    }
    // Three different values would expose swapped channels, and 2.0 would expose a clamp to 1.
    const auto grey = CubemapToSphericalHarmonics(8, 8, UniformCube(8, Color(0.25f, 0.5f, 2.0f, 1.0f)).data());
    CHECK(grey->coeffs[0].r == Approx(0.25f * 3.5449077f).epsilon(1e-5));
    CHECK(grey->coeffs[0].g == Approx(0.5f * 3.5449077f).epsilon(1e-5));
    CHECK(grey->coeffs[0].b == Approx(2.0f * 3.5449077f).epsilon(1e-5));
}

TEST_CASE("Texel solid angles of a face sum to a sixth of the sphere and are symmetric", "[lighting]")
{
    for (int size : {1, 2, 7, 64})
    {
        CAPTURE(size);
        double sum = 0.0;
        for (int v = 0; v < size; ++v)
            for (int u = 0; u < size; ++u)
            {
                const float a = TexelCoordSolidAngle(u, v, size);
                CHECK(a > 0.0f);
                // Swapping u and v must give exactly the same float, while the left-right mirror
                // below is allowed a rounding difference.
                CHECK(a == TexelCoordSolidAngle(v, u, size));
                CHECK(a == Approx(TexelCoordSolidAngle(size - 1 - u, v, size)).margin(1e-6));
                sum += a;
            }
        // A sixth of 4π is 2π/3 ≈ 2.0944. The sum is a double because size 64 adds up 4096 small
        // floats.
        CHECK(sum == Approx(2.0 * M_PI / 3.0).epsilon(1e-5));
    }
    // Corner texels see the face at a slant: smaller than the centre ones.
    CHECK(TexelCoordSolidAngle(0, 0, 64) < TexelCoordSolidAngle(32, 32, 64));
}

TEST_CASE("The projection ignores the height and tells the lit side of a cube", "[lighting]")
{
    const Color black(0.0f, 0.0f, 0.0f, 1.0f), red(1.0f, 0.0f, 0.0f, 1.0f);
    const Color onlyPlusX[6] = {red, black, black, black, black, black};
    const std::vector<float> cube = FacesCube(16, onlyPlusX);
    // All three calls get the same 6 × 16 × 16 texels and differ just in the height argument: 16,
    // 96 (six faces stacked) or 1. The comparisons are exact because the height must not enter the
    // sums.
    const auto square = CubemapToSphericalHarmonics(16, 16, cube.data());
    const auto tall = CubemapToSphericalHarmonics(16, 96, cube.data());
    const auto flat = CubemapToSphericalHarmonics(16, 1, cube.data());
    for (size_t k = 0; k < 9; ++k)
    {
        CHECK(tall->coeffs[k].r == square->coeffs[k].r);
        CHECK(flat->coeffs[k].r == square->coeffs[k].r);
    }
    const PackedSH packed = PackSH(*square);
    const Color plusX = packed.Sample({1.0f, 0.0f, 0.0f});
    const Color minusX = packed.Sample({-1.0f, 0.0f, 0.0f});
    CHECK(plusX.r > minusX.r + 0.1f);
    CHECK(plusX.r > packed.Sample({0.0f, 1.0f, 0.0f}).r);
    CHECK(plusX.r > packed.Sample({0.0f, 0.0f, 1.0f}).r);
    CHECK(plusX.g == Approx(0.0f).margin(1e-6));

    // Each face of the table looks along its own axis: a cube lit on one face only is brightest there.
    const qx::Vector3 axes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int lit = 0; lit < 6; ++lit)
    {
        CAPTURE(lit);
        Color faces[6] = {black, black, black, black, black, black};
        faces[lit] = red;
        const PackedSH one = PackSH(*CubemapToSphericalHarmonics(8, 8, FacesCube(8, faces).data()));
        // The lit axis must beat the other five strictly, so a face table with two entries swapped
        // fails here.
        for (int other = 0; other < 6; ++other)
            if (other != lit)
                CHECK(one.Sample(axes[lit]).r > one.Sample(axes[other]).r);
        // The table entry must turn the local forward axis +Z onto the world axis of the same
        // index, which ties the face order to the directions passed to Sample.
        CHECK((CubemapCameraLookDirs()[size_t(lit)] * qx::Vector3(0.0f, 0.0f, 1.0f) - axes[lit]).Length() < 1e-5f);
    }
}

TEST_CASE("PackSH lays the coefficients out as the shaders evaluate them", "[lighting]")
{
    SphericalHarmonics zeros;
    // Colour is 0 but alpha is 1, so alpha leaking into a packed vector would show up as a
    // non-zero component.
    for (Color& c : zeros.coeffs)
        c = Color(0.0f, 0.0f, 0.0f, 1.0f);
    const PackedSH packed = PackSH(zeros);
    for (const qx::Vector4* v : {&packed.cAr, &packed.cAg, &packed.cAb, &packed.cBr, &packed.cBg, &packed.cBb, &packed.cC})
    {
        CHECK(v->x == 0.0f);
        CHECK(v->y == 0.0f);
        CHECK(v->z == 0.0f);
        CHECK(v->w == 0.0f);
    }

    // The packed evaluation equals Σ L_k·Y_k(n) convolved with the clamped cosine (bands 0..2
    // weighted π, 2π/3, π/4) divided by π, for any coefficients.
    SphericalHarmonics sh;
    // Red rises from 0.3 to 1.1 in nine distinct values, so that exchanged coefficients change the
    // sum. Red is the channel evaluated below.
    for (size_t k = 0; k < 9; ++k)
        sh.coeffs[k] = Color(0.3f + 0.1f * float(k), 0.05f * float(k), 1.0f - 0.1f * float(k), 1.0f);
    const PackedSH p = PackSH(sh);
    // These are the band weights after the division by π: one entry for band 0, three for band 1
    // and five for band 2.
    const float bandWeight[9] = {1.0f, 2.0f / 3.0f, 2.0f / 3.0f, 2.0f / 3.0f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f};
    // On the axes the products xy, yz and zx vanish, so it takes the last direction to exercise
    // them. It has unit length, 0.36 + 0.2304 + 0.4096 = 1, which matters because the constant
    // term below does not scale with n.
    for (qx::Vector3 n : {qx::Vector3(1, 0, 0), qx::Vector3(0, 1, 0), qx::Vector3(0, 0, -1), qx::Vector3(0.6f, -0.48f, 0.64f)})
    {
        const float dir[3] = {n.x, n.y, n.z};
        // EvalSHBasis yields 25 values, bands 0 to 4, so the buffer cannot shrink to the nine read
        // here.
        float basis[25];
        EvalSHBasis(dir, basis);
        float expected = 0.0f;
        for (size_t k = 0; k < 9; ++k)
            expected += bandWeight[k] * sh.coeffs[k].r * basis[k];
        // cAr.w is the one term free of n, so it has to hold the constant part of band 2's 3z² − 1
        // function as well as band 0.
        const float evaluated = p.cAr.x * n.x + p.cAr.y * n.y + p.cAr.z * n.z + p.cAr.w +
                                p.cBr.x * n.x * n.y + p.cBr.y * n.y * n.z + p.cBr.z * n.z * n.z + p.cBr.w * n.z * n.x +
                                p.cC.x * (n.x * n.x - n.y * n.y);
        CHECK(evaluated == Approx(expected).margin(1e-5));
    }
}

TEST_CASE("The basis of bands 0 to 4 is orthonormal over the sphere", "[lighting]")
{
    // Integrate Y_i·Y_j with the texel solid angles of a fine cube.
    const int width = 48;
    std::vector<double> gram(25 * 25, 0.0);
    float basis[25];
    for (int face = 0; face < 6; ++face)
        for (int y = 0; y < width; ++y)
            for (int x = 0; x < width; ++x)
            {
                // The 0.5 samples texel centres: x = 0 gives 2 × 0.5 / 48 − 1 ≈ −0.979. With z = 1
                // a face spans −1 to 1 at distance 1, a 90° view, so six faces cover the sphere
                // without overlap.
                qx::Vector3 d(2.0f * (float(x) + 0.5f) / width - 1.0f, 2.0f * (float(y) + 0.5f) / width - 1.0f, 1.0f);
                d.Normalize();
                const qx::Vector3 world = CubemapCameraLookDirs()[size_t(face)] * d;
                const float dir[3] = {world.x, world.y, world.z};
                EvalSHBasis(dir, basis);
                const double w = TexelCoordSolidAngle(x, y, width);
                for (int i = 0; i < 25; ++i)
                    for (int j = 0; j < 25; ++j)
                        gram[size_t(i * 25 + j)] += w * basis[i] * basis[j];
            }
    for (int i = 0; i < 25; ++i)
        for (int j = 0; j < 25; ++j)
        {
            CAPTURE(i, j);
            // The tolerance is absolute because a relative one is useless around the expected 0
            // off the diagonal. It leaves room for the error of replacing the integral by 13,824
            // texels.
            CHECK(gram[size_t(i * 25 + j)] == Approx(i == j ? 1.0 : 0.0).margin(2e-3));
        }
}

TEST_CASE("CubemapToSphericalHarmonics against a plain weighted sum", "[lighting][!benchmark]")
{
    const int width = 128;
    std::vector<float> cube(size_t(6 * width * width * 4));
    for (size_t i = 0; i < cube.size(); ++i)
        cube[i] = float(i % 97) / 97.0f;
    // The plain loop: the same sums over directions and weights computed beforehand.
    std::vector<float> dirs, weights;
    // Filled in face, row, column order, so that texel t finds its direction at dirs[t * 3], its
    // weight at weights[t] and its colour at cube[t * 4].
    for (int face = 0; face < 6; ++face)
        for (int y = 0; y < width; ++y)
            for (int x = 0; x < width; ++x)
            {
                qx::Vector3 d(2.0f * float(x) / width - 1.0f, 2.0f * float(y) / width - 1.0f, 0.5f);
                d.Normalize();
                const qx::Vector3 world = CubemapCameraLookDirs()[size_t(face)] * d;
                dirs.insert(dirs.end(), {world.x, world.y, world.z});
                weights.push_back(TexelCoordSolidAngle(x, y, width));
            }
    BENCHMARK("CubemapToSphericalHarmonics 128")
    {
        return CubemapToSphericalHarmonics(width, width, cube.data())->coeffs[0].r;
    };
    BENCHMARK("plain loop 128")
    {
        // Nine coefficients of three channels, coefficient first: green of coefficient 2 is
        // sums[7].
        float sums[27] = {};
        float basis[25];
        for (size_t t = 0; t < weights.size(); ++t)
        {
            EvalSHBasis(&dirs[t * 3], basis);
            for (int k = 0; k < 9; ++k)
            {
                sums[k * 3 + 0] += weights[t] * (cube[t * 4 + 0] * basis[k]);
                sums[k * 3 + 1] += weights[t] * (cube[t * 4 + 1] * basis[k]);
                sums[k * 3 + 2] += weights[t] * (cube[t * 4 + 2] * basis[k]);
            }
        }
        return sums[0];
    };
}
