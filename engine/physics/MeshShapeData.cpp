// Mesh collision data: reading positions and indices out of a mesh, the triangle sanitiser,
// the tree over the kept triangles, the stored payload and the bodies' scaled views of it.

#include "physics/MeshShapeData.h"

#include "core/BinaryReader.h"
#include "core/Logging.h"
#include "core/TinyProfiler.h"
#include "mesh/Mesh.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <tsl/robin_set.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace
{
/// Twice a triangle's area below this share of its longest edge squared: no area (a needle or
/// three points on a line).
constexpr double kRelativeAreaEpsilon = 1e-6;
/// Twice a triangle's area below this: too small for the collision code at all (the enlarged
/// build takes such meshes).
constexpr double kAbsoluteAreaEpsilon = 1e-12;
/// How much a mesh whose triangles all vanish is enlarged before it is built again.
constexpr float kTinyMeshScale = 100.0f;

// Key of one triangle in the set of triangles already kept. Equality compares the indices in
// order, so (0, 1, 2) and (0, 2, 1) stay different: the two sides of a double-sided face are both
// kept.
struct TriangleKey
{
    std::array<int32_t, 3> v;
    bool operator==(const TriangleKey&) const = default;
};

struct TriangleKeyHash
{
    size_t operator()(const TriangleKey& k) const
    {
        // The casts to uint32_t stop sign extension from filling the upper half. The last line
        // folds the high bits into the low ones, because the set picks its bucket from the low
        // bits.
        uint64_t h = static_cast<uint32_t>(k.v[0]);
        h = h * 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(k.v[1]);
        h = h * 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(k.v[2]);
        return static_cast<size_t>(h ^ (h >> 29));
    }
};

/// The triangle rotated so that its smallest index comes first (winding kept).
TriangleKey CanonicalRotation(int32_t a, int32_t b, int32_t c)
{
    // All three rotations of a triangle end up as one key: (5, 2, 7) takes this branch and gives
    // (2, 7, 5), (7, 5, 2) takes the next and gives the same, and (2, 7, 5) is returned as it is.
    // The strict comparisons rely on three distinct indices, which SanitizeTriangles checks first.
    if (b < a && b < c)
        return {{b, c, a}};
    if (c < a && c < b)
        return {{c, a, b}};
    return {{a, b, c}};
}

// Compares the length of the cross product of two edges, which is twice the area, with both
// limits. The indices must already be in range, since p is read without a check.
bool HasArea(std::span<const float> p, int32_t i0, int32_t i1, int32_t i2)
{
    // Widened to double before the subtraction, so that small edges far from the origin lose no
    // more precision in the products.
    const auto at = [&p](int32_t i, int k) { return static_cast<double>(p[static_cast<size_t>(i) * 3 + static_cast<size_t>(k)]); };
    double e0[3], e1[3], e2[3];
    for (int k = 0; k < 3; ++k)
    {
        e0[k] = at(i1, k) - at(i0, k);
        e1[k] = at(i2, k) - at(i0, k);
        e2[k] = at(i2, k) - at(i1, k);
    }
    const double cx = e0[1] * e1[2] - e0[2] * e1[1];
    const double cy = e0[2] * e1[0] - e0[0] * e1[2];
    const double cz = e0[0] * e1[1] - e0[1] * e1[0];
    const double twiceArea = std::sqrt(cx * cx + cy * cy + cz * cz);
    const auto len2 = [](const double* e) { return e[0] * e[0] + e[1] * e[1] + e[2] * e[2]; };
    const double longest2 = std::max(len2(e0), std::max(len2(e1), len2(e2)));
    // The absolute limit catches tiny triangles, the relative one thin ones of any size. With a
    // longest edge of 1 and a height of 1e-7, twice the area is 1e-7, below 1e-6 * 1, so it fails.
    // A NaN coordinate makes twiceArea NaN and fails as well.
    return twiceArea > kAbsoluteAreaEpsilon && twiceArea > kRelativeAreaEpsilon * longest2;
}

void WarnNoShape(const Mesh& mesh, const char* reason)
{
    LOG_WARNING("Failed to create mesh shape for %s: %s", mesh.name.c_str(), reason);
}

// Copies the value's bytes in the machine's own byte order, so T must be trivially copyable.
// memcpy is used because the end of out need not be aligned for T.
template <class T>
void Append(std::vector<uint8_t>& out, const T& value)
{
    const size_t at = out.size();
    out.resize(at + sizeof(T));
    std::memcpy(out.data() + at, &value, sizeof(T));
}

/// A body's scaled view of a shared mesh shape that keeps the shape's data alive.
class OwningScaledMeshShape final : public btScaledBvhTriangleMeshShape
{
public:
    // The base is constructed before the data member, so inData still holds the pointer when its
    // shape is taken and is moved from afterwards. The caller must pass data with a built shape.
    OwningScaledMeshShape(std::shared_ptr<MeshShapeData> inData, const btVector3& scaling)
        : btScaledBvhTriangleMeshShape(inData->shape.get(), scaling)
        , data(std::move(inData))
    {
    }

private:
    // The base class keeps a bare pointer to the shared shape; this reference is what stops the
    // shape, its arrays and its edge map from going away while a body uses them.
    std::shared_ptr<MeshShapeData> data;
};
} // namespace

// Constructor and destructor are defined here because the header only forward-declares the Bullet
// types that the unique_ptr members must be able to delete.
MeshShapeData::MeshShapeData() = default;
MeshShapeData::~MeshShapeData() = default;

bool MeshShapeData::BuildShape(bool computeEdgeInfo)
{
    // The shape goes first, since it points at both the edge map and the arrays.
    shape.reset();
    edgeInfo.reset();
    arrays.reset();
    const size_t triangleCount = triangles.size() / 3;
    const size_t vertexCount = positions.size() / 3;
    if (triangleCount == 0 || vertexCount == 0)
        return false;
    // Bullet keeps pointers into triangles and positions and copies nothing, so neither vector may
    // be resized, replaced or freed while the shape exists. Change them first, then call
    // BuildShape again.
    arrays = std::make_unique<btTriangleIndexVertexArray>(static_cast<int>(triangleCount), triangles.data(),
                                                          static_cast<int>(3 * sizeof(int32_t)), static_cast<int>(vertexCount),
                                                          positions.data(), static_cast<int>(3 * sizeof(float)));
    // The two flags ask for a quantised tree and for building it at once.
    shape = std::make_unique<btBvhTriangleMeshShape>(arrays.get(), true, true);
    edgeInfo = std::make_unique<btTriangleInfoMap>();
    // The generator attaches the map to the shape itself. Without it the empty map is attached by
    // hand, and ReadMeshShapeData then fills that same map with the stored angles.
    if (computeEdgeInfo)
        btGenerateInternalEdgeInfo(shape.get(), edgeInfo.get());
    else
        shape->setTriangleInfoMap(edgeInfo.get());
    return true;
}

namespace qx::physics
{
/// Bullet's quantised tree widens every box by a margin of 1 before it quantises: past a
/// million units the margin is lost in float round-off and triangles drop out of the tree. The
/// builder refuses such meshes, so the writer never stores such coordinates.
constexpr float kMaxCoordinate = 1.0e6f;

// Filters in one pass, cheapest tests first. Positions are never compacted, so the kept indices
// still refer to the caller's vertex array.
std::vector<int32_t> SanitizeTriangles(std::span<const float> positions, std::span<const int32_t> triangles)
{
    std::vector<int32_t> kept;
    kept.reserve(triangles.size());
    tsl::robin_set<TriangleKey, TriangleKeyHash> seen;
    seen.reserve(triangles.size() / 3);
    const int64_t vertexCount = static_cast<int64_t>(positions.size() / 3);
    // One or two indices left over at the end are ignored.
    for (size_t t = 0; t + 2 < triangles.size(); t += 3)
    {
        const int32_t a = triangles[t], b = triangles[t + 1], c = triangles[t + 2];
        // Must come before HasArea, which reads positions at these indices.
        if (a < 0 || b < 0 || c < 0 || a >= vertexCount || b >= vertexCount || c >= vertexCount)
            continue;
        if (a == b || b == c || a == c)
            continue;
        if (!HasArea(positions, a, b, c))
            continue;
        // Reached only by triangles that passed the other tests, so a rejected one never blocks a
        // later one. After (0, 1, 2), the triangle (1, 2, 0) is dropped and (0, 2, 1) is kept.
        if (!seen.insert(CanonicalRotation(a, b, c)).second)
            continue;
        // The original order of the indices is stored; the rotated form serves as the key alone.
        kept.push_back(a);
        kept.push_back(b);
        kept.push_back(c);
    }
    return kept;
}

std::shared_ptr<MeshShapeData> BuildMeshShapeData(const Mesh& mesh)
{
    QX_PROFILE_SCOPE("BuildMeshShapeData");
    if (mesh.rawVertices.empty() || mesh.rawIndices.empty())
        return nullptr;
    const uint32_t stride = mesh.layout.getStride();
    if (stride == 0)
    {
        WarnNoShape(mesh, "the vertex layout has stride 0");
        return nullptr;
    }
    if (!mesh.layout.has(gfx::Attrib::Position))
    {
        WarnNoShape(mesh, "the vertex layout has no position");
        return nullptr;
    }
    if (mesh.bytesPerIndex != 2 && mesh.bytesPerIndex != 4)
    {
        WarnNoShape(mesh, "indices are neither 16 nor 32 bits wide");
        return nullptr;
    }
    // These divisions round down, so a partial vertex or triangle at the end is left out: 7
    // indices give 2 triangles, and the loop below reads 6 indices.
    const size_t vertexCount = mesh.rawVertices.size() / stride;
    const size_t indexCount = mesh.rawIndices.size() / static_cast<size_t>(mesh.bytesPerIndex);
    const size_t triangleCount = indexCount / 3;
    if (vertexCount == 0 || triangleCount == 0)
    {
        WarnNoShape(mesh, "no whole vertex or triangle");
        return nullptr;
    }

    auto data = std::make_shared<MeshShapeData>();
    {
        QX_PROFILE_SCOPE("Filling in the mesh shape arrays");
        data->triangles.resize(triangleCount * 3);
        const uint8_t* indexBytes = mesh.rawIndices.data();
        for (size_t i = 0; i < triangleCount * 3; ++i)
        {
            uint32_t index = 0;
            if (mesh.bytesPerIndex == 4)
                std::memcpy(&index, indexBytes + i * 4, 4);
            else
            {
                uint16_t index16 = 0;
                std::memcpy(&index16, indexBytes + i * 2, 2);
                index = index16;
            }
            // Tested while still unsigned, so 0xFFFFFFFF is refused here and does not become -1 in
            // the cast. One bad index refuses the whole mesh, whereas SanitizeTriangles would drop
            // just the triangle.
            if (index >= vertexCount)
            {
                LOG_WARNING("Failed to create mesh shape for %s: index %u past the %zu vertices", mesh.name.c_str(), index,
                            vertexCount);
                return nullptr;
            }
            data->triangles[i] = static_cast<int32_t>(index);
        }
        data->positions.resize(vertexCount * 3);
        for (size_t v = 0; v < vertexCount; ++v)
        {
            float p[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            gfx::vertexUnpack(p, gfx::Attrib::Position, mesh.layout, mesh.rawVertices.data(), static_cast<uint32_t>(v));
            if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
            {
                WarnNoShape(mesh, "a vertex position is not finite");
                return nullptr;
            }
            if (!(std::fabs(p[0]) <= kMaxCoordinate && std::fabs(p[1]) <= kMaxCoordinate && std::fabs(p[2]) <= kMaxCoordinate))
            {
                WarnNoShape(mesh, "a vertex position lies more than a million units out");
                return nullptr;
            }
            data->positions[v * 3 + 0] = p[0];
            data->positions[v * 3 + 1] = p[1];
            data->positions[v * 3 + 2] = p[2];
        }
    }

    std::vector<int32_t> kept = SanitizeTriangles(data->positions, data->triangles);
    if (kept.empty())
    {
        // Triangles that all vanish at their real size may survive enlarged.
        std::vector<float> enlarged = data->positions;
        // Enlarging helps against the absolute limit alone. A right triangle with legs of 1e-7 has
        // twice the area 1e-14 and fails; at 100 times the size the legs are 1e-5, the value is
        // 1e-10 and it passes. A needle keeps its proportions and fails again.
        for (float& c : enlarged)
            c *= kTinyMeshScale;
        kept = SanitizeTriangles(enlarged, data->triangles);
        if (kept.empty())
        {
            WarnNoShape(mesh, "no triangle is left after taking out the degenerate ones");
            return nullptr;
        }
        // Positions and scale must change together, because MakeScaledMeshShape divides by scale
        // to bring bodies back to the mesh's real size.
        data->positions = std::move(enlarged);
        data->scale = kTinyMeshScale;
    }
    // Has to precede BuildShape, which hands Bullet a pointer to this vector's contents.
    data->triangles = std::move(kept);
    QX_PROFILE_SCOPE("Creating the mesh tree");
    // The result needs no check: at least one triangle and one vertex are certain at this point.
    // The default argument also computes the edge angles, the slow part of the build.
    data->BuildShape();
    return data;
}

void WriteMeshShapeData(const MeshShapeData& data, std::vector<uint8_t>& out)
{
    const uint32_t vertexCount = static_cast<uint32_t>(data.positions.size() / 3);
    const uint32_t triangleCount = static_cast<uint32_t>(data.triangles.size() / 3);
    // Room for four 4-byte fields, the positions and the indices; the vector grows further for the
    // edge records. One triangle on three vertices takes 12 + 36 + 4 + 12 + 4 = 68 bytes, plus 20
    // for each edge record.
    out.reserve(out.size() + 16 + data.positions.size() * 4 + data.triangles.size() * 4);
    Append(out, kMeshShapeDataVersion);
    Append(out, data.scale);
    Append(out, vertexCount);
    const size_t at = out.size();
    out.resize(at + size_t(vertexCount) * 12);
    std::memcpy(out.data() + at, data.positions.data(), size_t(vertexCount) * 12);
    Append(out, triangleCount);
    const size_t at2 = out.size();
    out.resize(at2 + size_t(triangleCount) * 12);
    std::memcpy(out.data() + at2, data.triangles.data(), size_t(triangleCount) * 12);
    // A payload without an edge map is still complete: it ends with a count of 0.
    const int edgeCount = data.edgeInfo ? data.edgeInfo->size() : 0;
    Append(out, static_cast<uint32_t>(edgeCount));
    for (int i = 0; i < edgeCount; ++i)
    {
        const btTriangleInfo& info = *data.edgeInfo->getAtIndex(i);
        // The mesh has a single part, so the map's key is the plain triangle index. The map holds
        // at most one entry per triangle, a bound the reader checks.
        Append(out, static_cast<int32_t>(data.edgeInfo->getKeyAtIndex(i).getUid1()));
        Append(out, static_cast<int32_t>(info.m_flags));
        // The casts keep each record at 20 bytes even where btScalar is double.
        Append(out, static_cast<float>(info.m_edgeV0V1Angle));
        Append(out, static_cast<float>(info.m_edgeV1V2Angle));
        Append(out, static_cast<float>(info.m_edgeV2V0Angle));
    }
}

std::shared_ptr<MeshShapeData> ReadMeshShapeData(const uint8_t* bytes, size_t size)
{
    QX_PROFILE_SCOPE("ReadMeshShapeData");
    // Every length is checked against the bytes left before it is read, so a damaged payload
    // is refused here and only the mesh reader's warning names it.
    qx::BinaryReader reader(bytes, size, "mesh collision data");
    uint32_t version = 0, vertexCount = 0, triangleCount = 0;
    float scale = 0.0f;
    // Twelve bytes are the version, the scale and the vertex count.
    if (reader.Left() < 12)
        return nullptr;
    reader.Read(version);
    reader.Read(scale);
    reader.Read(vertexCount);
    // MakeScaledMeshShape divides by scale, so zero, negative and non-finite values are refused.
    if (version != kMeshShapeDataVersion || !std::isfinite(scale) || !(scale > 0.0f) || vertexCount == 0)
        return nullptr;
    // Four bytes are set aside for the triangle count that follows the positions. Dividing the
    // bytes left, instead of multiplying the count, cannot overflow and refuses a huge count
    // before memory is allocated: with 52 bytes left, at most (52 - 4) / 12 = 4 vertices fit.
    if (reader.Left() < 4 || vertexCount > (reader.Left() - 4) / 12)
        return nullptr;
    auto data = std::make_shared<MeshShapeData>();
    data->scale = scale;
    data->positions.resize(size_t(vertexCount) * 3);
    reader.Read(data->positions.data(), size_t(vertexCount) * 12);
    // Written as a negated comparison so that NaN is refused along with infinity and values past
    // the limit.
    for (const float c : data->positions)
        if (!(std::fabs(c) <= kMaxCoordinate))
            return nullptr;
    reader.Read(triangleCount);
    // The same bound as for the vertices, here leaving four bytes for the edge count.
    if (triangleCount == 0 || reader.Left() < 4 || triangleCount > (reader.Left() - 4) / 12)
        return nullptr;
    data->triangles.resize(size_t(triangleCount) * 3);
    reader.Read(data->triangles.data(), size_t(triangleCount) * 12);
    // Bullet reads positions through these indices unchecked, so each must be in range before
    // BuildShape. The triangles are not sanitised a second time.
    for (const int32_t index : data->triangles)
        if (index < 0 || static_cast<uint32_t>(index) >= vertexCount)
            return nullptr;
    uint32_t edgeCount = 0;
    reader.Read(edgeCount);
    // A record is 4 bytes of triangle, 4 of flags and 12 of angles. Demanding equality refuses
    // trailing bytes as well as missing ones.
    if (edgeCount > triangleCount || reader.Left() != size_t(edgeCount) * 20)
        return nullptr;
    // Must run before the records are read: it creates the empty edge map that the loop fills.
    if (reader.Failed() || !data->BuildShape(false))
        return nullptr;
    for (uint32_t i = 0; i < edgeCount; ++i)
    {
        int32_t triangle = 0;
        btTriangleInfo info;
        float angles[3] = {0.0f, 0.0f, 0.0f};
        reader.Read(triangle);
        reader.Read(info.m_flags);
        reader.Read(angles, sizeof(angles));
        if (triangle < 0 || static_cast<uint32_t>(triangle) >= triangleCount || !std::isfinite(angles[0]) ||
            !std::isfinite(angles[1]) || !std::isfinite(angles[2]))
            return nullptr;
        // Read through a float array because the stored angles are floats, whatever the width of
        // btScalar.
        info.m_edgeV0V1Angle = angles[0];
        info.m_edgeV1V2Angle = angles[1];
        info.m_edgeV2V0Angle = angles[2];
        // Inserting a triangle that is already in the map replaces its entry. Two records for
        // triangle 3 would leave a size of 1 against an edgeCount of 2, which the comparison after
        // the loop refuses.
        data->edgeInfo->insert(btHashInt(triangle), info);
    }
    if (reader.Failed() || static_cast<uint32_t>(data->edgeInfo->size()) != edgeCount)
        return nullptr;
    return data;
}

// Has the form of Bullet's contact-added callback and corrects the contact point in place, using
// the edge angles attached to the mesh shape.
bool AdjustMeshContact(btManifoldPoint& cp, const btCollisionObjectWrapper* wrap0, int partId0, int index0,
                       const btCollisionObjectWrapper* wrap1, int partId1, int index1)
{
    // Only bodies that are one triangle mesh ask for this (the library finds the mesh through
    // the body's own shape, so a mesh inside a compound is left as it is).
    const auto isMeshTriangle = [](const btCollisionObjectWrapper* wrap) {
        // During a collision the wrapper shows the single triangle, while its collision object
        // still shows the body's whole shape; both must match.
        return wrap->getCollisionShape()->getShapeType() == TRIANGLE_SHAPE_PROXYTYPE &&
               wrap->getCollisionObject()->getCollisionShape()->getShapeType() == SCALED_TRIANGLE_MESH_SHAPE_PROXYTYPE;
    };
    // The library expects the mesh side first, with that side's part and triangle index, so the
    // second branch swaps the wrappers. If both sides are meshes, the first alone is adjusted.
    if (isMeshTriangle(wrap0))
        btAdjustInternalEdgeContacts(cp, wrap0, wrap1, partId0, index0);
    else if (isMeshTriangle(wrap1))
        btAdjustInternalEdgeContacts(cp, wrap1, wrap0, partId1, index1);
    return true;
}

std::unique_ptr<btCollisionShape> MakeScaledMeshShape(const std::shared_ptr<MeshShapeData>& data, float sx, float sy, float sz)
{
    if (!data || !data->shape)
        return nullptr;
    // Example with an enlarged mesh: a vertex at 0.05 is stored as 5 with scale 100. An object
    // scale of 2 gives a shape scaling of 0.02, and 5 * 0.02 = 0.1 is the expected 0.05 * 2.
    const float inverse = 1.0f / data->scale;
    return std::make_unique<OwningScaledMeshShape>(data, btVector3(sx * inverse, sy * inverse, sz * inverse));
}
} // namespace qx::physics
