// Frustum culling against a perspective camera: every answer of the plane tests is checked
// against a brute-force reference built independently from the camera's eight frustum
// corners (planes through corner triples) and, for points, against the clip-space test.

#include "MathTestHelpers.h"

#include "math/AABB.h"
#include "math/Frustum.h"
#include "math/Matrix4.h"
#include "math/OBB.h"
#include "math/Quaternion.h"
#include "math/Sphere.h"

#include <algorithm>
#include <array>
#include <cmath>

using mathtest::Perspective;
using mathtest::Str;

namespace
{
struct Camera
{
    const char* name;
    qx::Vector3 pos;
    qx::Vector3 euler;
    float fovY, aspect, zNear, zFar;
};

// The reference: the frustum's corners placed in the world by the camera's rotation and
// position, and six inward planes through them; no matrix of the tested code is involved.
struct ReferenceFrustum
{
    std::array<qx::Vector3, 8> corners; // near then far: (-,-) (+,-) (+,+) (-,+)
    qx::Vector3 normals[6];
    float offsets[6];

    explicit ReferenceFrustum(const Camera& cam)
    {
        const qx::Quaternion rot = qx::Quaternion::FromEulerAngles(cam.euler);
        int k = 0;
        for (const float d : {cam.zNear, cam.zFar})
        {
            const float h = d * std::tan(cam.fovY * 0.5f);
            const float w = h * cam.aspect;
            const qx::Vector3 local[4] = {{-w, -h, d}, {w, -h, d}, {w, h, d}, {-w, h, d}};
            for (const qx::Vector3& l : local)
                corners[k++] = cam.pos + rot * l;
        }
        qx::Vector3 centroid;
        for (const qx::Vector3& c : corners)
            centroid += c * 0.125f;
        const int faces[6][3] = {{0, 3, 7}, {1, 2, 6}, {0, 1, 5}, {3, 2, 6}, {0, 1, 2}, {4, 5, 6}};
        for (int i = 0; i < 6; ++i)
        {
            const qx::Vector3& a = corners[faces[i][0]];
            qx::Vector3 n = qx::Vector3::CrossProduct(corners[faces[i][1]] - a, corners[faces[i][2]] - a).Normalized();
            if (qx::Vector3::DotProduct(n, centroid - a) < 0.0f)
                n = -n;
            normals[i] = n;
            offsets[i] = -qx::Vector3::DotProduct(n, a);
        }
    }
    float Distance(int plane, const qx::Vector3& p) const
    {
        return qx::Vector3::DotProduct(normals[plane], p) + offsets[plane];
    }
    float MinDistance(const qx::Vector3& p) const
    {
        float m = Distance(0, p);
        for (int i = 1; i < 6; ++i)
            m = std::min(m, Distance(i, p));
        return m;
    }
};

const Camera kCameras[] = {
    {"default", {0, 0, 0}, {0, 0, 0}, 1.0f, 16.0f / 9.0f, 1.0f, 50.0f},
    {"moved and turned", {5, 2, -3}, {0.3f, 2.2f, -0.4f}, 1.2f, 1.5f, 1.0f, 40.0f},
    {"wide, looking down", {-10, 20, 4}, {1.2f, -0.7f, 0.0f}, 2.0f, 1.0f, 0.5f, 30.0f},
};

Frustum MakeFrustum(const Camera& cam)
{
    const qx::Matrix4 world =
        qx::Matrix4::Transform(cam.pos, qx::Quaternion::FromEulerAngles(cam.euler).ToMatrix(), Vector3_one);
    Frustum f;
    f.SetFromViewProjection(Perspective(cam.fovY, cam.aspect, cam.zNear, cam.zFar) * world.Inverse());
    return f;
}

// Random shapes in a box around the frustum, so both answers come up often.
struct Sampler
{
    mathtest::TestRng rng;
    qx::Vector3 lo, hi;
    Sampler(const ReferenceFrustum& ref, uint64_t seed) : rng(seed)
    {
        AABB bounds;
        for (const qx::Vector3& c : ref.corners)
            bounds.Expand(c);
        const qx::Vector3 margin = bounds.GetSize() * 0.15f;
        lo = bounds.min - margin;
        hi = bounds.max + margin;
    }
    qx::Vector3 Point() { return rng.InBox(lo, hi); }
};

constexpr float kBorder = 1e-3f; // samples this close to a plane are skipped as ambiguous
} // namespace

TEST_CASE("Frustum planes are the camera's view volume", "[math]")
{
    for (const Camera& cam : kCameras)
    {
        INFO(cam.name);
        const Frustum f = MakeFrustum(cam);
        const ReferenceFrustum ref(cam);
        for (int i = 0; i < 6; ++i)
        {
            const qx::Vector4& p = f.frustumPlanes[i];
            CHECK(p.xyz().Length() == Approx(1.0f).epsilon(1e-5));
            // Every plane passes through four of the frustum's corners and has all eight inside.
            int onPlane = 0;
            for (const qx::Vector3& c : ref.corners)
            {
                const float d = qx::Vector3::DotProduct(p.xyz(), c) + p.w;
                CHECK(d > -1e-3f * cam.zFar);
                onPlane += std::fabs(d) < 1e-3f * cam.zFar ? 1 : 0;
            }
            CHECK(onPlane == 4);
        }
        CHECK(f.GetMatrix() == f.matrix);
    }
}

TEST_CASE("Frustum point and sphere tests agree with the brute-force reference", "[math]")
{
    for (const Camera& cam : kCameras)
    {
        INFO(cam.name);
        const Frustum f = MakeFrustum(cam);
        const ReferenceFrustum ref(cam);
        Sampler sampler(ref, 1234);
        int inside = 0, outside = 0, overlapping = 0, culled = 0, contained = 0;
        for (int i = 0; i < 4000; ++i)
        {
            // Points, by the reference planes and by clip space (the homogeneous divide).
            const qx::Vector3 p = sampler.Point();
            const float d = ref.MinDistance(p);
            if (std::fabs(d) > kBorder)
            {
                INFO("point " << Str(p));
                const bool expected = d > 0.0f;
                (expected ? inside : outside)++;
                CHECK(f.ContainsSphere(Sphere(p, 0.0f)) == expected);
                CHECK(f.IsOverlapingSphere(Sphere(p, 0.0f)) == expected);
                const qx::Vector3 ndc = f.GetMatrix() * p;
                const bool inClip = std::fabs(ndc.x) <= 1 && std::fabs(ndc.y) <= 1 && std::fabs(ndc.z) <= 1 &&
                                    (f.GetMatrix() * qx::Vector4(p, 1)).w > 0;
                CHECK(inClip == expected);
            }

            // Spheres: the overlap test rejects only what lies wholly outside one plane.
            const Sphere s(sampler.Point(), sampler.rng.Uniform(0.1f, 8.0f));
            bool ambiguous = false;
            bool expectOverlap = true, expectContain = true;
            for (int k = 0; k < 6; ++k)
            {
                const float dist = ref.Distance(k, s.pos);
                ambiguous = ambiguous || std::fabs(dist + s.radius) < kBorder || std::fabs(dist - s.radius) < kBorder;
                expectOverlap = expectOverlap && dist >= -s.radius;
                expectContain = expectContain && dist >= s.radius;
            }
            if (ambiguous)
                continue;
            INFO("sphere " << Str(s.pos) << " r " << s.radius);
            CHECK(f.IsOverlapingSphere(s) == expectOverlap);
            CHECK(f.ContainsSphere(s) == expectContain);
            overlapping += expectOverlap ? 1 : 0;
            culled += expectOverlap ? 0 : 1;
            contained += expectContain ? 1 : 0;
        }
        // The samples really exercised both answers of every test.
        CHECK(inside > 50);
        CHECK(outside > 50);
        CHECK(overlapping > 50);
        CHECK(culled > 50);
        CHECK(contained > 20);
    }
}

TEST_CASE("Frustum box tests agree with a brute-force test of the eight corners", "[math]")
{
    for (const Camera& cam : kCameras)
    {
        INFO(cam.name);
        const Frustum f = MakeFrustum(cam);
        const ReferenceFrustum ref(cam);
        Sampler sampler(ref, 99);
        int kept = 0, rejected = 0, fullyInside = 0;
        for (int i = 0; i < 3000; ++i)
        {
            AABB box;
            box.Expand(sampler.Point());
            box.Expand(box.min + sampler.rng.InBox({0.1f, 0.1f, 0.1f}, {6, 6, 6}));
            const auto corners = box.GetVertices();
            // Rejected exactly when all eight corners lie outside one plane.
            bool ambiguous = false, expected = true, allInside = true;
            for (int k = 0; k < 6; ++k)
            {
                bool allOut = true;
                for (const qx::Vector3& c : corners)
                {
                    const float d = ref.Distance(k, c);
                    ambiguous = ambiguous || std::fabs(d) < kBorder;
                    allOut = allOut && d < 0.0f;
                    allInside = allInside && d > 0.0f;
                }
                expected = expected && !allOut;
            }
            if (ambiguous)
                continue;
            INFO("box " << Str(box.min) << " " << Str(box.max));
            CHECK(f.IsOverlappingAABB(box) == expected);
            CHECK(f.IsOverlappingOBB(box.ToOBB()) == expected);
            (expected ? kept : rejected)++;
            fullyInside += allInside ? 1 : 0;
        }
        CHECK(kept > 100);
        CHECK(rejected > 100);
        CHECK(fullyInside > 5);
    }
}

TEST_CASE("Frustum edge cases around a single plane", "[math]")
{
    const Camera cam = kCameras[0];
    const Frustum f = MakeFrustum(cam);
    // A sphere centred just in front of the camera but before the near plane (GL depth
    // -1..1 puts the near plane at z = zNear, not at 0).
    CHECK_FALSE(f.IsOverlapingSphere(Sphere({0, 0, 0.5f}, 0.1f)));
    CHECK(f.IsOverlapingSphere(Sphere({0, 0, 1.5f}, 0.1f)));
    // Centre outside by less than the radius: overlaps, not contained.
    const Sphere poking({0, 0, 0.8f}, 0.3f);
    CHECK(f.IsOverlapingSphere(poking));
    CHECK_FALSE(f.ContainsSphere(poking));
    CHECK(f.ContainsSphere(Sphere({0, 0, 10}, 1.0f)));
    CHECK_FALSE(f.IsOverlapingSphere(Sphere({0, 0, 52}, 1.0f)));
    CHECK(f.IsOverlapingSphere(Sphere({0, 0, 50.5f}, 1.0f)));
    // Behind the camera.
    CHECK_FALSE(f.IsOverlappingAABB(AABB({-1, -1, -5}, {1, 1, -2})));
    CHECK(f.IsOverlappingAABB(AABB({-100, -100, 5}, {100, 100, 6}))); // larger than the view
}
