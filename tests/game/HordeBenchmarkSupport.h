#pragma once
// The zombie benchmarks' common pieces: the summary of a run of timed ticks (median, 95th
// percentile, longest), and the raw baseline a horde is measured against: Bullet used directly,
// stepping spheres whose velocities a plain loop steers toward a target the controller's way,
// beside resting corpses on a ground box.

#include "math/Mathf.h"
#include "math/Vector3.h"
#include "physics/PhysicsSystem.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace game_tests
{
/// Milliseconds of a run of ticks: the median, the 95th percentile and the longest.
struct TickStats
{
    double median = 0.0, p95 = 0.0, max = 0.0;
    size_t samples = 0;
};

/// The summary of samples (milliseconds); all zero for none.
inline TickStats Summarize(std::vector<double> ms)
{
    if (ms.empty())
        return {};
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.back(), ms.size()};
}

/// Milliseconds taken by call.
template <class Call>
double TimeMs(Call&& call)
{
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

/// ticks calls of tick(t), each timed, summarized.
template <class Tick>
TickStats TimeTicks(int ticks, Tick&& tick)
{
    std::vector<double> ms;
    ms.reserve(static_cast<size_t>(ticks));
    for (int t = 0; t < ticks; ++t)
        ms.push_back(TimeMs([&] { tick(t); }));
    return Summarize(std::move(ms));
}

/// One line of a benchmark's report.
inline void Report(const char* what, const TickStats& s)
{
    std::printf("%-52s median %7.3f ms, p95 %7.3f ms, max %7.3f ms (%zu ticks)\n", what, s.median, s.p95, s.max, s.samples);
}

/// A horde on Bullet alone, steered by a plain loop.
class RawHorde
{
public:
    /// One sphere: where it starts, its size and mass, and for a chaser its steering.
    struct Body
    {
        qx::Vector3 at;
        float radius = 0.5f;
        float mass = 1.0f;
        float speed = 3.0f;
        float acc = 5.0f;
    };

    /// The chasers and the corpses (damped, with friction) on a static box of half extents
    /// groundHalf whose top is at height groundTop.
    RawHorde(const std::vector<Body>& chasers, const std::vector<Body>& corpses, const qx::Vector3& groundHalf, float groundTop = 0.0f)
        : ground(btVector3(groundHalf.x, groundHalf.y, groundHalf.z))
    {
        dispatcher = std::make_unique<btCollisionDispatcher>(&configuration);
        broadphase = std::make_unique<btDbvtBroadphase>();
        world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), &solver, &configuration);
        world->setGravity(btVector3(0, -9.8f, 0));
        Add(&ground, 0.0f, btVector3(0, groundTop - groundHalf.y, 0));
        for (const Body& chaser : chasers)
            zombies.push_back({Add(Sphere(chaser.radius), chaser.mass, btVector3(chaser.at.x, chaser.at.y, chaser.at.z)), chaser.speed, chaser.acc});
        for (const Body& corpse : corpses)
        {
            btRigidBody* body = Add(Sphere(corpse.radius), corpse.mass, btVector3(corpse.at.x, corpse.at.y, corpse.at.z));
            body->setDamping(0.5f, 0.8f);
            body->setFriction(0.7f);
        }
    }
    ~RawHorde()
    {
        for (auto& body : bodies)
            world->removeRigidBody(body.get());
    }
    RawHorde(const RawHorde&) = delete;
    RawHorde& operator=(const RawHorde&) = delete;

    /// Steers every chaser toward target the controller's way, then steps dt.
    void Tick(const qx::Vector3& target, float dt)
    {
        for (const Chaser& chaser : zombies)
        {
            btRigidBody* body = chaser.body;
            const btVector3& o = body->getWorldTransform().getOrigin();
            const qx::Vector3 pos(o.x(), o.y(), o.z());
            const btVector3& lv = body->getLinearVelocity();
            const qx::Vector3 v(lv.x(), lv.y(), lv.z());
            const qx::Vector3 desired = Mathf::ClampLength(target - pos, 3.0f) / 3.0f * chaser.speed;
            const qx::Vector3 next = v + Mathf::ClampLength(desired - v, 3.0f) / 3.0f * chaser.acc * dt;
            body->activate(true);
            body->setLinearVelocity(btVector3(next.x, next.y, next.z));
        }
        world->stepSimulation(dt, 0, dt);
    }

    size_t Chasers() const { return zombies.size(); }

private:
    struct Chaser
    {
        btRigidBody* body;
        float speed, acc;
    };

    btSphereShape* Sphere(float radius)
    {
        for (const auto& shape : spheres)
            if (shape->getRadius() == radius)
                return shape.get();
        spheres.push_back(std::make_unique<btSphereShape>(radius));
        return spheres.back().get();
    }

    btRigidBody* Add(btCollisionShape* shape, float mass, const btVector3& at)
    {
        btVector3 inertia(0, 0, 0);
        if (mass > 0)
            shape->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
        info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), at);
        info.m_linearSleepingThreshold = PhysicsSystem::kLinearSleepThreshold;
        info.m_angularSleepingThreshold = PhysicsSystem::kAngularSleepThreshold;
        bodies.push_back(std::make_unique<btRigidBody>(info));
        world->addRigidBody(bodies.back().get());
        return bodies.back().get();
    }

    btDefaultCollisionConfiguration configuration;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btBroadphaseInterface> broadphase;
    btSequentialImpulseConstraintSolver solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    btBoxShape ground;
    std::vector<std::unique_ptr<btSphereShape>> spheres;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<Chaser> zombies;
};
} // namespace game_tests
