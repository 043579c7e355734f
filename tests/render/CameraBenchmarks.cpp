// The cost of the mesh collection's LOD choice: IsVisibleNoFrustumCheck over 100,000 mesh
// renderers (layer test, world bounding sphere through the game object's transform, coverage
// with the mesh's factor, the LOD mapping) against the same coverage and LOD arithmetic in a
// plain loop over an array of world spheres.

#include "math/MathTestHelpers.h"

#include "mesh/Mesh.h"
#include "mesh/MeshRenderer.h"
#include "render/Camera.h"
#include "scene/GameObject.h"
#include "scene/Transform.h"

#include <catch2/catch.hpp>

#include <memory>
#include <vector>

namespace
{
/// A mesh renderer with a local sphere of its own (the mesh asset has none yet).
class BenchSphereRenderer : public MeshRenderer
{
public:
    Sphere GetLocalBoundingSphere() const override { return local; }
    Sphere local;
};
} // namespace

TEST_CASE("LOD choice of 100000 mesh renderers against a plain loop over spheres", "[!benchmark][render]")
{
    constexpr int kCount = 100000;
    mathtest::TestRng rng(23);
    auto mesh = std::make_shared<Mesh>();
    mesh->boundingSphereCoverage = 0.8f;
    std::vector<std::shared_ptr<GameObject>> objects;
    std::vector<BenchSphereRenderer*> renderers;
    std::vector<Sphere> spheres;
    objects.reserve(kCount);
    renderers.reserve(kCount);
    spheres.reserve(kCount);
    const qx::Vector3 h(500.0f, 50.0f, 500.0f);
    for (int i = 0; i < kCount; ++i)
    {
        auto go = std::make_shared<GameObject>();
        auto transform = std::make_shared<Transform>();
        go->AddComponent(transform);
        transform->SetLocalPosition(rng.InBox(-h, h));
        auto renderer = std::make_shared<BenchSphereRenderer>();
        renderer->local = Sphere(qx::Vector3(0.0f, 0.5f, 0.0f), rng.Uniform(0.5f, 4.0f));
        renderer->mesh = mesh;
        go->AddComponent(renderer);
        renderers.push_back(renderer.get());
        spheres.push_back(renderer->GetBoundingSphere());
        objects.push_back(std::move(go));
    }

    ManualCamera camera;
    camera.viewMatrix = qx::Matrix4::Identity();
    camera.projectionMatrix = qx::Matrix4::Identity();
    camera.OnBeforeRender({1920, 1080});
    camera.cameraPos = qx::Vector3(0.0f, 30.0f, -40.0f);

    // Both loops choose the same LODs.
    long long rendererSum = 0, sphereSum = 0;
    for (const BenchSphereRenderer* renderer : renderers)
    {
        int lod = 0;
        REQUIRE(camera.IsVisibleNoFrustumCheck(*renderer, lod));
        rendererSum += lod;
    }
    for (const Sphere& sphere : spheres)
        sphereSum += ICamera::CalcLod(sphere, camera.cameraPos, mesh->boundingSphereCoverage);
    REQUIRE(rendererSum == sphereSum);
    REQUIRE(rendererSum > 0);

    BENCHMARK("IsVisibleNoFrustumCheck, 100,000 renderers")
    {
        long long sum = 0;
        for (const BenchSphereRenderer* renderer : renderers)
        {
            int lod = 0;
            if (camera.IsVisibleNoFrustumCheck(*renderer, lod))
                sum += lod;
        }
        return sum;
    };
    BENCHMARK("plain loop of the same arithmetic, 100,000 spheres")
    {
        long long sum = 0;
        const float coverage = mesh->boundingSphereCoverage;
        for (const Sphere& sphere : spheres)
            sum += ICamera::CalcLod(sphere, camera.cameraPos, coverage);
        return sum;
    };
}
