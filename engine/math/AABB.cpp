// The corner and face tables shared by AABB and OBB, and the conversions between the two.

#include "math/AABB.h"

#include "math/OBB.h"

namespace
{
// Sign of each corner per axis: 0 takes the minimum, 1 the maximum.
constexpr uint8_t kCornerSigns[8][3] = {{0, 1, 1}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1},
                                        {1, 1, 0}, {1, 0, 0}, {0, 0, 0}, {0, 1, 0}};

// Each run of four entries is one face, in the order +z, -z, +x, -x, +y, -y.
constexpr std::array<uint16_t, 24> kQuadIndices = {0, 1, 2, 3, 4, 5, 6, 7, 3, 2, 5, 4,
                                                   6, 1, 0, 7, 0, 3, 4, 7, 2, 1, 6, 5};

// Faces follow the quad table's order: a quad a, b, c, d becomes a, b, c and a, c, d, except the
// last, which is cut along corners 1 and 5 with the same winding.
constexpr std::array<uint16_t, 36> kTriangleIndices = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 3, 2, 5, 3, 5, 4,
                                                       6, 1, 0, 6, 0, 7, 0, 3, 4, 0, 4, 7, 2, 1, 5, 5, 1, 6};

std::array<qx::Vector3, 8> Corners(const qx::Vector3& lo, const qx::Vector3& hi)
{
    std::array<qx::Vector3, 8> corners;
    for (int i = 0; i < 8; ++i)
        corners[i] = {kCornerSigns[i][0] ? hi.x : lo.x, kCornerSigns[i][1] ? hi.y : lo.y,
                      kCornerSigns[i][2] ? hi.z : lo.z};
    return corners;
}
} // namespace

std::array<qx::Vector3, 8> AABB::GetVertices() const
{
    return Corners(min, max);
}

const std::array<uint16_t, 36>& AABB::GetTriangleIndices()
{
    return kTriangleIndices;
}

const std::array<uint16_t, 24>& AABB::GetQuadIndices()
{
    return kQuadIndices;
}

OBB AABB::ToOBB() const
{
    qx::Matrix4 frame = qx::Matrix4::Identity();
    // Column 3 holds the translation. An empty default box has centre 0 and size 0, so it turns
    // into a point at the origin.
    frame.data_[3] = qx::Vector4(GetCenter(), 1.0f);
    return OBB(frame, GetSize());
}

std::array<qx::Vector3, 8> OBB::GetVertices() const
{
    // Built around the local origin, then moved by the frame; the corner order survives, so the
    // index tables still apply.
    std::array<qx::Vector3, 8> corners = Corners(-halfSize, halfSize);
    for (qx::Vector3& c : corners)
        c = center * c;
    return corners;
}

AABB OBB::ToAABB() const
{
    // Starts empty so the first corner sets both bounds. A 2 by 2 square turned 45 degrees spans
    // about 2.83, so rotation can enlarge the box.
    AABB box(Vector3_max, -Vector3_max);
    for (const qx::Vector3& c : GetVertices())
        box.Expand(c);
    return box;
}
