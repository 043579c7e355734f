// Benchmarks of the bullet system's hot paths in a headless game run. One fixed tick of 2,000
// bullets over 500 static boxes, against a plain loop making the same sphere casts on the same
// world: with half the bullets hitting in the tick (sparks, holes and silent sounds included)
// and with none hitting. Drawing 2,000 bullets, against filling the same instanced renderer
// from a prepared array of the same instances. Divide a figure by 2,000 for its cost per bullet.

#include "GameTestSupport.h"

#include "core/TinyProfiler.h"

#include "BulletSystem.h"

#include "mesh/InstancedMeshRenderer.h"
#include "physics/PhysicsWorld.h"
#include "render/Camera.h"

#include "../physics/PhysicsTestSupport.h"

using namespace game_tests;

namespace
{
constexpr int kBullets = 2000;
constexpr int kBoxes = 500;

/// 500 static unit boxes on a grid 4 apart and 2,000 bullets flying +z at one unit a tick: of
/// each four bullets at a box, the two of hitting ones start 1.2 in front of it (their sweep
/// meets its face in this tick), the two others 2 beside it in free space.
struct Field
{
    explicit Field(bool halfHit)
        : game(std::string("bullets-benchmark-") + (halfHit ? "hits" : "misses"), MountedAssetsConfig(), {}, BulletAssetFiles())
        , scene(game.MakeScene())
        , system(*scene->GetSystem<BulletSystem>())
        , world(*scene->GetSystem<PhysicsWorld>())
    {
        REQUIRE(system.bullets.size() == 3);
        for (int i = 0; i < kBoxes; ++i)
        {
            const qx::Vector3 centre(float(i % 25) * 4.0f, 0.0f, float(i / 25) * 4.0f);
            auto go = physics_tests::MakePlaced("box", centre);
            physics_tests::AddBox(go, qx::Vector3(1.0f, 1.0f, 1.0f));
            physics_tests::AddBody(go, true, "staticGeom");
            scene->AddGameObject(go);
        }
        for (int k = 0; k < kBullets; ++k)
        {
            const int box = k % kBoxes;
            const bool hits = halfHit && (k / kBoxes) % 2 == 0;
            const qx::Vector3 start(float(box % 25) * 4.0f + (hits ? 0.0f : 2.0f), 0.0f, float(box / 25) * 4.0f - 1.2f);
            system.CreateBullet(start, qx::Vector3(0.0f, 0.0f, 60.0f), Colors::white);
        }
        prepared = system.bullets[BulletSystem::kBullets].bullets;
        // The sweeps the tick makes, made by hand.
        const float dt = float(Time::deltaTime());
        const float radius = system.bullets[BulletSystem::kBullets].settings->radius;
        for (const BulletSystem::Bullet& bullet : prepared)
            casts.push_back({Ray(bullet.pos - bullet.dir * radius, bullet.dir), radius, bullet.speed * dt + 2.0f * radius});
        mask = Physics::GetLayerCollisionMask("playerBullet");
    }

    /// The bullets back where they started, no particles; the profiler starts a new frame, as
    /// the main loop's does, so its event list does not grow over the samples.
    void Reset()
    {
        TinyProfilerFrame();
        system.bullets[BulletSystem::kBullets].bullets = prepared;
        system.bullets[BulletSystem::kSparks].bullets.clear();
        system.bullets[BulletSystem::kBlood].bullets.clear();
    }

    struct Cast
    {
        Ray ray;
        float radius;
        float distance;
    };

    GameRun game;
    std::shared_ptr<Scene> scene;
    BulletSystem& system;
    PhysicsWorld& world;
    std::vector<BulletSystem::Bullet> prepared;
    std::vector<Cast> casts;
    int mask = 0;
};
} // namespace

TEST_CASE("Bullet system: one fixed tick of 2,000 bullets over 500 boxes against their bare sphere casts", "[game][!benchmark]")
{
    for (const bool halfHit : {true, false})
    {
        Field field(halfHit);
        // How many of the tick's sweeps hit.
        int hits = 0;
        for (const Field::Cast& cast : field.casts)
        {
            Physics::RaycastHit hit;
            hits += field.world.SphereCast(hit, cast.ray, cast.radius, cast.distance, field.mask) ? 1 : 0;
        }
        CHECK(hits == (halfHit ? kBullets / 2 : 0));
        field.Reset();
        field.system.UpdateBullets(field.system.bullets[BulletSystem::kBullets]);
        CHECK(field.system.bullets[BulletSystem::kSparks].bullets.size() >= size_t(3 * hits));

        const std::string what = halfHit ? " (half hit)" : " (none hit)";
        BENCHMARK("BulletSystem::Update, 2,000 bullets" + what)
        {
            field.Reset();
            field.system.Update();
            return field.system.bullets[BulletSystem::kSparks].bullets.size();
        };
        BENCHMARK("the same reset and 2,000 bare SphereCast calls" + what)
        {
            field.Reset();
            int count = 0;
            for (const Field::Cast& cast : field.casts)
            {
                Physics::RaycastHit hit;
                count += field.world.SphereCast(hit, cast.ray, cast.radius, cast.distance, field.mask) ? 1 : 0;
            }
            return count;
        };
    }
}

TEST_CASE("Bullet system: drawing 2,000 bullets against filling the renderer from a prepared array", "[game][!benchmark]")
{
    Field field(false);
    BulletSystem::BulletsVector& kind = field.system.bullets[BulletSystem::kBullets];
    // Every direction a little different, as in flight.
    for (size_t i = 0; i < kind.bullets.size(); ++i)
        kind.bullets[i].dir = qx::Vector3(0.001f * float(i % 17), 0.002f * float(i % 5), 1.0f).Normalized();
    ManualCamera camera;
    const SystemDrawParams params{camera, camera};
    field.system.Draw(params);
    InstancedMeshRenderer& renderer = *kind.renderer;
    REQUIRE(renderer.instances.size() == size_t(kBullets));
    const std::vector<InstancedMeshRenderer::InstanceInfo> prepared = renderer.instances;

    BENCHMARK("BulletSystem::Draw, 2,000 bullets")
    {
        field.system.Draw(params);
        return renderer.instances.size();
    };
    BENCHMARK("Clear and 2,000 EmplaceBackOutIndex of prepared instances")
    {
        renderer.Clear();
        int32_t handle = 0;
        for (const InstancedMeshRenderer::InstanceInfo& instance : prepared)
            renderer.EmplaceBackOutIndex(handle, InstancedMeshRenderer::InstanceInfo(instance));
        return renderer.instances.size();
    };
}
