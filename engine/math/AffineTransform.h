#pragma once
// AffineTransform: the top three rows of an affine Matrix4 (row r = m(r,0), m(r,1), m(r,2),
// m(r,3)), the 48-byte layout that instanced drawing uploads. Convert with
// Matrix4::ToAffineTransform and Matrix4::FromAffineTransform. A default value is the identity.

#include "math/Vector4.h"

namespace qx
{
struct AffineTransform
{
    Vector4 data_[3] = {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}};
};
} // namespace qx
