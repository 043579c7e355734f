// Benchmarks of the mesh collision data of a 200,000-triangle mesh: building it from the
// mesh's bytes and reading it back from its stored payload, against a bare btBvhTriangleMeshShape
// built over the same arrays.

#include <catch2/catch.hpp>

#include "MeshPhysicsTestSupport.h"

#include "physics/MeshShapeData.h"

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>

#include <cmath>

using namespace physics_tests;

// Builds one terrain mesh, converts it once to collision data and stores that as a payload, all
// outside the timed blocks. The three benchmarks then time the conversion, the reading back and a
// Bullet shape made from the converted arrays, so they all work on the same triangles.
TEST_CASE("Mesh collision data of 200,000 triangles", "[physics][!benchmark]")
{
    // A rolling terrain grid of 317 × 317 vertices: 199,712 triangles.
    constexpr int side = 317;
    std::vector<qx::Vector3> points;
    points.reserve(side * side);
    for (int z = 0; z < side; ++z)
        for (int x = 0; x < side; ++x)
            points.emplace_back(float(x), std::sin(float(x) * 0.3f) * std::cos(float(z) * 0.2f), float(z));
    std::vector<uint32_t> indices;
    for (int z = 0; z + 1 < side; ++z)
        for (int x = 0; x + 1 < side; ++x)
        {
            const uint32_t i = uint32_t(z * side + x);
            // Two triangles a cell, wound to face up: for i = 0 they are (0, 317, 1) and (1, 317,
            // 318).
            indices.insert(indices.end(), {i, i + side, i + 1, i + 1, i + side, i + side + 1});
        }
    const auto mesh = MakePositionsMesh("terrain", points, indices);
    const auto built = qx::physics::BuildMeshShapeData(*mesh);
    REQUIRE(built);
    // Equal counts mean that no triangle was dropped, so the raw shape below gets all of them too.
    REQUIRE(built->triangles.size() == indices.size());
    std::vector<uint8_t> payload;
    qx::physics::WriteMeshShapeData(*built, payload);

    BENCHMARK("BuildMeshShapeData (CalcMeshPhysicsDataFromBuffer)")
    {
        return qx::physics::BuildMeshShapeData(*mesh);
    };
    BENCHMARK("ReadMeshShapeData (the stored payload)")
    {
        return qx::physics::ReadMeshShapeData(payload.data(), payload.size());
    };
    BENCHMARK("raw btBvhTriangleMeshShape over the same arrays")
    {
        // Bullet takes non-const pointers, hence the copies, whose cost is part of this timing.
        std::vector<float> positions = built->positions;
        std::vector<int32_t> triangles = built->triangles;
        btTriangleIndexVertexArray arrays(int(triangles.size() / 3), triangles.data(), 12, int(positions.size() / 3),
                                          positions.data(), 12);
        // The shape keeps a pointer to arrays, which must outlive it; the last argument builds the
        // tree here.
        btBvhTriangleMeshShape shape(&arrays, true, true);
        return shape.getLocalAabbMin().x();
    };
}
