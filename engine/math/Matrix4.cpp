// The general 4x4 inverse of Matrix4, by cofactors built from the 2x2 minors of the
// upper and lower row pairs (the adjugate divided by the determinant).

#include "math/Matrix4.h"

#include "core/Logging.h"

#include <cmath>

namespace qx
{
// Takes twelve 2x2 determinants once and reuses them for the determinant and all sixteen
// cofactors, so no 3x3 minor is expanded from scratch. The source matrix is only read; the result
// is built in a local and returned by value. A zero or non-finite determinant ends the work before
// the division, so a caller that must detect failure has to test for the zero matrix.
Matrix4 Matrix4::Inverse() const
{
    const Matrix4& m = *this;
    // Minors of rows 0-1 (s) and rows 2-3 (c) over column pairs.
    const float s0 = m(0, 0) * m(1, 1) - m(1, 0) * m(0, 1);
    const float s1 = m(0, 0) * m(1, 2) - m(1, 0) * m(0, 2);
    const float s2 = m(0, 0) * m(1, 3) - m(1, 0) * m(0, 3);
    const float s3 = m(0, 1) * m(1, 2) - m(1, 1) * m(0, 2);
    const float s4 = m(0, 1) * m(1, 3) - m(1, 1) * m(0, 3);
    const float s5 = m(0, 2) * m(1, 3) - m(1, 2) * m(0, 3);

    // Numbered so that ck covers the same column pair as sk; s0 and c0 both use columns 0 and 1.
    const float c5 = m(2, 2) * m(3, 3) - m(3, 2) * m(2, 3);
    const float c4 = m(2, 1) * m(3, 3) - m(3, 1) * m(2, 3);
    const float c3 = m(2, 1) * m(3, 2) - m(3, 1) * m(2, 2);
    const float c2 = m(2, 0) * m(3, 3) - m(3, 0) * m(2, 3);
    const float c1 = m(2, 0) * m(3, 2) - m(3, 0) * m(2, 2);
    const float c0 = m(2, 0) * m(3, 1) - m(3, 0) * m(2, 1);

    // Each s meets the c of the two other columns, so the indices add up to 5. For diag(2, 2, 2,
    // 1), s0 = 4 and c5 = 2 give 8.
    const float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    // The zero test is exact: a nearly singular matrix passes and yields very large elements. The
    // finite test catches NaN and overflow.
    if (det == 0.0f || !std::isfinite(det))
    {
        LOG_ERROR("Matrix4::Inverse: the matrix is singular; returning the zero matrix");
        return Zero();
    }
    const float inv = 1.0f / det;

    Matrix4 r;
    // Element (i, j) is the cofactor of (j, i), hence columns 0-1 use c and columns 2-3 use s.
    r(0, 0) = (m(1, 1) * c5 - m(1, 2) * c4 + m(1, 3) * c3) * inv;
    r(0, 1) = (-m(0, 1) * c5 + m(0, 2) * c4 - m(0, 3) * c3) * inv;
    r(0, 2) = (m(3, 1) * s5 - m(3, 2) * s4 + m(3, 3) * s3) * inv;
    r(0, 3) = (-m(2, 1) * s5 + m(2, 2) * s4 - m(2, 3) * s3) * inv;

    r(1, 0) = (-m(1, 0) * c5 + m(1, 2) * c2 - m(1, 3) * c1) * inv;
    r(1, 1) = (m(0, 0) * c5 - m(0, 2) * c2 + m(0, 3) * c1) * inv;
    r(1, 2) = (-m(3, 0) * s5 + m(3, 2) * s2 - m(3, 3) * s1) * inv;
    r(1, 3) = (m(2, 0) * s5 - m(2, 2) * s2 + m(2, 3) * s1) * inv;

    r(2, 0) = (m(1, 0) * c4 - m(1, 1) * c2 + m(1, 3) * c0) * inv;
    r(2, 1) = (-m(0, 0) * c4 + m(0, 1) * c2 - m(0, 3) * c0) * inv;
    r(2, 2) = (m(3, 0) * s4 - m(3, 1) * s2 + m(3, 3) * s0) * inv;
    r(2, 3) = (-m(2, 0) * s4 + m(2, 1) * s2 - m(2, 3) * s0) * inv;

    r(3, 0) = (-m(1, 0) * c3 + m(1, 1) * c1 - m(1, 2) * c0) * inv;
    r(3, 1) = (m(0, 0) * c3 - m(0, 1) * c1 + m(0, 2) * c0) * inv;
    r(3, 2) = (-m(3, 0) * s3 + m(3, 1) * s1 - m(3, 2) * s0) * inv;
    r(3, 3) = (m(2, 0) * s3 - m(2, 1) * s1 + m(2, 2) * s0) * inv;
    return r;
}
} // namespace qx
