// Benchmarks of the physics world against Bullet used directly: a peer engine's scene of box
// columns on a ground box (BoxColumnPoseOf), 600 fixed ticks (median and longest tick, bodies
// asleep at the end), with sleeping on and off, then 10,000 rays straight down on a 100 × 100
// grid over the columns.

#include <catch2/catch.hpp>

#include "PhysicsTestSupport.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

using namespace physics_tests;

namespace
{
// Times the same falling columns twice over, through the game-object world and through a bare
// Bullet world with either of two broadphases. Each scene is stepped 600 times by TimeTicks, then
// its sleeping bodies are counted and Report prints one line. With sleeping on, the settled scene
// is also the target of the ray benchmarks, which take their origins from RayOrigin on both sides.
// Sleeping is switched by a Bullet global, so the scenes must run one after another.
struct TickStats
{
    double medianMs = 0.0;
    double maxMs = 0.0;
    int asleep = 0;
};

// Times each call of step on its own with a monotonic clock. ticks must be at least 1, as the
// maximum and the median are read from the list without a check. asleep stays 0 for the caller to
// fill in.
template <class Step>
TickStats TimeTicks(int ticks, Step&& step)
{
    std::vector<double> times;
    times.reserve(static_cast<size_t>(ticks));
    for (int i = 0; i < ticks; ++i)
    {
        const auto start = std::chrono::steady_clock::now();
        step();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    TickStats stats;
    stats.maxMs = *std::max_element(times.begin(), times.end());
    // Only the middle element needs to be in its sorted place, so a full sort is not needed. For
    // 600 ticks that is index 300, the upper of the two middle values.
    std::nth_element(times.begin(), times.begin() + ticks / 2, times.end());
    stats.medianMs = times[static_cast<size_t>(ticks / 2)];
    return stats;
}

// Maps 0..9999 to a grid, i % 100 along x and i / 100 along z, with steps of 30 / 99 = 0.303. Ray
// 0 starts at (-15, 30, -15), ray 250 at about (0.15, 30, -14.39) and ray 9999 at (15, 30, 15).
qx::Vector3 RayOrigin(int i)
{
    const float x = -15.0f + 30.0f * static_cast<float>(i % 100) / 99.0f;
    const float z = -15.0f + 30.0f * static_cast<float>(i / 100) / 99.0f;
    return qx::Vector3(x, 30.0f, z); // over the columns, which stand around the origin
}

/// The same scene built on Bullet alone.
struct RawScene
{
    explicit RawScene(int count, bool axisSweep)
    {
        dispatcher = std::make_unique<btCollisionDispatcher>(&configuration);
        if (axisSweep)
            broadphase = std::make_unique<bt32BitAxisSweep3>(btVector3(-200, -50, -200), btVector3(200, 100, 200));
        else
            broadphase = std::make_unique<btDbvtBroadphase>();
        world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), &solver, &configuration);
        world->setGravity(btVector3(0, -9.8f, 0));
        groundShape = std::make_unique<btBoxShape>(btVector3(100, 1, 100));
        boxShape = std::make_unique<btBoxShape>(btVector3(0.5f, 0.5f, 0.5f));
        // Half extents of 1 around y = -1 put the top of the ground at y = 0. Mass 0 makes it
        // static.
        Add(groundShape.get(), 0.0f, btTransform(btQuaternion::getIdentity(), btVector3(0, -1, 0)));
        for (int i = 0; i < count; ++i)
        {
            const BoxColumnPose pose = BoxColumnPoseOf(i, count);
            const btVector3 p(pose.position.x, pose.position.y, pose.position.z);
            Add(boxShape.get(), 1.0f, btTransform(btQuaternion(btVector3(0, 1, 0), pose.yawRadians), p));
        }
        // Rebalances the tree once all bodies are in. The cast gives null for the axis sweep,
        // which has no such step.
        if (auto* dbvt = dynamic_cast<btDbvtBroadphase*>(broadphase.get()))
            dbvt->optimize();
    }
    ~RawScene()
    {
        // The bodies are the last member and so are destroyed first; without this the world would
        // still point at them when its own destructor runs.
        for (auto& body : bodies)
            world->removeRigidBody(body.get());
    }

    void Add(btCollisionShape* shape, float mass, const btTransform& pose)
    {
        btVector3 inertia(0, 0, 0);
        // A static body keeps zero inertia; a dynamic one needs the inertia of its shape to
        // rotate.
        if (mass > 0)
            shape->calculateLocalInertia(mass, inertia);
        // There is no motion state, so the start pose has to come through m_startWorldTransform
        // below.
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
        info.m_startWorldTransform = pose;
        info.m_friction = 1.0f;
        info.m_linearDamping = 0.1f;
        info.m_angularDamping = 0.1f;
        // The thresholds are the constants of PhysicsSystem, so that sleeping counts can be
        // compared between the two sides.
        info.m_linearSleepingThreshold = PhysicsSystem::kLinearSleepThreshold;
        info.m_angularSleepingThreshold = PhysicsSystem::kAngularSleepThreshold;
        bodies.push_back(std::make_unique<btRigidBody>(info));
        world->addRigidBody(bodies.back().get());
    }
    int Asleep() const
    {
        int n = 0;
        for (const auto& body : bodies)
            n += body->getActivationState() == ISLAND_SLEEPING ? 1 : 0;
        return n;
    }

    // Members are destroyed in reverse order, so the world goes before the solver, broadphase,
    // dispatcher and configuration it points to. Keep this order.
    btDefaultCollisionConfiguration configuration;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btBroadphaseInterface> broadphase;
    btSequentialImpulseConstraintSolver solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    std::unique_ptr<btBoxShape> groundShape, boxShape;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
};

void Report(const char* what, int count, bool sleep, const TickStats& s)
{
    std::printf("%-28s N=%4d sleep %-3s: median %7.3f ms, max %7.3f ms, asleep %d\n", what, count, sleep ? "on" : "off",
                s.medianMs, s.maxMs, s.asleep);
}
} // namespace

TEST_CASE("Physics benchmark: box columns as game objects and on raw Bullet", "[physics][!benchmark]")
{
    for (const int count : {500, 2000})
    {
        for (const bool sleep : {true, false})
        {
            // This global holds for every Bullet world in the process, so it is set before a scene
            // is built and put back to false after each round.
            gDisableDeactivation = !sleep;
            {
                // The inner scope ends the game-object scene before the raw ones are built and
                // timed.
                PhysicsWorkspace w;
                const auto boxes = BuildBoxColumns(*w.scene, count);
                w.world->OnAfterSceneLoaded();
                TickStats s = TimeTicks(600, [&] { w.scene->Update(); });
                for (const auto& rb : boxes)
                    s.asleep += w.world->IsBodySleeping(rb->GetBodyHandle()) ? 1 : 0;
                Report("game objects", count, sleep, s);
                // Rays are measured with sleeping on only, once for each count and broadphase.
                if (sleep)
                {
                    const int mask = -1;
                    BENCHMARK("10,000 rays through Raycast, N=" + std::to_string(count))
                    {
                        int hits = 0;
                        Physics::RaycastHit hit;
                        // A length of 35 from y = 30 ends at y = -5, below the ground's top, which
                        // is the same segment the raw rayTest gets.
                        for (int i = 0; i < 10000; ++i)
                            hits += w.world->Raycast(hit, Ray(RayOrigin(i), qx::Vector3(0.0f, -1.0f, 0.0f)), 35.0f, mask) ? 1 : 0;
                        return hits;
                    };
                }
            }
            for (const bool axisSweep : {false, true})
            {
                RawScene raw(count, axisSweep);
                btDiscreteDynamicsWorld* world = raw.world.get();
                // Zero substeps turn off Bullet's time accumulator: each call makes exactly one
                // step of 1/60 s, with nothing carried over to the next.
                TickStats s = TimeTicks(600, [&] { world->stepSimulation(1.0f / 60.0f, 0, 1.0f / 60.0f); });
                s.asleep = raw.Asleep();
                Report(axisSweep ? "raw Bullet, axis sweep" : "raw Bullet, dbvt", count, sleep, s);
                if (sleep)
                {
                    BENCHMARK(std::string("10,000 rays, raw Bullet rayTest, ") + (axisSweep ? "axis sweep" : "dbvt") +
                              ", N=" + std::to_string(count))
                    {
                        int hits = 0;
                        for (int i = 0; i < 10000; ++i)
                        {
                            const qx::Vector3 o = RayOrigin(i);
                            const btVector3 from(o.x, o.y, o.z), to(o.x, -5.0f, o.z);
                            btCollisionWorld::ClosestRayResultCallback cb(from, to);
                            world->rayTest(from, to, cb);
                            hits += cb.hasHit() ? 1 : 0;
                        }
                        return hits;
                    };
                }
            }
            gDisableDeactivation = false;
        }
    }
}
