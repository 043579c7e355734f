// Benchmarks of the math hot paths: matrix product and inverse, and frustum culling of
// many bounding spheres. Run with: quorvex_tests "[math][!benchmark]"

#include "MathTestHelpers.h"

#include "math/Frustum.h"
#include "math/Matrix4.h"
#include "math/Quaternion.h"
#include "math/Sphere.h"

#include <cmath>
#include <vector>

// Times the operations on inputs prepared outside the measured lambdas, with fixed seeds so that
// runs work on the same data. Each lambda returns a value derived from its work, which keeps that
// work from being optimised away. Nothing here asserts correctness.
TEST_CASE("Matrix4 multiply and inverse", "[math][!benchmark]")
{
    mathtest::TestRng rng(3);
    std::vector<qx::Matrix4> ms;
    for (int i = 0; i < 64; ++i)
        ms.push_back(qx::Matrix4::Transform(rng.InBox({-5, -5, -5}, {5, 5, 5}), rng.Rotation().ToMatrix(),
                                            rng.InBox({0.5f, 0.5f, 0.5f}, {2, 2, 2})));
    std::vector<qx::Matrix4> out(ms.size());
    BENCHMARK("Matrix4 * Matrix4 (64 independent products)")
    {
        // The mask wraps the last index back to 0 and depends on there being exactly 64 matrices.
        for (size_t i = 0; i < ms.size(); ++i)
            out[i] = ms[i] * ms[(i + 1) & 63];
        return out[7](12);
    };
    BENCHMARK("Matrix4 * Matrix4 (chain of 64 products)")
    {
        // Each product needs the previous one, so this shows latency, whereas the independent
        // products above can overlap in the processor.
        qx::Matrix4 acc = qx::Matrix4::Identity();
        for (const qx::Matrix4& m : ms)
            acc = m * acc;
        return acc;
    };
    BENCHMARK("Matrix4::Inverse (64 inverses)")
    {
        float sum = 0.0f;
        for (const qx::Matrix4& m : ms)
            sum += m.Inverse()(12);
        return sum;
    };
}

TEST_CASE("Frustum versus 100,000 spheres", "[math][!benchmark]")
{
    mathtest::TestRng rng(8);
    std::vector<Sphere> spheres;
    spheres.reserve(100000);
    for (int i = 0; i < 100000; ++i)
        spheres.emplace_back(rng.InBox({-100, -100, -100}, {100, 100, 100}), rng.Uniform(0.1f, 5.0f));

    const qx::Matrix4 proj = mathtest::Perspective(1.2f, 16.0f / 9.0f, 0.1f, 100.0f);
    // The view matrix is the inverse of the camera's placement, and it stands right of the
    // projection because it applies first.
    const qx::Matrix4 view =
        qx::Matrix4::Transform({0, 5, -20}, qx::Quaternion::FromEulerAngles({0.2f, 0.4f, 0}).ToMatrix(), Vector3_one)
            .Inverse();
    Frustum frustum;
    frustum.SetFromViewProjection(proj * view);

    BENCHMARK("IsOverlapingSphere x 100000")
    {
        int visible = 0;
        for (const Sphere& s : spheres)
            visible += frustum.IsOverlapingSphere(s) ? 1 : 0;
        return visible;
    };
}
