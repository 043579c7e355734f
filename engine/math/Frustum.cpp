// Frustum planes from a view-projection matrix (the Gribb-Hartmann extraction).

#include "math/Frustum.h"

#include <cmath>

void Frustum::SetFromViewProjection(const qx::Matrix4& vp)
{
    matrix = vp;
    // Row r of vp: clip coordinate r of a point is dot(row r, (p, 1)).
    qx::Vector4 row[4];
    for (int r = 0; r < 4; ++r)
        row[r] = qx::Vector4(vp(r, 0), vp(r, 1), vp(r, 2), vp(r, 3));

    // A point is inside when -w <= x, y <= w and, for the depth, -w <= z <= w: the render
    // device is OpenGL with its default [-1, 1] clip depth (no glClipControl), so the near
    // plane is w + z. Were the device switched to [0, 1] depth, near would be z alone.
    const qx::Vector4 planes[6] = {
        {row[3].x + row[0].x, row[3].y + row[0].y, row[3].z + row[0].z, row[3].w + row[0].w}, // left
        {row[3].x - row[0].x, row[3].y - row[0].y, row[3].z - row[0].z, row[3].w - row[0].w}, // right
        {row[3].x + row[1].x, row[3].y + row[1].y, row[3].z + row[1].z, row[3].w + row[1].w}, // bottom
        {row[3].x - row[1].x, row[3].y - row[1].y, row[3].z - row[1].z, row[3].w - row[1].w}, // top
        {row[3].x + row[2].x, row[3].y + row[2].y, row[3].z + row[2].z, row[3].w + row[2].w}, // near
        {row[3].x - row[2].x, row[3].y - row[2].y, row[3].z - row[2].z, row[3].w - row[2].w}, // far
    };
    for (int i = 0; i < 6; ++i)
    {
        qx::Vector4 p = planes[i];
        const float length = p.xyz().Length();
        // A degenerate matrix can give a zero normal: left unscaled rather than divided by zero.
        if (length > 0.0f)
            p *= 1.0f / length;
        frustumPlanes[i] = p;
    }
}
