// Mathf's decomposition of transform matrices into rotation and scale.

#include "math/Mathf.h"

qx::Quaternion Mathf::GetRot(const qx::Matrix4& m)
{
    qx::Matrix3 r = qx::Matrix4::ToRotationMatrix(m);
    const qx::Vector3 scale = m.ScaleVector3D();
    const float s[3] = {scale.x, scale.y, scale.z};
    // A collapsed axis has no direction to recover: its column stays zero.
    for (int j = 0; j < 3; ++j)
        if (s[j] != 0.0f)
            r.data_[j] /= s[j];
    qx::Quaternion q = qx::Quaternion::FromMatrix(r);
    q.Normalize();
    return q;
}

void Mathf::SetRot(qx::Matrix4& m, const qx::Quaternion& q)
{
    m = qx::Matrix4::Transform(GetPos(m), q.ToMatrix(), GetScale(m));
}

void Mathf::SetScale(qx::Matrix4& m, const qx::Vector3& s)
{
    m = qx::Matrix4::Transform(GetPos(m), GetRot(m).ToMatrix(), s);
}
