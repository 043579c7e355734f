#pragma once
// OBB: an oriented box, a frame matrix (rotation, scale and the centre in column 3) and
// a half size along the frame's axes. Transforming an AABB by a matrix gives an OBB;
// ToAABB gives the axis-aligned bounds back. Corner order and faces are those of AABB.

#include "math/AABB.h"
#include "math/Matrix4.h"

#include <array>
#include <cstdint>

struct OBB
{
    qx::Matrix4 center;  ///< The box's frame; column 3 is the centre.
    qx::Vector3 halfSize; ///< Half the size along each frame axis.

    constexpr OBB() = default;
    /// From a frame and the full size.
    constexpr OBB(const qx::Matrix4& frame, const qx::Vector3& size) : center(frame), halfSize(size * 0.5f) {}

    /// The axis-aligned bounds of the eight corners.
    AABB ToAABB() const;
    /// The eight corners in the shared corner order, transformed by the frame.
    std::array<qx::Vector3, 8> GetVertices() const;
    /// The 12 triangles of the six faces (the AABB table).
    static const std::array<uint16_t, 36>& GetTriangleIndices() { return AABB::GetTriangleIndices(); }
    /// The six faces as quads (the AABB table).
    static const std::array<uint16_t, 24>& GetQuadIndices() { return AABB::GetQuadIndices(); }
    /// The frame matrix.
    constexpr const qx::Matrix4& GetCenterMatrix() const { return center; }
    /// The full size, 2·halfSize.
    constexpr qx::Vector3 GetSize() const { return halfSize * 2.0f; }
    /// Half the full size.
    constexpr const qx::Vector3& GetHalfSize() const { return halfSize; }
    /// The centre: column 3 of the frame.
    constexpr qx::Vector3 GetCenter() const { return center.data_[3].xyz(); }
};

/// The box placed by m: its ToOBB frame premultiplied by m, same size.
inline OBB operator*(const qx::Matrix4& m, const AABB& box)
{
    const OBB local = box.ToOBB();
    return OBB(m * local.center, local.GetSize());
}

/// The box transformed by m: frame = m · frame, same size.
inline OBB operator*(const qx::Matrix4& m, const OBB& box)
{
    OBB r = box;
    r.center = m * box.center;
    return r;
}
