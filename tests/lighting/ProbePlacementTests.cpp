// Probe placement over static geometry: the grid, the enabled cells, the sub-cell nudge, the
// fallback position and the refusals of bad cell sizes, oversized grids and empty scenes.

#include "lighting/bake/ProbePlacement.h"
#include "lighting/bake/ReflectionProbeRenderer.h"
#include "mesh/MeshDrawingTestSupport.h"
#include "TestLogCapture.h"

#include <catch2/catch.hpp>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using mesh_drawing_tests::Run;

namespace
{
/// A mesh of the given triangles (three corners each, in the mesh's own space).
std::shared_ptr<Mesh> TriangleMesh(const std::vector<qx::Vector3>& corners)
{
    std::vector<RawVertexData> vertices;
    std::vector<uint32_t> indices;
    for (const qx::Vector3& c : corners)
    {
        RawVertexData v;
        v.pos = c;
        v.normal = qx::Vector3(0.0f, 1.0f, 0.0f);
        indices.push_back(uint32_t(vertices.size()));
        vertices.push_back(v);
    }
    return Mesh::CreateFromRaw(vertices, indices);
}

/// Two triangles filling the plane x = at over y, z in [from, to], facing +X.
std::vector<qx::Vector3> WallFacingPlusX(float at, float from, float to)
{
    return {{at, from, from}, {at, to, from}, {at, to, to}, {at, from, from}, {at, to, to}, {at, from, to}};
}

struct PlacementRun
{
    PlacementRun() : run("probe-placement")
    {
        REQUIRE(run.device.ok);
        material = run.MakeMaterial(run.UnlitShader());
    }
    std::shared_ptr<MeshRenderer> Add(const std::vector<qx::Vector3>& corners, const qx::Vector3& at = {}, bool isStatic = true,
                                      const std::string& tag = "level")
    {
        return run.Add(TriangleMesh(corners), material, at, isStatic, 0, tag);
    }
    ProbePlacement Place(float cellSize, const qx::Vector3& offset = {}, bool subdiv = false, bool locked = false, bool fallback = false)
    {
        return CalcProbePlacement(run.scene, offset, cellSize, minPos, gridSize, locked, fallback, subdiv);
    }
    size_t Cell(int x, int y, int z) const { return (size_t(x) * size_t(gridSize.y) + size_t(y)) * size_t(gridSize.z) + size_t(z); }

    Run run;
    std::shared_ptr<Material> material;
    qx::Vector3 minPos = qx::Vector3(0.0f, 0.0f, 0.0f);
    qx::Vector3Int gridSize = qx::Vector3Int(0, 0, 0);
};

void CheckNear(const qx::Vector3& a, const qx::Vector3& b)
{
    CHECK(a.x == Approx(b.x).margin(1e-4));
    CHECK(a.y == Approx(b.y).margin(1e-4));
    CHECK(a.z == Approx(b.z).margin(1e-4));
}

/// The enabled flags agree with enabledPositions, in order.
void CheckConsistent(const ProbePlacement& p)
{
    REQUIRE(p.isPositionEnabled.size() == p.allPositions.size());
    std::vector<qx::Vector3> enabled;
    for (size_t i = 0; i < p.allPositions.size(); ++i)
        if (p.isPositionEnabled[i])
            enabled.push_back(p.allPositions[i]);
    CHECK(enabled == p.enabledPositions);
}
} // namespace

TEST_CASE("Probe placement: grid, enabled cells and the objects that count", "[lighting]")
{
    PlacementRun p;

    SECTION("static geometry collapsed to one point gives 2 x 2 x 2 enabled cells at o - (r, r, r)")
    {
        p.Add({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {3.0f, -7.0f, 2.0f});
        const ProbePlacement result = p.Place(2.0f, {0.5f, -0.5f, 5.0f});
        CHECK(p.gridSize == qx::Vector3Int(2, 2, 2));
        CheckNear(p.minPos, qx::Vector3(0.5f, 1.5f, 1.0f) - qx::Vector3(2.0f, 2.0f, 2.0f));
        CHECK(result.cellSize == 2.0f);
        REQUIRE(result.allPositions.size() == 8);
        CHECK(result.enabledPositions.size() == 8);
        CheckNear(result.allPositions[p.Cell(1, 0, 1)], p.minPos + qx::Vector3(2.0f, 0.0f, 2.0f));
        CheckConsistent(result);
    }
    SECTION("one triangle enables the cells around it and their face neighbours only")
    {
        // In the plane y = 0.1 and facing down, inside the probe cell of (0, 0, 0).
        p.Add({{0.1f, 0.1f, 0.1f}, {0.4f, 0.1f, 0.1f}, {0.1f, 0.1f, 0.4f}});
        p.minPos = qx::Vector3(-3.0f, -3.0f, -3.0f);
        p.gridSize = qx::Vector3Int(7, 7, 7);
        const ProbePlacement result = p.Place(1.0f, {}, false, true);
        REQUIRE(result.allPositions.size() == 343);
        CheckConsistent(result);
        // The front side lies in the cell of probe (0, 0, 0), grid cell (3, 3, 3); that marks
        // cells 3..4 on every axis occupied, and their face neighbours are enabled too.
        int enabled = 0;
        for (int x = 0; x < 7; ++x)
            for (int y = 0; y < 7; ++y)
                for (int z = 0; z < 7; ++z)
                {
                    const auto outside = [](int v) { return v < 3 ? 3 - v : (v > 4 ? v - 4 : 0); };
                    const int ox = outside(x), oy = outside(y), oz = outside(z);
                    const bool expected = ox + oy + oz <= 1;
                    CAPTURE(x, y, z);
                    CHECK(result.isPositionEnabled[p.Cell(x, y, z)] == expected);
                    CheckNear(result.allPositions[p.Cell(x, y, z)], qx::Vector3(float(x - 3), float(y - 3), float(z - 3)));
                    enabled += expected ? 1 : 0;
                }
        CHECK(result.enabledPositions.size() == size_t(enabled));
        CHECK(enabled == 32);
        // Debug positions: the fine cells below the triangle.
        REQUIRE_FALSE(result.hiresPoses.empty());
        for (const qx::Vector3& pos : result.hiresPoses)
        {
            CHECK(pos.y == Approx(-0.1f).margin(1e-4));
            CHECK(pos.x >= -0.01f);
            CHECK(pos.x <= 0.5f);
        }

        // Unlocked, the grid fits the triangle's box widened by one cell below.
        const ProbePlacement fitted = p.Place(1.0f);
        CHECK(p.gridSize == qx::Vector3Int(3, 2, 3));
        CheckNear(p.minPos, qx::Vector3(-0.9f, -0.9f, -0.9f));
        CHECK(fitted.allPositions.size() == 18);
        CheckConsistent(fitted);
    }
    SECTION("dynamic objects and tags containing util make no cell occupied")
    {
        for (const auto& [isStatic, tag] : {std::pair{false, "level"}, std::pair{true, "utility"}, std::pair{true, "futility"}})
        {
            CAPTURE(isStatic, tag);
            p.Add({{0.1f, 0.1f, 0.1f}, {0.4f, 0.1f, 0.1f}, {0.1f, 0.1f, 0.4f}}, {}, isStatic, tag);
        }
        p.minPos = qx::Vector3(-3.0f, -3.0f, -3.0f);
        p.gridSize = qx::Vector3Int(7, 7, 7);
        const ProbePlacement result = p.Place(1.0f, {}, false, true);
        CHECK(result.allPositions.size() == 343);
        CHECK(result.enabledPositions.empty());
        CHECK(result.hiresPoses.empty());

        // Unlocked, nothing is left to place probes over.
        qxtest::LogCapture log;
        const ProbePlacement none = p.Place(1.0f);
        CHECK(none.allPositions.empty());
        CHECK(log.Count(LogLevel::Warning, "no static geometry to place probes over") == 1);
        CHECK(p.gridSize == qx::Vector3Int(7, 7, 7)); // outputs untouched
    }
    SECTION("a locked placement keeps its corner and size; a zero axis gives no probe")
    {
        p.Add(WallFacingPlusX(40.0f, 30.0f, 50.0f));
        p.minPos = qx::Vector3(10.0f, 11.0f, 12.0f);
        p.gridSize = qx::Vector3Int(2, 3, 4);
        const ProbePlacement result = p.Place(0.5f, {0.2f, 0.2f, 0.2f}, true, true);
        CHECK(p.minPos == qx::Vector3(10.0f, 11.0f, 12.0f));
        CHECK(p.gridSize == qx::Vector3Int(2, 3, 4));
        REQUIRE(result.allPositions.size() == 24);
        CheckNear(result.allPositions[p.Cell(1, 2, 3)], qx::Vector3(10.5f, 12.0f, 13.5f));
        CheckNear(result.allPositions[p.Cell(0, 1, 2)], qx::Vector3(10.0f, 11.5f, 13.0f));

        for (const qx::Vector3Int size : {qx::Vector3Int(0, 3, 4), qx::Vector3Int(2, 0, 4), qx::Vector3Int(2, 3, 0), qx::Vector3Int(2, -1, 4)})
        {
            qxtest::LogCapture log;
            p.gridSize = size;
            const ProbePlacement empty = p.Place(0.5f, {}, false, true);
            CHECK(empty.allPositions.empty());
            CHECK(empty.enabledPositions.empty());
            CHECK(log.CountAtLeast(LogLevel::Warning) == 0);
        }
    }
    SECTION("offsets a whole number of cells apart give the same grid")
    {
        p.Add(WallFacingPlusX(1.12f, -1.0f, 2.5f));
        const ProbePlacement a = p.Place(0.75f, {0.3f, 0.2f, 0.1f});
        const qx::Vector3 minA = p.minPos;
        const qx::Vector3Int sizeA = p.gridSize;
        const ProbePlacement b = p.Place(0.75f, {0.3f + 3.0f, 0.2f - 1.5f, 0.1f + 7.5f});
        CHECK(p.gridSize == sizeA);
        CheckNear(p.minPos, minA);
        CHECK(a.isPositionEnabled == b.isPositionEnabled);
        CHECK_FALSE(a.enabledPositions.empty());
        // A different remainder moves the grid.
        p.Place(0.75f, {0.6f, 0.2f, 0.1f});
        CHECK(p.minPos.x == Approx(minA.x + 0.3f).margin(1e-4));
    }
    SECTION("the last object with a ReflectionProbeRenderer gives the fallback position")
    {
        p.Add({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}});
        for (const qx::Vector3& at : {qx::Vector3(1, 2, 3), qx::Vector3(4, 5, 6), qx::Vector3(-1, 0, 9)})
        {
            auto go = scene_tests::MakeObject("probe");
            go->AddComponent<Transform>()->SetPosition(at);
            if (at.z != 9.0f)
                go->AddComponent<ReflectionProbeRenderer>();
            p.run.scene->AddGameObject(go);
        }
        const ProbePlacement searched = p.Place(1.0f, {}, false, false, true);
        REQUIRE(searched.irradianceProbeFallbackPosition.has_value());
        CheckNear(*searched.irradianceProbeFallbackPosition, qx::Vector3(4, 5, 6));
        CHECK_FALSE(p.Place(1.0f).irradianceProbeFallbackPosition.has_value());
    }
}

TEST_CASE("Probe placement nudges probes away from the back sides of walls", "[lighting]")
{
    PlacementRun p;
    p.minPos = qx::Vector3(0.0f, 0.0f, 0.0f);
    p.gridSize = qx::Vector3Int(3, 3, 3);
    struct Row
    {
        const char* name;
        std::vector<float> walls; // x of walls facing +X across the whole grid
        qx::Vector3 expected;     // the probe of cell (1, 1, 1) with subdiv on
    };
    // A wall at x = 1.12 puts back-side samples in the middle fine slice of cell (1, 1, 1): the
    // nearest free fine cell is a quarter cell towards -X (the first of the two ties). Five
    // walls, one per fine slice, leave no free fine cell: the probe keeps its grid point.
    const Row rows[] = {
        {"one wall through the cell centre", {1.12f}, {0.75f, 1.0f, 1.0f}},
        {"every fine cell back side", {0.67f, 0.87f, 1.07f, 1.27f, 1.47f}, {1.0f, 1.0f, 1.0f}},
        {"a wall off the centre", {1.47f}, {1.0f, 1.0f, 1.0f}},
    };
    for (const Row& row : rows)
    {
        SECTION(row.name)
        {
            for (float x : row.walls)
                p.Add(WallFacingPlusX(x, -1.0f, 4.0f));
            const ProbePlacement plain = p.Place(1.0f, {}, false, true);
            const ProbePlacement nudged = p.Place(1.0f, {}, true, true);
            CheckNear(plain.allPositions[p.Cell(1, 1, 1)], qx::Vector3(1.0f, 1.0f, 1.0f));
            CheckNear(nudged.allPositions[p.Cell(1, 1, 1)], row.expected);
            CHECK(plain.isPositionEnabled == nudged.isPositionEnabled);
            CHECK(nudged.isPositionEnabled[p.Cell(1, 1, 1)]);
            // Cells the walls do not reach keep their grid points.
            CheckNear(nudged.allPositions[p.Cell(0, 0, 0)], qx::Vector3(0.0f, 0.0f, 0.0f));
            CheckConsistent(nudged);
        }
    }
}

TEST_CASE("Probe placement refuses bad cell sizes and grids too large for memory", "[lighting]")
{
    PlacementRun p;
    p.Add({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float size : {0.0f, -1.0f, nan, inf})
    {
        CAPTURE(size);
        qxtest::LogCapture log;
        p.minPos = qx::Vector3(1.0f, 2.0f, 3.0f);
        p.gridSize = qx::Vector3Int(4, 4, 4);
        const ProbePlacement result = p.Place(size);
        CHECK(result.allPositions.empty());
        CHECK(result.enabledPositions.empty());
        CHECK(log.Count(LogLevel::Error, "cell size") == 1);
        CHECK(p.gridSize == qx::Vector3Int(4, 4, 4));
        CHECK(p.minPos == qx::Vector3(1.0f, 2.0f, 3.0f));
        // Locked as well.
        CHECK(p.Place(size, {}, false, true).allPositions.empty());
    }

    // A billion cells would need over 100 GiB of working flags.
    p.Add({{0, 0, 0}, {1000, 0, 0}, {0, 1000, 1000}});
    {
        qxtest::LogCapture log;
        const ProbePlacement result = p.Place(1.0f);
        CHECK(result.allPositions.empty());
        CHECK(log.Count(LogLevel::Error, "too large") == 1);
    }
    {
        qxtest::LogCapture log;
        p.gridSize = qx::Vector3Int(1000, 1000, 1000);
        CHECK(p.Place(1.0f, {}, false, true).allPositions.empty());
        CHECK(log.Count(LogLevel::Error, "too large") == 1);
    }
    // A sane size over the same scene works.
    CHECK_FALSE(p.Place(100.0f).enabledPositions.empty());
}
