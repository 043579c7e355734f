/*
 * Chooses probe positions on a regular grid around a scene's static meshes. CalcProbePlacement
 * first fixes the grid, measured from the geometry or taken from the caller, then has
 * FillOccupiedCells stamp the triangles into a grid five times finer on each axis. The two flag
 * arrays of that FineGrid carry what the later steps know of the surfaces: front flags decide
 * which probes are enabled, back flags which spots inside a cell a probe avoids. The flags must
 * therefore be complete before the result is assembled.
 */
#include "lighting/bake/ProbePlacement.h"

#include "core/Logging.h"
#include "core/TinyProfiler.h"
#include "lighting/bake/ReflectionProbeRenderer.h"
#include "mesh/Mesh.h"
#include "mesh/MeshRenderer.h"
#include "render/Render.h"
#include "scene/GameObject.h"
#include "scene/Scene.h"
#include "scene/Transform.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gfx/gfx.h>

namespace
{
constexpr int kHiSubdiv = 5;
/// The working flags cost 1 + 2·125 bytes per cell; grids needing more than this are refused.
constexpr double kMaxWorkingBytes = double(1u << 30);

float FloorMod(float a, float b)
{
    // Unlike std::fmod, this does not go negative for a negative a and a positive b:
    // FloorMod(-0.3, 2) is 2 - 0.3 = 1.7.
    return a - b * std::floor(a / b);
}

/// The fine grid of one placement: 5 × 5 × 5 cells per probe cell, flags of back and front sides.
struct FineGrid
{
    qx::Vector3Int size;
    qx::Vector3 origin; ///< world position of fine coordinate (0, 0, 0)
    float invCell = 1.0f;
    std::vector<uint8_t> back, front;

    size_t Index(int x, int y, int z) const { return (size_t(x) * size_t(size.y) + size_t(y)) * size_t(size.z) + size_t(z); }
    qx::Vector3 ToFine(const qx::Vector3& world) const { return (world - origin) * invCell; }

    /// The cell holding fine coordinate c, each component truncated and clamped into the grid.
    size_t CellOf(const qx::Vector3& c) const
    {
        // Clamped before the conversion to int, so points outside the grid land in its border
        // cells.
        const auto axis = [](float v, int n) { return int(std::clamp(v, 0.0f, float(n - 1))); };
        return Index(axis(c.x, size.x), axis(c.y, size.y), axis(c.z, size.z));
    }
};

/// Marks the back and front sides of every static triangle of scene in grid.
void FillOccupiedCells(const Scene& scene, FineGrid& grid, float fineCellSize)
{
    QX_PROFILE_SCOPE("fill occupied cells");
    for (const auto& node : scene.enabledMeshRenderersTree.elements.dense)
    {
        const MeshRenderer* renderer = node.obj.object;
        if (!renderer || !renderer->mesh)
            continue;
        const std::shared_ptr<GameObject> owner = renderer->gameObject();
        if (!owner || !owner->IsStatic() || owner->tag.find("util") != std::string::npos)
            continue;
        Mesh& mesh = *renderer->mesh;
        const uint16_t stride = mesh.layout.getStride();
        if (stride == 0 || !mesh.layout.has(gfx::Attrib::Position))
            continue;
        const size_t vertexCount = mesh.rawVertices.size() / stride;
        const size_t indexSize = mesh.bytesPerIndex == 4 ? 4 : 2;
        const size_t indexCount = mesh.rawIndices.size() / indexSize;
        const qx::Matrix4 world = renderer->m_transform ? renderer->m_transform->GetMatrix() : qx::Matrix4::Identity();
        const auto indexAt = [&](size_t i) -> size_t {
            if (indexSize == 4)
            {
                uint32_t v;
                std::memcpy(&v, &mesh.rawIndices[i * 4], 4);
                return v;
            }
            uint16_t v;
            std::memcpy(&v, &mesh.rawIndices[i * 2], 2);
            return v;
        };
        const auto positionAt = [&](size_t vertex) {
            float v[4];
            gfx::vertexUnpack(v, gfx::Attrib::Position, mesh.layout, mesh.rawVertices.data(), uint32_t(vertex));
            return world * qx::Vector3(v[0], v[1], v[2]);
        };
        for (size_t t = 0; t + 2 < indexCount; t += 3)
        {
            const size_t i0 = indexAt(t), i1 = indexAt(t + 1), i2 = indexAt(t + 2);
            // Drops a triangle with an index past the vertex data, which positionAt would read out
            // of bounds.
            if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount)
                continue;
            const qx::Vector3 p0 = positionAt(i0), p1 = positionAt(i1), p2 = positionAt(i2);
            const qx::Vector3 d1 = p1 - p0, d2 = p2 - p0, d12 = p2 - p1;
            const qx::Vector3 normal = qx::Vector3::CrossProduct(d1, d2).Normalized();
            const float extent = std::max(d1.Length(), d2.Length()) / fineCellSize;
            if (!std::isfinite(extent) || !std::isfinite(d12.Length()))
                continue;
            // Rows run parallel to the edge from p1 to p2, starting at p0 for t1 = 0 and reaching
            // that edge at t1 = 1, less than one fine cell apart. For an extent of 3.4, d1Points
            // is 3, step1 0.25 and end1 1.25, so t1 takes 0, 0.25, 0.5, 0.75 and 1; the limit lies
            // one step past 1 so that 1 is included.
            const int d1Points = int(std::floor(extent));
            const float step1 = 1.0f / float(d1Points + 1);
            const float end1 = float(d1Points + 2) / float(d1Points + 1);
            for (float t1 = 0.0f; t1 < end1; t1 += step1)
            {
                // A row's length grows with t1, so its point count does too. With p1 and p2 four
                // cells apart, the row at t1 = 0.5 spans two cells and gets t2 = 0, 1/3, 2/3 and
                // 1.
                const int d2Points = int(std::floor(t1 * d12.Length() / fineCellSize));
                const float step2 = 1.0f / float(d2Points + 1);
                const float end2 = float(d2Points + 2) / float(d2Points + 1);
                for (float t2 = 0.0f; t2 < end2; t2 += step2)
                {
                    const qx::Vector3 c = grid.ToFine(p0 + d1 * t1 + d12 * (t2 * t1));
                    // The clamp in CellOf lets a NaN through, and converting it to int is
                    // undefined.
                    if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z))
                        continue;
                    // Takes two samples behind the surface and one ahead, in fine cells. A surface
                    // facing up at fine height 5.5 marks the back of cells 4 and 5 (4.75 and 5.25)
                    // and the front of cell 6.
                    grid.back[grid.CellOf(c - normal * 0.75f)] = 1;
                    grid.back[grid.CellOf(c - normal * 0.25f)] = 1;
                    grid.front[grid.CellOf(c + normal * 0.5f)] = 1;
                }
            }
        }
    }
}
} // namespace

// When isLockedPlacement is set, placementMinPos and placementGridSize are inputs; otherwise they
// are replaced by the measured grid, but only once it has passed the size check. A failure returns
// a placement without positions.
ProbePlacement CalcProbePlacement(const std::shared_ptr<Scene>& scene, const qx::Vector3& placementOffset, float placementRadiusParam,
                                  qx::Vector3& placementMinPos, qx::Vector3Int& placementGridSize, bool isLockedPlacement,
                                  bool searchForFallbackProbePosition, bool subdiv)
{
    QX_PROFILE_FUNCTION();
    const float r = placementRadiusParam;
    if (!(r > 0.0f) || !std::isfinite(r))
    {
        LOG_ERROR("CalcProbePlacement: cell size %g must be finite and greater than zero", double(r));
        return {};
    }
    if (!scene)
        return {};

    bool addAllCells = false;
    qx::Vector3 minPos = placementMinPos;
    qx::Vector3Int gridSize = placementGridSize;
    if (!isLockedPlacement)
    {
        const Render* render = Render::Get();
        if (!render)
        {
            LOG_ERROR("CalcProbePlacement: no render system to measure the static geometry");
            return {};
        }
        AABB box = render->CalcRenderAABB(scene, true);
        if (!(box.min.x <= box.max.x && box.min.y <= box.max.y && box.min.z <= box.max.z))
        {
            LOG_WARNING("CalcProbePlacement: no static geometry to place probes over");
            return {};
        }
        // Geometry without extent gets a small grid at the world origin with every probe enabled;
        // cell size 1 and no offset give nodes at -1 and 0 on each axis, eight probes in all.
        if (box.GetSize() == qx::Vector3(0.0f, 0.0f, 0.0f))
        {
            addAllCells = true;
            box = AABB(qx::Vector3(0.0f, 0.0f, 0.0f), qx::Vector3(0.0f, 0.0f, 0.0f));
        }
        const qx::Vector3 o(FloorMod(FloorMod(placementOffset.x, r) + r, r), FloorMod(FloorMod(placementOffset.y, r) + r, r),
                            FloorMod(FloorMod(placementOffset.z, r) + r, r));
        // The grid starts at most one cell below the box and reaches its far side or beyond. For a
        // box from 0 to 5, r = 2 and no offset, lo is -2 and 7 / 2 rounds up to 4; plus 1 gives
        // five nodes: -2, 0, 2, 4 and 6.
        const qx::Vector3 lo = box.min - qx::Vector3(r, r, r) + o;
        const qx::Vector3 hi = box.max + o;
        const auto cells = [r](float from, float to) { return std::max(std::ceil(double((to - from) / r)), 0.0) + 1.0; };
        const double sx = cells(lo.x, hi.x), sy = cells(lo.y, hi.y), sz = cells(lo.z, hi.z);
        // Checked in double before the sizes are narrowed to int32_t; the negated comparison also
        // refuses infinite and NaN sizes. At 251 bytes per cell, a cube of 162 cells a side passes
        // and one of 163 does not.
        if (!(sx * sy * sz * (1.0 + 2.0 * kHiSubdiv * kHiSubdiv * kHiSubdiv) <= kMaxWorkingBytes))
        {
            LOG_ERROR("CalcProbePlacement: a grid of %.0f x %.0f x %.0f cells of size %g is too large", sx, sy, sz, double(r));
            return {};
        }
        minPos = lo;
        gridSize = qx::Vector3Int(int32_t(sx), int32_t(sy), int32_t(sz));
        placementMinPos = minPos;
        placementGridSize = gridSize;
    }

    ProbePlacement result;
    result.cellSize = r;
    if (gridSize.x <= 0 || gridSize.y <= 0 || gridSize.z <= 0)
        return result;
    // Repeated because a locked grid size comes from the caller and has not been through the check
    // above.
    const double workingBytes = double(gridSize.x) * double(gridSize.y) * double(gridSize.z) * (1.0 + 2.0 * kHiSubdiv * kHiSubdiv * kHiSubdiv);
    if (workingBytes > kMaxWorkingBytes)
    {
        LOG_ERROR("CalcProbePlacement: a grid of %d x %d x %d cells of size %g is too large", gridSize.x, gridSize.y, gridSize.z, double(r));
        return result;
    }

    const float h = r / float(kHiSubdiv);
    const qx::Vector3 half(r * 0.5f, r * 0.5f, r * 0.5f);
    FineGrid grid;
    grid.size = qx::Vector3Int(gridSize.x * kHiSubdiv, gridSize.y * kHiSubdiv, gridSize.z * kHiSubdiv);
    // Half a cell below the first node, so each block of 5 x 5 x 5 fine cells is centred on its
    // probe's node. With r = 2, h is 0.4 and cell 0 spans 1 to either side of minPos.
    grid.origin = minPos - half;
    grid.invCell = 1.0f / h;
    const size_t fineCount = size_t(grid.size.x) * size_t(grid.size.y) * size_t(grid.size.z);
    grid.back.assign(fineCount, 0);
    grid.front.assign(fineCount, 0);
    FillOccupiedCells(*scene, grid, h);

    QX_PROFILE_SCOPE("generate result");
    const auto cellIndex = [&gridSize](int x, int y, int z) { return (size_t(x) * size_t(gridSize.y) + size_t(y)) * size_t(gridSize.z) + size_t(z); };
    const size_t cellCount = size_t(gridSize.x) * size_t(gridSize.y) * size_t(gridSize.z);
    std::vector<uint8_t> occupied(cellCount, 0);
    for (int x = 0; x < gridSize.x; ++x)
        for (int y = 0; y < gridSize.y; ++y)
            for (int z = 0; z < gridSize.z; ++z)
            {
                bool anyFront = false;
                for (int hx = 0; hx < kHiSubdiv && !anyFront; ++hx)
                    for (int hy = 0; hy < kHiSubdiv && !anyFront; ++hy)
                        for (int hz = 0; hz < kHiSubdiv && !anyFront; ++hz)
                            anyFront = grid.front[grid.Index(x * kHiSubdiv + hx, y * kHiSubdiv + hy, z * kHiSubdiv + hz)] != 0;
                if (!anyFront)
                    continue;
                // Marks the cell and its neighbours on the positive side, clamped at the grid's
                // edge. Together with the six-neighbour test below, a front in cell (3, 3, 3) of a
                // larger grid enables x = 2 to 5 along that row.
                for (int a = 0; a < 2; ++a)
                    for (int b = 0; b < 2; ++b)
                        for (int c = 0; c < 2; ++c)
                            occupied[cellIndex(std::min(x + a, gridSize.x - 1), std::min(y + b, gridSize.y - 1), std::min(z + c, gridSize.z - 1))] = 1;
            }

    for (int x = 0; x < gridSize.x; ++x)
        for (int y = 0; y < gridSize.y; ++y)
            for (int z = 0; z < gridSize.z; ++z)
                for (int hx = 0; hx < kHiSubdiv; ++hx)
                    for (int hy = 0; hy < kHiSubdiv; ++hy)
                        for (int hz = 0; hz < kHiSubdiv; ++hz)
                        {
                            const int fx = x * kHiSubdiv + hx, fy = y * kHiSubdiv + hy, fz = z * kHiSubdiv + hz;
                            if (grid.front[grid.Index(fx, fy, fz)])
                                result.hiresPoses.push_back(qx::Vector3(float(fx), float(fy), float(fz)) * h + grid.origin);
                        }

    result.allPositions.reserve(cellCount);
    result.isPositionEnabled.reserve(cellCount);
    const auto isOccupied = [&](int x, int y, int z) {
        return x >= 0 && y >= 0 && z >= 0 && x < gridSize.x && y < gridSize.y && z < gridSize.z && occupied[cellIndex(x, y, z)] != 0;
    };
    for (int x = 0; x < gridSize.x; ++x)
        for (int y = 0; y < gridSize.y; ++y)
            for (int z = 0; z < gridSize.z; ++z)
            {
                const bool included = addAllCells || isOccupied(x, y, z) || isOccupied(x, y, z + 1) || isOccupied(x, y, z - 1) ||
                                      isOccupied(x, y + 1, z) || isOccupied(x, y - 1, z) || isOccupied(x + 1, y, z) || isOccupied(x - 1, y, z);
                qx::Vector3 position = minPos + qx::Vector3(float(x), float(y), float(z)) * r;
                if (subdiv)
                {
                    // Larger than any candidate, whose squared length is at most 3 * 0.25 = 0.75.
                    // If all 125 fine cells are marked as back, the offset stays zero and the
                    // probe stays on its node.
                    float bestDistance = 10.0f;
                    qx::Vector3 bestOffset(0.0f, 0.0f, 0.0f);
                    for (int hx = 0; hx < kHiSubdiv; ++hx)
                        for (int hy = 0; hy < kHiSubdiv; ++hy)
                            for (int hz = 0; hz < kHiSubdiv; ++hz)
                            {
                                if (grid.back[grid.Index(x * kHiSubdiv + hx, y * kHiSubdiv + hy, z * kHiSubdiv + hz)])
                                    continue;
                                // Maps 0..4 to -0.5..0.5 of a cell, with 2 at the node. If only
                                // the middle fine cell is blocked, the first of the six equally
                                // near spots wins, (-0.25, 0, 0), which moves the probe by -0.5
                                // along x for r = 2.
                                const qx::Vector3 e = qx::Vector3(float(hx), float(hy), float(hz)) * 0.25f - qx::Vector3(0.5f, 0.5f, 0.5f);
                                if (e.LengthSquared() < bestDistance)
                                {
                                    bestDistance = e.LengthSquared();
                                    bestOffset = e;
                                }
                            }
                    position += bestOffset * r;
                }
                // allPositions and isPositionEnabled stay parallel, with one entry per cell,
                // disabled ones included. ProbeGridDrawerSystem computes its index from this loop
                // order, so the nesting must stay x, y, z.
                result.allPositions.push_back(position);
                result.isPositionEnabled.push_back(included);
                if (included)
                    result.enabledPositions.push_back(position);
            }

    if (searchForFallbackProbePosition)
        for (const std::shared_ptr<GameObject>& go : scene->GetAllGameObjects())
        {
            if (!go || !go->GetComponent<ReflectionProbeRenderer>())
                continue;
            // If several objects qualify, the last one in the scene's list wins.
            if (const std::shared_ptr<Transform> transform = go->GetComponent<Transform>())
                result.irradianceProbeFallbackPosition = transform->GetPosition();
        }
    return result;
}
