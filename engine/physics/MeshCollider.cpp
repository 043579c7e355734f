// The mesh collider's shapes: the hull of a mesh's vertices and the shared triangle shape.

#include "physics/MeshCollider.h"

#include "core/Logging.h"
#include "mesh/Mesh.h"
#include "physics/MeshColliderStorageSystem.h"
#include "physics/MeshShapeData.h"

#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <LinearMath/btConvexHullComputer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
/// The hull's inner distance the shrink may take at most, as a share of it.
constexpr btScalar kShrinkClamp = btScalar(0.25);

size_t CountDistinct(const std::vector<float>& points)
{
    std::vector<std::array<float, 3>> sorted(points.size() / 3);
    for (size_t i = 0; i < sorted.size(); ++i)
        sorted[i] = {points[i * 3], points[i * 3 + 1], points[i * 3 + 2]};
    std::sort(sorted.begin(), sorted.end());
    return static_cast<size_t>(std::unique(sorted.begin(), sorted.end()) - sorted.begin());
}

/// The least, over the hull's faces, of the farthest hull vertex from that face's plane: how
/// thick the hull is (0 for a hull without faces).
btScalar HullThickness(const btConvexHullComputer& hull)
{
    btScalar thinnest = std::numeric_limits<btScalar>::max();
    bool anyFace = false;
    for (int f = 0; f < hull.faces.size(); ++f)
    {
        // Newell's normal of the face's polygon.
        const btConvexHullComputer::Edge* first = &hull.edges[hull.faces[f]];
        const btConvexHullComputer::Edge* edge = first;
        btVector3 normal(0, 0, 0), centre(0, 0, 0);
        int count = 0;
        do
        {
            const btVector3& a = hull.vertices[edge->getSourceVertex()];
            const btVector3& b = hull.vertices[edge->getTargetVertex()];
            normal += btVector3((a.y() - b.y()) * (a.z() + b.z()), (a.z() - b.z()) * (a.x() + b.x()), (a.x() - b.x()) * (a.y() + b.y()));
            centre += a;
            ++count;
            edge = edge->getNextEdgeOfFace();
        } while (edge != first && count <= hull.edges.size());
        if (normal.length2() <= btScalar(0))
            continue;
        normal.normalize();
        centre /= static_cast<btScalar>(count);
        btScalar farthest = 0;
        for (int v = 0; v < hull.vertices.size(); ++v)
            farthest = std::max(farthest, std::fabs(normal.dot(hull.vertices[v] - centre)));
        thinnest = std::min(thinnest, farthest);
        anyFace = true;
    }
    return anyFace ? thinnest : btScalar(0);
}
} // namespace

MeshCollider::~MeshCollider() = default;

std::unique_ptr<btCollisionShape> MeshCollider::CreateShape(const qx::Vector3& scale) const
{
    if (!mesh)
        return nullptr;
    if (!isConvex)
    {
        MeshColliderStorageSystem* storage = MeshColliderStorageSystem::Get();
        const std::shared_ptr<MeshShapeData> data =
            storage ? storage->GetStored(mesh) : MeshColliderStorageSystem::Create(mesh);
        return qx::physics::MakeScaledMeshShape(data, scale.x, scale.y, scale.z);
    }

    // Every vertex, duplicates included; the indices are not used.
    std::vector<float> points;
    const uint32_t stride = mesh->layout.getStride();
    if (stride > 0 && mesh->layout.has(gfx::Attrib::Position))
    {
        const size_t count = mesh->rawVertices.size() / stride;
        points.reserve(count * 3);
        for (size_t i = 0; i < count; ++i)
        {
            float p[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            gfx::vertexUnpack(p, gfx::Attrib::Position, mesh->layout, mesh->rawVertices.data(), static_cast<uint32_t>(i));
            if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
                continue;
            points.push_back(p[0] * scale.x);
            points.push_back(p[1] * scale.y);
            points.push_back(p[2] * scale.z);
        }
    }
    // The library builds hulls of flat or tiny point sets without complaint; such a hull has
    // no inside to push bodies out of.
    if (CountDistinct(points) < 4)
    {
        LOG_ERROR("Failed to create hull shape: %s", "fewer than four distinct points");
        return nullptr;
    }
    const int pointCount = static_cast<int>(points.size() / 3);
    btConvexHullComputer exact;
    exact.compute(points.data(), 3 * sizeof(float), pointCount, 0, 0);
    if (HullThickness(exact) <= kFlatHullTolerance)
    {
        LOG_ERROR("Failed to create hull shape: %s", "the points lie in one plane");
        return nullptr;
    }
    // The margin lies outside the library's hull: shrink it first so the surface stays where
    // the mesh is.
    btConvexHullComputer shrunk;
    btScalar shrink = shrunk.compute(points.data(), 3 * sizeof(float), pointCount, kHullMargin, kShrinkClamp);
    const btConvexHullComputer* used = &shrunk;
    if (!(shrink >= 0) || shrunk.vertices.size() < 4)
    {
        used = &exact;
        shrink = 0;
    }
    auto hull = std::make_unique<btConvexHullShape>();
    for (int i = 0; i < used->vertices.size(); ++i)
        hull->addPoint(used->vertices[i], false);
    hull->recalcLocalAabb();
    hull->setMargin(shrink);
    return hull;
}

REFLECT_BEGIN(MeshCollider)
REFLECT_COMPONENT_ATTRIBUTE();
REFLECT_FIELD(mesh);
REFLECT_FIELD(isConvex);
REFLECT_END()
