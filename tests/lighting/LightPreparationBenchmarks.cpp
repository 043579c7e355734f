// The tile assignment of 1,000 visible point lights against a plain loop that makes the same
// 128 x 1,000 sphere-against-tile-frustum tests with its planes written out and fills the same
// index table.

#include "lighting/LightPreparation.h"

#include <catch2/catch.hpp>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// The sequence comes from a fixed seed, so each run measures the same 1,000 lights. The ranges
// keep every centre inside the box of ViewProjection (X within 16, Y within 8, Z within 40 of the
// origin), so no light is wholly out of view.
std::vector<Render::DecalOrLightData> VisibleLights()
{
    std::vector<Render::DecalOrLightData> lights(1000);
    uint32_t seed = 777;
    // Unsigned overflow wraps by definition, which the generator relies on. Dropping the low 8
    // bits leaves a 24-bit integer that a float holds exactly, so the result lies in [0, 1) and
    // cannot round up to 1.
    const auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    for (Render::DecalOrLightData& record : lights)
    {
        std::memset(&record, 0, sizeof(record));
        Render::LightData& l = record.lightData;
        l.pos[0] = -16.0f + 32.0f * next();
        l.pos[1] = -8.0f + 16.0f * next();
        l.pos[2] = -40.0f + 80.0f * next();
        l.radius = 0.3f + 1.2f * next();
        l.halfInnerAngle = 100.0f;
    }
    return lights;
}

/// The orthographic view of the light tests: x / 16, y / 8, depth -50..50.
qx::Matrix4 ViewProjection()
{
    // Only three diagonal entries are set: row 3 has to come from the default matrix as (0, 0, 0,
    // 1), which keeps w at 1.
    qx::Matrix4 vp;
    vp(0, 0) = 1.0f / 16.0f;
    vp(1, 1) = 1.0f / 8.0f;
    vp(2, 2) = -1.0f / 50.0f;
    return vp;
}

struct Plane
{
    float x, y, z, w;
};

// Scaling by the normal's length turns p.w into a world distance, so that it can be compared with
// a radius. A zero normal keeps its values instead of dividing by zero.
Plane Normalised(const float (&p)[4])
{
    const float length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    const float s = length > 0.0f ? 1.0f / length : 1.0f;
    return {p[0] * s, p[1] * s, p[2] * s, p[3] * s};
}

void PlainLoop(const qx::Matrix4& vp, const std::vector<Render::DecalOrLightData>& lights,
               std::vector<Render::LightClusterOrItemData>& table)
{
    table.assign(128, Render::LightClusterOrItemData{});
    for (int x = 0; x < 16; ++x)
    {
        for (int y = 0; y < 8; ++y)
        {
            // The rows of the tile's view-projection: rows 0 and 1 scaled onto the tile.
            float r0[4], r1[4], r2[4], r3[4];
            for (int c = 0; c < 4; ++c)
            {
                r3[c] = vp(3, c);
                r2[c] = vp(2, c);
                // Stretches the tile's slice of the view to -1..1. For x = 0 the slice is
                // -1..-0.875: 16 · -1 + 15 = -1 and 16 · -0.875 + 15 = 1.
                r0[c] = 16.0f * vp(0, c) + float(15 - 2 * x) * r3[c];
                r1[c] = 8.0f * vp(1, c) + float(7 - 2 * y) * r3[c];
            }
            float sums[6][4];
            for (int c = 0; c < 4; ++c)
            {
                // A point is inside when -w <= x, y, z <= w, so each sum or difference of row 3
                // with another row is a plane whose positive side is inside.
                sums[0][c] = r3[c] + r0[c];
                sums[1][c] = r3[c] - r0[c];
                sums[2][c] = r3[c] + r1[c];
                sums[3][c] = r3[c] - r1[c];
                sums[4][c] = r3[c] + r2[c];
                sums[5][c] = r3[c] - r2[c];
            }
            Plane planes[6];
            for (int i = 0; i < 6; ++i)
                planes[i] = Normalised(sums[i]);
            const size_t offset = table.size();
            int count = 0;
            for (size_t i = 0; i < lights.size(); ++i)
            {
                const Render::LightData& l = lights[i].lightData;
                bool outside = false;
                for (const Plane& p : planes)
                    outside |= p.x * l.pos[0] + p.y * l.pos[1] + p.z * l.pos[2] + p.w + l.radius < 0.0f;
                if (outside)
                    continue;
                Render::LightClusterOrItemData item;
                item.itemData = {uint16_t(i), Render::LightType::Point, 0};
                table.push_back(item);
                ++count;
            }
            // Written by index once the items are in, since push_back may have moved the table.
            // The casts hold only while offsets fit 16 bits and a tile lists at most 255 lights.
            table[size_t(x * 8 + y)].clusterData = {uint16_t(offset), uint8_t(count), 0};
        }
    }
}
} // namespace

TEST_CASE("LightClusters: tile assignment of 1,000 point lights against a plain loop", "[effects][lights][!benchmark]")
{
    const std::vector<Render::DecalOrLightData> lights = VisibleLights();
    const std::vector<Sphere> noDecals;
    const qx::Matrix4 vp = ViewProjection();

    std::vector<Render::LightClusterOrItemData> ours(128), plain;
    REQUIRE_FALSE(LightClusters::AssignToTiles(vp, lights, lights.size(), noDecals, ours));
    PlainLoop(vp, lights, plain);
    REQUIRE(ours.size() == plain.size());
    REQUIRE(ours.size() > 128 + 1000);
    // Byte equality also fixes the order of tiles and items, so both timings below are for the
    // same result.
    REQUIRE(std::memcmp(ours.data(), plain.data(), ours.size() * sizeof(ours[0])) == 0);

    BENCHMARK("LightClusters::AssignToTiles")
    {
        // The reset is timed as well, because PlainLoop starts with the same one.
        ours.assign(128, Render::LightClusterOrItemData{});
        LightClusters::AssignToTiles(vp, lights, lights.size(), noDecals, ours);
        return ours.size();
    };
    BENCHMARK("plain loop")
    {
        PlainLoop(vp, lights, plain);
        return plain.size();
    };
}
