// The cost of filling the scene's spatial index: a million uniform points into the flag
// octree of the built-in benchmark, a clustered set that drives splitting to the depth limit,
// and spheres into a mesh-renderer sized tree, each against appending the same shapes to a
// vector.

#include "math/MathTestHelpers.h"

#include "containers/Octree.h"

#include "math/Sphere.h"
#include "math/Vector3.h"

#include <catch2/catch.hpp>

#include <vector>

TEST_CASE("Octree insert of a million points against a vector append", "[!benchmark][scene]")
{
    mathtest::TestRng rng(180);
    std::vector<qx::Vector3> uniform;
    std::vector<qx::Vector3> clustered;
    uniform.reserve(1000000);
    clustered.reserve(1000000);
    for (int i = 0; i < 1000000; ++i)
    {
        uniform.push_back(rng.InBox({0, 0, 0}, {1, 1, 1}));
        // A tenth spread out, the rest in a few spots a thousandth of the cube wide.
        const qx::Vector3 spot(0.1f + 0.2f * float(i % 5), 0.7f, 0.3f + 0.1f * float(i % 3));
        clustered.push_back(i % 10 == 0 ? rng.InBox({0, 0, 0}, {1, 1, 1})
                                        : rng.InBox(spot, spot + qx::Vector3(1e-3f, 1e-3f, 1e-3f)));
    }
    std::vector<Sphere> spheres;
    spheres.reserve(100000);
    const qx::Vector3 h(1000, 1000, 1000);
    for (int i = 0; i < 100000; ++i)
        spheres.emplace_back(rng.InBox(-h, h), rng.Uniform(0.5f, 8.0f));

    // The trees hold every point: the benchmarks below time the same work.
    {
        Octree<bool, qx::Vector3> tree(qx::Vector3(0.5f, 0.5f, 0.5f), 0.5f);
        for (const qx::Vector3& p : uniform)
            tree.Insert(true, p);
        REQUIRE(tree.elements.size() == uniform.size());
        size_t counted = 0;
        tree.IterateIntersection(AABB({-1, -1, -1}, {2, 2, 2}), [&](const bool&) { ++counted; });
        REQUIRE(counted == uniform.size());
    }

    BENCHMARK("tree insert, 1,000,000 uniform points")
    {
        Octree<bool, qx::Vector3> tree(qx::Vector3(0.5f, 0.5f, 0.5f), 0.5f);
        for (const qx::Vector3& p : uniform)
            tree.Insert(true, p);
        return tree.nodes.size();
    };
    BENCHMARK("tree insert, 1,000,000 clustered points")
    {
        Octree<bool, qx::Vector3> tree(qx::Vector3(0.5f, 0.5f, 0.5f), 0.5f);
        for (const qx::Vector3& p : clustered)
            tree.Insert(true, p);
        return tree.nodes.size();
    };
    BENCHMARK("tree insert, 100,000 spheres, one object each")
    {
        Octree<int, Sphere> tree(Vector3_zero, 1000.0f);
        for (size_t i = 0; i < spheres.size(); ++i)
            tree.Insert(static_cast<int>(i), spheres[i]);
        return tree.nodes.size();
    };
    BENCHMARK("vector append, 1,000,000 points")
    {
        std::vector<qx::Vector3> copy;
        for (const qx::Vector3& p : uniform)
            copy.push_back(p);
        return copy.size();
    };
}
